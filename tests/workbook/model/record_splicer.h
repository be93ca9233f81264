// Records spliced into the workbook stream of an .xls file, for tests that read hand-built records
// through the file object: a record's bytes, and the stream of a file with records put into its
// globals or a sheet (the sheets' positions in their BOUNDSHEET records follow what moves).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/compound_file_builder.h"
#include "tests/support/file_bytes.h"
#include "tests/support/le_append.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/streams.h"

namespace workbook {

inline uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// One record: header and body.
inline std::vector<uint8_t> Record(uint16_t id, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> r;
  r.reserve(4 + body.size());
  tess_test::Put16(r, id);
  tess_test::Put16(r, static_cast<uint32_t>(body.size()));
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

// Splices records into the workbook stream of an .xls file and builds a compound file around it. The
// sheets' positions in their BOUNDSHEET records follow the bytes inserted before them.
class TRecordSplicer {
 public:
  explicit TRecordSplicer(const std::string& file) {
    const std::vector<uint8_t> bytes = tess_test::ReadFileBytes(file);
    TReadOnlyMemoryStream in(bytes.data(), bytes.size());
    std::unique_ptr<TOle2File> ole = TOle2File::CreateOnStream(in);
    if (!ole->TrySelectWorkbookStream()) throw std::runtime_error("no workbook stream");
    stream_ = ole->ReadBytes(ole->GetLength());
  }

  // Before the first record of the globals with the id (the globals' EOF for 0x000A); after the BOF
  // for 0x0809.
  void IntoGlobals(uint16_t beforeId, const std::vector<uint8_t>& records) {
    size_t at = 0;
    if (beforeId == 0x0809) {
      at = 4 + Get16(stream_, 2);
    } else {
      while (at + 4 <= stream_.size() && Get16(stream_, at) != beforeId) at += 4 + Get16(stream_, at + 2);
    }
    Insert(at, records);
  }

  // Before the EOF of the sheet (0-based), past any substream nested in it.
  void IntoSheet(int32_t sheet, const std::vector<uint8_t>& records) {
    size_t at = SheetStart(sheet);
    int depth = 0;
    for (;;) {
      const uint16_t id = Get16(stream_, at);
      if (id == 0x0809) ++depth;
      if (id == 0x000A && --depth == 0) break;
      at += 4 + Get16(stream_, at + 2);
    }
    Insert(at, records);
  }

  // Before the first record of the sheet (0-based) with the id.
  void IntoSheetBefore(int32_t sheet, uint16_t beforeId, const std::vector<uint8_t>& records) {
    size_t at = SheetStart(sheet);
    while (Get16(stream_, at) != beforeId) at += 4 + Get16(stream_, at + 2);
    Insert(at, records);
  }

  // The body of the first record with the id in the globals (sheet -1) or the sheet (0-based) made
  // `body`; the CONTINUE records after it go when `continues` is given, which follow the new body.
  void ReplaceRecord(int32_t sheet, uint16_t id, const std::vector<uint8_t>& body,
                     const std::vector<std::vector<uint8_t>>* continues = nullptr) {
    size_t at = sheet < 0 ? 0 : SheetStart(sheet);
    while (Get16(stream_, at) != id) {
      if (Get16(stream_, at) == 0x000A) throw std::runtime_error("no such record");
      at += 4 + Get16(stream_, at + 2);
    }
    size_t end = at + 4 + Get16(stream_, at + 2);
    std::vector<uint8_t> records = Record(id, body);
    if (continues) {
      while (Get16(stream_, end) == 0x003C) end += 4 + Get16(stream_, end + 2);
      for (const std::vector<uint8_t>& c : *continues) {
        const std::vector<uint8_t> r = Record(0x003C, c);
        records.insert(records.end(), r.begin(), r.end());
      }
    }
    const int64_t delta = static_cast<int64_t>(records.size()) - static_cast<int64_t>(end - at);
    stream_.erase(stream_.begin() + static_cast<std::ptrdiff_t>(at),
                  stream_.begin() + static_cast<std::ptrdiff_t>(end));
    stream_.insert(stream_.begin() + static_cast<std::ptrdiff_t>(at), records.begin(), records.end());
    for (size_t bound : BoundSheets()) {
      const uint32_t pos = cfbtest::Get32(stream_, bound);
      if (pos > at) cfbtest::Put32(stream_, bound, static_cast<uint32_t>(pos + delta));
    }
  }

  // The BOUNDSHEET record of the sheet (0-based) with its stream position and then `tail` (options,
  // name) as its body.
  void ReplaceBoundSheet(int32_t sheet, const std::vector<uint8_t>& tail) {
    const size_t body = BoundSheets().at(static_cast<size_t>(sheet));
    const size_t header = body - 4, oldSize = Get16(stream_, header + 2);
    std::vector<uint8_t> newBody(stream_.begin() + static_cast<std::ptrdiff_t>(body),
                                 stream_.begin() + static_cast<std::ptrdiff_t>(body + 4));
    newBody.insert(newBody.end(), tail.begin(), tail.end());
    const std::vector<uint8_t> record = Record(0x0085, newBody);
    stream_.erase(stream_.begin() + static_cast<std::ptrdiff_t>(header),
                  stream_.begin() + static_cast<std::ptrdiff_t>(header + 4 + oldSize));
    stream_.insert(stream_.begin() + static_cast<std::ptrdiff_t>(header), record.begin(), record.end());
    const int64_t delta = static_cast<int64_t>(record.size()) - static_cast<int64_t>(4 + oldSize);
    for (size_t at : BoundSheets()) {
      const uint32_t pos = cfbtest::Get32(stream_, at);
      if (pos > header) cfbtest::Put32(stream_, at, static_cast<uint32_t>(pos + delta));
    }
  }

  // The compound file with the spliced stream.
  std::vector<uint8_t> File() const { return cfbtest::BuildCompoundFile({{u"Workbook", stream_}}).Data; }

 private:
  std::vector<size_t> BoundSheets() const {
    std::vector<size_t> out;
    for (size_t at = 0; at + 4 <= stream_.size();) {
      const uint16_t id = Get16(stream_, at);
      if (id == 0x0085) out.push_back(at + 4);
      if (id == 0x000A) break;
      at += 4 + Get16(stream_, at + 2);
    }
    return out;
  }
  size_t SheetStart(int32_t sheet) const {
    return cfbtest::Get32(stream_, BoundSheets().at(static_cast<size_t>(sheet)));
  }
  void Insert(size_t at, const std::vector<uint8_t>& records) {
    for (size_t body : BoundSheets()) {
      const uint32_t pos = cfbtest::Get32(stream_, body);
      if (pos >= at) cfbtest::Put32(stream_, body, pos + static_cast<uint32_t>(records.size()));
    }
    stream_.insert(stream_.begin() + static_cast<std::ptrdiff_t>(at), records.begin(), records.end());
  }

  std::vector<uint8_t> stream_;
};

}  // namespace workbook
