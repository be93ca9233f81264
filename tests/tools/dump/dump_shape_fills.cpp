// The shapefill lines of an .xls sheet's drawing (asked for by name only, not by "all"): for every
// top-level shape that is neither a picture, a chart nor a comment box, the fill its property table
// gives as a DrawingML fill: "#rrggbb" and the opacity in percent for a solid fill, the fill's kind
// otherwise.
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "tests/tools/dump/registry.h"
#include "workbook/biff8/drawing/escher_fill_convert.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

namespace tessdump {

namespace {

std::string FillText(const workbook::IShapeFill& fill, const workbook::IWorkbookColors* colors) {
  if (!fill || !fill->GetFilled() || !fill->GetFillStyle()) return "none\t";
  const auto* solid = dynamic_cast<const workbook::TSolidFill*>(fill->GetFillStyle().get());
  if (!solid) return "other\t";
  const workbook::TUIColor c = solid->GetColor().ToUIColor(colors);
  char text[32];
  std::snprintf(text, sizeof text, "#%02x%02x%02x\t%d%%", c.R(), c.G(), c.B(),
                static_cast<int>(std::lround(c.A() * 100.0 / 255.0)));
  return text;
}

}  // namespace

void DumpShapeFills(workbook::TXlsFile& xls, int32_t n, std::ostream& out) {
  const int32_t active = xls.GetActiveSheet();
  xls.SetActiveSheet(n);
  workbook::ISheetDrawing* drawing = workbook::TXlsFileInternals::GetSheet(xls, n).DrawingObjects.get();
  for (int32_t i = 1; drawing && i <= xls.GetObjectCount() && i <= drawing->ObjectCount(); ++i) {
    try {
      const int32_t type = xls.GetObjectType(i);
      if (type < 0 || type == 5 || type == 8 || type == 25 || xls.ImageIndexOfObject(i) > 0) continue;
      const auto* sp = dynamic_cast<const workbook::TEscherSpContainerRecord*>(
          drawing->Object(i - 1) ? drawing->Object(i - 1)->EscherContainer() : nullptr);
      if (!sp || !sp->Opt) continue;
      const workbook::IWorkbookColors* colors = &workbook::TXlsFileInternals::Workbook(xls).Globals->Styles;
      out << "shapefill\t" << n << "\t" << i << "\t"
          << FillText(workbook::GetEscherFill(*sp->Opt, colors, true, true), colors) << "\n";
    } catch (const std::exception&) {
      // A shape whose fill cannot be read is left out.
    }
  }
  xls.SetActiveSheet(active);
}

}  // namespace tessdump
