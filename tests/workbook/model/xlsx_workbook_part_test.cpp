// What an xlsx workbook part gives beyond its sheets, read from the file of
// tests/fixtures/workbook/make_workbook_extensions.py: the version that last edited it, the extension
// flags, the newer password hash, one window per workbook view, the slicer and timeline caches and the
// other extensions, the workbook settings kept as written, the sheet's slicers, and a slicer cache part the
// package lacks.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>

#include "platform/rtl/unicode.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/model/workbook_settings_records.h"

namespace workbook {
namespace {

std::string XlsxWorkbookPartFixture(const std::string& name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/" + name;
}

bool Holds(const std::u16string& xml, const char* text) {
  return rtl::Utf16ToUtf8(xml).find(text) != std::string::npos;
}

TEST(XlsxWorkbookPart, VersionFlagsHashViewsAndExtensions) {
  TXlsFile xls;
  xls.Open(XlsxWorkbookPartFixture("workbook_extensions.xlsx"));
  EXPECT_EQ(xls.GetLastSavedVersion(), TExcelFileFormat::v2016);
  const TWorkbookGlobals& g = *workbook::TXlsFileInternals::Workbook(xls).Globals;
  ASSERT_TRUE(g.BookExt);
  EXPECT_TRUE(g.BookExt->GetFilterPrivacy());
  EXPECT_TRUE(g.BookExt->GetPublishItems());
  EXPECT_FALSE(g.BookExt->GetShowInkAnnotation());
  EXPECT_FALSE(g.BookExt->GetHidePivotFieldList());
  // Only the newer hash protects the structure.
  EXPECT_TRUE(xls.GetHasWorkbookPassword());
  // Two workbook views: every sheet has two windows.
  EXPECT_EQ(xls.GetWindowCount(), 2);
  EXPECT_EQ(workbook::TXlsFileInternals::GetSheet(xls, 1).WindowCount(), 2);
  ASSERT_EQ(g.SlicerCaches.size(), 1u);
  EXPECT_TRUE(Holds(g.SlicerCaches[0], "Slicer_Kind"));
  EXPECT_TRUE(g.TableSlicerCaches.empty());
  ASSERT_EQ(g.TimelineCaches.size(), 1u);
  EXPECT_TRUE(Holds(g.TimelineCaches[0], "NativeTimeline_When"));
  ASSERT_TRUE(g.ExtLstElements);
  ASSERT_EQ(g.ExtLstElements->Count(), 1);
  EXPECT_EQ(g.ExtLstElements->Items(0).GetExtensionUri(), u"{12345678-ABCD-4321-8765-0123456789AB}");
  EXPECT_TRUE(Holds(g.ExtLstElements->Items(0).Xml, "unknownThing"));
  // The settings no reader takes are kept as written, in reading order.
  const std::pair<const char*, const char*> kept[] = {
      {"functionGroups", "Mine"},       {"oleSize", "A1:C4"},
      {"customWorkbookViews", "Mine"},  {"smartTagPr", "embed"},
      {"smartTagTypes", "urn:example"}, {"webPublishing", "1252"},
      {"fileRecoveryPr", "repairLoad"}, {"webPublishObjects", "out.htm"}};
  ASSERT_EQ(g.KeptWorkbookElements.size(), std::size(kept));
  for (size_t i = 0; i < std::size(kept); ++i) {
    const std::u16string& xml = g.KeptWorkbookElements[i];
    EXPECT_TRUE(Holds(xml, (std::string("<") + kept[i].first).c_str()) && Holds(xml, kept[i].second))
        << rtl::Utf16ToUtf8(xml);
  }
  const TSheet& sheet = workbook::TXlsFileInternals::GetSheet(xls, 1);
  ASSERT_EQ(sheet.SlicerList.size(), 1u);
  EXPECT_TRUE(Holds(sheet.SlicerList[0], "cache=\"Slicer_Kind\""));
}

TEST(XlsxWorkbookPart, AMissingSlicerCacheFollowsTheErrorActions) {
  TXlsFile strict;
  EXPECT_EQ(XlsErrorOf([&] { strict.Open(XlsxWorkbookPartFixture("workbook_extensions_missing.xlsx")); }),
            88);
  TXlsFile tolerant;
  tolerant.ErrorActions = 0;
  tolerant.Open(XlsxWorkbookPartFixture("workbook_extensions_missing.xlsx"));
  EXPECT_TRUE(workbook::TXlsFileInternals::Workbook(tolerant).Globals->SlicerCaches.empty());
  EXPECT_EQ(workbook::TXlsFileInternals::Workbook(tolerant).Globals->TimelineCaches.size(), 1u);
  EXPECT_EQ(workbook::TXlsFileInternals::GetSheet(tolerant, 1).SlicerList.size(), 1u);
}

}  // namespace
}  // namespace workbook
