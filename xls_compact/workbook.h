// A whole workbook of the compact engine: the globals (shared strings, sheet list, names, references
// and every other global record in file order) and the sheets, loaded from and saved to the
// "Workbook" stream of a compound file.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/page_buffer.h"
#include "xls_compact/drawing/drawing.h"
#include "xls_compact/drawing/notes.h"
#include "xls_compact/records/cell_store.h"
#include "xls_compact/records/chart_records.h"
#include "xls_compact/records/col_info.h"
#include "xls_compact/records/cond_fmt.h"
#include "xls_compact/records/data_validation.h"
#include "xls_compact/records/format_records.h"
#include "xls_compact/records/formula_records.h"
#include "xls_compact/records/formula_references.h"
#include "xls_compact/records/merged_cells.h"
#include "xls_compact/records/page_breaks.h"
#include "xls_compact/records/pivot_tables.h"
#include "xls_compact/records/print_records.h"
#include "xls_compact/records/record_lists.h"
#include "xls_compact/records/sst.h"
#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

class TWorkbookGlobals : public TFormulaReferences {
 public:
  TSST& SST() { return FSST; }
  TBoundSheetRecordList& BoundSheets() { return FBoundSheets; }
  TNameRecordList& Names() { return FNames; }
  // Fonts (record order; the Excel font index skips 4), number formats and cell formats (XF).
  TFontRecordList& Fonts() { return FFonts; }
  TFormatRecordList& Formats() { return FFormats; }
  TXFRecordList& XFs() { return FXFs; }
  // The PALETTE record, or none; EnsurePalette adds one holding the standard colours.
  TPaletteRecord* Palette() const;
  TPaletteRecord& EnsurePalette();
  // Inserts a record at the start of the globals (after the BOF).
  void InsertFirstRecord(std::unique_ptr<TBaseRecord> record);
  // Removes every global record with the id.
  void DeleteRecords(uint16_t id);
  // Pictures and the ids of shapes and drawings of every sheet.
  TDrawingGroup& DrawingGroup() { return FDrawingGroup; }
  int SheetCount() const { return FBoundSheets.Count(); }
  std::u16string SheetNameByIndex(int index) const { return FBoundSheets.GetSheetName(index); }

  // Reads the globals after their BOF up to their EOF. A NAME record that does not hold its fields ends
  // the load ("Record with ID 0x18 is invalid"); loading tolerantly it keeps its place (see
  // KeepPlacesOfUnreadableNames).
  void LoadFromStream(TBiffStream& stream, TRecordHeader& header, std::unique_ptr<TBOFRecord> bof);
  bool TolerantLoading = false;
  // Writes the globals; the stream position of each BOUNDSHEET record's offset field is returned so that
  // the sheets' offsets can be filled in once they are written.
  void SaveToStream(TBiffStream& stream, std::vector<int64_t>& sheetOffsetPositions);
  // The same with only one sheet's BOUNDSHEET record and without the drawing group (a range save).
  void SaveRangeToStream(TBiffStream& stream, int sheet, int64_t& sheetOffsetPosition);

  // TFormulaReferences.
  std::u16string GetSheetName(int externSheet) override;
  std::u16string GetName(int externSheet, int nameIndex) override;
  // A name of the workbook itself reads as its formulas write it: a workbook name alone, a sheet's name
  // after its sheet; a name of another workbook after the entry's book and sheet.
  std::u16string GetExternName(int externSheet, int nameIndex) override;
  // The name of the index-th EXTERNNAME record of a SUPBOOK that is not the workbook's own.
  std::u16string ExternalName(int book, int nameIndex) const;
  bool FindSheet(std::u16string_view name, int& sheetIndex) override;
  int AddExternSheet(int firstSheet, int lastSheet) override;
  // The sheet index of an extern-sheet entry (-1 for another workbook or a bad entry).
  int SheetOfExtern(int externSheet) const;
  // The WINDOW1 record, or none.
  TWindow1Record* Window1() const;
  // The first global record with the id, or none.
  TBaseRecord* FindRecord(uint16_t id) const;
  // Every global record with the id, in file order.
  std::vector<TBaseRecord*> RecordsWithId(uint16_t id) const;
  // Adds a global record before the end of the globals.
  void AddRecord(std::unique_ptr<TBaseRecord> record);
  // Adds a defined name record; one of the same scope and the same text (without regard to case) is
  // replaced in its place, so formulas that refer to names by their position keep their names.
  void AddName(std::unique_ptr<TNameRecord> name);
  // Adds the defined name of a range: the validity is decided first (a built-in name gets option flag
  // 0x20 in Range). A name of the same scope and text is replaced in its place; otherwise an invalid name
  // raises "Invalid named range", a valid one is appended and a built-in one takes the COUNTRY record
  // away. References without a sheet point to the name's sheet (the first sheet for a global name).
  void AddName(TXlsNamedRange& Range, TCellList* CellList);
  // The name of that scope (-1 global) and text (without regard to case), the last one first; none when
  // absent.
  TNameRecord* GetName(int sheet, std::u16string_view name) const;
  // Whether a text may name a defined name: 1 to 254 characters; not "R" or "r"; none of the control
  // characters, the blank and the punctuation U+0021-U+002F, U+003A-U+003E, "@", "[", "]", "{", "}", "~"
  // and U+007F-U+00BF (except U+00B5); a first character from "A" on; not one or two ASCII letters
  // followed only by digits (a cell). A single character up to U+000D is a built-in name: valid, and
  // bit 0x20 is set in the option flags.
  static bool IsValidRangeName(std::u16string_view name, int32_t& optionFlags);
  // After a built-in name (option flag 0x20) was added, the last COUNTRY record goes (DeleteCountry).
  void CheckInternalNames(int32_t optionFlags);
  void DeleteCountry();
  // Sheet-list changes: BOUNDSHEET records, extern-sheet entries and the sheet count of the workbook's
  // own SUPBOOK follow; the names are the caller's to arrange.
  void InsertBoundSheets(int before, const std::vector<std::u16string>& names, uint16_t optionFlags);
  void DeleteBoundSheets(int first, int count);

 private:
  struct TExternEntry {
    uint16_t SupBook, First, Last;
  };
  int InternalSupBook() const;
  void SetInternalSheetCount();
  // onlySheet >= 0: the entries as a file holding only that sheet needs them.
  void SaveExternSheet(TBiffStream& stream, int onlySheet = -1);
  void Save(TBiffStream& stream, std::vector<int64_t>& sheetOffsetPositions, int onlySheet);
  // A NAME or EXTERNNAME record that does not hold its name is replaced by one that does, in its place:
  // formulas find names by their place in these lists, so the names after it keep theirs, and the save
  // is a file other programs read. The new name is hidden, its text made from its place in its list
  // ("_Name1" for the first, made unique among its list's names), and its formula #NAME? (an external
  // name's #REF!, as external names are written).
  void KeepPlacesOfUnreadableNames();
  // Fonts, formats and XF records have their place in the globals even when the file had none, so that
  // ones added later are written (in that order, before the first STYLE record or the sheet list).
  void EnsureStyleSlots();

  std::unique_ptr<TBOFRecord> FBOF;
  std::unique_ptr<TEOFRecord> FEOF;
  TBaseRecordList FRecords;  // in file order; empty entries mark where the lists below are written
  enum class TSlot : uint8_t {
    Record,
    BoundSheets,
    SST,
    Names,
    ExternSheet,
    DrawingGroup,
    Fonts,
    Formats,
    XFs
  };
  std::vector<TSlot> FSlots;
  TDrawingGroup FDrawingGroup;
  TSST FSST;
  TFontRecordList FFonts;
  TFormatRecordList FFormats;
  TXFRecordList FXFs;
  TBoundSheetRecordList FBoundSheets;
  TNameRecordList FNames;
  std::vector<const TBaseRecord*> FSupBooks;  // SUPBOOK records of FRecords, in order
  std::vector<TExternEntry> FExterns;
  std::unique_ptr<TBaseRecord> FExternSheetRecord;  // as read, written back while unchanged
  bool FExternsChanged = false;
};

// A sheet kept as records (chart, macro and dialog sheets, and worksheets' records around the cells).
class TSheet {
 public:
  virtual ~TSheet() = default;
  virtual void SaveToStream(TBiffStream& stream) = 0;
  virtual bool IsWorksheet() const { return false; }
  // A deep copy for a copied sheet over the same globals: not selected, without a code name.
  virtual std::unique_ptr<TSheet> CopySheet() const = 0;
  // The sheet was inserted as a copy of sheet info.FormulaSheet at info.InsSheet: its references to
  // the source sheet now name the copy.
  virtual void ArrangeCopySheet(const TSheetInfo& info) = 0;
  // The sheet's code name (CODENAME), empty without one; setting adds the record when missing.
  virtual std::u16string CodeName() const = 0;
  virtual void SetCodeName(std::u16string_view name) = 0;
  // The first record of the sheet itself with the id (not of a substream kept inside it), or none.
  virtual TBaseRecord* FindRecord(uint16_t id) const = 0;
  // Inserts a record before the first of the sheet's own records whose id is one of beforeIds (at the
  // end when none is there); returns it.
  virtual TBaseRecord* InsertRecordBefore(std::unique_ptr<TBaseRecord> record,
                                          std::initializer_list<uint16_t> beforeIds) = 0;
  // Removes every record of the sheet itself with the id.
  virtual void DeleteRecords(uint16_t id) = 0;
  std::unique_ptr<TBOFRecord> FBOF;
  std::unique_ptr<TEOFRecord> FEOF;
};

class TOtherSheet : public TSheet {
 public:
  void LoadFromStream(TBiffStream& stream, TRecordHeader& header, std::unique_ptr<TBOFRecord> bof);
  // Its records copied, substreams and drawing records included, all but its own CODENAME.
  std::unique_ptr<TSheet> CopySheet() const override;
  // A chart sheet's series that show the source sheet show the copy.
  void ArrangeCopySheet(const TSheetInfo& info) override { ArrangeChartFormulasCopySheet(FRecords, info); }
  std::u16string CodeName() const override;
  void SetCodeName(std::u16string_view name) override;
  void SaveToStream(TBiffStream& stream) override;
  TBaseRecord* FindRecord(uint16_t id) const override;
  TBaseRecord* InsertRecordBefore(std::unique_ptr<TBaseRecord> record,
                                  std::initializer_list<uint16_t> beforeIds) override;
  void DeleteRecords(uint16_t id) override;
  // The DIMENSIONS values the loaded sheet held. A chart or other sheet keeps no DIMENSIONS record: its
  // values are taken here and the sheet is written back without one.
  std::optional<TDimensionsRec> OriginalDimensions;
  // A chart sheet's series references follow the rows and columns of the sheets they point at.
  void ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount, const TSheetInfo& info) {
    ArrangeChartFormulas(FRecords, rowPos, rowCount, colPos, colCount, info);
  }

 private:
  TBaseRecordList FRecords;
};

class TWorkSheet : public TSheet {
 public:
  explicit TWorkSheet(TWorkbookGlobals* globals);
  std::u16string CodeName() const override;
  void SetCodeName(std::u16string_view name) override;
  // A deep copy for a copied sheet (not selected).
  std::unique_ptr<TWorkSheet> CopyTo() const;
  std::unique_ptr<TSheet> CopySheet() const override { return CopyTo(); }
  // Formulas and embedded charts that read the source sheet read the copy.
  void ArrangeCopySheet(const TSheetInfo& info) override;
  // Ties a sheet copied from another workbook to these globals (its cells are not carried over).
  void Rebind(TWorkbookGlobals* globals);
  bool IsWorksheet() const override { return true; }
  // Loading tolerantly, a conditional format whose CF records are not all there keeps the ones that are;
  // otherwise it ends the load ("Invalid conditional format record").
  void LoadFromStream(TBiffStream& stream, TRecordHeader& header, std::unique_ptr<TBOFRecord> bof);
  bool TolerantLoading = false;
  void SaveToStream(TBiffStream& stream) override;
  // The sheet's records restricted to a cell range (cells from 0): the cells, ROW and COLINFO records,
  // page breaks, merged cells and conditional formats of the range and the hyperlinks that meet it, with
  // the records the sheet keeps as they are; no drawing and none of the records tied to it.
  void SaveRangeToStream(TBiffStream& stream, const TXlsCellRange& range);
  TCells& Cells() {
    FGeometryKept = false;
    return *FCells;
  }
  TCellList& CellList() {
    FGeometryKept = false;
    return FCells->CellList();
  }
  TMergedCells& MergedCells() { return FMergedCells; }
  TPageBreakList& HPageBreaks() { return FHPageBreaks; }
  // Hyperlinks, in file order (0-based cell ranges).
  int HyperLinkCount() const;
  THyperLink GetHyperLink(int index) const;
  TXlsCellRange GetHyperLinkCellRange(int index) const;
  void AddHyperLink(const TXlsCellRange& range, const THyperLink& link);
  void DeleteHyperLink(int index);
  // Replaces the index-th hyperlink (it keeps its place in the file).
  void SetHyperLink(int index, const TXlsCellRange& range, const THyperLink& link);
  TPageBreakList& VPageBreaks() { return FVPageBreaks; }
  // The sheet's window settings (WINDOW2), or none.
  TWindow2Record* Window2() const;
  // Column information (one entry per column).
  TColInfoList& ColInfo() {
    FGeometryKept = false;
    return FColInfo;
  }
  // Widths, heights, hidden flags, formats and outline levels of the columns and rows, with the sheet's
  // default width and height.
  TRowColSettings RowColSettings();
  // Makes sure the sheet has a GUTS record (before DEFAULTROWHEIGHT) for outline levels.
  void EnsureGuts();
  // The first record of the sheet with the id (cells and merged ranges excluded), or none.
  TBaseRecord* FindRecord(uint16_t id) const override;
  // Every record of the sheet itself with the id (not of a substream kept inside it), in file order.
  std::vector<TBaseRecord*> OwnRecords(uint16_t id) const;
  // Inserts a record before the first record whose id is one of beforeIds (at the end when none is
  // there); returns it.
  TBaseRecord* InsertRecordBefore(std::unique_ptr<TBaseRecord> record,
                                  std::initializer_list<uint16_t> beforeIds) override;
  // Removes every record with the id.
  void DeleteRecords(uint16_t id) override;

  // Pictures, in drawing order (index from 0; cells from 0, as the anchors hold them).
  TDrawing& Drawing() { return *FDrawing; }
  // True when the sheet's drawing could not be read and is kept as the records it came in.
  bool DrawingKeptAsBytes() const { return FDrawingKept; }
  // The used area its DIMENSIONS record gave when the sheet was read (last row and column exclusive),
  // or none when it had none.
  const std::optional<TDimensionsRec>& LoadedDimensions() const { return FLoadedDimensions; }
  int DrawingCount() const { return FDrawing->DrawingCount(); }
  // The workbook's drawing group is completed first; no bytes stores a 1x1 placeholder bitmap.
  void AddImage(const std::vector<uint8_t>& data, TXlsImgTypes type, const TImageProperties& props,
                TWbAnchorType anchor);
  std::vector<uint8_t> GetDrawingFromStream(int index, TXlsImgTypes& type) const {
    return FDrawing->GetDrawingFromStream(index, type);
  }
  TClientAnchor GetAnchor(int index) const { return FDrawing->GetAnchor(index); }
  void SetAnchor(int index, const TClientAnchor& anchor) { FDrawing->SetAnchor(index, anchor, Geo()); }
  std::u16string GetDrawingName(int index) const { return FDrawing->GetDrawingName(index); }
  int GetDrawingRow(int index) const { return FDrawing->GetDrawingRow(index); }
  void AssignDrawing(int index, const std::vector<uint8_t>& data, TXlsImgTypes type) {
    FDrawing->AssignDrawing(index, data, type);
  }
  void ClearImage(int index) { FDrawing->ClearImage(index); }
  void DeleteImage(int index) { FDrawing->DeleteImage(index); }
  // Anchors that keep their size or place are recomputed from the sheet's present widths and heights.
  void RestoreObjectCoords() { FDrawing->RestoreObjectCoords(Geo()); }

  // Comments (cells from 0), ordered by row and column.
  TNoteList& Notes() { return FNotes; }
  // The comment of a cell, empty without one.
  std::u16string GetComment(int row, int col) const;
  // A cell without a comment gets one with a box over props (cells from 0); a cell with one gets the new
  // text; an empty text removes the comment and its box.
  void SetComment(int row, int col, std::u16string_view text, const TImageProperties& props);
  void AddNewComment(int row, int col, std::u16string_view text, const TImageProperties& props);

  // Auto-filter buttons for the columns firstCol..lastCol of a row; removing takes every button away.
  void AddAutoFilterButtons(int row, int firstCol, int lastCol) {
    FDrawing->AddAutoFilter(row, firstCol, lastCol, Geo());
  }
  void RemoveAutoFilterButtons() { FDrawing->RemoveAutoFilter(); }
  // The AUTOFILTERINFO record (made when missing, before DEFCOLWIDTH or the cells), or none when removing.
  TAutoFilterInfoRecord* AutoFilterInfo(bool create);
  void RemoveAutoFilterRecords();
  // Column widths and row heights as the drawing measures them.
  TDrawingSheet* Geometry() { return Geo(); }

  // Rows and columns of this sheet change (info: this sheet inserted, its own formulas).
  void DeleteRowsAndCols(int aRow, int aRowCount, int aCol, int aColCount, const TSheetInfo& info);
  void InsertAndCopyRowsAndCols(int firstRow, int lastRow, int destRow, int rowCount, int firstCol,
                                int lastCol, int destCol, int colCount, const TSheetInfo& info,
                                bool onlyFormulas);
  // Another sheet's rows or columns changed: only references into it move.
  void ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount, const TSheetInfo& info);

 private:
  enum class TSlot : uint8_t { Record, Cells, Merged, HBreaks, VBreaks, Drawing, Notes, ColInfo };
  // Widths and heights as the drawing measures them; the starts of rows and columns are added up once
  // per drawing operation (Geo() starts one), or once for a run of added pictures and comments
  // (GeoForAdding) while nothing that sizes rows or columns was reached in between.
  class TGeometry : public TDrawingSheet {
   public:
    explicit TGeometry(TWorkSheet* sheet) : sheet_(sheet) {}
    int ColWidth(int col) override;
    int RowHeight(int row) override;
    int ColLeft(int col) override;
    int RowTop(int row) override;
    void Reset() {
      colLeft_.clear();
      rowTop_.clear();
      settings_.reset();
    }

   private:
    TRowColSettings& Settings();
    TWorkSheet* sheet_;
    std::vector<int> colLeft_, rowTop_;
    std::optional<TRowColSettings> settings_;
  };
  TDrawingSheet* Geo() {
    FGeometry.Reset();
    FGeometryKept = false;
    return &FGeometry;
  }
  TDrawingSheet* GeoForAdding() {
    if (!FGeometryKept) FGeometry.Reset();
    FGeometryKept = true;
    return &FGeometry;
  }
  TRowColSettings ReadRowColSettings();
  // Reads the drawing from its first MSODRAWING record; a drawing that cannot be read is kept as the
  // records it was read from.
  void LoadDrawing(TBiffStream& stream, TRecordHeader& header, std::unique_ptr<TBaseRecord> first);
  // Conditional formats and data validations follow this sheet's rows and columns; a validation left
  // without cells goes, and the DVAL record's count follows.
  void ArrangeRangeRecords(const std::function<void(TCondFmt&)>& condFmt,
                           const std::function<bool(TDVRecord&)>& validation);
  bool HasSlot(TSlot slot) const;
  // The whole sheet, or only what lies in the range.
  void Save(TBiffStream& stream, const TXlsCellRange* range);
  int LinkRecordIndex(int index) const;  // the FRecords index of the index-th hyperlink
  void ArrangeHyperLinks(int rowPos, int rowCount, int colPos, int colCount);
  // Adds count copies of every link wholly inside rows top..bottom and columns left..right, copy k moved
  // by k * rowStep + rowShift rows and k * colStep + colShift columns.
  void CopyHyperLinks(const TXlsCellRange& source, int count, int rowShift, int rowStep, int colShift,
                      int colStep);
  // Links stand in the order of their first row, then first column (the order they are written in).
  void SortHyperLinks();
  // A value cell (or MULRK / MULBLANK) read straight into the packed store; false for other records.
  bool LoadSimpleCell(TBiffStream& stream, TRecordHeader& header, std::vector<uint8_t>& buf);
  // What a sheet's load carries from one record to the next.
  struct TLoadState {
    TFormulaRecord* lastFormula = nullptr;  // a SHRFMLA or STRING record that follows belongs to it
    TShrFmlaRecordList shared;
    bool cellsPlaced = false, mergedPlaced = false;
  };
  // Files one record read by LoadFromStream; false at the sheet's EOF.
  bool LoadRecord(TBiffStream& stream, TRecordHeader& header, std::unique_ptr<TBaseRecord> r,
                  TLoadState& state);
  void AddSlot(TSlot slot);      // where the records kept apart (cells, merged cells, ...) are written
  void AddSlotOnce(TSlot slot);  // the same, unless the slot is already placed
  void KeepRecord(std::unique_ptr<TBaseRecord> r);  // a record written back as read, in file order
  void LoadPageBreaks(const TBaseRecord& r);
  void LoadCellRecord(std::unique_ptr<TBaseRecord> r);
  void LoadCondFmt(TBiffStream& stream, TRecordHeader& header, std::unique_ptr<TBaseRecord> r);
  void LoadNote(std::unique_ptr<TBaseRecord> r);

  TWorkbookGlobals* FGlobals;
  TColInfoList FColInfo;
  std::unique_ptr<TCells> FCells;
  TMergedCells FMergedCells;
  TPageBreakList FHPageBreaks{true};
  TPageBreakList FVPageBreaks{false};
  TBaseRecordList FRecords;  // in file order; empty entries mark where the cells and the merged cells go
  std::vector<TSlot> FSlots;
  std::unique_ptr<TDrawing> FDrawing;
  TNoteList FNotes;
  TGeometry FGeometry{this};
  bool FGeometryKept = false;  // FGeometry's sums still hold for a picture or comment to be added
  bool FDrawingKept = false;   // the drawing's records are kept as bytes
  std::optional<TDimensionsRec> FLoadedDimensions;
};

class TWorkbook {
 public:
  TWorkbook();
  ~TWorkbook();
  // The worksheets of a load are read tolerantly (TWorkSheet::TolerantLoading).
  bool TolerantLoading = false;
  // A new workbook from the built-in template (one empty sheet "Sheet1").
  void NewFile();
  // fileName: the name errors give the file. The workbook stream is "Workbook", or "Book" in files that
  // name it so (compound-file names compare without case).
  void LoadFromBytes(std::vector<uint8_t> fileBytes, const std::u16string& fileName = {});
  // The same from a file read into pages, which go before the cells are read.
  void LoadFromPages(rtl::TPageBuffer&& file, const std::u16string& fileName = {});
  // A bare workbook stream; a save puts it into the built-in template's container.
  void LoadFromWorkbookStream(std::vector<uint8_t> stream);
  void LoadFromFile(const std::string& path);
  // The memory a load from a file may take beyond what the program holds when it starts, in bytes; 0:
  // the program's setting (rtl::SetLoadMemoryLimit), else what the machine can give. A load that would
  // take more ends with ErrFileTooLarge.
  int64_t LoadMemoryLimit = 0;
  // The "Workbook" stream as it would be written.
  std::vector<uint8_t> SaveWorkbookStream();
  // The whole compound file: the loaded container with its workbook stream replaced.
  std::vector<uint8_t> SaveToBytes();
  // Written to a temporary file beside the target and renamed over it.
  void SaveToFile(const std::string& path);
  // A workbook of one sheet's cells within a range (cells from 0), appended to the stream: the globals
  // with only that sheet's BOUNDSHEET record and without the drawing group, then the sheet's records of
  // the range (TWorkSheet::SaveRangeToStream; a chart or other sheet is written whole). Cells keep their
  // places. The sheet must be visible; in the saved file it is the active and selected one.
  void SaveRangeToStream(TMemoryBiffStream& stream, int sheet, const TXlsCellRange& range);
  // The same as a compound file (the loaded container with its workbook stream replaced), and as a file
  // written to a temporary file beside the target and renamed over it.
  std::vector<uint8_t> SaveRangeToBytes(int sheet, const TXlsCellRange& range);
  void SaveRangeToFile(const std::string& path, int sheet, const TXlsCellRange& range);

  TWorkbookGlobals& Globals() { return *FGlobals; }
  // The active sheet as WINDOW1 holds it (0 without one); setting it selects that sheet alone.
  int ActiveSheet() const;
  void SetActiveSheet(int sheet);
  // Renames a sheet: names are unique without regard to case, 1 to 31 characters, none of []:*?/\,
  // and neither begin nor end with an apostrophe.
  void SetSheetName(int sheet, std::u16string_view name);
  // Inserts count sheets before the index: copies of sheet copyFrom, or new empty sheets when it is
  // negative. New sheets are named "Sheet" with the first free number.
  void InsertSheets(int copyFrom, int before, int count);
  // A workbook with a macro project refuses ("Can't delete a sheet on a file containing macros").
  void DeleteSheets(int first, int count);
  // An empty worksheet takes the sheet's place, with its name and options (allowed with macros too).
  void ClearSheet(int sheet);
  // Rows and columns of one sheet deleted or copied: every sheet's references into it and the defined
  // names follow, and so do the sheet's pivot tables and the pivot caches' source ranges on it. A change
  // inside a pivot table, or one deleting all of a source range, is refused before anything changes.
  void DeleteRowsAndCols(int sheet, int aRow, int aRowCount, int aCol, int aColCount);
  void InsertAndCopyRowsAndCols(int sheet, int firstRow, int lastRow, int destRow, int rowCount, int firstCol,
                                int lastCol, int destCol, int colCount, bool onlyFormulas);
  // An auto-filter over the columns col1..col2 of a row (cells from 0): the sheet's AUTOFILTERINFO, a
  // drop-down button for each column and the sheet's hidden filter-database name. col2 < col1 removes
  // the filter's records and buttons (the name stays).
  void SetAutoFilter(int sheet, int row, int col1, int col2);
  int SheetCount() const { return static_cast<int>(FSheets.size()); }
  TSheet& Sheet(int index) { return *FSheets.at(static_cast<size_t>(index)); }
  // The worksheet at the index, or none for chart, macro and dialog sheets.
  TWorkSheet* WorkSheet(int index) {
    TSheet* sheet = FSheets.at(static_cast<size_t>(index)).get();
    return sheet && sheet->IsWorksheet() ? static_cast<TWorkSheet*>(sheet) : nullptr;
  }

 private:
  void LoadWorkbookStream(std::vector<uint8_t> stream);
  void LoadWorkbookStream(rtl::TPageBuffer stream);
  void LoadSections(TBiffStreamView& stream);
  // The workbook stream of the compound file; the rest of the file is kept for saving. Given the buffer
  // that holds fileBytes, the stream may be put together in it and take its pages (the buffer is then
  // left empty).
  rtl::TPageBuffer TakeWorkbookStream(const uint8_t* fileBytes, size_t size, const std::u16string& fileName,
                                      rtl::TPageBuffer* file = nullptr);
  std::vector<uint8_t> PutIntoContainer(const std::vector<uint8_t>& stream);
  TSheetInfo SheetInfoFor(int insSheet, int formulaSheet);
  void CheckSheetNumber(int sheet) const;
  // The pivot tables of the sheet and the pivot sources on it follow rows and columns moved there
  // (either count 0 for no change in that direction); raises before anything moves when one refuses.
  void ShiftPivotTables(int sheet, const TLineShift& rows, const TLineShift& cols);
  void RemoveSheets(int first, int count);
  // Before a save: a visible sheet exists and no hidden one is selected; the first visible tab is set.
  void FixVisibility();
  // Before a save of a workbook with macros: every worksheet without a code name gets a free one.
  void FixCodeNames();
  // Before a save: cells whose XF names no XF record (read as the default) take the default cell XF.
  void FixCellFormats();

  // The memory the load in progress may take, and the file it reads, while the scope lives.
  struct TLoadScope {
    TLoadScope(TWorkbook& book, const rtl::TLoadMemoryWatch& memory, const std::u16string& fileName)
        : book_(book) {
      book.loadMemory_ = &memory;
      book.loadFileName_ = fileName;
    }
    ~TLoadScope() { book_.loadMemory_ = nullptr; }
    TLoadScope(const TLoadScope&) = delete;
    TLoadScope& operator=(const TLoadScope&) = delete;
    TWorkbook& book_;
  };
  const rtl::TLoadMemoryWatch* loadMemory_ = nullptr;
  std::u16string loadFileName_;
  std::vector<uint8_t> FContainer;           // the compound file the workbook came from
  std::u16string FStreamName{WorkbookStrS};  // the container's name of the workbook stream
  std::unique_ptr<TWorkbookGlobals> FGlobals;
  std::vector<std::unique_ptr<TSheet>> FSheets;
};

}  // namespace xls_compact
