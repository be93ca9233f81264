/*
 * Moves the sheet features already parsed from an xlsx sheet part into the sheet model.
 * ApplyXlsxSheetFeatures is the entry that covers them all: it runs page setup, then protection,
 * then hands over validations, hyperlinks and control definitions. Values are written straight
 * into the sheet's own members, so whatever a missing element leaves unsaid keeps what the sheet
 * held or what the page preparation gave it. Refusals by the model go through one trace helper and
 * do not end the load.
 */
#include "workbook/model/xlsx_load/xlsx_sheet_features_load.h"

#include <functional>

#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/sheet.h"

namespace workbook {

namespace {

// The error object is built only while a trace is active; otherwise the refusal passes silently.
void TraceSheetFeature(const std::u16string& message) {
  if (IsErrorTraceActive()) ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(0, message));
}

// One setting; a value the record refuses is left out with a trace entry and the next ones still apply.
void Setting(const std::function<void()>& set) {
  // Only the engine's own exception type is absorbed; anything else, such as a failed allocation,
  // still ends the load.
  try {
    set();
  } catch (const EVadiDazException& e) {
    TraceSheetFeature(u"A page setup value is left out: " + e.Message());
  }
}

}  // namespace

void ApplyXlsxPageSetup(TSheet& sheet, const TXlsxPageSetup& p) {
  // What an xlsx sheet has when its elements leave it unsaid: headers and footers aligned with the
  // margins, paper 1 at 600 by 600.
  sheet.PrepareXlsxPageSetup();
  TPageSetup& page = sheet.PageSetup;
  if (p.HasPageSetup) {
    TSetupRecord& s = page.Setup;
    Setting([&] { s.SetPaperSize(p.PaperSize); });
    Setting([&] { s.SetPrintScale(p.Scale); });
    s.SetWord(4, static_cast<uint16_t>(p.FirstPageNumber));
    Setting([&] { s.SetFitWidth(p.FitToWidth); });
    Setting([&] { s.SetFitHeight(p.FitToHeight); });
    s.SetOptions(p.Options);
    // Resolutions past the largest 32-bit value stand for none; the others must fit the record.
    constexpr int64_t kLargest = 2147483646;
    // The range check comes before the cast, so the narrowing cannot wrap: 600 is passed on, while
    // -1 or 4294967295 is skipped and the prepared resolution stays.
    if (p.HorizontalDpi >= 0 && p.HorizontalDpi <= kLargest)
      Setting([&] { s.SetXResolution(static_cast<int32_t>(p.HorizontalDpi)); });
    if (p.VerticalDpi >= 0 && p.VerticalDpi <= kLargest)
      Setting([&] { s.SetYResolution(static_cast<int32_t>(p.VerticalDpi)); });
    Setting([&] { s.SetCopies(p.Copies); });
    if (!p.PrinterSettings.empty()) page.Pls = TPlsRecord::CreateFromBlob(p.PrinterSettings);
    if (!p.UsePrinterDefaults) s.SetNoPrinterSettings();
  }
  if (p.HasMargins) {
    page.LeftMargin = p.LeftMargin;
    page.RightMargin = p.RightMargin;
    page.TopMargin = p.TopMargin;
    page.BottomMargin = p.BottomMargin;
    page.Setup.SetHeaderMargin(p.HeaderMargin);
    page.Setup.SetFooterMargin(p.FooterMargin);
  }
  if (p.HasPrintOptions) {
    page.HCenter = p.HorizontalCentered;
    page.VCenter = p.VerticalCentered;
    sheet.SheetGlobals.PrintHeaders = p.Headings;
    sheet.SheetGlobals.PrintGridLines = p.GridLines;
    sheet.SheetGlobals.GridSet = p.GridLinesSet;
  }
  // The element replaces the whole set, so an empty text here clears the one before it.
  if (p.HasHeaderFooter) {
    THeaderAndFooter& h = page.HeaderAndFooter;
    h.DefaultHeader = p.OddHeader;
    h.DefaultFooter = p.OddFooter;
    h.EvenHeader = p.EvenHeader;
    h.EvenFooter = p.EvenFooter;
    h.FirstHeader = p.FirstHeader;
    h.FirstFooter = p.FirstFooter;
    h.DiffEvenPages = p.DifferentOddEven;
    h.DiffFirstPage = p.DifferentFirst;
    h.ScaleWithDoc = p.ScaleWithDoc;
    h.AlignMargins = p.AlignWithMargins;
  }
  // A type of 9 leaves BackgroundPicture as it is; every other value is cast and builds a picture
  // from the bytes.
  if (p.BackgroundType != 9)
    sheet.BackgroundPicture =
        TBgPicRecord::CreateFromData(static_cast<TXlsImgType>(p.BackgroundType), p.BackgroundBytes);
}

void ApplyXlsxProtection(TSheet& sheet, const TXlsxSheetProtection& x) {
  TSheetProtection& p = sheet.Protection;
  if (x.HasProtection) {
    // The two password forms exclude each other: a nonzero Password wins and clears the hash
    // fields, else a hash sets Password to 0. With neither, the sheet's stored values stay.
    if (x.Password != 0) {
      p.Password = x.Password;
      p.AlgorithmName.clear();
      p.HashValue.clear();
      p.SaltValue.clear();
      p.SpinCount = 0;
    } else if (!x.HashValue.empty()) {
      p.Password = 0;
      p.AlgorithmName = x.AlgorithmName;
      p.HashValue = x.HashValue;
      p.SaltValue = x.SaltValue;
      p.SpinCount = x.SpinCount;
    }
    // An attribute that was not written comes back as nullopt rather than false, so FromXlsx can
    // tell the two apart.
    p.SetOptions(TSheetProtectionOptions::FromXlsx([&](std::u16string_view name) -> std::optional<bool> {
      const auto it = x.Attributes.find(std::u16string(name));
      if (it == x.Attributes.end()) return std::nullopt;
      return it->second;
    }));
  }
  // Protected ranges are read outside the HasProtection test, so they are kept on a sheet that is
  // not protected too.
  for (const TXlsxProtectedRange& r : x.ProtectedRanges) {
    TProtectedRange range;
    range.Name = r.Name;
    range.SetPassword(r.Password);
    range.SecurityDescriptor = r.SecurityDescriptor;
    // One try covers both the cells and the list's own checks; a refusal in either skips this
    // range and the loop goes on.
    try {
      range.SetRanges(r.Ranges);
      p.ProtectedRanges.Add(range);
    } catch (const EVadiDazException& e) {
      TraceSheetFeature(u"The protected range \"" + r.Name + u"\" is skipped: " + e.Message());
    }
  }
}

void ApplyXlsxSheetFeatures(TSheet& sheet, const TXlsxSheetFeatures& f) {
  ApplyXlsxPageSetup(sheet, f.Page);
  ApplyXlsxProtection(sheet, f.Protection);
  sheet.DataValidations.KeepXlsxValidations(f.Validations);
  for (const TXlsxHyperlink& h : f.Hyperlinks) {
    THyperLink link;
    link.LinkType = XlsxHyperlinkType(h.Kind, h.Target);
    link.Text = h.Target;
    link.HyperlinkBase = h.Base;
    link.Location = h.Location;
    link.Hint = h.Tooltip;
    link.Description = h.Display;
    sheet.HLinks.Add(h.Range, link);
  }
  // Set even when there were no hyperlinks to add.
  sheet.HLinks.Loaded = true;
  // Assigned by id, so a definition already held under the same id is replaced.
  for (const auto& [id, definition] : f.Controls) sheet.ControlDefinitions[id] = definition;
}

}  // namespace workbook
