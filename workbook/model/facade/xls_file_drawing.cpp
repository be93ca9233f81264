// The rest of the drawing interface of the active sheet: pictures with an SVG form, the sheet's
// background picture, shape properties of objects and their children, texts given as DrawingML,
// shape options set one by one, objects rebuilt or added from shape properties, text-link formulas,
// the drawing order, header and footer pictures taken from another workbook, and the rendering
// hand-overs, which end in an error since the program has no renderer.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/convert.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_rules.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/drawing/object_queries.h"
#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/charts/xlsx_chart_space.h"
#include "workbook/drawingml/drawing_rich_convert.h"
#include "workbook/drawingml/shape_geometry_reader.h"
#include "workbook/formulas/biff8_formula.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/biff8_sheet_drawing.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/font_list_fonts.h"
#include "workbook/model/object_formula_reader.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/xlsx_load/xlsx_comments_load.h"
#include "workbook/model/xlsx_load/xlsx_sheet_drawing.h"
#include "workbook/styles/font_record.h"

namespace workbook {

namespace {

[[noreturn]] void NoRenderer() { throw EVadiDazException(u"The render engine has not been initialized."); }

// The shape container that holds a shape's own records (a group's is its first child).
TEscherSpContainerRecord* OwnShapeOf(TEscherContainerRecord* c) {
  if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(c)) return sp;
  if (c && c->ContainedRecords.GetCount() > 0)
    return dynamic_cast<TEscherSpContainerRecord*>(c->ContainedRecords.GetItem(0));
  return nullptr;
}

TEscherOPTRecord* OptOf(IDrawingShape& shape) {
  TEscherSpContainerRecord* sp = OwnShapeOf(shape.EscherContainer());
  if (!sp || !sp->Opt) RaiseEscherNotSupported();
  return sp->Opt;
}

// The properties and their children, rows and columns of every anchor one up.
void RaiseAnchors(TShapeProperties& p, int32_t depth) {
  if (p.Anchor.HasValue()) p.Anchor = p.Anchor.IncCellRefs();
  if (depth >= MaxEscherDepth) return;
  for (int32_t i = 1; i <= p.GetChildCount(); ++i)
    if (const IShapeProperties& child = p.GetChild(i)) RaiseAnchors(*child, depth + 1);
}

// The shape whose id it is, among every object and member; nil when none has it.
IDrawingShape* FindShapeById(IDrawingShape* shape, int64_t id, int32_t depth) {
  if (!shape) return nullptr;
  if (shape->ShapeId() == id) return shape;
  if (depth >= MaxEscherDepth) return nullptr;
  for (int32_t i = 0; i < shape->MemberCount(); ++i)
    if (IDrawingShape* found = FindShapeById(shape->Member(i), id, depth + 1)) return found;
  return nullptr;
}

// The text of an object formula, without "=" (empty when it cannot be read).
std::u16string ObjectFormulaText(TWorkbook& book, const std::vector<uint8_t>& tokens) {
  if (tokens.empty()) return {};
  TBiff8FormulaInput input;
  input.Data = tokens.data();
  input.DataSize = tokens.size();
  input.Length = tokens.size();
  input.ObjFormulaMode = true;
  try {
    std::unique_ptr<TParsedTokenList> parsed = ParseBiff8Formula(book, input);
    if (!parsed) return {};
    TFormulaTextOptions options;
    options.NoEquals = true;
    options.MaxStringLength = 255;
    return TFormulaConvertInternalToText::TokensToText(*parsed, 0, 0, &book, nullptr, options);
  } catch (const std::exception&) {
    return {};
  }
}

// The text object of a shape's text box; nil without one.
TTXO* TextObjectOf(TEscherSpContainerRecord& sp) {
  for (int32_t i = 0; i < sp.ContainedRecords.GetCount(); ++i)
    if (auto* box = dynamic_cast<TEscherClientTextBoxRecord*>(sp.ContainedRecords.GetItem(i)))
      return box->Txo();
  return nullptr;
}

TMsObj* ObjOfShape(TEscherSpContainerRecord& sp) {
  TEscherClientDataRecord* cd = sp.FindClientData();
  return cd ? dynamic_cast<TMsObj*>(cd->ClientData.get()) : nullptr;
}

// Object properties made from shape properties (anchor made 0-based): the name, the text settings,
// the shape options with the shape's fill, line and effects, the hyperlink and the text.
IObjectProperties ObjectPropertiesFromShape(const TShapeProperties& shape) {
  IObjectProperties p = TObjectProperties::NewAsInterface();
  p->Anchor = shape.Anchor.HasValue() ? shape.Anchor.DecCellRefs() : TClientAnchor::CreateNull();
  p->ShapeName = shape.ShapeName;
  p->TextProperties = std::make_unique<TObjectTextProperties>(
      shape.GetTextLocked(), static_cast<int32_t>(shape.GetTextHAlign()),
      static_cast<int32_t>(shape.GetTextVAlign()), static_cast<TTextRotation>(shape.GetTextRotation()));
  p->ShapeProperties = shape.Clone();
  p->ShapeProperties->Anchor = p->Anchor;
  p->Fill = shape.ShapeFill;
  p->Line = shape.ShapeLine;
  if (shape.EffectStyle) p->Effects = shape.EffectStyle;
  p->TextBody.Text = shape.Text;
  p->VertOverflow = static_cast<TTextVertOverflow>(shape.TextVertOverflow);
  p->HorzOverflow = static_cast<TTextHorzOverflow>(shape.TextHorzOverflow);
  p->Hidden = !shape.Visible;
  return p;
}

// A geometry the properties give only as DrawingML text is read into them.
void ReadGeometryText(TShapeProperties& shape) {
  if (shape.ShapeGeom || shape.ShapeGeomXml.empty()) return;
  shape.ShapeGeom = ReadShapeGeomText(shape.ShapeGeomXml);
}

// Paths name a top-level object by its place among the sheet's objects, which need not be its place in
// the escher tree (an xlsx sheet's tree also holds its note boxes): the first step of the properties'
// paths, and of their members', becomes the object's number.
void NumberPathsByObject(TShapeProperties& p, const std::u16string& from, const std::u16string& to,
                         int32_t depth) {
  const std::u16string_view path(p.ObjectPath);
  if (path.substr(0, from.size()) == from && (path.size() == from.size() || path[from.size()] == u'\\'))
    p.ObjectPath = to + p.ObjectPath.substr(from.size());
  if (depth >= MaxEscherDepth) return;
  for (int32_t i = 1; i <= p.GetChildCount(); ++i)
    if (const IShapeProperties& child = p.GetChild(i)) NumberPathsByObject(*child, from, to, depth + 1);
}

void NumberPathsByObject(TShapeProperties& p, ISheetDrawing& drawing, TEscherContainerRecord* container) {
  TEscherContainerRecord* top = container;
  TEscherContainerRecord* patriarch = container->GetPatriarch();
  for (int32_t depth = 0; top->Parent && top->Parent != patriarch; top = top->Parent)
    if (++depth > MaxEscherDepth) return;
  if (!top->Parent) return;
  int32_t position = -1;
  for (int32_t i = 0; i < top->Parent->ContainedRecords.GetCount(); ++i)
    if (top->Parent->ContainedRecords.GetItem(i) == top) position = i;
  for (int32_t i = 0; i < drawing.ObjectCount(); ++i) {
    if (drawing.Object(i)->EscherContainer() != top) continue;
    if (i + 1 != position)
      NumberPathsByObject(p, u"\\" + rtl::IntToStr(position), u"\\" + rtl::IntToStr(i + 1), 0);
    return;
  }
}

bool TakesShapes(const TSheet& sheet) {
  return sheet.SheetType() == TSheetType::Worksheet || sheet.SheetType() == TSheetType::Chart;
}

}  // namespace

std::u16string TWorkbookObjectFormulas::FormulaText(const TObjFormula& formula) const {
  return ObjectFormulaText(book_, formula.Tokens());
}

void TXlsFile::TakeAddedObject(TSheet& sheet) {
  TEscherContainerRecord* patriarch = sheet.Drawing.Tree() && sheet.Drawing.Tree()->Cache()
                                          ? sheet.Drawing.Tree()->Cache()->Patriarch
                                          : nullptr;
  if (auto* xlsx = dynamic_cast<TXlsxSheetDrawing*>(sheet.DrawingObjects.get())) {
    // A sheet whose objects came from an xlsx drawing part: the new object joins them as the last one.
    if (!patriarch || patriarch->ContainedRecords.GetCount() < 2) return;
    const int32_t last = patriarch->ContainedRecords.GetCount() - 1;
    xlsx->AddEscherObject(static_cast<TEscherContainerRecord*>(patriarch->ContainedRecords.GetItem(last)),
                          &sheet.Drawing, &sheet.Globals->Styles.Fonts);
    return;
  }
  sheet.DrawingObjects = NewBiff8SheetDrawing(sheet);
  // The notes are shown through the sheet's drawing objects: they move to the new ones.
  sheet.Notes.FixUp(sheet.DrawingObjects.get(), nullptr);
}

namespace {

// The chart a chart sheet's drawing objects are drawn over: its xlsx chart; nil for any other sheet.
TXlsxChartSpace* ChartUnderShapes(const TSheet& sheet) {
  if (!sheet.IsChartSheet() || sheet.XlsxCharts.empty()) return nullptr;
  return sheet.XlsxCharts.front().get();
}

}  // namespace

void TXlsFile::AddUserShapeOfLastObject(TSheet& sheet) {
  TXlsxChartSpace* chart = ChartUnderShapes(sheet);
  if (!chart || !sheet.DrawingObjects || sheet.DrawingObjects->ObjectCount() == 0) return;
  const IDrawingShape* added = sheet.DrawingObjects->Object(sheet.DrawingObjects->ObjectCount() - 1);
  if (!added) return;
  if (!chart->UserShapes) chart->UserShapes = std::make_unique<TChartShapePropsList>();
  // Inside a chart the anchor's rows and columns count positions on the chart's 4000-unit scale.
  auto entry = std::make_unique<TChartShapeProps>();
  entry->Anchor = added->Anchor();
  entry->FromX = entry->Anchor.Col1 / 4000.0;
  entry->FromY = entry->Anchor.Row1 / 4000.0;
  entry->ToX = entry->Anchor.Col2 / 4000.0;
  entry->ToY = entry->Anchor.Row2 / 4000.0;
  entry->AbsoluteSize = 0;
  entry->ShapeRecord = added->EscherContainer();
  chart->UserShapes->push_back(std::move(entry));
}

void TXlsFile::RemoveUserShapeOf(TSheet& sheet, const IDrawingShape& shape) {
  TXlsxChartSpace* chart = ChartUnderShapes(sheet);
  if (!chart || !chart->UserShapes || !sheet.DrawingObjects) return;
  for (int32_t i = 0; i < sheet.DrawingObjects->ObjectCount(); ++i) {
    if (sheet.DrawingObjects->Object(i) != &shape) continue;
    if (static_cast<size_t>(i) < chart->UserShapes->size())
      chart->UserShapes->erase(chart->UserShapes->begin() + i);
    return;
  }
}

// ---- pictures

void TXlsFile::AddImageWithSvg(const std::vector<uint8_t>& bytes, const IImageProperties& properties,
                               const std::vector<uint8_t>& svg) {
  AddImage(bytes, 3, properties);
  const int32_t count = GetImageCount();
  if (count > 0) ImageShape(count, false, u"").SetPictureSvg(svg);
}

void TXlsFile::SetBackgroundImage(const std::vector<uint8_t>& bytes) {
  TSheet& sheet = Active();
  if (bytes.empty()) {
    sheet.BackgroundPicture.reset();
    return;
  }
  sheet.BackgroundPicture = TBgPicRecord::CreateFromData(GetImageType(TByteView(bytes)), bytes);
}

std::vector<uint8_t> TXlsFile::GetBackgroundImage(int32_t& imageType) const {
  TXlsImgType type = TXlsImgType::Unknown;
  std::vector<uint8_t> bytes = workbook::GetBackgroundImage(Active().BackgroundPicture.get(), type);
  imageType = static_cast<int32_t>(type);
  return bytes;
}

// ---- shape properties

IShapeProperties TXlsFile::GetObjectProperties(int32_t objectIndex, const std::u16string& objectPath,
                                               bool readOptions) const {
  IDrawingShape& shape = ObjectShape(objectIndex, objectPath);
  TSheet& sheet = Active();
  TFontListFonts fonts(sheet.Globals->Styles.Fonts);
  IShapeProperties p;
  if (TEscherContainerRecord* container = shape.EscherContainer()) {
    // Text boxes linked to cells show the cells' texts.
    ShowLinkedTexts(*this, CheckOpen(), container);
    p = ObjectShapeProperties(container, &sheet.Globals->Styles, &fonts, readOptions,
                              sheet.Drawing.SheetSizes);
    if (p) NumberPathsByObject(*p, Drawing(), container);
  } else {
    // An object of a drawing part that has no escher shape: what the drawing object says.
    p = TShapeProperties::CreateShapeProperties();
    p->ShapeName = shape.Name();
    p->ShapeId = shape.ShapeId();
    p->Anchor = shape.Anchor();
    p->Text = TDrawingRichString::CreateFromText(shape.Text());
    if (readOptions && shape.ShapeOptions()) p->ShapeOptions = shape.ShapeOptions()->Clone();
  }
  if (p) RaiseAnchors(*p, 0);
  return p;
}

IShapeProperties TXlsFile::GetObjectPropertiesByShapeId(int64_t shapeId, bool readOptions) const {
  ISheetDrawing* drawing = Active().DrawingObjects.get();
  if (!drawing) return nullptr;
  for (int32_t i = 0; i < drawing->ObjectCount(); ++i)
    if (FindShapeById(drawing->Object(i), shapeId, 0)) {
      const std::u16string path = u"|" + rtl::IntToStr(shapeId);
      return GetObjectProperties(i + 1, path, readOptions);
    }
  return nullptr;
}

void TXlsFile::SetObjectDrawingText(int32_t objectIndex, const std::u16string& objectPath,
                                    const TDrawingRichString& text) {
  IDrawingShape& shape = ObjectShape(objectIndex, objectPath);
  TSheet& sheet = Active();
  TEscherSpContainerRecord* sp = OwnShapeOf(shape.EscherContainer());
  if (!sp) {
    shape.SetText(ToRichString(text, nullptr, nullptr));
    return;
  }
  TFontListFonts fonts(sheet.Globals->Styles.Fonts);
  sheet.Drawing.SetShapeTextFromDrawingText(*sp, text, nullptr, nullptr, nullptr, &fonts);
}

// ---- shape options one by one

void TXlsFile::SetObjectStringOption(int32_t objectIndex, const std::u16string& objectPath, int32_t option,
                                     const std::u16string* text) {
  constexpr int32_t kShapeName = 896;
  TEscherOPTRecord* opt = OptOf(ObjectShape(objectIndex, objectPath));
  // The shape's name also moves the shape in the drawing's index by name.
  if (option == kShapeName) {
    opt->SetShapeNameProperty(text ? *text : std::u16string());
    if (!text) opt->DeleteProperty(option);
    return;
  }
  if (!text) {
    opt->DeleteProperty(option);
    return;
  }
  opt->SetString(option, *text);
}

void TXlsFile::SetObjectIntOption(int32_t objectIndex, const std::u16string& objectPath, int32_t option,
                                  int32_t value) {
  OptOf(ObjectShape(objectIndex, objectPath))->SetValue(option, value, std::nullopt);
}

int32_t TXlsFile::FixedOptionValue(double value) {
  const double whole = std::trunc(value);
  if (!(whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max()))
    RaiseRangeError();
  const int64_t fraction = static_cast<int64_t>((value - whole) * 65536.0);
  // The integer part in the upper 16 bits, the fraction in the lower: the 32 bits that stay.
  const uint64_t bits =
      (static_cast<uint64_t>(static_cast<int64_t>(whole)) << 16) + static_cast<uint64_t>(fraction);
  return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

void TXlsFile::SetObjectFixedOption(int32_t objectIndex, const std::u16string& objectPath, int32_t option,
                                    double value) {
  OptOf(ObjectShape(objectIndex, objectPath))->SetValue(option, FixedOptionValue(value), std::nullopt);
}

void TXlsFile::SetObjectBoolOption(int32_t objectIndex, const std::u16string& objectPath, int32_t option,
                                   bool value) {
  // A boolean option is bit (group - option) of the group that ends its block of 64 ids.
  const int32_t group = option | 0x3F;
  const int32_t bit = group - option;
  if (option < 0 || bit > 15) return;  // no boolean option
  SetObjectBoolOptionBit(objectIndex, objectPath, group, bit, value);
}

void TXlsFile::SetObjectBoolOptionBit(int32_t objectIndex, const std::u16string& objectPath, int32_t group,
                                      int32_t bit, bool value) {
  CheckIndexRange(bit, 0, 15, u"bit");
  TEscherOPTRecord* opt = OptOf(ObjectShape(objectIndex, objectPath));
  const auto current = static_cast<uint32_t>(opt->GetValue(group, 0));
  const uint32_t mask = 1u << bit, use = 1u << (bit + 16);
  const uint32_t updated = value ? (current | mask | use) : ((current & ~mask) | use);
  opt->SetValue(group, static_cast<int32_t>(updated), std::nullopt);
}

void TXlsFile::SetObjectHyperlinkOption(int32_t objectIndex, const std::u16string& objectPath, int32_t option,
                                        const TDrawingHyperlink& link) {
  OptOf(ObjectShape(objectIndex, objectPath))->SetHyperlinkProperty(option, link);
}

// ---- objects from shape properties

namespace {

// The sheet rebuilds its object from the shape properties: the object properties made of them go to
// the drawing's change of an object, the name too, and the anchor when asked.
void SetObjectShapeProperties(TSheet& sheet, IDrawingShape& shape, const TShapeProperties& properties,
                              bool changeAnchor) {
  TEscherSpContainerRecord* sp = OwnShapeOf(shape.EscherContainer());
  if (!sp) RaiseEscherNotSupported();
  const IObjectProperties p = ObjectPropertiesFromShape(properties);
  TFontListFonts fonts(sheet.Globals->Styles.Fonts);
  sheet.Drawing.ChangeObjectProperties(*sp, *p, sheet.Globals->Styles.GetTheme().Theme.get(), &fonts);
  if (!p->ShapeName.empty() || properties.ShapeName.empty()) shape.SetName(p->ShapeName);
  if (changeAnchor && p->Anchor.HasValue()) shape.SetAnchor(p->Anchor);
}

}  // namespace

void TXlsFile::SetObjectProperties(int32_t objectIndex, const std::u16string& objectPath,
                                   const IShapeProperties& properties, bool changeAnchor) {
  IDrawingShape& shape = ObjectShape(objectIndex, objectPath);
  TSheet& sheet = Active();
  if (!TakesShapes(sheet)) return;
  if (!properties) RaiseCoreError(TCoreError::ParameterNull, {std::u16string(u"shapeProperties")});
  if (!properties->ShapeOptions)
    RaiseCoreError(TCoreError::ParameterNull, {std::u16string(u"shapeProperties.ShapeOptions")});
  ReadGeometryText(*properties);
  SetObjectShapeProperties(sheet, shape, *properties, changeAnchor);
  RefreshConnectorRules(sheet, *properties);
}

int32_t TXlsFile::AddAutoShape(const IShapeProperties& properties) {
  TSheet& sheet = Active();
  if (!TakesShapes(sheet)) return -1;
  if (!properties) RaiseCoreError(TCoreError::ParameterNull, {std::u16string(u"shapeProperties")});
  if (!properties->ShapeOptions)
    RaiseCoreError(TCoreError::ParameterNull, {std::u16string(u"shapeProperties.ShapeOptions")});
  ReadGeometryText(*properties);
  if (!sheet.Globals->DrawingGroups)
    sheet.Globals->DrawingGroups = std::make_shared<TWorkbookDrawingGroups>();
  const IObjectProperties p = ObjectPropertiesFromShape(*properties);
  sheet.Drawing.AddShapeFromProperties(sheet.Globals->DrawingGroups->Sheets, *p, nullptr, false,
                                       sheet.Globals->Styles.GetTheme().Theme.get());
  TakeAddedObject(sheet);
  AddUserShapeOfLastObject(sheet);
  RefreshConnectorRules(sheet, *properties);
  return GetObjectCount();
}

void TXlsFile::RefreshConnectorRules(TSheet& sheet, const TShapeProperties& properties) {
  if (!properties.IsConnector) return;
  const std::shared_ptr<TEscherSheetDrawing>& tree = sheet.Drawing.Tree();
  TEscherDwgCache* cache = tree ? tree->Cache() : nullptr;
  if (!cache || !cache->Solver) return;
  if (cache->ShapeCache) cache->ShapeCache->Sort();
  cache->Solver->FixupAfterLoad();
}

// ---- text-link formulas

std::u16string TXlsFile::GetObjectTextFormula(int32_t objectIndex, const std::u16string& objectPath) const {
  IDrawingShape& shape = ObjectShape(objectIndex, objectPath);
  TEscherSpContainerRecord* sp = OwnShapeOf(shape.EscherContainer());
  if (!sp) return {};
  if (TTXO* txo = TextObjectOf(*sp)) return ObjectFormulaText(CheckOpen(), txo->Formula.Tokens());
  // A picture shows the cells its picture formula names.
  if (TMsObj* obj = ObjOfShape(*sp); obj && obj->GetObjType() == ObjType::Picture && sp->Opt)
    return sp->Opt->GetLinkFormulaText(TWorkbookObjectFormulas(CheckOpen()));
  return {};
}

void TXlsFile::SetObjectTextFormula(int32_t objectIndex, const std::u16string& objectPath,
                                    const std::u16string& formula) {
  IDrawingShape& shape = ObjectShape(objectIndex, objectPath);
  TSheet& sheet = Active();
  TEscherSpContainerRecord* sp = OwnShapeOf(shape.EscherContainer());
  if (!sp) RaiseEscherNotSupported();
  const std::vector<uint8_t> tokens = ParseObjectFormula(CheckOpen(), GetActiveSheet() - 1, formula);
  const TObjFormula parsed = TObjFormula::FromTokens(tokens);
  TMsObj* obj = ObjOfShape(*sp);
  if (obj && obj->GetObjType() == ObjType::Picture) {
    // The picture's link: a picture formula naming the cells it shows.
    if (tokens.empty()) {
      obj->Obj().RemoveFormula(ObjFt::PictFmla);
      return;
    }
    obj->EnsurePictFormula();
    obj->Obj().SetFormula(ObjFt::PictFmla, parsed);
    return;
  }
  // Any other object: the formula of its text box (made when missing), and the text it shows now.
  if (!TextObjectOf(*sp))
    SetEscherShapeText(&sheet.Drawing, &sheet.Globals->Styles.Fonts, *sp, TRichString::Create(u" "));
  TTXO* txo = TextObjectOf(*sp);
  if (!txo) RaiseEscherNotSupported();
  txo->Formula = parsed;
  GetObjectText(objectIndex, objectPath);
}

// ---- drawing order

void TXlsFile::MoveObject(int32_t objectIndex, int32_t to) {
  ObjectShape(objectIndex, u"", false);
  ISheetDrawing& drawing = Drawing();
  int32_t at = objectIndex - 1;
  const int32_t target = std::max(0, std::min(to, drawing.ObjectCount() - 1));
  while (at < target) {
    drawing.ExchangeObjects(at, at + 1);
    ++at;
  }
  while (at > target) {
    drawing.ExchangeObjects(at, at - 1);
    --at;
  }
}

void TXlsFile::SendObjectToBack(int32_t objectIndex, const std::u16string&) { MoveObject(objectIndex, 0); }

void TXlsFile::BringObjectToFront(int32_t objectIndex, const std::u16string&) {
  MoveObject(objectIndex, std::numeric_limits<int32_t>::max());
}

void TXlsFile::BringObjectForward(int32_t objectIndex, const std::u16string&) {
  MoveObject(objectIndex, objectIndex);
}

void TXlsFile::SendObjectBackward(int32_t objectIndex, const std::u16string&) {
  MoveObject(objectIndex, objectIndex - 2);
}

// ---- header and footer pictures of another workbook

void TXlsFile::CopyHeaderFooterImages(const TXlsFile& source, int32_t sourceSheet) {
  TSheet& to = Active();
  const TSheet& from = source.Workbook().Sheet(sourceSheet);
  for (int32_t kind = 0; kind <= 2; ++kind)
    for (int32_t section = 0; section <= 5; ++section) {
      TBytes bytes;
      TXlsImgType type = TXlsImgType::Unknown;
      if (!from.HeaderImages.GetHeaderFooterImage(kind, section, bytes, type) || bytes.empty()) continue;
      TDrawingSize size;
      from.HeaderImages.GetHeaderFooterImageSize(kind, section, size);
      if (!to.Globals->DrawingGroups) to.Globals->DrawingGroups = std::make_shared<TWorkbookDrawingGroups>();
      to.HeaderImages.SetHeaderFooterImage(to.Globals->DrawingGroups->HeaderImages, kind, section, bytes,
                                           type, size);
    }
}

// ---- rendering hand-overs

void TXlsFile::GetCellsRenderSize(int32_t, int32_t, int32_t, int32_t, bool) const { NoRenderer(); }

std::u16string TXlsFile::ExportObjectToSvgText(int32_t objectIndex, const std::u16string& objectPath) const {
  ObjectShape(objectIndex, objectPath);
  NoRenderer();
}

}  // namespace workbook
