// Opening a workbook through the grid bridges' password request: how often the request is asked,
// what it is told, and how Cancel and a missing request end the open.
#include "grid_excel/workbook_password.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "grid_excel/grid_import.h"
#include "platform/rtl/abort.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/xls_file.h"

namespace {

const std::u16string kDir = u"" TESS_SOURCE_DIR "/tests/fixtures/encryption/";
const std::u16string kWorkbookPasswordWrong = u"Invalid password to open or create a file.";

// Answers the request from a list (an empty answer with cancel=true is Cancel) and records what it
// was told.
struct TScript {
  struct TAnswer {
    std::u16string Password;
    bool Cancel = false;
  };
  std::vector<TAnswer> Answers;
  std::vector<std::u16string> Messages;
  std::vector<std::u16string> Files;

  grid_excel::TWorkbookPasswordRequest Request() {
    return [this](const std::u16string& file, const std::u16string& message, std::u16string& password) {
      Files.push_back(file);
      Messages.push_back(message);
      const size_t n = Messages.size() - 1;
      if (n >= Answers.size() || Answers[n].Cancel) return false;
      password = Answers[n].Password;
      return true;
    };
  }
};

class WorkbookPasswordRequest : public ::testing::Test {
 protected:
  void TearDown() override {
    grid_excel::SetWorkbookPasswordRequest(nullptr);
    grid_excel::SetWorkbookKeyProgress(nullptr);
  }
};

// The key progress hears every derivation of an open (the default password's, then the one asked) and
// can stop it: the open then ends as a Cancel does, whichever derivation it stopped, with or without a
// password request installed.
TEST_F(WorkbookPasswordRequest, TheKeyProgressIsToldAndItsCancelEndsTheOpen) {
  const std::u16string file = kDir + u"agile_secret.xlsx";
  TScript script;
  script.Answers = {{u"secret"}};
  grid_excel::SetWorkbookPasswordRequest(script.Request());
  std::vector<int64_t> done;
  grid_excel::SetWorkbookKeyProgress([&](const std::u16string& name, int64_t d, int64_t total) {
    EXPECT_EQ(name, file);
    EXPECT_EQ(total, 100000);
    done.push_back(d);
    return true;
  });
  {
    workbook::TXlsFile xls;
    grid_excel::OpenWorkbook(xls, file);
    EXPECT_TRUE(xls.IsOpen());
  }
  EXPECT_EQ(std::count(done.begin(), done.end(), int64_t{100000}), 2);

  for (const int stopAt : {1, 2}) {  // the default password's derivation, then the asked one's
    SCOPED_TRACE(stopAt);
    TScript asked;
    asked.Answers = {{u"secret"}};
    grid_excel::SetWorkbookPasswordRequest(stopAt == 2 ? asked.Request() : nullptr);
    int started = 0;
    grid_excel::SetWorkbookKeyProgress([&](const std::u16string&, int64_t d, int64_t) {
      if (d == 0) ++started;
      return started < stopAt || d < 4096;
    });
    workbook::TXlsFile xls;
    EXPECT_THROW(grid_excel::OpenWorkbook(xls, file), rtl::EAbort);
    EXPECT_FALSE(xls.IsOpen());
    EXPECT_EQ(asked.Messages.size(), stopAt == 2 ? 1u : 0u);
  }
}

TEST_F(WorkbookPasswordRequest, AWrongPasswordIsAskedAgainWithTheEnginesMessage) {
  for (const char16_t* name :
       {u"cryptoapi40.xls", u"rc4md5.xls", u"standard_aes128.xlsx", u"agile_secret.xlsx"}) {
    const std::u16string file = kDir + name;
    SCOPED_TRACE(std::string(file.begin(), file.end()));
    TScript script;
    script.Answers = {{u"wrong"}, {u""}, {u"secret"}};
    grid_excel::SetWorkbookPasswordRequest(script.Request());
    workbook::TXlsFile xls;
    grid_excel::OpenWorkbook(xls, file);
    EXPECT_EQ(script.Messages,
              (std::vector<std::u16string>{u"", kWorkbookPasswordWrong, kWorkbookPasswordWrong}));
    EXPECT_EQ(script.Files, (std::vector<std::u16string>(3, file)));
    EXPECT_EQ(grid_excel::SheetsOf(xls).Names, (std::vector<std::u16string>{u"Data"}));
    // Nothing of the password stays with the file object, and no handler is left behind.
    EXPECT_TRUE(xls.Protection.OpenPassword.empty());
    EXPECT_FALSE(xls.Protection.HasPasswordHandler());
  }
}

TEST_F(WorkbookPasswordRequest, CancelEndsTheOpenSilentlyAndTheOtherRoadsAskToo) {
  TScript script;
  script.Answers = {{u"x"}, {u"", true}};
  grid_excel::SetWorkbookPasswordRequest(script.Request());
  workbook::TXlsFile xls;
  EXPECT_THROW(grid_excel::OpenWorkbook(xls, kDir + u"rc4md5.xls"), rtl::EAbort);
  EXPECT_EQ(script.Messages.size(), 2u);
  EXPECT_FALSE(xls.IsOpen());
  EXPECT_FALSE(xls.Protection.HasPasswordHandler());

  // The sheet-name reader and the grid import go through the same request.
  TScript names;
  names.Answers = {{u"secret"}};
  grid_excel::SetWorkbookPasswordRequest(names.Request());
  EXPECT_EQ(grid_excel::ReadSheetNames(kDir + u"agile_secret.xlsx").Names,
            (std::vector<std::u16string>{u"Data"}));
  EXPECT_EQ(names.Messages.size(), 1u);
  sheetgrid::TSheetGridData grid;
  grid_excel::TSheetGridExcelImport import(&grid);
  TScript cancel;
  grid_excel::SetWorkbookPasswordRequest(cancel.Request());
  EXPECT_THROW(import.Import(kDir + u"cryptoapi40.xls", u""), rtl::EAbort);
  EXPECT_EQ(cancel.Messages.size(), 1u);
}

TEST_F(WorkbookPasswordRequest, WithoutARequestOrWithTheDefaultPasswordNothingIsAsked) {
  workbook::TXlsFile xls;
  try {
    grid_excel::OpenWorkbook(xls, kDir + u"agile_secret.xlsx");
    FAIL() << "opened without a password";
  } catch (const workbook::EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 52);
    EXPECT_EQ(e.Message(), kWorkbookPasswordWrong);
  }
  TScript script;
  grid_excel::SetWorkbookPasswordRequest(script.Request());
  grid_excel::OpenWorkbook(xls, kDir + u"agile_default.xlsx");
  grid_excel::OpenWorkbook(xls, kDir + u"plain.xlsx");
  EXPECT_TRUE(script.Messages.empty());
  // Errors other than a wrong password are the engine's, raised without a question.
  EXPECT_THROW(grid_excel::OpenWorkbook(xls, kDir + u"kinds.txt"), workbook::EVadiDazException);
  EXPECT_TRUE(script.Messages.empty());
}

}  // namespace
