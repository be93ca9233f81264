#include "workbook/xlsx/xlsx_cf_reader.h"

#include <algorithm>
#include <optional>

#include "platform/rtl/scope_exit.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/cell_range.h"
#include "workbook/formulas/constant_tokens.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/trace_text.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/foundations/xml/more_name_tags.h"
#include "workbook/styles/dxf_record.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_cell_reader.h"
#include "workbook/xlsx/xlsx_font_reader.h"
#include "workbook/xlsx/xlsx_styles_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

constexpr char16_t kX14ConditionalFormatsUri[] = u"{78C0D931-6437-407d-A8EE-F0AAD7539E65}";
constexpr char16_t kDataBarIdUri[] = u"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}";

bool SameUri(std::u16string_view a, std::u16string_view b) {
  return StrToUpperInvariant(a) == StrToUpperInvariant(b);
}

// -1 for a type this reader does not know (the rule is left out).
int32_t KindFromName(const std::u16string& name) {
  for (int32_t k = 0; k < 18; ++k) {
    const char* n = ConditionalFormatKindName(static_cast<TConditionalFormatKind>(k));
    if (std::u16string(n, n + std::char_traits<char>::length(n)) == name) return k;
  }
  return -1;
}

int32_t OperatorFromName(const std::u16string& name) {
  static const char16_t* const names[] = {
      u"between",  u"notBetween",         u"equal",          u"notEqual", u"greaterThan",
      u"lessThan", u"greaterThanOrEqual", u"lessThanOrEqual"};
  for (int32_t i = 0; i < 8; ++i)
    if (name == names[i]) return i + 1;
  return 0;
}

int32_t TimePeriodFromName(const std::u16string& name) {
  static const char16_t* const names[] = {u"today",     u"yesterday", u"tomorrow", u"last7Days", u"thisMonth",
                                          u"lastMonth", u"nextMonth", u"thisWeek", u"lastWeek",  u"nextWeek"};
  for (int32_t i = 0; i < 10; ++i)
    if (name == names[i]) return i;
  return -1;
}

// TXlsAdapterError::ErrorReadingRecords for a kind not in the list.
TCfvoType CfvoTypeFromName(const std::u16string& name) {
  for (int32_t k = 0; k < 8; ++k) {
    const char* n = CfvoTypeName(static_cast<TCfvoType>(k));
    if (std::u16string(n, n + std::char_traits<char>::length(n)) == name) return static_cast<TCfvoType>(k);
  }
  RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
}

// 0 (no icon set) for a name not in the list.
TCondFmtIconSet IconSetFromName(const std::u16string& name) {
  for (int32_t k = 1; k <= 20; ++k) {
    const char* n = IconSetName(static_cast<TCondFmtIconSet>(k));
    if (std::u16string(n, n + std::char_traits<char>::length(n)) == name)
      return static_cast<TCondFmtIconSet>(k);
  }
  return TCondFmtIconSet::None;
}

int32_t DirectionFromName(const std::u16string& name) {
  static const TTagSwitch kWords{TXlsxTag::leftToRight, TXlsxTag::rightToLeft};
  const int32_t tag = kWords(name);
  return tag == TXlsxTag::leftToRight ? 1 : tag == TXlsxTag::rightToLeft ? 2 : 0;
}

int32_t AxisPositionFromName(const std::u16string& name) {
  static const TTagSwitch kWords{TXlsxTag::middle, TXlsxTag::none};
  const int32_t tag = kWords(name);
  return tag == TXlsxTag::middle ? 1 : tag == TXlsxTag::none ? 2 : 0;
}

// Space-separated 0-based ranges; a piece that is no range inside the sheet raises.
std::vector<TExcelRange> ToRanges(const std::vector<TXlsCellRange>& list) {
  std::vector<TExcelRange> out;
  out.reserve(list.size());
  for (const TXlsCellRange& r : list) {
    if (r.IsNull() || r.Top < 0 || r.Left < 0 || r.Bottom < r.Top || r.Right < r.Left ||
        r.Bottom >= XlsxMaxRows || r.Right >= XlsxMaxColumns)
      RaiseXlsAdapterError(TXlsAdapterError::InvalidConditionalFormatRecord);
    out.push_back(TExcelRange{r.Top, r.Left, r.Bottom, r.Right});
  }
  return out;
}

std::vector<TExcelRange> ParseRangeList(const std::u16string& text) {
  std::vector<TXlsCellRange> list;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(u" \t\r\n", start);
    if (end == std::u16string::npos) end = text.size();
    if (end > start) {
      const TXlsCellRange r =
          TXlsCellRange::CreateFromText(std::u16string_view(text).substr(start, end - start));
      list.push_back(r.IsNull() ? r
                                : TXlsCellRange::Create(r.Top - 1, r.Left - 1, r.Bottom - 1, r.Right - 1));
    }
    start = end + 1;
  }
  return ToRanges(list);
}

// The smallest first row and first column over the ranges (0, 0 without ranges).
void TopLeft(const std::vector<TExcelRange>& ranges, int32_t& row, int32_t& col) {
  row = 0;
  col = 0;
  for (size_t i = 0; i < ranges.size(); ++i) {
    row = i == 0 ? ranges[i].FirstRow : std::min(row, ranges[i].FirstRow);
    col = i == 0 ? ranges[i].FirstCol : std::min(col, ranges[i].FirstCol);
  }
}

// Reads one rule and the elements inside it.
class TRuleReader {
 public:
  TRuleReader(TOpenXmlReader& reader, IFormulaWorkbook& workbook, TDXFRecordList& dxfs, bool x14, int32_t row,
              int32_t col)
      : reader_(reader), workbook_(workbook), dxfs_(dxfs), x14_(x14), row_(row), col_(col) {}

  std::optional<TConditionalFormatRuleDXF> Read() {
    const int32_t kind = KindFromName(reader_.GetAttribute(u"type"));
    if (kind < 0) {
      reader_.ReadOuterXml();
      return std::nullopt;
    }
    TConditionalFormatRuleDXF rule;
    rule.RuleType = static_cast<TConditionalFormatKind>(kind);
    rule.DxfIndex = reader_.GetAttributeInt(u"dxfId", -1);
    rule.Priority = reader_.GetAttributeInt(u"priority", 0);
    rule.StopIfTrue = reader_.GetAttributeBool(u"stopIfTrue", false);
    rule.Id = reader_.GetAttribute(u"id");
    std::u16string text;
    switch (rule.RuleType) {
      case TConditionalFormatKind::CellIs:
        rule.Operator = OperatorFromName(reader_.GetAttribute(u"operator"));
        break;
      case TConditionalFormatKind::Top10:
        rule.Bottom = reader_.GetAttributeBool(u"bottom", false);
        rule.Percent = reader_.GetAttributeBool(u"percent", false);
        rule.Rank = reader_.GetAttributeInt(u"rank", 0);
        break;
      case TConditionalFormatKind::TimePeriod:
        rule.TimePeriod = TimePeriodFromName(reader_.GetAttribute(u"timePeriod"));
        break;
      case TConditionalFormatKind::AboveAverage:
        rule.BelowAverage = !reader_.GetAttributeBool(u"aboveAverage", true);
        rule.EqualAverage = reader_.GetAttributeBool(u"equalAverage", false);
        rule.StdDev = reader_.GetAttributeInt(u"stdDev", 0);
        break;
      case TConditionalFormatKind::ContainsText:
      case TConditionalFormatKind::NotContainsText:
      case TConditionalFormatKind::BeginsWith:
      case TConditionalFormatKind::EndsWith:
        text = reader_.GetAttribute(u"text");
        break;
      default:
        break;
    }

    const bool drawn = rule.RuleType == TConditionalFormatKind::ColorScale ||
                       rule.RuleType == TConditionalFormatKind::DataBar ||
                       rule.RuleType == TConditionalFormatKind::IconSet;
    if (drawn)
      ReadDrawnRuleChildren(rule);
    else
      ReadFormulas(rule);

    switch (rule.RuleType) {
      case TConditionalFormatKind::Expression:
      case TConditionalFormatKind::ColorScale:
      case TConditionalFormatKind::DataBar:
      case TConditionalFormatKind::IconSet:
        rule.Formula1 = Parse(formula1_, rule);
        break;
      case TConditionalFormatKind::CellIs:
        rule.Formula1 = Parse(formula1_, rule);
        rule.Formula2 = Parse(formula2_, rule);
        break;
      case TConditionalFormatKind::ContainsText:
      case TConditionalFormatKind::NotContainsText:
      case TConditionalFormatKind::BeginsWith:
      case TConditionalFormatKind::EndsWith:
        if (x14_) {
          rule.Formula1 = Parse(formula2_, rule);
        } else {
          // The text itself, as a text constant (not read as a formula).
          auto token = std::make_unique<TStrDataToken>(text, text, true);
          rule.Formula1 = TRuleFormula::FromTokens(
              std::make_unique<TParsedTokenList>(std::vector<TBaseParsedToken*>{token.release()}));
        }
        break;
      default:
        break;
    }
    if (rule.RuleType == TConditionalFormatKind::DataBar && !x14_) rule.Id = dataBarExtId_;
    return rule;
  }

 private:
  TRuleFormula Parse(const std::u16string& text, TConditionalFormatRuleDXF& rule) {
    return ParseRuleFormula(&workbook_, text, row_, col_, true, rule.UsesExternSheets);
  }

  // The first two formula texts; an x14 rule's inline format found or added in the workbook's list.
  void ReadFormulas(TConditionalFormatRuleDXF& rule) {
    int32_t count = 0;
    ForEachXlsxChild(reader_, [&](const std::u16string& local) {
      if (local == u"formula" || local == u"f") {
        std::u16string t = reader_.ReadElementText();
        if (count == 0)
          formula1_ = std::move(t);
        else if (count == 1)
          formula2_ = std::move(t);
        ++count;
      } else if (local == u"dxf" && x14_) {
        rule.DxfIndex = dxfs_.FindOrAdd(ReadXlsxDxf(reader_));
      } else {
        reader_.ReadOuterXml();
      }
    });
  }

  void ReadDrawnRuleChildren(TConditionalFormatRuleDXF& rule) {
    ForEachXlsxChild(reader_, [&](const std::u16string& local) {
      if (local == u"formula" || local == u"f") {
        formula1_ = reader_.ReadElementText();
      } else if (local == u"colorScale" && rule.RuleType == TConditionalFormatKind::ColorScale &&
                 !rule.ColorScaleDef) {
        rule.ColorScaleDef = std::make_unique<TConditionalFormatDefColorScaleDXF>();
        ReadCfvoList(rule, rule.ColorScaleDef->Values, &rule.ColorScaleDef->Colors, nullptr, nullptr);
      } else if (local == u"dataBar" && rule.RuleType == TConditionalFormatKind::DataBar &&
                 !rule.DataBarDef) {
        rule.DataBarDef = std::make_unique<TConditionalFormatDefDataBarDXF>();
        TConditionalFormatDefDataBarDXF& d = *rule.DataBarDef;
        d.MinLength = reader_.GetAttributeInt(u"minLength", 10);
        d.MaxLength = reader_.GetAttributeInt(u"maxLength", 90);
        d.ShowValue = reader_.GetAttributeBool(u"showValue", true);
        d.Border = reader_.GetAttributeBool(u"border", false);
        d.Gradient = reader_.GetAttributeBool(u"gradient", true);
        d.Direction = DirectionFromName(reader_.GetAttribute(u"direction"));
        d.NegativeBarColorSameAsPositive = reader_.GetAttributeBool(u"negativeBarColorSameAsPositive", false);
        d.NegativeBarBorderColorSameAsPositive =
            reader_.GetAttributeBool(u"negativeBarBorderColorSameAsPositive", true);
        d.AxisPosition = x14_ ? AxisPositionFromName(reader_.GetAttribute(u"axisPosition")) : 2;
        ReadCfvoList(rule, d.Values, nullptr, &d, nullptr);
      } else if (local == u"iconSet" && rule.RuleType == TConditionalFormatKind::IconSet &&
                 !rule.IconSetDef) {
        rule.IconSetDef = std::make_unique<TConditionalFormatDefIconSetDXF>();
        TConditionalFormatDefIconSetDXF& d = *rule.IconSetDef;
        const std::u16string set = reader_.GetAttribute(u"iconSet");
        d.IconSet = set.empty() ? TCondFmtIconSet::TrafficLights13 : IconSetFromName(set);
        d.ShowValue = reader_.GetAttributeBool(u"showValue", true);
        d.Reverse = reader_.GetAttributeBool(u"reverse", false);
        std::vector<TConditionalFormatCustomIconDef> icons;
        ReadCfvoList(rule, d.Values, nullptr, nullptr, &icons);
        if (!icons.empty()) d.CustomIcons = std::move(icons);
      } else if (local == u"extLst" && rule.RuleType == TConditionalFormatKind::DataBar && !x14_) {
        ReadDataBarExtensions();
      } else {
        reader_.ReadOuterXml();
      }
    });
  }

  // The id of the x14 rule that completes an ordinary data bar.
  void ReadDataBarExtensions() {
    ForEachXlsxChild(reader_, [&](const std::u16string& local) {
      if (local != u"ext" || !SameUri(reader_.GetAttribute(u"uri"), kDataBarIdUri)) {
        reader_.ReadOuterXml();
        return;
      }
      ForEachXlsxChild(reader_, [&](const std::u16string& child) {
        if (child == u"id")
          dataBarExtId_ = reader_.ReadElementText();
        else
          reader_.ReadOuterXml();
      });
    });
  }

  void ReadCfvoList(TConditionalFormatRuleDXF& rule, TConditionalFormatValueListDXF& values,
                    TConditionalFormatColorList* colors, TConditionalFormatDefDataBarDXF* bar,
                    std::vector<TConditionalFormatCustomIconDef>* icons) {
    ForEachXlsxChild(reader_, [&](const std::u16string& local) {
      if (local == u"cfvo") {
        TConditionalFormatValueObjectDXF v;
        v.ValueType = CfvoTypeFromName(reader_.GetAttribute(u"type"));
        v.GreaterOrEqual = reader_.GetAttributeBool(u"gte", true);
        std::u16string text;
        if (x14_) {
          ForEachXlsxChild(reader_, [&](const std::u16string& child) {
            if (child == u"f")
              text = reader_.ReadElementText();
            else
              reader_.ReadOuterXml();
          });
        } else {
          text = reader_.GetAttribute(u"val");
          reader_.ReadOuterXml();
        }
        v.Formula = ParseRuleFormula(&workbook_, text, row_, col_, true, v.UsesExternSheets);
        if (v.UsesExternSheets) rule.UsesExternSheets = true;
        values.push_back(std::move(v));
        return;
      }
      TExcelColor* slot = nullptr;
      TAutomaticColor automatic = 2;
      if (local == u"color") {
        if (colors != nullptr) {
          colors->push_back(ReadXlsxColor(reader_, 2));
        } else if (bar != nullptr) {
          slot = &bar->FillColor;
        }
      } else if (bar != nullptr && local == u"fillColor") {
        slot = &bar->FillColor;
      } else if (bar != nullptr && local == u"borderColor") {
        slot = &bar->BorderColor;
        automatic = 1;
      } else if (bar != nullptr && local == u"negativeFillColor") {
        slot = &bar->NegativeFillColor;
      } else if (bar != nullptr && local == u"negativeBorderColor") {
        slot = &bar->NegativeBorderColor;
        automatic = 1;
      } else if (bar != nullptr && local == u"axisColor") {
        slot = &bar->AxisColor;
        automatic = 1;
      } else if (icons != nullptr && local == u"cfIcon") {
        icons->push_back(TConditionalFormatCustomIconDef{IconSetFromName(reader_.GetAttribute(u"iconSet")),
                                                         reader_.GetAttributeInt(u"iconId", 0)});
      }
      if (slot != nullptr) *slot = ReadXlsxColor(reader_, automatic);
      reader_.ReadOuterXml();
    });
  }

  TOpenXmlReader& reader_;
  IFormulaWorkbook& workbook_;
  TDXFRecordList& dxfs_;
  bool x14_;
  int32_t row_, col_;
  std::u16string formula1_, formula2_;
  std::u16string dataBarExtId_;
};

// A reader over an XML text cut out of a sheet part, kept alive with its bytes: the sheet part's
// namespace is its default (also inside an x14 element, whose formats hold it), and its unprefixed
// names lie there unless the text declares otherwise.
struct TXmlTextReader {
  TXmlTextReader(const std::u16string& xml, bool strict)
      : Utf8(rtl::Utf16ToUtf8(xml)),
        Stream(Utf8.data(), Utf8.size()),
        Reader(CreateXmlPartReader(Stream, strict)) {
    const std::u16string main = Reader->Namespaces().MainNamespace();
    Reader->SetDefaultNamespace(main);
    Reader->XmlReader()->DeclareOuterNamespace(u"", main);
  }
  std::string Utf8;
  TReadOnlyMemoryStream Stream;
  std::unique_ptr<TOpenXmlReader> Reader;
};

}  // namespace

void TXlsxCfReader::ReadConditionalFormatting(TOpenXmlReader& reader) {
  strict_ = reader.Namespaces().IsStrict();
  ReadConditionalFormattingXml(reader.ReadOuterXml(), false);
}

void TXlsxCfReader::ReadConditionalFormattingXml(const std::u16string& xml, bool x14) {
  try {
    TXmlTextReader text(xml, strict_);
    ForEachXlsxRoot(*text.Reader, [&](const std::u16string& local) {
      if (local == u"conditionalFormatting")
        ReadElement(*text.Reader, x14);
      else
        text.Reader->ReadOuterXml();
    });
  } catch (const EVadiDazException& e) {
    Report(e.Message());
  } catch (const std::exception& e) {
    Report(rtl::Utf8ToUtf16PerByte(e.what()));
  }
}

void TXlsxCfReader::ReadX14Extension(TOpenXmlReader& reader) {
  strict_ = reader.Namespaces().IsStrict();
  static const TTagSwitch kBlocks{TXlsxTag::x14_conditionalFormattings};
  static const TTagSwitch kFormats{TXlsxTag::x14_conditionalFormatting};
  ForEachXlsxTag(reader, kBlocks, [&](int32_t block) {
    if (block != TXlsxTag::x14_conditionalFormattings) {
      reader.ReadOuterXml();
      return;
    }
    ForEachXlsxTag(reader, kFormats, [&](int32_t format) {
      if (format == TXlsxTag::x14_conditionalFormatting)
        ReadConditionalFormattingXml(reader.ReadOuterXml(), true);
      else
        reader.ReadOuterXml();
    });
    // The ids of the ordinary rules serve this block only.
    Formats.ClearRuleIds();
  });
}

bool IsXlsxX14ConditionalFormatsUri(std::u16string_view uri) {
  return SameUri(uri, kX14ConditionalFormatsUri);
}

void TXlsxCfReader::ReadExtensionListXml(const std::u16string& xml) {
  // The ids of the ordinary rules serve this block only.
  const rtl::TScopeExit clear([this] { Formats.ClearRuleIds(); });
  try {
    TXmlTextReader text(xml, strict_);
    TOpenXmlReader& reader = *text.Reader;
    static const TTagSwitch kExtensions{TXlsxTag::ext};
    ForEachXlsxRoot(reader, [&](const std::u16string&) {
      ForEachXlsxTag(reader, kExtensions, [&](int32_t tag) {
        if (tag == TXlsxTag::ext && IsXlsxX14ConditionalFormatsUri(reader.GetAttribute(u"uri")))
          ReadX14Extension(reader);
        else
          reader.ReadOuterXml();
      });
    });
  } catch (const EVadiDazException& e) {
    Report(e.Message());
  } catch (const std::exception& e) {
    Report(rtl::Utf8ToUtf16PerByte(e.what()));
  }
}

void TXlsxCfReader::ReadElement(TOpenXmlReader& reader, bool x14) {
  const bool pivot = reader.GetAttributeBool(u"pivot", false);
  std::vector<TExcelRange> ranges;
  // Cells that cannot be read leave the format out, traced as a record that cannot be read.
  if (!x14) ranges = ParseRangeList(reader.GetAttribute(u"sqref"));
  std::vector<TConditionalFormatRuleDXF> rules;
  ForEachXlsxChild(reader, [&](const std::u16string& local) {
    if (local == u"cfRule") {
      int32_t row = 0, col = 0;
      if (!x14) TopLeft(ranges, row, col);
      std::optional<TConditionalFormatRuleDXF> rule =
          TRuleReader(reader, workbook_, dxfs_, x14, row, col).Read();
      if (rule) rules.push_back(std::move(*rule));
    } else if (local == u"sqref" && x14) {
      ranges = ParseRangeList(reader.ReadElementText());
    } else {
      reader.ReadOuterXml();
    }
  });
  if (rules.empty()) return;
  if (!x14) {
    Formats.RegisterRuleIds(Formats.AddFromRules(pivot, std::move(rules), std::move(ranges)));
    return;
  }
  // Formulas were read at A1: moved to the top-left cell they are relative to.
  int32_t row = 0, col = 0;
  TopLeft(ranges, row, col);
  for (TConditionalFormatRuleDXF& rule : rules) rule.OffsetFormulas(-row, -col);
  Formats.MergeX14Rules(pivot, std::move(ranges), std::move(rules));
}

void TXlsxCfReader::Report(const std::u16string& what) {
  if (!IsErrorTraceActive()) return;
  std::u16string sheet;
  try {
    sheet = workbook_.GetSheetName(sheet_);
  } catch (const std::exception&) {
  }
  ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
      XlsAdapterMessageWithDetail(TXlsAdapterError::InvalidConditionalFormatRecord, sheet + u": " + what),
      u"conditionalFormatting"));
}

void TXlsxCfReader::MoveInto(TConditionalFormatDXFList& target) {
  Formats.ClearRuleIds();
  for (int32_t i = 0; i < Formats.Count(); ++i) target.Add(std::move(Formats.GetItem(i)));
  Formats.Clear();
}

}  // namespace workbook
