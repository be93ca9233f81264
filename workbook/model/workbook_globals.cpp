/*
 * Reads the globals of a BIFF8 workbook record by record into the fields of TWorkbookGlobals, and
 * changes those fields afterwards when sheets, windows, formats or colours are edited. After a few
 * special cases a record is offered to the style loader, then to the calculation options, then to
 * a switch on its id; what is left over stays as read in KeptRecords. Formulas count books and
 * names by position, so a tolerant load fills the place of an unreadable one instead of dropping
 * it. When the EOF record has been read, the styles are completed and missing required records are
 * added. DrawingGroupsToFile later puts the current drawing groups back into KeptRecords, whose
 * order it relies on.
 */
#include "workbook/model/workbook_globals.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/convert.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/cells/sst.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/trace_text.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/sheet_parts.h"
#include "workbook/model/workbook_loader.h"
#include "workbook/styles/dxf_record.h"
#include "workbook/styles/xf_record.h"

namespace workbook {

namespace {

// A BIFF8 unicode string with a 16-bit count at the offset; what the data cannot hold is cut.
std::u16string ReadWideCountString(const std::vector<uint8_t>& d, size_t off) {
  // The count takes two bytes and the flags one, so with fewer than three bytes left there is no
  // string to read.
  if (d.size() < off + 3) return {};
  size_t count = rtl::LoadLE<uint16_t>(d.data() + off);
  // Bit 0 of the flags byte means two bytes per character; without it a character is one byte,
  // widened with a zero high byte.
  bool wide = (d[off + 2] & 1) != 0;
  size_t p = off + 3;
  std::u16string s;
  for (size_t k = 0; k < count; ++k) {
    if (wide) {
      // A count larger than the data ends the loop early: count 5, wide, in 9 bytes from offset 0
      // reads at 3, 5 and 7 and returns 3 characters.
      if (p + 2 > d.size()) break;
      s.push_back(static_cast<char16_t>(rtl::LoadLE<uint16_t>(d.data() + p)));
      p += 2;
    } else {
      if (p + 1 > d.size()) break;
      s.push_back(static_cast<char16_t>(d[p]));
      p += 1;
    }
  }
  return s;
}

// The record's data followed by the data of its CONTINUE records.
std::vector<uint8_t> WithContinues(std::vector<uint8_t> data, const TContinueRecord* chain) {
  // The joins between the pieces are lost here, so this suits only records whose reader does not
  // need to know where a CONTINUE began. The SST is loaded with its chain instead.
  for (const TContinueRecord* c = chain; c != nullptr; c = c->Continue())
    data.insert(data.end(), c->Data.begin(), c->Data.end());
  return data;
}

// A reference or name record that cannot be read ends a strict load with its error; loading
// tolerantly it goes to the error trace, after the error's text the record (with its place in its
// list where formulas count by it) and what the load does about it, and the caller puts an empty
// entry in its place.
void ReportBadRecord(const IFormulaWorkbook& workbook, const EVadiDazException& e, const char16_t* what,
                     std::u16string_view detail) {
  // The bare throw passes on the exception being handled, with its own type, so this function may
  // be called only from inside a catch block.
  if (!workbook.TolerantLoading()) throw;
  ReportRecoverableError(std::make_unique<TRecoveryInvalidNameError>(
      MessageWithDetail(e.Message(), detail) + u".", what, -1, u""));
}

// Takes a position counted from 0 and prints it counted from 1: index 0 of NAME reads "NAME 1".
std::u16string Numbered(const char16_t* record, size_t index) {
  return record + (u" " + rtl::IntToStr(static_cast<int64_t>(index) + 1));
}

// The EXTERNSHEET entries from `first` on that name a book or a sheet the file does not hold.
void CheckExternSheetEntries(const TReferences& references, int32_t ownSheetCount, int32_t first) {
  // Starting at `first` keeps the entries of an earlier EXTERNSHEET record from being reported a
  // second time.
  for (int32_t i = first; i < references.SheetRefCount(); ++i) {
    const TExternRef& entry = references.SheetRef(i);
    std::u16string damage;
    const TSupBookRecord* book = references.SupBook(entry.SupBook);
    if (book == nullptr) {
      damage = u"names SUPBOOK " + rtl::IntToStr(int64_t{entry.SupBook} + 1) + u" of the " +
               rtl::IntToStr(references.SupBookCount()) + u" the file holds";
    } else if (!book->IsAddIn() && (book->IsLocal() || book->SheetCount() > 0)) {
      // A linked book that lists no sheet names gives nothing to check its entries against.
      const int32_t sheets = book->IsLocal() ? ownSheetCount : book->SheetCount();
      for (const int32_t sheet : {entry.FirstSheet, entry.LastSheet}) {
        // Values from 0xFFFE up are not compared as sheet positions. Once the first sheet has been
        // found wrong the last one is passed over, so an entry gives one message at most. With 3
        // sheets, position 3 is the first to fail and is reported as sheet 4.
        if (sheet >= 0xFFFE || sheet < sheets || !damage.empty()) continue;
        damage = u"names sheet " + rtl::IntToStr(int64_t{sheet} + 1) + u" of SUPBOOK " +
                 rtl::IntToStr(int64_t{entry.SupBook} + 1) + u", which holds " + rtl::IntToStr(sheets) +
                 u" sheets";
      }
    }
    if (damage.empty()) continue;
    // Only said, strict or not: real files carry such entries and other readers open them.
    const std::u16string what = u"EXTERNSHEET entry " + rtl::IntToStr(int64_t{i} + 1) + u" " + damage;
    ReportRecoverableError(std::make_unique<TRecoveryInvalidNameError>(
        XlsAdapterMessageWithDetail(TXlsAdapterError::ErrorReadingRecord,
                                    what + u"; the references through it read #REF!."),
        u"EXTERNSHEET", -1, u""));
  }
}

}  // namespace

// The callback holds this object's address, so the object must stay where it is while Names can
// call it. The string table is created here, so the loader can use it without a null test.
TWorkbookGlobals::TWorkbookGlobals() : sst_(std::make_unique<TSST>()) {
  // A built-in name added to the list takes the place of the COUNTRY record.
  Names.BuiltInNameAdded = [this] { RemoveCountry(); };
}

// The flag and the kept record are set together on loading, so they are cleared together here;
// otherwise one would claim a record the other lacks.
void TWorkbookGlobals::RemoveCountry() {
  HasCountry = false;
  std::erase_if(KeptRecords,
                [](const TRecordPtr<TxBaseRecord>& r) { return r && r->Id() == Biff8Id::Country; });
}
TWorkbookGlobals::~TWorkbookGlobals() = default;

void TWorkbookGlobals::LoadFromStream(TBiffRecordStream& stream, TRecordPtr<TBOFRecord> bof,
                                      int32_t excel2007Extensions) {
  // Set before the loader is built on Styles, so that the value is in place from the first record
  // on.
  Styles.Excel2007Extensions = excel2007Extensions;
  TWorkbookLoader loader(Styles);
  int32_t id = 0;
  // The test comes after LoadRecord, so the EOF record itself is handed over too. The data and
  // chain are new in each round because LoadRecord takes them over.
  do {
    std::vector<uint8_t> data;
    TContinueChain chain;
    id = stream.Next(data, chain);  // the stream's end before the EOF: TXlsAdapterError::ErrorReadingRecords
    LoadRecord(loader, id, std::move(data), std::move(chain));
  } while (id != Biff8Id::Eof);
  // Whether a BOF must be made is decided before the caller's one is moved away; that one is set
  // last and makes a default unnecessary.
  FinishLoad(loader, bof == nullptr);
  if (bof) SetBof(std::move(bof));
}

// The order of the tests decides where a record ends up: the cached values of linked books,
// skipped ids and the interface block come before the styles, the calculation options and the
// switch. A case that returns has taken the record; one that breaks leaves it to be kept as read
// at the end.
void TWorkbookGlobals::LoadRecord(TWorkbookLoader& loader, int32_t id, std::vector<uint8_t> data,
                                  TContinueChain chain) {
  if (id == Biff8Id::Xct || id == Biff8Id::Crn) {
    LoadExternalCacheRecord(id, data);
    return;
  }
  if (IsSkippedBiff8Record(id)) return;
  // From the interface header to its end, records are kept in file order in one list, whatever
  // their id, and the end record still belongs to the block. The flag lives in the loader because
  // it must last from one call to the next.
  if (loader.InInterfaceBlock) {
    if (id == Biff8Id::InterfaceEnd) loader.InInterfaceBlock = false;
    FileEncryptionRecords.push_back(MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)));
    return;
  }
  // A false result must leave the data and the chain untouched, since the code below still reads
  // them and moves them on.
  if (loader.Styles.LoadRecord(id, data, chain)) return;
  if (CalcOptions.LoadRecord(id, data)) return;
  // The 16-bit value of the one-value records; 0 when the record is too short.
  const int32_t word = rtl::TryReadLE<uint16_t>(data, 0).value_or(0);
  switch (id) {
    case Biff8Id::Eof:
      SetEof(MakeRecord<TxBaseRecord>(id, std::move(data)));
      return;
    case TBoundSheetRecord::BoundSheetId: {
      BoundSheets.AddRecord(TBoundSheetRecord::CreateFromData(data));
      return;
    }
    case TBoundSheetList::TabIdId:
      BoundSheets.LoadTabIds(data);
      return;
    case TWindow1Record::Window1Id:
      Windows.push_back(MakeRecord<TWindow1Record>(std::move(data)));
      return;
    case Biff8Id::InterfaceHdr:
      loader.InInterfaceBlock = true;
      // Without data it names no code page: it is kept as UTF-16 (1200).
      if (data.empty()) data = {0xB0, 0x04};
      FileEncryptionRecords.push_back(MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)));
      return;
    case Biff8Id::WriteProt:
    case Biff8Id::WriteAccess:
    case Biff8Id::FileSharing:
      FileEncryptionRecords.push_back(MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)));
      return;
    case Biff8Id::WindowProtect:
    case Biff8Id::Protect:
    case Biff8Id::Password:
    case Biff8Id::Prot4Rev:
    case Biff8Id::Prot4RevPass:
      WorkbookProtectionRecords.push_back(MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)));
      return;
    case Biff8Id::DateMode:
      // Only the value 1 turns this on; another value, or a record too short to hold one, leaves
      // it off.
      Dates1904 = word == 1;
      return;
    case Biff8Id::Backup:
      Backup = word == 1;
      return;
    case Biff8Id::HideObj:
      HideObjects = word;
      return;
    case Biff8Id::Precision:
      // Zero is the value that turns this on, the reverse of the flags around it.
      PrecisionAsDisplayed = word == 0;
      return;
    case Biff8Id::RefreshAll:
      RefreshAll = word == 1;
      return;
    case Biff8Id::Template:
      // The presence of the record is the whole message; its data is not looked at.
      IsTemplate = true;
      return;
    case Biff8Id::UsesElfs:
      UsesElfs = word == 1;
      return;
    case Biff8Id::CodePage:
      CodePage = word;
      return;
    case Biff8Id::Country:
      // The flag goes with the kept record, and RemoveCountry undoes both.
      HasCountry = true;
      KeptRecords.push_back(MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)));
      return;
    case Biff8Id::BookBool:
      // Held by pointer so that a missing record stays distinct from one with the value 0.
      BookBool = std::make_unique<uint16_t>(static_cast<uint16_t>(word));
      return;
    case TRecalcIdRecord::RecalcIdId:
      RecalcId = MakeRecord<TRecalcIdRecord>(id, std::move(data));
      return;
    case TBookExtRecord::BookExtId:
      BookExt = MakeRecord<TBookExtRecord>(id, std::move(data));
      return;
    case Biff8Id::MtrSettings:
      MtrSettings = MakeRecord<TMTRSettingsRecord>(id, std::move(data));
      // The thread count is read back from the record just stored, because the data has been moved
      // into it.
      CalcThreadCount = MtrSettings->GetRecalcThreads();
      return;
    case Biff8Id::ForceFullCalculation:
      // The record object exists just long enough to decode the value; the record itself is not
      // kept.
      ForceFullCalculation = TForceFullCalculationRecord(id, std::move(data)).GetForceFullCalculation();
      return;
    case Biff8Id::CompressPictures:
      CompressPictures = TCompressPicturesRecord(id, std::move(data)).GetAutoCompressPictures();
      return;
    case Biff8Id::Compat12:
      // A null pointer means that the file had no such record, which SetCheckCompatibility uses to
      // express true.
      Compat12 = std::make_unique<bool>(TCompat12Record(id, std::move(data)).GetCheckCompatibility());
      return;
    case Biff8Id::CodeName:
      CodeName = ReadWideCountString(data, 0);
      return;
    case Biff8Id::ObProj:
      ObProj = std::make_unique<TxBaseRecord>(id, std::move(data), std::move(chain));
      return;
    case Biff8Id::Sst: {
      // The chain stays apart from the data here: a string cut by a CONTINUE record goes on with a
      // new flags byte, so the table has to know where the pieces meet.
      const TxBaseRecord table(id, std::move(data), std::move(chain));
      sst_->Load(table);
      return;
    }
    case Biff8Id::SupBook:
    case Biff8Id::ExternSheet:
    case Biff8Id::ExternName:
    case Biff8Id::ExternNameBiff3:
    case Biff8Id::Name:
    case Biff8Id::NameCmt:
      // Without a formula workbook these records cannot be interpreted, so the break sends them to
      // KeptRecords with their chain intact.
      if (loader.FormulaWorkbook == nullptr) break;
      // Both ids for external names are read the same way, so from here on only ExternName is
      // used.
      LoadReferenceRecord(*loader.FormulaWorkbook, id == Biff8Id::ExternNameBiff3 ? Biff8Id::ExternName : id,
                          WithContinues(std::move(data), chain.get()));
      return;
    default:
      break;
  }
  KeptRecords.push_back(MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain)));
}

namespace {

// The first id of the records of the workbook's end (web options, features, connections, type
// library, function groups).
constexpr int32_t kFirstClosingRecordId = Biff8Id::WebPub;

// Records the globals put after the drawing groups: the shared strings and the records of the
// workbook's end.
bool ComesAfterDrawingGroups(int32_t id) {
  // The last test goes by number alone, so a kept record with an id from kFirstClosingRecordId up
  // counts as part of the workbook's end.
  return id == Biff8Id::Sst || id == Biff8Id::ExtSst || id >= kFirstClosingRecordId;
}

// The group's records in place of its run in the records, or, without a run, at `at`. Where the
// records now end.
size_t PutGroupRecords(std::vector<TRecordPtr<TxBaseRecord>>& records, int32_t id,
                       std::vector<TRecordPtr<TxBaseRecord>> group, size_t at) {
  const auto isGroup = [id](const TRecordPtr<TxBaseRecord>& r) { return r && r->Id() == id; };
  // The position is taken before the old run is erased and still holds afterwards, since no record
  // of the group stands ahead of the first one. With A G G B and three new records, the first G is
  // at 1, erasing leaves A B, the new ones go in at 1, and the result is 4, the position of B.
  const auto first = std::find_if(records.begin(), records.end(), isGroup);
  if (first != records.end()) at = static_cast<size_t>(first - records.begin());
  std::erase_if(records, isGroup);
  // Keeps the insertion point inside the list, so that a position past the end appends.
  at = std::min(at, records.size());
  const size_t count = group.size();
  records.insert(records.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(group.begin()),
                 std::make_move_iterator(group.end()));
  return at + count;
}

}  // namespace

void TWorkbookGlobals::DrawingGroupsToFile() {
  if (!DrawingGroups) return;
  // The picture references are written as the store's positions as it stands now.
  DrawingGroups->Sheets.RenumberPictures();
  DrawingGroups->HeaderImages.RenumberPictures();
  // The place for a group that has no records in the list yet: before the first record that must
  // follow the groups, or at the end when there is none.
  const auto later =
      std::find_if(KeptRecords.begin(), KeptRecords.end(),
                   [](const TRecordPtr<TxBaseRecord>& r) { return r && ComesAfterDrawingGroups(r->Id()); });
  size_t at = static_cast<size_t>(later - KeptRecords.begin());
  // The position is carried from one group to the next, so header images without records of their
  // own land right behind the sheets' group.
  for (const TDrawingGroup* group : {&DrawingGroups->Sheets, &DrawingGroups->HeaderImages}) {
    if (group->Root()) {
      at = PutGroupRecords(KeptRecords, group->RecordId(), group->SaveToRecords(), at);
      continue;
    }
    // A group without a tree (none, or one that could not be read) keeps its records as read.
    for (size_t i = 0; i < KeptRecords.size(); ++i)
      if (KeptRecords[i] && KeptRecords[i]->Id() == group->RecordId()) at = i + 1;
  }
}

void TWorkbookGlobals::LoadExternalCacheRecord(int32_t id, const std::vector<uint8_t>& data) {
  // These records carry no book of their own and belong to the last SUPBOOK read; with no book yet
  // the index is -1.
  const int32_t book = References.SupBookCount() - 1;
  // One reader serves the consecutive records of a book and is replaced only when a new SUPBOOK
  // has arrived. When the lookup gives no book, no reader is made and the record is reported
  // below.
  if (book != externalCacheBook_) {
    externalCache_.reset();
    externalCacheBook_ = book;
    if (TSupBookRecord* record = References.SupBook(book))
      externalCache_ = std::make_unique<TExternalCacheReader>(record->SheetDataSet());
  }
  // A failed read is reported without looking at whether the load is strict, unlike the reference
  // records: it concerns cached values, not entries that formulas count.
  const bool read =
      externalCache_ && (id == Biff8Id::Xct ? externalCache_->ReadXct(data) : externalCache_->ReadCrn(data));
  if (!read)
    ReportRecoverableError(std::make_unique<TRecoveryInvalidNameError>(
        FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecords), id == Biff8Id::Xct ? u"XCT" : u"CRN",
        -1, u""));
}

void TWorkbookGlobals::LoadReferenceRecord(IFormulaWorkbook& workbook, int32_t id,
                                           const std::vector<uint8_t>& data) {
  // Name tokens and 3-D references count entries by position: loading tolerantly, a record that cannot
  // be read leaves an empty entry in its place, with an error-trace entry, and the workbook still
  // opens; loading strictly it ends the load.
  switch (id) {
    case Biff8Id::SupBook:
      try {
        // The entry is built before it is added, so when building fails the list has not grown and
        // the catch block can put the substitute in the same position.
        References.AddSupBook(TSupBookRecord::CreateFromData(data.data(), data.size()));
      } catch (const EVadiDazException& e) {
        // The count is taken before the substitute is added, so it is the position of the bad
        // record: with two books held the message says "SUPBOOK 3".
        ReportBadRecord(workbook, e, u"SUPBOOK",
                        Numbered(u"SUPBOOK", static_cast<size_t>(References.SupBookCount())) +
                            u" is kept as a book without a name or sheets");
        References.AddSupBook(TSupBookRecord::CreateExternal(u"", u""));
      }
      return;
    case Biff8Id::ExternSheet: {
      // Taken before loading, so that the check below covers only what this record adds.
      const int32_t first = References.SheetRefCount();
      try {
        References.LoadExternSheet(data.data(), data.size());
      } catch (const EVadiDazException& e) {
        ReportBadRecord(workbook, e, u"EXTERNSHEET", u"EXTERNSHEET keeps the whole entries it holds");
        if (data.size() >= 2) {
          // The entries the data holds.
          std::vector<uint8_t> present = data;
          // The record is a 2-byte count followed by entries of 6 bytes. With 22 bytes and a
          // stated count of 5, (22 - 2) / 6 gives 3 whole entries; the count is rewritten to 3,
          // low byte first, and the 2 bytes left over are ignored.
          const size_t count = (data.size() - 2) / 6;
          present[0] = static_cast<uint8_t>(count);
          present[1] = static_cast<uint8_t>(count >> 8);
          References.LoadExternSheet(present.data(), present.size());
        }
      }
      // Entries into this workbook are measured against its sheet count at this moment, so the
      // check counts on the sheets being listed before this record.
      CheckExternSheetEntries(References, GetBoundSheetCount(), first);
      return;
    }
    case Biff8Id::ExternName:
      // An external name belongs to the last book read. This test also guarantees that the book
      // index worked out in the catch block below is not negative.
      if (References.SupBookCount() == 0) {
        // No book to name into: skipped.
        if (!workbook.TolerantLoading()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
        ReportRecoverableError(std::make_unique<TRecoveryInvalidNameError>(
            FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecords), u"EXTERNNAME", -1, u""));
        return;
      }
      try {
        References.AddExternName(data.data(), data.size());
      } catch (const EVadiDazException& e) {
        const int32_t book = References.SupBookCount() - 1;
        ReportBadRecord(workbook, e, u"EXTERNNAME",
                        Numbered(u"EXTERNNAME", References.SupBook(book)->ExternNames().size()) + u" of " +
                            Numbered(u"SUPBOOK", static_cast<size_t>(book)) +
                            u" is kept without its name; the formulas that use it read #NAME?");
        // Eight zero bytes are read as an entry without a name, which keeps the positions of the
        // external names after it unchanged.
        const uint8_t empty[8] = {};
        References.AddExternName(empty, sizeof empty);
      }
      return;
    case Biff8Id::Name:
      try {
        Names.Add(TNameRecord::CreateFromBiff8(workbook, data.data(), data.size()));
      } catch (const EVadiDazException& e) {
        ReportBadRecord(workbook, e, u"NAME",
                        Numbered(u"NAME", static_cast<size_t>(Names.Count())) +
                            u" is kept without its name; the formulas that use it read #NAME?");
        // The nameless entry holds the position, so that formula tokens pointing at later names
        // still reach the right ones.
        Names.Add(TNameRecord::CreateFromValues(nullptr, 0, u"", u"", -1));
      }
      return;
    case Biff8Id::NameCmt:
      try {
        Names.AttachComment(*TNameCmtRecord::Create(data.data(), data.size()));
      } catch (const EVadiDazException& e) {
        // No substitute is needed here, because a comment hangs on a name and is not counted by
        // position.
        ReportBadRecord(workbook, e, u"NAMECMT", u"NAMECMT is left out: its name keeps no comment");
      }
      return;
    default:
      return;
  }
}

void TWorkbookGlobals::FinishLoad(TWorkbookLoader& loader, bool makeBof) {
  // The style loader has to finish before it is asked whether the extensions were applied.
  loader.Styles.Finish();
  XFExtensionsApplied = loader.Styles.ExtensionsApplied();
  EnsureRequiredRecords(makeBof);
}

// Each step fills a gap only, so records that were loaded are not replaced. A missing BOF is left
// alone when makeBof is false, because the caller then sets its own.
void TWorkbookGlobals::EnsureRequiredRecords(bool makeBof) {
  if (makeBof && !Bof()) SetBof(TBOFRecord::CreateDefault(4));
  if (!Eof()) SetEof(MakeRecord<TxBaseRecord>(Biff8Id::Eof, std::vector<uint8_t>{}));
  if (Windows.empty()) Windows.emplace_back(TWindow1Record::CreateDefault());
  Styles.FinishLoad(false);
}

namespace {

// A format of another workbook as this one must hold it to look the same: palette colours the two
// palettes give differently become the source's colour, and so do theme colours the two themes give
// differently (with their tint).
TWbFormat FormatForWorkbook(const TWbFormat& source, const TWorkbookStyles& from, const TWorkbookStyles& to) {
  // A deep copy keeps the changes below out of the source workbook's format.
  TWbFormat format = source.DeepCopy();
  TWbFormat::RebaseColors(format, &from, &to);
  const auto translateTheme = [&](TExcelColor& c) {
    if (c.Kind != TColorType::Theme) return;
    // The two themes are compared by the plain colour of the entry. If both give the same blue,
    // the theme reference stays and goes on following the theme; if one gives blue and the other
    // green, the colour becomes a fixed blue, worked out with its tint against the source.
    const auto theme = static_cast<TThemeColor>(c.ThemeIndexOrZero());
    if (from.GetThemeColor(theme).ToArgb() != to.GetThemeColor(theme).ToArgb())
      c = TExcelColor::FromUIColor(c.ToColor(&from));
  };
  for (TExcelColor* c : {&format.Font.Color, &format.FillPattern.FgColor, &format.FillPattern.BgColor,
                         &format.Borders.Left.Color, &format.Borders.Right.Color, &format.Borders.Top.Color,
                         &format.Borders.Bottom.Color, &format.Borders.Diagonal.Color})
    translateTheme(*c);
  if (IExcelGradient gradient = format.FillPattern.GetGradient()) {
    if (const std::vector<TGradientStop>* stops = gradient->GetStops()) {
      // The gradient gives its stops out as read-only, so they are changed in a copy that then
      // replaces them. Each stop goes through both steps, palette first and theme second, as the
      // plain colours do.
      std::vector<TGradientStop> copy = *stops;
      for (TGradientStop& stop : copy) {
        stop.Color = stop.Color.RebaseForWorkbook(&from, &to);
        translateTheme(stop.Color);
      }
      gradient->SetStops(&copy);
    }
  }
  return format;
}

}  // namespace

// Returns the index to use in this workbook. A negative index and one from this same workbook come
// back unchanged, and one the source does not have gives -1. The record is copied before it is
// offered to the list, so the two workbooks do not share it.
int32_t TWorkbookGlobals::ImportDxf(const TWorkbookGlobals& source, int32_t dxf) {
  if (dxf < 0 || &source == this) return dxf;
  if (dxf >= source.Styles.Dxfs.Count()) return -1;
  return Styles.Dxfs.FindOrAdd(RecordAs<TDXFRecord>(source.Styles.Dxfs.GetItem(dxf)->NewInstanceCopy()));
}

int32_t TWorkbookGlobals::ImportCellXF(IWorkbookGlobals& source, int32_t xf) {
  auto* from = dynamic_cast<TWorkbookGlobals*>(&source);
  // An XF the source does not have stays as it is.
  if (from == nullptr || from == this || xf < 0 || xf >= from->Styles.CellXFs.Count()) return xf;
  TWbFormat format = FormatForWorkbook(from->GetCellFormat(xf), from->Styles, Styles);
  // The format becomes a cell format here; its parent style is brought over separately below.
  format.IsStyle = false;
  // A cell style of the source this workbook does not know comes first, looking as it does there.
  const std::u16string& parent = format.ParentStyle;
  const int32_t ownStyle = Styles.Styles.FindStyleXF(parent);
  const int32_t sourceStyle = from->Styles.Styles.FindStyleXF(parent);
  // The style is brought over only when it is missing here and the source really has it. If this
  // workbook already knows the name, its own look of the style wins. The upper bounds guard
  // against a style that points past the end of its XF list.
  if (!parent.empty() && (ownStyle < 0 || ownStyle >= Styles.StyleXFs.Count()) && sourceStyle >= 0 &&
      sourceStyle < from->Styles.StyleXFs.Count()) {
    const TWbFormat style = FormatForWorkbook(from->GetStyleFormat(sourceStyle), from->Styles, Styles);
    // FindOrAddXF finds no usable XF under this name and appends one, and SetStyle then ties the
    // name to it. With 21 style XFs the new one gets index 21.
    Styles.Styles.SetStyle(parent, FindOrAddXF(style, parent));
  }
  TRecordPtr<TXFRecord> record = TXFRecord::CreateFromWbFormat(format, false, Styles, true);
  int32_t index = 0;
  // An equal XF is used again, so importing the same format repeatedly does not lengthen the list.
  if (Styles.CellXFs.FindXF(*record, index)) return index;
  Styles.CellXFs.Add(std::move(record));
  return Styles.CellXFs.Count() - 1;
}

// Gives the index of the style XF that now holds the format. A known style is overwritten, not
// compared, so its earlier look is lost; an unknown name only adds an XF, and tying the name to it
// is left to the caller.
int32_t TWorkbookGlobals::FindOrAddXF(const TWbFormat& format, const std::u16string& styleName) {
  TWbFormat style = format.DeepCopy();
  style.IsStyle = true;
  const int32_t existing = Styles.Styles.FindStyleXF(styleName);
  if (existing >= 0 && existing < Styles.StyleXFs.Count()) {
    // The style's own XF takes the format in its place, and the cell formats built on it follow.
    Styles.StyleXFs.Delete(existing);
    Styles.StyleXFs.Insert(existing, TXFRecord::CreateFromWbFormat(style, existing == 0, Styles, true));
    Styles.CellXFs.UpdateChangedStyleInCellXF(existing, *Styles.StyleXFs.GetItem(existing), false);
    return existing;
  }
  Styles.StyleXFs.Add(TXFRecord::CreateFromWbFormat(style, false, Styles, true));
  return Styles.StyleXFs.Count() - 1;
}

void TWorkbookGlobals::RenameBoundSheet(int32_t i, const std::u16string& name) {
  // The name is turned into a valid sheet name before it reaches the list.
  BoundSheets.Rename(i, TSheetNameList::MakeValidSheetName(name));
}

void TWorkbookGlobals::AddBoundSheet(TRecordPtr<TBoundSheetRecord> record, uint32_t tabId) {
  // The sheet record and its tab id are added as a pair, so that the two lists keep the same
  // length.
  BoundSheets.AddRecord(std::move(record));
  BoundSheets.AddTabId(tabId);
}

void TWorkbookGlobals::InsertBoundSheets(int32_t position, uint16_t options, const std::u16string& baseName,
                                         int32_t count) {
  // The position moves on with k, so the new sheets stand one after another: two sheets at 3 take
  // positions 3 and 4.
  for (int32_t k = 0; k < count; ++k) BoundSheets.InsertSheet(position + k, options, baseName);
}

void TWorkbookGlobals::DeleteSheets(int32_t first, int32_t count) {
  // Tested before the first deletion, so a refused call leaves the sheets as they were.
  if (HasMacros()) RaiseXlsAdapterError(TXlsAdapterError::CantDeleteSheetsWithMacros);
  // The index stays at `first` because the following sheets move down after a deletion: first 2
  // and count 3 remove the sheets that stood at 2, 3 and 4.
  for (int32_t k = 0; k < count; ++k) BoundSheets.DeleteSheet(first);
}

TWindow1Record& TWorkbookGlobals::Window(int32_t i) const {
  // The setters below go through Window, so a bad index throws here before anything has been
  // changed.
  if (i < 0 || i >= WindowCount()) throw ERangeError("Range check error");
  return *Windows[static_cast<size_t>(i)];
}

void TWorkbookGlobals::SetWindowActiveSheet(int32_t i, int32_t sheet) {
  TWindow1Record& w = Window(i);
  w.SetActiveSheet(static_cast<uint16_t>(sheet));
  // The scroll position and the number of selected tabs are reset along with the active sheet, so
  // no earlier selection of several tabs survives.
  w.SetFirstSheetVisible(0);
  w.SetSelectedTabs(1);
}

void TWorkbookGlobals::SetWindowOptions(int32_t i, int32_t options) {
  TWindow1Record& w = Window(i);
  // Within the low byte the caller may set the bits of 0x3B, while those of 0xC4 keep their
  // present value; higher bits become 0. Options 0xFF on a window holding 0x04 give 0x3F.
  w.SetOptions(static_cast<uint16_t>((options & 0x3B) | (w.Options() & 0xC4)));
}

int32_t TWorkbookGlobals::AddWindow() {
  Windows.emplace_back(TWindow1Record::CreateDefault());
  return WindowCount() - 1;
}

void TWorkbookGlobals::DeleteWindow(int32_t i) {
  // A bad index is ignored here, where Window would throw.
  if (i < 0 || i >= WindowCount()) return;
  Windows.erase(Windows.begin() + i);
}

TUIColor TWorkbookGlobals::GetPaletteColor(int32_t index) const {
  return Styles.GetPalette().GetColor(index);
}

TUIColor TWorkbookGlobals::GetPaletteColorOrDefault(int32_t index, TUIColor def) const {
  // An index outside the palette gives the caller's default instead of reaching the palette at
  // all; GetPaletteColor passes its index on unchecked.
  if (index < 0 || index >= TPaletteRecord::ColorCount) return def;
  return Styles.GetPalette().GetColor(index);
}

void TWorkbookGlobals::SetPaletteEntry(int32_t index, TUIColor color) {
  Styles.SetPaletteColor(index, color);
}

void TWorkbookGlobals::SetHasMacros(bool value) {
  // The record's presence stands for having macros. Turning it off discards the record with its
  // data, and turning it on leaves an existing one as it is.
  if (!value) {
    ObProj.reset();
  } else if (!ObProj) {
    ObProj = std::make_unique<TxBaseRecord>(Biff8Id::ObProj, std::vector<uint8_t>{});
  }
}

void TWorkbookGlobals::SetBookBoolBits(uint16_t mask, uint16_t bits) {
  // Only the bits in the mask change. An old value of 5 with mask 6 and bits 2 keeps 1, takes 2
  // and becomes 3. A missing value starts from 0.
  if (!BookBool) BookBool = std::make_unique<uint16_t>(0);
  *BookBool = static_cast<uint16_t>((*BookBool & ~mask) | (bits & mask));
}

void TWorkbookGlobals::SetCheckCompatibility(bool v) {
  // True is stored as no record at all, so only false needs a value of its own.
  if (v)
    Compat12.reset();
  else
    Compat12 = std::make_unique<bool>(false);
}

}  // namespace workbook
