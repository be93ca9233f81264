/*
 * Turns the rich text of a TXO record into DrawingML text and merges it with the text the shape
 * already has. TxoTextToDrawingText takes one of three paths: a linked text changes just the first
 * run, an empty text or that of object type 25 is rebuilt from the TXO, and other texts are kept.
 * What is left then passes through SetFirstParagraphAlignment. Changes are made by building new
 * texts and paragraphs and assigning the result to the text passed in.
 */
#include "workbook/biff8/drawing/escher_txo_text.h"

#include <utility>
#include <vector>

#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/drawingml/drawing_rich_convert.h"

namespace workbook {

namespace {

bool HasFirstRun(const TDrawingRichString& text) {
  return text.ParagraphCount() > 0 && text.GetParagraph(0).GetRunCount() > 0;
}

TDrawingRichString WithFirstParagraph(const TDrawingRichString& text, const TDrawingTextParagraph& first) {
  return text.ReplaceParagraph(0, first);
}

// The converted text with its first run made a "TxLink" field of a new identifier; one empty field
// paragraph when it has no run.
TDrawingRichString MakeTxLinkParagraph(const TDrawingRichString& converted) {
  const std::u16string id = NewBracedGuid();
  if (HasFirstRun(converted)) {
    const TDrawingTextParagraph& p = converted.GetParagraph(0);
    const TDrawingTextRun& run = p.GetRun(0);
    // Only the first run becomes the field, with its own text and properties; further runs and
    // paragraphs of the converted text stay as converted.
    return WithFirstParagraph(
        converted, p.WithRun(0, TDrawingTextRun::CreateField(u"TxLink", id, run.Text, run.Properties)));
  }
  std::vector<TDrawingTextRun> runs{
      TDrawingTextRun::CreateField(u"TxLink", id, u"", TDrawingTextProperties::Empty())};
  std::vector<TDrawingTextParagraph> paragraphs{TDrawingTextParagraph::Create(
      std::move(runs), TDrawingParagraphProperties(), TDrawingTextProperties::Empty())};
  return TDrawingRichString::Create(std::move(paragraphs));
}

}  // namespace

TDrawingRichString SetFirstParagraphAlignment(const TDrawingRichString& text, TDrawingAlignment alignment) {
  if (text.ParagraphCount() == 0) return text;
  const TDrawingTextParagraph& first = text.GetParagraph(0);
  if (first.GetProperties().Alignment.HasValue()) return text;
  TDrawingParagraphProperties properties = first.GetProperties();
  properties.Alignment = NullableTDrawingAlignment::Create(alignment);
  return text.ReplaceParagraph(
      0, TDrawingTextParagraph::Create(first.GetRuns(), properties, first.GetEndParagraphProperties(),
                                       first.GetExtraXml()));
}

bool TxoTextToDrawingText(const IWorkbookFonts* fonts, const IDrawingTextWorkbook* workbook, const TTXO* txo,
                          int32_t objectType, bool textIsLinked, TDrawingAlignment alignment,
                          TDrawingRichString& text) {
  if (textIsLinked) {
    // A linked text without a TXO keeps what the shape has and still goes on to the alignment
    // step.
    if (!txo && text.IsEmpty()) return false;
    if (txo) {
      const TDrawingRichString converted =
          FromRichStringWithTemplate(text, txo->GetRichText(fonts), workbook);
      if (text.IsEmpty() || !HasFirstRun(text)) {
        text = MakeTxLinkParagraph(converted);
      } else if (HasFirstRun(converted)) {
        const TDrawingTextParagraph& first = text.GetParagraph(0);
        text = WithFirstParagraph(text, first.WithRun(0, converted.GetParagraph(0).GetRun(0)));
      } else {
        // A TXO without runs blanks the first run instead of removing it, so the next update still
        // finds a run to fill.
        const TDrawingTextParagraph& first = text.GetParagraph(0);
        text = WithFirstParagraph(text, first.WithRun(0, TDrawingTextRun::Empty()));
      }
    }
  } else if (text.IsEmpty() || objectType == 25) {
    if (!txo) return false;
    text = FromRichString(txo->GetRichText(fonts), workbook, alignment);
  }
  if (text.IsEmpty() || text.ParagraphCount() == 0) return false;
  text = SetFirstParagraphAlignment(text, alignment);
  return true;
}

}  // namespace workbook
