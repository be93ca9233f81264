/*
 * Sets up the shared state that record loaders work with and gives the default for row-and-column
 * records, which is to raise an internal error.
 */
#include "workbook/cells/record_loader.h"

#include "workbook/foundations/ole2/encryption_engine.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

TBaseRecordLoader::TBaseRecordLoader(TSST* sst, TExcelFile* xlsFile,
                                     std::unique_ptr<TEncryptionData> encryption, int32_t readOption,
                                     TBiff8XFMap* xfMap, TNameRecordList* names, TFormatRecordList* formats,
                                     TVirtualReader* virtualReader, TFunctionCache* functionCache)
    : XFMap(xfMap),
      SST(sst),
      XlsFile(xlsFile),
      EncryptionData(std::move(encryption)),
      ReadOption(readOption),
      Names(names),
      Formats(formats),
      VirtualReader(virtualReader),
      FunctionCache(functionCache) {}

// Defaulted here and not in the header, because freeing EncryptionData needs the complete
// TEncryptionData, which the header only forward-declares.
TBaseRecordLoader::~TBaseRecordLoader() = default;

void TBaseRecordLoader::LoadRowColRecord() { RaiseXlsAdapterError(TXlsAdapterError::InternalError); }

}  // namespace workbook
