// Every record of the workbook stream of every BIFF8 file in the real-file fixtures is read with
// the record reader and written back; the bytes must be the original ones, except for the records a
// save leaves out on purpose and the fields a load normalises.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/rtl/errors.h"
#include "tests/support/biff_records.h"
#include "xls_compact/ole2_file.h"
#include "xls_compact/records/base_record.h"
#include "xls_compact/xls_stream.h"

namespace xls_compact {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Records that a save never writes: INDEX, DBCELL, the drawing selection,
// the chart font basis, EXTSST (written anew with the shared strings) and STRING (a formula's cached
// text, rebuilt with the formula).
const std::set<uint16_t> kDroppedIds = {0x020B, 0x00D7, 0x00ED, 0x1060, 0x00FF, 0x0207};

class WatchedStream : public TMemoryBiffStream {
 public:
  using TMemoryBiffStream::TMemoryBiffStream;
  bool NextEof(size_t count) const override {
    lastAnswer = TMemoryBiffStream::NextEof(count);
    return lastAnswer;
  }
  mutable bool lastAnswer = false;
};

bool ReadWorkbookStream(const fs::path& file, Bytes& out) {
  std::ifstream in(file, std::ios::binary);
  Bytes raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    TMemoryStream ms(std::move(raw));
    TOle2File ole(&ms);
    ole.SelectStream(u"Workbook");
    out.resize(static_cast<size_t>(ole.Length()));
    if (!out.empty()) ole.ReadMem(out.data(), static_cast<uint32_t>(out.size()));
    return true;
  } catch (const rtl::Exception&) {
    return false;
  }
}

// The records of the stream as stored, read as the loader reads them: every section up to its EOF
// (an all-zero record header inside a section is a record like any other), until the place after an
// EOF that holds no further BOF or a record cut short; returns the bytes a save of them gives back, and
// the stream length they take.
Bytes ExpectedAfterSave(const Bytes& s, size_t& end) {
  Bytes out;
  end = 0;
  bool dropping = false;
  int depth = 0;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(s)) {
    const uint16_t id = r.Id;
    const size_t size = r.Body.size();
    const size_t pos = r.Offset;
    if (depth == 0 && id != 0x0809 && pos > 0) break;  // after the last section
    if (id != 0x003C) {
      dropping = kDroppedIds.count(id) != 0;
    }
    if (id == 0x0809) ++depth;
    if (id == 0x000A) --depth;
    if (!dropping) {
      Bytes rec(s.begin() + static_cast<long>(pos), s.begin() + static_cast<long>(pos + 4 + size));
      if (id == 0x0406) rec[1] = 0x00;                        // FORMULA: saved with the BIFF8 id
      if (id == 0x0208 && size >= 10) rec[12] = rec[13] = 0;  // ROW: the reserved word is written as 0
      if (id == 0x003D && size >= 8) {                        // WINDOW1: a zero width or height becomes 1
        if (rec[8] == 0 && rec[9] == 0) rec[8] = 1;
        if (rec[10] == 0 && rec[11] == 0) rec[10] = 1;
      }
      if (id == 0x0055 && size >= 2 && (rec[4] | (rec[5] << 8)) >= 256) {  // DEFCOLWIDTH: at most 255
        rec[4] = 255;
        rec[5] = 0;
      }
      if ((id == 0x0006 || id == 0x0406) && size >= 16)
        rec[4 + 14] |= 0x02;                              // FORMULA: a load asks for recalculation on open
      if (id == 0x0236 && size >= 8) rec[4 + 6] |= 0x03;  // TABLE: calculated always and on open
      out.insert(out.end(), rec.begin(), rec.end());
      // FORMULA with a text result: read alone, without the STRING record a sheet's loader gives it, it
      // is written with an empty STRING record after it.
      if ((id == 0x0006 || id == 0x0406) && size >= 20 && rec[4 + 6] == 0 && rec[4 + 12] == 0xFF &&
          rec[4 + 13] == 0xFF) {
        out.insert(out.end(), {0x07, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00});
      }
    }
    end = pos + 4 + size;
  }
  return out;
}

TEST(RecordRoundTrip, AnEmptyRecordHeaderInsideASectionDoesNotEndTheComparison) {
  const Bytes bof = {0x09, 0x08, 0x04, 0x00, 0x00, 0x06, 0x10, 0x00};
  const Bytes zero = {0, 0, 0, 0};
  const Bytes number = {0x03, 0x02, 0x0E, 0x00, 0, 0, 0, 0, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  const Bytes eof = {0x0A, 0x00, 0x00, 0x00};
  Bytes stream;
  for (const Bytes* part : {&bof, &zero, &number, &eof})
    stream.insert(stream.end(), part->begin(), part->end());
  const size_t sectionEnd = stream.size();
  stream.insert(stream.end(), 16, 0);  // padding after the last section
  size_t end = 0;
  EXPECT_EQ(ExpectedAfterSave(stream, end),
            Bytes(stream.begin(), stream.begin() + static_cast<long>(sectionEnd)));
  EXPECT_EQ(end, sectionEnd);
}

TEST(RecordRoundTrip, EveryRecordOfEveryRealBiff8WorkbookWritesBackAsRead) {
  const fs::path root = fs::path(TESS_FIXTURES_DIR) / "real";
  ASSERT_TRUE(fs::exists(root));
  int roundTripped = 0, records = 0;
  std::vector<std::string> refused;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".xls") continue;
    Bytes stream;
    if (!ReadWorkbookStream(entry.path(), stream)) continue;  // not a compound file with a Workbook stream
    if (stream.size() < 8 || stream[0] != 0x09 || stream[1] != 0x08 || stream[4] != 0x00 ||
        stream[5] != 0x06) {
      continue;  // not BIFF8
    }
    size_t end = 0;
    const Bytes expected = ExpectedAfterSave(stream, end);
    stream.resize(end);

    WatchedStream in(stream);
    TMemoryBiffStream out;
    TRecordHeader header;
    uint8_t h[4];
    in.ReadMem(h, 4);
    header.Id = static_cast<uint16_t>(h[0] | (h[1] << 8));
    header.Size = static_cast<uint16_t>(h[2] | (h[3] << 8));
    try {
      do {
        auto record = ReadRecordById(in, header);
        record->SaveToStream(out);
        ++records;
      } while (!in.lastAnswer);
    } catch (const rtl::Exception& e) {
      // Only encrypted workbooks are refused; this engine does not read them.
      EXPECT_STREQ(e.what(), "File is password protected") << entry.path();
      refused.push_back(entry.path().filename().string() + ": " + e.what());
      continue;
    }
    EXPECT_EQ(out.Bytes(), expected) << entry.path();
    ++roundTripped;
  }
  for (const auto& r : refused) std::cout << "refused " << r << "\n";
  std::cout << roundTripped << " workbooks, " << records << " records written back\n";
  EXPECT_GE(roundTripped, 100);
}

}  // namespace
}  // namespace xls_compact
