// The records of DrawingML text (the text bodies of shapes, comments and text boxes): paragraphs
// of runs, a run being a piece of text, a line break or a text field; run properties with the
// character attributes, fill, line, effects, fonts and hyperlinks; paragraph properties. All are
// values copied whole. Field ids are GUIDs drawn from a replaceable source, so that tests can fix
// them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "workbook/drawingml/drawing_effects.h"
#include "workbook/drawingml/drawing_fill_base.h"
#include "workbook/drawingml/drawing_values.h"
#include "workbook/drawingml/hyperlink.h"
#include "workbook/drawingml/line_style.h"
#include "workbook/drawingml/theme_font.h"
#include "workbook/foundations/core_types.h"

namespace workbook {

enum class TDrawingUnderlineStyle : int32_t {
  None = 0,
  Words = 1,
  Single = 2,
  Double = 3,
  Heavy = 4,
  Dotted = 5,
  DottedHeavy = 6,
  Dash = 7,
  DashHeavy = 8,
  DashLong = 9,
  DashLongHeavy = 10,
  DotDash = 11,
  DotDashHeavy = 12,
  DotDotDash = 13,
  DotDotDashHeavy = 14,
  Wavy = 15,
  WavyHeavy = 16,
  WavyDouble = 17
};
enum class TDrawingTextStrike : int32_t { NoStrike = 0, Single = 1, Double = 2 };
enum class TDrawingTextCapitalization : int32_t { None = 0, Small = 1, All = 2 };
enum class TDrawingAlignment : int32_t {
  Left = 0,
  Center = 1,
  Right = 2,
  Justified = 3,
  JustifiedLow = 4,
  Distributed = 5,
  ThaiDistributed = 6
};
enum class TDrawingFontAlign : int32_t { Auto = 0, Top = 1, Center = 2, Base = 3, Bottom = 4 };

// An optional enumeration value; reading an absent one raises "Invalid operation, <Name> has no
// value". Absent orders after present, present values by number.
template <class T, const char* Name>
struct TNullableEnum {
  TNullable<T> Data;
  static TNullableEnum Create(T v) { return TNullableEnum{TNullable<T>(v)}; }
  void Clear() { Data.Clear(); }
  bool HasValue() const { return Data.HasValue(); }
  const T& Value() const { return Data.Value(Name); }
  T GetValueOrDefault() const { return Data.GetValueOrDefault(static_cast<T>(0)); }
  int32_t CompareTo(const TNullableEnum& o) const {
    return CompareOptional(Data.Optional(), o.Data.Optional(), [](T a, T b) {
      return static_cast<int32_t>(a) < static_cast<int32_t>(b) ? -1 : (a == b ? 0 : 1);
    });
  }
  bool Equals(const TNullableEnum& o) const { return CompareTo(o) == 0; }
};

inline constexpr char NullableUnderlineName[] = "NullableTDrawingUnderlineStyle";
inline constexpr char NullableStrikeName[] = "NullableTDrawingTextStrike";
inline constexpr char NullableCapitalizationName[] = "NullableTDrawingTextCapitalization";
inline constexpr char NullableAlignmentName[] = "NullableTDrawingAlignment";
using NullableTDrawingUnderlineStyle = TNullableEnum<TDrawingUnderlineStyle, NullableUnderlineName>;
using NullableTDrawingTextStrike = TNullableEnum<TDrawingTextStrike, NullableStrikeName>;
using NullableTDrawingTextCapitalization =
    TNullableEnum<TDrawingTextCapitalization, NullableCapitalizationName>;
using NullableTDrawingAlignment = TNullableEnum<TDrawingAlignment, NullableAlignmentName>;

// The kept XML of the underline line (uLn/uLnTx) and fill (uFill/uFillTx).
struct TDrawingUnderline {
  std::u16string LineXml, FillXml;
  static TDrawingUnderline Create(std::u16string line, std::u16string fill) {
    return {std::move(line), std::move(fill)};
  }
  static TDrawingUnderline Empty() { return {}; }
  bool IsEmpty() const { return LineXml.empty() && FillXml.empty(); }
  bool HasValue() const { return !IsEmpty(); }
};

// The attributes of rPr, endParaRPr and defRPr.
struct TDrawingTextAttributes {
  std::optional<bool> Kumimoji;
  std::u16string Lang;
  std::u16string AltLang;
  std::optional<int32_t> Size;  // 1/100 point
  std::optional<bool> Bold;
  std::optional<bool> Italic;
  NullableTDrawingUnderlineStyle Underline;
  NullableTDrawingTextStrike Strike;
  std::optional<int32_t> Kern;
  NullableTDrawingTextCapitalization Capitalization;
  std::optional<TDrawingCoordinate> Spacing;
  std::optional<bool> NormalizeHeight;
  std::optional<double> Baseline;  // fraction of the font size
  std::optional<bool> NoProof;
  bool Dirty = false;
  bool Err = false;
  bool SmartTagClean = false;
  int32_t SmartTagId = 0;
  std::u16string Bmk;

  static TDrawingTextAttributes Empty() { return {}; }
  // Field by field in declaration order; absent after present; strings ordinally.
  int32_t CompareTo(const TDrawingTextAttributes& o) const;
  bool Equals(const TDrawingTextAttributes& o) const { return CompareTo(o) == 0; }
};

// Run properties.
struct TDrawingTextProperties {
  IFillStyle Fill;
  ILineStyle Line;
  IEffectProperties Effects;
  NullableTDrawingColor Highlight;
  TDrawingUnderline UnderlineFormat;
  NullableTThemeTextFont Latin, EastAsian, ComplexScript, Symbol;
  TDrawingHyperlink HyperlinkClick, HyperlinkMouseOver;
  bool RightToLeft = false;
  TDrawingTextAttributes Attributes;

  static TDrawingTextProperties Empty() { return {}; }
  // Says nothing at all.
  bool IsEmpty() const;
  // Run properties take no part in the order of runs and paragraphs.
  int32_t CompareTo(const TDrawingTextProperties&) const { return 0; }
};

// A new GUID as lower-case text in braces, from the current source.
std::u16string NewBracedGuid();
// Replaces the GUID source (nothing restores the random one); returns the previous source.
using TGuidSource = std::function<TGuid()>;
TGuidSource SetGuidSource(TGuidSource source);

struct TDrawingTextRun {
  std::u16string Text;
  TDrawingTextProperties Properties;
  std::u16string FieldType;
  std::u16string FieldId;

  static TDrawingTextRun Create(std::u16string text, const TDrawingTextProperties& properties) {
    return {std::move(text), properties, {}, {}};
  }
  static TDrawingTextRun Create(std::u16string text, std::u16string fieldType, std::u16string fieldId,
                                const TDrawingTextProperties& properties) {
    return {std::move(text), properties, std::move(fieldType), std::move(fieldId)};
  }
  static TDrawingTextRun CreateField(std::u16string fieldType, std::u16string fieldId, std::u16string text,
                                     const TDrawingTextProperties& properties) {
    return {std::move(text), properties, std::move(fieldType), std::move(fieldId)};
  }
  static TDrawingTextRun Empty() { return {}; }
  bool IsField() const { return !FieldType.empty(); }
  bool IsLineBreak() const { return Text == u"\n"; }
  // Text, field type, field id (an empty string first, then ordinal); the properties give 0.
  int32_t CompareTo(const TDrawingTextRun& o) const;
  // A copy with a new field id; a run without an id unchanged.
  TDrawingTextRun RenewFieldId() const;
};

struct TDrawingParagraphProperties {
  int32_t MarginLeft = 347663;  // EMU
  int32_t MarginRight = 0;
  int32_t Level = 0;
  TDrawingCoordinate Indent = TDrawingCoordinate::FromEmu(-342900);
  NullableTDrawingAlignment Alignment;
  TDrawingCoordinate DefaultTabSize;
  std::optional<bool> RightToLeft;
  bool EastAsianLineBreak = true;
  TDrawingFontAlign FontAlignment = TDrawingFontAlign::Base;
  bool LatinLineBreak = true;
  bool HangingPunctuation = false;
  TDrawingTextProperties DefaultRunProperties;
  bool HasDefaultRunProperties = false;

  static TDrawingParagraphProperties Default() { return {}; }
  static TDrawingParagraphProperties CreateWithAlignment(TDrawingAlignment alignment) {
    TDrawingParagraphProperties p;
    p.Alignment = NullableTDrawingAlignment::Create(alignment);
    return p;
  }
  TDrawingParagraphProperties WithDefaultRunProperties(const TDrawingTextProperties& properties) const {
    TDrawingParagraphProperties p = *this;
    p.DefaultRunProperties = properties;
    p.HasDefaultRunProperties = true;
    return p;
  }
  // The paragraph attributes; the default run properties take no part.
  int32_t CompareTo(const TDrawingParagraphProperties& o) const;
};

class TDrawingTextParagraph {
 public:
  TDrawingTextParagraph() = default;
  static TDrawingTextParagraph Create(std::vector<TDrawingTextRun> runs,
                                      const TDrawingParagraphProperties& properties,
                                      const TDrawingTextProperties& endParagraphProperties,
                                      std::u16string extraXml = {});
  static TDrawingTextParagraph CreateFromText(std::u16string text,
                                              const TDrawingParagraphProperties& properties,
                                              const TDrawingTextProperties& endParagraphProperties);

  int32_t GetRunCount() const { return static_cast<int32_t>(runs_.size()); }
  // ERangeError outside 0..count - 1.
  const TDrawingTextRun& GetRun(int32_t index) const;
  const std::vector<TDrawingTextRun>& GetRuns() const { return runs_; }
  const TDrawingParagraphProperties& GetProperties() const { return properties_; }
  const TDrawingTextProperties& GetEndParagraphProperties() const { return endProperties_; }
  const std::u16string& GetExtraXml() const { return extraXml_; }
  // The run at the index replaced; an index outside the runs changes nothing.
  TDrawingTextParagraph WithRun(int32_t index, const TDrawingTextRun& run) const;
  TDrawingTextParagraph WithNewFieldIds() const;
  // The runs' texts, computed once.
  const std::u16string& GetText() const;
  // Paragraphs with kept XML after the others and among themselves by that XML (ordinal); else
  // the run counts, the runs, the paragraph properties.
  int32_t CompareTo(const TDrawingTextParagraph& o) const;

 private:
  std::vector<TDrawingTextRun> runs_;
  TDrawingParagraphProperties properties_;
  TDrawingTextProperties endProperties_;
  std::u16string extraXml_;
  mutable std::optional<std::u16string> text_;
};

}  // namespace workbook
