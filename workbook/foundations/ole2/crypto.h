// The cryptographic primitives the engine decrypts with (hashes, HMAC, AES, the decrypting
// stream) and the one process-wide factory that hands out their implementations. The installed
// factory is built on OpenSSL 3; RC4 is the engine's own (OpenSSL 3 keeps it in its legacy provider).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/foundations/streams.h"

namespace workbook {

// The hash functions the factory knows. The numbers are the CreateSHA sizes where they apply.
enum class THashKind : int32_t { MD5 = 128, SHA1 = 160, SHA256 = 256, SHA384 = 384, SHA512 = 512 };

class THashAlgorithm {
 public:
  virtual ~THashAlgorithm() = default;
  // The hash size in bits (128, 160, 256, 384 or 512).
  virtual int32_t HashSize() const = 0;
  // The hash of the whole byte array, HashSize / 8 bytes.
  virtual TBytes ComputeHash(const TBytes& bytes) = 0;
  TBytes ComputeHash(const void* data, size_t size);
  // Incremental use: Reset, Update ..., Final (which also resets).
  virtual void Reset() = 0;
  virtual void Update(const void* data, size_t size) = 0;
  virtual TBytes Final() = 0;
};

class THMAC {
 public:
  virtual ~THMAC() = default;
  // The keyed hash of everything the stream delivers from its position to its end (read in pieces of
  // 4096 bytes until a read delivers nothing).
  virtual TBytes ComputeHash(TStream& stream) = 0;
  // The keyed hash of a byte array.
  virtual TBytes ComputeHashBytes(const TBytes& bytes) = 0;
  virtual int32_t HashSize() const = 0;
};

// A block transform: the transform lives as long as someone holds it.
class ICryptoTransform {
 public:
  virtual ~ICryptoTransform() = default;
  virtual int32_t GetBlockSize() const = 0;
  // Decrypts count bytes of bytes in place and returns the count produced. On the final piece a count
  // that is not a multiple of the block size is rounded up to one (bytes grows with zeros when it is
  // shorter); the count produced is the decrypted length, whatever its last bytes are.
  virtual int32_t DecryptBlock(TBytes& bytes, int32_t count, bool final) = 0;
  // Encrypts count bytes in place and returns the count produced; on the final piece the data is
  // extended with zeros to a whole block (bytes grows when it is shorter).
  virtual int32_t EncryptBlock(TBytes& bytes, int32_t count, bool final) = 0;
};
using ICryptoTransformPtr = std::shared_ptr<ICryptoTransform>;

// AES modes and paddings as the engine numbers them.
inline constexpr int32_t AesModeCBC = 1;
inline constexpr int32_t AesModeECB = 2;
inline constexpr int32_t AesModeOFB = 3;
inline constexpr int32_t AesModeCFB = 4;
inline constexpr int32_t AesModeCTS = 5;
inline constexpr int32_t AesPaddingZeros = 3;

class TAESEngine {
 public:
  virtual ~TAESEngine() = default;
  virtual void SetKeySize(int32_t bits) = 0;
  virtual void SetMode(int32_t mode) = 0;
  virtual void SetPadding(int32_t padding) = 0;
  virtual int32_t GetKeySize() const = 0;
  virtual int32_t GetPadding() const = 0;
  virtual int32_t GetMode() const = 0;
  // A key size other than 128, 192 or 256, or an unknown mode, raises TCoreError::InternalError.
  virtual ICryptoTransformPtr CreateEncryptor(const TBytes& key, const TBytes& iv) = 0;
  virtual ICryptoTransformPtr CreateDecryptor(const TBytes& key, const TBytes& iv) = 0;
};

struct TAESParameters {
  int32_t KeySize = 0;
  int32_t Padding = AesPaddingZeros;
  int32_t Mode = 0;
  static TAESParameters Init() { return TAESParameters{0, AesPaddingZeros, 0}; }
  // The setting of the standard (non-agile) package encryption: ECB with zero padding.
  static TAESParameters Create(int32_t keySize) {
    return TAESParameters{keySize, AesPaddingZeros, AesModeECB};
  }
};

// A stream that passes another stream (not owned) through a transform. Mode 0 reads and decrypts;
// mode 1 encrypts what is written, the final piece when the stream is freed. Seeking, and so asking
// the position or the size, raises "Unsupported operation.".
class TCryptoStream : public TStream {
 public:
  TCryptoStream(TStream& inner, ICryptoTransformPtr transform, int32_t mode);
  ~TCryptoStream() override;
  TCryptoStream(const TCryptoStream&) = delete;
  TCryptoStream& operator=(const TCryptoStream&) = delete;
  int64_t GetSize() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

 private:
  void FlushWhole(bool final);
  TStream& inner_;
  ICryptoTransformPtr transform_;
  int32_t mode_;
  int64_t innerSize_;
  int32_t blockSize_;
  TBytes carry_;  // bytes read (mode 0) or written (mode 1) that do not yet fill a block
  bool finished_ = false;
};

class TX509Certificate2 {
 public:
  virtual ~TX509Certificate2() = default;
};
class TCmsSigner {
 public:
  virtual ~TCmsSigner() = default;
};

class TEncryptionFactory {
 public:
  virtual ~TEncryptionFactory() = default;
  virtual std::unique_ptr<THMAC> CreateHMACSHA1(const TBytes& key) = 0;
  virtual std::unique_ptr<TStream> CreateCryptoStream(TStream& inner, ICryptoTransformPtr transform,
                                                      int32_t mode) = 0;
  virtual std::unique_ptr<TAESEngine> CreateAESEngine() = 0;
  // SHA-1 (160), SHA-256 (256), SHA-384 (384) or SHA-512 (512); any other size raises
  // TCoreError::InternalError.
  virtual std::unique_ptr<THashAlgorithm> CreateSHA(int32_t bits) = 0;
  virtual TBytes GetRandomBytes(int32_t count) = 0;
  // Standard base64; empty text gives no bytes.
  virtual TBytes Base64Decode(std::u16string_view text) = 0;
  virtual std::unique_ptr<TX509Certificate2> CreateX509Certificate2(const TBytes& data,
                                                                    std::u16string_view password) = 0;
  virtual std::unique_ptr<TCmsSigner> CreateCmsSigner(TX509Certificate2* certificate,
                                                      std::u16string_view setting) = 0;
  // Beyond the slots of the platform's factory: any hash, and HMAC with any hash.
  virtual std::unique_ptr<THashAlgorithm> CreateHash(THashKind kind) = 0;
  virtual std::unique_ptr<THMAC> CreateHMAC(THashKind kind, const TBytes& key) = 0;

  // Frees the instance held so far and keeps the new one (null empties the holder).
  static void SetInstance(std::unique_ptr<TEncryptionFactory> factory);
  // Raises "No encryption factory is assigned. ..." without an instance.
  static TEncryptionFactory& GetInstance();
};

// The OpenSSL 3 factory. The library's start-up installs one as the instance.
std::unique_ptr<TEncryptionFactory> CreateOpenSslEncryptionFactory();

// RC4, the engine's own: the key schedule at creation, then a key stream that only moves forward.
class TRC4 {
 public:
  TRC4(const uint8_t* key, size_t keyLength);
  explicit TRC4(const TBytes& key) : TRC4(key.data(), key.size()) {}
  // XORs the next n bytes of the key stream into data.
  void Process(uint8_t* data, size_t n);
  // Moves the key stream forward by n bytes.
  void Skip(size_t n);

 private:
  uint8_t s_[256];
  uint8_t i_ = 0, j_ = 0;
};

// Overwrites the characters of a password (or any secret text) before it is released.
void SecureWipe(std::u16string& text);
void SecureWipe(TBytes& bytes);

}  // namespace workbook
