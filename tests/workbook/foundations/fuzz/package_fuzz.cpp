// Fuzz target: the OpenXML package reader over arbitrary bytes: main part, relationships, every part.
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/rtl/errors.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/foundations/xml/xml_reader.h"

// Walks the package as a graph: it starts at the main part, or at /xl/workbook.xml when none is
// found, reads each part's XML to its end and queues the targets of that part's relationships.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace workbook;
  TReadOnlyMemoryStream stream(data, size);
  try {
    TPackageReader package(stream);
    const TOpenXmlNamespaces* ns = nullptr;
    std::u16string main = FindMainDocumentPart(package, ns);
    std::vector<std::u16string> todo{main.empty() ? std::u16string(u"/xl/workbook.xml") : main};
    // Names are entered when they are queued, not when they are read, so parts that refer to each
    // other or to themselves cannot be queued twice.
    std::set<std::u16string> seen(todo.begin(), todo.end());
    int parts = 0;
    // The count rises before the test, so at most 63 names are tried per input.
    while (!todo.empty() && ++parts < 64) {
      std::u16string name = todo.back();
      todo.pop_back();
      // A part that fails adds no targets, but the names already queued are still tried.
      try {
        auto part = package.GetPart(name);
        if (!part) continue;
        TXmlReader xml(part->GetStream());
        while (xml.Read()) {
        }
        for (const auto& r : part->GetRelationshipsSorted()) {
          std::u16string target = TPackageReader::RelatedPartName(name, r);
          if (!target.empty() && seen.insert(target).second) todo.push_back(target);
        }
      } catch (const rtl::Exception&) {
      }
    }
  } catch (const rtl::Exception&) {
  }
  return 0;
}
