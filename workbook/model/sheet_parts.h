// The parts of a sheet section that hold single records: the sheet globals (DEFAULTROWHEIGHT, WSBOOL,
// GUTS and the print flags), a sheet window (WINDOW2, SCL, PLV, PANE, SELECTION), the page setup
// (SETUP, margins, centring, header and footer texts) and the merged ranges.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/byte_reader.h"
#include "workbook/cells/base_record.h"
#include "workbook/cells/cell_list.h"
#include "workbook/cells/cell_range.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/model/core_window.h"
#include "workbook/model/header_footer.h"
#include "workbook/model/merged_cell_list.h"
#include "workbook/model/page_breaks.h"
#include "workbook/model/page_setup_records.h"
#include "workbook/model/protection.h"
#include "workbook/model/sheet_option_flags.h"
#include "workbook/model/sheet_selection.h"
#include "workbook/model/sheet_small_records.h"
#include "workbook/model/window_records.h"

namespace workbook {

// Records the reader drops on sight, in the globals and in every sheet: external-cell caches (XCT,
// CRN), stream offsets (DBCELL, INDEX, EXTSST), selection and phonetic settings, DSF, ENTEXU2 and the
// font-basis records. They are rebuilt or left out when a file is written.
bool IsSkippedBiff8Record(int32_t id);

struct TSheetGlobals final : public ISheetDefaults {
  static constexpr int32_t DefaultRowHeightId = Biff8Id::DefaultRowHeight;
  static constexpr int32_t WsBoolId = Biff8Id::WsBool;
  static constexpr int32_t GutsId = Biff8Id::Guts;
  static constexpr int32_t PrintHeadersId = Biff8Id::PrintHeaders;
  static constexpr int32_t PrintGridLinesId = Biff8Id::PrintGridlines;
  static constexpr int32_t GridSetId = Biff8Id::GridSet;
  static constexpr int32_t SyncId = Biff8Id::Sync;
  static constexpr int32_t LprId = Biff8Id::Lpr;
  static constexpr int32_t HPageBreaksId = Biff8Id::HorizontalPageBreaks;
  static constexpr int32_t VPageBreaksId = Biff8Id::VerticalPageBreaks;
  static constexpr uint16_t WsBoolDialog = 0x0010;

  // The sheet-globals records; false for other ids.
  bool LoadRecord(int32_t id, const std::vector<uint8_t>& data);
  // Makes the missing GUTS and DEFAULTROWHEIGHT.
  void EnsureDefaults();
  bool IsDialog() const { return HasWsBool && (WsBool & WsBoolDialog) != 0; }

  bool HasDefaultRowHeight = false;
  uint16_t DefaultRowOptions = 0;  // bit 0 custom height, bit 1 hidden
  uint16_t DefaultRowHeight = 255;
  bool HasWsBool = false;
  uint16_t WsBool = 0x04C1;
  // The WSBOOL flags as decoded (a new sheet's defaults without WSBOOL).
  TSheetOptionFlags OptionFlags;
  bool HasGuts = false;
  TRecordPtr<TGutsRecord> Guts;
  TRecordPtr<TSyncRecord> Sync;
  TRecordPtr<TLprRecord> Lpr;
  // Manual page breaks above rows and left of columns.
  THPageBreakList HPageBreaks;
  TVPageBreakList VPageBreaks;
  bool PrintHeaders = false;
  bool PrintGridLines = false;
  // GRIDSET: the print-gridlines option was set by the user.
  bool GridSet = false;
  bool GetDefaultRowHeight(int32_t& options, int32_t& height) const override {
    if (!HasDefaultRowHeight) return false;
    options = DefaultRowOptions;
    height = DefaultRowHeight;
    return true;
  }
  // The stored default row height: 0 when rows are hidden by default, 255 without the record.
  int32_t GetDefaultRowHeightValue() const {
    if (!HasDefaultRowHeight) return 255;
    return (DefaultRowOptions & 0x2) ? 0 : DefaultRowHeight;
  }
};

// One window of a sheet: the records of one workbook window.
class TWindow final : public TCoreWindow {
 public:
  static constexpr int32_t Window2Id = Biff8Id::Window2;
  static constexpr int32_t SclId = Biff8Id::Scl;
  static constexpr int32_t PlvId = Biff8Id::Plv;
  static constexpr int32_t PaneId = Biff8Id::Pane;
  static constexpr int32_t SelectionId = Biff8Id::Selection;

  // A WINDOW2 of neither 10 nor 18 bytes is TXlsAdapterError::ErrorReadingRecords.
  void SetWindow2(const std::vector<uint8_t>& data, bool isChartSheet = false);
  bool HasWindow2() const { return Window2 != nullptr; }
  // Default WINDOW2 when missing: options 0x00B6 (gridlines, headers, zeros, automatic gridline
  // colour, outline symbols; neither selected nor shown), the chart form for sheet type 1.
  void EnsureWindow2(int32_t sheetType);
  // The effective WINDOW2 option word (0 without WINDOW2).
  uint16_t Options() const;
  void SetOptions(uint16_t options);

  // SCL zoom: 100 without SCL or with denominator 0.
  int32_t GetZoom() const;
  // Clamped to 10..400, stored over 100.
  void SetZoom(int32_t percent);
  void SetScl(const std::vector<uint8_t>& data);
  bool HasScl() const { return Scl != nullptr; }
  void SetPlv(const std::vector<uint8_t>& data);
  void SetPane(const std::vector<uint8_t>& data);
  // A SELECTION record merged into the selection of its pane.
  void AddSelection(const std::vector<uint8_t>& data);

  // Frozen panes: the frozen rows and columns (0 and 0 when the window is not frozen).
  bool GetFrozen() const { return Window2 && Window2->GetFrozen(); }
  int32_t FrozenRows() const { return GetFrozen() && Pane ? Pane->Y : 0; }
  int32_t FrozenCols() const { return GetFrozen() && Pane ? Pane->X : 0; }

  // Word access by record offset, for the view settings of the workbook interface.
  // WINDOW2: 2 first visible row, 4 first visible column, 10 page-break-preview zoom, 12 normal zoom
  // (0: not set); nothing without WINDOW2.
  int32_t Window2Word(size_t offset) const;
  void SetWindow2Word(size_t offset, int32_t value);
  int32_t FirstVisibleRow() const { return Window2Word(2); }
  int32_t FirstVisibleCol() const { return Window2Word(4); }
  int32_t PageBreakZoom() const { return Window2Word(10); }
  int32_t NormalZoom() const { return Window2Word(12); }
  // Kept at 0, else clamped to 10..400.
  void SetPageBreakZoom(int32_t percent);
  void SetNormalZoom(int32_t percent);
  // PLV: zoom and flags (1 page layout, 2 ruler, 4 white space hidden); 0 without PLV.
  bool HasPlv() const { return Plv != nullptr; }
  int32_t PlvZoom() const { return Plv ? Plv->GetZoom() : 0; }
  int32_t PlvFlags() const { return Plv ? Plv->Data[14] : 0; }
  // Makes a PLV when there is none.
  void SetPlv(int32_t zoom, int32_t flags);
  // PANE: 0 x (columns or horizontal split), 2 y (rows or vertical split), 4 first row of the lower
  // panes, 6 first column of the right panes, 8 active pane.
  bool HasPane() const { return Pane != nullptr; }
  int32_t PaneWord(size_t offset) const;
  void SetPaneWord(size_t offset, int32_t value);
  // With the flag a PANE of zeros is made when missing; without it the PANE goes.
  void EnsurePane(bool present);
  // The active pane by the splits: 0 both, 2 rows only, 1 columns only, 3 none.
  void UpdateActivePane();
  // The selection of one pane goes to another.
  void MoveSelections(int32_t fromPane, int32_t toPane) { Selection.MovePane(fromPane, toPane); }

  // A copy for another sheet: each record through its own copy (a copied WINDOW2 is neither selected
  // nor shown), the selection, the zoom-to-fit flag and the kept xlsx elements.
  std::unique_ptr<TWindow> Clone(TRecordCopyContext* context = nullptr) const;
  // This window's WINDOW2 and PANE go; the other window's come here (the other window loses them).
  void TakeWindow2AndPane(TWindow& other);
  // An xlsx element of the sheet view kept only to be written back.
  void AddExtraElement(std::u16string element) { ExtraElements.push_back(std::move(element)); }
  // WINDOW2; PLV and SCL when present, except for a dialog sheet; PANE when present; then the
  // SELECTION records of the panes this window shows.
  void SaveToStream(IRecordWriter& writer, bool dialogSheet) const;
  // The size of what SaveToStream writes, headers included.
  int64_t SectionSize(bool dialogSheet) const;
  // Pocket Excel: WINDOW2 and, when present, PANE.
  void SaveToPxl(TPxlStream& stream) const;

  TRecordPtr<TWindow2Record> Window2;
  TRecordPtr<TSCLRecord> Scl;
  TRecordPtr<TPlvRecord> Plv;
  TRecordPtr<TPaneRecord> Pane;
  TSheetSelection Selection;
  // The xlsx zoomToFit of the sheet view; no BIFF8 record carries it.
  bool ZoomToFit = false;
  // The xlsx elements of the sheet view (and of sheetViews besides its sheet views) this engine does
  // not read, as written.
  std::vector<std::u16string> ExtraElements;
};

struct TPrintMargins {
  double Left, Top, Right, Bottom, Header, Footer;
};

class TPageSetup {
 public:
  static constexpr int32_t HeaderId = Biff8Id::Header;
  static constexpr int32_t FooterId = Biff8Id::Footer;
  static constexpr int32_t HCenterId = Biff8Id::HCenter;
  static constexpr int32_t VCenterId = Biff8Id::VCenter;
  static constexpr int32_t LeftMarginId = Biff8Id::LeftMargin;
  static constexpr int32_t RightMarginId = Biff8Id::RightMargin;
  static constexpr int32_t TopMarginId = Biff8Id::TopMargin;
  static constexpr int32_t BottomMarginId = Biff8Id::BottomMargin;
  static constexpr int32_t PrintSizeId = Biff8Id::PrintSize;
  static constexpr int32_t PlsId = TPlsRecord::PlsId;

  TPageSetup() = default;
  TPageSetup(const TPageSetup& other) { *this = other; }
  // Copies every setting; the PLS record with its CONTINUE records.
  TPageSetup& operator=(const TPageSetup& other);

  // The page-setup records; false for other ids.
  bool LoadRecord(int32_t id, const std::vector<uint8_t>& data);
  // As above; a PLS takes the CONTINUE records that follow it over (the caller's chain is cleared).
  bool LoadRecord(int32_t id, const std::vector<uint8_t>& data, TContinueChain& chain);
  // Landscape: the sheet kind's default while SETUP has no printer settings (chart sheets landscape),
  // else the portrait bit clear.
  bool GetPrintLandscape(bool chartSheet) const;
  // Margins not set read as 19 mm left and right, 25 mm top and bottom.
  TPrintMargins GetPrintMargins() const;
  // The text of a HEADER or FOOTER record: a 16-bit count, an option byte and the characters.
  static std::u16string ReadHeaderFooterText(const std::vector<uint8_t>& data);
  // A HEADERFOOTER record: the GUID of the page setup it belongs to (16 bytes from offset 12), the
  // flags and the even-page and first-page texts. False (nothing read) for data of 28 bytes or less.
  // Text counts that pass the data's end keep the flags only and report a recoverable error.
  static bool ReadHeaderFooterExt(const std::vector<uint8_t>& data, THeaderAndFooter& out, TGuid& guid);
  // The four flags and the even and first texts of a HEADERFOOTER; the default texts stay.
  void ApplyHeaderFooterExt(const THeaderAndFooter& ext);
  static bool IsBiffFlagRecordOn(const std::vector<uint8_t>& data) {
    return data.size() >= 2 && rtl::LoadLE<uint16_t>(data.data()) == 1;
  }
  static double ReadMarginRecord(const std::vector<uint8_t>& data);

  void SetPrintMargins(const TPrintMargins& margins);
  // The SETUP record read replaces the one the page setup had.
  void SetSetupRecord(const TSetupRecord& setup) { Setup = setup; }
  // The PLS data with its CONTINUE records' data, empty without a PLS record.
  TPrinterDriverSettings GetPrinterDriverSettings() const;
  // Empty settings remove the PLS record; others replace it (a record and CONTINUE records of at most
  // 8224 bytes each) and clear the no-printer-settings bit.
  // The print options keep what GetPrintOptions reports for the sheet kind (chart sheets without
  // printer settings print landscape), now with printer settings.
  void SetPrinterDriverSettings(const TPrinterDriverSettings& settings, bool chartSheet = false);
  // The SETUP option word; without printer settings the portrait bit reads as the sheet kind's default.
  int32_t GetPrintOptions(bool chartSheet) const;
  // Outside 0..65535: TXlsAdapterError::PropertyIndexOutOfRange.
  void SetPrintOptions(int32_t options);
  // The PLS goes and the SETUP record has no printer settings.
  void ClearPrinterSettings();
  const std::u16string& GetHeader() const { return HeaderAndFooter.DefaultHeader; }
  const std::u16string& GetFooter() const { return HeaderAndFooter.DefaultFooter; }

  TSetupRecord Setup;
  THeaderAndFooter HeaderAndFooter = NewHeaderAndFooter();
  bool HCenter = false;
  bool VCenter = false;
  double LeftMargin = -1, RightMargin = -1, TopMargin = -1, BottomMargin = -1;
  TRecordPtr<TPlsRecord> Pls;
  int32_t PrintSize = -1;

 private:
  static THeaderAndFooter NewHeaderAndFooter() {
    THeaderAndFooter h;
    h.ScaleWithDoc = true;
    return h;
  }
};

// The protection records of a sheet: PROTECT, PASSWORD, OBJPROTECT, SCENPROTECT and the sheet
// protection feature header (SHEETPROTECTION).
class TSheetProtection {
 public:
  static constexpr int32_t ProtectId = Biff8Id::Protect;
  static constexpr int32_t PasswordId = Biff8Id::Password;
  static constexpr int32_t ObjProtectId = Biff8Id::ObjProtect;
  static constexpr int32_t ScenProtectId = Biff8Id::ScenProtect;
  static constexpr int32_t FeatHdrId = Biff8Id::FeatHdr;

  // The protection records, and a feature header of the sheet-protection kind; false for others.
  bool LoadRecord(int32_t id, const std::vector<uint8_t>& data);
  TSheetProtectionOptions GetOptions() const;
  void SetOptions(const TSheetProtectionOptions& options);

  // A sheet password: the 16-bit verifier, or the hash data of an xlsx file.
  bool HasPassword() const { return Password > 0 || !HashValue.empty(); }

  int32_t Protect = -1;  // -1: no record
  int32_t Password = -1;
  int32_t ObjProtect = -1;
  int32_t ScenProtect = -1;
  bool HasSheetProtection = false;
  uint32_t SheetProtectionFlags = 0;
  std::vector<uint8_t> SheetProtectionData;  // the feature header as read or made
  // The hash attributes of an xlsx sheetProtection, kept as read (nothing computes or checks them).
  std::u16string AlgorithmName;
  std::u16string HashValue;
  std::u16string SaltValue;
  int32_t SpinCount = 0;
  TProtectedRangeList ProtectedRanges;
};

}  // namespace workbook
