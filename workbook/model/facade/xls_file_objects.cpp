// Form controls and object queries of the active sheet through the workbook interface: the OBJ record
// behind an object, its linked cell and list range, macro and text, and the states of check boxes,
// option buttons, lists, spinners and scroll bars with the cells they are linked to.
#include <cmath>
#include <memory>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/convert.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtl/unicode.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/drawing/object_queries.h"
#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/drawingml/drawing_rich_convert.h"
#include "workbook/formulas/biff8_formula.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/biff8_sheet_drawing.h"
#include "workbook/model/facade/sheet_row_col_size.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/font_list_fonts.h"
#include "workbook/model/object_formula_reader.h"
#include "workbook/model/sheet.h"
#include "workbook/styles/font_record.h"
#include "workbook/styles/workbook_styles.h"

namespace workbook {

namespace {

// The error value a linked cell holds for the mixed state: SetCheckboxState writes it for Mixed
// and GetCheckboxState reads it back. SelectedNumber takes it as selection 0. Another error in the
// cell says nothing, and the state stored in the object is used.
constexpr int32_t kErrorCodeNA = 42;

// The height in twips of a top-level shape as the active sheet's rows give it; 0 when it cannot be
// told (no anchor, a place beyond the sheet).
double ShapeHeightTwips(const TXlsFile& xls, TEscherContainerRecord* container) {
  if (!container) return 0;
  TSheetRowColSize sizes(xls);
  try {
    // A standard exception from the anchor or from the row sizes ends as 0, the same answer as a
    // missing anchor, so AddListBox can go on without a height.
    const TClientAnchor anchor = GetShapeAbsoluteAnchor(container, &sizes);
    // The shape's anchor counts cells from 0 while the sizes are asked through the interface,
    // which counts from 1; without the shift the heights of the wrong rows would be added up.
    return anchor.HasValue() ? anchor.IncCellRefs().CalcHeightTwips(sizes) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// The cells of a one-token reference formula (cell, area or their 3-D forms), 1-based; false for
// anything else. The sheet of a 3-D reference goes to sheet (empty for the formula's own sheet);
// references into other files are no cells of this workbook.
bool ReferenceOf(const TObjFormula* formula, TWorkbook& book, TXlsCellRange& range, bool& rowAbs,
                 bool& colAbs, std::u16string& sheet) {
  if (!formula) return false;
  const std::vector<uint8_t>& t = formula->Tokens();
  // Operand tokens carry their class in bits 5 and 6, so 0x24, 0x44 and 0x64 all reduce to base
  // 0x04 on the next line. First bytes outside 0x20 to 0x7F have no such class and could reduce to
  // the same bases, so they are turned away first.
  if (t.empty() || t[0] < 0x20 || t[0] >= 0x80) return false;
  const uint8_t base = t[0] & 0x1F;
  size_t at = 1;
  const bool threeD = base == 0x1A || base == 0x1B;
  const bool area = base == 0x05 || base == 0x1B;
  if (base != 0x04 && base != 0x05 && !threeD) return false;
  // The smallest sizes that keep the loads below inside the buffer: 5 bytes for a cell, 9 for an
  // area, and 2 more for the sheet index of a 3-D form. The exact length is tested by
  // IsSingleReference.
  if (t.size() < 1 + (threeD ? 2u : 0u) + (area ? 8u : 4u)) return false;
  sheet.clear();
  if (threeD) {
    bool outside = false;
    std::u16string file, first, last;
    try {
      // The two bytes after the token are an index into the book's sheet references, not a sheet
      // number. An exception while looking it up counts as no reference, so callers see an
      // unlinked object instead of an error.
      book.GetExternSheetInfo(rtl::LoadLE<uint16_t>(t.data() + 1), outside, file, first, last);
    } catch (const std::exception&) {
      return false;
    }
    if (outside || first.empty()) return false;
    // Only the first sheet is kept; a reference that spans several sheets is read as lying on the
    // first one.
    sheet = first;
    // The cells now start after the token byte and the two bytes of the sheet index.
    at = 3;
  }
  uint16_t col1 = 0, col2 = 0;
  int32_t row1 = 0, row2 = 0;
  // An area stores both rows before both column words, so the offsets are row, row, column,
  // column. AreaTokens writes the same order, and the two must change together.
  if (area) {
    row1 = rtl::LoadLE<uint16_t>(t.data() + at);
    row2 = rtl::LoadLE<uint16_t>(t.data() + at + 2);
    col1 = rtl::LoadLE<uint16_t>(t.data() + at + 4);
    col2 = rtl::LoadLE<uint16_t>(t.data() + at + 6);
  } else {
    row1 = row2 = rtl::LoadLE<uint16_t>(t.data() + at);
    col1 = col2 = rtl::LoadLE<uint16_t>(t.data() + at + 2);
  }
  // The two top bits of a column word mark relative parts, so a clear bit means absolute: 0x8000
  // is for the row and 0x4000 for the column. For an area only the first corner's flags are
  // reported.
  rowAbs = (col1 & 0x8000) == 0;
  colAbs = (col1 & 0x4000) == 0;
  // The low 14 bits are the column, and rows and columns are stored from 0. A column word of
  // 0xC002 is thus a relative row and a relative column 3.
  range = TXlsCellRange::Create(row1 + 1, (col1 & 0x3FFF) + 1, row2 + 1, (col2 & 0x3FFF) + 1);
  return true;
}

// The formula is one cell or area reference token (plain or 3-D) and nothing else.
bool IsSingleReference(const TObjFormula& formula) {
  const std::vector<uint8_t>& t = formula.Tokens();
  if (t.empty()) return false;
  // Exact lengths prove that nothing follows the token: one byte for it, 4 or 8 bytes of cells,
  // and 2 more with a sheet index. The class bits are masked off without a test, which is left to
  // ReferenceOf.
  switch (t[0] & 0x1F) {
    case 0x04:
      return t.size() == 5;
    case 0x05:
      return t.size() == 9;
    case 0x1A:
      return t.size() == 7;
    case 0x1B:
      return t.size() == 11;
    default:
      return false;
  }
}

// A formula value as a number, the way formulas convert one; false when it gives none.
bool ToNumber(const TSingleFormulaValue& v, double& out) {
  // Dates count by their serial number, just as plain numbers do.
  if (v.IsNumber() || v.IsDateTime()) {
    out = v.Number;
    return true;
  }
  if (v.IsBoolean()) {
    out = v.AsBoolean() ? 1 : 0;
    return true;
  }
  // Invariant settings make the text "1.5" give the same number whatever the user's decimal
  // separator is.
  if (v.IsString()) return rtl::TryStrToFloat(v.AsString(), out, rtl::InvariantFormatSettings());
  return false;
}

// Reads a cell value as yes or no: a boolean as it is, a number or date by being nonzero, and text
// only when it spells TRUE or FALSE in any ASCII case. Other text, even "1", returns false and
// leaves out untouched, so GetCheckboxState keeps the stored state.
bool ToBoolean(const TSingleFormulaValue& v, bool& out) {
  if (v.IsBoolean()) {
    out = v.AsBoolean();
    return true;
  }
  if (v.IsNumber() || v.IsDateTime()) {
    out = v.Number != 0;
    return true;
  }
  if (v.IsString()) {
    const std::u16string upper = rtl::UpperCaseAscii(v.AsString());
    if (upper == u"TRUE" || upper == u"FALSE") {
      out = upper == u"TRUE";
      return true;
    }
  }
  return false;
}

// The positive whole number a linked value selects; 0 for none; false when the value says nothing.
bool SelectedNumber(const TCellValue& value, bool found, int32_t& n) {
  // Without a linked cell there is no answer at all, which differs from answer 0: the caller then
  // falls back to the value stored in the object.
  if (!found) return false;
  const TSingleFormulaValue v = value.ToFormulaValue();
  // An empty cell is a definite "nothing selected", so it returns true with 0 and overrides the
  // stored value.
  if (v.IsEmpty()) {
    n = 0;
    return true;
  }
  if (v.IsError()) {
    if (v.AsError() != kErrorCodeNA) return false;
    n = 0;
    return true;
  }
  double x = 0;
  if (!ToNumber(v, x)) return false;
  // Fractions are cut off, so 2.9 selects 2 and 0.5 selects 0. Zero, negative numbers and values
  // from 2147483647 up give 0. The limits are tested before the cast because converting a double
  // beyond the int32_t range is undefined.
  n = x <= 0 || x >= 2147483647.0 ? 0 : static_cast<int32_t>(std::trunc(x));
  return true;
}

// Encodes a 1-based cell as one reference token that ReferenceOf can read back. Sheet 0 gives the
// 5-byte form for the formula's own sheet; a positive sheet number gives the 7-byte 3-D form.
// Absolute $B$3 without a sheet becomes 24 02 00 01 00. The caller must check the row and column
// first, as nothing is tested here.
std::vector<uint8_t> CellTokens(TWorkbook& book, int32_t sheet, const TCellAddress& cell) {
  std::vector<uint8_t> t;
  // Words go out with the low byte first, the order in which LoadLE reads them.
  const auto put = [&t](uint32_t v) {
    t.push_back(static_cast<uint8_t>(v));
    t.push_back(static_cast<uint8_t>(v >> 8));
  };
  // The bits are set for the relative parts, the reverse of the address's own flags.
  const uint32_t col =
      static_cast<uint32_t>(cell.Col - 1) | (cell.ColAbsolute ? 0 : 0x4000) | (cell.RowAbsolute ? 0 : 0x8000);
  if (sheet > 0) {
    t.push_back(0x3A);
    // The token needs the index of a sheet reference, which the book supplies for this sheet;
    // writing the sheet number itself would make ReferenceOf look up a different entry.
    put(static_cast<uint32_t>(book.AddLocalSheetReference(sheet)));
  } else {
    t.push_back(0x24);
  }
  put(static_cast<uint32_t>(cell.Row - 1));
  put(col);
  return t;
}

// The area form of CellTokens, 9 bytes long or 11 with a sheet. One sheet index serves both
// corners, so the corners must be on the same sheet, which SetObjectInputRange checks beforehand.
// Absolute $A$1:$B$5 without a sheet becomes 25 00 00 04 00 00 00 01 00.
std::vector<uint8_t> AreaTokens(TWorkbook& book, int32_t sheet, const TCellAddressRange& range) {
  std::vector<uint8_t> t;
  const auto put = [&t](uint32_t v) {
    t.push_back(static_cast<uint8_t>(v));
    t.push_back(static_cast<uint8_t>(v >> 8));
  };
  const auto colWord = [](const TCellAddress& c) {
    // Each corner keeps its own relative flags, so a range such as $A$1:B5 is written with mixed
    // ones.
    return static_cast<uint32_t>(c.Col - 1) | (c.ColAbsolute ? 0 : 0x4000) | (c.RowAbsolute ? 0 : 0x8000);
  };
  if (sheet > 0) {
    t.push_back(0x3B);
    put(static_cast<uint32_t>(book.AddLocalSheetReference(sheet)));
  } else {
    t.push_back(0x25);
  }
  put(static_cast<uint32_t>(range.TopLeft.Row - 1));
  put(static_cast<uint32_t>(range.BottomRight.Row - 1));
  put(colWord(range.TopLeft));
  put(colWord(range.BottomRight));
  return t;
}

}  // namespace

// Lends ReferenceOf to code that holds only the formula reader, and drops the absolute flags. An
// empty sheet on success means the formula's own sheet.
bool TWorkbookObjectFormulas::FormulaRange(const TObjFormula& formula, TXlsCellRange& range,
                                           std::u16string& sheet) const {
  bool rowAbs = false, colAbs = false;
  return ReferenceOf(&formula, book_, range, rowAbs, colAbs, sheet);
}

// Leads from an object's index and path to its OBJ record, and almost every control method here
// starts with it. Null is an ordinary answer for a shape without such a record, so each caller has
// to test for it.
TMsObj* TXlsFile::ObjectObj(int32_t objectIndex, const std::u16string& objectPath) const {
  IDrawingShape& shape = ObjectShape(objectIndex, objectPath);
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(shape.EscherContainer());
  // The container of a group is no shape container itself; its first child is the shape that
  // stands for the group and carries the group's client data.
  if (!sp && shape.EscherContainer() && shape.EscherContainer()->ContainedRecords.GetCount() > 0)
    sp = dynamic_cast<TEscherSpContainerRecord*>(shape.EscherContainer()->ContainedRecords.GetItem(0));
  return sp ? ObjOf(sp->FindClientData()) : nullptr;
}

std::vector<TRadioGroup> TXlsFile::RadioGroupsOfActiveSheet() const {
  // The groups of the sheet's escher drawing (an .xls sheet's, or the objects added to a sheet whose
  // drawing came from an xlsx package): the buttons that came since the last question are placed.
  const std::shared_ptr<TEscherSheetDrawing>& tree = Active().Drawing.Tree();
  // Without an escher tree or its button cache the answer is no groups, and option buttons then
  // have index 0 and use only their own link.
  if (!tree || !tree->Root() || !tree->Cache() || !tree->Cache()->RadioButtons) return {};
  TSheetRowColSize sizes(*this);
  TRadioButtonCache& groups = *tree->Cache()->RadioButtons;
  // The update has to come before the groups are read, and it needs sizes because buttons are
  // placed by their position on the sheet. The method is const, yet it changes the cache that
  // hangs on the drawing.
  groups.Update(&sizes);
  return groups.Groups();
}

// The answer -1 stands for an object without an OBJ record.
int32_t TXlsFile::GetObjectType(int32_t objectIndex, const std::u16string& objectPath) const {
  const TMsObj* obj = ObjectObj(objectIndex, objectPath);
  return obj ? obj->GetObjType() : -1;
}

// An empty address covers three cases: no OBJ record, no link formula, or a link that is not a
// plain reference into this workbook. When the link is an area, its top left cell is the answer.
// The methods that read or write linked values all find their cell through here.
TCellAddress TXlsFile::GetObjectLinkedCell(int32_t objectIndex, const std::u16string& objectPath) const {
  TMsObj* obj = ObjectObj(objectIndex, objectPath);
  if (!obj) return TCellAddress();
  if (obj->GetObjType() == ObjType::OptionButton) {
    // The group's first button holds the group's link.
    const std::vector<TRadioGroup> groups = RadioGroupsOfActiveSheet();
    for (const TRadioGroup& g : groups)
      for (TEscherClientDataRecord* b : g.Buttons)
        if (ObjOf(b) == obj) obj = ObjOf(g.Buttons.front());
  }
  TXlsCellRange range;
  bool rowAbs = false, colAbs = false;
  std::u16string sheet;
  if (!ReferenceOf(obj->GetLinkFormula(), CheckOpen(), range, rowAbs, colAbs, sheet)) return TCellAddress();
  // An address without a sheet name stands for the sheet the object is on, which the callers take
  // as the active one.
  return sheet.empty() ? TCellAddress::CreateWithFlags(range.Top, range.Left, rowAbs, colAbs)
                       : TCellAddress::CreateOnSheet(sheet, range.Top, range.Left, rowAbs, colAbs);
}

// Stores the link where GetObjectLinkedCell looks for it. For an option button that is the first
// button of its group, so linking one button links the whole group. The checks raise before the
// object is touched, which leaves the old link in place on a bad address.
void TXlsFile::SetObjectLinkedCell(int32_t objectIndex, const std::u16string& objectPath,
                                   const TCellAddress& cell) {
  TMsObj* obj = ObjectObj(objectIndex, objectPath);
  if (!obj) return;
  if (obj->GetObjType() == ObjType::OptionButton) {
    const std::vector<TRadioGroup> groups = RadioGroupsOfActiveSheet();
    TMsObj* first = obj;
    for (const TRadioGroup& group : groups)
      for (TEscherClientDataRecord* b : group.Buttons)
        if (ObjOf(b) == obj) first = ObjOf(group.Buttons.front());
    obj = first;
  }
  // An address without a value removes the link instead of raising an error.
  if (!cell.HasValue()) {
    obj->SetLinkFormula(obj->GetLinkSubrecordId(), nullptr, false);
    return;
  }
  // The limits are tested before encoding because CellTokens subtracts 1 and packs the column into
  // 14 bits beside the flags; a column of 0 would spill into the flag bits.
  if (cell.Row < 1 || cell.Row > WbConsts::MaxRowCount) RaiseCoreError(TCoreError::InvalidRowIndex);
  if (cell.Col < 1 || cell.Col > WbConsts::MaxColumnCount) RaiseCoreError(TCoreError::InvalidColumnIndex);
  // Sheet 0 makes CellTokens write the short form without a sheet index.
  const int32_t sheet = cell.Sheet.empty() ? 0 : CheckOpen().GetSheetIndex(cell.Sheet, true);
  const TObjFormula formula = TObjFormula::FromTokens(CellTokens(CheckOpen(), sheet, cell));
  obj->SetLinkFormula(obj->GetLinkSubrecordId(), &formula, false);
}

// Gives the cells a list takes its items from. The sheet argument may be null, and it is written
// only on success, so a caller should not read it when the range comes back empty.
TXlsCellRange TXlsFile::GetObjectInputRange(int32_t objectIndex, const std::u16string& objectPath,
                                            std::u16string* sheet) const {
  const TMsObj* obj = ObjectObj(objectIndex, objectPath);
  TXlsCellRange range;
  bool rowAbs = false, colAbs = false;
  std::u16string name;
  if (!obj || !ReferenceOf(obj->GetInputRangeFormula(), CheckOpen(), range, rowAbs, colAbs, name))
    return TXlsCellRange();
  if (sheet) *sheet = name;
  return range;
}

// Turns the stored macro tokens back into formula text. The equals sign that SetObjectMacro puts
// in front for parsing is left off, so text read here can be handed back to it. An object without
// a macro gives an empty string.
std::u16string TXlsFile::GetObjectMacro(int32_t objectIndex, const std::u16string& objectPath) const {
  const TMsObj* obj = ObjectObj(objectIndex, objectPath);
  const TObjFormula* f = obj ? obj->GetMacroFormula() : nullptr;
  if (!f) return {};
  TWorkbook& book = CheckOpen();
  TBiff8FormulaInput input;
  // The input points straight into the object's token bytes, so the formula must not be changed or
  // replaced until parsing is done.
  input.Data = f->Tokens().data();
  input.DataSize = f->Tokens().size();
  input.Length = f->Tokens().size();
  input.ObjFormulaMode = true;
  try {
    std::unique_ptr<TParsedTokenList> tokens = ParseBiff8Formula(book, input);
    if (!tokens) return {};
    TFormulaTextOptions options;
    options.NoEquals = true;
    options.MaxStringLength = 255;
    return TFormulaConvertInternalToText::TokensToText(*tokens, 0, 0, &book, nullptr, options);
  } catch (const std::exception&) {
    // A macro formula that cannot be read shows nothing.
    return {};
  }
}

// Strips the workbook part that means this file from the text of GetObjectMacro: "[0]!Run" and
// "!Run" both become "Run", while a reference to another file such as "[1]!Run" stays whole.
std::u16string TXlsFile::GetObjectMacroName(int32_t objectIndex, const std::u16string& objectPath) const {
  std::u16string text = GetObjectMacro(objectIndex, objectPath);
  // A name of this workbook written with its workbook reference.
  if (text.rfind(u"[0]!", 0) == 0) text.erase(0, 4);
  if (!text.empty() && text.front() == u'!') text.erase(0, 1);
  return text;
}

namespace {

// The text object of a shape's text box; nil without one.
TTXO* TextObjectOf(TEscherClientDataRecord* data) {
  // The client data and the text box are siblings in one shape container, so the search goes up to
  // the parent and then through its children.
  auto* sp = data ? dynamic_cast<TEscherSpContainerRecord*>(data->Parent) : nullptr;
  for (int32_t i = 0; sp && i < sp->ContainedRecords.GetCount(); ++i)
    if (auto* box = dynamic_cast<TEscherClientTextBoxRecord*>(sp->ContainedRecords.GetItem(i)))
      return box->Txo();
  return nullptr;
}

// The text of a shape's text box. A text box linked to a cell shows the cell's text with the stored
// runs that still fit, and keeps it; the stored text stays when the link is no single cell reference
// or its sheet is gone.
TRichString ShownObjectText(const TXlsFile& xls, TWorkbook& book, TTXO& txo) {
  TFontListFonts fonts(book.Globals->Styles.Fonts);
  TRichString stored = txo.GetRichText(&fonts);
  const TObjFormula* link = txo.Formula.Empty() ? nullptr : &txo.Formula;
  TXlsCellRange range;
  bool rowAbs = false, colAbs = false;
  std::u16string sheetName;
  // IsSingleReference is needed as well because ReferenceOf looks only at the first token; a
  // longer formula that begins with a reference must keep the stored text.
  if (!link || !IsSingleReference(*link) || !ReferenceOf(link, book, range, rowAbs, colAbs, sheetName))
    return stored;
  // A link without a sheet name is read from the active sheet, so the shape has to belong to that
  // sheet.
  const int32_t sheet = sheetName.empty() ? xls.GetActiveSheet() : book.GetSheetIndex(sheetName, false);
  if (sheet < 1) return stored;
  const std::u16string shown = xls.GetStringFromCellOnSheet(sheet, range.Top, range.Left);
  std::vector<TRTFRun> runs;
  // A run may start at the very end of the new text but not beyond it: for the 5 characters of
  // "Total" a run starting at 5 is kept and one at 6 is dropped. A run past the end would format
  // characters that do not exist.
  for (int32_t i = 0; i < stored.RunCount(); ++i)
    if (stored.GetRun(i).FirstChar <= static_cast<int32_t>(shown.size())) runs.push_back(stored.GetRun(i));
  TRichString linked = TRichString::CreateWithRuns(shown, runs);
  // The text is written into the record too, so even a read changes the shape. ShowLinkedTextsAt
  // depends on this and ignores the returned string.
  txo.SetRichText(linked, &fonts);
  return linked;
}

// Every linked text box at or below the container takes the text it shows.
void ShowLinkedTextsAt(const TXlsFile& xls, TWorkbook& book, TEscherContainerRecord* container,
                       int32_t depth) {
  // Children that are no containers arrive as null through the cast below and end here. The depth
  // limit bounds the recursion on deeply nested groups.
  if (!container || depth > MaxEscherDepth) return;
  // A shape container ends the descent: its text box is handled here, and only other containers
  // are searched further.
  if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(container)) {
    TTXO* txo = TextObjectOf(sp->FindClientData());
    if (txo && !txo->Formula.Empty()) ShownObjectText(xls, book, *txo);
    return;
  }
  for (int32_t i = 0; i < container->ContainedRecords.GetCount(); ++i)
    ShowLinkedTextsAt(
        xls, book, dynamic_cast<TEscherContainerRecord*>(container->ContainedRecords.GetItem(i)), depth + 1);
}

}  // namespace

// Starts the walk at depth 0. Links without a sheet name resolve against the active sheet of xls,
// so the container must come from that sheet.
void ShowLinkedTexts(const TXlsFile& xls, TWorkbook& book, TEscherContainerRecord* container) {
  ShowLinkedTextsAt(xls, book, container, 0);
}

namespace {

// What converting DrawingML text asks of the workbook: its default font, theme and colours.
class TStylesDrawingText final : public IDrawingTextWorkbook {
 public:
  // Only a reference is kept, so the styles must outlive this object; XlsxObjectText creates it on
  // the stack for a single conversion.
  explicit TStylesDrawingText(const TWorkbookStyles& styles) : styles_(styles) {}
  TWbFont GetDefaultFont() const override { return styles_.GetDefaultFont(); }
  const ITheme* GetTheme() const override { return styles_.GetTheme().Theme.get(); }
  const IWorkbookColors* GetColors() const override { return &styles_; }

 private:
  const TWorkbookStyles& styles_;
};

// The text of a shape read from a DrawingML drawing part. A text linked to one cell shows the cell's
// text with the runs that still fit; any other link shows the stored text.
TRichString XlsxObjectText(const TXlsFile& xls, const TWorkbook& book, const TObjectProperties& p) {
  const TStylesDrawingText workbook(book.Globals->Styles);
  TRichString stored = p.GetText(&workbook);
  TCellAddress cell;
  // The link is A1 text here rather than tokens, so it is parsed as an address instead of going
  // through ReferenceOf.
  if (p.LinkedRangeText.empty() || !cell.TryParseA1(p.LinkedRangeText)) return stored;
  const int32_t sheet = cell.Sheet.empty() ? xls.GetActiveSheet() : book.GetSheetIndex(cell.Sheet, false);
  if (sheet < 1) return stored;
  const std::u16string shown = xls.GetStringFromCellOnSheet(sheet, cell.Row, cell.Col);
  std::vector<TRTFRun> runs;
  // The same rule as in ShownObjectText: a run that starts after the last character of the new
  // text is dropped.
  for (int32_t i = 0; i < stored.RunCount(); ++i)
    if (stored.GetRun(i).FirstChar <= static_cast<int32_t>(shown.size())) runs.push_back(stored.GetRun(i));
  // Nothing is written back to the properties, unlike in ShownObjectText, so the cell is read anew
  // on each call.
  return TRichString::CreateWithRuns(shown, runs);
}

}  // namespace

// Tries the sources of text in a fixed order: DrawingML properties, then the text box of the
// escher shape, then the formula of a linked picture. The first source that applies decides, even
// if its text is empty.
TRichString TXlsFile::GetObjectText(int32_t objectIndex, const std::u16string& objectPath) const {
  IDrawingShape& shape = ObjectShape(objectIndex, objectPath);
  if (const IObjectProperties p = shape.ObjectProperties()) return XlsxObjectText(*this, CheckOpen(), *p);
  // An object of an xlsx drawing part keeps its text with its DrawingML.
  if (!shape.DrawingKind().empty()) return TRichString();
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(shape.EscherContainer());
  // For a group the shape is its first child, found in the same way as in ObjectObj.
  if (!sp && shape.EscherContainer() && shape.EscherContainer()->ContainedRecords.GetCount() > 0)
    sp = dynamic_cast<TEscherSpContainerRecord*>(shape.EscherContainer()->ContainedRecords.GetItem(0));
  TTXO* txo = nullptr;
  for (int32_t i = 0; sp && i < sp->ContainedRecords.GetCount() && !txo; ++i)
    if (auto* box = dynamic_cast<TEscherClientTextBoxRecord*>(sp->ContainedRecords.GetItem(i)))
      txo = box->Txo();
  if (txo) return ShownObjectText(*this, CheckOpen(), *txo);
  // A picture of cells says which cells it shows.
  const TMsObj* obj = sp ? ObjOf(sp->FindClientData()) : nullptr;
  if (obj && obj->IsLinkedPicture())
    return TRichString::Create(GetObjectTextFormula(objectIndex, objectPath));
  return TRichString();
}

// Fetches the value of the linked cell for the state getters. The flag found says that a link
// exists, not that the cell could be read: a link to a sheet that is gone sets found to true and
// returns a default value.
TCellValue TXlsFile::ReadLinkedCellValue(int32_t objectIndex, const std::u16string& objectPath,
                                         bool& found) const {
  found = false;
  const TCellAddress cell = GetObjectLinkedCell(objectIndex, objectPath);
  if (!cell.HasValue()) return TCellValue();
  found = true;
  const int32_t sheet = cell.Sheet.empty() ? GetActiveSheet() : CheckOpen().GetSheetIndex(cell.Sheet, false);
  if (sheet < 1) return TCellValue();
  // The call needs a place for the cell's format index, which is not used here.
  int32_t xf = -1;
  return GetCellValueOnSheet(sheet, cell.Row, cell.Col, xf);
}

// The writing side of ReadLinkedCellValue. It does nothing without a link or when the sheet is
// gone. With hasValue false the cell is still written, with a default value in place of the one
// given.
void TXlsFile::WriteLinkedCellValue(int32_t objectIndex, const std::u16string& objectPath, bool hasValue,
                                    const TCellValue& value) {
  const TCellAddress cell = GetObjectLinkedCell(objectIndex, objectPath);
  if (!cell.HasValue()) return;
  const int32_t sheet = cell.Sheet.empty() ? GetActiveSheet() : CheckOpen().GetSheetIndex(cell.Sheet, false);
  if (sheet < 1) return;
  SetCellValueOnSheet(sheet, cell.Row, cell.Col, hasValue ? value : TCellValue());
}

// The linked cell outranks the state stored in the object. A cell holding 5 or TRUE gives Checked,
// 0 or an empty cell gives Unchecked. The stored state counts only without a link, or when the
// cell holds another error or text that is no boolean.
TCheckboxState TXlsFile::GetCheckboxState(int32_t objectIndex, const std::u16string& objectPath) const {
  const TMsObj* obj = ObjectObj(objectIndex, objectPath);
  // An object that is no check box is mixed, whatever a cell it is linked to holds.
  if (!obj || obj->GetObjType() != ObjType::CheckBox) return TCheckboxState::Mixed;
  const auto storedState = static_cast<TCheckboxState>(obj->GetCheckState());
  bool found = false;
  const TCellValue value = ReadLinkedCellValue(objectIndex, objectPath, found);
  if (!found) return storedState;
  const TSingleFormulaValue v = value.ToFormulaValue();
  if (v.IsEmpty()) return TCheckboxState::Unchecked;
  if (v.IsError()) return v.AsError() == kErrorCodeNA ? TCheckboxState::Mixed : storedState;
  bool b = false;
  if (!ToBoolean(v, b)) return storedState;
  return b ? TCheckboxState::Checked : TCheckboxState::Unchecked;
}

// Writes the state to the object and to the linked cell. Both are needed: GetCheckboxState
// believes the cell first, and the object's own state is all there is without a link.
void TXlsFile::SetCheckboxState(int32_t objectIndex, const std::u16string& objectPath, TCheckboxState state) {
  TMsObj* obj = ObjectObj(objectIndex, objectPath);
  if (obj && obj->GetObjType() == ObjType::CheckBox) obj->SetCheckState(static_cast<int32_t>(state));
  switch (state) {
    case TCheckboxState::Unchecked:
      WriteLinkedCellValue(objectIndex, objectPath, true, TCellValue::FromBoolean(false));
      break;
    case TCheckboxState::Checked:
      WriteLinkedCellValue(objectIndex, objectPath, true, TCellValue::FromBoolean(true));
      break;
    case TCheckboxState::Mixed:
      WriteLinkedCellValue(objectIndex, objectPath, true, TCellValue::FromError(kErrorCodeNA));
      break;
    // A value outside the three named states writes a default value over the linked cell.
    default:
      WriteLinkedCellValue(objectIndex, objectPath, false, TCellValue());
      break;
  }
}

// The position of a button in its group, counted from 1. This is the number the group's linked
// cell holds while the button is checked; 0 means no option button or no group.
int32_t TXlsFile::GetRadioButtonIndex(int32_t objectIndex, const std::u16string& objectPath) const {
  const TMsObj* obj = ObjectObj(objectIndex, objectPath);
  if (!obj || obj->GetObjType() != ObjType::OptionButton) return 0;
  for (const TRadioGroup& g : RadioGroupsOfActiveSheet())
    for (size_t i = 0; i < g.Buttons.size(); ++i)
      if (ObjOf(g.Buttons[i]) == obj) return static_cast<int32_t>(i + 1);
  return 0;
}

// Lists the object indexes of all buttons in the group, in group order and including the button
// asked about. A button nested in a group object is given as its top-level object, so two buttons
// inside one such object yield the same index twice.
std::vector<int32_t> TXlsFile::GetRadioButtonGroup(int32_t objectIndex,
                                                   const std::u16string& objectPath) const {
  const TMsObj* obj = ObjectObj(objectIndex, objectPath);
  std::vector<int32_t> out;
  if (!obj || obj->GetObjType() != ObjType::OptionButton) return out;
  ISheetDrawing& drawing = Drawing();
  for (const TRadioGroup& g : RadioGroupsOfActiveSheet()) {
    bool member = false;
    for (TEscherClientDataRecord* b : g.Buttons) member = member || ObjOf(b) == obj;
    if (!member) continue;
    for (TEscherClientDataRecord* b : g.Buttons) {
      // The top-level object that holds the button.
      TEscherRecord* top = b->Parent ? b->Parent->FindRoot() : nullptr;
      // Containers are compared by identity, and the drawing's index from 0 becomes the
      // interface's index from 1.
      for (int32_t i = 0; i < drawing.ObjectCount(); ++i)
        if (drawing.Object(i)->EscherContainer() == top) out.push_back(i + 1);
    }
  }
  return out;
}

// The number in the linked cell decides when there is one: with 2 in the cell only the second
// button of the group is on, whatever the buttons have stored. The stored state is the fallback
// for a missing link or an unusable value.
bool TXlsFile::GetRadioButtonState(int32_t objectIndex, const std::u16string& objectPath) const {
  const TMsObj* obj = ObjectObj(objectIndex, objectPath);
  const bool stored = obj && obj->GetObjType() == ObjType::OptionButton && obj->GetCheckState() == 1;
  bool found = false;
  const TCellValue value = ReadLinkedCellValue(objectIndex, objectPath, found);
  int32_t n = 0;
  if (!SelectedNumber(value, found, n)) return stored;
  // The test for n > 0 matters because GetRadioButtonIndex answers 0 for an object in no group; an
  // empty cell also gives 0, and the two would otherwise match as checked.
  return n > 0 && n == GetRadioButtonIndex(objectIndex, objectPath);
}

void TXlsFile::SetRadioButtonState(int32_t objectIndex, const std::u16string& objectPath, bool checked) {
  TMsObj* obj = ObjectObj(objectIndex, objectPath);
  if (!obj || obj->GetObjType() != ObjType::OptionButton) {
    // Nothing changes in the object; the linked cell is still written.
    WriteLinkedCellValue(objectIndex, objectPath, false, TCellValue());
    return;
  }
  // Stays 0 when the button is being unchecked or belongs to no group, and the last step then
  // writes no number to the cell.
  int32_t position = 0;
  const std::vector<TRadioGroup> groups = RadioGroupsOfActiveSheet();
  obj->SetCheckState(checked ? 1 : 0);
  // Checking a button concerns the whole group, so SetCheckedButton is given the group and the new
  // position. Unchecking changes this button alone.
  if (checked) {
    for (const TRadioGroup& g : groups)
      for (size_t i = 0; i < g.Buttons.size(); ++i)
        if (ObjOf(g.Buttons[i]) == obj) {
          position = static_cast<int32_t>(i + 1);
          SetCheckedButton(g, position);
        }
  }
  // Checking the second button of a group writes 2 to the group's cell; unchecking writes a
  // default value over whatever number was there.
  WriteLinkedCellValue(objectIndex, objectPath, checked && position > 0,
                       TCellValue::FromNumber(static_cast<double>(position)));
}

// Serves list boxes as well as combo boxes. The number in the linked cell wins over the stored
// selection, and 0 means that nothing is selected.
int32_t TXlsFile::GetComboBoxSelection(int32_t objectIndex, const std::u16string& objectPath) const {
  const TMsObj* obj = ObjectObj(objectIndex, objectPath);
  const int32_t stored = obj ? obj->GetSelection() : 0;
  bool found = false;
  const TCellValue value = ReadLinkedCellValue(objectIndex, objectPath, found);
  int32_t n = 0;
  return SelectedNumber(value, found, n) ? n : stored;
}

// The cell is written along with the object because GetComboBoxSelection reads the cell first; a
// linked list would otherwise go on showing the old item.
void TXlsFile::SetComboBoxSelection(int32_t objectIndex, const std::u16string& objectPath, int32_t item) {
  if (TMsObj* obj = ObjectObj(objectIndex, objectPath)) obj->SetSelection(item);
  WriteLinkedCellValue(objectIndex, objectPath, true, TCellValue::FromNumber(item));
}

TSpinProperties TXlsFile::GetObjectSpinProperties(int32_t objectIndex,
                                                  const std::u16string& objectPath) const {
  const TMsObj* obj = ObjectObj(objectIndex, objectPath);
  return obj ? obj->GetScrollProperties() : TSpinProperties::CreateEmpty();
}

// List boxes and drop-downs are accepted beside spinners and scroll bars, since they have a scroll
// bar too. For other types the call is silently ignored.
void TXlsFile::SetObjectSpinProperties(int32_t objectIndex, const std::u16string& objectPath,
                                       const TSpinProperties& properties) {
  TMsObj* obj = ObjectObj(objectIndex, objectPath);
  if (!obj) return;
  switch (obj->GetObjType()) {
    case ObjType::Spinner:
    case ObjType::ScrollBar:
    case ObjType::ListBox:
    case ObjType::DropDown:
      obj->SetScrollProperties(properties);
      break;
    default:
      break;
  }
}

// A linked number is cut to a whole one and replaces the stored value, so 7.8 in the cell gives 7.
// It is not brought between minimum and maximum here; a negative number gives 0.
int32_t TXlsFile::GetSpinValue(int32_t objectIndex, const std::u16string& objectPath) const {
  TMsObj* obj = ObjectObj(objectIndex, objectPath);
  // The value stored is reported as it is written: between the control's minimum and maximum.
  const int32_t stored = obj ? obj->GetScrollValue(true, 0) : 0;
  bool found = false;
  const TCellValue value = ReadLinkedCellValue(objectIndex, objectPath, found);
  int32_t n = 0;
  return SelectedNumber(value, found, n) ? n : stored;
}

// The object and the cell are given the same number, as GetSpinValue prefers the cell whenever
// there is a link.
void TXlsFile::SetSpinValue(int32_t objectIndex, const std::u16string& objectPath, int32_t value) {
  if (TMsObj* obj = ObjectObj(objectIndex, objectPath)) obj->SetScrollValue(value);
  WriteLinkedCellValue(objectIndex, objectPath, true, TCellValue::FromNumber(value));
}

// Brings the stored states of the option buttons on every sheet into line with the cells they are
// linked to. Cells are only read; the buttons are what changes.
void TXlsFile::ApplyRadioButtonLinkedCells() {
  TWorkbook& book = CheckOpen();
  const int32_t active = GetActiveSheet();
  // RadioGroupsOfActiveSheet works on the active sheet, so the loop makes each sheet active in
  // turn. The guard puts the caller's sheet back on leaving, also when an exception ends the loop.
  const rtl::TScopeExit restore([this, active] { SetActiveSheet(active); });
  for (int32_t sheet = 1; sheet <= book.SheetCount(); ++sheet) {
    SetActiveSheet(sheet);
    for (const TRadioGroup& g : RadioGroupsOfActiveSheet()) {
      if (g.Buttons.empty()) continue;
      TXlsCellRange range;
      bool rowAbs = false, colAbs = false;
      std::u16string name;
      // Only the first button's link is looked at, because it holds the link for the whole group.
      // A group without a usable link keeps its stored states.
      if (!ReferenceOf(ObjOf(g.Buttons.front())->GetLinkFormula(), book, range, rowAbs, colAbs, name))
        continue;
      // A link without a sheet name points to the sheet being visited, not to the one that was
      // active before the loop.
      const int32_t target = name.empty() ? sheet : CheckOpen().GetSheetIndex(name, false);
      if (target < 1) continue;
      int32_t xf = -1;
      int32_t n = 0;
      // The link is known to exist, so found is passed as true. Text that is no number leaves the
      // group as it is, while an empty cell passes 0 on to SetCheckedButton.
      if (SelectedNumber(GetCellValueOnSheet(target, range.Top, range.Left, xf), true, n))
        SetCheckedButton(g, n);
    }
  }
}

bool TXlsFile::GetHeaderFooterImage(int32_t pageKind, int32_t section, TBytes& bytes,
                                    TXlsImgType& type) const {
  return Active().HeaderImages.GetHeaderFooterImage(pageKind, section, bytes, type);
}

void TXlsFile::SetHeaderFooterImage(int32_t pageKind, int32_t section, const TBytes& bytes, TXlsImgType type,
                                    int64_t width, int64_t height) {
  TSheet& sheet = Active();
  // Empty bytes are the way to remove an image; width, height and type are then ignored.
  if (bytes.empty()) {
    sheet.HeaderImages.DeleteHeaderFooterImage(pageKind, section);
    return;
  }
  // The drawing groups belong to the whole workbook and are made on first need. They must exist
  // before the next statement, which reaches through the pointer.
  if (!sheet.Globals->DrawingGroups)
    sheet.Globals->DrawingGroups = std::make_shared<TWorkbookDrawingGroups>();
  sheet.HeaderImages.SetHeaderFooterImage(sheet.Globals->DrawingGroups->HeaderImages, pageKind, section,
                                          bytes, type, TDrawingSize{width, height});
}

void TXlsFile::SetObjectInputRange(int32_t objectIndex, const std::u16string& objectPath,
                                   const TCellAddressRange& range) {
  TMsObj* obj = ObjectObj(objectIndex, objectPath);
  // Only lists have an input range, so other objects are passed over without an error.
  if (!obj || (obj->GetObjType() != ObjType::ListBox && obj->GetObjType() != ObjType::DropDown)) return;
  // A list reads the cells of one sheet.
  if (range.TopLeft.Sheet != range.BottomRight.Sheet)
    RaiseXlsAdapterError(TXlsAdapterError::RangeSpansSheets, {range.TopLeft.Sheet, range.BottomRight.Sheet});
  // An empty range takes the list's source away. It is tested before the validity check, which
  // would otherwise get to judge it.
  if (range.IsEmpty()) {
    obj->SetLinkFormula(ObjFt::LbsData, nullptr, false);
    return;
  }
  if (!range.IsValid(true)) RaiseCoreError(TCoreError::InvalidRowIndex);
  const std::u16string& sheetName = range.TopLeft.Sheet;
  // The corners are known to share one sheet by now, so the top left one speaks for both; no name
  // means the list's own sheet.
  const int32_t sheet = sheetName.empty() ? 0 : CheckOpen().GetSheetIndex(sheetName, true);
  const TObjFormula formula = TObjFormula::FromTokens(AreaTokens(CheckOpen(), sheet, range));
  // The range goes into the list subrecord, apart from the linked cell, so setting one does not
  // replace the other. All checks have passed by this point, and a refused range leaves the old
  // one in place.
  obj->SetLinkFormula(ObjFt::LbsData, &formula, false);
}

std::shared_ptr<TShapeProperties> TXlsFile::GetObjectShapeProperties(int32_t objectIndex,
                                                                     const std::u16string& objectPath,
                                                                     bool withDetails) const {
  IDrawingShape& shape = ObjectShape(objectIndex, objectPath);
  TSheet& sheet = Active();
  TFontListFonts fonts(sheet.Globals->Styles.Fonts);
  TEscherContainerRecord* container = shape.EscherContainer();
  // Text boxes linked to cells show the cells' texts here too.
  ShowLinkedTexts(*this, CheckOpen(), container);
  IShapeProperties p =
      ObjectShapeProperties(container, &sheet.Globals->Styles, &fonts, withDetails, sheet.Drawing.SheetSizes);
  // The interface counts rows and columns from 1; a group's member keeps the default anchor.
  const bool topLevel = container && container->Parent && container->Parent == container->GetPatriarch();
  // An anchor stored at row 0 and column 0 is thus reported as row 1 and column 1, matching what
  // AddControl accepts.
  if (p && topLevel && p->Anchor.HasValue()) p->Anchor = p->Anchor.IncCellRefs();
  return p;
}

IHeaderOrFooterImageProperties TXlsFile::GetHeaderFooterImageProperties(int32_t pageKind,
                                                                        int32_t section) const {
  return Active().HeaderImages.GetHeaderFooterImageProperties(pageKind, section);
}

// ---- adding controls

int32_t TXlsFile::AddControl(const TClientAnchor& anchor, int32_t objType, const TRichString* text,
                             const std::u16string& name, int32_t selectionType) {
  // All the Add methods below come through here: the properties and control data are filled in,
  // the drawing adds the shape, and the new index goes back for the setters that follow. The
  // anchor is checked before anything in the workbook changes.
  if (!anchor.HasValue()) RaiseCoreError(TCoreError::ParameterNull, {std::u16string(u"anchor")});
  CheckOpen();
  TSheet& sheet = Active();
  // The sheet's drawing stores its shapes with the workbook's drawing groups, so these are created
  // before the first control is added.
  if (!sheet.Globals->DrawingGroups)
    sheet.Globals->DrawingGroups = std::make_shared<TWorkbookDrawingGroups>();
  TObjectProperties p;
  // The drawing counts the properties' cells from 1, as the anchor given here does.
  p.Anchor = anchor;
  p.ShapeProperties = TShapeProperties::CreateShapeProperties();
  p.ShapeProperties->ShapeType = objType;
  if (objType == ObjType::Button)
    p.TextProperties = std::make_unique<TObjectTextProperties>(true, 2, 1, TTextRotation::None);
  TFormControlData control;
  control.ShapeName = name;
  control.SelectionType = selectionType;
  if (text) control.Caption = *text;
  // Spinners and scroll bars start with default limits at value 0. AddSpinner and AddScrollBar
  // keep these when they are given empty properties.
  if (objType == ObjType::Spinner || objType == ObjType::ScrollBar) {
    control.Spin = TSpinProperties::CreateDefault();
    control.Value = 0;
  }
  TFontListFonts fonts(sheet.Globals->Styles.Fonts);
  // A negative result means that the drawing did not add the control, and the error is raised
  // before the sheet takes anything over.
  if (sheet.Drawing.AddFormControl(sheet.Globals->DrawingGroups->Sheets, p, control, &fonts) < 0)
    RaiseEscherNotSupported();
  // The new object must be taken over before the count is read: it comes last, so the count is its
  // index from 1. In the other order the setters would work on the object before it.
  TakeAddedObject(sheet);
  const int32_t index = GetObjectCount();
  // A caption without runs was already passed in the control data. Only one with its own fonts
  // needs this second step.
  if (text && !text->Runs().empty()) {
    // The caption keeps its own fonts.
    auto* sp = dynamic_cast<TEscherSpContainerRecord*>(Drawing().Object(index - 1)->EscherContainer());
    if (sp) sheet.Drawing.SetTxoText(*sp, *text, &fonts, p.TextProperties.get());
  }
  return index;
}

int32_t TXlsFile::AddCheckbox(const TClientAnchor& anchor, const TRichString& text, TCheckboxState state,
                              const TCellAddress& linkedCell, const std::u16string& name) {
  const int32_t index = AddControl(anchor, ObjType::CheckBox, &text, name);
  // Without a linked cell this is the only place where the state is stored; Unchecked is skipped
  // as the state a new box starts in.
  if (state != TCheckboxState::Unchecked)
    if (TMsObj* obj = ObjectObj(index, u"")) obj->SetCheckState(static_cast<int32_t>(state));
  // The link is set first because SetCheckboxState writes through it. In the other order the cell
  // would keep its old content, and GetCheckboxState would report that instead of the state asked
  // for.
  if (linkedCell.HasValue()) {
    SetObjectLinkedCell(index, u"", linkedCell);
    SetCheckboxState(index, u"", state);
  }
  return index;
}

// Takes no link and no state. The caller sets them with the returned index, and the button joins a
// group when the groups are next asked for.
int32_t TXlsFile::AddRadioButton(const TClientAnchor& anchor, const TRichString& text,
                                 const std::u16string& name) {
  return AddControl(anchor, ObjType::OptionButton, &text, name);
}

int32_t TXlsFile::AddGroupBox(const TClientAnchor& anchor, const TRichString& text,
                              const std::u16string& name) {
  return AddControl(anchor, ObjType::GroupBox, &text, name);
}

int32_t TXlsFile::AddLabel(const TClientAnchor& anchor, const TRichString& text, const std::u16string& name) {
  return AddControl(anchor, ObjType::Label, &text, name);
}

int32_t TXlsFile::AddButton(const TClientAnchor& anchor, const TRichString& text, const std::u16string& name,
                            const std::u16string& macro) {
  const int32_t index = AddControl(anchor, ObjType::Button, &text, name);
  // An empty macro takes the removing branch of SetObjectMacro, so the button simply has none.
  SetObjectMacro(index, u"", macro);
  return index;
}

// The order counts: the link must be in place before the selection, which is also written to the
// linked cell. The selected item is applied only together with a linked cell.
int32_t TXlsFile::AddComboBox(const TClientAnchor& anchor, const std::u16string& name,
                              const TCellAddress& linkedCell, const TCellAddressRange& inputRange,
                              int32_t selectedItem) {
  const int32_t index = AddControl(anchor, ObjType::DropDown, nullptr, name);
  if (inputRange.IsSet()) SetObjectInputRange(index, u"", inputRange);
  if (linkedCell.HasValue()) {
    SetObjectLinkedCell(index, u"", linkedCell);
    SetComboBoxSelection(index, u"", selectedItem);
  }
  return index;
}

// Works like AddComboBox with two additions: the selection type goes into the control data, and
// GetScrollValue is called with the shape's height for its effect on the scroll bar, its result
// being dropped.
int32_t TXlsFile::AddListBox(const TClientAnchor& anchor, const std::u16string& name,
                             const TCellAddress& linkedCell, const TCellAddressRange& inputRange,
                             TListBoxSelectionType selectionType, int32_t selectedItem) {
  const int32_t index =
      AddControl(anchor, ObjType::ListBox, nullptr, name, static_cast<int32_t>(selectionType));
  // The page of its scroll bar: the lines its height shows.
  if (TMsObj* obj = ObjectObj(index, u""))
    obj->GetScrollValue(true, ShapeHeightTwips(*this, ObjectShape(index, u"").EscherContainer()));
  if (inputRange.IsSet()) SetObjectInputRange(index, u"", inputRange);
  if (linkedCell.HasValue()) {
    SetObjectLinkedCell(index, u"", linkedCell);
    SetComboBoxSelection(index, u"", selectedItem);
  }
  return index;
}

// Linking writes nothing to the cell, unlike in AddComboBox, so the number already there becomes
// the value GetSpinValue reports.
int32_t TXlsFile::AddSpinner(const TClientAnchor& anchor, const std::u16string& name,
                             const TCellAddress& linkedCell, const TSpinProperties& properties) {
  const int32_t index = AddControl(anchor, ObjType::Spinner, nullptr, name);
  if (!properties.IsEmpty()) SetObjectSpinProperties(index, u"", properties);
  if (linkedCell.HasValue()) SetObjectLinkedCell(index, u"", linkedCell);
  return index;
}

// Takes the same steps as AddSpinner and differs only in the type of control.
int32_t TXlsFile::AddScrollBar(const TClientAnchor& anchor, const std::u16string& name,
                               const TCellAddress& linkedCell, const TSpinProperties& properties) {
  const int32_t index = AddControl(anchor, ObjType::ScrollBar, nullptr, name);
  if (!properties.IsEmpty()) SetObjectSpinProperties(index, u"", properties);
  if (linkedCell.HasValue()) SetObjectLinkedCell(index, u"", linkedCell);
  return index;
}

}  // namespace workbook
