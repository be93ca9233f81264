// Every real workbook package either opens with all its related parts readable, or ends with a clean
// error of the engine; broken files never crash or hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/package/openxml_namespaces.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/foundations/xml/xml_reader.h"

namespace workbook {
namespace {

// Walks the parts reachable from the main part through internal relationships and reads them all.
int WalkPackage(const std::string& path) {
  TFileReadStream file(path);
  TPackageReader package(file);
  const TOpenXmlNamespaces* ns = nullptr;
  std::u16string main = FindMainDocumentPart(package, ns);
  if (main.empty()) throw rtl::Exception("no main part");
  std::vector<std::u16string> todo{main};
  std::set<std::u16string> seen{main};
  int parts = 0;
  while (!todo.empty() && parts < 5000) {
    std::u16string name = todo.back();
    todo.pop_back();
    auto part = package.GetPart(name);
    if (!part) continue;  // a missing part is the loader's decision
    ++parts;
    if (part->ContentType.size() >= 3 &&
        part->ContentType.compare(part->ContentType.size() - 3, 3, u"xml") == 0) {
      TXmlReader xml(part->GetStream());
      while (xml.Read()) {
        if (!xml.IsEndElement()) xml.GetNamespaceUri();
      }
    }
    for (const auto& r : part->Relationships().Items()) {
      std::u16string target = TPackageReader::RelatedPartName(name, r);
      if (!target.empty() && seen.insert(target).second) todo.push_back(target);
    }
  }
  return parts;
}

TEST(RealPackagesTest, EveryPackageOpensOrFailsCleanly) {
  namespace fs = std::filesystem;
  int opened = 0, failed = 0;
  std::vector<std::string> failures;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(TESS_FIXTURES_DIR) / "real")) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (!e.is_regular_file() || (ext != ".xlsx" && ext != ".xlsm" && ext != ".xltx" && ext != ".xltm"))
      continue;
    try {
      EXPECT_GT(WalkPackage(e.path().string()), 1) << e.path();
      ++opened;
    } catch (const rtl::Exception& ex) {
      ++failed;
      failures.push_back(e.path().filename().string() + ": " + ex.what());
    }
  }
  for (const auto& f : failures) std::printf("clean error: %s\n", f.c_str());
  EXPECT_GT(opened, 90);
  // The encrypted and deliberately broken files of the collection.
  EXPECT_LE(failed, 10);
}

}  // namespace
}  // namespace workbook
