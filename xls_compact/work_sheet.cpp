/*
 * Loads, edits, copies and saves the sheets of a workbook as streams of BIFF records. TOtherSheet
 * keeps its records as one flat list, while TWorkSheet moves cells, column data, merged cells,
 * page breaks, notes and the drawing into containers and keeps the rest in FRecords. FSlots runs
 * parallel to FRecords: a container's place is a null record with its own slot value, so an
 * insertion or deletion in one list must be made in the other at the same index. Loading sends
 * each record through LoadSimpleCell or LoadRecord and then links formulas, notes and shapes; Save
 * writes the records and containers back in a fixed order. Inserting and deleting rows or columns
 * passes the change to each container in turn.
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

// ---------------------------------------------------------------- sheets

void TOtherSheet::LoadFromStream(TBiffStream& stream, TRecordHeader& header,
                                 std::unique_ptr<TBOFRecord> bof) {
  // On entry, header describes the record after the sheet's BOF. BOF and EOF are held apart from
  // FRecords, so a BOF found inside the list belongs to an embedded substream.
  FBOF = std::move(bof);
  while (true) {
    std::unique_ptr<TBaseRecord> r = ReadRecordById(stream, header);
    if (r->Id == RecordId::Eof) {
      FEOF.reset(static_cast<TEOFRecord*>(r.release()));
      return;
    }
    // The whole substream goes into the list here, so that its EOF does not end this loop early.
    if (r->Id == RecordId::Bof) {
      FRecords.Add(std::move(r));
      KeepSubstream(stream, header, FRecords);
      continue;
    }
    if (r->TotalSize() == 0 && dynamic_cast<TIgnoreRecord*>(r.get())) continue;
    // The extents are taken from the record, which itself does not enter FRecords. One shorter
    // than 14 bytes leaves OriginalDimensions as it was.
    if (auto* d = dynamic_cast<TDimensionsRecord*>(r.get())) {
      if (d->DataSize() >= 14) OriginalDimensions = d->Dim();
      continue;
    }
    FRecords.Add(std::move(r));
  }
}

std::unique_ptr<TSheet> TOtherSheet::CopySheet() const {
  // Needs a loaded sheet, since BOF and EOF are used without a check. The code name is left out by
  // comparing pointers, so only the sheet's own record is skipped and one inside an embedded
  // substream is still copied. The copy starts unselected, even when the source is selected.
  auto copy = std::make_unique<TOtherSheet>();
  copy->OriginalDimensions = OriginalDimensions;
  copy->FBOF.reset(static_cast<TBOFRecord*>(FBOF->CopyTo().release()));
  copy->FEOF.reset(static_cast<TEOFRecord*>(FEOF->CopyTo().release()));
  const TBaseRecord* codeName = FindRecord(RecordId::CodeName);  // two sheets may not share one
  for (int i = 0; i < FRecords.Count(); ++i) {
    if (FRecords[i] != codeName) copy->FRecords.Add(FRecords[i]->CopyTo());
  }
  if (auto* w = dynamic_cast<TWindow2Record*>(copy->FindRecord(RecordId::Window2))) w->SetSelected(false);
  return copy;
}

void TOtherSheet::SaveToStream(TBiffStream& stream) {
  FBOF->SaveToStream(stream);
  FRecords.SaveToStream(stream);
  FEOF->SaveToStream(stream);
}

namespace {
// Walks the records of a sheet kept as records, skipping the substreams (BOF to EOF) kept inside it; the
// visitor gets each index of the sheet's own records and stops the walk by returning true.
template <typename TVisit>
void EachOwnRecord(const TBaseRecordList& records, TVisit visit) {
  // BOF is tested before the depth, so nested substreams count too: BOF, BOF, EOF, EOF goes 1, 2,
  // 1, 0 and none of it reaches the visitor. Null entries, which mark containers in a worksheet,
  // are skipped, so the visitor may use the record without a check.
  int depth = 0;
  for (int i = 0; i < records.Count(); ++i) {
    const TBaseRecord* r = records[i];
    if (!r) continue;
    if (r->Id == RecordId::Bof) {
      ++depth;
      continue;
    }
    if (depth > 0) {
      if (r->Id == RecordId::Eof) --depth;
      continue;
    }
    if (visit(i)) return;
  }
}
}  // namespace

TBaseRecord* TOtherSheet::FindRecord(uint16_t id) const {
  TBaseRecord* found = nullptr;
  EachOwnRecord(FRecords, [&](int i) {
    if (FRecords[i]->Id != id) return false;
    found = FRecords[i];
    return true;
  });
  return found;
}

TBaseRecord* TOtherSheet::InsertRecordBefore(std::unique_ptr<TBaseRecord> record,
                                             std::initializer_list<uint16_t> beforeIds) {
  // The record goes before the first own record with one of the ids, or to the end when none
  // matches or the id list is empty. The list owns it afterwards; the returned pointer is only a
  // reference.
  int at = FRecords.Count();
  EachOwnRecord(FRecords, [&](int i) {
    if (std::find(beforeIds.begin(), beforeIds.end(), FRecords[i]->Id) == beforeIds.end()) return false;
    at = i;
    return true;
  });
  TBaseRecord* ref = record.get();
  FRecords.Insert(at, std::move(record));
  return ref;
}

void TOtherSheet::DeleteRecords(uint16_t id) {
  // Positions are collected first because deleting during the walk would shift the records still
  // to be visited. Deleting from the highest index down keeps the remaining positions right.
  std::vector<int> own;
  EachOwnRecord(FRecords, [&](int i) {
    if (FRecords[i]->Id == id) own.push_back(i);
    return false;
  });
  for (auto it = own.rbegin(); it != own.rend(); ++it) FRecords.Delete(*it);
}

TWorkSheet::TWorkSheet(TWorkbookGlobals* globals)
    : FGlobals(globals),
      FCells(std::make_unique<TCells>(&globals->SST(), &FColInfo)),
      FDrawing(std::make_unique<TDrawing>(&globals->DrawingGroup())) {
  // The cells and the drawing work on the string table and drawing group of these globals, so the
  // globals must outlive the sheet or be exchanged through Rebind.
  FCells->CellList().SetGlobals(globals);
}

TRowColSettings& TWorkSheet::TGeometry::Settings() {
  // Read once on first need. ReadRowColSettings is used because RowColSettings would clear
  // FGeometryKept, the flag for the geometry being built here.
  if (!settings_) settings_.emplace(sheet_->ReadRowColSettings());
  return *settings_;
}

int TWorkSheet::TGeometry::ColWidth(int col) { return Settings().GetColWidth(col, true); }
int TWorkSheet::TGeometry::ColLeft(int col) {
  // The list holds running sums, entry c being the left edge of column c, and grows only as far as
  // asked. Widths of 64, 64 and 100 give 0, 64, 128 and 228. Column 256 is allowed because it is
  // the right edge of the last column, 255.
  col = std::clamp(col, 0, 256);
  if (colLeft_.empty()) colLeft_.push_back(0);
  while (static_cast<int>(colLeft_.size()) <= col) {
    const int c = static_cast<int>(colLeft_.size()) - 1;
    colLeft_.push_back(colLeft_.back() + ColWidth(c));
  }
  return colLeft_[static_cast<size_t>(col)];
}

int TWorkSheet::TGeometry::RowTop(int row) {
  // Works as ColLeft does, with 65536 as the bottom edge of the last row. Sums already stored are
  // not recomputed, so a changed row height needs a new geometry.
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
  // The drawing is either read into a tree or kept as raw records. Raw it stays when an earlier
  // part was kept, when a tree is already there, or when the workbook's drawing group is itself
  // kept as bytes. The fallback sets FDrawingKept, which makes LoadNote keep later notes as
  // records and makes AddImage and AddNewComment refuse.
  TDrawingGroup& group = FGlobals->DrawingGroup();
  if (!FDrawingKept && !FDrawing->HasTree() && !group.KeptAsBytes) {
    // The start must be taken while first still owns its record, because the next call moves it
    // away.
    const int64_t start = RecordStart(stream, *first);
    try {
      FDrawing->LoadFromStream(stream, header, std::move(first));
      if (!HasSlot(TSlot::Drawing)) {
        FRecords.Add(nullptr);
        FSlots.push_back(TSlot::Drawing);
      }
      return;
    } catch (const std::exception&) {
      // The half-read tree is thrown away and the same records are read again from their start as
      // plain ones. If that is not possible either, the original error goes on to the caller.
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
  // An existing record is looked for first, so a sheet does not get a second one. Otherwise, if
  // asked to create, a record of two zero bytes goes before the cells' slot or DEFCOLWIDTH,
  // whichever comes first, or to the end when neither is there. Without create the result is null.
  for (int i = 0; i < FRecords.Count(); ++i) {
    if (FRecords[i] && FRecords[i]->Id == RecordId::AutoFilterInfo)
      return dynamic_cast<TAutoFilterInfoRecord*>(FRecords[i]);
  }
  if (!create) return nullptr;
  int at = FRecords.Count();
  for (int i = 0; i < FRecords.Count(); ++i) {
    if (FSlots[static_cast<size_t>(i)] == TSlot::Cells ||
        (FRecords[i] && FRecords[i]->Id == RecordId::DefColWidth)) {
      at = i;
      break;
    }
  }
  auto info = std::make_unique<TAutoFilterInfoRecord>(RecordId::AutoFilterInfo, TRecordData(2, 0));
  TAutoFilterInfoRecord* r = info.get();
  FRecords.Insert(at, std::move(info));
  FSlots.insert(FSlots.begin() + at, TSlot::Record);
  return r;
}

void TWorkSheet::RemoveAutoFilterRecords() {
  // Runs from the end so that a deletion does not shift the entries still to be looked at. The
  // drawing is told as well, because the filter has objects there.
  for (int i = FRecords.Count() - 1; i >= 0; --i) {
    const TBaseRecord* r = FRecords[i];
    if (r && (r->Id == RecordId::FilterMode || r->Id == RecordId::AutoFilterInfo ||
              r->Id == RecordId::AutoFilter)) {
      FRecords.Delete(i);
      FSlots.erase(FSlots.begin() + i);
    }
  }
  FDrawing->RemoveAutoFilter();
}

void TWorkSheet::ArrangeRangeRecords(const std::function<void(TCondFmt&)>& condFmt,
                                     const std::function<bool(TDVRecord&)>& validation) {
  // Conditional formats are changed in place and stay in the list, but a validation is deleted
  // when its callback returns false, which means it has no cells left. The backward walk allows
  // deleting on the way.
  bool dropped = false;
  for (int i = FRecords.Count() - 1; i >= 0; --i) {
    TBaseRecord* r = FRecords[i];
    if (!r) continue;
    if (r->Id == RecordId::CondFmt) {
      if (auto* c = dynamic_cast<TCondFmt*>(r)) condFmt(*c);
    } else if (r->Id == RecordId::Dv) {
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
  for (int i = 0; i < FRecords.Count(); ++i) validations += FRecords[i] && FRecords[i]->Id == RecordId::Dv;
  for (int i = FRecords.Count() - 1; i >= 0; --i) {
    TBaseRecord* r = FRecords[i];
    if (!r || r->Id != RecordId::DVal) continue;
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
  // With the drawing kept as raw records, FDrawing does not hold the sheet's shapes, so a new
  // shape could not join them.
  if (FDrawingKept) RaiseMessage(ErrDrawingKeptAsRead);
  FDrawing->AddImage(data, type, props, anchor, GeoForAdding());
}

std::u16string TWorkSheet::GetComment(int row, int col) const {
  // A cell without a note and a note without text both give an empty string. Notes kept as raw
  // records are not in FNotes, so they read as empty too.
  const TNoteRecord* note = FNotes.Find(row, col);
  return note ? note->GetText() : std::u16string();
}

void TWorkSheet::AddNewComment(int row, int col, std::u16string_view text, const TImageProperties& props) {
  if (FDrawingKept) RaiseMessage(ErrDrawingKeptAsRead);
  FNotes.AddNewComment(row, col, text, *FDrawing, props, GeoForAdding());
}

void TWorkSheet::SetComment(int row, int col, std::u16string_view text, const TImageProperties& props) {
  // Four cases: text without a note adds one, text on an existing note replaces only its text and
  // ignores props, empty text deletes the note together with its box, and empty text without a
  // note does nothing.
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
  // The common cell records take a shorter way: their bytes go into a buffer reused between calls
  // and straight into the packed cell list, with no record object. For any other id nothing has
  // been read when false is returned, so LoadRecord can still take the record. The id is saved
  // because header moves on to the next record before this one is decoded.
  const uint16_t id = header.Id;
  switch (id) {
    case RecordId::Blank:
    case RecordId::Number:
    case RecordId::Rk:
    case RecordId::BoolErr:
    case RecordId::LabelSst:
    case RecordId::MulRk:
    case RecordId::MulBlank:
      break;
    default:
      return false;
  }
  const size_t size = header.Size;
  buf.resize(size);
  if (size) stream.ReadMem(buf.data(), size);
  // The next header; CONTINUE records have no place after these records and are passed over.
  do {
    // When no further header can be read, an empty EOF header takes its place, which ends the
    // loading loop.
    if (!ReadHeader(stream, header))
      header = {RecordId::Eof, 0};
    else if (header.Id == RecordId::Continue && header.Size) {
      std::vector<uint8_t> skip(header.Size);
      stream.ReadMem(skip.data(), header.Size);
    }
  } while (header.Id == RecordId::Continue);
  auto need = [&](bool ok) {
    if (!ok) RaiseMessage(ErrInvalidRecordId, {static_cast<unsigned>(id)});
  };
  const uint8_t* d = buf.data();
  // The records accepted above all begin with a row and a column and have at least two more bytes.
  // This check also keeps the size - 6 below from wrapping.
  need(size >= 6);
  const int row = rtl::LoadLE<uint16_t>(d);
  const int col = rtl::LoadLE<uint16_t>(d + 2);
  switch (id) {
    case RecordId::Blank:
      FCells->AddPacked(row, TCellRecordList::MakeBlank(col, rtl::LoadLE<uint16_t>(d + 4)));
      break;
    case RecordId::Number: {
      need(size >= 14);
      double v;
      // The number lies at offset 6, which need not be aligned for a double, so it is copied byte
      // by byte.
      std::memcpy(&v, d + 6, 8);
      FCells->AddPacked(row, TCellRecordList::MakeNumber(col, rtl::LoadLE<uint16_t>(d + 4), v));
      break;
    }
    case RecordId::Rk:
      need(size >= 10);
      FCells->AddPacked(
          row, TCellRecordList::MakeRK(col, rtl::LoadLE<uint16_t>(d + 4), rtl::LoadLE<uint32_t>(d + 6)));
      break;
    case RecordId::BoolErr:
      need(size >= 8);
      FCells->AddPacked(row,
                        TCellRecordList::MakeBoolErr(col, rtl::LoadLE<uint16_t>(d + 4), d[6], d[7] != 0));
      break;
    case RecordId::LabelSst: {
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
      // Counted only after the cell is stored, so a failed AddPacked does not leave a reference
      // without a cell.
      sst.AddRef(entry);
      break;
    }
    case RecordId::MulRk:
      // Row and first column take 4 bytes, each cell 6 (format and value) and the last column 2. A
      // size of 24 therefore means (24 - 6) / 6 = 3 cells, in consecutive columns from the first.
      // The last column field is not consulted.
      need((size - 6) % 6 == 0);
      for (size_t k = 0; k < (size - 6) / 6; ++k) {
        const uint8_t* e = d + 4 + 6 * k;
        FCells->AddPacked(row, TCellRecordList::MakeRK(col + static_cast<int>(k), rtl::LoadLE<uint16_t>(e),
                                                       rtl::LoadLE<uint32_t>(e + 2)));
      }
      break;
    case RecordId::MulBlank:
      // The layout is that of MULRK with only the 2-byte format for each cell, so 12 bytes hold 3
      // blanks.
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
  // Records are taken one by one until LoadRecord reports the EOF. What depends on several records
  // waits until the loop is over, since the records it needs may come later in the stream.
  FBOF = std::move(bof);
  TLoadState state;
  std::vector<uint8_t> buf;
  while (true) {
    stream.LookAtMemory();
    if (LoadSimpleCell(stream, header, buf)) continue;
    if (!LoadRecord(stream, header, ReadRecordById(stream, header), state)) break;
  }
  // Without a DIMENSIONS record no place for the cells has been set, so it goes to the end.
  if (!state.cellsPlaced) AddSlot(TSlot::Cells);
  FCells->FixRows();
  // Formulas that use a shared formula can be completed only now, with all SHRFMLA records
  // collected in state.shared.
  FCells->CellList().FixFormulas(state.shared);
  // The notes are matched with their shapes, so both must have been loaded. The coordinates after
  // that are measured with the final column widths and row heights.
  FNotes.FixDwgIds(*FDrawing);
  FDrawing->SaveObjectCoords(Geo());
}

bool TWorkSheet::LoadRecord(TBiffStream& stream, TRecordHeader& header, std::unique_ptr<TBaseRecord> r,
                            TLoadState& state) {
  // Returns false only for the sheet's EOF. Each case either gives the record to its container,
  // uses it up, or breaks out of the switch so that it is kept unchanged and written back by Save.
  switch (r->Id) {
    case RecordId::Eof:
      FEOF.reset(static_cast<TEOFRecord*>(r.release()));
      return false;
    case RecordId::Bof:
      FRecords.Add(std::move(r));
      KeepSubstream(stream, header, FRecords);
      // KeepSubstream adds to FRecords alone, so FSlots is brought to the same length here.
      // Without this, later slots would belong to the wrong records.
      FSlots.resize(static_cast<size_t>(FRecords.Count()), TSlot::Record);
      return true;
    case RecordId::Dimensions:
      // Only the first DIMENSIONS record of at least 12 bytes counts; a later one changes neither
      // the stored extents nor the place of the cells.
      if (auto* d = dynamic_cast<TDimensionsRecord*>(r.get());
          d && d->DataSize() >= 12 && !FLoadedDimensions) {
        FLoadedDimensions = d->Dim();
        FCells->ReserveRows(FLoadedDimensions->LastRow);
      }
      if (!state.cellsPlaced) AddSlot(TSlot::Cells);
      state.cellsPlaced = true;
      return true;
    case RecordId::HorizontalPageBreaks:
    case RecordId::VerticalPageBreaks:
      LoadPageBreaks(*r);
      return true;
    case RecordId::MergeCells:
      if (FMergedCells.MergedCount() == 0 && !state.mergedPlaced) AddSlot(TSlot::Merged);
      state.mergedPlaced = true;
      FMergedCells.LoadFromRecord(*r);
      return true;
    case RecordId::Row:
      FCells->AddRow(std::unique_ptr<TRowRecord>(static_cast<TRowRecord*>(r.release())));
      return true;
    case RecordId::ColInfo:
      // A COLINFO that the reader did not turn into its own class cannot go into the container and
      // is kept as a plain record.
      if (!dynamic_cast<TColInfoRecord*>(r.get())) break;
      AddSlotOnce(TSlot::ColInfo);
      FColInfo.AddRecord(std::unique_ptr<TColInfoRecord>(static_cast<TColInfoRecord*>(r.release())));
      return true;
    case RecordId::LabelSst:
    case RecordId::Blank:
    case RecordId::Number:
    case RecordId::Label:
    case RecordId::BoolErr:
    case RecordId::Rk:
    case RecordId::RString:
      LoadCellRecord(std::move(r));
      return true;
    case RecordId::Formula: {
      std::unique_ptr<TFormulaRecord> cell(static_cast<TFormulaRecord*>(r.release()));
      TFormulaRecord* formula = cell.get();
      // Both the pointer and the row are taken before ownership passes to the cell list. The
      // pointer is needed because SHRFMLA and STRING records refer to the formula read before
      // them.
      const int row = cell->Row();
      FCells->AddCell(std::move(cell), row);
      state.lastFormula = formula;  // once the sheet holds it
      return true;
    }
    case RecordId::MulRk:
    case RecordId::MulBlank:
      FCells->AddMultipleCells(static_cast<TMultipleValueRecord&>(*r));
      return true;
    case RecordId::ShrFmla:
      if (state.lastFormula) {
        auto s = std::unique_ptr<TShrFmlaRecord>(static_cast<TShrFmlaRecord*>(r.release()));
        // The key joins the column in the high half with the row in the low half: row 9, column 2
        // gives 0x00020009. A shared formula with no formula before it is dropped.
        s->Key = (static_cast<uint32_t>(state.lastFormula->Column()) << 16) | state.lastFormula->Row();
        state.shared.Add(std::move(s));
      }
      return true;
    case RecordId::String:
      // Text results come in a record of their own after the formula and become its cached value.
      if (state.lastFormula)
        state.lastFormula->SetFormulaValue(TXlsVariant::FromText(static_cast<TStringRecord&>(*r).Value()));
      return true;
    case RecordId::MsoDrawing:
      LoadDrawing(stream, header, std::move(r));
      return true;
    case RecordId::CondFmt:
      LoadCondFmt(stream, header, std::move(r));
      return true;
    case RecordId::Note:
      LoadNote(std::move(r));
      return true;
    default:
      break;
  }
  if (r->TotalSize() == 0 && dynamic_cast<TIgnoreRecord*>(r.get())) return true;
  KeepRecord(std::move(r));
  return true;
}

void TWorkSheet::AddSlot(TSlot slot) {
  // The null entry marks where the container's records stood among the others. Code that walks
  // FRecords must therefore test for null or look at the slot first.
  FRecords.Add(nullptr);
  FSlots.push_back(slot);
}

void TWorkSheet::AddSlotOnce(TSlot slot) {
  if (!HasSlot(slot)) AddSlot(slot);
}

void TWorkSheet::KeepRecord(std::unique_ptr<TBaseRecord> r) {
  FRecords.Add(std::move(r));
  FSlots.push_back(TSlot::Record);
}

void TWorkSheet::LoadPageBreaks(const TBaseRecord& r) {
  const bool horizontal = r.Id == RecordId::HorizontalPageBreaks;
  AddSlotOnce(horizontal ? TSlot::HBreaks : TSlot::VBreaks);
  (horizontal ? FHPageBreaks : FVPageBreaks).LoadFromRecord(r);
}

void TWorkSheet::LoadCellRecord(std::unique_ptr<TBaseRecord> r) {
  if (r->Id == RecordId::LabelSst && !static_cast<TLabelSSTRecord*>(r.get())->AttachToSST(&FGlobals->SST())) {
    // A string past the end of the table: the cell is empty, keeping its format.
    r = std::make_unique<TBlankRecord>(RecordId::Blank, TRecordData(r->Data.begin(), r->Data.begin() + 6));
  }
  std::unique_ptr<TCellRecord> cell(static_cast<TCellRecord*>(r.release()));
  // The row is read first, because the order in which call arguments are evaluated is not fixed
  // and the cell may already have been moved.
  const int row = cell->Row();
  FCells->AddCell(std::move(cell), row);
}

void TWorkSheet::LoadCondFmt(TBiffStream& stream, TRecordHeader& header, std::unique_ptr<TBaseRecord> r) {
  // The CF records the CONDFMT announces belong to it. Another record in their place is an invalid file:
  // a strict load ends there, a tolerant one keeps the rules that came. A CONDFMT whose ranges cannot be
  // read (they run past the record) ends a strict load with the reader's error; a tolerant one leaves
  // the format out with the CF records that follow it, and the sheet loads.
  std::unique_ptr<TCondFmt> condFmt;
  try {
    condFmt = std::make_unique<TCondFmt>(*r);
  } catch (const rtl::Exception&) {
    if (!TolerantLoading) throw;
    while (header.Id == RecordId::Cf) ReadRecordById(stream, header);
    return;
  }
  // The announced count sets the number of records to take. If 3 are announced and only 2 follow,
  // a tolerant load keeps those 2 and leaves the next record in header for the main loop.
  while (condFmt->CFCount() < condFmt->AnnouncedCount()) {
    if (header.Id != RecordId::Cf) {
      if (!TolerantLoading) RaiseMessage(ErrInvalidCondFmt);
      break;
    }
    std::unique_ptr<TBaseRecord> cf = ReadRecordById(stream, header);  // the reader's class for CF
    condFmt->AddCF(std::unique_ptr<TCFRecord>(static_cast<TCFRecord*>(cf.release())));
  }
  KeepRecord(std::move(condFmt));
}

void TWorkSheet::LoadNote(std::unique_ptr<TBaseRecord> r) {
  // A note goes into FNotes only when its shape can be there as well. With a kept drawing, or when
  // the record is shorter than 8 bytes or continued, it stays a plain record and is saved as it
  // came.
  if (FDrawingKept || r->Data.size() < 8 || r->Continue) {
    KeepRecord(std::move(r));
    return;
  }
  AddSlotOnce(TSlot::Notes);
  FNotes.Add(std::make_unique<TNoteRecord>(r->Id, std::move(r->Data)));
}

void TWorkSheet::SaveToStream(TBiffStream& stream) {
  // The outline margins are brought up to date before a full save. Saving a range skips this step,
  // so it writes the GUTS record as it stands.
  RowColSettings().FixGuts();
  Save(stream, nullptr);
}

void TWorkSheet::SaveRangeToStream(TBiffStream& stream, const TXlsCellRange& range) { Save(stream, &range); }

namespace {

// Records that belong to a sheet's drawing (or hang on its objects) when they are kept as read.
bool IsDrawingRecord(uint16_t id) {
  switch (id) {
    case RecordId::MsoDrawing:
    case RecordId::MsoDrawingSelection:
    case RecordId::Obj:
    case RecordId::Txo:
    case RecordId::ImData:
    case RecordId::Note:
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
  // All edges are inclusive, so touching is enough: a link on rows 10 to 12 meets a range on rows
  // 5 to 10.
  return r.Top <= range.Bottom && r.Bottom >= range.Top && r.Left <= range.Right && r.Right >= range.Left;
}

}  // namespace

void TWorkSheet::Save(TBiffStream& stream, const TXlsCellRange* range) {
  // A sheet without its BOF and EOF, one neither loaded nor copied from a loaded sheet, is refused
  // before anything is written.
  if (!FBOF || !FEOF) RaiseMessage(ErrSectionNotLoaded);
  SortHyperLinks();
  FBOF->SaveToStream(stream);
  // The records before WINDOW2 come first, the containers next, then WINDOW2 and the records after it,
  // the merged cells and conditional formats, the hyperlinks and the code name. Records kept between the
  // cells and WINDOW2 (a drawing kept as its records, with its notes and charts) stay together after the
  // drawing.
  // A range leaves out the drawing, and with it the notes, the charts and every record kept for its
  // objects: none of them can stand without the drawing.
  const int count = FRecords.Count();
  // Both positions default to count, meaning not found, which makes the passes below work without
  // special cases. With the cells at 12, WINDOW2 at 20 and 25 entries, they write 0 to 11, 13 to
  // 19 and 20 to 24, so no entry is written twice.
  int window2 = count, cells = count;
  for (int i = 0; i < count; ++i) {
    if (window2 == count && FRecords[i] && FRecords[i]->Id == RecordId::Window2) window2 = i;
    if (cells == count && FSlots[static_cast<size_t>(i)] == TSlot::Cells) cells = i;
  }
  auto isLate = [](const TBaseRecord* r) {
    return r->Id == RecordId::CondFmt || r->Id == RecordId::HLink || r->Id == RecordId::CodeName;
  };
  auto saveRecords = [&](int from, int to) {
    int depth = 0;         // inside an embedded chart's substream
    bool dropped = false;  // the last record was left out (its loose CONTINUE records go with it)
    for (int i = from; i < to; ++i) {
      TBaseRecord* r = FRecords[i];
      // The slot is tested first because placeholder entries are null and isLate reads the record.
      if (FSlots[static_cast<size_t>(i)] != TSlot::Record || isLate(r)) continue;
      if (range) {
        if (r->Id == RecordId::Bof) ++depth;
        // Decided before the depth is lowered, so the EOF that closes an embedded chart is left
        // out with the rest of it. Since dropped stays true through a run of CONTINUE records, all
        // of them follow the record they belong to.
        const bool drop = depth > 0 || IsDrawingRecord(r->Id) || (dropped && r->Id == RecordId::Continue);
        if (r->Id == RecordId::Eof && depth > 0) --depth;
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
  // Needed only when the cells come before WINDOW2. In the other order, the pass that starts at
  // WINDOW2 reaches these records itself.
  if (cells < window2) saveRecords(cells + 1, window2);
  saveRecords(window2, count);
  if (range)
    FMergedCells.SaveRangeToStream(stream, *range);
  else
    FMergedCells.SaveToStream(stream);
  // One pass for each id gives the fixed order, whatever the order in the list. With a range,
  // conditional formats are cut to it, links are written whole if they meet it, and the code name
  // is written in any case.
  for (uint16_t id : {RecordId::CondFmt, RecordId::HLink, RecordId::CodeName}) {
    for (int i = 0; i < count; ++i) {
      TBaseRecord* r = FRecords[i];
      if (!r || r->Id != id) continue;
      if (!range) {
        r->SaveToStream(stream);
      } else if (id == RecordId::CondFmt) {
        if (auto* condFmt = dynamic_cast<TCondFmt*>(r)) condFmt->SaveRangeToStream(stream, *range);
        // A CONDFMT kept as read (its ranges could not be read) cannot be cut to the range.
      } else if (id != RecordId::HLink || LinkMeets(*r, *range)) {
        r->SaveToStream(stream);
      }
    }
  }
  FEOF->SaveToStream(stream);
}

int TWorkSheet::LinkRecordIndex(int index) const {
  // Links are numbered from 0 in list order. Save sorts them, so an index obtained before a save
  // may name a different link afterwards. For an unknown index n has become the number of links,
  // which gives the upper limit in the error.
  int n = 0;
  for (int i = 0; i < FRecords.Count(); ++i) {
    if (FRecords[i] && FRecords[i]->Id == RecordId::HLink && n++ == index) return i;
  }
  RaiseMessage(ErrIndexOutOfBounds, {index, u"HyperLink", 0, n - 1});
}

int TWorkSheet::HyperLinkCount() const {
  int n = 0;
  for (int i = 0; i < FRecords.Count(); ++i) n += FRecords[i] && FRecords[i]->Id == RecordId::HLink;
  return n;
}

THyperLink TWorkSheet::GetHyperLink(int index) const {
  const TBaseRecord* r = FRecords[LinkRecordIndex(index)];
  // Only a link kept in this record class carries a screen tip; for the others the reader gets a
  // null.
  const auto* kept = dynamic_cast<const TKeptLinkRecord*>(r);
  return ReadHyperLink(*r, kept ? kept->Tip() : nullptr);
}

TXlsCellRange TWorkSheet::GetHyperLinkCellRange(int index) const {
  return HyperLinkRange(*FRecords[LinkRecordIndex(index)]);
}

void TWorkSheet::AddHyperLink(const TXlsCellRange& range, const THyperLink& link) {
  // Rows and columns count from 0 here, and a range whose end lies before its start is refused as
  // well. The link may go to the end of the list, because Save writes the links at their proper
  // place.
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
  // The new record takes over the old one's position, so FSlots needs no change.
  FRecords.SetItems(LinkRecordIndex(index), CreateHyperLinkRecord(range, link));
}

void TWorkSheet::DeleteHyperLink(int index) {
  const int at = LinkRecordIndex(index);
  FRecords.Delete(at);
  FSlots.erase(FSlots.begin() + at);
}

void TWorkSheet::ArrangeHyperLinks(int rowPos, int rowCount, int colPos, int colCount) {
  for (int i = FRecords.Count() - 1; i >= 0; --i) {
    if (!FRecords[i] || FRecords[i]->Id != RecordId::HLink) continue;
    // A false result means that the link has lost its cells, and the record goes. Callers give a
    // negative count for a deletion, and position 0x10000 with count 0 for the direction that does
    // not change, as it lies past any row or column.
    if (!ArrangeHyperLink(*FRecords[i], rowPos, rowCount, colPos, colCount)) {
      FRecords.Delete(i);
      FSlots.erase(FSlots.begin() + i);
    }
  }
}

void TWorkSheet::CopyHyperLinks(const TXlsCellRange& source, int count, int rowShift, int rowStep,
                                int colShift, int colStep) {
  // The count is fixed before copies are added, so that a copy is not copied again.
  const int present = FRecords.Count();
  for (int i = 0; i < present; ++i) {
    TBaseRecord* link = FRecords[i];
    if (!link || link->Id != RecordId::HLink) continue;
    TXlsCellRange r;
    try {
      r = HyperLinkRange(*link);
    } catch (const EExcelException&) {
      continue;  // a link whose cells cannot be read stays where it is
    }
    // Only a link lying wholly inside the source is copied; one that reaches beyond it is not.
    if (r.Top < source.Top || r.Bottom > source.Bottom || r.Left < source.Left || r.Right > source.Right)
      continue;
    for (int k = 0; k < count; ++k) {
      std::unique_ptr<TBaseRecord> copy = link->CopyTo();
      // Copy k is shifted by the first distance plus k steps: with a shift of 3 and a step of 2, a
      // link on row 2 is copied to rows 5 and 7.
      const int dr = rowShift + k * rowStep, dc = colShift + k * colStep;
      if (r.Top + dr < 0 || r.Bottom + dr > 65535) RaiseMessage(ErrTooManyEntries, {r.Bottom + dr, 65535});
      if (r.Left + dc < 0 || r.Right + dc > 255) RaiseMessage(ErrTooManyEntries, {r.Right + dc, 255});
      // The record starts with first row, last row, first column and last column, two bytes each;
      // the rest of the copy stays as it is.
      copy->SetW(0, static_cast<uint32_t>(r.Top + dr));
      copy->SetW(2, static_cast<uint32_t>(r.Bottom + dr));
      copy->SetW(4, static_cast<uint32_t>(r.Left + dc));
      copy->SetW(6, static_cast<uint32_t>(r.Right + dc));
      FRecords.Add(std::move(copy));
      FSlots.push_back(TSlot::Record);
    }
  }
}

void TWorkSheet::SortHyperLinks() {
  std::vector<int> at;
  std::vector<std::unique_ptr<TBaseRecord>> links;
  for (int i = 0; i < FRecords.Count(); ++i) {
    if (FRecords[i] && FRecords[i]->Id == RecordId::HLink) at.push_back(i);
  }
  links.reserve(at.size());
  // The links are taken out, ordered by first row and then first column, and put back into the
  // same positions. Other records do not move and FSlots stays right. The stable sort leaves links
  // that start at the same cell in their present order.
  for (int i : at) links.push_back(FRecords.Release(i));
  auto key = [](const std::unique_ptr<TBaseRecord>& r) {
    // A link too short to name its cells keeps its place after the readable ones.
    return r->DataSize() >= 8 ? std::pair<int, int>(r->GetW(0), r->GetW(4)) : std::pair<int, int>(65536, 0);
  };
  std::stable_sort(links.begin(), links.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  for (size_t k = 0; k < at.size(); ++k) FRecords.SetItems(at[k], std::move(links[k]));
}

bool TWorkSheet::HasSlot(TSlot slot) const {
  return std::find(FSlots.begin(), FSlots.end(), slot) != FSlots.end();
}

std::unique_ptr<TWorkSheet> TWorkSheet::CopyTo() const {
  // The copy belongs to the same workbook and shares its string table and drawing group. FRecords
  // and FSlots are filled in step, placeholders included, and a skipped code name is left out of
  // both.
  auto copy = std::make_unique<TWorkSheet>(FGlobals);
  copy->FBOF.reset(static_cast<TBOFRecord*>(FBOF->CopyTo().release()));
  copy->FEOF.reset(static_cast<TEOFRecord*>(FEOF->CopyTo().release()));
  for (int i = 0; i < FRecords.Count(); ++i) {
    // A copy keeps no code name of its own: two sheets may not share one.
    if (FRecords[i] && FRecords[i]->Id == RecordId::CodeName) continue;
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
  // Comes after the columns, rows and cells, because the copy's own geometry is measured from
  // them. The notes follow and are then tied to the shapes of the copied drawing, not to those of
  // the source.
  copy->FDrawing->CopyFrom(*FDrawing, copy->Geo());
  copy->FNotes.CopyFrom(FNotes);
  copy->FNotes.FixDwgIds(*copy->FDrawing);
  if (TWindow2Record* w = copy->Window2()) w->SetSelected(false);
  return copy;
}

void TWorkSheet::Rebind(TWorkbookGlobals* globals) {
  // Moving to another workbook empties the sheet of cells, since their texts are entries in the
  // old string table. Column data, merged cells, page breaks and the remaining records stay.
  if (globals == FGlobals) return;
  auto cells = std::make_unique<TCells>(&globals->SST(), &FColInfo);
  cells->CellList().SetGlobals(globals);
  FCells = std::move(cells);
  // Shapes belong to their workbook's drawing group; they are not carried over either.
  FNotes.Clear();
  FDrawing = std::make_unique<TDrawing>(&globals->DrawingGroup());
  // The places of the drawing and the notes go with their contents; the cells' place stays for the
  // new, empty container.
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
  // The object is given the sheet's own cells, columns and records, so it must not be used after
  // the sheet is gone. A default record that is missing is passed as null.
  TRowColSettings settings(FCells.get(), &FColInfo, &FRecords);
  settings.LoadDefaults(dynamic_cast<TDefRowHeightRecord*>(FindRecord(RecordId::DefaultRowHeight)),
                        dynamic_cast<TStandardWidthRecord*>(FindRecord(RecordId::StandardWidth)),
                        dynamic_cast<TDefColWidthRecord*>(FindRecord(RecordId::DefColWidth)));
  return settings;
}

void TWorkSheet::EnsureGuts() {
  // Does nothing when a GUTS record is there. A new one has 8 zero bytes and goes before the first
  // of the listed records.
  if (dynamic_cast<TGutsRecord*>(FindRecord(RecordId::Guts))) return;
  InsertRecordBefore(std::make_unique<TGutsRecord>(RecordId::Guts, TRecordData(8, 0)),
                     {RecordId::DefaultRowHeight, RecordId::WsBool, RecordId::DefColWidth});
}

TBaseRecord* TWorkSheet::FindRecord(uint16_t id) const {
  // Searches the entire list, embedded substreams included, and returns the first match.
  // OwnRecords is the variant that passes over the substreams.
  for (int i = 0; i < FRecords.Count(); ++i) {
    if (FRecords[i] && FSlots[static_cast<size_t>(i)] == TSlot::Record && FRecords[i]->Id == id)
      return FRecords[i];
  }
  return nullptr;
}

std::vector<TBaseRecord*> TWorkSheet::OwnRecords(uint16_t id) const {
  std::vector<TBaseRecord*> found;
  EachOwnRecord(FRecords, [&](int i) {
    if (FSlots[static_cast<size_t>(i)] == TSlot::Record && FRecords[i]->Id == id)
      found.push_back(FRecords[i]);
    return false;
  });
  return found;
}

TBaseRecord* TWorkSheet::InsertRecordBefore(std::unique_ptr<TBaseRecord> record,
                                            std::initializer_list<uint16_t> beforeIds) {
  int at = -1;
  for (int i = 0; i < FRecords.Count() && at < 0; ++i) {
    const TSlot slot = FSlots[static_cast<size_t>(i)];
    // DIMENSIONS and COLINFO records are not in FRecords, so these two slots stand in for them
    // when the caller names either id. The first hit ends the search, so the earlier of the two
    // slots is used.
    if (slot == TSlot::Cells || slot == TSlot::ColInfo) {
      // Records that belong before the cells never go after them.
      for (uint16_t id : beforeIds) {
        if (id == RecordId::Dimensions || id == RecordId::ColInfo) at = i;
      }
      continue;
    }
    if (slot != TSlot::Record || !FRecords[i]) continue;
    for (uint16_t id : beforeIds) {
      if (FRecords[i]->Id == id) at = i;
    }
  }
  // With no match the record goes to the end. The slot is inserted at the same index, which keeps
  // the two lists in step.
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
    if (FRecords[i] && FRecords[i]->Id == RecordId::Window2)
      return dynamic_cast<TWindow2Record*>(FRecords[i]);
  }
  return nullptr;
}

void TWorkSheet::ArrangeCopySheet(const TSheetInfo& info) {
  CellList().ArrangeInsertSheet(info);
  FDrawing->ArrangeCopySheet(info);  // embedded charts that show the source's cells
}

void TWorkSheet::ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount,
                                          const TSheetInfo& info) {
  // Only the cell list and the drawing are told here. Notes, links, merged cells and page breaks
  // are moved by InsertAndCopyRowsAndCols.
  FCells->CellList().ArrangeInsertRowsAndCols(rowPos, rowCount, colPos, colCount, info);
  FDrawing->ArrangeInsertRowsAndCols(rowPos, rowCount, colPos, colCount, info, Geo());
}

void TWorkSheet::DeleteRowsAndCols(int aRow, int aRowCount, int aCol, int aColCount, const TSheetInfo& info) {
  // Rows and columns are handled separately, and a count of 0 or less skips its part. Each
  // container drops or shrinks what lay in the deleted part and moves up what came after it. The
  // notes receive the drawing so that their boxes can go with them.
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
    // The vertical breaks use the same container class as the horizontal ones, so its row method
    // is called with column numbers.
    FVPageBreaks.DeleteRows(aCol, aColCount);
    ArrangeHyperLinks(0x10000, 0, aCol, -aColCount);
  }
}

void TWorkSheet::InsertAndCopyRowsAndCols(int firstRow, int lastRow, int destRow, int rowCount, int firstCol,
                                          int lastCol, int destCol, int colCount, const TSheetInfo& info,
                                          bool onlyFormulas) {
  if (rowCount > 0) {
    // The h source rows are inserted rowCount times before destRow. Existing links move first, and
    // only then are copies made, so the copies land in rows that have been freed and are not moved
    // again.
    const int h = lastRow - firstRow + 1;
    FHPageBreaks.InsertRows(destRow, h * rowCount);
    ArrangeHyperLinks(destRow, h * rowCount, 0x10000, 0);
    // A source at or below the insertion point has moved down itself. Copying rows 5 and 6 once to
    // row 2 gives h = 2 and top = 7, so the shift is 2 - 7 = -5 and the link from row 7 is copied
    // to row 2.
    const int top = firstRow >= destRow ? firstRow + h * rowCount : firstRow;
    CopyHyperLinks({0, top, 255, top + h - 1}, rowCount, destRow - top, h, 0, 0);
    FCells->InsertAndCopyRows(firstRow, lastRow, destRow, rowCount, info, onlyFormulas);
    FMergedCells.InsertAndCopyRowsOrCols(firstRow, lastRow, destRow, rowCount, false);
    ArrangeRangeRecords(
        [&](TCondFmt& c) { c.InsertAndCopyRowsOrCols(firstRow, lastRow, destRow, rowCount, info, false); },
        [&](TDVRecord& v) {
          return v.InsertAndCopyRowsOrCols(firstRow, lastRow, destRow, rowCount, info, false);
        });
  }
  if (colCount > 0) {
    const int w = lastCol - firstCol + 1;
    FVPageBreaks.InsertRows(destCol, w * colCount);
    ArrangeHyperLinks(0x10000, 0, destCol, w * colCount);
    const int left = firstCol >= destCol ? firstCol + w * colCount : firstCol;
    // The source covers the full height of the sheet, and the copies are spaced w columns apart,
    // with no shift in rows.
    CopyHyperLinks({left, 0, left + w - 1, 65535}, colCount, 0, 0, destCol - left, w);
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
    // The notes are moved for both directions at once, before any copying. The source limits below
    // are therefore shifted in the same way as for the links, to find the notes at their new
    // cells.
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

std::u16string TOtherSheet::CodeName() const {
  // Looks only at the sheet's own records; a code name inside an embedded substream is not taken
  // for the sheet's.
  const auto* c = dynamic_cast<const TCodeNameRecord*>(FindRecord(RecordId::CodeName));
  return c ? c->SheetName() : std::u16string();
}

void TOtherSheet::SetCodeName(std::u16string_view name) {
  if (auto* c = dynamic_cast<TCodeNameRecord*>(FindRecord(RecordId::CodeName)))
    c->SetSheetName(name);
  else
    InsertRecordBefore(TCodeNameRecord::CreateNew(name), {});
}

std::u16string TWorkSheet::CodeName() const {
  // Found by class, which also passes over the null placeholders, since a dynamic_cast of null
  // gives null.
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
  // The end of the list will do, because Save writes the code name after all other records except
  // EOF.
  FRecords.Add(TCodeNameRecord::CreateNew(name));
  FSlots.push_back(TSlot::Record);
}

}  // namespace xls_compact
