// The BIFF8 workbook reader: the record dispatcher that reads the workbook globals and each sheet's
// cells, rows, formulas and sheet records into the workbook model (TWorkbook, TSheet), keeping the
// records the model does not turn into objects as raw records.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/biff8/xls_record_loader.h"
#include "workbook/cells/cell_range.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/load_memory.h"
#include "workbook/model/workbook.h"

namespace workbook {

class TBiff8XFMap;
class TFormulaRecord;
class TRichString;

// Routes each record of a section to its handler: cell records into the sheet's cell store, every
// other record to the model's loaders (TWorkbookGlobals::LoadRecord, TSheet::LoadRecord).
class TRecordDispatcher {
 public:
  // The load may take the workbook's LoadMemoryLimit (TLoadMemoryGuard), looked at every few thousand
  // cells.
  TRecordDispatcher(TXlsRecordLoader& loader, TWorkbook& workbook)
      : loader_(loader), book_(workbook), memory_(workbook.LoadMemoryLimit, workbook.LoadingFileName) {}
  ~TRecordDispatcher();
  // The whole stream: globals first, then one substream per sheet of the directory.
  void LoadWorkbook();
  // The globals section, its BOF already read (kept by the globals), up to and including its EOF.
  void LoadGlobals(TRecordPtr<TBOFRecord> bof);
  // A worksheet or macro sheet section, its BOF already read, up to and including its EOF.
  void LoadSheet(TSheet& sheet);
  // A substream the reader does not read: its records kept raw, nested BOF/EOF pairs included.
  void KeepSubstream(std::vector<TRecordPtr<TxBaseRecord>>& kept, int32_t depth);

 private:
  // One record of a worksheet or macro sheet section; the sheet's EOF ends its merged-range reading.
  void LoadSheetRecord(TSheet& sheet, int32_t id, TRCX& position);
  // One handler per record kind of a sheet section. Cell records past the last column are dropped;
  // every cell record but FORMULA ends the formula that a STRING, ARRAY or TABLE record may follow.
  void LoadSheetEof(TSheet& sheet, int32_t id);
  void LoadNumber(TSheet& sheet, TRCX& position);
  void LoadRk(TSheet& sheet, TRCX& position);
  void LoadRowColCell(TSheet& sheet, TRCX& position);  // BLANK, BOOLERR
  void LoadLabelSst(TSheet& sheet, TRCX& position);
  // LABEL and RSTRING: their text (with its runs) becomes a shared-string entry.
  void LoadLabel(TSheet& sheet, TRCX& position);
  void LoadRString(TSheet& sheet, TRCX& position);
  void AddSharedString(TSheet& sheet, const TRCX& position, const TRichString& text);
  // The text at offset 6 of a LABEL or RSTRING (with the runs after it); false, with an error-trace
  // entry, for characters past the record when loading tolerantly (strictly they raise).
  bool ReadCellText(TxBaseRecord* record, bool withRuns, const char16_t* name, TRichString& text);
  void LoadMultipleCells(TSheet& sheet, int32_t id, TRCX& position);  // MULRK, MULBLANK
  void LoadStringResult(TSheet& sheet);                               // STRING: the last formula's text
  void LoadSharedFormula();                                           // SHRFMLA
  void LoadArray();
  void LoadTable();
  // A record that may not stand where it does (a STRING, ARRAY or TABLE with no formula before it, a
  // SHRFMLA behind none of its cells, a CHART in a worksheet): TXlsAdapterError::ErrorReadingRecords
  // when loading strictly, else an error-trace entry naming the record, and the load goes on.
  void RecordOutOfPlace(const char16_t* name);
  // A record of the sheet being read that cannot be taken as it stands (cut short, its cells past the
  // sheet's last column). Loading strictly the read ends with `code`, the record, the sheet, the cell
  // and the damage named; loading tolerantly ReportDamage says so and the load goes on.
  void DamagedRecord(TXlsAdapterError code, const char16_t* record, const std::u16string& cell,
                     std::u16string_view damage, std::u16string_view outcome);
  // An error-trace entry naming the record, the sheet, the cell (empty: none), the damage and what the
  // load does about it (`outcome`). Also for what a strict load leaves out without an error.
  void ReportDamage(int32_t code, const char16_t* record, const std::u16string& cell,
                    std::u16string_view damage, std::u16string_view outcome);
  // False, after DamagedRecord, when the body is shorter than `size`: the record is passed over.
  bool HasBytes(const TRecordBody& body, size_t size, const char16_t* record,
                TXlsAdapterError code = TXlsAdapterError::ErrorReadingRecords);
  // The same for the ARRAY, TABLE or SHRFMLA record of the formula just read, which names its cell.
  bool HasFormulaPartBytes(const TRecordBody& body, size_t size, const char16_t* record,
                           TXlsAdapterError code = TXlsAdapterError::ErrorReadingRecords);
  // False, with an error-trace entry, for a cell past the sheet's last column: it is left out.
  bool InSheet(const char16_t* record, const TRCX& position);
  void LoadRow(TSheet& sheet);
  void LoadColInfo(TSheet& sheet, int32_t id);
  // WINDOW2 of a worksheet: one of a size no window has leaves the sheet's window at its defaults
  // when loading tolerantly.
  void LoadWindow2(TSheet& sheet, int32_t id);
  // The string table with its CONTINUE records. Loading tolerantly a table that breaks keeps the
  // strings before the break; a table declaring more strings than it holds is traced.
  void LoadSharedStrings();
  // Any other record: to the sheet's own loader, which keeps raw what it does not read.
  void LoadOtherSheetRecord(TSheet& sheet, int32_t id);
  void LoadFormula(TSheet& sheet);
  void LoadMergedCells(TSheet& sheet);
  // A sheet the model reads from its own record stream (chart sheets, unsupported kinds).
  void LoadSheetFromStream(TSheet& sheet, TRecordPtr<TBOFRecord> bof);

  // A cell's XF as the file numbers it (cell and style XFs in one list) to the model's cell XF.
  int32_t CellXF(int32_t fileXF) const {
    return fileXF >= 0 && static_cast<size_t>(fileXF) < cellXFs_.size()
               ? cellXFs_[static_cast<size_t>(fileXF)]
               : 0;
  }

  TXlsRecordLoader& loader_;
  TWorkbook& book_;
  TLoadMemoryGuard memory_;
  std::vector<int32_t> cellXFs_;                                       // by the file's XF number
  std::unique_ptr<TBiff8XFMap> xfMap_;                                 // the globals' XF map, once read
  std::map<int64_t, std::shared_ptr<const TParsedTokenList>> shared_;  // shared formulas by first cell
  TFormulaRecord* lastFormula_ = nullptr;
  // The last FORMULA record was left out (cut short, past the last column): the STRING, ARRAY, TABLE
  // or SHRFMLA records after it go with it.
  bool formulaLeftOut_ = false;
  // The name of the sheet being read, for error-trace entries.
  std::u16string sheetName_;
  // While a sheet is read in virtual mode: where its cells go instead of the cell store.
  TVirtualReader* virtualReader_ = nullptr;
  int32_t lastFormulaRow_ = 0, lastFormulaCol_ = 0;
  // The block the last FORMULA record pointed at when it was read; -1: it held an ordinary expression.
  int64_t lastFormulaKey_ = -1;
  // The sheet LoadSheet reads, as its owner holds it, for the workbook's rows-read reports.
  std::unique_ptr<TSheet>* loadingSheet_ = nullptr;
  // A MULRK or MULBLANK record's bytes with the model's cell XFs, one record at a time.
  std::vector<uint8_t> multipleData_;
  // A STRING record's pieces and characters, one record at a time.
  TRecordPieces stringPieces_;
  std::u16string stringText_;
};

// Reads a BIFF8 workbook stream into a new workbook model.
std::unique_ptr<TWorkbook> LoadBiff8Workbook(std::vector<uint8_t> workbookStream);
// Reads an .xls file's bytes: its "Workbook" stream.
std::unique_ptr<TWorkbook> LoadXlsBytes(const std::vector<uint8_t>& fileBytes);

}  // namespace workbook
