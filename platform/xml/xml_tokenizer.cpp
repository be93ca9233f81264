#include "platform/xml/xml_tokenizer.h"

#include <algorithm>

#include "platform/rtl/convert.h"
#include "platform/rtl/unicode.h"

namespace xml {

namespace {

// A character reference may carry leading zeros past the 11 characters of a reference name; this
// bounds how far the reader looks for its ';'.
constexpr int32_t kMaxReferenceLength = 4096;

// Characters that end a name: only those below 'A' are tested, every other character belongs to it.
inline bool IsNameEnd(char16_t c) {
  return c < u'A' &&
         (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'/' || c == u'=' || c == u'>');
}
// The XML character range.
inline bool IsXmlChar(int64_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The number of a decimal character reference ("#N" without the '#'), read as the integer reader of
// the settings reads it: blanks and one sign before the digits, the int32 range; no hexadecimal form.
bool ParseDecimalReference(std::u16string_view text, int64_t& value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  const rtl::TDigitRun run = rtl::ReadDigits(text, i);
  if (!run.WholeOf(text.size(), i) || run.Value > (negative ? 2147483648LL : 2147483647LL)) return false;
  value = negative ? -run.Value : run.Value;
  return true;
}

}  // namespace

void TXmlTokenizer::FailTooLong(const char* what, int64_t at, int32_t cap) const {
  throw EXmlTooLong("The XML is too large to read: " + std::string(what) + " at byte " + std::to_string(at) +
                        (sourceName_.empty() ? std::string() : " of " + sourceName_) + " is longer than " +
                        std::to_string(cap) + " characters.",
                    at);
}

int32_t TXmlTokenizer::AtSlow(int32_t off) {
  // The construct must come whole into the buffer: it may grow only as far as its kind's cap.
  if (off > cap_) FailTooLong(capWhat_, in_.ByteOffsetOf(start_), cap_);
  while (start_ + off >= in_.Limit()) {
    int32_t shift = 0;
    const bool more = in_.Refill(start_, shift);
    start_ -= shift;
    Reload();
    if (!more) return -1;
  }
  Reload();
  return cur_[off];
}

TXmlTokenKind TXmlTokenizer::Next(TXmlTextMode mode, std::u16string* text) {
  attributes_.clear();
  nameLen_ = contentLen_ = 0;
  if (!ScanText(mode, text)) {
    kind_ = TXmlTokenKind::End;
    start_ = end_ = in_.Limit();
    Reload();
    return kind_;
  }
  ScanMarkup();
  return kind_;
}

// Moves to the next '<' (start_ and the decoder's position stand on it); false at the end.
bool TXmlTokenizer::ScanText(TXmlTextMode mode, std::u16string* text) {
  int32_t pos = in_.Position();
  int32_t runStart = pos;  // kept in the buffer while decoding, so that the run is decoded in one piece
  int64_t copied = 0;      // characters copied so far
  int64_t runByte = -1;    // the run's byte offset, once it spans more than one block
  for (;;) {
    const char16_t* c = in_.Chars();
    const int32_t limit = in_.Limit();
    const char16_t* hit = std::char_traits<char16_t>::find(c + pos, static_cast<size_t>(limit - pos), u'<');
    if (hit != nullptr) {
      const int32_t at = static_cast<int32_t>(hit - c);
      if (mode == TXmlTextMode::Copy)
        text->append(c + pos, static_cast<size_t>(at - pos));
      else if (mode == TXmlTextMode::Decode)
        DecodeText(runStart, at, true, false, *text);
      in_.SetPosition(at);
      start_ = at;
      Reload();
      return true;
    }
    if (mode != TXmlTextMode::Skip) {
      if (runByte < 0) runByte = in_.ByteOffsetOf(runStart);
      if (mode == TXmlTextMode::Copy) {
        text->append(c + pos, static_cast<size_t>(limit - pos));
        copied += limit - pos;
      } else {
        copied = limit - runStart;
      }
      if (copied > options_.MaxTextLength) FailTooLong("the text", runByte, options_.MaxTextLength);
    }
    in_.SetPosition(limit);
    int32_t shift = 0;
    const bool more = in_.Refill(mode == TXmlTextMode::Decode ? runStart : limit, shift);
    runStart -= shift;
    pos = limit - shift;
    if (!more) {
      if (mode == TXmlTextMode::Decode) DecodeText(runStart, in_.Limit(), true, true, *text);
      return false;
    }
  }
}

// The start tag `name` at the first '<' from p on (without attributes; with allowPreserve also with
// xml:space="preserve" alone), lying whole in the buffer: the position after it, else -1.
int32_t TXmlTokenizer::PlainStartTagAt(int32_t p, std::u16string_view name, bool allowPreserve) const {
  static constexpr std::u16string_view kPreserve = u" xml:space=\"preserve\">";
  const char16_t* c = in_.Chars();
  const int32_t limit = in_.Limit();
  const int32_t n = static_cast<int32_t>(name.size());
  const char16_t* hit = std::char_traits<char16_t>::find(c + p, static_cast<size_t>(limit - p), u'<');
  if (hit == nullptr) return -1;
  p = static_cast<int32_t>(hit - c) + 1;
  if (limit - p < n + 1 || std::u16string_view(c + p, name.size()) != name) return -1;
  p += n;
  if (c[p] == u'>') return p + 1;
  if (allowPreserve && limit - p >= static_cast<int32_t>(kPreserve.size()) &&
      std::u16string_view(c + p, kPreserve.size()) == kPreserve)
    return p + static_cast<int32_t>(kPreserve.size());
  return -1;
}

// The end tag "</name>" at the first '<' from p on, lying whole in the buffer: the position after it
// (its '<' in lt), else -1.
int32_t TXmlTokenizer::PlainEndTagAt(int32_t p, std::u16string_view name, int32_t& lt) const {
  const char16_t* c = in_.Chars();
  const int32_t limit = in_.Limit();
  const int32_t n = static_cast<int32_t>(name.size());
  const char16_t* hit = std::char_traits<char16_t>::find(c + p, static_cast<size_t>(limit - p), u'<');
  if (hit == nullptr) return -1;
  lt = static_cast<int32_t>(hit - c);
  if (limit - lt < n + 3 || c[lt + 1] != u'/' || std::u16string_view(c + lt + 2, name.size()) != name ||
      c[lt + 2 + n] != u'>')
    return -1;
  return lt + n + 3;
}

bool TXmlTokenizer::TakeTextElement(std::u16string_view outer, std::u16string_view name,
                                    std::u16string& text) {
  int32_t p = in_.Position();
  if (!outer.empty() && (p = PlainStartTagAt(p, outer, false)) < 0) return false;
  if ((p = PlainStartTagAt(p, name, true)) < 0) return false;
  const int32_t textStart = p;
  int32_t textEnd = 0, lt = 0;
  if ((p = PlainEndTagAt(p, name, textEnd)) < 0) return false;
  if (!outer.empty() && (p = PlainEndTagAt(p, outer, lt)) < 0) return false;
  text.clear();
  DecodeText(textStart, textEnd, true, false, text);
  in_.SetPosition(p);
  return true;
}

int32_t TXmlTokenizer::ScanName(int32_t off, int32_t& len) {
  const int32_t from = off;
  for (;;) {
    while (off < avail_ && !IsNameEnd(cur_[off])) ++off;
    if (off < avail_) break;
    if (AtSlow(off) < 0) Fail(off, kXmlInvalid);  // the input ends inside a name
  }
  len = off - from;
  return off;
}

// After a name or an attribute: white space, then "/>" or ">" ends the tag; anything else starts an
// attribute.
int32_t TXmlTokenizer::ScanTagEnd(int32_t off, bool& ended, bool& empty) {
  off = SkipSpace(off);
  const int32_t c = At(off);
  if (c < 0) Fail(off, kXmlInvalid);
  ended = empty = false;
  if (c == u'/') {
    if (Need(off + 1, kXmlEndOfInput) != u'>') Fail(off + 1, kXmlInvalid);
    ended = empty = true;
    return off + 2;
  }
  if (c == u'>') {
    ended = true;
    return off + 1;
  }
  return off;
}

void TXmlTokenizer::ScanMarkup() {
  int32_t off;
  cap_ = options_.MaxTagLength;
  capWhat_ = "the tag";
  const char16_t c = Need(1, kXmlInvalid);
  if (c == u'!') {
    const char16_t kind = Need(2, kXmlEndOfInput);
    if (kind == u'-') {
      cap_ = options_.MaxCommentLength;
      capWhat_ = "the comment";
      off = ScanComment(3);
    } else if (kind == u'[') {
      cap_ = options_.MaxCDataLength;
      capWhat_ = "the CDATA section";
      off = ScanCData(3);
    } else if (kind == u'D') {
      cap_ = options_.MaxCommentLength;
      capWhat_ = "the document type declaration";
      off = ScanDoctype(2);
    } else {
      Fail(2, kXmlInvalid);
    }
  } else if (c == u'?') {
    cap_ = options_.MaxCommentLength;
    capWhat_ = "the processing instruction";
    off = ScanProcessingInstruction(2);
  } else if (c == u'/') {
    kind_ = TXmlTokenKind::EndTag;
    nameOff_ = 2;
    off = SkipSpace(ScanName(2, nameLen_));
    const int32_t e = At(off);
    if (e < 0 || e != u'>') Fail(off, kXmlInvalid);
    ++off;
  } else {
    off = ScanTag(1);
  }
  end_ = start_ + off;
  in_.SetPosition(end_);
}

int32_t TXmlTokenizer::ScanTag(int32_t off) {
  nameOff_ = off;
  off = ScanName(off, nameLen_);
  bool ended = false, empty = false;
  off = ScanTagEnd(off, ended, empty);
  while (!ended) {
    TAttributeSpan a{};
    a.NameOff = off;
    off = SkipSpace(ScanName(off, a.NameLen));
    if (Need(off, kXmlEndOfInput) != u'=') Fail(off, kXmlInvalid);
    off = SkipSpace(off + 1);
    a.Quote = Need(off, kXmlEndOfInput);
    if (a.Quote != u'"' && a.Quote != u'\'') Fail(off, kXmlInvalid);
    a.ValueOff = ++off;
    bool special = false;
    for (;;) {
      const char16_t* c = cur_;
      const int32_t limit = avail_;
      while (off < limit && c[off] != a.Quote) {
        special |= c[off] == u'&' || c[off] == u'_';
        ++off;
      }
      if (off < limit) break;
      if (off - a.ValueOff > options_.MaxAttributeLength)
        FailTooLong("the attribute value", in_.ByteOffsetOf(start_ + a.ValueOff),
                    options_.MaxAttributeLength);
      if (AtSlow(off) < 0) Fail(off, kXmlInvalid);  // the input ends inside a value
    }
    a.Plain = !special;
    a.ValueLen = off - a.ValueOff;
    attributes_.push_back(a);
    off = ScanTagEnd(off + 1, ended, empty);
  }
  kind_ = empty ? TXmlTokenKind::EmptyTag : TXmlTokenKind::StartTag;
  return off;
}

// From the second '-' of "<!--": through "--" and '>'.
int32_t TXmlTokenizer::ScanComment(int32_t off) {
  if (Need(off, kXmlEndOfInput) != u'-') Fail(off, kXmlInvalid);
  contentOff_ = ++off;
  int dashes = 0;
  for (;;) {
    const char16_t c = Need(off, kXmlEndOfInput);
    if (c == u'-') {
      ++dashes;
    } else if (dashes >= 2) {
      if (c != u'>') Fail(off, kXmlInvalid);
      contentLen_ = off - 2 - contentOff_;
      kind_ = TXmlTokenKind::Comment;
      return off + 1;
    } else {
      dashes = 0;
    }
    ++off;
  }
}

// The literal text at off (the input may end before it: more is read); the offset after it.
int32_t TXmlTokenizer::ExpectLiteral(int32_t off, std::u16string_view text) {
  for (char16_t expected : text) {
    if (Need(off, kXmlEndOfInput) != expected) Fail(off, kXmlInvalid);
    ++off;
  }
  return off;
}

// From the '[' after "<!": "CDATA[" and the section through "]]>".
int32_t TXmlTokenizer::ScanCData(int32_t off) {
  off = ExpectLiteral(off, u"CDATA[");
  contentOff_ = off;
  int brackets = 0;
  for (;;) {
    const char16_t c = Need(off, kXmlEndOfInput);
    if (c == u'>' && brackets >= 2) {
      contentLen_ = off - 2 - contentOff_;
      kind_ = TXmlTokenKind::CData;
      return off + 1;
    }
    brackets = c == u']' ? brackets + 1 : 0;
    ++off;
  }
}

int32_t TXmlTokenizer::ScanProcessingInstruction(int32_t off) {
  contentOff_ = off;
  bool question = false;
  for (;;) {
    const char16_t c = Need(off, kXmlEndOfInput);
    if (question && c == u'>') {
      contentLen_ = off - 1 - contentOff_;
      kind_ = TXmlTokenKind::ProcessingInstruction;
      return off + 1;
    }
    question = c == u'?';
    ++off;
  }
}

// "<!DOCTYPE" and the declaration through its '>': quoted literals, an internal subset in brackets and
// the comments and processing instructions inside it are passed over whole. Nothing in it is used.
int32_t TXmlTokenizer::ScanDoctype(int32_t off) {
  off = ExpectLiteral(off, u"DOCTYPE");
  contentOff_ = off;
  char16_t quote = 0;
  bool subset = false;
  for (;;) {
    const char16_t c = Need(off, kXmlEndOfInput);
    ++off;
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (subset) {
      if (c == u']') {
        subset = false;
      } else if (c == u'<' && At(off) == u'!' && At(off + 1) == u'-' && At(off + 2) == u'-') {
        off += 3;
        int dashes = 0;
        for (;;) {
          const char16_t d = Need(off++, kXmlEndOfInput);
          if (d == u'>' && dashes >= 2) break;
          dashes = d == u'-' ? dashes + 1 : 0;
        }
      } else if (c == u'<' && At(off) == u'?') {
        ++off;
        bool question = false;
        for (;;) {
          const char16_t d = Need(off++, kXmlEndOfInput);
          if (question && d == u'>') break;
          question = d == u'?';
        }
      }
    } else if (c == u'[') {
      subset = true;
    } else if (c == u'>') {
      contentLen_ = off - 1 - contentOff_;
      kind_ = TXmlTokenKind::Doctype;
      return off;
    }
  }
}

bool TXmlTokenizer::DecodeMore() {
  int32_t shift = 0;
  const bool more = in_.Refill(in_.Position(), shift);
  // The construct read last is gone from the buffer: it is left empty at the read position.
  kind_ = TXmlTokenKind::End;
  attributes_.clear();
  nameLen_ = contentLen_ = 0;
  start_ = end_ = in_.Position();
  Reload();
  return more;
}

void TXmlTokenizer::DecodeAttributeValue(size_t index, std::u16string& out) {
  const TAttributeSpan& a = attributes_[index];
  if (a.Plain) {
    out.clear();
    out.append(cur_ + a.ValueOff, static_cast<size_t>(a.ValueLen));
    return;
  }
  out.clear();
  DecodeText(start_ + a.ValueOff, start_ + a.ValueOff + a.ValueLen, false, false, out);
}

// References: "&name;" with one of the five predefined names, or "&#N;" / "&#xH;" (leading zeros
// allowed however many). "_x" with four hexadecimal digits and '_' is one code unit; an underscore
// that came from a reference starts none. In text a carriage return, alone or before a line feed,
// becomes a line feed.
void TXmlTokenizer::DecodeText(int32_t from, int32_t to, bool isText, bool cutByEnd, std::u16string& out) {
  const char16_t* c = in_.Chars();
  int32_t run = from;
  int32_t i = from;
  while (i < to) {
    const char16_t ch = c[i];
    if (ch != u'&' && ch != u'_' && (ch != u'\r' || !isText)) {
      ++i;
      continue;
    }
    out.append(c + run, static_cast<size_t>(i - run));
    if (ch == u'\r') {
      out += u'\n';
      ++i;
      if (i < to && c[i] == u'\n') ++i;
    } else if (ch == u'_') {
      if (options_.UnderscoreEscapes) {
        i = DecodeUnderscore(c, i, to, out);
      } else {
        out += u'_';
        ++i;
      }
    } else {
      i = DecodeReference(c, i, to, cutByEnd, out);
    }
    run = i;
  }
  out.append(c + run, static_cast<size_t>(to - run));
}

// The "_xHHHH_" escape at c[at] (an '_'), or the '_' alone; returns where decoding goes on.
int32_t TXmlTokenizer::DecodeUnderscore(const char16_t* c, int32_t at, int32_t to, std::u16string& out) {
  const auto hex = [](char16_t d) { return rtl::HexDigitValue(d) >= 0; };
  if (at + 6 < to && c[at + 1] == u'x' && std::all_of(c + at + 2, c + at + 6, hex) && c[at + 6] == u'_') {
    int code = 0;
    for (int32_t k = at + 2; k < at + 6; ++k) code = code * 16 + rtl::HexDigitValue(c[k]);
    out += static_cast<char16_t>(code);
    return at + 7;
  }
  out += u'_';  // "_x" and the digits read so far stay as written
  return at + 1;
}

// The reference at c[at] (an '&') within [at, to): up to 11 characters of name and its ';', or a
// character reference padded with zeros past that. Returns where decoding goes on.
int32_t TXmlTokenizer::DecodeReference(const char16_t* c, int32_t at, int32_t to, bool cutByEnd,
                                       std::u16string& out) {
  const int32_t nameFrom = at + 1;
  int32_t j = nameFrom;
  const int32_t nameLimit = std::min(to, nameFrom + 11);
  while (j < nameLimit && c[j] != u';') ++j;
  std::u16string_view ref(c + nameFrom, static_cast<size_t>(j - nameFrom));
  std::u16string stripped;
  if (j == nameLimit) {  // no ';' within the name
    if (j == to && j - nameFrom < 11 && cutByEnd) throw EXmlError(kXmlEndOfInput, in_.ByteOffsetOf(to));
    // Only a character reference written with leading zeros (&#x000000041;) may be longer: read on
    // to its ';' and drop the zeros, so that it means its character. Anything else must end with ';'.
    if (j - nameFrom != 11 || ref[0] != u'#') throw EXmlError(kXmlInvalid, in_.ByteOffsetOf(at));
    while (j < to && c[j] != u';' && j - nameFrom <= kMaxReferenceLength) ++j;
    if (j == to && cutByEnd) throw EXmlError(kXmlEndOfInput, in_.ByteOffsetOf(to));
    if (j == to || c[j] != u';') throw EXmlError(kXmlInvalid, in_.ByteOffsetOf(at));
    stripped.assign(c + nameFrom, static_cast<size_t>(j - nameFrom));
    const size_t digits = (stripped[1] == u'x' || stripped[1] == u'X') ? 2 : 1;
    size_t zeros = 0;
    while (digits + zeros + 1 < stripped.size() && stripped[digits + zeros] == u'0') ++zeros;
    stripped.erase(digits, zeros);
    ref = stripped;
  }
  if (ref.size() >= 2 && ref[0] == u'#') {
    AppendCharacterReference(ref, at, out);
  } else if (ref == u"amp") {
    out += u'&';
  } else if (ref == u"quot") {
    out += u'"';
  } else if (ref == u"lt") {
    out += u'<';
  } else if (ref == u"gt") {
    out += u'>';
  } else if (ref == u"apos") {
    out += u'\'';
  } else {
    throw EXmlError(kXmlInvalid, in_.ByteOffsetOf(at));
  }
  return j + 1;
}

// "#N" or "#xH" (ref, without '&' and ';'), the reference at buffer position at.
void TXmlTokenizer::AppendCharacterReference(std::u16string_view ref, int32_t at, std::u16string& out) {
  std::u16string_view number = ref.substr(1);
  int64_t value = 0;
  bool ok;
  if (!number.empty() && (number[0] == u'x' || number[0] == u'X')) {
    number = number.substr(1);
    ok = !number.empty();
    for (char16_t d : number) {
      if (!(rtl::HexDigitValue(d) >= 0)) {
        ok = false;
        break;
      }
      value = value * 16 + rtl::HexDigitValue(d);
      if (value > 0x10FFFF) value = 0x110000;  // past the last code point: not an XML character
    }
  } else {
    ok = ParseDecimalReference(number, value);
  }
  if (!ok) throw rtl::EConvertError("'" + rtl::Utf16ToUtf8(ref.substr(1)) + "' is not a valid integer value");
  if (options_.AnyCharacterReference ? value > 0x10FFFF : !IsXmlChar(value))
    throw EXmlError(kXmlInvalid, in_.ByteOffsetOf(at));
  rtl::AppendCodePoint(out, static_cast<uint32_t>(value));
}

}  // namespace xml
