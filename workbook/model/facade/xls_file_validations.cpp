// Data validations and protection access through the file object.
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/ole2/xls_encryption.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/model/workbook_protection.h"

namespace workbook {

// ---- Data validations

TDataValidationList& TXlsFile::Validations(int32_t sheet) const {
  TWorkbook& book = CheckOpen();
  // Callers count sheets from 1, while TWorkbook::Sheet counts from 0.
  TDataValidationList& list = book.Sheet(sheet - 1).DataValidations;
  // Rules may still be waiting to be resolved against the workbook. The first access does that
  // here, even from const methods, which is why the other methods in this file reach the list
  // through Validations and not through DataValidations directly. While it runs, the formula sheet
  // is the one that owns the rules.
  if (list.HasPending()) {
    const int32_t before = book.GetActiveSheet();
    book.SetFormulaActiveSheet(sheet);
    try {
      list.ResolvePending(book);
    } catch (...) {
      // Both ways out set the sheet number read before the resolve, so a resolve that throws does
      // not leave later formula work on this sheet.
      book.SetFormulaActiveSheet(before);
      throw;
    }
    book.SetFormulaActiveSheet(before);
  }
  return list;
}

// Fills the context with which DataValidationPasses evaluates a rule. The callbacks hold this
// object and the workbook without owning them, so the context must not outlive either. The formula
// sheet is left on the given sheet; nothing here puts it back.
void TXlsFile::ValidationContext(int32_t sheet, TDataValidationContext& context) const {
  TWorkbook& book = CheckOpen();
  book.SetFormulaActiveSheet(sheet);
  context.Workbook = &book;
  context.Sheet = sheet;
  context.Evaluator = validationEvaluator_.get();
  context.Dates1904 = book.Globals->Dates1904;
  // The callback gets a 1-based sheet but a 0-based row and column, and GetCellValueOnSheet wants
  // 1-based ones: row 0, column 2 reads row 1, column 3.
  context.CellValue = [this](int32_t s, int32_t row, int32_t col) {
    int32_t xf = -1;
    return GetCellValueOnSheet(s, row + 1, col + 1, xf);
  };
  // A sheet number outside 1 to SheetCount reports no rows instead of reaching Sheet with a bad
  // index.
  context.UsedRows = [&book](int32_t s) {
    return s >= 1 && s <= book.SheetCount() ? book.Sheet(s - 1).Cells.Count() : 0;
  };
}

int32_t TXlsFile::GetDataValidationCount() const {
  Active();
  return Validations(activeSheet_ + 1).Count();
}

void TXlsFile::ClearDataValidations() {
  Active();
  Validations(activeSheet_ + 1).Clear();
}

// The caller's ranges are 1-based and the stored ones 0-based; Dec converts on the way in and Inc
// on the way out.
void TXlsFile::ClearDataValidation(const TXlsCellRange& range) {
  Active();
  Validations(activeSheet_ + 1).ClearRange(range.Dec());
}

void TXlsFile::AddDataValidation(const TXlsCellRange& range, const TDataValidationInfo& info) {
  Active();
  TDataValidationList& list = Validations(activeSheet_ + 1);
  const TXlsCellRange r = range.Dec();
  TWorkbook& book = CheckOpen();
  // Set after the call to Validations, which may itself have moved the formula sheet while
  // resolving. The rule is then built relative to the top left cell of its range, matching the
  // getters, which pass the top left cell of the first stored range to InfoFromRule.
  book.SetFormulaActiveSheet(activeSheet_ + 1);
  TDataValidationRule rule = RuleFromInfo(info, book, r.Top, r.Left, false);
  list.Add(r, std::move(rule));
}

// Finds the rule that covers a 1-based cell. With no rule there, range comes back null and the
// result is a default info; otherwise range is the one among the rule's ranges that holds the
// cell.
TDataValidationInfo TXlsFile::GetDataValidation(int32_t row, int32_t col, TXlsCellRange& range) const {
  Active();
  CheckRow(row);
  CheckCol(col);
  range = TXlsCellRange::CreateNull();
  const TDataValidationList& list = Validations(activeSheet_ + 1);
  const int32_t k = list.Find(row - 1, col - 1);
  if (k < 0) return {};
  const TDataValidation& v = list.Item(k);
  range = v.RangeOf(row - 1, col - 1).Inc();
  TWorkbook& book = CheckOpen();
  book.SetFormulaActiveSheet(activeSheet_ + 1);
  // Anchored at the rule's first range and not at the cell asked for, so the answer does not
  // depend on which covered cell was queried: with ranges starting at B2 and D5, a query for D6
  // still uses B2.
  return InfoFromRule(v.Rule, book, v.Ranges[0].Top, v.Ranges[0].Left);
}

TDataValidationInfo TXlsFile::GetDataValidationInfo(int32_t index) const {
  Active();
  const TDataValidationList& list = Validations(activeSheet_ + 1);
  // The index runs from 1 to the rule count, so an empty list accepts no index; list.Item takes it
  // less one.
  CheckIndexRange(index, 1, list.Count(), u"DataValidationIndex");
  const TDataValidation& v = list.Item(index - 1);
  TWorkbook& book = CheckOpen();
  book.SetFormulaActiveSheet(activeSheet_ + 1);
  return InfoFromRule(v.Rule, book, v.Ranges[0].Top, v.Ranges[0].Left);
}

std::vector<TXlsCellRange> TXlsFile::GetDataValidationRanges(int32_t index) const {
  Active();
  const TDataValidationList& list = Validations(activeSheet_ + 1);
  CheckIndexRange(index, 1, list.Count(), u"DataValidationIndex");
  std::vector<TXlsCellRange> out;
  for (const TXlsCellRange& r : list.Item(index - 1).Ranges) out.push_back(r.Inc());
  return out;
}

// Tries a value by writing it to the cell, running the rule found there and normally putting the
// old value back, so that the rule sees the sheet as it would be with the new value. Returns the
// 1-based index of the failed rule, or -1 both when the value passes and when no rule covers the
// cell.
int32_t TXlsFile::CheckDataValidationValue(int32_t row, int32_t col, const TCellValue& value,
                                           bool keepWhenValid) {
  Active();
  CheckRow(row);
  CheckCol(col);
  int32_t xf = -1;
  // Must be read before the write, as the normal and the failing way out both restore from it.
  const TCellValue kept = GetCellValueWithXF(row, col, xf);
  int32_t result = -1;
  try {
    SetCellValue(row, col, value);
    const TDataValidationList& list = Validations(activeSheet_ + 1);
    const int32_t k = list.Find(row - 1, col - 1);
    if (k >= 0) {
      TDataValidationContext context;
      ValidationContext(activeSheet_ + 1, context);
      int32_t ignored = -1;
      // Read back so that the rule judges what the cell now holds, which need not equal the
      // argument.
      const TCellValue stored = GetCellValueWithXF(row, col, ignored);
      // Find gives a 0-based position, so a failing rule at k = 0 is reported as 1, the index that
      // GetDataValidationInfo takes.
      if (!DataValidationPasses(list.Item(k).Rule, stored, row - 1, col - 1, context)) result = k + 1;
    }
  } catch (...) {
    // A write or an evaluation that throws must not leave the trial value in the cell.
    SetCellValue(row, col, kept);
    throw;
  }
  // The new value stays when keepWhenValid is set and the result is -1, which includes a cell
  // without a rule.
  if (!(keepWhenValid && result == -1)) SetCellValue(row, col, kept);
  return result;
}

// Appends the cells whose present values fail one rule. The sheet is 1-based; the index is 0-based
// and not checked here. The list is not cleared, and its total size is compared with maxCount, so
// one limit spans several calls: with a limit of 5 and 3 cells already listed, this call stops
// after 2 more. Zero or less means no limit.
void TXlsFile::InvalidCells(int32_t sheet, int32_t index, int32_t maxCount,
                            std::vector<TCellAddress>& out) const {
  const TDataValidationList& list = Validations(sheet);
  const TDataValidation& v = list.Item(index);
  TDataValidationContext context;
  ValidationContext(sheet, context);
  TWorkbook& book = CheckOpen();
  const std::u16string name = book.GetSheetName(sheet);
  const int32_t usedRows = book.Sheet(sheet - 1).Cells.Count();
  // Past the rows in use every cell is empty: a rule that lets empty cells pass needs no walk there.
  const bool emptyPasses =
      v.Rule.IgnoreEmptyCells || v.Rule.ValidationType == TDataValidationDataType::AnyValue;
  for (const TXlsCellRange& r : v.Ranges) {
    // Rows are 0-based and Bottom is inclusive, hence usedRows - 1: with 10 rows in use, a rule on
    // rows 0 to 65535 ends at row 9. With no rows in use, last is -1 and the loop does not run.
    const int32_t last = emptyPasses ? std::min(r.Bottom, usedRows - 1) : r.Bottom;
    for (int32_t row = r.Top; row <= last; ++row) {
      for (int32_t col = r.Left; col <= r.Right; ++col) {
        int32_t xf = -1;
        const TCellValue value = GetCellValueOnSheet(sheet, row + 1, col + 1, xf);
        context.Workbook = &book;
        // Set again after the cell read, so the rule is evaluated on this sheet even if the read
        // moved the formula sheet.
        book.SetFormulaActiveSheet(sheet);
        if (DataValidationPasses(v.Rule, value, row, col, context)) continue;
        out.push_back(TCellAddress::CreateOnSheet(name, row + 1, col + 1, false, false));
        if (maxCount > 0 && static_cast<int32_t>(out.size()) >= maxCount) return;
      }
    }
  }
}

std::vector<TCellAddress> TXlsFile::GetInvalidCellsOfValidation(int32_t index, int32_t maxCount) const {
  Active();
  // InvalidCells does not check the index, so this has to happen before the shift to 0-based.
  CheckIndexRange(index, 1, Validations(activeSheet_ + 1).Count(), u"DataValidationIndex");
  std::vector<TCellAddress> out;
  InvalidCells(activeSheet_ + 1, index - 1, maxCount, out);
  return out;
}

std::vector<TCellAddress> TXlsFile::GetInvalidCellsOnSheet(int32_t sheet, int32_t maxCount) const {
  Active();
  CheckSheet(sheet);
  std::vector<TCellAddress> out;
  const int32_t count = Validations(sheet).Count();
  for (int32_t k = 0; k < count; ++k) {
    InvalidCells(sheet, k, maxCount, out);
    // Needed although InvalidCells has the same test: it adds a cell before comparing, so another
    // call at the limit could exceed it.
    if (maxCount > 0 && static_cast<int32_t>(out.size()) >= maxCount) break;
  }
  return out;
}

std::vector<TCellAddress> TXlsFile::GetInvalidCellsInWorkbook(int32_t maxCount) const {
  Active();
  std::vector<TCellAddress> out;
  for (int32_t s = 1; s <= SheetCount(); ++s) {
    const int32_t count = Validations(s).Count();
    for (int32_t k = 0; k < count; ++k) {
      InvalidCells(s, k, maxCount, out);
      // Leaves both loops; a break would go on with the next sheet.
      if (maxCount > 0 && static_cast<int32_t>(out.size()) >= maxCount) return out;
    }
  }
  return out;
}

// ---- Protection

namespace {

using TRecords = std::vector<TRecordPtr<TxBaseRecord>>;

// The 16-bit verifier of a password; 0 for the empty one.
uint16_t Verifier(const std::u16string& password) { return password.empty() ? 0 : PasswordHash16(password); }

// Gives the first record with the id, or null. The list keeps ownership, so the pointer is good
// while the record stays in it.
TxBaseRecord* FindRecord(TRecords& list, int32_t id) {
  for (auto& r : list)
    if (r && r->Id() == id) return r.get();
  return nullptr;
}

// The record's first word set to the value; the record made when missing.
void SetWord(TRecords& list, int32_t id, uint16_t value) {
  TxBaseRecord* r = FindRecord(list, id);
  if (!r) {
    list.push_back(MakeRecord<TxBaseRecord>(id, std::vector<uint8_t>(2, 0)));
    r = list.back().get();
  }
  // A record that is too short is grown first, and bytes after the first two are kept. The word
  // goes in low byte first: 0x1234 is stored as 0x34, 0x12.
  if (r->Data.size() < 2) r->Data.resize(2, 0);
  r->Data[0] = static_cast<uint8_t>(value);
  r->Data[1] = static_cast<uint8_t>(value >> 8);
}

void RemoveRecords(TRecords& list, int32_t id) {
  std::erase_if(list, [&](const TRecordPtr<TxBaseRecord>& r) { return r && r->Id() == id; });
}

// Writes a 16-bit character count, low byte first, a width flag and then the characters. One
// character above 255 makes the whole text two bytes per character; "ab" stays narrow and gives 2,
// 0, 0, 0x61, 0x62. The count keeps 16 bits, so the text must not be longer than 65535 characters.
void AppendString16(std::vector<uint8_t>& data, const std::u16string& text) {
  bool wide = false;
  for (char16_t c : text) wide = wide || c > 255;
  data.push_back(static_cast<uint8_t>(text.size()));
  data.push_back(static_cast<uint8_t>(text.size() >> 8));
  data.push_back(wide ? 1 : 0);
  for (char16_t c : text) {
    data.push_back(static_cast<uint8_t>(c));
    if (wide) data.push_back(static_cast<uint8_t>(c >> 8));
  }
}

}  // namespace

bool TXlsFile::GetHasWriteProtection() const {
  Active();
  const TWorkbookProtectionState s = ReadWorkbookProtection(*CheckOpen().Globals);
  // SetReadOnlyRecommended can create a FileSharing record on its own, so finding that record is
  // not enough.
  return s.HasFileSharing && s.WriteProtected;
}

void TXlsFile::SetReadOnlyRecommended(bool value) {
  Active();
  TRecords& list = CheckOpen().Globals->FileEncryptionRecords;
  TxBaseRecord* r = FindRecord(list, Biff8Id::FileSharing);
  if (!r) {
    // Same layout as in SetModifyPassword: two bytes for the recommendation, two for the verifier,
    // then the user name.
    std::vector<uint8_t> data(4, 0);
    AppendString16(data, u"");
    list.push_back(MakeRecord<TxBaseRecord>(Biff8Id::FileSharing, std::move(data)));
    r = list.back().get();
  }
  if (r->Data.size() < 2) r->Data.resize(2, 0);
  // Just the first word changes, so a verifier and user name already in the record survive.
  r->Data[0] = value ? 1 : 0;
  r->Data[1] = 0;
}

TWorkbookProtectionOptions TXlsFile::GetWorkbookProtectionOptions() const {
  Active();
  return ReadWorkbookProtection(*CheckOpen().Globals).Options;
}

void TXlsFile::SetWorkbookProtectionOptions(const TWorkbookProtectionOptions& options) {
  Active();
  TRecords& list = CheckOpen().Globals->WorkbookProtectionRecords;
  // The flags live in separate records. A cleared flag is stored as 0; its record is not removed.
  SetWord(list, Biff8Id::Protect, options.Structure ? 1 : 0);
  SetWord(list, Biff8Id::WindowProtect, options.Window ? 1 : 0);
}

TSharedWorkbookProtectionOptions TXlsFile::GetSharedWorkbookProtectionOptions() const {
  Active();
  return ReadWorkbookProtection(*CheckOpen().Globals).SharedOptions;
}

void TXlsFile::SetSharedWorkbookProtectionOptions(const TSharedWorkbookProtectionOptions& options) {
  Active();
  SetWord(CheckOpen().Globals->WorkbookProtectionRecords, Biff8Id::Prot4Rev,
          options.SharingWithTrackChanges ? 1 : 0);
}

bool TXlsFile::GetHasSheetPassword() const { return Active().Protection.HasPassword(); }

TSheetProtectionOptions TXlsFile::GetSheetProtectionOptions() const {
  return Active().Protection.GetOptions();
}

void TXlsFile::SetSheetProtectionOptions(const TSheetProtectionOptions& options) {
  Active().Protection.SetOptions(options);
}

std::u16string TXlsFile::GetWriteAccessUserName() const {
  Active();
  return ReadWorkbookProtection(*CheckOpen().Globals).WriteAccessUserName;
}

void TXlsFile::SetWriteAccessUserName(const std::u16string& name) {
  Active();
  TxBaseRecord* r = FindRecord(CheckOpen().Globals->FileEncryptionRecords, Biff8Id::WriteAccess);
  if (!r) return;
  std::vector<uint8_t> data;
  // 31 characters take at most 3 + 62 = 65 bytes, so the padding always brings the record to
  // exactly 112.
  AppendString16(data, name.substr(0, 31));
  // The record is padded with blanks to 112 bytes.
  if (data.size() < 112) data.resize(112, 0x20);
  r->Data = std::move(data);
}

void TXlsFile::SetModifyPassword(const std::u16string& password, bool readOnlyRecommended,
                                 const std::u16string& reservingUser) {
  Active();
  const uint16_t verifier = Verifier(password);
  TRecords& list = CheckOpen().Globals->FileEncryptionRecords;
  // Removing the old records first keeps a repeated call from leaving two sets. An empty password
  // ends the method there, which drops the recommendation and the user name as well.
  RemoveRecords(list, Biff8Id::WriteProt);
  RemoveRecords(list, Biff8Id::FileSharing);
  if (password.empty()) return;
  std::vector<uint8_t> data = {static_cast<uint8_t>(readOnlyRecommended ? 1 : 0), 0,
                               static_cast<uint8_t>(verifier), static_cast<uint8_t>(verifier >> 8)};
  AppendString16(data, reservingUser.substr(0, 0xFFFF));
  list.push_back(MakeRecord<TxBaseRecord>(Biff8Id::WriteProt, std::vector<uint8_t>{}));
  list.push_back(MakeRecord<TxBaseRecord>(Biff8Id::FileSharing, std::move(data)));
}

void TXlsFile::SetWorkbookPassword(const std::u16string& password,
                                   const TWorkbookProtectionOptions& options) {
  Active();
  const uint16_t verifier = Verifier(password);
  // An empty password is stored as verifier 0, with the record kept. The options sit in other
  // records and are written by their own setter.
  SetWord(CheckOpen().Globals->WorkbookProtectionRecords, Biff8Id::Password, verifier);
  SetWorkbookProtectionOptions(options);
}

void TXlsFile::SetSharedWorkbookPassword(const std::u16string& password,
                                         const TSharedWorkbookProtectionOptions& options) {
  Active();
  const uint16_t verifier = Verifier(password);
  SetWord(CheckOpen().Globals->WorkbookProtectionRecords, Biff8Id::Prot4RevPass, verifier);
  SetSharedWorkbookProtectionOptions(options);
}

void TXlsFile::SetSheetPassword(const std::u16string& password, const TSheetProtectionOptions& options) {
  TSheet& sheet = Active();
  const uint16_t verifier = Verifier(password);
  sheet.Protection.Password = verifier;
  // A verifier set here replaces the hash data an xlsx file stored.
  sheet.Protection.AlgorithmName.clear();
  sheet.Protection.HashValue.clear();
  sheet.Protection.SaltValue.clear();
  sheet.Protection.SpinCount = 0;
  sheet.Protection.SetOptions(options);
}

int32_t TXlsFile::GetProtectedRangeCount() const { return Active().Protection.ProtectedRanges.Count(); }

TProtectedRange TXlsFile::GetProtectedRange(int32_t index) const {
  const TProtectedRangeList& list = Active().Protection.ProtectedRanges;
  CheckIndexRange(index, 1, list.Count(), u"Index");
  TProtectedRange range = list.GetRange(index - 1);
  for (TXlsCellRange& r : range.Ranges) r = r.Inc();
  return range;
}

void TXlsFile::AddProtectedRange(const TProtectedRange& range) {
  TProtectedRangeList& list = Active().Protection.ProtectedRanges;
  // The shift to 0-based is done on a copy, so the caller's ranges stay 1-based.
  TProtectedRange copy = range.Copy();
  for (TXlsCellRange& r : copy.Ranges) r = r.Dec();
  list.Add(copy);
}

void TXlsFile::DeleteProtectedRange(int32_t index) {
  TProtectedRangeList& list = Active().Protection.ProtectedRanges;
  CheckIndexRange(index, 1, list.Count(), u"Index");
  list.Delete(index - 1);
}

void TXlsFile::ClearProtectedRanges() { Active().Protection.ProtectedRanges.Clear(); }

}  // namespace workbook
