// The file object's print, outline and calculation settings of the active sheet and the workbook, and
// the settings the file object keeps itself.
#include "workbook/foundations/messages.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"

namespace workbook {

namespace {

// Changes the given bits of the sheet's WsBool word and leaves the rest, marks the word as
// present, and decodes OptionFlags again from its two bytes, low byte first. The two hold the same
// settings, so a direct write to WsBool would leave OptionFlags behind. For example, setting 0x100
// on 0x0040 gives 0x0140, which is decoded from the bytes 0x40 and 0x01.
void SetWsBoolBit(TSheet& sheet, uint16_t bit, bool on) {
  TSheetGlobals& g = sheet.SheetGlobals;
  g.WsBool = static_cast<uint16_t>(on ? (g.WsBool | bit) : (g.WsBool & ~bit));
  g.HasWsBool = true;
  g.OptionFlags = DecodeWsBool({static_cast<uint8_t>(g.WsBool), static_cast<uint8_t>(g.WsBool >> 8)});
}

}  // namespace

void TXlsFile::SetSheetVisible(int32_t visible) {
  TSheet& s = Active();
  // Visibility belongs to the workbook's globals and is found there by the 0-based position of the
  // active sheet, not through the sheet object.
  TWorkbookGlobals& g = *CheckOpen().Globals;
  // 0 hidden, 1 very hidden, anything else visible.
  g.SetSheetVisible(activeSheet_, visible == 0   ? TXlsSheetVisible::Hidden
                                  : visible == 1 ? TXlsSheetVisible::VeryHidden
                                                 : TXlsSheetVisible::Visible);
  (void)s;
}

std::u16string TXlsFile::GetPageHeader() const { return Active().PageSetup.GetHeader(); }
void TXlsFile::SetPageHeader(const std::u16string& text) {
  Active().PageSetup.HeaderAndFooter.SetAllHeaders(text);
}
std::u16string TXlsFile::GetPageFooter() const { return Active().PageSetup.GetFooter(); }
void TXlsFile::SetPageFooter(const std::u16string& text) {
  Active().PageSetup.HeaderAndFooter.SetAllFooters(text);
}

void TXlsFile::SetPrintHCentered(bool value) { Active().PageSetup.HCenter = value; }
void TXlsFile::SetPrintVCentered(bool value) { Active().PageSetup.VCenter = value; }
void TXlsFile::SetPrintToFit(bool value) { SetWsBoolBit(Active(), 0x100, value); }
void TXlsFile::SetPrintCopies(int32_t copies) { Active().PageSetup.Setup.SetCopies(copies); }
// The setup record takes both resolutions in one call, so the vertical one is read back from word
// 14 and handed in again. A record without printer settings has none to keep, and 600 stands in:
// setting 300 there stores 300 by 600.
void TXlsFile::SetPrintXResolution(int32_t value) {
  TSetupRecord& setup = Active().PageSetup.Setup;
  setup.SetResolution(value, setup.HasPrinterSettings() ? setup.Word(14) : 600);
}
// The mirror of the horizontal setter: word 12 keeps the horizontal resolution, or 600 takes its
// place when the record has no printer settings.
void TXlsFile::SetPrintYResolution(int32_t value) {
  TSetupRecord& setup = Active().PageSetup.Setup;
  setup.SetResolution(setup.HasPrinterSettings() ? setup.Word(12) : 600, value);
}
// The page setup is told whether the sheet is a chart sheet, because its answer depends on the
// kind of sheet.
int32_t TXlsFile::GetPrintOptions() const {
  TSheet& s = Active();
  return s.PageSetup.GetPrintOptions(s.IsChartSheet());
}
void TXlsFile::SetPrintOptions(int32_t options) { Active().PageSetup.SetPrintOptions(options); }
bool TXlsFile::GetPrintBlackAndWhite() const { return (GetPrintOptions() & 0x8) != 0; }
// Reads all the options, changes bit 0x8 and writes them back, so the other options survive. From
// 0x3, true gives 0xB, and false on 0xB gives 0x3 again.
void TXlsFile::SetPrintBlackAndWhite(bool value) {
  const int32_t o = GetPrintOptions();
  SetPrintOptions(value ? (o | 0x8) : (o & ~0x8));
}
void TXlsFile::SetPrintScale(int32_t percent) { Active().PageSetup.Setup.SetScale(percent); }
void TXlsFile::SetPageStart(std::optional<int32_t> first) { Active().PageSetup.Setup.SetPageStart(first); }
void TXlsFile::SetPrintNumberHorizontalPages(int32_t pages) { Active().PageSetup.Setup.SetFitWidth(pages); }
void TXlsFile::SetPrintNumberVerticalPages(int32_t pages) { Active().PageSetup.Setup.SetFitHeight(pages); }
void TXlsFile::SetPrintPaperSize(int32_t paper) { Active().PageSetup.Setup.SetPaperSize(paper); }

// This bit and the two other outline bits below go through SetWsBoolBit, like print to fit, so
// that the decoded OptionFlags follow the stored word.
void TXlsFile::SetOutlineSummaryRowsBelowDetail(bool value) { SetWsBoolBit(Active(), 0x40, value); }
void TXlsFile::SetOutlineSummaryColsRightOfDetail(bool value) { SetWsBoolBit(Active(), 0x80, value); }
// Reads the stored word itself rather than the decoded OptionFlags; the two agree as long as
// changes go through SetWsBoolBit.
bool TXlsFile::GetOutlineAutomaticStyles() const { return (Active().SheetGlobals.WsBool & 0x20) != 0; }
void TXlsFile::SetOutlineAutomaticStyles(bool value) { SetWsBoolBit(Active(), 0x20, value); }

// The workbook stores the opposite sense, true for A1, so both the getter and the setter negate.
// This is the workbook's own calculation option and is separate from formulaReferenceMode_, which
// SetFormulaReferenceMode sets and this pair doesn't touch.
bool TXlsFile::GetR1C1References() const {
  Active();
  return !CheckOpen().Globals->CalcOptions.RefModeA1;
}
void TXlsFile::SetR1C1References(bool value) {
  Active();
  CheckOpen().Globals->CalcOptions.RefModeA1 = !value;
}
void TXlsFile::SetSaveExternalLinkValues(bool value) {
  Active();
  CheckOpen().Globals->SetSaveExternalLinkValues(value);
}
bool TXlsFile::GetCalcIterate() const {
  Active();
  return CheckOpen().Globals->CalcOptions.Iterate;
}
// The calculation options live in the workbook's globals, so a change made while one sheet is
// active holds for all the sheets.
void TXlsFile::SetCalcIterate(bool value) {
  Active();
  CheckOpen().Globals->CalcOptions.Iterate = value;
}
int32_t TXlsFile::GetCalcMaxIterations() const {
  Active();
  return CheckOpen().Globals->CalcOptions.CalcCount;
}
void TXlsFile::SetCalcMaxIterations(int32_t count) {
  Active();
  CheckOpen().Globals->CalcOptions.CalcCount = count;
}
double TXlsFile::GetCalcMaxChange() const {
  Active();
  return CheckOpen().Globals->CalcOptions.Delta;
}
void TXlsFile::SetCalcMaxChange(double delta) {
  Active();
  CheckOpen().Globals->CalcOptions.Delta = delta;
}
int32_t TXlsFile::GetCalcMode() const {
  Active();
  return CheckOpen().Globals->CalcOptions.CalcMode;
}
void TXlsFile::SetCalcMode(int32_t mode) {
  Active();
  CheckOpen().Globals->CalcOptions.CalcMode = mode;
}

TWbFont TXlsFile::GetFirstStyleFont() const {
  const TWorkbookStyles& styles = Styles();
  // The first style format names the font by its index. A workbook without style formats falls
  // back to font 0.
  const int32_t font = styles.StyleXFs.Count() > 0 ? styles.StyleXFs.GetItem(0)->FontIndex : 0;
  return styles.Fonts.GetWbFont(font);
}

}  // namespace workbook

namespace workbook {

TExcelColor TXlsFile::GetSheetTabColor() const { return Active().GetTabColor(); }

bool TXlsFile::GetForceFullCalculation() const {
  Active();
  return CheckOpen().Globals->ForceFullCalculation;
}
void TXlsFile::SetForceFullCalculation(bool value) {
  Active();
  CheckOpen().Globals->ForceFullCalculation = value;
}
bool TXlsFile::GetFullCalcOnLoad() const {
  Active();
  return CheckOpen().Globals->FullCalcOnLoad;
}
bool TXlsFile::GetCompressPictures() const {
  Active();
  return CheckOpen().Globals->CompressPictures;
}
void TXlsFile::SetCompressPictures(bool value) {
  Active();
  CheckOpen().Globals->CompressPictures = value;
}
void TXlsFile::SetCheckCompatibility(bool value) {
  Active();
  CheckOpen().Globals->SetCheckCompatibility(value);
}
int32_t TXlsFile::GetCustomXmlPartCount() const {
  Active();
  return CheckOpen().Globals->CustomXmlParts.Count();
}

}  // namespace workbook

namespace workbook {

int32_t TXlsFile::GetTableStyleCount() const {
  Active();
  return Styles().TableStyles.Count();
}

// Counts the books the references know and takes off the entry that stands for this workbook
// itself. LocalSupBook is negative when there is no such entry: three books with the local one at
// 0 give 2, and three without a local one give 3.
int32_t TXlsFile::GetLinkedFileCount() const {
  Active();
  const TReferences& refs = CheckOpen().Globals->References;
  return refs.SupBookCount() - (refs.LocalSupBook() >= 0 ? 1 : 0);
}

TFunctionCache& TXlsFile::GetFunctionCache() const { return CheckOpen().GetFunctionCache(); }

// The mode is kept in the file object, so it can be set before a workbook is open; an open
// workbook gets it at once as a plain R1C1 or not flag.
void TXlsFile::SetFormulaReferenceMode(TReferenceStyle mode) {
  formulaReferenceMode_ = mode;
  if (workbook_ != nullptr) workbook_->FormulaTextsR1C1 = mode == TReferenceStyle::R1C1;
}

// Kept in the file object as well as in the open workbook's globals, so the two must change
// together.
void TXlsFile::SetStoreEmptyStrings(bool value) {
  storeEmptyStrings_ = value;
  if (workbook_ != nullptr) workbook_->Globals->StoreEmptyStrings = value;
}

// Does more than set the field. It drops the conditional format results of all sheets, both when a
// recalculation becomes pending and when it is done, and in mode 3 it starts the recalculation.
// The recalculating_ test keeps a running recalculation from starting another one. Code that
// assigns recalcPending_ directly, as the sheet insert and delete methods do, gets none of these
// effects.
void TXlsFile::SetRecalcPending(bool value) {
  recalcPending_ = value;
  if (workbook_ == nullptr) return;
  for (auto& sheet : workbook_->Sheets) sheet->ConditionalFormatEvaluator.Invalidate();
  // Recalculation mode 3 recalculates at once whenever a recalculation becomes pending.
  if (value && recalcMode_ == 3 && workbook_->SheetCount() > 0 && !recalculating_) Recalc(true);
}

}  // namespace workbook
