// The base of the record loaders that read BIFF workbook streams: the header of the record at hand,
// the objects record handlers fill, and the loader operations the sections, the record dispatcher and
// the record-chain reader call.
#pragma once

#include <cstdint>
#include <memory>

#include "workbook/cells/base_record.h"
#include "workbook/foundations/core_types.h"

namespace workbook {

class TSST;
class TExcelFile;
class TEncryptionData;
class TBiff8XFMap;
class TNameRecordList;
class TFormatRecordList;
class TVirtualReader;
class TFunctionCache;
class TWorkbookLoader;
class TSheet;
class TCellList;

class TCoreBaseRecordLoader : public TVadiDazObject {};

// The file kind of a BIFF8 record loader (TBaseRecordLoader::FileFormatKind).
inline constexpr int32_t FileFormatKindBiff8 = 1;

class TBaseRecordLoader : public TCoreBaseRecordLoader {
 public:
  // Keeps the references; takes the encryption data over.
  TBaseRecordLoader(TSST* sst, TExcelFile* xlsFile, std::unique_ptr<TEncryptionData> encryption,
                    int32_t readOption, TBiff8XFMap* xfMap, TNameRecordList* names,
                    TFormatRecordList* formats, TVirtualReader* virtualReader, TFunctionCache* functionCache);
  // Frees the encryption data and nothing else.
  ~TBaseRecordLoader() override;

  // The kind of file read (FileFormatKindBiff8), as shared formulas take it.
  virtual int32_t FileFormatKind() const = 0;
  // Reads the next record and hands it on; globals is true while the workbook-globals section is read.
  virtual void LoadRecord(TCellList* cells, bool globals) = 0;
  virtual void ReadRecordData(uint8_t* data, int32_t size) = 0;
  virtual void SkipRecordData() = 0;
  virtual void ReadHeader() = 0;
  // False for files whose one sheet also carries the workbook settings (Excel 2-4).
  virtual bool HasGlobalsSection() const { return true; }
  virtual TRecordPtr<TBaseRecord> LoadRecordObject() = 0;
  // The next record of the stream with the CONTINUE records after it; nil at the end.
  virtual TRecordPtr<TxBaseRecord> LoadContinue() = 0;
  virtual TRecordPtr<TBaseRecord> LoadTxoRecord() = 0;
  virtual TRecordPtr<TBaseRecord> LoadBofRecord() = 0;
  virtual void SetWorkbookLoader(TWorkbookLoader*) {}
  virtual void EnterSheet(TSheet*) {}
  virtual void LeaveSheet() {}
  // TXlsAdapterError::InternalError unless a loader overrides it.
  virtual void LoadRowColRecord();
  virtual void EndSheet() {}

  void ReadNextRecord(bool globals) { LoadRecord(nullptr, globals); }

  TRecordHeader RecordHeader;
  TBiff8XFMap* XFMap;
  TSST* SST;
  TExcelFile* XlsFile;
  std::unique_ptr<TEncryptionData> EncryptionData;
  int32_t ReadOption;
  TNameRecordList* Names;
  TFormatRecordList* Formats;
  TVirtualReader* VirtualReader;
  TFunctionCache* FunctionCache;
};

}  // namespace workbook
