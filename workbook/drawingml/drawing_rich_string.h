// The text of a shape, text box or comment as one immutable value: DrawingML paragraphs of runs,
// with the plain text computed once. Copies share the paragraphs, which nothing changes in place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/drawingml/drawing_text.h"

namespace workbook {

class TDrawingRichString {
 public:
  // The empty value: no paragraphs at all.
  TDrawingRichString() = default;
  static TDrawingRichString Clear() { return {}; }
  static TDrawingRichString Create(std::vector<TDrawingTextParagraph> paragraphs);
  // One paragraph (default properties, optionally aligned) of one plain run.
  static TDrawingRichString CreateFromText(const std::u16string& text);
  static TDrawingRichString CreateFromText(const std::u16string& text, TDrawingAlignment alignment);

  // The paragraph at the index replaced; an index outside the paragraphs changes nothing.
  TDrawingRichString ReplaceParagraph(int32_t index, const TDrawingTextParagraph& paragraph) const;
  // Every field run gets a new id.
  TDrawingRichString CloneWithNewFieldIds() const;

  bool IsEmpty() const { return !paragraphs_; }
  bool HasValue() const { return !IsEmpty(); }
  int32_t ParagraphCount() const { return paragraphs_ ? static_cast<int32_t>(paragraphs_->size()) : 0; }
  // ERangeError outside 0..count - 1.
  const TDrawingTextParagraph& GetParagraph(int32_t index) const;
  // The paragraphs' texts joined by line feeds.
  std::u16string Text() const;
  std::u16string AsString() const { return Text(); }
  int32_t TextLength() const { return static_cast<int32_t>(Text().size()); }
  bool IsTextEmpty() const { return TextLength() == 0; }
  bool HasKeptXml() const;
  // The paragraph counts, then the paragraphs in order.
  int32_t CompareTo(const TDrawingRichString& other) const;
  bool Equals(const TDrawingRichString& other) const { return CompareTo(other) == 0; }

 private:
  std::shared_ptr<const std::vector<TDrawingTextParagraph>> paragraphs_;
  mutable std::shared_ptr<const std::u16string> text_;
};

// The paragraph alignment standing for a cell's horizontal alignment (0 general ... 7 distributed).
TDrawingAlignment CellHAlignToDrawingAlign(int32_t alignment);

}  // namespace workbook
