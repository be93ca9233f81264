// Form controls of an .xls through the file interface: kinds, linked cells and list ranges, option
// buttons grouped by the group box that holds them, and states taken from the linked cells.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/unicode.h"
#include "tests/workbook/model/controls_workbook.h"
#include "workbook/cells/cell_value.h"
#include "workbook/model/xls_file.h"

using namespace workbook;

namespace {

std::string FiveSheets() { return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/five_sheets.xls"; }

// Object indexes of controls_workbook.h.
enum { kGroup = 1, kA, kB, kC, kD, kE, kCheck, kList };

struct ControlsFile {
  TXlsFile xls;
  ControlsFile() {
    xls.OpenBytes(controls_test::BuildControlsWorkbook(FiveSheets()));
    xls.SetActiveSheet(1);
  }
  std::vector<bool> States() {
    std::vector<bool> out;
    for (int32_t i : {kA, kB, kC, kD, kE}) out.push_back(xls.GetRadioButtonState(i));
    return out;
  }
};

}  // namespace

TEST(FormControls, KindsNamesLinkedCellsAndListRange) {
  ControlsFile f;
  TXlsFile& xls = f.xls;
  ASSERT_EQ(xls.GetObjectCount(), 8);
  const int32_t types[] = {19, 12, 12, 12, 12, 12, 11, 18};
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(xls.GetObjectType(i + 1), types[i]) << i;
  EXPECT_EQ(xls.GetObjectName(kCheck), u"Check");

  const TCellAddress checkLink = xls.GetObjectLinkedCell(kCheck);
  ASSERT_TRUE(checkLink.HasValue());
  EXPECT_EQ(checkLink.ToA1Text(), u"$A$1");
  EXPECT_EQ(xls.GetCheckboxState(kCheck), TCheckboxState::Checked);

  const TXlsCellRange list = xls.GetObjectInputRange(kList);
  EXPECT_TRUE(list.Assigned);
  EXPECT_EQ(list.Top, 10);
  EXPECT_EQ(list.Bottom, 14);
  EXPECT_EQ(list.Left, 1);
  EXPECT_EQ(list.Right, 1);
  EXPECT_FALSE(xls.GetObjectInputRange(kCheck).Assigned);

  // The group's link sits on A in the file; B, flagged first, holds it once grouped, and every
  // button of the group answers it.
  for (int32_t i : {kA, kB, kC}) EXPECT_EQ(xls.GetObjectLinkedCell(i).ToA1Text(), u"$E$1") << i;
  EXPECT_FALSE(xls.GetObjectLinkedCell(kD).HasValue());
  EXPECT_EQ(xls.FindObjectByShapeId(1031), kCheck);
}

TEST(FormControls, OptionButtonsGroupByTheirGroupBox) {
  ControlsFile f;
  TXlsFile& xls = f.xls;
  EXPECT_EQ(xls.GetRadioButtonGroup(kA), (std::vector<int32_t>{kB, kA, kC}));
  EXPECT_EQ(xls.GetRadioButtonGroup(kD), (std::vector<int32_t>{kD, kE}));
  EXPECT_TRUE(xls.GetRadioButtonGroup(kCheck).empty());
  EXPECT_EQ(xls.GetRadioButtonIndex(kA), 2);
  EXPECT_EQ(xls.GetRadioButtonIndex(kE), 2);

  // E1 = 2 selects A, the group's second; the stored states say B until the cells are applied.
  EXPECT_EQ(f.States(), (std::vector<bool>{true, false, false, false, false}));
  xls.ApplyRadioButtonLinkedCells();
  xls.SetActiveSheet(1);
  // Unlinked, the buttons' own states answer: only A is checked now.
  xls.SetObjectLinkedCell(kA, u"", TCellAddress());
  EXPECT_EQ(f.States(), (std::vector<bool>{true, false, false, false, false}));
}

TEST(FormControls, LinkedCellValuesSelectTheCheckedButton) {
  struct Case {
    TCellValue value;
    std::vector<bool> checked;  // A, B, C after the cells are applied
  };
  const Case cases[] = {
      {TCellValue::FromNumber(2.9), {true, false, false}},    // the second: A
      {TCellValue::FromBoolean(true), {false, true, false}},  // the first: B
      {TCellValue::FromError(7), {false, true, false}},       // #DIV/0!: as stored (B)
      {TCellValue::FromNumber(7), {false, false, false}},     // past the three: none
      {TCellValue::FromError(42), {false, false, false}},     // #N/A: none
      {TCellValue(), {false, false, false}},                  // empty: none
  };
  for (const Case& c : cases) {
    ControlsFile f;
    TXlsFile& xls = f.xls;
    xls.SetCellValue(1, 5, c.value);
    xls.ApplyRadioButtonLinkedCells();
    xls.SetObjectLinkedCell(kB, u"", TCellAddress());
    EXPECT_EQ(f.States(), (std::vector<bool>{c.checked[0], c.checked[1], c.checked[2], false, false}))
        << rtl::Utf16ToUtf8(c.value.ToString());
  }
}

TEST(FormControls, CheckBoxStateFollowsItsLinkedCell) {
  struct Case {
    TCellValue value;
    TCheckboxState state;
  };
  const Case cases[] = {
      {TCellValue::FromString(u"true"), TCheckboxState::Checked},
      {TCellValue::FromString(u"FALSE"), TCheckboxState::Unchecked},
      {TCellValue::FromNumber(0), TCheckboxState::Unchecked},
      {TCellValue::FromError(42), TCheckboxState::Mixed},
      {TCellValue(), TCheckboxState::Unchecked},
      {TCellValue::FromError(7), TCheckboxState::Checked},          // #DIV/0!: the stored state
      {TCellValue::FromString(u"maybe"), TCheckboxState::Checked},  // no boolean: the stored state
  };
  for (const Case& c : cases) {
    ControlsFile f;
    f.xls.SetCellValue(1, 1, c.value);
    EXPECT_EQ(f.xls.GetCheckboxState(kCheck), c.state) << rtl::Utf16ToUtf8(c.value.ToString());
  }
  ControlsFile f;
  f.xls.SetCheckboxState(kCheck, u"", TCheckboxState::Mixed);
  int32_t xf = -1;
  EXPECT_EQ(f.xls.GetCellValueOnSheet(1, 1, 1, xf), TCellValue::FromError(42));
  f.xls.SetCheckboxState(kCheck, u"", TCheckboxState::Unchecked);
  EXPECT_EQ(f.xls.GetCellValueOnSheet(1, 1, 1, xf), TCellValue::FromBoolean(false));
}

TEST(FormControls, SettingAnOptionButtonWritesItsPositionAndUnchecksTheOthers) {
  ControlsFile f;
  TXlsFile& xls = f.xls;
  xls.SetRadioButtonState(kC, u"", true);
  int32_t xf = -1;
  EXPECT_EQ(xls.GetCellValueOnSheet(1, 1, 5, xf), TCellValue::FromNumber(3));
  EXPECT_EQ(f.States(), (std::vector<bool>{false, false, true, false, false}));
  xls.SetRadioButtonState(kC, u"", false);
  EXPECT_TRUE(xls.GetCellValueOnSheet(1, 1, 5, xf).IsEmpty());
}

TEST(FormControls, SpinAndListValuesFromTheirCells) {
  ControlsFile f;
  TXlsFile& xls = f.xls;
  EXPECT_EQ(xls.GetObjectSpinProperties(kList).Max, 4);
  EXPECT_EQ(xls.GetComboBoxSelection(kList), 0);
  // The list box gets a linked cell: its values come from there.
  xls.SetObjectLinkedCell(kList, u"", TCellAddress::Create(3, 2));
  struct Case {
    TCellValue value;
    int32_t selection;
  };
  for (const Case& c : {Case{TCellValue::FromNumber(-5), 0}, Case{TCellValue::FromNumber(3.7), 3},
                        Case{TCellValue::FromString(u"4"), 4}, Case{TCellValue::FromError(42), 0},
                        Case{TCellValue::FromNumber(3e9), 0}}) {
    xls.SetCellValue(3, 2, c.value);
    EXPECT_EQ(xls.GetComboBoxSelection(kList), c.selection) << rtl::Utf16ToUtf8(c.value.ToString());
    EXPECT_EQ(xls.GetSpinValue(kList), c.selection) << rtl::Utf16ToUtf8(c.value.ToString());
  }
  xls.SetComboBoxSelection(kList, u"", 2);
  int32_t xf = -1;
  EXPECT_EQ(xls.GetCellValueOnSheet(1, 3, 2, xf), TCellValue::FromNumber(2));
}
