/*
 * Translates between characters and HTML or XML entities, and between colours and their HTML or
 * header/footer texts. One array of names and codes fills the name table used for decoding, and
 * the HTML code table used for encoding is that name table inverted, so the two cannot disagree.
 * The tables are built on first use and only read afterwards. HtmlEncode chooses the HTML or the
 * XML code table by its enter style, and deals with line ends and significant spaces before any
 * lookup. HtmlToColor and ColorToHtml share one array of named colours, the first searching it by
 * name and the second by value.
 */
#include <array>
#include <cmath>

#include "platform/rtl/convert.h"
#include "platform/rtl/markup.h"
#include "workbook/cells/html.h"
#include "workbook/cells/keywords.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {

void StringIntHashtable::Add(std::u16string_view key, int32_t value) {
  // emplace leaves an existing entry alone, so after the exception the table still holds the first
  // value.
  if (!map_.emplace(std::u16string(key), value).second) throw EDuplicateKeyException();
}

bool StringIntHashtable::TryGetValue(std::u16string_view key, int32_t& value) const {
  auto it = map_.find(std::u16string(key));
  if (it == map_.end()) return false;
  // Written only on a hit. TryGetEntity relies on this to leave its codePoint untouched when the
  // name is unknown.
  value = it->second;
  return true;
}

void IntStringHashtable::Add(int32_t key, std::u16string_view value) {
  if (!map_.emplace(key, std::u16string(value)).second) throw EDuplicateKeyException();
}

bool IntStringHashtable::TryGetValue(int32_t key, std::u16string& value) const {
  auto it = map_.find(key);
  if (it == map_.end()) return false;
  value = it->second;
  return true;
}

namespace {

struct EntityPair {
  const char16_t* Name;
  int32_t Code;
};

// The character entity references of HTML 4.01: Latin-1, symbols and special characters.
const EntityPair kEntities[] = {
    {u"quot", 34},     {u"amp", 38},       {u"lt", 60},        {u"gt", 62},       {u"nbsp", 160},
    {u"iexcl", 161},   {u"cent", 162},     {u"pound", 163},    {u"curren", 164},  {u"yen", 165},
    {u"brvbar", 166},  {u"sect", 167},     {u"uml", 168},      {u"copy", 169},    {u"ordf", 170},
    {u"laquo", 171},   {u"not", 172},      {u"shy", 173},      {u"reg", 174},     {u"macr", 175},
    {u"deg", 176},     {u"plusmn", 177},   {u"sup2", 178},     {u"sup3", 179},    {u"acute", 180},
    {u"micro", 181},   {u"para", 182},     {u"middot", 183},   {u"cedil", 184},   {u"sup1", 185},
    {u"ordm", 186},    {u"raquo", 187},    {u"frac14", 188},   {u"frac12", 189},  {u"frac34", 190},
    {u"iquest", 191},  {u"Agrave", 192},   {u"Aacute", 193},   {u"Acirc", 194},   {u"Atilde", 195},
    {u"Auml", 196},    {u"Aring", 197},    {u"AElig", 198},    {u"Ccedil", 199},  {u"Egrave", 200},
    {u"Eacute", 201},  {u"Ecirc", 202},    {u"Euml", 203},     {u"Igrave", 204},  {u"Iacute", 205},
    {u"Icirc", 206},   {u"Iuml", 207},     {u"ETH", 208},      {u"Ntilde", 209},  {u"Ograve", 210},
    {u"Oacute", 211},  {u"Ocirc", 212},    {u"Otilde", 213},   {u"Ouml", 214},    {u"times", 215},
    {u"Oslash", 216},  {u"Ugrave", 217},   {u"Uacute", 218},   {u"Ucirc", 219},   {u"Uuml", 220},
    {u"Yacute", 221},  {u"THORN", 222},    {u"szlig", 223},    {u"agrave", 224},  {u"aacute", 225},
    {u"acirc", 226},   {u"atilde", 227},   {u"auml", 228},     {u"aring", 229},   {u"aelig", 230},
    {u"ccedil", 231},  {u"egrave", 232},   {u"eacute", 233},   {u"ecirc", 234},   {u"euml", 235},
    {u"igrave", 236},  {u"iacute", 237},   {u"icirc", 238},    {u"iuml", 239},    {u"eth", 240},
    {u"ntilde", 241},  {u"ograve", 242},   {u"oacute", 243},   {u"ocirc", 244},   {u"otilde", 245},
    {u"ouml", 246},    {u"divide", 247},   {u"oslash", 248},   {u"ugrave", 249},  {u"uacute", 250},
    {u"ucirc", 251},   {u"uuml", 252},     {u"yacute", 253},   {u"thorn", 254},   {u"yuml", 255},
    {u"OElig", 338},   {u"oelig", 339},    {u"Scaron", 352},   {u"scaron", 353},  {u"Yuml", 376},
    {u"fnof", 402},    {u"circ", 710},     {u"tilde", 732},    {u"Alpha", 913},   {u"Beta", 914},
    {u"Gamma", 915},   {u"Delta", 916},    {u"Epsilon", 917},  {u"Zeta", 918},    {u"Eta", 919},
    {u"Theta", 920},   {u"Iota", 921},     {u"Kappa", 922},    {u"Lambda", 923},  {u"Mu", 924},
    {u"Nu", 925},      {u"Xi", 926},       {u"Omicron", 927},  {u"Pi", 928},      {u"Rho", 929},
    {u"Sigma", 931},   {u"Tau", 932},      {u"Upsilon", 933},  {u"Phi", 934},     {u"Chi", 935},
    {u"Psi", 936},     {u"Omega", 937},    {u"alpha", 945},    {u"beta", 946},    {u"gamma", 947},
    {u"delta", 948},   {u"epsilon", 949},  {u"zeta", 950},     {u"eta", 951},     {u"theta", 952},
    {u"iota", 953},    {u"kappa", 954},    {u"lambda", 955},   {u"mu", 956},      {u"nu", 957},
    {u"xi", 958},      {u"omicron", 959},  {u"pi", 960},       {u"rho", 961},     {u"sigmaf", 962},
    {u"sigma", 963},   {u"tau", 964},      {u"upsilon", 965},  {u"phi", 966},     {u"chi", 967},
    {u"psi", 968},     {u"omega", 969},    {u"thetasym", 977}, {u"upsih", 978},   {u"piv", 982},
    {u"ensp", 8194},   {u"emsp", 8195},    {u"thinsp", 8201},  {u"zwnj", 8204},   {u"zwj", 8205},
    {u"lrm", 8206},    {u"rlm", 8207},     {u"ndash", 8211},   {u"mdash", 8212},  {u"lsquo", 8216},
    {u"rsquo", 8217},  {u"sbquo", 8218},   {u"ldquo", 8220},   {u"rdquo", 8221},  {u"bdquo", 8222},
    {u"dagger", 8224}, {u"Dagger", 8225},  {u"bull", 8226},    {u"hellip", 8230}, {u"permil", 8240},
    {u"prime", 8242},  {u"Prime", 8243},   {u"lsaquo", 8249},  {u"rsaquo", 8250}, {u"oline", 8254},
    {u"frasl", 8260},  {u"euro", 8364},    {u"image", 8465},   {u"weierp", 8472}, {u"real", 8476},
    {u"trade", 8482},  {u"alefsym", 8501}, {u"larr", 8592},    {u"uarr", 8593},   {u"rarr", 8594},
    {u"darr", 8595},   {u"harr", 8596},    {u"crarr", 8629},   {u"lArr", 8656},   {u"uArr", 8657},
    {u"rArr", 8658},   {u"dArr", 8659},    {u"hArr", 8660},    {u"forall", 8704}, {u"part", 8706},
    {u"exist", 8707},  {u"empty", 8709},   {u"nabla", 8711},   {u"isin", 8712},   {u"notin", 8713},
    {u"ni", 8715},     {u"prod", 8719},    {u"sum", 8721},     {u"minus", 8722},  {u"lowast", 8727},
    {u"radic", 8730},  {u"prop", 8733},    {u"infin", 8734},   {u"ang", 8736},    {u"and", 8743},
    {u"or", 8744},     {u"cap", 8745},     {u"cup", 8746},     {u"int", 8747},    {u"there4", 8756},
    {u"sim", 8764},    {u"cong", 8773},    {u"asymp", 8776},   {u"ne", 8800},     {u"equiv", 8801},
    {u"le", 8804},     {u"ge", 8805},      {u"sub", 8834},     {u"sup", 8835},    {u"nsub", 8836},
    {u"sube", 8838},   {u"supe", 8839},    {u"oplus", 8853},   {u"otimes", 8855}, {u"perp", 8869},
    {u"sdot", 8901},   {u"lceil", 8968},   {u"rceil", 8969},   {u"lfloor", 8970}, {u"rfloor", 8971},
    {u"lang", 9001},   {u"rang", 9002},    {u"loz", 9674},     {u"spades", 9824}, {u"clubs", 9827},
    {u"hearts", 9829}, {u"diams", 9830},
};

struct NamedColor {
  const char16_t* Name;
  uint8_t R, G, B;
};
// The names are in lower case because HtmlToColor lowers its input before comparing. No two
// entries share an RGB value, so ColorToHtml can match at most one.
const NamedColor kHtmlColors[] = {
    {u"aqua", 0, 255, 255},     {u"black", 0, 0, 0},     {u"blue", 0, 0, 255},      {u"fuchsia", 255, 0, 255},
    {u"gray", 128, 128, 128},   {u"green", 0, 128, 0},   {u"lime", 0, 255, 0},      {u"maroon", 128, 0, 0},
    {u"navy", 0, 0, 128},       {u"olive", 128, 128, 0}, {u"purple", 128, 0, 128},  {u"red", 255, 0, 0},
    {u"silver", 192, 192, 192}, {u"teal", 0, 128, 128},  {u"white", 255, 255, 255}, {u"yellow", 255, 255, 0},
};

}  // namespace

const StringIntHashtable& THtmlEntities::EntityNameTable() {
  // The local static is built once, on the first call, even when several threads arrive together;
  // if building it throws, the next call tries again.
  static const StringIntHashtable table = [] {
    StringIntHashtable t;
    for (const EntityPair& e : kEntities) t.Add(e.Name, e.Code);
    return t;
  }();
  return table;
}

const IntStringHashtable& THtmlEntities::EntityCodeTable() {
  static const IntStringHashtable table = [] {
    IntStringHashtable t;
    // The hash order of this visit does not matter, because each code occurs once in kEntities. A
    // second name for the same code would make Add throw when the table is first needed.
    EntityNameTable().ForEach([&](const std::u16string& name, int32_t code) { t.Add(code, name); });
    return t;
  }();
  return table;
}

// These are the five entities XML predefines. Unlike the HTML table this one has the apostrophe
// (39), and it has no entry for 160, so in style 3 a no-break space is written as the character
// itself.
const IntStringHashtable& THtmlEntities::XmlEntityCodeTable() {
  static const IntStringHashtable table = [] {
    IntStringHashtable t;
    t.Add(34, u"quot");
    t.Add(38, u"amp");
    t.Add(39, u"apos");
    t.Add(60, u"lt");
    t.Add(62, u"gt");
    return t;
  }();
  return table;
}

std::u16string THtmlEntities::HtmlEncode(std::u16string_view text, THtmlVersion version, TEnterStyle style) {
  std::u16string out;
  if (text.empty()) return out;
  const IntStringHashtable& table = style == 3 ? XmlEntityCodeTable() : EntityCodeTable();
  bool spanOpen = false;
  std::u16string name;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c == 10) {
      switch (style) {
        case 0:
          out += u"<br" + EmptyTagEnd(version);
          break;
        case 1:
          out += u"&#x0A;";
          break;
        case 2:
          out += u' ';
          break;
        case 3:
          // The version is not consulted here: this style writes the XHTML form even when the
          // version asks for the plain one.
          out += u"<br />";
          break;
        // A style outside 0 to 3 drops the line feed.
        default:
          break;
      }
      continue;
    }
    // Carriage returns are dropped in every style, so a CR LF pair yields one break and a lone CR
    // yields nothing.
    if (c == 13) continue;
    // HTML readers collapse runs of spaces and may drop those at the ends, so these spaces need
    // their own treatment. A single space between words fails this test and is written plain
    // below. For two spaces between words in style 0, the first stays plain and the second becomes
    // a no-break space entity.
    if (c == 32 && (i == 0 || i == n - 1 || text[i - 1] == 32)) {
      if (style == 0) {
        out += u"&nbsp;";
      } else if (style == 3) {
        if (!spanOpen) {
          out += u"<span style='mso-spacerun:yes'>";
          spanOpen = true;
        }
        out += u'\u00A0';
        // The span closes with the last space of the run. A following space would see this one
        // before it and come back into this branch, so the span cannot be left open: of two
        // leading spaces, the first opens it and the second closes it.
        if (!(i + 1 < n && text[i + 1] == 32)) {
          out += u"</span>";
          spanOpen = false;
        }
      } else {
        out += u' ';
      }
      continue;
    }
    // The codes in both tables lie below the surrogate range, so the halves of a surrogate pair
    // find no entry and are copied unchanged, in order.
    if (table.TryGetValue(c, name)) {
      out += u'&';
      out += name;
      out += u';';
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string THtmlEntities::AttributeEncode(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    // HTML 4.01 has no name for the apostrophe, so it is written by its number, 39, and does not
    // go through the shared escaper.
    if (c == u'\'')
      out += u"&#39;";
    else
      rtl::AppendMarkupEscaped(out, std::u16string_view(&c, 1));
  }
  return out;
}

bool THtmlEntities::TryGetEntity(std::u16string_view name, int32_t& codePoint) {
  // No name in the table starts with "#", so trying names first cannot hide a numeric reference.
  if (EntityNameTable().TryGetValue(name, codePoint)) return true;
  if (name.size() < 2 || name[0] != u'#') return false;
  int64_t value = 0;
  if (name[1] == u'x' || name[1] == u'X') {
    // The two prefix characters must be followed by one to six digits, enough for "#x10FFFF";
    // longer forms are rejected even when the extra digits are leading zeros. "#x26" gives 2 * 16
    // + 6 = 38.
    if (name.size() < 3 || name.size() > 8) return false;
    for (size_t i = 2; i < name.size(); ++i) {
      int d = rtl::HexDigitValue(name[i]);
      if (d < 0) return false;
      value = value * 16 + d;
    }
  } else {
    if (name.size() > 8) return false;
    const rtl::TDigitRun digits = rtl::ReadDigits(name, 1);
    // The digits must reach the end of the name: "#38" has two and passes, while "#38a" and "#a"
    // fail.
    if (1 + digits.Count != name.size()) return false;
    value = digits.Value;
  }
  // The length checks still let through values above the last Unicode code point, such as
  // "#xFFFFFF". The result is stored only after this test, so a failure leaves codePoint as it
  // was.
  if (value > 0x10FFFF) return false;
  codePoint = static_cast<int32_t>(value);
  return true;
}

TUIColor THtmlColors::HtmlToColor(std::u16string_view text) {
  if (text.empty()) return TUIColor::Empty();
  if (text[0] == u'#') {
    int rgb[3] = {0, 0, 0};
    const bool shortForm = text.size() == 4;
    for (int component = 0; component < 3; ++component) {
      for (int digit = 0; digit < 2; ++digit) {
        // In the short form both rounds read the same digit and so double it: "#f80" gives 15 * 16
        // + 15 = 255, 8 * 16 + 8 = 136 and 0. In the long form the index runs from 1 to 6, so
        // characters after the seventh are ignored.
        size_t at = shortForm ? 1 + component : 1 + component * 2 + digit;
        // A component the text does not reach stays 0: "#ff80" gives 255, 128, 0.
        if (at >= text.size()) continue;
        int d = rtl::HexDigitValue(text[at]);
        if (d < 0) return TUIColor::Empty();
        rgb[component] = rgb[component] * 16 + d;
      }
    }
    return TUIColor::FromRgb(uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2]));
  }
  std::u16string lower(text);
  // Only the ASCII letters are lowered, so the result does not depend on a locale.
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  // Names are compared through their integer tags; a zero tag skips the table and ends in the
  // empty colour.
  if (const int32_t tag = HtmlColorNameTag(lower))
    for (const NamedColor& nc : kHtmlColors)
      if (HtmlColorNameTag(nc.Name) == tag) return TUIColor::FromRgb(nc.R, nc.G, nc.B);
  return TUIColor::Empty();
}

std::u16string THtmlColors::ColorToHtml(TUIColor color) {
  // The comparison takes the full Value, so a colour that differs from the table's in anything
  // besides red, green and blue is written in hex.
  for (const NamedColor& nc : kHtmlColors)
    if (TUIColor::FromRgb(nc.R, nc.G, nc.B).Value == color.Value) return nc.Name;
  static const char16_t* digits = u"0123456789abcdef";
  std::u16string out = u"#";
  for (uint8_t v : {color.R(), color.G(), color.B()}) {
    // The high half comes first: 200 gives 200 >> 4 = 12 and 200 & 15 = 8, written "c8".
    out += digits[v >> 4];
    out += digits[v & 15];
  }
  return out;
}

std::u16string THtmlColors::ExcelColorToHtml(const IWorkbookColors* workbook, const TExcelColor& color) {
  TUIColor c = color.ToColor(workbook);
  // Unlike ColorToHtml this never writes a name, so the result is seven characters long in both
  // branches.
  if (c.IsEmpty()) return u"#FFFFFF";
  static const char16_t* digits = u"0123456789ABCDEF";
  std::u16string out = u"#";
  for (uint8_t v : {c.R(), c.G(), c.B()}) {
    out += digits[v >> 4];
    out += digits[v & 15];
  }
  return out;
}

TExcelColor THtmlColors::ReadHeaderFooterColor(std::u16string_view text, int32_t& position) {
  ++position;
  // After the step over the code letter, the six code characters must be followed by at least one
  // more. Otherwise the rest of the text is consumed, so the caller's scan ends there.
  if (static_cast<int64_t>(text.size()) - position < 7) {
    position = static_cast<int32_t>(text.size());
    return TExcelColor::Automatic();
  }
  std::u16string_view code = text.substr(static_cast<size_t>(position), 6);
  // The position moves before the code is decoded, so it is already past the six characters if a
  // bad decimal digit raises EConvertError.
  position += 6;
  // Decimal digits only (no blanks, no sign).
  auto decimal = [](std::u16string_view digits) {
    if (digits.empty())
      throw rtl::EConvertError("'" + std::string(digits.begin(), digits.end()) +
                               "' is not a valid integer value");
    int value = 0;
    for (char16_t c : digits) {
      if (c < u'0' || c > u'9')
        throw rtl::EConvertError("'" + std::string(digits.begin(), digits.end()) +
                                 "' is not a valid integer value");
      value = value * 10 + (c - u'0');
    }
    return value;
  };
  // A sign is not a hex digit, so the third character tells the two forms apart. "04-025" gives
  // theme 4 and tint -25 / 100.0 = -0.25, while "FF8000" goes on to the hex branch as 255, 128, 0
  // with no tint.
  if (code[2] == u'+' || code[2] == u'-') {
    int theme = decimal(code.substr(0, 2));
    int tint = decimal(code.substr(3, 3));
    if (code[2] == u'-') tint = -tint;
    return TExcelColor::FromThemeTint(theme, tint / 100.0);
  }
  return TExcelColor::FromRgbTint(uint8_t(HexStrToInt(code.substr(0, 2))),
                                  uint8_t(HexStrToInt(code.substr(2, 2))),
                                  uint8_t(HexStrToInt(code.substr(4, 2))), 0);
}

}  // namespace workbook
