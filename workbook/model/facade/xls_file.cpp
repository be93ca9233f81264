#include "workbook/model/facade/xls_file.h"

#include <algorithm>
#include <string_view>

#include "platform/rtl/convert.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtl/unicode.h"
#include "workbook/biff8/loaders/old_record_loaders.h"
#include "workbook/biff8/loaders/pxl_record_loader.h"
#include "workbook/cells/cell_address.h"
#include "workbook/formulas/constant_tokens.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/formulas/named_range.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/ole2/crypto.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/ole2/ole2_properties.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/font_list_fonts.h"
#include "workbook/model/hlink_factory.h"
#include "workbook/model/old_pictures.h"
#include "workbook/model/sheet_directory.h"

namespace workbook {

namespace {
bool IsZipPackage(const uint8_t* bytes, size_t size) {
  return size >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4;
}

// The binary formats a workbook is read from: BIFF8 from its workbook stream, the older ones as the
// BIFF8 stream made from their records.
enum class TBinaryFormat { Biff8, Xls2, Xls3, Xls4, Xls5, Pxl };

const char* BinaryFormatName(TBinaryFormat format) {
  switch (format) {
    case TBinaryFormat::Xls2:
      return "xls2";
    case TBinaryFormat::Xls3:
      return "xls3";
    case TBinaryFormat::Xls4:
      return "xls4";
    case TBinaryFormat::Xls5:
      return "xls5";
    case TBinaryFormat::Pxl:
      return "pxl";
    case TBinaryFormat::Biff8:
      break;
  }
  return "xls8";
}

// A workbook of an older format, converted to a BIFF8 stream with what the stream cannot hold.
struct TOldWorkbook {
  TBinaryFormat Format = TBinaryFormat::Biff8;
  std::vector<uint8_t> Stream;
  std::vector<TOldNote> Notes;
  std::vector<TOldPicture> Pictures;

  bool Converted() const { return Format != TBinaryFormat::Biff8; }
  void Take(TConvertedWorkbook converted) {
    if (converted.PocketExcel)
      Format = TBinaryFormat::Pxl;
    else if (converted.Version == 2)
      Format = TBinaryFormat::Xls2;
    else if (converted.Version == 3)
      Format = TBinaryFormat::Xls3;
    else if (converted.Version == 4)
      Format = TBinaryFormat::Xls4;
    else
      Format = TBinaryFormat::Xls5;
    Notes = std::move(converted.Notes);
    Stream = std::move(converted.Stream);
  }
};

// A file that is no compound file: an Excel 2-4 worksheet or a Pocket Excel workbook, as the format
// asked for allows; anything else is refused.
template <typename TInput>
void ReadPlainStreamFile(TInput& input, TFileFormats format, const std::u16string& fileName,
                         TOldWorkbook& old) {
  const uint8_t* bytes = input.Data();
  const size_t byteCount = input.Size();
  if ((format == TFileFormats::Xls || format == TFileFormats::Automatic) &&
      TXls2_4RecordLoader::IsXls2_4Stream(bytes, byteCount))
    old.Take(TXls2_4RecordLoader::Load(
        input.AsVector(), TSheetNameList::MakeValidSheetName(TXls2_4RecordLoader::SheetNameForFile(fileName)),
        old.Pictures));
  else if ((format == TFileFormats::Pxl || format == TFileFormats::Automatic) &&
           TPxlRecordLoader::IsPxlStream(bytes, byteCount))
    old.Take(TPxlRecordLoader::Load(input.AsVector(), fileName));
  if (old.Converted()) return;
  if (format == TFileFormats::Xls) RaiseXlsAdapterError(TXlsAdapterError::NotXls2OrUp);
  // Every other kind of file: no reader of this engine takes it.
  RaiseXlsAdapterError(TXlsAdapterError::UnsupportedFileFormat);
}

bool IsEncryptedPackage(TOle2File& ole) {
  return ole.TrySelectStream(u"EncryptionInfo", true) && ole.TrySelectStream(u"EncryptedPackage", true);
}

// Where a compound file keeps its workbook: the "Workbook" stream (BIFF8, read from the selected
// stream), the "Book" stream of Excel 5/95 (converted into old), or BIFF8 records that some writers
// put in a "Book" stream (given in book8).
enum class TWorkbookStream { None, Workbook, Book8, Book5 };

TWorkbookStream ChooseWorkbookStream(TOle2File& ole, size_t byteCount, TEncryptionData& encryption,
                                     TOldWorkbook& old, std::vector<uint8_t>& book8) {
  if (ole.TrySelectStream(u"Workbook", true)) return TWorkbookStream::Workbook;
  if (!ole.TrySelectStream(u"Book", true)) return TWorkbookStream::None;
  const int64_t size = ole.GetLength();
  if (size < 0 || size > static_cast<int64_t>(byteCount))
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  std::vector<uint8_t> book = ole.ReadBytes(size);
  if (book.size() >= 6 && book[0] == 0x09 && book[1] == 0x08 && book[4] == 0x00 && book[5] == 0x06) {
    book8 = std::move(book);
    return TWorkbookStream::Book8;
  }
  if (!TXls95RecordLoader::IsBiff5BookStream(book.data(), book.size())) return TWorkbookStream::None;
  old.Take(TXls95RecordLoader::Load(book, old.Pictures, std::nullopt, &encryption));
  return TWorkbookStream::Book5;
}

// The first window's active tab; a tab outside the workbook resets every window to tab 0.
int32_t ActiveSheetOfWindows(TWorkbook& book) {
  TWorkbookGlobals& g = *book.Globals;
  const int32_t active = g.WindowCount() > 0 ? g.GetWindowActiveSheet(0) : 0;
  if (active < book.SheetCount()) return active;
  for (int32_t w = 0; w < g.WindowCount(); ++w)
    if (g.GetWindowActiveSheet(w) >= book.SheetCount()) g.SetWindowActiveSheet(w, 0);
  return 0;
}

// The BIFF8 records to read, in a page buffer: filling it costs a few page faults, and the reader hands
// its pages back as it moves on. The "Workbook" stream is read from the compound file, BIFF8 records
// found in a "Book" stream are moved over from book8; empty for the other sources.
rtl::TPageBuffer WorkbookStreamPages(TOle2File& ole, TWorkbookStream source, size_t byteCount,
                                     std::vector<uint8_t>& book8) {
  rtl::TPageBuffer pages;
  if (source == TWorkbookStream::Workbook) {
    const int64_t length = ole.GetLength();
    if (length < 0 || length > static_cast<int64_t>(byteCount))
      RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    pages = rtl::TPageBuffer(static_cast<size_t>(length));
    ole.Read(pages.Data(), length);
  } else if (source == TWorkbookStream::Book8) {
    pages = rtl::TPageBuffer(book8.size());
    std::copy(book8.begin(), book8.end(), pages.Data());
    book8 = {};
  }
  return pages;
}

// The part of a binary workbook that was being read: the stream, and once the globals are read the
// sheet.
std::u16string BiffPartName(const TWorkbook& book, TWorkbookStream source) {
  std::u16string part = source == TWorkbookStream::Workbook ? u"Workbook"
                        : source == TWorkbookStream::None   ? u""
                                                            : u"Book";
  const TWorkbookGlobals& globals = *book.Globals;
  if (globals.Bof() && book.SheetCount() < globals.GetBoundSheetCount())
    part += (part.empty() ? u"sheet " : u", sheet ") + globals.GetBoundSheetName(book.SheetCount());
  return part;
}

// What a workbook of an older format needs once its records are read.
void ApplyOldFormatSettings(TWorkbook& book, TBinaryFormat format) {
  // Excel 2 to 4 keep pieces of formulas in internal names.
  if (format == TBinaryFormat::Xls2 || format == TBinaryFormat::Xls3 || format == TBinaryFormat::Xls4)
    book.Globals->InlineInternalNames(book);
  if (format == TBinaryFormat::Pxl) book.Globals->Styles.ApplyPocketExcelFormats();
}
}  // namespace

TXlsFile::TXlsFile() : Protection(nullptr, this) { RegisterHLinkFactory(); }

int32_t TXlsFile::GetNamedRangeCount() const { return CheckOpen().Globals->Names.Count(); }

TXlsNamedRange TXlsFile::GetNamedRange(int32_t index) const {
  TWorkbook& book = CheckOpen();
  const TNameRecordList& names = book.Globals->Names;
  CheckIndexRange(index, 1, names.Count(), u"NamedRangeIndex");
  const TNameRecord& r = *names.GetItem(index - 1);
  TXlsNamedRange value;
  value.Name = r.DisplayName();
  value.NameSheetIndex = r.SheetIndex + 1;
  value.OptionFlags = static_cast<int32_t>(r.OptionFlags);
  value.Comment = r.Comment;
  const TParsedTokenList& tokens = r.Tokens();
  // A reference to no EXTERNSHEET entry has no target: such a name reads empty, not as a made-up
  // "#N/A" formula.
  if (tokens.Count() > 0 && !r.RefersToNoSheet()) {
    try {
      value.RangeFormula = TFormulaConvertInternalToText::FormulaToText(
          tokens, 0, 0, &book, nullptr, formulaReferenceMode_ == TReferenceStyle::R1C1);
    } catch (const EVadiDazException&) {
      value.RangeFormula.clear();  // a formula that cannot be written reads empty
    }
  }
  // One reference to this workbook's sheets: its sheet and bounds.
  if (tokens.Count() == 1) {
    TBaseParsedToken* t = tokens.GetToken(0);
    const int32_t base = t->GetBaseId();
    if (base == ptg::Ref3d || base == ptg::Area3d) {
      const TReferences& refs = book.Globals->References;
      const int32_t externSheet = t->GetExternSheet();
      if (externSheet >= 0 && externSheet < refs.SheetRefCount() && refs.IsLocalSheetRef(externSheet)) {
        const TExternRef& e = refs.SheetRef(externSheet);
        if (e.FirstSheet == e.LastSheet && e.FirstSheet >= 0 &&
            e.FirstSheet < book.Globals->GetBoundSheetCount()) {
          value.SheetIndex = e.FirstSheet + 1;
          if (base == ptg::Ref3d) {
            const auto* ref = static_cast<const TRefToken*>(t);
            value.Top = value.Bottom = ref->GetRow(0) + 1;
            value.Left = value.Right = ref->GetCol(0) + 1;
          } else {
            const auto* area = static_cast<const TAreaToken*>(t);
            value.Top = area->GetRow1(0) + 1;
            value.Bottom = area->GetRow2(0) + 1;
            value.Left = area->GetCol1(0) + 1;
            value.Right = area->GetCol2(0) + 1;
          }
          // A name that is one range of this workbook is told by its sheet and bounds alone.
          if (omitRangeNameFormulas_) value.RangeFormula.clear();
        }
      }
    }
  }
  return value;
}

void TXlsFile::SetAutoFilter(int32_t row1, int32_t col1, int32_t row2, int32_t col2) {
  TWorkbook& book = CheckOpen();
  CheckRow(row1);
  CheckRow(row2);
  CheckCol(col1);
  CheckCol(col2);
  Active().SetAutoFilter(book, activeSheet_, row1 - 1, col1 - 1, row2 - 1, col2 - 1);
}

void TXlsFile::RemoveAutoFilter() { Active().RemoveAutoFilter(); }

bool TXlsFile::HasAutoFilter() const { return Active().HasAutoFilter(); }

bool TXlsFile::HasAutoFilterAt(int32_t row, int32_t col) const {
  return Active().IsInAutoFilter(activeSheet_, row - 1, col - 1);
}

TXlsCellRange TXlsFile::GetAutoFilterRange() const {
  const TXlsCellRange r = Active().GetAutoFilterRange(activeSheet_);
  if (r.IsNull()) return r;
  return TXlsCellRange::Create(r.Top + 1, r.Left + 1, r.Bottom + 1, r.Right + 1);
}

void TXlsFile::SetSheetTabColor(const TExcelColor& color) { Active().SetTabColor(color); }

int32_t TXlsFile::FindNamedRange(const std::u16string& name, int32_t scopeSheet) const {
  const int32_t found = CheckOpen().Globals->Names.FindName(scopeSheet - 1, name);
  return found < 0 ? -1 : found + 1;
}
TXlsFile::~TXlsFile() { ReleaseWorkbook(); }

void TXlsFile::TakeWorkbook(std::unique_ptr<TWorkbook> wb) {
  ReleaseWorkbook();
  wb->UserDefinedFunctionsOwner = this;
  wb->UserDefinedFunctions = [this](const std::u16string& internalName, std::u16string& registeredName) {
    const TUdfContainerRef f = FindUserDefinedFunction(internalName);
    if (!f) return false;
    registeredName = f->Function->Name;
    return true;
  };
  workbook_ = std::move(wb);
}

void TXlsFile::ReleaseWorkbook() {
  if (workbook_ && workbook_->UserDefinedFunctionsOwner == this) {
    workbook_->UserDefinedFunctions = nullptr;
    workbook_->UserDefinedFunctionsOwner = nullptr;
  }
  workbook_.reset();
}

void TXlsFile::Reset() {
  ReleaseWorkbook();
  kept_.reset();
  activeSheet_ = 0;
  formatName_ = "";
  activeFileName_.clear();
}

// The bytes of the file being opened: the caller's vector, or the file read into a page buffer (a large
// file then costs a few page faults). The readers that take a vector (text, the older formats) get a
// copy of a page buffer.
struct TXlsFile::TOpenInput {
  std::vector<uint8_t> Vector;
  rtl::TPageBuffer Pages;
  bool InPages = false;

  const uint8_t* Data() const { return InPages ? Pages.Data() : Vector.data(); }
  size_t Size() const { return InPages ? Pages.Size() : Vector.size(); }
  const std::vector<uint8_t>& AsVector() {
    if (InPages && Vector.empty() && !Pages.Empty()) Vector.assign(Pages.Data(), Pages.Data() + Pages.Size());
    return Vector;
  }
  void Free() {
    std::vector<uint8_t>().swap(Vector);
    Pages.Clear();
  }
};

void TXlsFile::Open(const std::string& fileName, TFileFormats format) {
  OpenFile(fileName, format, TTextOpenOptions());
}

void TXlsFile::OpenFile(const std::string& fileName, TFileFormats format, const TTextOpenOptions& text) {
  TOpenInput input;
  try {
    input.Pages = rtl::ReadFilePages(fileName);
  } catch (const rtl::EFileError& e) {
    // A file that cannot be read (missing, a folder, no permission): the engine's error, with the
    // file system's message, which names the file.
    throw EVadiDazException(rtl::Utf8ToUtf16(e.what()));
  }
  input.InPages = true;
  fileName_ = rtl::Utf8ToUtf16(fileName);
  try {
    OpenInput(input, format, text);
  } catch (...) {
    fileName_.clear();
    throw;
  }
  activeFileName_ = std::move(fileName_);
  fileName_.clear();
}

void TXlsFile::OpenStream(TStream& stream, TFileFormats format) {
  OpenStream(stream, format, TTextOpenOptions());
}

void TXlsFile::OpenStream(TStream& stream, TFileFormats format, const TTextOpenOptions& text) {
  const int64_t size = stream.GetSize();
  const int64_t position = stream.GetPosition();
  if (format != TFileFormats::Text) {
    if (size == 0) RaiseXlsAdapterError(TXlsAdapterError::FileHasZeroBytes);
    if (position >= size) RaiseXlsAdapterError(TXlsAdapterError::StreamAtEnd);
  }
  // The workbook is read from the stream's position on.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(size - position, 0)));
  int64_t read = 0;
  while (read < static_cast<int64_t>(bytes.size())) {
    const int64_t n = stream.Read(bytes.data() + read, static_cast<int64_t>(bytes.size()) - read);
    if (n <= 0) break;
    read += n;
  }
  bytes.resize(static_cast<size_t>(read));
  TOpenInput input;
  input.Vector = std::move(bytes);
  OpenInput(input, format, text);
}

// Reads an xlsx package into `wb`; in virtual mode its cells go to the cell-read event as they are read.
void TXlsFile::LoadXlsx(TWorkbook& wb, TStream& stream) {
  wb.ScreenScaling = screenScaling_;
  std::unique_ptr<TVirtualCellReading> reading;
  if (VirtualMode) {
    reading = std::make_unique<TVirtualCellReading>(OnVirtualCellStartReading, OnVirtualCellRead);
    wb.VirtualReading = reading.get();
  }
  try {
    wb.LoadFromXlsx(stream, fileName_);
  } catch (...) {
    wb.VirtualReading = nullptr;
    throw;
  }
  wb.VirtualReading = nullptr;
}

// Completes the open of an xlsx package read into `wb`: picks the active sheet and makes it this file's
// workbook.
void TXlsFile::FinishXlsxOpen(std::unique_ptr<TWorkbook> wb) {
  wb->RowsRead = nullptr;
  TWorkbookGlobals& g = *wb->Globals;
  int32_t active = g.WindowCount() > 0 ? g.GetWindowActiveSheet(0) : 0;
  if (active >= wb->SheetCount()) active = 0;
  // The file's own formulas are read in A1; texts written later in the interface's mode.
  wb->FormulaTextsR1C1 = formulaReferenceMode_ == TReferenceStyle::R1C1;
  wb->Globals->StoreEmptyStrings = storeEmptyStrings_;
  fileFormatWhenOpened_ = wb->MacroEnabled ? 5 : 4;
  strictXml_ = wb->XlsxStrict;
  TakeWorkbook(std::move(wb));
  activeSheet_ = active;
  formatName_ = "xlsx";
  ApplyOpenCalcSettings();
  if (OnEndReading) OnEndReading();
}

void TXlsFile::OpenBytes(std::vector<uint8_t> bytes, TFileFormats format) {
  TOpenInput input;
  input.Vector = std::move(bytes);
  OpenInput(input, format, TTextOpenOptions());
}

// A workbook to load into, with the settings of this file object.
std::unique_ptr<TWorkbook> TXlsFile::NewLoadingWorkbook() {
  auto wb = std::make_unique<TWorkbook>();
  if (OnRowsRead) {
    wb->FormulaTextsR1C1 = formulaReferenceMode_ == TReferenceStyle::R1C1;
    wb->RowsRead = [this, book = wb.get()](int32_t sheet, int32_t rows, int32_t expectedRows) {
      TellRowsRead(*book, sheet, rows, expectedRows);
    };
  }
  wb->Tolerant = RecoveryMode;
  wb->FileErrorActions = ErrorActions;
  wb->LoadMemoryLimit = LoadMemoryLimit;
  wb->LoadingFileName = fileName_;
  return wb;
}

// A workbook read from BIFF records becomes the open one.
void TXlsFile::FinishBinaryOpen(std::unique_ptr<TWorkbook> wb, const char* formatName,
                                TFileFormats fileFormat) {
  const int32_t active = ActiveSheetOfWindows(*wb);
  wb->FormulaTextsR1C1 = formulaReferenceMode_ == TReferenceStyle::R1C1;
  wb->Globals->StoreEmptyStrings = storeEmptyStrings_;
  TakeWorkbook(std::move(wb));
  activeSheet_ = active;
  formatName_ = formatName;
  fileFormatWhenOpened_ = static_cast<int32_t>(fileFormat);
  ApplyOpenCalcSettings();
}

void TXlsFile::OpenInput(TOpenInput& input, TFileFormats format, const TTextOpenOptions& text) {
  // The open password serves this open only: it is wiped when the open ends, however it ends.
  const rtl::TScopeExit wipeOpenPassword([this] { SecureWipe(Protection.OpenPassword); });
  Reset();
  if (static_cast<int32_t>(format) < static_cast<int32_t>(TFileFormats::Automatic) ||
      static_cast<int32_t>(format) > static_cast<int32_t>(TFileFormats::Xlsm))
    RaiseXlsAdapterError(TXlsAdapterError::UnsupportedFileFormat);
  if (format == TFileFormats::Text) {
    try {
      OpenText(input.AsVector(), text);
    } catch (...) {
      Reset();
      RethrowAsFileReadFailure(fileName_, u"");
    }
    return;
  }
  const uint8_t* bytes = input.Data();
  const size_t byteCount = input.Size();
  try {
    if (byteCount == 0) RaiseXlsAdapterError(TXlsAdapterError::FileHasZeroBytes);
    std::unique_ptr<TWorkbook> wb = NewLoadingWorkbook();
    // Read in place: the file's bytes are not copied, and go as soon as the load no longer needs them.
    TReadOnlyMemoryStream stream(bytes, byteCount);
    // Zip packages are the xlsx family (.xlsx, .xlsm, .xltx, .xltm).
    if (IsZipPackage(bytes, byteCount) && format != TFileFormats::Xls && format != TFileFormats::Text &&
        format != TFileFormats::Pxl) {
      LoadXlsx(*wb, stream);
      FinishXlsxOpen(std::move(wb));
      return;
    }
    std::unique_ptr<TOle2File> ole = TOle2File::CreateTolerant(stream, true);
    TOldWorkbook old;
    // The password holder of this load: the open password and the password event of the protection
    // settings; the password is wiped when the load ends, however it ends.
    std::unique_ptr<TEncryptionProtection> passwordSource = Protection.CreateEncryptionProtection();
    TEncryptionData encryption(passwordSource.get());
    const rtl::TScopeExit wipe([&encryption] { encryption.WipePassword(); });
    if (ole->NotOle2()) ReadPlainStreamFile(input, format, fileName_, old);
    wb->Encryption = &encryption;
    if (!old.Converted() && IsEncryptedPackage(*ole)) {
      // An encrypted xlsx package.
      ole.reset();
      stream.SetPosition(0);
      LoadXlsx(*wb, stream);
      wb->Encryption = nullptr;
      encryption.WipePassword();
      FinishXlsxOpen(std::move(wb));
      return;
    }
    std::vector<uint8_t> book8;
    const TWorkbookStream source = old.Converted()
                                       ? TWorkbookStream::None
                                       : ChooseWorkbookStream(*ole, byteCount, encryption, old, book8);
    if (!old.Converted() && source == TWorkbookStream::None)
      RaiseXlsAdapterError(format == TFileFormats::Xls ? TXlsAdapterError::NotXls2OrUp
                                                       : TXlsAdapterError::UnsupportedFileFormat);
    std::unique_ptr<TVirtualCellReading> reading;
    if (VirtualMode) {
      reading = std::make_unique<TVirtualCellReading>(OnVirtualCellStartReading, OnVirtualCellRead);
      wb->VirtualReading = reading.get();
    }
    rtl::TPageBuffer workbookStream = WorkbookStreamPages(*ole, source, byteCount, book8);
    // Only a BIFF8 workbook stream keeps its compound file (property sets, VBA storage, other streams).
    if (source == TWorkbookStream::Workbook) KeepCompoundFile(bytes, byteCount);
    // Records are read from the stream's copy alone: the file's bytes go before the cells come.
    ole.reset();
    input.Free();
    try {
      if (old.Converted())
        wb->LoadFromBiff8(std::move(old.Stream));
      else
        wb->LoadFromBiff8(std::move(workbookStream));
    } catch (...) {
      RethrowAsFileReadFailure(fileName_, BiffPartName(*wb, source));
    }
    ApplyOldFormatSettings(*wb, old.Format);
    wb->VirtualReading = nullptr;
    wb->Encryption = nullptr;
    wb->RowsRead = nullptr;
    encryption.WipePassword();
    FinishBinaryOpen(std::move(wb), BinaryFormatName(old.Format),
                     old.Format == TBinaryFormat::Pxl ? TFileFormats::Pxl : TFileFormats::Xls);
    // Pictures first: the notes' boxes join the drawings they made.
    if (!old.Pictures.empty()) AddOldPictures(*workbook_, old.Pictures);
    if (!old.Notes.empty()) AddOldNotes(old.Notes);
  } catch (...) {
    // Catching the engine's root exception catches every failure of an open: what the layers below
    // raise (the compound file, zip, XML, conversions) leaves as the engine's error naming the file.
    Reset();
    RethrowAsFileReadFailure(fileName_, u"");
  }
  if (OnEndReading) OnEndReading();
}

TWorkbook& TXlsFile::CheckOpen() const {
  if (workbook_) return *workbook_;
  if (loading_) return *loading_;
  RaiseCoreError(TCoreError::NoOpenFile);
}

void TXlsFile::TellRowsRead(TWorkbook& book, int32_t sheet, int32_t rows, int32_t expectedRows) {
  TRowsRead event;
  event.Sheet = sheet;
  event.Rows = rows;
  event.ExpectedRows = expectedRows;
  const TWorkbookGlobals& g = *book.Globals;
  const int32_t active = g.WindowCount() > 0 ? g.GetWindowActiveSheet(0) : 0;
  event.FileActiveSheet = active >= 0 && active < g.GetBoundSheetCount() ? active + 1 : 1;
  // While no sheet's cells are read, this object answers as it did before the open.
  if (sheet <= 0) {
    OnRowsRead(event);
    return;
  }
  // The workbook read so far answers for the call, with the sheet being read active.
  const rtl::TScopeExit restore([this, active = activeSheet_] {
    loading_ = nullptr;
    activeSheet_ = active;
  });
  loading_ = &book;
  activeSheet_ = sheet - 1;
  OnRowsRead(event);
}

IFormulaWorkbook& TXlsFile::FormulaWorkbook() const { return CheckOpen(); }

int32_t TXlsFile::SheetCount() const { return CheckOpen().SheetCount(); }

TSheet& TXlsFile::GetSheet(int32_t sheet) const { return CheckOpen().Sheet(sheet - 1); }

std::u16string TXlsFile::GetSheetName(int32_t sheet) const {
  TWorkbook& wb = CheckOpen();
  wb.Sheet(sheet - 1);
  return wb.Globals->GetBoundSheetName(sheet - 1);
}

TXlsSheetVisible TXlsFile::GetSheetVisible(int32_t sheet) const {
  TWorkbook& wb = CheckOpen();
  wb.Sheet(sheet - 1);
  return wb.Globals->GetSheetVisible(sheet - 1);
}

TSheetType TXlsFile::GetSheetType(int32_t sheet) const { return GetSheet(sheet).SheetType(); }

int32_t TXlsFile::GetSheetZoom() const { return Active().GetSheetZoom(0); }
int32_t TXlsFile::GetRowCount() const { return Active().Cells.Count(); }
int32_t TXlsFile::GetDefaultRowHeight() const {
  const TSheetGlobals& g = Active().SheetGlobals;
  return g.HasDefaultRowHeight ? g.DefaultRowHeight : 255;
}
int32_t TXlsFile::GetDefaultColWidth() const { return Active().GetDefaultColWidth(); }
bool TXlsFile::GetPrintLandscape() const { return Active().GetPrintLandscape(); }
int32_t TXlsFile::GetRowHeight(int32_t row, bool hiddenIsZero) const {
  return Active().GetRowHeight(row - 1, hiddenIsZero);
}
bool TXlsFile::GetRowHidden(int32_t row) const { return Active().GetRowHidden(row - 1); }
int32_t TXlsFile::GetColWidth(int32_t col, bool hiddenIsZero) const {
  return Active().GetColWidth(col - 1, hiddenIsZero);
}
bool TXlsFile::GetColHidden(int32_t col) const { return Active().Columns.GetColHidden(col - 1); }
// -1 for a column without column information (the column list itself answers 0 there).
int32_t TXlsFile::GetColFormat(int32_t col) const {
  int32_t xf = -1;
  return Active().Columns.GetColXF(col - 1, xf) ? xf : -1;
}
TXlsCellRange TXlsFile::CellMergedBounds(int32_t row, int32_t col) const {
  TXlsCellRange r = Active().CellMergedBounds(row - 1, col - 1);
  return TXlsCellRange::Create(r.Top + 1, r.Left + 1, r.Bottom + 1, r.Right + 1);
}
int32_t TXlsFile::MergedCellCount() const { return Active().MergedCells.Count(); }
TXlsCellRange TXlsFile::MergedCell(int32_t index) const {
  const TMergedCellList& m = Active().MergedCells;
  if (index < 1 || index > m.Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  TXlsCellRange r = m.Item(index - 1);
  return TXlsCellRange::Create(r.Top + 1, r.Left + 1, r.Bottom + 1, r.Right + 1);
}
TUIColor TXlsFile::GetColorPalette(int32_t index) const {
  return CheckOpen().Globals->GetPaletteColor(index - 1);
}

}  // namespace workbook
