// User-defined functions (registries, lookup order, argument routines), workspaces with the folder
// handler for linked files, the calculation-state stack, the unsupported-formula list, range
// statistics, what-if tables and the calculation entry points.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/model/facade/workspace.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

// Fixtures are found from the source directory the build defines, so the tests do not depend on
// the directory they are run from.
std::string UdfWorkspaceFixture(const char* folder, const char* name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/" + folder + "/" + name;
}

// Answers a fixed number, so a test can tell which registration was found.
class TFixed : public TUserDefinedFunction {
 public:
  TFixed(std::u16string name, std::u16string internalName, double value)
      : TUserDefinedFunction(std::move(name), std::move(internalName)), value_(value) {}
  void Evaluate(TFormulaValue& result, const TUdfEventArgs&, const std::vector<TFormulaValue>&) override {
    result = TFormulaValue::FromNumber(value_);
  }

 private:
  double value_;
};

std::unique_ptr<TUserDefinedFunction> Fixed(const char16_t* name, const char16_t* internalName,
                                            double value) {
  return std::make_unique<TFixed>(name, internalName, value);
}

TEST(CustomFormulaList, FindsUnderTheRightKeyOnly) {
  TCustomFormulaList list;
  // This entry has two different names, so a lookup under the wrong one must fail. The entry after
  // it uses one name for both and is found either way.
  list.Add(std::make_shared<TUserDefinedFunctionContainer>(
      1, Fixed(u"NETWORKDAYS.INTL", u"_xlfn.NETWORKDAYS.INTL", 1)));
  list.Add(std::make_shared<TUserDefinedFunctionContainer>(2, Fixed(u"Twice", u"Twice", 2)));
  struct Case {
    const char16_t* Key;
    bool ByName, Found;
  };
  // Both lookups ignore case, but neither falls back to the other: the prefixed key is unknown by
  // name, and the bare key is unknown by internal name.
  const Case cases[] = {
      {u"networkdays.intl", true, true},
      {u"_XLFN.networkdays.INTL", false, true},
      {u"_xlfn.NETWORKDAYS.INTL", true, false},
      {u"NETWORKDAYS.INTL", false, false},
      {u"TWICE", true, true},
      {u"twice", false, true},
  };
  for (const Case& c : cases) {
    const TUdfContainerRef f = c.ByName ? list.FindByName(c.Key) : list.FindByInternalName(c.Key);
    EXPECT_EQ(f != nullptr, c.Found) << rtl::Utf16ToUtf8(c.Key) << " by name " << c.ByName;
  }
  // TWICE equals the registered Twice once case is ignored, so Add throws, and the different
  // number 3 does not make it a new entry.
  EXPECT_THROW(list.Add(std::make_shared<TUserDefinedFunctionContainer>(3, Fixed(u"TWICE", u"TWICE", 3))),
               EDuplicateKeyException);
  // Removing by the internal name takes both entries.
  EXPECT_TRUE(list.Remove(u"_xlfn.networkdays.intl"));
  EXPECT_EQ(list.FindByName(u"NETWORKDAYS.INTL"), nullptr);
  EXPECT_EQ(list.FindByInternalName(u"_xlfn.NETWORKDAYS.INTL"), nullptr);
  EXPECT_FALSE(list.Remove(u"_xlfn.NETWORKDAYS.INTL"));
  // Only Twice is left, which also shows that the rejected duplicate left nothing behind in the
  // list.
  EXPECT_EQ(list.Count(), 1);
}

TEST(UserDefinedFunctions, TheFileWinsOverTheGlobalList) {
  TXlsFile xls;
  xls.Open(UdfWorkspaceFixture("biff8", "names.xls"));
  // A global registration is visible to other file objects, so it has to be removed again before
  // the test ends or later tests would find it.
  xls.AddUserDefinedFunction(TUserDefinedFunctionScope::Global, 10, Fixed(u"Rate2", u"Rate2", 10));
  xls.AddUserDefinedFunction(TUserDefinedFunctionScope::Local, 11, Fixed(u"Rate2", u"Rate2", 11));
  TUserDefinedFunctionLocation location = 0;
  // The location is the number given at registration. Getting 11 instead of 10 shows that the
  // local entry hides the global one of the same name.
  EXPECT_TRUE(xls.GetUserDefinedFunctionLocation(u"RATE2", location));
  EXPECT_EQ(location, 11);
  const TUdfEventArgs call(&xls, 1, 1, 1);
  EXPECT_EQ(xls.CallUserDefinedFunction(u"rate2", {}, call).AsNumber(), 11);
  // Another file sees only the global one.
  TXlsFile other;
  EXPECT_EQ(other.CallUserDefinedFunction(u"Rate2", {}, call).AsNumber(), 10);
  // The first argument picks the list: 1 is the local one here and 0 the global one. With 2 the
  // call returns false and removes nothing, since the local entry can still be removed on the next
  // line.
  EXPECT_FALSE(xls.RemoveUserDefinedFunction(2, u"Rate2"));
  EXPECT_TRUE(xls.RemoveUserDefinedFunction(1, u"Rate2"));
  EXPECT_EQ(xls.CallUserDefinedFunction(u"rate2", {}, call).AsNumber(), 10);
  EXPECT_TRUE(xls.RemoveUserDefinedFunction(0, u"Rate2"));
  // With both entries gone the call does not throw; it returns an error value, code 29.
  EXPECT_EQ(xls.CallUserDefinedFunction(u"Rate2", {}, call).AsError(), 29);
  // A failed lookup also writes to the output: location goes back to 0 instead of keeping the 11
  // from the earlier call.
  EXPECT_FALSE(xls.GetUserDefinedFunctionLocation(u"Rate2", location));
  EXPECT_EQ(location, 0);
  // Names that differ: by name only under the name.
  xls.AddUserDefinedFunction(TUserDefinedFunctionScope::Local, 1, Fixed(u"Shown", u"_stored", 1));
  EXPECT_NE(xls.FindUserDefinedFunctionByName(u"SHOWN"), nullptr);
  EXPECT_EQ(xls.FindUserDefinedFunctionByName(u"_stored"), nullptr);
  EXPECT_NE(xls.FindUserDefinedFunction(u"_STORED"), nullptr);
  xls.ClearUserDefinedFunctions(TUserDefinedFunctionScope::Local);
  EXPECT_EQ(xls.FindUserDefinedFunction(u"_stored"), nullptr);
}

// A formula calling a user-defined function reads with the name the function is registered under with
// this file object, found by the name the file stores; without a registration the stored name stays.
TEST(UserDefinedFunctions, FormulaTextsShowTheRegisteredName) {
  TXlsFile xls;
  xls.NewFile(1);
  TXlsNamedRange stored;
  // The workbook gets a defined name _stored, so the formula has a name to refer to while no
  // function is registered.
  stored.Name = u"_stored";
  stored.RangeFormula = u"=1";
  xls.AddNamedRange(stored);
  xls.SetCellValue(
      1, 1,
      TCellValue::FromFormula(TFormula::Create(u"=_stored(1)+2", {}, TFormulaSpan::CreateSingleCell())));
  // The cell is read again on each call and never rewritten, so a changed text can only come from
  // a change in the registrations.
  auto text = [&xls] {
    int32_t xf = -1;
    return rtl::Utf16ToUtf8(xls.GetCellValueWithXF(1, 1, xf).AsFormula().Text);
  };
  EXPECT_EQ(text(), "=_stored(1)+2");
  // The stored name matches the internal name _stored, and the text then shows the other name,
  // Shown. The argument and the +2 stay as they were.
  xls.AddUserDefinedFunction(TUserDefinedFunctionScope::Local, 1, Fixed(u"Shown", u"_stored", 1));
  EXPECT_EQ(text(), "=Shown(1)+2");
  xls.ClearUserDefinedFunctions(TUserDefinedFunctionScope::Local);
  EXPECT_EQ(text(), "=_stored(1)+2");
}

// A copy sharing the workbook reads the functions of the file object that opened it, and keeps
// reading once that object is gone.
TEST(UserDefinedFunctions, ACopySharingTheWorkbookOutlivesItsOriginal) {
  // Declared outside the inner block so that the copy lives longer than the file object it was
  // made from. The lambda captures this pointer by reference and may be called only once the copy
  // has been assigned.
  std::unique_ptr<TXlsFile> shared;
  auto text = [&shared] {
    int32_t xf = -1;
    return rtl::Utf16ToUtf8(shared->GetCellValueWithXF(1, 1, xf).AsFormula().Text);
  };
  {
    TXlsFile xls;
    xls.NewFile(1);
    TXlsNamedRange stored;
    stored.Name = u"_stored";
    stored.RangeFormula = u"=1";
    xls.AddNamedRange(stored);
    xls.SetCellValue(
        1, 1,
        TCellValue::FromFormula(TFormula::Create(u"=_stored(1)", {}, TFormulaSpan::CreateSingleCell())));
    xls.AddUserDefinedFunction(TUserDefinedFunctionScope::Local, 1, Fixed(u"Shown", u"_stored", 1));
    // Nothing is registered with the copy itself, so Shown in its text comes from the original's
    // list.
    shared = xls.CloneSharingData();
    EXPECT_EQ(text(), "=Shown(1)");
  }
  // The original and its registrations are destroyed by now. The copy must notice that and fall
  // back to the stored name instead of reaching for the dead object.
  EXPECT_EQ(text(), "=_stored(1)");
}

// Keeps the values in the order they arrive instead of adding them up, so a test can check the
// order and see what an empty cell contributes.
class TSum : public IUserDefinedFunctionAggregator {
 public:
  bool AddValue(double value) override {
    Values.push_back(value);
    return true;
  }
  std::vector<double> Values;
};

TEST(UserDefinedFunctions, ArgumentRoutines) {
  int32_t error = 0;
  const std::vector<TFormulaValue> two = {TFormulaValue::FromNumber(1), TFormulaValue::FromNumber(2)};
  // Two arguments where three are expected give error 15. A count of -1 accepts any number of
  // arguments, and success sets the error to 42, so the return value, not a zero error, tells
  // success.
  EXPECT_FALSE(TUserDefinedFunction::CheckParameters(two, 3, error));
  EXPECT_EQ(error, 15);
  EXPECT_TRUE(TUserDefinedFunction::CheckParameters(two, -1, error));
  EXPECT_EQ(error, 42);
  // The count is right here, but an argument that is itself an error fails the check and passes on
  // its own code, 7.
  EXPECT_FALSE(TUserDefinedFunction::CheckParameters({TFormulaValue::FromError(7)}, 1, error));
  EXPECT_EQ(error, 7);

  double date = 1;
  EXPECT_FALSE(TUserDefinedFunction::TryGetDate(nullptr, TFormulaValue::FromNumber(-1), false, date, error));
  EXPECT_EQ(error, 15);
  // With true as the third argument the time of day is dropped: 45000.7 becomes 45000.
  EXPECT_TRUE(
      TUserDefinedFunction::TryGetDate(nullptr, TFormulaValue::FromNumber(45000.7), true, date, error));
  EXPECT_EQ(date, 45000);
  // A value a rounding error below a whole day counts as that day. Plain truncation would give
  // 44999 here, one day early.
  EXPECT_TRUE(TUserDefinedFunction::TryGetDate(nullptr, TFormulaValue::FromNumber(44999.99999999999), true,
                                               date, error));
  EXPECT_EQ(date, 45000);
  std::u16string text;
  EXPECT_FALSE(TUserDefinedFunction::TryGetString(nullptr, TFormulaValue::FromError(29), text, error));
  EXPECT_EQ(error, 29);
  TFormulaValueArray2 array;
  // A single number is not accepted as an array, yet the output still ends up with one element, so
  // callers must go by the return value and not by the size.
  EXPECT_FALSE(TUserDefinedFunction::TryGetArray(nullptr, TFormulaValue::FromNumber(1), array, error));
  EXPECT_EQ(array.size(), 1u);
  EXPECT_EQ(error, 15);

  // A reference over cells holding 1, nothing and 2; a text cell ends the walk with #VALUE!.
  TXlsFile xls;
  xls.Open(UdfWorkspaceFixture("biff8", "names.xls"));
  // Rows 30 and 32 are filled and row 31 is left alone, which gives the range an empty cell in the
  // middle.
  xls.SetCellValueNumberOnSheet(2, 30, 1, 1);
  xls.SetCellValueNumberOnSheet(2, 32, 1, 2);
  const TFormulaValue range =
      TFormulaValue::FromSingle(TSingleFormulaValue::FromRange3D(TXls3DRange::Create(2, 2, 30, 1, 32, 1)));
  TSum sum;
  // With 0 and -1 both arguments are visited. The empty cell counts as 0, so the range gives 1, 0,
  // 2 and the plain number adds 5.
  EXPECT_TRUE(
      TUserDefinedFunction::ForEachNumber(&xls, {range, TFormulaValue::FromNumber(5)}, 0, -1, sum, error));
  EXPECT_EQ(sum.Values, (std::vector<double>{1, 0, 2, 5}));
  EXPECT_EQ(error, 42);
  xls.SetCellValueStringOnSheet(2, 31, 1, u"x");
  EXPECT_FALSE(TUserDefinedFunction::ForEachNumber(&xls, {range}, 0, -1, sum, error));
  EXPECT_EQ(error, 15);
  double number = 0;
  const TFormulaValue one =
      TFormulaValue::FromSingle(TSingleFormulaValue::FromRange3D(TXls3DRange::Create(2, 2, 32, 1, 32, 1)));
  // A reference to one cell is replaced by that cell's value, 2. The three-cell range below cannot
  // become a single value and gives error 15.
  EXPECT_TRUE(TUserDefinedFunction::TryGetDouble(&xls, one, number, error));
  EXPECT_EQ(number, 2);
  EXPECT_EQ(TUserDefinedFunction::ResolveReference(&xls, range).AsError(), 15);
}

TEST(Workspace, AFileIsAddedOnce) {
  TXlsFile a, b;
  // Declared after the files, so it is destroyed first, while the files it points to still exist.
  TWorkspace workspace;
  workspace.Add(u"a.xls", a);
  EXPECT_EQ(a.GetWorkspace(), &workspace);
  // Error 148 covers both clashes: a name already taken and a file already added under another
  // name. The refused b stays free and can be added below.
  EXPECT_EQ(CoreErrorOf([&] { workspace.Add(u"a.xls", b); }), 148);
  EXPECT_EQ(CoreErrorOf([&] { workspace.Add(u"again.xls", a); }), 148);
  workspace.Add(u"b.xls", b);
  EXPECT_EQ(workspace.GetFile(u"b.xls"), &b);
  EXPECT_EQ(workspace.GetFile(u"c.xls"), nullptr);
  // A link with a full path is matched by its file name alone, so the directory in front of b.xls
  // does not matter.
  EXPECT_EQ(a.GetLinkedWorkbook(u"C:\\dir\\b.xls"), &b);
}

TEST(Workspace, LinkedFilesOpenOnlyInsideTheHandlersFolder) {
  TFolderLinkedFileLoader loader(std::string(TESS_SOURCE_DIR) + "/tests/fixtures");
  struct Case {
    const char16_t* Name;
    const char* Resolved;  // below the folder; empty: refused
  };
  // Both kinds of slash are accepted and a leading ./ is dropped. Absolute, network and drive
  // paths are refused, and so is a path that climbs with .. even if it would lead back into the
  // folder, as ../fixtures/biff8/names.xls does.
  const Case cases[] = {
      {u"biff8/names.xls", "biff8/names.xls"},
      {u"biff8\\names.xls", "biff8/names.xls"},
      {u"./biff8/names.xls", "biff8/names.xls"},
      {u"/etc/passwd", ""},
      {u"\\\\server\\share\\x.xls", ""},
      {u"C:\\dir\\x.xls", ""},
      {u"../fixtures/biff8/names.xls", ""},
      {u"biff8/../../CMakeLists.txt", ""},
      {u"", ""},
  };
  for (const Case& c : cases) {
    const std::string path = loader.ResolvePath(c.Name);
    const std::string expected =
        *c.Resolved ? std::string(TESS_SOURCE_DIR) + "/tests/fixtures/" + c.Resolved : std::string();
    EXPECT_EQ(path, expected) << rtl::Utf16ToUtf8(c.Name);
  }
  TXlsFile xls;
  TWorkspace workspace;
  // std::ref makes the workspace call this very loader and not a copy, so OpenedCount below
  // reflects the calls. The loader must therefore outlive the workspace.
  workspace.OnLoadLinkedFile = std::ref(loader);
  workspace.Add(u"main", xls);
  // The name is not in the workspace yet, so the handler opens the file, which is then kept under
  // the name asked for.
  TXlsFile* linked = xls.GetLinkedWorkbook(u"biff8/names.xls");
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->GetNamedRangeCount(), 5);
  EXPECT_EQ(workspace.GetFile(u"biff8/names.xls"), linked);
  // A refused name gives a null pointer and opens nothing, so the count below stays at 1.
  EXPECT_EQ(xls.GetLinkedWorkbook(u"../biff8/names.xls"), nullptr);
  EXPECT_EQ(loader.OpenedCount(), 1);
}

TEST(Calculation, StateStackGrowsAndPeeksEmpty) {
  TCalcStateStack stack;
  // Looking at an empty stack gives a null state and 0, while popping it throws.
  EXPECT_EQ(stack.Top().State, nullptr);
  EXPECT_EQ(stack.Top().Stack, 0);
  EXPECT_THROW(stack.Pop(), EArgumentOutOfRangeException);
  std::vector<size_t> capacities;
  // 1100 pushes go past 1024, where growth changes: the capacity doubles from 4 up to 1024 and
  // then grows by 1000 to 2024.
  for (int32_t i = 0; i < 1100; ++i) {
    stack.Push({nullptr, static_cast<uint8_t>(i & 0xFF)});
    if (capacities.empty() || capacities.back() != stack.Capacity()) capacities.push_back(stack.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<size_t>{4, 8, 16, 32, 64, 128, 256, 512, 1024, 2024}));
  // The last push had i = 1099, and its low byte is 1099 - 1024 = 75.
  EXPECT_EQ(stack.Pop().Stack, (1099 & 0xFF));
  TXlsFile xls;
  xls.PushCalcState(nullptr, 3);
  EXPECT_EQ(xls.GetCalcState().Stack, 3);
  xls.PopCalcState();
  EXPECT_EQ(xls.GetCalcState().Stack, 0);
  EXPECT_THROW(xls.PopCalcState(), EArgumentOutOfRangeException);
}

TEST(Calculation, UnsupportedFormulasAreListedOnce) {
  TUnsupportedFormulaList list;
  auto chain = [](int32_t row) {
    return std::make_shared<const std::vector<TCellAddressWithFileName>>(
        std::vector<TCellAddressWithFileName>{
            TCellAddressWithFileName::Create(u"", TCellAddress::Create(row, 1))});
  };
  // The entries differ only in their chain; error type, cell, function and file are the same each
  // time, so the chain alone decides what counts as a duplicate.
  auto add = [&](int32_t row, std::shared_ptr<const std::vector<TCellAddressWithFileName>> c) {
    list.Add(std::make_unique<TUnsupportedFormula>(TUnsupportedFormulaErrorType::NamesTooDeep,
                                                   TCellAddress::Create(1, 1), u"F", u"a.xls", std::move(c)));
  };
  // The two chains are separate objects with equal contents, so one entry shows that contents are
  // compared and not pointers.
  add(1, chain(1));
  add(1, chain(1));
  EXPECT_EQ(list.Count(), 1);
  add(1, chain(2));
  EXPECT_EQ(list.Count(), 2);
  // A null chain and an empty one count as the same, so these two calls add one entry and the
  // count goes from 2 to 3.
  add(1, nullptr);
  add(1, std::make_shared<const std::vector<TCellAddressWithFileName>>());
  EXPECT_EQ(list.Count(), 3);
  // Without a list attached nothing is recorded.
  TXlsFile xls;
  EXPECT_FALSE(xls.GetRecordsUnsupportedFormulas());
  xls.AddUnsupportedFormula(TUnsupportedFormulaErrorType::UnsupportedFunction, u"F");
  TUnsupportedFormulaList attached;
  xls.SetUnsupportedFormulaList(&attached, nullptr, true);
  // The cell is set beforehand because the add call takes no address; the entry records the cell
  // set last.
  xls.SetUnsupportedFormulaCell(TCellAddress::Create(3, 4));
  xls.AddUnsupportedFormula(TUnsupportedFormulaErrorType::UnsupportedFunction, u"F");
  ASSERT_EQ(attached.Count(), 1);
  EXPECT_EQ(attached.Item(0).Cell, TCellAddress::Create(3, 4));
  // The list is destroyed before the file object, so it is detached here to leave no dangling
  // pointer.
  xls.SetUnsupportedFormulaList(nullptr, nullptr, true);
}

TEST(Calculation, RangeStatisticsAndDuplicates) {
  TXlsFile xls;
  xls.Open(UdfWorkspaceFixture("biff8", "names.xls"));
  xls.SetActiveSheet(2);
  // Other!A1:A2 hold 10 and 20; add 10 again, a text twice and a number past the range.
  xls.SetCellValueNumber(3, 1, 10);
  xls.SetCellValueString(4, 1, u"ab");
  xls.SetCellValueString(5, 1, u"AB");
  xls.SetCellValueNumber(9, 2, 99);
  // The second range covers A1 again. Overlaps are not merged: A1 is counted twice, giving 10 + 20
  // + 10 + 10 = 50.
  const std::vector<TXlsCellRange> ranges = {TXlsCellRange::Create(1, 1, 5, 1),
                                             TXlsCellRange::Create(1, 1, 1, 1)};
  std::vector<double> numbers;
  std::vector<TCellAddress> duplicates;
  double sum = 0;
  xls.SumRangeNumbers(ranges, &numbers, &duplicates, sum);
  EXPECT_EQ(numbers, (std::vector<double>{10, 20, 10, 10}));
  EXPECT_EQ(sum, 50);
  // A1 and A3 share the value 10, and A4 and A5 match because text is compared without case. A1
  // comes again at the end through the second range, while the 20 in A2 is unique and missing.
  const std::vector<TCellAddress> expected = {TCellAddress::Create(1, 1), TCellAddress::Create(3, 1),
                                              TCellAddress::Create(4, 1), TCellAddress::Create(5, 1),
                                              TCellAddress::Create(1, 1)};
  EXPECT_EQ(duplicates, expected);
  double minimum = 0, maximum = 0;
  int64_t count = 0;
  // The range now takes in the 99 in column 2, and the two texts are skipped: 10 + 20 + 10 + 99 =
  // 139 from four numbers.
  xls.GetRangeNumberStats({TXlsCellRange::Create(1, 1, 1048576, 2)}, minimum, maximum, count, sum);
  EXPECT_EQ(minimum, 10);
  EXPECT_EQ(maximum, 99);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(sum, 139);
  // Only texts here, so all the outputs are set to 0 and none keeps a value from the call before.
  xls.GetRangeNumberStats({TXlsCellRange::Create(4, 1, 5, 1)}, minimum, maximum, count, sum);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(minimum + maximum + sum, 0);
}

TEST(Calculation, WhatIfTablesOfTheActiveSheet) {
  TXlsFile xls;
  xls.Open(UdfWorkspaceFixture("biff8", "names.xls"));
  xls.SetActiveSheet(2);
  EXPECT_TRUE(xls.GetWhatIfTables().empty());
  // The second input address is left empty, so the table has a single input cell.
  xls.SetWhatIfTable(TXlsCellRange::Create(5, 2, 6, 3), TCellAddress::Create(1, 1), TCellAddress());
  const std::vector<TCellAddress> tables = xls.GetWhatIfTables();
  ASSERT_FALSE(tables.empty());
  TCellAddress rowInput, colInput;
  // The address listed for a table leads back to its whole range, rows 5 to 6 and columns 2 to 3.
  // A cell outside any table, like A1 below, gives a null range.
  const TXlsCellRange r = xls.GetWhatIfTable(2, tables[0].Row, tables[0].Col, rowInput, colInput);
  EXPECT_EQ(r.Top, 5);
  EXPECT_EQ(r.Left, 2);
  EXPECT_EQ(r.Bottom, 6);
  EXPECT_EQ(r.Right, 3);
  EXPECT_TRUE(xls.GetWhatIfTable(2, 1, 1, rowInput, colInput).IsNull());
}

TEST(Calculation, EntryPointsCheckThenReportNoEngine) {
  TXlsFile closed;
  // The check for an open workbook comes first, so this gives error 2 and not the exception for
  // the absent engine.
  EXPECT_EQ(CoreErrorOf([&] { closed.Recalc(true); }), 2);
  TXlsFile xls;
  xls.Open(UdfWorkspaceFixture("biff8", "names.xls"));
  for (int32_t round = 0; round < 2; ++round) {  // a second round would hang on a lock left taken
    EXPECT_THROW(xls.Recalc(true), ECalculationNotAvailable);
    // The exception must not leave the recalculating flag set, nor the list of unsupported
    // formulas attached after RecalcAndVerify.
    EXPECT_FALSE(xls.GetRecalculating());
    EXPECT_THROW(xls.RecalcAndVerify(), ECalculationNotAvailable);
    EXPECT_FALSE(xls.GetRecordsUnsupportedFormulas());
  }
  // Nothing pending: an unforced recalculation has nothing to do.
  xls.SetRecalcPending(false);
  xls.Recalc(false);
  // A constant needs no calculation; a formula gives its cached result until something is pending.
  EXPECT_TRUE(xls.RecalcCell(1, 2, 2, true).IsEmpty());
  EXPECT_EQ(xls.RecalcCell(1, 2, 3, false).AsNumber(), 3);
  EXPECT_THROW(xls.RecalcCell(1, 2, 3, true), ECalculationNotAvailable);
  // Row 0 is rejected with error 3 although calculation is forced, so the address is checked
  // before the engine is asked for.
  EXPECT_EQ(CoreErrorOf([&] { xls.RecalcCell(1, 0, 3, true); }), 3);
  EXPECT_THROW(xls.EvaluateFormula(u"=1+1", false), ECalculationNotAvailable);
  EXPECT_THROW(xls.EvaluateFormulaText(1, 1, 1, u"=1"), ECalculationNotAvailable);
  // Cached results replace the formulas that read other sheets, then all of them.
  xls.ConvertFormulasToValues(true, false);
  int32_t xf = -1;
  EXPECT_TRUE(xls.GetCellValueOnSheet(1, 5, 1, xf).IsNumber());
  EXPECT_TRUE(xls.GetCellValueOnSheet(1, 2, 3, xf).IsFormula());
  xls.ConvertFormulasToValues(false, false);
  EXPECT_EQ(xls.GetCellValueOnSheet(1, 2, 3, xf).AsNumber(), 3);
  // Recalculation mode 3 recalculates whenever something becomes pending.
  TXlsFile mode3;
  // The mode is set before Open and still holds afterwards; otherwise marking the file as pending
  // would not try to calculate and throw.
  mode3.SetRecalcMode(3);
  mode3.Open(UdfWorkspaceFixture("biff8", "names.xls"));
  EXPECT_THROW(mode3.SetRecalcPending(true), ECalculationNotAvailable);
  EXPECT_FALSE(mode3.GetRecalculating());
}

TEST(Calculation, NamesPointingIntoOtherFilesAreDeleted) {
  TXlsFile xls;
  xls.Open(UdfWorkspaceFixture("biff8", "names.xls"));
  // This name reads another workbook and the next one only another sheet of the same file, which
  // must not count as external.
  xls.AddNamedRange(TXlsNamedRange::CreateForFormula(u"Outside", 0, 0, u"=[Book2.xlsx]Sheet1!$A$1"));
  xls.AddNamedRange(TXlsNamedRange::CreateForFormula(u"Inside", 0, 0, u"=Other!$A$1*2"));
  // The fixture brings five names of its own.
  ASSERT_EQ(xls.GetNamedRangeCount(), 7);
  xls.DeleteExternalNames(false);
  EXPECT_EQ(xls.GetNamedRangeCount(), 6);
  EXPECT_EQ(xls.FindNamedRange(u"Outside", 0), -1);
  // Inside moves up from 7 to 6 when the name before it goes. It is the last of six, so positions
  // count from 1, and -1 means not found.
  EXPECT_EQ(xls.FindNamedRange(u"Inside", 0), 6);
}

TEST(Calculation, OpeningAFileFlaggedForFullCalculationCalculatesNothing) {
  TXlsFile xls;
  // In this mode marking a file as pending normally starts a calculation, which would throw. Open
  // must set the pending flag without starting one.
  xls.SetRecalcMode(3);
  xls.Open(UdfWorkspaceFixture("workbook", "names.xlsx"));
  EXPECT_TRUE(xls.GetFullCalcOnLoad());
  EXPECT_TRUE(xls.GetRecalcPending());
  int32_t xf = -1;
  EXPECT_EQ(rtl::Utf16ToUtf8(xls.GetCellValueOnSheet(1, 3, 1, xf).AsFormula().Text), "=SUM(Rates)");
}

}  // namespace
}  // namespace workbook
