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
#include "xls_compact/vocabulary/record_ids.h"

namespace xls_compact {

namespace {

// The data is moved into the new object, so the caller's buffer must not be used afterwards. The
// id goes along because one class may serve several ids.
template <class T>
std::unique_ptr<TBaseRecord> Make(uint16_t id, TRecordData&& data) {
  return std::make_unique<T>(id, std::move(data));
}

// A NAME that does not hold its fields is a plain record: the globals decide what becomes of it.
std::unique_ptr<TBaseRecord> MakeName(uint16_t id, TRecordData&& data) {
  // Holds looks at the bytes before either Make call moves them out, so the order of the test and
  // the move matters.
  if (!TNameRecord::Holds(data)) return Make<TBaseRecord>(id, std::move(data));
  return Make<TNameRecord>(id, std::move(data));
}

// Picks the class by id alone and hands over the whole data block. CONTINUE records and followers
// are not known here; ReadRecordById attaches them afterwards.
std::unique_ptr<TBaseRecord> CreateRecord(uint16_t id, TRecordData&& data) {
  switch (id) {
    case RecordId::Formula:
      return Make<TFormulaRecord>(id, std::move(data));
    // Some writers still use the id of older versions; it is the same record and is saved as FORMULA.
    case RecordId::FormulaBiff4:
      return Make<TFormulaRecord>(RecordId::Formula, std::move(data));
    case RecordId::Name:
      return MakeName(id, std::move(data));
    case RecordId::Eof:
      return Make<TEOFRecord>(id, std::move(data));
    case RecordId::Precision:
      return Make<TPrecisionRecord>(id, std::move(data));
    case RecordId::RefMode:
      return Make<TRefModeRecord>(id, std::move(data));
    case RecordId::Header:
      return Make<TPageHeaderRecord>(id, std::move(data));
    case RecordId::Footer:
      return Make<TPageFooterRecord>(id, std::move(data));
    case RecordId::Note:
      return Make<TBaseRowColRecord>(id, std::move(data));  // NOTE
    case RecordId::DateMode:
      return Make<T1904Record>(id, std::move(data));
    // The four margins share one class, and the id passed on is what tells them apart. HCENTER and
    // VCENTER below work the same way.
    case RecordId::LeftMargin:
    case RecordId::RightMargin:
    case RecordId::TopMargin:
    case RecordId::BottomMargin:
      return Make<TMarginRecord>(id, std::move(data));
    case RecordId::PrintGridlines:
      return Make<TPrintGridLinesRecord>(id, std::move(data));
    case RecordId::FilePass:
      // This raises and so ends the whole read; control does not run on into the FONT case below.
      RaiseMessage(ErrFileIsPasswordProtected);
    case RecordId::Font:
      return Make<TFontRecord>(id, std::move(data));
    case RecordId::Continue:
      return Make<TContinueRecord>(id, std::move(data));
    case RecordId::Window1:
      return Make<TWindow1Record>(id, std::move(data));
    case RecordId::Pane:
      return Make<TPaneRecord>(id, std::move(data));
    case RecordId::Pls:
      return Make<TPlsRecord>(id, std::move(data));
    case RecordId::DefColWidth:
      return Make<TDefColWidthRecord>(id, std::move(data));
    case RecordId::Obj:
      return Make<TObjRecord>(id, std::move(data));
    case RecordId::Template:
      return Make<TTemplateRecord>(id, std::move(data));
    case RecordId::ColInfo:
      return Make<TColInfoRecord>(id, std::move(data));
    case RecordId::Guts:
      return Make<TGutsRecord>(id, std::move(data));
    case RecordId::WsBool:
      return Make<TWsBoolRecord>(id, std::move(data));
    case RecordId::HCenter:
    case RecordId::VCenter:
      return Make<TPrintCenteredRecord>(id, std::move(data));
    case RecordId::BoundSheet:
      return Make<TBoundSheetRecord>(id, std::move(data));
    case RecordId::Palette:
      return Make<TPaletteRecord>(id, std::move(data));
    case RecordId::StandardWidth:
      return Make<TStandardWidthRecord>(id, std::move(data));
    case RecordId::AutoFilterInfo:
      return Make<TAutoFilterInfoRecord>(id, std::move(data));
    case RecordId::Scl:
      return Make<TSCLRecord>(id, std::move(data));
    case RecordId::Setup:
      return Make<TSetupRecord>(id, std::move(data));
    case RecordId::MulRk:
      return Make<TMulRKRecord>(id, std::move(data));
    case RecordId::MulBlank:
      return Make<TMulBlankRecord>(id, std::move(data));
    case RecordId::ObProj:
      return Make<TObProjRecord>(id, std::move(data));
    case RecordId::RString:
      return Make<TRStringRecord>(id, std::move(data));
    // Five ids share one class. Of these, EXTSST is built anew by TSST::WriteExtSST when the
    // string table is saved, because its stream positions depend on where the strings land.
    case RecordId::DbCell:
    case RecordId::MsoDrawingSelection:
    case RecordId::ExtSst:
    case RecordId::Index:
    case RecordId::Fbi:
      return Make<TIgnoreRecord>(id, std::move(data));
    case RecordId::BookBool:
      return Make<TBookBoolRecord>(id, std::move(data));
    case RecordId::XF:
      return Make<TXFRecord>(id, std::move(data));
    // The strings are taken out later, by TSST::Load, which needs the CONTINUE records that
    // ReadRecordById hangs on this record.
    case RecordId::Sst:
      return Make<TSSTRecord>(id, std::move(data));
    // The cell holds just a table index at this point; TLabelSSTRecord::AttachToSST turns it into
    // a reference once the table is loaded.
    case RecordId::LabelSst:
      return Make<TLabelSSTRecord>(id, std::move(data));
    case RecordId::Cf:
      return Make<TCFRecord>(id, std::move(data));
    case RecordId::Txo:
      return Make<TTXORecord>(id, std::move(data));
    case RecordId::HLink:
      return Make<TKeptLinkRecord>(id, std::move(data));
    case RecordId::CodeName:
      return Make<TCodeNameRecord>(id, std::move(data));
    case RecordId::Dv:
      return Make<TDVRecord>(id, std::move(data));
    case RecordId::Dimensions:
      return Make<TDimensionsRecord>(id, std::move(data));
    case RecordId::Blank:
      return Make<TBlankRecord>(id, std::move(data));
    case RecordId::Number:
      return Make<TNumberRecord>(id, std::move(data));
    case RecordId::Label:
      return Make<TLabelRecord>(id, std::move(data));
    case RecordId::BoolErr:
      return Make<TBoolErrRecord>(id, std::move(data));
    case RecordId::Rk:
      return Make<TRKRecord>(id, std::move(data));
    case RecordId::String:
      return Make<TStringRecord>(id, std::move(data));
    case RecordId::Row:
      return Make<TRowRecord>(id, std::move(data));
    case RecordId::Array:
      return Make<TArrayRecord>(id, std::move(data));
    case RecordId::Table:
      return Make<TTableRecord>(id, std::move(data));
    case RecordId::ShrFmla:
      return Make<TShrFmlaRecord>(id, std::move(data));
    case RecordId::DefaultRowHeight:
      return Make<TDefRowHeightRecord>(id, std::move(data));
    case RecordId::Window2:
      return Make<TWindow2Record>(id, std::move(data));
    case RecordId::Style:
      return Make<TStyleRecord>(id, std::move(data));
    case RecordId::Format:
      return Make<TFormatRecord>(id, std::move(data));
    case RecordId::Bof:
      return Make<TBOFRecord>(id, std::move(data));
    // An id without a class of its own is no error: the plain record takes the id and the bytes as
    // they were read.
    default:
      return Make<TBaseRecord>(id, std::move(data));
  }
}

// The size comes from a 16-bit header field, so a damaged header asks for at most 65,535 bytes.
// ReadMem raises when the stream holds fewer, and an empty record does not touch the stream.
TRecordData ReadData(TBiffStream& stream, uint16_t size) {
  TRecordData data(size);
  if (size) stream.ReadMem(data.data(), size);
  return data;
}

// Fetches the next header, or makes one up at the end of the stream. NextEof(3) is true with three
// bytes or fewer left, too few for a header; with exactly four left it is false and they are read.
// The made-up EOF of size 0 lets a loader that waits for an EOF stop on a stream that lacks one.
void ReadAhead(TBiffStream& stream, TRecordHeader& header) {
  if (stream.NextEof(3)) {
    header.Id = RecordId::Eof;
    header.Size = 0;
    return;
  }
  uint8_t h[4];
  stream.ReadMem(h, 4);
  header.Id = rtl::LoadLE<uint16_t>(h);
  header.Size = rtl::LoadLE<uint16_t>(h + 2);
}

}  // namespace

// On entry the header describes the record whose data starts at the read position; on return it
// describes the next record not yet taken, with the stream just behind that header. Callers loop
// by passing the same header again. Whether the next record belongs to this one is decided from
// its id, after this one is built.
std::unique_ptr<TBaseRecord> ReadRecordById(TBiffStream& stream, TRecordHeader& header) {
  std::unique_ptr<TBaseRecord> record = CreateRecord(header.Id, ReadData(stream, header.Size));
  ReadAhead(stream, header);

  switch (header.Id) {
    case RecordId::Continue: {
      TBaseRecord* last = record.get();
      while (header.Id == RecordId::Continue) {
        auto c = std::make_unique<TContinueRecord>(ReadData(stream, header.Size));
        // The raw pointer is taken before the move, which leaves c empty. Each CONTINUE hangs on
        // the one before it, so two of them give record, first, second, and a reader can walk the
        // chain in stream order.
        TBaseRecord* next = c.get();
        last->AddContinue(std::move(c));
        last = next;
        ReadAhead(stream, header);
      }
      break;
    }
    case RecordId::Table:
    case RecordId::Array:
    case RecordId::HLinkTooltip:
      // The record is asked before the follower is read, so a stray TABLE, ARRAY or tooltip raises
      // instead of being attached to a record that cannot hold it.
      if (!record->AcceptsFollower(header.Id)) RaiseMessage(ErrWrongExcelRecords);
      // The recursive call gives the follower its own CONTINUE records and followers, and moves
      // the header past them as well.
      record->AttachFollower(ReadRecordById(stream, header));
      break;
    case RecordId::String:
      // The STRING is checked but not taken: it stays pending in the header, and the caller gets
      // it as the next record.
      if (!record->ProducesStringRecord()) RaiseMessage(ErrWrongExcelRecords);
      break;
    default:
      break;
  }
  return record;
}

}  // namespace xls_compact
