// The encryption of .xls workbook streams behind the FILEPASS record: the 16-bit password verifier,
// XOR obfuscation, RC4 with MD5 keys and CryptoAPI RC4 (SHA-1 keys). Record bodies after FILEPASS are
// encoded; the engines decode them by their position in the workbook stream.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "workbook/foundations/ole2/crypto.h"
#include "workbook/foundations/ole2/encryption_engine.h"
#include "workbook/foundations/ole2/package_encryption.h"

namespace workbook {

// The 16-bit password verifier of PASSWORD, FILESHARING and XOR obfuscation; more than 15 characters
// is TXlsAdapterError::PasswordTooLong.
uint16_t PasswordHash16(const std::u16string& password);
uint16_t XorObfuscationKey(const std::u16string& password);
std::array<uint8_t, 16> XorObfuscationArray(uint16_t key, const std::u16string& password);

class TXorEncryption : public TEncryptionEngine {
 public:
  ~TXorEncryption() override;
  // The stored key and verifier; an empty password stands for the default one.
  static std::unique_ptr<TXorEncryption> CreateLoaded(uint16_t key, uint16_t verifier,
                                                      const std::u16string& password);
  // Writer side: the engine of a new password (the default one when empty).
  static std::unique_ptr<TXorEncryption> Create(const std::u16string& password);
  bool CheckPassword(const std::u16string& password) override;
  TBytes DecodeBytes(const TBytes& data, int64_t streamPosition, int32_t start, int32_t count,
                     int32_t recordLength) override;
  TBytes EncodeBytes(const TBytes& data, int64_t streamPosition, int32_t start, int32_t count,
                     int32_t recordLength) override;
  uint8_t EncodeByte(uint8_t value, int64_t streamPosition, int32_t recordLength) override;
  uint16_t EncodeWord(uint16_t value, int64_t streamPosition, int32_t recordLength) override;
  uint32_t EncodeDWord(uint32_t value, int64_t streamPosition, int32_t recordLength) override;
  void EncodeInPlace(uint8_t* buffer, int64_t streamPosition, int32_t count, int32_t recordLength) override;
  TBytes GetFilePassRecord() override;
  int32_t FilePassRecordSize() override { return 10; }

  uint16_t Key = 0;
  uint16_t Verifier = 0;
  std::array<uint8_t, 16> XorArray{};

 private:
  uint8_t At(int64_t streamPosition, int32_t recordLength, int64_t k) const {
    return XorArray[static_cast<size_t>(((streamPosition + recordLength + k) % 16 + 16) % 16)];
  }
};

// RC4 rekeyed for every 1024-byte block of the workbook stream; the variants say how a block is keyed.
class TRC4EncryptionEngine : public TEncryptionEngine {
 public:
  TBytes DecodeBytes(const TBytes& data, int64_t streamPosition, int32_t start, int32_t count,
                     int32_t recordLength) override;
  TBytes EncodeBytes(const TBytes& data, int64_t streamPosition, int32_t start, int32_t count,
                     int32_t recordLength) override;
  uint8_t EncodeByte(uint8_t value, int64_t streamPosition, int32_t recordLength) override;
  uint16_t EncodeWord(uint16_t value, int64_t streamPosition, int32_t recordLength) override;
  uint32_t EncodeDWord(uint32_t value, int64_t streamPosition, int32_t recordLength) override;
  void EncodeInPlace(uint8_t* buffer, int64_t streamPosition, int32_t count, int32_t recordLength) override;
  // Keys Cipher for a block.
  virtual void SetBlockKey(int64_t block, const TBytes& keyMaterial) = 0;

  void PositionKeyStream(int64_t streamPosition);
  void CryptAt(uint8_t* buffer, int64_t streamPosition, int32_t count);

 protected:
  int64_t CurrentBlock = -1;
  int64_t LastPosition = 0;
  std::optional<TRC4> Cipher;
  TBytes KeyMaterial;
};

// RC4 with MD5 key derivation (FILEPASS version 1).
class TStandardEncryption : public TRC4EncryptionEngine {
 public:
  TStandardEncryption(const TBytes& salt, const TBytes& encryptedVerifier,
                      const TBytes& encryptedVerifierHash);
  ~TStandardEncryption() override;
  // Writer side: a random salt and verifier under the password (the default one when empty), keyed
  // for encoding.
  static std::unique_ptr<TStandardEncryption> CreateForWriting(const std::u16string& password);
  bool CheckPassword(const std::u16string& password) override;
  void SetBlockKey(int64_t block, const TBytes& keyMaterial) override;
  TBytes GetFilePassRecord() override;
  int32_t FilePassRecordSize() override { return 58; }
  // KeyMaterial := MD5(16 × (MD5(password)[0..5) ‖ salt)); more than 15 characters is
  // TXlsAdapterError::PasswordTooLong.
  void DeriveKeyBase(const std::u16string& password, const TBytes& salt);
  static TBytes BlockKey(const TBytes& keyMaterial, int64_t block);

  TBytes Salt, EncryptedVerifier, EncryptedVerifierHash;
};

// CryptoAPI RC4 with SHA-1 key derivation.
class TStrongEncryption : public TRC4EncryptionEngine {
 public:
  // Key bits below 40 or above 128 become 40.
  TStrongEncryption(int32_t keyBits, const TBytes& salt, const TBytes& encryptedVerifier,
                    const TBytes& encryptedVerifierHash);
  // Writer side: a 128-bit key, a random salt and verifier under the password (the default one when
  // empty), keyed for encoding.
  static std::unique_ptr<TStrongEncryption> CreateForWriting(const std::u16string& password);
  bool CheckPassword(const std::u16string& password) override;
  // FILEPASS of 204 bytes: RC4 version 4.2, the CryptoAPI header (RC4, SHA-1, the key size, the
  // enhanced provider) and the verifier.
  void SetBlockKey(int64_t block, const TBytes& keyMaterial) override;
  TBytes GetFilePassRecord() override;
  int32_t FilePassRecordSize() override { return 204; }

  std::unique_ptr<TXls2003EncryptionVerifier> Verifier;
  std::unique_ptr<TXls2003EncryptionKey> Key;
};

// What a FILEPASS body says, checked against its length: kind 0 XOR, 1 RC4 with MD5, 2 CryptoAPI
// RC4. A body too short for its kind is TXlsAdapterError::ErrorReadingRecords; an unsupported header
// TXlsAdapterError::UnsupportedEncryption.
struct TFilePassInfo {
  int32_t Kind = 0;
  uint16_t XorKey = 0, XorVerifier = 0;
  int32_t KeyBits = 0;
  TBytes Salt, EncryptedVerifier, EncryptedVerifierHash;
};
TFilePassInfo ReadFilePass(const uint8_t* body, size_t size, bool shortLayout);
// A new engine for the body's method (the password only enters the XOR engine's key array; the RC4
// engines take theirs in CheckPassword).
std::unique_ptr<TEncryptionEngine> CreateFilePassEngine(const TFilePassInfo& info,
                                                        const std::u16string& password);

}  // namespace workbook
