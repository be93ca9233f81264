// The real .xls files of the real-file fixtures: every one that opens reads its drawing groups (or leaves
// a trace entry for a group it drops), and every picture comes back byte for byte as the black-box
// extractor (extract_pictures.py over olefile) writes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/shell.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/ole2/crypto.h"
#include "workbook/foundations/streams.h"
#include "workbook/model/biff8_load/biff8_reader.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

using namespace workbook;
namespace fs = std::filesystem;

namespace {

// Compares the pictures read from real workbooks with those an independent Python script extracts
// from the same files. The script runs once over the sorted file list, and its output becomes a
// map from file and group to the expected pictures in store order. Each workbook that loads is
// then checked twice: its groups picture by picture against that list, and its sheets' images
// against the set of hashes for the sheet group. Pictures are compared by the SHA-256 of their
// saved bytes.
std::string Hex(const TBytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// One picture as the extractor reports it: the type byte of its entry and the lower-case hex
// digest of its file, or "-" where there is no digest to compare.
struct Expected {
  int bt;
  std::string sha;
};

}  // namespace

TEST(RealFilePictures, EveryPictureMatchesTheBlackBoxExtractor) {
  const fs::path root = fs::path(TESS_FIXTURES_DIR) / "real";
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".xls") files.push_back(e.path().string());
  // Directory iteration has no specified order; sorting keeps the command line and the order of
  // failures the same from run to run.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());

  std::string cmd =
      "/usr/bin/python3 " + tess_test::ShellQuote(std::string(DRAWING_TESTS) + "/extract_pictures.py");
  for (const std::string& f : files) cmd += " " + tess_test::ShellQuote(f);
  std::istringstream out(tess_test::RunAndRead(cmd + " 2>/dev/null"));
  // file|group -> pictures in store order
  std::map<std::string, std::vector<Expected>> expected;
  std::string line;
  while (std::getline(out, line)) {
    std::vector<std::string> f;
    std::stringstream ls(line);
    std::string part;
    while (std::getline(ls, part, '|')) f.push_back(part);
    // A line has five fields split at '|': file, group, one that is not used here, type and
    // digest. A path containing '|' would break this count.
    ASSERT_EQ(f.size(), 5u) << line;
    expected[f[0] + "|" + f[1]].push_back({std::stoi(f[3]), f[4]});
  }
  ASSERT_FALSE(expected.empty()) << "the extractor printed nothing (python3-olefile missing?)";

  int32_t traces = 0;
  SetErrorTraceHandler([](void* c, const TVadiDazErrorInfo&) { ++*static_cast<int32_t*>(c); }, &traces);
  int32_t compared = 0, groupsRead = 0, sheetPictures = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::unique_ptr<TWorkbook> book;
    try {
      book = LoadXlsBytes(tess_test::ReadFileBytes(file));
    } catch (const std::exception&) {
      continue;  // a file the reader refuses for its own reasons
    }
    const std::shared_ptr<TWorkbookDrawingGroups>& groups = book->Globals->DrawingGroups;
    for (const char* name : {"sheets", "headers"}) {
      // The key works only because the script was given the same path strings and prints them back
      // unchanged.
      auto it = expected.find(file + "|" + name);
      if (it == expected.end()) continue;
      ASSERT_NE(groups, nullptr);
      const TDrawingGroup& group = std::string(name) == "sheets" ? groups->Sheets : groups->HeaderImages;
      if (!group.Root()) {
        EXPECT_GT(traces, 0) << "a group dropped without a trace entry";
        continue;
      }
      ++groupsRead;
      // Pictures are matched by position below, so unequal counts have to stop the test before the
      // expected list is indexed.
      ASSERT_EQ(group.PictureCount(), static_cast<int32_t>(it->second.size()));
      for (int32_t i = 0; i < group.PictureCount(); ++i) {
        const Expected& want = it->second[static_cast<size_t>(i)];
        TEscherBSERecord* bse = group.Picture(i);
        ASSERT_NE(bse, nullptr);
        // An entry without data stands as -1, since no type byte can have that value. The type is
        // compared even for pictures that have no digest.
        EXPECT_EQ(bse->Data.empty() ? -1 : bse->Data[0], want.bt);
        if (want.sha == "-") continue;
        TMemoryStream s;
        TXlsImgType type;
        bse->SaveGraphicToStream(&s, type);
        const TBytes digest =
            TEncryptionFactory::GetInstance().CreateHash(THashKind::SHA256)->ComputeHash(s.Bytes());
        EXPECT_EQ(Hex(digest), want.sha) << "picture " << i;
        ++compared;
      }
    }
    // Every picture a sheet's shapes show is one of the group's, written out the same way.
    if (!groups || !groups->Sheets.Root()) continue;
    std::vector<std::string> stored;
    // A "-" copied here does no harm, as no hex digest equals it. If the extractor listed no sheet
    // pictures for the file, the list stays empty and any image found on a sheet fails.
    for (const Expected& e : expected[file + "|sheets"]) stored.push_back(e.sha);
    for (const std::unique_ptr<TSheet>& sheet : book->Sheets) {
      TEscherSheetDrawing drawing;
      drawing.LoadFromRecords(groups->Sheets, sheet->Drawing.Records, false, false);
      for (int32_t i = 0; i < drawing.GetImageCount(); ++i) {
        TMemoryStream s;
        TXlsImgType type;
        drawing.GetImage(i, s, type);
        const TBytes digest =
            TEncryptionFactory::GetInstance().CreateHash(THashKind::SHA256)->ComputeHash(s.Bytes());
        EXPECT_NE(std::find(stored.begin(), stored.end(), Hex(digest)), stored.end())
            << "sheet picture " << i;
        const TClientAnchor anchor = drawing.GetImageAnchor(i);
        if (anchor.HasValue()) {
          EXPECT_LE(anchor.Row1, anchor.Row2);
          EXPECT_LE(anchor.Col1, anchor.Col2);
        }
        ++sheetPictures;
      }
    }
  }
  // The handler points at the local traces counter, so it must be removed before the function
  // returns.
  SetErrorTraceHandler(nullptr, nullptr);
  // Refused files, dropped groups and missing digests are skipped above; these minimums keep the
  // test from passing when almost nothing was compared.
  EXPECT_GE(groupsRead, 5);
  EXPECT_GE(compared, 20);
  EXPECT_GE(sheetPictures, 5);
}
