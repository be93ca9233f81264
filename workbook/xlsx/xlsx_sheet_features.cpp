/*
 * Reads what a worksheet holds around its cells, such as print setup, data validations, links,
 * protection and embedded controls, into one TXlsxSheetFeatures. ReadXlsxSheetFeature chooses a
 * reader by the tag of the current element, and that reader moves past the element. Attributes are
 * taken before children, because walking the children leaves the start tag. A value that does not
 * convert generally costs only the element or group it belongs to and is recorded by Note, while a
 * missing-part error is passed on to the caller. The extension functions feed the same validation
 * reader or collect relationship ids for parts read elsewhere.
 */
#include "workbook/xlsx/xlsx_sheet_features.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "platform/rtl/convert.h"
#include "platform/rtl/unicode.h"
#include "workbook/drawingml/hyperlink.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/foundations/xml/more_name_tags.h"
#include "workbook/xlsx/kept_parts.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/vml_values.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

constexpr char16_t kX14Namespace[] = u"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
// The largest position of a validation's input window that the DVAL record keeps.
constexpr int64_t kMaxWindowPosition = 65535;

// Records a problem in Problems in any case, and in the error trace when one is active. The trace
// entry is made first because the last statement moves the message away.
void Note(TXlsxSheetFeatures& f, std::u16string message) {
  if (IsErrorTraceActive()) ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(0, message));
  f.Problems.push_back(std::move(message));
}

// The library's own exceptions carry UTF-16 text, which is used as it stands; for others the UTF-8
// of what() is converted.
std::u16string WhatText(const std::exception& e) {
  if (const auto* v = dynamic_cast<const EVadiDazException*>(&e)) return v->Message();
  return rtl::Utf8ToUtf16(e.what());
}

// A part the package lacks while missing parts are errors ends the open.
bool IsMissingPartError(const std::exception& e) {
  // The cast gives null for other exception types. Handlers around code that opens related parts
  // ask this before they call Note and rethrow on true, or a missing part would shrink to a
  // skipped element.
  const auto* a = dynamic_cast<const EVadiDazXlsAdapterException*>(&e);
  return a && a->ErrorCode() == static_cast<int32_t>(TXlsAdapterError::MissingPart);
}

// Reads the attributes of the element the reader stands on, then moves past the element. A value that
// does not convert leaves the element out with a trace entry.
template <class F>
void ReadAttributesThenSkip(TOpenXmlReader& reader, TXlsxSheetFeatures& f, std::u16string_view what,
                            F&& read) {
  // The callback must leave the reader on the element, since SkipElement follows success, an early
  // return and a noted failure alike. It should store into f only after its last conversion, so
  // that a failed value leaves nothing half set.
  try {
    read();
  } catch (const std::exception& e) {
    if (IsMissingPartError(e)) throw;
    Note(f, u"The " + std::u16string(what) + u" of a sheet is left out: " + WhatText(e));
  }
  reader.SkipElement();
}

namespace T = TXlsxTag;

// The words of the enumerated attributes in the order of their values; the first word is also the
// value of a word the list does not hold.
const TWordValues kPrintErrors{T::displayed, T::blank, T::dash, T::NA};
// The position is the stored number: list is 3, which ReadDataValidation tests for when it looks
// for a typed list.
const TWordValues kValidationTypes{T::none, T::whole, T::decimal,    T::list,
                                   T::date, T::time,  T::textLength, T::custom};
const TWordValues kValidationErrorStyles{T::stop, T::warning, T::information};
const TWordValues kValidationImeModes{T::noControl, T::off,          T::on,           T::disabled,
                                      T::hiragana,  T::fullKatakana, T::halfKatakana, T::fullAlpha,
                                      T::halfAlpha, T::fullHangul,   T::halfHangul};
const TWordValues kValidationOperators{
    T::between,  T::notBetween,         T::equal,          T::notEqual, T::greaterThan,
    T::lessThan, T::greaterThanOrEqual, T::lessThanOrEqual};

// Folds only the letters A to Z, which is enough for a URL scheme and independent of the locale.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t a = text[i], b = prefix[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a - u'A' + u'a');
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b - u'A' + u'a');
    if (a != b) return false;
  }
  return true;
}

// ---------------------------------------------------------------- page setup

void ReadPageSetup(TOpenXmlReader& reader, TXlsxSheetFeatures& f) {
  ReadAttributesThenSkip(reader, f, u"page setup", [&] {
    TXlsxPageSetup& p = f.Page;
    // The copy starts with the margins, print options and header texts already read. It goes back
    // into f.Page at the very end, so a number that does not convert leaves the page as it was.
    TXlsxPageSetup n = p;
    n.HasPageSetup = true;
    n.PaperSize = reader.GetAttributeInt(u"paperSize", 1);
    n.Scale = reader.GetAttributeInt(u"scale", 100);
    // The low 16 bits are kept as a signed number: 65535 is stored as -1 and 40000 as -25536. Code
    // that needs the page number itself has to cast back to uint16_t.
    n.FirstPageNumber = static_cast<int16_t>(reader.GetAttributeInt64(u"firstPageNumber", 1) & 0xFFFF);
    n.FitToWidth = reader.GetAttributeInt(u"fitToWidth", 1);
    n.FitToHeight = reader.GetAttributeInt(u"fitToHeight", 1);
    // The options are gathered bit by bit. Portrait with errors set to dash gives 0x2 plus 2
    // shifted left by 10, which is 0x802. With none of these attributes only 0x40 is set, for the
    // default orientation. Landscape sets neither 0x2 nor 0x40.
    uint16_t o = 0;
    static const TTagSwitch kOrientations{TXlsxTag::portrait, TXlsxTag::default_};
    static const TTagSwitch kComments{TXlsxTag::none, TXlsxTag::atEnd};
    static const TTagSwitch kPageOrders{TXlsxTag::overThenDown};
    // A missing orientation is the attribute's default, "default".
    const std::u16string_view orientationText = reader.AttributeView(u"orientation");
    const int32_t orientation = orientationText.empty() ? TXlsxTag::default_ : kOrientations(orientationText);
    const std::u16string_view commentsText = reader.AttributeView(u"cellComments");
    const int32_t comments = kComments(commentsText);
    if (kPageOrders(reader.AttributeView(u"pageOrder")) == TXlsxTag::overThenDown) o |= 0x1;
    if (orientation == TXlsxTag::portrait) o |= 0x2;
    n.UsePrinterDefaults = reader.GetAttributeBool(u"usePrinterDefaults", true);
    if (!n.UsePrinterDefaults) o |= 0x4;
    if (reader.GetAttributeBool(u"blackAndWhite", false)) o |= 0x8;
    if (reader.GetAttributeBool(u"draft", false)) o |= 0x10;
    // A missing cellComments matches no word of kComments, so the empty test is what keeps it from
    // counting as a value other than none. The value atEnd sets this bit and 0x200 below, 0x220
    // together.
    if (!commentsText.empty() && comments != TXlsxTag::none) o |= 0x20;
    if (orientation == TXlsxTag::default_) o |= 0x40;
    if (reader.GetAttributeBool(u"useFirstPageNumber", false)) o |= 0x80;
    if (comments == TXlsxTag::atEnd) o |= 0x200;
    o = static_cast<uint16_t>(o | (kPrintErrors.Value(reader.AttributeView(u"errors"), 0) << 10));
    n.Options = o;
    n.HorizontalDpi = reader.GetAttributeInt64(u"horizontalDpi", 600);
    n.VerticalDpi = reader.GetAttributeInt64(u"verticalDpi", 600);
    n.Copies = reader.GetAttributeInt(u"copies", 1);
    // The copy may carry the bytes of an earlier pageSetup element; they must not stay when this
    // one has no id or its part cannot be read.
    n.PrinterSettings.clear();
    const std::u16string id = reader.GetRelAttribute(u"id");
    if (!id.empty()) {
      // With a handler of its own, a part that cannot be read costs only the printer settings. The
      // handler around the whole callback would drop the page setup with it.
      try {
        std::u16string contentType;
        TRelationship relationship;
        n.PrinterSettings = reader.ReadRelatedPartBytesById(id, 2, 2, contentType, relationship);
      } catch (const std::exception& e) {
        if (IsMissingPartError(e)) throw;
        Note(f, u"The printer settings of a sheet are left out: " + WhatText(e));
      }
    }
    p = std::move(n);
  });
}

void ReadPageMargins(TOpenXmlReader& reader, TXlsxSheetFeatures& f) {
  ReadAttributesThenSkip(reader, f, u"page margins", [&] {
    TXlsxPageSetup& p = f.Page;
    // All six values are converted before the first one is stored, so a bad one leaves the margins
    // and HasMargins untouched.
    const double left = reader.GetAttributeDouble(u"left", 0), top = reader.GetAttributeDouble(u"top", 0),
                 right = reader.GetAttributeDouble(u"right", 0),
                 bottom = reader.GetAttributeDouble(u"bottom", 0),
                 header = reader.GetAttributeDouble(u"header", 0),
                 footer = reader.GetAttributeDouble(u"footer", 0);
    p.HasMargins = true;
    p.LeftMargin = left;
    p.TopMargin = top;
    p.RightMargin = right;
    p.BottomMargin = bottom;
    p.HeaderMargin = header;
    p.FooterMargin = footer;
  });
}

void ReadPrintOptions(TOpenXmlReader& reader, TXlsxSheetFeatures& f) {
  ReadAttributesThenSkip(reader, f, u"print options", [&] {
    TXlsxPageSetup& p = f.Page;
    // These too are converted ahead of the first store. An absent gridLinesSet counts as true, the
    // other four as false.
    const bool h = reader.GetAttributeBool(u"horizontalCentered", false),
               v = reader.GetAttributeBool(u"verticalCentered", false),
               headings = reader.GetAttributeBool(u"headings", false),
               grid = reader.GetAttributeBool(u"gridLines", false),
               gridSet = reader.GetAttributeBool(u"gridLinesSet", true);
    p.HasPrintOptions = true;
    p.HorizontalCentered = h;
    p.VerticalCentered = v;
    p.Headings = headings;
    p.GridLines = grid;
    p.GridLinesSet = gridSet;
  });
}

void ReadHeaderFooter(TOpenXmlReader& reader, TXlsxSheetFeatures& f) {
  TXlsxPageSetup& p = f.Page;
  // ReadAttributesThenSkip would skip the children, so the flags have a handler of their own. If
  // one does not convert, all four keep their former values and the header and footer texts are
  // still read. Only attributes are read here, so no missing-part error has to be passed on.
  try {
    const bool oddEven = reader.GetAttributeBool(u"differentOddEven", false),
               first = reader.GetAttributeBool(u"differentFirst", false),
               scale = reader.GetAttributeBool(u"scaleWithDoc", true),
               align = reader.GetAttributeBool(u"alignWithMargins", true);
    p.DifferentOddEven = oddEven;
    p.DifferentFirst = first;
    p.ScaleWithDoc = scale;
    p.AlignWithMargins = align;
  } catch (const std::exception& e) {
    Note(f, u"The header and footer flags of a sheet are left out: " + WhatText(e));
  }
  p.HasHeaderFooter = true;
  static const TTagSwitch kTexts{T::oddHeader,  T::oddFooter,   T::evenHeader,
                                 T::evenFooter, T::firstHeader, T::firstFooter};
  ForEachXlsxTag(reader, kTexts, [&](int32_t tag) {
    std::u16string* field = nullptr;
    switch (tag) {
      case T::oddHeader:
        field = &p.OddHeader;
        break;
      case T::oddFooter:
        field = &p.OddFooter;
        break;
      case T::evenHeader:
        field = &p.EvenHeader;
        break;
      case T::evenFooter:
        field = &p.EvenFooter;
        break;
      case T::firstHeader:
        field = &p.FirstHeader;
        break;
      case T::firstFooter:
        field = &p.FirstFooter;
        break;
      default:
        break;
    }
    // Texts replace what the field held. A child without a field is consumed as XML so that the
    // walk can go on behind it.
    if (field)
      *field = reader.ReadElementText();
    else
      reader.ReadOuterXml();
  });
}

void ReadBackgroundPicture(TOpenXmlReader& reader, TXlsxSheetFeatures& f) {
  ReadAttributesThenSkip(reader, f, u"background picture", [&] {
    TXlsxPageSetup& p = f.Page;
    const std::u16string id = reader.GetRelAttribute(u"id");
    // Returning leaves only the callback; ReadAttributesThenSkip still moves the reader past the
    // element.
    if (id.empty()) return;
    std::u16string contentType;
    TRelationship relationship;
    std::vector<uint8_t> bytes = reader.ReadRelatedPartBytesById(id, 0, 0, contentType, relationship);
    // An empty target or the literal word NULL counts as having no picture, so nothing is stored
    // and no problem is noted.
    if (relationship.Target.empty() || relationship.Target == u"NULL") return;
    const int32_t type = XlsxImageType(bytes, contentType);
    // 9 is the answer of XlsxImageType for no known format. Empty bytes need their own test,
    // because that function falls back on the content type and would give 3 for an empty part
    // declared as image/png.
    if (type == 9 || bytes.empty()) {
      Note(f, u"The background picture of a sheet is not an image; it is left out.");
      return;
    }
    p.BackgroundType = type;
    p.BackgroundBytes = std::move(bytes);
  });
}

// ---------------------------------------------------------------- validations

std::vector<TXlsCellRange> RangesFromText(std::u16string_view text) {
  // Splits a list of cell references at white space and turns them from 1-based to 0-based: "B2:C4
  // D5" gives rows 1 to 3 with columns 1 to 2, then row 4 with column 3. Null ranges are dropped,
  // and several blanks in a row add nothing.
  std::vector<TXlsCellRange> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(u" \t\r\n", start);
    if (end == std::u16string_view::npos) end = text.size();
    if (end > start) {
      TXlsCellRange r = TXlsCellRange::CreateFromText(text.substr(start, end - start));
      if (!r.IsNull()) out.push_back(TXlsCellRange::Create(r.Top - 1, r.Left - 1, r.Bottom - 1, r.Right - 1));
    }
    start = end + 1;
  }
  return out;
}

// Reads one validation and appends it to the list shared by the sheet's own and the x14
// validations. The two forms differ in where the cells stand (an attribute or a child element) and
// in the formula, which x14 wraps in one more element.
void ReadDataValidation(TOpenXmlReader& reader, TXlsxSheetFeatures& f, bool x14) {
  TXlsxDataValidation v;
  v.X14 = x14;
  try {
    v.Type = kValidationTypes.Value(reader.AttributeView(u"type"), 0);
    v.ErrorStyle = kValidationErrorStyles.Value(reader.AttributeView(u"errorStyle"), 0);
    v.ImeMode = kValidationImeModes.Value(reader.AttributeView(u"imeMode"), 0);
    v.Operator = kValidationOperators.Value(reader.AttributeView(u"operator"), 0);
    v.AllowBlank = reader.GetAttributeBool(u"allowBlank", false);
    v.ShowDropDown = reader.GetAttributeBool(u"showDropDown", false);
    v.ShowInputMessage = reader.GetAttributeBool(u"showInputMessage", false);
    v.ShowErrorMessage = reader.GetAttributeBool(u"showErrorMessage", false);
    v.ErrorTitle = reader.GetAttribute(u"errorTitle");
    v.Error = reader.GetAttribute(u"error");
    v.PromptTitle = reader.GetAttribute(u"promptTitle");
    v.Prompt = reader.GetAttribute(u"prompt");
    // The cells of an x14 validation are named by a child, so its ranges wait until the children
    // are read.
    if (!x14) v.Ranges = RangesFromText(reader.GetAttribute(u"sqref"));
  } catch (const std::exception& e) {
    Note(f, u"A data validation is left out: " + WhatText(e));
    // The reader is still on the start tag here, so the element has to be skipped. The handler for
    // the x14 cells further down must not skip: by then the walk has passed the element, and a
    // second skip would swallow the next one.
    reader.SkipElement();
    return;
  }
  // Asked now, because the walk below moves the reader away from the start tag.
  const bool hadChildren = !reader.IsEmptyElement();
  std::u16string sqref;
  // The element's own children lie in its namespace (the sheet's, or x14's for an x14 validation); the
  // formula text and the cells of an x14 validation in the xm namespace.
  static const TTagSwitch kChildren{T::formula1, T::formula2, T::xm_sqref};
  static const TTagSwitch kFormula{T::xm_f};
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    if (tag == T::formula1 || tag == T::formula2) {
      std::u16string& target = tag == T::formula1 ? v.Formula1 : v.Formula2;
      if (!x14) {
        target = reader.ReadElementText();
        return;
      }
      ForEachXlsxTag(reader, kFormula, [&](int32_t inner) {
        if (inner == T::xm_f)
          target = reader.ReadElementText();
        else
          reader.ReadOuterXml();
      });
    } else if (x14 && tag == T::xm_sqref) {
      sqref = reader.ReadElementText();
    } else {
      reader.ReadOuterXml();
    }
  });
  if (x14) {
    try {
      v.Ranges = RangesFromText(sqref);
    } catch (const std::exception& e) {
      Note(f, u"A data validation is left out: " + WhatText(e));
      return;
    }
  }
  if (hadChildren) {
    // Type 3 is a list, and a leading quote means that its items are typed in place and not taken
    // from cells. This has to be decided before the equals sign goes in front, after which the
    // quote would stand at index 1.
    v.ExplicitList = v.Type == 3 && !v.Formula1.empty() && v.Formula1[0] == u'"';
    if (!v.Formula1.empty()) v.Formula1.insert(0, 1, u'=');
    if (!v.Formula2.empty()) v.Formula2.insert(0, 1, u'=');
  }
  // Each comma becomes a null character: "Yes,No" with its quotes ends as an equals sign, a quote,
  // Yes, a null, No and a quote. Code that treats Formula1 as a zero-terminated string would
  // therefore stop after the first item.
  if (v.ExplicitList) std::replace(v.Formula1.begin(), v.Formula1.end(), u',', u'\0');
  XlsxValidationAnchor(v.Ranges, v.AnchorRow, v.AnchorCol);
  f.Validations.Items.push_back(std::move(v));
}

void ReadDataValidations(TOpenXmlReader& reader, TXlsxSheetFeatures& f, bool x14) {
  // An empty element leaves HasSettings and the settings of an earlier list as they were.
  if (reader.IsEmptyElement()) {
    reader.SkipElement();
    return;
  }
  try {
    const bool disable = reader.GetAttributeBool(u"disablePrompts", false);
    const int64_t x = reader.GetAttributeInt64(u"xWindow", 0), y = reader.GetAttributeInt64(u"yWindow", 0);
    // The sheet's own list and the x14 list share this object. Their items add up, while the
    // settings are those of the last list whose attributes converted.
    TXlsxDataValidations& list = f.Validations;
    list.HasSettings = true;
    list.DisablePrompts = disable;
    // Set to zero first, so that a position out of range does not leave the one of an earlier
    // list. One bad coordinate discards both: 70000 and 10 give 0 and 0.
    list.XWindow = 0;
    list.YWindow = 0;
    if (x < 0 || x > kMaxWindowPosition || y < 0 || y > kMaxWindowPosition)
      Note(f, u"The input window position " + rtl::Utf8ToUtf16(std::to_string(x)) + u", " +
                  rtl::Utf8ToUtf16(std::to_string(y)) +
                  u" of the data validations is out of range; it is left out.");
    else {
      list.XWindow = x;
      list.YWindow = y;
    }
  } catch (const std::exception& e) {
    // Only the settings are lost; the validations below are read all the same.
    Note(f, u"The data validation settings of a sheet are left out: " + WhatText(e));
  }
  static const TTagSwitch kItems{T::dataValidation};
  ForEachXlsxTag(reader, kItems, [&](int32_t tag) {
    if (tag == T::dataValidation)
      ReadDataValidation(reader, f, x14);
    else
      reader.ReadOuterXml();
  });
}

// ---------------------------------------------------------------- hyperlinks

void ReadHyperlinks(TOpenXmlReader& reader, TXlsxSheetFeatures& f, const TXlsxSheetReadSettings& settings) {
  const std::u16string_view base = settings.HyperlinkBase;
  static const TTagSwitch kLinks{T::hyperlink};
  ForEachXlsxTag(reader, kLinks, [&](int32_t tag) {
    if (tag != T::hyperlink) {
      reader.ReadOuterXml();
      return;
    }
    // Raised outside ReadAttributesThenSkip on purpose of scope: inside, the exception would be
    // turned into a note and the reading would go on.
    if (settings.InvalidHyperlinkIsError && reader.GetRelAttribute(u"id").empty())
      RaiseXlsAdapterError(TXlsAdapterError::InvalidHyperlink);
    ReadAttributesThenSkip(reader, f, u"hyperlink", [&] {
      TXlsxHyperlink h;
      h.Range = reader.GetAttributeRange(u"ref", false);
      std::u16string address;
      bool hasScheme = true;
      const std::u16string id = reader.GetRelAttribute(u"id");
      if (!id.empty()) {
        // The target is kept as the relationship gives it, with the base beside it. The resolved
        // address serves only to choose the kind below.
        h.Target = reader.GetRelationshipTarget(id);
        h.Base = std::u16string(base);
        // The target resolved against the workbook's hyperlink base.
        THyperLink link;
        link.Text = h.Target;
        link.HyperlinkBase = h.Base;
        address = link.GetFullText();
        hasScheme = IsUrlOrMailto(address);
      }
      h.Location = reader.GetAttribute(u"location");
      h.Tooltip = reader.GetAttribute(u"tooltip");
      h.Display = reader.GetAttribute(u"display");
      if (address.empty()) {
        h.Kind = 3;
      } else if (StartsWithNoCase(h.Target, u"file:///")) {
        h.Kind = 2;
        h.Target.erase(0, 8);
      } else {
        h.Kind = hasScheme ? 0 : 1;
      }
      if (h.Range.IsNull()) {
        Note(f, u"A hyperlink names no cells; it is left out.");
        return;
      }
      f.Hyperlinks.push_back(std::move(h));
    });
  });
}

// ---------------------------------------------------------------- protection

void ReadSheetProtection(TOpenXmlReader& reader, TXlsxSheetFeatures& f) {
  ReadAttributesThenSkip(reader, f, u"sheet protection", [&] {
    TXlsxSheetProtection& p = f.Protection;
    int64_t password = 0;
    // A verifier that is not hexadecimal is noted and counts as 0; the permissions and a hash in
    // the same element are still read.
    try {
      password = reader.GetAttributeHex(u"password", 0);
    } catch (const std::exception& e) {
      Note(f, u"The sheet password verifier is left out: " + WhatText(e));
    }
    // Only attributes that are present get an entry, so a reader of the map can tell an absent one
    // from one set to false.
    std::map<std::u16string, bool> attributes;
    for (const char16_t* name :
         {u"sheet", u"objects", u"scenarios", u"formatCells", u"formatColumns", u"formatRows",
          u"insertColumns", u"insertRows", u"insertHyperlinks", u"deleteColumns", u"deleteRows",
          u"selectLockedCells", u"sort", u"autoFilter", u"pivotTables", u"selectUnlockedCells"}) {
      const std::optional<bool> v = reader.GetAttributeNullableBool(name);
      if (v) attributes[name] = *v;
    }
    // A nonzero 16-bit verifier takes precedence over a hash. Each branch resets the fields of the
    // other form, so the two do not stand side by side. An element with neither leaves both as
    // they were.
    if ((password & 0xFFFF) != 0) {
      p.Password = static_cast<int32_t>(password & 0xFFFF);
      p.AlgorithmName.clear();
      p.HashValue.clear();
      p.SaltValue.clear();
      p.SpinCount = 0;
    } else if (!reader.GetAttribute(u"hashValue").empty()) {
      p.Password = 0;
      p.AlgorithmName = reader.GetAttribute(u"algorithmName");
      p.HashValue = reader.GetAttribute(u"hashValue");
      p.SaltValue = reader.GetAttribute(u"saltValue");
      p.SpinCount = reader.GetAttributeInt(u"spinCount", 0);
    }
    p.HasProtection = true;
    // Replaces the whole map, so permissions from an earlier element do not mix with these.
    p.Attributes = std::move(attributes);
  });
}

void ReadProtectedRanges(TOpenXmlReader& reader, TXlsxSheetFeatures& f) {
  static const TTagSwitch kRanges{T::protectedRange};
  ForEachXlsxTag(reader, kRanges, [&](int32_t tag) {
    if (tag != T::protectedRange) {
      reader.ReadOuterXml();
      return;
    }
    ReadAttributesThenSkip(reader, f, u"protected range", [&] {
      // The range is completed before it is added, so cells that do not convert leave no partial
      // entry. HasProtection is not set here: it marks the sheetProtection element alone.
      TXlsxProtectedRange r;
      r.Name = reader.GetAttribute(u"name");
      r.Password = reader.GetAttribute(u"password");
      r.SecurityDescriptor = reader.GetAttribute(u"securityDescriptor");
      r.Ranges = RangesFromText(reader.GetAttribute(u"sqref"));
      f.Protection.ProtectedRanges.push_back(std::move(r));
    });
  });
}

// ---------------------------------------------------------------- controls and OLE objects

}  // namespace

// Gives -1 for a word outside the list, which includes the empty text of a missing attribute.
int32_t XlsxFormControlType(std::u16string_view text) {
  static const TTagSwitch kTypes{T::Button, T::CheckBox, T::Radio, T::Label, T::Spin,
                                 T::Scroll, T::List,     T::GBox,  T::Drop};
  switch (kTypes(text)) {
    case T::Button:
      return 7;
    case T::CheckBox:
      return 11;
    case T::Radio:
      return 12;
    case T::Label:
      return 14;
    case T::Spin:
      return 16;
    case T::Scroll:
      return 17;
    case T::List:
      return 18;
    case T::GBox:
      return 19;
    case T::Drop:
      return 20;
    default:
      return -1;
  }
}

namespace {

void ReadFormControlPr(TOpenXmlReader& reader, TXlsxControlDefinition& d) {
  // Filled on its own and attached in the last line, so an attribute that does not convert leaves
  // d.FormControl as it was.
  auto p = std::make_shared<TXlsxFormControlProperties>();
  p->ObjectType = XlsxFormControlType(reader.AttributeView(u"objectType"));
  static const TTagSwitch kChecked{TXlsxTag::Unchecked, TXlsxTag::Checked, TXlsxTag::Mixed};
  switch (kChecked(reader.AttributeView(u"checked"))) {
    case TXlsxTag::Unchecked:
      p->Checked = 0;
      break;
    case TXlsxTag::Checked:
      p->Checked = 1;
      break;
    case TXlsxTag::Mixed:
      p->Checked = 2;
      break;
    default:
      p->Checked = -1;
  }
  // For several numbers -1 means that the part does not give them, which keeps a real 0 distinct.
  // An absent inc is 1, and absent max and min are 0.
  p->DropLines = reader.GetAttributeInt(u"dropLines", -1);
  p->ScrollBarWidth = reader.GetAttributeInt(u"dx", -1);
  p->LinkedCell = reader.GetAttribute(u"fmlaLink");
  // fmlaTxbx is used only when fmlaLink is absent or empty; both end in the same field.
  if (p->LinkedCell.empty()) p->LinkedCell = reader.GetAttribute(u"fmlaTxbx");
  p->ListFillRange = reader.GetAttribute(u"fmlaRange");
  // Set only when true; otherwise the field keeps the default of its struct.
  if (reader.GetAttributeBool(u"horiz", false)) p->Horizontal = true;
  p->Increment = reader.GetAttributeInt(u"inc", 1);
  p->LockText = reader.GetAttributeBool(u"lockText", false);
  p->Max = reader.GetAttributeInt(u"max", 0);
  p->Min = reader.GetAttributeInt(u"min", 0);
  p->Selected = ParseXlsxMultiSelection(reader.GetAttribute(u"multiSel"));
  // The attribute says the opposite of the field, so a missing noThreeD gives a control with 3D
  // look.
  p->ThreeD = !reader.GetAttributeBool(u"noThreeD", false);
  p->Page = reader.GetAttributeInt(u"page", -1);
  p->Selection = reader.GetAttributeInt(u"sel", -1);
  p->SelectionType = ParseCtrlPropSelType(reader.AttributeView(u"seltype"));
  p->Value = reader.GetAttributeInt(u"val", -1);
  d.FormControl = std::move(p);
}

void ReadFormControlPart(TOpenXmlReader& reader, TXlsxSheetFeatures& f, TXlsxControlDefinition& d,
                         const TRelationship& relationship) {
  // A target is relative to the part that holds the relationship, so it is resolved while that
  // part is still the current one. An external relationship gives an empty name and is treated as
  // a missing part.
  const TPackagePartReader* current = reader.CurrentPart();
  const std::u16string partName =
      current && !relationship.IsExternal() ? ResolvePartTarget(current->PartName, relationship.Target) : u"";
  // Tested before the part is pushed, so there is no state to pop on this way out. If
  // HandleMissingPart does not raise, the control goes on without form settings.
  if (partName.empty() || !reader.Package() || !reader.Package()->PartExists(partName)) {
    reader.HandleMissingPart(partName.empty() ? relationship.Target : partName);
    return;
  }
  // From here on each way out has to call PopState once, or the sheet would be read on from inside
  // the control's part. The x14 namespace is passed because formControlPr lies in it.
  reader.PushRelatedPart(relationship.Id, kX14Namespace);
  static const TTagSwitch kRoot{T::formControlPr};
  try {
    while (reader.Read()) {
      if (reader.IsEndElement()) continue;
      if (reader.ElementTag(kRoot) == T::formControlPr) {
        // A bad attribute is noted here and the part is read to its end. XML that does not parse
        // goes to the outer handler instead.
        try {
          ReadFormControlPr(reader, d);
        } catch (const std::exception& e) {
          Note(f, u"The properties of a form control are left out: " + WhatText(e));
        }
      }
    }
  } catch (const std::exception& e) {
    // A part that is not sound XML leaves the control without its settings; the sheet reads on.
    reader.PopState();
    if (IsMissingPartError(e)) throw;
    Note(f, u"The control properties part of a control is left out: " + WhatText(e));
    return;
  }
  reader.PopState();
}

// A whole number of an element's text, 0 when the text is none or larger than the limit (an anchor
// that does not read never ends the sheet).
int64_t WholeNumber(const std::u16string& text, int64_t limit) {
  // White space around the number is dropped and a minus sign is set aside until the end: " 12 "
  // gives 12 and "-5" gives -5. Other characters among the digits, as in "12a", give 0. The limit
  // applies to the digits without their sign.
  std::u16string_view t = text;
  while (!t.empty() && (t.front() == u' ' || t.front() == u'\t' || t.front() == u'\r' || t.front() == u'\n'))
    t.remove_prefix(1);
  while (!t.empty() && (t.back() == u' ' || t.back() == u'\t' || t.back() == u'\r' || t.back() == u'\n'))
    t.remove_suffix(1);
  const bool negative = !t.empty() && t.front() == u'-';
  if (negative) t.remove_prefix(1);
  const rtl::TDigitRun digits = rtl::ReadDigits(t);
  if (!digits.WholeOf(t.size()) || digits.Value > limit) return 0;
  return negative ? -digits.Value : digits.Value;
}

void ReadControlAnchor(TOpenXmlReader& reader, TXlsxControlAnchor& a) {
  a.HasAnchor = true;
  a.MoveWithCells = reader.GetAttributeBool(u"moveWithCells", false);
  a.SizeWithCells = reader.GetAttributeBool(u"sizeWithCells", false);
  static const TTagSwitch kEnds{T::from, T::to};
  // The cell and offset of each end lie in the drawing namespace of sheet drawings.
  static const TTagSwitch kPlace{T::col, T::row, T::colOff, T::rowOff};
  const std::u16string& drawing = reader.Namespaces().SpreadsheetDrawingNamespace();
  ForEachXlsxTag(reader, kEnds, [&](int32_t end) {
    if (end != T::from && end != T::to) {
      reader.ReadOuterXml();
      return;
    }
    // One walk serves both ends, and this flag picks the side each value goes to. HasFrom and
    // HasTo show which end was present, since missing cells and offsets would otherwise look like
    // ordinary values.
    const bool from = end == T::from;
    (from ? a.HasFrom : a.HasTo) = true;
    ForEachXlsxElementChild(
        reader, [&] { return reader.ElementTagIn(kPlace, drawing); },
        [&](int32_t part) {
          switch (part) {
            // The limit makes the cast lossless for both signs: 2147483647 is kept, while
            // 2147483648 is over the limit and reads as 0.
            case T::col:
              (from ? a.FromCol : a.ToCol) =
                  static_cast<int32_t>(WholeNumber(reader.ReadElementText(), INT32_MAX));
              break;
            case T::row:
              (from ? a.FromRow : a.ToRow) =
                  static_cast<int32_t>(WholeNumber(reader.ReadElementText(), INT32_MAX));
              break;
            // Offsets are 64 bits wide. A limit of a tenth of the range leaves room to multiply
            // one by ten without overflow.
            case T::colOff:
              (from ? a.FromColOffset : a.ToColOffset) =
                  WholeNumber(reader.ReadElementText(), INT64_MAX / 10);
              break;
            case T::rowOff:
              (from ? a.FromRowOffset : a.ToRowOffset) =
                  WholeNumber(reader.ReadElementText(), INT64_MAX / 10);
              break;
            default:
              reader.ReadOuterXml();
          }
        });
  });
}

void ReadControlPr(TOpenXmlReader& reader, TXlsxSheetFeatures& f, TXlsxControlDefinition& d) {
  // Attached to d only after the anchor is read. If an attribute fails, the control itself stays
  // and just lacks these properties.
  auto p = std::make_shared<TXlsxControlProperties>();
  try {
    p->Locked = reader.GetAttributeBool(u"locked", true);
    p->DefaultSize = reader.GetAttributeBool(u"defaultSize", true);
    p->Print = reader.GetAttributeBool(u"print", true);
    p->Disabled = reader.GetAttributeBool(u"disabled", false);
    p->RecalcAlways = reader.GetAttributeBool(u"recalcAlways", false);
    p->UiObject = reader.GetAttributeBool(u"uiObject", false);
    p->AutoFill = reader.GetAttributeBool(u"autoFill", true);
    p->AutoLine = reader.GetAttributeBool(u"autoLine", true);
    p->AutoPict = reader.GetAttributeBool(u"autoPict", true);
    p->Macro = reader.GetAttribute(u"macro");
    p->AltText = reader.GetAttribute(u"altText");
    p->LinkedCell = reader.GetAttribute(u"linkedCell");
    p->ListFillRange = reader.GetAttribute(u"listFillRange");
    p->ClipboardFormat = reader.GetAttribute(u"cf");
    // An absent cf is stored as pict, so users of the field need not handle an empty format.
    if (p->ClipboardFormat.empty()) p->ClipboardFormat = u"pict";
    // Read for OLE objects only; for a control the field keeps its default.
    if (!d.IsControl) p->Dde = reader.GetAttributeBool(u"dde", false);
    const std::u16string id = reader.GetRelAttribute(u"id");
    if (!id.empty()) {
      TRelationship relationship;
      p->PictureBytes = reader.ReadRelatedPartBytesById(id, 0, 0, p->PictureContentType, relationship);
      p->PictureName = relationship.Target;
    }
  } catch (const std::exception& e) {
    // The picture is read inside this block, so its part may be the one that is missing, and that
    // error must reach the caller. After any other failure the reader is still on the start tag,
    // and SkipElement passes the anchor as well.
    if (IsMissingPartError(e)) throw;
    Note(f, u"The properties of a control are left out: " + WhatText(e));
    reader.SkipElement();
    return;
  }
  static const TTagSwitch kChildren{T::anchor};
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    if (tag == T::anchor)
      ReadControlAnchor(reader, p->Anchor);
    else
      reader.ReadOuterXml();
  });
  d.Properties = std::move(p);
}

// Only the end of the relationship type is compared, so the namespace in front of it may differ.
bool IsControlPropertiesType(std::u16string_view type) {
  constexpr std::u16string_view kEnd = u"/ctrlProp";
  // The length test has to come first: for a shorter type the unsigned subtraction would wrap
  // around and substr would throw.
  return type.size() >= kEnd.size() && type.substr(type.size() - kEnd.size()) == kEnd;
}

void ReadOleObjectOrControl(TOpenXmlReader& reader, TXlsxSheetFeatures& f, TXlsxControlDefinition& d) {
  try {
    // An absent shapeId gives -1, and ReadControls stores no definition with a negative id.
    d.ShapeId = reader.GetAttributeInt(u"shapeId", -1);
    if (!d.IsControl) {
      d.ProgId = reader.GetAttribute(u"progId");
      d.Link = reader.GetAttribute(u"link");
      static const TTagSwitch kAspects{TXlsxTag::DVASPECT_ICON};
      d.ShowAsIcon = kAspects(reader.AttributeView(u"dvAspect")) == TXlsxTag::DVASPECT_ICON;
      d.UpdateMode = reader.GetAttribute(u"oleUpdate");
      d.AutoLoad = reader.GetAttributeBool(u"autoLoad", false);
    }
    const std::u16string id = reader.GetRelAttribute(u"id");
    TRelationship relationship;
    // A relationship leads one of three ways: a control properties part is read into FormControl,
    // another internal part is kept as a tree, and an external target is not opened. An id without
    // a relationship is handled as a missing part.
    if (!id.empty() && reader.CurrentPart() && reader.CurrentPart()->TryGetRelationship(id, relationship)) {
      if (IsControlPropertiesType(relationship.Type))
        ReadFormControlPart(reader, f, d, relationship);
      else if (!relationship.IsExternal())
        d.PartTree = reader.ReadRelatedPartTree(id);
    } else if (!id.empty()) {
      reader.HandleMissingPart(id);
    }
    // Read after the related part, so the reader must be back on this element by then; the
    // PopState calls in ReadFormControlPart see to that.
    d.Name = reader.GetAttribute(u"name");
  } catch (const std::exception& e) {
    if (IsMissingPartError(e)) throw;
    Note(f, u"A control or OLE object is left out: " + WhatText(e));
    // Tells ReadControls to drop the definition, even if the id itself had been read.
    d.ShapeId = -1;
    reader.SkipElement();
    return;
  }
  static const TTagSwitch kChildren{T::controlPr, T::objectPr};
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    if (tag == T::controlPr || tag == T::objectPr)
      ReadControlPr(reader, f, d);
    else
      reader.ReadOuterXml();
  });
}

// Controls and OLE objects differ only in the element looked for and in IsControl, which decides
// in the functions below it which attributes are read.
void ReadControls(TOpenXmlReader& reader, TXlsxSheetFeatures& f, bool controls) {
  static const TTagSwitch kControls{T::control};
  static const TTagSwitch kObjects{T::oleObject};
  const int32_t item = controls ? T::control : T::oleObject;
  ForEachXlsxTag(reader, controls ? kControls : kObjects, [&](int32_t tag) {
    if (tag != item) {
      reader.ReadOuterXml();
      return;
    }
    TXlsxControlDefinition d;
    d.IsControl = controls;
    ReadOleObjectOrControl(reader, f, d);
    // Both kinds share one map keyed by shape id, so a later definition with the same id replaces
    // the earlier one. std::move is only a cast, so the id is still read before the definition is
    // moved from.
    if (d.ShapeId >= 0) f.Controls[d.ShapeId] = std::move(d);
  });
}

}  // namespace

// The first bytes decide and the declared content type counts only when no signature matches: PNG
// data declared as image/jpeg gives 3. The numbers are those of the table at the end, and 9 means
// no known image. PICT and SVG have no signature test and are found by content type alone.
int32_t XlsxImageType(const std::vector<uint8_t>& b, std::u16string_view contentType) {
  auto starts = [&](std::initializer_list<uint8_t> sig) {
    return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
  };
  if (starts({0x89, 'P', 'N', 'G'})) return 3;
  if (starts({0xFF, 0xD8, 0xFF})) return 2;
  if (starts({'G', 'I', 'F', '8'})) return 7;
  if (starts({0xD7, 0xCD, 0xC6, 0x9A}) || starts({0x01, 0x00, 0x09, 0x00}) ||
      starts({0x02, 0x00, 0x09, 0x00}))
    return 1;
  // The first four bytes alone are too common to tell an EMF, so the mark at offset 40 is checked
  // too. The size test comes first because it keeps the accesses up to index 43 inside the data.
  if (b.size() >= 44 && starts({0x01, 0x00, 0x00, 0x00}) && b[40] == ' ' && b[41] == 'E' && b[42] == 'M' &&
      b[43] == 'F')
    return 0;
  if (starts({'I', 'I', '*', 0}) || starts({'M', 'M', 0, '*'})) return 6;
  if (starts({'B', 'M'}) && b.size() >= 14) return 4;
  static const std::pair<std::u16string_view, int32_t> kTypes[] = {
      {u"image/x-emf", 0}, {u"image/x-wmf", 1}, {u"image/jpeg", 2}, {u"image/png", 3},    {u"image/bmp", 4},
      {u"image/pict", 5},  {u"image/tiff", 6},  {u"image/gif", 7},  {u"image/svg+xml", 8}};
  for (const auto& [type, n] : kTypes)
    if (type == contentType) return n;
  return 9;
}

THyperLinkType XlsxHyperlinkType(int32_t kind, std::u16string_view target) {
  // A file named from a share (two backslashes first) is a UNC link, as the binary files tell them apart.
  const bool unc = target.size() >= 2 && target[0] == u'\\' && target[1] == u'\\';
  switch (kind) {
    case 0:
      return THyperLinkType::Url;
    case 1:
    case 2:
      return unc ? THyperLinkType::Unc : THyperLinkType::LocalFile;
    default:
      return THyperLinkType::CurrentWorkbook;
  }
}

// Turns a list of 1-based item numbers into flags by 0-based index: "2,4" gives false, true,
// false, true. The result is only as long as the largest number, so items beyond its end are not
// selected. Order and duplicates make no difference, and an empty text gives an empty list.
std::vector<bool> ParseXlsxMultiSelection(std::u16string_view text) {
  std::vector<bool> out;
  // No list needs more items than a list box can hold; larger numbers are not items.
  constexpr int64_t kMaxItems = 32767;
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    size_t end = text.find(u',', start);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view part = text.substr(start, end - start);
    while (!part.empty() && (part.front() == u' ' || part.front() == u'\t')) part.remove_prefix(1);
    while (!part.empty() && (part.back() == u' ' || part.back() == u'\t')) part.remove_suffix(1);
    const rtl::TDigitRun digits = rtl::ReadDigits(part);
    // At most nine characters are accepted, which keeps the number far below the range of int64_t.
    // A part that fails here is passed over and the others still count.
    const bool ok = part.size() <= 9 && digits.WholeOf(part.size());
    const int64_t n = digits.Value;
    if (ok && n > 0 && n <= kMaxItems) {
      // Grows only, so a smaller number after a larger one, as in "4,2", does not cut off flags
      // already set.
      if (out.size() < static_cast<size_t>(n)) out.resize(static_cast<size_t>(n), false);
      out[static_cast<size_t>(n - 1)] = true;
    }
    start = end + 1;
  }
  return out;
}

// The anchor is the top left cell of one of the ranges, not a row from one joined with a column
// from another. Without ranges both values are -1.
void XlsxValidationAnchor(const std::vector<TXlsCellRange>& ranges, int32_t& row, int32_t& col) {
  row = col = -1;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const TXlsCellRange& r = ranges[i];
    // The first range is taken unconditionally: the starting -1 lies below every 0-based position,
    // so no comparison could replace it.
    if (i == 0 || r.Top < row || r.Left < col) {
      row = r.Top;
      col = r.Left;
    }
  }
}

// These tags and the cases of ReadXlsxSheetFeature belong together; a tag added to only one of the
// two is not read through the overload that looks up the tag itself. The static object is built
// once, so the reference stays valid.
const TTagSwitch& XlsxSheetFeatureTags() {
  using namespace TXlsxTag;
  static const TTagSwitch tags{pageSetup,       pageMargins,     printOptions, headerFooter,
                               picture,         dataValidations, hyperlinks,   sheetProtection,
                               protectedRanges, controls,        oleObjects};
  return tags;
}

// On true the element has been consumed. On false the reader has not moved, and the caller has to
// pass the element itself, as ReadXlsxSheetFeatureXml does.
bool ReadXlsxSheetFeature(TOpenXmlReader& reader, int32_t tag, TXlsxSheetFeatures& features,
                          const TXlsxSheetReadSettings& settings) {
  switch (tag) {
    case TXlsxTag::pageSetup:
      ReadPageSetup(reader, features);
      break;
    case TXlsxTag::pageMargins:
      ReadPageMargins(reader, features);
      break;
    case TXlsxTag::printOptions:
      ReadPrintOptions(reader, features);
      break;
    case TXlsxTag::headerFooter:
      ReadHeaderFooter(reader, features);
      break;
    case TXlsxTag::picture:
      ReadBackgroundPicture(reader, features);
      break;
    case TXlsxTag::dataValidations:
      ReadDataValidations(reader, features, false);
      break;
    case TXlsxTag::hyperlinks:
      ReadHyperlinks(reader, features, settings);
      break;
    case TXlsxTag::sheetProtection:
      ReadSheetProtection(reader, features);
      break;
    case TXlsxTag::protectedRanges:
      ReadProtectedRanges(reader, features);
      break;
    case TXlsxTag::controls:
    case TXlsxTag::oleObjects:
      // The two list elements share a reader, and the flag tells it which item element to expect.
      ReadControls(reader, features, tag == TXlsxTag::controls);
      break;
    default:
      return false;
  }
  return true;
}

bool ReadXlsxSheetFeature(TOpenXmlReader& reader, TXlsxSheetFeatures& features,
                          const TXlsxSheetReadSettings& settings) {
  // An element outside the tag set reaches the default case, so the result is false and the reader
  // stays on it.
  return ReadXlsxSheetFeature(reader, reader.ElementTag(XlsxSheetFeatureTags()), features, settings);
}

void ReadXlsxSheetFeatureXml(const std::u16string& xml, TXlsxSheetFeatures& features) {
  // Inside a root of its own, so that the reader has a tag to move to after the element.
  const std::string utf8 = "<r>" + rtl::Utf16ToUtf8(xml) + "</r>";
  // The text, the stream and the reader are declared in this order so that they are destroyed in
  // reverse; the reader never outlives the bytes it reads.
  TReadOnlyMemoryStream stream(utf8.data(), utf8.size());
  std::unique_ptr<TOpenXmlReader> owned = CreateXmlPartReader(stream, false);
  ForEachXlsxRoot(*owned, [&](const std::u16string&) {
    ForEachXlsxChild(*owned, [&](const std::u16string&) {
      // The element is read in its own namespace.
      owned->SetDefaultNamespace(owned->GetNamespaceUri());
      // The empty settings stand for the defaults, so hyperlinks in such a fragment are read
      // without the sheet's own settings.
      if (!ReadXlsxSheetFeature(*owned, features, {})) owned->ReadOuterXml();
    });
  });
}

// Unlike the sheet's own list, this one is read by a second reader over a copy. The main reader is
// past the element before parsing starts, so no failure can leave it in the middle.
void ReadXlsxX14ValidationsExtension(TOpenXmlReader& reader, TXlsxSheetFeatures& features) {
  static const TTagSwitch kChildren{TXlsxTag::x14_dataValidations};
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    if (tag != TXlsxTag::x14_dataValidations) {
      reader.ReadOuterXml();
      return;
    }
    // Read from a copy: validations that cannot be read leave the rest of the sheet as it is.
    const std::u16string xml = reader.ReadOuterXml();
    // Validations added before the failure stay in the list; only the rest of the element is lost.
    try {
      const std::string utf8 = rtl::Utf16ToUtf8(xml);
      TReadOnlyMemoryStream stream(utf8.data(), utf8.size());
      std::unique_ptr<TOpenXmlReader> owned = CreateXmlPartReader(stream, false);
      ForEachXlsxRoot(*owned, [&](const std::u16string&) { ReadDataValidations(*owned, features, true); });
    } catch (const std::exception& e) {
      Note(features, u"The x14 data validations of a sheet are left out: " + WhatText(e));
    }
  });
}

// Appends the relationship id of each slicer reference in document order and leaves ids already in
// the vector alone. The parts behind the ids are not opened here.
void ReadXlsxSlicerListExtension(TOpenXmlReader& reader, std::vector<std::u16string>& ids) {
  static const TTagSwitch kList{TXlsxTag::x14_slicerList};
  static const TTagSwitch kSlicers{TXlsxTag::x14_slicer};
  const std::u16string rels = reader.Namespaces().RelationshipsNamespace();
  ForEachXlsxTag(reader, kList, [&](int32_t list) {
    if (list != TXlsxTag::x14_slicerList) {
      reader.ReadOuterXml();
      return;
    }
    ForEachXlsxTag(reader, kSlicers, [&](int32_t slicer) {
      // The id has to be fetched first, because ReadOuterXml moves past the element. That call
      // also serves elements of other tags, which add nothing.
      if (slicer == TXlsxTag::x14_slicer) ids.push_back(reader.GetAttributeNs(u"id", rels));
      reader.ReadOuterXml();
    });
  });
}

// Works as the slicer function does, with the x15 list and reference elements. The order of the
// ids matters to ReadXlsxTimelines, which returns its timelines in reference order.
void ReadXlsxTimelineRefsExtension(TOpenXmlReader& reader, std::vector<std::u16string>& ids) {
  static const TTagSwitch kList{TXlsxTag::x15_timelineRefs};
  static const TTagSwitch kRefs{TXlsxTag::x15_timelineRef};
  const std::u16string rels = reader.Namespaces().RelationshipsNamespace();
  ForEachXlsxTag(reader, kList, [&](int32_t list) {
    if (list != TXlsxTag::x15_timelineRefs) {
      reader.ReadOuterXml();
      return;
    }
    ForEachXlsxTag(reader, kRefs, [&](int32_t ref) {
      if (ref == TXlsxTag::x15_timelineRef) ids.push_back(reader.GetAttributeNs(u"id", rels));
      reader.ReadOuterXml();
    });
  });
}

}  // namespace workbook
