#include "workbook/model/xlsx_load/xlsx_comments_load.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "platform/rtl/convert.h"
#include "platform/rtl/unicode.h"
#include "workbook/biff8/drawing/comment_locator.h"
#include "workbook/biff8/drawing/control_values.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_fill_convert.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_preset_opt.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/cells/note_record.h"
#include "workbook/drawingml/chart_drawing_anchors.h"
#include "workbook/formulas/biff8_formula_writer.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/foundations/streams.h"
#include "workbook/model/font_list_fonts.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook.h"
#include "workbook/model/xlsx_load/xlsx_sheet_drawing.h"
#include "workbook/model/xlsx_load/xlsx_vml_fill.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/vml_text_boxes.h"
#include "workbook/xlsx/xlsx_comments_reader.h"

namespace workbook {

namespace {

// A note box, form control, embedded object or header picture left out, or one of its formulas.
void Trace(const std::u16string& message, const std::u16string& object) {
  ReportRecoverableError(std::make_unique<TRecoverySkippedObject>(message, object));
}

// A legacy drawing, picture or comments part the package holds that cannot be read.
void TraceUnreadable(const std::u16string& partName, const std::u16string& message) {
  ReportRecoverableError(std::make_unique<TXlsxUnreadablePartError>(message, partName));
}

// The name of the part the source part names by relationship id; empty (with a trace entry) when the
// relationship is missing or external.
std::u16string RelatedPartName(TOpenXmlReader& reader, const std::u16string& sourcePart,
                               const std::u16string& id) {
  const TRelationship* rel = reader.Package()->GetPartRelationships(sourcePart).Find(id);
  if (!rel || rel->IsExternal() || rel->Target.empty() || rel->Target == u"NULL") {
    ReportRecoverableError(std::make_unique<TXlsxMissingPartError>(
        u"The part \"" + id + u"\" of \"" + sourcePart + u"\" is missing.", reader.FileName(), id));
    return {};
  }
  return ResolvePartTarget(sourcePart, rel->Target);
}

// Reads the legacy drawing part that the sheet part names by id with read; false when it is missing
// or cannot be read (with a trace entry). partName gets its name.
template <class F>
bool ReadLegacyDrawing(TOpenXmlReader& reader, const std::u16string& sheetPartName, const std::u16string& id,
                       std::u16string& partName, TVmlDrawing& vml, F&& read) {
  partName = RelatedPartName(reader, sheetPartName, id);
  if (partName.empty()) return false;
  try {
    std::u16string contentType;
    // The text boxes as the loose markup Excel writes them.
    const TBytes bytes = MendVmlTextBoxes(reader.ReadPartBytes(partName, contentType));
    TReadOnlyMemoryStream stream(bytes);
    std::unique_ptr<TOpenXmlReader> part = CreateXmlPartReader(stream, false);
    read(*part, vml);
  } catch (const rtl::Exception& e) {
    TraceUnreadable(
        partName, u"The legacy drawing \"" + partName + u"\" cannot be read: " + rtl::Utf8ToUtf16(e.what()));
    return false;
  }
  for (const TVmlProblem& p : vml.Problems)
    Trace(
        u"The legacy drawing shape \"" + p.ShapeId + u"\" of \"" + partName + u"\" is left out: " + p.Message,
        p.ShapeId);
  return true;
}

// The bytes of a picture the legacy drawing names; empty when the relationship or part is missing.
std::vector<uint8_t> PictureBytes(TOpenXmlReader& reader, const std::u16string& vmlPart,
                                  const std::u16string& relId, std::u16string* contentTypeOut = nullptr) {
  if (relId.empty()) return {};
  const std::u16string name = RelatedPartName(reader, vmlPart, relId);
  if (name.empty()) return {};
  try {
    std::u16string contentType;
    std::vector<uint8_t> bytes = reader.ReadPartBytes(name, contentType);
    if (contentTypeOut) *contentTypeOut = contentType;
    return bytes;
  } catch (const rtl::Exception& e) {
    TraceUnreadable(name, u"The picture \"" + name + u"\" cannot be read: " + rtl::Utf8ToUtf16(e.what()));
    return {};
  }
}

// The drawing groups of the workbook, made for a workbook read without them.
TWorkbookDrawingGroups& DrawingGroupsOf(TSheet& sheet) {
  if (!sheet.Globals->DrawingGroups)
    sheet.Globals->DrawingGroups = std::make_shared<TWorkbookDrawingGroups>();
  return *sheet.Globals->DrawingGroups;
}

void AddNote(TSheet& sheet, int32_t row0, int32_t col0, const TRichString& text, const std::u16string& author,
             const TCommentLocator& locator) {
  // The note keeps its text itself; its box in the sheet's drawing carries the text too and the
  // object id the note names.
  TRecordPtr<TNoteRecord> note = TNoteRecord::CreateNew(author);
  note->SetText(text);
  IImageProperties box;
  if (locator.TryGetCommentShape(TOneCellRef{row0, col0}, box) && box) {
    try {
      auto* comment = dynamic_cast<TCommentProperties*>(box.get());
      // A copy of the box's own class, so that what a comment box holds beyond a picture's (its fill)
      // reaches the drawing.
      const auto copy = std::static_pointer_cast<TImageProperties>(box->Clone());
      TImageProperties& placed = *copy;
      // The box is handed out with 1-based cells; the drawing keeps them 0-based.
      if (placed.Anchor.HasValue()) placed.Anchor = placed.Anchor.DecCellRefs();
      // Plain text in the box: the note's runs stay with the note, the workbook's fonts unchanged.
      TEscherClientDataRecord* cd = sheet.Drawing.AddComment(
          DrawingGroupsOf(sheet).Sheets, placed, comment ? comment->TextProperties.get() : nullptr,
          TRichString::Create(text.Text()), nullptr);
      if (cd) note->ObjectId = static_cast<uint16_t>(cd->GetObjId());
    } catch (const std::exception& e) {
      const std::u16string cell = ColumnToLetters(col0 + 1) + rtl::IntToStr(row0 + 1);
      Trace(u"The comment box of the note on " + cell + u" is left out: " + rtl::Utf8ToUtf16(e.what()),
            u"comment box " + cell);
    }
  }
  sheet.Notes.AddNote(row0, col0, std::move(note));
}

// The anchor of a shape's client data (cells 0-based, offsets in pixels) with 1-based cells, as the
// properties of objects and boxes hold them; the offsets of objects other than notes are scaled by the
// screen scaling. Unset without an anchor.
TClientAnchor VmlShapeAnchor(const std::optional<TVmlAnchor>& anchor, IRowColSize* sizes, bool scaled) {
  if (!anchor || !sizes) return TClientAnchor::CreateNull();
  const TVmlAnchor& a = *anchor;
  return TClientAnchor::CreateFromPixelCorners(static_cast<TWbAnchorType>(a.AnchorType), a.TopRow + 1,
                                               a.TopOffset, a.LeftCol + 1, a.LeftOffset, a.BottomRow + 1,
                                               a.BottomOffset, a.RightCol + 1, a.RightOffset, sizes, scaled);
}

}  // namespace

ICommentProperties VmlNoteBox(const TVmlShape& shape, IRowColSize* sizes) {
  auto box = std::make_shared<TCommentProperties>();
  // The offsets of a note are never scaled by the screen scaling.
  box->Anchor = VmlShapeAnchor(shape.Anchor, sizes, false);
  box->CropArea = TCropArea::CreateEmpty();
  box->ShapeName = shape.Name;
  box->Hidden = shape.Hidden && !shape.ClientVisible;
  box->AutoFill = shape.AutoFill;
  box->AutoLine = shape.AutoLine;
  box->AutoPict = shape.AutoPict;
  box->Lock = shape.Locked;
  box->Print = shape.Printed;
  box->ThreeD = shape.Shade3D;
  box->AutoTextMargin = shape.AutoTextInset;
  box->TextProperties = std::make_unique<TObjectTextProperties>(
      shape.LockText, shape.HAlignment, shape.VAlignment, static_cast<TTextRotation>(shape.TextRotation));
  return box;
}

void LoadXlsxSheetNotes(TWorkbook& book, TOpenXmlReader& reader, TSheet& sheet,
                        const std::u16string& sheetPartName, TLegacyInfo& legacy, bool strict) {
  if (!reader.Package() || sheetPartName.empty()) return;
  for (const std::u16string& id : legacy.LegacyDrawingHFIds) {
    TVmlDrawing vml;
    std::u16string partName;
    if (!ReadLegacyDrawing(reader, sheetPartName, id, partName, vml, ReadVmlHeaderFooterDrawing)) continue;
    for (TVmlHeaderFooterPicture& p : vml.HeaderFooterPictures) {
      p.Image.Bytes = PictureBytes(reader, partName, p.Image.RelId);
      if (!p.Image.Bytes.empty()) legacy.HeaderFooterPictures.push_back(std::move(p));
    }
  }
  TCommentLocator locator;
  TXlsxLoadingSheetSizes sizes(sheet, book.Globals->Styles);
  for (const std::u16string& id : legacy.LegacyDrawingIds) {
    TVmlDrawing vml;
    std::u16string partName;
    if (!ReadLegacyDrawing(reader, sheetPartName, id, partName, vml, ReadVmlDrawing)) continue;
    for (TVmlShape& shape : vml.Shapes) {
      if (shape.Fill && !shape.Fill->PictureRelId.empty())
        shape.Fill->PictureBytes =
            PictureBytes(reader, partName, shape.Fill->PictureRelId, &shape.Fill->PictureContentType);
      if (shape.ObjectType != 25) {
        if (shape.ImageData) shape.ImageData->Bytes = PictureBytes(reader, partName, shape.ImageData->RelId);
        legacy.ObjectProperties.Add(std::move(shape));
        continue;
      }
      try {
        ICommentProperties box = VmlNoteBox(shape, &sizes);
        box->Fill = VmlShapeFill(shape, &book.Globals->Styles);
        locator.AddCommentShape(box, TOneCellRef{shape.NoteRow, shape.NoteCol});
      } catch (const rtl::Exception& e) {
        Trace(u"The comment box of \"" + sheetPartName + u"\" is left out: " + rtl::Utf8ToUtf16(e.what()),
              u"comment box");
      }
    }
  }

  std::vector<TXlsxComment> comments;
  for (const TRelationship& r :
       reader.Package()->GetRelationshipsOfType(sheetPartName, reader.Namespaces().Get(33))) {
    if (r.IsExternal()) continue;
    const std::u16string partName = ResolvePartTarget(sheetPartName, r.Target);
    try {
      std::u16string contentType;
      const TBytes bytes = reader.ReadPartBytes(partName, contentType);
      TReadOnlyMemoryStream stream(bytes);
      std::unique_ptr<TOpenXmlReader> part = CreateXmlPartReader(stream, strict);
      TXlsxCommentsPart read;
      ReadXlsxCommentsPart(*part, read);
      for (TXlsxComment& c : read.Comments) comments.push_back(std::move(c));
      for (std::u16string& kept : read.KeptElements) sheet.Notes.KeptElements.push_back(std::move(kept));
    } catch (const rtl::Exception& e) {
      TraceUnreadable(partName,
                      u"The comments \"" + partName + u"\" cannot be read: " + rtl::Utf8ToUtf16(e.what()));
    }
  }

  for (const TXlsxComment& c : comments) {
    const int32_t row0 = c.Row - 1;
    const int32_t col0 = c.Col - 1;
    if (row0 < 0 || col0 < 0) continue;
    if (strict && c.ShapeId >= 0) {
      // The first comment of a shape id waits for that shape; a later one is left out.
      if (!locator.AddComment(c.ShapeId, std::make_unique<TXlsxCommentInfo>(
                                             TCellAddress::Create(c.Row, c.Col), c.Text, c.Author)))
        continue;
      // Without a box of the legacy drawing on its cell, the note's box is the drawing's shape of that id.
      IImageProperties box;
      if (!locator.TryGetCommentShape(TOneCellRef{row0, col0}, box))
        legacy.CommentBoxShapes[c.ShapeId] = TOneCellRef{row0, col0};
    }
    // A comment whose box the legacy drawing lacks is kept all the same, with the standard box.
    AddNote(sheet, row0, col0, c.Text, c.Author, locator);
  }
}

namespace {

// The formula tokens of the text, or none (traced) when it cannot be read.
std::vector<uint8_t> ControlFormula(TWorkbook& book, int32_t sheetIndex, const std::u16string& text,
                                    const std::u16string& what) {
  try {
    return ParseObjectFormula(book, sheetIndex, text, true);
  } catch (const std::exception& e) {
    Trace(u"The " + what + u" \"" + text + u"\" of a form control is left out: " + rtl::Utf8ToUtf16(e.what()),
          what);
    return {};
  }
}

int64_t LegacyIdNumber(const std::u16string& id) {
  size_t at = id.size();
  while (at > 0 && id[at - 1] >= u'0' && id[at - 1] <= u'9') --at;
  if (at == id.size() || id.size() - at > 9) return -1;
  return rtl::ReadDigits(id, at).Value;
}

bool IsControlType(int32_t type) { return IsXlsxFormControlType(type); }

}  // namespace

namespace {

// The top-level shape container the sheet's drawing holds at the object index (AddFormControl's
// answer); nil for -1 or an index outside the drawing.
TEscherContainerRecord* TopLevelContainer(const TSheet& sheet, int32_t index) {
  TEscherContainerRecord* patriarch = sheet.Drawing.Tree() && sheet.Drawing.Tree()->Cache()
                                          ? sheet.Drawing.Tree()->Cache()->Patriarch
                                          : nullptr;
  // The patriarch's own shape comes first.
  if (!patriarch || index < 0 || index + 1 >= patriarch->ContainedRecords.GetCount()) return nullptr;
  return dynamic_cast<TEscherContainerRecord*>(patriarch->ContainedRecords.GetItem(index + 1));
}

// A control or embedded object just added to the sheet's escher drawing (at the object index) becomes
// the last top-level object of the sheet's drawing objects, made on first use, so that the workbook
// interface counts, names and reads it as it does the drawing parts' objects. Its container, nil when
// nothing was added.
TEscherContainerRecord* TakeLegacyObject(TSheet& sheet, int32_t index) {
  TEscherContainerRecord* container = TopLevelContainer(sheet, index);
  if (!container) return nullptr;
  if (!sheet.DrawingObjects) sheet.DrawingObjects = std::make_unique<TXlsxSheetDrawing>();
  if (auto* objects = dynamic_cast<TXlsxSheetDrawing*>(sheet.DrawingObjects.get())) {
    objects->SetEscherDrawing(&sheet.Drawing);
    objects->AddEscherObject(container, &sheet.Drawing, &sheet.Globals->Styles.Fonts);
  }
  return container;
}

constexpr int32_t kPropDescription = 0x0381;  // wzDescription, the alternative text

// What a legacy shape says of its look beyond its fill, written into the property table of the object
// made from it: its line, its outer shadow, its alternative text, fit-shape-to-text and the aspect lock.
void ApplyVmlLook(TEscherContainerRecord* container, const TVmlShape& v, const IWorkbookColors* colors) {
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(container);
  TEscherOPTRecord* opt = sp ? sp->Opt : nullptr;
  if (!opt) return;
  using namespace escher_props;
  constexpr TSystemColor kFallback = 28;
  const IShapeLine line = VmlShapeLine(v, colors);
  SetEscherLine(*opt, line, nullptr, colors, kFallback);
  // End cap, compound line and join as the drawing records keep them (the same numbers as VML's).
  if (v.EndCap) opt->SetValue(LineEndCapStyle, *v.EndCap, 2);
  if (v.LineStyle) opt->SetValue(LineStyle, *v.LineStyle, 0);
  if (v.JoinStyle) opt->SetValue(LineJoinStyle, *v.JoinStyle, 2);
  if (const IEffectStyle effects = VmlShapeEffects(v, colors)) {
    opt->SetEffectStyle(effects);
    SetEscherShadow(*opt, true, VmlDrawingColor(*v.Shadow, colors), 1.0, colors, kFallback);
  }
  if (!v.AltText.empty()) opt->SetString(kPropDescription, v.AltText);
  if (v.FitShapeToText) opt->SetFlags(TextFlags, 0x00020002, false, true);
  if (v.LockAspectRatio) opt->SetLockAspectRatio(true);
  // A shape the drawing's style hides ("visibility:hidden") is a hidden object.
  constexpr int32_t kPropGroupShapeFlags = 0x03BF;
  if (v.Hidden) opt->SetFlags(kPropGroupShapeFlags, 0x00020002, false, true);
}

// Form controls that the sheet part defines with their properties and anchor but that no legacy
// drawing shape stands for become shapes from their definitions alone.
void AddXlsxControlsWithoutDrawing(TWorkbook& book, TSheet& sheet, int32_t sheetIndex,
                                   const std::set<int64_t>& drawn, IRowColSize& sizes,
                                   TFontListFonts& fonts) {
  for (const auto& [id, def] : sheet.ControlDefinitions) {
    if (!def.IsControl || !def.FormControl || !def.Properties || drawn.count(id)) continue;
    const TXlsxFormControlProperties& form = *def.FormControl;
    const TXlsxControlProperties& props = *def.Properties;
    // The control's own anchor places it; without one, the DrawingML shape that stands for it.
    if (!IsControlType(form.ObjectType) || (!props.Anchor.HasAnchor && !def.DrawingAnchor.HasValue()))
      continue;
    try {
      TObjectProperties p;
      p.ShapeProperties = std::make_shared<TShapeProperties>();
      p.ShapeProperties->ShapeType = form.ObjectType;
      if (props.Anchor.HasAnchor) {
        const TXlsxControlAnchor& a = props.Anchor;
        const TWbAnchorType type = a.MoveWithCells && a.SizeWithCells ? TWbAnchorType::MoveAndResize
                                   : a.MoveWithCells                  ? TWbAnchorType::MoveDontResize
                                                                      : TWbAnchorType::DontMoveDontResize;
        auto pixels = [](int64_t emu) { return static_cast<int32_t>(emu / 9525); };
        p.Anchor = TClientAnchor::CreateFromPixelCorners(
            type, a.FromRow + 1, pixels(a.FromRowOffset), a.FromCol + 1, pixels(a.FromColOffset), a.ToRow + 1,
            pixels(a.ToRowOffset), a.ToCol + 1, pixels(a.ToColOffset), &sizes, true);
      } else {
        // The drawing keeps its anchors 0-based; controls are added with 1-based cells.
        p.Anchor = def.DrawingAnchor.IncCellRefs();
      }
      p.ShapeName = def.Name;
      p.Lock = props.Locked;
      p.Print = props.Print;
      p.Disabled = props.Disabled;
      p.DefaultSize = props.DefaultSize;
      p.TextProperties = std::make_unique<TObjectTextProperties>(form.LockText, 1, 0, TTextRotation::None);
      TFormControlData c;
      c.Checked = std::max(form.Checked, 0);
      c.SelectionType = form.SelectionType;
      c.FlatLook = !form.ThreeD;
      if (form.ObjectType == 16 || form.ObjectType == 17) {
        TSpinProperties spin;
        spin.Min = form.Min;
        spin.Max = form.Max;
        spin.Increment = form.Increment;
        spin.Page = std::max(form.Page, 0);
        spin.Horizontal = form.Horizontal;
        if (form.ScrollBarWidth > 0) spin.Width = form.ScrollBarWidth;
        c.Spin = spin;
      }
      if (form.Value >= 0) c.Value = form.Value;
      if (form.DropLines >= 0) c.DropLines = form.DropLines;
      if (form.Selection >= 0) c.Selection = form.Selection;
      c.SelectedItems = form.Selected;
      const std::u16string linked = form.LinkedCell.empty() ? props.LinkedCell : form.LinkedCell;
      const std::u16string range = form.ListFillRange.empty() ? props.ListFillRange : form.ListFillRange;
      c.LinkedCell = ControlFormula(book, sheetIndex, linked, u"linked cell");
      c.ListRange = ControlFormula(book, sheetIndex, range, u"list range");
      c.Macro = ControlFormula(book, sheetIndex, props.Macro, u"macro");
      TakeLegacyObject(sheet, sheet.Drawing.AddFormControl(DrawingGroupsOf(sheet).Sheets, p, c, &fonts));
    } catch (const std::exception& e) {
      Trace(u"The form control \"" + def.Name + u"\" is left out: " + rtl::Utf8ToUtf16(e.what()), def.Name);
    }
  }
}

// ActiveX controls and embedded OLE objects the sheet part defines with a picture become that picture,
// with their ProgID, link, flags and kept parts in the picture formula of their OBJ; placed by their
// own anchor, else by the DrawingML shape that stands for them. One without a picture makes no object.
void AddXlsxEmbeddedObjects(TWorkbook& book, TSheet& sheet, int32_t sheetIndex, IRowColSize& sizes) {
  for (const auto& [id, def] : sheet.ControlDefinitions) {
    if (!IsXlsxEmbeddedObject(def)) continue;
    const TXlsxControlProperties& props = *def.Properties;
    if (!props.Anchor.HasAnchor && !def.DrawingAnchor.HasValue()) continue;
    try {
      TObjectProperties p;
      p.ShapeProperties = std::make_shared<TShapeProperties>();
      p.ShapeProperties->ShapeType = 8;
      p.ShapeProperties->IsActiveX = def.IsControl;
      p.ShapeProperties->IsOleObject = !def.IsControl;
      p.SetPictureBytes(props.PictureBytes, props.PictureContentType);
      if (props.Anchor.HasAnchor) {
        const TXlsxControlAnchor& a = props.Anchor;
        const TWbAnchorType type = a.MoveWithCells && a.SizeWithCells ? TWbAnchorType::MoveAndResize
                                   : a.MoveWithCells                  ? TWbAnchorType::MoveDontResize
                                                                      : TWbAnchorType::DontMoveDontResize;
        auto pixels = [](int64_t emu) { return static_cast<int32_t>(emu / 9525); };
        p.Anchor = TClientAnchor::CreateFromPixelCorners(
            type, a.FromRow + 1, pixels(a.FromRowOffset), a.FromCol + 1, pixels(a.FromColOffset), a.ToRow + 1,
            pixels(a.ToRowOffset), a.ToCol + 1, pixels(a.ToColOffset), &sizes, true);
      } else {
        p.Anchor = def.DrawingAnchor.IncCellRefs();
      }
      p.ShapeName = def.Name;
      p.Lock = props.Locked;
      p.Print = props.Print;
      p.Disabled = props.Disabled;
      p.DefaultSize = props.DefaultSize;
      p.AutoPict = props.AutoPict;
      p.Description = props.AltText;
      TFormControlData c;
      c.EmbeddedKind = def.IsControl ? 1 : 2;
      c.ProgId = def.ProgId;
      c.LinkPath = def.Link;
      c.UpdateMode = def.UpdateMode;
      c.AutoLoad = def.AutoLoad;
      c.ShowAsIcon = def.ShowAsIcon;
      c.Dde = props.Dde;
      c.EmbeddedParts = def.PartTree;
      c.LinkedCell = ControlFormula(book, sheetIndex, props.LinkedCell, u"linked cell");
      c.ListRange = ControlFormula(book, sheetIndex, props.ListFillRange, u"list range");
      c.Macro = ControlFormula(book, sheetIndex, props.Macro, u"macro");
      TakeLegacyObject(sheet, sheet.Drawing.AddFormControl(DrawingGroupsOf(sheet).Sheets, p, c, nullptr));
    } catch (const std::exception& e) {
      Trace(u"The embedded object \"" + def.Name + u"\" is left out: " + rtl::Utf8ToUtf16(e.what()),
            def.Name);
    }
  }
}

}  // namespace

bool IsXlsxEmbeddedObject(const TXlsxControlDefinition& def) {
  return (!def.IsControl || !def.FormControl) && def.Properties && !def.Properties->PictureBytes.empty();
}

bool IsXlsxFormControlType(int32_t type) {
  return type == 7 || type == 11 || type == 12 || type == 14 || (type >= 16 && type <= 20);
}

std::vector<uint8_t> ParseObjectFormula(TWorkbook& book, int32_t sheetIndex, const std::u16string& text,
                                        bool fileForm) {
  if (text.empty()) return {};
  const std::u16string formula = text.front() == u'=' ? text : u"=" + text;
  std::unique_ptr<TFormulaConvertTextToInternal> parser =
      fileForm ? TFormulaConvertTextToInternal::CreateForReader(&book, sheetIndex, formula, true, false)
               : TFormulaConvertTextToInternal::Create(&book, sheetIndex, formula, true);
  // The reading form: book numbers of the package, names the file uses added when missing.
  if (fileForm) parser->SetPendingStructRefs(nullptr);
  parser->Parse();
  std::unique_ptr<TParsedTokenList> tokens(parser->ExtractTokens());
  std::vector<uint8_t> out;
  std::u16string failure;
  if (!tokens || !EncodeBiff8Formula(*tokens, out, &failure))
    throw rtl::Exception("the formula has no BIFF8 form: " + rtl::Utf16ToUtf8(failure));
  // A formula of one reference or name is stored in reference class, as controls link cells.
  if (!out.empty() && (out[0] & 0x60) == 0x40) {
    const uint8_t base = out[0] & 0x1F;
    const size_t size = base == 0x04   ? 5
                        : base == 0x05 ? 9
                        : base == 0x1A ? 7
                        : base == 0x1B ? 11
                        : base == 0x03 ? 5
                        : base == 0x19 ? 7
                                       : 0;
    if (size != 0 && size == out.size()) out[0] = static_cast<uint8_t>((out[0] & 0x9F) | 0x20);
  }
  return out;
}

namespace {

// The picture settings of a legacy image element: its title as the file name, its crop, colour
// adjustments and colour modes, and its transparent colour.
void SetVmlImageSettings(TBaseImageProperties& settings, const TVmlImageData& image,
                         const IWorkbookColors* colors) {
  settings.SetFileName(image.Title);
  settings.SetCropArea(TCropArea::Create(image.CropTop, image.CropBottom, image.CropLeft, image.CropRight));
  settings.Brightness = image.BlackLevel;
  settings.Contrast = image.Gain;
  settings.Gamma = image.Gamma;
  settings.Grayscale = image.Grayscale;
  settings.BiLevel = image.BiLevel;
  // The transparent colour as the drawing records keep colours, red in the low byte (an opaque
  // white taken with its alpha would read as "no colour").
  if (image.ChromaKey) {
    const TUIColor key = VmlDrawingColor(*image.ChromaKey, colors).ToUIColor(colors);
    settings.TransparentColor = key.R() | (key.G() << 8) | (key.B() << 16);
  }
}

// The settings of a header or footer picture: those of its image element, its resize and aspect flags.
TBaseImageProperties VmlPictureSettings(const TVmlHeaderFooterPicture& p, const IWorkbookColors* colors) {
  TBaseImageProperties settings;
  SetVmlImageSettings(settings, p.Image, colors);
  settings.PreferRelativeResize = p.PreferRelativeResize;
  settings.LockAspectRatio = p.LockAspectRatio;
  return settings;
}

// The property table of the header or footer picture the section names; nil without one.
TEscherOPTRecord* HeaderFooterOpt(const TDrawing& drawing, int32_t pageKind, int32_t section) {
  TEscherDwgCache* cache = drawing.Tree() ? drawing.Tree()->Cache() : nullptr;
  if (!cache || !cache->BlipCache) return nullptr;
  const std::u16string name = HeaderFooterSectionName(pageKind, section);
  for (auto it = cache->BlipCache->Items.rbegin(); it != cache->BlipCache->Items.rend(); ++it)
    if ((*it)->GetShapeNameProperty() == name) return *it;
  return nullptr;
}

// The form-control definition of the sheet part whose object type is the shape's and whose own anchor
// spans the shape's cells, taken by no other shape yet; the end of the definitions when none is.
std::map<int32_t, TXlsxControlDefinition>::iterator DefinitionOverTheSameCells(
    TSheet& sheet, const TVmlShape& v, const std::set<int64_t>& taken) {
  const auto none = sheet.ControlDefinitions.end();
  if (!v.Anchor) return none;
  const TVmlAnchor& a = *v.Anchor;
  for (auto it = sheet.ControlDefinitions.begin(); it != none; ++it) {
    const TXlsxControlDefinition& def = it->second;
    if (!def.FormControl || def.FormControl->ObjectType != v.ObjectType || !def.Properties ||
        taken.count(it->first))
      continue;
    const TXlsxControlAnchor& d = def.Properties->Anchor;
    if (d.HasFrom && d.HasTo && d.FromCol == a.LeftCol && d.FromRow == a.TopRow && d.ToCol == a.RightCol &&
        d.ToRow == a.BottomRow)
      return it;
  }
  return none;
}

// A legacy picture shape (ObjectType "Pict") that no drawing part placed becomes its object: an
// ActiveX control (x:MapOCX, or a control definition of its shape id) or an embedded OLE object (an
// object definition of its id) shown as its picture, or a picture of a cell range (x:Camera, the range in
// x:FmlaPict), or else a plain picture. A definition that brings a picture of its own makes the object
// itself. False when nothing was made.
bool AddVmlPictureObject(TWorkbook& book, TSheet& sheet, int32_t sheetIndex, const TVmlShape& v,
                         IRowColSize& sizes) {
  if (!v.Anchor || !v.ImageData || v.ImageData->Bytes.empty()) return false;
  const int64_t id = LegacyIdNumber(v.LegacyIdText);
  const auto found = id >= 0 && id <= INT32_MAX ? sheet.ControlDefinitions.find(static_cast<int32_t>(id))
                                                : sheet.ControlDefinitions.end();
  const TXlsxControlDefinition* def = found != sheet.ControlDefinitions.end() ? &found->second : nullptr;
  if (def && (IsXlsxEmbeddedObject(*def) || def->FormControl)) return false;
  const bool activeX = v.MapOcx || (def && def->IsControl);
  const bool ole = !activeX && def != nullptr;
  const bool camera = !activeX && !ole && v.Camera && !v.LinkedCellText.empty();
  try {
    TObjectProperties p;
    p.ShapeProperties = std::make_shared<TShapeProperties>();
    p.ShapeProperties->ShapeType = 8;
    p.ShapeProperties->IsActiveX = activeX;
    p.ShapeProperties->IsOleObject = ole;
    p.SetPictureBytes(v.ImageData->Bytes, u"");
    p.Anchor = VmlShapeAnchor(v.Anchor, &sizes, true);
    if (def && def->DrawingAnchor.HasValue()) p.Anchor = def->DrawingAnchor.IncCellRefs();
    p.ShapeName = v.Name.empty() && def ? def->Name : v.Name;
    p.Description = v.AltText;
    p.Lock = v.Locked;
    p.Print = v.Printed;
    p.Disabled = v.Disabled;
    p.DefaultSize = v.DefaultSize;
    p.AutoPict = v.AutoPict;
    p.LockAspectRatio = v.LockAspectRatio;
    p.HasLinkedRange = camera;
    SetVmlImageSettings(p, *v.ImageData, &book.Globals->Styles);
    TFormControlData c;
    c.EmbeddedKind = activeX ? 1 : ole ? 2 : 0;
    if (def) {
      c.ProgId = def->ProgId;
      c.LinkPath = def->Link;
      c.UpdateMode = def->UpdateMode;
      c.AutoLoad = def->AutoLoad;
      c.ShowAsIcon = def->ShowAsIcon;
      c.EmbeddedParts = def->PartTree;
    }
    // A picture of cells names its range in the formula field the linked cell of a control uses.
    if (!camera) c.LinkedCell = ControlFormula(book, sheetIndex, v.LinkedCellText, u"linked cell");
    c.ListRange = ControlFormula(book, sheetIndex, v.ListFillRangeText, u"list range");
    c.Macro = ControlFormula(book, sheetIndex, v.Macro, u"macro");
    TEscherContainerRecord* added =
        TakeLegacyObject(sheet, sheet.Drawing.AddFormControl(DrawingGroupsOf(sheet).Sheets, p, c, nullptr));
    if (!added) return false;
    ApplyVmlLook(added, v, &book.Globals->Styles);
    if (camera) {
      const std::vector<uint8_t> tokens =
          ControlFormula(book, sheetIndex, v.LinkedCellText, u"picture range");
      auto* sp = dynamic_cast<TEscherSpContainerRecord*>(added);
      TEscherClientDataRecord* cd = sp ? sp->FindClientData() : nullptr;
      auto* obj = cd ? dynamic_cast<TMsObj*>(cd->ClientData.get()) : nullptr;
      if (obj && !tokens.empty() && !obj->Obj().HasPictFmla()) {
        obj->Obj().SetPioFlag(0x0001, false);
        obj->Obj().AddFormulaPictFmla(TObjFormula::FromTokens(tokens));
      }
    }
    return true;
  } catch (const std::exception& e) {
    Trace(u"The picture object \"" + v.LegacyIdText + u"\" is left out: " + rtl::Utf8ToUtf16(e.what()),
          v.LegacyIdText);
    return false;
  }
}

}  // namespace

void AddXlsxLegacyObjects(TWorkbook& book, TSheet& sheet, int32_t sheetIndex, TLegacyInfo& legacy) {
  for (const TVmlHeaderFooterPicture& p : legacy.HeaderFooterPictures) {
    try {
      const TXlsImgType type = ImageTypeFromBytes(p.Image.Bytes, u"");
      sheet.HeaderImages.SetHeaderFooterImage(DrawingGroupsOf(sheet).HeaderImages, p.Kind, p.Section,
                                              p.Image.Bytes, type, TDrawingSize{p.Width, p.Height});
      if (TEscherOPTRecord* opt = HeaderFooterOpt(sheet.HeaderImages, p.Kind, p.Section))
        ApplyPictureSettings(*opt, VmlPictureSettings(p, &book.Globals->Styles),
                             HeaderFooterSectionName(p.Kind, p.Section));
    } catch (const std::exception& e) {
      Trace(u"The header or footer picture " + HeaderFooterSectionName(p.Kind, p.Section) +
                u" is left out: " + rtl::Utf8ToUtf16(e.what()),
            HeaderFooterSectionName(p.Kind, p.Section));
    }
  }
  TXlsxLoadingSheetSizes sizes(sheet, book.Globals->Styles);
  TFontListFonts fonts(sheet.Globals->Styles.Fonts);
  TObjPropLoader& shapes = legacy.ObjectProperties;
  std::set<int64_t> vmlControls;
  for (int32_t i = 0; i < shapes.Count(); ++i) {
    const TVmlShape& v = shapes.Shape(i);
    if (shapes.Used(i)) continue;
    if (v.ObjectType == 8) {
      if (AddVmlPictureObject(book, sheet, sheetIndex, v, sizes)) shapes.SetUsed(i);
      continue;
    }
    if (!IsControlType(v.ObjectType)) continue;
    vmlControls.insert(LegacyIdNumber(v.LegacyIdText));
    try {
      TObjectProperties p;
      p.ShapeProperties = std::make_shared<TShapeProperties>();
      p.ShapeProperties->ShapeType = v.ObjectType;
      p.Anchor = VmlShapeAnchor(v.Anchor, &sizes, true);
      p.ShapeName = v.Name;
      p.Fill = VmlShapeFill(v, &book.Globals->Styles);
      p.Lock = v.Locked;
      p.Print = v.Printed;
      p.Disabled = v.Disabled;
      p.DefaultSize = v.DefaultSize;
      p.AutoFill = v.AutoFill;
      p.AutoLine = v.AutoLine;
      p.TextProperties = std::make_unique<TObjectTextProperties>(v.LockText, v.HAlignment, v.VAlignment,
                                                                 static_cast<TTextRotation>(v.TextRotation));
      // A list's state the legacy shape says: its selection, the items a list box has selected and a
      // drop-down's lines.
      if (v.HasComboBox) {
        TComboBoxProperties& list = p.EnsureComboBox();
        list.DropLines = v.DropLines;
        list.Selection = v.Selected;
        list.SelectionType = v.SelectionType;
        list.SelectedItems = v.SelectedItems;
        list.ListFillRange = v.ListFillRangeText;
      }
      TFormControlData c;
      c.Checked = v.Checked;
      c.SelectionType = v.SelectionType;
      c.FlatLook = !v.Shade3D;
      if (v.AutoFillGiven) c.AutoFill = v.AutoFill;
      if (v.AutoLineGiven) c.AutoLine = v.AutoLine;
      // The text box's HTML, sizes in twentieths of a point, over the workbook's default cell format.
      c.Caption =
          TRichString::FromHtml(v.TextHtml, book.Globals->GetCellFormat(0).Font, &book.Globals->Styles, true);
      if (v.Spin.Set) {
        c.Spin =
            TSpinProperties{v.Spin.Min, v.Spin.Max, v.Spin.Inc, v.Spin.Page, v.Spin.Horizontal, v.Spin.Dx};
        c.Value = v.Spin.Value;
      }
      std::u16string linked = v.LinkedCellText, range = v.ListFillRangeText, macro = v.Macro;
      // The sheet part's control definition of the same shape id completes what the VML left out; a
      // shape without a legacy id (as LibreOffice writes them) takes the definition of a control of its
      // kind over the same cells.
      const int64_t legacyId = LegacyIdNumber(v.LegacyIdText);
      const auto def = legacyId >= 0 ? sheet.ControlDefinitions.find(static_cast<int32_t>(legacyId))
                                     : DefinitionOverTheSameCells(sheet, v, vmlControls);
      if (def != sheet.ControlDefinitions.end()) {
        vmlControls.insert(def->first);
        // The DrawingML shape that stands for the control places it rather than the VML shape.
        if (def->second.DrawingAnchor.HasValue()) p.Anchor = def->second.DrawingAnchor.IncCellRefs();
        if (const auto& props = def->second.Properties) {
          if (linked.empty()) linked = props->LinkedCell;
          if (range.empty()) range = props->ListFillRange;
          if (macro.empty()) macro = props->Macro;
        }
        if (const auto& form = def->second.FormControl) {
          if (linked.empty()) linked = form->LinkedCell;
          if (range.empty()) range = form->ListFillRange;
          // The control's own properties hold its state where the drawing left it unsaid.
          if (c.Checked == 0 && form->Checked > 0) c.Checked = form->Checked;
          if (form->DropLines >= 0) c.DropLines = form->DropLines;
          if (form->Selection >= 0) c.Selection = form->Selection;
          if (c.SelectedItems.empty()) c.SelectedItems = form->Selected;
        }
        if (p.ShapeName.empty()) p.ShapeName = def->second.Name;
        // The control's own anchor, when it gives both corners, places it rather than the VML's.
        if (const auto& props = def->second.Properties; props && props->Anchor.HasAnchor) {
          const TXlsxControlAnchor& a = props->Anchor;
          const TControlCellPosition from{a.HasFrom, a.FromRow, a.FromCol, a.FromRowOffset, a.FromColOffset};
          const TControlCellPosition to{a.HasTo, a.ToRow, a.ToCol, a.ToRowOffset, a.ToColOffset};
          if (const auto anchor = ControlCellAnchor(a.MoveWithCells, a.SizeWithCells, from, to, &sizes))
            p.Anchor = *anchor;
        }
      }
      c.LinkedCell = ControlFormula(book, sheetIndex, linked, u"linked cell");
      c.ListRange = ControlFormula(book, sheetIndex, range, u"list range");
      c.Macro = ControlFormula(book, sheetIndex, macro, u"macro");
      if (TEscherContainerRecord* added = TakeLegacyObject(
              sheet, sheet.Drawing.AddFormControl(DrawingGroupsOf(sheet).Sheets, p, c, &fonts))) {
        ApplyVmlLook(added, v, &book.Globals->Styles);
        shapes.SetUsed(i);
      }
    } catch (const std::exception& e) {
      Trace(u"The form control \"" + v.LegacyIdText + u"\" is left out: " + rtl::Utf8ToUtf16(e.what()),
            v.LegacyIdText);
    }
  }
  AddXlsxControlsWithoutDrawing(book, sheet, sheetIndex, vmlControls, sizes, fonts);
  AddXlsxEmbeddedObjects(book, sheet, sheetIndex, sizes);
  LinkXlsxDrawingObjects(book, sheet, sheetIndex);
}

}  // namespace workbook
