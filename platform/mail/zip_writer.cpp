#include "platform/mail/zip_writer.h"

#include <zlib.h>

#include <cstdint>
#include <ctime>
#include <limits>

#include "platform/mail/mail_error.h"
#include "platform/rtl/files.h"

namespace mail {

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& in) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw EMailError("The zip file could not be compressed.");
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
  constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max() - 1;
  std::vector<uint8_t> out, central;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const uint32_t dosTime =
      static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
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
    const uint64_t offset = out.size();
    if (offset + packed.size() + 30 + s.EntryName.size() > kLimit)
      throw EMailError("The zip file would be too large.");
    auto header = [&](std::vector<uint8_t>& h, bool centralEntry) {
      Put32(h, centralEntry ? 0x02014B50 : 0x04034B50);
      if (centralEntry) Put16(h, 20);  // made by
      Put16(h, 20);                    // needed
      Put16(h, 0x0800);                // names in UTF-8
      Put16(h, 8);                     // deflate
      Put16(h, dosTime);
      Put16(h, dosDate);
      Put32(h, crc);
      Put32(h, static_cast<uint32_t>(packed.size()));
      Put32(h, static_cast<uint32_t>(data.size()));
      Put16(h, static_cast<uint32_t>(s.EntryName.size()));
      Put16(h, 0);  // extra
      if (centralEntry) {
        Put16(h, 0);  // comment
        Put16(h, 0);  // disk
        Put16(h, 0);  // internal attributes
        Put32(h, 0);  // external attributes
        Put32(h, static_cast<uint32_t>(offset));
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
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(sources.size()));
  Put16(out, static_cast<uint32_t>(sources.size()));
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, centralOffset);
  Put16(out, 0);
  rtl::WriteFileAtomic(path, out);
}

}  // namespace mail
