// Hostile inputs made in code for the tests and the hostile-input benchmark, so that no large file is
// ever committed: zip packages whose parts inflate to gigabytes from a few megabytes (a chunk of text
// deflated once and repeated), the workbook packages built on them, and wide client data packets.
//
// A repeated part is written as one deflate stream: the prefix, the chunk and the suffix are each
// deflated on their own and ended on a byte boundary without a final block (a full flush), so that the
// chunk's bytes may follow each other any number of times; the suffix carries the final block. Its
// CRC-32 is combined from the pieces'. A part that inflates past 4 GiB takes the 64-bit size fields.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/byte_reader.h"

namespace hostile {

// One part of a package: Prefix, then Chunk Repeat times, then Suffix.
struct TPart {
  std::string Name;
  std::string Prefix;
  std::string Chunk;
  uint64_t Repeat = 0;
  std::string Suffix;
  uint64_t InflatedSize() const { return Prefix.size() + Chunk.size() * Repeat + Suffix.size(); }
};

// Raw deflate of text, ended by a full flush (finalBlock false) or by the final block.
inline std::string DeflateRaw(const std::string& text, bool finalBlock) {
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, text.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, finalBlock ? Z_FINISH : Z_FULL_FLUSH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

inline uint32_t Crc(const std::string& s) {
  return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(s.data()), s.size()));
}

// The CRC-32 of `count` copies of a text whose CRC-32 is crc and length is length.
inline uint32_t RepeatedCrc(uint32_t crc, uint64_t length, uint64_t count) {
  uint32_t result = 0;
  uint64_t resultLength = 0;
  uint32_t power = crc;  // the CRC of 2^k copies
  uint64_t powerLength = length;
  while (count > 0) {
    if (count & 1) {
      result =
          resultLength == 0
              ? power
              : static_cast<uint32_t>(crc32_combine64(result, power, static_cast<z_off64_t>(powerLength)));
      resultLength += powerLength;
    }
    count >>= 1;
    if (count > 0) {
      power = static_cast<uint32_t>(crc32_combine64(power, power, static_cast<z_off64_t>(powerLength)));
      powerLength *= 2;
    }
  }
  return result;
}

// The low bytes of v, least significant first.
inline void Put(std::string& b, uint64_t v, int bytes) {
  uint8_t le[8];
  rtl::StoreLE<uint64_t>(le, v);
  b.append(reinterpret_cast<const char*>(le), static_cast<size_t>(bytes));
}

// The whole zip archive of the parts, in memory (a few megabytes however far the parts inflate).
inline std::string ZipBytes(const std::vector<TPart>& parts) {
  struct TDone {
    uint64_t Offset, Compressed, Inflated;
    uint32_t Crc;
  };
  std::string zip;
  std::vector<TDone> done;
  for (const TPart& p : parts) {
    const std::string head = DeflateRaw(p.Prefix, false);
    const std::string chunk = p.Repeat > 0 ? DeflateRaw(p.Chunk, false) : std::string();
    const std::string tail = DeflateRaw(p.Suffix, true);
    const uint64_t compressed = head.size() + chunk.size() * p.Repeat + tail.size();
    const uint64_t inflated = p.InflatedSize();
    uint32_t crc = Crc(p.Prefix);
    if (p.Repeat > 0)
      crc = static_cast<uint32_t>(crc32_combine64(crc, RepeatedCrc(Crc(p.Chunk), p.Chunk.size(), p.Repeat),
                                                  static_cast<z_off64_t>(p.Chunk.size() * p.Repeat)));
    crc = static_cast<uint32_t>(crc32_combine64(crc, Crc(p.Suffix), static_cast<z_off64_t>(p.Suffix.size())));
    const bool big = inflated >= 0xFFFFFFFFu || compressed >= 0xFFFFFFFFu;
    done.push_back({zip.size(), compressed, inflated, crc});
    Put(zip, 0x04034B50, 4);
    Put(zip, big ? 45 : 20, 2);
    Put(zip, 0, 2);
    Put(zip, 8, 2);
    Put(zip, 0, 4);
    Put(zip, crc, 4);
    Put(zip, big ? 0xFFFFFFFFu : compressed, 4);
    Put(zip, big ? 0xFFFFFFFFu : inflated, 4);
    Put(zip, p.Name.size(), 2);
    Put(zip, big ? 20 : 0, 2);
    zip += p.Name;
    if (big) {
      Put(zip, 1, 2);
      Put(zip, 16, 2);
      Put(zip, inflated, 8);
      Put(zip, compressed, 8);
    }
    zip += head;
    for (uint64_t i = 0; i < p.Repeat; ++i) zip += chunk;
    zip += tail;
  }
  const uint64_t directory = zip.size();
  for (size_t i = 0; i < parts.size(); ++i) {
    const TDone& d = done[i];
    const bool big = d.Inflated >= 0xFFFFFFFFu || d.Compressed >= 0xFFFFFFFFu;
    Put(zip, 0x02014B50, 4);
    Put(zip, 45, 2);
    Put(zip, big ? 45 : 20, 2);
    Put(zip, 0, 2);
    Put(zip, 8, 2);
    Put(zip, 0, 4);
    Put(zip, d.Crc, 4);
    Put(zip, big ? 0xFFFFFFFFu : d.Compressed, 4);
    Put(zip, big ? 0xFFFFFFFFu : d.Inflated, 4);
    Put(zip, parts[i].Name.size(), 2);
    Put(zip, big ? 20 : 0, 2);
    Put(zip, 0, 2);
    Put(zip, 0, 2);
    Put(zip, 0, 2);
    Put(zip, 0, 4);
    Put(zip, d.Offset, 4);
    zip += parts[i].Name;
    if (big) {
      Put(zip, 1, 2);
      Put(zip, 16, 2);
      Put(zip, d.Inflated, 8);
      Put(zip, d.Compressed, 8);
    }
  }
  const uint64_t directorySize = zip.size() - directory;
  Put(zip, 0x06054B50, 4);
  Put(zip, 0, 4);
  Put(zip, parts.size(), 2);
  Put(zip, parts.size(), 2);
  Put(zip, directorySize, 4);
  Put(zip, directory, 4);
  Put(zip, 0, 2);
  return zip;
}

inline bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

inline const char* const kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The parts of a workbook package around the given sheet part (named xl/worksheets/sheet1.xml), which
// `sheets` sheets all take as theirs; `styles` (when named) and `sharedStrings` (when named) join it.
inline std::vector<TPart> Workbook(TPart sheet, int sheets = 1, TPart styles = {}, TPart sharedStrings = {}) {
  const std::string rel = std::string(kRelNs) + "/";
  std::string types =
      "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "</Types>";
  std::string book = std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs + "\"><sheets>";
  std::string bookRels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (int i = 1; i <= sheets; ++i) {
    const std::string n = std::to_string(i);
    book += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    bookRels +=
        "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/>";
  }
  book += "</sheets></workbook>";
  if (!styles.Name.empty())
    bookRels += "<Relationship Id=\"rIdS\" Type=\"" + rel + "styles\" Target=\"styles.xml\"/>";
  if (!sharedStrings.Name.empty())
    bookRels += "<Relationship Id=\"rIdT\" Type=\"" + rel + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
  bookRels += "</Relationships>";
  std::vector<TPart> parts = {
      {"[Content_Types].xml", types, "", 0, ""},
      {"_rels/.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>",
       "", 0, ""},
      {"xl/workbook.xml", book, "", 0, ""},
      {"xl/_rels/workbook.xml.rels", bookRels, "", 0, ""},
  };
  sheet.Name = "xl/worksheets/sheet1.xml";
  parts.push_back(std::move(sheet));
  if (!styles.Name.empty()) {
    styles.Name = "xl/styles.xml";
    parts.push_back(std::move(styles));
  }
  if (!sharedStrings.Name.empty()) {
    sharedStrings.Name = "xl/sharedStrings.xml";
    parts.push_back(std::move(sharedStrings));
  }
  return parts;
}

// A sheet part whose sheetData holds `body` repeated `repeat` times.
inline TPart SheetData(std::string body, uint64_t repeat, std::string before = {}, std::string after = {}) {
  TPart p;
  p.Name = "sheet";
  p.Prefix = std::string("<worksheet xmlns=\"") + kMainNs + "\"><sheetData>" + before;
  p.Chunk = std::move(body);
  p.Repeat = repeat;
  p.Suffix = after + "</sheetData></worksheet>";
  return p;
}

// About `bytes` of the text: the chunk of TPart holds whole copies of unit making about a megabyte.
inline std::pair<std::string, uint64_t> Spread(const std::string& unit, uint64_t bytes) {
  const uint64_t perChunk = std::max<uint64_t>(1, (uint64_t{1} << 20) / unit.size());
  std::string chunk;
  chunk.reserve(perChunk * unit.size());
  for (uint64_t i = 0; i < perChunk; ++i) chunk += unit;
  return {chunk, std::max<uint64_t>(1, bytes / chunk.size())};
}

// A row of `cells` numbers as the shortest cell markup writes them.
inline std::string NumberRow(int cells) {
  std::string row = "<row>";
  for (int i = 0; i < cells; ++i) row += "<c><v>1</v></c>";
  return row + "</row>";
}

// The header of a binary client data packet of `fields` integer fields (F1, F2, ...) announcing
// `records` records.
inline std::string IntegerPacketHeader(int fields, int records) {
  std::string b;
  b += std::string("\x96\x19\xE0\xBD", 4);
  Put(b, 1, 4);   // version
  Put(b, 18, 4);  // header word
  Put(b, static_cast<uint64_t>(fields), 2);
  Put(b, static_cast<uint64_t>(records), 4);
  Put(b, 3, 4);
  Put(b, 0, 2);  // header size, set below
  for (int f = 1; f <= fields; ++f) {
    const std::string name = "F" + std::to_string(f);
    b.push_back(static_cast<char>(name.size()));
    b += name;
    Put(b, 4, 2);  // size
    Put(b, 1, 2);  // integer
    Put(b, 0, 2);  // attributes
    Put(b, 0, 2);  // properties
  }
  Put(b, 0, 2);  // data-set properties
  const uint64_t header = std::min<uint64_t>(b.size(), 0xFFFF);
  rtl::StoreLE<uint16_t>(reinterpret_cast<uint8_t*>(b.data()) + 22, static_cast<uint16_t>(header));
  return b;
}

// A binary client data packet of `fields` integer fields and `records` records whose every field is
// null.
inline std::string WideNullPacket(int fields, int records) {
  std::string b = IntegerPacketHeader(fields, records);
  const std::string record =
      std::string(1, '\0') + std::string((static_cast<size_t>(fields) + 3) / 4, '\x55');
  b.reserve(b.size() + record.size() * static_cast<size_t>(records));
  for (int r = 0; r < records; ++r) b += record;
  return b;
}

// A binary client data packet of `fields` integer fields: an original record holding every field, then
// `records` changed records whose every field is unchanged from it (two bits of the file a field).
inline std::string UnchangedCopiesPacket(int fields, int records) {
  std::string b = IntegerPacketHeader(fields, records + 1);
  const size_t bitmap = (static_cast<size_t>(fields) + 3) / 4;
  b.push_back('\x01');  // original
  b += std::string(bitmap, '\0');
  for (int f = 1; f <= fields; ++f) Put(b, static_cast<uint64_t>(f), 4);
  const std::string record = std::string(1, '\x08') + std::string(bitmap, '\xAA');
  b.reserve(b.size() + record.size() * static_cast<size_t>(records));
  for (int r = 0; r < records; ++r) b += record;
  return b;
}

}  // namespace hostile
