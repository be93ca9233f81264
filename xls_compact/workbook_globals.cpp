/*
 * Reads the globals section of an XLS workbook (the records before its sheets) up to EOF, changes
 * it and writes it back. FRecords and FSlots run in step, index by index: a TSlot::Record entry
 * has its record, while another slot has a null that marks where a group kept in its own list is
 * written. EXTERNSHEET entries name a SUPBOOK by its index in FSupBooks, which borrows records
 * that FRecords owns. Edits to sheets or references set FExternsChanged, so saving rebuilds the
 * reference list instead of copying the record read. Loading must come before saving, as BOF and
 * EOF are needed.
 */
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
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/vocabulary/xls_utils.h"
#include "xls_compact/workbook.h"
#include "xls_compact/workbook_stream.h"
#include "xls_compact/xls_stream.h"

namespace xls_compact {

namespace {

// a server path, 1 and a letter a drive, 2 and 3 a folder separator, 4 the parent folder. A path that
// starts with 0 or 2 (no name, or a name given elsewhere) gives no text; any other path is plain.
std::u16string DecodeBookPath(const std::u16string& path) {
  // Worked case: the characters 1, 1, C, then data, 3, book.xls give C:\data\book.xls. The first 1
  // marks the path as encoded, the second with C makes the drive, and 3 becomes a backslash. A
  // drive mark with no letter after it ends the text.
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

// 'name'! with its quotes doubled, made in one block (formula texts ask for it at every 3-D reference).
std::u16string Quote(std::u16string_view name) {
  std::u16string s;
  // Room for the name, two outer quotes, the exclamation mark and one more quote for each quote
  // inside. Q1's takes 4 + 3 + 1 = 8 characters: 'Q1''s'!
  s.reserve(name.size() + 3 + static_cast<size_t>(std::count(name.begin(), name.end(), u'\'')));
  s += u'\'';
  for (char16_t c : name) {
    s += c;
    if (c == u'\'') s += u'\'';
  }
  s += u"'!";
  return s;
}

// The extern-sheet entry's sheet index of a reference to a sheet that is not in the file.
constexpr uint16_t kDeletedSheetRef = 0xFFFF;

// Indexed by the one-character code that stands for a built-in name, so the order is part of the
// file format: code 6 is Print_Area, code 13 _FilterDatabase. GetName checks that the code is
// below 14 before it looks here, so that limit and this table must change together.
const char16_t* const kBuiltInNames[] = {
    u"Consolidate_Area", u"Auto_Open",       u"Auto_Close",   u"Extract",        u"Database",
    u"Criteria",         u"Print_Area",      u"Print_Titles", u"Recorder",       u"Data_Form",
    u"Auto_Activate",    u"Auto_Deactivate", u"Sheet_Title",  u"_FilterDatabase"};

}  // namespace

// ---------------------------------------------------------------- globals

void TWorkbookGlobals::LoadFromStream(TBiffStream& stream, TRecordHeader& header,
                                      std::unique_ptr<TBOFRecord> bof) {
  FBOF = std::move(bof);
  // Marks the place of a group at the first record of its kind and does nothing for later ones, so
  // scattered records of one kind are written together where the first stood. The null and the
  // slot are added as a pair to keep both lists the same length.
  auto addSlot = [&](TSlot slot) {
    for (TSlot s : FSlots) {
      if (s == slot) return;
    }
    FRecords.Add(nullptr);
    FSlots.push_back(slot);
  };
  while (true) {
    // A sheet's BOF before the globals' EOF: the sections are not a workbook's.
    if (header.Id == RecordId::Bof) RaiseMessage(ErrWrongExcelRecords);
    std::unique_ptr<TBaseRecord> r = ReadRecordById(stream, header);
    switch (r->Id) {
      case RecordId::Eof:
        FEOF.reset(static_cast<TEOFRecord*>(r.release()));
        // Runs once the whole section is known, since a missing style group can only be told at
        // the end.
        EnsureStyleSlots();
        if (TolerantLoading) KeepPlacesOfUnreadableNames();
        return;
      case RecordId::BoundSheet:
        addSlot(TSlot::BoundSheets);
        FBoundSheets.Add(std::move(r));
        continue;
      case RecordId::Sst:
        // The first string table that has strings is the one used; a later one is dropped, as
        // cells refer to strings by position in a single table.
        if (FSST.Count() == 0) FSST.Load(static_cast<TSSTRecord&>(*r));
        addSlot(TSlot::SST);
        continue;
      case RecordId::Name:
        if (!TolerantLoading && !dynamic_cast<TNameRecord*>(r.get()))
          RaiseMessage(ErrInvalidRecordId, {static_cast<unsigned>(RecordId::Name)});
        addSlot(TSlot::Names);
        FNames.Add(std::move(r));
        continue;
      case RecordId::ExternSheet: {
        if (FExternSheetRecord) continue;  // a second list is not Excel's; the first one answers
        const std::vector<uint8_t> d = AllData(*r);
        const size_t count = d.size() >= 2 ? rtl::LoadLE<uint16_t>(d.data()) : 0;
        // Takes whole entries that are really in the data, whatever the count says: a count of 3
        // with 14 bytes of data gives two entries, as the third would end at byte 20.
        for (size_t i = 0; i < count && 2 + 6 * i + 6 <= d.size(); ++i) {
          const uint8_t* e = d.data() + 2 + 6 * i;
          FExterns.push_back(
              {rtl::LoadLE<uint16_t>(e), rtl::LoadLE<uint16_t>(e + 2), rtl::LoadLE<uint16_t>(e + 4)});
        }
        FExternSheetRecord = std::move(r);
        addSlot(TSlot::ExternSheet);
        continue;
      }
      case RecordId::SupBook:
        // The pointer is borrowed: the break leads to the end of the loop, where FRecords takes
        // the record. The order here is the SUPBOOK numbering that the extern-sheet entries use.
        FSupBooks.push_back(r.get());
        break;
      case RecordId::Font:
        // A font that did not become a TFontRecord is kept as a plain record in its own place.
        // Formats and cell formats below follow the same rule.
        if (dynamic_cast<TFontRecord*>(r.get())) {
          addSlot(TSlot::Fonts);
          FFonts.Add(std::move(r));
          continue;
        }
        break;
      case RecordId::Format:
        if (dynamic_cast<TFormatRecord*>(r.get())) {
          addSlot(TSlot::Formats);
          FFormats.Add(std::move(r));
          continue;
        }
        break;
      case RecordId::XF:
        if (dynamic_cast<TXFRecord*>(r.get())) {
          addSlot(TSlot::XFs);
          FXFs.Add(std::move(r));
          continue;
        }
        break;
      case RecordId::MsoDrawingGroup: {
        // Once a drawing group has been parsed or kept as bytes, a further one goes to the plain
        // records.
        if (FDrawingGroup.HasTree() || FDrawingGroup.KeptAsBytes) break;
        // Taken before the record is moved into the parser, because a failed parse has to go back
        // to this position and read the same bytes again.
        const int64_t start = RecordStart(stream, *r);
        try {
          FDrawingGroup.LoadFromStream(stream, header, std::move(r));
          addSlot(TSlot::DrawingGroup);
          continue;
        } catch (const std::exception&) {
          // Kept as read; the sheets' drawings then stay as read too.
          FDrawingGroup.Clear();
          std::vector<std::unique_ptr<TBaseRecord>> kept;
          // If the records cannot be read again there is nothing left to keep, so the parse error
          // goes on to the caller.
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
    // An ignored record that takes no bytes gets no entry; anything else that reaches this point
    // is kept in the order read.
    if (r->TotalSize() == 0 && dynamic_cast<TIgnoreRecord*>(r.get())) continue;
    FRecords.Add(std::move(r));
    FSlots.push_back(TSlot::Record);
  }
}

namespace {

// The text of an external name: the characters after its length (byte 6) and option byte (byte 7);
// false when the record does not hold them.
bool ExternNameText(const std::vector<uint8_t>& d, std::u16string& text) {
  // Both size checks come before the characters are touched. A length of 3 with bit 0 of the
  // option byte set needs 8 + 3 * 2 = 14 bytes, without it 11.
  if (d.size() < 8) return false;
  const size_t n = d[6];
  const bool wide = d[7] & 1;
  if (d.size() < 8 + n * (wide ? 2 : 1)) return false;
  text.clear();
  for (size_t c = 0; c < n; ++c)
    text +=
        wide ? static_cast<char16_t>(rtl::LoadLE<uint16_t>(&d[8 + 2 * c])) : static_cast<char16_t>(d[8 + c]);
  return true;
}

// "_Name<place>", with "_<k>" after it while the list has that text (upper-case texts in `taken`).
std::u16string FreeNameText(std::vector<std::u16string>& taken, int place) {
  const std::u16string base = u"_Name" + rtl::Utf8ToUtf16(std::to_string(place));
  std::u16string text = base;
  // For place 3 the text is _Name3; if the list has _NAME3 already, _Name3_2 is tried, then
  // _Name3_3. The text chosen joins the list, so two calls with the same list never give the same
  // one.
  for (int k = 2; std::find(taken.begin(), taken.end(), XlsUpperCase(text)) != taken.end(); ++k)
    text = base + u"_" + rtl::Utf8ToUtf16(std::to_string(k));
  taken.push_back(XlsUpperCase(text));
  return text;
}

}  // namespace

// Formulas refer to names by position, so a name that could not be read is replaced at its own
// index, not removed. The texts of the readable names are gathered first, as a made-up text must
// not clash with one that comes later in the list.
void TWorkbookGlobals::KeepPlacesOfUnreadableNames() {
  std::vector<std::u16string> taken;
  for (int i = 0; i < FNames.Count(); ++i)
    if (const TNameRecord* n = FNames.Name(i)) taken.push_back(XlsUpperCase(n->Name()));
  for (int i = 0; i < FNames.Count(); ++i) {
    if (!FNames[i] || FNames.Name(i)) continue;
    TXlsNamedRange range;
    range.Name = FreeNameText(taken, i + 1);
    range.OptionFlags = 0x0001;                                              // hidden
    FNames.SetItems(i, TNameRecord::CreateFromTokens(range, {0x1C, 0x1D}));  // #NAME?
  }
  // The EXTERNNAME records after each SUPBOOK are that book's names.
  for (int i = 0; i < FRecords.Count(); ++i) {
    if (!FRecords[i] || FRecords[i]->Id != RecordId::SupBook) continue;
    int end = i + 1;
    // The mask clears bit 0x0100, so ids that differ only in that bit count as the same record. A
    // null entry, the mark of a group, ends the run as any other record does.
    while (end < FRecords.Count() && FRecords[end] && (FRecords[end]->Id & 0xFEFF) == RecordId::ExternName)
      ++end;
    taken.clear();
    std::vector<int> unreadable;
    for (int k = i + 1; k < end; ++k) {
      std::u16string text;
      if (ExternNameText(AllData(*FRecords[k]), text))
        taken.push_back(XlsUpperCase(text));
      else
        unreadable.push_back(k);
    }
    for (const int k : unreadable) {
      const std::vector<uint8_t> old = AllData(*FRecords[k]);
      // The place is counted from 1 within the book: the record right after the SUPBOOK is _Name1
      // unless that text is taken.
      const std::u16string text = FreeNameText(taken, k - i);
      TRecordData d(8, 0);
      // The sheet the name belongs to stays when the record holds it; the options go, as they describe
      // data the record does not hold.
      if (old.size() >= 4) std::copy(old.begin() + 2, old.begin() + 4, d.begin() + 2);
      // The made-up text is plain ASCII and short, so its length fits one byte and each character
      // is one byte. The option byte stays 0, which says 8-bit characters.
      d[6] = static_cast<uint8_t>(text.size());
      for (const char16_t c : text) d.push_back(static_cast<uint8_t>(c));
      d.insert(d.end(), {0x02, 0x00, 0x1C, 0x17});  // the formula #REF!
      // Replacing the record is possible because FSupBooks points at SUPBOOK records, not at the
      // names after them.
      FRecords.SetItems(k, std::make_unique<TBaseRecord>(RecordId::ExternName, std::move(d)));
    }
    // Leaves i on the last name of this book; the loop's own step then reaches the record after
    // it, which may be the next SUPBOOK.
    i = end - 1;
  }
}

// Save writes fonts, formats and cell formats where their slots stand, so a file read without one
// of these groups needs a slot for it, or entries added later would not be written. The order made
// is fonts, formats, cell formats.
void TWorkbookGlobals::EnsureStyleSlots() {
  auto indexOf = [&](TSlot slot) {
    const auto it = std::find(FSlots.begin(), FSlots.end(), slot);
    return it == FSlots.end() ? -1 : static_cast<int>(it - FSlots.begin());
  };
  auto insert = [&](int at, TSlot slot) {
    FRecords.Insert(at, nullptr);
    FSlots.insert(FSlots.begin() + at, slot);
  };
  // With formats or cell formats present, the fonts go just before them. With none of these, slots
  // of Record, BoundSheets become Record, Fonts, Formats, XFs, BoundSheets.
  if (indexOf(TSlot::Fonts) < 0) {
    int at = indexOf(TSlot::Formats);
    if (at < 0) at = indexOf(TSlot::XFs);
    if (at < 0) {
      // Before the first STYLE record, else before the sheet list.
      at = FRecords.Count();
      for (int i = 0; i < FRecords.Count(); ++i) {
        const TSlot slot = FSlots[static_cast<size_t>(i)];
        // The slot is tested before the record is read, because a group's entry in FRecords is
        // null.
        if (slot == TSlot::BoundSheets || (slot == TSlot::Record && FRecords[i]->Id == RecordId::Style)) {
          at = i;
          break;
        }
      }
    }
    insert(at, TSlot::Fonts);
  }
  // Counts on the fonts slot made or found above, and the next line counts on this one; in another
  // order indexOf could return -1 and the slot would land at the front.
  if (indexOf(TSlot::Formats) < 0) insert(indexOf(TSlot::Fonts) + 1, TSlot::Formats);
  if (indexOf(TSlot::XFs) < 0) insert(indexOf(TSlot::Formats) + 1, TSlot::XFs);
}

TPaletteRecord* TWorkbookGlobals::Palette() const {
  return dynamic_cast<TPaletteRecord*>(FindRecord(RecordId::Palette));
}

// Returns the workbook's palette, or makes the standard one and puts it in place. The loop has no
// break, so the position ends up after the last STYLE record or cell-format slot; without either,
// the palette goes to the end.
TPaletteRecord& TWorkbookGlobals::EnsurePalette() {
  if (TPaletteRecord* p = Palette()) return *p;
  // After the styles (and the cell formats), where Excel writes it.
  int at = -1;
  for (int i = 0; i < FRecords.Count(); ++i) {
    const TSlot slot = FSlots[static_cast<size_t>(i)];
    if (slot == TSlot::XFs || (slot == TSlot::Record && FRecords[i]->Id == RecordId::Style)) at = i + 1;
  }
  if (at < 0) at = FRecords.Count();
  auto palette = TPaletteRecord::CreateStandard();
  // The reference is taken before the pointer is moved into FRecords, which owns the palette from
  // then on.
  TPaletteRecord& ref = *palette;
  FRecords.Insert(at, std::move(palette));
  FSlots.insert(FSlots.begin() + at, TSlot::Record);
  return ref;
}

// The record becomes the first after BOF, since Save writes BOF from its own field before it walks
// FRecords.
void TWorkbookGlobals::InsertFirstRecord(std::unique_ptr<TBaseRecord> record) {
  FRecords.Insert(0, std::move(record));
  FSlots.insert(FSlots.begin(), TSlot::Record);
}

void TWorkbookGlobals::DeleteRecords(uint16_t id) {
  // Runs from the end so that a deletion does not shift entries still to be visited. Groups kept
  // in their own lists are not reached, as their entries here are null.
  for (int i = FRecords.Count() - 1; i >= 0; --i) {
    if (FSlots[static_cast<size_t>(i)] == TSlot::Record && FRecords[i] && FRecords[i]->Id == id) {
      FRecords.Delete(i);
      FSlots.erase(FSlots.begin() + i);
    }
  }
}

void TWorkbookGlobals::SaveExternSheet(TBiffStream& stream, int onlySheet) {
  // An untouched list in a full save goes out as the record that was read, so bytes that were not
  // parsed into FExterns survive. Any change, or a save of one sheet, builds the record anew from
  // FExterns.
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
    // With sheet 2 saved alone, an entry for sheets 1 to 3 becomes 0 to 0, and one for sheets 3 to
    // 4 becomes 0xFFFF. Entries of other books stay, as do values from 0xFFFE up, which are marks
    // and not sheet numbers. The change is made on a copy, so FExterns keeps the full workbook's
    // numbers.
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
  uint16_t id = RecordId::ExternSheet;
  while (pos < d.size()) {
    // For 2000 entries the data is 12002 bytes: the first record takes 8222 bytes, the count and
    // 1370 entries, and one CONTINUE takes the other 3780 bytes, 630 entries.
    const size_t n = std::min<size_t>(d.size() - pos, pos == 0 ? 2 + kEntriesBytes : kEntriesBytes);
    WriteRecordHeader(stream, id, static_cast<uint16_t>(n));
    stream.WriteMem(d.data() + pos, n);
    pos += n;
    id = RecordId::Continue;
  }
}

// Passes -1 as the sheet, which Save takes as the whole workbook.
void TWorkbookGlobals::SaveToStream(TBiffStream& stream, std::vector<int64_t>& sheetOffsetPositions) {
  Save(stream, sheetOffsetPositions, -1);
}

void TWorkbookGlobals::SaveRangeToStream(TBiffStream& stream, int sheet, int64_t& sheetOffsetPosition) {
  if (sheet < 0 || sheet >= FBoundSheets.Count())
    RaiseMessage(ErrInvalidSheetNo, {sheet, 0, FBoundSheets.Count() - 1});
  std::vector<int64_t> positions;
  Save(stream, positions, sheet);
  // Save notes one position for each BOUNDSHEET it writes, and with a single sheet chosen that is
  // at most one. If the sheet list had no slot, at() would throw instead of giving a wrong
  // position.
  sheetOffsetPosition = positions.at(0);
}

namespace {
// TABID: one id per sheet. The ids read are kept while the sheets are as many; otherwise (sheets added,
// deleted, or one sheet saved alone) the sheets are numbered anew.
void SaveTabIds(TBiffStream& stream, const TBaseRecord& read, int sheets) {
  // Two bytes per sheet, so an equal size means the number of sheets has not changed.
  if (read.Data.size() == static_cast<size_t>(sheets) * 2) {
    WriteRecordHeader(stream, RecordId::TabId, static_cast<uint16_t>(read.Data.size()));
    if (!read.Data.empty()) stream.WriteMem(read.Data.data(), read.Data.size());
    return;
  }
  std::vector<uint8_t> ids;
  // Stops at 8224 bytes, the most a BIFF8 record can hold, which is 4112 ids. Each id is stored
  // low byte first: sheet 300 gives 0x2C, 0x01.
  for (int s = 1; s <= sheets && ids.size() + 2 <= 8224; ++s) {
    ids.push_back(static_cast<uint8_t>(s));
    ids.push_back(static_cast<uint8_t>(s >> 8));
  }
  WriteRecordHeader(stream, RecordId::TabId, static_cast<uint16_t>(ids.size()));
  if (!ids.empty()) stream.WriteMem(ids.data(), ids.size());
}
}  // namespace

void TWorkbookGlobals::Save(TBiffStream& stream, std::vector<int64_t>& sheetOffsetPositions, int onlySheet) {
  const bool range = onlySheet >= 0;
  // Checked before the first byte is written, so a workbook that was not loaded leaves the stream
  // untouched.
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
      // Workbook-wide names, names of other sheets and names that are not TNameRecords go out
      // unchanged. None is left out, since that would shift the positions formulas use.
      if (!n || n->RangeSheet() != onlySheet) {
        name->SaveToStream(stream);
        continue;
      }
      std::unique_ptr<TBaseRecord> copy = name->CopyTo();
      // The word at byte 8 is the scope, counted from 1, so 1 is the single sheet of the new file.
      // It is set on a copy to leave the loaded workbook as it is.
      copy->SetW(8, 1);
      copy->SaveToStream(stream);
    }
  };
  auto addedNames = [&]() {
    // Called at each point where added names may go; the first call writes them and the others do
    // nothing. With a Names slot the flag is true from the start, and the slot alone decides the
    // place.
    if (namesWritten) return;
    saveNames();
    namesWritten = true;
  };
  // Looked up just for a single-sheet save; -1 turns off the SUPBOOK change below.
  const int book = range ? InternalSupBook() : -1;
  bool dropped = false;  // a drawing-group record kept as read was left out, with its CONTINUE records
  for (int i = 0; i < FRecords.Count(); ++i) {
    const TSlot slot = FSlots[static_cast<size_t>(i)];
    if (range && slot == TSlot::Record) {
      const uint16_t id = FRecords[i]->Id;
      // A file of one sheet gets no drawing group. CONTINUE records go with it only while they
      // follow directly on a dropped record; after any other plain record they belong to that
      // record and are written.
      const bool drop = id == RecordId::MsoDrawingGroup || (dropped && id == RecordId::Continue);
      dropped = drop;
      if (drop) continue;
    }
    if (slot == TSlot::SST ||
        (slot == TSlot::Record && (FRecords[i]->Id == RecordId::Sst || FRecords[i]->Id == RecordId::ExtSst)))
      addedNames();
    switch (slot) {
      case TSlot::Record:
        if (book >= 0 && FRecords[i] == FSupBooks[static_cast<size_t>(book)]) {
          std::unique_ptr<TBaseRecord> copy = FRecords[i]->CopyTo();
          copy->SetW(0, 1);  // the sheet count of the workbook's own SUPBOOK
          copy->SaveToStream(stream);
          break;
        }
        if (FRecords[i]->Id == RecordId::TabId) {
          // A single-sheet file lists one id, whatever number of sheets the workbook has.
          SaveTabIds(stream, *FRecords[i], range ? 1 : FBoundSheets.Count());
          break;
        }
        FRecords[i]->SaveToStream(stream);
        break;
      case TSlot::BoundSheets:
        for (int s = 0; s < FBoundSheets.Count(); ++s) {
          if (range && s != onlySheet) continue;
          // The position just past the 4-byte record header, where BOUNDSHEET holds the offset of
          // its sheet's stream. The positions are in sheet order, so that the offsets can be
          // filled in once the sheets' places are known.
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
  // Catches the workbook that has neither an extern-sheet slot nor a string table, where no
  // earlier point wrote the added names.
  addedNames();
  // A workbook read without a string table gets one when its cells need it.
  if (!range && !sstWritten && std::find(FSlots.begin(), FSlots.end(), TSlot::DrawingGroup) == FSlots.end())
    FDrawingGroup.SaveToStream(stream);
  // Without a slot for the table, an empty one is not written.
  if (!sstWritten && FSST.Count() > 0) FSST.SaveToStream(stream);
  FEOF->SaveToStream(stream);
}

// Finds the SUPBOOK that stands for this workbook: exactly 4 bytes, with 0x0401 in the second
// word. When there is none the result is -1, which no entry can match, as its 16-bit book number
// is widened to a non-negative int.
int TWorkbookGlobals::InternalSupBook() const {
  for (size_t i = 0; i < FSupBooks.size(); ++i) {
    const TBaseRecord* s = FSupBooks[i];
    if (s->DataSize() == 4 && s->GetW(2) == 0x0401) return static_cast<int>(i);
  }
  return -1;
}

// Save writes the SUPBOOK as it stands in memory, so its first word, the sheet count, must be
// renewed after the sheet list changes. Without an own SUPBOOK there is nothing to do.
void TWorkbookGlobals::SetInternalSheetCount() {
  const int book = InternalSupBook();
  if (book >= 0)
    const_cast<TBaseRecord*>(FSupBooks[static_cast<size_t>(book)])
        ->SetW(0, static_cast<uint32_t>(FBoundSheets.Count()));
}

// Puts the new sheets at before, before + 1 and so on, in the order of names, and moves references
// to this workbook's sheets along. With two sheets put before sheet 1, a reference 1 to 1 becomes
// 3 to 3, and 0 to 3 becomes 0 to 5, which takes the new sheets in.
void TWorkbookGlobals::InsertBoundSheets(int before, const std::vector<std::u16string>& names,
                                         uint16_t optionFlags) {
  const int n = static_cast<int>(names.size());
  for (int i = 0; i < n; ++i) {
    FBoundSheets.Insert(before + i, TBoundSheetRecord::CreateNew(optionFlags, names[static_cast<size_t>(i)]));
  }
  const int book = InternalSupBook();
  for (TExternEntry& e : FExterns) {
    if (static_cast<int>(e.SupBook) != book) continue;
    // Values from 0xFFFE up are marks, such as a deleted sheet, and must not be moved.
    if (e.First < 0xFFFE && e.First >= before) e.First = static_cast<uint16_t>(e.First + n);
    if (e.Last < 0xFFFE && e.Last >= before) e.Last = static_cast<uint16_t>(e.Last + n);
    FExternsChanged = true;
  }
  SetInternalSheetCount();
}

void TWorkbookGlobals::DeleteBoundSheets(int first, int count) {
  // The same index is deleted each time, as the sheets behind move down by one.
  for (int i = 0; i < count; ++i) FBoundSheets.Delete(first);
  const int book = InternalSupBook();
  for (TExternEntry& e : FExterns) {
    if (static_cast<int>(e.SupBook) != book || e.First >= 0xFFFE) continue;
    FExternsChanged = true;
    if (e.First >= first && e.Last < first + count) {
      e.First = e.Last = kDeletedSheetRef;  // every sheet of the reference went: #REF!
      continue;
    }
    // A span that loses part of its sheets shrinks. With sheets 2 and 3 deleted, 1 to 3 becomes 1
    // to 1: the last sheet falls back to the one before the gap. 3 to 5 becomes 2 to 3: the first
    // sheet moves to the one that follows the gap, now at 2, and 5 goes down by two.
    auto shift = [&](uint16_t v) {
      if (v >= first + count) return static_cast<uint16_t>(v - count);
      if (v >= first) return static_cast<uint16_t>(first > 0 ? first - 1 : 0);
      return v;
    };
    e.First = e.First >= first && e.First < first + count ? static_cast<uint16_t>(first) : shift(e.First);
    e.Last = shift(e.Last);
    // Keeps the span in order when the two ends were moved in different ways.
    if (e.First > e.Last) e.First = e.Last;
  }
  SetInternalSheetCount();
}

// Gives the first sheet of the entry, also when the entry spans several. The result is -1 for an
// index out of range, for an entry of another book, and for a deleted sheet, whose 0xFFFF is not
// below the sheet count.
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
    // A deleted sheet's 0xFFFF ends here too, as it lies beyond the sheet list.
    if (e.First >= FBoundSheets.Count() || e.Last >= FBoundSheets.Count()) return u"#REF!";
    std::u16string n = FBoundSheets.GetSheetName(e.First);
    // Both names share one pair of quotes: sheets Jan to Mar give 'Jan:Mar'!
    if (e.Last != e.First) n += u":" + FBoundSheets.GetSheetName(e.Last);
    return Quote(n);
  }
  // Another workbook: its file name and sheet names as the SUPBOOK record lists them.
  if (e.SupBook >= FSupBooks.size()) return u"#REF!";
  const std::vector<uint8_t> d = AllData(*FSupBooks[e.SupBook]);
  if (d.size() < 4) return u"#REF!";
  if (d.size() == 4 && rtl::LoadLE<uint16_t>(d.data() + 2) == 0x3A01) return {};  // add-in functions
  const size_t tabs = rtl::LoadLE<uint16_t>(d.data());
  std::u16string file;
  size_t bytes = 0;
  BiffReadString(true, d.data(), d.size(), 2, false, 0, file, bytes);
  std::vector<std::u16string> sheets;
  // The strings follow each other without gaps: the book's path starts at byte 2, and each read
  // reports the bytes it took, which gives the start of the next.
  size_t pos = 2 + bytes;
  for (size_t i = 0; i < tabs && pos < d.size(); ++i) {
    std::u16string s;
    BiffReadString(true, d.data(), d.size(), pos, false, 0, s, bytes);
    sheets.push_back(std::move(s));
    pos += bytes;
  }
  std::u16string sheet;
  // A sheet number beyond the listed names leaves the text empty, so the result is the book alone,
  // without square brackets.
  if (e.First < sheets.size()) sheet = sheets[e.First];
  if (e.Last != e.First && e.Last < sheets.size()) sheet += u":" + sheets[e.Last];
  std::u16string book = DecodeBookPath(file);
  if (!sheet.empty()) {
    // C:\data\book.xls with sheet S1 reads C:\data\[book.xls]S1.
    const size_t cut = book.find_last_of(u"\\:");
    // Without a folder or drive in the path the bracket goes to the very front: [book.xls]S1.
    book.insert(cut == std::u16string::npos ? 0 : cut + 1, u"[");
    book += u"]";
  }
  const std::u16string n = book + sheet;
  // Empty text stays empty, so that no bare pair of quotes gets into a formula.
  return n.empty() ? n : Quote(n);
}

// Gives the text of a name for a formula. A negative externSheet means a name of this workbook;
// otherwise the entry's book decides between FNames and the EXTERNNAME records of another book.
// nameIndex counts from 0 in both, and an index without a readable name raises an error.
std::u16string TWorkbookGlobals::GetName(int externSheet, int nameIndex) {
  if (externSheet >= 0) {
    const int entries = static_cast<int>(FExterns.size());
    if (externSheet >= entries)
      RaiseMessage(ErrIndexOutOfBounds, {externSheet, u"Sheet Reference", 0, entries - 1});
    const int book = FExterns[static_cast<size_t>(externSheet)].SupBook;
    if (book != InternalSupBook()) return ExternalName(book, nameIndex);
  }
  if (nameIndex < 0 || nameIndex >= FNames.Count() || !FNames.Name(nameIndex)) {
    RaiseMessage(ErrIndexOutOfBounds, {nameIndex, u"Name", 0, FNames.Count() - 1});
  }
  const TNameRecord* n = FNames.Name(nameIndex);
  std::u16string text = n->Name();
  // Bit 0x20 of the options marks a built-in name, stored as one character with its code: code 6
  // is returned as Print_Area. A name without the bit, or with a code from 14 up, is returned as
  // stored.
  if ((n->GetW(0) & 0x20) && text.size() == 1 && text[0] < 14) text = kBuiltInNames[text[0]];
  return text;
}

std::u16string TWorkbookGlobals::GetExternName(int externSheet, int nameIndex) {
  // Entries out of range and entries of other books are left to the base class; the rest deals
  // with names of this workbook.
  if (externSheet < 0 || externSheet >= static_cast<int>(FExterns.size()) ||
      static_cast<int>(FExterns[static_cast<size_t>(externSheet)].SupBook) != InternalSupBook())
    return TFormulaReferences::GetExternName(externSheet, nameIndex);
  // The entry's sheets say nothing here (Excel writes 0xFFFE for them): the name knows its own sheet.
  std::u16string text = GetName(externSheet, nameIndex);
  // The record exists at this point, since GetName above raises an error for an index without one.
  const int scope = FNames.Name(nameIndex)->RangeSheet();
  // A name Total that is local to sheet S2 reads 'S2'!Total; a workbook-wide name has no sheet in
  // range and stays plain.
  if (scope >= 0 && scope < FBoundSheets.Count()) text = Quote(FBoundSheets.GetSheetName(scope)) + text;
  return text;
}

std::u16string TWorkbookGlobals::ExternalName(int book, int nameIndex) const {
  const int books = static_cast<int>(FSupBooks.size());
  if (book < 0 || book >= books) RaiseMessage(ErrIndexOutOfBounds, {book, u"idx", 0, books - 1});
  // The EXTERNNAME records that follow the SUPBOOK belong to it.
  std::vector<const TBaseRecord*> names;
  for (int i = 0; i < FRecords.Count(); ++i) {
    // The book is found by the address of its record, not by its content, as two SUPBOOK records
    // may hold the same data.
    if (FRecords[i] != FSupBooks[static_cast<size_t>(book)]) continue;
    for (int k = i + 1;
         k < FRecords.Count() && FRecords[k] && (FRecords[k]->Id & 0xFEFF) == RecordId::ExternName; ++k)
      names.push_back(FRecords[k]);
    break;
  }
  const int count = static_cast<int>(names.size());
  if (nameIndex < 0 || nameIndex >= count)
    RaiseMessage(ErrIndexOutOfBounds, {nameIndex, u"Name Index", 0, count - 1});
  // Length at byte 6, option byte at 7 (bit 0: 16-bit characters), the characters from byte 8.
  const std::vector<uint8_t> d = AllData(*names[static_cast<size_t>(nameIndex)]);
  // A record too short for its own length raises an error here, while ExternNameText, used during
  // loading, just reports it.
  if (d.size() < 8) RaiseMessage(ErrReadingRecord);
  const size_t n = d[6];
  const bool wide = d[7] & 1;
  if (d.size() < 8 + n * (wide ? 2 : 1)) RaiseMessage(ErrReadingRecord);
  std::u16string text;
  for (size_t c = 0; c < n; ++c)
    text +=
        wide ? static_cast<char16_t>(rtl::LoadLE<uint16_t>(&d[8 + 2 * c])) : static_cast<char16_t>(d[8 + c]);
  return text;
}

// Compares upper-case forms, so case makes no difference. On failure sheetIndex is set to -1 and
// does not keep its earlier value.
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

// Returns the index a formula uses for a reference to these sheets. An entry with the same sheets
// in this workbook's own book is used again; otherwise one is added at the end, so indexes already
// stored in formulas stay valid. The own SUPBOOK is made first if there is none.
int TWorkbookGlobals::AddExternSheet(int firstSheet, int lastSheet) {
  int book = InternalSupBook();
  if (book < 0) {
    // The workbook's own SUPBOOK and the EXTERNSHEET list go after the sheet list (and COUNTRY).
    int at = FRecords.Count();
    for (int i = 0; i < FRecords.Count(); ++i) {
      if (FSlots[static_cast<size_t>(i)] == TSlot::BoundSheets) {
        at = i + 1;
        if (at < FRecords.Count() && FSlots[static_cast<size_t>(at)] == TSlot::Record &&
            FRecords[at]->Id == RecordId::Country)
          ++at;
        break;
      }
    }
    TRecordData d(4);
    // Four bytes, the sheet count and then 0x0401, which is exactly the form InternalSupBook looks
    // for.
    rtl::StoreLE<uint16_t>(d.data(), static_cast<uint32_t>(FBoundSheets.Count()));
    rtl::StoreLE<uint16_t>(d.data() + 2, 0x0401);
    auto sup = std::make_unique<TBaseRecord>(RecordId::SupBook, std::move(d));
    FSupBooks.insert(FSupBooks.begin(), sup.get());  // written first, so it is SUPBOOK 0
    // The new book takes number 0 and pushes the others up, so an entry that pointed at book 0
    // must now say 1. This has to happen before the new entry is added below.
    for (TExternEntry& e : FExterns) ++e.SupBook;
    FExternsChanged = true;
    FRecords.Insert(at, std::move(sup));
    FSlots.insert(FSlots.begin() + at, TSlot::Record);
    bool hasList = false;
    for (TSlot s : FSlots) hasList |= s == TSlot::ExternSheet;
    // An existing list keeps its place; a new slot goes right behind the SUPBOOK.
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
  // The count in the record has 16 bits, so 65535 entries is the most that can be written.
  if (FExterns.size() >= 65535)
    RaiseMessage(ErrTooManyEntries, {static_cast<int>(FExterns.size()) + 1, 65535});
  FExterns.push_back(
      {static_cast<uint16_t>(book), static_cast<uint16_t>(firstSheet), static_cast<uint16_t>(lastSheet)});
  FExternsChanged = true;
  return static_cast<int>(FExterns.size()) - 1;
}

// Looks at plain records and gives the first in file order, or null. Kinds moved to lists of their
// own left a null here and are not found this way.
TBaseRecord* TWorkbookGlobals::FindRecord(uint16_t id) const {
  for (int i = 0; i < FRecords.Count(); ++i) {
    if (FRecords[i] && FRecords[i]->Id == id) return FRecords[i];
  }
  return nullptr;
}

// The pointers are borrowed from FRecords and hold until the records are deleted or replaced.
std::vector<TBaseRecord*> TWorkbookGlobals::RecordsWithId(uint16_t id) const {
  std::vector<TBaseRecord*> found;
  for (int i = 0; i < FRecords.Count(); ++i) {
    if (FRecords[i] && FRecords[i]->Id == id) found.push_back(FRecords[i]);
  }
  return found;
}

// Puts the record behind all others; on saving, just names or strings without a place of their own
// can come between it and EOF.
void TWorkbookGlobals::AddRecord(std::unique_ptr<TBaseRecord> record) {
  FRecords.Add(std::move(record));
  FSlots.push_back(TSlot::Record);
}

bool TWorkbookGlobals::IsValidRangeName(std::u16string_view name, int32_t& optionFlags) {
  if (name.empty() || name.size() > 254) return false;
  if (name == u"R" || name == u"r") return false;
  // One character with a code up to 13 is a built-in name, not text. It is accepted before the
  // character test, which would refuse it, and the built-in bit is set in the caller's flags.
  if (name.size() == 1 && name[0] <= 13) {
    optionFlags |= 0x20;
    return true;
  }
  for (char16_t c : name) {
    const bool bad = c <= 0x2F || (c >= 0x3A && c <= 0x3E) || c == 0x40 || c == 0x5B || c == 0x5D ||
                     c == 0x7B || c == 0x7D || c == 0x7E || (c >= 0x7F && c <= 0xBF && c != 0xB5);
    if (bad) return false;
  }
  // Digits and the question mark pass the test above but may not come first.
  if (name[0] < u'A') return false;
  auto asciiLetter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  if (!asciiLetter(name[0])) return true;
  // One or two letters followed only by digits read as a cell.
  size_t letters = 0;
  while (letters < name.size() && asciiLetter(name[letters])) ++letters;
  // AB12 is refused because it reads as a cell. ABC12 has three letters, Tax has no digits, and
  // A1_x has something other than a digit after its letters, so these pass.
  if (letters > 2 || letters == name.size()) return true;
  for (size_t i = letters; i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return true;
  }
  return false;
}

void TWorkbookGlobals::CheckInternalNames(int32_t optionFlags) {
  // Adding a built-in name takes the COUNTRY record out of the workbook.
  if (optionFlags & 0x20) DeleteCountry();
}

void TWorkbookGlobals::DeleteCountry() {
  for (int i = FRecords.Count() - 1; i >= 0; --i) {
    if (FSlots[static_cast<size_t>(i)] == TSlot::Record && FRecords[i] &&
        FRecords[i]->Id == RecordId::Country) {
      FRecords.Delete(i);
      FSlots.erase(FSlots.begin() + i);
      return;
    }
  }
}

// A name with the same scope and the same text, ignoring case, is replaced at its index, so
// formulas that refer to it by position get the new definition. Any other name goes to the end of
// the list and moves no position.
void TWorkbookGlobals::AddName(std::unique_ptr<TNameRecord> name) {
  const std::u16string upper = XlsUpperCase(name->Name());
  for (int i = 0; i < FNames.Count(); ++i) {
    TNameRecord* n = FNames.Name(i);
    if (n && n->RangeSheet() == name->RangeSheet() && XlsUpperCase(n->Name()) == upper) {
      FNames.SetItems(i, std::move(name));
      return;
    }
  }
  // The first name in a workbook read without any needs a slot. From then on that slot, not the
  // fallback points in Save, decides where names are written.
  if (std::find(FSlots.begin(), FSlots.end(), TSlot::Names) == FSlots.end()) {
    // Names go after the sheet list and the references, before the drawings and the strings.
    size_t at = FSlots.size();
    for (size_t i = 0; i < FSlots.size(); ++i) {
      const bool late = FSlots[i] == TSlot::SST || FSlots[i] == TSlot::DrawingGroup ||
                        (FSlots[i] == TSlot::Record && FRecords[static_cast<int>(i)] &&
                         (FRecords[static_cast<int>(i)]->Id == RecordId::ExtSst ||
                          FRecords[static_cast<int>(i)]->Id == RecordId::BookExt));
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

void TWorkbookGlobals::AddName(TXlsNamedRange& Range, TCellList* CellList) {
  int32_t flags = Range.OptionFlags;
  const bool valid = IsValidRangeName(Range.Name, flags);
  // The caller's range gets the flags back, with the built-in bit if the check set it, so the
  // record made below has it as well.
  Range.OptionFlags = flags;
  // Any negative sheet index means workbook-wide and is compared as -1.
  const int scope = std::max(Range.NameSheetIndex, -1);
  const std::u16string upper = XlsUpperCase(Range.Name);
  bool replaces = false;
  for (int i = 0; i < FNames.Count() && !replaces; ++i) {
    const TNameRecord* n = FNames.Name(i);
    replaces = n && n->RangeSheet() == scope && XlsUpperCase(n->Name()) == upper;
  }
  // A name the file already has may be redefined even when its text would be refused for a new
  // one.
  if (!replaces && !valid) RaiseMessage(ErrInvalidNamedRange, {Range.Name});
  // A workbook-wide name has no sheet of its own, so the first sheet's name is passed. Whether the
  // name replaces another was settled above, because this call changes the list.
  AddName(CreateNameRecord(Range, SheetNameByIndex(std::max(Range.NameSheetIndex, 0)), CellList));
  if (!replaces) CheckInternalNames(flags);
}

// Looks for an exact scope, -1 for workbook-wide, with no fallback from a sheet to the workbook.
// Case is ignored, the search runs from the end, and the result is null when nothing matches; the
// record stays owned by the list.
TNameRecord* TWorkbookGlobals::GetName(int sheet, std::u16string_view name) const {
  const std::u16string upper = XlsUpperCase(name);
  for (int i = FNames.Count() - 1; i >= 0; --i) {
    TNameRecord* n = FNames.Name(i);
    if (n && n->RangeSheet() == sheet && XlsUpperCase(n->Name()) == upper) return n;
  }
  return nullptr;
}

}  // namespace xls_compact
