#include "workbook/xlsx/xlsx_cell_scanner.h"

#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace workbook {

namespace {

constexpr std::u16string_view kPreserve = u" xml:space=\"preserve\">";

inline bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
// The characters of attribute names the shapes know (prefixed ones included).
inline bool IsNameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u':') || c == u'-' ||
         c == u'.';
}

// The attributes of a cell: r, s and t by position, cm, vm and ph passed over; -1 for any other.
int CellAttribute(const char16_t* name, size_t length) {
  if (length == 1) return name[0] == u'r' ? 0 : name[0] == u's' ? 1 : name[0] == u't' ? 2 : -1;
  if (length != 2) return -1;
  if (name[1] == u'm') return name[0] == u'c' ? 3 : name[0] == u'v' ? 4 : -1;
  return name[0] == u'p' && name[1] == u'h' ? 5 : -1;
}

// The attributes of a formula: t, ref, si, ca, aca and bx by position.
int FormulaAttribute(const char16_t* name, size_t length) {
  const std::u16string_view n(name, length);
  if (n == u"t") return 0;
  if (n == u"ref") return 1;
  if (n == u"si") return 2;
  if (n == u"ca") return 3;
  if (n == u"aca") return 4;
  return n == u"bx" ? 5 : -1;
}

// The attributes of a row the reader reads, by their TXlsxRowAttribute position; the others are
// passed over (spans, a prefixed dyDescent), unless a prefix hides one the reader reads by its local
// name or declares a namespace.
int RowAttribute(const char16_t* name, size_t length) {
  static constexpr std::u16string_view kNames[] = {
      u"r",  u"s",        u"customFormat", u"ht", u"customHeight", u"collapsed", u"hidden", u"outlineLevel",
      u"ph", u"thickTop", u"thickBot"};
  static_assert(std::size(kNames) == kXlsxRowAttributeCount);
  std::u16string_view n(name, length);
  const size_t colon = n.rfind(u':');
  const bool prefixed = colon != std::u16string_view::npos;
  if (prefixed) {
    if (n.substr(0, colon) == u"xmlns") return -1;
    n.remove_prefix(colon + 1);
  } else if (n == u"xmlns") {
    return -1;
  }
  for (size_t k = 0; k < std::size(kNames); ++k)
    if (kNames[k] == n) return prefixed ? -1 : static_cast<int>(k);
  return kXlsxRowAttributeCount;
}

// The first of [p, end) that equals stop (end when none); odd tells whether one of the three other
// characters came before it. Eight characters at a time where the machine has the instructions.
inline const char16_t* FindStop(const char16_t* p, const char16_t* end, char16_t stop, char16_t a, char16_t b,
                                char16_t c, bool& odd) {
#if defined(__SSE2__)
  const __m128i s = _mm_set1_epi16(static_cast<short>(stop)), x = _mm_set1_epi16(static_cast<short>(a)),
                y = _mm_set1_epi16(static_cast<short>(b)), z = _mm_set1_epi16(static_cast<short>(c));
  for (; end - p >= 8; p += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, s)));
    const unsigned others = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, x), _mm_cmpeq_epi16(v, y)), _mm_cmpeq_epi16(v, z))));
    if (stops != 0) {
      const unsigned at = static_cast<unsigned>(__builtin_ctz(stops));  // a byte index
      if ((others & ((1u << at) - 1)) != 0) odd = true;
      return p + at / 2;
    }
    if (others != 0) odd = true;
  }
#endif
  for (; p != end; ++p) {
    const char16_t ch = *p;
    if (ch == stop) return p;
    if (ch == a || ch == b || ch == c) odd = true;
  }
  return end;
}

// A cursor over the markup. Every test fails without moving; one that runs into the end of the
// markup notes it, so that the scan can tell an element cut by the end from another shape.
class TCursor {
 public:
  TCursor(std::u16string_view markup, std::u16string_view prefix)
      : begin_(markup.data()), p_(begin_), end_(begin_ + markup.size()), prefix_(prefix) {}

  size_t Pos() const { return static_cast<size_t>(p_ - begin_); }
  bool Ended() const { return ended_; }

  bool Char(char16_t c) {
    if (p_ == end_) return End();
    if (*p_ != c) return false;
    ++p_;
    return true;
  }
  // Two characters at once (most names and punctuation of the shapes are short).
  bool Chars(char16_t a, char16_t b) {
    if (end_ - p_ < 2) return (p_ == end_ || *p_ == a) ? End() : false;
    if (p_[0] != a || p_[1] != b) return false;
    p_ += 2;
    return true;
  }
  bool Text(std::u16string_view s) {
    const size_t have = static_cast<size_t>(end_ - p_);
    if (have < s.size()) return std::u16string_view(p_, have) == s.substr(0, have) ? End() : false;
    for (size_t k = 0; k < s.size(); ++k)
      if (p_[k] != s[k]) return false;
    p_ += s.size();
    return true;
  }
  bool Prefix() { return prefix_.empty() || Text(prefix_); }
  void Spaces() {
    while (p_ != end_ && IsSpace(*p_)) ++p_;
  }
  // The character at the cursor, 0 at the end (noted).
  char16_t Peek() {
    if (p_ != end_) return *p_;
    End();
    return 0;
  }
  void Skip() {
    if (p_ != end_) ++p_;
  }
  // ">" or a text element's xml:space="preserve" and ">".
  bool TagEnd() { return Char(u'>') || Text(kPreserve); }
  // "</" prefix name ">" of a one-letter name, or of a longer one.
  bool EndTag(char16_t name) { return Chars(u'<', u'/') && Prefix() && Chars(name, u'>'); }
  bool EndTag(std::u16string_view name) { return Chars(u'<', u'/') && Prefix() && Text(name) && Char(u'>'); }
  // Element text up to the next '<'; it reads as written without references, "_x" escapes and
  // carriage returns.
  bool ElementText(TXlsxScannedText& text) {
    text.From = Pos();
    bool decode = false;
    p_ = FindStop(p_, end_, u'<', u'&', u'_', u'\r', decode);
    if (p_ == end_) return End();
    text.To = Pos();
    text.Plain = !decode;
    return true;
  }
  // The attributes after an element name through ">" or "/>", each name that attribute(name, length)
  // knows (an index below N) at most once, with a value that reads as written; values[k] receives
  // the value of attribute k.
  template <size_t N>
  bool Attributes(int (*attribute)(const char16_t*, size_t), std::u16string_view (&values)[N], bool& empty) {
    uint32_t seen = 0;
    for (;;) {
      char16_t c = Peek();
      if (c == u'>') {
        ++p_;
        empty = false;
        return true;
      }
      if (c == u'/') {
        ++p_;
        empty = true;
        return Char(u'>');
      }
      if (!IsSpace(c)) return false;
      Spaces();
      c = Peek();
      if (c == u'>' || c == u'/') continue;
      const char16_t* name = p_;
      while (p_ != end_ && IsNameChar(*p_)) ++p_;
      if (Peek() != u'=') return false;
      const int k = attribute(name, static_cast<size_t>(p_ - name));
      if (k < 0) return false;
      if (static_cast<size_t>(k) < N) {
        if ((seen & (1u << k)) != 0) return false;
        seen |= 1u << k;
      }
      ++p_;
      const char16_t quote = Peek();
      if (quote != u'"' && quote != u'\'') return false;
      const char16_t* value = ++p_;
      bool decode = false;
      p_ = FindStop(p_, end_, quote, u'&', u'_', u'<', decode);
      if (decode) return false;
      if (p_ == end_) return End();
      if (static_cast<size_t>(k) < N) values[k] = std::u16string_view(value, static_cast<size_t>(p_ - value));
      ++p_;
    }
  }

 private:
  bool End() {
    ended_ = true;
    return false;
  }

  const char16_t* begin_;
  const char16_t* p_;
  const char16_t* end_;
  std::u16string_view prefix_;
  bool ended_ = false;
};

bool ScanChildren(TCursor& in, TXlsxScannedCell& cell) {
  bool value = false, inlineText = false, formula = false;
  for (;;) {
    in.Spaces();
    if (!in.Char(u'<')) return false;
    if (in.Peek() == u'/') {
      in.Skip();
      return in.Prefix() && in.Chars(u'c', u'>');
    }
    if (!in.Prefix()) return false;
    const char16_t name = in.Peek();
    in.Skip();
    if (name == u'v' && !value) {
      if (!in.TagEnd() || !in.ElementText(cell.Value) || !in.EndTag(u'v')) return false;
      value = true;
      cell.Children[cell.ChildCount++] = TXlsxCellChild::Value;
    } else if (name == u'f' && !formula) {
      std::u16string_view values[6];
      bool empty = false;
      if (!in.Attributes(FormulaAttribute, values, empty)) return false;
      cell.FormulaType = values[0];
      cell.FormulaRef = values[1];
      cell.FormulaShared = values[2];
      cell.FormulaCalculate = values[3];
      cell.FormulaArrayCalculate = values[4];
      cell.FormulaBx = values[5];
      if (empty) {
        cell.Formula = TXlsxScannedText{in.Pos(), in.Pos(), true};
      } else if (!in.ElementText(cell.Formula) || !in.EndTag(u'f')) {
        return false;
      }
      formula = true;
      cell.Children[cell.ChildCount++] = TXlsxCellChild::Formula;
    } else if (name == u'i' && !inlineText) {
      if (!in.Chars(u's', u'>')) return false;
      in.Spaces();
      if (!in.Char(u'<') || !in.Prefix() || !in.Char(u't') || !in.TagEnd() || !in.ElementText(cell.Inline) ||
          !in.EndTag(u't'))
        return false;
      in.Spaces();
      if (!in.EndTag(u"is")) return false;
      inlineText = true;
      cell.Children[cell.ChildCount++] = TXlsxCellChild::Inline;
    } else {
      return false;
    }
  }
}

// A tag found whole. One that ends with the markup counts as cut: the general reading asks whether the
// input ends before it takes a tag (and so decodes more, which may fail), and at the end of the input
// it decides.
TXlsxScan FoundTag(size_t length, std::u16string_view markup) {
  return length < markup.size() ? TXlsxScan::Found : TXlsxScan::Incomplete;
}

}  // namespace

TXlsxScan ScanXlsxRowStart(std::u16string_view markup, std::u16string_view prefix, TXlsxScannedRow& row) {
  TCursor in(markup, prefix);
  in.Spaces();
  std::u16string_view values[kXlsxRowAttributeCount];
  if (!(in.Char(u'<') && in.Prefix() && in.Text(u"row") && in.Attributes(RowAttribute, values, row.Empty)))
    return in.Ended() ? TXlsxScan::Incomplete : TXlsxScan::Other;
  for (size_t k = 0; k < kXlsxRowAttributeCount; ++k) row.Values[k] = values[k];
  row.Length = in.Pos();
  return FoundTag(row.Length, markup);
}

TXlsxScan ScanXlsxEndTag(std::u16string_view markup, std::u16string_view rawName, size_t& length) {
  TCursor in(markup, std::u16string_view());
  in.Spaces();
  if (!(in.Chars(u'<', u'/') && in.Text(rawName) && in.Char(u'>')))
    return in.Ended() ? TXlsxScan::Incomplete : TXlsxScan::Other;
  length = in.Pos();
  return FoundTag(length, markup);
}

TXlsxScan ScanXlsxCell(std::u16string_view markup, std::u16string_view prefix, TXlsxScannedCell& cell) {
  cell.ChildCount = 0;
  cell.FormulaType = std::u16string_view();
  TCursor in(markup, prefix);
  in.Spaces();
  std::u16string_view values[3];
  const bool whole = in.Char(u'<') && in.Prefix() && in.Char(u'c') &&
                     in.Attributes(CellAttribute, values, cell.Empty) &&
                     (cell.Empty || ScanChildren(in, cell));
  if (!whole) return in.Ended() ? TXlsxScan::Incomplete : TXlsxScan::Other;
  cell.Ref = values[0];
  cell.Style = values[1];
  cell.Type = values[2];
  cell.Length = in.Pos();
  // A cell with an end tag is whole where the markup ends with it (the general reading stores it
  // before it reads on); an empty one is a tag as above.
  return cell.Empty ? FoundTag(cell.Length, markup) : TXlsxScan::Found;
}

}  // namespace workbook
