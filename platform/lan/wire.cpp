/*
 * Splits an incoming byte stream into frame headers and payload chunks, and seals and opens the
 * AES-256-GCM records that can carry such bytes. Both readers take bytes in pieces of any size
 * through Append, and Next is then called repeatedly until it reports that more are needed. A
 * fault in either reader is permanent, since the start of the next item can no longer be trusted.
 * Sealer and opener each count records by themselves, so records must be opened in the order they
 * were sealed, without gaps.
 */
#include "platform/lan/wire.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/byte_writer.h"

namespace lan {

namespace {

using TCipher = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
constexpr size_t kIvBytes = 12;

// Works from the highest byte down, so 300 is appended as 00 00 01 2C.
void PutBigEndian32(std::string& out, uint32_t n) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xFF));
}

// The nonce of record number `counter`: four zero bytes and the number, big-endian. Each direction has
// its own key, so the same number in both directions never meets the same key.
std::array<uint8_t, kIvBytes> Iv(uint64_t counter) {
  std::array<uint8_t, kIvBytes> iv{};
  // The offset is 12 - 8 = 4, which leaves the first four bytes zero; counter 1 gives eleven zero
  // bytes followed by 01.
  rtl::StoreBE<uint64_t>(iv.data() + kIvBytes - 8, counter);
  return iv;
}

const uint8_t* U8(const char* p) { return reinterpret_cast<const uint8_t*>(p); }

// Drops the bytes read from the front of a buffer once they are most of it.
void Compact(std::string& buffer, size_t& pos) {
  if (pos == buffer.size()) {
    buffer.clear();
    // Waiting until at least half is read means an erase never moves more bytes than were
    // consumed. With 64 KiB read of 100 KiB, 36 KiB move; a 1 MiB buffer waits until 512 KiB are
    // read.
    pos = 0;
  } else if (pos >= 64 * 1024 && pos * 2 >= buffer.size()) {
    buffer.erase(0, pos);
    pos = 0;
  }
}

}  // namespace

// Returns 0 for both an empty and an oversized header, so the caller needs a single test for a
// malformed length.
size_t FrameHeaderLength(const uint8_t* four) {
  const uint32_t n = rtl::LoadBE<uint32_t>(four);
  return n == 0 || n > kMaxFrameHeaderBytes ? 0 : n;
}

void TFrameReader::Append(std::string_view bytes) { buffer_.append(bytes); }

// While data_ is above zero the buffered bytes are payload and are handed out unparsed; otherwise
// a four-byte length and its header are expected. None consumes nothing, so the call can be
// repeated after the next Append.
TFrameReader::TItem TFrameReader::Next(std::string& out, size_t maxChunk) {
  out.clear();
  if (fault_) return TItem::Fault;
  const size_t available = buffer_.size() - pos_;
  if (data_ > 0) {
    // With data_ 10, 4 bytes available and maxChunk 8, this hands out 4 and leaves data_ at 6. The
    // bound by data_ keeps the following frame's header out of the payload.
    const size_t n = static_cast<size_t>(std::min<uint64_t>({data_, available, maxChunk}));
    if (n == 0) return TItem::None;
    out.assign(buffer_, pos_, n);
    pos_ += n;
    data_ -= n;
    Compact(buffer_, pos_);
    return TItem::Data;
  }
  if (available < 4) return TItem::None;
  const size_t length = FrameHeaderLength(U8(buffer_.data() + pos_));
  if (length == 0) {
    fault_ = true;
    return TItem::Fault;
  }
  // The length prefix stays in the buffer until the whole header is there, and is read again on
  // the next call.
  if (available - 4 < length) return TItem::None;
  out.assign(buffer_, pos_ + 4, length);
  pos_ += 4 + length;
  Compact(buffer_, pos_);
  return TItem::Header;
}

// Moves out whatever follows the last item read; data_ and fault_ keep their values.
std::string TFrameReader::TakeUnread() {
  std::string rest = buffer_.substr(pos_);
  buffer_.clear();
  pos_ = 0;
  return rest;
}

// OPENSSL_cleanse is used because a plain memset on a dying object may be optimized away, leaving
// the key in memory.
TRecordSealer::~TRecordSealer() { OPENSSL_cleanse(key_.data(), key_.size()); }

// Appends to out, one record per part of at most kMaxRecordPlainBytes; one byte more than that
// makes two records, and empty input makes none. Each record is the length, the ciphertext and the
// tag.
void TRecordSealer::Seal(std::string_view plain, std::string& out) {
  while (!plain.empty()) {
    const std::string_view part = plain.substr(0, kMaxRecordPlainBytes);
    plain.remove_prefix(part.size());
    if (counter_ == UINT64_MAX) throw std::runtime_error("Too many records on one connection");
    // The counter advances before encryption, so even a failed attempt never leads to a nonce
    // being used twice with this key, which would break GCM.
    const auto iv = Iv(counter_++);
    std::string lengthBytes;
    PutBigEndian32(lengthBytes, static_cast<uint32_t>(part.size() + kRecordTagBytes));
    TCipher ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const size_t start = out.size();
    out.append(lengthBytes);
    out.resize(start + 4 + part.size() + kRecordTagBytes);
    // Taken only after the resize, which may move the string's storage.
    auto* cipher = reinterpret_cast<unsigned char*>(out.data() + start + 4);
    int n = 0, last = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kIvBytes), nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key_.data(), iv.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &n, U8(lengthBytes.data()), 4) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipher, &n, U8(part.data()), static_cast<int>(part.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), cipher + n, &last) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kRecordTagBytes),
                            cipher + part.size()) != 1)
      throw std::runtime_error("AES-256-GCM sealing failed");
  }
}

TRecordOpener::~TRecordOpener() { OPENSSL_cleanse(key_.data(), key_.size()); }

void TRecordOpener::Append(std::string_view bytes) { buffer_.append(bytes); }

// Yields one whole record, or NeedMore with nothing consumed.
TRecordOpener::TResult TRecordOpener::Next(std::string& plain) {
  plain.clear();
  if (fault_) return TResult::Fault;
  const size_t available = buffer_.size() - pos_;
  if (available < 4) return TResult::NeedMore;
  const uint8_t* head = U8(buffer_.data() + pos_);
  const uint32_t length = rtl::LoadBE<uint32_t>(head);
  // Checked before waiting for the body, so an impossible length faults at once instead of letting
  // the buffer grow. A record with no plaintext is refused too; Seal never produces one.
  if (length <= kRecordTagBytes || length > kMaxRecordPlainBytes + kRecordTagBytes ||
      counter_ == UINT64_MAX) {
    fault_ = true;
    return TResult::Fault;
  }
  if (available - 4 < length) return TResult::NeedMore;
  const size_t size = length - kRecordTagBytes;
  const auto iv = Iv(counter_);
  const auto* cipher = head + 4;
  std::array<uint8_t, kRecordTagBytes> tag{};
  std::copy(cipher + size, cipher + length, tag.begin());
  plain.resize(size);
  TCipher ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int n = 0, last = 0;
  // The tag must be set before EVP_DecryptFinal_ex, which compares it. Until that call succeeds,
  // plain holds unauthenticated bytes.
  const bool opened =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kIvBytes), nullptr) == 1 &&
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key_.data(), iv.data()) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &n, head, 4) == 1 &&
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &n, cipher,
                        static_cast<int>(size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kRecordTagBytes), tag.data()) ==
          1 &&
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + n, &last) == 1;
  if (!opened) {
    // Nothing of a record that does not open is handed on.
    OPENSSL_cleanse(plain.data(), plain.size());
    plain.clear();
    fault_ = true;
    return TResult::Fault;
  }
  // Advances only after a record has opened, keeping step with the sealer; a lost, repeated or
  // reordered record meets the wrong nonce and fails its tag check.
  ++counter_;
  pos_ += 4 + length;
  Compact(buffer_, pos_);
  return TResult::Record;
}

}  // namespace lan
