// The workbook globals: everything that belongs to the whole workbook (styles, sheet directory,
// windows, protection records, calculation options, shared strings and the single-record settings),
// with the loader of the BIFF8 globals substream, and the sheet's column formats and sheet globals
// that the cell store needs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/cell_list.h"
#include "workbook/formulas/name_records.h"
#include "workbook/formulas/references.h"
#include "workbook/foundations/package/copy_stamp.h"
#include "workbook/model/bof_record.h"
#include "workbook/model/calc_options.h"
#include "workbook/model/column_info.h"
#include "workbook/model/record_stream.h"
#include "workbook/model/sheet_directory.h"
#include "workbook/model/sheet_parts.h"
#include "workbook/model/window1_record.h"
#include "workbook/model/workbook_settings_records.h"
#include "workbook/model/xml_map.h"
#include "workbook/styles/workbook_styles.h"
#include "workbook/xlsx/custom_xml.h"
#include "workbook/xlsx/xlsx_table.h"

namespace workbook {

class TWorkbook;
class TWorkbookLoader;
struct TWorkbookDrawingGroups;

class TWorkbookGlobals final : public TBaseSection, public IWorkbookGlobals {
 public:
  TWorkbookGlobals();
  ~TWorkbookGlobals() override;
  TWorkbookGlobals(const TWorkbookGlobals&) = delete;
  TWorkbookGlobals& operator=(const TWorkbookGlobals&) = delete;

  // IWorkbookGlobals
  TSST& GetSST() override { return *sst_; }
  IWorkbookFonts* GetFonts() const override { return Fonts; }
  TExcelFile* GetWorkbook() const override { return Workbook; }
  bool GetDates1904() const override { return Dates1904; }
  int32_t GetSheetCount() const override { return SheetCount; }
  bool GetStoreEmptyStrings() const override { return StoreEmptyStrings; }
  // The source XF's format (font, fill, borders, number format, parent style by name) as a cell XF of
  // these globals, an equal one reused.
  int32_t ImportCellXF(IWorkbookGlobals& source, int32_t xf) override;
  // A differential format (DXF) of the source as one of these globals, an equal one shared; -1, and an
  // index the source does not have, give -1.
  int32_t ImportDxf(const TWorkbookGlobals& source, int32_t dxf);

  // Reads the globals substream after its BOF (which the stream has given already; nil: none) up
  // to and with its EOF. A stream that ends before the EOF is TXlsAdapterError::ErrorReadingRecords.
  void LoadFromStream(TBiffRecordStream& stream, TRecordPtr<TBOFRecord> bof, int32_t excel2007Extensions = 0);
  // Files one globals record; the record dispatcher calls it for every record of the substream.
  // The chain of CONTINUE records is taken over.
  void LoadRecord(TWorkbookLoader& loader, int32_t id, std::vector<uint8_t> data, TContinueChain chain);
  // After the EOF: XF extensions when their checksum matches, default records, level styles, unique XFs.
  void FinishLoad(TWorkbookLoader& loader, bool makeBof);
  // SUPBOOK, EXTERNSHEET, EXTERNNAME, NAME or NAMECMT data (CONTINUE data appended) into the
  // references and the names; name formulas are read against the workbook.
  void LoadReferenceRecord(IFormulaWorkbook& workbook, int32_t id, const std::vector<uint8_t>& data);
  void EnsureRequiredRecords(bool makeBof);
  // XCT or CRN data: the cached values of the SUPBOOK read last. Records before any SUPBOOK, or that
  // cannot be read, are skipped with an error-trace entry.
  void LoadExternalCacheRecord(int32_t id, const std::vector<uint8_t>& data);

  // Sheet directory.
  int32_t GetBoundSheetCount() const { return BoundSheets.Count(); }
  const std::u16string& GetBoundSheetName(int32_t i) const { return BoundSheets.Get(i).Name; }
  // The name is made valid (at most 31 characters, no : \ / ? * [ ]); another sheet of that name is
  // TXlsAdapterError::SheetNameExists.
  void RenameBoundSheet(int32_t i, const std::u16string& name);
  TXlsSheetVisible GetSheetVisible(int32_t i) const { return BoundSheets.Get(i).GetVisible(); }
  void SetSheetVisible(int32_t i, TXlsSheetVisible v) { BoundSheets.Get(i).SetVisible(v); }
  int32_t GetSheetOptions(int32_t i) const { return BoundSheets.Get(i).OptionFlags; }
  void SetSheetStreamPosition(int32_t i, uint32_t pos) { BoundSheets.Get(i).StreamPosition = pos; }
  const std::u16string& GetSheetPartName(int32_t i) const { return BoundSheets.Get(i).PartName; }
  void AddBoundSheet(TRecordPtr<TBoundSheetRecord> record, uint32_t tabId);
  void InsertBoundSheets(int32_t position, uint16_t options, const std::u16string& baseName, int32_t count);
  int32_t FindSheet(const std::u16string& name) const { return BoundSheets.SheetNames.Find(name); }

  // Windows; an index outside the array is ERangeError.
  int32_t WindowCount() const { return static_cast<int32_t>(Windows.size()); }
  int32_t GetWindowActiveSheet(int32_t i) const { return Window(i).ActiveSheet(); }
  void SetWindowActiveSheet(int32_t i, int32_t sheet);
  int32_t GetWindowFirstVisibleTab(int32_t i) const { return Window(i).FirstSheetVisible(); }
  void SetWindowFirstVisibleTab(int32_t i, int32_t tab) {
    Window(i).SetFirstSheetVisible(static_cast<uint16_t>(tab));
  }
  int32_t GetWindowOptions(int32_t i) const { return Window(i).Options() & 0x3B; }
  void SetWindowOptions(int32_t i, int32_t options);
  int32_t AddWindow();
  void DeleteWindow(int32_t i);

  // Formats.
  TWbFormat GetCellFormat(int32_t xf) const { return Styles.GetCellFormat(xf); }
  // The style XF of the format for the named style: the style's own XF takes it in its place (the cell
  // formats built on the style follow it) when the style has one, else a new style XF is appended.
  // Answers the style XF's index.
  int32_t FindOrAddXF(const TWbFormat& format, const std::u16string& styleName);
  TWbFormat GetStyleFormat(int32_t xf) const { return Styles.GetStyleFormat(xf); }

  // Palette (index 0 … 55).
  TUIColor GetPaletteColor(int32_t index) const;
  TUIColor GetPaletteColorOrDefault(int32_t index, TUIColor def) const;
  bool IsColorInPalette(TUIColor color) const { return Styles.GetPalette().ContainsColor(color); }
  void SetPaletteEntry(int32_t index, TUIColor color);

  // Single-record settings.
  const std::u16string& GetCodeName() const { return CodeName; }
  void SetCodeName(const std::u16string& name) { CodeName = name; }
  bool HasMacros() const { return ObProj != nullptr; }
  void SetHasMacros(bool value);
  bool GetSaveExternalLinkValues() const { return !BookBool || (*BookBool & 0x01) == 0; }
  void SetSaveExternalLinkValues(bool v) { SetBookBoolBits(0x01, v ? 0 : 0x01); }
  bool GetHideBorderUnselectedTables() const { return BookBool && (*BookBool & 0x100) != 0; }
  void SetHideBorderUnselectedTables(bool v) { SetBookBoolBits(0x100, v ? 0x100 : 0); }
  int32_t GetUpdateLinks() const { return BookBool ? ((*BookBool >> 5) & 3) : 0; }
  void SetUpdateLinks(int32_t v) { SetBookBoolBits(0x60, (v & 3) << 5); }
  int32_t GetCalcThreadCount() const { return CalcThreadCount; }
  void SetCalcThreadCount(int32_t v) { CalcThreadCount = v < 0 ? -1 : v; }
  bool GetCheckCompatibility() const { return !Compat12 || *Compat12; }
  void SetCheckCompatibility(bool v);
  // Deleting sheets of a workbook with macros is TXlsAdapterError::CantDeleteSheetsWithMacros.
  void DeleteSheets(int32_t first, int32_t count);
  // After an Excel 2 to 4 file is read: the internal names (their text begins with U+0001), which stand
  // for pieces of other names' formulas, are put into those formulas and deleted.
  void InlineInternalNames(TWorkbook& workbook);

  TExcelFile* Workbook = nullptr;
  IWorkbookFonts* Fonts = nullptr;
  bool Dates1904 = false;
  int32_t SheetCount = 0;
  // The file object's setting, given to the workbook it opens.
  bool StoreEmptyStrings = false;

  TWorkbookStyles Styles;
  TBoundSheetList BoundSheets;
  // External references (SUPBOOK, EXTERNSHEET, EXTERNNAME) and defined names (NAME, NAMECMT; xlsx
  // definedNames). Name tokens and 3-D references point into them by index.
  TReferences References;
  TNameRecordList Names;
  TCalcOptions CalcOptions;
  std::vector<TRecordPtr<TWindow1Record>> Windows;
  // WRITEPROT, WRITEACCESS, FILESHARING and the INTERFACEHDR … INTERFACEEND block.
  std::vector<TRecordPtr<TxBaseRecord>> FileEncryptionRecords;
  // WINDOWPROTECT, PROTECT, PASSWORD, PROT4REV, PROT4REVPASS.
  std::vector<TRecordPtr<TxBaseRecord>> WorkbookProtectionRecords;
  // Records of the globals the model does not turn into fields, in file order.
  std::vector<TRecordPtr<TxBaseRecord>> KeptRecords;

  bool IsTemplate = false;
  bool FullCalcOnLoad = false;
  bool Backup = false;
  int32_t HideObjects = 0;
  bool PrecisionAsDisplayed = false;
  bool RefreshAll = false;
  bool UsesElfs = false;
  std::unique_ptr<uint16_t> BookBool;
  std::unique_ptr<bool> Compat12;
  int32_t CalcThreadCount = -1;
  bool ForceFullCalculation = false;
  bool CompressPictures = false;
  std::unique_ptr<TxBaseRecord> ObProj;
  // RECALCID, BOOKEXT and MTRSETTINGS as read (none when the file has none).
  TRecordPtr<TRecalcIdRecord> RecalcId;
  TRecordPtr<TBookExtRecord> BookExt;
  TRecordPtr<TMTRSettingsRecord> MtrSettings;
  std::u16string CodeName;
  int32_t CodePage = 1200;
  bool HasCountry = false;
  // No COUNTRY record any more (kept records included).
  void RemoveCountry();
  // Whether the last BIFF8 load applied its XFEXT records (only when the XFCRC checksum matched).
  bool XFExtensionsApplied = false;

  // xlsx content kept for the workbook interface and for saving.
  std::shared_ptr<IXmlMap> XmlMaps = CreateXmlMap();
  TCustomDataStorageList CustomXmlParts;
  // Every table of every sheet by name, and the last table id handed out.
  TXlsxTableCache TableCache;
  TCustomDataStorageList CustomDataProps;
  std::u16string ConnectionsXml;
  // Parts of the package kept for a later save (user customization, web-extension task panes, Power
  // Pivot data, package-level parts of other kinds).
  TKeptPackageParts KeptPackageParts;
  // The workbook part's extension list: the slicer caches (each cache part's root element as XML; the
  // 2009 list and the 2010/11 list of table slicers), the timeline caches (likewise), and every other
  // entry, in reading order, as a record with its uri (empty for a child that is no extension) and the
  // parts its relationship ids name (nil while there is none). An empty extension list is kept whole
  // in KeptExtLst.
  std::vector<std::u16string> SlicerCaches, TableSlicerCaches, TimelineCaches;
  std::unique_ptr<TFutureStorage> ExtLstElements;
  std::unique_ptr<TFutureStorage> KeptExtLst;
  // The xlsx workbook part's settings no reader takes (custom views, file recovery, function groups,
  // OLE size, smart tags, web publishing) as written, in reading order.
  std::vector<std::u16string> KeptWorkbookElements;

  // The drawing groups read from the MSODRAWINGGROUP and HFPicture records (which stay in KeptRecords
  // for saving); nil when the file has none. Their picture stores hold the workbook's pictures.
  std::shared_ptr<TWorkbookDrawingGroups> DrawingGroups;
  // Tells one copy of this workbook's drawings and comments from the next: one more for every copy,
  // a nested operation for the charts a copy carries.
  TCopyStamp CopyStamp;
  // Before a save: the kept records hold each drawing group as its tree stands now, in place of the
  // records read or, for a group made since, before the shared strings and the records after them.
  // A group without a tree (one that could not be read) keeps its records as read.
  void DrawingGroupsToFile();

 private:
  TWindow1Record& Window(int32_t i) const;
  void SetBookBoolBits(uint16_t mask, uint16_t bits);
  std::unique_ptr<TSST> sst_;
  int32_t externalCacheBook_ = -1;  // the SUPBOOK the XCT/CRN records read last belong to
  std::unique_ptr<TExternalCacheReader> externalCache_;
};

}  // namespace workbook
