// The record reader: turns the next record of a workbook stream into an object of its class.
#include "xls_compact/records/base_record.h"
#include "xls_compact/records/cell_records.h"
#include "xls_compact/records/col_info.h"
#include "xls_compact/records/cond_fmt.h"
#include "xls_compact/records/data_validation.h"
#include "xls_compact/records/format_records.h"
#include "xls_compact/records/formula_records.h"
#include "xls_compact/records/print_records.h"
#include "xls_compact/records/sst.h"
#include "xls_compact/records/structure_records.h"

namespace xls_compact {

namespace {

template <class T>
std::unique_ptr<TBaseRecord> Make(uint16_t id, TRecordData&& data) {
  return std::make_unique<T>(id, std::move(data));
}

std::unique_ptr<TBaseRecord> CreateRecord(uint16_t id, TRecordData&& data) {
  switch (id) {
    case 0x0006:
      return Make<TFormulaRecord>(id, std::move(data));
    // Some writers still use the id of older versions; it is the same record and is saved as 0x0006.
    case 0x0406:
      return Make<TFormulaRecord>(0x0006, std::move(data));
    case 0x0018:
      return Make<TNameRecord>(id, std::move(data));
    case 0x000A:
      return Make<TEOFRecord>(id, std::move(data));
    case 0x000E:
      return Make<TPrecisionRecord>(id, std::move(data));
    case 0x000F:
      return Make<TRefModeRecord>(id, std::move(data));
    case 0x0014:
      return Make<TPageHeaderRecord>(id, std::move(data));
    case 0x0015:
      return Make<TPageFooterRecord>(id, std::move(data));
    case 0x001C:
      return Make<TBaseRowColRecord>(id, std::move(data));  // NOTE
    case 0x0022:
      return Make<T1904Record>(id, std::move(data));
    case 0x0026:
    case 0x0027:
    case 0x0028:
    case 0x0029:
      return Make<TMarginRecord>(id, std::move(data));
    case 0x002B:
      return Make<TPrintGridLinesRecord>(id, std::move(data));
    case 0x002F:
      RaiseMessage(ErrFileIsPasswordProtected);
    case 0x0031:
      return Make<TFontRecord>(id, std::move(data));
    case 0x003C:
      return Make<TContinueRecord>(id, std::move(data));
    case 0x003D:
      return Make<TWindow1Record>(id, std::move(data));
    case 0x0041:
      return Make<TPaneRecord>(id, std::move(data));
    case 0x004D:
      return Make<TPlsRecord>(id, std::move(data));
    case 0x0055:
      return Make<TDefColWidthRecord>(id, std::move(data));
    case 0x005D:
      return Make<TObjRecord>(id, std::move(data));
    case 0x0060:
      return Make<TTemplateRecord>(id, std::move(data));
    case 0x007D:
      return Make<TColInfoRecord>(id, std::move(data));
    case 0x0080:
      return Make<TGutsRecord>(id, std::move(data));
    case 0x0081:
      return Make<TWsBoolRecord>(id, std::move(data));
    case 0x0083:
    case 0x0084:
      return Make<TPrintCenteredRecord>(id, std::move(data));
    case 0x0085:
      return Make<TBoundSheetRecord>(id, std::move(data));
    case 0x0092:
      return Make<TPaletteRecord>(id, std::move(data));
    case 0x0099:
      return Make<TStandardWidthRecord>(id, std::move(data));
    case 0x009D:
      return Make<TAutoFilterInfoRecord>(id, std::move(data));
    case 0x00A0:
      return Make<TSCLRecord>(id, std::move(data));
    case 0x00A1:
      return Make<TSetupRecord>(id, std::move(data));
    case 0x00BD:
      return Make<TMulRKRecord>(id, std::move(data));
    case 0x00BE:
      return Make<TMulBlankRecord>(id, std::move(data));
    case 0x00D3:
      return Make<TObProjRecord>(id, std::move(data));
    case 0x00D6:
      return Make<TRStringRecord>(id, std::move(data));
    case 0x00D7:
    case 0x00ED:
    case 0x00FF:
    case 0x020B:
    case 0x1060:
      return Make<TIgnoreRecord>(id, std::move(data));
    case 0x00DA:
      return Make<TBookBoolRecord>(id, std::move(data));
    case 0x00E0:
      return Make<TXFRecord>(id, std::move(data));
    case 0x00FC:
      return Make<TSSTRecord>(id, std::move(data));
    case 0x00FD:
      return Make<TLabelSSTRecord>(id, std::move(data));
    case 0x01B1:
      return Make<TCFRecord>(id, std::move(data));
    case 0x01B6:
      return Make<TTXORecord>(id, std::move(data));
    case 0x01B8:
      return Make<TKeptLinkRecord>(id, std::move(data));
    case 0x01BA:
      return Make<TCodeNameRecord>(id, std::move(data));
    case 0x01BE:
      return Make<TDVRecord>(id, std::move(data));
    case 0x0200:
      return Make<TDimensionsRecord>(id, std::move(data));
    case 0x0201:
      return Make<TBlankRecord>(id, std::move(data));
    case 0x0203:
      return Make<TNumberRecord>(id, std::move(data));
    case 0x0204:
      return Make<TLabelRecord>(id, std::move(data));
    case 0x0205:
      return Make<TBoolErrRecord>(id, std::move(data));
    case 0x027E:
      return Make<TRKRecord>(id, std::move(data));
    case 0x0207:
      return Make<TStringRecord>(id, std::move(data));
    case 0x0208:
      return Make<TRowRecord>(id, std::move(data));
    case 0x0221:
      return Make<TArrayRecord>(id, std::move(data));
    case 0x0236:
      return Make<TTableRecord>(id, std::move(data));
    case 0x04BC:
      return Make<TShrFmlaRecord>(id, std::move(data));
    case 0x0225:
      return Make<TDefRowHeightRecord>(id, std::move(data));
    case 0x023E:
      return Make<TWindow2Record>(id, std::move(data));
    case 0x0293:
      return Make<TStyleRecord>(id, std::move(data));
    case 0x041E:
      return Make<TFormatRecord>(id, std::move(data));
    case 0x0809:
      return Make<TBOFRecord>(id, std::move(data));
    default:
      return Make<TBaseRecord>(id, std::move(data));
  }
}

TRecordData ReadData(TBiffStream& stream, uint16_t size) {
  TRecordData data(size);
  if (size) stream.ReadMem(data.data(), size);
  return data;
}

void ReadAhead(TBiffStream& stream, TRecordHeader& header) {
  if (stream.NextEof(3)) {
    header.Id = 0x000A;
    header.Size = 0;
    return;
  }
  uint8_t h[4];
  stream.ReadMem(h, 4);
  header.Id = rtl::LoadLE<uint16_t>(h);
  header.Size = rtl::LoadLE<uint16_t>(h + 2);
}

}  // namespace

std::unique_ptr<TBaseRecord> ReadRecordById(TBiffStream& stream, TRecordHeader& header) {
  std::unique_ptr<TBaseRecord> record = CreateRecord(header.Id, ReadData(stream, header.Size));
  ReadAhead(stream, header);

  switch (header.Id) {
    case 0x003C: {
      TBaseRecord* last = record.get();
      while (header.Id == 0x003C) {
        auto c = std::make_unique<TContinueRecord>(ReadData(stream, header.Size));
        TBaseRecord* next = c.get();
        last->AddContinue(std::move(c));
        last = next;
        ReadAhead(stream, header);
      }
      break;
    }
    case 0x0236:
    case 0x0221:
    case 0x0800:
      if (!record->AcceptsFollower(header.Id)) RaiseMessage(ErrWrongExcelRecords);
      record->AttachFollower(ReadRecordById(stream, header));
      break;
    case 0x0207:
      if (!record->ProducesStringRecord()) RaiseMessage(ErrWrongExcelRecords);
      break;
    default:
      break;
  }
  return record;
}

}  // namespace xls_compact
