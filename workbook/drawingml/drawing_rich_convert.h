// DrawingML text and the cell model's rich strings: ToRichString flattens paragraphs of runs with
// partial, inheritable properties into a plain text with complete font runs; FromRichString builds
// DrawingML text from a rich string, keeping the paragraph and run properties of a template.
#pragma once

#include <cstdint>
#include <string>

#include "workbook/cells/rich_string.h"
#include "workbook/drawingml/drawing_rich_string.h"
#include "workbook/drawingml/shape_font.h"

namespace workbook {

class ITheme;
class IWorkbookColors;

// What the conversions ask of the workbook.
class IDrawingTextWorkbook {
 public:
  virtual ~IDrawingTextWorkbook() = default;
  virtual TWbFont GetDefaultFont() const = 0;
  virtual const ITheme* GetTheme() const = 0;  // nothing without a theme
  virtual const IWorkbookColors* GetColors() const = 0;
};

// The current value of a text field (the renderer has one; the reading roads do not).
class IDrawingFieldEvaluator {
 public:
  virtual ~IDrawingFieldEvaluator() = default;
  virtual TRichString Evaluate(const std::u16string& fieldType) = 0;
};

// Pitch families 16..82 by their tens (1..5); anything else 0. The reverse gives family × 16.
int32_t FamilyOfPitchFamily(int32_t pitchFamily);
int32_t PitchFamilyOfFamily(int32_t family);

// The font of a run: the default font (the workbook's, else Tahoma 8 pt), the theme font of the
// reference, then the paragraph's default run properties, then the run's own.
TWbFont RunFont(const TDrawingTextProperties& paragraphDefaults, const TDrawingTextProperties& runProperties,
                const IDrawingTextWorkbook* workbook, const TShapeFont* fontReference,
                const TWbFont& defaultFont);

TRichString ToRichString(const TDrawingRichString& text, const IDrawingTextWorkbook* workbook,
                         const TShapeFont* fontReference, const TWbFont& defaultFont = TWbFont::CreateEmpty(),
                         IDrawingFieldEvaluator* fieldEvaluator = nullptr);

// The font the first run of the text gets, at position 0, over the chart font (when it has a value);
// a run at -1 with an empty font when the text has no paragraph or its first run says nothing.
TRTFRun FirstRunFont(const TDrawingRichString& text, const IDrawingTextWorkbook* workbook,
                     const TShapeFont* fontReference, const TWbChartFont& chartFont);

// Text properties saying what the font says; everything else from the base properties.
TDrawingTextProperties FontToTextProperties(const TWbFont& font, const TDrawingTextProperties& baseProperties,
                                            const IDrawingTextWorkbook* workbook);

TDrawingRichString FromRichString(const TRichString& rich, const IDrawingTextWorkbook* workbook,
                                  TDrawingAlignment alignment);
// Paragraph and run properties from the first paragraph of the template.
TDrawingRichString FromRichStringWithTemplate(const TDrawingRichString& templateText, const TRichString& rich,
                                              const IDrawingTextWorkbook* workbook);

}  // namespace workbook
