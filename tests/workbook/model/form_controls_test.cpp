// Form controls of an .xls through the file interface: kinds, linked cells and list ranges, option
// buttons grouped by the group box that holds them, and states taken from the linked cells.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "tests/workbook/model/controls_workbook.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/cells/cell_value.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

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

namespace {
// Rows 2-4, columns C-E (1-based, as the interface counts them).
TClientAnchor Place(int32_t row) {
  return TClientAnchor::Create(static_cast<TWbAnchorType>(2), row, 0, 3, 0, row + 2, 0, 5, 0);
}
TCellAddressRange ListCells() {
  return TCellAddressRange::Create(TCellAddress::Create(10, 1), TCellAddress::Create(14, 1));
}
}  // namespace

TEST(FormControls, AddingNeedsAnAnchorBeforeAnOpenFile) {
  TXlsFile closed;
  int32_t code = 0;
  try {
    closed.AddCheckbox(TClientAnchor::CreateNull(), TRichString::Create(u"x"), TCheckboxState::Unchecked,
                       TCellAddress(), u"");
  } catch (const EVadiDazCoreException& e) {
    code = e.ErrorCode();
    EXPECT_EQ(e.Message(), u"The parameter \"anchor\" cannot be null.");
  }
  EXPECT_EQ(code, 171);
  EXPECT_EQ(
      CoreErrorOf([&] { closed.AddSpinner(Place(2), u"", TCellAddress(), TSpinProperties::CreateEmpty()); }),
      2);
}

TEST(FormControls, ControlsAddedThroughTheInterface) {
  TXlsFile xls;
  xls.NewFile();
  int32_t xf = -1;
  const int32_t check = xls.AddCheckbox(Place(2), TRichString::Create(u"Tick"), TCheckboxState::Checked,
                                        TCellAddress::Create(1, 1), u"Tick box");
  EXPECT_EQ(check, 1);
  EXPECT_EQ(xls.GetObjectType(check), 11);
  EXPECT_EQ(xls.GetObjectName(check), u"Tick box");
  EXPECT_EQ(xls.GetCheckboxState(check), TCheckboxState::Checked);
  EXPECT_EQ(xls.GetCellValueOnSheet(1, 1, 1, xf), TCellValue::FromBoolean(true));
  const TClientAnchor at = xls.GetObjectAnchor(check);
  EXPECT_EQ(at.Row1, 2);
  EXPECT_EQ(at.Col1, 3);
  EXPECT_EQ(at.Row2, 4);
  EXPECT_EQ(at.Col2, 5);
  const TRichString caption = xls.GetObjectText(check);
  EXPECT_EQ(caption.Text(), u"Tick");
  ASSERT_GE(caption.RunCount(), 1);
  EXPECT_EQ(caption.GetRun(0).Font.Name, u"Tahoma");
  EXPECT_EQ(caption.GetRun(0).Font.Size20, 160);

  // A spinner starts at 0 of 0-100 by 1; its linked cell is not written.
  const int32_t spin =
      xls.AddSpinner(Place(6), u"Spin", TCellAddress::Create(2, 1), TSpinProperties::CreateEmpty());
  EXPECT_EQ(spin, xls.GetObjectCount());
  EXPECT_EQ(xls.GetObjectType(spin), 16);
  EXPECT_EQ(xls.GetObjectSpinProperties(spin), TSpinProperties::CreateDefault());
  const TCellAddress spinLink = xls.GetObjectLinkedCell(spin);
  EXPECT_EQ(spinLink.Row, 2);
  EXPECT_EQ(spinLink.Col, 1);
  EXPECT_TRUE(xls.GetCellValueOnSheet(1, 2, 1, xf).IsEmpty());
  const TSpinProperties wide{5, 50, 5, 10, true, 20};
  const int32_t scroll = xls.AddScrollBar(Place(8), u"", TCellAddress(), wide);
  EXPECT_EQ(xls.GetObjectType(scroll), 17);
  EXPECT_EQ(xls.GetObjectSpinProperties(scroll), wide);

  const int32_t combo = xls.AddComboBox(Place(10), u"Combo", TCellAddress::Create(3, 1), ListCells(), 3);
  EXPECT_EQ(xls.GetObjectType(combo), 20);
  const TXlsCellRange list = xls.GetObjectInputRange(combo);
  EXPECT_EQ(list.Top, 10);
  EXPECT_EQ(list.Bottom, 14);
  EXPECT_EQ(xls.GetCellValueOnSheet(1, 3, 1, xf), TCellValue::FromNumber(3));
  EXPECT_EQ(xls.GetComboBoxSelection(combo), 3);
  const int32_t listBox =
      xls.AddListBox(Place(12), u"", TCellAddress(), ListCells(), TListBoxSelectionType::Multi, 0);
  EXPECT_EQ(xls.GetObjectType(listBox), 18);
  EXPECT_EQ(xls.GetObjectInputRange(listBox).Bottom, 14);

  const int32_t button = xls.AddButton(Place(14), TRichString::Create(u"Go"), u"Run", u"");
  EXPECT_EQ(xls.GetObjectType(button), 7);
  EXPECT_EQ(xls.GetObjectText(button).Text(), u"Go");
  EXPECT_TRUE(xls.GetObjectMacro(button).empty());
  EXPECT_EQ(xls.GetObjectType(xls.AddLabel(Place(16), TRichString::Create(u"Note"), u"")), 14);
  EXPECT_EQ(xls.GetObjectType(xls.AddGroupBox(Place(18), TRichString::Create(u"Box"), u"")), 19);

  // Two option buttons outside any group box form the sheet's group.
  const int32_t first = xls.AddRadioButton(Place(30), TRichString::Create(u"One"), u"");
  const int32_t second = xls.AddRadioButton(Place(33), TRichString::Create(u"Two"), u"");
  EXPECT_EQ(xls.GetRadioButtonGroup(first), (std::vector<int32_t>{first, second}));
  xls.SetRadioButtonState(first, u"", true);
  xls.SetRadioButtonState(second, u"", true);
  EXPECT_FALSE(xls.GetRadioButtonState(first));
  EXPECT_TRUE(xls.GetRadioButtonState(second));
  EXPECT_EQ(xls.GetObjectCount(), second);
}

// A text box linked to a cell shows the cell's text as its format shows it, in its text and in its
// shape properties; linked to a cell of a sheet that is gone, or by more than one reference, it keeps
// its stored text.
TEST(FormControls, ATextLinkedToACellShowsTheCellsText) {
  struct Case {
    const char* What;
    std::vector<uint8_t> Link;
    const char16_t* Shown;
  };
  // ptgRef A1; ptgRef3d over EXTERNSHEET entries 0 (this workbook's first sheet) and 5 (none);
  // two references.
  const Case cases[] = {
      {"a cell of the sheet", {0x24, 0, 0, 0, 0xC0}, u"50%"},
      {"a cell of a sheet that does not exist", {0x3A, 5, 0, 0, 0, 0, 0xC0}, u"Old"},
      {"two references", {0x24, 0, 0, 0, 0xC0, 0x24, 1, 0, 0, 0xC0}, u"Old"},
  };
  for (const Case& c : cases) {
    TXlsFile xls;
    xls.NewFile();
    TWbFormat percent = xls.GetFormat(0);
    percent.Format = u"0%";
    xls.SetCellValue(1, 1, TCellValue::FromNumber(0.5), xls.AddFormat(percent));
    const int32_t label = xls.AddLabel(Place(2), TRichString::Create(u"Old"), u"");
    TTXO* txo = nullptr;
    for (TEscherClientDataRecord* r :
         TXlsFileInternals::GetSheet(xls, 1).Drawing.Tree()->Cache()->ObjCache->Items)
      if (auto* t = dynamic_cast<TTXO*>(r->ClientData.get())) txo = t;
    ASSERT_NE(txo, nullptr) << c.What;
    txo->Formula = TObjFormula::FromTokens(c.Link);
    // The shape's properties show the same text, asked first.
    const std::shared_ptr<TShapeProperties> shape = xls.GetObjectShapeProperties(label, u"", false);
    ASSERT_NE(shape, nullptr) << c.What;
    EXPECT_EQ(shape->Text.Text(), c.Shown) << c.What;
    EXPECT_EQ(xls.GetObjectText(label).Text(), c.Shown) << c.What;
  }
}

// A control named as it is made is found by its name ("@name" paths), as is a named comment box.
TEST(FormControls, ControlsAreFoundByTheNameTheyAreMadeWith) {
  TXlsFile xls;
  xls.NewFile();
  struct Case {
    const char16_t* Name;
    std::function<int32_t(const std::u16string&)> Add;
  };
  const Case cases[] = {
      {u"MyButton",
       [&](const std::u16string& n) { return xls.AddButton(Place(2), TRichString::Create(u"Go"), n, u""); }},
      {u"MyCheck",
       [&](const std::u16string& n) {
         return xls.AddCheckbox(Place(5), TRichString::Create(u"x"), TCheckboxState::Unchecked,
                                TCellAddress(), n);
       }},
      {u"MyList",
       [&](const std::u16string& n) {
         return xls.AddListBox(Place(8), n, TCellAddress(), ListCells(), TListBoxSelectionType::Single, 0);
       }},
      {u"MySpin",
       [&](const std::u16string& n) {
         return xls.AddSpinner(Place(11), n, TCellAddress(), TSpinProperties::CreateEmpty());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rtl::Utf16ToUtf8(c.Name));
    const int32_t index = c.Add(c.Name);
    EXPECT_EQ(xls.GetObjectName(index), c.Name);
    EXPECT_EQ(xls.ObjectPathFromName(c.Name), std::u16string(u"@") + c.Name);
    EXPECT_EQ(xls.GetObjectType(0, std::u16string(u"@") + c.Name), xls.GetObjectType(index));
  }
  // Renamed, the control is found by its new name only.
  xls.SetObjectName(1, u"", u"Renamed");
  EXPECT_TRUE(xls.ObjectPathFromName(u"MyButton").empty());
  EXPECT_EQ(xls.ObjectPathFromName(u"Renamed"), u"@Renamed");
}

namespace {
// The OBJ of a top-level object (1-based) of the active sheet.
TMsObj* ObjectOf(TXlsFile& xls, int32_t objectIndex) {
  TSheet& sheet = TXlsFileInternals::Workbook(xls).Sheet(xls.GetActiveSheet() - 1);
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(
      sheet.DrawingObjects->Object(objectIndex - 1)->EscherContainer());
  TEscherClientDataRecord* cd = sp ? sp->FindClientData() : nullptr;
  return cd ? dynamic_cast<TMsObj*>(cd->ClientData.get()) : nullptr;
}
}  // namespace

// An option button keeps the group it was placed in when it moves afterwards: the group's linked cell
// stays with the group, and the buttons outside the box gain none. Asking changes no button.
TEST(FormControls, AButtonMovedAfterItWasPlacedKeepsItsGroup) {
  ControlsFile f;
  TXlsFile& xls = f.xls;
  ASSERT_EQ(xls.GetRadioButtonGroup(kA), (std::vector<int32_t>{kB, kA, kC}));
  // B to rows 20-21, outside the group box.
  xls.SetObjectAnchor(kB, u"", TClientAnchor::Create(TWbAnchorType::MoveAndResize, 20, 0, 3, 0, 21, 0, 4, 0));
  for (int32_t i : {kA, kB, kC}) EXPECT_EQ(xls.GetObjectLinkedCell(i).ToA1Text(), u"$E$1") << i;
  for (int32_t i : {kD, kE}) EXPECT_FALSE(xls.GetObjectLinkedCell(i).HasValue()) << i;
  EXPECT_EQ(xls.GetRadioButtonGroup(kB), (std::vector<int32_t>{kB, kA, kC}));
  EXPECT_EQ(xls.GetRadioButtonGroup(kD), (std::vector<int32_t>{kD, kE}));
  EXPECT_EQ(xls.GetRadioButtonIndex(kB), 1);
  // Questions leave the buttons' records as they are.
  const auto records = [&] {
    std::vector<std::vector<uint8_t>> out;
    for (int32_t i : {kA, kB, kC, kD, kE}) out.push_back(ObjectOf(xls, i)->Obj().ToBiff8());
    return out;
  };
  const std::vector<std::vector<uint8_t>> before = records();
  for (int32_t i : {kA, kB, kC, kD, kE}) {
    (void)xls.GetRadioButtonState(i);
    (void)xls.GetRadioButtonIndex(i);
    (void)xls.GetObjectLinkedCell(i);
  }
  EXPECT_EQ(records(), before);
  // A button added inside the box joins its group behind the others.
  const int32_t added =
      xls.AddRadioButton(TClientAnchor::Create(TWbAnchorType::MoveAndResize, 9, 0, 3, 0, 10, 0, 4, 0),
                         TRichString::Create(u"F"), u"F");
  EXPECT_EQ(xls.GetRadioButtonGroup(added), (std::vector<int32_t>{kB, kA, kC, added}));
  EXPECT_EQ(xls.GetObjectLinkedCell(added).ToA1Text(), u"$E$1");
}

// A list's input range lies on one sheet: a range from one sheet to another is refused, naming both,
// and the list keeps its range.
TEST(FormControls, AnInputRangeOverTwoSheetsIsRefused) {
  ControlsFile f;
  TXlsFile& xls = f.xls;
  const TCellAddressRange across =
      TCellAddressRange::Create(TCellAddress::CreateOnSheet(u"S1", 1, 1, true, true),
                                TCellAddress::CreateOnSheet(u"S2", 4, 1, true, true));
  try {
    xls.SetObjectInputRange(kList, u"", across);
    ADD_FAILURE() << "no error";
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 87);
    EXPECT_EQ(e.Message(),
              u"This object doesn't support ranges spanning more than one sheet. Sheets S1 and S2 must be "
              u"the same.");
  }
  const TXlsCellRange kept = xls.GetObjectInputRange(kList);
  EXPECT_EQ((std::vector<int32_t>{kept.Top, kept.Bottom}), (std::vector<int32_t>{10, 14}));
  // On one sheet it is taken.
  std::u16string sheet;
  xls.SetObjectInputRange(kList, u"",
                          TCellAddressRange::Create(TCellAddress::CreateOnSheet(u"S2", 2, 1, true, true),
                                                    TCellAddress::CreateOnSheet(u"S2", 6, 1, true, true)));
  const TXlsCellRange taken = xls.GetObjectInputRange(kList, u"", &sheet);
  EXPECT_EQ((std::vector<int32_t>{taken.Top, taken.Bottom}), (std::vector<int32_t>{2, 6}));
  EXPECT_EQ(sheet, u"S2");
}

// Only a check box has a check state: any other control answers mixed, also when it is linked to a
// cell whose value would check a box.
TEST(FormControls, AControlThatIsNoCheckBoxAnswersMixed) {
  ControlsFile f;
  TXlsFile& xls = f.xls;
  xls.SetObjectLinkedCell(kList, u"", TCellAddress::Create(3, 2));
  xls.SetCellValue(3, 2, TCellValue::FromNumber(1));
  for (int32_t i : {kGroup, kA, kB, kList}) EXPECT_EQ(xls.GetCheckboxState(i), TCheckboxState::Mixed) << i;
  EXPECT_EQ(xls.GetCheckboxState(kCheck), TCheckboxState::Checked);
}
