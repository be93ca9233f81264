// Fuzz target: the table part reader, the pivot table and pivot cache definition readers and the
// single-cell mapping reader over arbitrary XML (the first byte chooses); a part that cannot be read
// raises the engine's errors, never crashes, hangs or leaks.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "workbook/foundations/streams.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_pivot_reader.h"
#include "workbook/xlsx/xlsx_table_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace workbook;
  if (size < 1 || size > 65536) return 0;
  TReadOnlyMemoryStream stream(data + 1, size - 1);
  try {
    std::unique_ptr<TOpenXmlReader> reader = CreateXmlPartReader(stream, (data[0] & 4) != 0);
    switch (data[0] & 3) {
      case 0: {
        std::vector<std::unique_ptr<TXlsxTable>> tables;
        ReadXlsxTablePart(*reader, tables);
        TXlsxTableCache cache;
        for (auto& t : tables) cache.AddTable(*t, nullptr);
        break;
      }
      case 1: {
        TXlsxPivotCacheList caches;
        auto cache = std::make_unique<TXlsxPivotCache>();
        TXlsxPivotCache* first = cache.get();
        caches.AddRead(std::move(cache), 0, false);
        ForEachXlsxRoot(*reader, [&](const std::u16string& root) {
          if (root == u"pivotCacheDefinition")
            first->ReadDefinition(*reader);
          else
            reader->ReadOuterXml();
        });
        break;
      }
      case 2: {
        TXlsxPivotTableList tables;
        TXlsxPivotCacheList caches;
        caches.AddRead(std::make_unique<TXlsxPivotCache>(), 1, false);
        ForEachXlsxRoot(*reader, [&](const std::u16string& root) {
          if (root == u"pivotTableDefinition")
            tables.AddNew().ReadDefinition(*reader, &caches);
          else
            reader->ReadOuterXml();
        });
        for (const auto& t : tables.Items) (void)t->Location();
        break;
      }
      default: {
        TTableSingleCellList list;
        TXlsxTableCache cache;
        ReadXlsxSingleCells(*reader, list, cache);
        break;
      }
    }
  } catch (const std::exception&) {
  }
  return 0;
}
