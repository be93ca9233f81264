// The notes of xlsx files: comments parts joined with the note boxes of the legacy drawings, kept
// without a box, and damaged legacy drawings that cost their shapes only.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "workbook/biff8/drawing/comment_locator.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/cells/note_record.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/xlsx_load/xlsx_comments_load.h"

namespace workbook {
namespace {

std::string XlsxNotesNotes(const std::string& name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/xlsx_notes/" + name;
}

struct TNote {
  int32_t Row, Col;  // 0-based
  std::u16string Author, Text;
  bool operator==(const TNote&) const = default;
};

// The notes of the sheet through the workbook interface, converted to 0-based cells.
std::vector<TNote> NotesOf(TXlsFile& xls, int32_t sheet) {
  xls.SetActiveSheet(sheet);
  std::vector<TNote> notes;
  for (int32_t r = 1; r <= xls.GetCommentRowCount(); ++r)
    for (int32_t i = 1; i <= xls.GetCommentCountInRow(r); ++i)
      notes.push_back(
          {r - 1, xls.GetCommentCol(r, i) - 1, xls.GetCommentAuthor(r, i), xls.GetCommentText(r, i).Text()});
  return notes;
}

struct TXlsxNotesTrace {
  TXlsxNotesTrace() {
    SetErrorTraceHandler([this](void*, const TVadiDazErrorInfo& info) { Messages.push_back(info.Message); },
                         nullptr);
  }
  ~TXlsxNotesTrace() { SetErrorTraceHandler(nullptr, nullptr); }
  std::vector<std::u16string> Messages;
};

const std::vector<TNote> kSheet1 = {{2, 1, u"Alice", u"Hi there"},
                                    {9, 3, u"Bob", u"line one\nline two\nline three"}};

TEST(XlsxNotes, CommentsOfEveryVariantLoadOnTheirCells) {
  struct Case {
    const char* file;
    bool traced;  // the variant's legacy drawing has a broken shape
  } cases[] = {
      {"notes.xlsx", false},
      {"notes-novml.xlsx", false},   // no note shapes: the comments stay, with the standard box
      {"notes-horiz.xlsx", true},    // x:Horiz with content
      {"notes-sysfill.xlsx", true},  // an opacity that is no number
  };
  for (const Case& c : cases) {
    TXlsxNotesTrace trace;
    TXlsFile xls;
    xls.Open(XlsxNotesNotes(c.file));
    EXPECT_EQ(NotesOf(xls, 1), kSheet1) << c.file;
    EXPECT_EQ(NotesOf(xls, 2), (std::vector<TNote>{{99, 25, u"Alice", u"far away"}})) << c.file;
    EXPECT_EQ(!trace.Messages.empty(), c.traced) << c.file;
    // A note on B3 is filed at 0-based (2, 1) in the sheet's note list.
    EXPECT_NE(workbook::TXlsFileInternals::GetSheet(xls, 1).Notes.GetNote(2, 1), nullptr) << c.file;
  }
}

TEST(XlsxNotes, LibreOfficeNotesLandOnTheirCells) {
  TXlsFile xls;
  xls.Open(XlsxNotesNotes("notes-lo.xlsx"));
  EXPECT_EQ(NotesOf(xls, 1),
            (std::vector<TNote>{{2, 1, u"Tess", u"First note"}, {9, 3, u"Tess", u"Second note"}}));
  EXPECT_NE(workbook::TXlsFileInternals::GetSheet(xls, 1).Notes.GetNote(2, 1), nullptr);
  EXPECT_EQ(workbook::TXlsFileInternals::GetSheet(xls, 1).Notes.GetNote(1, 0), nullptr);
}

// A strict package names each comment's box by shape id: the shape of the DrawingML drawing with that id
// becomes the note's box (its anchor, not a shape of its own); a comment naming a shape the drawing
// lacks keeps its note with the standard box and a trace entry.
TEST(XlsxNotes, StrictCommentsTakeTheirBoxesByShapeId) {
  TXlsxNotesTrace trace;
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/drawingml/notes-strict.xlsx");
  EXPECT_EQ(NotesOf(xls, 1), (std::vector<TNote>{{2, 1, u"Ann", u"Box by id"}, {7, 3, u"Ann", u"No box"}}));
  const TSheet& sheet = workbook::TXlsFileInternals::GetSheet(xls, 1);
  const TNoteRecord* boxed = sheet.Notes.GetNote(2, 1);
  ASSERT_NE(boxed, nullptr);
  ASSERT_NE(boxed->ObjectId, 0);
  TEscherClientDataRecord* cd = sheet.Drawing.FindClientDataByObjId(boxed->ObjectId);
  ASSERT_NE(cd, nullptr);
  EXPECT_EQ(dynamic_cast<TMsObj*>(cd->ClientData.get())->GetObjType(), ObjType::Comment);
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(cd->GetParent());
  ASSERT_TRUE(sp && sp->Sp && sp->FindImageAnchor());
  EXPECT_EQ(sp->Sp->Instance(), 202);
  // The shape "Note box" spans E2:G7 (0-based columns 4-6, rows 1-6).
  const TClientAnchor a = sp->FindImageAnchor()->GetAnchor();
  EXPECT_EQ((std::vector<int32_t>{a.Row1, a.Col1, a.Row2, a.Col2}), (std::vector<int32_t>{1, 4, 6, 6}));
  // The box is not also an object of its own: only the plain rectangle is.
  ASSERT_NE(sheet.DrawingObjects, nullptr);
  EXPECT_EQ(sheet.DrawingObjects->ObjectCount(), 1);

  const TNoteRecord* unboxed = sheet.Notes.GetNote(7, 3);
  ASSERT_NE(unboxed, nullptr);
  EXPECT_EQ(unboxed->ObjectId, 0);
  ASSERT_EQ(trace.Messages.size(), 1u);
  EXPECT_NE(trace.Messages[0].find(u"D8"), std::u16string::npos);
}

TEST(CommentLocator, CellsAndShapeIds) {
  TCommentLocator locator;
  auto first = std::make_shared<TImageProperties>();
  auto second = std::make_shared<TImageProperties>();
  locator.AddCommentShape(first, {1, 1});
  locator.AddCommentShape(second, {1, 1});  // the later box of a cell wins
  locator.AddCommentShape(first, {-1, 0});  // no cell: not filed
  locator.AddCommentShape(first, {0, -1});
  EXPECT_EQ(locator.ShapeCount(), 1);
  IImageProperties found;
  ASSERT_TRUE(locator.TryGetCommentShape({1, 1}, found));
  EXPECT_EQ(found, second);
  EXPECT_FALSE(locator.TryGetCommentShape({0, 0}, found));

  EXPECT_TRUE(locator.AddComment(
      7, std::make_unique<TXlsxCommentInfo>(TCellAddress::Create(3, 2), TRichString::Create(u"one"), u"A")));
  EXPECT_FALSE(locator.AddComment(
      7, std::make_unique<TXlsxCommentInfo>(TCellAddress::Create(4, 2), TRichString::Create(u"two"), u"B")));
  ASSERT_NE(locator.TryGetComment(7), nullptr);
  EXPECT_EQ(locator.TryGetComment(7)->Text.Text(), u"one");
  EXPECT_EQ(locator.TryGetComment(8), nullptr);
}

// Default rows and columns: enough to place a box.
class TDefaultSizes final : public IRowColSize {
 public:
  TWbFont GetDefaultFont() const override {
    TWbFont font;
    font.Name = u"Calibri";
    font.Size20 = 220;
    return font;
  }
  int32_t GetScreenScaling() const override { return 150; }
  double GetColWidthFactor() const override { return 1.0; }
  double GetRowHeightFactor() const override { return 1.0; }
  bool ActiveSheetShowsFormulas() const override { return false; }
  TCachedFontWidth GetCachedFontWidth() const override { return cache_; }
  void SetCachedFontWidth(const TCachedFontWidth& c) override { cache_ = c; }

 private:
  TCachedFontWidth cache_;
};

TEST(XlsxNotes, VmlNoteBoxKeepsCellsAndFlags) {
  TVmlShape shape;
  shape.ObjectType = 25;
  shape.NoteRow = 0;
  shape.NoteCol = 0;
  shape.Anchor = TVmlAnchor{1, 15, 0, 10, 3, 15, 4, 16, 3};
  shape.Hidden = true;
  shape.HAlignment = 2;
  TDefaultSizes sizes;
  const ICommentProperties box = VmlNoteBox(shape, &sizes);
  ASSERT_TRUE(box->Anchor.HasValue());
  // Cells become 1-based; the offsets of a note are not scaled by the screen scaling of 150.
  EXPECT_EQ(box->Anchor.Row1, 1);
  EXPECT_EQ(box->Anchor.Col1, 2);
  EXPECT_EQ(box->Anchor.Row2, 5);
  EXPECT_EQ(box->Anchor.Col2, 4);
  EXPECT_EQ(box->Anchor.AnchorType, static_cast<TWbAnchorType>(3));
  EXPECT_GT(box->Anchor.Dx1, 0);
  EXPECT_TRUE(box->Hidden);
  EXPECT_EQ(box->TextProperties->HAlignment, 2);
  shape.ClientVisible = true;  // x:Visible: the note is always shown
  EXPECT_FALSE(VmlNoteBox(shape, &sizes)->Hidden);
}

TEST(XlsxNotes, ControlsAndHeaderPicturesAreHandedOnByLegacyId) {
  TXlsFile xls;
  xls.Open(XlsxNotesNotes("notes.xlsx"));
  const std::vector<std::unique_ptr<TLegacyInfo>>& legacy =
      workbook::TXlsFileInternals::Workbook(xls).XlsxLegacyInfo;
  ASSERT_EQ(legacy.size(), 2u);
  const TObjPropLoader& shapes = legacy[0]->ObjectProperties;
  ASSERT_EQ(shapes.Count(), 1);  // the button; the note boxes went to the notes
  const int32_t button = shapes.IndexOf(1025);
  ASSERT_EQ(button, 0);
  EXPECT_EQ(shapes.Shape(button).ObjectType, 7);
  EXPECT_EQ(shapes.Shape(button).Macro, u"[0]!Greet");
  EXPECT_EQ(shapes.Shape(button).Anchor->LeftCol, 5);
  ASSERT_EQ(legacy[0]->HeaderFooterPictures.size(), 1u);
  const TVmlHeaderFooterPicture& picture = legacy[0]->HeaderFooterPictures[0];
  EXPECT_EQ(picture.Section, 1);  // centre header
  EXPECT_EQ(picture.Kind, 0);
  std::ifstream png(XlsxNotesNotes("notes.png"), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
  EXPECT_EQ(picture.Image.Bytes, bytes);
  EXPECT_TRUE(legacy[1]->HeaderFooterPictures.empty());
}

TEST(ObjPropLoader, ShapesAreIndexedByTheirLegacyIdNumber) {
  TObjPropLoader loader;
  TVmlShape first, second, named;
  first.LegacyIdText = u"_x0000_s1025";
  first.ObjectType = 7;
  second.LegacyIdText = std::u16string(1, u'\0') + u"s1025";
  second.ObjectType = 11;
  named.Name = u"Box";
  loader.Add(first);
  loader.Add(second);
  loader.Add(named);
  EXPECT_EQ(loader.Count(), 3);
  // A second shape with the same number takes the index.
  ASSERT_EQ(loader.IndexOf(1025), 1);
  EXPECT_EQ(loader.Shape(1).ObjectType, 11);
  EXPECT_EQ(loader.IndexOf(1026), -1);
  EXPECT_FALSE(loader.Used(1));
  loader.SetUsed(1);
  EXPECT_TRUE(loader.Used(1));
}

}  // namespace
}  // namespace workbook
