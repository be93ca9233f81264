/*
 * Loads a BIFF8 workbook from a compound file into one globals object and a list of sheets, edits
 * them as a unit and writes them back. TakeWorkbookStream splits a file into its workbook stream
 * and the remaining container, LoadSections parses the stream, and PutIntoContainer joins a newly
 * written stream to that container. Entry i of FSheets and BOUNDSHEET record i stand for the same
 * sheet, so code that adds or removes sheets changes both. Row and column edits on one sheet are
 * passed to every sheet and to the defined names. FGlobals is null until something has been
 * loaded, and edits need it.
 */
#include "xls_compact/workbook.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/rtl/convert.h"
#include "platform/rtl/files.h"
#include "platform/rtl/unicode.h"
#include "xls_compact/formulas/formula_parser.h"
#include "xls_compact/ole2_file.h"
#include "xls_compact/records/cond_fmt.h"
#include "xls_compact/records/data_validation.h"
#include "xls_compact/records/hyperlinks.h"
#include "xls_compact/template/new_workbook_template.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/vocabulary/xls_utils.h"
#include "xls_compact/workbook_stream.h"
#include "xls_compact/xls_stream.h"

namespace xls_compact {

// ---------------------------------------------------------------- workbook

TWorkbook::TWorkbook() = default;
TWorkbook::~TWorkbook() {
  // Cells drop their references into the shared strings before the globals go.
  FSheets.clear();
}

void TWorkbook::NewFile() {
  // The template takes the same path as a file, so FContainer and FStreamName are set as well and
  // the new workbook can be saved at once.
  const auto t = NewWorkbookTemplate();
  LoadFromBytes(std::vector<uint8_t>(t.begin(), t.end()));
}

void TWorkbook::LoadFromFile(const std::string& path) {
  LoadFromBytes(rtl::ReadFileBytes(path), rtl::Utf8ToUtf16(path));
}

void TWorkbook::LoadFromBytes(std::vector<uint8_t> fileBytes, const std::u16string& fileName) {
  // The watch is declared before the scope because the scope stores its address in loadMemory_.
  // Destruction runs in reverse, so the pointer is nulled before the watch ends, also when the
  // load raises.
  const rtl::TLoadMemoryWatch memory(rtl::ResolveLoadMemoryLimit(LoadMemoryLimit));
  const TLoadScope scope(*this, memory, fileName);
  rtl::TPageBuffer stream = TakeWorkbookStream(fileBytes.data(), fileBytes.size(), fileName);
  // Swapping with an empty vector frees the allocation, which clear() would keep. The file's bytes
  // are therefore gone before the cells are built.
  std::vector<uint8_t>().swap(fileBytes);
  LoadWorkbookStream(std::move(stream));
}

void TWorkbook::LoadFromPages(rtl::TPageBuffer&& file, const std::u16string& fileName) {
  const rtl::TLoadMemoryWatch memory(rtl::ResolveLoadMemoryLimit(LoadMemoryLimit));
  const TLoadScope scope(*this, memory, fileName);
  // The pages move into a local so that they belong to this call and are released here, even when
  // the load raises.
  rtl::TPageBuffer pages = std::move(file);
  // The buffer is passed twice: as plain bytes to read, and as an object whose pages the stream
  // may take over. The Clear below matters when the stream got pages of its own, since it frees
  // the file before parsing.
  rtl::TPageBuffer stream = TakeWorkbookStream(pages.Data(), pages.Size(), fileName, &pages);
  pages.Clear();
  LoadWorkbookStream(std::move(stream));
}

rtl::TPageBuffer TWorkbook::TakeWorkbookStream(const uint8_t* fileBytes, size_t size,
                                               const std::u16string& fileName, rtl::TPageBuffer* file) {
  // A large stream gets pages of its own: filling it costs a few page faults.
  rtl::TPageBuffer stream;
  TMemoryStream container;
  std::u16string streamName(WorkbookStrS);
  // File offsets of the stream's sectors when it is put together inside the file's own pages.
  // While this is empty, the stream is copied into a new buffer instead.
  std::vector<int64_t> inPlace;
  uint64_t length = 0;
  size_t sectorSize = 0;
  {
    // The reader lives only in this block. The sector moves below overwrite the bytes it reads
    // from, so the container copy must be finished and the reader gone by then.
    TReadOnlyMemoryStream in(fileBytes, size);
    TOle2File ole(&in, fileName);
    // Some writers put a BIFF8 workbook into a stream of the older name ("Book", "BOOK"); its first
    // record tells whether the engine reads it.
    if (!ole.FindDir(streamName) && ole.FindDir(u"Book")) streamName = u"Book";
    ole.SelectStream(streamName);
    length = ole.Length();
    // The length is only what the file states. It is held against the file's real size before a
    // buffer of that size is allocated: a file of 10,000 bytes may state at most 14,096.
    if (length > size + 4096) RaiseMessage(ErrWrongExcelRecords);
    // A file in pages of its own whose stream lies in rising sectors gives its pages to the stream.
    if (file && file->OwnPages() && file->Data() == fileBytes) inPlace = ole.RisingSectorOffsets(size);
    // Copied out because the moves need it after the reader is gone.
    sectorSize = ole.Header().SectorSize;
    if (inPlace.empty()) {
      stream = rtl::TPageBuffer(static_cast<size_t>(length));
      if (!stream.Empty()) ole.ReadMem(stream.Data(), static_cast<uint32_t>(stream.Size()));
    }
    // The container is kept without the workbook stream, which a save writes anew.
    ole.PrepareForWrite(&container, streamName);
    ole.FinishWrite();
  }
  if (!inPlace.empty()) {
    // Each sector moves to its place in the stream, at or before its own place in the file and before
    // the places of the sectors after it, so none is overwritten before it has moved.
    uint8_t* bytes = file->Data();
    // Sector i goes to i * sectorSize and the last one is cut to what remains. With 512-byte
    // sectors and a length of 1300, the three moves carry 512, 512 and 276 bytes to 0, 512 and
    // 1024.
    for (size_t i = 0; i < inPlace.size(); ++i) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(sectorSize, length - i * sectorSize));
      std::memmove(bytes + i * sectorSize, bytes + inPlace[i], n);
    }
    // Bytes past the stream's end are leftovers of the file and are cut off before the pages
    // change owner.
    file->Shrink(static_cast<size_t>(length));
    stream = std::move(*file);
  }
  // The previous workbook is given up only here. An error raised above leaves it as it was; one
  // raised later, while the stream is parsed, leaves neither globals nor sheets.
  FStreamName = streamName;
  FSheets.clear();
  FGlobals.reset();
  FContainer = container.TakeBytes();
  return stream;
}

void TWorkbook::LoadFromWorkbookStream(std::vector<uint8_t> stream) {
  // A bare stream has no container, so the template supplies FContainer and FStreamName. The
  // template's own globals and sheet are replaced by the second load.
  NewFile();
  LoadWorkbookStream(std::move(stream));
}

void TWorkbook::LoadWorkbookStream(std::vector<uint8_t> bytes) {
  // The view reads from the parameter's memory, so the buffer has to stay alive until LoadSections
  // returns.
  TBiffStreamView stream(bytes.data(), bytes.size());
  LoadSections(stream);
}

void TWorkbook::LoadWorkbookStream(rtl::TPageBuffer bytes) {
  TBiffStreamView stream(bytes.Data(), bytes.Size());
  LoadSections(stream);
}

void TWorkbook::LoadSections(TBiffStreamView& stream) {
  stream.WatchMemory(loadMemory_, loadFileName_);
  TRecordHeader header;
  if (!ReadHeader(stream, header) || header.Id != RecordId::Bof) RaiseMessage(ErrWrongExcelRecords);
  std::unique_ptr<TBaseRecord> bof = ReadRecordById(stream, header);
  // Globals and sheets are built in locals and become members only at the end, so a load that
  // raises half way never leaves a partly filled workbook.
  auto globals = std::make_unique<TWorkbookGlobals>();
  globals->TolerantLoading = TolerantLoading;
  globals->LoadFromStream(stream, header,
                          std::unique_ptr<TBOFRecord>(static_cast<TBOFRecord*>(bof.release())));
  std::vector<std::unique_ptr<TSheet>> sheets;
  // Loads one sheet whose BOF has already been read. Only the worksheet kind gets a cell model;
  // charts, macro sheets and the rest are kept as records.
  auto loadSheet = [&](std::unique_ptr<TBOFRecord> sheetBof) {
    if (sheetBof->BOFType() == BofKind::Worksheet) {
      auto ws = std::make_unique<TWorkSheet>(globals.get());
      ws->TolerantLoading = TolerantLoading;
      ws->LoadFromStream(stream, header, std::move(sheetBof));
      sheets.push_back(std::move(ws));
    } else {
      auto other = std::make_unique<TOtherSheet>();
      other->LoadFromStream(stream, header, std::move(sheetBof));
      sheets.push_back(std::move(other));
    }
  };
  const uint8_t* read = stream.Data();
  // A sheet is read where its BOUNDSHEET record says; when one of them does not point at a sheet's BOF
  // the sheets are taken in the order they follow the globals.
  bool offsetsPointAtSheets = true;
  for (int i = 0; i < globals->SheetCount() && offsetsPointAtSheets; ++i) {
    const size_t offset = globals->BoundSheets().Sheet(i)->Offset();
    // The first test keeps the subtraction from wrapping. Eight bytes cover the id at 0, the
    // length at 2, the version at 4 and the sheet kind at 6. In a stream of 1000 bytes an offset
    // of 995 leaves 5 and fails, and an offset of 0 fails because the globals' own BOF stands
    // there.
    offsetsPointAtSheets = offset <= stream.Size() && stream.Size() - offset >= 8 &&
                           rtl::LoadLE<uint16_t>(read + offset) == RecordId::Bof &&
                           rtl::LoadLE<uint16_t>(read + offset + 6) != BofKind::Globals;
  }
  if (offsetsPointAtSheets) {
    for (int i = 0; i < globals->SheetCount(); ++i) {
      // Seeking in BOUNDSHEET order keeps FSheets[i] paired with record i even when the sheets lie
      // in another order in the stream.
      stream.Seek(globals->BoundSheets().Sheet(i)->Offset());
      if (!ReadHeader(stream, header) || header.Id != RecordId::Bof) RaiseMessage(ErrWrongExcelRecords);
      loadSheet(
          std::unique_ptr<TBOFRecord>(static_cast<TBOFRecord*>(ReadRecordById(stream, header).release())));
    }
  } else {
    // An EOF between the sections is passed over; any other record there is not a workbook's.
    while (static_cast<int>(sheets.size()) < globals->SheetCount()) {
      // Taken before the next record is read, because reading moves the position. An EOF met with
      // this set while sheets are still due ends the load with an error.
      const bool atEnd = stream.NextEof(3);
      std::unique_ptr<TBaseRecord> r = ReadRecordById(stream, header);
      if (r->Id == RecordId::Bof) {
        loadSheet(std::unique_ptr<TBOFRecord>(static_cast<TBOFRecord*>(r.release())));
      } else if (r->Id != RecordId::Eof || atEnd) {
        RaiseMessage(ErrWrongExcelRecords);
      }
    }
  }
  // The table is read in file order, so that the sheets' cells find their texts by the file's indexes;
  // from here on it is kept sorted, so that a text added later finds an equal one.
  globals->SST().Sort();
  // The sheets' drawings go before the drawing group they take their ids from.
  FSheets.clear();
  // The worksheets hold a raw pointer to the globals. Moving the unique_ptr leaves the object at
  // its address, so those pointers stay valid.
  FGlobals = std::move(globals);
  FSheets = std::move(sheets);
}

std::vector<uint8_t> TWorkbook::SaveWorkbookStream() {
  if (!FGlobals) RaiseMessage(ErrNoOpenFile);
  // The offsets patched in at the end are paired by index, so the sheet list and the sheets must
  // be equally many.
  if (FGlobals->BoundSheets().Count() != static_cast<int>(FSheets.size())) RaiseMessage(ErrWrongExcelRecords);
  // The three Fix steps change the workbook itself, not a copy. FixVisibility comes first because
  // it can refuse the save.
  FixVisibility();
  FixCodeNames();
  FixCellFormats();
  // Texts no cell uses any more are not written.
  FGlobals->SST().FixRefs();
  TMemoryBiffStream out;
  // Room for what the cells and the drawings will take, so the buffer is seldom copied while it grows.
  size_t cells = 0, drawings = static_cast<size_t>(FGlobals->DrawingGroup().TotalSize());
  for (auto& s : FSheets) {
    if (auto* ws = dynamic_cast<TWorkSheet*>(s.get())) {
      TCellList& list = ws->CellList();
      // A row without a cell list yields null and counts as no cells.
      for (int r = 0; r < list.Count(); ++r)
        cells += list.Row(r) ? static_cast<size_t>(list.Row(r)->Count()) : 0;
      drawings += static_cast<size_t>(ws->Drawing().TotalSize());
    }
  }
  // Only an estimate: 14 bytes a cell, the drawings and 1 MiB spare, capped at 1 GiB. A workbook
  // of 100,000 cells without drawings reserves 2,448,576 bytes.
  out.Reserve(std::min<size_t>(cells * 14 + drawings + (1u << 20), size_t{1} << 30));
  std::vector<int64_t> offsetPositions;
  FGlobals->SaveToStream(out, offsetPositions);
  std::vector<int64_t> starts;
  for (auto& s : FSheets) {
    // The stream began empty, so this position is already the offset from the stream's start that
    // BOUNDSHEET holds.
    starts.push_back(out.CurrentStreamPos());
    s->SaveToStream(out);
  }
  // The globals are written before the sheets, when the sheets' positions are not yet known. Their
  // offset fields are therefore filled in afterwards: if the second field lies at 900 and the
  // second sheet starts at 5000, the four bytes at 900 become 5000.
  std::vector<uint8_t>& bytes = out.MutableBytes();
  for (size_t i = 0; i < offsetPositions.size() && i < starts.size(); ++i) {
    rtl::StoreLE<uint32_t>(&bytes[static_cast<size_t>(offsetPositions[i])], static_cast<uint32_t>(starts[i]));
  }
  // The name is a reference into the stream object, so without the move the whole buffer would be
  // copied.
  return std::move(bytes);
}

void TWorkbook::SaveRangeToStream(TMemoryBiffStream& out, int sheet, const TXlsCellRange& range) {
  if (!FGlobals) RaiseMessage(ErrNoOpenFile);
  const int sheets = static_cast<int>(FSheets.size());
  if (sheet < 0 || sheet >= sheets) RaiseMessage(ErrInvalidSheetNo, {sheet, 0, sheets - 1});
  // Rows run from 0 to 65535 and columns from 0 to 255, the BIFF8 grid, with both ends of the
  // range included.
  if (range.Top < 0 || range.Bottom > 65535 || range.Top > range.Bottom)
    RaiseMessage(ErrInvalidRow, {range.Top});
  if (range.Left < 0 || range.Right > 255 || range.Left > range.Right)
    RaiseMessage(ErrInvalidCol, {range.Left});
  if (FGlobals->BoundSheets().Count() != sheets) RaiseMessage(ErrWrongExcelRecords);
  // The saved file holds this sheet alone: it has to be visible, and it is the active, selected one
  // there. The workbook itself keeps its settings.
  if (FGlobals->BoundSheets().GetSheetVisible(sheet) != 0) RaiseMessage(ErrNoSheetVisible);
  // Unlike the window settings below, what these three steps change stays in the workbook after
  // the save.
  FixCodeNames();
  FixCellFormats();
  FGlobals->SST().FixRefs();
  TWindow1Record* w1 = FGlobals->Window1();
  auto* ws = dynamic_cast<TWorkSheet*>(FSheets[static_cast<size_t>(sheet)].get());
  TWindow2Record* w2 = ws ? ws->Window2() : nullptr;
  // The whole WINDOW1 body is kept because several of its fields are changed for the time of the
  // save. Both records are put back on the normal path and on an exception alike.
  const std::vector<uint8_t> w1Data = w1 ? w1->Data : std::vector<uint8_t>();
  const bool selected = w2 && w2->Selected();
  auto restore = [&]() {
    if (w1) w1->Data = w1Data;
    if (w2) w2->SetSelected(selected);
  };
  try {
    if (w1) {
      w1->SetActiveSheet(0);
      w1->SetFirstSheetVisible(0);
      // The size test keeps the write to bytes 14 and 15 inside a record that may be shorter.
      if (w1->DataSize() >= 16) w1->SetW(14, 1);
    }
    if (w2) w2->SetSelected(true);
    // The target may already hold data, so the sheet's offset is counted from here.
    const int64_t start = out.CurrentStreamPos();
    int64_t offsetPosition = 0;
    FGlobals->SaveRangeToStream(out, sheet, offsetPosition);
    const int64_t sheetStart = out.CurrentStreamPos();
    if (ws)
      ws->SaveRangeToStream(out, range);
    else
      FSheets[static_cast<size_t>(sheet)]->SaveToStream(out);
    // The place written to is a position in the whole buffer, while the value is relative to this
    // workbook's start. With a start of 2000 and the sheet at 7000, the field gets 5000.
    rtl::StoreLE<uint32_t>(&out.MutableBytes()[static_cast<size_t>(offsetPosition)],
                           static_cast<uint32_t>(sheetStart - start));
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

std::vector<uint8_t> TWorkbook::SaveRangeToBytes(int sheet, const TXlsCellRange& range) {
  TMemoryBiffStream stream;
  SaveRangeToStream(stream, sheet, range);
  return PutIntoContainer(stream.MutableBytes());
}

void TWorkbook::SaveRangeToFile(const std::string& path, int sheet, const TXlsCellRange& range) {
  rtl::WriteFileAtomic(path, SaveRangeToBytes(sheet, range));
}

std::vector<uint8_t> TWorkbook::SaveToBytes() { return PutIntoContainer(SaveWorkbookStream()); }

std::vector<uint8_t> TWorkbook::PutIntoContainer(const std::vector<uint8_t>& stream) {
  // FContainer is only read here and the result goes to a separate buffer, so a workbook can be
  // saved repeatedly.
  TReadOnlyMemoryStream in(FContainer.data(), FContainer.size());
  TMemoryStream out;
  out.Reserve(FContainer.size() + stream.size() + stream.size() / 64 + 4096);
  {
    TOle2File ole(&in);
    ole.PrepareForWrite(&out, FStreamName);
    ole.WriteMem(stream.data(), static_cast<uint32_t>(stream.size()));
    ole.FinishWrite();
  }
  return out.TakeBytes();
}

void TWorkbook::SaveToFile(const std::string& path) { rtl::WriteFileAtomic(path, SaveToBytes()); }

TWindow1Record* TWorkbookGlobals::Window1() const {
  // Empty entries in FRecords mark where the separately kept lists are written, hence the null
  // test before the id is read.
  for (int i = 0; i < FRecords.Count(); ++i) {
    if (FRecords[i] && FRecords[i]->Id == RecordId::Window1)
      return dynamic_cast<TWindow1Record*>(FRecords[i]);
  }
  return nullptr;
}

namespace {
// A code name must be an identifier: a letter, then letters, digits and "_", at most 31 characters.
std::u16string IdentifierBase(std::u16string_view sheetName, std::u16string& digits) {
  // Characters other than ASCII letters, digits and "_" are dropped, then trailing digits are
  // split off for the caller to count up. "My Data 07" gives the base "MyData" and the digits
  // "07"; "2024" has no leading letter, gets the prefix and gives "Sheet" and "2024".
  std::u16string base;
  for (char16_t c : sheetName) {
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    const bool digit = c >= u'0' && c <= u'9';
    if (letter || digit || c == u'_') base += c;
  }
  if (base.empty() || !((base[0] >= u'A' && base[0] <= u'Z') || (base[0] >= u'a' && base[0] <= u'z'))) {
    base = std::u16string(DefaultSheetPrefix) + base;
  }
  size_t end = base.size();
  while (end > 0 && base[end - 1] >= u'0' && base[end - 1] <= u'9') --end;
  digits = base.substr(end);
  base.resize(end);
  return base;
}
}  // namespace

void TWorkbook::FixCodeNames() {
  if (!FGlobals->FindRecord(RecordId::ObProj)) return;  // no macros: code names stay as they are
  std::vector<std::u16string> used;
  // The workbook's own code name shares one name space with the sheets' names, so it counts as
  // taken. Names are compared in upper case throughout.
  if (auto* c = dynamic_cast<TCodeNameRecord*>(FGlobals->FindRecord(RecordId::CodeName)))
    used.push_back(XlsUpperCase(c->SheetName()));
  for (auto& s : FSheets) {
    const std::u16string name = s->CodeName();
    if (!name.empty()) used.push_back(XlsUpperCase(name));
  }
  auto isUsed = [&](const std::u16string& n) {
    return std::find(used.begin(), used.end(), XlsUpperCase(n)) != used.end();
  };
  // Sheets of every kind without one (a copied sheet, a sheet added after the macro project was made).
  for (size_t i = 0; i < FSheets.size(); ++i) {
    TSheet* ws = FSheets[i].get();
    if (!ws->CodeName().empty()) continue;
    std::u16string digits;
    const std::u16string base = IdentifierBase(FGlobals->SheetNameByIndex(static_cast<int>(i)), digits);
    // Nine digits at most are read, which keeps the number under a billion however long the digit
    // run is.
    long long number = rtl::ReadDigits(std::u16string_view(digits).substr(0, 9)).Value;
    std::u16string name = base + digits;
    // The name is first tried with its digits as written, and only a clash or excess length starts
    // the counting. If "Data07" is taken, the next try is "Data8".
    while (name.size() > 31 || isUsed(name)) {
      ++number;
      const std::string n = std::to_string(number);
      const std::u16string suffix(n.begin(), n.end());
      // The base is cut to leave room for the number: 40 characters with the suffix "12" become 29
      // plus 2, exactly 31.
      name = base.substr(0, 31 - std::min<size_t>(suffix.size(), 31)) + suffix;
    }
    ws->SetCodeName(name);
    // Recorded at once, so that later sheets in the same pass see it. Sheets named "A 1" and "A1"
    // both reduce to "A1", and the second becomes "A2".
    used.push_back(XlsUpperCase(name));
  }
}

int TWorkbook::ActiveSheet() const {
  const TWindow1Record* w = FGlobals ? FGlobals->Window1() : nullptr;
  return w ? w->ActiveSheet() : 0;
}

void TWorkbook::CheckSheetNumber(int sheet) const {
  if (sheet < 0 || sheet >= static_cast<int>(FSheets.size())) {
    RaiseMessage(ErrInvalidSheetNo, {sheet, 0, static_cast<int>(FSheets.size()) - 1});
  }
}

void TWorkbook::SetActiveSheet(int sheet) {
  CheckSheetNumber(sheet);
  // Every other worksheet is deselected as well, so that a single tab stays selected. Sheets of
  // other kinds are passed over, as Window2 is reached through TWorkSheet.
  for (size_t i = 0; i < FSheets.size(); ++i) {
    if (auto* ws = dynamic_cast<TWorkSheet*>(FSheets[i].get())) {
      if (TWindow2Record* w2 = ws->Window2()) w2->SetSelected(static_cast<int>(i) == sheet);
    }
  }
  if (TWindow1Record* w = FGlobals->Window1()) {
    w->SetActiveSheet(sheet);
    // A full save replaces this with the first visible sheet, in FixVisibility.
    w->SetFirstSheetVisible(0);
    if (w->DataSize() >= 16) w->SetW(14, 1);  // one selected tab
  }
}

void TWorkbook::SetSheetName(int sheet, std::u16string_view name) {
  CheckSheetNumber(sheet);
  const bool badChar = name.find_first_of(u"[]:*?/\\") != std::u16string_view::npos;
  // The empty test has to come first, because front() and back() are undefined on an empty view.
  if (name.empty() || name.size() > 31 || badChar || name.front() == u'\'' || name.back() == u'\'') {
    RaiseMessage(ErrInvalidSheetName, {std::u16string(name)});
  }
  int existing;
  // Finding the sheet itself is no clash, so a rename that only changes case, "data" to "Data",
  // goes through.
  if (FGlobals->FindSheet(name, existing) && existing != sheet) {
    RaiseMessage(ErrDuplicatedSheetName, {std::u16string(name)});
  }
  FGlobals->BoundSheets().SetSheetName(sheet, name);
}

void TWorkbook::SetAutoFilter(int sheet, int row, int col1, int col2) {
  CheckSheetNumber(sheet);
  TWorkSheet* ws = WorkSheet(sheet);
  if (!ws) RaiseMessage(ErrInvalidSheetNo, {sheet, 0, SheetCount() - 1});
  // Removal is decided before the row and column checks, so a caller removing a filter may pass
  // any row.
  if (col2 < col1) {
    ws->RemoveAutoFilterRecords();
    return;
  }
  if (row < 0 || row > 65535) RaiseMessage(ErrInvalidRow, {row});
  if (col1 < 0 || col2 > 255) RaiseMessage(ErrInvalidCol, {col1 < 0 ? col1 : col2});
  ws->AutoFilterInfo(true)->SetDropDownCount(static_cast<uint32_t>(col2 - col1 + 1));
  // Old buttons go first, otherwise setting a filter twice would leave two sets of them.
  ws->RemoveAutoFilterButtons();
  ws->AddAutoFilterButtons(row, col1, col2);
  const std::string r = std::to_string(row + 1);
  const std::u16string rows(r.begin(), r.end());
  TXlsNamedRange range;
  // The single character U+000D is the built-in name of the filter's range. Option 0x20 marks a
  // built-in name and 0x01 a hidden one.
  range.Name = u"\x000D";
  range.OptionFlags = 0x21;
  range.NameSheetIndex = sheet;
  // Cells count from 0 here but from 1 in the formula text: row 4 with columns 1 to 3 gives
  // "=$B$5:$D$5".
  range.RangeFormula = u"=$" + ColumnNumberToLetters(col1 + 1) + u"$" + rows + u":$" +
                       ColumnNumberToLetters(col2 + 1) + u"$" + rows;
  FGlobals->AddName(range, &ws->CellList());
}

TSheetInfo TWorkbook::SheetInfoFor(int insSheet, int formulaSheet) {
  // InsSheet is the sheet being changed and FormulaSheet the one whose formulas are adjusted, or
  // -1 for the defined names. The two functions translate between extern-sheet entries and sheet
  // indexes; they capture the globals by raw pointer, so the result must not be used after another
  // load.
  TSheetInfo info;
  info.InsSheet = insSheet;
  info.FormulaSheet = formulaSheet;
  TWorkbookGlobals* g = FGlobals.get();
  info.GetSheet = [g](uint16_t ext) { return static_cast<int32_t>(g->SheetOfExtern(ext)); };
  info.SetSheet = [g](uint16_t sheet) { return static_cast<int32_t>(g->AddExternSheet(sheet, sheet)); };
  info.Names = &g->Names();
  return info;
}

void TWorkbook::ShiftPivotTables(int sheet, const TLineShift& rows, const TLineShift& cols) {
  std::vector<TBaseRecord*> views;
  if (TWorkSheet* ws = WorkSheet(sheet)) views = ws->OwnRecords(RecordId::SxView);
  std::vector<TBaseRecord*> sources;
  const std::u16string sheetName = FGlobals->SheetNameByIndex(sheet);
  for (TBaseRecord* source : FGlobals->RecordsWithId(RecordId::DConRef)) {
    // A pivot source names its sheet by text, so it is matched by name, without regard to case.
    const std::u16string on = PivotSourceSheet(*source);
    if (!on.empty() && XlsUpperCase(on) == XlsUpperCase(sheetName)) sources.push_back(source);
  }
  // All checks for both directions run before the first move. Merging the two loops would let a
  // refusal come after some tables had already shifted.
  for (const TLineShift* shift : {&rows, &cols}) {
    for (const TBaseRecord* view : views) CheckPivotViewShift(*view, *shift, sheetName);
    for (const TBaseRecord* source : sources) CheckPivotSourceShift(*source, *shift);
  }
  for (const TLineShift* shift : {&rows, &cols}) {
    for (TBaseRecord* view : views) ShiftPivotView(*view, *shift);
    for (TBaseRecord* source : sources) ShiftPivotSource(*source, *shift);
  }
}

void TWorkbook::DeleteRowsAndCols(int sheet, int aRow, int aRowCount, int aCol, int aColCount) {
  CheckSheetNumber(sheet);
  if (aRow < 0 || aCol < 0 || aRowCount < 0 || aColCount < 0) RaiseMessage(ErrInvalidInsertAndCopyRowsArgs);
  // Deletion is a shift by a negative count: removing three rows from row 5 passes 5 and -3. This
  // comes first because it can refuse, and no sheet has changed yet.
  ShiftPivotTables(sheet, {aRow, -aRowCount, false}, {aCol, -aColCount, true});
  for (size_t i = 0; i < FSheets.size(); ++i) {
    auto* ws = dynamic_cast<TWorkSheet*>(FSheets[i].get());
    const TSheetInfo info = SheetInfoFor(sheet, static_cast<int>(i));
    if (!ws) {
      if (auto* other = dynamic_cast<TOtherSheet*>(FSheets[i].get()))
        other->ArrangeInsertRowsAndCols(aRow, -aRowCount, aCol, -aColCount, info);
      continue;
    }
    if (static_cast<int>(i) == sheet)
      ws->DeleteRowsAndCols(aRow, aRowCount, aCol, aColCount, info);
    else
      ws->ArrangeInsertRowsAndCols(aRow, -aRowCount, aCol, -aColCount, info);
  }
  // Names lie on no sheet, so the formula sheet is -1.
  FGlobals->Names().ArrangeInsertRowsAndCols(aRow, -aRowCount, aCol, -aColCount, SheetInfoFor(sheet, -1));
}

void TWorkbook::InsertAndCopyRowsAndCols(int sheet, int firstRow, int lastRow, int destRow, int rowCount,
                                         int firstCol, int lastCol, int destCol, int colCount,
                                         bool onlyFormulas) {
  // Lines per block times copies: rows 2 to 4 copied twice take 6 rows.
  const int rows = (lastRow - firstRow + 1) * rowCount;
  const int cols = (lastCol - firstCol + 1) * colCount;
  // A direction with a count of 0 is unused and its bounds are not checked. The target may not lie
  // inside the source: for rows 2 to 4, targets 3 and 4 are refused, while 2 and 5 are accepted.
  if (rowCount > 0 && (lastRow < firstRow || firstRow < 0 || lastRow > 65535 ||
                       (destRow > firstRow && destRow <= lastRow) || destRow + rows > 65535 || destRow < 0)) {
    RaiseMessage(ErrInvalidInsertAndCopyRowsArgs);
  }
  if (colCount > 0 && (lastCol < firstCol || firstCol < 0 || lastCol >= 256 ||
                       (destCol > firstCol && destCol <= lastCol) || destCol + cols >= 256 || destCol < 0)) {
    RaiseMessage(ErrInvalidInsertAndCopyRowsArgs);
  }
  CheckSheetNumber(sheet);
  ShiftPivotTables(sheet, {destRow, rowCount > 0 ? rows : 0, false},
                   {destCol, colCount > 0 ? cols : 0, true});
  for (size_t i = 0; i < FSheets.size(); ++i) {
    auto* ws = dynamic_cast<TWorkSheet*>(FSheets[i].get());
    const TSheetInfo info = SheetInfoFor(sheet, static_cast<int>(i));
    if (!ws) {
      if (auto* other = dynamic_cast<TOtherSheet*>(FSheets[i].get())) {
        // 0x10000 lies past the last row and column, so an unused direction has no reference at or
        // after it, and its count is 0 as well.
        other->ArrangeInsertRowsAndCols(rowCount > 0 ? destRow : 0x10000, rowCount > 0 ? rows : 0,
                                        colCount > 0 ? destCol : 0x10000, colCount > 0 ? cols : 0, info);
      }
      continue;
    }
    if (static_cast<int>(i) == sheet) {
      ws->InsertAndCopyRowsAndCols(firstRow, lastRow, destRow, rowCount, firstCol, lastCol, destCol, colCount,
                                   info, onlyFormulas);
    } else {
      ws->ArrangeInsertRowsAndCols(rowCount > 0 ? destRow : 0x10000, rowCount > 0 ? rows : 0,
                                   colCount > 0 ? destCol : 0x10000, colCount > 0 ? cols : 0, info);
    }
  }
  FGlobals->Names().ArrangeInsertRowsAndCols(rowCount > 0 ? destRow : 0x10000, rowCount > 0 ? rows : 0,
                                             colCount > 0 ? destCol : 0x10000, colCount > 0 ? cols : 0,
                                             SheetInfoFor(sheet, -1));
}

void TWorkbook::InsertSheets(int copyFrom, int before, int count) {
  const int sheets = static_cast<int>(FSheets.size());
  if (copyFrom >= sheets) RaiseMessage(ErrInvalidSheetNo, {copyFrom, -1, sheets - 1});
  if (before < 0 || before > sheets) RaiseMessage(ErrInvalidSheetNo, {before, 0, sheets});
  if (count <= 0) return;
  // A sheet of any kind is copied: a worksheet with its cells, drawing and notes, a chart or other
  // sheet with the records it was read with.
  const TSheet* source = copyFrom >= 0 ? FSheets[static_cast<size_t>(copyFrom)].get() : nullptr;
  TWorkbook empty;
  // The new names: "Sheet" with the first free number.
  std::vector<std::u16string> names;
  // A candidate is checked against the workbook and against the names already chosen here. With
  // "Sheet1" and "Sheet3" present, two new sheets become "Sheet2" and "Sheet4".
  for (int k = 1; static_cast<int>(names.size()) < count; ++k) {
    const std::string digits = std::to_string(k);
    std::u16string name = std::u16string(DefaultSheetPrefix) + std::u16string(digits.begin(), digits.end());
    int found;
    bool taken = FGlobals->FindSheet(name, found);
    for (const auto& n : names) taken |= XlsUpperCase(n) == XlsUpperCase(name);
    if (!taken) names.push_back(std::move(name));
  }
  // A copy is of its source's kind (the high byte); it is visible.
  const uint16_t flags = source ? FGlobals->BoundSheets().Sheet(copyFrom)->OptionFlags() & 0xFF00 : 0;
  // All new sheets are made before the lists change, so copyFrom still points at the source, and
  // an error while copying leaves the workbook untouched.
  std::vector<std::unique_ptr<TSheet>> made;
  for (int i = 0; i < count; ++i) {
    if (source) {
      made.push_back(source->CopySheet());
    } else {
      // A new empty sheet is the built-in template's sheet.
      if (empty.SheetCount() == 0) empty.NewFile();
      made.push_back(empty.WorkSheet(0)->CopyTo());
    }
  }
  // Where the source stands after the insertion: source 2 with three sheets inserted before 1
  // moves to 5, but with before at 3 it stays at 2.
  const int sourceAfter = copyFrom >= before ? copyFrom + count : copyFrom;
  FGlobals->InsertBoundSheets(before, names, flags);
  for (int i = 0; i < count; ++i) {
    auto& sheet = made[static_cast<size_t>(i)];
    // A copy made from the template workbook still points at that workbook's globals, which end
    // with this call.
    if (auto* ws = dynamic_cast<TWorkSheet*>(sheet.get())) ws->Rebind(FGlobals.get());
    FSheets.insert(FSheets.begin() + before + i, std::move(sheet));
  }
  // References to sheets at or after the insertion point moved with the extern-sheet entries; the
  // copies' own references to their source now point at themselves, and the source's local names follow.
  if (source) {
    for (int i = 0; i < count; ++i)
      FSheets[static_cast<size_t>(before) + static_cast<size_t>(i)]->ArrangeCopySheet(
          SheetInfoFor(before + i, sourceAfter));
  }
  FGlobals->Names().InsertSheets(source ? sourceAfter : -1, before, count, SheetInfoFor(before, sourceAfter));
}

void TWorkbook::DeleteSheets(int first, int count) {
  const int sheets = static_cast<int>(FSheets.size());
  if (first < 0 || first >= sheets) RaiseMessage(ErrInvalidSheetNo, {first, 0, sheets});
  // The macro project refers to its sheets: they stay.
  if (FGlobals->FindRecord(RecordId::ObProj)) RaiseMessage(ErrCantDeleteSheetWithMacros);
  RemoveSheets(first, count);
}

void TWorkbook::ClearSheet(int sheet) {
  // A worksheet is swapped in place, so no index moves. Any other kind is replaced by inserting a
  // new worksheet behind it and then removing the old sheet through RemoveSheets, which has no
  // macro check.
  CheckSheetNumber(sheet);
  if (dynamic_cast<TWorkSheet*>(FSheets[static_cast<size_t>(sheet)].get())) {
    // An empty worksheet takes the place of the old one: the sheet keeps its name, its local names and
    // every reference other sheets and names make to it.
    TWorkbook empty;
    empty.NewFile();
    auto fresh = empty.WorkSheet(0)->CopyTo();
    fresh->Rebind(FGlobals.get());
    FSheets[static_cast<size_t>(sheet)] = std::move(fresh);
    return;
  }
  // Read before the swap, because the record holding it is removed. The name is set again only
  // after the removal, as until then the old sheet still bears it and the rename would be refused
  // as a duplicate.
  const std::u16string name = FGlobals->SheetNameByIndex(sheet);
  const uint16_t flags = FGlobals->BoundSheets().Sheet(sheet)->OptionFlags();
  InsertSheets(-1, sheet + 1, 1);
  RemoveSheets(sheet, 1);
  FGlobals->BoundSheets().Sheet(sheet)->SetOptionFlags(flags);
  SetSheetName(sheet, name);
}

void TWorkbook::RemoveSheets(int first, int count) {
  const int sheets = static_cast<int>(FSheets.size());
  // A count running past the end is cut: with 5 sheets, first 3 and count 10, two sheets go.
  count = std::min(count, sheets - first);
  if (count <= 0) return;
  FGlobals->DeleteBoundSheets(first, count);
  FGlobals->Names().DeleteSheets(first, count);
  FSheets.erase(FSheets.begin() + first, FSheets.begin() + first + count);
  // When the active index now lies past the end, the first sheet becomes active: index 4 with
  // three sheets left turns into 0.
  if (ActiveSheet() >= static_cast<int>(FSheets.size()) && !FSheets.empty()) SetActiveSheet(0);
}

void TWorkbook::FixCellFormats() {
  // The first cell XF of every workbook Excel or LibreOffice writes (the first fifteen are styles).
  const int xfs = FGlobals->XFs().Count();
  // Index 15 exists only from 16 records on; a smaller table falls back to its first record.
  const int defaultXF = xfs > 15 ? 15 : 0;
  for (auto& s : FSheets) {
    if (auto* ws = dynamic_cast<TWorkSheet*>(s.get())) ws->CellList().FixFormats(xfs, defaultXF);
  }
}

void TWorkbook::FixVisibility() {
  int firstVisible = -1;
  // Running from the last sheet to the first leaves the lowest visible index in firstVisible:
  // hidden, visible, visible gives 1.
  for (int i = static_cast<int>(FSheets.size()) - 1; i >= 0; --i) {
    if (i >= FGlobals->BoundSheets().Count()) RaiseMessage(ErrWrongExcelRecords);
    const bool visible = FGlobals->BoundSheets().GetSheetVisible(i) == 0;
    if (visible) {
      firstVisible = i;
      continue;
    }
    auto* ws = dynamic_cast<TWorkSheet*>(FSheets[static_cast<size_t>(i)].get());
    if (ws && ws->Window2() && ws->Window2()->Selected()) RaiseMessage(ErrNoVisibleSheetSelected);
  }
  if (firstVisible < 0) RaiseMessage(ErrNoSheetVisible);
  if (TWindow1Record* w = FGlobals->Window1()) w->SetFirstSheetVisible(firstVisible);
}

}  // namespace xls_compact
