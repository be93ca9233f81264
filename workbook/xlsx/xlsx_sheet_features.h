// What a worksheet part holds beyond its cells and layout, read into plain values that the workbook
// model applies to its sheet: page setup with printer settings, margins, print options, header and
// footer and the background picture; data validations of both forms; hyperlinks; sheet protection
// and allow-edit ranges; form controls and OLE objects with their properties. Linked files, link
// targets and embedded objects are stored as read: nothing here opens, follows or runs them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/cells/cell_range.h"
#include "workbook/drawingml/client_anchor.h"
#include "workbook/drawingml/hyperlink.h"

namespace workbook {

class TOpenXmlReader;
class TPartsAndRelationships;
class TTagSwitch;

// pageSetup, pageMargins, printOptions, headerFooter and picture of a sheet part.
struct TXlsxPageSetup {
  bool HasPageSetup = false;
  // The values in the order the SETUP setters take them; the 64-bit ones are checked when applied.
  int32_t PaperSize = 1;
  int32_t Scale = 100;
  int16_t FirstPageNumber = 1;  // the low 16 bits of the attribute, signed
  int32_t FitToWidth = 1;
  int32_t FitToHeight = 1;
  uint16_t Options = 0;  // the SETUP option word
  int64_t HorizontalDpi = 600;
  int64_t VerticalDpi = 600;
  int32_t Copies = 1;
  bool UsePrinterDefaults = true;
  // The printer-settings part behind 2 zero bytes; empty without a part.
  std::vector<uint8_t> PrinterSettings;

  bool HasMargins = false;
  double LeftMargin = 0, RightMargin = 0, TopMargin = 0, BottomMargin = 0;
  double HeaderMargin = 0, FooterMargin = 0;

  bool HasPrintOptions = false;
  bool HorizontalCentered = false;
  bool VerticalCentered = false;
  bool Headings = false;
  bool GridLines = false;
  bool GridLinesSet = true;

  bool HasHeaderFooter = false;
  bool DifferentOddEven = false;
  bool DifferentFirst = false;
  bool ScaleWithDoc = true;
  bool AlignWithMargins = true;
  std::u16string OddHeader, OddFooter, EvenHeader, EvenFooter, FirstHeader, FirstFooter;

  // The background picture: 9 when the sheet has none.
  int32_t BackgroundType = 9;
  std::vector<uint8_t> BackgroundBytes;
};

// The image kind of a picture's bytes (0 EMF, 1 WMF, 2 JPEG, 3 PNG, 4 BMP, 5 PICT, 6 TIFF, 7 GIF,
// 8 SVG), else that of its content type, else 9.
int32_t XlsxImageType(const std::vector<uint8_t>& bytes, std::u16string_view contentType);

// One dataValidation with the numbers of the BIFF8 DV record.
struct TXlsxDataValidation {
  int32_t Type = 0;
  int32_t ErrorStyle = 0;
  int32_t ImeMode = 0;
  int32_t Operator = 0;
  bool AllowBlank = false;
  bool ShowDropDown = false;  // true: no in-cell drop-down
  bool ShowInputMessage = false;
  bool ShowErrorMessage = false;
  std::u16string ErrorTitle, Error, PromptTitle, Prompt;
  // With "=" in front; an explicit list has its items separated by U+0000.
  std::u16string Formula1, Formula2;
  bool ExplicitList = false;
  std::vector<TXlsCellRange> Ranges;  // 0-based
  // The cell the formulas are relative to (-1 without ranges).
  int32_t AnchorRow = -1;
  int32_t AnchorCol = -1;
  bool X14 = false;
};

struct TXlsxDataValidations {
  // The list settings of the last dataValidations element that was not self-closing.
  bool HasSettings = false;
  bool DisablePrompts = false;
  int64_t XWindow = 0;
  int64_t YWindow = 0;
  std::vector<TXlsxDataValidation> Items;
};

// One hyperlink: kind 0 an address with a scheme, 1 another file, 2 a local file given as "file:///",
// 3 a place inside the workbook.
struct TXlsxHyperlink {
  TXlsCellRange Range = TXlsCellRange::CreateNull();  // 0-based
  int32_t Kind = 3;
  std::u16string Target;  // as written, without "file:///" for kind 2
  std::u16string Base;
  std::u16string Location;
  std::u16string Tooltip;
  std::u16string Display;
};

struct TXlsxProtectedRange {
  std::vector<TXlsCellRange> Ranges;  // 0-based
  std::u16string Name;
  std::u16string Password;
  std::u16string SecurityDescriptor;
};

struct TXlsxSheetProtection {
  bool HasProtection = false;
  int32_t Password = 0;  // 16-bit verifier, 0 for none
  std::u16string AlgorithmName, HashValue, SaltValue;
  int32_t SpinCount = 0;
  // The option attributes the element states (absent ones take their defaults when applied).
  std::map<std::u16string, bool> Attributes;
  std::vector<TXlsxProtectedRange> ProtectedRanges;
};

// The settings of a form control's control-properties part (formControlPr).
struct TXlsxFormControlProperties {
  int32_t ObjectType = -1;  // BIFF8 OBJ object type
  int32_t Checked = -1;
  int32_t DropLines = -1;
  int32_t ScrollBarWidth = -1;
  std::u16string LinkedCell;
  std::u16string ListFillRange;
  bool Horizontal = false;
  int32_t Increment = 1;
  bool LockText = false;
  int32_t Max = 0;
  int32_t Min = 0;
  std::vector<bool> Selected;
  bool ThreeD = true;
  int32_t Page = -1;
  int32_t Selection = -1;
  int32_t SelectionType = 0;
  int32_t Value = -1;
};

// The anchor of a control's properties: 0-based cells with offsets in EMU.
struct TXlsxControlAnchor {
  bool HasAnchor = false;
  bool MoveWithCells = false;
  bool SizeWithCells = false;
  int32_t FromCol = 0, FromRow = 0, ToCol = 0, ToRow = 0;
  int64_t FromColOffset = 0, FromRowOffset = 0, ToColOffset = 0, ToRowOffset = 0;
  bool HasFrom = false, HasTo = false;
};

// controlPr of a control or objectPr of an OLE object.
struct TXlsxControlProperties {
  bool Locked = true;
  bool DefaultSize = true;
  bool Print = true;
  bool Disabled = false;
  bool RecalcAlways = false;
  bool UiObject = false;
  bool AutoFill = true;
  bool AutoLine = true;
  bool AutoPict = true;
  bool Dde = false;
  std::u16string Macro, AltText, LinkedCell, ListFillRange, ClipboardFormat;
  // The picture of the object (its part's bytes, content type and name).
  std::vector<uint8_t> PictureBytes;
  std::u16string PictureContentType;
  std::u16string PictureName;
  TXlsxControlAnchor Anchor;
};

// One control or oleObject, kept under its shape id until the sheet's shapes take it.
struct TXlsxControlDefinition {
  bool IsControl = false;
  int32_t ShapeId = -1;
  std::u16string Name;
  std::u16string ProgId;
  std::u16string Link;  // the linked file, stored and never opened
  std::u16string UpdateMode;
  bool AutoLoad = false;
  bool ShowAsIcon = false;
  // The related part (an ActiveX or embedded object) with the parts it relates to, for saving.
  std::shared_ptr<TPartsAndRelationships> PartTree;
  std::shared_ptr<TXlsxControlProperties> Properties;
  std::shared_ptr<TXlsxFormControlProperties> FormControl;
  // The anchor of the DrawingML shape that stands for the control (its compatibility extension names
  // the control's shape id), rows and columns 0-based; no value without such a shape.
  TClientAnchor DrawingAnchor = TClientAnchor::CreateNull();
};

struct TXlsxSheetFeatures {
  TXlsxPageSetup Page;
  TXlsxDataValidations Validations;
  std::vector<TXlsxHyperlink> Hyperlinks;
  TXlsxSheetProtection Protection;
  std::map<int32_t, TXlsxControlDefinition> Controls;
  // The relationship ids of the slicers of the extension list: the 2009 slicer list and the list of
  // table slicers.
  std::vector<std::u16string> SlicerIds, TableSlicerIds;
  // The relationship ids of the timelines of the extension list, in document order.
  std::vector<std::u16string> TimelineIds;
  // Values that were out of range or parts that could not be read, each skipped.
  std::vector<std::u16string> Problems;
};

// What the sheet features take from the workbook being read.
struct TXlsxSheetReadSettings {
  // The workbook's hyperlink base (its extended document property), against which targets resolve.
  std::u16string HyperlinkBase;
  // A hyperlink without a relationship id is TXlsAdapterError::InvalidHyperlink instead of a link to
  // a place in the workbook.
  bool InvalidHyperlinkIsError = false;
  // The workbook's default font, for the sheets' default sizes: the maximum width of its digits in
  // pixels at the workbook's screen scaling, and its default row height in twips. Asked only by a
  // sheet whose format properties leave the size out; without them 7 pixels and 255 twips.
  std::function<double()> DefaultFontDigitWidth;
  std::function<int32_t()> DefaultFontRowHeight;
};

// Reads the element the reader stands on when it is one of the sheet features above (moving past it)
// and answers true; false (nothing read) for other elements.
bool ReadXlsxSheetFeature(TOpenXmlReader& reader, TXlsxSheetFeatures& features,
                          const TXlsxSheetReadSettings& settings);
// The same for the element's tag in a switch that knows the sheet features' elements (the tags of
// XlsxSheetFeatureTags).
bool ReadXlsxSheetFeature(TOpenXmlReader& reader, int32_t tag, TXlsxSheetFeatures& features,
                          const TXlsxSheetReadSettings& settings);
const TTagSwitch& XlsxSheetFeatureTags();

// Readers of the extensions of a sheet's extension list, each on its ext element (moving past it):
// the x14 data validations, a slicer list (the relationship ids of its slicers) and the timeline
// references (the relationship ids of the timelines).
void ReadXlsxX14ValidationsExtension(TOpenXmlReader& reader, TXlsxSheetFeatures& features);
void ReadXlsxSlicerListExtension(TOpenXmlReader& reader, std::vector<std::u16string>& ids);
void ReadXlsxTimelineRefsExtension(TOpenXmlReader& reader, std::vector<std::u16string>& ids);

// The same for an element given as its XML text (no relationships: related parts read as missing).
void ReadXlsxSheetFeatureXml(const std::u16string& xml, TXlsxSheetFeatures& features);

// The link type of a hyperlink's kind (0 an address with a scheme, 1 another file, 2 a "file:///"
// file, 3 a place in the workbook) and target: a file on a share (two backslashes first) is a UNC link.
THyperLinkType XlsxHyperlinkType(int32_t kind, std::u16string_view target);

// The parts of reading that tests reach one by one.
std::vector<bool> ParseXlsxMultiSelection(std::u16string_view text);
// The object type of a form control's objectType word (7 a button, 11 a check box and so on), -1 for
// a word of no form control.
int32_t XlsxFormControlType(std::u16string_view text);
// The anchor cell of a validation over the ranges (-1, -1 without ranges).
void XlsxValidationAnchor(const std::vector<TXlsCellRange>& ranges, int32_t& row, int32_t& col);

}  // namespace workbook
