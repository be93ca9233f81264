// Encrypted workbooks: MD5, the 16-bit password verifier, the .xls engines behind FILEPASS and the
// encrypted package reader, against the fixtures of tests/fixtures/encryption (made by
// make_encrypted.py from the published algorithms and checked there with msoffcrypto-tool).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/byte_reader.h"
#include "tests/workbook/foundations/hex_bytes.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/ole2/crypto.h"
#include "workbook/foundations/ole2/md5_stream.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/ole2/package_encryption.h"
#include "workbook/foundations/ole2/xls_encryption.h"

using namespace workbook;

namespace {

const std::string kDir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/encryption/";

TBytes ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return TBytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

using testing_support::Hex;

using testing_support::ToHex;

using testing_support::Str;

TBytes StreamOf(const TBytes& file, std::u16string_view name) {
  TReadOnlyMemoryStream s(file.data(), file.size());
  std::unique_ptr<TOle2File> ole = TOle2File::CreateOnStream(s);
  ole->SelectStream(name);
  return ole->ReadBytes(ole->GetLength());
}

// A password source that counts the password events and answers with a fixed password.
class TCountingSource : public TEncryptionProtection {
 public:
  TCountingSource(std::u16string open, std::u16string answer, bool handler)
      : open_(std::move(open)), answer_(std::move(answer)), handler_(handler) {}
  std::u16string OpenPassword() const override { return open_; }
  bool HasOnPassword() const override { return handler_; }
  void OnPassword(TOnPasswordEventArgs& args) override {
    ++events;
    args.Password = answer_;
  }
  TExcelFile* OwnerFile() const override { return nullptr; }
  int events = 0;

 private:
  std::u16string open_, answer_;
  bool handler_;
};

TBytes ReadWhole(TStream& s) {
  TBytes out(static_cast<size_t>(s.GetSize()));
  s.SetPosition(0);
  EXPECT_EQ(s.Read(out.data(), static_cast<int64_t>(out.size())), static_cast<int64_t>(out.size()));
  return out;
}

}  // namespace

// RFC 1321's test suite, and lengths around the padding boundary against the platform's MD5.
TEST(Md5Stream, Rfc1321SuiteAndPaddingBoundaries) {
  const std::vector<std::pair<std::string, std::string>> suite = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"}};
  TMd5Stream md5;
  for (const auto& [text, digest] : suite) {
    md5.Write(text.data(), static_cast<int64_t>(text.size()));
    EXPECT_EQ(ToHex(md5.Finish()), digest) << text;  // the stream is ready again after Finish
  }
  auto platform = TEncryptionFactory::GetInstance().CreateHash(THashKind::MD5);
  for (size_t n : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u}) {
    TBytes message(n);
    for (size_t k = 0; k < n; ++k) message[k] = static_cast<uint8_t>(k * 7 + 3);
    md5.Write(message.data(), static_cast<int64_t>(n));
    EXPECT_EQ(md5.Finish(), platform->ComputeHash(message)) << n;
  }
  // One block padded by the caller: the digest of its message.
  TBytes block(64, 0);
  block[0] = 'a';
  block[1] = 'b';
  block[2] = 'c';
  block[3] = 0x80;
  block[56] = 24;
  EXPECT_EQ(ToHex(md5.HashBytes(block)), "900150983cd24fb0d6963f7d28e17f72");
  uint8_t buffer[4];
  EXPECT_EQ(md5.Read(buffer, 4), 0);
}

// The digests the RC4 engine takes (a password, a 9-byte block key, the 336 bytes of the key base) are
// the digest stream's over whole padded blocks, and equal the platform's.
TEST(Md5Stream, DigestsOfTheEngineAreThePlatformsOnes) {
  auto platform = TEncryptionFactory::GetInstance().CreateHash(THashKind::MD5);
  for (size_t n : {0u, 9u, 30u, 55u, 56u, 63u, 64u, 119u, 336u}) {
    TBytes message(n);
    for (size_t k = 0; k < n; ++k) message[k] = static_cast<uint8_t>(k * 13 + 5);
    EXPECT_EQ(Md5Of(message.data(), message.size()), platform->ComputeHash(message)) << n;
  }
}

// The 16-bit verifier equals openpyxl's hash over the fixture table; 16 characters are error 53.
TEST(XlsEncryption, PasswordHash16AgainstOpenpyxlAndItsLimit) {
  std::ifstream table(kDir + "hash16.txt");
  std::string line;
  int rows = 0;
  while (std::getline(table, line)) {
    const size_t tab = line.find('\t');
    std::u16string password;
    // The table is UTF-8; its passwords are Latin-1 at most.
    const std::string utf8 = line.substr(0, tab);
    for (size_t k = 0; k < utf8.size(); ++k) {
      const auto c = static_cast<unsigned char>(utf8[k]);
      if (c < 0x80) {
        password += static_cast<char16_t>(c);
      } else {
        password += static_cast<char16_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++k]) & 0x3F));
      }
    }
    EXPECT_EQ(PasswordHash16(password), std::stoi(line.substr(tab + 1), nullptr, 16)) << utf8;
    ++rows;
  }
  EXPECT_GE(rows, 8);
  const std::u16string fifteen(15, u'x'), sixteen(16, u'x');
  EXPECT_EQ(XlsErrorOf([&] { PasswordHash16(fifteen); }), -1);
  EXPECT_EQ(XlsErrorOf([&] { PasswordHash16(sixteen); }), 53);
  EXPECT_EQ(XlsErrorOf([&] { XorObfuscationKey(sixteen); }), 53);
  EXPECT_EQ(XlsErrorOf([&] { XorObfuscationArray(0, sixteen); }), 53);
}

// XOR decoding picks the array entry (position + record length + k) mod 16, and inverts encoding.
TEST(XlsEncryption, XorIndexRuleAndRoundTrip) {
  std::unique_ptr<TXorEncryption> e = TXorEncryption::Create(u"secret");
  EXPECT_TRUE(e->CheckPassword(u"secret"));
  EXPECT_FALSE(e->CheckPassword(u"Secret"));
  const TBytes zeros(5, 0);
  const TBytes decoded = e->DecodeBytes(zeros, 0x1F0, 0, 5, 5);
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(decoded[k], e->XorArray[5 + k]);
  const TBytes plain = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  EXPECT_EQ(e->DecodeBytes(e->EncodeBytes(plain, 77, 0, 17, 17), 77, 0, 17, 17), plain);
  // Only the asked range is decoded; the rest of the result is zero.
  const TBytes part = e->DecodeBytes(plain, 0, 2, 3, 3);
  EXPECT_EQ(part[0], 0);
  EXPECT_EQ(part[10], 0);
  EXPECT_TRUE(e->DecodeBytes({}, 0, 0, 0, 0).empty());
}

// RC4 with MD5 keys: ten bytes at position 1020 take four bytes of block 0's key stream and six of
// block 1's; the 4-byte record headers between bodies still use up key stream.
TEST(XlsEncryption, Rc4Md5RecordCrossingABlockBoundary) {
  std::ifstream f(kDir + "rc4md5_1020.txt");
  std::string key, value, filepass, plain, encrypted;
  while (f >> key >> value) {
    if (key == "filepass") filepass = value;
    if (key == "plain") plain = value;
    if (key == "encrypted") encrypted = value;
  }
  const TBytes body = Hex(filepass);
  const TFilePassInfo info = ReadFilePass(body.data(), body.size(), false);
  EXPECT_EQ(info.Kind, 1);
  std::unique_ptr<TEncryptionEngine> e = CreateFilePassEngine(info, u"");
  EXPECT_FALSE(e->CheckPassword(u"wrong"));
  EXPECT_FALSE(e->CheckPassword(u""));  // the default password is not this file's
  ASSERT_TRUE(e->CheckPassword(u"secret"));
  EXPECT_EQ(ToHex(e->DecodeBytes(Hex(encrypted), 1020, 0, 10, 10)), plain);
  // The same bytes decoded in two pieces around a skipped header.
  std::unique_ptr<TEncryptionEngine> again = CreateFilePassEngine(info, u"");
  ASSERT_TRUE(again->CheckPassword(u"secret"));
  const TBytes enc = Hex(encrypted);
  const TBytes first = again->DecodeBytes(TBytes(enc.begin(), enc.begin() + 3), 1020, 0, 3, 3);
  const TBytes second = again->DecodeBytes(TBytes(enc.begin() + 7, enc.end()), 1027, 0, 3, 3);
  EXPECT_EQ(ToHex(first) + ToHex(second), plain.substr(0, 6) + plain.substr(14));
}

// FILEPASS bodies: every length checked, unsupported CryptoAPI settings refused, key size 0 is 40 bits.
TEST(XlsEncryption, FilePassBodiesAreChecked) {
  const TBytes xls = ReadAll(kDir + "cryptoapi40.xls");
  const TBytes workbook = StreamOf(xls, u"Workbook");
  // The FILEPASS record follows the globals' BOF.
  const size_t bofSize = static_cast<size_t>(workbook[2] | (workbook[3] << 8));
  const size_t at = 4 + bofSize;
  ASSERT_EQ(workbook[at], 0x2F);
  const size_t size = static_cast<size_t>(workbook[at + 2] | (workbook[at + 3] << 8));
  TBytes body(workbook.begin() + static_cast<std::ptrdiff_t>(at + 4),
              workbook.begin() + static_cast<std::ptrdiff_t>(at + 4 + size));
  EXPECT_EQ(ReadFilePass(body.data(), body.size(), false).KeyBits, 40);
  TBytes zeroBits = body;
  zeroBits[30] = zeroBits[31] = 0;
  std::unique_ptr<TEncryptionEngine> e =
      CreateFilePassEngine(ReadFilePass(zeroBits.data(), size, false), u"");
  EXPECT_TRUE(e->CheckPassword(u"secret"));  // key size 0: a 40-bit key
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
    size_t cut;
    int32_t error;
  };
  const std::vector<Case> cases = {
      {"cut in the header", 0, 1, 20, 4},
      {"cut in the verifier", 0, 1, size - 1, 4},
      {"AES flag", 14, 0x24, size, 54},
      {"not RC4", 22, 0x0E, size, 54},
      {"not SHA-1", 26, 0x03, size, 54},
      {"header size beyond the body", 11, 0x7F, size, 4},
      {"header size below its fields", 10, 8, size, 4},
      {"unknown type", 0, 5, size, 54},
  };
  for (const Case& c : cases) {
    TBytes b = body;
    b[c.offset] = c.value;
    if (c.offset == 10) b[11] = 0;
    b.resize(c.cut);
    EXPECT_EQ(XlsErrorOf([&] { ReadFilePass(b.data(), b.size(), false); }), c.error) << c.what;
  }
  EXPECT_EQ(XlsErrorOf([&] { ReadFilePass(body.data(), 1, false); }), 4);
  EXPECT_EQ(XlsErrorOf([&] { ReadFilePass(nullptr, 0, true); }), 4);
}

// The agile package decrypts to the bytes msoffcrypto-tool gives; the default-password package opens
// without the password event; with a handler, the event comes even when the password is given.
TEST(PackageEncryption, AgilePackagesAndThePasswordFlow) {
  const TBytes file = ReadAll(kDir + "agile_secret.xlsx");
  const TBytes expected = ReadAll(kDir + "agile_secret_decrypted.xlsx");
  {
    TCountingSource source(u"secret", u"", false);
    TEncryptionData data(&source);
    TReadOnlyMemoryStream s(file.data(), file.size());
    ASSERT_TRUE(IsEncryptedPackageFile(s));
    s.SetPosition(0);
    auto reader = OpenEncryptedPackage(s, data);
    EXPECT_EQ(ReadWhole(*reader), expected);
  }
  {
    TCountingSource source(u"secret", u"secret", true);
    TEncryptionData data(&source);
    TReadOnlyMemoryStream s(file.data(), file.size());
    EXPECT_NO_THROW(OpenEncryptedPackage(s, data));
    EXPECT_EQ(source.events, 1);
  }
  {
    const TBytes def = ReadAll(kDir + "agile_default.xlsx");
    TCountingSource source(u"", u"wrong", true);
    TEncryptionData data(&source);
    TReadOnlyMemoryStream s(def.data(), def.size());
    auto reader = OpenEncryptedPackage(s, data);
    EXPECT_EQ(ReadWhole(*reader), ReadAll(kDir + "plain.xlsx"));
    EXPECT_EQ(source.events, 0);
  }
  struct Case {
    std::u16string password;
    int32_t error;
  };
  const std::vector<Case> cases = {
      {u"", 52}, {u"wrong", 52}, {std::u16string(200, u'p'), 52}, {std::u16string(256, u'p'), 53}};
  for (const Case& c : cases) {
    TCountingSource source(c.password, u"", false);
    TEncryptionData data(&source);
    TReadOnlyMemoryStream s(file.data(), file.size());
    EXPECT_EQ(XlsErrorOf([&] { OpenEncryptedPackage(s, data); }), c.error) << c.password.size();
  }
  try {
    TCountingSource source(std::u16string(300, u'p'), u"", false);
    TEncryptionData data(&source);
    TReadOnlyMemoryStream s(file.data(), file.size());
    OpenEncryptedPackage(s, data);
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_NE(e.Message().find(u"less than 256 characters"), std::u16string::npos);
  }
}

// The standard AES-128 package of the fixture script decrypts to plain.xlsx.
TEST(PackageEncryption, StandardAes128Package) {
  const TBytes file = ReadAll(kDir + "standard_aes128.xlsx");
  TCountingSource source(u"secret", u"", false);
  TEncryptionData data(&source);
  TReadOnlyMemoryStream s(file.data(), file.size());
  auto reader = OpenEncryptedPackage(s, data);
  EXPECT_EQ(ReadWhole(*reader), ReadAll(kDir + "plain.xlsx"));
  // Reads across a segment boundary, at the end, and seeks past it.
  const TBytes plain = ReadAll(kDir + "plain.xlsx");
  TBytes piece(100);
  reader->SetPosition(4086);
  EXPECT_EQ(reader->Read(piece.data(), 100), 100);
  EXPECT_EQ(piece, TBytes(plain.begin() + 4086, plain.begin() + 4186));
  reader->SetPosition(reader->GetSize());
  EXPECT_EQ(reader->Read(piece.data(), 100), 0);
  try {
    reader->SetPosition(reader->GetSize() + 1);
    ADD_FAILURE() << "seek past the end";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("with 1 bytes left"), std::string::npos) << e.what();
  }
  EXPECT_EQ(XlsErrorOf([&] { reader->Write(piece.data(), 1); }), 0);
}

// Descriptors a hostile file could hold: bounded spin counts, exact names, sizes within the streams.
TEST(PackageEncryption, HostileDescriptorsFailClearly) {
  const TBytes file = ReadAll(kDir + "agile_secret.xlsx");
  const TBytes info = StreamOf(file, u"EncryptionInfo");
  const std::string xml(info.begin(), info.end());
  struct Case {
    std::string from, to;
    int32_t error;
  };
  const std::vector<Case> cases = {
      {"spinCount=\"100000\"", "spinCount=\"10000001\"", 54},
      {"spinCount=\"100000\"", "spinCount=\"100001\"", 54},
      {"hashSize=\"64\"", "hashSize=\"0\"", 54},
      {"hashSize=\"64\"", "hashSize=\"20\"", 54},
      {"spinCount=\"100000\" saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\"",
       "spinCount=\"100000\" saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"0\"", 54},
      {"saltSize=\"16\"", "saltSize=\"0\"", 54},
      {"spinCount=\"100000\"", "spinCount=\"-1\"", 54},
      {"spinCount=\"100000\"", "spinCount=\"99999999999999999\"", 54},
      {"spinCount=\"100000\"", "spinCount=\"\"", 54},
      {"hashAlgorithm=\"SHA512\"", "hashAlgorithm=\"SHA384\"", 54},
      {"hashAlgorithm=\"SHA512\"", "hashAlgorithm=\"sha1\"", 54},
      {"keyBits=\"256\"", "keyBits=\"100\"", 54},
      {"blockSize=\"16\"", "blockSize=\"8\"", 54},
      {"ChainingModeCBC", "ChainingModeECB", 54},
      {"saltSize=\"16\"", "saltSize=\"15\"", 54},
  };
  for (const Case& c : cases) {
    std::string changed = xml;
    changed.replace(changed.find(c.from), c.from.size(), c.to);
    EXPECT_EQ(XlsErrorOf([&] { ReadEncryptionInfo(Str(changed)); }), c.error) << c.to;
  }
  EXPECT_NO_THROW(ReadEncryptionInfo(info));
  // Versions and the standard header.
  const TBytes standard = StreamOf(ReadAll(kDir + "standard_aes128.xlsx"), u"EncryptionInfo");
  struct Patch {
    size_t offset;
    std::vector<uint8_t> bytes;
    int32_t error;
  };
  const std::vector<Patch> patches = {
      {0, {2, 0}, 54},
      {4, {0x10, 0, 0, 0}, 54},
      {20, {0x01, 0x68, 0, 0}, 65},
      {8, {0xFF, 0xFF, 0, 0}, 4},
      {8, {4, 0, 0, 0}, 4},
      {28, {0x40, 0, 0, 0}, 54},
  };
  for (const Patch& p : patches) {
    TBytes b = standard;
    std::copy(p.bytes.begin(), p.bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(p.offset));
    EXPECT_EQ(XlsErrorOf([&] { ReadEncryptionInfo(b); }), p.error) << p.offset;
  }
  // The standard verifier hash is a whole SHA-1 value: any other size would cut the check short.
  const size_t verifier = 12 + rtl::LoadLE<uint32_t>(standard.data() + 8);
  for (const uint32_t size : {0u, 1u, 16u, 19u, 21u, 32u}) {
    TBytes b = standard;
    for (int i = 0; i < 4; ++i)
      b[verifier + 36 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
    EXPECT_EQ(XlsErrorOf([&] { ReadEncryptionInfo(b); }), 54) << size;
  }
  EXPECT_EQ(XlsErrorOf([&] { ReadEncryptionInfo(TBytes(standard.begin(), standard.begin() + 60)); }), 4);
  EXPECT_EQ(XlsErrorOf([&] { ReadEncryptionInfo(TBytes(5, 0)); }), 4);
  // An element out of order is the XML reader's error.
  std::string wrongOrder = xml;
  wrongOrder.replace(wrongOrder.find("<dataIntegrity"), 14, "<dataIntegrityX");
  EXPECT_THROW(ReadEncryptionInfo(Str(wrongOrder)), std::exception);
}

// An element of the descriptor is known by its namespace too: moved to another namespace, or the
// password key to the descriptor's own, it is no element the descriptor holds.
TEST(PackageEncryption, DescriptorElementsOfAnotherNamespaceAreRefused) {
  const TBytes info = StreamOf(ReadAll(kDir + "agile_secret.xlsx"), u"EncryptionInfo");
  const std::string xml(info.begin(), info.end());
  const std::string q = " xmlns:q=\"urn:x\"";
  const struct {
    std::string From, To;
  } cases[] = {
      {"<keyData ", "<q:keyData" + q + " "},
      {"<dataIntegrity ", "<q:dataIntegrity" + q + " "},
      {"<p:encryptedKey ", "<encryptedKey "},
      {"<p:encryptedKey ", "<q:encryptedKey" + q + " "},
  };
  for (const auto& c : cases) {
    std::string changed = xml;
    changed.replace(changed.find(c.From), c.From.size(), c.To);
    EXPECT_THROW(ReadEncryptionInfo(Str(changed)), std::exception) << c.To;
  }
  // The descriptor's namespace under a prefix of its own is its namespace.
  std::string prefixed = xml;
  for (const char* name : {"encryption", "keyData", "dataIntegrity", "keyEncryptors", "keyEncryptor"}) {
    for (const std::string open : {"<", "</"}) {
      const std::string from = open + name, to = open + "e:" + name;
      for (size_t at = prefixed.find(from); at != std::string::npos; at = prefixed.find(from, at + to.size()))
        if (prefixed[at + from.size()] == ' ' || prefixed[at + from.size()] == '>' ||
            prefixed[at + from.size()] == '/')
          prefixed.replace(at, from.size(), to);
    }
  }
  prefixed.replace(prefixed.find(" xmlns=\""), 8, " xmlns:e=\"");
  EXPECT_NO_THROW(ReadEncryptionInfo(Str(prefixed)));
}

// A spin count above the cap is refused with the counts said, before any password is tried.
TEST(PackageEncryption, ASpinCountAboveTheCapIsRefusedWithItsCount) {
  const TBytes file = ReadAll(kDir + "agile_secret.xlsx");
  const TBytes info = StreamOf(file, u"EncryptionInfo");
  std::string xml(info.begin(), info.end());
  xml.replace(xml.find("spinCount=\"100000\""), 19, "spinCount=\"10000000\"");
  try {
    ReadEncryptionInfo(Str(xml));
    ADD_FAILURE() << "a spin count of ten million was accepted";
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 54);
    EXPECT_NE(e.Message().find(u"10000000 hash rounds"), std::u16string::npos);
    EXPECT_NE(e.Message().find(u"at most 100000"), std::u16string::npos);
  }
}

// The key derivation tells its progress on the opening thread: from 0 to the whole spin, in order; an
// answer of false stops it, and the open fails as for a wrong password, without further rounds.
TEST(PackageEncryption, KeyDerivationReportsItsProgressAndCanBeStopped) {
  struct Case {
    const char* file;
    int64_t spin;
  };
  for (const Case& c : {Case{"agile_secret.xlsx", 100000}, Case{"standard_aes128.xlsx", 50000}}) {
    SCOPED_TRACE(c.file);
    const TBytes file = ReadAll(kDir + c.file);
    std::vector<int64_t> done;
    {
      const TKeyDerivationWatch watch([&](int64_t d, int64_t total) {
        EXPECT_EQ(total, c.spin);
        done.push_back(d);
        return true;
      });
      TCountingSource source(u"secret", u"", false);
      TEncryptionData data(&source);
      TReadOnlyMemoryStream s(file.data(), file.size());
      EXPECT_NO_THROW(OpenEncryptedPackage(s, data));
    }
    // Two derivations (the default password first, then "secret"), each from 0 to the whole spin.
    ASSERT_GE(done.size(), 4u);
    EXPECT_EQ(done.front(), 0);
    EXPECT_EQ(done.back(), c.spin);
    EXPECT_EQ(std::count(done.begin(), done.end(), 0), 2);
    EXPECT_EQ(std::count(done.begin(), done.end(), c.spin), 2);
    int calls = 0;
    {
      const TKeyDerivationWatch watch([&](int64_t d, int64_t) {
        ++calls;
        return d < 10000;
      });
      TCountingSource source(u"secret", u"", false);
      TEncryptionData data(&source);
      TReadOnlyMemoryStream s(file.data(), file.size());
      EXPECT_EQ(XlsErrorOf([&] { OpenEncryptedPackage(s, data); }), 52);
    }
    EXPECT_LE(calls, 10);
    // The watch is gone: nothing is told any more.
    TCountingSource source(u"secret", u"", false);
    TEncryptionData data(&source);
    TReadOnlyMemoryStream s(file.data(), file.size());
    const size_t before = done.size();
    EXPECT_NO_THROW(OpenEncryptedPackage(s, data));
    EXPECT_EQ(done.size(), before);
  }
}

// A stored package size beyond the stream is error 4; bytes past the size are never returned.
TEST(PackageEncryption, PackageSizeIsCheckedAgainstTheStream) {
  const TBytes file = ReadAll(kDir + "standard_aes128.xlsx");
  TBytes package = StreamOf(file, u"EncryptedPackage");
  auto key = [] {
    auto k = std::make_unique<TStandardEncryptionKey>(TBytes(16, 0), 16);
    k->Key = TBytes(16, 1);
    k->IV = TBytes(16, 0);
    return k;
  };
  TBytes huge = package;
  huge[5] = 1;  // beyond 4 GiB: the high half counts
  EXPECT_EQ(XlsErrorOf([&] { TXlsxCryptoStreamReader(huge, key(), TAesCipherSettings::InitStandard(0)); }),
            4);
  TBytes over = package;
  const uint64_t size = package.size() - 8 + 1;
  for (int k = 0; k < 8; ++k) over[static_cast<size_t>(k)] = static_cast<uint8_t>(size >> (8 * k));
  EXPECT_EQ(XlsErrorOf([&] { TXlsxCryptoStreamReader(over, key(), TAesCipherSettings::InitStandard(0)); }),
            4);
  EXPECT_EQ(
      XlsErrorOf([&] { TXlsxCryptoStreamReader(TBytes(7, 0), key(), TAesCipherSettings::InitStandard(0)); }),
      4);
  TBytes small = package;
  for (int k = 0; k < 8; ++k) small[static_cast<size_t>(k)] = k == 0 ? 10 : 0;
  TXlsxCryptoStreamReader r(small, key(), TAesCipherSettings::InitStandard(0));
  TBytes out(100);
  EXPECT_EQ(r.Read(out.data(), 100), 10);
}

// A damaged agile package opens, and the error trace says it is damaged (never naming the password).
TEST(PackageEncryption, DataIntegrityMismatchIsTraced) {
  TBytes file = ReadAll(kDir + "agile_secret.xlsx");
  // The fixture writer puts EncryptedPackage right after the 4096-byte descriptor: sector 8.
  file[512 + 8 * 512 + 100] ^= 0x55;
  std::vector<std::u16string> messages;
  SetErrorTraceHandler([&](void*, const TVadiDazErrorInfo& info) { messages.push_back(info.Message); },
                       nullptr);
  TCountingSource source(u"secret", u"", false);
  TEncryptionData data(&source);
  TReadOnlyMemoryStream s(file.data(), file.size());
  EXPECT_NO_THROW(OpenEncryptedPackage(s, data));
  SetErrorTraceHandler(nullptr, nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(u"damaged"), std::u16string::npos);
  EXPECT_EQ(messages[0].find(u"secret"), std::u16string::npos);
  // The intact package traces nothing.
  messages.clear();
  SetErrorTraceHandler([&](void*, const TVadiDazErrorInfo& info) { messages.push_back(info.Message); },
                       nullptr);
  const TBytes intact = ReadAll(kDir + "agile_secret.xlsx");
  TReadOnlyMemoryStream s2(intact.data(), intact.size());
  TEncryptionData data2(&source);
  OpenEncryptedPackage(s2, data2);
  SetErrorTraceHandler(nullptr, nullptr);
  EXPECT_TRUE(messages.empty());
}

// The default password is a setting: another value opens files encrypted with that one instead.
TEST(PackageEncryption, DefaultPasswordIsASetting) {
  EXPECT_EQ(DefaultOpenPassword(), u"VelvetSweatshop");
  const TBytes file = ReadAll(kDir + "agile_secret.xlsx");
  SetDefaultOpenPassword(u"secret");
  TEncryptionData data;
  TReadOnlyMemoryStream s(file.data(), file.size());
  EXPECT_NO_THROW(OpenEncryptedPackage(s, data));
  SetDefaultOpenPassword(u"VelvetSweatshop");
  TEncryptionData none;
  TReadOnlyMemoryStream s2(file.data(), file.size());
  EXPECT_EQ(XlsErrorOf([&] { OpenEncryptedPackage(s2, none); }), 52);
}
