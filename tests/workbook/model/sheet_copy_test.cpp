// Sheet copies (into another workbook, settings only), emptying a sheet, taking another sheet's row
// and column settings, and every part of a sheet following inserted, deleted and moved cells.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/format_settings.h"
#include "platform/rtl/unicode.h"
#include "tests/support/utf8_text.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "tests/workbook/model/cell_range_of.h"
#include "workbook/cells/cell_address.h"
#include "workbook/cells/cell_value.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/styles/cf_public.h"

namespace workbook {
namespace {

using tess_test::U8;

using model_test::R;

// "B5:C6" for a 1-based range.
std::string A1(const TXlsCellRange& r) {
  return U8(TCellAddress::Create(r.Top, r.Left).ToA1Text()) + ":" +
         U8(TCellAddress::Create(r.Bottom, r.Right).ToA1Text());
}

TDataValidationInfo ListRule() {
  TDataValidationInfo list;
  list.Create(TDataValidationDataType::List, TDataValidationConditionType::EqualTo, u"\"a,b\"", u"", true,
              true, true, true, u"", u"", false, u"", u"", TDataValidationIcon::Stop);
  return list;
}

class SheetCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
    source.NewFile();
    dest.NewFile();
  }
  TXlsFile source, dest;
};

// A copy into another workbook: a new GUID, no selected window, no code name; a format many cells use is
// added to the other workbook once; cells, column formats, merged ranges, comments, links and
// validations come along.
TEST_F(SheetCopy, IntoAnotherWorkbook) {
  TWbFormat f = source.GetFormat(0);
  f.Font.Style = TWbFontStyle::Bold;
  f.Format = u"0.000";
  const int32_t xf = source.AddFormat(f);
  for (int32_t r = 1; r <= 5; ++r)
    for (int32_t c = 1; c <= 4; ++c) source.SetCellValue(r, c, TCellValue::FromNumber(r * 10 + c), xf);
  source.SetCellValueString(7, 1, u"text");
  source.SetColFormat(6, xf, false);
  source.MergeCells(2, 2, 3, 3);
  source.SetComment(4, 4, TRichString::Create(u"note"), u"me");
  THyperLink link = THyperLink::CreateEmpty();
  link.Text = u"https://example.com/";
  source.AddHyperLink(R(9, 5, 9, 5), link);
  source.AddDataValidation(R(2, 6, 20, 6), ListRule());
  TSheet& from = workbook::TXlsFileInternals::GetSheet(source, 1);
  from.CodeName = u"Sheet1Code";
  from.SetSheetSelected(0, true);

  std::map<int32_t, int32_t> added;
  TSheetCopyContext context;
  context.DestGlobals = workbook::TXlsFileInternals::Workbook(dest).Globals.get();
  context.MapXF = [&](int32_t x) {
    auto it = added.find(x);
    if (it != added.end()) return it->second;
    return added[x] = dest.AddFormat(source.GetFormat(x));
  };
  const int32_t formatsBefore = dest.GetFormatCount();
  std::unique_ptr<TSheet> copy = from.CopyTo(context);
  ASSERT_TRUE(copy);
  EXPECT_EQ(context.DestSheet, copy.get());
  EXPECT_FALSE(copy->Guid == from.Guid);
  EXPECT_TRUE(copy->CodeName.empty());
  for (int32_t w = 0; w < copy->WindowCount(); ++w) EXPECT_FALSE(copy->GetSheetSelected(w)) << w;
  EXPECT_EQ(dest.GetFormatCount(), formatsBefore + 1);

  // The copy takes the other workbook's first sheet's place.
  workbook::TXlsFileInternals::Workbook(dest).Sheets[0] = std::move(copy);
  workbook::TXlsFileInternals::Workbook(dest).BindSheets();
  EXPECT_EQ(U8(dest.GetStringFromCellOnSheet(1, 5, 4)), "54.000");
  EXPECT_EQ(U8(dest.GetStringFromCellOnSheet(1, 7, 1)), "text");
  EXPECT_EQ(dest.GetFormat(dest.GetCellFormat(3, 2)).Format, u"0.000");
  EXPECT_EQ(dest.GetFormat(dest.GetColFormat(6)).Format, u"0.000");
  EXPECT_EQ(A1(dest.GetCellMergedList(1)), "B2:C3");
  EXPECT_EQ(U8(dest.GetCommentTextAt(4, 4).Text()), "note");
  EXPECT_EQ(A1(dest.GetHyperLinkCellRange(1)), "E9:E9");
  EXPECT_EQ(dest.GetDataValidationRanges(1), std::vector<TXlsCellRange>{R(2, 6, 20, 6)});
  // The source keeps what it had.
  EXPECT_EQ(U8(workbook::TXlsFileInternals::GetSheet(source, 1).CodeName), "Sheet1Code");
  EXPECT_EQ(U8(source.GetCommentTextAt(4, 4).Text()), "note");
}

// A copy into another workbook carries the pictures (bytes and anchors), the conditional formats (their
// differential formats added to the other workbook), the autofilter, the custom views and the tables; a
// table whose name the other workbook has takes a free one.
TEST_F(SheetCopy, CarriesPicturesFormatsFilterViewsAndTables) {
  source.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/drawingml/pictures-b.xlsx");
  source.SetActiveSheet(1);
  for (int32_t r = 1; r <= 5; ++r) source.SetCellValue(r, 1, TCellValue::FromNumber(r));
  auto rule = std::make_shared<TConditionalExpressionRule>(1, false, u"=XFD1>3");  // the cell to the left
  rule->GetFormatDef()->ApplyFontStyle = true;
  rule->GetFormatDef()->FontStyle = TWbFontStyle::Bold;
  source.AddConditionalFormat(TConditionalFormat::Create({R(1, 2, 5, 2)}, {rule}, false));
  source.SetAutoFilter(1, 1, 5, 1);
  TTableDefinition table;
  table.Name = u"Sales";
  table.Range = R(10, 4, 12, 5);
  table.HasHeaderRow = true;
  table.AddColumn({u"A", 1});
  table.AddColumn({u"B", 2});
  source.AddTable(table);
  TSheet& from = workbook::TXlsFileInternals::GetSheet(source, 1);
  std::vector<uint8_t> view(64, 0);
  view[0] = 7;  // the view's GUID starts the record
  from.CustomViews.AddView(view);
  // The other workbook has a table of that name (it goes with the sheet the copy replaces).
  dest.SetActiveSheet(1);
  table.Range = R(2, 2, 4, 3);
  dest.AddTable(table);
  const int32_t dxfsBefore = workbook::TXlsFileInternals::Workbook(dest).Globals->Styles.Dxfs.Count();

  TSheetCopyContext context;
  context.DestGlobals = workbook::TXlsFileInternals::Workbook(dest).Globals.get();
  context.DestSheetIndex = 0;
  std::unique_ptr<TSheet> copy = from.CopyTo(context);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->CustomViews.Count(), 1);
  EXPECT_EQ(copy->SortAndFilter.AutoFilter->InfoCount, from.SortAndFilter.AutoFilter->InfoCount);
  EXPECT_EQ(workbook::TXlsFileInternals::Workbook(dest).Globals->Styles.Dxfs.Count(), dxfsBefore + 1);
  dest.DeleteTable(u"Sales");
  workbook::TXlsFileInternals::Workbook(dest).Sheets[0] = std::move(copy);
  workbook::TXlsFileInternals::Workbook(dest).BindSheets();
  dest.SetActiveSheet(1);

  ASSERT_EQ(dest.GetImageCount(), 2);
  for (int32_t i = 1; i <= 2; ++i) {
    int32_t type = 9, sourceType = 9;
    std::vector<uint8_t> bytes, sourceBytes;
    dest.GetImageData(i, u"", type, bytes);
    source.GetImageData(i, u"", sourceType, sourceBytes);
    EXPECT_EQ(bytes, sourceBytes) << i;
    EXPECT_TRUE(dest.GetImageProperties(i)->Anchor.Equals(source.GetImageProperties(i)->Anchor)) << i;
  }
  for (int32_t r = 1; r <= 5; ++r) dest.SetCellValue(r, 1, TCellValue::FromNumber(r));
  const TWbFormat base = dest.GetDefaultFormat();
  EXPECT_TRUE(dest.GetCellConditionalFormat(base, 5, 2, false).HasValue());
  EXPECT_TRUE(dest.GetCellConditionalFormat(base, 2, 2, false).IsNull());
  EXPECT_EQ(dest.GetTableNameAt(1, 11, 4), u"Sales2");
  EXPECT_EQ(source.GetTableNameAt(1, 11, 4), u"Sales");
}

// A table that takes a new name in the other workbook is the one the copy's formulas name: cell and
// array formulas and the names of the copy's scope; names of other scopes stay.
TEST_F(SheetCopy, CopiedTableKeepsItsReferences) {
  dest.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/five_sheets.xlsx");
  TTableDefinition table;
  table.Name = u"Sales";
  table.Range = R(1, 1, 4, 2);
  table.HasHeaderRow = true;
  table.AddColumn({u"A", 1});
  table.AddColumn({u"B", 2});
  const auto headers = [](TXlsFile& xls, int32_t row, int32_t col) {
    xls.SetCellValueString(row, col, u"A");
    xls.SetCellValueString(row, col + 1, u"B");
  };
  headers(source, 1, 1);
  source.AddTable(table);
  for (int32_t r = 2; r <= 4; ++r) source.SetCellValue(r, 1, TCellValue::FromNumber(r));
  const auto formula = [](const char16_t* text, int32_t rows) {
    return TCellValue::FromFormula(TFormula::Create(text, {}, TFormulaSpan::Create(rows, 1, true)));
  };
  source.SetCellValue(6, 1, formula(u"=SUM(Sales[A])", 1));
  source.SetCellValue(7, 1, formula(u"=Sales[A]*2", 3));
  // The other workbook has a table of that name on its second sheet, and names on both scopes.
  dest.SetActiveSheet(2);
  table.Range = R(1, 4, 3, 5);
  headers(dest, 1, 4);
  dest.AddTable(table);
  table.Name = u"Other";
  table.Range = R(6, 4, 8, 5);
  headers(dest, 6, 4);
  dest.AddTable(table);
  dest.AddNamedRange(TXlsNamedRange::CreateForFormula(u"Local", 1, 0, u"=SUM(Sales[B])"));
  dest.AddNamedRange(TXlsNamedRange::CreateForFormula(u"Local", 2, 0, u"=SUM(Other[A])"));
  dest.AddNamedRange(TXlsNamedRange::CreateForFormula(u"Global", 0, 0, u"=SUM(Sales[B])"));

  TSheetCopyContext context;
  context.DestGlobals = workbook::TXlsFileInternals::Workbook(dest).Globals.get();
  context.DestSheetIndex = 0;
  context.DestWorkbook = &workbook::TXlsFileInternals::Workbook(dest);
  std::unique_ptr<TSheet> copy = workbook::TXlsFileInternals::GetSheet(source, 1).CopyTo(context);
  ASSERT_TRUE(copy);
  workbook::TXlsFileInternals::Workbook(dest).Sheets[0] = std::move(copy);
  workbook::TXlsFileInternals::Workbook(dest).BindSheets();
  dest.SetActiveSheet(1);

  struct Case {
    const char* kind;
    std::function<std::u16string()> text;
    const char* expected;
  };
  const auto cellText = [&](int32_t row, int32_t col) {
    return [&, row, col] {
      int32_t xf = -1;
      const TCellValue v = dest.GetCellValueWithXF(row, col, xf);
      return v.IsFormula() ? v.AsFormula().Text : u"-";
    };
  };
  const auto nameText = [&](const char16_t* name, int32_t scope) {
    return [&, name, scope] { return dest.GetNamedRangeOnSheet(name, 0, scope).RangeFormula; };
  };
  const std::vector<Case> cases = {
      {"cell formula", cellText(6, 1), "=SUM(Sales2[A])"},
      {"array formula", cellText(7, 1), "=Sales2[A]*2"},
      {"name of another sheet's scope", nameText(u"Local", 2), "=SUM(Other[A])"},
      {"name of the copy's scope", nameText(u"Local", 1), "=SUM(Sales2[B])"},
      {"workbook name", nameText(u"Global", 0), "=SUM(Sales[B])"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(c.text()), c.expected) << c.kind;
  EXPECT_EQ(dest.GetTableNameAt(1, 2, 1), u"Sales2");
  int32_t xf = -1;
  EXPECT_EQ(U8(source.GetCellValueWithXF(6, 1, xf).AsFormula().Text), "=SUM(Sales[A])");
}

// Column settings from another workbook's sheet: width, options and the format, which becomes a format
// of this workbook; a source column without settings clears the destination's.
TEST_F(SheetCopy, ColumnsFromAnotherWorkbook) {
  TWbFormat f = source.GetFormat(0);
  f.Format = u"0.000";
  const int32_t xf = source.AddFormat(f);
  source.SetColWidth(3, 5000);
  source.SetColFormat(3, xf, false);
  source.SetColHidden(3, true);
  dest.SetColWidth(6, 7000);
  const int32_t formatsBefore = dest.GetFormatCount();
  dest.CopyColumnsFromFile(source, 1, 3, 5, 2);
  EXPECT_EQ(dest.GetColWidth(5), 5000);
  EXPECT_TRUE(dest.GetColHidden(5));
  EXPECT_EQ(dest.GetFormat(dest.GetColFormat(5)).Format, u"0.000");
  EXPECT_EQ(dest.GetFormatCount(), formatsBefore + 1);
  EXPECT_EQ(dest.GetColWidth(6), dest.GetDefaultColWidth());
  EXPECT_EQ(CoreErrorOf([&] { dest.CopyColumnsFromFile(source, 1, 0, 5, 2); }), 4);
}

// The settings alone: page setup, protection and sheet globals come, cells and comments do not.
TEST_F(SheetCopy, PartialCopyHasTheSettingsOnly) {
  source.SetCellValue(1, 1, TCellValue::FromNumber(1));
  source.SetComment(2, 2, TRichString::Create(u"note"), u"me");
  source.SetPageHeader(u"&LLeft&RRight");
  TSheet& from = workbook::TXlsFileInternals::GetSheet(source, 1);
  from.SheetGlobals.HPageBreaks.AddBreak(9, false);
  from.Protection.Protect = 1;
  from.Columns.DefColWidthChars = 12;

  TSheetCopyContext context;
  std::unique_ptr<TSheet> copy = from.CreatePartialCopy(context);
  EXPECT_EQ(context.DestSheet, copy.get());
  EXPECT_FALSE(copy->Guid == from.Guid);
  EXPECT_EQ(U8(copy->PageSetup.GetHeader()), "&LLeft&RRight");
  EXPECT_EQ(copy->SheetGlobals.HPageBreaks.Count(), 1);
  EXPECT_EQ(copy->Protection.Protect, 1);
  EXPECT_EQ(copy->Columns.DefColWidthChars, 12);
  EXPECT_EQ(copy->Cells.Count(), 0);
  EXPECT_EQ(copy->Notes.Count(), 0);
}

TEST_F(SheetCopy, RecreateEmptyKeepsGuidAndCodeName) {
  source.SetCellValue(3, 3, TCellValue::FromNumber(1));
  source.SetComment(2, 2, TRichString::Create(u"note"), u"me");
  TSheet& from = workbook::TXlsFileInternals::GetSheet(source, 1);
  from.CodeName = u"Kept";
  std::unique_ptr<TSheet> empty = from.RecreateEmpty();
  EXPECT_TRUE(empty->Guid == from.Guid);
  EXPECT_EQ(U8(empty->CodeName), "Kept");
  EXPECT_EQ(empty->Cells.Count(), 0);
  EXPECT_TRUE(empty->Bof() && empty->Eof());
  // The old sheet was emptied on the way.
  EXPECT_EQ(from.Cells.Count(), 0);
  EXPECT_EQ(from.Notes.Count(), 0);
}

// The rows (with their cells), the default row height, the columns and the first window's frozen
// panes move over from the other sheet.
TEST_F(SheetCopy, TakeRowColFormatsFrom) {
  source.SetCellValue(4, 2, TCellValue::FromNumber(7));
  source.SetRowHeight(4, 600);
  source.SetColWidth(3, 5000);
  source.FreezePanes(TCellAddress::Create(3, 2));
  TSheet& from = workbook::TXlsFileInternals::GetSheet(source, 1);
  from.SheetGlobals.HasDefaultRowHeight = true;
  from.SheetGlobals.DefaultRowHeight = 400;
  TSheet& to = workbook::TXlsFileInternals::GetSheet(dest, 1);
  to.TakeRowColFormatsFrom(from);
  EXPECT_EQ(to.GetRowHeight(3, false), 600);
  EXPECT_EQ(to.GetColWidth(2, false), 5000);
  EXPECT_EQ(to.SheetGlobals.DefaultRowHeight, 400);
  EXPECT_FALSE(from.SheetGlobals.HasDefaultRowHeight);
  EXPECT_EQ(dest.GetFrozenPanes(), TCellAddress::Create(3, 2));
  EXPECT_EQ(from.Cells.Count(), 0);
}

// What each part of the sheet says after an edit, 1-based.
std::string Parts(TXlsFile& xls) {
  std::string out;
  out += "merge " + (xls.GetCellMergedListCount() ? A1(xls.GetCellMergedList(1)) : std::string("-"));
  out += "; comment ";
  for (int32_t r = 1; r <= xls.GetCommentRowCount(); ++r)
    for (int32_t i = 1; i <= xls.GetCommentCountInRow(r); ++i)
      out += U8(TCellAddress::Create(r, xls.GetCommentCol(r, i)).ToA1Text());
  out += "; link " + (xls.GetHyperLinkCount() ? A1(xls.GetHyperLinkCellRange(1)) : std::string("-"));
  out += "; dv";
  if (xls.GetDataValidationCount())
    for (const TXlsCellRange& r : xls.GetDataValidationRanges(1)) out += " " + A1(r);
  const TSheet& s = workbook::TXlsFileInternals::GetSheet(xls, 1);
  out += "; hbreak ";
  for (int32_t i = 0; i < s.SheetGlobals.HPageBreaks.Count(); ++i)
    out += std::to_string(s.SheetGlobals.HPageBreaks.GetItem(i).GetPosition() + 1);
  out += "; vbreak ";
  for (int32_t i = 0; i < s.SheetGlobals.VPageBreaks.Count(); ++i)
    out += std::to_string(s.SheetGlobals.VPageBreaks.GetItem(i).GetPosition() + 1);
  out += "; picture ";
  if (xls.GetImageCount()) {
    const TClientAnchor a = xls.GetImageProperties(1)->Anchor;
    out += A1(R(a.Row1, a.Col1, a.Row2, a.Col2));
  }
  const TCellAddress frozen = xls.GetFrozenPanes();
  out += "; frozen " + std::to_string(frozen.Row - 1) + "," + std::to_string(frozen.Col - 1);
  return out;
}

// One picture of a drawing double: the edits move its anchor through the drawing interface.
class TPicture : public IDrawingShape {
 public:
  explicit TPicture(const TClientAnchor& anchor) : anchor_(anchor) {}
  int32_t MemberCount() const override { return 0; }
  IDrawingShape* Member(int32_t) override { return nullptr; }
  std::u16string Name() const override { return u"pic"; }
  void SetName(const std::u16string&) override {}
  int64_t ShapeId() const override { return 1; }
  bool HasPicture() const override { return true; }
  bool HasFillPicture() const override { return false; }
  bool HasSvg() const override { return false; }
  TDrawingPicture Picture(bool, bool) const override { return {3, {1}}; }
  TClientAnchor Anchor() const override { return anchor_; }
  void SetAnchor(const TClientAnchor& a) override { anchor_ = a; }
  IImageProperties ImageProperties() const override {
    return TImageProperties::CreateImageProperties(anchor_, u"", u"pic");
  }
  void SetImageProperties(const TImageProperties& p) override { anchor_ = p.Anchor; }
  void SetPicture(const TDrawingPicture&) override {}
  void SetText(const TRichString&) override {}

 private:
  TClientAnchor anchor_;
};

class TOnePicture : public ISheetDrawing {
 public:
  explicit TOnePicture(const TClientAnchor& anchor) : picture_(anchor) {}
  int32_t ObjectCount() const override { return 1; }
  IDrawingShape* Object(int32_t) override { return &picture_; }
  void DeleteObject(IDrawingShape*) override {}
  void AddPicture(const TDrawingPicture&, const TImageProperties&) override {}
  TEscherClientDataRecord* AddCommentBox(int32_t, int32_t, const TRichString&, const TCommentProperties&,
                                         int32_t&) override {
    return nullptr;
  }
  ICommentProperties GetCommentBox(TEscherClientDataRecord*) override { return nullptr; }
  TEscherClientDataRecord* FindClientData(int32_t) override { return nullptr; }
  TRichString GetText(TEscherClientDataRecord*) override { return {}; }
  void SetText(TEscherClientDataRecord*, const TRichString&) override {}
  TEscherClientDataRecord* CopyShape(TEscherClientDataRecord*, TRecordCopyContext*, int32_t&) override {
    return nullptr;
  }
  void RemoveShape(TEscherClientDataRecord*) override {}

 private:
  TPicture picture_;
};

// B5:C6 merged, a comment on D8, a link on E9, a validation on F2:F20, page breaks above row 15 and
// left of column J, a picture over G10:H12, rows 1-3 and column A frozen.
void MakeParts(TXlsFile& xls) {
  xls.NewFile();
  // Over G10:H12 (0-based in the drawing); the comment goes through this drawing too.
  workbook::TXlsFileInternals::GetSheet(xls, 1).DrawingObjects = std::make_unique<TOnePicture>(
      TClientAnchor::Create(TWbAnchorType::MoveAndResize, 9, 0, 6, 0, 11, 0, 7, 0));
  xls.MergeCells(5, 2, 6, 3);
  xls.SetComment(8, 4, TRichString::Create(u"note"), u"me");
  THyperLink link = THyperLink::CreateEmpty();
  link.Text = u"https://example.com/";
  xls.AddHyperLink(R(9, 5, 9, 5), link);
  xls.AddDataValidation(R(2, 6, 20, 6), ListRule());
  TSheet& s = workbook::TXlsFileInternals::GetSheet(xls, 1);
  s.SheetGlobals.HPageBreaks.AddBreak(14, false);
  s.SheetGlobals.VPageBreaks.AddBreak(9, false);
  xls.FreezePanes(TCellAddress::Create(4, 2));
}

TEST(PartsFollowEdits, InsertDeleteAndMove) {
  rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
  struct Case {
    const char* name;
    std::function<void(TXlsFile&)> edit;
    const char* parts;
  };
  const std::vector<Case> cases = {
      {"nothing", [](TXlsFile&) {},
       "merge B5:C6; comment D8; link E9:E9; dv F2:F20; hbreak 15; vbreak 10; picture G10:H12; frozen 3,1"},
      {"three rows at row 4", [](TXlsFile& x) { x.InsertAndCopyRange(R(4, 1, 4, 1), 4, 1, 3, 2, 2); },
       "merge B8:C9; comment D11; link E12:E12; dv F2:F23; hbreak 18; vbreak 10; picture G13:H15; frozen "
       "3,1"},
      {"two rows at row 2", [](TXlsFile& x) { x.InsertAndCopyRange(R(2, 1, 2, 1), 2, 1, 2, 2, 2); },
       "merge B7:C8; comment D10; link E11:E11; dv F4:F22; hbreak 17; vbreak 10; picture G12:H14; frozen "
       "5,1"},
      {"rows 2-3 deleted", [](TXlsFile& x) { x.DeleteRange(R(2, 1, 3, 1), 2); },
       "merge B3:C4; comment D6; link E7:E7; dv F2:F18; hbreak 13; vbreak 10; picture G8:H10; frozen 1,1"},
      {"rows 14-15 deleted", [](TXlsFile& x) { x.DeleteRange(R(14, 1, 15, 1), 2); },
       "merge B5:C6; comment D8; link E9:E9; dv F2:F18; hbreak ; vbreak 10; picture G10:H12; frozen 3,1"},
      {"two columns at column A", [](TXlsFile& x) { x.InsertAndCopyRange(R(1, 1, 1, 1), 1, 1, 2, 3, 2); },
       "merge D5:E6; comment F8; link G9:G9; dv H2:H20; hbreak 15; vbreak 12; picture I10:J12; frozen 3,3"},
      {"column E deleted", [](TXlsFile& x) { x.DeleteRange(R(1, 5, 1, 5), 3); },
       "merge B5:C6; comment D8; link -; dv E2:E20; hbreak 15; vbreak 9; picture F10:G12; frozen 3,1"},
      {"cells shifted down in B:H", [](TXlsFile& x) { x.InsertAndCopyRange(R(1, 2, 1, 8), 1, 2, 1, 4, 2); },
       "merge B6:C7; comment D9; link E10:E10; dv F3:F21; hbreak 15; vbreak 10; picture G11:H13; frozen 3,1"},
      // A validation only partly inside the moved cells stays where it is, as a merged range would.
      {"D8:H12 moved to D30", [](TXlsFile& x) { x.MoveRange(R(8, 4, 12, 8), 30, 4, 0); },
       "merge B5:C6; comment D30; link E31:E31; dv F2:F20; hbreak 15; vbreak 10; picture G32:H34; frozen "
       "3,1"},
      {"B5:C6 moved to B40", [](TXlsFile& x) { x.MoveRange(R(5, 2, 6, 3), 40, 2, 0); },
       "merge B40:C41; comment D8; link E9:E9; dv F2:F20; hbreak 15; vbreak 10; picture G10:H12; frozen 3,1"},
  };
  for (const Case& c : cases) {
    TXlsFile xls;
    MakeParts(xls);
    c.edit(xls);
    EXPECT_EQ(Parts(xls), c.parts) << c.name;
  }
}

// The conditional formats of a sheet and the expression of their first rule: "B5:C8 E10 =A1>..."
// ("none" without formats). Formulas read as written for A1: "A1" is the cell tested.
std::string FormatsText(TXlsFile& xls) {
  std::string out;
  for (int32_t i = 1; i <= xls.GetConditionalFormatCount(); ++i) {
    const TConditionalFormat f = xls.GetConditionalFormat(i);
    for (const TXlsCellRange& r : f.Ranges)
      out += (r.Top == r.Bottom && r.Left == r.Right ? U8(TCellAddress::Create(r.Top, r.Left).ToA1Text())
                                                     : A1(r)) +
             " ";
    auto* e = dynamic_cast<TConditionalExpressionRule*>(f.Rules.at(0).get());
    out += e ? U8(e->GetFormula()) : "?";
  }
  return out.empty() ? "none" : out;
}

// Conditional formats follow the edits like the other parts: their ranges as areas do, the absolute
// references of their formulas to the cells they named, and the relative ones (offsets from the cell
// tested) as seen from a cell of the format that stays.
TEST(PartsFollowEdits, ConditionalFormats) {
  rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
  struct Case {
    const char* name;
    std::function<void(TXlsFile&)> edit;
    const char* formats;
  };
  const std::vector<Case> cases = {
      {"nothing", [](TXlsFile&) {}, "B5:C8 E10 =A1>$E$6+A3"},
      {"three rows at row 4", [](TXlsFile& x) { x.InsertAndCopyRange(R(4, 1, 4, 1), 4, 1, 3, 2, 2); },
       "B8:C11 E13 =A1>$E$9+A3"},
      // Inside the format: it grows, and the cell two rows below its first cell is now four rows below.
      {"two rows at row 6", [](TXlsFile& x) { x.InsertAndCopyRange(R(6, 1, 6, 1), 6, 1, 2, 2, 2); },
       "B5:C10 E12 =A1>$E$8+A5"},
      // The first rows of the format go: the cells left keep testing themselves; $E$6 is gone.
      {"rows 5-6 deleted", [](TXlsFile& x) { x.DeleteRange(R(5, 1, 6, 1), 2); }, "B5:C6 E8 =A1>#REF!+A3"},
      {"rows 5-10 deleted", [](TXlsFile& x) { x.DeleteRange(R(5, 1, 10, 1), 2); }, "none"},
      {"column A deleted", [](TXlsFile& x) { x.DeleteRange(R(1, 1, 1, 1), 3); }, "A5:B8 D10 =A1>$D$6+A3"},
      {"a column at column B", [](TXlsFile& x) { x.InsertAndCopyRange(R(1, 2, 1, 2), 1, 2, 1, 3, 2); },
       "C5:D8 F10 =A1>$F$6+A3"},
      {"cells shifted down in B:C", [](TXlsFile& x) { x.InsertAndCopyRange(R(1, 2, 1, 3), 1, 2, 1, 4, 2); },
       "B6:C9 E10 =A1>$E$6+A3"},
      {"the format's cells moved to B20", [](TXlsFile& x) { x.MoveRange(R(5, 2, 8, 3), 20, 2, 0); },
       "B20:C23 E10 =A1>$E$6+A3"},
      {"E5:E6 moved to H5", [](TXlsFile& x) { x.MoveRange(R(5, 5, 6, 5), 5, 8, 0); },
       "B5:C8 E10 =A1>$H$6+A3"},
      // A copy of the format's cells on the same sheet is covered by the format too.
      {"the format's cells copied to B20",
       [](TXlsFile& x) { x.InsertAndCopyRange(R(5, 2, 8, 3), 20, 2, 1, 0); },
       "B5:C8 E10 B20:C23 =A1>$E$6+A3"},
  };
  for (const Case& c : cases) {
    TXlsFile xls;
    xls.NewFile();
    auto rule = std::make_shared<TConditionalExpressionRule>(1, false, u"=A1>$E$6+A3");
    rule->GetFormatDef()->ApplyFontStyle = true;
    rule->GetFormatDef()->FontStyle = TWbFontStyle::Bold;
    xls.AddConditionalFormat(TConditionalFormat::Create({R(5, 2, 8, 3), R(10, 5, 10, 5)}, {rule}, false));
    c.edit(xls);
    EXPECT_EQ(FormatsText(xls), c.formats) << c.name;
  }
}

// A format read from an .xls file (its formula as BIFF8 bytes) follows a column inserted between its
// cells and the cells it tests, and still shows on the cells whose value passes.
TEST(PartsFollowEdits, ConditionalFormatReadFromXls) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/styles/cf.xls");
  xls.SetActiveSheet(1);
  xls.InsertAndCopyRange(R(1, 2, 1, 2), 1, 2, 1, 3, 2);  // a column at B: C1:C10 becomes D1:D10
  const TConditionalFormat f = xls.GetConditionalFormat(2);
  ASSERT_EQ(f.Ranges.size(), 1u);
  EXPECT_EQ(f.Ranges[0], R(1, 4, 10, 4));
  auto* e = dynamic_cast<TConditionalExpressionRule*>(f.Rules.at(0).get());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(U8(e->GetFormula()), "=XFB1>3");  // three columns left of the cell tested: still column A
  const TWbFormat base = xls.GetDefaultFormat();
  EXPECT_TRUE(xls.GetCellConditionalFormat(base, 5, 4, false).HasValue());  // A5 = 5
  EXPECT_TRUE(xls.GetCellConditionalFormat(base, 2, 4, false).IsNull());    // A2 = 2
}

// Selection and scrolling of the current window.
TEST(Panes, SelectAndScroll) {
  TXlsFile xls;
  xls.NewFile();
  xls.SelectCells({R(2, 2, 3, 4), R(10, 1, 10, 1)});
  EXPECT_EQ(xls.GetSelectedCells(), (std::vector<TXlsCellRange>{R(2, 2, 3, 4), R(10, 1, 10, 1)}));
  xls.SelectCells({});
  EXPECT_EQ(xls.GetSelectedCells(), std::vector<TXlsCellRange>{R(1, 1, 1, 1)});
  EXPECT_EQ(CoreErrorOf([&] { xls.SelectCells({TXlsCellRange::CreateNull()}); }), 28);
  EXPECT_EQ(CoreErrorOf([&] { xls.SelectCells({R(1, 1, 1048577, 1)}); }), 3);
  EXPECT_EQ(CoreErrorOf([&] { xls.SelectCells({R(1, 1, 1, 16385)}); }), 4);
  xls.ScrollWindow(3, 20, 5);
  EXPECT_EQ(xls.GetWindowScroll(3), TCellAddress::Create(20, 5));
  xls.ScrollWindow(3, 70000, 5);  // past what the window record holds: its last row, not a wrapped one
  EXPECT_EQ(xls.GetWindowScroll(3), TCellAddress::Create(65536, 5));
}

// Frozen rows only (or columns only) keep the cursor in the lower left (upper right) pane: the
// selection goes there, and comes back when the panes go.
TEST(Panes, FreezingKeepsTheSelection) {
  struct Case {
    int32_t Row, Col, Kind;
  } cases[] = {{3, 1, 2}, {1, 3, 1}, {3, 3, 0}};
  for (const Case& c : cases) {
    TXlsFile xls;
    xls.NewFile();
    xls.SelectCells({R(5, 2, 6, 2)});
    xls.FreezePanes(TCellAddress::Create(c.Row, c.Col));
    EXPECT_EQ(xls.GetSelectedCells(), std::vector<TXlsCellRange>{R(5, 2, 6, 2)}) << c.Row << c.Col;
    xls.FreezePanes(TCellAddress::Create(3, 3));  // frozen again, both ways
    EXPECT_EQ(xls.GetSelectedCells(), std::vector<TXlsCellRange>{R(5, 2, 6, 2)}) << c.Row << c.Col;
    xls.FreezePanes(TCellAddress::Clear());
    EXPECT_EQ(xls.GetSelectedCells(), std::vector<TXlsCellRange>{R(5, 2, 6, 2)}) << c.Row << c.Col;
  }
}

struct TSheetCopyCapture : IRecordWriter {
  struct TRecord {
    int32_t Id = 0;
    std::vector<uint8_t> Data;
  };
  std::vector<TRecord> Records;
  void WriteHeader(int32_t id, int32_t) override { Records.push_back({id, {}}); }
  void WriteBytes(const uint8_t* data, size_t count) override {
    Records.back().Data.insert(Records.back().Data.end(), data, data + count);
  }
};

// The edits of the LibreOffice comparison on edits.xlsx, then the sheet section written as BIFF8 and its
// records read into a new sheet: the merged ranges, hyperlinks and page breaks come back as edited.
// (The workbook globals have no BIFF8 writer, so a whole .xls cannot be written yet.)
TEST(EditedSheetSection, WrittenAndReadBack) {
  rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/edits/edits.xlsx");
  xls.SetActiveSheet(1);
  xls.InsertAndCopyRange(R(4, 1, 4, 1), 4, 1, 3, 2, 2);
  xls.DeleteRange(R(1, 7, 1, 7), 3);
  xls.MoveRange(R(1, 1, 3, 1), 1, 8, 0, true);
  TSheet& sheet = workbook::TXlsFileInternals::GetSheet(xls, 1);
  TSheetCopyCapture capture;
  sheet.SaveToStream(capture);
  TWorkSheet back(sheet.Globals);
  for (TSheetCopyCapture::TRecord& r : capture.Records) {
    if (r.Id == 0x01B8 || r.Id == 0x0800 || r.Id == 0x00E5 || r.Id == 0x001B || r.Id == 0x001A) {
      back.LoadRecord(r.Id, std::move(r.Data), nullptr);
    }
  }
  ASSERT_EQ(back.MergedCells.Count(), sheet.MergedCells.Count());
  for (int32_t i = 0; i < sheet.MergedCells.Count(); ++i)
    EXPECT_EQ(back.MergedCells.Item(i), sheet.MergedCells.Item(i)) << i;
  ASSERT_EQ(static_cast<int32_t>(back.Hyperlinks.size()), xls.GetHyperLinkCount());
  for (int32_t i = 0; i < xls.GetHyperLinkCount(); ++i) {
    TSheetHyperLink link;
    std::u16string reason;
    ASSERT_TRUE(
        ReadBiff8HyperLink(back.Hyperlinks[static_cast<size_t>(i)].Link->Data, nullptr, link, reason));
    EXPECT_EQ(link.Range.Inc(), xls.GetHyperLinkCellRange(i + 1)) << i;
  }
  ASSERT_EQ(back.SheetGlobals.HPageBreaks.Count(), sheet.SheetGlobals.HPageBreaks.Count());
  for (int32_t i = 0; i < sheet.SheetGlobals.HPageBreaks.Count(); ++i)
    EXPECT_EQ(back.SheetGlobals.HPageBreaks.GetItem(i).GetPosition(),
              sheet.SheetGlobals.HPageBreaks.GetItem(i).GetPosition());
  EXPECT_EQ(sheet.SheetGlobals.HPageBreaks.GetItem(0).GetPosition(), 17);  // above row 18 after the insert
}

// Keep-together levels, header and footer values with their HTML, margins, printer settings, page
// breaks cleared and new picture bytes, on the active sheet.
TEST(PrintedPages, SettingsOfTheActiveSheet) {
  rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
  TXlsFile xls;
  xls.NewFile();
  xls.SetCellValue(3, 1, TCellValue::FromNumber(1));
  xls.KeepRowsTogether(5, 20, 0, true);  // level 0 past the last used row makes no rows
  EXPECT_EQ(xls.GetRowCount(), 3);
  xls.KeepRowsTogether(2, 3, 3, true);
  xls.KeepRowsTogether(3, 4, 2, false);  // raises only where lower
  EXPECT_EQ(xls.GetKeepRowsTogether(3), 3);
  EXPECT_EQ(xls.GetKeepRowsTogether(4), 2);
  xls.KeepRowsTogether(3, 3, 2, true);
  EXPECT_EQ(xls.GetKeepRowsTogether(3), 2);
  EXPECT_TRUE(xls.HasKeepRowsTogether());
  EXPECT_FALSE(xls.HasKeepColsTogether());
  xls.KeepColsTogether(2, 4, 1, true);
  EXPECT_EQ(xls.GetKeepColsTogether(3), 1);
  EXPECT_EQ(xls.GetKeepColsTogether(5), 0);
  EXPECT_EQ(CoreErrorOf([&] { xls.KeepRowsTogether(1, 1, -1, true); }), 5);
  EXPECT_EQ(CoreErrorOf([&] { xls.KeepColsTogether(0, 1, 1, true); }), 4);
  xls.DumpKeepRowsTogetherLevels(6, -1);
  EXPECT_EQ(U8(xls.GetStringFromCellOnSheet(1, 2, 6)), "3");

  THeaderAndFooter hf;
  hf.DefaultHeader = u"&LLeft &A&RPage &P of &N";
  hf.DiffFirstPage = true;
  hf.FirstHeader = u"First";
  xls.SetPageHeaderAndFooter(hf);
  EXPECT_EQ(xls.GetPageHeaderAndFooter(), hf);
  std::u16string left, centre, right;
  TXlsFile::SplitPageHeaderOrFooter(hf.DefaultHeader, left, centre, right);
  EXPECT_EQ(U8(xls.GetPageHeaderOrFooterAsHtml(right, u"", 2, 5, 0)), "Page 2 of 5");
  EXPECT_EQ(U8(xls.GetPageHeaderOrFooterAsHtml(left, u"", 1, 1, 0)), "Left " + U8(xls.GetSheetName(1)));
  EXPECT_EQ(xls.GetPageHeaderOrFooterAsHtml(u"", u"<img>", 1, 1, 0), u"");

  TXlsMargins m;
  m.Left = 1.5;
  m.Top = 0.25;
  m.Right = 2;
  m.Bottom = 1;
  m.Header = 0.1;
  m.Footer = 0.2;
  xls.SetPrintMargins(m);
  const TXlsMargins back = xls.GetPrintMargins();
  EXPECT_EQ(back.Left, 1.5);
  EXPECT_EQ(back.Top, 0.25);
  EXPECT_EQ(back.Footer, 0.2);
  const std::vector<uint8_t> blob = {1, 2, 3, 4};
  xls.SetPrinterDriverSettings(TPrinterDriverSettings(&blob));
  EXPECT_EQ(xls.GetPrinterDriverSettings().Data, blob);
  xls.SetPrinterDriverSettings(TPrinterDriverSettings());
  EXPECT_TRUE(xls.GetPrinterDriverSettings().IsEmpty());

  TSheet& s = workbook::TXlsFileInternals::GetSheet(xls, 1);
  s.SheetGlobals.HPageBreaks.AddBreak(4, false);
  s.SheetGlobals.VPageBreaks.AddBreak(2, false);
  xls.ClearPageBreaks();
  EXPECT_EQ(xls.GetHPageBreakCount() + xls.GetVPageBreakCount(), 0);

  s.DrawingObjects = std::make_unique<TOnePicture>(
      TClientAnchor::Create(TWbAnchorType::MoveAndResize, 0, 0, 0, 0, 1, 0, 1, 0));
  EXPECT_EQ(CoreErrorOf([&] { xls.SetImageData(2, {1}, 3); }), 5);
  xls.SetImageData(1, {9, 9}, 2);  // the double keeps no bytes; the call reaches the picture
}

// A clipboard workbook pasted at C5: the range its first sheet's DIMENSIONS record gives lands there.
TEST(ClipboardWorkbook, PastedAtTheCell) {
  rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
  const std::string path = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/five_sheets.xls";
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  TXlsFile source;
  source.OpenBytes(bytes);
  const std::vector<uint8_t>& d = workbook::TXlsFileInternals::GetSheet(source, 1).Dimensions;
  ASSERT_GE(d.size(), 12u);
  const int32_t top = d[0] + (d[1] << 8) + 1, left = d[8] + 1;
  const int32_t bottom = d[4] + (d[5] << 8), right = d[10];
  ASSERT_GE(bottom, top);

  TXlsFile xls;
  xls.NewFile();
  xls.PasteFromXlsClipboardFormat(5, 3, 0, bytes);
  int32_t compared = 0;
  for (int32_t r = top; r <= bottom; ++r)
    for (int32_t c = left; c <= right; ++c) {
      EXPECT_EQ(U8(xls.GetStringFromCellOnSheet(1, 5 + r - top, 3 + c - left)),
                U8(source.GetStringFromCellOnSheet(1, r, c)))
          << r << "," << c;
      ++compared;
    }
  EXPECT_GT(compared, 0);
  EXPECT_TRUE(xls.GetRecalcPending());
}

}  // namespace
}  // namespace workbook
