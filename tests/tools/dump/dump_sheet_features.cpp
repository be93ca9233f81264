// The page setup and control lines of a workbook sheet (the workbook printer calls them).
#include <cstdio>
#include <ostream>
#include <string>

#include "platform/rtl/unicode.h"
#include "tests/tools/dump/registry.h"
#include "workbook/model/sheet.h"

namespace tessdump {

namespace {

// Margins to ten significant digits: writers store them with 15 to 17, so the same page read from
// two formats prints alike.
std::string Num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

const char* ObjectTypeName(int32_t type) {
  switch (type) {
    case 7:
      return "Button";
    case 11:
      return "CheckBox";
    case 12:
      return "Radio";
    case 14:
      return "Label";
    case 16:
      return "Spin";
    case 17:
      return "Scroll";
    case 18:
      return "List";
    case 19:
      return "GBox";
    case 20:
      return "Drop";
    default:
      return "control";
  }
}

}  // namespace

// The page lines after the orientation: the SETUP values while the sheet has printer settings, the
// margins once set, the print flags when one is on, the header and footer texts, the printer settings'
// size and the background picture.
void DumpPageSetupLines(const workbook::TSheet& sheet, int32_t n, std::ostream& out) {
  const workbook::TPageSetup& page = sheet.PageSetup;
  const workbook::TSetupRecord& s = page.Setup;
  const std::string head = "page\t" + std::to_string(n) + "\t";
  if (s.HasPrinterSettings()) {
    char options[8];
    std::snprintf(options, sizeof options, "%04X", s.Options());
    out << head << "setup\t" << s.GetPaperSize() << "\t" << s.GetPrintScale() << "\t" << s.GetFitWidth()
        << "x" << s.GetFitHeight() << "\t" << static_cast<int16_t>(s.Word(4)) << "\t" << options << "\t"
        << s.GetXResolution() << "x" << s.GetYResolution() << "\t" << s.GetCopies() << "\n";
  }
  if (page.LeftMargin >= 0 || page.RightMargin >= 0 || page.TopMargin >= 0 || page.BottomMargin >= 0)
    out << head << "margins\t" << Num(page.LeftMargin) << "\t" << Num(page.RightMargin) << "\t"
        << Num(page.TopMargin) << "\t" << Num(page.BottomMargin) << "\t" << Num(s.GetHeaderMargin()) << "\t"
        << Num(s.GetFooterMargin()) << "\n";
  const workbook::TSheetGlobals& g = sheet.SheetGlobals;
  if (page.HCenter || page.VCenter || g.PrintHeaders || g.PrintGridLines)
    out << head << "print\t" << page.HCenter << "\t" << page.VCenter << "\t" << g.PrintHeaders << "\t"
        << g.PrintGridLines << "\n";
  const workbook::THeaderAndFooter& h = page.HeaderAndFooter;
  const std::pair<const char*, const std::u16string*> texts[] = {
      {"header", &h.DefaultHeader},  {"footer", &h.DefaultFooter},    {"evenheader", &h.EvenHeader},
      {"evenfooter", &h.EvenFooter}, {"firstheader", &h.FirstHeader}, {"firstfooter", &h.FirstFooter}};
  for (const auto& [kind, text] : texts)
    if (!text->empty()) out << head << kind << "\t" << Field(*text) << "\n";
  if (page.Pls) out << head << "pls\t" << page.GetPrinterDriverSettings().Data.size() << "\n";
  workbook::TXlsImgType backgroundType = workbook::TXlsImgType::Unknown;
  const std::vector<uint8_t> background =
      workbook::GetBackgroundImage(sheet.BackgroundPicture.get(), backgroundType);
  if (!background.empty())
    out << head << "background\t" << static_cast<int32_t>(backgroundType) << "\t" << Sha256Hex(background)
        << "\n";
}

// One object line per control or OLE object definition by shape id: the kind (a form control's type,
// "control" without form-control settings, "ole" and the ProgID), the linked cell, the check state
// (-1 none), and the name.
void DumpControlLines(const workbook::TSheet& sheet, int32_t n, std::ostream& out) {
  for (const auto& [id, d] : sheet.ControlDefinitions) {
    std::string kind = d.IsControl ? ObjectTypeName(d.FormControl ? d.FormControl->ObjectType : -1)
                                   : "ole:" + rtl::Utf16ToUtf8(d.ProgId);
    std::u16string linked = d.FormControl ? d.FormControl->LinkedCell : std::u16string();
    if (linked.empty() && d.Properties) linked = d.Properties->LinkedCell;
    const int32_t checked = d.FormControl ? d.FormControl->Checked : -1;
    out << "object\t" << n << "\t" << id << "\t" << kind << "\t" << Field(linked) << "\t" << checked << "\t"
        << Field(d.Name) << "\n";
  }
}

}  // namespace tessdump
