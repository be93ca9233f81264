#include "workbook/drawingml/xlsx_drawing_object.h"

namespace workbook {

std::u16string XlsxDrawingObjectKindName(TXlsxDrawingObjectKind kind) {
  switch (kind) {
    case TXlsxDrawingObjectKind::Shape:
      return u"sp";
    case TXlsxDrawingObjectKind::Picture:
      return u"pic";
    case TXlsxDrawingObjectKind::Connector:
      return u"cxnSp";
    case TXlsxDrawingObjectKind::GraphicFrame:
      return u"graphicFrame";
    case TXlsxDrawingObjectKind::Group:
      return u"grpSp";
    default:
      return u"";
  }
}

}  // namespace workbook
