/*
 * Checks the protection objects without a sheet around them, and then the opening password on real
 * encrypted files. The first tests cover the defaults and the password handler, the ranges with
 * their copies and comparison, and the sheet options read from and written to xlsx attributes. The
 * last one opens each file with a wrong password and then with the right one on the same file
 * object, collecting all trace messages on the way. Its messages are searched once every file is
 * done, after the trace handler has been removed.
 */
#include "workbook/model/protection.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

TEST(Protection, NewObjectDefaults) {
  TProtection p(nullptr);
  EXPECT_EQ(p.EncryptionType, TEncryptionType::Standard);
  EXPECT_EQ(p.EncryptionAlgorithm, TEncryptionAlgorithm::Aes128);
  EXPECT_TRUE(p.GetOpenPassword().empty());
  EXPECT_FALSE(p.HasPasswordHandler());
  TOnPasswordEventArgs args(nullptr);
  // Without a handler the call does nothing and leaves the password as it was. The same arguments
  // are passed again below, so the change comes from the handler alone.
  p.AskPassword(args);
  EXPECT_TRUE(args.Password.empty());
  p.OnPassword = [](TOnPasswordEventArgs& a) { a.Password = u"x"; };
  p.AskPassword(args);
  EXPECT_EQ(args.Password, u"x");
}

// Gives the text of the error, or an empty text if nothing was thrown. The callers search it for a
// parameter name, so a call that wrongly succeeds fails there. The code 171 is checked on the way.
std::u16string ErrorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 171);
    return rtl::Utf8ToUtf16(e.what());
  }
  return u"";
}

TEST(ProtectedRange, SetRangesRefusesEmptyAndUnassigned) {
  TProtectedRange r;
  EXPECT_NE(ErrorText([&] { r.SetRanges({}); }).find(u"\"aRanges\""), std::u16string::npos);
  std::vector<TXlsCellRange> list = {TXlsCellRange::Create(0, 0, 1, 1), TXlsCellRange::Create(2, 2, 3, 3),
                                     TXlsCellRange::CreateNull()};
  // The first two ranges are valid, so the check has to go through the whole list, and the error
  // names the position of the bad one, counted from 0.
  EXPECT_NE(ErrorText([&] { r.SetRanges(list); }).find(u"\"aRanges[2]\""), std::u16string::npos);
}

TEST(ProtectedRange, CopyIsIndependentAndEqualityIsCaseSensitive) {
  TProtectedRange a;
  a.SetRanges({TXlsCellRange::Create(0, 0, 1, 1)});
  a.Name = u"Range";
  a.SetPassword(u"CC1A");
  TProtectedRange b = a.Copy();
  EXPECT_TRUE(a.Equals(b));
  // Replacing the ranges of the copy must not reach the first object, so the two may not share
  // their list.
  b.SetRanges({TXlsCellRange::Create(5, 5, 6, 6)});
  EXPECT_EQ(a.Ranges[0].Top, 0);
  EXPECT_TRUE(a.NotEquals(b));
  // Copied anew because b has other ranges by now; the case of the name is then the sole
  // difference.
  TProtectedRange c = a.Copy();
  c.Name = u"range";
  EXPECT_FALSE(a.Equals(c));
}

TEST(SheetProtectionOptions, XlsxAttributeDefaultsAndWriting) {
  std::map<std::u16string, bool> attrs = {{u"sheet", true}};
  // An absent attribute gives nullopt rather than false. FromXlsx needs that difference, since the
  // select options default to true and the others here to false.
  auto lookup = [&](std::u16string_view n) -> std::optional<bool> {
    auto it = attrs.find(std::u16string(n));
    if (it == attrs.end()) return std::nullopt;
    return it->second;
  };
  TSheetProtectionOptions o = TSheetProtectionOptions::FromXlsx(lookup);
  EXPECT_TRUE(o.Contents);
  EXPECT_FALSE(o.Objects);
  EXPECT_FALSE(o.Scenarios);
  EXPECT_TRUE(o.SelectLockedCells);
  EXPECT_TRUE(o.SelectUnlockedCells);
  EXPECT_FALSE(o.CellFormatting);
  EXPECT_FALSE(o.EditPivotTables);
  auto written = o.ToXlsx();
  // Attributes at their default are left out, so just sheet is written. Once Contents is false,
  // that one goes too.
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].first, u"sheet");
  o.Contents = false;
  EXPECT_TRUE(o.ToXlsx().empty());
}

// An opening password reaches neither an error message nor the error trace, and the file object keeps
// none of it after the open, whether the password was right or wrong.
TEST(OpenPassword, NeverTracedAndWipedAfterTheOpen) {
  std::vector<std::u16string> traced;
  SetErrorTraceHandler(
      [](void* context, const TVadiDazErrorInfo& info) {
        static_cast<std::vector<std::u16string>*>(context)->push_back(info.Message);
      },
      &traced);
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/encryption/";
  for (const char* name : {"rc4md5.xls", "cryptoapi40.xls", "agile_secret.xlsx"}) {
    SCOPED_TRACE(name);
    TXlsFile xls;
    xls.Protection.OpenPassword = u"Wr0ngPassw0rd";
    std::u16string message;
    try {
      xls.Open(dir + name);
    } catch (const EVadiDazException& e) {
      message = e.Message();
    }
    // Makes sure that the wrong password was refused; with an empty message the search below would
    // prove nothing.
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find(u"Wr0ngPassw0rd"), std::u16string::npos);
    EXPECT_TRUE(xls.Protection.OpenPassword.empty());
    // Has to be set again, as the failed open wiped the field. Using the same object also shows
    // that it can still be opened after a failure.
    xls.Protection.OpenPassword = u"secret";
    xls.Open(dir + name);
    EXPECT_TRUE(xls.IsOpen());
    EXPECT_TRUE(xls.Protection.OpenPassword.empty());
  }
  SetErrorTraceHandler(nullptr, nullptr);
  for (const std::u16string& m : traced) {
    EXPECT_EQ(m.find(u"Wr0ngPassw0rd"), std::u16string::npos);
    // One of the file names contains this word as well, so a trace message quoting that name would
    // fail here too.
    EXPECT_EQ(m.find(u"secret"), std::u16string::npos);
  }
}

}  // namespace
}  // namespace workbook
