/*
 * Opens Office packages encrypted with a password, and checks passwords for the RC4 scheme of
 * older workbooks. OpenEncryptedPackage parses the EncryptionInfo stream into keys, cipher
 * settings and a verifier, tries passwords against that verifier, and then hands the
 * EncryptedPackage stream to a reader that decrypts it on demand. The calls depend on state kept
 * in the key object: PreparePassword fills Password, HashPassword turns it into PasswordHash, and
 * DeriveKeyAndIV makes Key and IV from that hash, so they have to run in this order. In the
 * standard scheme the derived key decrypts the package itself; in the agile scheme it unlocks a
 * separate data key stored in the descriptor.
 */
#include "workbook/foundations/ole2/package_encryption.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/convert.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/foundations/xml/name_tags.h"
#include "workbook/foundations/xml/xml_reader.h"

namespace workbook {

namespace {

// The block keys that agile encryption fixes for its derived values.
const TBytes kVerifierInputBlock = {0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79};
const TBytes kVerifierValueBlock = {0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e};
const TBytes kKeyValueBlock = {0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6};
const TBytes kIntegrityKeyBlock = {0x5f, 0xb2, 0xad, 0x01, 0x0c, 0xb9, 0xe1, 0xf6};
const TBytes kIntegrityValueBlock = {0xa0, 0x67, 0x7f, 0x02, 0xb2, 0x2c, 0x84, 0x33};
// The block key of segment 0 that standard and CryptoAPI verification use.
const TBytes kZeroBlock = {0, 0, 0, 0};

// Plaintext bytes per package segment. It is a multiple of the 16-byte AES block (256 blocks), so
// a segment boundary never splits a cipher block and a segment can be decrypted without its
// neighbours.
constexpr int64_t kSegment = 4096;

TBytes LittleEndian32(uint32_t v) {
  TBytes b;
  rtl::AppendLE<uint32_t>(b, v);
  return b;
}

// Reads a little-endian 32-bit value at a byte offset, raising a read error when fewer than 4
// bytes remain. The offset is compared with the size first because the subtraction that follows is
// unsigned and would wrap for an offset past the end.
uint32_t Card(const TBytes& b, size_t at) {
  if (at > b.size() || b.size() - at < 4) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  return rtl::LoadLE<uint32_t>(b.data() + at);
}

// Copies count bytes from an offset under the same bounds rule as Card. Testing the bytes left
// rather than at + count keeps a huge count from overflowing the sum.
TBytes Slice(const TBytes& b, size_t at, size_t count) {
  if (at > b.size() || b.size() - at < count) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  return TBytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                b.begin() + static_cast<std::ptrdiff_t>(at + count));
}

[[noreturn]] void Unsupported() { RaiseXlsAdapterError(TXlsAdapterError::UnsupportedEncryption); }

// The progress of this thread's key derivations (TKeyDerivationWatch).
TKeyDerivationProgress& WatchOfThread() {
  // One callback per thread, so a watch set on one thread neither sees nor stops derivations
  // running on another. It is empty until a TKeyDerivationWatch installs one.
  static thread_local TKeyDerivationProgress progress;
  return progress;
}

// Rounds between two progress reports.
constexpr int32_t kRoundsPerReport = 2048;

// Two hashes are the same when they have one length and the same bytes, every byte looked at.
bool SameBytes(const TBytes& a, const TBytes& b) {
  return a.size() == b.size() && ByteRangesEqual(a, 0, b, 0, static_cast<int64_t>(a.size()));
}

// A decimal attribute of the descriptor; missing, signed beyond the bounds or not a number is
// TXlsAdapterError::UnsupportedEncryption.
int64_t DecimalAttribute(const TXmlReader& xml, std::u16string_view name) {
  const std::u16string* v = xml.FindAttribute(name);
  // The 12-character cap comes before the digits are read and keeps the value below 10^12, well
  // inside int64_t.
  if (!v || v->empty() || v->size() > 12) Unsupported();
  const bool negative = (*v)[0] == u'-';
  const size_t at = negative ? 1 : 0;
  const rtl::TDigitRun digits = rtl::ReadDigits(*v, at);
  if (!digits.WholeOf(v->size(), at)) Unsupported();
  return negative ? -digits.Value : digits.Value;
}

// A missing attribute reads as empty text, which then fails the callers' comparisons with a
// required name, so absent and wrong values are refused alike.
std::u16string TextAttribute(const TXmlReader& xml, std::u16string_view name) {
  const std::u16string* v = xml.FindAttribute(name);
  return v ? *v : std::u16string();
}

// A missing attribute gives no bytes instead of an error; whether that is acceptable is left to
// the caller. The salt and the verifier values are refused when empty, while empty integrity
// values make CheckDataIntegrity fail later.
TBytes Base64Attribute(const TXmlReader& xml, std::u16string_view name) {
  const std::u16string* v = xml.FindAttribute(name);
  if (!v) return {};
  return TEncryptionFactory::GetInstance().Base64Decode(*v);
}

// The key-data attributes shared by keyData and the password key encryptor.
void ReadKeyDataAttributes(const TXmlReader& xml, TEncryptionKey& key, TAesCipherSettings& settings) {
  const int64_t saltSize = DecimalAttribute(xml, u"saltSize");
  if (saltSize < 1 || saltSize > 65536) Unsupported();
  const int64_t blockSize = DecimalAttribute(xml, u"blockSize");
  // AES has a 16-byte block at each of its key sizes, so no other value can describe this cipher.
  if (blockSize != 16) Unsupported();
  key.BlockSize = 16;
  const int64_t keyBits = DecimalAttribute(xml, u"keyBits");
  if (keyBits != 128 && keyBits != 192 && keyBits != 256) Unsupported();
  settings.KeySizeKind = keyBits == 128 ? 0 : keyBits == 192 ? 1 : 2;
  settings.Padding = AesPaddingZeros;
  // The descriptor counts bits, the key object bytes: 256 bits become a KeySize of 32 and a
  // KeySizeKind of 2.
  key.KeySize = static_cast<int32_t>(keyBits / 8);
  if (TextAttribute(xml, u"cipherAlgorithm") != u"AES") Unsupported();
  const std::u16string chaining = TextAttribute(xml, u"cipherChaining");
  if (chaining == u"ChainingModeCBC")
    settings.ChainingMode = AesModeCBC;
  else if (chaining == u"ChainingModeCFB")
    settings.ChainingMode = AesModeCFB;
  else
    Unsupported();
  const std::u16string hash = TextAttribute(xml, u"hashAlgorithm");
  if (hash != u"SHA1" && hash != u"SHA-1" && hash != u"SHA256" && hash != u"SHA512") Unsupported();
  key.HashAlgorithm = hash;
  // The hash size the algorithm has, no other: a smaller one would cut the password check short.
  if (DecimalAttribute(xml, u"hashSize") != key.HashSize()) Unsupported();
  key.Salt = Base64Attribute(xml, u"saltValue");
  // The declared size must agree with the decoded salt. The size also matters later: the agile
  // verifier input is cut to the length of the password key's salt.
  if (key.Salt.empty() || static_cast<int64_t>(key.Salt.size()) != saltSize) Unsupported();
}

// The descriptor's elements lie in its namespace, the password key in the password key encryptor's.
constexpr std::u16string_view kEncryptionNamespace = u"http://schemas.microsoft.com/office/2006/encryption";

const TTagSwitch& DescriptorTags() {
  static const TTagSwitch s{TXlsxTag::encryption, TXlsxTag::keyData, TXlsxTag::dataIntegrity,
                            TXlsxTag::keyEncryptors, TXlsxTag::keyEncryptor};
  return s;
}

const TTagSwitch& PasswordKeyTags() {
  static const TTagSwitch s{TXlsxTag::pk_encryptedKey};
  return s;
}

// Moves to the next element, which must be the one of the tag.
void RequireElement(TXmlReader& xml, const TTagSwitch& tags, int32_t tag) {
  // The descriptor is read strictly forward, so each call consumes one node and the elements must
  // come in exactly the order the caller asks for. An end tag, another element or the right name
  // in another namespace is an error.
  std::u16string scratch;
  if (!xml.Read() || xml.IsEndElement() ||
      ElementTagOf(tags, xml.NamespaceUri(), kEncryptionNamespace, xml.LocalName(), scratch) != tag)
    RaisePlain("Invalid XML file.");
}

// Parses the binary layout: 8 bytes of version and flags, the header size at 8, the header from
// 12, and the verifier block right after the header. The resulting DataKey serves both for
// checking the password and for decrypting the package, so no PasswordKey is set.
TEncryptionInfo ReadStandardEncryption(const TBytes& info) {
  TEncryptionInfo result;
  const uint32_t headerSize = Card(info, 8);
  const size_t header = 12;
  // Card has just read bytes 8 to 11, so the size is at least 12 and the subtraction cannot wrap.
  // The minimum of 32 keeps the two reads at header offsets 8 and 16 inside the header.
  if (headerSize < 32 || headerSize > info.size() - header)
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  const uint32_t algId = Card(info, header + 8);
  const uint32_t keyBits = Card(info, header + 16);
  int32_t kind;
  switch (algId) {
    case 0x660E:
      kind = 0;
      break;
    case 0x660F:
      kind = 1;
      break;
    case 0x6610:
      kind = 2;
      break;
    default:
      RaiseXlsAdapterError(TXlsAdapterError::UnsupportedFileFormat);
  }
  // The key length must match the algorithm id: kind 0 needs 128 bits, kind 1 needs 192 and kind 2
  // needs 256. A descriptor in which the two disagree is refused.
  if (keyBits != 128u + 64u * static_cast<uint32_t>(kind)) Unsupported();
  result.DataSettings = TAesCipherSettings::InitStandard(kind);
  // Offsets within the verifier block: salt size at 0, salt at 4, encrypted verifier at 20, hash
  // size at 36, encrypted hash at 40.
  const size_t v = header + headerSize;
  const uint32_t saltSize = Card(info, v);
  if (saltSize != 16) Unsupported();
  auto verifier = std::make_unique<TStandardEncryptionVerifier>();
  TBytes salt = Slice(info, v + 4, 16);
  verifier->EncryptedVerifier = Slice(info, v + 20, 16);
  // The verifier hash is a SHA-1 value: all of its 20 bytes are compared.
  const uint32_t hashSize = Card(info, v + 36);
  if (hashSize != 20) Unsupported();
  verifier->VerifierHashSize = static_cast<int32_t>(hashSize);
  // A 20-byte hash does not fill whole AES blocks, so it is stored as two blocks, 32 bytes; the
  // surplus 12 are dropped after decryption.
  verifier->EncryptedVerifierHash = Slice(info, v + 40, 32);
  result.DataKey = std::make_unique<TStandardEncryptionKey>(salt, static_cast<int32_t>(keyBits / 8));
  result.Verifier = std::move(verifier);
  return result;
}

// Parses the XML descriptor into two independent keys: DataKey with DataSettings for the package,
// PasswordKey with PasswordSettings for what the password unlocks. They may differ in salt, hash
// and key size, so the two settings must not be interchanged.
TEncryptionInfo ReadAgileEncryption(const TBytes& info) {
  TEncryptionInfo result;
  result.Agile = true;
  // The XML begins after the 8 bytes of version and flags; ReadEncryptionInfo has already made
  // sure that those exist.
  TMemoryStream stream(TBytes(info.begin() + 8, info.end()));
  TXmlReader xml(stream);
  auto dataKey = std::make_unique<TAgileEncryptionKey>();
  auto passwordKey = std::make_unique<TAgileEncryptionKey>();
  auto verifier = std::make_unique<TAgileEncryptionVerifier>();
  RequireElement(xml, DescriptorTags(), TXlsxTag::encryption);
  RequireElement(xml, DescriptorTags(), TXlsxTag::keyData);
  ReadKeyDataAttributes(xml, *dataKey, result.DataSettings);
  RequireElement(xml, DescriptorTags(), TXlsxTag::dataIntegrity);
  result.EncryptedHmacKey = Base64Attribute(xml, u"encryptedHmacKey");
  result.EncryptedHmacValue = Base64Attribute(xml, u"encryptedHmacValue");
  RequireElement(xml, DescriptorTags(), TXlsxTag::keyEncryptors);
  RequireElement(xml, DescriptorTags(), TXlsxTag::keyEncryptor);
  // Only the first key encryptor is looked at, and it must be the password one; a descriptor that
  // starts with another kind is refused.
  if (TextAttribute(xml, u"uri") != u"http://schemas.microsoft.com/office/2006/keyEncryptor/password")
    Unsupported();
  RequireElement(xml, PasswordKeyTags(), TXlsxTag::pk_encryptedKey);
  const int64_t spin = DecimalAttribute(xml, u"spinCount");
  if (spin < 0) Unsupported();
  if (spin > MaxSpinCount) {
    // Every password tried would cost the whole spin: said plainly, with the counts.
    throw EVadiDazXlsAdapterException(
        FormatXlsAdapterMessage(TXlsAdapterError::UnsupportedEncryption) + u" Its password key asks for " +
            rtl::Utf8ToUtf16(std::to_string(spin)) + u" hash rounds per password; at most " +
            rtl::Utf8ToUtf16(std::to_string(MaxSpinCount)) + u" are accepted.",
        static_cast<int32_t>(TXlsAdapterError::UnsupportedEncryption));
  }
  passwordKey->SpinCount = static_cast<int32_t>(spin);
  ReadKeyDataAttributes(xml, *passwordKey, result.PasswordSettings);
  verifier->EncryptedVerifierHashInput = Base64Attribute(xml, u"encryptedVerifierHashInput");
  verifier->EncryptedVerifierHashValue = Base64Attribute(xml, u"encryptedVerifierHashValue");
  verifier->EncryptedKeyValue = Base64Attribute(xml, u"encryptedKeyValue");
  // Without these three values no password could be confirmed or data key recovered. The upper
  // limit bounds what is decrypted for each password tried.
  if (verifier->EncryptedVerifierHashInput.empty() || verifier->EncryptedVerifierHashValue.empty() ||
      verifier->EncryptedKeyValue.empty() || verifier->EncryptedKeyValue.size() > 4096 ||
      verifier->EncryptedVerifierHashInput.size() > 4096 ||
      verifier->EncryptedVerifierHashValue.size() > 4096)
    Unsupported();
  result.DataKey = std::move(dataKey);
  result.PasswordKey = std::move(passwordKey);
  result.Verifier = std::move(verifier);
  return result;
}

// The data-integrity code of an agile package: the HMAC of the whole EncryptedPackage stream with the
// key and value the descriptor stores encrypted under the data key. False when it does not match.
bool CheckDataIntegrity(const TEncryptionInfo& info, const TBytes& package) {
  // DataKey->Key must already hold the decrypted package key here, not a key derived from the
  // password. The HMAC covers the stream as stored, including its 8-byte size prefix, so the
  // package is passed whole and still encrypted.
  TEncryptionKey& key = *info.DataKey;
  std::unique_ptr<THashAlgorithm> hash = key.CreateHashAlgorithm();
  const int32_t hashSize = key.HashSize();
  if (info.EncryptedHmacKey.empty() || info.EncryptedHmacValue.empty()) return false;
  std::unique_ptr<TAESEngine> engine = info.DataSettings.CreateEngine();
  TBytes iv1 = FitBytes(hash->ComputeHash(ConcatBytes(key.Salt, kIntegrityKeyBlock)),
                        static_cast<size_t>(key.BlockSize), 0x36);
  // The limit removes the block padding. A 20-byte SHA-1 key, for example, is stored as 32 bytes,
  // and keeping the other 12 would change the HMAC.
  TBytes hmacKey = DecryptBytes(info.EncryptedHmacKey, *engine->CreateDecryptor(key.Key, iv1), hashSize);
  TBytes iv2 = FitBytes(hash->ComputeHash(ConcatBytes(key.Salt, kIntegrityValueBlock)),
                        static_cast<size_t>(key.BlockSize), 0x36);
  TBytes expected = DecryptBytes(info.EncryptedHmacValue, *engine->CreateDecryptor(key.Key, iv2), hashSize);
  THashKind kind = hashSize == 64 ? THashKind::SHA512 : hashSize == 32 ? THashKind::SHA256 : THashKind::SHA1;
  TBytes actual = TEncryptionFactory::GetInstance().CreateHMAC(kind, hmacKey)->ComputeHashBytes(package);
  SecureWipe(hmacKey);
  return SameBytes(actual, expected);
}

}  // namespace

TBytes ConcatBytes(const TBytes& a, const TBytes& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  TBytes out(a);
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Cuts or pads to an exact length. A 64-byte hash fitted to a 16-byte IV keeps its first 16 bytes;
// a 20-byte hash fitted to a 32-byte key gets 12 fill bytes at the end.
TBytes FitBytes(const TBytes& bytes, size_t length, uint8_t fill) {
  if (bytes.size() == length) return bytes;
  TBytes out(length, fill);
  std::memcpy(out.data(), bytes.data(), std::min(length, bytes.size()));
  return out;
}

// Decrypts a copy, leaving the input untouched so that it can be used again for another password.
// A positive limit cuts the result to that many bytes, zero or less keeps all of it, and a
// negative count from the transform gives an empty result.
TBytes DecryptBytes(const TBytes& bytes, ICryptoTransform& transform, int32_t limit) {
  TBytes work(bytes);
  const int32_t produced = transform.DecryptBlock(work, static_cast<int32_t>(work.size()), true);
  work.resize(static_cast<size_t>(std::max(0, produced)));
  if (limit > 0 && work.size() > static_cast<size_t>(limit)) work.resize(static_cast<size_t>(limit));
  return work;
}

int32_t TAesCipherSettings::KeyBits() const {
  switch (KeySizeKind) {
    case 0:
      return 128;
    case 1:
      return 192;
    case 2:
      return 256;
    default:
      RaiseXlsAdapterError(TXlsAdapterError::UnsupportedEncryption);
  }
}

std::unique_ptr<TAESEngine> TAesCipherSettings::CreateEngine() const {
  std::unique_ptr<TAESEngine> e = TEncryptionFactory::GetInstance().CreateAESEngine();
  e->SetKeySize(KeyBits());
  e->SetPadding(Padding);
  e->SetMode(ChainingMode);
  return e;
}

// ---- keys ----

TEncryptionKey::~TEncryptionKey() {
  SecureWipe(PasswordHash);
  SecureWipe(Password);
  SecureWipe(Key);
}

// Names other than SHA256 and SHA512 fall back to SHA-1, which covers both of its accepted
// spellings. HashSize has to choose by the same names, since its lengths are used to cut decrypted
// hashes.
std::unique_ptr<THashAlgorithm> TEncryptionKey::CreateHashAlgorithm() const {
  TEncryptionFactory& f = TEncryptionFactory::GetInstance();
  if (HashAlgorithm == u"SHA256") return f.CreateSHA(256);
  if (HashAlgorithm == u"SHA512") return f.CreateSHA(512);
  return f.CreateSHA(160);
}

int32_t TEncryptionKey::HashSize() const {
  if (HashAlgorithm == u"SHA256") return 32;
  if (HashAlgorithm == u"SHA512") return 64;
  return 20;
}

TBytes TEncryptionKey::Hash(const TBytes& bytes) const { return CreateHashAlgorithm()->ComputeHash(bytes); }

// Installs the callback and keeps the one it replaces, so watches can be nested; the destructor
// puts the earlier one back. Both act on the current thread's slot, so a watch has to be destroyed
// on the thread that created it, innermost first.
TKeyDerivationWatch::TKeyDerivationWatch(TKeyDerivationProgress progress)
    : previous_(std::exchange(WatchOfThread(), std::move(progress))) {}

TKeyDerivationWatch::~TKeyDerivationWatch() { WatchOfThread() = std::move(previous_); }

// Hashes salt and password once, then rehashes SpinCount times with the round number in front of
// the previous hash. This is the slow part of trying a password; its result stays in PasswordHash
// so that several keys can be derived without repeating it. A SpinCount of 0 leaves the single
// salted hash and reports no progress.
void TEncryptionKey::HashPassword() {
  std::unique_ptr<THashAlgorithm> hash = CreateHashAlgorithm();
  TBytes h = hash->ComputeHash(ConcatBytes(Salt, Password));
  const TKeyDerivationProgress& progress = WatchOfThread();
  // Stopped by the progress: the hash so far goes, and the password counts as not confirmed.
  const auto report = [&](int32_t done) {
    if (!progress || progress(done, SpinCount)) return;
    SecureWipe(h);
    RaiseInvalidPassword();
  };
  uint8_t counter[4];
  for (int32_t i = 0; i < SpinCount; ++i) {
    // The first report comes before any round, so a callback can stop at once. With 100000 rounds
    // it is called at 0, 2048 and so on up to 98304, then once more at 100000 after the loop.
    if (i % kRoundsPerReport == 0) report(i);
    // The round number is hashed as four little-endian bytes whatever the platform's byte order:
    // round 258 gives 02 01 00 00.
    for (int k = 0; k < 4; ++k) counter[k] = static_cast<uint8_t>(static_cast<uint32_t>(i) >> (8 * k));
    hash->Reset();
    hash->Update(counter, 4);
    hash->Update(h.data(), h.size());
    h = hash->Final();
  }
  if (SpinCount > 0) report(SpinCount);
  SecureWipe(PasswordHash);
  PasswordHash = std::move(h);
}

// Derives Key and IV for one purpose from the stored PasswordHash, so HashPassword must have run
// for the current password. Each call replaces the previous Key and IV; a decryptor has to be
// created before the next block key is applied.
void TEncryptionKey::DeriveKeyAndIV(const TBytes& blockKey, const TBytes* ivBlockKey) {
  std::unique_ptr<THashAlgorithm> hash = CreateHashAlgorithm();
  TBytes finalHash = hash->ComputeHash(ConcatBytes(PasswordHash, blockKey));
  SecureWipe(Key);
  Key = DeriveKey(*hash, finalHash);
  SecureWipe(finalHash);
  IV = DeriveIV(*hash, ivBlockKey);
}

TStandardEncryptionKey::TStandardEncryptionKey(const TBytes& salt, int32_t keyBytes) {
  SpinCount = 50000;
  BlockSize = 16;
  KeySize = keyBytes;
  Salt = salt;
}

TBytes TStandardEncryptionKey::DeriveKey(THashAlgorithm& hash, const TBytes& finalHash) {
  // The hash is XORed into two 64-byte pads, and the hashes of the pads are joined. With SHA-1
  // that gives 40 bytes, hence the clamp: a 16-byte key comes from the first hash alone, a 32-byte
  // key takes all 20 bytes of it and 12 of the second.
  TBytes x1(64, 0x36), x2(64, 0x5C);
  for (size_t k = 0; k < finalHash.size() && k < 64; ++k) {
    x1[k] ^= finalHash[k];
    x2[k] ^= finalHash[k];
  }
  TBytes key = ConcatBytes(hash.ComputeHash(x1), hash.ComputeHash(x2));
  key.resize(static_cast<size_t>(std::clamp(KeySize, 0, 40)));
  return key;
}

TBytes TStandardEncryptionKey::DeriveIV(THashAlgorithm&, const TBytes*) { return TBytes(16, 0); }

TBytes TAgileEncryptionKey::DeriveKey(THashAlgorithm&, const TBytes& finalHash) {
  return FitBytes(finalHash, static_cast<size_t>(KeySize), 0x36);
}

TBytes TAgileEncryptionKey::DeriveIV(THashAlgorithm& hash, const TBytes* blockKey) {
  // With a block key the IV is the hash of the salt and the block key; without one, the salt itself.
  if (!blockKey) return FitBytes(Salt, static_cast<size_t>(BlockSize), 0x36);
  return FitBytes(hash.ComputeHash(ConcatBytes(Salt, *blockKey)), static_cast<size_t>(BlockSize), 0x36);
}

// Sets the IV for one package segment from the salt and the segment number as four little-endian
// bytes, so segment 1 uses 01 00 00 00. Key is left as it is, which matters because by then it
// holds the decrypted data key.
void TAgileEncryptionKey::SetBlockNumber(int32_t block) {
  SetIVFromBlockKey(LittleEndian32(static_cast<uint32_t>(block)));
}

void TAgileEncryptionKey::SetIVFromBlockKey(const TBytes& blockKey) {
  std::unique_ptr<THashAlgorithm> hash = CreateHashAlgorithm();
  IV = DeriveIV(*hash, &blockKey);
}

std::unique_ptr<TAgileEncryptionKey> TAgileEncryptionKey::CreateForWriting(const std::u16string&) {
  RaisePlain("Unsupported operation.");
}

TXls2003EncryptionKey::TXls2003EncryptionKey(const TBytes& salt, int32_t keyBytes) {
  // No spin: the password is hashed once with the salt. BlockSize is 0 because RC4 is a stream
  // cipher and takes no IV.
  SpinCount = 0;
  BlockSize = 0;
  KeySize = keyBytes;
  Salt = salt;
}

TBytes TXls2003EncryptionKey::DeriveKey(THashAlgorithm&, const TBytes& finalHash) { return finalHash; }
TBytes TXls2003EncryptionKey::DeriveIV(THashAlgorithm&, const TBytes*) { return {}; }

// DeriveKey of this scheme returns the whole hash, so the cut to KeySize happens here. A 5-byte
// (40-bit) key is then extended with 11 zero bytes to 16; RC4 depends on the key length, so the
// bare 5 bytes would give a different keystream.
TBytes CryptoApiRc4Key(const TEncryptionKey& key) {
  const size_t n = std::min(key.Key.size(), static_cast<size_t>(std::max(0, key.KeySize)));
  TBytes rc4(key.Key.begin(), key.Key.begin() + static_cast<std::ptrdiff_t>(n));
  if (key.KeySize == 5) rc4.resize(16, 0);
  return rc4;
}

// ---- verifiers ----

void TEncryptionVerifier::PreparePassword(const std::u16string& password, TEncryptionKey& key) {
  // Passwords of 1 to 255 UTF-16 units are accepted. They are stored as little-endian byte pairs
  // without a terminator, so "A" becomes 41 00.
  if (password.empty()) RaiseInvalidPassword();
  if (password.size() >= 256) RaisePasswordTooLong(256);
  SecureWipe(key.Password);
  key.Password.resize(password.size() * 2);
  for (size_t k = 0; k < password.size(); ++k) {
    key.Password[2 * k] = static_cast<uint8_t>(password[k]);
    key.Password[2 * k + 1] = static_cast<uint8_t>(password[k] >> 8);
  }
}

// Decrypts the stored verifier and its stored hash, then compares the SHA-1 of the first with the
// second. On success key.Key is already the package key. A wrong password leaves a useless key
// there, which the next attempt overwrites.
bool TStandardEncryptionVerifier::VerifyPassword(const std::u16string& password,
                                                 const TAesCipherSettings& settings, TEncryptionKey& key,
                                                 int32_t) {
  PreparePassword(password, key);
  key.HashPassword();
  key.DeriveKeyAndIV(kZeroBlock, nullptr);
  std::unique_ptr<TAESEngine> engine = settings.CreateEngine();
  ICryptoTransformPtr d = engine->CreateDecryptor(key.Key, key.IV);
  TBytes verifier = DecryptBytes(EncryptedVerifier, *d, 16);
  TBytes hash = DecryptBytes(EncryptedVerifierHash, *d, 32);
  TBytes expected = TEncryptionFactory::GetInstance().CreateSHA(160)->ComputeHash(verifier);
  const size_t n = static_cast<size_t>(VerifierHashSize);
  // A hash length of zero would make two empty values compare equal and accept any password, so it
  // counts as a mismatch.
  if (n == 0 || n > expected.size() || n > hash.size()) return false;
  expected.resize(n);
  hash.resize(n);
  return SameBytes(expected, hash);
}

// Runs the spin once and derives two keys from it: one decrypts the random input, the other its
// expected hash. The password is right when hashing the input gives that value. PasswordHash stays
// in the key for DecryptKeyValue.
bool TAgileEncryptionVerifier::VerifyPassword(const std::u16string& password,
                                              const TAesCipherSettings& settings, TEncryptionKey& key,
                                              int32_t) {
  PreparePassword(password, key);
  key.HashPassword();
  std::unique_ptr<TAESEngine> engine = settings.CreateEngine();
  key.DeriveKeyAndIV(kVerifierInputBlock, nullptr);
  TBytes input = DecryptBytes(EncryptedVerifierHashInput, *engine->CreateDecryptor(key.Key, key.IV),
                              static_cast<int32_t>(key.Salt.size()));
  TBytes inputHash = key.Hash(input);
  key.DeriveKeyAndIV(kVerifierValueBlock, nullptr);
  TBytes value =
      DecryptBytes(EncryptedVerifierHashValue, *engine->CreateDecryptor(key.Key, key.IV), key.HashSize());
  return SameBytes(inputHash, value);
}

// Recovers the package key with a third key derived from PasswordHash, so call it after
// VerifyPassword has accepted the password on the same key object. A result shorter than the
// declared key size is a read error, not a wrong password.
TBytes TAgileEncryptionVerifier::DecryptKeyValue(const TAesCipherSettings& settings, TEncryptionKey& key,
                                                 int32_t keyValueSize) {
  std::unique_ptr<TAESEngine> engine = settings.CreateEngine();
  key.DeriveKeyAndIV(kKeyValueBlock, nullptr);
  TBytes value = DecryptBytes(EncryptedKeyValue, *engine->CreateDecryptor(key.Key, key.IV), keyValueSize);
  if (value.size() != static_cast<size_t>(keyValueSize))
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  return value;
}

bool TXls2003EncryptionVerifier::VerifyPassword(const std::u16string& password, const TAesCipherSettings&,
                                                TEncryptionKey& key, int32_t) {
  PreparePassword(password, key);
  key.HashPassword();
  key.DeriveKeyAndIV(kZeroBlock, nullptr);
  TRC4 rc4(CryptoApiRc4Key(key));
  TBytes verifier = EncryptedVerifier;
  TBytes hash = EncryptedVerifierHash;
  // One RC4 state handles both values: the hash continues the keystream where the verifier
  // stopped. Swapping the two calls or starting a new cipher between them would garble the result.
  rc4.Process(verifier.data(), verifier.size());
  rc4.Process(hash.data(), hash.size());
  TBytes expected = TEncryptionFactory::GetInstance().CreateSHA(160)->ComputeHash(verifier);
  const size_t n = static_cast<size_t>(VerifierHashSize);
  if (n == 0 || n > expected.size() || n > hash.size()) return false;
  expected.resize(n);
  hash.resize(n);
  return SameBytes(expected, hash);
}

// ---- the descriptor ----

TEncryptionInfo ReadEncryptionInfo(const TBytes& info) {
  if (info.size() < 8) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  const uint32_t major = rtl::LoadLE<uint16_t>(info.data());
  const uint32_t minor = rtl::LoadLE<uint16_t>(info.data() + 2);
  const uint32_t flags = Card(info, 4);
  // The version pair chooses the parser: 3.2 and 4.2 have the binary layout, 4.4 with flags 0x40
  // the XML descriptor. Other combinations, such as 4.3, end as unsupported.
  if ((major == 3 || major == 4) && minor == 2) {
    if (flags == 0x10) Unsupported();
    return ReadStandardEncryption(info);
  }
  if (major == 4 && minor == 4 && flags == 0x40) return ReadAgileEncryption(info);
  Unsupported();
}

// ---- the package stream ----

TXlsxCryptoStreamReader::TXlsxCryptoStreamReader(TBytes encryptedPackage, std::unique_ptr<TEncryptionKey> key,
                                                 const TAesCipherSettings& settings)
    : SegmentBuffer(kSegment, 0), package_(std::move(encryptedPackage)), Key(std::move(key)) {
  // The stream starts with the plaintext length as a 64-bit little-endian number, followed by the
  // ciphertext. Padding can make the ciphertext longer, never shorter: 5000 plain bytes take 5008
  // encrypted ones. Checking Size against what is there keeps later reads within the package.
  if (package_.size() < 8) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  const uint64_t size = rtl::LoadLE<uint64_t>(package_.data());
  if (size > package_.size() - 8) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  Size = static_cast<int64_t>(size);
  Engine = settings.CreateEngine();
  // When the IV does not change by segment, one decryptor serves them all; otherwise LoadSegment
  // makes a new one for each segment it loads.
  if (!Key->NewIVPerSegment) FixedTransform = Engine->CreateDecryptor(Key->Key, Key->IV);
}

TXlsxCryptoStreamReader::~TXlsxCryptoStreamReader() { SecureWipe(SegmentBuffer); }

// Decrypts segment n into SegmentBuffer unless it is already there, so small sequential reads
// decrypt each segment once. Segment n starts at 8 + 4096 * n, so segment 2 is at byte 8200; the
// last one may be shorter.
void TXlsxCryptoStreamReader::LoadSegment(int64_t n) {
  if (n == CurrentSegment) return;
  const int64_t start = 8 + kSegment * n;
  const int64_t available = static_cast<int64_t>(package_.size()) - start;
  if (n < 0 || available <= 0)
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);  // never past the data
  const int64_t raw = std::min(kSegment, available);
  TBytes piece(package_.begin() + start, package_.begin() + start + raw);
  ICryptoTransformPtr transform = FixedTransform;
  if (!transform) {
    Key->SetBlockNumber(static_cast<int32_t>(n));
    transform = Engine->CreateDecryptor(Key->Key, Key->IV);
  }
  // The buffer is marked as holding nothing before it is overwritten. If decryption throws, a
  // later read then loads the segment again instead of taking the cleared buffer for the old one.
  CurrentSegment = -1;
  std::fill(SegmentBuffer.begin(), SegmentBuffer.end(), 0);
  TBytes plain = DecryptBytes(piece, *transform, static_cast<int32_t>(kSegment));
  std::memcpy(SegmentBuffer.data(), plain.data(), std::min(plain.size(), SegmentBuffer.size()));
  SecureWipe(plain);
  CurrentSegment = n;
}

int64_t TXlsxCryptoStreamReader::Read(void* buffer, int64_t count) {
  if (!buffer || count <= 0) return 0;
  // Position stays between 0 and Size, so the remainder is never negative and a read at the end
  // returns 0. Clipping to Size also keeps the padding after the last plain byte from being
  // returned.
  count = std::min(count, Size - Position);
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    LoadSegment(Position / kSegment);
    const int64_t offset = Position % kSegment;
    // Copies up to the segment boundary at most. Reading 200 bytes from position 4000 takes 96
    // from segment 0 and then 104 from segment 1.
    const int64_t n = std::min(count - done, kSegment - offset);
    std::memcpy(out + done, SegmentBuffer.data() + offset, static_cast<size_t>(n));
    done += n;
    Position += n;
  }
  return count;
}

int64_t TXlsxCryptoStreamReader::Write(const void*, int64_t) {
  RaiseXlsAdapterError(TXlsAdapterError::InternalError);
}

int64_t TXlsxCryptoStreamReader::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::Begin:
      SetPosition(offset);
      break;
    case TSeekOrigin::Current:
      SetPosition(Position + offset);
      break;
    case TSeekOrigin::End:
      SetPosition(Size + offset);
      break;
  }
  return Position;
}

// Accepts 0 to Size inclusive, Size being the end of the stream, and raises outside that range
// with Position unchanged. Read relies on this range.
void TXlsxCryptoStreamReader::SetPosition(int64_t position) {
  if (position < 0) RaisePlain("Error reading Excel records. File invalid");
  if (position > Size)
    RaisePlain("End of stream reached with " + std::to_string(position - Size) + " bytes left to read");
  Position = position;
}

// ---- opening ----

bool IsEncryptedPackageFile(TStream& stream) {
  // Both streams must be present for the file to count as an encrypted package; an ordinary
  // compound file such as an old workbook gives false.
  std::unique_ptr<TOle2File> ole = TOle2File::CreateTolerant(stream, true);
  if (ole->NotOle2()) return false;
  return ole->TrySelectStream(u"EncryptionInfo", true) && ole->TrySelectStream(u"EncryptedPackage", true);
}

namespace {

TBytes ReadOleStream(TOle2File& ole, std::u16string_view name, int64_t limit) {
  ole.SelectStream(name);
  const int64_t length = ole.GetLength();
  // The limit is the size of the whole file, which a stream inside it cannot exceed. A damaged
  // length is therefore refused before memory is allocated for it.
  if (length < 0 || length > limit) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  return ole.ReadBytes(length);
}

// Picks the key that belongs to the password: the separate password key with its own settings for
// agile, the data key itself for standard. Returns false for a wrong password, but an empty or
// overlong one, or a derivation stopped by its progress callback, raises.
bool TryPassword(TEncryptionInfo& info, const std::u16string& password) {
  if (info.Agile)
    return info.Verifier->VerifyPassword(password, info.PasswordSettings, *info.PasswordKey,
                                         info.DataKey->KeySize);
  return info.Verifier->VerifyPassword(password, info.DataSettings, *info.DataKey, info.DataKey->KeySize);
}

}  // namespace

std::unique_ptr<TXlsxCryptoStreamReader> OpenEncryptedPackage(TStream& stream, TEncryptionData& data) {
  const int64_t total = stream.GetSize();
  std::unique_ptr<TOle2File> ole = TOle2File::CreateOnStream(stream);
  TEncryptionInfo info = ReadEncryptionInfo(ReadOleStream(*ole, u"EncryptionInfo", total));

  // The default password is tried before anyone is asked, so a file encrypted with it opens
  // without a prompt. With a spinning scheme this costs one full derivation before the user's
  // password is tried.
  bool ok = !DefaultOpenPassword().empty() && TryPassword(info, DefaultOpenPassword());
  if (!ok) {
    if (data.HasOnPassword()) {
      TOnPasswordEventArgs args(data.OwnerFile());
      args.Password = data.Password();
      data.DoOnPassword(args);
      // The handler's answer is stored back in data, so the caller can see which password was
      // used. The handler is called once; a wrong answer raises instead of asking again.
      data.SetPassword(args.Password);
    }
    if (data.Password().empty()) RaiseInvalidPassword();
    ok = TryPassword(info, data.Password());
    if (!ok) RaiseInvalidPassword();
  }

  // The package, usually by far the larger stream, is loaded only after a password has been
  // accepted.
  TBytes package = ReadOleStream(*ole, u"EncryptedPackage", total);
  std::unique_ptr<TEncryptionKey> key = std::move(info.DataKey);
  if (info.Agile) {
    auto* verifier = static_cast<TAgileEncryptionVerifier*>(info.Verifier.get());
    // Until now the agile data key had only its salt and sizes. Its Key comes from the descriptor,
    // unlocked by the password key, and must be set before the integrity check and the reader use
    // it.
    key->Key = verifier->DecryptKeyValue(info.PasswordSettings, *info.PasswordKey, key->KeySize);
    key->Password = info.PasswordKey->Password;
    key->SetBlockNumber(0);
    // The key goes back into info for the check, which reads info.DataKey, and is taken out again
    // afterwards for the reader.
    info.DataKey = std::move(key);
    // A mismatch is passed to ReportRecoverableError and does not itself end the opening: once
    // that call returns, the reader is still built, so what can be decrypted of a damaged file
    // remains readable. The standard scheme has no such code to check.
    if (!CheckDataIntegrity(info, package)) {
      ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(
          0, u"The encrypted package is damaged: its data-integrity code does not match."));
    }
    key = std::move(info.DataKey);
  }
  return std::make_unique<TXlsxCryptoStreamReader>(std::move(package), std::move(key), info.DataSettings);
}

}  // namespace workbook
