// Objects a sheet's drawing makes besides pictures and autoshapes: comment boxes, form controls and
// embedded-object pictures, autofilter drop-downs, the text objects of shapes, and the pictures of the
// page header and footer (kept in the sheet's second drawing, named by section).
#include <algorithm>

#include "platform/rtl/unicode.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_fill_convert.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_preset_opt.h"
#include "workbook/biff8/drawing/escher_shape_options.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/drawing/obj_templates.h"
#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/drawingml/drawing_rich_convert.h"
#include "workbook/drawingml/image_data.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// Shape types given to AddShapeRecords: comment boxes are made as kTextBox, while form controls,
// embedded-object pictures and autofilter buttons are made as kObjHostControl.
constexpr int32_t kTextBox = 202, kObjHostControl = 201;
// The id under which a shape's name is read from its option record. Header and footer pictures
// have no other key here, so the finding and counting below compare this string.
constexpr int32_t kPropShapeName = 896;
// The system colour (info background) a fill colour that has no escher form falls back to.
constexpr TSystemColor kCommentFillColor = 21;
// The block of text properties in a shape's option record, deleted together when SetTxoText
// removes the text object, so that no text setting outlives its text.
constexpr int32_t kFirstTextProperty = 0x0080, kLastTextProperty = 0x00FF;
// Picture properties that GetHeaderFooterImageProperties reads back from the option record.
constexpr int32_t kPropCropTop = 0x0100, kPropCropBottom = 0x0101, kPropCropLeft = 0x0102,
                  kPropCropRight = 0x0103, kPropPictureName = 0x0105, kPropTransparent = 0x0107,
                  kPropContrast = 0x0108, kPropBrightness = 0x0109, kPropGamma = 0x010A;

// The stored alignment codes of a TXO's option word for the alignments the properties give.
// The lock flag, alignments and turn of the text settings, into the box's text object.
void ApplyTextProperties(TEscherClientTextBoxRecord& box, const TObjectTextProperties& t) {
  box.SetLockText(t.LockText);
  box.SetHAlignment(t.HAlignment);
  box.SetVAlignment(t.VAlignment);
  box.SetTextRotation(static_cast<int32_t>(t.TextRotation));
}

// Decides from the object type in the container's client data, so that record must be in place
// before the text is set; without it the answer is false and the caption gets no font run. Buttons
// and labels have captions too but are not in the set.
bool TakesTahomaRun(const TEscherSpContainerRecord& container) {
  const TEscherClientDataRecord* cd = container.FindClientData();
  const auto* obj = cd ? dynamic_cast<const TMsObj*>(cd->ClientData.get()) : nullptr;
  if (!obj) return false;
  const int32_t type = obj->GetObjType();
  return type == ObjType::CheckBox || type == ObjType::OptionButton || type == ObjType::GroupBox;
}

bool SameName(const std::u16string& a, const std::u16string& b) { return rtl::SameTextAscii(a, b); }

// The control's anchor: the properties count cells from 1.
TClientAnchor ControlAnchor(const TClientAnchor& a) {
  // A null anchor is returned as null instead of being shifted to negative cells. Otherwise the
  // cell indexes alone move, so Row1 = 5 and Col1 = 2 become 4 and 1, and the offsets inside the
  // cells stay as given.
  if (!a.HasValue()) return TClientAnchor::CreateNull();
  TClientAnchor r = a;
  r.Row1 -= 1;
  r.Col1 -= 1;
  r.Row2 -= 1;
  r.Col2 -= 1;
  return r;
}

// Maps a control template to the preset its shape options start from. Scroll bars share the
// spinner's preset, and the default branch serves check boxes and radio buttons alike.
TPresetOpt ControlOpt(TObjTemplate kind) {
  switch (kind) {
    case TObjTemplate::Button:
      return TPresetOpt::Button;
    case TObjTemplate::GroupBox:
      return TPresetOpt::GroupBox;
    case TObjTemplate::ComboBox:
      return TPresetOpt::ComboBox;
    case TObjTemplate::ListBox:
      return TPresetOpt::ListBox;
    case TObjTemplate::Label:
      return TPresetOpt::Label;
    case TObjTemplate::Spinner:
    case TObjTemplate::ScrollBar:
      return TPresetOpt::Spinner;
    default:
      return TPresetOpt::CheckBox;
  }
}

}  // namespace

// Builds the key a header or footer picture is stored and found by: sections 0 to 2 are the
// header's, 3 to 5 the footer's, and the page kind adds a suffix. Section 4 gives "CF" for page
// kind 0, "CFFIRST" for 1 and "CFEVEN" for 2. A section outside 0 to 5 gives an empty name
// whatever the page kind.
std::u16string HeaderFooterSectionName(int32_t pageKind, int32_t section) {
  static const char16_t* const names[] = {u"LH", u"CH", u"RH", u"LF", u"CF", u"RF"};
  if (section < 0 || section > 5) return {};
  std::u16string name = names[section];
  if (pageKind == 1) name += u"FIRST";
  if (pageKind == 2) name += u"EVEN";
  return name;
}

// ---- text objects

void TDrawing::SetTxoText(TEscherSpContainerRecord& container, const TRichString& given,
                          IWorkbookFonts* fonts, const TObjectTextProperties* textProperties) {
  // Works on a copy, because a font run may be added below while the caller's string has to stay
  // as it was; SetShapeTextFromDrawingText still uses its own string after this call.
  TRichString text = given;
  if (!text.Text().empty() && TakesTahomaRun(container) && text.IndexOfRunAt(0) < 0) {
    // Controls show a caption without formatting in the small dialog font.
    std::vector<TRTFRun> runs = text.Runs();
    // The run goes in front because runs are ordered by their first character, and it reaches as
    // far as the next run. A caption "Total" whose first run starts at character 3 gets Tahoma for
    // characters 0 to 2 and keeps its own font from there. Size20 counts twentieths of a point, so
    // 160 is 8 points.
    TWbFont tahoma = TWbFont::CreateDefault();
    tahoma.Name = u"Tahoma";
    tahoma.Size20 = 160;
    runs.insert(runs.begin(), TRTFRun::Create(0, tahoma));
    text = TRichString::CreateWithRuns(text.Text(), runs);
  }
  // Drops the rich text held by the options, which would otherwise still describe the former text.
  // SetShapeTextFromDrawingText relies on this order: it calls this method first and stores the
  // new rich text afterwards.
  if (container.Opt) container.Opt->SetTextRichString(TDrawingRichString());
  // The first client text box that holds a TXO is the shape's text; it is updated in place, so no
  // second box is added beside it.
  for (int32_t i = 0; i < container.ContainedRecords.GetCount(); ++i) {
    auto* box = dynamic_cast<TEscherClientTextBoxRecord*>(container.ContainedRecords.GetItem(i));
    auto* txo = box ? dynamic_cast<TTXO*>(box->ClientData.get()) : nullptr;
    if (!txo) continue;
    // Empty text removes the whole box and the text properties with it. The return right after
    // Delete matters, since the later records have moved down by one and the loop index no longer
    // fits them.
    if (text.Text().empty()) {
      if (container.Opt) container.Opt->DeletePropertyRange(kFirstTextProperty, kLastTextProperty);
      container.ContainedRecords.Delete(i);
      return;
    }
    txo->SetRichText(text, fonts);
    if (textProperties) ApplyTextProperties(*box, *textProperties);
    return;
  }
  // Reached when the container has no text object yet, and also for empty text, which then gets a
  // box with an empty TXO. tree_ is dereferenced here, so the drawing has to exist before this
  // call.
  auto box = std::make_unique<TEscherClientTextBoxRecord>(
      TEscherRecordHeader::Create(0, EscherId::ClientTextbox, 0), groupCache_, tree_->Cache(), &container);
  auto txo = std::make_unique<TTXO>();
  txo->SetRichText(text, fonts);
  box->AssignClientData(std::move(txo), true);
  if (textProperties) ApplyTextProperties(*box, *textProperties);
  container.ContainedRecords.Add(std::move(box));
}

void TDrawing::SetTextLinkFormula(TEscherSpContainerRecord& container, const std::vector<uint8_t>& tokens) {
  // Without tokens nothing is touched: a formula already on the text object stays, and no box is
  // made just to hold an empty one.
  if (tokens.empty()) return;
  TTXO* txo = nullptr;
  for (int32_t i = 0; i < container.ContainedRecords.GetCount() && !txo; ++i)
    if (auto* box = dynamic_cast<TEscherClientTextBoxRecord*>(container.ContainedRecords.GetItem(i)))
      txo = box->Txo();
  // A link needs a TXO to sit on, so a shape without text gets a box with an empty one. Unlike
  // SetTxoText, this path also accepts a drawing without a tree and then passes a null cache.
  if (!txo) {
    auto box = std::make_unique<TEscherClientTextBoxRecord>(
        TEscherRecordHeader::Create(0, EscherId::ClientTextbox, 0), groupCache_,
        tree_ ? tree_->Cache() : nullptr, &container);
    auto made = std::make_unique<TTXO>();
    // The raw pointer is taken before ownership moves to the box, because made is null after the
    // move and the formula is still to be written through txo.
    txo = made.get();
    box->AssignClientData(std::move(made), true);
    container.ContainedRecords.Add(std::move(box));
  }
  txo->Formula = TObjFormula::FromTokens(tokens);
}

void TDrawing::SetShapeTextFromDrawingText(
    TEscherSpContainerRecord& container, const TDrawingRichString& text, const IDrawingTextWorkbook* workbook,
    const TShapeProperties* shape, const TObjectTextProperties* textProperties, IWorkbookFonts* fonts) {
  // An empty text becomes an empty TRichString, which makes SetTxoText remove an existing text
  // box. The shape's own font, when there is one, is handed to the conversion.
  const TRichString rich =
      text.IsEmpty() ? TRichString() : ToRichString(text, workbook, shape ? shape->ShapeFont.get() : nullptr);
  // Repeats the condition under which SetTxoText adds its Tahoma run. That run is in the TXO but
  // not in rich, so the presence of runs alone would not show that the caller gave any formatting;
  // the flag keeps the two cases apart below.
  const bool runAdded = !rich.Text().empty() && TakesTahomaRun(container) && rich.IndexOfRunAt(0) < 0;
  SetTxoText(container, rich, fonts, textProperties);
  if (!container.Opt) return;
  // Looks at the TXO as it stands after SetTxoText, taking the same first box that method writes
  // to. If the box was removed, the flag stays false and the given text is stored as it is.
  bool formatted = false;
  for (int32_t i = 0; i < container.ContainedRecords.GetCount(); ++i) {
    auto* box = dynamic_cast<TEscherClientTextBoxRecord*>(container.ContainedRecords.GetItem(i));
    if (const auto* txo = box ? dynamic_cast<const TTXO*>(box->ClientData.get()) : nullptr) {
      formatted = !txo->Runs().empty();
      break;
    }
  }
  // The given text says everything the TXO's runs say, unless those runs are all the formatting.
  if (!formatted || text.IsEmpty() || runAdded) {
    container.Opt->SetTextRichString(text);
    return;
  }
  // The TXO has runs that come from the given text, so the options get a rich text rebuilt from
  // those same characters and runs. Alignment is not part of a TRichString and is passed
  // separately, with 1 when no text properties are given.
  const int32_t alignment = textProperties ? textProperties->HAlignment : 1;
  container.Opt->SetTextRichString(FromRichString(rich, workbook, CellHAlignToDrawingAlign(alignment)));
}

// ---- comment boxes

TEscherClientDataRecord* TDrawing::AddComment(TDrawingGroup& group, const TImageProperties& boxProperties,
                                              const TObjectTextProperties* textProperties,
                                              const TRichString& text, IWorkbookFonts* fonts,
                                              bool takeAutomaticFlags) {
  // The drawing must exist before anything else is built: the container, the options and the
  // patriarch lookup all depend on tree_, and groupCache_ is read again from the group because the
  // new records are constructed with it.
  CreateEmptyDrawing(group);
  groupCache_ = group.GroupCache();
  std::unique_ptr<TEscherSpContainerRecord> container = NewShapeContainer(nullptr);
  std::unique_ptr<TEscherOPTRecord> opt =
      NewPresetOpt(TPresetOpt::Comment, groupCache_, tree_->Cache(), container.get());
  // Kept because container is moved into the tree below; the record itself stays where it is, so
  // sp can still be used to add text, fill and name. The same pattern serves opt and obj in the
  // control methods.
  TEscherSpContainerRecord* sp = container.get();
  TEscherContainerRecord* patriarch = Patriarch();
  // The box's anchor is passed on unchanged, whereas the controls below send theirs through
  // ControlAnchor. Comment callers therefore have to give cells in the drawing's own count.
  TEscherClientDataRecord* cd = AddShapeRecords(
      std::move(container), patriarch, patriarch, kTextBox, boxProperties.Anchor, std::nullopt,
      std::move(opt), NewObjFromTemplate(TObjTemplate::Comment, &boxProperties, takeAutomaticFlags),
      std::nullopt, false, 0, false);
  // Text settings are applied even when the caller has none, so a comment's text box does not
  // depend on whether properties were passed.
  TObjectTextProperties defaults;
  SetTxoText(*sp, text, fonts, textProperties ? textProperties : &defaults);
  // A box that brings its own fill (a legacy note's fill colour or fill element) paints with it.
  if (const auto* object = dynamic_cast<const TObjectProperties*>(&boxProperties);
      object && object->Fill && sp->Opt)
    SetEscherFill(*sp->Opt, object->Fill, nullptr, nullptr, kCommentFillColor, true);
  // Through the name index: the box is found by its name.
  if (sp->Opt && !boxProperties.ShapeName.empty()) sp->Opt->SetShapeNameProperty(boxProperties.ShapeName);
  return cd;
}

// ---- form controls

int32_t TDrawing::AddControlShape(TObjTemplate kind, const TObjectProperties& p,
                                  const TFormControlData& control, IWorkbookFonts* fonts) {
  // Expects the drawing and groupCache_ to be ready, which AddFormControl sees to. Settings of the
  // object itself are made before the shape joins the tree; formulas, fill, caption and name
  // follow afterwards through the references o, m and sp, which stay valid because only the owning
  // pointers move.
  std::unique_ptr<TEscherSpContainerRecord> container = NewShapeContainer(nullptr);
  const bool button = kind == TObjTemplate::Button;
  std::unique_ptr<TEscherOPTRecord> opt =
      NewPresetOpt(ControlOpt(kind), groupCache_, tree_->Cache(), container.get());
  TEscherOPTRecord& o = *opt;
  TEscherSpContainerRecord* sp = container.get();
  TEscherContainerRecord* patriarch = Patriarch();
  std::unique_ptr<TMsObj> obj = NewObjFromTemplate(kind, &p, false);
  TMsObj& m = *obj;
  // The two flags are optional: one that is not given leaves what the template set, which differs
  // from giving false.
  if (control.AutoFill) m.SetObjFlag(TMsObj::FlagAutoFill, *control.AutoFill);
  if (control.AutoLine) m.SetObjFlag(TMsObj::FlagAutoLine, *control.AutoLine);
  if (control.Checked != 0 && (kind == TObjTemplate::CheckBox || kind == TObjTemplate::RadioButton))
    m.SetCheckState(control.Checked);
  if (kind == TObjTemplate::ListBox) m.SetSelectionType(control.SelectionType);
  // When the look is not stated, spinners and scroll bars count as flat and get no 3D shading, and
  // the other controls get it. A stated FlatLook wins for each kind.
  const bool spin = kind == TObjTemplate::Spinner || kind == TObjTemplate::ScrollBar;
  m.Set3DShading(!control.FlatLook.value_or(spin));
  if (control.Spin && m.HasScrollData()) m.SetScrollProperties(*control.Spin);
  if (control.Value && m.HasScrollData()) m.SetScrollValue(*control.Value);
  if (kind == TObjTemplate::ComboBox || kind == TObjTemplate::ListBox) {
    // The control's own values, else those its description's list properties hold.
    TComboBoxProperties list;
    // Starts from what the object already holds, so fields that are not overwritten below survive
    // when the whole set is written back.
    m.GetComboBoxProperties(list);
    const TComboBoxProperties* described = p.ComboBox.get();
    // A negative line count means not given, in the control as well as in its description. With -1
    // in the control and 12 in the description the result is 12; with -1 in both, the object's own
    // count stays.
    if (control.DropLines && *control.DropLines >= 0)
      list.DropLines = *control.DropLines;
    else if (described && described->DropLines >= 0)
      list.DropLines = described->DropLines;
    // Selection falls back from the control to the description and then to the object. For the
    // selected items an empty list in the control counts as not given, so a described list is
    // taken instead.
    list.Selection = control.Selection.value_or(described ? described->Selection : m.GetSelection());
    list.SelectedItems =
        !control.SelectedItems.empty() || !described ? control.SelectedItems : described->SelectedItems;
    m.SetComboBoxProperties(list);
  }
  AddShapeRecords(std::move(container), patriarch, patriarch, kObjHostControl, ControlAnchor(p.Anchor),
                  std::nullopt, std::move(opt), std::move(obj), std::nullopt, false, 0, false);
  const int32_t type = m.GetObjType();
  // The listed types accept a linked cell even if they have no link formula yet. Other types, such
  // as a button, accept one only when their object already carries a link formula.
  const bool takesLink = type == ObjType::CheckBox || type == ObjType::OptionButton ||
                         type == ObjType::Spinner || type == ObjType::ScrollBar || type == ObjType::ListBox ||
                         type == ObjType::DropDown || m.GetLinkFormula() != nullptr;
  if (!control.LinkedCell.empty() && takesLink) {
    const TObjFormula link = TObjFormula::FromTokens(control.LinkedCell);
    m.SetLinkFormula(m.GetLinkSubrecordId(), &link, false);
  }
  // The source range goes into the list subrecord, separate from the linked cell above, so a list
  // box or drop-down can have both. For other types the range is ignored.
  if (!control.ListRange.empty() && (type == ObjType::ListBox || type == ObjType::DropDown)) {
    const TObjFormula range = TObjFormula::FromTokens(control.ListRange);
    m.SetLinkFormula(ObjFt::LbsData, &range, false);
  }
  if (!control.Macro.empty()) {
    const TObjFormula macro = TObjFormula::FromTokens(control.Macro);
    m.SetLinkFormula(ObjFt::Macro, &macro, false);
  }
  if (p.Fill) SetEscherFill(o, p.Fill, nullptr, nullptr, kCommentFillColor, true);
  // Spinners, scroll bars, list boxes and drop-downs have no caption, so one given for them is
  // dropped. The caption is set after AddShapeRecords because TakesTahomaRun looks for the object
  // in the container's client data.
  const bool hasText = button || type == ObjType::CheckBox || type == ObjType::OptionButton ||
                       type == ObjType::Label || type == ObjType::GroupBox;
  TObjectTextProperties defaults(true, 1, 1, TTextRotation::None);
  if (hasText && !control.Caption.Text().empty())
    SetTxoText(*sp, control.Caption, fonts, p.TextProperties ? p.TextProperties.get() : &defaults);
  // Through the name index: the control is found by its name ("@name" paths).
  if (!control.ShapeName.empty())
    o.SetShapeNameProperty(control.ShapeName);
  else if (!p.ShapeName.empty())
    o.SetShapeNameProperty(p.ShapeName);
  // The new shape is the last record, at count - 1, and one more is taken off for the patriarch's
  // own shape. With two earlier controls the count is 4 after adding and the result is 2.
  return patriarch->ContainedRecords.GetCount() - 2;  // the patriarch's own shape comes first
}

int32_t TDrawing::AddFormControl(TDrawingGroup& group, const TObjectProperties& p,
                                 const TFormControlData& control, IWorkbookFonts* fonts) {
  // Missing shape properties give -1, which ends in the default branch. That branch returns before
  // CreateEmptyDrawing, so a refused type does not leave an empty drawing on the sheet.
  const int32_t shapeType = p.ShapeProperties ? p.ShapeProperties->ShapeType : -1;
  TObjTemplate kind;
  switch (shapeType) {
    case ObjType::Button:
      kind = TObjTemplate::Button;
      break;
    case ObjType::CheckBox:
      kind = TObjTemplate::CheckBox;
      break;
    case ObjType::OptionButton:
      kind = TObjTemplate::RadioButton;
      break;
    case ObjType::Label:
      kind = TObjTemplate::Label;
      break;
    case ObjType::Spinner:
      kind = TObjTemplate::Spinner;
      break;
    case ObjType::ScrollBar:
      kind = TObjTemplate::ScrollBar;
      break;
    case ObjType::ListBox:
      kind = TObjTemplate::ListBox;
      break;
    case ObjType::GroupBox:
      kind = TObjTemplate::GroupBox;
      break;
    case ObjType::DropDown:
      kind = TObjTemplate::ComboBox;
      break;
    case ObjType::Picture: {
      // An ActiveX control or OLE object shown as its picture; a picture linked to a range.
      if (!p.HasPicture()) return -1;
      // This case returns by itself and never reaches the preparation after the switch, so it
      // prepares the drawing here, once it is known that there is a picture to show.
      CreateEmptyDrawing(group);
      groupCache_ = group.GroupCache();
      if (control.EmbeddedKind == 1) return AddActiveXPicture(p, control);
      if (control.EmbeddedKind == 2) return AddOlePicture(p, control);
      // Neither an ActiveX control nor an OLE object: the shape is added as an ordinary picture
      // that takes over just the anchor, the name and the picture fill. The anchor is shifted
      // here, since this path does not go through AddControlShape.
      TObjectProperties picture;
      picture.Anchor = ControlAnchor(p.Anchor);
      picture.ShapeName = p.ShapeName;
      picture.SetPicture(p.GetPictureFill());
      AddShapeFromProperties(group, picture, nullptr, true, nullptr);
      TEscherContainerRecord* patriarch = Patriarch();
      return patriarch->ContainedRecords.GetCount() - 2;
    }
    default:
      return -1;
  }
  CreateEmptyDrawing(group);
  groupCache_ = group.GroupCache();
  return AddControlShape(kind, p, control, fonts);
}

int32_t TDrawing::AddActiveXPicture(const TObjectProperties& p, const TFormControlData& control) {
  return AddEmbeddedPicture(p, control, true);
}

int32_t TDrawing::AddOlePicture(const TObjectProperties& p, const TFormControlData& control) {
  return AddEmbeddedPicture(p, control, false);
}

// Common path of ActiveX controls and OLE objects. The flag selects the preset options and the
// object template, and OLE objects get their extra settings further down. The caller must have
// checked HasPicture and prepared the drawing, because the fill and its blip are used without a
// test.
int32_t TDrawing::AddEmbeddedPicture(const TObjectProperties& p, const TFormControlData& control,
                                     bool activeX) {
  const IBlipFill& fill = p.GetPictureFill();
  TBytes bytes = fill->GetBlip()->GetData();
  TXlsImgType type = ImageTypeFromBytes(bytes, fill->GetBlip()->GetContentType());
  // An object without image data still needs a picture to be shown by, so an empty bitmap stands
  // in and the type is set to match it.
  if (bytes.empty()) {
    bytes = EmptyPicture();
    type = TXlsImgType::Bmp;
  }
  // Images of unknown type and bitmaps with more than 24 bits per pixel go through
  // PrepareImageData first; this has to happen before the blip is stored from bytes and type.
  if (type == TXlsImgType::Unknown || (type == TXlsImgType::Bmp && IsBmpOver24Bits(bytes, 0)))
    PrepareImageData(bytes, type, true);
  std::unique_ptr<TEscherSpContainerRecord> container = NewShapeContainer(nullptr);
  std::unique_ptr<TEscherOPTRecord> opt =
      NewPresetOpt(activeX ? TPresetOpt::ControlPicture : TPresetOpt::OleObject, groupCache_, tree_->Cache(),
                   container.get(), p.PreferRelativeResize);
  TEscherOPTRecord& o = *opt;
  o.SetBlipPropertyTyped(TEscherOPTRecord::PropPib, bytes, type);
  ApplyPictureSettings(o, p, p.ShapeName);
  std::unique_ptr<TMsObj> obj =
      NewObjFromTemplate(activeX ? TObjTemplate::ActiveXControl : TObjTemplate::OleObject, &p, false);
  TMsObj& m = *obj;
  // Both formulas are locals whose addresses are passed on, so they are built before the call.
  // Empty token lists are passed as null, which tells "no link" apart from a formula without
  // tokens.
  const TObjFormula linked = TObjFormula::FromTokens(control.LinkedCell);
  const TObjFormula listFill = TObjFormula::FromTokens(control.ListRange);
  m.Obj().AddControlPictFmla(control.ProgId, control.EmbeddedParts,
                             control.LinkedCell.empty() ? nullptr : &linked,
                             control.ListRange.empty() ? nullptr : &listFill);
  if (!activeX) {
    m.Obj().SetShowAsIcon(control.ShowAsIcon);
    m.Obj().SetDde(control.Dde);
    m.Obj().SetAutoLoad(control.AutoLoad);
    m.OleClassName = control.ProgId;
    m.OleText2 = control.LinkPath;
    m.OleText3 = control.UpdateMode;
  }
  TEscherContainerRecord* patriarch = Patriarch();
  AddShapeRecords(std::move(container), patriarch, patriarch, kObjHostControl, ControlAnchor(p.Anchor),
                  std::nullopt, std::move(opt), std::move(obj), std::nullopt, false, 0, false);
  if (!control.Macro.empty()) {
    const TObjFormula macro = TObjFormula::FromTokens(control.Macro);
    m.SetLinkFormula(ObjFt::Macro, &macro, false);
  }
  return patriarch->ContainedRecords.GetCount() - 2;
}

// ---- autofilter buttons

void TDrawing::AddAutoFilterButtons(TDrawingGroup& group, int32_t row,
                                    const std::vector<std::pair<int32_t, int32_t>>& blocks) {
  // The old buttons go first, so calling this again for a changed filter replaces the set and does
  // not stack new drop-downs on the old ones.
  RemoveAutoFilterButtons();
  AutoFilterButtons.clear();
  AddAutoFilterObjects(row, blocks);
  CreateEmptyDrawing(group);
  groupCache_ = group.GroupCache();
  // Each block of columns gets one button, whatever its width. The anchor runs from the top left
  // of the first cell to the top left of the cell diagonally after the last: row 4 with block 2 to
  // 3 spans from row 4, column 2 to row 5, column 4. These indexes are used without the shift that
  // ControlAnchor makes.
  for (const auto& [first, last] : blocks) {
    std::unique_ptr<TEscherSpContainerRecord> container = NewShapeContainer(nullptr);
    std::unique_ptr<TEscherOPTRecord> opt =
        NewPresetOpt(TPresetOpt::AutoFilter, groupCache_, tree_->Cache(), container.get());
    TClientAnchor anchor =
        TClientAnchor::Create(static_cast<TWbAnchorType>(1), row, 0, first, 0, row + 1, 0, last + 1, 0);
    TEscherContainerRecord* patriarch = Patriarch();
    AddShapeRecords(std::move(container), patriarch, patriarch, kObjHostControl, anchor, std::nullopt,
                    std::move(opt), NewObjFromTemplate(TObjTemplate::AutoFilterDropDown, nullptr, false),
                    std::nullopt, false, 0, false);
  }
}

void TDrawing::RemoveAutoFilterButtons() {
  // Cleared before the early return, so the list is emptied even when the sheet has no drawing or
  // no cached objects.
  AutoFilterButtons.clear();
  TEscherDwgCache* d = tree_ ? tree_->Cache() : nullptr;
  if (!d || !d->ObjCache) return;
  TEscherContainerRecord* patriarch = Patriarch();
  if (!patriarch) RaiseXlsAdapterError(TXlsAdapterError::ErrorLoadingEscherRecord);
  // Containers are collected first and removed after the loop, because removing shapes while
  // walking the object cache could change the very list being iterated. Only drop-downs directly
  // under the patriarch are taken; one nested in a group is left alone.
  std::vector<TEscherRecord*> doomed;
  for (auto it = d->ObjCache->Items.rbegin(); it != d->ObjCache->Items.rend(); ++it) {
    const auto* obj = dynamic_cast<const TMsObj*>((*it)->ClientData.get());
    TEscherContainerRecord* container = (*it)->GetParent();
    if (obj && obj->IsAutoFilterDropDown() && container && container->GetParent() == patriarch)
      doomed.push_back(container);
  }
  for (TEscherRecord* r : doomed) patriarch->ContainedRecords.Remove(r);
}

// ---- header and footer pictures

TEscherOPTRecord* TDrawing::FindHeaderFooterOpt(int32_t pageKind, int32_t section) const {
  TEscherDwgCache* d = tree_ ? tree_->Cache() : nullptr;
  if (!d || !d->BlipCache) return nullptr;
  const std::u16string name = HeaderFooterSectionName(pageKind, section);
  // Searches from the end, so if several pictures carry the same section name the last one in the
  // cache is returned. The getters, the setter and the delete all go through here and therefore
  // agree on the record.
  for (auto it = d->BlipCache->Items.rbegin(); it != d->BlipCache->Items.rend(); ++it)
    if (SameName((*it)->GetString(kPropShapeName), name)) return *it;
  return nullptr;
}

int32_t TDrawing::CountHeaderFooterImages(int32_t pageKind, int32_t section) const {
  TEscherDwgCache* d = tree_ ? tree_->Cache() : nullptr;
  if (!d || !d->BlipCache) return 0;
  const std::u16string name = HeaderFooterSectionName(pageKind, section);
  return static_cast<int32_t>(
      std::count_if(d->BlipCache->Items.begin(), d->BlipCache->Items.end(),
                    [&](const TEscherOPTRecord* o) { return SameName(o->GetString(kPropShapeName), name); }));
}

void TDrawing::SetHeaderFooterImage(TDrawingGroup& group, int32_t pageKind, int32_t section, TBytes bytes,
                                    TXlsImgType type, const TDrawingSize& size) {
  // A section that already has a picture keeps its shape: the image and the size are changed in
  // place, and the other options, such as crop or contrast, are not touched here. Empty bytes put
  // an empty bitmap there and do not remove the shape.
  if (TEscherOPTRecord* opt = FindHeaderFooterOpt(pageKind, section)) {
    if (bytes.empty()) {
      opt->ReplacePicture(EmptyPicture(), TXlsImgType::Bmp);
    } else {
      opt->ReplacePicture(bytes, type);
    }
    SetHeaderAnchor(*opt, size.Width, size.Height);
    return;
  }
  CreateEmptyDrawing(group);
  groupCache_ = group.GroupCache();
  TObjectProperties p;
  p.HeaderAnchor = size;
  p.ShapeName = HeaderFooterSectionName(pageKind, section);
  // Has to be worked out before the next call, which moves bytes away. Other types than JPEG are
  // taken as upright.
  const TJpegOrientation orientation =
      type == TXlsImgType::Jpeg ? GetJpegExifOrientationSafe(bytes) : TJpegOrientation::Normal;
  AddImageAt(group, std::move(bytes), type, p, &p, TCropArea::CreateEmpty(), nullptr, false, orientation,
             nullptr);
}

void TDrawing::DeleteHeaderFooterImage(int32_t pageKind, int32_t section) {
  TEscherDwgCache* d = tree_ ? tree_->Cache() : nullptr;
  if (!d || !d->BlipCache) return;
  TEscherContainerRecord* patriarch = Patriarch();
  if (!patriarch) RaiseXlsAdapterError(TXlsAdapterError::ErrorLoadingEscherRecord);
  TEscherOPTRecord* opt = FindHeaderFooterOpt(pageKind, section);
  if (!opt) return;
  // Climbs from the options to the ancestor directly below the patriarch, because that is the
  // record the patriarch can remove. If the picture sits inside a group, the whole group goes with
  // it. A chain that never meets the patriarch removes nothing.
  TEscherRecord* top = opt->GetParent();
  while (top && top->GetParent() && top->GetParent() != patriarch) top = top->GetParent();
  if (top && top->GetParent() == patriarch) patriarch->ContainedRecords.Remove(top);
}

// On false, bytes and type keep whatever the caller had in them, so the result must be tested
// before they are used.
bool TDrawing::GetHeaderFooterImage(int32_t pageKind, int32_t section, TBytes& bytes,
                                    TXlsImgType& type) const {
  const TEscherOPTRecord* opt = FindHeaderFooterOpt(pageKind, section);
  if (!opt) return false;
  TMemoryStream stream;
  type = TXlsImgType::Unknown;
  opt->GetImageData(stream, type, TEscherOPTRecord::PropPib);
  bytes = stream.Bytes();
  return true;
}

bool TDrawing::GetHeaderFooterImageSize(int32_t pageKind, int32_t section, TDrawingSize& size) const {
  const TEscherOPTRecord* opt = FindHeaderFooterOpt(pageKind, section);
  if (!opt) return false;
  const auto [width, height] = GetHeaderAnchor(*opt);
  size = {width, height};
  return true;
}

IHeaderOrFooterImageProperties TDrawing::GetHeaderFooterImageProperties(int32_t pageKind,
                                                                        int32_t section) const {
  const TEscherOPTRecord* opt = FindHeaderFooterOpt(pageKind, section);
  if (!opt) return nullptr;
  auto p = std::make_shared<THeaderOrFooterImageProperties>();
  // Looks the record up again by the same name and so reads the one already found; its result
  // needs no test here.
  GetHeaderFooterImageSize(pageKind, section, p->Size);
  p->FileName = opt->GetString(kPropPictureName);
  p->SetCropArea(TCropArea::Create(opt->GetValue(kPropCropTop, 0), opt->GetValue(kPropCropBottom, 0),
                                   opt->GetValue(kPropCropLeft, 0), opt->GetValue(kPropCropRight, 0)));
  // The value goes through uint32_t so that a colour with its top bit set stays positive in 64
  // bits. A stored 0xFFFFFFFF becomes 4294967295 and cannot be mistaken for -1, which means that
  // no transparent colour is set.
  p->TransparentColor = opt->HasProperty(kPropTransparent)
                            ? static_cast<int64_t>(static_cast<uint32_t>(opt->GetValue(kPropTransparent, 0)))
                            : -1;
  // Absent properties get neutral values, and for contrast that is 65536, not 0 as for brightness
  // and gamma.
  p->Brightness = opt->GetValue(kPropBrightness, 0);
  p->Contrast = opt->GetValue(kPropContrast, 65536);
  p->Gamma = opt->GetValue(kPropGamma, 0);
  // From here to Macro the values are fixed and not read from the shape, so callers cannot use
  // them to learn how the picture's object is set up.
  p->Lock = true;
  p->Print = true;
  p->Published = false;
  p->Disabled = false;
  p->DefaultSize = false;
  p->AutoFill = false;
  p->AutoPict = true;
  p->AutoLine = false;
  p->Macro.clear();
  p->PreferRelativeResize = opt->GetPreferRelativeResize();
  p->LockAspectRatio = opt->GetLockAspectRatio();
  p->BiLevel = opt->GetBiLevel();
  p->Grayscale = opt->GetGrayscale();
  return p;
}

}  // namespace workbook
