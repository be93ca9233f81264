// Cell notes: NOTE records filed by the sheet loader, their authors, the tie to the comment boxes of
// the sheet's drawing, and the comments through the workbook interface.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/workbook/foundations/xls_error_of.h"
#include "tests/workbook/model/record_bytes.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/model/comment_properties.h"
#include "workbook/model/facade/sheet_row_col_size.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {
namespace {

using test_bytes::Bytes;
using test_bytes::Put16;

// A NOTE record body: row, column, flags, object id, author (8-bit characters).
Bytes Note(uint32_t row, uint32_t col, uint32_t objectId, const std::string& author) {
  Bytes d;
  Put16(d, row);
  Put16(d, col);
  Put16(d, 0);
  Put16(d, objectId);
  Put16(d, static_cast<uint32_t>(author.size()));
  d.push_back(0);
  d.insert(d.end(), author.begin(), author.end());
  return d;
}

struct TNotesScript {
  Bytes Stream;
  void Record(int32_t id, const Bytes& data) {
    Put16(Stream, static_cast<uint32_t>(id));
    Put16(Stream, static_cast<uint32_t>(data.size()));
    Stream.insert(Stream.end(), data.begin(), data.end());
  }
};

// A drawing whose comment boxes are known by object id; the box of a shape holds its text.
class TNoteBoxes : public ISheetDrawing {
 public:
  struct TBox {
    TRichString Text;
    TCommentProperties Properties;
  };
  TEscherClientDataRecord* Shape(int32_t id) {
    return reinterpret_cast<TEscherClientDataRecord*>(&boxes_[id]);
  }
  TBox& Box(TEscherClientDataRecord* shape) { return *reinterpret_cast<TBox*>(shape); }
  void Add(int32_t id, const std::u16string& text) { boxes_[id].Text = TRichString::Create(text); }
  int32_t Removed = 0;
  int32_t NextId = 100;

  TEscherClientDataRecord* FindClientData(int32_t id) override {
    return boxes_.count(id) ? Shape(id) : nullptr;
  }
  TRichString GetText(TEscherClientDataRecord* shape) override { return Box(shape).Text; }
  void SetText(TEscherClientDataRecord* shape, const TRichString& text) override { Box(shape).Text = text; }
  TEscherClientDataRecord* CopyShape(TEscherClientDataRecord*, TRecordCopyContext*, int32_t&) override {
    return nullptr;
  }
  void RemoveShape(TEscherClientDataRecord*) override { ++Removed; }
  int32_t ObjectCount() const override { return 0; }
  IDrawingShape* Object(int32_t) override { return nullptr; }
  void DeleteObject(IDrawingShape*) override {}
  void AddPicture(const TDrawingPicture&, const TImageProperties&) override {}
  TEscherClientDataRecord* AddCommentBox(int32_t, int32_t, const TRichString& text,
                                         const TCommentProperties& box, int32_t& objectId) override {
    objectId = NextId++;
    TBox& b = boxes_[objectId];
    b.Text = text;
    b.Properties.Anchor = box.Anchor;
    return Shape(objectId);
  }
  ICommentProperties GetCommentBox(TEscherClientDataRecord* shape) override {
    auto p = std::make_shared<TCommentProperties>();
    p->Anchor = Box(shape).Properties.Anchor;
    return p;
  }

 private:
  std::map<int32_t, TBox> boxes_;  // node-based: addresses stay
};

struct TTrace {
  std::vector<std::u16string> Records;
  TTrace() {
    SetErrorTraceHandler(
        [this](void*, const TVadiDazErrorInfo& info) {
          if (info.ErrorKind == TRecoveryInvalidRecord::Kind)
            Records.push_back(static_cast<const TRecoveryInvalidRecord&>(info).Record);
        },
        nullptr);
  }
  ~TTrace() { SetErrorTraceHandler(nullptr, nullptr); }
};

void NotesLoad(TSheet& sheet, const TNotesScript& s) {
  TBiffRecordStream stream(s.Stream.data(), s.Stream.size());
  sheet.LoadFromStream(stream, nullptr);
}

TEST(NoteLoading, NotesAreFiledByCellAndTiedToTheirBoxes) {
  TNotesScript s;
  s.Record(0x001C, Note(5, 7, 1, "Ann"));
  s.Record(0x001C, Note(5, 2, 2, "Bob"));
  s.Record(0x001C, Note(5, 4, 3, "Ann"));
  s.Record(0x001C, Note(9, 1, 4, "Old"));
  s.Record(0x001C, Note(9, 1, 5, "New"));  // the same cell again: the later note stays
  s.Record(0x001C, Note(12, 0, 77, ""));   // no box with that object id
  s.Record(0x000A, {});
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  auto boxes = std::make_unique<TNoteBoxes>();
  for (int32_t id = 1; id <= 5; ++id) boxes->Add(id, u"text " + std::u16string(1, char16_t(u'0' + id)));
  sheet.DrawingObjects = std::move(boxes);
  TTrace trace;
  NotesLoad(sheet, s);

  for (int32_t row = 0; row < 5; ++row) EXPECT_FALSE(sheet.Notes.HasNotesInRow(row)) << row;
  EXPECT_TRUE(sheet.Notes.HasNotesInRow(5));
  EXPECT_FALSE(sheet.Notes.HasNotesInRow(13));
  std::vector<int32_t> cols;
  for (int32_t i = 0, col = 0; i < sheet.Notes.CountInRow(5); ++i) {
    sheet.Notes.NoteAt(5, i, col);
    cols.push_back(col);
  }
  EXPECT_EQ(cols, (std::vector<int32_t>{2, 4, 7}));
  ASSERT_NE(sheet.Notes.GetNote(9, 1), nullptr);
  EXPECT_EQ(sheet.Notes.GetNote(9, 1)->Author, u"New");
  EXPECT_EQ(sheet.Notes.GetNote(9, 1)->GetText().Text(), u"text 5");
  EXPECT_EQ(sheet.Notes.GetNote(5, 2)->GetText().Text(), u"text 2");
  // The note without a box keeps its cell and author, and the trace names its cell.
  ASSERT_NE(sheet.Notes.GetNote(12, 0), nullptr);
  EXPECT_EQ(sheet.Notes.GetNote(12, 0)->GetText().Text(), u"");
  EXPECT_EQ(trace.Records, (std::vector<std::u16string>{u"NOTE A13"}));

  const TNoteAuthorList authors = sheet.Notes.CreateAuthorList();
  EXPECT_EQ(authors.Authors(), (std::vector<std::u16string>{u"Bob", u"Ann", u"New", u"a"}));
  EXPECT_EQ(authors.IndexOf(u"Ann"), 1);
  EXPECT_THROW(authors.IndexOf(u"Zed"), EKeyNotFoundException);
}

TEST(NoteLoading, AuthorsAreKeptOnceInTheOrderTheyCome) {
  TNoteAuthorList authors;
  for (const char16_t* a : {u"Ann", u"Bob", u"Ann"}) authors.Add(a);
  EXPECT_EQ(authors.Count(), 2);
  EXPECT_EQ(authors.IndexOf(u"Ann"), 0);
  EXPECT_EQ(authors.IndexOf(u"Bob"), 1);
}

TEST(NoteLoading, UnreadableNotesGoToTheTraceAndTheSheetLoads) {
  TNotesScript s;
  s.Record(0x001C, Bytes{1, 0, 2, 0, 0});                         // cut before its object id
  s.Record(0x001C, Bytes{1, 0, 2, 0, 0, 0, 1, 0, 9, 0, 0, 'x'});  // author longer than the record
  s.Record(0x001C, Note(3, 3, 1, "Ann"));
  s.Record(0x000A, {});
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  TTrace trace;
  NotesLoad(sheet, s);
  EXPECT_EQ(trace.Records, (std::vector<std::u16string>{u"NOTE", u"NOTE"}));
  EXPECT_FALSE(sheet.Notes.HasNotesInRow(1));
  ASSERT_NE(sheet.Notes.GetNote(3, 3), nullptr);
  EXPECT_EQ(sheet.Notes.GetNote(3, 3)->Author, u"Ann");
  EXPECT_NE(sheet.Eof(), nullptr);

  TWorkSheet strict(&g);
  strict.TolerantLoading = false;
  TNotesScript bad;
  bad.Record(0x001C, Bytes{1, 0, 2, 0, 0});
  bad.Record(0x000A, {});
  EXPECT_GE(XlsErrorOf([&] { NotesLoad(strict, bad); }), 0);
}

// An open workbook of one empty sheet whose drawing is the test's.
struct TCommentBook {
  TXlsFile xls;
  TNoteBoxes* boxes = nullptr;
  TCommentBook() {
    xls.OpenBytes(GetEmptyWorkbookStream(TExcelFileFormat::v2016));
    auto d = std::make_unique<TNoteBoxes>();
    boxes = d.get();
    TXlsFileInternals::GetSheet(xls, 1).DrawingObjects = std::move(d);
  }
};

TEST(Comments, ByRowPositionAndCell) {
  TCommentBook b;
  TXlsFile& xls = b.xls;
  EXPECT_EQ(xls.GetCommentRowCount(), 0);
  xls.SetComment(5, 5, TRichString::Create(u"at E5"), u"Ann");
  xls.SetComment(5, 2, TRichString::Create(u"at B5"), u"Bob");
  EXPECT_EQ(xls.GetCommentRowCount(), 5);
  EXPECT_EQ(xls.GetCommentCountInRow(5), 2);
  EXPECT_EQ(xls.GetCommentCountInRow(4), 0);
  EXPECT_EQ(xls.GetCommentCountInRow(900), 0);
  EXPECT_EQ(xls.GetCommentCol(5, 1), 2);
  EXPECT_EQ(xls.GetCommentCol(5, 2), 5);
  EXPECT_EQ(xls.GetCommentText(5, 1).Text(), u"at B5");
  EXPECT_EQ(xls.GetCommentAuthor(5, 2), u"Ann");
  EXPECT_EQ(xls.GetCommentTextAt(5, 5).Text(), u"at E5");
  EXPECT_EQ(xls.GetCommentTextAt(5, 4).Text(), u"");
  EXPECT_EQ(xls.GetCommentPropertiesAt(5, 4), nullptr);

  struct {
    std::function<void()> Call;
    int32_t Code;
  } errors[] = {
      {[&] { xls.GetCommentCountInRow(1048577); }, 3},
      {[&] { xls.GetCommentCountInRow(0); }, 3},
      {[&] { xls.GetCommentTextAt(1, 16385); }, 4},
      {[&] { xls.GetCommentText(4, 1); }, 6},
      {[&] { xls.GetCommentText(5, 3); }, 5},
      {[&] { xls.GetCommentCol(5, 0); }, 5},
      {[&] { xls.SetComment(5, 0, TRichString::Create(u"x"), u""); }, 4},
  };
  for (size_t i = 0; i < std::size(errors); ++i) EXPECT_EQ(CoreErrorOf(errors[i].Call), errors[i].Code) << i;

  TXlsFile closed;
  EXPECT_EQ(CoreErrorOf([&] { closed.GetCommentRowCount(); }), 2);
}

TEST(Comments, SettingTextsAndBoxes) {
  TCommentBook b;
  TXlsFile& xls = b.xls;
  xls.SetComment(3, 1, TRichString::Create(u"first note"), u"Ann");
  // Without properties an existing comment only changes its text; the author stays.
  xls.SetComment(3, 1, TRichString::Create(u"changed"), u"Bob");
  EXPECT_EQ(xls.GetCommentText(3, 1).Text(), u"changed");
  EXPECT_EQ(xls.GetCommentAuthor(3, 1), u"Ann");

  // A new comment gets the standard box, handed out with 1-based cells.
  ICommentProperties box = xls.GetCommentProperties(3, 1);
  ASSERT_NE(box, nullptr);
  const ICommentProperties standard = TCommentProperties::CreateStandard(3, 1, xls);
  EXPECT_TRUE(box->Anchor.Equals(standard->Anchor));
  EXPECT_EQ(box->Anchor.Col1, 2);

  // Empty text: removed with remove-when-empty, kept empty without it.
  xls.SetCommentTextByIndex(3, 1, TRichString(), nullptr, false);
  EXPECT_EQ(xls.GetCommentCountInRow(3), 1);
  EXPECT_EQ(xls.GetCommentText(3, 1).Text(), u"");
  xls.SetCommentPropertiesByIndex(3, 1, box);  // its text is empty: the comment goes
  EXPECT_EQ(xls.GetCommentCountInRow(3), 0);
  EXPECT_EQ(b.boxes->Removed, 1);

  // Properties on a cell without comment: an empty comment with that box.
  TClientAnchor moved = box->Anchor;
  moved.Row1 = 20;
  moved.Row2 = 24;
  box->Anchor = moved;
  xls.SetCommentProperties(7, 3, box);
  ASSERT_EQ(xls.GetCommentCountInRow(7), 1);
  EXPECT_EQ(xls.GetCommentText(7, 1).Text(), u"");
  EXPECT_EQ(xls.GetCommentProperties(7, 1)->Anchor.Row1, 20);
  EXPECT_EQ(box->Anchor.Row1, 20);  // the caller's object is not changed
  // New properties keep the text of the comment.
  xls.SetComment(7, 3, TRichString::Create(u"kept"), u"Ann");
  moved.Row1 = 30;
  moved.Row2 = 34;
  box->Anchor = moved;
  xls.SetCommentProperties(7, 3, box);
  EXPECT_EQ(xls.GetCommentText(7, 1).Text(), u"kept");
  EXPECT_EQ(xls.GetCommentProperties(7, 1)->Anchor.Row1, 30);
  xls.SetComment(7, 3, TRichString(), u"", nullptr, true);
  EXPECT_EQ(xls.GetCommentCountInRow(7), 0);
}

TEST(Comments, StandardBoxStartsBesideTheMergedRange) {
  TCommentBook b;
  TXlsFile& xls = b.xls;
  TXlsFileInternals::GetSheet(xls, 1).MergedCells.Add(TXlsCellRange::Create(4, 1, 4, 3));  // B5:D5
  const ICommentProperties single = TCommentProperties::CreateStandard(2, 2, xls);
  const ICommentProperties merged = TCommentProperties::CreateStandard(5, 2, xls);
  EXPECT_EQ(merged->Anchor.Col1, single->Anchor.Col1 + 2);
  EXPECT_EQ(merged->Anchor.Dx1, single->Anchor.Dx1);
  EXPECT_TRUE(merged->Hidden);
  EXPECT_EQ(merged->Anchor.AnchorType, TWbAnchorType::DontMoveDontResize);
}

// A sheet without a drawing gets one for the comment's box; the text lives in the box, and stays
// reachable when objects are added to the drawing after it.
TEST(Comments, WithoutADrawingTheSheetGetsOneForTheBox) {
  TXlsFile xls;
  xls.OpenBytes(GetEmptyWorkbookStream(TExcelFileFormat::v2016));
  xls.SetComment(2, 2, TRichString::Create(u"plain"), u"Ann");
  EXPECT_EQ(xls.GetCommentText(2, 1).Text(), u"plain");
  ICommentProperties box = xls.GetCommentProperties(2, 1);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->Anchor.Equals(TCommentProperties::CreateStandard(2, 2, xls)->Anchor));
  EXPECT_EQ(xls.GetObjectCount(), 1);
  EXPECT_EQ(TXlsFileInternals::GetSheet(xls, 1).Notes.GetNote(1, 1)->ObjectId, 1);
  // A control added later goes into the same drawing; the note still finds its box and text there.
  xls.AddCheckbox(TClientAnchor::Create(TWbAnchorType::MoveAndResize, 6, 0, 1, 0, 7, 0, 2, 0),
                  TRichString::Create(u"check"), TCheckboxState::Checked, TCellAddress(), u"Check");
  EXPECT_EQ(xls.GetObjectCount(), 2);
  xls.SetComment(2, 2, TRichString::Create(u"changed"), u"");
  EXPECT_EQ(xls.GetCommentText(2, 1).Text(), u"changed");
  EXPECT_NE(xls.GetCommentProperties(2, 1), nullptr);
}

// A comment box fitted to its text: the top-left corner stays, the width follows the aspect ratio or
// the fixed width, the height the wrapped lines; unless shrinking, never smaller than the start.
TEST(Comments, BoxAnchorFittedToTheText) {
  TCommentBook b;
  TXlsFile& xls = b.xls;
  const TClientAnchor start = TCommentProperties::CreateStandard(3, 2, xls)->Anchor;
  TSheetRowColSize sizes(xls);
  double startHeight = 0, startWidth = 0;
  start.CalcImageSize(startHeight, startWidth, sizes);
  struct Case {
    const char* What;
    std::u16string Text;
    double FixedWidth;
    bool Shrink;
    double MinWidth, MaxWidth, MinHeight, MaxHeight;
  };
  const std::u16string longText(2000, u'x');
  const Case cases[] = {
      {"short text keeps the start", u"ok", 0, false, startWidth - 1, startWidth + 1, startHeight - 1,
       startHeight + 1},
      {"short text shrinks", u"ok", 0, true, 1, startWidth - 20, 1, startHeight - 20},
      {"long text grows both ways", longText, 0, false, 300, 1200, 200, 1000},
      {"a fixed width grows the height only", longText, 200, false, 199, 201, 600, 5000},
      {"each line counts", u"a\nb\nc\nd\ne\nf\ng\nh", 0, true, 1, 100, 100, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const TClientAnchor a =
        xls.CalcCommentAnchor(TRichString::Create(c.Text), 1.6, 1.2, c.FixedWidth, c.Shrink, start);
    EXPECT_EQ(a.Row1, start.Row1);
    EXPECT_EQ(a.Col1, start.Col1);
    EXPECT_EQ(a.Dy1Pixels(sizes), start.Dy1Pixels(sizes));
    EXPECT_EQ(a.Dx1Pixels(sizes), start.Dx1Pixels(sizes));
    double height = 0, width = 0;
    a.CalcImageSize(height, width, sizes);
    EXPECT_GE(width, c.MinWidth);
    EXPECT_LE(width, c.MaxWidth);
    EXPECT_GE(height, c.MinHeight);
    EXPECT_LE(height, c.MaxHeight);
  }
}

}  // namespace
}  // namespace workbook
