// The conversions between workbook colours and DrawingML colours, and the default DrawingML colour
// of a workbook's theme. They live with the drawing colours the cell model cannot see.
#include "workbook/cells/excel_color.h"
#include "workbook/drawingml/drawing_color.h"
#include "workbook/drawingml/theme.h"

namespace workbook {

TDrawingColor IWorkbookColors::GetThemeDrawingColor(TThemeColor theme) const {
  return TDrawingColor::FromUIColor(GetThemeColor(theme));
}

TExcelColor TExcelColor::FromDrawingColor(const TDrawingColor& color, const IWorkbookColors* workbook) {
  if (color.ColorType() == TDrawingColorType::Theme && color.Transforms().empty() &&
      IsValidThemeColor(color.Theme()))
    return FromTheme(color.Theme());
  return FromUIColor(color.ToUIColor(workbook));
}

TDrawingColor TExcelColor::ToDrawingColor(const IWorkbookColors* workbook) const {
  if (Tint == 0) {
    switch (Kind) {
      case TColorType::Automatic: {
        const int32_t system = AutomaticSystemColor(AutoKind);
        return system == 0 ? TDrawingColor::FromRgb(0, 0, 0) : TDrawingColor::FromSystemColor(system);
      }
      case TColorType::RGB:
        return TDrawingColor::FromRgb(uint32_t(RgbValue) & 0xFFFFFFu);
      case TColorType::Theme:
        return workbook ? workbook->GetThemeDrawingColor(ThemeIndexOrZero())
                        : ThemeSchemeColor(nullptr, ThemeIndexOrZero());
      case TColorType::Indexed:
        break;
    }
  }
  const TUIColor c = ToColor(workbook);
  return TDrawingColor::FromUIColor(c);
}

}  // namespace workbook
