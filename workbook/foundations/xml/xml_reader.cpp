/*
 * Reads XML forward, one tag at a time, from a byte stream through a character decoder and a
 * tokenizer. Read moves to the next tag and TakeTag records its name, attributes and namespace
 * level; other methods then answer questions about that tag or take the content of its element as
 * text or markup. Two records run side by side: the names of the open elements, against which end
 * tags are checked, and the namespace stack. Each path that passes a tag must keep both in step.
 * Malformed input ends in FailAtToken.
 */
#include "workbook/foundations/xml/xml_reader.h"

#include <cstring>

#include "platform/rtl/errors.h"
#include "platform/rtl/markup.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

using xml::kXmlEndOfInput;
using xml::kXmlInvalid;
using xml::kXmlNamespaceNotFound;

namespace {

// Nesting beyond this is damage: the levels are plain counters, and no document comes near it.
constexpr int32_t kMaxDepth = 1 << 20;

// The name split at its last ':'.
inline void SplitName(std::u16string_view raw, std::u16string_view& prefix, std::u16string_view& local) {
  // "a:b:c" gives the prefix "a:b" and the local name "c". Both are views into raw and last no
  // longer than it does.
  const size_t colon = raw.rfind(u':');
  if (colon == std::u16string_view::npos) {
    prefix = std::u16string_view();
    local = raw;
  } else {
    prefix = raw.substr(0, colon);
    local = raw.substr(colon + 1);
  }
}

}  // namespace

// Each part reads from the one before it, so the members must be declared in this order, to be
// built from the source up and destroyed the other way.
TXmlReader::TXmlReader(TStream& stream)
    : source_(std::make_unique<TStreamByteSource>(stream)),
      input_(std::make_unique<xml::TXmlStreamReader>(*source_)),
      tokens_(*input_) {}

TXmlReader::~TXmlReader() = default;

void TXmlReader::SetSourceName(std::u16string_view name) {
  if (!name.empty() && name.front() == u'/') name.remove_prefix(1);  // a part as its package names it
  tokens_.SetSourceName(rtl::Utf16ToUtf8(name));
}

bool TXmlReader::Eof() { return input_->Eof(); }

void TXmlReader::ClearAttributes() {
  // Only the count is reset. Slots from attributeCount_ on still hold strings of earlier tags and
  // must not be read.
  attributeCount_ = 0;
  if (!overflow_.empty()) {
    overflow_.clear();
    overflowIndex_.clear();
  }
}

void TXmlReader::SetName(std::u16string_view raw) {
  // Names of a part mostly differ in length or first letter: those are tested before the rest.
  // Names are short: compared in place rather than through a library call.
  auto same = [raw](const std::u16string& name) {
    if (name.size() != raw.size()) return false;
    for (size_t i = 0; i < raw.size(); ++i)
      if (name[i] != raw[i]) return false;
    return true;
  };
  if (same(names_[currentName_].Raw)) return;
  // Only a hint: "row" gives 3*7 + 114*3 + 119 = 482 before the mask. Different names can share a
  // key, so the slot found is compared in full before it is used. The mask needs NameIndexSize to
  // be a power of two.
  const size_t key = raw.empty() ? 0 : (raw.size() * 7 + raw[0] * 3 + raw.back()) & (NameIndexSize - 1);
  const size_t hinted = nameIndex_[key];
  if (hinted < namesUsed_ && same(names_[hinted].Raw)) {
    currentName_ = hinted;
    return;
  }
  // The hint was missing or taken over by another name; a name found by this search gets its hint
  // back.
  for (size_t i = 0; i < namesUsed_; ++i) {
    if (same(names_[i].Raw)) {
      currentName_ = i;
      nameIndex_[key] = static_cast<uint8_t>(i);
      return;
    }
  }
  // A new name takes a free slot, else the slots in turn (never the current one).
  size_t slot;
  if (namesUsed_ < TagNameSlots) {
    slot = namesUsed_++;
  } else {
    if (nextNameSlot_ >= TagNameSlots) nextNameSlot_ = 0;
    if (nextNameSlot_ == currentName_) ++nextNameSlot_;
    // Tested again because stepping over the current slot may have passed the end.
    if (nextNameSlot_ >= TagNameSlots) nextNameSlot_ = 0;
    slot = nextNameSlot_++;
  }
  TTagName& name = names_[slot];
  name.Raw.assign(raw);
  std::u16string_view prefix, local;
  SplitName(raw, prefix, local);
  name.Prefix.assign(prefix);
  name.Local.assign(local);
  currentName_ = slot;
  // The index is kept in a byte, so TagNameSlots must not exceed 256.
  nameIndex_[key] = static_cast<uint8_t>(slot);
}

void TXmlReader::OpenElement(std::u16string_view name) {
  if (openEnds_.size() >= static_cast<size_t>(kMaxDepth)) tokens_.FailAtToken(kXmlInvalid);
  // The names of all open elements lie end to end in one string, with the end of each recorded.
  // With "a" and then "bc" open, openNames_ is "abc" and openEnds_ is 1, 3.
  openNames_.append(name);
  openEnds_.push_back(openNames_.size());
}

// An end tag closes the element open at its level, and only that one.
void TXmlReader::CloseElement(std::u16string_view name) {
  if (openEnds_.empty()) tokens_.FailAtToken(kXmlInvalid);
  // The innermost name runs from the end of its parent's name to its own end: for ends 1, 3 that
  // is [1, 3), "bc". An outermost element starts at 0.
  const size_t end = openEnds_.back();
  const size_t begin = openEnds_.size() > 1 ? openEnds_[openEnds_.size() - 2] : 0;
  if (std::u16string_view(openNames_).substr(begin, end - begin) != name) tokens_.FailAtToken(kXmlInvalid);
  openNames_.resize(begin);
  openEnds_.pop_back();
}

void TXmlReader::TakeTag(TXmlTokenKind kind) {
  const std::u16string_view name = tokens_.Name();
  if (kind == TXmlTokenKind::EndTag) {
    CloseElement(name);
    isEndElement_ = true;
    // The level is only marked for leaving, so the prefix of the end tag can still be resolved
    // while the reader stands on it.
    namespaces_.EndElement();
    SetName(name);
    return;
  }
  seenElement_ = true;
  // The level must be raised before ReadAttributes, which adds the tag's declarations at the
  // current level; otherwise they would outlive the element.
  namespaces_.EnterElement();
  if (namespaces_.Level() > kMaxDepth) tokens_.FailAtToken(kXmlInvalid);
  SetName(name);
  ReadAttributes();
  if (kind == TXmlTokenKind::EmptyTag) {
    isEmptyElement_ = true;
    // No end tag will follow, so the name is not put on the open list. The namespace level is
    // closed at once, but takes effect at the next tag, so the attributes can still be resolved.
    namespaces_.EndElement();
  } else {
    OpenElement(name);
  }
}

bool TXmlReader::Read() {
  ClearAttributes();
  isEndElement_ = false;
  isEmptyElement_ = false;
  // With keepText_ set, text_ gathers the text before the tag that Read stops at. Comments and
  // processing instructions do not break it up, and CDATA content is added without decoding.
  if (keepText_) text_.clear();
  const TXmlTextMode mode = keepText_ ? TXmlTextMode::Decode : TXmlTextMode::Skip;
  while (true) {
    const TXmlTokenKind kind = tokens_.Next(mode, &text_);
    switch (kind) {
      case TXmlTokenKind::End:
        return false;
      case TXmlTokenKind::Comment:
      case TXmlTokenKind::ProcessingInstruction:
        continue;
      case TXmlTokenKind::CData:
        if (keepText_) text_.append(tokens_.Content());
        continue;
      case TXmlTokenKind::Doctype:
        // A document type is accepted once, and only before the first element.
        if (seenElement_ || seenDoctype_) tokens_.FailAtToken(kXmlInvalid);
        seenDoctype_ = true;
        continue;
      default:
        TakeTag(kind);
        return true;
    }
  }
}

void TXmlReader::ReadAttributes() {
  const size_t count = tokens_.AttributeCount();
  for (size_t i = 0; i < count; ++i) {
    std::u16string_view prefix, local;
    SplitName(tokens_.Attribute(i).Name, prefix, local);
    // Declarations go to the namespace stack and are not counted among the attributes.
    if (prefix == u"xmlns") {
      tokens_.DecodeAttributeValue(i, scratchValue_);
      namespaces_.AddNamespace(local, scratchValue_, true);
    } else if (local == u"xmlns") {
      tokens_.DecodeAttributeValue(i, scratchValue_);
      namespaces_.AddNamespace(u"", scratchValue_, true);
    } else if (attributeCount_ < InlineAttributeSlots) {
      // Inline slots keep their strings between tags: ordinary tags cost no allocation.
      TXmlAtt& slot = attributes_[static_cast<size_t>(attributeCount_++)];
      if (slot.Name != local) slot.Name.assign(local);
      if (slot.Prefix != prefix) slot.Prefix.assign(prefix);
      tokens_.DecodeAttributeValue(i, slot.Value);
    } else {
      scratchPrefix_.assign(prefix);
      scratchLocal_.assign(local);
      tokens_.DecodeAttributeValue(i, scratchValue_);
      StoreAttribute(scratchPrefix_, scratchLocal_, scratchValue_);
    }
  }
  if (!overflow_.empty()) RebuildOverflow();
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

// Declarations anywhere in the tag apply to all its attributes: overflow keys become "uri:local".
void TXmlReader::RebuildOverflow() {
  overflowIndex_.clear();
  for (size_t i = 0; i < overflow_.size(); ++i) {
    // With "r" bound to "urn:x", r:id gets the key "urn:x:id"; an attribute without a prefix gets
    // ":id".
    std::u16string key = ResolveAttributePrefix(overflow_[i].Prefix);
    key += u':';
    key += overflow_[i].Name;
    // Two prefixes bound to the same namespace make one key out of two written names, which ends
    // in this exception.
    if (!overflowIndex_.emplace(std::move(key), i).second) throw EDuplicateKeyException();
  }
}

std::u16string TXmlReader::ResolveAttributePrefix(const std::u16string& prefix) {
  // An attribute without a prefix has no namespace; the default namespace applies to elements
  // only.
  if (prefix.empty()) return std::u16string();
  return LookupPrefix(prefix);
}

std::u16string TXmlReader::GetNamespaceUri() {
  std::u16string uri;
  // An element without a prefix gets the default namespace, which is empty when none was declared.
  // Only an undeclared prefix fails here.
  if (!namespaces_.LookupNamespace(Prefix(), uri)) tokens_.FailAtToken(kXmlNamespaceNotFound);
  return uri;
}

const std::u16string& TXmlReader::NamespaceUri() {
  const std::u16string* uri = namespaces_.LookupNamespaceUri(Prefix());
  // This call must not return, as uri is dereferenced next. The reference handed out points into
  // the cache of the namespace stack, so a later lookup, such as one made by GetAttributeNs, can
  // change it: copy the string to keep it.
  if (uri == nullptr) tokens_.FailAtToken(kXmlNamespaceNotFound);
  return *uri;
}

std::u16string TXmlReader::LookupPrefix(std::u16string_view prefix) {
  if (prefix.empty()) return std::u16string();
  std::u16string uri;
  if (!namespaces_.LookupNamespace(prefix, uri)) tokens_.FailAtToken(kXmlNamespaceNotFound);
  return uri;
}

std::u16string TXmlReader::GetAttribute(std::u16string_view localName) {
  // A missing attribute and an empty one look the same here; FindAttribute tells them apart with
  // nullptr.
  const std::u16string* value = FindAttribute(localName);
  return value ? *value : std::u16string();
}

const std::u16string* TXmlReader::FindAttribute(std::u16string_view localName) const {
  for (int32_t i = 0; i < attributeCount_; ++i) {
    const TXmlAtt& a = attributes_[static_cast<size_t>(i)];
    // The pointer is good only until the reader moves on, since the next tag reuses the slot.
    if (a.Name == localName) return &a.Value;
  }
  if (!overflow_.empty()) {
    std::u16string key(u":");
    key += localName;
    auto it = overflowIndex_.find(key);
    if (it != overflowIndex_.end()) return &overflow_[it->second].Value;
  }
  return nullptr;
}

std::u16string TXmlReader::GetAttributeNs(std::u16string_view localName, std::u16string_view namespaceUri) {
  for (int32_t i = 0; i < attributeCount_; ++i) {
    const TXmlAtt& a = attributes_[static_cast<size_t>(i)];
    // The name is tested first so that only the prefix of a matching attribute is resolved;
    // resolving an undeclared prefix raises an error.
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
  ReadElementString(text);
  return text;
}

void TXmlReader::ReadElementString(std::u16string& text) {
  text.clear();
  // An empty element has no content or end tag to read, so one step reaches the next tag, as in
  // the general case below.
  if (isEmptyElement_) {
    Read();
    return;
  }
  while (true) {
    // The text is gathered in pieces: "a", a comment and "b" give "ab".
    const TXmlTokenKind kind = tokens_.Next(TXmlTextMode::Decode, &text);
    switch (kind) {
      case TXmlTokenKind::Comment:
      case TXmlTokenKind::ProcessingInstruction:
        continue;
      case TXmlTokenKind::CData:
        text.append(tokens_.Content());
        continue;
      case TXmlTokenKind::EndTag:
        // The end tag moves the reader past the element.
        ClearAttributes();
        isEmptyElement_ = false;
        TakeTag(kind);
        // The caller finds the reader on the tag after the element, not on its end tag.
        Read();
        return;
      default:  // a child element, a declaration or the end of the input
        tokens_.FailAtToken(kXmlInvalid);
    }
  }
}

bool TXmlReader::TakeTextElement(std::u16string_view outer, std::u16string_view name, std::u16string& text) {
  // The elements would open levels of their own: near the depth limit the general road raises the error.
  const size_t levels = outer.empty() ? 1 : 2;
  // With keepText_ set the text must go through Read, because nothing on this path fills text_.
  if (isEmptyElement_ || isEndElement_ || keepText_ || openEnds_.empty() ||
      openEnds_.size() + levels >= static_cast<size_t>(kMaxDepth) ||
      namespaces_.Level() + static_cast<int32_t>(levels) > kMaxDepth)
    return false;
  return tokens_.TakeTextElement(outer, name, text);
}

bool TXmlReader::RawMarkupAllowed() const {
  // Leaves room for RawMarkupLevels more elements, so that a caller working on the raw text can
  // open that many without passing the depth limit.
  return !keepText_ && !openEnds_.empty() &&
         openEnds_.size() + RawMarkupLevels < static_cast<size_t>(kMaxDepth) &&
         namespaces_.Level() + RawMarkupLevels <= kMaxDepth;
}

void TXmlReader::ConsumeStartTag(size_t count, std::u16string_view rawName) {
  // For a start tag the caller has recognized in the unread text. Level and open name are recorded
  // as in TakeTag, but attributes and declarations are not, and the current name stays that of an
  // earlier tag. rawName is used before Consume, so it may be a view into the unread text.
  ClearAttributes();
  isEndElement_ = isEmptyElement_ = false;
  namespaces_.EnterElement();
  OpenElement(rawName);
  tokens_.Consume(count);
}

void TXmlReader::ConsumeEndTag(size_t count, std::u16string_view rawName) {
  ClearAttributes();
  // Unlike after TakeTag, isEndElement_ stays false: the reader has passed the end tag and does
  // not stand on it. The name is still checked against the open element.
  isEndElement_ = isEmptyElement_ = false;
  CloseElement(rawName);
  namespaces_.EndElement();
  tokens_.Consume(count);
}

std::u16string_view TXmlReader::UnreadMarkup() const {
  // An empty view tells the caller to go on with Read.
  return RawMarkupAllowed() ? tokens_.Unread() : std::u16string_view();
}

bool TXmlReader::DecodeMoreMarkup() { return RawMarkupAllowed() && tokens_.DecodeMore(); }

bool TXmlReader::ReadTextElement(std::u16string_view name, std::u16string& text) {
  if (!TakeTextElement({}, name, text)) return false;
  // As with ReadElementString, the reader ends on the tag after the element. When the result is
  // false, the caller has to read the element in the general way.
  Read();
  return true;
}

int32_t TXmlReader::ReadElementInt() {
  std::u16string text = ReadElementString();
  // Spaces and control characters at both ends are dropped: " 12" with a line feed after it gives
  // 12.
  size_t b = 0, e = text.size();
  while (b < e && text[b] <= 0x20) ++b;
  while (e > b && text[e - 1] <= 0x20) --e;
  std::u16string_view digits(text.data() + b, e - b);
  int32_t value;
  bool ok = TryParseInt(digits, value);
  // Only decimal numbers count: "$1F" and "0x1F" are refused even where TryParseInt takes them. By
  // the time of the error the element has already been read.
  for (char16_t c : digits)
    if (c == u'$' || c == u'x' || c == u'X') ok = false;
  if (!ok) throw rtl::EConvertError("'" + rtl::Utf16ToUtf8(digits) + "' is not a valid integer value");
  return value;
}

void TXmlReader::FinishReplacing() {
  // The namespace level is not closed here, because ReadXmlReplacingAttributes does that for each
  // tag; a second EndElement would leave one level too many.
  isEndElement_ = true;
  isEmptyElement_ = false;
  ClearAttributes();
}

void TXmlReader::EndScan() {
  isEndElement_ = true;
  isEmptyElement_ = false;
  ClearAttributes();
  // ScanContent leaves the namespace stack alone for nested elements, so only the level of the
  // scanned element itself has to be closed.
  namespaces_.EndElement();
}

// Reads the content of the current element through its end tag. Comments, CDATA sections and
// processing instructions are passed whole. When collecting, the content is returned as written, and
// prefixes used by element and attribute names that are bound outside the element get declarations
// (declarations inside the content are not recorded: they travel with the content).
std::u16string TXmlReader::ScanContent(bool collect, std::set<std::u16string>& used,
                                       std::u16string* extraDeclarations) {
  std::u16string result;
  if (isEmptyElement_) return result;
  // With the current element third in depth, level is 3. A child's end tag brings the count from 4
  // back to 3 and the scan goes on; the element's own brings it to 2 and ends it.
  const size_t level = openEnds_.size();
  std::u16string key;
  auto notePrefix = [&](std::u16string_view name) {
    std::u16string_view p, local;
    SplitName(name, p, local);
    if (!collect || p.empty() || p == u"xml" || p == u"xmlns") return;
    key.assign(p);
    // Each prefix is declared once, even when many names use it.
    if (used.count(key)) return;
    std::u16string uri;
    // A prefix the stack does not know is left to the content, which may declare it itself.
    if (!namespaces_.FindNamespace(p, uri)) return;
    used.insert(key);
    if (extraDeclarations) {
      *extraDeclarations += u" xmlns:";
      *extraDeclarations += p;
      *extraDeclarations += u"=\"";
      *extraDeclarations += uri;
      *extraDeclarations += u'"';
    }
  };
  const TXmlTextMode mode = collect ? TXmlTextMode::Copy : TXmlTextMode::Skip;
  while (true) {
    const TXmlTokenKind kind = tokens_.Next(mode, &result);
    switch (kind) {
      case TXmlTokenKind::End:
      case TXmlTokenKind::Doctype:
        // This call must not return: the case for end tags follows directly.
        tokens_.FailAtToken(kXmlInvalid);
      case TXmlTokenKind::EndTag:
        CloseElement(tokens_.Name());
        // Returning before the append below keeps the element's own end tag out of the result.
        if (openEnds_.size() < level) {
          EndScan();
          return result;
        }
        break;
      case TXmlTokenKind::StartTag:
        OpenElement(tokens_.Name());
        [[fallthrough]];
      case TXmlTokenKind::EmptyTag:
        if (collect) {
          notePrefix(tokens_.Name());
          for (size_t i = 0; i < tokens_.AttributeCount(); ++i) notePrefix(tokens_.Attribute(i).Name);
        }
        break;
      default:
        break;
    }
    // Tags, comments and the like are added as written; the text between them was already copied
    // by Next.
    if (collect) result.append(tokens_.Raw());
  }
}

void TXmlReader::Skip() {
  std::set<std::u16string> used;
  // From an empty element or an end tag there is no content to pass, so Read alone does the work.
  if (!isEmptyElement_ && !isEndElement_) ScanContent(false, used, nullptr);
  Read();
}

std::u16string TXmlReader::ReadInnerXml() {
  if (isEmptyElement_) {
    // Its level was closed with the tag itself.
    isEmptyElement_ = false;
    // The same state as after a full scan: the reader stands on the end of the element, and unlike
    // ReadOuterXml it does not move on to the next tag.
    isEndElement_ = true;
    ClearAttributes();
    return std::u16string();
  }
  std::set<std::u16string> used;
  // No declarations are asked for, so the text may use prefixes that are bound only outside it.
  return ScanContent(true, used, nullptr);
}

std::u16string TXmlReader::ReadOuterXml() {
  std::set<std::u16string> used;
  // The start tag is rebuilt from the name, the element's own declarations, those needed from
  // outer elements, and the attributes. With a and r bound further out, a:b with the attribute
  // r:id gets declarations of r and then a before r:id.
  std::u16string head = u"<" + RawName() + namespaces_.GetDeclarationsText(used);
  auto declare = [&](const std::u16string& p) {
    if (p.empty() || p == u"xml" || used.count(p)) return;
    std::u16string uri;
    if (!namespaces_.FindNamespace(p, uri)) return;
    used.insert(p);
    head += u" xmlns:" + p + u"=\"" + uri + u"\"";
  };
  // A copy, in which inline attributes come before the overflow ones.
  std::vector<TXmlAtt> atts = GetAttributes();
  for (const auto& a : atts) declare(a.Prefix);
  declare(Prefix());
  std::u16string attrs;
  for (const auto& a : atts) {
    attrs += u' ';
    if (!a.Prefix.empty()) attrs += a.Prefix + u":";
    attrs += a.Name;
    attrs += u" = \"";
    std::u16string value = a.Value;
    TXmlEscapeScan scan;
    // The values were decoded on reading and have to be escaped again. Line feeds are included,
    // because an XML parser turns a literal one in an attribute value into a space.
    if (XmlEscapeNeeded(value, scan, false, true)) XmlEscape(value, scan.FirstIndex, true, true);
    attrs += value;
    attrs += u'"';
  }
  std::u16string result;
  if (isEmptyElement_) {
    result = head + attrs + u" />";
  } else {
    std::u16string extra;
    // Passing on the same used set keeps a prefix from being declared twice in the start tag,
    // which would not be well-formed. The scan must come before the tag is put together, since it
    // fills extra. It sets no name, so RawName still gives the element's own name for the end tag.
    std::u16string content = ScanContent(true, used, &extra);
    result = head + extra + attrs + u">" + content + u"</" + RawName() + u">";
  }
  Read();
  return result;
}

// Writes an attribute value as read, between double quotes: a '"' it holds (written between
// apostrophes) and a '<' are written as references, so the text stays well-formed.
static void AppendQuotedValue(std::u16string& out, std::u16string_view value) {
  out += u'"';
  size_t run = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    // run marks the start of the part not yet copied. '&' is left alone because the value is still
    // as written, and escaping its references again would change them.
    if (value[i] != u'"' && value[i] != u'<') continue;
    out.append(value.substr(run, i - run));
    const std::string_view entity = rtl::MarkupEntity(value[i]);
    out.append(entity.begin(), entity.end());
    run = i + 1;
  }
  out.append(value.substr(run));
  out += u'"';
}

std::u16string TXmlReader::ReadXmlReplacingAttributes(bool collect, std::vector<std::u16string>& ids,
                                                      std::u16string_view namespaceUri,
                                                      std::u16string_view localName,
                                                      std::u16string_view placeholder) {
  std::u16string out;
  // The element to read is not open yet. With base 2, its start tag makes the count 3 and its end
  // tag 2 again, which finishes the work; an empty element leaves the count at 2 and finishes at
  // once.
  const size_t base = openEnds_.size();
  const TXmlTextMode mode = collect ? TXmlTextMode::Copy : TXmlTextMode::Skip;
  while (true) {
    const TXmlTokenKind kind = tokens_.Next(mode, &out);
    switch (kind) {
      case TXmlTokenKind::End:
        // The input may end here only if nothing opened by this call is still open.
        if (openEnds_.size() > base) tokens_.FailAtToken(kXmlInvalid);
        FinishReplacing();
        return out;
      case TXmlTokenKind::Doctype:
        tokens_.FailAtToken(kXmlInvalid);
      case TXmlTokenKind::EndTag:
        CloseElement(tokens_.Name());
        if (collect) {
          out += u"</";
          out += tokens_.Name();
          out += u'>';
        }
        // Every nested tag enters and leaves its namespace level here, unlike in ScanContent,
        // because attributes are matched by namespace and an inner declaration can change what a
        // prefix means.
        namespaces_.EndElement();
        if (openEnds_.size() <= base) {
          FinishReplacing();
          return out;
        }
        continue;
      case TXmlTokenKind::StartTag:
      case TXmlTokenKind::EmptyTag:
        break;
      default:
        if (collect) out += tokens_.Raw();
        continue;
    }
    namespaces_.EnterElement();
    if (namespaces_.Level() > kMaxDepth) tokens_.FailAtToken(kXmlInvalid);
    DeclareTagNamespaces();
    // Without collect nothing is written and ids stays as it was; only the structure is checked.
    if (collect) WriteTagReplacing(kind, ids, namespaceUri, localName, placeholder, out);
    if (kind == TXmlTokenKind::EmptyTag) {
      namespaces_.EndElement();
      if (openEnds_.size() <= base) {
        FinishReplacing();
        return out;
      }
    } else {
      OpenElement(tokens_.Name());
    }
  }
}

// The namespace declarations of the tokenizer's tag, before any attribute of the tag is resolved;
// values as written.
void TXmlReader::DeclareTagNamespaces() {
  const size_t count = tokens_.AttributeCount();
  for (size_t i = 0; i < count; ++i) {
    const TXmlTokenizer::TAttribute a = tokens_.Attribute(i);
    std::u16string_view prefix, local;
    SplitName(a.Name, prefix, local);
    if (prefix == u"xmlns")
      namespaces_.AddNamespace(local, a.Value, true);
    else if (local == u"xmlns")
      namespaces_.AddNamespace(u"", a.Value, true);
  }
}

// Writes the tokenizer's start or empty-element tag with every (namespaceUri, localName) attribute
// replaced by placeholder + running number (the old value added to ids).
void TXmlReader::WriteTagReplacing(TXmlTokenKind kind, std::vector<std::u16string>& ids,
                                   std::u16string_view namespaceUri, std::u16string_view localName,
                                   std::u16string_view placeholder, std::u16string& out) {
  std::u16string uri;
  out += u'<';
  out += tokens_.Name();
  for (size_t i = 0; i < tokens_.AttributeCount(); ++i) {
    const TXmlTokenizer::TAttribute a = tokens_.Attribute(i);
    std::u16string_view prefix, local;
    SplitName(a.Name, prefix, local);
    out += u' ';
    out += a.Name;
    out += u'=';
    // FindNamespace reports an undeclared prefix instead of raising an error, so such an attribute
    // is simply copied.
    if (!prefix.empty() && prefix != u"xmlns" && local == localName &&
        namespaces_.FindNamespace(prefix, uri) && uri == namespaceUri) {
      ids.emplace_back(a.Value);
      out += u'"';
      out += placeholder;
      // The number is the size of ids after the addition: with 2 values already in it, the next
      // attribute gets the placeholder and 3, and its old value is ids[2]. Numbering thus goes on
      // over several calls that share ids.
      out += IntToStrCulture(static_cast<int64_t>(ids.size()));
      out += u'"';
    } else {
      AppendQuotedValue(out, a.Value);
    }
  }
  out += kind == TXmlTokenKind::EmptyTag ? u"/>" : u">";
}

void TXmlReader::ReadEndElement(std::u16string_view rawName) {
  // The name is compared as written, prefix included. After ReadInnerXml the current name is still
  // the element's own, so this call can follow it to move on.
  if (RawName() != rawName) tokens_.FailAtToken(kXmlInvalid);
  Read();
}

}  // namespace workbook
