// Every .xls of the real-file fixtures opens or ends with the engine's error: never a crash
// (run under AddressSanitizer too). The values are compared with xlrd's by compare_xlrd.py. The sheet
// drawings and drawing groups read from them are written from their trees and read back the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/rtl/files.h"
#include "tests/support/ci_required.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/biff8/drawing/escher_writer.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/biff8_load/biff8_reader.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

using namespace workbook;

namespace {

// The .xls files of the collection, in name order.
std::vector<std::filesystem::path> RealFiles(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (e.is_regular_file() && ext == ".xls") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> RecordBytes(const std::vector<TRecordPtr<TxBaseRecord>>& records) {
  std::vector<uint8_t> out;
  for (const auto& head : records)
    for (const TxBaseRecord* r = head.get(); r; r = r->Continue()) {
      out.push_back(static_cast<uint8_t>(r->Id()));
      out.push_back(static_cast<uint8_t>(r->Id() >> 8));
      out.insert(out.end(), r->Data.begin(), r->Data.end());
    }
  return out;
}

TEST(Biff8RealFiles, OpenOrFailCleanly) {
  const std::filesystem::path root = std::filesystem::path(TESS_FIXTURES_DIR) / "real";
  if (!std::filesystem::exists(root)) TESS_SKIP_UNLESS_CI("no real files");
  int opened = 0, refused = 0;
  const std::vector<std::filesystem::path> files = RealFiles(root);
  for (const auto& path : files) {
    try {
      auto book = LoadXlsBytes(rtl::ReadFileBytes(path.string()));
      ++opened;
    } catch (const EVadiDazException&) {
      ++refused;
    } catch (const rtl::Exception&) {
      ++refused;
    }
  }
  EXPECT_GT(opened, 0);
  RecordProperty("opened", opened);
  RecordProperty("refused", refused);
}

// Each sheet drawing read from a real file is written from its tree; the records read back into a tree
// with the same pictures (type and anchor) and objects, which writes the same records again.
TEST(Biff8RealFiles, DrawingsWrittenFromTheirTreesReadBackTheSame) {
  const std::filesystem::path root = std::filesystem::path(TESS_FIXTURES_DIR) / "real";
  if (!std::filesystem::exists(root)) TESS_SKIP_UNLESS_CI("no real files");
  int drawings = 0;
  for (const auto& path : RealFiles(root)) {
    std::unique_ptr<TWorkbook> book;
    try {
      book = LoadXlsBytes(rtl::ReadFileBytes(path.string()));
    } catch (const std::exception&) {
      continue;  // files the engine refuses are the test above's
    }
    if (!book->Globals || !book->Globals->DrawingGroups) continue;
    for (size_t s = 0; s < book->Sheets.size(); ++s) {
      const std::shared_ptr<TEscherSheetDrawing>& tree = book->Sheets[s]->Drawing.Tree();
      if (!tree || !tree->Root()) continue;
      SCOPED_TRACE(path.string() + " sheet " + std::to_string(s));
      ++drawings;
      const std::vector<TRecordPtr<TxBaseRecord>> written = EscherTreeToRecords(*tree->Root(), 0x00EC);
      TEscherSheetDrawing again;
      again.LoadFromRecords(book->Globals->DrawingGroups->Sheets, written, false, false);
      ASSERT_NE(again.Root(), nullptr);
      ASSERT_EQ(again.GetImageCount(), tree->GetImageCount());
      for (int32_t i = 0; i < tree->GetImageCount(); ++i) {
        EXPECT_EQ(again.GetImageType(i), tree->GetImageType(i)) << i;
        const TClientAnchor a = tree->GetImageAnchor(i), b = again.GetImageAnchor(i);
        EXPECT_EQ(std::vector<int32_t>({a.Row1, a.Col1, a.Dy1, a.Dx1, a.Row2, a.Col2, a.Dy2, a.Dx2}),
                  std::vector<int32_t>({b.Row1, b.Col1, b.Dy1, b.Dx1, b.Row2, b.Col2, b.Dy2, b.Dx2}))
            << i;
      }
      ASSERT_NE(again.Cache()->ObjCache, nullptr);
      EXPECT_EQ(again.Cache()->ObjCache->Items.size(), tree->Cache()->ObjCache->Items.size());
      EXPECT_EQ(RecordBytes(EscherTreeToRecords(*again.Root(), 0x00EC)), RecordBytes(written));
    }
  }
  RecordProperty("drawings", drawings);
}

// The escher bytes of a drawing group's records: each record's data after the group's prefix, then its
// CONTINUE records.
std::vector<uint8_t> GroupStream(const std::vector<const TxBaseRecord*>& records,
                                 const TDrawingGroup& group) {
  std::vector<uint8_t> out;
  const size_t prefix = group.RecordPrefix().size();
  for (const TxBaseRecord* head : records) {
    if (head->Id() != group.RecordId()) continue;
    for (const TxBaseRecord* r = head; r; r = r->Continue())
      out.insert(
          out.end(),
          r->Data.begin() + static_cast<std::ptrdiff_t>(r == head ? std::min(prefix, r->Data.size()) : 0),
          r->Data.end());
  }
  return out;
}

// Each drawing group read from a real file and saved unchanged holds the escher bytes read, and its
// records read back into a group with the same pictures.
TEST(Biff8RealFiles, DrawingGroupsSavedUnchangedHoldTheBytesRead) {
  const std::filesystem::path root = std::filesystem::path(TESS_FIXTURES_DIR) / "real";
  if (!std::filesystem::exists(root)) TESS_SKIP_UNLESS_CI("no real files");
  int groups = 0;
  for (const auto& path : RealFiles(root)) {
    std::unique_ptr<TWorkbook> book;
    try {
      book = LoadXlsBytes(rtl::ReadFileBytes(path.string()));
    } catch (const std::exception&) {
      continue;
    }
    if (!book->Globals || !book->Globals->DrawingGroups) continue;
    std::vector<const TxBaseRecord*> read;
    for (const auto& r : book->Globals->KeptRecords)
      if (r) read.push_back(r.get());
    for (const TDrawingGroup* group :
         {&book->Globals->DrawingGroups->Sheets, &book->Globals->DrawingGroups->HeaderImages}) {
      if (!group->Root()) continue;
      SCOPED_TRACE(path.string() + " group " + std::to_string(group->RecordId()));
      ++groups;
      const std::vector<TRecordPtr<TxBaseRecord>> written = group->SaveToRecords();
      std::vector<const TxBaseRecord*> list;
      for (const auto& r : written) list.push_back(r.get());
      EXPECT_EQ(GroupStream(list, *group), GroupStream(read, *group));
      TWorkbookDrawingGroups back;
      LoadDrawingGroupsFromRecords(back, list, nullptr);
      const TDrawingGroup& again =
          group == &book->Globals->DrawingGroups->Sheets ? back.Sheets : back.HeaderImages;
      ASSERT_NE(again.Root(), nullptr);
      EXPECT_EQ(again.PictureCount(), group->PictureCount());
    }
  }
  RecordProperty("groups", groups);
}

}  // namespace
