// Encrypted .xls files written with the three methods of FILEPASS: they open here with their password
// and, for the RC4 methods, msoffcrypto-tool decrypts them to the workbook that was encrypted.
#include "workbook/biff8/encrypted_xls_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/files.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "workbook/cells/cell_value.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/ole2/xls_encryption.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

const std::string kPlain = std::string(TESS_FIXTURES_DIR) + "/real/msoffcrypto-tool/tests/inputs/plain.xls";

// Every cell of every sheet as text, sheet by sheet.
std::u16string Cells(TXlsFile& xls) {
  std::u16string out;
  for (int32_t s = 1; s <= xls.SheetCount(); ++s) {
    xls.SetActiveSheet(s);
    out += xls.GetSheetName(s) + u"\n";
    for (int32_t r = 1; r <= xls.GetRowCount(); ++r)
      for (int32_t c = 1; c <= xls.GetColCountOnSheet(s, false); ++c)
        out += xls.GetStringFromCellOnSheet(s, r, c) + u"\t";
    out += u"\n";
  }
  return out;
}

struct TMethod {
  const char* Name;
  std::function<std::unique_ptr<TEncryptionEngine>(const std::u16string&)> Make;
  int32_t FilePassSize;
  bool Oracle;  // msoffcrypto-tool decrypts it
};

const TMethod kMethods[] = {
    {"xor", [](const std::u16string& p) { return TXorEncryption::Create(p); }, 10, false},
    {"rc4", [](const std::u16string& p) { return TStandardEncryption::CreateForWriting(p); }, 58, true},
    {"cryptoapi", [](const std::u16string& p) { return TStrongEncryption::CreateForWriting(p); }, 204, true},
};

TEST(EncryptedXlsWriter, OpensWithItsPasswordOnly) {
  TXlsFile plain;
  plain.Open(kPlain);
  const std::u16string expected = Cells(plain);
  const std::vector<uint8_t> bytes = rtl::ReadFileBytes(kPlain);
  for (const TMethod& m : kMethods) {
    SCOPED_TRACE(m.Name);
    std::unique_ptr<TEncryptionEngine> engine = m.Make(u"Secret1");
    EXPECT_EQ(static_cast<int32_t>(engine->GetFilePassRecord().size()), m.FilePassSize);
    EXPECT_EQ(engine->FilePassRecordSize(), m.FilePassSize);
    const std::vector<uint8_t> encrypted = WriteEncryptedXls(bytes, *engine);
    TXlsFile xls;
    xls.Protection.OpenPassword = u"Secret1";
    xls.OpenBytes(encrypted);
    EXPECT_EQ(Cells(xls), expected);
    TXlsFile wrong;
    wrong.Protection.OpenPassword = u"secret1";
    try {
      wrong.OpenBytes(encrypted);
      ADD_FAILURE() << "opened with a wrong password";
    } catch (const EVadiDazXlsAdapterException& e) {
      EXPECT_EQ(e.ErrorCode(), 52);
    }
  }
}

// A file encrypted with the default password opens without one.
TEST(EncryptedXlsWriter, DefaultPasswordOpensWithoutAsking) {
  const std::vector<uint8_t> bytes = rtl::ReadFileBytes(kPlain);
  for (const TMethod& m : kMethods) {
    SCOPED_TRACE(m.Name);
    std::unique_ptr<TEncryptionEngine> engine = m.Make(u"");
    TXlsFile xls;
    xls.OpenBytes(WriteEncryptedXls(bytes, *engine));
    EXPECT_GE(xls.SheetCount(), 1);
  }
}

// A workbook Excel obfuscated with XOR under a password of 15 characters: the key and verifier made
// for that password are the ones its FILEPASS holds, and with the password the file reads as the
// decrypted copy msoffcrypto-tool made of it.
TEST(EncryptedXlsWriter, XorOfARealFileWithAFifteenCharacterPassword) {
  const std::string dir = std::string(TESS_FIXTURES_DIR) + "/real/msoffcrypto-tool/tests/";
  const std::u16string password = u"123456789012345";
  TXlsFile decrypted;
  decrypted.Open(dir + "outputs/xor_password_123456789012345_plain.xls");
  TXlsFile xls;
  xls.Protection.OpenPassword = password;
  xls.Open(dir + "inputs/xor_password_123456789012345.xls");
  EXPECT_EQ(Cells(xls), Cells(decrypted));
  const std::unique_ptr<TXorEncryption> made = TXorEncryption::Create(password);
  const std::vector<uint8_t> record = made->GetFilePassRecord();
  const std::vector<uint8_t> file = rtl::ReadFileBytes(dir + "inputs/xor_password_123456789012345.xls");
  EXPECT_NE(std::search(file.begin(), file.end(), record.begin(), record.end()), file.end());
}

TEST(EncryptedXlsWriter, MsoffcryptoToolDecryptsWhatIsWritten) {
  if (std::system("/usr/bin/msoffcrypto-tool --help > /dev/null 2>&1") != 0)
    TESS_SKIP_UNLESS_CI("msoffcrypto-tool is not installed");
  TXlsFile plain;
  plain.Open(kPlain);
  const std::u16string expected = Cells(plain);
  const std::vector<uint8_t> bytes = rtl::ReadFileBytes(kPlain);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tess-encrypted-xls";
  std::filesystem::create_directories(dir);
  for (const TMethod& m : kMethods) {
    if (!m.Oracle) continue;
    SCOPED_TRACE(m.Name);
    std::unique_ptr<TEncryptionEngine> engine = m.Make(u"Secret1");
    const std::string in = (dir / (std::string(m.Name) + ".xls")).string();
    const std::string out = (dir / (std::string(m.Name) + "-plain.xls")).string();
    rtl::WriteFileAtomic(in, WriteEncryptedXls(bytes, *engine));
    int code = -1;
    tess_test::RunAndRead("/usr/bin/msoffcrypto-tool -p Secret1 " + tess_test::ShellQuote(in) + " " +
                              tess_test::ShellQuote(out) + " 2>&1",
                          &code);
    ASSERT_EQ(code, 0);
    TXlsFile decrypted;
    decrypted.Open(out);
    EXPECT_EQ(Cells(decrypted), expected);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace workbook
