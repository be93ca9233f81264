// The text of a text box's TXO as DrawingML text: the form the shape-properties query gives text boxes
// of Excel 97-2003 files, like the text of xlsx shapes.
#pragma once

#include <cstdint>

#include "workbook/drawingml/drawing_rich_string.h"

namespace workbook {

class TTXO;
class IWorkbookFonts;
class IDrawingTextWorkbook;

// The TXO's text into `text` (the shape's current DrawingML text, also the model of run and paragraph
// properties): a linked text goes into the first run (a "TxLink" field run with a new identifier when
// the current text has no run); an unlinked text replaces an empty current text and always the text
// of a comment box (object type 25); other current texts stay. The first paragraph then takes the
// alignment unless it has one. True when the text ends up not empty.
bool TxoTextToDrawingText(const IWorkbookFonts* fonts, const IDrawingTextWorkbook* workbook, const TTXO* txo,
                          int32_t objectType, bool textIsLinked, TDrawingAlignment alignment,
                          TDrawingRichString& text);

// The first paragraph with the alignment when it has none; other paragraphs and texts unchanged.
TDrawingRichString SetFirstParagraphAlignment(const TDrawingRichString& text, TDrawingAlignment alignment);

}  // namespace workbook
