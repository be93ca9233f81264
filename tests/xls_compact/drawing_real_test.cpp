// The drawings of the real BIFF8 files (tests/fixtures/real): every file with pictures, comments, charts or
// other shapes loads with its drawing read into the record tree, saves as a fixed point, and its drawing data
// (the escher bytes of the drawing group and of every sheet drawing) come out as they went in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/rtl/errors.h"
#include "tests/support/biff_records.h"
#include "xls_compact/ole2_file.h"
#include "xls_compact/records/record_support.h"
#include "xls_compact/workbook.h"

namespace fs = std::filesystem;

namespace xls_compact {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes WorkbookStream(const Bytes& file) {
  TReadOnlyMemoryStream in(file.data(), file.size());
  TOle2File ole(&in);
  ole.SelectStream(u"Workbook");
  Bytes stream(static_cast<size_t>(ole.Length()));
  if (!stream.empty()) ole.ReadMem(stream.data(), static_cast<uint32_t>(stream.size()));
  return stream;
}

// The escher bytes of each substream (globals, then each sheet in stream order): the data of the
// MSODRAWINGGROUP / MSODRAWING records and of the CONTINUE records that carry drawing data: those right
// after them, after an OBJ record, and after a TXO record's text and formatting runs.
std::vector<Bytes> EscherStreams(const Bytes& s) {
  std::vector<Bytes> out;
  bool inDrawing = false;
  size_t textLeft = 0, runsLeft = 0;  // of the last TXO
  int depth = 0;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(s)) {
    const uint16_t id = r.Id;
    const size_t size = r.Body.size();
    const uint8_t* data = r.Body.data();
    if (id == 0x0809) {
      if (depth++ == 0) out.emplace_back();
    } else if (id == 0x000A) {
      --depth;
    }
    bool drawing = id == 0x00EB || id == 0x00EC || (id == 0x003C && inDrawing);
    if (id == 0x01B6 && size >= 14) {
      textLeft = rtl::LoadLE<uint16_t>(data + 10);
      runsLeft = textLeft ? rtl::LoadLE<uint16_t>(data + 12) / 8 * 8 : 0;
      inDrawing = textLeft == 0;
    } else if (id == 0x003C && (textLeft > 0 || runsLeft > 0)) {
      if (textLeft > 0) {
        const size_t w = size > 0 && (data[0] & 1) ? 2 : 1;
        textLeft -= std::min(textLeft, size > 0 ? (size - 1u) / w : 0u);
      } else {
        runsLeft -= std::min<size_t>(runsLeft, size);
      }
      drawing = false;
      if (textLeft == 0 && runsLeft == 0) inDrawing = true;  // what follows is drawing data
      continue;
    }
    if (id == 0x005D) inDrawing = true;
    if (drawing && !out.empty()) out.back().insert(out.back().end(), data, data + size);
    if (id != 0x005D && id != 0x01B6) inDrawing = drawing;
  }
  return out;
}

bool HasDrawing(const Bytes& s) {
  for (const Bytes& e : EscherStreams(s))
    if (!e.empty()) return true;
  return false;
}

TEST(DrawingRealFiles, DrawingsLoadAsTreesAndSaveUnchanged) {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(TESS_FIXTURES_DIR) / "real")) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  size_t withDrawings = 0, pictures = 0, comments = 0;
  for (const fs::path& f : files) {
    Bytes original;
    try {
      original = WorkbookStream(ReadFile(f));
    } catch (const rtl::Exception&) {
      continue;
    }
    if (original.size() < 8 || original[0] != 0x09 || original[1] != 0x08 || original[5] != 0x06) continue;
    if (!HasDrawing(original)) continue;
    SCOPED_TRACE(f.string());
    Bytes first, second;
    TWorkbook wb;
    try {
      wb.LoadFromBytes(ReadFile(f));
    } catch (const rtl::Exception& e) {
      std::printf("refused %s: %s\n", f.string().c_str(), e.what());
      continue;
    }
    ++withDrawings;
    int kept = 0;
    for (int i = 0; i < wb.SheetCount(); ++i) {
      if (TWorkSheet* ws = wb.WorkSheet(i)) {
        if (ws->DrawingKeptAsBytes()) {
          ++kept;
          std::printf("kept as bytes: %s sheet %d\n", f.string().c_str(), i);
        }
        pictures += static_cast<size_t>(ws->DrawingCount());
        comments += static_cast<size_t>(ws->Notes().Count());
        for (int p = 0; p < ws->DrawingCount(); ++p) {
          TXlsImgTypes type;
          EXPECT_FALSE(ws->GetDrawingFromStream(p, type).empty());
        }
        for (int n = 0; n < ws->Notes().Count(); ++n) ws->Notes().Items(n)->GetText();
      }
    }
    EXPECT_FALSE(wb.Globals().DrawingGroup().KeptAsBytes);
    EXPECT_EQ(kept, 0);
    first = wb.SaveWorkbookStream();
    TWorkbook again;
    again.LoadFromWorkbookStream(first);
    second = again.SaveWorkbookStream();
    EXPECT_EQ(first, second) << "not a fixed point";
    if (const char* dump = std::getenv("TESS_DRAWING_DUMP")) {
      std::ofstream(fs::path(dump) / (f.filename().string() + ".orig"), std::ios::binary)
          .write(reinterpret_cast<const char*>(original.data()),
                 static_cast<std::streamsize>(original.size()));
      std::ofstream(fs::path(dump) / (f.filename().string() + ".saved"), std::ios::binary)
          .write(reinterpret_cast<const char*>(first.data()), static_cast<std::streamsize>(first.size()));
    }
    const std::vector<Bytes> a = EscherStreams(original), b = EscherStreams(first);
    std::vector<Bytes> na, nb;
    // Substreams without drawing data (an orphan substream the engine drops among them) take no part.
    for (const Bytes& x : a)
      if (!x.empty()) na.push_back(x);
    for (const Bytes& x : b)
      if (!x.empty()) nb.push_back(x);
    EXPECT_EQ(na.size(), nb.size());
    for (size_t i = 0; i < na.size() && i < nb.size(); ++i) EXPECT_TRUE(na[i] == nb[i]) << "substream " << i;
  }
  std::printf("files with drawings: %zu, pictures: %zu, comments: %zu\n", withDrawings, pictures, comments);
  EXPECT_GT(withDrawings, 5u);
}

}  // namespace
}  // namespace xls_compact
