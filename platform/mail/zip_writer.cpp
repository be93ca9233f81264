/*
 * Packs files into one zip archive built in memory and written to disk in a single step at the
 * end. Each source is read, checksummed and deflated, then its local header and packed bytes go to
 * one buffer while a matching directory entry collects in a second. The directory can join the
 * first buffer only after the last source, since a zip keeps it behind the file data. An error
 * thrown on the way leaves the target path untouched.
 */
#include "platform/mail/zip_writer.h"

#include <zlib.h>

#include <cstdint>
#include <ctime>
#include <limits>

#include "platform/mail/mail_error.h"
#include "platform/rtl/byte_writer.h"
#include "platform/rtl/files.h"

namespace mail {

namespace {

// Negative window bits make zlib emit a raw deflate stream, which zip method 8 expects, without
// zlib's own header and checksum.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& in) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw EMailError("The zip file could not be compressed.");
  // Sized to the worst case, so one Z_FINISH call can take the whole input and end the stream.
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(in.size())));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw EMailError("The zip file could not be compressed.");
  return out;
}

}  // namespace

void WriteZipFile(const std::string& path, const std::vector<TZipSource>& sources) {
  // One below 0xFFFFFFFF, the value that zip64 reserves to say that a size or offset is stored
  // elsewhere.
  constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max() - 1;
  std::vector<uint8_t> out, central;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Seconds are kept in steps of two: 13:45:30 gives 13<<11 | 45<<5 | 15 = 28079. Every entry
  // carries the time of writing, not its file's own.
  const uint32_t dosTime =
      static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  // tm_year counts from 1900 and the format from 1980: 15 March 2024 gives 44<<9 | 3<<5 | 15 =
  // 22639.
  const uint32_t dosDate =
      static_cast<uint32_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  for (const TZipSource& s : sources) {
    std::vector<uint8_t> data;
    try {
      data = rtl::ReadFileBytes(s.SourcePath);
    } catch (const std::exception& e) {
      throw EMailError("Cannot read " + s.SourcePath + " for the zip file: " + e.what());
    }
    if (data.size() > kLimit || s.EntryName.size() > 0xFFFF)
      throw EMailError(s.SourcePath + " is too large for a zip file.");
    const uint32_t crc = static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
    const std::vector<uint8_t> packed = Deflate(data);
    // Taken before the local header is appended, because the directory entry must point at that
    // header.
    const uint64_t offset = out.size();
    if (offset + packed.size() + 30 + s.EntryName.size() > kLimit)
      throw EMailError("The zip file would be too large.");
    // Writes both kinds of header, so their shared fields cannot differ. The local one has 30
    // bytes before the name, the figure used in the size check above.
    auto header = [&](std::vector<uint8_t>& h, bool centralEntry) {
      rtl::AppendLE<uint32_t>(h, centralEntry ? 0x02014B50 : 0x04034B50);
      if (centralEntry) rtl::AppendLE<uint16_t>(h, 20);  // made by
      rtl::AppendLE<uint16_t>(h, 20);                    // needed
      rtl::AppendLE<uint16_t>(h, 0x0800);                // names in UTF-8
      rtl::AppendLE<uint16_t>(h, 8);                     // deflate
      rtl::AppendLE<uint16_t>(h, dosTime);
      rtl::AppendLE<uint16_t>(h, dosDate);
      rtl::AppendLE<uint32_t>(h, crc);
      rtl::AppendLE<uint32_t>(h, static_cast<uint32_t>(packed.size()));
      rtl::AppendLE<uint32_t>(h, static_cast<uint32_t>(data.size()));
      rtl::AppendLE<uint16_t>(h, static_cast<uint32_t>(s.EntryName.size()));
      rtl::AppendLE<uint16_t>(h, 0);  // extra
      if (centralEntry) {
        rtl::AppendLE<uint16_t>(h, 0);  // comment
        rtl::AppendLE<uint16_t>(h, 0);  // disk
        rtl::AppendLE<uint16_t>(h, 0);  // internal attributes
        rtl::AppendLE<uint32_t>(h, 0);  // external attributes
        rtl::AppendLE<uint32_t>(h, static_cast<uint32_t>(offset));
      }
      h.insert(h.end(), s.EntryName.begin(), s.EntryName.end());
    };
    header(out, false);
    out.insert(out.end(), packed.begin(), packed.end());
    header(central, true);
  }
  if (sources.size() > 0xFFFF) throw EMailError("Too many files for a zip file.");
  const uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  // The end record, 22 bytes. The entry count stands twice, for this disk and for the whole
  // archive.
  rtl::AppendLE<uint32_t>(out, 0x06054B50);
  rtl::AppendLE<uint16_t>(out, 0);
  rtl::AppendLE<uint16_t>(out, 0);
  rtl::AppendLE<uint16_t>(out, static_cast<uint32_t>(sources.size()));
  rtl::AppendLE<uint16_t>(out, static_cast<uint32_t>(sources.size()));
  rtl::AppendLE<uint32_t>(out, static_cast<uint32_t>(central.size()));
  rtl::AppendLE<uint32_t>(out, centralOffset);
  rtl::AppendLE<uint16_t>(out, 0);
  rtl::WriteFileAtomic(path, out);
}

}  // namespace mail
