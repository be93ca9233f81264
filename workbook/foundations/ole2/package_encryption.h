// Encrypted OpenXML packages: a compound file with an "EncryptionInfo" descriptor (standard AES with a
// binary header, or agile with an XML descriptor) and the AES-encrypted zip in "EncryptedPackage". The
// keys and verifiers derive and check a password's key; TXlsxCryptoStreamReader is the decrypted zip
// as a read-only, seekable stream. The CryptoAPI RC4 engine of .xls files reuses the key classes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "workbook/foundations/core_types.h"
#include "workbook/foundations/ole2/crypto.h"
#include "workbook/foundations/ole2/encryption_engine.h"
#include "workbook/foundations/streams.h"

namespace workbook {

// Upper bound of a descriptor's spin count: the count the programs that write these files use. Each
// password tried costs the whole spin, so more, or a negative count, is refused
// (TXlsAdapterError::UnsupportedEncryption, with a sentence saying why).
inline constexpr int64_t MaxSpinCount = 100000;

// Told on the opening thread while a password key is derived: the rounds done and the rounds in all,
// about every 2,000 rounds and once more at the end. Answering false stops the derivation, which then
// fails as a wrong password does (TXlsAdapterError::InvalidPassword).
using TKeyDerivationProgress = std::function<bool(int64_t done, int64_t total)>;
// Installs a progress for the key derivations of this thread while it lives (the one it replaces comes
// back when it goes).
class TKeyDerivationWatch {
 public:
  explicit TKeyDerivationWatch(TKeyDerivationProgress progress);
  ~TKeyDerivationWatch();
  TKeyDerivationWatch(const TKeyDerivationWatch&) = delete;
  TKeyDerivationWatch& operator=(const TKeyDerivationWatch&) = delete;

 private:
  TKeyDerivationProgress previous_;
};

// Byte-array helpers of the key derivations.
TBytes ConcatBytes(const TBytes& a, const TBytes& b);
// The same array when the length matches, else the prefix padded with fill to length.
TBytes FitBytes(const TBytes& bytes, size_t length, uint8_t fill);
// Decrypts a copy of bytes whole (rounded up to whole blocks); keeps at most limit bytes (every byte
// for limit 0 or -1). No byte is dropped for its value.
TBytes DecryptBytes(const TBytes& bytes, ICryptoTransform& transform, int32_t limit);

struct TAesCipherSettings {
  int32_t KeySizeKind = 0;  // 0 AES-128, 1 AES-192, 2 AES-256
  int32_t Padding = AesPaddingZeros;
  int32_t ChainingMode = 0;  // AesModeCBC, AesModeECB or AesModeCFB
  static TAesCipherSettings InitDefault() { return {}; }
  static TAesCipherSettings InitStandard(int32_t kind) { return {kind, AesPaddingZeros, AesModeECB}; }
  // 128, 192 or 256; another kind is TXlsAdapterError::UnsupportedEncryption.
  int32_t KeyBits() const;
  std::unique_ptr<TAESEngine> CreateEngine() const;
};

class TEncryptionKey : public TVadiDazObject {
 public:
  ~TEncryptionKey() override;
  TBytes PasswordHash;
  int32_t SpinCount = 0;
  int32_t BlockSize = 0;
  int32_t KeySize = 0;
  TBytes Salt;
  TBytes Password;  // UTF-16LE, no terminator
  std::u16string HashAlgorithm;
  TBytes Key;
  TBytes IV;
  bool NewIVPerSegment = false;

  virtual TBytes DeriveKey(THashAlgorithm& hash, const TBytes& finalHash) = 0;
  virtual TBytes DeriveIV(THashAlgorithm& hash, const TBytes* blockKey) = 0;
  // PasswordHash := the iterated hash of Salt and Password (SpinCount rounds).
  virtual void HashPassword();
  virtual void SetBlockNumber(int32_t block) { (void)block; }

  std::unique_ptr<THashAlgorithm> CreateHashAlgorithm() const;
  int32_t HashSize() const;
  TBytes Hash(const TBytes& bytes) const;
  // Key := DeriveKey(hash(PasswordHash ‖ blockKey)); IV := DeriveIV(ivBlockKey).
  void DeriveKeyAndIV(const TBytes& blockKey, const TBytes* ivBlockKey);
};

class TStandardEncryptionKey : public TEncryptionKey {
 public:
  TStandardEncryptionKey(const TBytes& salt, int32_t keyBytes);
  TBytes DeriveKey(THashAlgorithm& hash, const TBytes& finalHash) override;
  TBytes DeriveIV(THashAlgorithm& hash, const TBytes* blockKey) override;
};

class TAgileEncryptionKey : public TEncryptionKey {
 public:
  TAgileEncryptionKey() { NewIVPerSegment = true; }
  TBytes DeriveKey(THashAlgorithm& hash, const TBytes& finalHash) override;
  TBytes DeriveIV(THashAlgorithm& hash, const TBytes* blockKey) override;
  void SetBlockNumber(int32_t block) override;
  // Writer side, declared only.
  static std::unique_ptr<TAgileEncryptionKey> CreateForWriting(const std::u16string& password);
  void SetIVFromBlockKey(const TBytes& blockKey);
};

// The key of CryptoAPI RC4 .xls files: one unspun SHA-1, the final hash itself as key.
class TXls2003EncryptionKey : public TEncryptionKey {
 public:
  TXls2003EncryptionKey(const TBytes& salt, int32_t keyBytes);
  TBytes DeriveKey(THashAlgorithm& hash, const TBytes& finalHash) override;
  TBytes DeriveIV(THashAlgorithm& hash, const TBytes* blockKey) override;
};

class TEncryptionVerifier : public TVadiDazObject {
 public:
  // Stores the password's UTF-16LE bytes in the key; none is TXlsAdapterError::InvalidPassword, 256
  // characters or more TXlsAdapterError::PasswordTooLong.
  static void PreparePassword(const std::u16string& password, TEncryptionKey& key);
  virtual bool VerifyPassword(const std::u16string& password, const TAesCipherSettings& settings,
                              TEncryptionKey& key, int32_t keyValueSize) = 0;
};

class TStandardEncryptionVerifier : public TEncryptionVerifier {
 public:
  TBytes EncryptedVerifier;  // 16 bytes
  int32_t VerifierHashSize = 0;
  TBytes EncryptedVerifierHash;  // 32 bytes
  bool VerifyPassword(const std::u16string& password, const TAesCipherSettings& settings, TEncryptionKey& key,
                      int32_t keyValueSize) override;
};

class TAgileEncryptionVerifier : public TEncryptionVerifier {
 public:
  TBytes EncryptedVerifierHashValue;
  TBytes EncryptedVerifierHashInput;
  TBytes EncryptedKeyValue;
  bool VerifyPassword(const std::u16string& password, const TAesCipherSettings& settings, TEncryptionKey& key,
                      int32_t keyValueSize) override;
  // After a successful check: the data key, decrypted with the password key.
  TBytes DecryptKeyValue(const TAesCipherSettings& settings, TEncryptionKey& key, int32_t keyValueSize);
};

class TXls2003EncryptionVerifier : public TEncryptionVerifier {
 public:
  TXls2003EncryptionVerifier(const TBytes& encryptedVerifier, const TBytes& encryptedVerifierHash)
      : EncryptedVerifier(encryptedVerifier),
        VerifierHashSize(static_cast<int32_t>(encryptedVerifierHash.size())),
        EncryptedVerifierHash(encryptedVerifierHash) {}
  TBytes EncryptedVerifier;
  int32_t VerifierHashSize;
  TBytes EncryptedVerifierHash;
  // Settings and key-value size are not used: RC4 keyed with the block-0 key of the password.
  bool VerifyPassword(const std::u16string& password, const TAesCipherSettings& settings, TEncryptionKey& key,
                      int32_t keyValueSize) override;
};

// The RC4 key of a CryptoAPI block key (Key's first KeySize bytes; a 40-bit key is completed with
// zero bytes to 16, as the published key generation has it).
TBytes CryptoApiRc4Key(const TEncryptionKey& key);

// What EncryptionInfo says, parsed and checked (the parsers' hostile-input front; no password needed).
struct TEncryptionInfo {
  bool Agile = false;
  TAesCipherSettings DataSettings;              // the package's cipher
  TAesCipherSettings PasswordSettings;          // agile: the password key's cipher
  std::unique_ptr<TEncryptionKey> DataKey;      // standard: the one key; agile: the data key
  std::unique_ptr<TEncryptionKey> PasswordKey;  // agile only
  std::unique_ptr<TEncryptionVerifier> Verifier;
  TBytes EncryptedHmacKey, EncryptedHmacValue;  // agile data integrity
};
// Reads the whole EncryptionInfo stream. Unsupported versions and settings are
// TXlsAdapterError::UnsupportedEncryption, an unknown standard cipher
// TXlsAdapterError::UnsupportedFileFormat, a short or inconsistent descriptor
// TXlsAdapterError::ErrorReadingRecords, a bad XML descriptor "Invalid XML file.".
TEncryptionInfo ReadEncryptionInfo(const TBytes& info);

// The decrypted package: reads decrypt one 4096-byte segment at a time.
class TXlsxCryptoStreamReader : public TStream {
 public:
  // encryptedPackage is the whole "EncryptedPackage" stream (8-byte size, then the segments); a size
  // beyond the data is TXlsAdapterError::ErrorReadingRecords.
  TXlsxCryptoStreamReader(TBytes encryptedPackage, std::unique_ptr<TEncryptionKey> key,
                          const TAesCipherSettings& settings);
  ~TXlsxCryptoStreamReader() override;
  int64_t GetSize() override { return Size; }
  int64_t Read(void* buffer, int64_t count) override;
  // Raises TXlsAdapterError::InternalError.
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetPosition(int64_t position);
  const TBytes& EncryptedData() const { return package_; }

 private:
  void LoadSegment(int64_t n);
  int64_t Size = 0;
  int64_t Position = 0;
  TBytes SegmentBuffer;
  int64_t CurrentSegment = -1;
  TBytes package_;
  ICryptoTransformPtr FixedTransform;
  std::unique_ptr<TAESEngine> Engine;
  std::unique_ptr<TEncryptionKey> Key;
};

// True when the stream is a compound file with both "EncryptionInfo" and "EncryptedPackage". The
// stream's position is left moved.
bool IsEncryptedPackageFile(TStream& stream);

// Opens the encrypted package of the stream (a compound file): the default password first, then the
// holder's password (after the password event when the holder has a handler). A wrong or missing
// password is TXlsAdapterError::InvalidPassword. An agile package whose integrity code does not match is
// reported through the error trace as damaged and still opened.
std::unique_ptr<TXlsxCryptoStreamReader> OpenEncryptedPackage(TStream& stream, TEncryptionData& data);

}  // namespace workbook
