/*
 * Checks the built-in workbook that new files start from, first byte for byte against the
 * committed copy and the output of its generator script, then through programs that share no code
 * with the library. Those tests write the bytes to a temporary directory and judge a command by
 * its exit status and by the text or file it leaves. The last two tests stay in process: they open
 * the compound file in memory, take out its Workbook stream and walk its records, once singly and
 * once as whole sections. Both read the first record header by hand, because the record reader
 * expects the current header and leaves the next one in its place.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/ci_required.h"
#include "tests/support/temp_dir.h"
#include "xls_compact/ole2_file.h"
#include "xls_compact/records/format_records.h"
#include "xls_compact/records/record_lists.h"
#include "xls_compact/records/structure_records.h"
#include "xls_compact/template/new_workbook_template.h"
#include "xls_compact/xls_stream.h"

namespace xls_compact {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A file that can't be opened gives an empty vector rather than an error, so a missing file shows
// up as a failed comparison.
Bytes TemplateReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The output stream is closed when the function returns, so the file is complete before a caller
// hands its path to another process.
fs::path WriteTemplate(const fs::path& dir) {
  const auto bytes = NewWorkbookTemplate();
  fs::path file = dir / "new_workbook.xls";
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return file;
}

// The list goes unescaped into a single-quoted shell argument, so it must hold no single quote.
// One failing import makes the whole command fail.
bool HavePythonModules(const char* modules) {
  const std::string cmd = std::string("/usr/bin/python3 -c 'import ") + modules + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Captures standard output only. The status is -1 when the command can't be started, otherwise the
// wait status from pclose: 0 means success, but another value is not the plain exit code.
std::string RunAndCapture(const std::string& cmd, int& status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    status = -1;
    return out;
  }
  // A line longer than 511 characters arrives in pieces, which the loop joins again.
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  status = pclose(p);
  return out;
}

TEST(NewWorkbookTemplate, IsTheCommittedFileAndItsGeneratorMakesItAgain) {
  const auto embedded = NewWorkbookTemplate();
  ASSERT_EQ(embedded.size(), 13824u);
  const fs::path committed = fs::path(TESS_SOURCE_DIR) / "xls_compact" / "template" / "new_workbook.xls";
  EXPECT_EQ(TemplateReadFile(committed), Bytes(embedded.begin(), embedded.end()));
  ASSERT_TRUE(FindResource("ZURUVURUDIRODIZO").has_value());
  EXPECT_FALSE(FindResource("OTHER").has_value());

  // The comparisons above need no Python, so they have run by the time this check is reached.
  if (!fs::exists("/usr/bin/python3")) TESS_SKIP_UNLESS_CI("no /usr/bin/python3");
  const tess_test::TTempDir dir("tess_template_generator");
  const std::string cmd = "/usr/bin/python3 " +
                          (fs::path(TESS_SOURCE_DIR) / "xls_compact/template/make_template.py").string() +
                          " " + (dir / "again.xls").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(TemplateReadFile(dir / "again.xls"), Bytes(embedded.begin(), embedded.end()));
}

TEST(NewWorkbookTemplate, IndependentReadersSeeThreeStreamsAndOneEmptySheet) {
  if (!HavePythonModules("olefile, xlrd")) TESS_SKIP_UNLESS_CI("python3-olefile or python3-xlrd missing");
  const tess_test::TTempDir dir("tess_template_readers");
  const fs::path file = WriteTemplate(dir.Path());
  int status = 0;
  // The property streams' names begin with character 5, printed as ^E to keep the expected text
  // readable. Sorting follows that replacement, and "W" comes before "^", so Workbook is listed
  // first.
  const std::string streams = RunAndCapture(
      "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
      "print(sorted('/'.join(e).replace(chr(5),'^E')+':'+str(o.get_size('/'.join(e))) for e in "
      "o.listdir()))\" " +
          file.string(),
      status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(streams, "['Workbook:4096', '^EDocumentSummaryInformation:4096', '^ESummaryInformation:4096']\n");

  const std::string sheets = RunAndCapture(
      "/usr/bin/python3 -c \"import xlrd,sys; b=xlrd.open_workbook(sys.argv[1]); "
      "print([(s.name, s.nrows, s.ncols) for s in b.sheets()])\" " +
          file.string(),
      status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(sheets, "[('Sheet1', 0, 0)]\n");
}

TEST(NewWorkbookTemplate, OfficeSuiteConvertsItToCsv) {
  if (!fs::exists("/usr/bin/soffice")) TESS_SKIP_UNLESS_CI("no LibreOffice");
  const tess_test::TTempDir dir("tess_template_office");
  const fs::path file = WriteTemplate(dir.Path());
  // A profile of its own keeps the run apart from the user's settings and from an office instance
  // already open. When the time limit ends the run, timeout returns a nonzero status and the test
  // fails.
  const std::string cmd =
      "cd " + dir.Path().string() + " && timeout 300 /usr/bin/soffice -env:UserInstallation=file://" +
      (dir / "profile").string() + " --headless --convert-to csv --outdir " + (dir / "out").string() + " " +
      file.string() + " >" + (dir / "log.txt").string() + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << TemplateReadFile(dir / "log.txt").size();
  // The exit status alone doesn't show that a file was written.
  EXPECT_TRUE(fs::exists(dir / "out" / "new_workbook.csv"));
}

TEST(NewWorkbookTemplate, WorkbookStreamHoldsTheGlobalsAndOneSheet) {
  const auto bytes = NewWorkbookTemplate();
  TReadOnlyMemoryStream ms(bytes.data(), bytes.size());
  TOle2File ole(&ms);
  ole.SelectStream(u"Workbook");
  Bytes stream(static_cast<size_t>(ole.Length()));
  ASSERT_EQ(stream.size(), 4096u);
  ole.ReadMem(stream.data(), static_cast<uint32_t>(stream.size()));

  TMemoryBiffStream in(stream);
  TRecordHeader h;
  uint8_t b[4];
  in.ReadMem(b, 4);
  h.Id = static_cast<uint16_t>(b[0] | (b[1] << 8));
  h.Size = static_cast<uint16_t>(b[2] | (b[3] << 8));
  TFontRecordList fonts;
  TFormatRecordList formats;
  int xfs = 0, eofs = 0, styles = 0;
  uint32_t sheetOffset = 0;
  int64_t sheetBof = -1;
  uint16_t defColWidth = 0;
  // The first EOF ends the globals and the second ends the sheet. Stopping there keeps the zero
  // padding from being read as records.
  while (eofs < 2) {
    // The header in h has already been consumed, so the record starts 4 bytes before the current
    // position.
    const int64_t at = in.CurrentStreamPos() - 4;
    auto r = ReadRecordById(in, h);
    // 0x0010 marks a worksheet's BOF, which tells it from the BOF that opens the globals.
    if (auto* bof = dynamic_cast<TBOFRecord*>(r.get()); bof && bof->BOFType() == 0x0010) sheetBof = at;
    if (auto* bs = dynamic_cast<TBoundSheetRecord*>(r.get())) {
      sheetOffset = bs->Offset();
      EXPECT_EQ(bs->SheetName(), u"Sheet1");
    }
    if (auto* w = dynamic_cast<TDefColWidthRecord*>(r.get())) defColWidth = w->Width();
    if (dynamic_cast<TXFRecord*>(r.get())) ++xfs;
    if (dynamic_cast<TStyleRecord*>(r.get())) ++styles;
    if (dynamic_cast<TEOFRecord*>(r.get())) ++eofs;
    // These casts come last because adding to a list moves the record out of r.
    if (dynamic_cast<TFontRecord*>(r.get()))
      fonts.Add(std::move(r));
    else if (dynamic_cast<TFormatRecord*>(r.get()))
      formats.Add(std::move(r));
  }
  // The header after the second EOF has been read too, so taking off its 4 bytes gives the end of
  // the sheet.
  EXPECT_EQ(in.CurrentStreamPos() - 4, 1704);  // then only zero bytes
  // The offset stored in BOUNDSHEET must be the place where the sheet's BOF was really met.
  EXPECT_EQ(sheetOffset, 1441u);
  EXPECT_EQ(sheetBof, 1441);
  EXPECT_EQ(defColWidth, 8);
  EXPECT_EQ(xfs, 21);
  EXPECT_EQ(styles, 6);
  ASSERT_EQ(fonts.Count(), 4);
  EXPECT_EQ(fonts.Font(0)->Name(), u"Arial");
  // Heights are in twentieths of a point, so 200 is 10 points.
  EXPECT_EQ(fonts.Font(0)->Height(), 200);
  EXPECT_EQ(formats.GetFormat(43), u"_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ ");
  EXPECT_EQ(formats.GetFormat(9), u"0%");
  // The engine's fonts never reuse the template's (their reserved byte differs): the first becomes font 5.
  TWbFont arial = fonts.Font(0)->WbFont();
  // BIFF font numbering leaves out 4: the four stored fonts are 0 to 3, and the fifth is 5. The
  // second call finds that entry, so the count stays at 5.
  EXPECT_EQ(fonts.AddFont(arial), 5);
  EXPECT_EQ(fonts.AddFont(arial), 5);
  EXPECT_EQ(fonts.Count(), 5);
}

TEST(NewWorkbookTemplate, SectionsLoadUpToTheirEof) {
  const auto bytes = NewWorkbookTemplate();
  TReadOnlyMemoryStream ms(bytes.data(), bytes.size());
  TOle2File ole(&ms);
  ole.SelectStream(u"Workbook");
  Bytes stream(static_cast<size_t>(ole.Length()));
  ole.ReadMem(stream.data(), static_cast<uint32_t>(stream.size()));
  TMemoryBiffStream in(stream);
  TRecordHeader h;
  uint8_t b[4];
  in.ReadMem(b, 4);
  h.Id = static_cast<uint16_t>(b[0] | (b[1] << 8));
  h.Size = static_cast<uint16_t>(b[2] | (b[3] << 8));
  TMemoryBiffStream out;
  std::vector<std::unique_ptr<TRecordSection>> sections;
  // Each load leaves the header after the section's EOF in h, so the second round starts at the
  // sheet's BOF.
  for (int i = 0; i < 2; ++i) {
    auto first = ReadRecordById(in, h);
    ASSERT_NE(dynamic_cast<TBOFRecord*>(first.get()), nullptr);
    auto section = std::make_unique<TRecordSection>();
    // The section takes over the BOF. The assertion above has proved its type, which the
    // static_cast relies on.
    section->LoadFromStream(in, h, std::unique_ptr<TBOFRecord>(static_cast<TBOFRecord*>(first.release())));
    const int64_t before = out.CurrentStreamPos();
    section->SaveToStream(out);
    // The announced size must match the bytes written, section by section, since both go to the
    // same output.
    EXPECT_EQ(out.CurrentStreamPos() - before, section->TotalSize());
    sections.push_back(std::move(section));
  }
  EXPECT_EQ(h.Id, 0);  // the zero bytes after the sheet
  // EXTSST and INDEX are left out: 1,704 - 6 - 20 bytes (TABID and RECALCID are kept).
  EXPECT_EQ(out.Bytes().size(), 1704u - 6 - 20);
}

}  // namespace
}  // namespace xls_compact
