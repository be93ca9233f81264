// The compound file reader and writer against real files, checked by an independent reader
// (/usr/bin/python3 with olefile, run as a black box) and by LibreOffice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "tests/support/shell.h"
#include "xls_compact/ole2_file.h"

namespace fs = std::filesystem;

namespace xls_compact {
namespace {

using Bytes = std::vector<uint8_t>;

// A path that cannot be opened gives an empty vector, not an error, so callers that compare two
// files need their own check that there was something to compare.
Bytes ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

using tess_test::ShellQuote;

// mkdtemp replaces the six X's inside templ itself, which is why templ, not the returned pointer,
// becomes the path. Removing the directory is left to the test that asked for it.
fs::path MakeTempDir(const char* tag) {
  std::string templ = (fs::temp_directory_path() / (std::string("xls_compact_") + tag + "_XXXXXX")).string();
  char* made = mkdtemp(templ.data());
  EXPECT_NE(made, nullptr);
  return fs::path(templ);
}

// One tab-separated manifest line, in field order: directory index, name as NameHex spells it,
// size, status. Any status other than exactly "OK" leaves ok false.
struct StreamLine {
  uint32_t sid = 0;
  std::string nameHex;
  uint64_t size = 0;
  bool ok = false;
};

// ok mirrors the first line of the report, so a report that is missing or starts with anything but
// "OK" counts as a file the independent reader could not read.
struct Manifest {
  bool ok = false;
  std::vector<StreamLine> streams;
};

// Runs the independent reader over the files; manifest i describes files[i].
std::vector<Manifest> IndependentRead(const std::vector<fs::path>& files, const fs::path& outdir) {
  fs::create_directories(outdir);
  fs::path list = outdir / "files.txt";
  {
    // The inner scope closes the list, and so flushes it, before the script is started to read it.
    std::ofstream l(list);
    for (const fs::path& f : files) l << f.string() << "\n";
  }
  std::string cmd = "/usr/bin/python3 " +
                    ShellQuote(std::string(TESS_SOURCE_DIR) + "/tests/xls_compact/ole_streams.py") +
                    " dump " + ShellQuote(outdir.string()) + " " + ShellQuote("@" + list.string());
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // Sized up front, so result[i] stays paired with files[i] even where a report is missing; that
  // entry keeps ok false and no streams.
  std::vector<Manifest> result(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    std::ifstream in(outdir / (std::to_string(i) + ".txt"));
    std::string line;
    std::getline(in, line);
    result[i].ok = line == "OK";
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      StreamLine s;
      std::string sid, size, status;
      std::getline(ls, sid, '\t');
      std::getline(ls, s.nameHex, '\t');
      std::getline(ls, size, '\t');
      std::getline(ls, status, '\t');
      // A sid or size that is not a number throws here instead of passing as 0.
      s.sid = static_cast<uint32_t>(std::stoll(sid));
      s.size = std::stoull(size);
      s.ok = status == "OK";
      result[i].streams.push_back(s);
    }
  }
  return result;
}

// Each UTF-16 unit gives its low byte first, then its high byte, in lowercase digits: u"W"
// (0x0057) becomes "5700". The manifests are compared with this as text, so byte order and letter
// case both matter.
std::string NameHex(const std::u16string& name) {
  static const char* digits = "0123456789abcdef";
  std::string h;
  for (char16_t c : name)
    for (int b : {c & 0xFF, c >> 8}) {
      h += digits[b >> 4];
      h += digits[b & 0xF];
    }
  return h;
}

// Selects by directory index rather than by name, so streams of the same name in different
// storages stay distinct. A damaged chain surfaces as an rtl::Exception, which callers expect or
// catch.
Bytes ReadEntry(TOle2File& f, uint32_t sid) {
  f.SelectEntry(sid);
  Bytes b(static_cast<size_t>(f.Length()));
  f.ReadMem(b.data(), static_cast<uint32_t>(b.size()));
  return b;
}

// Picks files by the eight-byte compound file signature, whatever their extension. The gcount
// check drops files shorter than the signature.
std::vector<fs::path> RealCompoundFiles() {
  std::vector<fs::path> files;
  const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  for (const auto& e : fs::recursive_directory_iterator(fs::path(TESS_FIXTURES_DIR) / "real")) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    uint8_t head[8] = {};
    in.read(reinterpret_cast<char*>(head), 8);
    if (in.gcount() == 8 && std::equal(head, head + 8, sig)) files.push_back(e.path());
  }
  // Directory iteration has no specified order; sorting keeps the indices that name the dumps the
  // same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

// Rewrites "Workbook" with its own bytes through the writer; empty when the file has no such stream.
Bytes RewriteWorkbook(const Bytes& source) {
  // Both memory streams are declared before f so that they outlive it: f keeps using them, and its
  // destructor may still complete a pending write into out.
  TMemoryStream in(source), out;
  TOle2File f(&in);
  auto dir = f.FindDir(u"Workbook");
  if (!dir || dir->ObjType() != STGTY_STREAM) return {};
  f.SelectStream(u"Workbook");
  Bytes wb(static_cast<size_t>(f.Length()));
  // The content has to be read before PrepareForWrite, because the file refuses reads while a
  // write is pending.
  f.ReadMem(wb.data(), static_cast<uint32_t>(wb.size()));
  f.PrepareForWrite(&out, u"Workbook");
  f.WriteMem(wb.data(), static_cast<uint32_t>(wb.size()));
  // Completes the output before TakeBytes; left to the destructor, this would happen only after
  // the bytes were taken.
  f.FinishWrite();
  return out.TakeBytes();
}

// Every stream the independent reader reads from `before` reads the same from `after`; the Workbook
// stream may have gained zero bytes up to the cutoff.
void ExpectSameStreams(const Manifest& before, const fs::path& beforeDir, size_t bi, const Manifest& after,
                       const fs::path& afterDir, size_t ai) {
  // A fatal assertion leaves only this helper, so the calling loop goes on to its next file.
  ASSERT_TRUE(after.ok);
  std::map<std::string, const StreamLine*> byName;
  // The key joins name and sid, so a stream matches only if the rewrite kept its directory index
  // as well as its name.
  for (const StreamLine& s : after.streams) byName[s.nameHex + "/" + std::to_string(s.sid)] = &s;
  ASSERT_EQ(after.streams.size(), before.streams.size());
  // The rewritten stream is the first entry named Workbook in directory order.
  uint32_t rewrittenSid = UINT32_MAX;
  for (const StreamLine& s : before.streams)
    if (s.nameHex == NameHex(u"Workbook")) rewrittenSid = std::min(rewrittenSid, s.sid);
  for (const StreamLine& s : before.streams) {
    if (!s.ok) continue;
    auto it = byName.find(s.nameHex + "/" + std::to_string(s.sid));
    ASSERT_NE(it, byName.end()) << s.nameHex;
    ASSERT_TRUE(it->second->ok);
    Bytes a = ReadBytes(beforeDir / (std::to_string(bi) + "_" + std::to_string(s.sid) + ".bin"));
    Bytes b = ReadBytes(afterDir / (std::to_string(ai) + "_" + std::to_string(s.sid) + ".bin"));
    // Only the rewritten stream may be padded: an original of 3000 bytes is expected back with
    // 1096 zeros after it, while one of 4096 bytes or more must match exactly.
    if (s.sid == rewrittenSid && a.size() < 4096) a.resize(4096, 0);
    EXPECT_EQ(a, b) << s.nameHex;
  }
}

TEST(Ole2Acceptance, RealFilesReadAndRewriteLikeTheIndependentReader) {
  const std::vector<fs::path> files = RealCompoundFiles();
  // The minimum counts in this test keep it from passing when fixtures are absent and nothing is
  // compared.
  ASSERT_GT(files.size(), 100u);
  const fs::path dir1 = MakeTempDir("orig"), dir2 = MakeTempDir("rewritten");
  const std::vector<Manifest> manifests = IndependentRead(files, dir1);

  std::vector<fs::path> rewrittenFiles;
  // rewrittenFrom[k] is the index in files and manifests of the original behind rewrittenFiles[k];
  // the two indices drift apart as soon as one file is skipped.
  std::vector<size_t> rewrittenFrom;
  size_t readOk = 0, refused = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].string());
    const Manifest& m = manifests[i];
    const Bytes bytes = ReadBytes(files[i]);
    // True when the file and each listed stream read there. With no streams listed it is just
    // m.ok, hence the separate empty check below.
    bool allOk = m.ok;
    for (const StreamLine& s : m.streams) allOk = allOk && s.ok;
    std::string ourError;
    try {
      TMemoryStream ms(bytes);
      TOle2File f(&ms);
      std::vector<TOle2EntryInfo> entries = f.ReadDirectory();
      for (const StreamLine& s : m.streams) {
        if (!s.ok) {
          // The independent reader could not read it: ours must refuse it with an engine error.
          EXPECT_THROW(ReadEntry(f, s.sid), rtl::Exception) << s.sid;
          continue;
        }
        // Fatal, because sid indexes entries on the next line.
        ASSERT_LT(s.sid, entries.size());
        EXPECT_EQ(NameHex(entries[s.sid].Name), s.nameHex);
        Bytes expect = ReadBytes(dir1 / (std::to_string(i) + "_" + std::to_string(s.sid) + ".bin"));
        EXPECT_EQ(ReadEntry(f, s.sid), expect) << s.sid;
      }
      if (!m.ok) {
        // Unreadable there: some stream must fail here too.
        bool failed = false;
        for (const TOle2EntryInfo& e : entries) {
          if (e.Type != STGTY_STREAM) continue;
          // Caught per entry, so a failing stream sets the flag instead of reaching the outer
          // handler and counting the whole file as refused.
          try {
            ReadEntry(f, e.Index);
          } catch (const rtl::Exception&) {
            failed = true;
          }
        }
        EXPECT_TRUE(failed) << "read a file the independent reader refuses";
      }
    } catch (const rtl::Exception& e) {
      ourError = e.what();
    }
    if (!ourError.empty()) {
      ++refused;
      // Refusing is right for a damaged file; a file whose streams the independent reader reads must open.
      // (A file in which it finds no stream at all has nothing to compare.)
      EXPECT_FALSE(allOk && !m.streams.empty())
          << "refused a file the independent reader reads: " << ourError;
      continue;
    }
    // A rewrite is compared with the dumps of its original, so only files read in full go further.
    if (!allOk) continue;
    ++readOk;
    Bytes rewritten;
    try {
      rewritten = RewriteWorkbook(bytes);
    } catch (const rtl::Exception& e) {
      ADD_FAILURE() << "rewrite failed: " << e.what();
    }
    // Empty either because there is no Workbook stream or because the rewrite threw, which has
    // already been reported.
    if (rewritten.empty()) continue;
    fs::path out = dir2 / (std::to_string(rewrittenFiles.size()) + ".xls");
    WriteBytes(out, rewritten);
    rewrittenFiles.push_back(out);
    rewrittenFrom.push_back(i);
  }
  EXPECT_GT(readOk, 100u);
  EXPECT_GT(rewrittenFiles.size(), 80u);
  const fs::path dir3 = MakeTempDir("rewritten_read");
  const std::vector<Manifest> after = IndependentRead(rewrittenFiles, dir3);
  for (size_t k = 0; k < rewrittenFiles.size(); ++k) {
    SCOPED_TRACE(files[rewrittenFrom[k]].string());
    ExpectSameStreams(manifests[rewrittenFrom[k]], dir1, rewrittenFrom[k], after[k], dir3, k);
  }
  // olefile and xlrd, through the oracle script, open every rewritten file whose original they open.
  {
    const fs::path list = dir3 / "oracle_files.txt", report = dir3 / "oracle_report.txt";
    {
      std::ofstream l(list);
      for (size_t k = 0; k < rewrittenFiles.size(); ++k)
        l << files[rewrittenFrom[k]].string() << "\n" << rewrittenFiles[k].string() << "\n";
    }
    const std::string cmd =
        "/usr/bin/python3 " + ShellQuote(std::string(TESS_SOURCE_DIR) + "/tests/xls_compact/xls_oracles.py") +
        " open " + ShellQuote("@" + list.string()) + " > " + ShellQuote(report.string()) + " 2>&1";
    // The exit status is not checked; the verdict for each file comes from the "OK <path>" lines
    // of the report.
    std::system(cmd.c_str());
    std::ifstream in(report);
    std::set<std::string> opened;
    std::string text;
    for (std::string line; std::getline(in, line);) {
      text += line + "\n";
      if (line.rfind("OK ", 0) == 0) opened.insert(line.substr(3));
    }
    size_t both = 0;
    for (size_t k = 0; k < rewrittenFiles.size(); ++k) {
      // An original that the oracles do not open says nothing about its rewrite.
      if (!opened.count(files[rewrittenFrom[k]].string())) continue;
      ++both;
      EXPECT_TRUE(opened.count(rewrittenFiles[k].string()))
          << "the rewrite of " << files[rewrittenFrom[k]] << " does not open in olefile and xlrd:\n"
          << text;
    }
    // Without this minimum, a script that failed outright would leave both at 0 and check nothing.
    EXPECT_GT(both, 80u);
  }
  std::printf("compound files: %zu, read: %zu, refused: %zu, rewritten: %zu\n", files.size(), readOk, refused,
              rewrittenFiles.size());
  for (const fs::path& d : {dir1, dir2, dir3}) fs::remove_all(d);
}

// A LibreOffice-made workbook rewritten with its own bytes: every stream reads back identical, and
// LibreOffice converts both files to the same CSV.
TEST(Ole2Acceptance, LibreOfficeWorkbookRewrittenConvertsToTheSameCsv) {
  const fs::path fixtures = fs::path(TESS_SOURCE_DIR) / "tests" / "fixtures" / "xls_compact";
  const fs::path work = MakeTempDir("lo");
  std::vector<fs::path> originals, rewritten;
  for (const char* name : {"lo_medium_table", "lo_small_table"}) {
    fs::create_directories(work / "a");
    fs::create_directories(work / "b");
    fs::path a = work / "a" / (std::string(name) + ".xls"), b = work / "b" / (std::string(name) + ".xls");
    fs::copy_file(fixtures / (std::string(name) + ".xls"), a);
    WriteBytes(b, RewriteWorkbook(ReadBytes(a)));
    originals.push_back(a);
    rewritten.push_back(b);
  }
  std::vector<fs::path> all = originals;
  // Originals come first, so manifest k pairs with k + originals.size(): here 0 with 2 and 1 with
  // 3.
  all.insert(all.end(), rewritten.begin(), rewritten.end());
  const std::vector<Manifest> m = IndependentRead(all, work / "ole");
  for (size_t k = 0; k < originals.size(); ++k) {
    SCOPED_TRACE(originals[k].string());
    ASSERT_TRUE(m[k].ok);
    ExpectSameStreams(m[k], work / "ole", k, m[k + originals.size()], work / "ole", k + originals.size());
  }
  // The medium table's Workbook is above the cutoff: every stream is byte for byte the same.
  for (const StreamLine& s : m[0].streams) {
    // Dump 0 is the original medium table and dump 2 its rewrite; unlike ExpectSameStreams, this
    // comparison allows no zero padding.
    Bytes a = ReadBytes(work / "ole" / ("0_" + std::to_string(s.sid) + ".bin"));
    Bytes b = ReadBytes(work / "ole" / ("2_" + std::to_string(s.sid) + ".bin"));
    EXPECT_EQ(a, b) << s.nameHex;
  }

  for (const char* side : {"a", "b"}) {
    // A profile inside work keeps the run apart from the user's own LibreOffice settings and
    // instance. Changing directory first puts each side's CSV files beside its inputs, under equal
    // names.
    std::string cmd =
        "cd " + ShellQuote((work / side).string()) + " && soffice -env:UserInstallation=file://" +
        (work / "profile").string() +
        " --headless --convert-to csv --outdir . lo_medium_table.xls lo_small_table.xls >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  for (const char* name : {"lo_medium_table.csv", "lo_small_table.csv"}) {
    Bytes a = ReadBytes(work / "a" / name), b = ReadBytes(work / "b" / name);
    // Two missing CSV files would both read as empty and compare equal, so the size is checked
    // first.
    EXPECT_GT(a.size(), 100u) << name;
    EXPECT_EQ(a, b) << name;
  }
  fs::remove_all(work);
}

}  // namespace
}  // namespace xls_compact
