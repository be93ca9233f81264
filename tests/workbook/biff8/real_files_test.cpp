// Every .xls of the shared real-file collection opens or ends with the engine's error: never a crash
// (run under AddressSanitizer too). The values are compared with xlrd's by compare_xlrd.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/rtl/files.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/biff8_reader.h"

using namespace workbook;

namespace {

TEST(Biff8RealFiles, OpenOrFailCleanly) {
  const std::filesystem::path root = std::filesystem::path(TESS_SHARED_DIR) / "fixtures" / "real";
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no real files";
  int opened = 0, refused = 0;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (e.is_regular_file() && ext == ".xls") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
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

}  // namespace
