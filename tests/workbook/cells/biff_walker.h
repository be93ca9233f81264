// A small test-only walker of BIFF8 workbook streams: it opens the Workbook stream with the engine's
// compound-file reader, follows the 4-byte record headers, groups CONTINUE records, and hands SST,
// LABELSST, LABEL, RSTRING, NUMBER, RK, MULRK, BLANK, MULBLANK, BOOLERR, FORMULA (its cached result),
// ROW and NOTE records to the cell store, one store per worksheet. It is not a loader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cell_store_doubles.h"
#include "workbook/cells/cell_list.h"
#include "workbook/cells/note_record.h"
#include "workbook/cells/record_loader.h"

namespace workbook::testing_doubles {

struct WalkedSheet {
  std::u16string Name;
  std::unique_ptr<TCellList> Cells;
  TNoteList Notes;
};

class BiffWalker : public TBaseRecordLoader {
 public:
  BiffWalker();
  ~BiffWalker() override;
  // Reads the file's Workbook stream and every worksheet into cell stores. Broken files raise the
  // engine's errors; a file that is not BIFF8 raises xls error 4.
  void WalkFile(const std::string& path);
  void WalkStream(std::vector<uint8_t> stream);

  FakeGlobals Globals;
  std::vector<std::unique_ptr<WalkedSheet>> Sheets;

  int32_t FileFormatKind() const override { return FileFormatKindBiff8; }
  void LoadRecord(TCellList* cells, bool globals) override;
  void ReadRecordData(uint8_t* data, int32_t size) override;
  void SkipRecordData() override;
  void ReadHeader() override;
  TRecordPtr<TBaseRecord> LoadRecordObject() override { return nullptr; }
  TRecordPtr<TxBaseRecord> LoadContinue() override;
  TRecordPtr<TBaseRecord> LoadTxoRecord() override { return nullptr; }
  TRecordPtr<TBaseRecord> LoadBofRecord() override { return nullptr; }

 private:
  // The record whose header was read last, with its data.
  std::vector<uint8_t> ReadData();
  void WalkSheet(WalkedSheet& sheet, int64_t offset);
  std::vector<uint8_t> stream_;
  int64_t pos_ = 0;
  bool atEnd_ = false;
  FakeFormula* pendingString_ = nullptr;
  WalkedSheet* sheet_ = nullptr;
  bool sheetDone_ = false;
  int32_t defaultHeight_ = 255, defaultOptions_ = 0;
};

// One line per cell that holds a number, text, boolean or error (formula cells by their cached
// result): "<row>\t<col>\t<kind>\t<value>", kinds n (16 hex digits of the double), s (text with
// \\, \t, \n, \r escaped), b (0/1), e (code); in row, then column order.
std::vector<std::string> CellLines(const TCellList& cells);

}  // namespace workbook::testing_doubles
