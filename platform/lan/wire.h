// The byte layer of the exchange, free of Qt so it can be checked on its own.
//
// Frames: a 4-byte big-endian length, a header of that many bytes (JSON, read by frame.h), then as many
// data bytes as the header announced. After pairing, the frame stream of each direction travels inside
// sealed records: a 4-byte big-endian length, then that many bytes of AES-256-GCM cipher text and its
// 16-byte tag. The nonce is the record's number in its direction (never sent), the length bytes are
// authenticated with it, so a record altered, replayed, dropped or moved fails to open.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/lan/pairing.h"

namespace lan {

// The longest frame header accepted.
inline constexpr size_t kMaxFrameHeaderBytes = 16 * 1024;

// The header length announced by four big-endian bytes; 0 when it is 0 or above kMaxFrameHeaderBytes.
size_t FrameHeaderLength(const uint8_t* four);

// Splits a byte stream into frame headers and data.
class TFrameReader {
 public:
  enum class TItem : uint8_t { None, Header, Data, Fault };

  void Append(std::string_view bytes);
  // The next item: Header (`out` holds the header bytes), Data (`out` holds at most maxChunk of the
  // data bytes announced by ExpectData), None (more bytes are needed) or Fault (a length of 0 or over
  // the cap: the stream cannot be followed any further, and stays at fault).
  TItem Next(std::string& out, size_t maxChunk);
  // After a header: the number of data bytes that follow it.
  void ExpectData(uint64_t bytes) { data_ = bytes; }
  uint64_t DataRemaining() const { return data_; }
  size_t Buffered() const { return buffer_.size() - pos_; }
  // The bytes appended but not read yet, taken out of the reader (the start of the sealed stream).
  std::string TakeUnread();

 private:
  std::string buffer_;
  size_t pos_ = 0;
  uint64_t data_ = 0;
  bool fault_ = false;
};

inline constexpr size_t kRecordTagBytes = 16;
// The most plain text one record carries: a data chunk of 1 MiB, or a frame header with the largest
// data sent in one piece.
inline constexpr size_t kMaxRecordPlainBytes = 1024 * 1024 + 128 * 1024;

// Seals the bytes going out in one direction.
class TRecordSealer {
 public:
  explicit TRecordSealer(const TSessionKey& key) : key_(key) {}
  ~TRecordSealer();
  TRecordSealer(const TRecordSealer&) = delete;
  TRecordSealer& operator=(const TRecordSealer&) = delete;
  // Appends `plain` to `out` as one record, or several when it is longer than a record holds.
  void Seal(std::string_view plain, std::string& out);

 private:
  TSessionKey key_;
  uint64_t counter_ = 0;
};

// Opens the records coming in from one direction.
class TRecordOpener {
 public:
  enum class TResult : uint8_t { NeedMore, Record, Fault };

  explicit TRecordOpener(const TSessionKey& key) : key_(key) {}
  ~TRecordOpener();
  TRecordOpener(const TRecordOpener&) = delete;
  TRecordOpener& operator=(const TRecordOpener&) = delete;
  void Append(std::string_view bytes);
  // The next record's plain text into `plain`. Fault when a length is out of range or a record does
  // not open (altered, replayed, out of order, sealed with another key); it stays at fault.
  TResult Next(std::string& plain);
  size_t Buffered() const { return buffer_.size() - pos_; }

 private:
  TSessionKey key_;
  uint64_t counter_ = 0;
  std::string buffer_;
  size_t pos_ = 0;
  bool fault_ = false;
};

}  // namespace lan
