// The drawing objects of an xlsx sheet through the workbook interface: the objects its drawing parts
// hold, in document order, with the members of groups below them. Pictures carry the bytes of their
// media parts; shapes their text and their fill and line as escher options.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "workbook/drawingml/xlsx_drawing_object.h"
#include "workbook/model/sheet_drawing.h"

namespace workbook {

class TSheet;
class TWorkbook;
class TWorkbookStyles;
class TOpenXmlReader;
class TXlsxDrawingShape;
class TEscherContainerRecord;
class ITheme;
class TXlsxChartSpace;
class TDrawing;
class TFontRecordList;
struct TLegacyInfo;

// The sizes of a sheet while it loads: its own rows and columns, the workbook's default font (Calibri 11
// when no font measurer is installed, so that anchors are still placed), no screen scaling.
class TXlsxLoadingSheetSizes final : public IRowColSize {
 public:
  TXlsxLoadingSheetSizes(const TSheet& sheet, const TWorkbookStyles& styles);
  TWbFont GetDefaultFont() const override;
  int32_t GetScreenScaling() const override { return 100; }
  double GetColWidthFactor() const override { return 1.0; }
  double GetRowHeightFactor() const override { return 1.0; }
  bool ActiveSheetShowsFormulas() const override { return false; }
  TCachedFontWidth GetCachedFontWidth() const override { return cache_; }
  void SetCachedFontWidth(const TCachedFontWidth& cache) override { cache_ = cache; }
  double GetDefaultRowHeightTwips() const override;
  bool RowHasNoRecord(int32_t row) const override;
  double GetRowHeightTwips(int32_t row, bool hiddenAsZero) const override;
  double GetColWidth(int32_t col, bool hiddenAsZero) const override;
  double GetDefaultColWidth() const override;

 private:
  const TSheet& sheet_;
  const TWorkbookStyles& styles_;
  TCachedFontWidth cache_;
};

class TXlsxSheetDrawing final : public ISheetDrawing {
 public:
  TXlsxSheetDrawing();
  ~TXlsxSheetDrawing() override;

  // Takes the object over as the last top-level object; container is the escher shape (or group) it
  // was added to the sheet's escher drawing as, nil when it was not.
  IDrawingShape* Add(std::unique_ptr<TXlsxDrawingObject> object, TEscherContainerRecord* container = nullptr);
  // An object added to the sheet's escher drawing after the drawing parts were read (a form control),
  // as the last top-level object: it reads and changes its escher shape as an .xls sheet's objects do.
  IDrawingShape* AddEscherObject(TEscherContainerRecord* container, TDrawing* drawing,
                                 TFontRecordList* fonts);

  int32_t ObjectCount() const override { return static_cast<int32_t>(objects_.size()); }
  // The graphic frames that show a chart, in document order (members of groups included).
  std::vector<TXlsxDrawingShape*> ChartFrames();
  // The chart tied to the frame at that position of ChartFrames; nil when none is.
  std::shared_ptr<TXlsxChartSpace> ChartOfFrame(int32_t index);
  // The chart tied to the object when it is a chart frame of this drawing; nil otherwise.
  std::shared_ptr<TXlsxChartSpace> ChartOf(const IDrawingShape* shape);
  // Ties a chart to a chart frame of this drawing; nothing for another object.
  void SetChartOf(IDrawingShape* shape, std::shared_ptr<TXlsxChartSpace> chart);
  IDrawingShape* Object(int32_t index) override;
  // A copy of the top-level object at the index with its members, as its drawing part gave it; nil
  // outside the objects.
  std::unique_ptr<TXlsxDrawingObject> CopyOfObject(int32_t index) const;
  // Takes the object (a top-level object or a group member) out of the drawing together with its escher
  // shape and the connector rules that name it.
  void DeleteObject(IDrawingShape* shape) override;
  // Told of the chart of every chart frame that leaves the drawing (the frame or a group holding it).
  void SetOnChartRemoved(std::function<void(const TXlsxChartSpace*)> onChartRemoved) {
    onChartRemoved_ = std::move(onChartRemoved);
  }
  void ExchangeObjects(int32_t first, int32_t second) override;
  // The sheet's escher drawing the objects' shapes were added to (nil: none).
  void SetEscherDrawing(TDrawing* drawing) { escher_ = drawing; }
  void AddPicture(const TDrawingPicture& picture, const TImageProperties& properties) override;
  // By name through the index of the escher drawing the objects were added to (the names are those of
  // the drawing parts); shape ids are those of the drawing parts.
  IDrawingShape* FindShapeByName(const std::u16string& name) override;
  std::u16string NameReference(const std::u16string& name) override;
  // No box is made: nil, object id 0 (the note keeps its text itself).
  TEscherClientDataRecord* AddCommentBox(int32_t row, int32_t col, const TRichString& text,
                                         const TCommentProperties& box, int32_t& objectId) override;
  ICommentProperties GetCommentBox(TEscherClientDataRecord*) override { return nullptr; }
  TEscherClientDataRecord* FindClientData(int32_t) override { return nullptr; }
  TRichString GetText(TEscherClientDataRecord*) override { return TRichString(); }
  void SetText(TEscherClientDataRecord*, const TRichString&) override {}
  TEscherClientDataRecord* CopyShape(TEscherClientDataRecord*, TRecordCopyContext*,
                                     int32_t& objectId) override {
    objectId = 0;
    return nullptr;
  }
  void RemoveShape(TEscherClientDataRecord*) override {}

 private:
  std::vector<std::unique_ptr<IDrawingShape>> objects_;
  TDrawing* escher_ = nullptr;
  std::function<void(const TXlsxChartSpace*)> onChartRemoved_;
};

// Places an object read from a drawing part in the sheet's drawing (made on first use) and adds it to
// the sheet's escher drawing through the shape builder, so that a picture is stored, numbered and
// handed out like one of an .xls sheet. The theme (nil: the default theme) resolves style references.
// A picture whose bytes cannot be decoded is kept without them, with a trace entry.
void AddXlsxDrawingObject(TSheet& sheet, std::unique_ptr<TXlsxDrawingObject> object,
                          const ITheme* theme = nullptr);
// Adds a graphic frame showing the chart at the anchor (0-based) as the sheet's last top-level object,
// the drawing made on first use; the chart joins the sheet's charts. False when the sheet's drawing takes
// no DrawingML objects (one read from an .xls drawing).
bool AddXlsxChartFrame(TSheet& sheet, const TClientAnchor& anchor, std::shared_ptr<TXlsxChartSpace> chart);
// An object id none of the sheet's DrawingML objects (or their members) has.
int64_t FreshXlsxShapeId(const TSheet& sheet);

// Reads the drawing parts the sheet part (relationship id of the workbook part) names into the sheet's
// drawing, after the sheet's cells, rows and columns are in place. A part that is missing or cannot be
// read is traced and skipped. With legacy given, a top-level shape whose id a note names for its box
// (CommentBoxShapes) becomes that note's box instead of a shape of its own; a note whose shape none of
// the drawings holds keeps the standard box, with a trace entry.
void LoadXlsxSheetDrawings(TOpenXmlReader& reader, const std::u16string& sheetRelationshipId,
                           const std::vector<std::u16string>& drawingIds, TSheet& sheet,
                           TWorkbookStyles& styles, bool chartSheet, TLegacyInfo* legacy = nullptr);

// Once every sheet is read: objects of the drawing parts that show cells take their formulas, parsed on
// the sheet (1-based index - 1 given): a picture linked to a cell range its picture formula, a shape
// whose text is linked to a cell the formula of its text box. A formula that cannot be read is
// traced and left out.
void LinkXlsxDrawingObjects(TWorkbook& book, TSheet& sheet, int32_t sheetIndex);

// Once the sheet's charts are read (in the document order of its drawings' chart references), each
// chart frame of its drawing gets its chart. Counts that differ leave the frames without charts and a
// trace entry.
void TieXlsxChartsToFrames(TSheet& sheet);

}  // namespace workbook
