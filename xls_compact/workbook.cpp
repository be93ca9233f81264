#include "xls_compact/workbook.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/rtl/files.h"
#include "platform/rtl/unicode.h"
#include "xls_compact/formulas/formula_parser.h"
#include "xls_compact/ole2_file.h"
#include "xls_compact/records/cond_fmt.h"
#include "xls_compact/records/data_validation.h"
#include "xls_compact/records/hyperlinks.h"
#include "xls_compact/template/new_workbook_template.h"
#include "xls_compact/vocabulary/xls_utils.h"
#include "xls_compact/xls_stream.h"

namespace xls_compact {

namespace {

// The record data and its CONTINUEs back to back.
std::vector<uint8_t> AllData(const TBaseRecord& r) {
  std::vector<uint8_t> d;
  for (const TBaseRecord* p = &r; p; p = p->Continue.get()) d.insert(d.end(), p->Data.begin(), p->Data.end());
  return d;
}

// Reads the header of the record at the read position.
bool ReadHeader(TBiffStream& stream, TRecordHeader& header) {
  if (stream.NextEof(3)) return false;
  uint8_t h[4];
  stream.ReadMem(h, 4);
  header.Id = rtl::LoadLE<uint16_t>(h);
  header.Size = rtl::LoadLE<uint16_t>(h + 2);
  return true;
}

// Keeps the records of an embedded substream (a chart inside a worksheet) up to its EOF.
void KeepSubstream(TBiffStream& stream, TRecordHeader& header, TBaseRecordList& into) {
  int depth = 1;
  while (depth > 0) {
    std::unique_ptr<TBaseRecord> r = ReadRecordById(stream, header);
    if (r->Id == 0x0809) ++depth;
    if (r->Id == 0x000A) --depth;
    into.Add(std::move(r));
  }
}

// After a drawing could not be read: the records it was read from, from start up to the record whose
// header is pending, read again as they are. False when the stream cannot go back.
bool RereadKept(TBiffStream& stream, TRecordHeader& header, int64_t start,
                std::vector<std::unique_ptr<TBaseRecord>>& kept) {
  auto* memory = dynamic_cast<TMemoryBiffStream*>(&stream);
  if (!memory) return false;
  const int64_t pendingAt = stream.CurrentStreamPos() - 4;
  memory->Seek(static_cast<size_t>(start));
  if (!ReadHeader(stream, header)) return false;
  while (stream.CurrentStreamPos() - 4 < pendingAt) kept.push_back(ReadRecordById(stream, header));
  return stream.CurrentStreamPos() - 4 == pendingAt;
}

// Where a record read by ReadRecordById began: before it, its CONTINUE records and the pending header.
int64_t RecordStart(const TBiffStream& stream, const TBaseRecord& r) {
  int64_t size = 0;
  for (const TBaseRecord* p = &r; p; p = p->Continue.get()) size += 4 + static_cast<int64_t>(p->Data.size());
  return stream.CurrentStreamPos() - 4 - size;
}

// The file name of an external book as its SUPBOOK record encodes it: after a leading 1, "1@" starts
// a server path, 1 and a letter a drive, 2 and 3 a folder separator, 4 the parent folder. A path that
// starts with 0 or 2 (no name, or a name given elsewhere) gives no text; any other path is plain.
std::u16string DecodeBookPath(const std::u16string& path) {
  if (path.empty() || path[0] == 0 || path[0] == 2) return {};
  if (path[0] != 1) return path;
  std::u16string out;
  for (size_t i = 1; i < path.size(); ++i) {
    const char16_t c = path[i];
    if (c == 1) {
      if (i + 1 >= path.size()) break;
      const char16_t next = path[++i];
      if (next == u'@') {
        out += u"\\\\";
      } else {
        out += next;
        out += u":\\";
      }
    } else if (c == 2 || c == 3) {
      out += u'\\';
    } else if (c == 4) {
      out += u"..\\";
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string Quote(std::u16string_view name) {
  std::u16string s = u"'";
  for (char16_t c : name) {
    s += c;
    if (c == u'\'') s += u'\'';
  }
  return s + u"'!";
}

// The extern-sheet entry's sheet index of a reference to a sheet that is not in the file.
constexpr uint16_t kDeletedSheetRef = 0xFFFF;

const char16_t* const kBuiltInNames[] = {
    u"Consolidate_Area", u"Auto_Open",       u"Auto_Close",   u"Extract",        u"Database",
    u"Criteria",         u"Print_Area",      u"Print_Titles", u"Recorder",       u"Data_Form",
    u"Auto_Activate",    u"Auto_Deactivate", u"Sheet_Title",  u"_FilterDatabase"};

}  // namespace

// ---------------------------------------------------------------- globals

void TWorkbookGlobals::LoadFromStream(TBiffStream& stream, TRecordHeader& header,
                                      std::unique_ptr<TBOFRecord> bof) {
  FBOF = std::move(bof);
  auto addSlot = [&](TSlot slot) {
    for (TSlot s : FSlots) {
      if (s == slot) return;
    }
    FRecords.Add(nullptr);
    FSlots.push_back(slot);
  };
  while (true) {
    std::unique_ptr<TBaseRecord> r = ReadRecordById(stream, header);
    switch (r->Id) {
      case 0x000A:
        FEOF.reset(static_cast<TEOFRecord*>(r.release()));
        EnsureStyleSlots();
        return;
      case 0x0085:
        addSlot(TSlot::BoundSheets);
        FBoundSheets.Add(std::move(r));
        continue;
      case 0x00FC:
        if (FSST.Count() == 0) FSST.Load(static_cast<TSSTRecord&>(*r));
        addSlot(TSlot::SST);
        continue;
      case 0x0018:
        addSlot(TSlot::Names);
        FNames.Add(std::move(r));
        continue;
      case 0x0017: {
        if (FExternSheetRecord) continue;  // a second list is not Excel's; the first one answers
        const std::vector<uint8_t> d = AllData(*r);
        const size_t count = d.size() >= 2 ? rtl::LoadLE<uint16_t>(d.data()) : 0;
        for (size_t i = 0; i < count && 2 + 6 * i + 6 <= d.size(); ++i) {
          const uint8_t* e = d.data() + 2 + 6 * i;
          FExterns.push_back(
              {rtl::LoadLE<uint16_t>(e), rtl::LoadLE<uint16_t>(e + 2), rtl::LoadLE<uint16_t>(e + 4)});
        }
        FExternSheetRecord = std::move(r);
        addSlot(TSlot::ExternSheet);
        continue;
      }
      case 0x01AE:
        FSupBooks.push_back(r.get());
        break;
      case 0x0031:
        if (dynamic_cast<TFontRecord*>(r.get())) {
          addSlot(TSlot::Fonts);
          FFonts.Add(std::move(r));
          continue;
        }
        break;
      case 0x041E:
        if (dynamic_cast<TFormatRecord*>(r.get())) {
          addSlot(TSlot::Formats);
          FFormats.Add(std::move(r));
          continue;
        }
        break;
      case 0x00E0:
        if (dynamic_cast<TXFRecord*>(r.get())) {
          addSlot(TSlot::XFs);
          FXFs.Add(std::move(r));
          continue;
        }
        break;
      case 0x00EB: {
        if (FDrawingGroup.HasTree() || FDrawingGroup.KeptAsBytes) break;
        const int64_t start = RecordStart(stream, *r);
        try {
          FDrawingGroup.LoadFromStream(stream, header, std::move(r));
          addSlot(TSlot::DrawingGroup);
          continue;
        } catch (const std::exception&) {
          // Kept as read; the sheets' drawings then stay as read too.
          FDrawingGroup.Clear();
          std::vector<std::unique_ptr<TBaseRecord>> kept;
          if (!RereadKept(stream, header, start, kept)) throw;
          FDrawingGroup.KeptAsBytes = true;
          FDrawingGroup.RecordCache()->KeepBlipPositions = true;
          for (auto& k : kept) {
            FRecords.Add(std::move(k));
            FSlots.push_back(TSlot::Record);
          }
          continue;
        }
      }
      default:
        break;
    }
    if (r->TotalSize() == 0 && dynamic_cast<TIgnoreRecord*>(r.get())) continue;
    FRecords.Add(std::move(r));
    FSlots.push_back(TSlot::Record);
  }
}

void TWorkbookGlobals::EnsureStyleSlots() {
  auto indexOf = [&](TSlot slot) {
    const auto it = std::find(FSlots.begin(), FSlots.end(), slot);
    return it == FSlots.end() ? -1 : static_cast<int>(it - FSlots.begin());
  };
  auto insert = [&](int at, TSlot slot) {
    FRecords.Insert(at, nullptr);
    FSlots.insert(FSlots.begin() + at, slot);
  };
  if (indexOf(TSlot::Fonts) < 0) {
    int at = indexOf(TSlot::Formats);
    if (at < 0) at = indexOf(TSlot::XFs);
    if (at < 0) {
      // Before the first STYLE record, else before the sheet list.
      at = FRecords.Count();
      for (int i = 0; i < FRecords.Count(); ++i) {
        const TSlot slot = FSlots[static_cast<size_t>(i)];
        if (slot == TSlot::BoundSheets || (slot == TSlot::Record && FRecords[i]->Id == 0x0293)) {
          at = i;
          break;
        }
      }
    }
    insert(at, TSlot::Fonts);
  }
  if (indexOf(TSlot::Formats) < 0) insert(indexOf(TSlot::Fonts) + 1, TSlot::Formats);
  if (indexOf(TSlot::XFs) < 0) insert(indexOf(TSlot::Formats) + 1, TSlot::XFs);
}

TPaletteRecord* TWorkbookGlobals::Palette() const {
  return dynamic_cast<TPaletteRecord*>(FindRecord(0x0092));
}

TPaletteRecord& TWorkbookGlobals::EnsurePalette() {
  if (TPaletteRecord* p = Palette()) return *p;
  // After the styles (and the cell formats), where Excel writes it.
  int at = -1;
  for (int i = 0; i < FRecords.Count(); ++i) {
    const TSlot slot = FSlots[static_cast<size_t>(i)];
    if (slot == TSlot::XFs || (slot == TSlot::Record && FRecords[i]->Id == 0x0293)) at = i + 1;
  }
  if (at < 0) at = FRecords.Count();
  auto palette = TPaletteRecord::CreateStandard();
  TPaletteRecord& ref = *palette;
  FRecords.Insert(at, std::move(palette));
  FSlots.insert(FSlots.begin() + at, TSlot::Record);
  return ref;
}

void TWorkbookGlobals::InsertFirstRecord(std::unique_ptr<TBaseRecord> record) {
  FRecords.Insert(0, std::move(record));
  FSlots.insert(FSlots.begin(), TSlot::Record);
}

void TWorkbookGlobals::DeleteRecords(uint16_t id) {
  for (int i = FRecords.Count() - 1; i >= 0; --i) {
    if (FSlots[static_cast<size_t>(i)] == TSlot::Record && FRecords[i] && FRecords[i]->Id == id) {
      FRecords.Delete(i);
      FSlots.erase(FSlots.begin() + i);
    }
  }
}

void TWorkbookGlobals::SaveExternSheet(TBiffStream& stream, int onlySheet) {
  if (onlySheet < 0 && !FExternsChanged && FExternSheetRecord) {
    FExternSheetRecord->SaveToStream(stream);
    return;
  }
  if (FExterns.empty()) return;
  const int book = InternalSupBook();
  std::vector<uint8_t> d(2 + 6 * FExterns.size());
  rtl::StoreLE<uint16_t>(d.data(), static_cast<uint32_t>(FExterns.size()));
  for (size_t i = 0; i < FExterns.size(); ++i) {
    TExternEntry e = FExterns[i];
    if (onlySheet >= 0 && static_cast<int>(e.SupBook) == book && e.First < 0xFFFE) {
      // A file of one sheet: references that take in that sheet keep it alone, the others point at
      // sheets that are not there (#REF!).
      if (e.First <= onlySheet && e.Last >= onlySheet && e.Last < 0xFFFE)
        e.First = e.Last = 0;
      else
        e.First = e.Last = kDeletedSheetRef;
    }
    rtl::StoreLE<uint16_t>(&d[2 + 6 * i], e.SupBook);
    rtl::StoreLE<uint16_t>(&d[4 + 6 * i], e.First);
    rtl::StoreLE<uint16_t>(&d[6 + 6 * i], e.Last);
  }
  // Records break between whole entries: 1370 entries (8220 bytes) each, the first after the count.
  constexpr size_t kEntriesBytes = 1370 * 6;
  size_t pos = 0;
  uint16_t id = 0x0017;
  while (pos < d.size()) {
    const size_t n = std::min<size_t>(d.size() - pos, pos == 0 ? 2 + kEntriesBytes : kEntriesBytes);
    WriteRecordHeader(stream, id, static_cast<uint16_t>(n));
    stream.WriteMem(d.data() + pos, n);
    pos += n;
    id = 0x003C;
  }
}

void TWorkbookGlobals::SaveToStream(TBiffStream& stream, std::vector<int64_t>& sheetOffsetPositions) {
  Save(stream, sheetOffsetPositions, -1);
}

void TWorkbookGlobals::SaveRangeToStream(TBiffStream& stream, int sheet, int64_t& sheetOffsetPosition) {
  if (sheet < 0 || sheet >= FBoundSheets.Count())
    RaiseMessage(ErrInvalidSheetNo, {sheet, 0, FBoundSheets.Count() - 1});
  std::vector<int64_t> positions;
  Save(stream, positions, sheet);
  sheetOffsetPosition = positions.at(0);
}

namespace {
// TABID: one id per sheet. The ids read are kept while the sheets are as many; otherwise (sheets added,
// deleted, or one sheet saved alone) the sheets are numbered anew.
void SaveTabIds(TBiffStream& stream, const TBaseRecord& read, int sheets) {
  if (read.Data.size() == static_cast<size_t>(sheets) * 2) {
    WriteRecordHeader(stream, 0x013D, static_cast<uint16_t>(read.Data.size()));
    if (!read.Data.empty()) stream.WriteMem(read.Data.data(), read.Data.size());
    return;
  }
  std::vector<uint8_t> ids;
  for (int s = 1; s <= sheets && ids.size() + 2 <= 8224; ++s) {
    ids.push_back(static_cast<uint8_t>(s));
    ids.push_back(static_cast<uint8_t>(s >> 8));
  }
  WriteRecordHeader(stream, 0x013D, static_cast<uint16_t>(ids.size()));
  if (!ids.empty()) stream.WriteMem(ids.data(), ids.size());
}
}  // namespace

void TWorkbookGlobals::Save(TBiffStream& stream, std::vector<int64_t>& sheetOffsetPositions, int onlySheet) {
  const bool range = onlySheet >= 0;
  if (!FBOF || !FEOF) RaiseMessage(ErrSectionNotLoaded);
  bool sstWritten = false;
  FBOF->SaveToStream(stream);
  sheetOffsetPositions.clear();
  // Names added to a workbook read without any go after the extern-sheet list, before the strings.
  bool namesWritten = std::find(FSlots.begin(), FSlots.end(), TSlot::Names) != FSlots.end();
  // In a file of one sheet, names local to that sheet belong to its first sheet. Names local to other
  // sheets keep their place (formulas refer to names by their position) and their scope.
  auto saveNames = [&]() {
    if (!range) {
      FNames.SaveToStream(stream);
      return;
    }
    for (int i = 0; i < FNames.Count(); ++i) {
      TBaseRecord* name = FNames[i];
      TNameRecord* n = FNames.Name(i);
      if (!n || n->RangeSheet() != onlySheet) {
        name->SaveToStream(stream);
        continue;
      }
      std::unique_ptr<TBaseRecord> copy = name->CopyTo();
      copy->SetW(8, 1);
      copy->SaveToStream(stream);
    }
  };
  auto addedNames = [&]() {
    if (namesWritten) return;
    saveNames();
    namesWritten = true;
  };
  const int book = range ? InternalSupBook() : -1;
  bool dropped = false;  // a drawing-group record kept as read was left out, with its CONTINUE records
  for (int i = 0; i < FRecords.Count(); ++i) {
    const TSlot slot = FSlots[static_cast<size_t>(i)];
    if (range && slot == TSlot::Record) {
      const uint16_t id = FRecords[i]->Id;
      const bool drop = id == 0x00EB || (dropped && id == 0x003C);
      dropped = drop;
      if (drop) continue;
    }
    if (slot == TSlot::SST ||
        (slot == TSlot::Record && (FRecords[i]->Id == 0x00FC || FRecords[i]->Id == 0x00FF)))
      addedNames();
    switch (slot) {
      case TSlot::Record:
        if (book >= 0 && FRecords[i] == FSupBooks[static_cast<size_t>(book)]) {
          std::unique_ptr<TBaseRecord> copy = FRecords[i]->CopyTo();
          copy->SetW(0, 1);  // the sheet count of the workbook's own SUPBOOK
          copy->SaveToStream(stream);
          break;
        }
        if (FRecords[i]->Id == 0x013D) {
          SaveTabIds(stream, *FRecords[i], range ? 1 : FBoundSheets.Count());
          break;
        }
        FRecords[i]->SaveToStream(stream);
        break;
      case TSlot::BoundSheets:
        for (int s = 0; s < FBoundSheets.Count(); ++s) {
          if (range && s != onlySheet) continue;
          sheetOffsetPositions.push_back(stream.CurrentStreamPos() + 4);
          FBoundSheets[s]->SaveToStream(stream);
        }
        break;
      case TSlot::SST:
        // A drawing group made since loading goes before the string table.
        if (!range && std::find(FSlots.begin(), FSlots.end(), TSlot::DrawingGroup) == FSlots.end())
          FDrawingGroup.SaveToStream(stream);
        FSST.SaveToStream(stream);
        sstWritten = true;
        break;
      case TSlot::DrawingGroup:
        if (!range) FDrawingGroup.SaveToStream(stream);
        break;
      case TSlot::Names:
        saveNames();
        break;
      case TSlot::ExternSheet:
        SaveExternSheet(stream, onlySheet);
        addedNames();
        break;
      case TSlot::Fonts:
        FFonts.SaveToStream(stream);
        break;
      case TSlot::Formats:
        FFormats.SaveToStream(stream);
        break;
      case TSlot::XFs:
        FXFs.SaveToStream(stream);
        break;
    }
  }
  addedNames();
  // A workbook read without a string table gets one when its cells need it.
  if (!range && !sstWritten && std::find(FSlots.begin(), FSlots.end(), TSlot::DrawingGroup) == FSlots.end())
    FDrawingGroup.SaveToStream(stream);
  if (!sstWritten && FSST.Count() > 0) FSST.SaveToStream(stream);
  FEOF->SaveToStream(stream);
}

int TWorkbookGlobals::InternalSupBook() const {
  for (size_t i = 0; i < FSupBooks.size(); ++i) {
    const TBaseRecord* s = FSupBooks[i];
    if (s->DataSize() == 4 && s->GetW(2) == 0x0401) return static_cast<int>(i);
  }
  return -1;
}

void TWorkbookGlobals::SetInternalSheetCount() {
  const int book = InternalSupBook();
  if (book >= 0)
    const_cast<TBaseRecord*>(FSupBooks[static_cast<size_t>(book)])
        ->SetW(0, static_cast<uint32_t>(FBoundSheets.Count()));
}

void TWorkbookGlobals::InsertBoundSheets(int before, const std::vector<std::u16string>& names,
                                         uint16_t optionFlags) {
  const int n = static_cast<int>(names.size());
  for (int i = 0; i < n; ++i) {
    FBoundSheets.Insert(before + i, TBoundSheetRecord::CreateNew(optionFlags, names[static_cast<size_t>(i)]));
  }
  const int book = InternalSupBook();
  for (TExternEntry& e : FExterns) {
    if (static_cast<int>(e.SupBook) != book) continue;
    if (e.First < 0xFFFE && e.First >= before) e.First = static_cast<uint16_t>(e.First + n);
    if (e.Last < 0xFFFE && e.Last >= before) e.Last = static_cast<uint16_t>(e.Last + n);
    FExternsChanged = true;
  }
  SetInternalSheetCount();
}

void TWorkbookGlobals::DeleteBoundSheets(int first, int count) {
  for (int i = 0; i < count; ++i) FBoundSheets.Delete(first);
  const int book = InternalSupBook();
  for (TExternEntry& e : FExterns) {
    if (static_cast<int>(e.SupBook) != book || e.First >= 0xFFFE) continue;
    FExternsChanged = true;
    if (e.First >= first && e.Last < first + count) {
      e.First = e.Last = 0xFFFE;  // every sheet of the reference went: #REF!
      continue;
    }
    auto shift = [&](uint16_t v) {
      if (v >= first + count) return static_cast<uint16_t>(v - count);
      if (v >= first) return static_cast<uint16_t>(first > 0 ? first - 1 : 0);
      return v;
    };
    e.First = e.First >= first && e.First < first + count ? static_cast<uint16_t>(first) : shift(e.First);
    e.Last = shift(e.Last);
    if (e.First > e.Last) e.First = e.Last;
  }
  SetInternalSheetCount();
}

int TWorkbookGlobals::SheetOfExtern(int externSheet) const {
  if (externSheet < 0 || externSheet >= static_cast<int>(FExterns.size())) return -1;
  const TExternEntry& e = FExterns[static_cast<size_t>(externSheet)];
  if (static_cast<int>(e.SupBook) != InternalSupBook() || e.First >= FBoundSheets.Count()) return -1;
  return e.First;
}

std::u16string TWorkbookGlobals::GetSheetName(int externSheet) {
  if (externSheet < 0 || externSheet >= static_cast<int>(FExterns.size())) {
    RaiseMessage(ErrIndexOutOfBounds,
                 {externSheet, u"ExternSheet", 0, static_cast<int>(FExterns.size()) - 1});
  }
  const TExternEntry& e = FExterns[static_cast<size_t>(externSheet)];
  if (static_cast<int>(e.SupBook) == InternalSupBook()) {
    if (e.First >= FBoundSheets.Count() || e.Last >= FBoundSheets.Count()) return u"#REF!";
    std::u16string n = FBoundSheets.GetSheetName(e.First);
    if (e.Last != e.First) n += u":" + FBoundSheets.GetSheetName(e.Last);
    return Quote(n);
  }
  // Another workbook: its file name and sheet names as the SUPBOOK record lists them.
  if (e.SupBook >= FSupBooks.size()) return u"#REF!";
  const std::vector<uint8_t> d = AllData(*FSupBooks[e.SupBook]);
  if (d.size() < 4) return u"#REF!";
  const size_t tabs = rtl::LoadLE<uint16_t>(d.data());
  std::u16string file;
  size_t bytes = 0;
  BiffReadString(true, d.data(), d.size(), 2, false, 0, file, bytes);
  std::vector<std::u16string> sheets;
  size_t pos = 2 + bytes;
  for (size_t i = 0; i < tabs && pos < d.size(); ++i) {
    std::u16string s;
    BiffReadString(true, d.data(), d.size(), pos, false, 0, s, bytes);
    sheets.push_back(std::move(s));
    pos += bytes;
  }
  std::u16string sheet;
  if (e.First < sheets.size()) sheet = sheets[e.First];
  if (e.Last != e.First && e.Last < sheets.size()) sheet += u":" + sheets[e.Last];
  std::u16string book = DecodeBookPath(file);
  if (!sheet.empty()) {
    // C:\data\book.xls with sheet S1 reads C:\data\[book.xls]S1.
    const size_t cut = book.find_last_of(u"\\:");
    book.insert(cut == std::u16string::npos ? 0 : cut + 1, u"[");
    book += u"]";
  }
  const std::u16string n = book + sheet;
  return n.empty() ? n : Quote(n);
}

std::u16string TWorkbookGlobals::GetName(int externSheet, int nameIndex) {
  if (externSheet >= 0) RaiseMessage(ErrBadToken, {0x39});
  if (nameIndex < 0 || nameIndex >= FNames.Count() || !FNames.Name(nameIndex)) {
    RaiseMessage(ErrIndexOutOfBounds, {nameIndex, u"Name", 0, FNames.Count() - 1});
  }
  const TNameRecord* n = FNames.Name(nameIndex);
  std::u16string text = n->Name();
  if ((n->GetW(0) & 0x20) && text.size() == 1 && text[0] < 14) text = kBuiltInNames[text[0]];
  return text;
}

bool TWorkbookGlobals::FindSheet(std::u16string_view name, int& sheetIndex) {
  const std::u16string upper = XlsUpperCase(name);
  for (int i = 0; i < FBoundSheets.Count(); ++i) {
    if (XlsUpperCase(FBoundSheets.GetSheetName(i)) == upper) {
      sheetIndex = i;
      return true;
    }
  }
  sheetIndex = -1;
  return false;
}

int TWorkbookGlobals::AddExternSheet(int firstSheet, int lastSheet) {
  int book = InternalSupBook();
  if (book < 0) {
    // The workbook's own SUPBOOK and the EXTERNSHEET list go after the sheet list (and COUNTRY).
    int at = FRecords.Count();
    for (int i = 0; i < FRecords.Count(); ++i) {
      if (FSlots[static_cast<size_t>(i)] == TSlot::BoundSheets) {
        at = i + 1;
        if (at < FRecords.Count() && FSlots[static_cast<size_t>(at)] == TSlot::Record &&
            FRecords[at]->Id == 0x008C)
          ++at;
        break;
      }
    }
    TRecordData d(4);
    rtl::StoreLE<uint16_t>(d.data(), static_cast<uint32_t>(FBoundSheets.Count()));
    rtl::StoreLE<uint16_t>(d.data() + 2, 0x0401);
    auto sup = std::make_unique<TBaseRecord>(0x01AE, std::move(d));
    FSupBooks.insert(FSupBooks.begin(), sup.get());  // written first, so it is SUPBOOK 0
    for (TExternEntry& e : FExterns) ++e.SupBook;
    FExternsChanged = true;
    FRecords.Insert(at, std::move(sup));
    FSlots.insert(FSlots.begin() + at, TSlot::Record);
    bool hasList = false;
    for (TSlot s : FSlots) hasList |= s == TSlot::ExternSheet;
    if (!hasList) {
      FRecords.Insert(at + 1, nullptr);
      FSlots.insert(FSlots.begin() + at + 1, TSlot::ExternSheet);
    }
    book = 0;
  }
  for (size_t i = 0; i < FExterns.size(); ++i) {
    const TExternEntry& e = FExterns[i];
    if (e.SupBook == book && e.First == firstSheet && e.Last == lastSheet) return static_cast<int>(i);
  }
  if (FExterns.size() >= 65535)
    RaiseMessage(ErrTooManyEntries, {static_cast<int>(FExterns.size()) + 1, 65535});
  FExterns.push_back(
      {static_cast<uint16_t>(book), static_cast<uint16_t>(firstSheet), static_cast<uint16_t>(lastSheet)});
  FExternsChanged = true;
  return static_cast<int>(FExterns.size()) - 1;
}

// ---------------------------------------------------------------- sheets

void TOtherSheet::LoadFromStream(TBiffStream& stream, TRecordHeader& header,
                                 std::unique_ptr<TBOFRecord> bof) {
  FBOF = std::move(bof);
  while (true) {
    std::unique_ptr<TBaseRecord> r = ReadRecordById(stream, header);
    if (r->Id == 0x000A) {
      FEOF.reset(static_cast<TEOFRecord*>(r.release()));
      return;
    }
    if (r->Id == 0x0809) {
      FRecords.Add(std::move(r));
      KeepSubstream(stream, header, FRecords);
      continue;
    }
    if (r->TotalSize() == 0 && dynamic_cast<TIgnoreRecord*>(r.get())) continue;
    FRecords.Add(std::move(r));
  }
}

void TOtherSheet::SaveToStream(TBiffStream& stream) {
  FBOF->SaveToStream(stream);
  FRecords.SaveToStream(stream);
  FEOF->SaveToStream(stream);
}

TWorkSheet::TWorkSheet(TWorkbookGlobals* globals)
    : FGlobals(globals),
      FCells(std::make_unique<TCells>(&globals->SST(), &FColInfo)),
      FDrawing(std::make_unique<TDrawing>(&globals->DrawingGroup())) {
  FCells->CellList().SetGlobals(globals);
}

TRowColSettings& TWorkSheet::TGeometry::Settings() {
  if (!settings_) settings_.emplace(sheet_->ReadRowColSettings());
  return *settings_;
}

int TWorkSheet::TGeometry::ColWidth(int col) { return Settings().GetColWidth(col, true); }
int TWorkSheet::TGeometry::ColLeft(int col) {
  col = std::clamp(col, 0, 256);
  if (colLeft_.empty()) colLeft_.push_back(0);
  while (static_cast<int>(colLeft_.size()) <= col) {
    const int c = static_cast<int>(colLeft_.size()) - 1;
    colLeft_.push_back(colLeft_.back() + ColWidth(c));
  }
  return colLeft_[static_cast<size_t>(col)];
}

int TWorkSheet::TGeometry::RowTop(int row) {
  row = std::clamp(row, 0, 65536);
  if (rowTop_.empty()) rowTop_.push_back(0);
  while (static_cast<int>(rowTop_.size()) <= row) {
    const int r = static_cast<int>(rowTop_.size()) - 1;
    rowTop_.push_back(rowTop_.back() + RowHeight(r));
  }
  return rowTop_[static_cast<size_t>(row)];
}

int TWorkSheet::TGeometry::RowHeight(int row) { return Settings().GetRowHeight(row, true); }

void TWorkSheet::LoadDrawing(TBiffStream& stream, TRecordHeader& header, std::unique_ptr<TBaseRecord> first) {
  TDrawingGroup& group = FGlobals->DrawingGroup();
  if (!FDrawingKept && !FDrawing->HasTree() && !group.KeptAsBytes) {
    const int64_t start = RecordStart(stream, *first);
    try {
      FDrawing->LoadFromStream(stream, header, std::move(first));
      if (!HasSlot(TSlot::Drawing)) {
        FRecords.Add(nullptr);
        FSlots.push_back(TSlot::Drawing);
      }
      return;
    } catch (const std::exception&) {
      FDrawing->Clear();
      std::vector<std::unique_ptr<TBaseRecord>> kept;
      if (!RereadKept(stream, header, start, kept)) throw;
      for (auto& k : kept) {
        FRecords.Add(std::move(k));
        FSlots.push_back(TSlot::Record);
      }
    }
  } else if (first) {
    FRecords.Add(std::move(first));
    FSlots.push_back(TSlot::Record);
  }
  // Drawing data kept as bytes names pictures by their place in the store: none may move.
  FDrawingKept = true;
  group.RecordCache()->KeepBlipPositions = true;
}

TAutoFilterInfoRecord* TWorkSheet::AutoFilterInfo(bool create) {
  for (int i = 0; i < FRecords.Count(); ++i) {
    if (FRecords[i] && FRecords[i]->Id == 0x009D) return dynamic_cast<TAutoFilterInfoRecord*>(FRecords[i]);
  }
  if (!create) return nullptr;
  int at = FRecords.Count();
  for (int i = 0; i < FRecords.Count(); ++i) {
    if (FSlots[static_cast<size_t>(i)] == TSlot::Cells || (FRecords[i] && FRecords[i]->Id == 0x0055)) {
      at = i;
      break;
    }
  }
  auto info = std::make_unique<TAutoFilterInfoRecord>(0x009D, TRecordData(2, 0));
  TAutoFilterInfoRecord* r = info.get();
  FRecords.Insert(at, std::move(info));
  FSlots.insert(FSlots.begin() + at, TSlot::Record);
  return r;
}

void TWorkSheet::RemoveAutoFilterRecords() {
  for (int i = FRecords.Count() - 1; i >= 0; --i) {
    const TBaseRecord* r = FRecords[i];
    if (r && (r->Id == 0x009B || r->Id == 0x009D || r->Id == 0x009E)) {
      FRecords.Delete(i);
      FSlots.erase(FSlots.begin() + i);
    }
  }
  FDrawing->RemoveAutoFilter();
}

void TWorkSheet::ArrangeRangeRecords(const std::function<void(TCondFmt&)>& condFmt,
                                     const std::function<bool(TDVRecord&)>& validation) {
  bool dropped = false;
  for (int i = FRecords.Count() - 1; i >= 0; --i) {
    TBaseRecord* r = FRecords[i];
    if (!r) continue;
    if (r->Id == 0x01B0) {
      if (auto* c = dynamic_cast<TCondFmt*>(r)) condFmt(*c);
    } else if (r->Id == 0x01BE) {
      auto* v = dynamic_cast<TDVRecord*>(r);
      if (v && !validation(*v)) {
        FRecords.Delete(i);
        FSlots.erase(FSlots.begin() + i);
        dropped = true;
      }
    }
  }
  if (!dropped) return;
  // The DVAL record counts the validations after it; without any left it goes too.
  int validations = 0;
  for (int i = 0; i < FRecords.Count(); ++i) validations += FRecords[i] && FRecords[i]->Id == 0x01BE;
  for (int i = FRecords.Count() - 1; i >= 0; --i) {
    TBaseRecord* r = FRecords[i];
    if (!r || r->Id != 0x01B2) continue;
    if (validations == 0) {
      FRecords.Delete(i);
      FSlots.erase(FSlots.begin() + i);
    } else if (!r->Continue && r->Data.size() >= 18) {
      r->SetDW(14, static_cast<uint32_t>(validations));
    }
  }
}

void TWorkSheet::AddImage(const std::vector<uint8_t>& data, TXlsImgTypes type, const TImageProperties& props,
                          TWbAnchorType anchor) {
  if (FDrawingKept) RaiseMessage(ErrDrawingKeptAsRead);
  FDrawing->AddImage(data, type, props, anchor, GeoForAdding());
}

std::u16string TWorkSheet::GetComment(int row, int col) const {
  const TNoteRecord* note = FNotes.Find(row, col);
  return note ? note->GetText() : std::u16string();
}

void TWorkSheet::AddNewComment(int row, int col, std::u16string_view text, const TImageProperties& props) {
  if (FDrawingKept) RaiseMessage(ErrDrawingKeptAsRead);
  FNotes.AddNewComment(row, col, text, *FDrawing, props, GeoForAdding());
}

void TWorkSheet::SetComment(int row, int col, std::u16string_view text, const TImageProperties& props) {
  const int i = FNotes.IndexOf(row, col);
  if (i < 0) {
    if (!text.empty()) AddNewComment(row, col, text, props);
  } else if (text.empty()) {
    FNotes.Delete(i, FDrawing.get());
  } else {
    FNotes.Items(i)->SetText(text);
  }
}

bool TWorkSheet::LoadSimpleCell(TBiffStream& stream, TRecordHeader& header, std::vector<uint8_t>& buf) {
  const uint16_t id = header.Id;
  switch (id) {
    case 0x0201:
    case 0x0203:
    case 0x027E:
    case 0x0205:
    case 0x00FD:
    case 0x00BD:
    case 0x00BE:
      break;
    default:
      return false;
  }
  const size_t size = header.Size;
  buf.resize(size);
  if (size) stream.ReadMem(buf.data(), size);
  // The next header; CONTINUE records have no place after these records and are passed over.
  do {
    if (!ReadHeader(stream, header))
      header = {0x000A, 0};
    else if (header.Id == 0x003C && header.Size) {
      std::vector<uint8_t> skip(header.Size);
      stream.ReadMem(skip.data(), header.Size);
    }
  } while (header.Id == 0x003C);
  auto need = [&](bool ok) {
    if (!ok) RaiseMessage(ErrInvalidRecordId, {static_cast<unsigned>(id)});
  };
  const uint8_t* d = buf.data();
  need(size >= 6);
  const int row = rtl::LoadLE<uint16_t>(d);
  const int col = rtl::LoadLE<uint16_t>(d + 2);
  switch (id) {
    case 0x0201:
      FCells->AddPacked(row, TCellRecordList::MakeBlank(col, rtl::LoadLE<uint16_t>(d + 4)));
      break;
    case 0x0203: {
      need(size >= 14);
      double v;
      std::memcpy(&v, d + 6, 8);
      FCells->AddPacked(row, TCellRecordList::MakeNumber(col, rtl::LoadLE<uint16_t>(d + 4), v));
      break;
    }
    case 0x027E:
      need(size >= 10);
      FCells->AddPacked(
          row, TCellRecordList::MakeRK(col, rtl::LoadLE<uint16_t>(d + 4), rtl::LoadLE<uint32_t>(d + 6)));
      break;
    case 0x0205:
      need(size >= 8);
      FCells->AddPacked(row,
                        TCellRecordList::MakeBoolErr(col, rtl::LoadLE<uint16_t>(d + 4), d[6], d[7] != 0));
      break;
    case 0x00FD: {
      need(size >= 10);
      TSST& sst = FGlobals->SST();
      const uint32_t index = rtl::LoadLE<uint32_t>(d + 6);
      if (index >= static_cast<uint32_t>(sst.Count())) {
        // A string past the end of the table: the cell is empty, keeping its format.
        FCells->AddPacked(row, TCellRecordList::MakeBlank(col, rtl::LoadLE<uint16_t>(d + 4)));
        break;
      }
      const int64_t entry = sst.Item(static_cast<int>(index));
      FCells->AddPacked(row, TCellRecordList::MakeText(col, rtl::LoadLE<uint16_t>(d + 4), entry));
      sst.AddRef(entry);
      break;
    }
    case 0x00BD:
      need((size - 6) % 6 == 0);
      for (size_t k = 0; k < (size - 6) / 6; ++k) {
        const uint8_t* e = d + 4 + 6 * k;
        FCells->AddPacked(row, TCellRecordList::MakeRK(col + static_cast<int>(k), rtl::LoadLE<uint16_t>(e),
                                                       rtl::LoadLE<uint32_t>(e + 2)));
      }
      break;
    case 0x00BE:
      need((size - 6) % 2 == 0);
      for (size_t k = 0; k < (size - 6) / 2; ++k) {
        FCells->AddPacked(
            row, TCellRecordList::MakeBlank(col + static_cast<int>(k), rtl::LoadLE<uint16_t>(d + 4 + 2 * k)));
      }
      break;
    default:
      break;
  }
  return true;
}

void TWorkSheet::LoadFromStream(TBiffStream& stream, TRecordHeader& header, std::unique_ptr<TBOFRecord> bof) {
  FBOF = std::move(bof);
  TFormulaRecord* lastFormula = nullptr;
  TShrFmlaRecordList shared;
  bool cellsPlaced = false;
  bool mergedPlaced = false;
  std::vector<uint8_t> buf;
  while (true) {
    if (LoadSimpleCell(stream, header, buf)) continue;
    std::unique_ptr<TBaseRecord> r = ReadRecordById(stream, header);
    switch (r->Id) {
      case 0x000A:
        FEOF.reset(static_cast<TEOFRecord*>(r.release()));
        break;
      case 0x0809: {
        FRecords.Add(std::move(r));
        const int before = FRecords.Count();
        KeepSubstream(stream, header, FRecords);
        FSlots.resize(static_cast<size_t>(FRecords.Count()), TSlot::Record);
        (void)before;
        continue;
      }
      case 0x0200:
        if (!cellsPlaced) {
          FRecords.Add(nullptr);
          FSlots.push_back(TSlot::Cells);
        }
        cellsPlaced = true;
        continue;
      case 0x001B:
      case 0x001A: {
        const TSlot slot = r->Id == 0x001B ? TSlot::HBreaks : TSlot::VBreaks;
        if (!HasSlot(slot)) {
          FRecords.Add(nullptr);
          FSlots.push_back(slot);
        }
        (r->Id == 0x001B ? FHPageBreaks : FVPageBreaks).LoadFromRecord(*r);
        continue;
      }
      case 0x00E5:
        if (FMergedCells.MergedCount() == 0 && !mergedPlaced) {
          FRecords.Add(nullptr);
          FSlots.push_back(TSlot::Merged);
        }
        mergedPlaced = true;
        FMergedCells.LoadFromRecord(*r);
        continue;
      case 0x0208:
        FCells->AddRow(std::unique_ptr<TRowRecord>(static_cast<TRowRecord*>(r.release())));
        continue;
      case 0x007D:
        if (dynamic_cast<TColInfoRecord*>(r.get())) {
          if (!HasSlot(TSlot::ColInfo)) {
            FRecords.Add(nullptr);
            FSlots.push_back(TSlot::ColInfo);
          }
          FColInfo.AddRecord(std::unique_ptr<TColInfoRecord>(static_cast<TColInfoRecord*>(r.release())));
          continue;
        }
        break;
      case 0x00FD:
        if (!static_cast<TLabelSSTRecord*>(r.get())->AttachToSST(&FGlobals->SST())) {
          // A string past the end of the table: the cell is empty, keeping its format.
          r = std::make_unique<TBlankRecord>(0x0201, TRecordData(r->Data.begin(), r->Data.begin() + 6));
        }
        [[fallthrough]];
      case 0x0201:
      case 0x0203:
      case 0x0204:
      case 0x0205:
      case 0x027E:
      case 0x00D6: {
        auto* cell = static_cast<TCellRecord*>(r.release());
        FCells->AddCell(std::unique_ptr<TCellRecord>(cell), cell->Row());
        continue;
      }
      case 0x0006: {
        auto* cell = static_cast<TFormulaRecord*>(r.release());
        lastFormula = cell;
        FCells->AddCell(std::unique_ptr<TCellRecord>(cell), cell->Row());
        continue;
      }
      case 0x00BD:
      case 0x00BE:
        FCells->AddMultipleCells(static_cast<TMultipleValueRecord&>(*r));
        continue;
      case 0x04BC:
        if (lastFormula) {
          auto s = std::unique_ptr<TShrFmlaRecord>(static_cast<TShrFmlaRecord*>(r.release()));
          s->Key = (static_cast<uint32_t>(lastFormula->Column()) << 16) | lastFormula->Row();
          shared.Add(std::move(s));
        }
        continue;
      case 0x0207:
        if (lastFormula)
          lastFormula->SetFormulaValue(TXlsVariant::FromText(static_cast<TStringRecord&>(*r).Value()));
        continue;
      case 0x00EC:
        LoadDrawing(stream, header, std::move(r));
        continue;
      case 0x01B0: {
        // The CF records the CONDFMT announces belong to it; a CONDFMT whose ranges cannot be read is
        // kept as it came.
        std::unique_ptr<TCondFmt> condFmt;
        try {
          condFmt = std::make_unique<TCondFmt>(*r);
        } catch (const EExcelException&) {
          FRecords.Add(std::move(r));
          FSlots.push_back(TSlot::Record);
          continue;
        }
        while (header.Id == 0x01B1 && condFmt->CFCount() < condFmt->AnnouncedCount()) {
          std::unique_ptr<TBaseRecord> cf = ReadRecordById(stream, header);  // the reader's class for CF
          condFmt->AddCF(std::unique_ptr<TCFRecord>(static_cast<TCFRecord*>(cf.release())));
        }
        FRecords.Add(std::move(condFmt));
        FSlots.push_back(TSlot::Record);
        continue;
      }
      case 0x001C:
        if (!FDrawingKept && r->Data.size() >= 8 && !r->Continue) {
          if (!HasSlot(TSlot::Notes)) {
            FRecords.Add(nullptr);
            FSlots.push_back(TSlot::Notes);
          }
          FNotes.Add(std::make_unique<TNoteRecord>(r->Id, std::move(r->Data)));
          continue;
        }
        FRecords.Add(std::move(r));
        FSlots.push_back(TSlot::Record);
        continue;
      default:
        if (r->TotalSize() == 0 && dynamic_cast<TIgnoreRecord*>(r.get())) continue;
        FRecords.Add(std::move(r));
        FSlots.push_back(TSlot::Record);
        continue;
    }
    break;
  }
  if (!cellsPlaced) {
    FRecords.Add(nullptr);
    FSlots.push_back(TSlot::Cells);
  }
  FCells->FixRows();
  FCells->CellList().FixFormulas(shared);
  FNotes.FixDwgIds(*FDrawing);
  FDrawing->SaveObjectCoords(Geo());
}

void TWorkSheet::SaveToStream(TBiffStream& stream) {
  RowColSettings().FixGuts();
  Save(stream, nullptr);
}

void TWorkSheet::SaveRangeToStream(TBiffStream& stream, const TXlsCellRange& range) { Save(stream, &range); }

namespace {

// Records that belong to a sheet's drawing (or hang on its objects) when they are kept as read.
bool IsDrawingRecord(uint16_t id) {
  switch (id) {
    case 0x00EC:  // MSODRAWING
    case 0x00ED:  // MSODRAWINGSELECTION
    case 0x005D:  // OBJ
    case 0x01B6:  // TXO
    case 0x007F:  // IMDATA
    case 0x001C:  // NOTE
      return true;
    default:
      return false;
  }
}

// Whether the hyperlink's cells meet the range; a link whose cells cannot be read does not.
bool LinkMeets(const TBaseRecord& link, const TXlsCellRange& range) {
  TXlsCellRange r;
  try {
    r = HyperLinkRange(link);
  } catch (const EExcelException&) {
    return false;
  }
  return r.Top <= range.Bottom && r.Bottom >= range.Top && r.Left <= range.Right && r.Right >= range.Left;
}

}  // namespace

void TWorkSheet::Save(TBiffStream& stream, const TXlsCellRange* range) {
  if (!FBOF || !FEOF) RaiseMessage(ErrSectionNotLoaded);
  FBOF->SaveToStream(stream);
  // The records before WINDOW2 come first, the containers next, then WINDOW2 and the records after it,
  // the merged cells and conditional formats, the hyperlinks and the code name. Records kept between the
  // cells and WINDOW2 (a drawing kept as its records, with its notes and charts) stay together after the
  // drawing.
  // A range leaves out the drawing, and with it the notes, the charts and every record kept for its
  // objects: none of them can stand without the drawing.
  const int count = FRecords.Count();
  int window2 = count, cells = count;
  for (int i = 0; i < count; ++i) {
    if (window2 == count && FRecords[i] && FRecords[i]->Id == 0x023E) window2 = i;
    if (cells == count && FSlots[static_cast<size_t>(i)] == TSlot::Cells) cells = i;
  }
  auto isLate = [](const TBaseRecord* r) { return r->Id == 0x01B0 || r->Id == 0x01B8 || r->Id == 0x01BA; };
  auto saveRecords = [&](int from, int to) {
    int depth = 0;         // inside an embedded chart's substream
    bool dropped = false;  // the last record was left out (its loose CONTINUE records go with it)
    for (int i = from; i < to; ++i) {
      TBaseRecord* r = FRecords[i];
      if (FSlots[static_cast<size_t>(i)] != TSlot::Record || isLate(r)) continue;
      if (range) {
        if (r->Id == 0x0809) ++depth;
        const bool drop = depth > 0 || IsDrawingRecord(r->Id) || (dropped && r->Id == 0x003C);
        if (r->Id == 0x000A && depth > 0) --depth;
        dropped = drop;
        if (drop) continue;
      }
      r->SaveToStream(stream);
    }
  };
  saveRecords(0, std::min(window2, cells));
  if (range) {
    FHPageBreaks.SaveRangeToStream(stream, *range);
    FVPageBreaks.SaveRangeToStream(stream, *range);
    FColInfo.SaveRangeToStream(stream, *range);
    FCells->SaveRangeToStream(stream, *range);
  } else {
    FHPageBreaks.SaveToStream(stream);
    FVPageBreaks.SaveToStream(stream);
    FColInfo.SaveToStream(stream);
    FCells->SaveToStream(stream);
    FDrawing->SaveToStream(stream);
    FNotes.SaveToStream(stream);
  }
  if (cells < window2) saveRecords(cells + 1, window2);
  saveRecords(window2, count);
  if (range)
    FMergedCells.SaveRangeToStream(stream, *range);
  else
    FMergedCells.SaveToStream(stream);
  for (uint16_t id : {uint16_t{0x01B0}, uint16_t{0x01B8}, uint16_t{0x01BA}}) {
    for (int i = 0; i < count; ++i) {
      TBaseRecord* r = FRecords[i];
      if (!r || r->Id != id) continue;
      if (!range) {
        r->SaveToStream(stream);
      } else if (id == 0x01B0) {
        if (auto* condFmt = dynamic_cast<TCondFmt*>(r)) condFmt->SaveRangeToStream(stream, *range);
        // A CONDFMT kept as read (its ranges could not be read) cannot be cut to the range.
      } else if (id != 0x01B8 || LinkMeets(*r, *range)) {
        r->SaveToStream(stream);
      }
    }
  }
  FEOF->SaveToStream(stream);
}

int TWorkSheet::LinkRecordIndex(int index) const {
  int n = 0;
  for (int i = 0; i < FRecords.Count(); ++i) {
    if (FRecords[i] && FRecords[i]->Id == 0x01B8 && n++ == index) return i;
  }
  RaiseMessage(ErrIndexOutOfBounds, {index, u"HyperLink", 0, n - 1});
}

int TWorkSheet::HyperLinkCount() const {
  int n = 0;
  for (int i = 0; i < FRecords.Count(); ++i) n += FRecords[i] && FRecords[i]->Id == 0x01B8;
  return n;
}

THyperLink TWorkSheet::GetHyperLink(int index) const {
  const TBaseRecord* r = FRecords[LinkRecordIndex(index)];
  const auto* kept = dynamic_cast<const TKeptLinkRecord*>(r);
  return ReadHyperLink(*r, kept ? kept->Tip() : nullptr);
}

TXlsCellRange TWorkSheet::GetHyperLinkCellRange(int index) const {
  return HyperLinkRange(*FRecords[LinkRecordIndex(index)]);
}

void TWorkSheet::AddHyperLink(const TXlsCellRange& range, const THyperLink& link) {
  if (range.Top < 0 || range.Bottom > 65535 || range.Top > range.Bottom)
    RaiseMessage(ErrInvalidRow, {range.Top});
  if (range.Left < 0 || range.Right > 255 || range.Left > range.Right)
    RaiseMessage(ErrInvalidCol, {range.Left});
  FRecords.Add(CreateHyperLinkRecord(range, link));
  FSlots.push_back(TSlot::Record);
}

void TWorkSheet::SetHyperLink(int index, const TXlsCellRange& range, const THyperLink& link) {
  if (range.Top < 0 || range.Bottom > 65535 || range.Top > range.Bottom)
    RaiseMessage(ErrInvalidRow, {range.Top});
  if (range.Left < 0 || range.Right > 255 || range.Left > range.Right)
    RaiseMessage(ErrInvalidCol, {range.Left});
  FRecords.SetItems(LinkRecordIndex(index), CreateHyperLinkRecord(range, link));
}

void TWorkSheet::DeleteHyperLink(int index) {
  const int at = LinkRecordIndex(index);
  FRecords.Delete(at);
  FSlots.erase(FSlots.begin() + at);
}

void TWorkSheet::ArrangeHyperLinks(int rowPos, int rowCount, int colPos, int colCount) {
  for (int i = FRecords.Count() - 1; i >= 0; --i) {
    if (!FRecords[i] || FRecords[i]->Id != 0x01B8) continue;
    if (!ArrangeHyperLink(*FRecords[i], rowPos, rowCount, colPos, colCount)) {
      FRecords.Delete(i);
      FSlots.erase(FSlots.begin() + i);
    }
  }
}

bool TWorkSheet::HasSlot(TSlot slot) const {
  return std::find(FSlots.begin(), FSlots.end(), slot) != FSlots.end();
}

std::unique_ptr<TWorkSheet> TWorkSheet::CopyTo() const {
  auto copy = std::make_unique<TWorkSheet>(FGlobals);
  copy->FBOF.reset(static_cast<TBOFRecord*>(FBOF->CopyTo().release()));
  copy->FEOF.reset(static_cast<TEOFRecord*>(FEOF->CopyTo().release()));
  for (int i = 0; i < FRecords.Count(); ++i) {
    // A copy keeps no code name of its own: two sheets may not share one.
    if (FRecords[i] && FRecords[i]->Id == 0x01BA) continue;
    copy->FRecords.Add(FRecords[i] ? FRecords[i]->CopyTo() : nullptr);
    copy->FSlots.push_back(FSlots[static_cast<size_t>(i)]);
  }
  copy->FMergedCells = FMergedCells;
  copy->FColInfo.CopyFrom(FColInfo);
  copy->FHPageBreaks = FHPageBreaks;
  copy->FVPageBreaks = FVPageBreaks;
  copy->FCells->RowList().CopyFrom(&FCells->RowList());
  copy->FCells->CellList().CopyFrom(FCells->CellList());
  copy->FDrawingKept = FDrawingKept;
  copy->FDrawing->CopyFrom(*FDrawing, copy->Geo());
  copy->FNotes.CopyFrom(FNotes);
  copy->FNotes.FixDwgIds(*copy->FDrawing);
  if (TWindow2Record* w = copy->Window2()) w->SetSelected(false);
  return copy;
}

void TWorkSheet::Rebind(TWorkbookGlobals* globals) {
  if (globals == FGlobals) return;
  auto cells = std::make_unique<TCells>(&globals->SST(), &FColInfo);
  cells->CellList().SetGlobals(globals);
  FCells = std::move(cells);
  // Shapes belong to their workbook's drawing group; they are not carried over either.
  FNotes.Clear();
  FDrawing = std::make_unique<TDrawing>(&globals->DrawingGroup());
  for (int i = FRecords.Count() - 1; i >= 0; --i) {
    if (FSlots[static_cast<size_t>(i)] == TSlot::Drawing || FSlots[static_cast<size_t>(i)] == TSlot::Notes) {
      FRecords.Delete(i);
      FSlots.erase(FSlots.begin() + i);
    }
  }
  FGlobals = globals;
}

TRowColSettings TWorkSheet::RowColSettings() {
  // The caller may change sizes with it.
  FGeometryKept = false;
  return ReadRowColSettings();
}

TRowColSettings TWorkSheet::ReadRowColSettings() {
  TRowColSettings settings(FCells.get(), &FColInfo, &FRecords);
  settings.LoadDefaults(dynamic_cast<TDefRowHeightRecord*>(FindRecord(0x0225)),
                        dynamic_cast<TStandardWidthRecord*>(FindRecord(0x0099)),
                        dynamic_cast<TDefColWidthRecord*>(FindRecord(0x0055)));
  return settings;
}

void TWorkSheet::EnsureGuts() {
  if (dynamic_cast<TGutsRecord*>(FindRecord(0x0080))) return;
  InsertRecordBefore(std::make_unique<TGutsRecord>(0x0080, TRecordData(8, 0)), {0x0225, 0x0081, 0x0055});
}

TBaseRecord* TWorkSheet::FindRecord(uint16_t id) const {
  for (int i = 0; i < FRecords.Count(); ++i) {
    if (FRecords[i] && FSlots[static_cast<size_t>(i)] == TSlot::Record && FRecords[i]->Id == id)
      return FRecords[i];
  }
  return nullptr;
}

TBaseRecord* TWorkSheet::InsertRecordBefore(std::unique_ptr<TBaseRecord> record,
                                            std::initializer_list<uint16_t> beforeIds) {
  int at = -1;
  for (int i = 0; i < FRecords.Count() && at < 0; ++i) {
    const TSlot slot = FSlots[static_cast<size_t>(i)];
    if (slot == TSlot::Cells || slot == TSlot::ColInfo) {
      // Records that belong before the cells never go after them.
      for (uint16_t id : beforeIds) {
        if (id == 0x0200 || id == 0x007D) at = i;
      }
      continue;
    }
    if (slot != TSlot::Record || !FRecords[i]) continue;
    for (uint16_t id : beforeIds) {
      if (FRecords[i]->Id == id) at = i;
    }
  }
  if (at < 0) at = FRecords.Count();
  TBaseRecord* ref = record.get();
  FRecords.Insert(at, std::move(record));
  FSlots.insert(FSlots.begin() + at, TSlot::Record);
  return ref;
}

void TWorkSheet::DeleteRecords(uint16_t id) {
  for (int i = FRecords.Count() - 1; i >= 0; --i) {
    if (FSlots[static_cast<size_t>(i)] == TSlot::Record && FRecords[i] && FRecords[i]->Id == id) {
      FRecords.Delete(i);
      FSlots.erase(FSlots.begin() + i);
    }
  }
}

TWindow2Record* TWorkSheet::Window2() const {
  for (int i = 0; i < FRecords.Count(); ++i) {
    if (FRecords[i] && FRecords[i]->Id == 0x023E) return dynamic_cast<TWindow2Record*>(FRecords[i]);
  }
  return nullptr;
}

void TWorkSheet::ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount,
                                          const TSheetInfo& info) {
  FCells->CellList().ArrangeInsertRowsAndCols(rowPos, rowCount, colPos, colCount, info);
  FDrawing->ArrangeInsertRowsAndCols(rowPos, rowCount, colPos, colCount, info, Geo());
}

void TWorkSheet::DeleteRowsAndCols(int aRow, int aRowCount, int aCol, int aColCount, const TSheetInfo& info) {
  if (aRowCount > 0) {
    FCells->DeleteRows(aRow, aRowCount, info);
    FDrawing->DeleteRows(aRow, aRowCount, info, Geo());
    FNotes.DeleteRowsAndCols(aRow, aRowCount, 0, 0, FDrawing.get(), Geo());
    FMergedCells.DeleteRowsOrCols(aRow, aRowCount, false);
    ArrangeRangeRecords([&](TCondFmt& c) { c.DeleteRowsOrCols(aRow, aRowCount, info, false); },
                        [&](TDVRecord& v) { return v.DeleteRowsOrCols(aRow, aRowCount, info, false); });
    FHPageBreaks.DeleteRows(aRow, aRowCount);
    ArrangeHyperLinks(aRow, -aRowCount, 0x10000, 0);
  }
  if (aColCount > 0) {
    FCells->DeleteCols(aCol, aColCount, info);
    FDrawing->DeleteCols(aCol, aColCount, info, Geo());
    FNotes.DeleteRowsAndCols(0, 0, aCol, aColCount, FDrawing.get(), Geo());
    FMergedCells.DeleteRowsOrCols(aCol, aColCount, true);
    ArrangeRangeRecords([&](TCondFmt& c) { c.DeleteRowsOrCols(aCol, aColCount, info, true); },
                        [&](TDVRecord& v) { return v.DeleteRowsOrCols(aCol, aColCount, info, true); });
    FVPageBreaks.DeleteRows(aCol, aColCount);
    ArrangeHyperLinks(0x10000, 0, aCol, -aColCount);
  }
}

void TWorkSheet::InsertAndCopyRowsAndCols(int firstRow, int lastRow, int destRow, int rowCount, int firstCol,
                                          int lastCol, int destCol, int colCount, const TSheetInfo& info,
                                          bool onlyFormulas) {
  if (rowCount > 0) {
    FHPageBreaks.InsertRows(destRow, (lastRow - firstRow + 1) * rowCount);
    ArrangeHyperLinks(destRow, (lastRow - firstRow + 1) * rowCount, 0x10000, 0);
    FCells->InsertAndCopyRows(firstRow, lastRow, destRow, rowCount, info, onlyFormulas);
    FMergedCells.InsertAndCopyRowsOrCols(firstRow, lastRow, destRow, rowCount, false);
    ArrangeRangeRecords(
        [&](TCondFmt& c) { c.InsertAndCopyRowsOrCols(firstRow, lastRow, destRow, rowCount, info, false); },
        [&](TDVRecord& v) {
          return v.InsertAndCopyRowsOrCols(firstRow, lastRow, destRow, rowCount, info, false);
        });
  }
  if (colCount > 0) {
    FVPageBreaks.InsertRows(destCol, (lastCol - firstCol + 1) * colCount);
    ArrangeHyperLinks(0x10000, 0, destCol, (lastCol - firstCol + 1) * colCount);
    FCells->InsertAndCopyCols(firstCol, lastCol, destCol, colCount, info, onlyFormulas);
    FMergedCells.InsertAndCopyRowsOrCols(firstCol, lastCol, destCol, colCount, true);
    ArrangeRangeRecords(
        [&](TCondFmt& c) { c.InsertAndCopyRowsOrCols(firstCol, lastCol, destCol, colCount, info, true); },
        [&](TDVRecord& v) {
          return v.InsertAndCopyRowsOrCols(firstCol, lastCol, destCol, colCount, info, true);
        });
  }
  // Notes move and copy with their cells; the drawing copies the shapes that go with the cells.
  const int rows = rowCount > 0 ? (lastRow - firstRow + 1) * rowCount : 0;
  const int cols = colCount > 0 ? (lastCol - firstCol + 1) * colCount : 0;
  if (rows > 0 || cols > 0) {
    FNotes.InsertRowsAndCols(destRow, rows, destCol, cols, Geo());
    const int fr = firstRow >= destRow ? firstRow + rows : firstRow;
    const int lr = firstRow >= destRow ? lastRow + rows : lastRow;
    const int fc = firstCol >= destCol ? firstCol + cols : firstCol;
    const int lc = firstCol >= destCol ? lastCol + cols : lastCol;
    FNotes.CopyRowsAndCols(fr, lr, destRow, rowCount, fc, lc, destCol, colCount, FDrawing.get(), Geo());
    // The notes' boxes moved already: the drawing must not move them again.
    FDrawing->InsertAndCopyRowsAndCols(firstRow, lastRow, destRow, rowCount > 0 ? rowCount : 0, firstCol,
                                       lastCol, destCol, colCount > 0 ? colCount : 0, info, Geo());
  }
}

// ---------------------------------------------------------------- workbook

TWorkbook::TWorkbook() = default;
TWorkbook::~TWorkbook() {
  // Cells drop their references into the shared strings before the globals go.
  FSheets.clear();
}

void TWorkbook::NewFile() {
  const auto t = NewWorkbookTemplate();
  LoadFromBytes(std::vector<uint8_t>(t.begin(), t.end()));
}

void TWorkbook::LoadFromFile(const std::string& path) {
  LoadFromBytes(rtl::ReadFileBytes(path), rtl::Utf8ToUtf16(path));
}

void TWorkbook::LoadFromBytes(std::vector<uint8_t> fileBytes, const std::u16string& fileName) {
  std::vector<uint8_t> stream;
  TMemoryStream container;
  std::u16string streamName(WorkbookStrS);
  {
    TReadOnlyMemoryStream in(fileBytes.data(), fileBytes.size());
    TOle2File ole(&in, fileName);
    // Some writers put a BIFF8 workbook into a stream of the older name ("Book", "BOOK"); its first
    // record tells whether the engine reads it.
    if (!ole.FindDir(streamName) && ole.FindDir(u"Book")) streamName = u"Book";
    ole.SelectStream(streamName);
    const uint64_t length = ole.Length();
    if (length > fileBytes.size() + 4096) RaiseMessage(ErrWrongExcelRecords);
    stream.resize(static_cast<size_t>(length));
    if (!stream.empty()) ole.ReadMem(stream.data(), static_cast<uint32_t>(stream.size()));
    // The container is kept without the workbook stream, which a save writes anew.
    ole.PrepareForWrite(&container, streamName);
    ole.FinishWrite();
  }
  FStreamName = streamName;
  FSheets.clear();
  FGlobals.reset();
  fileBytes.clear();
  fileBytes.shrink_to_fit();
  FContainer = container.TakeBytes();
  LoadWorkbookStream(std::move(stream));
}

void TWorkbook::LoadFromWorkbookStream(std::vector<uint8_t> stream) {
  NewFile();
  LoadWorkbookStream(std::move(stream));
}

void TWorkbook::LoadWorkbookStream(std::vector<uint8_t> bytes) {
  TMemoryBiffStream stream(std::move(bytes));
  TRecordHeader header;
  if (!ReadHeader(stream, header) || header.Id != 0x0809) RaiseMessage(ErrWrongExcelRecords);
  std::unique_ptr<TBaseRecord> bof = ReadRecordById(stream, header);
  auto globals = std::make_unique<TWorkbookGlobals>();
  globals->LoadFromStream(stream, header,
                          std::unique_ptr<TBOFRecord>(static_cast<TBOFRecord*>(bof.release())));
  std::vector<std::unique_ptr<TSheet>> sheets;
  const size_t size = stream.Bytes().size();
  for (int i = 0; i < globals->SheetCount(); ++i) {
    const uint32_t offset = globals->BoundSheets().Sheet(i)->Offset();
    if (offset >= size) RaiseMessage(ErrWrongExcelRecords);
    stream.Seek(offset);
    if (!ReadHeader(stream, header) || header.Id != 0x0809) RaiseMessage(ErrWrongExcelRecords);
    auto sheetBof =
        std::unique_ptr<TBOFRecord>(static_cast<TBOFRecord*>(ReadRecordById(stream, header).release()));
    if (sheetBof->BOFType() == 0x0010) {
      auto ws = std::make_unique<TWorkSheet>(globals.get());
      ws->LoadFromStream(stream, header, std::move(sheetBof));
      sheets.push_back(std::move(ws));
    } else {
      auto other = std::make_unique<TOtherSheet>();
      other->LoadFromStream(stream, header, std::move(sheetBof));
      sheets.push_back(std::move(other));
    }
  }
  // The sheets' drawings go before the drawing group they take their ids from.
  FSheets.clear();
  FGlobals = std::move(globals);
  FSheets = std::move(sheets);
}

std::vector<uint8_t> TWorkbook::SaveWorkbookStream() {
  if (!FGlobals) RaiseMessage(ErrNoOpenFile);
  if (FGlobals->BoundSheets().Count() != static_cast<int>(FSheets.size())) RaiseMessage(ErrWrongExcelRecords);
  FixVisibility();
  FixCodeNames();
  TMemoryBiffStream out;
  // Room for what the cells and the drawings will take, so the buffer is seldom copied while it grows.
  size_t cells = 0, drawings = static_cast<size_t>(FGlobals->DrawingGroup().TotalSize());
  for (auto& s : FSheets) {
    if (auto* ws = dynamic_cast<TWorkSheet*>(s.get())) {
      TCellList& list = ws->CellList();
      for (int r = 0; r < list.Count(); ++r)
        cells += list.Row(r) ? static_cast<size_t>(list.Row(r)->Count()) : 0;
      drawings += static_cast<size_t>(ws->Drawing().TotalSize());
    }
  }
  out.Reserve(std::min<size_t>(cells * 14 + drawings + (1u << 20), size_t{1} << 30));
  std::vector<int64_t> offsetPositions;
  FGlobals->SaveToStream(out, offsetPositions);
  std::vector<int64_t> starts;
  for (auto& s : FSheets) {
    starts.push_back(out.CurrentStreamPos());
    s->SaveToStream(out);
  }
  std::vector<uint8_t>& bytes = out.MutableBytes();
  for (size_t i = 0; i < offsetPositions.size() && i < starts.size(); ++i) {
    rtl::StoreLE<uint32_t>(&bytes[static_cast<size_t>(offsetPositions[i])], static_cast<uint32_t>(starts[i]));
  }
  return std::move(bytes);
}

void TWorkbook::SaveRangeToStream(TMemoryBiffStream& out, int sheet, const TXlsCellRange& range) {
  if (!FGlobals) RaiseMessage(ErrNoOpenFile);
  const int sheets = static_cast<int>(FSheets.size());
  if (sheet < 0 || sheet >= sheets) RaiseMessage(ErrInvalidSheetNo, {sheet, 0, sheets - 1});
  if (range.Top < 0 || range.Bottom > 65535 || range.Top > range.Bottom)
    RaiseMessage(ErrInvalidRow, {range.Top});
  if (range.Left < 0 || range.Right > 255 || range.Left > range.Right)
    RaiseMessage(ErrInvalidCol, {range.Left});
  if (FGlobals->BoundSheets().Count() != sheets) RaiseMessage(ErrWrongExcelRecords);
  // The saved file holds this sheet alone: it has to be visible, and it is the active, selected one
  // there. The workbook itself keeps its settings.
  if (FGlobals->BoundSheets().GetSheetVisible(sheet) != 0) RaiseMessage(ErrNoSheetVisible);
  FixCodeNames();
  TWindow1Record* w1 = FGlobals->Window1();
  auto* ws = dynamic_cast<TWorkSheet*>(FSheets[static_cast<size_t>(sheet)].get());
  TWindow2Record* w2 = ws ? ws->Window2() : nullptr;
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
      if (w1->DataSize() >= 16) w1->SetW(14, 1);
    }
    if (w2) w2->SetSelected(true);
    const int64_t start = out.CurrentStreamPos();
    int64_t offsetPosition = 0;
    FGlobals->SaveRangeToStream(out, sheet, offsetPosition);
    const int64_t sheetStart = out.CurrentStreamPos();
    if (ws)
      ws->SaveRangeToStream(out, range);
    else
      FSheets[static_cast<size_t>(sheet)]->SaveToStream(out);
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
  for (int i = 0; i < FRecords.Count(); ++i) {
    if (FRecords[i] && FRecords[i]->Id == 0x003D) return dynamic_cast<TWindow1Record*>(FRecords[i]);
  }
  return nullptr;
}

TBaseRecord* TWorkbookGlobals::FindRecord(uint16_t id) const {
  for (int i = 0; i < FRecords.Count(); ++i) {
    if (FRecords[i] && FRecords[i]->Id == id) return FRecords[i];
  }
  return nullptr;
}

void TWorkbookGlobals::AddRecord(std::unique_ptr<TBaseRecord> record) {
  FRecords.Add(std::move(record));
  FSlots.push_back(TSlot::Record);
}

std::u16string TWorkSheet::CodeName() const {
  for (int i = 0; i < FRecords.Count(); ++i) {
    if (auto* c = dynamic_cast<TCodeNameRecord*>(FRecords[i])) return c->SheetName();
  }
  return {};
}

void TWorkSheet::SetCodeName(std::u16string_view name) {
  for (int i = 0; i < FRecords.Count(); ++i) {
    if (auto* c = dynamic_cast<TCodeNameRecord*>(FRecords[i])) {
      c->SetSheetName(name);
      return;
    }
  }
  FRecords.Add(TCodeNameRecord::CreateNew(name));
  FSlots.push_back(TSlot::Record);
}

namespace {
// A code name must be an identifier: a letter, then letters, digits and "_", at most 31 characters.
std::u16string IdentifierBase(std::u16string_view sheetName, std::u16string& digits) {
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
  if (!FGlobals->FindRecord(0x00D3)) return;  // no macros: code names stay as they are
  std::vector<std::u16string> used;
  if (auto* c = dynamic_cast<TCodeNameRecord*>(FGlobals->FindRecord(0x01BA)))
    used.push_back(XlsUpperCase(c->SheetName()));
  for (auto& s : FSheets) {
    if (auto* ws = dynamic_cast<TWorkSheet*>(s.get()); ws && !ws->CodeName().empty()) {
      used.push_back(XlsUpperCase(ws->CodeName()));
    }
  }
  auto isUsed = [&](const std::u16string& n) {
    return std::find(used.begin(), used.end(), XlsUpperCase(n)) != used.end();
  };
  for (size_t i = 0; i < FSheets.size(); ++i) {
    auto* ws = dynamic_cast<TWorkSheet*>(FSheets[i].get());
    if (!ws || !ws->CodeName().empty()) continue;
    std::u16string digits;
    const std::u16string base = IdentifierBase(FGlobals->SheetNameByIndex(static_cast<int>(i)), digits);
    long long number = 0;
    for (char16_t d : digits.substr(0, 9)) number = number * 10 + (d - u'0');
    std::u16string name = base + digits;
    while (name.size() > 31 || isUsed(name)) {
      ++number;
      const std::string n = std::to_string(number);
      const std::u16string suffix(n.begin(), n.end());
      name = base.substr(0, 31 - std::min<size_t>(suffix.size(), 31)) + suffix;
    }
    ws->SetCodeName(name);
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
  for (size_t i = 0; i < FSheets.size(); ++i) {
    if (auto* ws = dynamic_cast<TWorkSheet*>(FSheets[i].get())) {
      if (TWindow2Record* w2 = ws->Window2()) w2->SetSelected(static_cast<int>(i) == sheet);
    }
  }
  if (TWindow1Record* w = FGlobals->Window1()) {
    w->SetActiveSheet(sheet);
    w->SetFirstSheetVisible(0);
    if (w->DataSize() >= 16) w->SetW(14, 1);  // one selected tab
  }
}

void TWorkbook::SetSheetName(int sheet, std::u16string_view name) {
  CheckSheetNumber(sheet);
  const bool badChar = name.find_first_of(u"[]:*?/\\") != std::u16string_view::npos;
  if (name.empty() || name.size() > 31 || badChar || name.front() == u'\'' || name.back() == u'\'') {
    RaiseMessage(ErrInvalidSheetName, {std::u16string(name)});
  }
  int existing;
  if (FGlobals->FindSheet(name, existing) && existing != sheet) {
    RaiseMessage(ErrDuplicatedSheetName, {std::u16string(name)});
  }
  FGlobals->BoundSheets().SetSheetName(sheet, name);
}

bool TWorkbookGlobals::IsValidRangeName(std::u16string_view name, int32_t& optionFlags) {
  if (name.empty() || name.size() > 254) return false;
  if (name == u"R" || name == u"r") return false;
  if (name.size() == 1 && name[0] <= 13) {
    optionFlags |= 0x20;
    return true;
  }
  for (char16_t c : name) {
    const bool bad = c <= 0x2F || (c >= 0x3A && c <= 0x3E) || c == 0x40 || c == 0x5B || c == 0x5D ||
                     c == 0x7B || c == 0x7D || c == 0x7E || (c >= 0x7F && c <= 0xBF && c != 0xB5);
    if (bad) return false;
  }
  if (name[0] < u'A') return false;
  auto asciiLetter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  if (!asciiLetter(name[0])) return true;
  // One or two letters followed only by digits read as a cell.
  size_t letters = 0;
  while (letters < name.size() && asciiLetter(name[letters])) ++letters;
  if (letters > 2 || letters == name.size()) return true;
  for (size_t i = letters; i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return true;
  }
  return false;
}

void TWorkbookGlobals::CheckInternalNames(int32_t optionFlags) {
  if (optionFlags & 0x20) DeleteCountry();
}

void TWorkbookGlobals::DeleteCountry() {
  for (int i = FRecords.Count() - 1; i >= 0; --i) {
    if (FSlots[static_cast<size_t>(i)] == TSlot::Record && FRecords[i] && FRecords[i]->Id == 0x008C) {
      FRecords.Delete(i);
      FSlots.erase(FSlots.begin() + i);
      return;
    }
  }
}

void TWorkbookGlobals::AddName(std::unique_ptr<TNameRecord> name) {
  for (int i = FNames.Count() - 1; i >= 0; --i) {
    TNameRecord* n = FNames.Name(i);
    if (n && n->Name() == name->Name() && n->GetW(8) == name->GetW(8)) FNames.Delete(i);
  }
  if (std::find(FSlots.begin(), FSlots.end(), TSlot::Names) == FSlots.end()) {
    // Names go after the sheet list and the references, before the drawings and the strings.
    size_t at = FSlots.size();
    for (size_t i = 0; i < FSlots.size(); ++i) {
      const bool late =
          FSlots[i] == TSlot::SST || FSlots[i] == TSlot::DrawingGroup ||
          (FSlots[i] == TSlot::Record && FRecords[static_cast<int>(i)] &&
           (FRecords[static_cast<int>(i)]->Id == 0x00FF || FRecords[static_cast<int>(i)]->Id == 0x0863));
      if (late) {
        at = i;
        break;
      }
    }
    FRecords.Insert(static_cast<int>(at), nullptr);
    FSlots.insert(FSlots.begin() + static_cast<std::ptrdiff_t>(at), TSlot::Names);
  }
  FNames.Add(std::move(name));
}

void TWorkbook::SetAutoFilter(int sheet, int row, int col1, int col2) {
  CheckSheetNumber(sheet);
  TWorkSheet* ws = WorkSheet(sheet);
  if (!ws) RaiseMessage(ErrInvalidSheetNo, {sheet, 0, SheetCount() - 1});
  if (col2 < col1) {
    ws->RemoveAutoFilterRecords();
    return;
  }
  if (row < 0 || row > 65535) RaiseMessage(ErrInvalidRow, {row});
  if (col1 < 0 || col2 > 255) RaiseMessage(ErrInvalidCol, {col1 < 0 ? col1 : col2});
  ws->AutoFilterInfo(true)->SetDropDownCount(static_cast<uint32_t>(col2 - col1 + 1));
  ws->RemoveAutoFilterButtons();
  ws->AddAutoFilterButtons(row, col1, col2);
  const std::string r = std::to_string(row + 1);
  const std::u16string rows(r.begin(), r.end());
  TXlsNamedRange range;
  range.Name = u"\x000D";
  range.OptionFlags = 0x21;
  range.NameSheetIndex = sheet + 1;
  range.RangeFormula = u"=$" + ColumnNumberToLetters(col1 + 1) + u"$" + rows + u":$" +
                       ColumnNumberToLetters(col2 + 1) + u"$" + rows;
  FGlobals->AddName(CreateNameRecord(range, FGlobals->SheetNameByIndex(sheet), &ws->CellList()));
}

TSheetInfo TWorkbook::SheetInfoFor(int insSheet, int formulaSheet) {
  TSheetInfo info;
  info.InsSheet = insSheet;
  info.FormulaSheet = formulaSheet;
  TWorkbookGlobals* g = FGlobals.get();
  info.GetSheet = [g](uint16_t ext) { return static_cast<int32_t>(g->SheetOfExtern(ext)); };
  info.SetSheet = [g](uint16_t sheet) { return static_cast<int32_t>(g->AddExternSheet(sheet, sheet)); };
  info.Names = &g->Names();
  return info;
}

void TWorkbook::DeleteRowsAndCols(int sheet, int aRow, int aRowCount, int aCol, int aColCount) {
  CheckSheetNumber(sheet);
  if (aRow < 0 || aCol < 0 || aRowCount < 0 || aColCount < 0) RaiseMessage(ErrInvalidInsertAndCopyRowsArgs);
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
  FGlobals->Names().ArrangeInsertRowsAndCols(aRow, -aRowCount, aCol, -aColCount, SheetInfoFor(sheet, -1));
}

void TWorkbook::InsertAndCopyRowsAndCols(int sheet, int firstRow, int lastRow, int destRow, int rowCount,
                                         int firstCol, int lastCol, int destCol, int colCount,
                                         bool onlyFormulas) {
  const int rows = (lastRow - firstRow + 1) * rowCount;
  const int cols = (lastCol - firstCol + 1) * colCount;
  if (rowCount > 0 && (lastRow < firstRow || firstRow < 0 || lastRow > 65535 ||
                       (destRow > firstRow && destRow <= lastRow) || destRow + rows > 65535 || destRow < 0)) {
    RaiseMessage(ErrInvalidInsertAndCopyRowsArgs);
  }
  if (colCount > 0 && (lastCol < firstCol || firstCol < 0 || lastCol >= 256 ||
                       (destCol > firstCol && destCol <= lastCol) || destCol + cols >= 256 || destCol < 0)) {
    RaiseMessage(ErrInvalidInsertAndCopyRowsArgs);
  }
  CheckSheetNumber(sheet);
  for (size_t i = 0; i < FSheets.size(); ++i) {
    auto* ws = dynamic_cast<TWorkSheet*>(FSheets[i].get());
    const TSheetInfo info = SheetInfoFor(sheet, static_cast<int>(i));
    if (!ws) {
      if (auto* other = dynamic_cast<TOtherSheet*>(FSheets[i].get())) {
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
  TWorkSheet* source = nullptr;
  TWorkbook empty;
  if (copyFrom >= 0) {
    source = dynamic_cast<TWorkSheet*>(FSheets[static_cast<size_t>(copyFrom)].get());
    if (!source) RaiseMessage(ErrInvalidSheetNo, {copyFrom, -1, sheets - 1});
  }
  // The new names: "Sheet" with the first free number.
  std::vector<std::u16string> names;
  for (int k = 1; static_cast<int>(names.size()) < count; ++k) {
    const std::string digits = std::to_string(k);
    std::u16string name = std::u16string(DefaultSheetPrefix) + std::u16string(digits.begin(), digits.end());
    int found;
    bool taken = FGlobals->FindSheet(name, found);
    for (const auto& n : names) taken |= XlsUpperCase(n) == XlsUpperCase(name);
    if (!taken) names.push_back(std::move(name));
  }
  const uint16_t flags = source ? FGlobals->BoundSheets().Sheet(copyFrom)->OptionFlags() : 0;
  std::vector<std::unique_ptr<TWorkSheet>> made;
  for (int i = 0; i < count; ++i) {
    if (source) {
      made.push_back(source->CopyTo());
    } else {
      // A new empty sheet is the built-in template's sheet.
      if (empty.SheetCount() == 0) empty.NewFile();
      auto sheet = empty.WorkSheet(0)->CopyTo();
      made.push_back(std::move(sheet));
    }
  }
  const int sourceAfter = copyFrom >= before ? copyFrom + count : copyFrom;
  FGlobals->InsertBoundSheets(before, names, static_cast<uint16_t>(flags & 0x0300));
  for (int i = 0; i < count; ++i) {
    auto& ws = made[static_cast<size_t>(i)];
    ws->Rebind(FGlobals.get());
    FSheets.insert(FSheets.begin() + before + i, std::move(ws));
  }
  // References to sheets at or after the insertion point moved with the extern-sheet entries; the
  // copies' own references to their source now point at themselves, and the source's local names follow.
  if (source) {
    for (int i = 0; i < count; ++i) {
      TSheetInfo info = SheetInfoFor(before + i, sourceAfter);
      static_cast<TWorkSheet*>(FSheets[static_cast<size_t>(before + i)].get())
          ->CellList()
          .ArrangeInsertSheet(info);
    }
  }
  FGlobals->Names().InsertSheets(source ? sourceAfter : -1, before, count, SheetInfoFor(before, sourceAfter));
}

void TWorkbook::DeleteSheets(int first, int count) {
  const int sheets = static_cast<int>(FSheets.size());
  if (first < 0 || first >= sheets) RaiseMessage(ErrInvalidSheetNo, {first, 0, sheets});
  // The macro project refers to its sheets: they stay.
  if (FGlobals->FindRecord(0x00D3)) RaiseMessage(ErrCantDeleteSheetWithMacros);
  RemoveSheets(first, count);
}

void TWorkbook::ClearSheet(int sheet) {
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
  const std::u16string name = FGlobals->SheetNameByIndex(sheet);
  const uint16_t flags = FGlobals->BoundSheets().Sheet(sheet)->OptionFlags();
  InsertSheets(-1, sheet + 1, 1);
  RemoveSheets(sheet, 1);
  FGlobals->BoundSheets().Sheet(sheet)->SetOptionFlags(flags);
  SetSheetName(sheet, name);
}

void TWorkbook::RemoveSheets(int first, int count) {
  const int sheets = static_cast<int>(FSheets.size());
  count = std::min(count, sheets - first);
  if (count <= 0) return;
  FGlobals->DeleteBoundSheets(first, count);
  FGlobals->Names().DeleteSheets(first, count);
  FSheets.erase(FSheets.begin() + first, FSheets.begin() + first + count);
  if (ActiveSheet() >= static_cast<int>(FSheets.size()) && !FSheets.empty()) SetActiveSheet(0);
}

void TWorkbook::FixVisibility() {
  int firstVisible = -1;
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
