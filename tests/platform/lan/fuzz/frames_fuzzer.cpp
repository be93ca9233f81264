// Feeds arbitrary bytes to the frame reader of the exchange, as they come off the wire before pairing
// and inside sealed records after it. The first byte chooses the way and the chunk size:
//   bits 0-1: 0 and 3 plain frames, 1 the bytes sealed as records (one record per chunk) and opened
//             again, 2 the bytes handed to the record opener as they are (a peer without the key);
//   bits 2-7: the chunk size the bytes arrive in, less one (times 61, plus one).
// A header that names a "size" is followed by that many data bytes, as in the exchange. Nothing read
// may differ from what was written, and a record that does not open hands nothing on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/lan/wire.h"

namespace {

// The number after "size": in a header, or 0; capped like a header field.
uint64_t AnnouncedSize(const std::string& header) {
  const size_t at = header.find("\"size\":");
  if (at == std::string::npos) return 0;
  uint64_t n = 0;
  for (size_t i = at + 7; i < header.size() && header[i] >= '0' && header[i] <= '9'; ++i) {
    n = n * 10 + static_cast<uint64_t>(header[i] - '0');
    if (n > (uint64_t{1} << 53)) return 0;
  }
  return n;
}

struct Reader {
  lan::TFrameReader frames;
  std::string seen;  // every header and data byte read, in order, with the lengths put back
  bool fault = false;

  void Feed(std::string_view bytes) {
    if (fault) return;
    frames.Append(bytes);
    for (;;) {
      std::string item;
      const lan::TFrameReader::TItem kind = frames.Next(item, 4096);
      if (kind == lan::TFrameReader::TItem::None) return;
      if (kind == lan::TFrameReader::TItem::Fault) {
        fault = true;
        return;
      }
      if (kind == lan::TFrameReader::TItem::Data) {
        if (item.empty() || item.size() > 4096) __builtin_trap();
        seen += item;
        continue;
      }
      if (item.empty() || item.size() > lan::kMaxFrameHeaderBytes) __builtin_trap();
      const auto n = static_cast<uint32_t>(item.size());
      for (int shift = 24; shift >= 0; shift -= 8) seen.push_back(static_cast<char>((n >> shift) & 0xFF));
      seen += item;
      frames.ExpectData(AnnouncedSize(item));
    }
  }
  // What was read is the start of what was sent, and what is left is the rest of it.
  void Check(std::string_view sent) {
    if (fault) return;
    if (sent.substr(0, seen.size()) != seen || seen.size() + frames.Buffered() != sent.size())
      __builtin_trap();
  }
};

lan::TSessionKey FixedKey() {
  lan::TSessionKey key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned way = data[0] & 3u;
  const size_t chunk = (static_cast<size_t>(data[0] >> 2) * 61) + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  Reader reader;
  if (way == 0 || way == 3) {
    for (size_t at = 0; at < bytes.size(); at += chunk) reader.Feed(bytes.substr(at, chunk));
    reader.Check(bytes);
    return 0;
  }
  lan::TRecordOpener opener(FixedKey());
  std::string opened;
  bool openerFault = false;
  auto open = [&](std::string_view wire) {
    opener.Append(wire);
    for (;;) {
      std::string plain;
      const lan::TRecordOpener::TResult r = opener.Next(plain);
      if (r == lan::TRecordOpener::TResult::NeedMore) return;
      if (r == lan::TRecordOpener::TResult::Fault) {
        if (!plain.empty()) __builtin_trap();
        openerFault = true;
        return;
      }
      if (plain.empty()) __builtin_trap();
      opened += plain;
      reader.Feed(plain);
    }
  };
  if (way == 1) {
    lan::TRecordSealer sealer(FixedKey());
    for (size_t at = 0; at < bytes.size() && !openerFault; at += chunk) {
      std::string wire;
      sealer.Seal(bytes.substr(at, chunk), wire);
      open(wire);
    }
    // Records sealed with the right key always open, whole and in order.
    if (openerFault || opened != bytes) __builtin_trap();
    reader.Check(bytes);
    return 0;
  }
  for (size_t at = 0; at < bytes.size() && !openerFault; at += chunk) open(bytes.substr(at, chunk));
  reader.Check(opened);
  return 0;
}
