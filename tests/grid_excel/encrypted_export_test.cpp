// A grid written into an encrypted .xls: the workbook is read with its password, asked once, and written
// encrypted again the way it was, with that password; Cancel or a wrong password leave the file as it
// was. Read back by the workbook engine and, decrypted by msoffcrypto-tool, by python3-xlrd.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "grid_excel/grid_export.h"
#include "grid_excel/grid_import.h"
#include "grid_excel/workbook_password.h"
#include "platform/rtl/abort.h"
#include "platform/rtl/files.h"
#include "platform/rtl/unicode.h"
#include "tests/grid_excel/grid_test_support.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "workbook/biff8/encrypted_xls_writer.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/ole2/encryption_engine.h"
#include "workbook/foundations/ole2/xls_encryption.h"
#include "workbook/model/facade/xls_file.h"

namespace grid_excel {
namespace {

using sheetgrid::TSheetGridData;

const std::u16string kWrong = u"Invalid password to open or create a file.";

// Encrypted workbooks made by other programs, with their passwords and FILEPASS methods.
struct TTarget {
  const char* File;  // below tests/fixtures
  const char16_t* Password;
  int32_t Kind;
};
const TTarget kTargets[] = {
    {"/encryption/cryptoapi40.xls", u"secret", 2},
    {"/encryption/rc4md5.xls", u"secret", 1},
    {"/real/msoffcrypto-tool/tests/inputs/rc4cryptoapi_password.xls", u"Password1234_", 2},
    {"/real/msoffcrypto-tool/tests/inputs/xor_password_123456789012345.xls", u"123456789012345", 0},
};

// Answers the password request from a list (nullptr is Cancel) and counts the questions.
struct TAnswers {
  std::vector<const char16_t*> Answers;
  std::vector<std::u16string> Messages;
  TAnswers() = default;
  explicit TAnswers(std::vector<const char16_t*> answers) : Answers(std::move(answers)) {
    SetWorkbookPasswordRequest(
        [this](const std::u16string&, const std::u16string& message, std::u16string& pw) {
          const size_t n = Messages.size();
          Messages.push_back(message);
          if (n >= Answers.size() || !Answers[n]) return false;
          pw = Answers[n];
          return true;
        });
  }
  ~TAnswers() { SetWorkbookPasswordRequest(nullptr); }
};

// Every cell of every sheet as text, sheet by sheet.
std::u16string Cells(workbook::TXlsFile& xls) {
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

std::u16string Opened(const std::string& file, const std::u16string& password) {
  workbook::TXlsFile xls;
  xls.Protection.OpenPassword = password;
  xls.Open(file);
  return Cells(xls);
}

void MakeGrid(TSheetGridData& g) {
  g.SetColumnCount(3);
  g.SetRowCount(3);
  g.SetCells(1, 1, u"hello");
  g.SetCells(2, 2, u"12.5");
}

TEST(EncryptedExport, AGridWrittenIntoAnEncryptedWorkbookIsEncryptedAgainWithItsPassword) {
  TempDir dir("encrypted");
  for (const TTarget& t : kTargets) {
    SCOPED_TRACE(t.File);
    const std::string source = std::string(TESS_FIXTURES_DIR) + t.File;
    const std::string target = (dir.path / "target.xls").string();
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
    const std::u16string before = Opened(source, t.Password);
    TSheetGridData g;
    MakeGrid(g);
    TSheetGridExcelIO io(&g);
    TAnswers answers({t.Password});
    io.XLSExport(rtl::Utf8ToUtf16(target), u"Grid", -1, 1, InsertInSheet_Clear);
    EXPECT_EQ(answers.Messages, std::vector<std::u16string>{u""});

    // Encrypted the way it was, and opened by its password only.
    const std::vector<uint8_t> written = rtl::ReadFileBytes(target);
    ASSERT_TRUE(workbook::IsEncryptedXls(written));
    workbook::TEncryptionData holder;
    holder.SetPassword(t.Password);
    EXPECT_EQ(workbook::DecryptXls(written, holder).Kind, t.Kind);
    const std::u16string after = Opened(target, t.Password);
    EXPECT_EQ(after.substr(0, before.size()), before);  // the workbook's own sheets as they were
    EXPECT_NE(after.find(u"Grid\nhello\t\t\t12.5\t\n"), std::u16string::npos) << rtl::Utf16ToUtf8(after);
    EXPECT_THROW(Opened(target, u""), workbook::EVadiDazXlsAdapterException);

    if (t.Kind == 0) continue;  // msoffcrypto-tool reads the RC4 methods
    if (std::system("/usr/bin/msoffcrypto-tool --help > /dev/null 2>&1") != 0)
      TESS_SKIP_UNLESS_CI("msoffcrypto-tool is not installed");
    const std::string plain = (dir.path / "plain.xls").string();
    int code = -1;
    const std::string said = tess_test::RunAndRead(
        "/usr/bin/msoffcrypto-tool -p " + tess_test::ShellQuote(rtl::Utf16ToUtf8(t.Password)) + " " +
            tess_test::ShellQuote(target) + " " + tess_test::ShellQuote(plain) + " 2>&1",
        &code);
    ASSERT_EQ(code, 0) << said;
    const std::string sheets = tess_test::RunAndRead(
        "/usr/bin/python3 -c 'import sys, xlrd\nb = xlrd.open_workbook(sys.argv[1])\n"
        "s = b.sheet_by_name(\"Grid\")\nprint(b.nsheets, s.cell_value(0, 0), s.cell_value(1, 1))' " +
            tess_test::ShellQuote(plain) + " 2>&1",
        &code);
    EXPECT_EQ(code, 0) << sheets;
    EXPECT_NE(sheets.find(" hello 12.5\n"), std::string::npos) << sheets;
  }
}

// A wrong password is asked again with the engine's message; Cancel ends the export with nothing written.
TEST(EncryptedExport, AWrongPasswordIsAskedAgainAndCancelLeavesTheFileAsItWas) {
  TempDir dir("encrypted_cancel");
  const std::string target = (dir.path / "target.xls").string();
  std::filesystem::copy_file(std::string(TESS_FIXTURES_DIR) + "/encryption/cryptoapi40.xls", target);
  const std::vector<uint8_t> before = rtl::ReadFileBytes(target);
  TSheetGridData g;
  MakeGrid(g);
  TSheetGridExcelIO io(&g);
  {
    TAnswers answers({u"wrong", nullptr});
    EXPECT_THROW(io.XLSExport(rtl::Utf8ToUtf16(target), u"Grid", -1, 1, InsertInSheet_Clear), rtl::EAbort);
    EXPECT_EQ(answers.Messages, (std::vector<std::u16string>{u"", kWrong}));
  }
  EXPECT_EQ(rtl::ReadFileBytes(target), before);
  // Without a request the engine's password error, and nothing written either.
  EXPECT_THROW(io.XLSExport(rtl::Utf8ToUtf16(target), u"Grid", -1, 1, InsertInSheet_Clear),
               workbook::EVadiDazXlsAdapterException);
  EXPECT_EQ(rtl::ReadFileBytes(target), before);
}

// One save that reads the workbook's sheets and then writes it asks once; nothing is kept after it.
TEST(EncryptedExport, OneSaveThatReadsAndWritesTheWorkbookAsksOnce) {
  TempDir dir("encrypted_memo");
  const std::string target = (dir.path / "target.xls").string();
  std::filesystem::copy_file(std::string(TESS_FIXTURES_DIR) + "/encryption/rc4md5.xls", target);
  TSheetGridData g;
  MakeGrid(g);
  TSheetGridExcelIO io(&g);
  TAnswers answers({u"secret", u"secret"});
  {
    const TWorkbookPasswordMemo memo;
    EXPECT_EQ(ReadSheetNames(rtl::Utf8ToUtf16(target)).Names, std::vector<std::u16string>{u"Data"});
    io.XLSExport(rtl::Utf8ToUtf16(target), u"Grid", -1, 1, InsertInSheet_Clear);
    EXPECT_EQ(ReadSheetNames(rtl::Utf8ToUtf16(target)).Names,
              (std::vector<std::u16string>{u"Data", u"Grid"}));
    EXPECT_EQ(answers.Messages.size(), 1u);
  }
  io.XLSExport(rtl::Utf8ToUtf16(target), u"Grid", -1, 1, InsertInSheet_Clear);
  EXPECT_EQ(answers.Messages.size(), 2u);
}

// A workbook encrypted with the default password (protected against writing only) is written without
// a question, encrypted with the default password again.
TEST(EncryptedExport, AWorkbookOnlyProtectedAgainstWritingIsWrittenWithoutAQuestion) {
  TempDir dir("encrypted_default");
  const std::string target = (dir.path / "target.xls").string();
  const std::vector<uint8_t> plain =
      rtl::ReadFileBytes(std::string(TESS_FIXTURES_DIR) + "/encryption/lo_plain.xls");
  const std::unique_ptr<workbook::TStrongEncryption> engine =
      workbook::TStrongEncryption::CreateForWriting(u"");
  rtl::WriteFileAtomic(target, workbook::WriteEncryptedXls(plain, *engine));
  TSheetGridData g;
  MakeGrid(g);
  TSheetGridExcelIO io(&g);
  TAnswers answers;
  SetWorkbookPasswordRequest([&](const std::u16string&, const std::u16string&, std::u16string&) {
    answers.Messages.push_back(u"asked");
    return false;
  });
  io.XLSExport(rtl::Utf8ToUtf16(target), u"Grid", -1, 1, InsertInSheet_Clear);
  EXPECT_TRUE(answers.Messages.empty());
  EXPECT_TRUE(workbook::IsEncryptedXls(rtl::ReadFileBytes(target)));
  EXPECT_NE(Opened(target, u"").find(u"Grid\nhello"), std::u16string::npos);
}

}  // namespace
}  // namespace grid_excel
