// The property table of a shape (OPT atom): values of the table, picture extras that only DrawingML
// carries, the table's parse with its complex data and blip references, the accessors with defaults,
// and the shape's pictures (blip references kept in step with the picture store's reference counts).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/cells/cell_range.h"
#include "workbook/drawingml/blip.h"
#include "workbook/drawingml/drawing_rich_string.h"
#include "workbook/drawingml/image_data.h"
#include "workbook/drawingml/image_properties.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/drawingml/text_body.h"

namespace workbook {

class IWorkbookColors;
class TEscherBSERecord;
class TEscherXlsxShapeRecord;
class TEscherSpContainerRecord;
class TMsObj;
class TObjFormula;
class TTXO;

enum class TEscherSubRecordValueType : int32_t {
  Empty = 0,
  Number = 1,
  BSE = 2,
  ComplexData = 3,
  EmptyBlip = 4
};

// One value of a property table. Copies share the byte array of complex data until Copy.
class TEscherSubRecordValue {
 public:
  static TEscherSubRecordValue CreateEmpty(bool picture);
  static TEscherSubRecordValue CreateNumber(int32_t value);
  static TEscherSubRecordValue CreateBSE(TEscherBSERecord* bse);
  static TEscherSubRecordValue CreateComplexData(bool flag,
                                                 std::shared_ptr<const std::vector<uint8_t>> bytes);
  static TEscherSubRecordValue Copy(const TEscherSubRecordValue& source);

  TEscherSubRecordValueType Kind() const { return kind_; }
  bool IsEmpty() const { return kind_ == TEscherSubRecordValueType::Empty; }
  bool IsNumber() const { return kind_ == TEscherSubRecordValueType::Number; }
  bool IsBSE() const { return kind_ == TEscherSubRecordValueType::BSE; }
  bool IsComplexData() const { return kind_ == TEscherSubRecordValueType::ComplexData; }
  bool IsEmptyBlip() const { return kind_ == TEscherSubRecordValueType::EmptyBlip; }

  // Each raises core error 194 naming both kinds when the value is of another kind.
  int32_t AsNumber() const;
  TEscherBSERecord* AsBSE() const;
  const std::vector<uint8_t>& AsComplexData() const;
  bool IsBlipData() const;
  static std::u16string KindName(int32_t kind);

 private:
  void Check(TEscherSubRecordValueType wanted) const;
  TEscherSubRecordValueType kind_ = TEscherSubRecordValueType::Empty;
  int32_t number_ = 0;
  std::shared_ptr<const std::vector<uint8_t>> data_;
  TEscherBSERecord* bse_ = nullptr;
};

// Picture information from DrawingML that the binary table cannot hold.
struct TBlipExtra {
  std::unique_ptr<TBlipTransformList> Transforms;
  std::unique_ptr<TBlipPhotoLayer> PhotoLayer;
  TSVGBlip Svg;
  std::vector<std::u16string> Strings;

  void Clear();
  static void Copy(const TBlipExtra& source, TBlipExtra& destination);
  void FreeObjects();
};

// The palettes of a copy of drawing objects from one workbook into another; within one workbook both
// are nil.
struct TCopyPalettes {
  const IWorkbookColors* Source = nullptr;
  const IWorkbookColors* Dest = nullptr;
  bool Differ() const { return Source && Dest && Source != Dest; }
};

// What the workbook makes of an object's formula (the sheets, names and external references it names
// are the workbook's).
class IObjectFormulaReader {
 public:
  virtual ~IObjectFormulaReader() = default;
  // The formula as text without "="; empty when it does not read.
  virtual std::u16string FormulaText(const TObjFormula& formula) const = 0;
  // The cells of a formula of one reference (1-based) with the sheet a 3-D reference names (empty for
  // the object's own sheet); false for any other formula.
  virtual bool FormulaRange(const TObjFormula& formula, TXlsCellRange& range,
                            std::u16string& sheet) const = 0;
};

class TEscherOPTRecord : public TEscherDataRecord {
 public:
  static constexpr int32_t PropPib = 260;
  static constexpr int32_t PropFillBlip = 390;
  static constexpr int32_t PropFillColor = 385;

  TEscherOPTRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                   TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherOPTRecord() override;

  void SetParent(TEscherContainerRecord* parent) override;
  // Parses the table once the record is complete, then drops the bytes.
  void AfterLoad(TExcelFile* workbook) override;
  void LoadProperties();
  void SetDataAndLoad(std::vector<uint8_t> bytes);
  // Takes over the table of another record (of this drawing or another one): every property, the
  // pictures referenced again in this record's picture store (copied into it when the source's store
  // is another one), the DrawingML extras, fill, line, text and hyperlink. Between two workbooks the
  // colour properties pass RemapCopiedColor.
  void CopyFrom(const TEscherOPTRecord& source, const TCopyPalettes& palettes = {});
  // A colour property (fill, fill back, line, line back, shadow, extrusion) copied between two
  // workbooks: a palette entry the two palettes give differently becomes the source's colour as an
  // explicit RGB value; every other value stays.
  static int32_t RemapCopiedColor(int32_t id, int32_t value, const TCopyPalettes& palettes);
  void InitProperties();

  // Table access by property id (14 bits).
  bool HasProperty(int32_t id) const { return Properties.count(id) != 0; }
  int32_t GetValue(int32_t id, int32_t defaultValue) const;
  double GetFixed(int32_t id, double defaultValue) const;
  bool GetFlag(int32_t id, int32_t bit, std::optional<bool> defaultValue) const;
  bool HasFlags(int32_t id, int32_t bits) const;
  std::vector<uint8_t> GetComplex(int32_t id) const;
  std::u16string GetString(int32_t id) const;
  TEscherBSERecord* GetBlip(int32_t id) const;
  int64_t PropertySize(int32_t id) const;
  void SetValue(int32_t id, int32_t value, std::optional<int32_t> defaultValue);
  void SetFixed(int32_t id, double value, std::optional<double> defaultValue);
  static int32_t FloatToFixed(double value);
  void SetFlags(int32_t id, int32_t value, bool andFlag, bool orFlag);
  void SetComplex(int32_t id, const std::vector<uint8_t>* bytes);
  void SetString(int32_t id, const std::u16string& text);
  void DeleteProperty(int32_t id);
  void DeletePropertyRange(int32_t first, int32_t last);
  void DeleteAllProperties();

  // Pictures.
  bool HasBlips() const { return !BlipProperties.empty(); }
  bool HasPicture() const;
  TEscherBSERecord* FindBlip(int32_t id) const;
  int32_t GetBlipPosition(int32_t id) const;
  // Writes the picture of the property to the stream with its type; nothing without one.
  void GetImageData(TStream& stream, TXlsImgType& imageType, int32_t id) const;
  TXlsImgType GetBlipImageType(int32_t id) const;
  void SetPictureCellRange(const TXlsCellRange& range);
  // Stores a picture in the picture store, sharing an equal one; its 0-based position.
  int32_t StoreBlip(const std::vector<uint8_t>& bytes, TXlsImgType type);
  void ReplacePicture(const std::vector<uint8_t>& bytes, TXlsImgType type);
  void ReplaceBlip(TEscherBSERecord* bse);
  void SetBlipProperty(int32_t id, const std::vector<uint8_t>& bytes);
  // The fill's picture as fillBlip, fillType a stretched picture (3) or a tiled texture (2); the property
  // must not be present yet (TXlsAdapterError::ErrorProcessingEscherRecord).
  void SetFillBlip(const TBlipFill& fill);
  // The same with the picture's type given.
  void SetBlipPropertyTyped(int32_t id, const std::vector<uint8_t>& bytes, TXlsImgType type);
  // A picture property without a picture (bytes nobody could read): the shape counts as a picture
  // whose type is unknown and which has no bytes.
  void SetEmptyBlipProperty(int32_t id);
  // The DrawingML transforms of the picture and of the fill picture: a copy of those given from
  // DrawingML, else the ones the properties imply (BuildTransforms); nil when none applies.
  std::unique_ptr<TBlipTransformList> GetPictureTransforms() const;
  std::unique_ptr<TBlipTransformList> GetFillTransforms() const;
  // A transparent colour (pictureTransparent) and a fill opacity below 1 as transforms.
  std::unique_ptr<TBlipTransformList> BuildTransforms() const;

  // Named properties: the flags, pictures adjustments, names and crop the rest of the engine asks for;
  // a setter with a default removes the property at the default.
  bool GetVisible() const;
  void SetVisible(bool visible);
  int32_t GetBlackWhiteMode() const { return GetValue(772, 0); }
  bool GetPreferRelativeResize() const { return GetFlag(831, 0x10, BlipDefault); }
  void SetPreferRelativeResize(bool value);
  bool GetLockAspectRatio() const { return GetFlag(127, 0x80, BlipDefault); }
  void SetLockAspectRatio(bool value);
  bool GetGrayscale() const { return HasFlags(319, 0x40004); }
  void SetGrayscale(bool value);
  bool GetBiLevel() const { return HasFlags(319, 0x20002); }
  void SetBiLevel(bool value);
  bool GetFilled(std::optional<bool> defaultValue) const { return GetFlag(447, 0x10, defaultValue); }
  bool HasLine() const { return HasFlags(511, 0x80008); }
  bool HasExplicitTextMargins() const { return !GetFlag(191, 0x08, false); }
  std::u16string GetPictureName() const { return GetString(261); }
  void SetPictureName(const std::u16string& name) { SetString(261, name); }
  std::u16string GetShapeNameProperty() const { return GetString(896); }
  // A new name moves the record in the drawing's by-name index; the same name touches nothing.
  void SetShapeNameProperty(const std::u16string& name);
  // wzDescription, else the picture's name.
  std::u16string GetDescription() const;
  TCropArea GetCrop() const;
  // An unset area removes the four sides.
  void SetCrop(const TCropArea& crop);
  int32_t GetTransparentColor() const { return GetValue(263, -1); }
  void SetTransparentColor(int32_t color) { SetValue(263, color, -1); }
  int32_t GetBrightness() const { return GetValue(265, 0); }
  void SetBrightness(int32_t value) { SetValue(265, value, 0); }
  int32_t GetContrast() const { return GetValue(264, 0x10000); }
  void SetContrast(int32_t value) { SetValue(264, value, 0x10000); }
  int32_t GetGamma() const { return GetValue(266, 0); }
  void SetGamma(int32_t value) { SetValue(266, value, 0); }
  double GetRotation() const { return GetFixed(4, 0); }
  // The DrawingML name given with the shape, else the table's name.
  std::u16string GetShapeName() const { return ShapeName.empty() ? GetShapeNameProperty() : ShapeName; }
  void SetShapeName(const std::u16string& name) { ShapeName = name; }

  // The DrawingML a shape came with: each getter answers the value given to the table, else the one
  // the xlsx shape record beside it holds (asked once and kept).
  IShapeFill GetShapeFill();
  IShapeLine GetShapeLine();
  IShapeFont GetShapeFont();
  IShapeEffects GetShapeEffects();
  const TTxPr& GetTextProperties();
  const IEffectStyle& GetEffectStyle() const { return EffectStyle; }
  // Keeps a copy; nil clears.
  void SetEffectStyle(const IEffectStyle& style) { EffectStyle = style ? style->Clone() : nullptr; }
  void SetShapeFont(IShapeFont font) { ShapeFont = std::move(font); }
  void SetShapeEffects(IShapeEffects effects) { ShapeEffects = std::move(effects); }
  // The text inside the DrawingML text properties, as paragraphs or as one plain text.
  void SetTextRichString(const TDrawingRichString& text);
  void SetTextString(const std::u16string& text);
  // Keeps the geometry; the xlsx shape record beside the table (made when there is none and a geometry
  // is given) takes it and the shape's properties.
  void SetShapeGeometry(IShapeGeom geometry, const TShapeProperties* shape);
  // pihlShape (898) or another hyperlink property: an empty link removes it (and for 898 the hint);
  // else the HLINK data of the link without its cell range (the registered hyperlink factory writes
  // it), for 898 also kept as the shape's hyperlink with its tool-tip as the hint.
  void SetHyperlinkProperty(int32_t id, const TDrawingHyperlink& hyperlink);
  void SetHyperlink(const TDrawingHyperlink& hyperlink) { SetHyperlinkProperty(898, hyperlink); }
  void SetHoverHyperlink(const TDrawingHyperlink& hyperlink) { HoverHyperlink = hyperlink; }
  const TDrawingHyperlink& GetHoverHyperlink() const { return HoverHyperlink; }
  // The kept hyperlink; else pihlShape's HLINK bytes read by the factory against the base, with the
  // hint of the xlsx shape record as its tool-tip; empty without either.
  TDrawingHyperlink GetHyperlink(const std::u16string& hyperlinkBase) const;
  // The tool-tip of the click hyperlink, in the xlsx shape record (made when there is none and the text
  // is not empty).
  void SetHyperlinkHint(const std::u16string& text);
  // The xlsx shape record beside the table in the shape container; nil without one.
  TEscherXlsxShapeRecord* GetXlsxShapeRecord() const;

  // Facts of the neighbouring records of the same shape.
  TEscherSpContainerRecord* GetShapeContainer() const;
  // The shape atom's type; 4095 without one.
  int32_t GetSpShapeType() const;
  void SetSpShapeType(int32_t type);
  // The shape atom's identifier; -1 without one.
  int64_t GetShapeId() const;
  bool IsConnector() const;
  TMsObj* GetClientObject() const;
  TTXO* GetTextObject() const;
  // The picture formula of the client object when it names what the picture shows: the OBJ has one
  // and is neither a DDE link nor a control; nil otherwise.
  const TObjFormula* GetLinkedPictureFormula() const;
  // Under the same condition the cells that formula names (the sheet of a 3-D reference in sheet) and
  // its text; an empty range and text otherwise.
  TXlsCellRange GetLinkedRange(const IObjectFormulaReader& reader, std::u16string* sheet = nullptr) const;
  std::u16string GetLinkFormulaText(const IObjectFormulaReader& reader) const;

  // Picture extras given from DrawingML: the transforms are kept and what the table can say is
  // written to it (a colour made transparent, a fixed opacity).
  void SetPictureTransforms(const TBlipTransformList* transforms);
  void SetFillTransforms(const TBlipTransformList* transforms);
  void SetPicturePhotoLayer(const TBlipPhotoLayer* layer);
  void SetFillPhotoLayer(const TBlipPhotoLayer* layer);
  void SetPictureSvg(const TSVGBlip& svg) { PictureExtra.Svg = svg; }
  void SetPictureExtraStrings(const std::vector<std::u16string>& strings) { PictureExtra.Strings = strings; }
  void SetFillExtraStrings(const std::vector<std::u16string>& strings) { FillExtra.Strings = strings; }

  std::optional<int32_t> OrderKey;
  std::optional<bool> BlipDefault;
  std::vector<int32_t> BlipProperties;
  std::map<int32_t, TEscherSubRecordValue> Properties;
  std::vector<uint8_t> ShadeAlphas;
  std::u16string ShapeName;
  // The title of a shape that came from DrawingML (a table holds none of its own).
  std::u16string Title;
  int32_t ImageIndex = 0;
  TBlipExtra PictureExtra;
  TBlipExtra FillExtra;
  // The DrawingML fill and line a shape came with; they win over the table's fill and line.
  IShapeFill ShapeFill;
  IShapeLine ShapeLine;
  // The DrawingML effects, effect and font references and geometry a shape came with.
  IEffectStyle EffectStyle;
  IShapeEffects ShapeEffects;
  IShapeFont ShapeFont;
  IShapeGeom ShapeGeometry;
  // The click hyperlink the shape came with from DrawingML (empty otherwise), its tool-tip, and the
  // hyperlink on hover.
  TDrawingHyperlink Hyperlink;
  std::u16string HyperlinkHint;
  TDrawingHyperlink HoverHyperlink;
  // The DrawingML text properties of the shape, once asked for or given.
  TTxPr TextProperties;
  bool TextPropertiesLoaded = false;

 private:
  void AddBlipValue(int32_t id, TEscherBSERecord* bse);
  void RegisterInBlipCache();
  void GrowBy(int64_t bytes, int32_t entries);
};

}  // namespace workbook
