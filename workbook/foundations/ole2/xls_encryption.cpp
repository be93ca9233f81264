#include "workbook/foundations/ole2/xls_encryption.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "platform/rtl/byte_reader.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/invariants.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/ole2/md5_stream.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// Stream bytes per RC4 key: position 3000 lies in block 2, at offset 952.
constexpr int64_t kRc4Block = 1024;
// Fills the XOR array behind the password: n characters take the first 16 - n bytes, so a password
// of 6 takes 10 of them.
const uint8_t kXorPad[15] = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                             0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};

// The shift works on an int and the cast drops what passes bit 7: 0x81 rotated by 2 is 0x04 | 0x02
// = 0x06. n must be 1 to 7.
uint8_t Rotl8(uint8_t v, int n) { return static_cast<uint8_t>((v << n) | (v >> (8 - n))); }
uint8_t Rotr8(uint8_t v, int n) { return static_cast<uint8_t>((v >> n) | (v << (8 - n))); }
uint16_t Rotl16(uint16_t v) { return static_cast<uint16_t>((v << 1) | (v >> 15)); }

// Returns a reference, possibly to the argument itself, so the argument must outlive the result.
const std::u16string& OrDefault(const std::u16string& password) {
  return password.empty() ? DefaultOpenPassword() : password;
}

TBytes Utf16Le(const std::u16string& text) {
  TBytes out;
  rtl::AppendUtf16LE(out, text);
  return out;
}

// Two hashes are the same when they have one length and the same bytes, every byte looked at.
bool SameBytes(const TBytes& a, const TBytes& b) {
  return a.size() == b.size() && ByteRangesEqual(a, 0, b, 0, static_cast<int64_t>(a.size()));
}

// A copy of `data` zeroed but for the run of `count` bytes from `start` (cut at the data's end), each
// byte of which is `f(byte, its index in the run)`; all zero when the run starts outside the data.
template <typename F>
TBytes MapRun(const TBytes& data, int32_t start, int32_t count, F f) {
  // The result keeps the size of the data, so offsets stay valid for the caller. With 10 bytes,
  // start 8 and count 5, bytes 8 and 9 are mapped, and f gets the indexes 0 and 1.
  TBytes out(data.size(), 0);
  if (start < 0 || count <= 0 || static_cast<size_t>(start) >= data.size()) return out;
  const size_t n = std::min(static_cast<size_t>(count), data.size() - static_cast<size_t>(start));
  for (size_t k = 0; k < n; ++k) {
    const size_t j = static_cast<size_t>(start) + k;
    out[j] = f(data[j], static_cast<int64_t>(k));
  }
  return out;
}

}  // namespace

// ---- the 16-bit verifier and XOR obfuscation ----

uint16_t PasswordHash16(const std::u16string& password) {
  if (password.size() > 15) RaisePasswordTooLong(16);
  uint32_t h = 0;
  for (size_t i = 0; i < password.size(); ++i) {
    // Rotates the character left by i + 1 within 15 bits: 0x61 at index 9 becomes 0x18400, whose
    // low 15 bits 0x0400 and overflow 3 give 0x0403. The 15-character limit keeps the shift at 15
    // or less, so no bit of a 16-bit character is lost.
    const uint32_t v = static_cast<uint32_t>(password[i]) << (i + 1);
    h ^= (v & 0x7FFF) | (v >> 15);
  }
  // The length is mixed in last. For the password "a", 0xC2 ^ 1 ^ 0xCE4B gives 0xCE88.
  return static_cast<uint16_t>(h ^ password.size() ^ 0xCE4B);
}

// Runs two 16-bit shift registers over the password from its last character to its first. The key
// collects the states of base at the set bits, while tail depends on the number of characters
// alone. The result must equal the stored key bit for bit, so neither the direction nor the start
// values can change.
uint16_t XorObfuscationKey(const std::u16string& password) {
  if (password.size() > 15) RaisePasswordTooLong(16);
  uint16_t key = 0, base = 0x8000, tail = 0xFFFF;
  for (size_t i = password.size(); i-- > 0;) {
    // Seven bits are kept but eight rounds run: the eighth adds nothing to the key, yet it still
    // moves both registers.
    uint32_t ch = password[i] & 0x7F;
    for (int bit = 0; bit < 8; ++bit) {
      base = Rotl16(base);
      // The bit rotated out of the top lands in bit 0, and 0x1020 completes it to the feedback
      // value 0x1021. So base goes from 0x8000 to 0x0001 and then to 0x1021 in its first round.
      if (base & 1) base ^= 0x1020;
      tail = Rotl16(tail);
      if (tail & 1) tail ^= 0x1020;
      if (ch & 1) key ^= base;
      ch >>= 1;
    }
  }
  return static_cast<uint16_t>(key ^ tail);
}

// Builds the 16 bytes that data is XORed with: the low byte of each character, then padding, mixed
// with the key and rotated. With key 0x1021, an "a" at index 0 gives 0x61 ^ 0x21 = 0x40, rotated
// to 0x01.
std::array<uint8_t, 16> XorObfuscationArray(uint16_t key, const std::u16string& password) {
  if (password.size() > 15) RaisePasswordTooLong(16);
  std::array<uint8_t, 16> a{};
  const size_t n = password.size();
  for (size_t k = 0; k < n; ++k) a[k] = static_cast<uint8_t>(password[k]);
  for (size_t k = n; k < 16; ++k) a[k] = kXorPad[k - n];
  for (size_t k = 0; k < 16; k += 2) {
    // Even indexes take the low byte of the key and odd ones the high byte.
    a[k] ^= static_cast<uint8_t>(key & 0xFF);
    a[k + 1] ^= static_cast<uint8_t>(key >> 8);
  }
  for (uint8_t& b : a) b = Rotl8(b, 2);
  return a;
}

// Keeps the key and verifier as the file gives them and does not compare them with the password;
// CheckPassword does that. The array is fixed here, so a later check of another password does not
// change what is decoded. A password of 16 or more characters raises.
std::unique_ptr<TXorEncryption> TXorEncryption::CreateLoaded(uint16_t key, uint16_t verifier,
                                                             const std::u16string& password) {
  auto e = std::make_unique<TXorEncryption>();
  e->Key = key;
  e->Verifier = verifier;
  e->XorArray = XorObfuscationArray(key, OrDefault(password));
  return e;
}

std::unique_ptr<TXorEncryption> TXorEncryption::Create(const std::u16string& password) {
  // An empty password is the default one, as readers take it: a file made under it opens unasked.
  const std::u16string& p = OrDefault(password);
  auto e = std::make_unique<TXorEncryption>();
  e->Verifier = PasswordHash16(p);
  e->Key = XorObfuscationKey(p);
  // The array has the key mixed in, so Key must be computed first.
  e->XorArray = XorObfuscationArray(e->Key, p);
  return e;
}

// The array is the password under a reversible transform, so it is wiped with a call the compiler
// does not optimise away.
TXorEncryption::~TXorEncryption() { OPENSSL_cleanse(XorArray.data(), XorArray.size()); }

bool TXorEncryption::CheckPassword(const std::u16string& password) {
  const std::u16string& p = OrDefault(password);
  // The two hash functions raise on a longer password; here it simply counts as wrong.
  if (p.size() > 15) return false;
  return PasswordHash16(p) == Verifier && XorObfuscationKey(p) == Key;
}

// Undoes EncodeBytes, so the rotation comes before the XOR; the two steps do not commute.
TBytes TXorEncryption::DecodeBytes(const TBytes& data, int64_t streamPosition, int32_t start, int32_t count,
                                   int32_t recordLength) {
  return MapRun(data, start, count, [&](uint8_t b, int64_t k) {
    return static_cast<uint8_t>(Rotl8(b, 3) ^ At(streamPosition, recordLength, k));
  });
}

// XORs first, then rotates right by 3. With array byte 0x34, plain 0x12 becomes 0x26 and then
// 0xC4; decoding rotates 0xC4 back to 0x26 and XORs it to 0x12.
TBytes TXorEncryption::EncodeBytes(const TBytes& data, int64_t streamPosition, int32_t start, int32_t count,
                                   int32_t recordLength) {
  return MapRun(data, start, count, [&](uint8_t b, int64_t k) {
    return Rotr8(static_cast<uint8_t>(b ^ At(streamPosition, recordLength, k)), 3);
  });
}

uint8_t TXorEncryption::EncodeByte(uint8_t value, int64_t streamPosition, int32_t recordLength) {
  return Rotr8(static_cast<uint8_t>(value ^ At(streamPosition, recordLength, 0)), 3);
}

// The bytes are encoded in file order, low byte first, so storing the result as little-endian
// writes the encoded bytes.
uint16_t TXorEncryption::EncodeWord(uint16_t value, int64_t streamPosition, int32_t recordLength) {
  uint8_t b[2];
  rtl::StoreLE<uint16_t>(b, value);
  EncodeInPlace(b, streamPosition, 2, recordLength);
  return rtl::LoadLE<uint16_t>(b);
}

uint32_t TXorEncryption::EncodeDWord(uint32_t value, int64_t streamPosition, int32_t recordLength) {
  uint8_t b[4];
  rtl::StoreLE<uint32_t>(b, value);
  EncodeInPlace(b, streamPosition, 4, recordLength);
  return rtl::LoadLE<uint32_t>(b);
}

void TXorEncryption::EncodeInPlace(uint8_t* buffer, int64_t streamPosition, int32_t count,
                                   int32_t recordLength) {
  for (int32_t k = 0; k < count; ++k)
    buffer[k] = Rotr8(static_cast<uint8_t>(buffer[k] ^ At(streamPosition, recordLength, k)), 3);
}

// A 4-byte record header, then a 6-byte body: type 0, key, verifier. ReadFilePass counts from the
// body, so its offsets are 4 less than these.
TBytes TXorEncryption::GetFilePassRecord() {
  TBytes r(10, 0);
  WriteLE<uint16_t>(r, 0, 0x002F);
  WriteLE<uint16_t>(r, 2, 6);
  WriteLE<uint16_t>(r, 4, 0);
  WriteLE<uint16_t>(r, 6, Key);
  WriteLE<uint16_t>(r, 8, Verifier);
  return r;
}

// ---- RC4 engines ----

void TRC4EncryptionEngine::PositionKeyStream(int64_t streamPosition) {
  const int64_t block = streamPosition / kRc4Block;
  // RC4 can only run forwards, and Cipher stands at LastPosition inside CurrentBlock. From 1500, a
  // move to 1600 skips 100 bytes; a move back to 1200 keys block 1 again and skips 176.
  if (block != CurrentBlock || streamPosition < LastPosition) {
    // A new block, or a move backwards inside the block: the block is keyed again.
    CurrentBlock = block;
    SetBlockKey(block, KeyMaterial);
    Cipher->Skip(static_cast<size_t>(streamPosition % kRc4Block));
  } else {
    Cipher->Skip(static_cast<size_t>(streamPosition - LastPosition));
  }
}

// Encrypts or decrypts in place, changing keys at block borders. For 100 bytes at position 1000,
// 24 use block 0 and 76 use block 1. A count of zero or less, or a negative position, leaves both
// the buffer and the key stream untouched.
void TRC4EncryptionEngine::CryptAt(uint8_t* buffer, int64_t streamPosition, int32_t count) {
  if (count <= 0 || streamPosition < 0) return;
  PositionKeyStream(streamPosition);
  int64_t p = streamPosition;
  int64_t done = 0;
  while (done < count) {
    const int64_t blockEnd = (CurrentBlock + 1) * kRc4Block;
    const int64_t n = std::min<int64_t>(count - done, blockEnd - p);
    Cipher->Process(buffer ? buffer + done : nullptr, static_cast<size_t>(n));
    done += n;
    p += n;
    // The next block is keyed even when the run ends exactly on the border. This keeps
    // CurrentBlock equal to LastPosition / 1024, so a following call at that position continues
    // with a skip of 0.
    if (p == blockEnd) {
      ++CurrentBlock;
      SetBlockKey(CurrentBlock, KeyMaterial);
    }
  }
  LastPosition = streamPosition + count;
}

// streamPosition belongs to data[start], not to data[0]. Bytes outside the run come back as zero,
// as with the XOR engine.
TBytes TRC4EncryptionEngine::DecodeBytes(const TBytes& data, int64_t streamPosition, int32_t start,
                                         int32_t count, int32_t) {
  TBytes out(data.size(), 0);
  if (start < 0 || count <= 0 || static_cast<size_t>(start) >= data.size()) return out;
  const size_t n = std::min(static_cast<size_t>(count), data.size() - static_cast<size_t>(start));
  ByteArrayCopy(data, start, out, start, static_cast<int64_t>(n));
  CryptAt(out.data() + start, streamPosition, static_cast<int32_t>(n));
  return out;
}

// RC4 XORs the data with its key stream, so encoding and decoding are the same operation.
TBytes TRC4EncryptionEngine::EncodeBytes(const TBytes& data, int64_t streamPosition, int32_t start,
                                         int32_t count, int32_t recordLength) {
  return DecodeBytes(data, streamPosition, start, count, recordLength);
}

uint8_t TRC4EncryptionEngine::EncodeByte(uint8_t value, int64_t streamPosition, int32_t) {
  CryptAt(&value, streamPosition, 1);
  return value;
}

// The two bytes may use different keys: a word at position 1023 has its low byte in block 0 and
// its high byte in block 1.
uint16_t TRC4EncryptionEngine::EncodeWord(uint16_t value, int64_t streamPosition, int32_t) {
  uint8_t b[2];
  rtl::StoreLE<uint16_t>(b, value);
  CryptAt(b, streamPosition, 2);
  return rtl::LoadLE<uint16_t>(b);
}

uint32_t TRC4EncryptionEngine::EncodeDWord(uint32_t value, int64_t streamPosition, int32_t) {
  uint8_t b[4];
  rtl::StoreLE<uint32_t>(b, value);
  CryptAt(b, streamPosition, 4);
  return rtl::LoadLE<uint32_t>(b);
}

void TRC4EncryptionEngine::EncodeInPlace(uint8_t* buffer, int64_t streamPosition, int32_t count, int32_t) {
  CryptAt(buffer, streamPosition, count);
}

TStandardEncryption::TStandardEncryption(const TBytes& salt, const TBytes& encryptedVerifier,
                                         const TBytes& encryptedVerifierHash)
    : Salt(salt), EncryptedVerifier(encryptedVerifier), EncryptedVerifierHash(encryptedVerifierHash) {}

TStandardEncryption::~TStandardEncryption() { SecureWipe(KeyMaterial); }

// Hashes the first 5 bytes of the password's MD5 together with the salt, repeated 16 times; a
// 16-byte salt makes 336 bytes of input. The result stays in KeyMaterial, from which the block
// keys are made.
void TStandardEncryption::DeriveKeyBase(const std::u16string& password, const TBytes& salt) {
  if (password.size() > 15) RaisePasswordTooLong(16);
  TBytes pw = Utf16Le(password);
  TBytes h0 = Md5Of(pw.data(), pw.size());
  SecureWipe(pw);
  TBytes buffer;
  for (int k = 0; k < 16; ++k) {
    buffer.insert(buffer.end(), h0.begin(), h0.begin() + 5);
    buffer.insert(buffer.end(), salt.begin(), salt.end());
  }
  SecureWipe(KeyMaterial);
  KeyMaterial = Md5Of(buffer.data(), buffer.size());
  SecureWipe(buffer);
  SecureWipe(h0);
}

// Hashes 5 bytes of key material and the block number as 4 little-endian bytes, so block 258 adds
// 02 01 00 00.
TBytes TStandardEncryption::BlockKey(const TBytes& keyMaterial, int64_t block) {
  uint8_t b[9] = {0};
  std::memcpy(b, keyMaterial.data(), std::min<size_t>(5, keyMaterial.size()));
  for (int k = 0; k < 4; ++k) b[5 + k] = static_cast<uint8_t>(static_cast<uint64_t>(block) >> (8 * k));
  return Md5Of(b, 9);
}

void TStandardEncryption::SetBlockKey(int64_t block, const TBytes& keyMaterial) {
  TBytes key = BlockKey(keyMaterial, block);
  Cipher.emplace(key);
  SecureWipe(key);
}

// Leaves the key material of the password tried in the engine, which is what later decoding uses.
// More than 15 characters raise instead of returning false.
bool TStandardEncryption::CheckPassword(const std::u16string& password) {
  DeriveKeyBase(OrDefault(password), Salt);
  TBytes key = BlockKey(KeyMaterial, 0);
  TRC4 rc4(key);
  SecureWipe(key);
  // Works on copies, so the stored values stay encrypted and the check can be repeated.
  TBytes verifier = EncryptedVerifier, hash = EncryptedVerifierHash;
  // One key stream runs through both: the hash continues where the verifier stopped, so their
  // order matters.
  rc4.Process(verifier.data(), verifier.size());
  rc4.Process(hash.data(), hash.size());
  return SameBytes(Md5Of(verifier.data(), verifier.size()), hash);
}

// A 4-byte header and a 54-byte body: three words, then 16 bytes each of salt, verifier and
// verifier hash, at the offsets ReadFilePass expects plus 4.
TBytes TStandardEncryption::GetFilePassRecord() {
  TBytes r(58, 0);
  WriteLE<uint16_t>(r, 0, 0x002F);
  WriteLE<uint16_t>(r, 2, 54);
  WriteLE<uint16_t>(r, 4, 1);
  WriteLE<uint16_t>(r, 6, 1);
  WriteLE<uint16_t>(r, 8, 1);
  ByteArrayCopy(Salt, 0, r, 10, std::min<int64_t>(16, static_cast<int64_t>(Salt.size())));
  ByteArrayCopy(EncryptedVerifier, 0, r, 26,
                std::min<int64_t>(16, static_cast<int64_t>(EncryptedVerifier.size())));
  ByteArrayCopy(EncryptedVerifierHash, 0, r, 42,
                std::min<int64_t>(16, static_cast<int64_t>(EncryptedVerifierHash.size())));
  return r;
}

std::unique_ptr<TStandardEncryption> TStandardEncryption::CreateForWriting(const std::u16string& password) {
  TEncryptionFactory& factory = TEncryptionFactory::GetInstance();
  const TBytes salt = factory.GetRandomBytes(16);
  TBytes verifier = factory.GetRandomBytes(16);
  TBytes hash = Md5Of(verifier.data(), verifier.size());
  // Starts with empty verifier fields, because encrypting them needs the key material that this
  // engine derives next.
  auto engine = std::make_unique<TStandardEncryption>(salt, TBytes(), TBytes());
  engine->DeriveKeyBase(OrDefault(password), salt);
  TBytes key = BlockKey(engine->KeyMaterial, 0);
  TRC4 rc4(key);
  SecureWipe(key);
  // The verifier and its hash with one key stream, as the check reads them.
  rc4.Process(verifier.data(), verifier.size());
  rc4.Process(hash.data(), hash.size());
  engine->EncryptedVerifier = std::move(verifier);
  engine->EncryptedVerifierHash = std::move(hash);
  return engine;
}

std::unique_ptr<TStrongEncryption> TStrongEncryption::CreateForWriting(const std::u16string& password) {
  TEncryptionFactory& factory = TEncryptionFactory::GetInstance();
  const TBytes salt = factory.GetRandomBytes(16);
  TBytes verifier = factory.GetRandomBytes(16);
  // The hash is taken from the plain verifier, so it must come before the encryption below.
  TBytes hash = factory.CreateSHA(160)->ComputeHash(verifier);
  TXls2003EncryptionKey key(salt, 16);
  TEncryptionVerifier::PreparePassword(OrDefault(password), key);
  key.HashPassword();
  // Four zero bytes are block number 0, the block whose key protects the verifier.
  key.DeriveKeyAndIV(TBytes(4, 0), nullptr);
  TBytes rc4Key = CryptoApiRc4Key(key);
  TRC4 rc4(rc4Key);
  SecureWipe(rc4Key);
  rc4.Process(verifier.data(), verifier.size());
  rc4.Process(hash.data(), hash.size());
  auto engine = std::make_unique<TStrongEncryption>(128, salt, verifier, hash);
  // The engine's key takes the password as a reader's check would give it.
  if (!engine->CheckPassword(password)) RaiseBrokenInvariant();
  return engine;
}

TStrongEncryption::TStrongEncryption(int32_t keyBits, const TBytes& salt, const TBytes& encryptedVerifier,
                                     const TBytes& encryptedVerifierHash) {
  // A size outside 40 to 128 bits falls back to 40, so a descriptor that gives 0 yields a 5-byte
  // key.
  if (keyBits < 40 || keyBits > 128) keyBits = 40;
  Key = std::make_unique<TXls2003EncryptionKey>(salt, keyBits / 8);
  Verifier = std::make_unique<TXls2003EncryptionVerifier>(encryptedVerifier, encryptedVerifierHash);
}

// The check also fills Key with the password's hash, which SetBlockKey builds on, so it must run
// before data is processed.
bool TStrongEncryption::CheckPassword(const std::u16string& password) {
  return Verifier->VerifyPassword(OrDefault(password), TAesCipherSettings::InitDefault(), *Key, 0);
}

// The base class's key material is not used: the block key comes from the password hash held in
// Key and the little-endian block number.
void TStrongEncryption::SetBlockKey(int64_t block, const TBytes&) {
  const uint32_t b = static_cast<uint32_t>(block);
  const TBytes blockBytes = {static_cast<uint8_t>(b), static_cast<uint8_t>(b >> 8),
                             static_cast<uint8_t>(b >> 16), static_cast<uint8_t>(b >> 24)};
  Key->DeriveKeyAndIV(blockBytes, nullptr);
  TBytes rc4 = CryptoApiRc4Key(*Key);
  Cipher.emplace(rc4);
  SecureWipe(rc4);
}

TBytes TStrongEncryption::GetFilePassRecord() {
  static constexpr char16_t kProvider[] = u"Microsoft Enhanced Cryptographic Provider v1.0";
  TBytes r;
  auto word = [&r](uint32_t v) { rtl::AppendLE<uint16_t>(r, static_cast<uint16_t>(v)); };
  auto card = [&r](uint32_t v) { rtl::AppendLE<uint32_t>(r, v); };
  // Pads with zeros or cuts to n bytes, so the record's length does not depend on the arrays.
  auto bytes = [&r](const TBytes& b, size_t n) {
    for (size_t k = 0; k < n; ++k) r.push_back(k < b.size() ? b[k] : 0);
  };
  word(0x002F);
  word(200);
  word(1);  // RC4
  word(4);  // version 4.2: CryptoAPI
  word(2);
  card(4);       // flags
  // 32 bytes of fixed fields plus the provider name: 46 characters and a terminator, 94 bytes in
  // UTF-16.
  card(126);     // header size
  card(4);       // header flags
  card(0);       // size extra
  card(0x6801);  // RC4
  card(0x8004);  // SHA-1
  card(static_cast<uint32_t>(Key->KeySize * 8));
  card(1);  // provider type
  card(0);
  card(0);
  for (const char16_t* c = kProvider; *c != 0; ++c) word(*c);
  word(0);
  card(16);
  bytes(Key->Salt, 16);
  bytes(Verifier->EncryptedVerifier, 16);
  card(20);
  bytes(Verifier->EncryptedVerifierHash, 20);
  // 4 bytes of record header, 14 before the encryption header, 126 of that header and 60 of
  // verifier data.
  if (r.size() != 204) RaiseBrokenInvariant();
  return r;
}

// ---- the FILEPASS body ----

TFilePassInfo ReadFilePass(const uint8_t* body, size_t size, bool shortLayout) {
  auto word = [&](size_t at) -> uint32_t {
    // Comparing at with size first keeps the unsigned subtraction from wrapping.
    if (at > size || size - at < 2) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    return rtl::LoadLE<uint16_t>(body + at);
  };
  auto card = [&](size_t at) -> uint32_t {
    if (at > size || size - at < 4) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    return rtl::LoadLE<uint32_t>(body + at);
  };
  auto bytes = [&](size_t at, size_t count) -> TBytes {
    if (at > size || size - at < count) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    return TBytes(body + at, body + at + count);
  };
  TFilePassInfo info;
  // The short layout has no type word, so the key comes first.
  if (shortLayout) {
    info.Kind = 0;
    info.XorKey = static_cast<uint16_t>(word(0));
    info.XorVerifier = static_cast<uint16_t>(word(2));
    return info;
  }
  const uint32_t type = word(0);
  if (type == 0) {
    info.Kind = 0;
    info.XorKey = static_cast<uint16_t>(word(2));
    info.XorVerifier = static_cast<uint16_t>(word(4));
    return info;
  }
  if (type != 1) RaiseXlsAdapterError(TXlsAdapterError::UnsupportedEncryption);
  const uint32_t major = word(2);
  if (major == 1) {
    info.Kind = 1;
    info.Salt = bytes(6, 16);
    info.EncryptedVerifier = bytes(22, 16);
    info.EncryptedVerifierHash = bytes(38, 16);
    return info;
  }
  info.Kind = 2;
  const uint32_t headerSize = card(10);
  // The fixed fields alone take 32 bytes. The upper bound keeps the offset computed from this size
  // small; the reads below check the exact end.
  if (headerSize < 32 || headerSize > size) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  // Bit 0x04 must be set and bits 0x10 and 0x20 clear: 0x04 passes, 0x24 is refused.
  if ((card(14) & 0x34) != 0x04) RaiseXlsAdapterError(TXlsAdapterError::UnsupportedEncryption);
  if (card(22) != 0x6801 || card(26) != 0x8004) RaiseXlsAdapterError(TXlsAdapterError::UnsupportedEncryption);
  info.KeyBits = static_cast<int32_t>(card(30) & 0xFFFF);
  // The verifier data follows the header. A header of 126 bytes puts it at 140, the salt at 144,
  // the verifier at 160 and the hash at 180, ending at 200.
  const size_t v = 14 + headerSize;
  if (card(v) != 16) RaiseXlsAdapterError(TXlsAdapterError::UnsupportedEncryption);
  info.Salt = bytes(v + 4, 16);
  info.EncryptedVerifier = bytes(v + 20, 16);
  if (card(v + 36) != 20) RaiseXlsAdapterError(TXlsAdapterError::UnsupportedEncryption);
  info.EncryptedVerifierHash = bytes(v + 40, 20);
  return info;
}

// The password goes into the XOR engine alone, whose array is built at once. The RC4 engines are
// returned without a key and need CheckPassword first.
std::unique_ptr<TEncryptionEngine> CreateFilePassEngine(const TFilePassInfo& info,
                                                        const std::u16string& password) {
  switch (info.Kind) {
    case 0:
      return TXorEncryption::CreateLoaded(info.XorKey, info.XorVerifier, password);
    case 1:
      return std::make_unique<TStandardEncryption>(info.Salt, info.EncryptedVerifier,
                                                   info.EncryptedVerifierHash);
    default:
      return std::make_unique<TStrongEncryption>(info.KeyBits, info.Salt, info.EncryptedVerifier,
                                                 info.EncryptedVerifierHash);
  }
}

}  // namespace workbook
