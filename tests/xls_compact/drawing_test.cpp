// Drawings of the compact engine: pictures stored once, comments, auto-filter buttons, shape and drawing
// ids, anchors, the record split over BIFF records, and hostile drawing data. Workbooks made here are
// judged by python3-xlrd and LibreOffice, run as black boxes.
#include "xls_compact/drawing/drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <typeinfo>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/errors.h"
#include "tests/support/shell.h"
#include "xls_compact/drawing/client_data.h"
#include "xls_compact/drawing/notes.h"
#include "xls_compact/records/record_support.h"
#include "xls_compact/workbook.h"

namespace fs = std::filesystem;

namespace xls_compact {
namespace {

using Bytes = std::vector<uint8_t>;

// 16 x 16 pixels of pure red.
const Bytes kRedPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                       0x44, 0x52, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x08, 0x02, 0x00, 0x00,
                       0x00, 0x90, 0x91, 0x68, 0x36, 0x00, 0x00, 0x00, 0x16, 0x49, 0x44, 0x41, 0x54, 0x78,
                       0xDA, 0x63, 0xF8, 0xCF, 0xC0, 0x40, 0x12, 0x62, 0x18, 0xD5, 0x30, 0xAA, 0x61, 0xF8,
                       0x6A, 0x00, 0x00, 0x90, 0xF9, 0xFF, 0x01, 0xF2, 0xEE, 0xE8, 0x57, 0x00, 0x00, 0x00,
                       0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

using tess_test::ShellQuote;

std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

TImageProperties Cells(int col1, int row1, int col2, int row2) {
  TImageProperties p;
  p.Col1 = col1, p.Row1 = row1, p.Col2 = col2, p.Row2 = row2;
  return p;
}

std::vector<uint32_t> ShapeIds(TDrawing& d) {
  std::vector<uint32_t> ids;
  for (TEscherSPRecord* sp : d.RecordCache().Shape) ids.push_back(sp->ShapeId());
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The workbook of the acceptance: one PNG at B2:D6 on each of two sheets, a comment on A1 and an
// auto-filter over A1:C1 of the first sheet.
TWorkbook& MakeAcceptanceBook(TWorkbook& wb) {
  wb.NewFile();
  wb.InsertSheets(-1, 1, 1);
  wb.WorkSheet(0)->AddImage(kRedPng, xli_Png, Cells(1, 1, 3, 5), at_MoveAndDontResize);
  wb.WorkSheet(1)->AddImage(kRedPng, xli_Png, Cells(1, 1, 3, 5), at_MoveAndDontResize);
  wb.WorkSheet(0)->SetComment(0, 0, u"Hello \u2013 \u00FC", Cells(1, 0, 3, 4));
  wb.SetAutoFilter(0, 0, 0, 2);
  return wb;
}

TEST(DrawingAcceptance, PicturesCommentAndFilterReadBackHereAndElsewhere) {
  TWorkbook made;
  const Bytes file = MakeAcceptanceBook(made).SaveToBytes();

  TWorkbook wb;
  wb.LoadFromBytes(file);
  TWorkSheet* s0 = wb.WorkSheet(0);
  TWorkSheet* s1 = wb.WorkSheet(1);
  ASSERT_EQ(s0->DrawingCount(), 1);
  ASSERT_EQ(s1->DrawingCount(), 1);
  TXlsImgTypes type = xli_Unknown;
  EXPECT_EQ(s0->GetDrawingFromStream(0, type), kRedPng);
  EXPECT_EQ(type, xli_Png);
  EXPECT_EQ(s1->GetDrawingFromStream(0, type), kRedPng);
  const TClientAnchor a = s0->GetAnchor(0);
  EXPECT_EQ((TClientAnchor{2, 1, 0, 1, 0, 3, 0, 5, 0}), a);
  EXPECT_EQ(s0->GetComment(0, 0), u"Hello \u2013 \u00FC");

  // One picture entry, referenced by both sheets.
  TEscherBStoreRecord* store = wb.Globals().DrawingGroup().RecordCache()->BStore;
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(store->Count(), 1);
  EXPECT_EQ(static_cast<TEscherBSERecord*>(store->Items(0))->References(), 2u);
  EXPECT_EQ(store->Instance(), 1);
  // Drawing ids 1 and 2; the first sheet's shapes from 1024 (patriarch, picture, comment box, three
  // buttons), the second's from 2048.
  EXPECT_EQ(s0->Drawing().RecordCache().Dg->Instance(), 1);
  EXPECT_EQ(s1->Drawing().RecordCache().Dg->Instance(), 2);
  EXPECT_EQ(ShapeIds(s0->Drawing()), (std::vector<uint32_t>{1024, 1025, 1026, 1027, 1028, 1029}));
  EXPECT_EQ(ShapeIds(s1->Drawing()), (std::vector<uint32_t>{2048, 2049}));
  TEscherDggRecord* dgg = wb.Globals().DrawingGroup().RecordCache()->Dgg;
  EXPECT_EQ(dgg->MaxShapeId(), 2050u);
  EXPECT_EQ(dgg->ClusterCount(), 3u);
  EXPECT_EQ(dgg->ShapesSaved(), 8u);
  EXPECT_EQ(dgg->DwgSaved(), 2u);
  EXPECT_EQ(wb.SaveToBytes(), file) << "a saved drawing loads and saves unchanged";

  // xlrd reads the comment; LibreOffice shows the picture.
  char dirTemplate[] = "/tmp/xls_drawing_XXXXXX";
  const fs::path work = mkdtemp(dirTemplate);
  const fs::path xls = work / "pictures.xls";
  std::ofstream(xls, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  const std::string script = std::string(TESS_SOURCE_DIR) + "/tests/xls_compact/xlrd_notes_pdf_pixels.py";
  EXPECT_EQ(
      RunCommand("/usr/bin/python3 " + ShellQuote(script) + " notes " + ShellQuote(xls.string()) + " 2>&1"),
      "0 0 0 Hello \\u2013 \\xfc\n");
  const std::string office = "cd " + ShellQuote(work.string()) + " && soffice -env:UserInstallation=file://" +
                             (work / "profile").string() + " --headless --convert-to ";
  ASSERT_EQ(std::system((office + "pdf pictures.xls >/dev/null 2>&1").c_str()), 0);
  std::ifstream pdf(work / "pictures.pdf", std::ios::binary);
  const std::string pdfText((std::istreambuf_iterator<char>(pdf)), {});
  EXPECT_NE(pdfText.find("/Image"), std::string::npos) << "the PDF holds no picture";
  // The picture's pixels as LibreOffice rendered them into the PDF (16 x 16 red).
  const std::string red = RunCommand("/usr/bin/python3 " + ShellQuote(script) + " pdfpixels " +
                                     ShellQuote((work / "pictures.pdf").string()) + " 255 0 0 2>&1");
  EXPECT_GE(std::atoi(red.c_str()), 256) << "red pixels of the picture in LibreOffice's PDF: " << red;
  if (!HasFailure()) fs::remove_all(work);
}

TEST(DrawingPictures, SamePictureStoredOnceAndReleasedWithItsLastShape) {
  TWorkbook wb;
  wb.NewFile();
  TWorkSheet* s = wb.WorkSheet(0);
  s->AddImage(kRedPng, xli_Png, Cells(0, 0, 1, 1), at_MoveAndResize);
  s->AddImage(kRedPng, xli_Png, Cells(2, 2, 3, 3), at_MoveAndResize);
  Bytes other = kRedPng;
  other.push_back(0);  // another picture of the same size class
  s->AddImage(other, xli_Png, Cells(4, 4, 5, 5), at_MoveAndResize);
  TEscherBStoreRecord* store = wb.Globals().DrawingGroup().RecordCache()->BStore;
  ASSERT_EQ(store->Count(), 2);
  EXPECT_EQ(static_cast<TEscherBSERecord*>(store->Items(0))->References(), 2u);
  s->DeleteImage(0);
  EXPECT_EQ(static_cast<TEscherBSERecord*>(store->Items(0))->References(), 1u);
  s->DeleteImage(0);
  ASSERT_EQ(store->Count(), 1);
  TXlsImgTypes type;
  EXPECT_EQ(s->GetDrawingFromStream(0, type), other);
  // The saved store counts its entries in its instance, and the remaining shape names entry 1.
  TWorkbook again;
  again.LoadFromWorkbookStream(wb.SaveWorkbookStream());
  EXPECT_EQ(again.Globals().DrawingGroup().RecordCache()->BStore->Instance(), 1);
  EXPECT_EQ(again.WorkSheet(0)->GetDrawingFromStream(0, type), other);
  EXPECT_THROW(again.WorkSheet(0)->GetDrawingRow(1), rtl::Exception);
}

TEST(DrawingPictures, BitmapsKeepNoFileHeaderAndReadBackWithAValidOne) {
  TWorkbook wb;
  wb.NewFile();
  TWorkSheet* s = wb.WorkSheet(0);
  s->AddImage({}, xli_Bmp, Cells(0, 0, 1, 1), at_MoveAndResize);  // the placeholder
  const Bytes& dib = TDrawing::PlaceholderBitmap();
  Bytes file(14 + dib.size(), 0);
  file[0] = 'B';
  file[1] = 'M';
  std::copy(dib.begin(), dib.end(), file.begin() + 14);
  s->AddImage(file, xli_Bmp, Cells(0, 0, 1, 1), at_MoveAndResize);
  // A full file and the bare bitmap are the same picture.
  EXPECT_EQ(wb.Globals().DrawingGroup().RecordCache()->BStore->Count(), 1);
  TXlsImgTypes type;
  const Bytes back = s->GetDrawingFromStream(1, type);
  EXPECT_EQ(type, xli_Bmp);
  ASSERT_EQ(back.size(), 14 + dib.size());
  EXPECT_EQ(back[0], 'B');
  EXPECT_EQ(rtl::LoadLE<uint32_t>(&back[2]), 14 + dib.size());  // file size
  EXPECT_EQ(rtl::LoadLE<uint32_t>(&back[10]), 14u + 40u + 8u);  // pixels after header and 2-colour palette
  EXPECT_TRUE(std::equal(dib.begin(), dib.end(), back.begin() + 14));
  for (TXlsImgTypes t : {xli_Emf, xli_Wmf, xli_Unknown})
    EXPECT_THROW(s->AddImage(kRedPng, t, Cells(0, 0, 1, 1), at_MoveAndResize), rtl::Exception);
  EXPECT_EQ(s->DrawingCount(), 2) << "a refused picture leaves nothing behind";
}

TEST(DrawingComments, TextsAreWrittenInContinueRecordsOfAtMostOneBiffRecordEach) {
  struct TCase {
    std::u16string Text;
    std::vector<size_t> Sizes;  // the CONTINUE records' sizes: text ones, then the runs
    uint8_t Option;
  };
  const std::vector<TCase> cases = {
      {u"abc", {4, 16}, 0},
      {u"a\u4E2D", {5, 16}, 1},
      {u"", {}, 0},
      {std::u16string(10000, u'x'), {8224, 1778, 16}, 0},
      {std::u16string(5000, u'\u4E2D'), {8223, 1779, 16}, 1},
  };
  for (const TCase& c : cases) {
    auto txo = TTXO::CreateFromData();
    txo->SetValue(c.Text);
    EXPECT_EQ(txo->GetValue(), c.Text);
    TMemoryBiffStream out;
    txo->SaveToStream(out);
    const Bytes& b = out.Bytes();
    std::vector<size_t> sizes;
    size_t pos = 4 + rtl::LoadLE<uint16_t>(&b[2]);
    EXPECT_EQ(rtl::LoadLE<uint16_t>(&b[4 + 10]), c.Text.size());
    while (pos + 4 <= b.size()) {
      EXPECT_EQ(rtl::LoadLE<uint16_t>(&b[pos]), 0x003C);
      const size_t n = rtl::LoadLE<uint16_t>(&b[pos + 2]);
      if (sizes.empty() && n > 0) {
        EXPECT_EQ(b[pos + 4], c.Option);
      }
      sizes.push_back(n);
      pos += 4 + n;
    }
    EXPECT_EQ(sizes, c.Sizes) << c.Text.size();
  }
  auto txo = TTXO::CreateFromData();
  EXPECT_THROW(txo->SetValue(std::u16string(40000, u'x')), rtl::Exception);
}

TEST(DrawingComments, CommentsMoveWithRowsAndGoWithTheirText) {
  TWorkbook wb;
  wb.NewFile();
  TWorkSheet* s = wb.WorkSheet(0);
  s->SetComment(3, 1, u"one", Cells(2, 3, 4, 6));
  s->SetComment(8, 2, u"two", Cells(3, 8, 5, 11));
  EXPECT_EQ(s->Notes().Count(), 2);
  wb.InsertAndCopyRowsAndCols(0, 0, 0, 0, 2, 0, 0, 0, 0, false);  // two rows in at the top
  EXPECT_EQ(s->GetComment(5, 1), u"one");
  EXPECT_EQ(s->GetComment(10, 2), u"two");
  wb.DeleteRowsAndCols(0, 4, 3, 0, 0);  // rows 4..6 go with the first comment
  EXPECT_EQ(s->Notes().Count(), 1);
  EXPECT_EQ(s->GetComment(7, 2), u"two");
  s->SetComment(7, 2, u"", {});
  EXPECT_EQ(s->Notes().Count(), 0);
  EXPECT_TRUE(s->Drawing().RecordCache().Obj.empty()) << "the comment box went with its note";
  EXPECT_THROW(s->SetComment(70000, 0, u"x", {}), rtl::Exception);
}

TEST(DrawingIds, DrawingIdsAndClustersAreHandedOutAndReused) {
  TDrawingGroup group;
  group.EnsureDwgGroup();
  auto d1 = std::make_unique<TDrawing>(&group);
  auto d2 = std::make_unique<TDrawing>(&group);
  d1->CreateEmptyDrawing();
  d2->CreateEmptyDrawing();
  EXPECT_EQ(d1->RecordCache().Dg->Instance(), 1);
  EXPECT_EQ(ShapeIds(*d2), (std::vector<uint32_t>{2048}));
  d1.reset();
  TDrawing d3(&group);
  d3.CreateEmptyDrawing();
  EXPECT_EQ(d3.RecordCache().Dg->Instance(), 3);
  EXPECT_EQ(ShapeIds(d3), (std::vector<uint32_t>{1024}));
  // After 1024 shapes of a cluster the next id comes from a further cluster.
  for (int i = 0; i < 1024; ++i) d3.RecordCache().Dg->IncMaxShapeId();
  EXPECT_EQ(d3.RecordCache().Dg->MaxSpId(), 3072u);
}

// Uniform columns of 1024 and rows of 255 units.
class TUniformSheet : public TDrawingSheet {
 public:
  int ColWidth(int) override { return 1024; }
  int RowHeight(int) override { return 255; }
};

TEST(DrawingAnchors, DeletedRowsMoveAnchorsByTheirFlag) {
  struct TCase {
    uint16_t Flag;
    int Row1, Dy1, Row2;
  };
  const std::vector<TCase> cases = {{0, 5, 0, 7}, {2, 5, 10, 10}};
  for (const TCase& c : cases) {
    TDrawingGroup group;
    TDrawing d(&group);
    TUniformSheet sheet;
    TImageProperties p = Cells(1, 7, 2, 12);
    p.dy1 = 10;
    d.AddImage(kRedPng, xli_Png, p, c.Flag == 0 ? at_MoveAndResize : at_MoveAndDontResize, &sheet);
    TSheetInfo info;
    info.InsSheet = info.FormulaSheet = 0;
    d.DeleteRows(5, 5, info, &sheet);
    const TClientAnchor a = d.GetAnchor(0);
    EXPECT_EQ(a.Row1, c.Row1) << c.Flag;
    EXPECT_EQ(a.Dy1, c.Dy1) << c.Flag;
    EXPECT_EQ(a.Row2, c.Row2) << c.Flag;
  }
}

// Inserted rows and columns move anchors that move with their cells and leave the ones fixed on the sheet
// at their place; an anchor at the last column stays there.
TEST(DrawingAnchors, InsertedRowsAndColumnsMoveAnchorsByTheirFlag) {
  struct TCase {
    uint16_t Flag;
    int Col1, Row1, Col2, Row2;  // the picture's cells
    int RowPos, RowCount, ColPos, ColCount;
    TClientAnchor After;  // flag, col1, dx1, row1, dy1, col2, dx2, row2, dy2
  };
  const std::vector<TCase> cases = {
      {0, 1, 7, 2, 12, 0, 3, 0, 0, {0, 1, 0, 10, 0, 2, 0, 15, 0}},
      {1, 1, 7, 2, 12, 0, 3, 0, 0, {1, 1, 0, 10, 0, 2, 0, 15, 0}},
      {2, 1, 7, 2, 12, 0, 3, 0, 0, {2, 1, 0, 10, 0, 2, 0, 15, 0}},
      {3, 1, 7, 2, 12, 0, 3, 0, 0, {3, 1, 0, 7, 0, 2, 0, 12, 0}},
      {0, 255, 1, 255, 2, 0, 0, 10, 2, {0, 255, 0, 1, 0, 255, 0, 2, 0}},
      {2, 3, 1, 5, 2, 0, 0, 2, 4, {2, 7, 0, 1, 0, 9, 0, 2, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Flag);
    TDrawingGroup group;
    TDrawing d(&group);
    TUniformSheet sheet;
    d.AddImage(kRedPng, xli_Png, Cells(c.Col1, c.Row1, c.Col2, c.Row2), at_MoveAndResize, &sheet);
    TClientAnchor a = d.GetAnchor(0);
    a.Flag = c.Flag;
    d.SetAnchor(0, a, &sheet);
    TSheetInfo info;
    info.InsSheet = info.FormulaSheet = 0;
    d.ArrangeInsertRowsAndCols(c.RowPos, c.RowCount, c.ColPos, c.ColCount, info, &sheet);
    EXPECT_EQ(d.GetAnchor(0), c.After);
  }
  TUniformSheet sheet;
  int col = 0, dx = 0;
  ColFromX(&sheet, 1024 * 300 + 5, col, dx);  // beyond the last column
  EXPECT_EQ(col, 255);
  EXPECT_EQ(dx, 1024);
}

std::string FailureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const rtl::Exception& e) {
    return e.what();
  }
  return "no failure";
}

// Records find the top-level shape they belong to (a child of the patriarch, which may be a group); a
// copy of that shape lands under the patriarch with its anchor moved, and a picture's anchor is reached
// only when its top-level shape is the picture's own shape.
TEST(DrawingShapes, RecordsFindAndCopyTheirTopLevelShape) {
  TDrawingGroup group;
  TDrawing d(&group);
  TUniformSheet sheet;
  d.AddImage(kRedPng, xli_Png, Cells(1, 2, 3, 4), at_MoveAndResize, &sheet);
  TEscherDwgCache& cache = d.RecordCache();
  TEscherDwgGroupCache* g = group.RecordCache();
  TEscherOPTRecord* opt = cache.Blip[0];
  TEscherSpgrContainerRecord* patriarch = cache.Patriarch;
  ASSERT_NE(patriarch, nullptr);
  EXPECT_EQ(opt->FindRoot(), opt->FParent);
  EXPECT_EQ(opt->FParent->FParent, patriarch);
  EXPECT_EQ(patriarch->FindRoot(), nullptr);
  EXPECT_EQ(cache.Dg->FindRoot(), nullptr);
  TEscherDataRecord loose({0x0000, 0xF123, 0}, g, nullptr, nullptr);
  EXPECT_EQ(loose.FindRoot(), &loose);
  EXPECT_EQ(FailureOf([&] { cache.Dg->CopyDwg(0, 0, &sheet); }), "Error loading Escher record");
  EXPECT_EQ(FailureOf([&] { loose.CopyDwg(0, 0, &sheet); }), "Error loading Escher record");

  d.Root()->ClearCopiedTo();
  const int shapes = patriarch->Count();
  TEscherRecord* copy = opt->CopyDwg(10, 2, &sheet);
  ASSERT_EQ(patriarch->Count(), shapes + 1);
  EXPECT_NE(copy, opt);
  const TEscherRecord& copied = *copy;
  EXPECT_TRUE(typeid(copied) == typeid(TEscherOPTRecord));
  EXPECT_EQ(copy->FindRoot(), patriarch->LastRecord());
  EXPECT_EQ(copy->FParent, patriarch->LastRecord());
  ASSERT_EQ(d.DrawingCount(), 2);
  EXPECT_EQ(d.GetAnchor(1), (TClientAnchor{0, 3, 0, 12, 0, 5, 0, 14, 0}));
  EXPECT_EQ(g->BStore->Count(), 1);
  EXPECT_EQ(static_cast<TEscherBSERecord*>(g->BStore->Items(0))->References(), 2u);

  // A picture inside a group shape: its top-level shape is the group, which has no anchor of its own.
  auto* grp =
      static_cast<TEscherContainerRecord*>(patriarch->Add(std::make_unique<TEscherSpgrContainerRecord>(
          TEscherRecordHeader{0x000F, 0xF003, 0}, g, &cache, patriarch)));
  auto* inner = static_cast<TEscherContainerRecord*>(grp->Add(
      std::make_unique<TEscherSpContainerRecord>(TEscherRecordHeader{0x000F, 0xF004, 0}, g, &cache, grp)));
  TEscherOPTRecord* grouped = TEscherOPTRecord::CreateFromDataImg(kRedPng, xli_Png, u"", g, &cache, inner);
  const TClientAnchor innerAnchor{0, 6, 0, 7, 0, 8, 0, 9, 0};
  TEscherClientAnchorRecord* a =
      TEscherClientAnchorRecord::CreateFromData(innerAnchor, g, &cache, inner, &sheet);
  EXPECT_EQ(grouped->FindRoot(), grp);
  ASSERT_EQ(d.DrawingCount(), 3);
  EXPECT_EQ(d.GetAnchor(2), TClientAnchor{});
  EXPECT_EQ(d.GetDrawingRow(2), 0);
  d.SetAnchor(2, {0, 1, 0, 1, 0, 2, 0, 2, 0}, &sheet);
  EXPECT_EQ(a->GetAnchor(), innerAnchor);
  EXPECT_EQ(d.GetDrawingRow(0), 2);
}

// A file may count fewer uses of a picture than its shapes make: deleting one shape keeps the picture for
// the other, in memory and in the saved file.
TEST(DrawingPictures, UndercountedPictureStaysWhileAShapeShowsIt) {
  TWorkbook made;
  made.NewFile();
  for (int row : {0, 5})
    made.WorkSheet(0)->AddImage(kRedPng, xli_Png, Cells(0, row, 1, row + 1), at_MoveAndResize);
  Bytes s = made.SaveWorkbookStream();
  const Bytes entry = {0x62, 0x00, 0x07, 0xF0};  // the header of a PNG's entry in the blip store
  const auto at = std::search(s.begin(), s.end(), entry.begin(), entry.end());
  ASSERT_NE(at, s.end());
  ASSERT_EQ(rtl::LoadLE<uint32_t>(&*at + 8 + 24), 2u);
  rtl::StoreLE<uint32_t>(&*at + 8 + 24, 1);
  TWorkbook wb;
  wb.LoadFromWorkbookStream(s);
  wb.WorkSheet(0)->DeleteImage(0);
  ASSERT_EQ(wb.Globals().DrawingGroup().RecordCache()->BStore->Count(), 1);
  TXlsImgTypes type;
  EXPECT_EQ(wb.WorkSheet(0)->GetDrawingFromStream(0, type), kRedPng);
  TWorkbook again;
  again.LoadFromWorkbookStream(wb.SaveWorkbookStream());
  EXPECT_EQ(again.WorkSheet(0)->GetDrawingFromStream(0, type), kRedPng);
}

// A copied sheet's drawing is a tree of its own (a new drawing id and shape ids) whose pictures share the
// stored entries; the copy keeps its pictures when the source sheet goes.
TEST(DrawingPictures, CopiedSheetsShareTheirPictures) {
  TWorkbook wb;
  wb.NewFile();
  TWorkSheet* source = wb.WorkSheet(0);
  source->AddImage(kRedPng, xli_Png, Cells(1, 1, 2, 2), at_MoveAndResize);
  source->AddImage(kRedPng, xli_Png, Cells(4, 4, 5, 5), at_MoveAndDontResize);
  source->SetComment(0, 0, u"note", Cells(1, 0, 3, 4));
  wb.InsertSheets(0, 0, 1);  // a copy of the sheet in front of it
  TWorkSheet* copy = wb.WorkSheet(0);
  ASSERT_EQ(copy->DrawingCount(), 2);
  EXPECT_EQ(copy->GetAnchor(1), wb.WorkSheet(1)->GetAnchor(1));
  EXPECT_EQ(copy->GetComment(0, 0), u"note");
  EXPECT_EQ(copy->Drawing().RecordCache().Dg->Instance(), 2);
  EXPECT_EQ(ShapeIds(copy->Drawing()), (std::vector<uint32_t>{2048, 2049, 2050, 2051}));
  TEscherBStoreRecord* store = wb.Globals().DrawingGroup().RecordCache()->BStore;
  ASSERT_EQ(store->Count(), 1);
  EXPECT_EQ(static_cast<TEscherBSERecord*>(store->Items(0))->References(), 4u);
  wb.DeleteSheets(1, 1);
  TWorkbook again;
  again.LoadFromWorkbookStream(wb.SaveWorkbookStream());
  ASSERT_EQ(again.WorkSheet(0)->DrawingCount(), 2);
  TXlsImgTypes type;
  EXPECT_EQ(again.WorkSheet(0)->GetDrawingFromStream(1, type), kRedPng);
  EXPECT_EQ(again.Globals().DrawingGroup().RecordCache()->BStore->Count(), 1);
}

// The blip store keeps its entries in the order they came (loaded, then added) rather than by digest, so
// positions that drawings kept as bytes name never move; pictures of one size are told apart.
TEST(DrawingPictures, StoredPicturesKeepTheOrderTheyCameIn) {
  const Bytes late = {'z', 'z', 'z'}, early = {'a', 'a', 'a'};  // digests f3ab... and 47bc...
  TWorkbook wb;
  wb.NewFile();
  wb.WorkSheet(0)->AddImage(late, xli_Png, Cells(0, 0, 1, 1), at_MoveAndResize);
  wb.WorkSheet(0)->AddImage(early, xli_Png, Cells(0, 3, 1, 4), at_MoveAndResize);
  TWorkbook again;
  again.LoadFromWorkbookStream(wb.SaveWorkbookStream());
  again.WorkSheet(0)->AddImage({'m', 'm', 'm'}, xli_Png, Cells(0, 6, 1, 7), at_MoveAndResize);
  TEscherBStoreRecord* store = again.Globals().DrawingGroup().RecordCache()->BStore;
  ASSERT_EQ(store->Count(), 3);
  std::vector<Bytes> stored;
  for (int i = 0; i < store->Count(); ++i) {
    TXlsImgTypes type;
    stored.push_back(static_cast<TEscherBSERecord*>(store->Items(i))->SaveGraphicToStream(type));
  }
  EXPECT_EQ(stored, (std::vector<Bytes>{late, early, {'m', 'm', 'm'}}));
  TWorkbook last;
  last.LoadFromWorkbookStream(again.SaveWorkbookStream());
  TXlsImgTypes type;
  EXPECT_EQ(last.WorkSheet(0)->GetDrawingFromStream(0, type), late);
  EXPECT_EQ(last.WorkSheet(0)->GetDrawingFromStream(1, type), early);
  EXPECT_EQ(last.WorkSheet(0)->GetDrawingFromStream(2, type), (Bytes{'m', 'm', 'm'}));
}

TEST(Records, TreesAreCutIntoRecordsOfAtMost8224Bytes) {
  struct TCase {
    size_t Atom;
    std::vector<size_t> Records;
  };
  for (const TCase& c : std::vector<TCase>{{8208, {8224}}, {8209, {8224, 1}}, {20000, {8224, 8224, 3568}}}) {
    TEscherDwgGroupCache group;
    TEscherDwgCache cache;
    TEscherContainerRecord root({0x000F, 0xF000, 0}, &group, &cache, nullptr);
    auto atom =
        std::make_unique<TEscherDataRecord>(TEscherRecordHeader{0x0000, 0xF123, 0}, &group, &cache, &root);
    atom->MakeComplete(Bytes(c.Atom, 7));
    root.Add(std::move(atom));
    TMemoryBiffStream out;
    SaveEscherTree(out, root, 0x00EB);
    const Bytes& b = out.Bytes();
    std::vector<size_t> sizes;
    for (size_t pos = 0; pos + 4 <= b.size(); pos += 4 + rtl::LoadLE<uint16_t>(&b[pos + 2])) {
      EXPECT_EQ(rtl::LoadLE<uint16_t>(&b[pos]), sizes.empty() ? 0x00EB : 0x003C);
      sizes.push_back(rtl::LoadLE<uint16_t>(&b[pos + 2]));
    }
    EXPECT_EQ(sizes, c.Records);
    EXPECT_EQ(EscherTreeSize(root), static_cast<int64_t>(b.size()));
  }
}

// An object's own records cut the drawing: the bytes after them start a new MSODRAWING record, and a
// part longer than one record goes on in CONTINUE records, whatever the record it began with.
TEST(Records, ObjectRecordsStartANewDrawingRecord) {
  TEscherDwgGroupCache group;
  TEscherDwgCache cache;
  TEscherContainerRecord root({0x000F, 0xF000, 0}, &group, &cache, nullptr);
  auto atom = [&](size_t size) {
    auto a =
        std::make_unique<TEscherDataRecord>(TEscherRecordHeader{0x0000, 0xF123, 0}, &group, &cache, &root);
    a->MakeComplete(Bytes(size, 7));
    root.Add(std::move(a));
  };
  auto object = [&] {
    auto box = std::make_unique<TEscherClientDataRecord>(TEscherRecordHeader{0x0000, 0xF00D, 0}, &group,
                                                         &cache, &root);
    box->AssignClientData(TTXO::CreateFromData());
    root.Add(std::move(box));
  };
  atom(9000);  // root header and atom: 9016 bytes, with the box's header 9024
  object();    // TXO
  atom(100);   // 108 bytes, with the box's header 116
  object();    // TXO
  atom(8300);  // 8308 bytes
  TMemoryBiffStream out;
  SaveEscherTree(out, root, 0x00EB);
  const Bytes& b = out.Bytes();
  std::vector<std::pair<int, size_t>> records;
  for (size_t pos = 0; pos + 4 <= b.size(); pos += 4 + rtl::LoadLE<uint16_t>(&b[pos + 2]))
    records.emplace_back(rtl::LoadLE<uint16_t>(&b[pos]), rtl::LoadLE<uint16_t>(&b[pos + 2]));
  ASSERT_EQ(records.size(), 7u);
  const std::vector<int> ids{0x00EB, 0x003C, 0x01B6, 0x00EC, 0x01B6, 0x00EC, 0x003C};
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(records[i].first, ids[i]) << i;
  EXPECT_EQ(records[0].second, 8224u);
  EXPECT_EQ(records[1].second, 800u);
  EXPECT_EQ(records[3].second, 116u);
  EXPECT_EQ(records[5].second, 8224u);
  EXPECT_EQ(records[6].second, 84u);
  EXPECT_EQ(EscherTreeSize(root), static_cast<int64_t>(b.size()));
}

// A sheet whose drawing data declare sizes that do not fit keeps its drawing as the records it came in;
// nothing is allocated for the declared size and the workbook loads and saves.
TEST(DrawingHostile, UnreadableDrawingsAreKeptAsTheirRecords) {
  TWorkbook made;
  made.NewFile();
  made.WorkSheet(0)->AddImage(kRedPng, xli_Png, Cells(0, 0, 1, 1), at_MoveAndResize);
  const Bytes stream = made.SaveWorkbookStream();
  // The first MSODRAWING record: its root's size, then its first child's size.
  size_t at = 0;
  for (size_t pos = 0; pos + 4 <= stream.size(); pos += 4 + rtl::LoadLE<uint16_t>(&stream[pos + 2])) {
    if (rtl::LoadLE<uint16_t>(&stream[pos]) == 0x00EC) {
      at = pos + 4;
      break;
    }
  }
  ASSERT_NE(at, 0u);
  for (uint32_t size : {0x7FFFFFF0u, 0x80000000u, 0xFFFFFFFFu, 4u}) {
    for (size_t field : {at + 4, at + 12}) {
      Bytes bad = stream;
      rtl::StoreLE<uint32_t>(&bad[field], size);
      TWorkbook wb;
      wb.LoadFromWorkbookStream(bad);
      EXPECT_TRUE(wb.WorkSheet(0)->DrawingKeptAsBytes()) << size;
      EXPECT_EQ(wb.WorkSheet(0)->DrawingCount(), 0);
      EXPECT_THROW(wb.WorkSheet(0)->AddImage(kRedPng, xli_Png, Cells(0, 0, 1, 1), at_MoveAndResize),
                   rtl::Exception);
      // A comment is refused before anything changes, with a message that says why.
      std::string refused;
      try {
        wb.WorkSheet(0)->SetComment(0, 0, u"note", Cells(0, 0, 1, 1));
      } catch (const rtl::Exception& e) {
        refused = e.what();
      }
      EXPECT_EQ(
          refused,
          "This sheet's drawing could not be read and is kept as it was: no picture or comment can be added");
      EXPECT_EQ(wb.WorkSheet(0)->GetComment(0, 0), u"");
      const Bytes again = wb.SaveWorkbookStream();
      size_t diff = 0;
      while (diff < again.size() && diff < bad.size() && again[diff] == bad[diff]) ++diff;
      EXPECT_TRUE(again == bad) << "first difference at " << diff << " of " << bad.size() << "; "
                                << "kept records are written back as they came " << size << " " << field - at;
    }
  }
}

TEST(DrawingRowIndex, DeletingAPositionRenumbersTheLaterOnes) {
  TRowComments rows;
  rows.Add(7, 0);
  rows.Add(3, 2);
  rows.Add(7, 4);
  EXPECT_TRUE(rows.GetItems(5).Positions.empty());
  rows.Delete(3, 0);
  EXPECT_TRUE(rows.GetItems(3).Positions.empty());
  EXPECT_EQ(rows.GetItems(7).Positions, (std::vector<int32_t>{0, 3}));
}

// A workbook whose first sheet holds three pictures (shape ids 1025 at rows 1..2, 1026 at rows 1..2 and
// 1027 at rows 10..12) tied by a connector rule (id 2) from 1025 to the given end shape, with 1026 as the
// connector. The rule is put into the sheet drawing as a file of another program would hold it: a solver
// container in an MSODRAWING record of its own after the last object.
TWorkbook& MakeConnectedBook(TWorkbook& wb, uint32_t endShape) {
  TWorkbook made;
  made.NewFile();
  for (int row : {1, 1, 10})
    made.WorkSheet(0)->AddImage(kRedPng, xli_Png, Cells(1, row, 2, row + 1), at_MoveAndResize);
  Bytes s = made.SaveWorkbookStream();
  auto w = [&](size_t at) { return static_cast<uint32_t>(s[at] | (s[at + 1] << 8)); };
  Bytes solver = {0x1F, 0x00, 0x05, 0xF0, 32, 0, 0, 0, 0x00, 0x00, 0x12, 0xF0, 24, 0, 0, 0};
  for (uint32_t v : {2u, 1025u, endShape, 1026u, 0u, 0u}) {
    for (int k = 0; k < 4; ++k) solver.push_back(static_cast<uint8_t>(v >> (8 * k)));
  }
  size_t firstDrawing = 0, afterLastObj = 0, p = 0;
  for (; p + 4 <= s.size(); p += 4 + w(p + 2)) {
    if (w(p) == 0x00EC && firstDrawing == 0) firstDrawing = p;
    if (w(p) == 0x005D) afterLastObj = p + 4 + w(p + 2);
  }
  EXPECT_NE(firstDrawing, 0u);
  EXPECT_NE(afterLastObj, 0u);
  const uint32_t dg = rtl::LoadLE<uint32_t>(&s[firstDrawing + 8]);
  rtl::StoreLE<uint32_t>(&s[firstDrawing + 8], dg + static_cast<uint32_t>(solver.size()));
  Bytes record = {0xEC, 0x00, static_cast<uint8_t>(solver.size()), 0x00};
  record.insert(record.end(), solver.begin(), solver.end());
  s.insert(s.begin() + static_cast<std::ptrdiff_t>(afterLastObj), record.begin(), record.end());
  wb.LoadFromWorkbookStream(s);
  return wb;
}

// The rules of the first sheet after a save and a new load: "rule id: start end connector" each, and the
// instance the solver container was saved with.
std::string SavedRules(TWorkbook& wb) {
  TWorkbook again;
  again.LoadFromWorkbookStream(wb.SaveWorkbookStream());
  TEscherSolverContainerRecord* solver = again.WorkSheet(0)->Drawing().RecordCache().Solver;
  if (!solver) return "no solver";
  std::string out = "instance " + std::to_string(solver->Pre >> 4) + ":";
  for (int i = 0; i < solver->Count(); ++i) {
    const auto* rule = static_cast<TEscherDataRecord*>(solver->Items(i));
    out += " " + std::to_string(rule->GetDW(0)) + ":";
    for (size_t k = 1; k <= 3; ++k) out += " " + std::to_string(rule->GetDW(4 * k));
  }
  return out;
}

// Connector rules follow their shapes: a deleted end clears its id, a deleted connector takes its rule
// along, copied rows copy the rule of a copied connector with a new rule id, and an id that names no shape
// is kept as read.
TEST(DrawingSolver, ConnectorRulesFollowTheirShapes) {
  struct Case {
    const char* what;
    uint32_t endShape;
    std::function<void(TWorkbook&)> change;
    std::string rules;
  };
  const std::vector<Case> cases = {
      {"loaded", 1027, nullptr, "instance 1: 2: 1025 1027 1026"},
      {"start deleted", 1027, [](TWorkbook& wb) { wb.WorkSheet(0)->DeleteImage(0); },
       "instance 1: 2: 0 1027 1026"},
      {"connector deleted", 1027, [](TWorkbook& wb) { wb.WorkSheet(0)->DeleteImage(1); }, "instance 0:"},
      {"rows 1..2 copied to row 20", 1027,
       [](TWorkbook& wb) { wb.InsertAndCopyRowsAndCols(0, 1, 2, 20, 1, 0, 0, 0, 0, false); },
       "instance 2: 2: 1025 1027 1026 4: 1028 0 1029"},
      {"end names no shape", 999, [](TWorkbook& wb) { wb.WorkSheet(0)->DeleteImage(0); },
       "instance 1: 2: 0 999 1026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TWorkbook wb;
    MakeConnectedBook(wb, c.endShape);
    EXPECT_EQ(ShapeIds(wb.WorkSheet(0)->Drawing()), (std::vector<uint32_t>{1024, 1025, 1026, 1027}));
    if (c.change) c.change(wb);
    EXPECT_EQ(SavedRules(wb), c.rules);
  }
}

// Objects take the next free object id after the highest of the sheet, and a NOTE whose object id names
// no object of the drawing has no comment box: its text is empty and setting one changes nothing.
TEST(DrawingComments, ObjectIdsFollowTheHighestAndUnmatchedNotesHaveNoBox) {
  TWorkbook wb;
  wb.NewFile();
  for (int row = 0; row < 4; ++row) wb.WorkSheet(0)->SetComment(row, 0, u"note", Cells(1, row, 3, row + 3));
  wb.WorkSheet(0)->AddImage(kRedPng, xli_Png, Cells(5, 1, 7, 5), at_MoveAndDontResize);
  Bytes s = wb.SaveWorkbookStream();
  auto w = [&](size_t at) { return static_cast<uint16_t>(s[at] | (s[at + 1] << 8)); };
  std::vector<uint16_t> objIds;
  size_t firstNote = 0;
  for (size_t p = 0; p + 4 <= s.size(); p += 4 + w(p + 2)) {
    if (w(p) == 0x005D) objIds.push_back(w(p + 4 + 6));
    if (w(p) == 0x001C && firstNote == 0) firstNote = p;
  }
  EXPECT_EQ(objIds, (std::vector<uint16_t>{1, 2, 3, 4, 5}));
  ASSERT_NE(firstNote, 0u);
  s[firstNote + 4 + 6] = 99;  // the first NOTE names an object that is not there
  TWorkbook again;
  again.LoadFromWorkbookStream(s);
  TNoteList& notes = again.WorkSheet(0)->Notes();
  ASSERT_EQ(notes.Count(), 4);
  TNoteRecord* lost = notes.Find(0, 0);
  ASSERT_NE(lost, nullptr);
  EXPECT_EQ(lost->Dwg, nullptr);
  EXPECT_EQ(lost->GetText(), u"");
  lost->SetText(u"changed");
  EXPECT_EQ(lost->GetText(), u"");
  EXPECT_EQ(notes.Find(1, 0)->GetText(), u"note");
}

// An auto-filter puts one button on each column of its range, over the cell and the column after it and
// down to the next row; a range that ends before it begins puts none, and removing the filter takes them.
TEST(DrawingAutoFilter, OneButtonPerColumnOfTheRange) {
  TDrawingGroup group;
  TDrawing d(&group);
  TUniformSheet sheet;
  d.AddAutoFilter(0, 5, 3, &sheet);
  EXPECT_TRUE(!d.HasTree() || d.RecordCache().Anchor.empty());
  d.AddAutoFilter(0, 3, 5, &sheet);
  std::vector<TClientAnchor> anchors;
  for (TEscherClientAnchorRecord* a : d.RecordCache().Anchor) anchors.push_back(a->GetAnchor());
  EXPECT_EQ(anchors,
            (std::vector<TClientAnchor>{
                {1, 3, 0, 0, 0, 4, 0, 1, 0}, {1, 4, 0, 0, 0, 5, 0, 1, 0}, {1, 5, 0, 0, 0, 6, 0, 1, 0}}));
  EXPECT_EQ(d.DrawingCount(), 0);  // buttons are not pictures
  d.RemoveAutoFilter();
  EXPECT_TRUE(d.RecordCache().Anchor.empty());
}

}  // namespace
}  // namespace xls_compact
