// TXLSFile: opening, saving, new files, sheets and the workbook options.
#include "xls_compact/xls_file.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/rtl/files.h"
#include "platform/rtl/unicode.h"
#include "xls_compact/ole2_file.h"
#include "xls_compact/records/print_records.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/vocabulary/xls_message.h"
#include "xls_compact/vocabulary/xls_utils.h"
#include "xls_compact/xls_stream.h"

namespace xls_compact {

// The new file keeps a raw pointer to this adapter and goes back to it when opening and saving, so
// the adapter has to outlive it. The overwrite setting is passed by value: changing it on the
// adapter later does not reach files already handed out.
std::unique_ptr<TExcelFile> TXLSAdapter::GetWorkbook() {
  return std::make_unique<TXLSFile>(this, FAllowOverwritingFiles);
}

// The adapter may be null. Opening then uses the file name as given, and Save produces format 0
// only.
TXLSFile::TXLSFile(TXLSAdapter* adapter, bool allowOverwriting)
    : AllowOverwritingFiles(allowOverwriting), FAdapter(adapter) {}

TXLSFile::~TXLSFile() = default;

// For callers that cannot go on without a workbook: it raises ErrNoOpenFile. Methods that test
// FWorkbook themselves answer with a default instead.
TWorkbook& TXLSFile::Book() {
  if (!FWorkbook) RaiseMessage(ErrNoOpenFile);
  return *FWorkbook;
}

// FActiveSheet counts from 1 and the workbook from 0. With three sheets, 3 gives Sheet(2), while 0
// and 4 give null.
TSheet* TXLSFile::ActiveAnySheet() {
  if (!FWorkbook || FActiveSheet < 1 || FActiveSheet > FWorkbook->SheetCount()) return nullptr;
  return &FWorkbook->Sheet(FActiveSheet - 1);
}

// Null also when the active sheet is of another kind, such as a chart, so callers have to test the
// result even with a workbook open.
TWorkSheet* TXLSFile::ActiveWorkSheet() {
  if (!FWorkbook || FActiveSheet < 1 || FActiveSheet > FWorkbook->SheetCount()) return nullptr;
  return FWorkbook->WorkSheet(FActiveSheet - 1);
}

// A missing workbook ends in this same error, because ActiveWorkSheet returns null for that case
// too.
TWorkSheet& TXLSFile::ActiveWorkSheetOrRaise() {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) throw rtl::Exception("Invalid class typecast");
  return *ws;
}

// ---------------------------------------------------------------- lifecycle

void TXLSFile::Connect() {
  FWorkbook = std::make_unique<TWorkbook>();
  // Both caches describe the workbook just replaced and have to go with it. A date1904_ of -1
  // means not looked up yet.
  compiledXFs_.clear();
  date1904_ = -1;
}

void TXLSFile::Disconnect() {
  FWorkbook.reset();
  compiledXFs_.clear();
  date1904_ = -1;
}

void TXLSFile::LoadFromBytes(std::vector<uint8_t> bytes, const std::u16string& fileName) {
  // The workbook is replaced only by one that loaded completely.
  auto book = std::make_unique<TWorkbook>();
  // Both settings have to be in place before the load call, which does all the reading.
  book->TolerantLoading = RecoveryMode;
  book->LoadMemoryLimit = LoadMemoryLimit;
  // Only ERangeError is translated; other exceptions pass through unchanged. Either way TakeLoaded
  // is not reached, so the current workbook, its caches and the active sheet stay as they were.
  try {
    book->LoadFromBytes(std::move(bytes), fileName);
  } catch (const ERangeError&) {
    RaiseMessage(ErrWrongExcelRecords);  // a sector number the container cannot hold: a damaged file
  }
  TakeLoaded(std::move(book));
}

void TXLSFile::LoadFromPages(rtl::TPageBuffer&& file, const std::u16string& fileName) {
  auto book = std::make_unique<TWorkbook>();
  book->TolerantLoading = RecoveryMode;
  book->LoadMemoryLimit = LoadMemoryLimit;
  try {
    book->LoadFromPages(std::move(file), fileName);
  } catch (const ERangeError&) {
    RaiseMessage(ErrWrongExcelRecords);
  }
  TakeLoaded(std::move(book));
}

// Common end of both load paths. The book must not be null, and all state tied to the previous
// workbook is reset here, so a new field of that kind belongs here and in NewFile.
void TXLSFile::TakeLoaded(std::unique_ptr<TWorkbook> book) {
  FWorkbook = std::move(book);
  compiledXFs_.clear();
  date1904_ = -1;  // the formats compiled for the workbook that went
  // The workbook's index counts from 0: a stored 0 becomes active sheet 1.
  FActiveSheet = FWorkbook->ActiveSheet() + 1;
  IsFileModified = false;
  RowPictures.Clear();
}

void TXLSFile::OpenFile(const std::u16string& FileName) { OpenFileAndOrSearch(FileName, false); }

void TXLSFile::OpenFileAndSearch(const std::u16string& FileName) { OpenFileAndOrSearch(FileName, true); }

// A template store on the adapter takes precedence: the name is looked up there, and the search
// flag plays no part.
void TXLSFile::OpenFileAndOrSearch(const std::u16string& FileName, bool search) {
  if (FAdapter && FAdapter->TemplateStore()) {
    LoadFromBytes(FAdapter->TemplateStore()->StoredFile(FileName), FileName);
    return;
  }
  // Searching needs the adapter's base path, so without an adapter the name is used as it stands.
  const std::u16string path =
      search && FAdapter ? LocateFile(FAdapter->BasePathToOpen(), FileName) : FileName;
  LoadFromPages(rtl::ReadFilePages(rtl::Utf16ToUtf8(path)), path);
}

// Reads from the current position, not from the start: at position 100 of a 1000-byte stream, 900
// bytes are loaded.
void TXLSFile::LoadFromStream(TStream& Stream) {
  const int64_t start = Stream.Position();
  const int64_t size = Stream.Size();
  // The lower bound of 0 covers a position past the end; a negative difference would turn into a
  // huge size_t.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(size - start, 0)));
  // A read may deliver less than asked for, so the buffer is cut to the count really read and no
  // zero padding reaches the loader.
  if (!bytes.empty()) bytes.resize(Stream.Read(bytes.data(), bytes.size()));
  LoadFromBytes(std::move(bytes));
}

void TXLSFile::NewFile(int SheetCount) {
  auto book = std::make_unique<TWorkbook>();
  book->NewFile();
  FWorkbook = std::move(book);
  compiledXFs_.clear();
  date1904_ = -1;  // the formats compiled for the workbook that went
  FActiveSheet = FWorkbook->ActiveSheet() + 1;
  IsFileModified = false;
  RowPictures.Clear();
  // NewFile(3) adds two sheets before position 2. That call sets IsFileModified again, so the flag
  // ends true here, but false for a count of 1 or less.
  if (SheetCount > 1) InsertAndCopySheets(-1, 2, SheetCount - 1);
}

void TXLSFile::WriteToStream(TStream& out) {
  TWorkbook& book = Book();
  // The cell lists of a changed workbook have their total size put right before SaveToBytes. The
  // flag is not cleared here, so another save repeats the pass.
  if (IsFileModified) {
    for (int i = 0; i < book.SheetCount(); ++i) {
      if (TWorkSheet* ws = book.WorkSheet(i)) ws->CellList().FixTotalSize(true);
    }
  }
  // The whole image is built before the first write, so an exception while building it leaves the
  // output stream untouched.
  const std::vector<uint8_t> bytes = book.SaveToBytes();
  out.Write(bytes.data(), bytes.size());
}

void TXLSFile::WriteToFile(const std::u16string& fileName) {
  TMemoryStream mem;
  WriteToStream(mem);
  // A temporary file beside the target is renamed over it: a failure leaves no partial file.
  rtl::WriteFileAtomic(rtl::Utf16ToUtf8(fileName), mem.Bytes());
}

void TXLSFile::Save(bool /*AutoClose*/, const std::u16string& FileName,
                    const TOnGetFileNameEvent& OnGetFileName, const TOnGetOutStreamEvent& OnGetOutStream,
                    TStream* DataStream) {
  // Format 0 is the workbook itself and comes first, so it is already written if a later format
  // raises. The callbacks and the overwrite check run for formats 1 to 3 as well when the adapter
  // selects them.
  for (int i = 0; i <= 3; ++i) {
    const bool produce = FAdapter ? FAdapter->SaveFormat().Contains(i) : i == 0;
    if (!produce) continue;
    // Reset on each pass, so a name or stream supplied by a callback for one format does not carry
    // over to the next.
    std::u16string target = FileName;
    TStream* out = DataStream;
    // DataStream wins over the callback, and a file name is asked for only when neither gives a
    // stream. The overwrite check therefore concerns files alone.
    if (!out && OnGetOutStream) OnGetOutStream(this, i, out);
    if (!out) {
      if (OnGetFileName) OnGetFileName(this, i, target);
      if (!AllowOverwritingFiles && rtl::FileExists(rtl::Utf16ToUtf8(target))) {
        RaiseMessage(ErrCantWriteToFile, {target});
      }
    }
    if (i != 0) continue;  // the text formats have no writer
    if (out)
      WriteToStream(*out);
    else
      WriteToFile(target);
  }
}

// ---------------------------------------------------------------- sheets

int TXLSFile::SheetCount() { return FWorkbook ? FWorkbook->Globals().SheetCount() : 0; }

bool TXLSFile::IsWorksheet(int index) {
  return FWorkbook && index >= 1 && index <= FWorkbook->SheetCount() && FWorkbook->WorkSheet(index - 1);
}

// Sets the active sheet stored in the workbook; FActiveSheet, which the other methods here work
// on, is not changed.
void TXLSFile::SelectSheet(int SheetNo) { Book().SetActiveSheet(SheetNo - 1); }

std::u16string TXLSFile::GetActiveSheetName() { return Book().Globals().SheetNameByIndex(FActiveSheet - 1); }

void TXLSFile::SetActiveSheetName(const std::u16string& value) {
  // Excel allows 31 characters in a sheet name. Cutting and replacing change the name silently:
  // "Q1/Q2: all" becomes "Q1_Q2. all", so callers needing the final name should read it back.
  std::u16string name = value.substr(0, 31);
  for (char16_t& c : name) {
    if (c == u'/' || c == u'\\' || c == u'?' || c == u'[' || c == u']' || c == u'*') c = u'_';
    if (c == u':') c = u'.';
  }
  // The cleaned name is compared, so setting "A/B" on a sheet called "A_B" changes nothing.
  if (name == GetActiveSheetName()) return;
  // Names differing only in letter case are one name to Excel: refused like exact duplicates.
  Book().SetSheetName(FActiveSheet - 1, name);
}

std::u16string TXLSFile::GetActiveSheetCodeName() {
  TSheet* s = ActiveAnySheet();
  return s ? s->CodeName() : std::u16string();
}

void TXLSFile::SetActiveSheetCodeName(const std::u16string& value) {
  TWorkbook& book = Book();
  // Sheets of every kind are checked before anything is assigned, so a refused name leaves the
  // code name as it was.
  for (int i = 0; i < book.SheetCount(); ++i) {
    if (book.Sheet(i).CodeName() == value) RaiseMessage(ErrDuplicatedSheetName, {value});
  }
  if (TSheet* s = ActiveAnySheet()) s->SetCodeName(value);
}

TXlsSheetVisible TXLSFile::GetActiveSheetVisible() {
  return static_cast<TXlsSheetVisible>(Book().Globals().BoundSheets().GetSheetVisible(FActiveSheet - 1));
}

void TXLSFile::SetActiveSheetVisible(TXlsSheetVisible value) {
  Book().Globals().BoundSheets().SetSheetVisible(FActiveSheet - 1, value);
}

// Returns the type from the sheet's BOF record, or 0 when there is no active sheet or it has no
// BOF.
int TXLSFile::ActiveSheetKind() {
  TSheet* s = ActiveAnySheet();
  if (!s || !s->FBOF) return 0;
  const int kind = s->FBOF->BOFType();
  // A dialog sheet is a worksheet whose WSBOOL says so.
  if (kind == 0x10 && s->IsWorksheet()) {
    auto* ws = static_cast<TWorkSheet*>(s);
    // Bit 0x10 marks the dialog sheet: a WSBOOL of 0x04D1 has it and gives 0x110, while 0x04C1
    // does not and the plain 0x10 is returned.
    if (auto* b = dynamic_cast<TWsBoolRecord*>(ws->FindRecord(RecordId::WsBool)); b && (b->Value() & 0x10))
      return 0x110;
  }
  return kind;
}

// Both positions count from 1 and are shifted for the workbook: (1, 3, 2) becomes InsertSheets(0,
// 2, 2).
void TXLSFile::InsertAndCopySheets(int CopyFrom, int InsertBefore, int SheetCount) {
  Book().InsertSheets(CopyFrom - 1, InsertBefore - 1, SheetCount);
  IsFileModified = true;
}

void TXLSFile::ClearSheet() {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  TWorkbook& book = Book();
  const int at = FActiveSheet - 1;
  book.ClearSheet(at);
  book.SetActiveSheet(at);
  IsFileModified = true;
}

// The cells are (row, column) pairs counted from 1. Copies are taken before the clearing and kept
// with 0-based positions, so (5, 2) is stored as (4, 1); cells that yield no formula record are
// skipped.
void TXLSFile::ClearSheetKeepingFormulas(const std::vector<std::pair<int, int>>& cells) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  std::vector<std::pair<std::pair<int, int>, std::unique_ptr<TCellRecord>>> kept;
  for (const auto& [row, col] : cells) {
    if (row < 1 || col < 1) continue;
    if (auto record = ws->CellList().CopyFormulaRecord(row - 1, col - 1))
      kept.emplace_back(std::make_pair(row - 1, col - 1), std::move(record));
  }
  ClearSheet();
  // Fetched again, so that no pointer from before the clearing is used.
  ws = ActiveWorkSheet();
  if (!ws) return;
  for (auto& [at, record] : kept) ws->CellList().PlaceFormulaRecord(at.first, at.second, std::move(record));
}

void TXLSFile::DeleteSheet(int aSheetCount) {
  // At least one sheet has to remain: of three sheets two can go, but a count of 3 raises. Without
  // a workbook the sheet count is 0, so a count of 0 or more raises this error too.
  if (aSheetCount >= SheetCount()) RaiseMessage(ErrNoSheetVisible);
  Book().DeleteSheets(FActiveSheet - 1, aSheetCount);
  // Deleting at the end can leave the number past the last sheet: with five sheets and sheet 4
  // active, removing two leaves three, and 3 becomes active.
  if (FActiveSheet > SheetCount()) FActiveSheet = SheetCount();
  IsFileModified = true;
}

// ---------------------------------------------------------------- workbook options

bool TXLSFile::GetIsXltTemplate() { return FWorkbook && FWorkbook->Globals().FindRecord(RecordId::Template); }

// The presence of the record is the whole setting; it carries no data. Returning early when
// nothing changes avoids a second Template record.
void TXLSFile::SetIsXltTemplate(bool value) {
  TWorkbookGlobals& g = Book().Globals();
  if (value == GetIsXltTemplate()) return;
  if (value)
    g.InsertFirstRecord(std::make_unique<TTemplateRecord>(RecordId::Template, TRecordData{}));
  else
    g.DeleteRecords(RecordId::Template);
}

bool TXLSFile::GetOptions1904Dates() {
  if (!FWorkbook) return false;
  // Looked up once per workbook and then answered from the cache. A missing record, or one shorter
  // than its 2-byte value, counts as false.
  if (date1904_ < 0) {
    auto* r = dynamic_cast<T1904Record*>(FWorkbook->Globals().FindRecord(RecordId::DateMode));
    date1904_ = r && r->DataSize() >= 2 && r->Is1904() ? 1 : 0;
  }
  return date1904_ == 1;
}

void TXLSFile::SetOptions1904Dates(bool value) {
  // The cached answer is dropped first, so the next read takes it from the record again. Only an
  // existing record is changed; none is added.
  date1904_ = -1;
  if (auto* r = dynamic_cast<T1904Record*>(Book().Globals().FindRecord(RecordId::DateMode));
      r && r->DataSize() >= 2)
    r->SetIs1904(value);
}

// False without a workbook or a usable record, whereas the setter raises when no workbook is open.
bool TXLSFile::GetOptionsPrecisionAsDisplayed() {
  auto* r = FWorkbook ? dynamic_cast<TPrecisionRecord*>(FWorkbook->Globals().FindRecord(RecordId::Precision))
                      : nullptr;
  return r && r->DataSize() >= 2 && r->PrecisionAsDisplayed();
}

void TXLSFile::SetOptionsPrecisionAsDisplayed(bool value) {
  if (auto* r = dynamic_cast<TPrecisionRecord*>(Book().Globals().FindRecord(RecordId::Precision));
      r && r->DataSize() >= 2)
    r->SetPrecisionAsDisplayed(value);
}

bool TXLSFile::GetOptionsSaveExternalLinkValues() {
  auto* r = FWorkbook ? dynamic_cast<TBookBoolRecord*>(FWorkbook->Globals().FindRecord(RecordId::BookBool))
                      : nullptr;
  return r && r->DataSize() >= 2 && r->SaveExternalLinkValues();
}

// Like the other record-based setters, this changes a record of at least 2 bytes and otherwise
// does nothing.
void TXLSFile::SetOptionsSaveExternalLinkValues(bool value) {
  if (auto* r = dynamic_cast<TBookBoolRecord*>(Book().Globals().FindRecord(RecordId::BookBool));
      r && r->DataSize() >= 2)
    r->SetSaveExternalLinkValues(value);
}

// The mode is stored per worksheet, and the first worksheet answers for the workbook, with false
// if it has no usable record. Sheets of other kinds before it are passed over.
bool TXLSFile::GetOptionsR1C1() {
  TWorkbook& book = Book();
  for (int i = 0; i < book.SheetCount(); ++i) {
    if (TWorkSheet* ws = book.WorkSheet(i)) {
      auto* r = dynamic_cast<TRefModeRecord*>(ws->FindRecord(RecordId::RefMode));
      return r && r->DataSize() >= 2 && r->IsR1C1();
    }
  }
  return false;
}

// Writes to each worksheet that has the record, not just the first one that the getter reads, so
// that they agree.
void TXLSFile::SetOptionsR1C1(bool value) {
  TWorkbook& book = Book();
  for (int i = 0; i < book.SheetCount(); ++i) {
    if (TWorkSheet* ws = book.WorkSheet(i)) {
      if (auto* r = dynamic_cast<TRefModeRecord*>(ws->FindRecord(RecordId::RefMode)); r && r->DataSize() >= 2)
        r->SetIsR1C1(value);
    }
  }
}

}  // namespace xls_compact
