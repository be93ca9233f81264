// The workbook model behind a file object: off TXlsFile's interface, reached by the tests through
// TXlsFileInternals.
#include "workbook/model/facade/xls_file_internals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"

namespace workbook {
namespace {

// Whether code outside the file object may call the accessor (false when it is private).
template <class T>
constexpr bool KWorkbookIsPublic = requires(const T& f) {
  // A call to a private member fails substitution here because f depends on T, so the constant
  // turns false instead of stopping the build. The same check written straight against TXlsFile
  // would be a compile error.
  f.Workbook();
};
template <class T>
constexpr bool KGetSheetIsPublic = requires(const T& f) {
  f.GetSheet(1);
};
template <class T>
constexpr bool KGetSheetNameIsPublic = requires(const T& f) {
  f.GetSheetName(1);
};

static_assert(!KWorkbookIsPublic<TXlsFile>, "the program reaches the workbook through the operations");
static_assert(!KGetSheetIsPublic<TXlsFile>, "the program reaches the sheets through the operations");
static_assert(KGetSheetNameIsPublic<TXlsFile>, "the check above tells private from public");

// Runs f and gives the code of the core error it raises, or -1 when it raises nothing. Any other
// type of exception passes through and fails the test.
int32_t CoreErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVadiDazCoreException& e) {
    return e.ErrorCode();
  }
  return -1;
}

TEST(XlsFileInternals, SheetsCountFromOneAsTheInterfaceDoes) {
  TXlsFile xls;
  xls.NewFile(3);
  xls.SetCellValueNumberOnSheet(2, 1, 1, 42);
  TSheet& second = TXlsFileInternals::GetSheet(xls, 2);
  // GetSheet counts from 1 and the workbook's Sheet from 0, so sheet 2 is Sheet(1). Comparing
  // addresses shows that both hand out the same object, and the cell counts of 1 and 0 show that
  // the write went to sheet 2 and not to sheet 1.
  EXPECT_EQ(&second, &TXlsFileInternals::Workbook(xls).Sheet(1));
  EXPECT_EQ(second.Cells.Count(), 1);
  EXPECT_EQ(TXlsFileInternals::GetSheet(xls, 1).Cells.Count(), 0);
}

TEST(XlsFileInternals, WithoutAnOpenFileBothRaiseNoOpenFile) {
  const TXlsFile none;
  EXPECT_EQ(CoreErrorOf([&] { TXlsFileInternals::Workbook(none); }),
            static_cast<int32_t>(TCoreError::NoOpenFile));
  EXPECT_EQ(CoreErrorOf([&] { TXlsFileInternals::GetSheet(none, 1); }),
            static_cast<int32_t>(TCoreError::NoOpenFile));
}

}  // namespace
}  // namespace workbook
