/*
 * Implements hashing, HMAC, AES and random bytes on OpenSSL behind the abstract classes of the
 * header, and adds a buffering cipher stream and a hand-written RC4. At start-up a factory goes
 * into a process-wide holder. Callers get it through GetInstance, take an AES engine from it, set
 * key size and mode, and create a transform, which a TCryptoStream then feeds piece by piece.
 * Transforms and the RC4 state continue from one call to the next, so data has to pass through
 * them in stream order. RaiseCryptoError turns OpenSSL failures into exceptions.
 */
#include "workbook/foundations/ole2/crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "workbook/foundations/base64_iso8601.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {

namespace {

// Reports the oldest code in OpenSSL's error queue and then empties the queue, so that a later
// failure does not show a code left over from this one. With nothing queued the message ends in
// $00000000.
[[noreturn]] void RaiseCryptoError() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  char buf[64];
  std::snprintf(buf, sizeof buf, "Error in CryptoAPI: $%08lX", code & 0xFFFFFFFFul);
  RaisePlain(buf);
}

// Gives null for a number outside the enum; the TOpenSslHash constructor turns that into an
// exception.
const EVP_MD* DigestOf(THashKind kind) {
  switch (kind) {
    case THashKind::MD5:
      return EVP_md5();
    case THashKind::SHA1:
      return EVP_sha1();
    case THashKind::SHA256:
      return EVP_sha256();
    case THashKind::SHA384:
      return EVP_sha384();
    case THashKind::SHA512:
      return EVP_sha512();
  }
  return nullptr;
}

const char* DigestName(THashKind kind) {
  switch (kind) {
    case THashKind::MD5:
      return "MD5";
    case THashKind::SHA1:
      return "SHA1";
    case THashKind::SHA256:
      return "SHA256";
    case THashKind::SHA384:
      return "SHA384";
    case THashKind::SHA512:
      return "SHA512";
  }
  return "";
}

class TOpenSslHash : public THashAlgorithm {
 public:
  explicit TOpenSslHash(THashKind kind) : kind_(kind), md_(DigestOf(kind)), ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || !md_) RaiseCryptoError();
    // The digest is initialised here, so Update may follow at once without a Reset by the caller.
    Reset();
  }
  ~TOpenSslHash() override { EVP_MD_CTX_free(ctx_); }
  int32_t HashSize() const override {
    return static_cast<int32_t>(kind_) == 128 ? 128 : static_cast<int32_t>(kind_);
  }
  TBytes ComputeHash(const TBytes& bytes) override {
    Reset();
    Update(bytes.data(), bytes.size());
    return Final();
  }
  void Reset() override {
    if (EVP_DigestInit_ex(ctx_, md_, nullptr) != 1) RaiseCryptoError();
  }
  void Update(const void* data, size_t size) override {
    if (size && EVP_DigestUpdate(ctx_, data, size) != 1) RaiseCryptoError();
  }
  TBytes Final() override {
    TBytes out(static_cast<size_t>(EVP_MD_get_size(md_)));
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(ctx_, out.data(), &n) != 1) RaiseCryptoError();
    out.resize(n);
    // A finished context takes no more data until it is initialised again; this makes the object
    // ready for the next hash.
    Reset();
    return out;
  }

 private:
  THashKind kind_;
  const EVP_MD* md_;
  EVP_MD_CTX* ctx_;
};

// Keeps just the hash kind and a copy of the key. Each computation builds its own MAC context in
// Ctx, so one object can compute several HMACs, and a failed run leaves no state behind for the
// next.
class TOpenSslHMAC : public THMAC {
 public:
  TOpenSslHMAC(THashKind kind, const TBytes& key) : kind_(kind), key_(key) {}
  ~TOpenSslHMAC() override { SecureWipe(key_); }
  int32_t HashSize() const override { return static_cast<int32_t>(kind_); }

  TBytes ComputeHash(TStream& stream) override {
    Ctx c(this);
    uint8_t buf[4096];
    for (;;) {
      int64_t n = stream.Read(buf, sizeof buf);
      if (n <= 0) break;
      if (EVP_MAC_update(c.ctx, buf, static_cast<size_t>(n)) != 1) RaiseCryptoError();
    }
    return c.Final();
  }
  TBytes ComputeHashBytes(const TBytes& bytes) override {
    Ctx c(this);
    if (!bytes.empty() && EVP_MAC_update(c.ctx, bytes.data(), bytes.size()) != 1) RaiseCryptoError();
    return c.Final();
  }

 private:
  struct Ctx {
    EVP_MAC* mac = nullptr;
    EVP_MAC_CTX* ctx = nullptr;
    explicit Ctx(TOpenSslHMAC* h) {
      mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
      if (!mac) RaiseCryptoError();
      ctx = EVP_MAC_CTX_new(mac);
      if (!ctx) {
        EVP_MAC_free(mac);
        RaiseCryptoError();
      }
      OSSL_PARAM params[2];
      params[0] =
          OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(DigestName(h->kind_)), 0);
      params[1] = OSSL_PARAM_construct_end();
      static const uint8_t kEmpty = 0;
      // OpenSSL takes a null key pointer to mean that no key is given. An empty key therefore
      // passes the address of a dummy byte together with length 0.
      const uint8_t* k = h->key_.empty() ? &kEmpty : h->key_.data();
      if (EVP_MAC_init(ctx, k, h->key_.size(), params) != 1) {
        // The destructor does not run for an object whose constructor throws, so the handles are
        // released by hand before raising.
        Free();
        RaiseCryptoError();
      }
    }
    TBytes Final() {
      // The buffer has room for the longest digest OpenSSL supports and is cut to the real length
      // afterwards, 20 bytes for SHA-1.
      TBytes out(EVP_MAX_MD_SIZE);
      size_t n = 0;
      if (EVP_MAC_final(ctx, out.data(), &n, out.size()) != 1) RaiseCryptoError();
      out.resize(n);
      return out;
    }
    void Free() {
      EVP_MAC_CTX_free(ctx);
      EVP_MAC_free(mac);
      ctx = nullptr;
      mac = nullptr;
    }
    ~Ctx() { Free(); }
  };
  THashKind kind_;
  TBytes key_;
};

// One direction of AES over one run of data. The OpenSSL context keeps the chaining state between
// calls, so pieces must arrive in order and a new message needs a new transform. In CBC and ECB a
// piece that is not final must consist of whole blocks: a rest would wait inside the context
// although the returned count includes it.
class TOpenSslAesTransform : public ICryptoTransform {
 public:
  TOpenSslAesTransform(int32_t keyBits, int32_t mode, int32_t padding, const TBytes& key, const TBytes& iv,
                       bool encrypt)
      : padding_(padding) {
    if (keyBits != 128 && keyBits != 192 && keyBits != 256) RaiseCoreError(TCoreError::InternalError);
    const EVP_CIPHER* cipher = nullptr;
    switch (mode) {
      case AesModeCBC:
        cipher = keyBits == 128 ? EVP_aes_128_cbc() : keyBits == 192 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
        break;
      case AesModeECB:
        cipher = keyBits == 128 ? EVP_aes_128_ecb() : keyBits == 192 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
        break;
      case AesModeOFB:
        cipher = keyBits == 128 ? EVP_aes_128_ofb() : keyBits == 192 ? EVP_aes_192_ofb() : EVP_aes_256_ofb();
        break;
      case AesModeCFB:
        // The platform's CFB feeds back 8 bits at a time.
        cipher = keyBits == 128   ? EVP_aes_128_cfb8()
                 : keyBits == 192 ? EVP_aes_192_cfb8()
                                  : EVP_aes_256_cfb8();
        break;
      case AesModeCTS: {
        const char* name = keyBits == 128   ? "AES-128-CBC-CTS"
                           : keyBits == 192 ? "AES-192-CBC-CTS"
                                            : "AES-256-CBC-CTS";
        // The CTS ciphers have no getter function like the other modes and are fetched by name. A
        // fetched cipher belongs to the caller, so fetched_ holds it for the destructor; in the
        // other modes it stays null, which EVP_CIPHER_free accepts.
        fetched_ = EVP_CIPHER_fetch(nullptr, name, nullptr);
        if (!fetched_) RaiseCoreError(TCoreError::InternalError);
        cipher = fetched_;
        break;
      }
      default:
        RaiseCoreError(TCoreError::InternalError);
    }
    // The key is imported as a plain AES key of the engine's size: shorter keys are padded with zeros,
    // longer ones cut.
    TBytes k(static_cast<size_t>(keyBits / 8), 0);
    if (!key.empty()) std::memcpy(k.data(), key.data(), std::min(k.size(), key.size()));
    uint8_t ivb[16] = {0};
    // A short IV is filled up with zeros and a long one is cut to 16 bytes, the AES block size.
    if (!iv.empty()) std::memcpy(ivb, iv.data(), std::min<size_t>(16, iv.size()));
    ctx_ = EVP_CIPHER_CTX_new();
    if (!ctx_) RaiseCryptoError();
    const int ok = EVP_CipherInit_ex(ctx_, cipher, nullptr, k.data(), mode == AesModeECB ? nullptr : ivb,
                                     encrypt ? 1 : 0);
    // The local key copy is wiped before the result is checked, so that it is gone on the failing
    // path too.
    SecureWipe(k);
    if (ok != 1) RaiseCryptoError();
    // With OpenSSL's own padding on, decryption would hold back the last whole block until a final
    // call, which Run does not make. Filling up with zeros is the work of EncryptBlock instead.
    EVP_CIPHER_CTX_set_padding(ctx_, 0);
  }
  ~TOpenSslAesTransform() override {
    EVP_CIPHER_CTX_free(ctx_);
    EVP_CIPHER_free(fetched_);
  }
  int32_t GetBlockSize() const override { return 16; }

  int32_t DecryptBlock(TBytes& bytes, int32_t count, bool final) override {
    if (count < 0) count = 0;
    // A final count of 20 becomes 32: 20 % 16 is 4, so 12 are added.
    if (final && count % 16 != 0) count += 16 - count % 16;
    if (bytes.size() < static_cast<size_t>(count)) bytes.resize(static_cast<size_t>(count), 0);
    // The count is the decrypted length: zero bytes at the end are data like any other (a key or a
    // verifier may end in them).
    Run(bytes.data(), count);
    return count;
  }

  int32_t EncryptBlock(TBytes& bytes, int32_t count, bool final) override {
    if (count < 0) count = 0;
    if (final && count % 16 != 0) {
      const int32_t full = count + 16 - count % 16;
      if (bytes.size() < static_cast<size_t>(full)) bytes.resize(static_cast<size_t>(full), 0);
      // The buffer may be longer than count and hold old data there, so the fill is zeroed
      // explicitly. For a final count of 20, full is 32 and bytes 20 to 31 are cleared.
      std::memset(bytes.data() + count, 0, static_cast<size_t>(full - count));
      count = full;
    }
    Run(bytes.data(), count);
    return count;
  }

 private:
  void Run(uint8_t* data, int32_t count) {
    if (count <= 0) return;
    // An update can write more than it was given when the context still holds part of a block, so
    // the output goes to a larger buffer first and at most count bytes are copied back.
    TBytes out(static_cast<size_t>(count) + 32);
    int n = 0;
    if (EVP_CipherUpdate(ctx_, out.data(), &n, data, count) != 1) RaiseCryptoError();
    std::memcpy(data, out.data(), static_cast<size_t>(std::min(n, count)));
  }
  [[maybe_unused]] int32_t padding_;
  EVP_CIPHER_CTX* ctx_ = nullptr;
  EVP_CIPHER* fetched_ = nullptr;
};

// Stores the settings without checking them; the check comes when a transform is created. Key size
// and mode start at 0, which the transform's constructor refuses, so both must be set first. A
// transform takes the values of that moment, and later changes do not reach it.
class TOpenSslAesEngine : public TAESEngine {
 public:
  void SetKeySize(int32_t bits) override { keySize_ = bits; }
  void SetMode(int32_t mode) override { mode_ = mode; }
  void SetPadding(int32_t padding) override { padding_ = padding; }
  int32_t GetKeySize() const override { return keySize_; }
  int32_t GetPadding() const override { return padding_; }
  int32_t GetMode() const override { return mode_; }
  ICryptoTransformPtr CreateEncryptor(const TBytes& key, const TBytes& iv) override {
    return std::make_shared<TOpenSslAesTransform>(keySize_, mode_, padding_, key, iv, true);
  }
  ICryptoTransformPtr CreateDecryptor(const TBytes& key, const TBytes& iv) override {
    return std::make_shared<TOpenSslAesTransform>(keySize_, mode_, padding_, key, iv, false);
  }

 private:
  int32_t keySize_ = 0;
  int32_t mode_ = 0;
  int32_t padding_ = 0;
};

class TOpenSslEncryptionFactory : public TEncryptionFactory {
 public:
  std::unique_ptr<THMAC> CreateHMACSHA1(const TBytes& key) override {
    return std::make_unique<TOpenSslHMAC>(THashKind::SHA1, key);
  }
  std::unique_ptr<TStream> CreateCryptoStream(TStream& inner, ICryptoTransformPtr transform,
                                              int32_t mode) override {
    return std::make_unique<TCryptoStream>(inner, std::move(transform), mode);
  }
  std::unique_ptr<TAESEngine> CreateAESEngine() override { return std::make_unique<TOpenSslAesEngine>(); }
  std::unique_ptr<THashAlgorithm> CreateSHA(int32_t bits) override {
    switch (bits) {
      case 160:
        return std::make_unique<TOpenSslHash>(THashKind::SHA1);
      case 256:
        return std::make_unique<TOpenSslHash>(THashKind::SHA256);
      case 384:
        return std::make_unique<TOpenSslHash>(THashKind::SHA384);
      case 512:
        return std::make_unique<TOpenSslHash>(THashKind::SHA512);
      default:
        RaiseCoreError(TCoreError::InternalError);
    }
  }
  TBytes GetRandomBytes(int32_t count) override {
    // A negative count is taken as 0 and gives an empty array.
    TBytes out(static_cast<size_t>(count < 0 ? 0 : count));
    if (!out.empty() && RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) RaiseCryptoError();
    return out;
  }
  TBytes Base64Decode(std::u16string_view text) override {
    if (text.empty()) return {};
    // The namespace is spelled out because this member hides the free function of the same name;
    // without it the call would recurse.
    return workbook::Base64Decode(text);
  }
  std::unique_ptr<TX509Certificate2> CreateX509Certificate2(const TBytes&, std::u16string_view) override {
    RaisePlain("Unsupported operation.");
  }
  std::unique_ptr<TCmsSigner> CreateCmsSigner(TX509Certificate2*, std::u16string_view) override {
    RaisePlain("Unsupported operation.");
  }
  std::unique_ptr<THashAlgorithm> CreateHash(THashKind kind) override {
    return std::make_unique<TOpenSslHash>(kind);
  }
  std::unique_ptr<THMAC> CreateHMAC(THashKind kind, const TBytes& key) override {
    return std::make_unique<TOpenSslHMAC>(kind, key);
  }
};

// The static sits inside the function so that it is constructed on first use, even if another
// source file's start-up code gets here before this file's has run.
std::unique_ptr<TEncryptionFactory>& InstanceHolder() {
  static std::unique_ptr<TEncryptionFactory> instance;
  return instance;
}

// The unit's start-up: install the OpenSSL factory. It lives in the same file as GetInstance, so any
// program that asks for the factory links this start-up in.
const bool kInstalled = [] {
  TEncryptionFactory::SetInstance(CreateOpenSslEncryptionFactory());
  return true;
}();

}  // namespace

// Works through the virtual incremental methods, so it discards any incremental run in progress on
// the same object.
TBytes THashAlgorithm::ComputeHash(const void* data, size_t size) {
  Reset();
  Update(data, size);
  return Final();
}

// The assignment destroys the previous factory, so references from an earlier GetInstance become
// invalid. The holder has no lock; replace the factory while no other thread uses it.
void TEncryptionFactory::SetInstance(std::unique_ptr<TEncryptionFactory> factory) {
  InstanceHolder() = std::move(factory);
}

TEncryptionFactory& TEncryptionFactory::GetInstance() {
  (void)kInstalled;
  auto& p = InstanceHolder();
  if (!p) RaisePlain("No encryption factory is assigned. Without it, VadiDaz can't read encrypted files.");
  return *p;
}

std::unique_ptr<TEncryptionFactory> CreateOpenSslEncryptionFactory() {
  return std::make_unique<TOpenSslEncryptionFactory>();
}

// ---- TCryptoStream ----

TCryptoStream::TCryptoStream(TStream& inner, ICryptoTransformPtr transform, int32_t mode)
    : inner_(inner), transform_(std::move(transform)), mode_(mode) {
  // Taken once, at creation. Read recognises the final piece by comparing the inner position with
  // this size, so a stream to be read should be complete by now.
  innerSize_ = inner_.GetSize();
  blockSize_ = transform_ ? transform_->GetBlockSize() : 16;
  if (blockSize_ <= 0) blockSize_ = 16;
}

TCryptoStream::~TCryptoStream() {
  // An exception leaving a destructor would end the program, so errors of the last flush stop
  // here. The inner stream must still be alive, since the remaining bytes are written to it.
  if (mode_ == 1 && !finished_) {
    try {
      FlushWhole(true);
    } catch (...) {
    }
  }
}

int64_t TCryptoStream::GetSize() { RaisePlain("Unsupported operation."); }
int64_t TCryptoStream::Seek(int64_t, TSeekOrigin) { RaisePlain("Unsupported operation."); }

// Gathers up to count bytes, decrypts the whole blocks among them and keeps the rest in carry_.
// With count 20 in the middle of the data, 16 bytes are returned and 4 kept; the next such call
// starts with those 4 and reads 16 more. A result below count therefore does not mean the end of
// the data.
int64_t TCryptoStream::Read(void* buffer, int64_t count) {
  if (mode_ != 0 || count <= 0) return 0;
  // Kept bytes of an earlier read come first; together with the new ones they never exceed count.
  TBytes data(carry_);
  carry_.clear();
  if (static_cast<int64_t>(data.size()) > count) {
    carry_.assign(data.begin() + count, data.end());
    data.resize(static_cast<size_t>(count));
  }
  const size_t had = data.size();
  data.resize(static_cast<size_t>(count));
  int64_t got = 0;
  // The inner stream may deliver less than asked, so reading goes on until the buffer is full or a
  // read gives nothing.
  while (had + static_cast<size_t>(got) < data.size()) {
    int64_t r = inner_.Read(data.data() + had + got, static_cast<int64_t>(data.size() - had) - got);
    if (r <= 0) break;
    got += r;
  }
  const int64_t n = static_cast<int64_t>(had) + got;
  const bool final = inner_.GetPosition() >= innerSize_;
  int64_t c = final ? n : n - n % blockSize_;
  // carry_ may already hold later bytes, set aside above, so these go in front of them to keep the
  // stream order.
  if (!final && c < n) carry_.insert(carry_.begin(), data.begin() + c, data.begin() + n);
  // Less than one block before the end cannot be decrypted yet; the bytes are kept and the caller
  // gets 0. Ask for at least blockSize_ bytes at a time.
  if (c == 0 && !final) return 0;
  const int32_t produced = transform_->DecryptBlock(data, static_cast<int32_t>(c), final);
  // The final piece may be rounded up to a whole block beyond count; this limit keeps the copy
  // within the caller's buffer.
  const int64_t out = std::min<int64_t>(produced, count);
  std::memcpy(buffer, data.data(), static_cast<size_t>(out));
  return out;
}

// Bytes count as written once they are in carry_. They are encrypted when at least 4096 have
// gathered, so the inner stream lags behind until the destructor flushes the rest.
int64_t TCryptoStream::Write(const void* buffer, int64_t count) {
  if (mode_ != 1 || count <= 0) return 0;
  const auto* p = static_cast<const uint8_t*>(buffer);
  carry_.insert(carry_.end(), p, p + count);
  if (carry_.size() >= 4096) FlushWhole(false);
  return count;
}

// Encrypts what carry_ holds in pieces of at most 4096 bytes. Without final, 5000 bytes at block
// size 16 give whole = 4992, written as 4096 and 896, and 8 bytes stay. With final everything goes
// out, and just the last piece is marked last, because padding inside the data would corrupt it.
void TCryptoStream::FlushWhole(bool final) {
  size_t whole = final ? carry_.size() : carry_.size() - carry_.size() % static_cast<size_t>(blockSize_);
  size_t done = 0;
  while (done < whole) {
    size_t piece = std::min<size_t>(4096, whole - done);
    const bool last = final && done + piece == whole;
    TBytes chunk(carry_.begin() + static_cast<std::ptrdiff_t>(done),
                 carry_.begin() + static_cast<std::ptrdiff_t>(done + piece));
    int32_t produced = transform_->EncryptBlock(chunk, static_cast<int32_t>(piece), last);
    StreamWriteFully(inner_, chunk.data(), produced);
    done += piece;
  }
  carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(whole));
  if (final) finished_ = true;
}

// ---- RC4 ----

TRC4::TRC4(const uint8_t* key, size_t keyLength) {
  for (int k = 0; k < 256; ++k) s_[k] = static_cast<uint8_t>(k);
  // An empty key leaves the table in ascending order; going on would divide by zero in the modulo
  // below.
  if (keyLength == 0) return;
  uint8_t j = 0;
  // The key repeats over the 256 steps, and the casts wrap j at 256. For the key bytes 1, 2 the
  // first step gives j = 0 + 0 + 1 = 1 and swaps entries 0 and 1; the second gives j = 1 + 0 + 2 =
  // 3 and swaps entries 1 and 3.
  for (int k = 0; k < 256; ++k) {
    j = static_cast<uint8_t>(j + s_[k] + key[static_cast<size_t>(k) % keyLength]);
    std::swap(s_[k], s_[j]);
  }
}

// XOR undoes itself, so the same call encrypts and decrypts, given the same key and stream
// position. The position carries over: calls of 10 and 6 bytes equal one of 16. With null data the
// state just advances, which is how Skip works.
void TRC4::Process(uint8_t* data, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    i_ = static_cast<uint8_t>(i_ + 1);
    j_ = static_cast<uint8_t>(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    const uint8_t ks = s_[static_cast<uint8_t>(s_[i_] + s_[j_])];
    if (data) data[k] ^= ks;
  }
}

void TRC4::Skip(size_t n) { Process(nullptr, n); }

void SecureWipe(std::u16string& text) {
  // A plain memset on memory about to be released may be optimised away; OPENSSL_cleanse is not.
  // It must run before clear, which sets the size to 0. Copies held elsewhere are not touched.
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size() * sizeof(char16_t));
  text.clear();
  text.shrink_to_fit();
}

void SecureWipe(TBytes& bytes) {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  bytes.clear();
  bytes.shrink_to_fit();
}

}  // namespace workbook
