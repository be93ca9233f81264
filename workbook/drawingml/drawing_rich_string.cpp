/*
 * Builds, edits, joins and orders immutable text values made of paragraphs. Edits copy the
 * paragraph vector, change the copy and pass it to Create, so values that share the old vector
 * never see the change. A value without a vector is the empty one, which is why methods test the
 * pointer before they dereference it. The joined text is built on the first request and kept
 * beside the paragraphs.
 */
#include "workbook/drawingml/drawing_rich_string.h"

#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {

TDrawingRichString TDrawingRichString::Create(std::vector<TDrawingTextParagraph> paragraphs) {
  TDrawingRichString s;
  // An empty vector still gives a non-null pointer, so the result has zero paragraphs yet HasValue
  // is true.
  s.paragraphs_ = std::make_shared<const std::vector<TDrawingTextParagraph>>(std::move(paragraphs));
  return s;
}

TDrawingRichString TDrawingRichString::CreateFromText(const std::u16string& text) {
  // The text is not split: "a\nb" stays one run in one paragraph.
  return Create({TDrawingTextParagraph::CreateFromText(text, TDrawingParagraphProperties::Default(),
                                                       TDrawingTextProperties::Empty())});
}

TDrawingRichString TDrawingRichString::CreateFromText(const std::u16string& text,
                                                      TDrawingAlignment alignment) {
  return Create({TDrawingTextParagraph::CreateFromText(
      text, TDrawingParagraphProperties::CreateWithAlignment(alignment), TDrawingTextProperties::Empty())});
}

TDrawingRichString TDrawingRichString::ReplaceParagraph(int32_t index,
                                                        const TDrawingTextParagraph& paragraph) const {
  if (!paragraphs_ || index < 0 || index >= ParagraphCount()) return *this;
  std::vector<TDrawingTextParagraph> copy = *paragraphs_;
  copy[static_cast<size_t>(index)] = paragraph;
  return Create(std::move(copy));
}

TDrawingRichString TDrawingRichString::CloneWithNewFieldIds() const {
  if (!paragraphs_) return *this;
  std::vector<TDrawingTextParagraph> copy;
  copy.reserve(paragraphs_->size());
  for (const TDrawingTextParagraph& p : *paragraphs_) copy.push_back(p.WithNewFieldIds());
  return Create(std::move(copy));
}

const TDrawingTextParagraph& TDrawingRichString::GetParagraph(int32_t index) const {
  if (index < 0 || index >= ParagraphCount()) RaiseRangeError();
  return (*paragraphs_)[static_cast<size_t>(index)];
}

std::u16string TDrawingRichString::Text() const {
  if (text_) return *text_;
  if (!paragraphs_) return {};
  std::u16string t;
  // The separator goes before every paragraph but the first, so "ab", "" and "c" give "ab\n\nc".
  for (size_t i = 0; i < paragraphs_->size(); ++i) {
    if (i > 0) t += u'\n';
    t += (*paragraphs_)[i].GetText();
  }
  // Copies taken after this point share the cached text; values made through Create start without
  // one.
  text_ = std::make_shared<const std::u16string>(t);
  return t;
}

bool TDrawingRichString::HasKeptXml() const {
  if (!paragraphs_) return false;
  for (const TDrawingTextParagraph& p : *paragraphs_)
    if (!p.GetExtraXml().empty()) return true;
  return false;
}

int32_t TDrawingRichString::CompareTo(const TDrawingRichString& other) const {
  if (int32_t c = CompareInt(ParagraphCount(), other.ParagraphCount())) return c;
  // The counts are equal here, so GetParagraph cannot raise for either side.
  for (int32_t i = 0; i < ParagraphCount(); ++i)
    if (int32_t c = GetParagraph(i).CompareTo(other.GetParagraph(i))) return c;
  return 0;
}

TDrawingAlignment CellHAlignToDrawingAlign(int32_t alignment) {
  switch (alignment) {
    case 2:
    case 6:
      return TDrawingAlignment::Center;
    case 3:
      return TDrawingAlignment::Right;
    case 5:
      return TDrawingAlignment::Justified;
    case 4:
    case 7:
      return TDrawingAlignment::Distributed;
    // 0, 1 and values outside the table all end up left aligned.
    default:
      return TDrawingAlignment::Left;
  }
}

}  // namespace workbook
