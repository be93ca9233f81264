#include "workbook/foundations/xml/xml_reader.h"

#include <cstring>

#include "platform/rtl/errors.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/utf.h"

namespace workbook {

namespace {

constexpr const char* kInvalidXml = "Invalid XML file.";
constexpr const char* kNamespaceNotFound = "Namespace not found.";
constexpr const char* kEndOfXml = "Reached the end of the xml file.";
// Nesting (and stray end tags) beyond this is damage: the levels are plain counters, and no document
// comes near it.
constexpr int32_t kMaxDepth = 1 << 20;

[[noreturn]] void Fail(const char* message) { throw rtl::Exception(message); }

inline bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
inline int HexValue(char16_t c) {
  if (c <= u'9') return c - u'0';
  if (c >= u'a') return c - u'a' + 10;
  return c - u'A' + 10;
}
// Characters that end a name: only those below 'A' are tested.
inline bool IsNameEnd(char16_t c) {
  return c < u'A' &&
         (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'/' || c == u'=' || c == u'>');
}
// The XML character range.
inline bool IsXmlChar(int64_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

void SplitName(const std::u16string& raw, std::u16string& prefix, std::u16string& local) {
  size_t colon = raw.rfind(u':');
  if (colon == std::u16string::npos) {
    prefix.clear();
    local = raw;
  } else {
    prefix.assign(raw, 0, colon);
    local.assign(raw, colon + 1, std::u16string::npos);
  }
}

}  // namespace

TXmlReader::TXmlReader(TStream& stream) : input_(std::make_unique<TXmlStreamReader>(stream)) {}

TXmlReader::~TXmlReader() = default;

bool TXmlReader::Eof() { return input_->Eof(); }

char16_t TXmlReader::NextOrFail(const char* message) {
  int32_t c = PeekRaw();
  if (c < 0) Fail(message);
  input_->Advance();
  return static_cast<char16_t>(c);
}

void TXmlReader::ClearAttributes() {
  attributeCount_ = 0;
  if (!overflow_.empty()) {
    overflow_.clear();
    overflowIndex_.clear();
  }
}

// Consumes everything through the next '<'; false when the input ends first.
bool TXmlReader::SkipPastLt() {
  while (true) {
    int32_t avail = input_->Available();
    if (avail <= 0) return false;
    const char16_t* p = input_->Chars() + input_->Position();
    const void* hit = nullptr;
    for (int32_t i = 0; i < avail; ++i) {
      if (p[i] == u'<') {
        hit = p + i;
        input_->SetPosition(input_->Position() + i + 1);
        break;
      }
    }
    if (hit != nullptr) return true;
    input_->SetPosition(input_->Position() + avail);
  }
}

// Collects character data up to the next tag, consuming its '<' (pendingTagOpen_ is then set).
// Comments and processing instructions are dropped; CDATA is appended as written. For
// ReadElementString a child element or the end of input is an error; otherwise the end of input
// returns false.
bool TXmlReader::CollectText(std::u16string& out, bool forElementString) {
  while (true) {
    int32_t avail = input_->Available();
    if (avail <= 0) {
      if (forElementString) Fail(kInvalidXml);
      return false;
    }
    const char16_t* p = input_->Chars() + input_->Position();
    int32_t i = 0;
    while (i < avail) {
      char16_t c = p[i];
      if (c == u'<' || c == u'&' || c == u'_' || c == u'\r') break;
      ++i;
    }
    out.append(p, static_cast<size_t>(i));
    input_->SetPosition(input_->Position() + i);
    if (i == avail) continue;
    char16_t c = p[i];
    input_->Advance();
    if (c == u'&') {
      ReadReference(out);
    } else if (c == u'_') {
      ReadUnderscore(out, forElementString);
    } else if (c == u'\r') {
      out += u'\n';
      int32_t next = PeekRaw();
      if (next == u'\n') input_->Advance();
      if (next < 0 && forElementString) Fail(kInvalidXml);
    } else {  // '<'
      int32_t next = PeekRaw();
      if (next == u'!') {
        input_->Advance();
        char16_t kind = NextOrFail(kEndOfXml);
        if (kind == u'-') {
          SkipComment(nullptr);
        } else if (kind == u'[') {
          ReadCData(&out);
        } else {
          Fail(kInvalidXml);
        }
      } else if (next == u'?') {
        input_->Advance();
        SkipProcessingInstruction(nullptr);
      } else {
        pendingTagOpen_ = true;
        return true;
      }
    }
  }
}

void TXmlReader::ReadReference(std::u16string& out) {
  char16_t name[12];
  int n = 0;
  bool closed = false;
  while (n < 11) {
    char16_t c = NextOrFail(kEndOfXml);
    if (c == u';') {
      closed = true;
      break;
    }
    name[n++] = c;
  }
  std::u16string longRef;
  std::u16string_view ref(name, static_cast<size_t>(n));
  if (!closed && n >= 2 && name[0] == u'#') {
    // A character reference written with leading zeros (&#x000000041;) is longer than the name buffer:
    // read on to its ';' and drop the zeros, so it means its character as in any XML reader.
    longRef.assign(name, static_cast<size_t>(n));
    for (;;) {
      char16_t c = NextOrFail(kEndOfXml);
      if (c == u';') break;
      if (longRef.size() > 4096) Fail(kInvalidXml);
      longRef += c;
    }
    const size_t digits = (longRef.size() > 1 && (longRef[1] == u'x' || longRef[1] == u'X')) ? 2 : 1;
    size_t zeros = 0;
    while (digits + zeros + 1 < longRef.size() && longRef[digits + zeros] == u'0') ++zeros;
    longRef.erase(digits, zeros);
    ref = longRef;
  }
  if (ref.size() >= 2 && ref[0] == u'#') {
    std::u16string_view number = ref.substr(1);
    int64_t value = 0;
    bool ok;
    if (number[0] == u'x' || number[0] == u'X') {
      number = number.substr(1);
      ok = !number.empty();
      for (char16_t c : number) {
        if (!IsHexDigit(c)) {
          ok = false;
          break;
        }
        value = value * 16 + HexValue(c);
        if (value > 0x10FFFF) value = 0x110000;  // past the last code point: not an XML character
      }
    } else {
      int32_t v = 0;
      ok = TryParseInt(number, v);
      value = v;
      // Only decimal digits count here (the integer parser would also take "$" forms).
      for (char16_t c : number)
        if (c == u'$' || c == u'x' || c == u'X') ok = false;
    }
    if (!ok) throw rtl::EConvertError("'" + Utf16ToUtf8(ref.substr(1)) + "' is not a valid integer value");
    if (!IsXmlChar(value)) Fail(kInvalidXml);
    AppendCodePoint(out, static_cast<uint32_t>(value));
    return;
  }
  if (ref == u"amp") {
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
    Fail(kInvalidXml);
  }
}

// After an '_': "x" and four hexadecimal digits and "_" make one code unit; otherwise what was read
// stays as written.
void TXmlReader::ReadUnderscore(std::u16string& out, bool failAtEnd) {
  int32_t c = PeekRaw();
  if (c != u'x') {
    out += u'_';
    if (c < 0 && failAtEnd) Fail(kInvalidXml);
    return;
  }
  input_->Advance();
  char16_t digits[4];
  int n = 0;
  while (n < 4) {
    int32_t d = PeekRaw();
    if (d < 0 || !IsHexDigit(static_cast<char16_t>(d))) break;
    digits[n++] = static_cast<char16_t>(d);
    input_->Advance();
  }
  if (n == 4 && PeekRaw() == u'_') {
    input_->Advance();
    out += static_cast<char16_t>((HexValue(digits[0]) << 12) | (HexValue(digits[1]) << 8) |
                                 (HexValue(digits[2]) << 4) | HexValue(digits[3]));
    return;
  }
  out += u"_x";
  out.append(digits, static_cast<size_t>(n));
  if (PeekRaw() < 0 && failAtEnd) Fail(kInvalidXml);
}

// After "<!-": the second '-', then through "--" and '>'.
void TXmlReader::SkipComment(std::u16string* raw) {
  if (NextOrFail(kEndOfXml) != u'-') Fail(kInvalidXml);
  if (raw) *raw += u"<!--";
  int dashes = 0;
  while (true) {
    char16_t c = NextOrFail(kEndOfXml);
    if (raw) *raw += c;
    if (c == u'-') {
      ++dashes;
      continue;
    }
    if (dashes >= 2) {
      if (c != u'>') Fail(kInvalidXml);
      return;
    }
    dashes = 0;
  }
}

// After "<![": "CDATA[" and the section through "]]>".
void TXmlReader::ReadCData(std::u16string* out) {
  static const char16_t kHead[] = u"CDATA[";
  for (int i = 0; i < 6; ++i)
    if (NextOrFail(kEndOfXml) != kHead[i]) Fail(kInvalidXml);
  int brackets = 0;
  while (true) {
    char16_t c = NextOrFail(kEndOfXml);
    if (c == u'>' && brackets >= 2) {
      if (out) out->resize(out->size() - 2);
      return;
    }
    brackets = c == u']' ? brackets + 1 : 0;
    if (out) *out += c;
  }
}

void TXmlReader::SkipProcessingInstruction(std::u16string* raw) {
  bool question = false;
  while (true) {
    char16_t c = NextOrFail(kEndOfXml);
    if (raw) *raw += c;
    if (question && c == u'>') return;
    question = c == u'?';
  }
}

void TXmlReader::ReadName(std::u16string& raw, std::u16string& prefix, std::u16string& local) {
  raw.clear();
  while (true) {
    int32_t avail = input_->Available();
    if (avail <= 0) Fail(kInvalidXml);
    const char16_t* p = input_->Chars() + input_->Position();
    int32_t i = 0;
    while (i < avail && !IsNameEnd(p[i])) ++i;
    raw.append(p, static_cast<size_t>(i));
    input_->SetPosition(input_->Position() + i);
    if (i < avail) break;
  }
  SplitName(raw, prefix, local);
}

void TXmlReader::ReadNameCached(std::u16string& raw, std::u16string& prefix, std::u16string& local) {
  int32_t avail = input_->Available();
  if (avail <= 0) Fail(kInvalidXml);
  const char16_t* p = input_->Chars() + input_->Position();
  int32_t i = 0;
  while (i < avail && !IsNameEnd(p[i])) ++i;
  if (i < avail) {
    // The whole name lies in the buffer: the same name as last time needs no new strings.
    if (static_cast<size_t>(i) == raw.size() && std::memcmp(p, raw.data(), static_cast<size_t>(i) * 2) == 0) {
      input_->SetPosition(input_->Position() + i);
      return;
    }
  }
  ReadName(raw, prefix, local);
}

// Skips white space and looks at the tag end: true when the tag has ended.
bool TXmlReader::CheckTagEnd() {
  int32_t c;
  while ((c = PeekRaw()) >= 0 && IsXmlWhitespace(static_cast<char16_t>(c))) input_->Advance();
  if (c < 0) Fail(kInvalidXml);
  if (c == u'/') {
    input_->Advance();
    if (NextOrFail(kEndOfXml) != u'>') Fail(kInvalidXml);
    isEmptyElement_ = true;
    namespaces_.EndElement();
    return true;
  }
  if (c == u'>') {
    input_->Advance();
    return true;
  }
  return false;
}

bool TXmlReader::Read() {
  ClearAttributes();
  isEndElement_ = false;
  isEmptyElement_ = false;
  if (keepText_) text_.clear();
  while (true) {
    if (!pendingTagOpen_) {
      if (keepText_) {
        if (!CollectText(text_, false)) return false;
      } else if (!SkipPastLt()) {
        return false;
      }
    }
    pendingTagOpen_ = false;
    char16_t c = NextOrFail(kInvalidXml);
    if (c == u'!') {
      char16_t kind = NextOrFail(kEndOfXml);
      if (kind == u'-') {
        SkipComment(nullptr);
      } else if (kind == u'[') {
        ReadCData(keepText_ ? &text_ : nullptr);
      } else {
        Fail(kInvalidXml);  // document type declarations included
      }
      continue;
    }
    if (c == u'?') {
      SkipProcessingInstruction(nullptr);
      continue;
    }
    if (c == u'/') {
      isEndElement_ = true;
      namespaces_.EndElement();
    } else {
      input_->PushBackChar(c);
      namespaces_.EnterElement();
    }
    if (namespaces_.Level() > kMaxDepth || namespaces_.Level() < -kMaxDepth) Fail(kInvalidXml);
    ReadNameCached(rawName_, prefix_, localName_);
    if (!CheckTagEnd()) ReadAttributes();
    return true;
  }
}

void TXmlReader::ReadAttributeValue(char16_t quote, std::u16string& out) {
  out.clear();
  while (true) {
    int32_t avail = input_->Available();
    if (avail <= 0) Fail(kInvalidXml);
    const char16_t* p = input_->Chars() + input_->Position();
    int32_t i = 0;
    while (i < avail && p[i] != quote && p[i] != u'&' && p[i] != u'_') ++i;
    out.append(p, static_cast<size_t>(i));
    input_->SetPosition(input_->Position() + i);
    if (i == avail) continue;
    char16_t c = p[i];
    input_->Advance();
    if (c == quote) return;
    if (c == u'&')
      ReadReference(out);
    else
      ReadUnderscore(out, true);
  }
}

void TXmlReader::StoreAttribute(std::u16string& prefix, std::u16string& local, std::u16string& value) {
  if (attributeCount_ < InlineAttributeSlots) {
    TXmlAtt& slot = attributes_[static_cast<size_t>(attributeCount_++)];
    slot.Name.swap(local);
    slot.Value.swap(value);
    slot.Prefix.swap(prefix);
    return;
  }
  // Keyed by the name as written until the tag ends: attributes that share a local name in different
  // namespaces are all kept; the same written name twice keeps the later value.
  std::u16string raw = prefix.empty() ? local : prefix + u":" + local;
  auto it = overflowIndex_.find(raw);
  if (it != overflowIndex_.end()) {
    overflow_[it->second] = TXmlAtt{local, value, prefix};
    return;
  }
  overflowIndex_.emplace(std::move(raw), overflow_.size());
  overflow_.push_back(TXmlAtt{local, value, prefix});
}

void TXmlReader::ReadAttributes() {
  while (true) {
    int32_t c;
    while ((c = PeekRaw()) >= 0 && IsXmlWhitespace(static_cast<char16_t>(c))) input_->Advance();
    // Inline slots keep their strings between tags: repeated attribute names cost no allocation.
    const bool inSlot = attributeCount_ < InlineAttributeSlots;
    TXmlAtt* slot = inSlot ? &attributes_[static_cast<size_t>(attributeCount_)] : nullptr;
    std::u16string& raw = inSlot ? slotRawNames_[static_cast<size_t>(attributeCount_)] : scratchRaw_;
    std::u16string& prefix = inSlot ? slot->Prefix : scratchPrefix_;
    std::u16string& local = inSlot ? slot->Name : scratchLocal_;
    std::u16string& value = inSlot ? slot->Value : scratchValue_;
    if (!inSlot) raw.clear();
    ReadNameCached(raw, prefix, local);
    while ((c = PeekRaw()) >= 0 && IsXmlWhitespace(static_cast<char16_t>(c))) input_->Advance();
    if (NextOrFail(kEndOfXml) != u'=') Fail(kInvalidXml);
    while ((c = PeekRaw()) >= 0 && IsXmlWhitespace(static_cast<char16_t>(c))) input_->Advance();
    char16_t quote = NextOrFail(kEndOfXml);
    if (quote != u'"' && quote != u'\'') Fail(kInvalidXml);
    ReadAttributeValue(quote, value);
    if (prefix == u"xmlns") {
      namespaces_.AddNamespace(local, value, true);
      raw.clear();  // the slot holds no attribute: its cached name must not be trusted
    } else if (local == u"xmlns") {
      namespaces_.AddNamespace(u"", value, true);
      raw.clear();
    } else if (inSlot) {
      ++attributeCount_;
    } else {
      StoreAttribute(prefix, local, value);
    }
    if (CheckTagEnd()) break;
  }
  if (!overflow_.empty()) RebuildOverflow();
}

// Declarations anywhere in the tag apply to all its attributes: overflow keys become "uri:local".
void TXmlReader::RebuildOverflow() {
  overflowIndex_.clear();
  for (size_t i = 0; i < overflow_.size(); ++i) {
    std::u16string key = ResolveAttributePrefix(overflow_[i].Prefix);
    key += u':';
    key += overflow_[i].Name;
    if (!overflowIndex_.emplace(std::move(key), i).second) throw EDuplicateKeyException();
  }
}

std::u16string TXmlReader::ResolveAttributePrefix(const std::u16string& prefix) {
  if (prefix.empty()) return std::u16string();
  return LookupPrefix(prefix);
}

std::u16string TXmlReader::GetNamespaceUri() {
  std::u16string uri;
  if (!namespaces_.LookupNamespace(prefix_, uri)) Fail(kNamespaceNotFound);
  return uri;
}

std::u16string TXmlReader::LookupPrefix(std::u16string_view prefix) {
  if (prefix.empty()) return std::u16string();
  std::u16string uri;
  if (!namespaces_.LookupNamespace(prefix, uri)) Fail(kNamespaceNotFound);
  return uri;
}

std::u16string TXmlReader::GetAttribute(std::u16string_view localName) {
  return GetAttributeNs(localName, u"");
}

std::u16string TXmlReader::GetAttributeNs(std::u16string_view localName, std::u16string_view namespaceUri) {
  for (int32_t i = 0; i < attributeCount_; ++i) {
    const TXmlAtt& a = attributes_[static_cast<size_t>(i)];
    if (a.Name != localName) continue;
    if (namespaceUri.empty() || ResolveAttributePrefix(a.Prefix) == namespaceUri) return a.Value;
  }
  if (!overflow_.empty()) {
    std::u16string key(namespaceUri);
    key += u':';
    key += localName;
    auto it = overflowIndex_.find(key);
    if (it != overflowIndex_.end()) return overflow_[it->second].Value;
  }
  return std::u16string();
}

std::vector<TXmlAtt> TXmlReader::GetAttributes() const {
  std::vector<TXmlAtt> all(attributes_.begin(), attributes_.begin() + attributeCount_);
  all.insert(all.end(), overflow_.begin(), overflow_.end());
  return all;
}

std::u16string TXmlReader::ReadElementString() {
  std::u16string text;
  if (isEmptyElement_) {
    Read();
    return text;
  }
  CollectText(text, true);
  // A child element ends the text with failure; the end tag moves the reader past the element.
  if (PeekRaw() != u'/') Fail(kInvalidXml);
  Read();
  Read();
  return text;
}

int32_t TXmlReader::ReadElementInt() {
  std::u16string text = ReadElementString();
  size_t b = 0, e = text.size();
  while (b < e && text[b] <= 0x20) ++b;
  while (e > b && text[e - 1] <= 0x20) --e;
  std::u16string_view digits(text.data() + b, e - b);
  int32_t value;
  bool ok = TryParseInt(digits, value);
  for (char16_t c : digits)
    if (c == u'$' || c == u'x' || c == u'X') ok = false;
  if (!ok) throw rtl::EConvertError("'" + Utf16ToUtf8(digits) + "' is not a valid integer value");
  return value;
}

void TXmlReader::FinishReplacing() {
  isEndElement_ = true;
  isEmptyElement_ = false;
  ClearAttributes();
}

void TXmlReader::EndScan() {
  isEndElement_ = true;
  isEmptyElement_ = false;
  ClearAttributes();
  namespaces_.EndElement();
}

// Reads the content of the current element through its end tag. Nested elements with the same raw
// name are counted; comments, CDATA sections and processing instructions are recognised so that tags
// inside them do not count. When collecting, the content is returned as written, and prefixes used by
// element and attribute names that are bound outside the element get declarations.
std::u16string TXmlReader::ScanContent(bool collect, std::set<std::u16string>& used,
                                       std::u16string* extraDeclarations) {
  std::u16string result;
  if (isEmptyElement_) return result;
  int32_t level = 1;
  std::u16string tag, name, prefix, local;
  auto notePrefix = [&](const std::u16string& p) {
    if (!collect || p.empty() || p == u"xml" || p == u"xmlns" || used.count(p)) return;
    std::u16string uri;
    if (!namespaces_.FindNamespace(p, uri)) return;
    used.insert(p);
    if (extraDeclarations) {
      *extraDeclarations += u" xmlns:";
      *extraDeclarations += p;
      *extraDeclarations += u"=\"";
      *extraDeclarations += uri;
      *extraDeclarations += u'"';
    }
  };
  while (true) {
    // Text up to the next '<'.
    while (true) {
      int32_t avail = input_->Available();
      if (avail <= 0) Fail(kInvalidXml);
      const char16_t* p = input_->Chars() + input_->Position();
      int32_t i = 0;
      while (i < avail && p[i] != u'<') ++i;
      if (collect) result.append(p, static_cast<size_t>(i));
      input_->SetPosition(input_->Position() + i);
      if (i < avail) break;
    }
    input_->Advance();  // '<'
    tag.assign(u"<");
    char16_t c = NextOrFail(kInvalidXml);
    if (c == u'!') {
      tag += c;
      char16_t kind = NextOrFail(kEndOfXml);
      if (kind == u'-') {
        std::u16string raw;
        SkipComment(collect ? &raw : nullptr);
        if (collect) result += raw;
        continue;
      }
      if (kind == u'[') {
        std::u16string data;
        ReadCData(&data);
        if (collect) result += u"<![CDATA[" + data + u"]]>";
        continue;
      }
      Fail(kInvalidXml);
    }
    if (c == u'?') {
      std::u16string raw;
      SkipProcessingInstruction(&raw);
      if (collect) result += u"<?" + raw;
      continue;
    }
    bool endTag = c == u'/';
    if (!endTag)
      input_->PushBackChar(c);
    else
      tag += c;
    // Tag name, then the rest of the tag with quoted values respected.
    name.clear();
    while (true) {
      int32_t n = PeekRaw();
      if (n < 0) Fail(kInvalidXml);
      if (IsNameEnd(static_cast<char16_t>(n))) break;
      name += static_cast<char16_t>(n);
      input_->Advance();
    }
    tag += name;
    SplitName(name, prefix, local);
    notePrefix(prefix);
    char16_t quote = 0;
    char16_t prev = 0;
    std::u16string attrName;
    bool inAttrName = false;
    while (true) {
      char16_t ch = NextOrFail(kInvalidXml);
      tag += ch;
      if (quote) {
        if (ch == quote) quote = 0;
        prev = ch;
        continue;
      }
      if (ch == u'"' || ch == u'\'') {
        quote = ch;
      } else if (ch == u'>') {
        break;
      } else if (!endTag) {
        // Attribute names: prefixes used there need declarations too.
        if (!IsXmlWhitespace(ch) && ch != u'=' && ch != u'/') {
          if (!inAttrName) attrName.clear();
          inAttrName = true;
          attrName += ch;
        } else if (inAttrName) {
          inAttrName = false;
          size_t colon = attrName.rfind(u':');
          if (colon != std::u16string::npos && colon > 0) notePrefix(attrName.substr(0, colon));
        }
      }
      prev = ch;
    }
    if (endTag) {
      if (name == rawName_ && --level == 0) {
        EndScan();
        return result;
      }
    } else if (name == rawName_ && prev != u'/') {
      if (++level > kMaxDepth) Fail(kInvalidXml);
    }
    if (collect) result += tag;
  }
}

void TXmlReader::Skip() {
  std::set<std::u16string> used;
  if (!isEmptyElement_ && !isEndElement_) ScanContent(false, used, nullptr);
  Read();
}

std::u16string TXmlReader::ReadInnerXml() {
  if (isEmptyElement_) {
    // Its level was closed with the tag itself.
    isEmptyElement_ = false;
    isEndElement_ = true;
    ClearAttributes();
    return std::u16string();
  }
  std::set<std::u16string> used;
  return ScanContent(true, used, nullptr);
}

std::u16string TXmlReader::ReadOuterXml() {
  std::set<std::u16string> used;
  std::u16string head = u"<" + rawName_ + namespaces_.GetDeclarationsText(used);
  auto declare = [&](const std::u16string& p) {
    if (p.empty() || p == u"xml" || used.count(p)) return;
    std::u16string uri;
    if (!namespaces_.FindNamespace(p, uri)) return;
    used.insert(p);
    head += u" xmlns:" + p + u"=\"" + uri + u"\"";
  };
  std::vector<TXmlAtt> atts = GetAttributes();
  for (const auto& a : atts) declare(a.Prefix);
  declare(prefix_);
  std::u16string attrs;
  for (const auto& a : atts) {
    attrs += u' ';
    if (!a.Prefix.empty()) attrs += a.Prefix + u":";
    attrs += a.Name;
    attrs += u" = \"";
    std::u16string value = a.Value;
    TXmlEscapeScan scan;
    if (XmlEscapeNeeded(value, scan, false, true)) XmlEscape(value, scan.FirstIndex, true, true);
    attrs += value;
    attrs += u'"';
  }
  std::u16string result;
  if (isEmptyElement_) {
    result = head + attrs + u" />";
  } else {
    std::u16string extra;
    std::u16string content = ScanContent(true, used, &extra);
    result = head + extra + attrs + u">" + content + u"</" + rawName_ + u">";
  }
  Read();
  return result;
}

std::u16string TXmlReader::ReadXmlReplacingAttributes(bool collect, std::vector<std::u16string>& ids,
                                                      std::u16string_view namespaceUri,
                                                      std::u16string_view localName,
                                                      std::u16string_view placeholder) {
  std::u16string out;
  int32_t depth = 0;
  std::u16string name, prefix, local, value;
  while (true) {
    // Text up to the next '<'.
    while (true) {
      int32_t avail = input_->Available();
      if (avail <= 0) {
        if (depth == 0) {
          FinishReplacing();
          return out;
        }
        Fail(kInvalidXml);
      }
      const char16_t* p = input_->Chars() + input_->Position();
      int32_t i = 0;
      while (i < avail && p[i] != u'<') ++i;
      if (collect) out.append(p, static_cast<size_t>(i));
      input_->SetPosition(input_->Position() + i);
      if (i < avail) break;
    }
    input_->Advance();
    char16_t c = NextOrFail(kInvalidXml);
    if (c == u'!') {
      char16_t kind = NextOrFail(kEndOfXml);
      if (kind == u'-') {
        std::u16string raw;
        SkipComment(&raw);
        if (collect) out += raw;
      } else if (kind == u'[') {
        std::u16string data;
        ReadCData(&data);
        if (collect) out += u"<![CDATA[" + data + u"]]>";
      } else {
        Fail(kInvalidXml);
      }
      continue;
    }
    if (c == u'?') {
      std::u16string raw;
      SkipProcessingInstruction(&raw);
      if (collect) out += u"<?" + raw;
      continue;
    }
    if (c == u'/') {
      ReadName(name, prefix, local);
      int32_t n;
      while ((n = PeekRaw()) >= 0 && IsXmlWhitespace(static_cast<char16_t>(n))) input_->Advance();
      if (NextOrFail(kInvalidXml) != u'>') Fail(kInvalidXml);
      if (collect) out += u"</" + name + u">";
      namespaces_.EndElement();
      if (--depth <= 0) {
        FinishReplacing();
        return out;
      }
      continue;
    }
    input_->PushBackChar(c);
    namespaces_.EnterElement();
    if (++depth > kMaxDepth) Fail(kInvalidXml);
    ReadName(name, prefix, local);
    if (collect) out += u"<" + name;
    // Attributes: values as written; xmlns recorded first so that every attribute of the tag resolves.
    std::vector<TXmlAtt> atts;
    bool selfClosing = false;
    while (true) {
      int32_t n;
      while ((n = PeekRaw()) >= 0 && IsXmlWhitespace(static_cast<char16_t>(n))) input_->Advance();
      if (n < 0) Fail(kInvalidXml);
      if (n == u'/') {
        input_->Advance();
        if (NextOrFail(kInvalidXml) != u'>') Fail(kInvalidXml);
        selfClosing = true;
        break;
      }
      if (n == u'>') {
        input_->Advance();
        break;
      }
      std::u16string attrRaw, attrPrefix, attrLocal;
      ReadName(attrRaw, attrPrefix, attrLocal);
      while ((n = PeekRaw()) >= 0 && IsXmlWhitespace(static_cast<char16_t>(n))) input_->Advance();
      if (NextOrFail(kEndOfXml) != u'=') Fail(kInvalidXml);
      while ((n = PeekRaw()) >= 0 && IsXmlWhitespace(static_cast<char16_t>(n))) input_->Advance();
      char16_t quote = NextOrFail(kEndOfXml);
      if (quote != u'"' && quote != u'\'') Fail(kInvalidXml);
      value.clear();
      while (true) {
        char16_t v = NextOrFail(kInvalidXml);
        if (v == quote) break;
        value += v;
      }
      if (attrPrefix == u"xmlns")
        namespaces_.AddNamespace(attrLocal, value, true);
      else if (attrLocal == u"xmlns")
        namespaces_.AddNamespace(u"", value, true);
      atts.push_back(TXmlAtt{attrLocal, value, attrPrefix});
    }
    for (auto& a : atts) {
      std::u16string written = a.Value;
      if (collect && !a.Prefix.empty() && a.Prefix != u"xmlns" && a.Name == localName) {
        std::u16string uri;
        if (namespaces_.FindNamespace(a.Prefix, uri) && uri == namespaceUri) {
          ids.push_back(a.Value);
          written = std::u16string(placeholder) + IntToStrCulture(static_cast<int64_t>(ids.size()));
        }
      }
      if (collect) {
        out += u' ';
        if (!a.Prefix.empty()) out += a.Prefix + u":";
        out += a.Name + u"=\"" + written + u"\"";
      }
    }
    if (collect) out += selfClosing ? u"/>" : u">";
    if (selfClosing) {
      namespaces_.EndElement();
      if (--depth <= 0) {
        FinishReplacing();
        return out;
      }
    }
  }
}

void TXmlReader::ReadEndElement(std::u16string_view rawName) {
  if (rawName_ != rawName) Fail(kInvalidXml);
  Read();
}

}  // namespace workbook
