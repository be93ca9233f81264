/*
 * Loads the header and footer pictures, the legacy drawing shapes and the comments of one xlsx
 * sheet. Legacy drawings are read first: their comment boxes go to a locator, other shapes and the
 * pictures go to the caller's legacy info. Then the comments parts are gathered, and each accepted
 * comment becomes a note that holds its own text. Sizes come from the sheet being loaded, so its
 * rows and columns have to be in place beforehand. A part or picture that is missing or unreadable
 * leaves a trace entry, and loading goes on with the rest.
 */
#include "workbook/model/xlsx_comments_load.h"

#include <memory>

#include "platform/rtl/unicode.h"
#include "workbook/biff8/drawing/comment_locator.h"
#include "workbook/cells/note_record.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/foundations/streams.h"
#include "workbook/model/sheet.h"
#include "workbook/model/xls_file.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_comments_reader.h"

namespace workbook {

namespace {

// The sizes of a sheet while it loads: its own rows and columns, the workbook's default font, no
// screen scaling.
class TLoadingSheetSizes final : public IRowColSize {
 public:
  // The sheet is held by reference and must outlive this object; the font is its own copy.
  TLoadingSheetSizes(const TSheet& sheet, TWbFont font) : sheet_(sheet), font_(std::move(font)) {}
  TWbFont GetDefaultFont() const override { return font_; }
  int32_t GetScreenScaling() const override { return 100; }
  double GetColWidthFactor() const override { return 1.0; }
  double GetRowHeightFactor() const override { return 1.0; }
  bool ActiveSheetShowsFormulas() const override { return false; }
  TCachedFontWidth GetCachedFontWidth() const override { return cache_; }
  void SetCachedFontWidth(const TCachedFontWidth& cache) override { cache_ = cache; }
  double GetDefaultRowHeightTwips() const override { return sheet_.GetDefaultRowHeight(); }
  // Rows and columns are one-based in this interface and zero-based in the sheet, hence the - 1
  // here and below. A row below 1 counts as having no record, which keeps a negative index away
  // from the cells.
  bool RowHasNoRecord(int32_t row) const override { return row < 1 || !sheet_.Cells.HasRowRecord(row - 1); }
  // A row without a record takes the default height even when hiddenAsZero is set.
  double GetRowHeightTwips(int32_t row, bool hiddenAsZero) const override {
    return RowHasNoRecord(row) ? GetDefaultRowHeightTwips() : sheet_.GetRowHeight(row - 1, hiddenAsZero);
  }
  double GetColWidth(int32_t col, bool hiddenAsZero) const override {
    return col < 1 ? GetDefaultColWidth() : sheet_.GetColWidth(col - 1, hiddenAsZero);
  }
  double GetDefaultColWidth() const override { return sheet_.GetDefaultColWidth(); }

 private:
  const TSheet& sheet_;
  TWbFont font_;
  TCachedFontWidth cache_;
};

// Falls back in steps: the font of the "Normal" style, then that of style format 0 when the style
// is not found or its index is out of range, then font 0 when there are no style formats at all.
// The count is tested before GetItem, since format 0 need not exist.
TWbFont DefaultFontOf(const TWorkbookGlobals& g) {
  const TWorkbookStyles& styles = g.Styles;
  int32_t xf = styles.Styles.FindStyleXF(u"Normal");
  if (xf < 0 || xf >= styles.StyleXFs.Count()) xf = 0;
  if (styles.StyleXFs.Count() == 0) return styles.Fonts.GetWbFont(0);
  return styles.Fonts.GetWbFont(styles.StyleXFs.GetItem(xf)->FontIndex);
}

void Trace(const std::u16string& message) {
  ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(TXlsxMissingPartError::Kind, message));
}

// The name of the part the source part names by relationship id; empty (with a trace entry) when the
// relationship is missing or external.
std::u16string RelatedPartName(TOpenXmlReader& reader, const std::u16string& sourcePart,
                               const std::u16string& id) {
  const TRelationship* rel = reader.Package()->GetPartRelationships(sourcePart).Find(id);
  // A target of the literal text "NULL" is handled like a missing one, so no attempt is made to
  // open a part of that name.
  if (!rel || rel->IsExternal() || rel->Target.empty() || rel->Target == u"NULL") {
    Trace(u"The part \"" + id + u"\" of \"" + sourcePart + u"\" is missing.");
    return {};
  }
  // The target is resolved against the part that names it, so the same relative target can lead to
  // different parts for different sources.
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
    const TBytes bytes = reader.ReadPartBytes(partName, contentType);
    TReadOnlyMemoryStream stream(bytes);
    // Opened as non-strict whatever the workbook's own form; the comments parts below follow the
    // strict flag instead.
    std::unique_ptr<TOpenXmlReader> part = CreateXmlPartReader(stream, false);
    read(*part, vml);
  } catch (const rtl::Exception& e) {
    Trace(u"The legacy drawing \"" + partName + u"\" cannot be read: " + rtl::Utf8ToUtf16(e.what()));
    return false;
  }
  // A problem concerns a single shape, so it is only traced and the drawing still counts as read.
  for (const TVmlProblem& p : vml.Problems)
    Trace(u"The legacy drawing shape \"" + p.ShapeId + u"\" of \"" + partName + u"\" is left out: " +
          p.Message);
  return true;
}

// The bytes of a picture the legacy drawing names; empty when the relationship or part is missing.
std::vector<uint8_t> PictureBytes(TOpenXmlReader& reader, const std::u16string& vmlPart,
                                  const std::u16string& relId) {
  // No relationship id means no picture was named, which is not worth a trace entry; a named one
  // that cannot be found is traced by RelatedPartName.
  if (relId.empty()) return {};
  const std::u16string name = RelatedPartName(reader, vmlPart, relId);
  if (name.empty()) return {};
  try {
    std::u16string contentType;
    return reader.ReadPartBytes(name, contentType);
  } catch (const rtl::Exception& e) {
    Trace(u"The picture \"" + name + u"\" cannot be read: " + rtl::Utf8ToUtf16(e.what()));
    return {};
  }
}

void AddNote(TSheet& sheet, int32_t row0, int32_t col0, const TRichString& text,
             const std::u16string& author) {
  // The box is not yet part of an xlsx sheet's drawing: the note keeps its text itself.
  TNoteRecord* note = TNoteRecord::CreateNew(author);
  note->SetText(text);
  sheet.Notes.AddNote(row0, col0, note);
}

}  // namespace

// Turns a legacy shape into the properties of a comment box. Without an anchor in the shape, or
// without sizes to measure with, the box keeps a null anchor.
ICommentProperties VmlNoteBox(const TVmlShape& shape, IRowColSize* sizes) {
  auto box = std::make_shared<TCommentProperties>();
  box->Anchor = TClientAnchor::CreateNull();
  if (shape.Anchor && sizes) {
    const TVmlAnchor& a = *shape.Anchor;
    const TWbAnchorType type = static_cast<TWbAnchorType>(a.AnchorType);
    // The offsets of a note are never scaled by the screen scaling.
    box->Anchor = TClientAnchor::CreateFromPixelCorners(type, a.TopRow + 1, a.TopOffset, a.LeftCol + 1,
                                                        a.LeftOffset, a.BottomRow + 1, a.BottomOffset,
                                                        a.RightCol + 1, a.RightOffset, sizes, false);
  }
  box->CropArea = TCropArea::CreateEmpty();
  box->ShapeName = shape.Name;
  // Either sign of visibility is enough to show the box: it is hidden only when the shape is
  // hidden and its client data does not call it visible.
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
  // These pictures are looked up from the drawing part, not from the sheet part, because their
  // relationships belong to the drawing. One without bytes is dropped.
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
  // Built once for the sheet, so the font width cached while one box is measured can serve the
  // next.
  TLoadingSheetSizes sizes(sheet, DefaultFontOf(*book.Globals));
  for (const std::u16string& id : legacy.LegacyDrawingIds) {
    TVmlDrawing vml;
    std::u16string partName;
    if (!ReadLegacyDrawing(reader, sheetPartName, id, partName, vml, ReadVmlDrawing)) continue;
    for (TVmlShape& shape : vml.Shapes) {
      // Only type 25 is treated as a comment box. Other shapes are moved to the legacy info with
      // their picture bytes filled in first; unlike a header picture, such a shape is kept even
      // when its bytes are empty.
      if (shape.ObjectType != 25) {
        if (shape.ImageData) shape.ImageData->Bytes = PictureBytes(reader, partName, shape.ImageData->RelId);
        legacy.ObjectProperties.Add(std::move(shape));
        continue;
      }
      // The handler sits inside the loop, so a box that fails is left out alone and the remaining
      // shapes are still read.
      try {
        locator.AddCommentShape(VmlNoteBox(shape, &sizes), TOneCellRef{shape.NoteRow, shape.NoteCol});
      } catch (const rtl::Exception& e) {
        Trace(u"The comment box of \"" + sheetPartName + u"\" is left out: " + rtl::Utf8ToUtf16(e.what()));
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
      // Moved over only after the whole part has been read, so a part that fails midway adds none
      // of its comments.
      for (TXlsxComment& c : read.Comments) comments.push_back(std::move(c));
    } catch (const rtl::Exception& e) {
      Trace(u"The comments \"" + partName + u"\" cannot be read: " + rtl::Utf8ToUtf16(e.what()));
    }
  }

  for (const TXlsxComment& c : comments) {
    // Comments carry one-based cells and notes zero-based ones. A row or column of 0 gives -1 and
    // the comment is skipped.
    const int32_t row0 = c.Row - 1;
    const int32_t col0 = c.Col - 1;
    if (row0 < 0 || col0 < 0) continue;
    // Shape ids matter only in strict files. If two comments there name shape 7, the first becomes
    // a note and the second is dropped; in other files both become notes. A negative id goes
    // straight to the note.
    if (strict && c.ShapeId >= 0) {
      // The first comment of a shape id waits for that shape; a later one is left out.
      if (!locator.AddComment(c.ShapeId, std::make_unique<TXlsxCommentInfo>(
                                             TCellAddress::Create(c.Row, c.Col), c.Text, c.Author)))
        continue;
    }
    // A comment whose box the legacy drawing lacks is kept all the same, with the standard box.
    AddNote(sheet, row0, col0, c.Text, c.Author);
  }
}

}  // namespace workbook
