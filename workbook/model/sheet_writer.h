// The BIFF8 save hand-over of a sheet section: the order in which a worksheet, dialog sheet or macro
// sheet puts its parts, which parts each kind leaves out, the conditional-format writer that groups a
// sheet's formats into CONDFMT / CF / CONDFMT12 / CF12 / CFEX records, and the size of what is written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/cells/cell_range.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/styles/cf_rules.h"

namespace workbook {

class TSheet;
class TBiff8XFMap;
class TDXFRecordList;
class TPageSetup;
class TSheetProtection;
class TColInfoList;
class TNoteList;
class TSSTEntry;
enum class TSheetType : int32_t;

// What the record writers need of the file being written besides the sheet.
struct TSaveData {
  // The file's XF of each of the engine's cell XFs; empty: the rule of GetXF.
  std::vector<int32_t> CellXFs;
  int32_t StyleXFCount = 15;
  int32_t FirstOffset = 0;
  // Bit 0: a writer raises an error where it would otherwise cut data short and report it.
  int32_t Flags = 0;
  // The index of a cell text in the file's shared strings, -1 when the text is not there (the cell
  // then carries its text itself). Nil: every text is carried by its cell.
  std::function<int32_t(const TSSTEntry&)> SstIndexOf;
  // Where the section's BOF lies in the workbook stream: the INDEX record gives the positions of the
  // DEFCOLWIDTH and DBCELL records from the stream's start.
  int64_t StreamOffset = 0;

  // The file XF of a cell XF: 0 for a negative XF; from CellXFs when set (0 past its end); else 15 for
  // XF 0 and XF + StyleXFCount + FirstOffset otherwise.
  int32_t GetXF(int32_t xf) const;
  // The file positions of a loaded BIFF8 file's cell XFs, so a sheet writes against its own globals.
  static TSaveData FromXFMap(const TBiff8XFMap& map);
};

// The parts of a sheet section in the order they are written.
enum class TSheetPart : int32_t {
  Bof,
  Index,
  Intl,
  CalcOptions,
  SheetGlobals,
  PageSetup,
  BackgroundPicture,
  BigNames,
  Protection,
  Columns,
  Scenarios,
  SortAndFilter,
  Cells,
  Drawing,
  HeaderImages,
  Notes,
  PivotViews,
  DataConsolidation,
  Windows,
  CustomViews,
  RRSort,
  StandardWidth,
  MergedCells,
  LRng,
  QueryTables,
  Phonetic,
  ConditionalFormats,
  HLinks,
  DataValidations,
  CodeName,
  WebPub,
  ExtraRecords,
  SheetExt,
  ProtectionFeatures,
  FeatRecords,
  Feature11Records,
  KeptRecords,
  Eof,
};
constexpr int32_t kSheetPartCount = static_cast<int32_t>(TSheetPart::Eof) + 1;

// Whether a sheet of the kind writes the part (worksheets, dialog sheets and macro sheets; the
// drawing layers and notes only for a whole-sheet save).
bool SheetKindWritesPart(TSheetType kind, TSheetPart part, bool wholeSheet);

// The record content of conditional-format rules: what the rule serialisers give for a rule.
class ICFRuleWriter {
 public:
  virtual ~ICFRuleWriter() = default;
  // The data of the rule's CF record (the classic form); empty: the rule is skipped.
  virtual std::vector<uint8_t> CFData(const TConditionalFormatDXF& format,
                                      const TConditionalFormatRuleDXF& rule) = 0;
  // The data of the rule's CF12 record.
  virtual std::vector<uint8_t> CF12Data(const TConditionalFormatDXF& format,
                                        const TConditionalFormatRuleDXF& rule) = 0;
  // What a CFEX record naming a CF position carries after that position.
  virtual std::vector<uint8_t> CFExData(const TConditionalFormatDXF& format,
                                        const TConditionalFormatRuleDXF& rule) = 0;
  // Whether the differential format of the index carries a number format.
  virtual bool DxfHasNumberFormat(int32_t dxfIndex) = 0;
};

// A block that wrote CF records: the CFEX records of its format follow after every block.
struct TPendingCFEx {
  int32_t BlockId = 0;
  const TConditionalFormatDXF* Format = nullptr;
  std::array<const TConditionalFormatRuleDXF*, 3> CFRules{};
  // The rule at a CF position 0..2; another position is TCoreError::InternalError.
  void SetCFRule(int32_t position, const TConditionalFormatRuleDXF* rule);
};

// Groups a sheet's conditional formats into records. Block ids count from 1 per sheet.
class TConditionalFormatWriter {
 public:
  static constexpr int32_t MaxRangesPerBlock = 513;
  static constexpr int32_t CondFmtId = Biff8Id::CondFmt, CFId = Biff8Id::Cf, CondFmt12Id = Biff8Id::CondFmt12,
                           CF12Id = Biff8Id::CF12, CFExId = Biff8Id::CFEx;

  explicit TConditionalFormatWriter(ICFRuleWriter& rules) : rules_(rules) {}
  // All ranges of each format, or (range not null) those wholly inside the range.
  void Write(IRecordWriter& writer, const TConditionalFormatDXFList& formats, const TXlsCellRange* range);
  // Whether the rule needs the Excel 2007 form in a format of rangeCount ranges.
  bool NeedsCF12(const TConditionalFormatRuleDXF& rule, size_t rangeCount) const;

 private:
  void WriteFormat(IRecordWriter& writer, const TConditionalFormatDXF& format, const TXlsCellRange* range);
  ICFRuleWriter& rules_;
  int32_t nextId_ = 1;
  std::vector<TPendingCFEx> pending_;
};

// A writer that only counts what goes through it (4 header bytes for each record).
class TSizeCountingWriter : public IRecordWriter {
 public:
  void WriteHeader(int32_t, int32_t) override { Size += 4; }
  void WriteBytes(const uint8_t*, size_t count) override { Size += static_cast<int64_t>(count); }
  int64_t Size = 0;
};

// The rows a cell save writes a ROW record for, inside range (nil: the whole sheet): each with the
// first and last column of its cells there (-1 for a row with a ROW record and no cells there).
struct TRowSpan {
  int32_t Row = 0, First = -1, Last = -1;
};
struct TCellRowPlan {
  int32_t Top = 0, Bottom = -1, Left = 0, Right = 0x3FFF;
  int32_t FirstRow = -1, LastRow = -1, FirstCol = 0x3FFF, LastCol = -1;
  std::vector<TRowSpan> Rows;
  static TCellRowPlan Of(const TSheet& sheet, const TXlsCellRange* range);
  // The blocks of 32 rows (counted from the first row) that hold a ROW record: one DBCELL each.
  int32_t BlockCount() const;
};

// A writer that passes everything on to another and counts the bytes that went through it.
class TPositionWriter : public IRecordWriter {
 public:
  explicit TPositionWriter(IRecordWriter& inner) : inner_(inner) {}
  void WriteHeader(int32_t id, int32_t size) override {
    inner_.WriteHeader(id, size);
    Position += 4;
  }
  void WriteBytes(const uint8_t* data, size_t count) override {
    inner_.WriteBytes(data, count);
    Position += static_cast<int64_t>(count);
  }
  int64_t Position = 0;

 private:
  IRecordWriter& inner_;
};

// The record writers of the sheet's parts. range nil: the whole sheet; else what lies inside it.
// DIMENSIONS, then per block of 32 rows their ROW records, their cells and a DBCELL. dbCells (not nil)
// gets the position of each DBCELL counted from the start of what this writes. A formula whose tokens
// have no BIFF8 form stops the save (TXlsAdapterError::FormulaNotSupported); a text that does not fit
// in its cell record, when it has no place in the save's shared strings, stops it as well
// (TXlsAdapterError::InvalidString).
void WriteSheetCells(const TSheet& sheet, IRecordWriter& writer, const TXlsCellRange* range,
                     const TSaveData& save, std::vector<int64_t>* dbCells = nullptr);
// DEFCOLWIDTH, then (withColInfo) a COLINFO per run of columns that is not the default.
void WriteColumns(const TColInfoList& columns, IRecordWriter& writer, const TXlsCellRange* range,
                  const TSaveData& save, bool withColInfo);
// STANDARDWIDTH when the sheet has one.
void WriteStandardWidth(const TColInfoList& columns, IRecordWriter& writer);
// HEADER, FOOTER, HCENTER, VCENTER, the margins that are set, PLS with its CONTINUE records, SETUP;
// PRINTSIZE for a chart sheet that has one; HEADERFOOTER under the GUID (empty for the sheet itself,
// a custom view's own) when the page rules or flags differ from a new page setup's. A text of more
// than 255 characters is TXlsAdapterError::HeaderFooterTooLong.
void WritePageSetup(const TPageSetup& setup, IRecordWriter& writer, bool chartSheet,
                    const TGuid& guid = TGuid());
// PROTECT, SCENPROTECT, OBJPROTECT, PASSWORD (those read or set).
void WriteProtection(const TSheetProtection& protection, IRecordWriter& writer);
// The SHEETPROTECTION feature header.
void WriteProtectionFeatures(const TSheetProtection& protection, IRecordWriter& writer);
// A NOTE record per comment, by row and column.
void WriteNotes(const TNoteList& notes, IRecordWriter& writer);

// The rule serialisers of BIFF8: CF and CF12 records from a rule and the differential formats it
// names. Formulas go out as the bytes they were read from, or are encoded from their tokens.
class TBiff8CFRuleWriter : public ICFRuleWriter {
 public:
  // dxfs may be nil (rules then carry no format).
  explicit TBiff8CFRuleWriter(const TDXFRecordList* dxfs) : dxfs_(dxfs) {}
  std::vector<uint8_t> CFData(const TConditionalFormatDXF& format,
                              const TConditionalFormatRuleDXF& rule) override;
  std::vector<uint8_t> CF12Data(const TConditionalFormatDXF& format,
                                const TConditionalFormatRuleDXF& rule) override;
  std::vector<uint8_t> CFExData(const TConditionalFormatDXF& format,
                                const TConditionalFormatRuleDXF& rule) override;
  bool DxfHasNumberFormat(int32_t dxfIndex) override;
  // The DXFN formatting block of a differential format (the font, number format, borders, fill and
  // protection it sets).
  std::vector<uint8_t> Dxfn(int32_t dxfIndex) const;

 private:
  const TDXFRecordList* dxfs_;
};

// Writes the sheet's records, BOF to EOF, in the order of TSheetPart for its kind: the whole sheet
// (range nil) or the cells and ranges inside range (no drawing layers and notes then). A section
// without BOF or EOF is TXlsAdapterError::SectionNotLoaded. rules (may be nil: no conditional format is
// written) gives the rules' record content. Parts this engine keeps no records of write nothing. save nil:
// the XF rule of TSaveData over the workbook's style XFs.
void SaveSheetSection(TSheet& sheet, IRecordWriter& writer, const TXlsCellRange* range, ICFRuleWriter* rules,
                      const TSaveData* save = nullptr);

// Where the records the INDEX record points at fall, counted from the section's BOF.
struct TSectionPositions {
  int64_t DefColWidth = 0;
  std::vector<int64_t> DbCells;
};
// The parts of a worksheet, dialog sheet or macro sheet, BOF to EOF, with its INDEX pointing at index
// (nil: zeros); measured (not nil) gets the positions of what was written.
void WriteSheetParts(TSheet& sheet, IRecordWriter& writer, const TXlsCellRange* range, ICFRuleWriter* rules,
                     const TSaveData& save, const TSectionPositions* index, TSectionPositions* measured);

}  // namespace workbook
