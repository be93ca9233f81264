// The shape lines: every top-level drawing object of a sheet in drawing order, for both file kinds, with
// what its DrawingML (xlsx) or escher records and text object (xls) say of it: kind, name, the picture's
// crop, the fill, the click hyperlink, the text link and the text's runs with their flags.
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "platform/rtl/unicode.h"
#include "tests/tools/dump/registry.h"
#include "workbook/biff8/drawing/escher_fill_convert.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_shape_options.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/drawingml/drawing_gradient_fill.h"
#include "workbook/formulas/biff8_formula.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/model/biff8_sheet_drawing.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/styles/drawing_fills.h"

namespace tessdump {

namespace {

using workbook::IDrawingShape;

std::string Hex(const workbook::TUIColor& c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.R(), c.G(), c.B());
  return text;
}

// A number as its shortest text (sizes in points).
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

std::string PatternName(int32_t pattern) {
  static const char* const kNames[] = {
      "pct5",       "pct10",     "pct20",     "pct25",     "pct30",    "pct40",    "pct50",    "pct60",
      "pct70",      "pct75",     "pct80",     "pct90",     "horz",     "vert",     "ltHorz",   "ltVert",
      "dkHorz",     "dkVert",    "narHorz",   "narVert",   "dashHorz", "dashVert", "cross",    "dnDiag",
      "upDiag",     "ltDnDiag",  "ltUpDiag",  "dkDnDiag",  "dkUpDiag", "wdDnDiag", "wdUpDiag", "dashDnDiag",
      "dashUpDiag", "diagCross", "smCheck",   "lgCheck",   "smGrid",   "lgGrid",   "dotGrid",  "smConfetti",
      "lgConfetti", "horzBrick", "diagBrick", "solidDmnd", "openDmnd", "dotDmnd",  "plaid",    "sphere",
      "weave",      "divot",     "shingle",   "wave",      "trellis",  "zigZag"};
  return pattern >= 0 && pattern < static_cast<int32_t>(std::size(kNames)) ? kNames[pattern]
                                                                           : std::to_string(pattern);
}

std::string FillText(const workbook::IShapeFill& shapeFill, const workbook::ITheme* theme,
                     const workbook::IWorkbookColors* colors) {
  if (!shapeFill || !shapeFill->GetFilled()) return "none";
  const workbook::IFillStyle fill = shapeFill->GetFill(theme);
  if (!fill) return "none";
  using workbook::TFillStyleType;
  switch (fill->Kind()) {
    case TFillStyleType::NoFill:
      return "none";
    case TFillStyleType::SolidFill:
      return "solid:" + Hex(static_cast<const workbook::TSolidFill&>(*fill).GetColor().ToUIColor(colors));
    case TFillStyleType::GradientFill:
      return "gradient:" +
             std::to_string(static_cast<const workbook::TGradientFill&>(*fill).GetStops().size());
    case TFillStyleType::PatternFill:
      return "pattern:" + PatternName(static_cast<const workbook::TPatternFill&>(*fill).GetPattern());
    case TFillStyleType::BlipFill:
      return "picture";
    default:
      return "other";
  }
}

std::string Flags(bool bold, bool italic, std::optional<double> points, const std::string& color) {
  std::string flags;
  const auto add = [&](const std::string& f) {
    if (!flags.empty()) flags += ",";
    flags += f;
  };
  if (bold) add("b");
  if (italic) add("i");
  if (points) add("sz=" + Number(*points));
  if (!color.empty()) add(color);
  return flags;
}

// The runs of DrawingML text: its text runs and fields in order, each with the flags its own run
// properties give.
std::string DrawingRuns(const workbook::TDrawingRichString& text, const workbook::IWorkbookColors* colors) {
  std::string runs;
  bool any = false;
  for (int32_t p = 0; p < text.ParagraphCount(); ++p) {
    for (const workbook::TDrawingTextRun& run : text.GetParagraph(p).GetRuns()) {
      if (run.IsLineBreak()) continue;
      const workbook::TDrawingTextAttributes& a = run.Properties.Attributes;
      std::string color;
      if (const auto* solid = dynamic_cast<const workbook::TSolidFill*>(run.Properties.Fill.get())) {
        try {
          color = Hex(solid->GetColor().ToUIColor(colors));
        } catch (const std::exception&) {
          color = "#??????";
        }
      }
      std::optional<double> points;
      if (a.Size) points = *a.Size / 100.0;
      if (any) runs += "|";
      any = true;
      runs += rtl::Utf16ToUtf8(run.Text) + "{" +
              Flags(a.Bold.value_or(false), a.Italic.value_or(false), points, color) + "}";
    }
  }
  return any ? runs : "-";
}

// The runs of a cell rich string: the text between font runs, each with the flags its font gives.
std::string RichRuns(const workbook::TRichString& text, const workbook::IWorkbookColors* colors) {
  const std::u16string all = text.Text();
  if (all.empty()) return "-";
  std::string runs;
  const int32_t count = text.RunCount();
  const auto segment = [&](int32_t from, int32_t to, const workbook::TWbFont* font) {
    if (from >= to) return;
    if (!runs.empty()) runs += "|";
    std::string flags;
    if (font) {
      std::string color;
      if (!font->Color.IsAutomatic()) color = Hex(font->Color.ToColor(colors));
      flags = Flags((font->Style & workbook::TWbFontStyle::Bold) != 0,
                    (font->Style & workbook::TWbFontStyle::Italic) != 0, font->Size20 / 20.0, color);
    }
    runs += rtl::Utf16ToUtf8(all.substr(static_cast<size_t>(from), static_cast<size_t>(to - from))) + "{" +
            flags + "}";
  };
  const int32_t length = static_cast<int32_t>(all.size());
  segment(0, count > 0 ? std::min(text.GetRun(0).FirstChar, length) : length, nullptr);
  for (int32_t i = 0; i < count; ++i) {
    const workbook::TRTFRun run = text.GetRun(i);
    const int32_t from = std::min(run.FirstChar, length);
    const int32_t to = i + 1 < count ? std::min(text.GetRun(i + 1).FirstChar, length) : length;
    segment(from, to, &run.Font);
  }
  return runs.empty() ? "-" : runs;
}

workbook::TEscherSpContainerRecord* OwnShapeOf(workbook::TEscherContainerRecord* c) {
  if (auto* sp = dynamic_cast<workbook::TEscherSpContainerRecord*>(c)) return sp;
  if (c && c->ContainedRecords.GetCount() > 0)
    return dynamic_cast<workbook::TEscherSpContainerRecord*>(c->ContainedRecords.GetItem(0));
  return nullptr;
}

std::string XlsKind(int32_t objType) {
  switch (objType) {
    case 0:
      return "group";
    case 5:
      return "chart";
    case 6:
      return "textbox";
    case 8:
      return "picture";
    case 25:
      return "comment";
    case 7:
    case 11:
    case 12:
    case 14:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
      return "control";
    default:
      return "shape";
  }
}

std::string Crop16(const workbook::TCropArea& c) {
  const auto v = [](int32_t x) { return std::to_string(std::lround(x * 100000.0 / 65536.0)); };
  return v(c.CropFromLeft) + "," + v(c.CropFromTop) + "," + v(c.CropFromRight) + "," + v(c.CropFromBottom);
}

void XlsxLine(workbook::TXlsFile& xls, IDrawingShape& shape, int32_t n, int32_t index, std::ostream& out) {
  const workbook::IObjectProperties p = shape.ObjectProperties();
  if (!p) return;
  const workbook::IWorkbookColors* colors = &workbook::TXlsFileInternals::Workbook(xls).Globals->Styles;
  const workbook::ITheme* theme =
      workbook::TXlsFileInternals::Workbook(xls).Globals->Styles.GetTheme().Theme.get();
  std::string kind = shape.DrawingKind() == u"pic"       ? "picture"
                     : shape.DrawingKind() == u"textbox" ? "textbox"
                     : shape.DrawingKind() == u"grpSp"   ? "group"
                                                         : "shape";
  if (p->Extension && p->Extension->Kind == workbook::TExtensionType::Chart) kind = "chart";
  std::string crop = "0,0,0,0";
  if (const workbook::IBlipFill& picture = p->GetPictureFill(); picture && picture->GetSourceRect()) {
    const workbook::TDrawingRelativeRect& r = *picture->GetSourceRect();
    const auto v = [](double x) { return std::to_string(std::lround(x * 100000.0)); };
    crop = v(r.Left) + "," + v(r.Top) + "," + v(r.Right) + "," + v(r.Bottom);
  }
  std::string fill;
  try {
    fill = FillText(p->Fill, theme, colors);
  } catch (const std::exception&) {
    fill = "other";
  }
  out << "shape\t" << n << "\t" << index << "\t" << kind << "\t" << Field(p->ShapeName) << "\t" << crop
      << "\t" << fill << "\t" << (p->HyperlinkClick.IsEmpty() ? "-" : Field(p->HyperlinkClick.Target)) << "\t"
      << (p->LinkedRangeText.empty() ? "-" : Field(p->LinkedRangeText)) << "\t"
      << Field(rtl::Utf8ToUtf16(DrawingRuns(p->TextBody.Text, colors))) << "\n";
}

// The formula the text object links the text to, without "=".
std::u16string TextLinkText(workbook::TXlsFile& xls, workbook::TBiff8SheetDrawing& drawing,
                            workbook::TEscherClientDataRecord* data) {
  const workbook::TObjFormula* link = data ? drawing.GetTextLinkFormula(data) : nullptr;
  if (!link) return {};
  workbook::TBiff8FormulaInput input;
  input.Data = link->Tokens().data();
  input.DataSize = link->Tokens().size();
  input.Length = link->Tokens().size();
  input.ObjFormulaMode = true;
  std::unique_ptr<workbook::TParsedTokenList> tokens =
      workbook::ParseBiff8Formula(workbook::TXlsFileInternals::Workbook(xls), input);
  if (!tokens) return {};
  workbook::TFormulaTextOptions options;
  options.NoEquals = true;
  return workbook::TFormulaConvertInternalToText::TokensToText(
      *tokens, 0, 0, &workbook::TXlsFileInternals::Workbook(xls), nullptr, options);
}

void XlsLine(workbook::TXlsFile& xls, IDrawingShape& shape, int32_t n, int32_t index, std::ostream& out) {
  workbook::TEscherSpContainerRecord* sp = OwnShapeOf(shape.EscherContainer());
  workbook::TEscherOPTRecord* opt = sp ? sp->Opt : nullptr;
  const workbook::IWorkbookColors* colors = &workbook::TXlsFileInternals::Workbook(xls).Globals->Styles;
  const int32_t type = xls.GetObjectType(index);
  const std::string crop = opt ? Crop16(opt->GetCrop()) : "0,0,0,0";
  std::string fill = "none";
  std::string link = "-";
  if (opt) {
    try {
      fill = FillText(workbook::GetEscherFill(*opt, colors, true, false), nullptr, colors);
    } catch (const std::exception&) {
      fill = "other";
    }
    try {
      const workbook::IShapeOptionList options = workbook::GetShapeOptions(*opt);
      const workbook::TDrawingHyperlink h =
          options->GetHyperlink(nullptr, 898, workbook::TDrawingHyperlink::Empty());
      if (!h.IsEmpty()) link = Field(h.Target);
    } catch (const std::exception&) {
      link = "-";
    }
  }
  std::string textLink = "-";
  std::string runs = "-";
  if (auto* drawing = dynamic_cast<workbook::TBiff8SheetDrawing*>(
          workbook::TXlsFileInternals::GetSheet(xls, n).DrawingObjects.get())) {
    try {
      const std::u16string t = TextLinkText(xls, *drawing, sp ? sp->FindClientData() : nullptr);
      if (!t.empty()) textLink = Field(t);
    } catch (const std::exception&) {
      textLink = "-";
    }
  }
  try {
    runs = Field(rtl::Utf8ToUtf16(RichRuns(xls.GetObjectText(index), colors)));
  } catch (const std::exception&) {
    runs = "-";
  }
  out << "shape\t" << n << "\t" << index << "\t" << XlsKind(type) << "\t" << Field(shape.Name()) << "\t"
      << crop << "\t" << fill << "\t" << link << "\t" << textLink << "\t" << runs << "\n";
}

}  // namespace

void DumpShapeLines(workbook::TXlsFile& xls, int32_t n, std::ostream& out) {
  const int32_t active = xls.GetActiveSheet();
  xls.SetActiveSheet(n);
  workbook::ISheetDrawing* drawing = workbook::TXlsFileInternals::GetSheet(xls, n).DrawingObjects.get();
  const bool xlsx = std::string(xls.FormatName()) == "xlsx";
  for (int32_t i = 0; drawing && i < drawing->ObjectCount(); ++i) {
    IDrawingShape* shape = drawing->Object(i);
    if (!shape) continue;
    try {
      if (xlsx)
        XlsxLine(xls, *shape, n, i + 1, out);
      else
        XlsLine(xls, *shape, n, i + 1, out);
    } catch (const std::exception&) {
      // An object that cannot be read is left out.
    }
  }
  xls.SetActiveSheet(active);
}

}  // namespace tessdump
