// The installed factory against the published test vectors, RC4 against RFC 6229.
#include "workbook/foundations/ole2/crypto.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/workbook/foundations/hex_bytes.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/ole2/encryption_engine.h"

using namespace workbook;

namespace {
using testing_support::Hex;
using testing_support::Str;
using testing_support::ToHex;
}  // namespace

// The second message is 56 bytes long. SHA-1 and SHA-256 add at least nine bytes of padding and
// length, and 56 + 9 passes the 64-byte block, so it exercises the path that needs an extra block.
TEST(Crypto, HashVectorsFips180AndRfc1321) {
  auto& f = TEncryptionFactory::GetInstance();
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(ToHex(f.CreateSHA(160)->ComputeHash(Str("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(ToHex(f.CreateSHA(160)->ComputeHash(Str(two))), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  // A million bytes run the compression over many blocks and need a bit length of 8,000,000, which
  // does not fit in 16 bits.
  EXPECT_EQ(ToHex(f.CreateSHA(160)->ComputeHash(TBytes(1000000, 'a'))),
            "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  EXPECT_EQ(ToHex(f.CreateSHA(256)->ComputeHash(Str("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(ToHex(f.CreateSHA(256)->ComputeHash(Str(two))),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(
      ToHex(f.CreateSHA(384)->ComputeHash(Str("abc"))),
      "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
  EXPECT_EQ(ToHex(f.CreateSHA(512)->ComputeHash(Str("abc"))),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
            "454d4423643ce"
            "80e2a9ac94fa54ca49f");
  EXPECT_EQ(ToHex(f.CreateHash(THashKind::MD5)->ComputeHash(TBytes{})), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(ToHex(f.CreateHash(THashKind::MD5)->ComputeHash(Str("abc"))), "900150983cd24fb0d6963f7d28e17f72");
  // HashSize counts bits, not bytes: 160 for a digest of 20 bytes.
  EXPECT_EQ(f.CreateSHA(160)->HashSize(), 160);
  EXPECT_EQ(f.CreateSHA(512)->HashSize(), 512);
  // Incremental use gives the same digest.
  auto h = f.CreateSHA(256);
  h->Reset();
  // The message is split unevenly into one and two bytes, so the first piece has to be kept until
  // the second arrives.
  h->Update("a", 1);
  h->Update("bc", 2);
  EXPECT_EQ(ToHex(h->Final()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// CreateSHA is given the digest size in bits, and 224 is not one the factory offers. FAIL is
// reached only if nothing was thrown; an exception of a different type would fail the test as
// well.
TEST(Crypto, UnknownShaSizeIsCoreErrorZero) {
  try {
    TEncryptionFactory::GetInstance().CreateSHA(224);
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 0);
  }
}

TEST(Crypto, HmacVectorsRfc2202AndRfc4231) {
  auto& f = TEncryptionFactory::GetInstance();
  const TBytes k1(20, 0x0b);
  EXPECT_EQ(ToHex(f.CreateHMACSHA1(k1)->ComputeHashBytes(Str("Hi There"))),
            "b617318655057264e28bc0b6fb378c8ef146be00");
  EXPECT_EQ(ToHex(f.CreateHMACSHA1(Str("Jefe"))->ComputeHashBytes(Str("what do ya want for nothing?"))),
            "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  EXPECT_EQ(ToHex(f.CreateHMAC(THashKind::MD5, TBytes(16, 0x0b))->ComputeHashBytes(Str("Hi There"))),
            "9294727a3638bb1c13f48ef8158bfc9d");
  EXPECT_EQ(
      ToHex(f.CreateHMAC(THashKind::MD5, Str("Jefe"))->ComputeHashBytes(Str("what do ya want for nothing?"))),
      "750c783e6ab0b503eaa86e310a5db738");
  EXPECT_EQ(ToHex(f.CreateHMAC(THashKind::SHA256, k1)->ComputeHashBytes(Str("Hi There"))),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(
      ToHex(f.CreateHMAC(THashKind::SHA384, k1)->ComputeHashBytes(Str("Hi There"))),
      "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6");
  EXPECT_EQ(ToHex(f.CreateHMAC(THashKind::SHA512, k1)->ComputeHashBytes(Str("Hi There"))),
            "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4"
            "be9d914eeb61f1"
            "702e696c203a126854");
  EXPECT_EQ(ToHex(f.CreateHMAC(THashKind::SHA256, Str("Jefe"))
                      ->ComputeHashBytes(Str("what do ya want for nothing?"))),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // The key of 131 bytes is longer than the 64-byte block of SHA-256, so HMAC must hash it down
  // first. The shorter keys above are only filled up with zeros.
  EXPECT_EQ(ToHex(f.CreateHMAC(THashKind::SHA256, TBytes(131, 0xaa))
                      ->ComputeHashBytes(Str("Test Using Larger Than Block-Size Key - Hash Key First"))),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
  // Over a stream, read in pieces, from its current position.
  TMemoryStream s(TBytes(10000, 'x'));
  std::string whole(10000, 'x');
  // The stream form starts at the current position, so it is set to the beginning to cover the
  // same 10000 bytes as the array form.
  s.SetPosition(0);
  EXPECT_EQ(f.CreateHMACSHA1(k1)->ComputeHash(s), f.CreateHMACSHA1(k1)->ComputeHashBytes(Str(whole)));
}

namespace {
// Runs one AES transform over hex data in a single final call. The transform works in place and
// returns the valid length, to which the buffer is then cut. The inputs used here are whole
// 16-byte blocks, and ECB, which uses no initialization vector, is passed an empty one.
TBytes Aes(int32_t bits, int32_t mode, const std::string& key, const std::string& iv, const std::string& data,
           bool encrypt) {
  auto e = TEncryptionFactory::GetInstance().CreateAESEngine();
  e->SetKeySize(bits);
  e->SetMode(mode);
  e->SetPadding(0);
  auto t = encrypt ? e->CreateEncryptor(Hex(key), Hex(iv)) : e->CreateDecryptor(Hex(key), Hex(iv));
  TBytes b = Hex(data);
  int32_t n = encrypt ? t->EncryptBlock(b, static_cast<int32_t>(b.size()), true)
                      : t->DecryptBlock(b, static_cast<int32_t>(b.size()), true);
  b.resize(static_cast<size_t>(n));
  return b;
}
}  // namespace

// ECB, CBC and OFB are checked against known blocks. The two-block message matters for CBC, where
// the second block depends on the first ciphertext block; ECB encrypts each block by itself.
TEST(Crypto, AesVectorsFips197AndSp80038A) {
  const std::string pt = "00112233445566778899aabbccddeeff";
  EXPECT_EQ(ToHex(Aes(128, AesModeECB, "000102030405060708090a0b0c0d0e0f", "", pt, true)),
            "69c4e0d86a7b0430d8cdb78070b4c55a");
  EXPECT_EQ(ToHex(Aes(192, AesModeECB, "000102030405060708090a0b0c0d0e0f1011121314151617", "", pt, true)),
            "dda97ca4864cdfe06eaf70a0ec0d7191");
  EXPECT_EQ(ToHex(Aes(256, AesModeECB, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "",
                      pt, true)),
            "8ea2b7ca516745bfeafc49904b496089");
  EXPECT_EQ(ToHex(Aes(256, AesModeECB, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "",
                      "8ea2b7ca516745bfeafc49904b496089", false)),
            pt);
  const std::string key = "2b7e151628aed2a6abf7158809cf4f3c";
  const std::string p2 = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51";
  EXPECT_EQ(ToHex(Aes(128, AesModeECB, key, "", p2, true)),
            "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf");
  const std::string iv = "000102030405060708090a0b0c0d0e0f";
  EXPECT_EQ(ToHex(Aes(128, AesModeCBC, key, iv, p2, true)),
            "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
  EXPECT_EQ(ToHex(Aes(128, AesModeCBC, key, iv,
                      "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2", false)),
            p2);
  // The substring is 32 hex digits, which is the first 16-byte block of p2.
  EXPECT_EQ(ToHex(Aes(256, AesModeCBC, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", iv,
                      p2.substr(0, 32), true)),
            "f58c4c04d6e5f1ba779eabfb5f7bfbd6");
  EXPECT_EQ(ToHex(Aes(128, AesModeOFB, key, iv, p2.substr(0, 32), true)), "3b3fd92eb72dad20333449f8e83cfb4a");
}

// Pins down what callers of the engine build on: zero padding, returned lengths that include the
// padding, and settings that are checked and fixed when a transform is created, not when they are
// set.
TEST(Crypto, AesTransformRulesOfTheEngine) {
  auto e = TEncryptionFactory::GetInstance().CreateAESEngine();
  TAESParameters p = TAESParameters::Create(128);
  EXPECT_EQ(p.KeySize, 128);
  EXPECT_EQ(p.Mode, AesModeECB);
  EXPECT_EQ(p.Padding, AesPaddingZeros);
  e->SetKeySize(p.KeySize);
  e->SetPadding(p.Padding);
  e->SetMode(p.Mode);
  const TBytes key(16, 7);
  auto enc = e->CreateEncryptor(key, {});
  auto dec = e->CreateDecryptor(key, {});
  EXPECT_EQ(dec->GetBlockSize(), 16);
  // The final piece is padded with zeros to a block; decryption counts the whole decrypted length
  // (a key or verifier ending in zero bytes keeps them).
  TBytes data = {1, 2, 3, 4, 5};
  // The vector grows from 5 to 16 bytes in place, so the caller has to pass a buffer that can be
  // resized.
  EXPECT_EQ(enc->EncryptBlock(data, 5, true), 16);
  EXPECT_EQ(data.size(), 16u);
  // The result is 16 and not 5: zero padding can't be told from zeros in the data, so a caller
  // must know the true length from elsewhere and cut the rest itself.
  EXPECT_EQ(dec->DecryptBlock(data, 16, true), 16);
  EXPECT_EQ(TBytes(data.begin(), data.begin() + 5), (TBytes{1, 2, 3, 4, 5}));
  // A transform keeps the settings it was made with.
  e->SetKeySize(100);
  TBytes again = {9};
  EXPECT_EQ(enc->EncryptBlock(again, 1, true), 16);
  EXPECT_THROW(e->CreateDecryptor(key, {}), EVadiDazCoreException);
  // Back to a valid key size, so that the next exception can come only from the mode.
  e->SetKeySize(128);
  e->SetMode(9);
  EXPECT_THROW(e->CreateDecryptor(key, {}), EVadiDazCoreException);
}

TEST(Crypto, CryptoStreamDecryptsWholeInnerStreamAsFinalPiece) {
  auto& f = TEncryptionFactory::GetInstance();
  auto e = f.CreateAESEngine();
  e->SetKeySize(256);
  e->SetMode(AesModeCBC);
  e->SetPadding(AesPaddingZeros);
  const TBytes key(32, 3), iv(16, 4);
  TBytes plain(4096);
  // The factor 7 is odd, so the byte values repeat only after 256 bytes, and misplaced or lost
  // blocks nearby show up in the comparison.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + 1);
  // Encryption overwrites its input, so it works on a copy and plain stays available for the
  // comparison.
  TBytes cipher = plain;
  // 4096 bytes are exactly 256 blocks, so no padding is added and the cipher text has the length
  // of the plain text.
  ASSERT_EQ(e->CreateEncryptor(key, iv)->EncryptBlock(cipher, 4096, true), 4096);
  TMemoryStream inner(cipher);
  auto cs = f.CreateCryptoStream(inner, e->CreateDecryptor(key, iv), 0);
  TBytes out(4096);
  EXPECT_EQ(cs->Read(out.data(), 4096), 4096);
  EXPECT_EQ(out, plain);
  // The decrypting stream does not report a position and raises instead.
  EXPECT_THROW(cs->GetPosition(), rtl::Exception);
  // Reading in pieces that are not whole blocks keeps the rest for the next read.
  TMemoryStream inner2(cipher);
  // Gets a fresh decryptor of its own, since CBC decryption carries the previous cipher block
  // forward and has to begin again from the initialization vector.
  TCryptoStream cs2(inner2, e->CreateDecryptor(key, iv), 0);
  TBytes got;
  // 1000 bytes are 62 blocks and 8 bytes, so a read ends inside a block and the stream has to hold
  // back the other 8 decrypted bytes. The 4096 bytes arrive as four full reads and one of 96.
  uint8_t buf[1000];
  for (;;) {
    int64_t n = cs2.Read(buf, 1000);
    // Zero or a negative count means the end of the stream.
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  EXPECT_EQ(got, plain);
}

// The factory is one instance for the whole process. The test takes it away to see the error and
// then installs the OpenSSL one, which tests that run later in the same process need.
TEST(Crypto, FactoryHolder) {
  TEncryptionFactory::SetInstance(nullptr);
  try {
    TEncryptionFactory::GetInstance();
    FAIL();
  } catch (const rtl::Exception& e) {
    EXPECT_STREQ(e.what(),
                 "No encryption factory is assigned. Without it, VadiDaz can't read encrypted files.");
  }
  TEncryptionFactory::SetInstance(CreateOpenSslEncryptionFactory());
  auto r = TEncryptionFactory::GetInstance().GetRandomBytes(32);
  // Random content can't be predicted, so only the length is checked.
  EXPECT_EQ(r.size(), 32u);
  EXPECT_EQ(TEncryptionFactory::GetInstance().Base64Decode(u""), TBytes{});
  EXPECT_EQ(TEncryptionFactory::GetInstance().Base64Decode(u"YWJj"), Str("abc"));
}

// RC4 XORs its key stream with the data, so processing zeros exposes the key stream itself, which
// is what the vectors list. The offsets 240 and 256 lie on either side of the point where the
// cipher's 8-bit counter wraps.
TEST(Crypto, Rc4Rfc6229) {
  struct V {
    std::string key;
    size_t offset;
    std::string stream;
  } vectors[] = {
      {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
      {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
      {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
      {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
      {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
  };
  for (const auto& v : vectors) {
    TRC4 rc4(Hex(v.key));
    // Moves the key stream forward without output. For offset 240 the 16 bytes processed next are
    // 240 to 255.
    rc4.Skip(v.offset);
    TBytes z(16, 0);
    rc4.Process(z.data(), z.size());
    EXPECT_EQ(ToHex(z), v.stream) << v.key << " @" << v.offset;
  }
  // Decrypting is the same operation.
  TBytes msg = Str("Plaintext");
  // Two objects with the same key are needed: processing advances the state, so a would continue
  // with later key stream bytes instead of undoing its own work.
  TRC4 a(Str("Key")), b(Str("Key"));
  a.Process(msg.data(), msg.size());
  EXPECT_EQ(ToHex(msg), "bbf316e8d940af0ad3");
  b.Process(msg.data(), msg.size());
  EXPECT_EQ(msg, Str("Plaintext"));
}

namespace {
// The stored password and the one given by the event differ, so a test can tell which of the two
// reached the holder.
class FakeProtection : public TEncryptionProtection {
 public:
  std::u16string OpenPassword() const override { return u"secret"; }
  bool HasOnPassword() const override { return true; }
  void OnPassword(TOnPasswordEventArgs& args) override { args.Password = u"asked"; }
  TExcelFile* OwnerFile() const override { return nullptr; }
};
// An engine that does nothing but report its record size and its end: what the holder does with it is
// under test, not the engine.
class FakeEngine : public TEncryptionEngine {
 public:
  // The counter belongs to the test and has to outlive the engine, whose destructor writes to it.
  explicit FakeEngine(int* destroyed) : destroyed_(destroyed) {}
  ~FakeEngine() override { ++*destroyed_; }
  bool CheckPassword(const std::u16string&) override { return true; }
  TBytes DecodeBytes(const TBytes& data, int64_t, int32_t, int32_t, int32_t) override { return data; }
  TBytes EncodeBytes(const TBytes& data, int64_t, int32_t, int32_t, int32_t) override { return data; }
  uint8_t EncodeByte(uint8_t v, int64_t, int32_t) override { return v; }
  uint16_t EncodeWord(uint16_t v, int64_t, int32_t) override { return v; }
  uint32_t EncodeDWord(uint32_t v, int64_t, int32_t) override { return v; }
  void EncodeInPlace(uint8_t*, int64_t, int32_t, int32_t) override {}
  TBytes GetFilePassRecord() override { return TBytes(58); }
  // Must agree with the length of GetFilePassRecord, since the holder's total size is expected to
  // be this number.
  int32_t FilePassRecordSize() override { return 58; }

 private:
  int* destroyed_;
};
// OnPassword would still set a password here, so if the holder raised the event without a handler
// the arguments would show it.
class NoHandlerProtection : public FakeProtection {
 public:
  bool HasOnPassword() const override { return false; }
  void OnPassword(TOnPasswordEventArgs& args) override { args.Password = u"never"; }
};
}  // namespace

// Without a protection object the getters answer with empty values and null, and no space is
// counted for a FILEPASS record.
TEST(EncryptionData, WithoutProtection) {
  TEncryptionData d;
  EXPECT_EQ(d.Password(), u"");
  EXPECT_EQ(d.Engine(), nullptr);
  EXPECT_FALSE(d.HasOnPassword());
  EXPECT_EQ(d.OwnerFile(), nullptr);
  EXPECT_EQ(d.TotalSize(), 0);
}

TEST(EncryptionData, PasswordEngineAndWipe) {
  FakeProtection p;
  int destroyed = 0;
  {
    // The inner block makes the holder end before the final count of destroyed engines is checked.
    TEncryptionData d(&p);
    EXPECT_EQ(d.Password(), u"secret");
    EXPECT_TRUE(d.HasOnPassword());
    TOnPasswordEventArgs args(d.OwnerFile());
    // The event only fills in the arguments. The holder takes the new password through
    // SetPassword, which from then on hides the one supplied by the protection object.
    d.DoOnPassword(args);
    d.SetPassword(args.Password);
    EXPECT_EQ(d.Password(), u"asked");
    // The holder owns the engine it is given and sizes the FILEPASS record by it.
    auto engine = std::make_unique<FakeEngine>(&destroyed);
    // Taken before the move, after which the unique_ptr is null and could no longer identify the
    // engine.
    TEncryptionEngine* raw = engine.get();
    d.SetEngine(std::move(engine));
    EXPECT_EQ(d.Engine(), raw);
    EXPECT_EQ(d.TotalSize(), 58);
    // Destroys the engine at once and brings the size back to 0, yet the holder can be given
    // another engine afterwards.
    d.FreeEngine();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(d.Engine(), nullptr);
    EXPECT_EQ(d.TotalSize(), 0);
    d.SetEngine(std::make_unique<FakeEngine>(&destroyed));
    d.WipePassword();
    // After the wipe the password reads as empty and does not fall back to the protection object's
    // own "secret".
    EXPECT_EQ(d.Password(), u"");
  }
  EXPECT_EQ(destroyed, 2);  // the destructor frees the engine it holds
  // Without a handler the event leaves the arguments alone.
  NoHandlerProtection quiet;
  TEncryptionData q(&quiet);
  EXPECT_FALSE(q.HasOnPassword());
  TOnPasswordEventArgs args(q.OwnerFile());
  q.DoOnPassword(args);
  EXPECT_EQ(args.Password, u"");
}
