// Forward-only pull reader for XML: start, end and empty-element tags, attributes, namespaces with
// their scope, the predefined entities and character references, CDATA, comments, processing
// instructions, and the "_xHHHH_" escape of OpenXML. An end tag must close the element open at its
// level. A document type declaration before the first element is passed over and never used (no
// entity it declares is expanded). Markup is scanned by one tokenizer (xml_tokenizer.h) for every
// operation. Errors are EXmlError (an rtl::Exception with the byte offset of the fault) with a fixed
// message ("Invalid XML file.", "Namespace not found.", "Reached the end of the xml file."), or from
// the decoder ("The file has invalid characters for the encoding used.", "Unexpected error.").
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/xml/xml_tokenizer.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xml/text_stream_reader.h"
#include "workbook/foundations/xml/xml_base.h"

namespace workbook {

// The markup tokenizer's names, as the engine's readers and their callers use them.
using xml::EXmlError;
using xml::TXmlTextMode;
using xml::TXmlTokenizer;
using xml::TXmlTokenKind;

struct TXmlAtt {
  std::u16string Name;    // local name
  std::u16string Value;   // decoded value
  std::u16string Prefix;  // empty when unprefixed
};

class TXmlReader {
 public:
  static constexpr int32_t InlineAttributeSlots = 11;

  // Reads from the stream's current position; the stream must outlive the reader.
  explicit TXmlReader(TStream& stream);
  ~TXmlReader();
  TXmlReader(const TXmlReader&) = delete;
  TXmlReader& operator=(const TXmlReader&) = delete;

  // The name of what is read (a part of a package), given by the message of a construct too long to
  // read after its byte offset.
  void SetSourceName(std::u16string_view name);

  // Moves to the next start, empty-element or end tag; false at the end of the input.
  bool Read();
  bool Eof();

  const std::u16string& RawName() const { return names_[currentName_].Raw; }
  const std::u16string& LocalName() const { return names_[currentName_].Local; }
  const std::u16string& Prefix() const { return names_[currentName_].Prefix; }
  bool IsEndElement() const { return isEndElement_; }
  bool IsEmptyElement() const { return isEmptyElement_; }
  // The character of a one-character local name, else 0.
  char16_t GetLocalNameChar() const {
    const std::u16string& local = names_[currentName_].Local;
    return local.size() == 1 ? local[0] : 0;
  }

  std::u16string GetNamespaceUri();
  // GetNamespaceUri without a copy, valid until the reader moves.
  const std::u16string& NamespaceUri();
  // Binds a prefix (empty: the default namespace) for the whole text; called before the first Read.
  // A text cut out of a larger document keeps no declaration of the namespaces it inherited, so its
  // reader binds them as the document did.
  void DeclareOuterNamespace(std::u16string_view prefix, std::u16string_view uri) {
    namespaces_.AddNamespace(prefix, uri, true);
  }
  std::u16string LookupPrefix(std::u16string_view prefix);
  // The namespace an element without a prefix lies in here (empty: none); a text cut out here keeps
  // no declaration of it.
  const std::u16string& InScopeDefaultNamespace() {
    static const std::u16string kNone;
    const std::u16string* uri = namespaces_.LookupNamespaceUri(u"");
    return uri ? *uri : kNone;
  }

  std::u16string GetAttribute(std::u16string_view localName);
  // The decoded value of the attribute GetAttribute(localName) reads, nullptr when the tag lacks it;
  // valid until the reader moves.
  const std::u16string* FindAttribute(std::u16string_view localName) const;
  std::u16string GetAttributeNs(std::u16string_view localName, std::u16string_view namespaceUri);
  int32_t GetAttributeCount() const { return attributeCount_ + static_cast<int32_t>(overflow_.size()); }
  std::vector<TXmlAtt> GetAttributes() const;

  // The text of the current element; afterwards the reader stands on the tag after the element.
  std::u16string ReadElementString();
  // The same into text (replacing what it held), so that a caller reading many elements reuses one
  // buffer.
  void ReadElementString(std::u16string& text);
  // On a start tag: when its next child is a plain text element `name` (see
  // TXmlTokenizer::TakeTextElement) that lies whole in the decoded buffer, reads it as Read() and
  // ReadElementString(text) would and returns true; else nothing moves and it returns false.
  bool ReadTextElement(std::u16string_view name, std::u16string& text);
  // The same with an outer element (TXmlTokenizer::TakeTextElement), without the move past it: on
  // true the reader stands on nothing until the caller's next Read.
  bool TakeTextElement(std::u16string_view outer, std::u16string_view name, std::u16string& text);
  int32_t ReadElementInt();

  // For readers that recognise a few element shapes of a large part straight from the buffer: the
  // decoded characters after the current tag, which go on with the content of the innermost open
  // element; empty while text is kept and where elements RawMarkupLevels deeper would pass the
  // nesting limit. The caller takes from the front whole elements that declare no namespace and nest
  // at most RawMarkupLevels deep (ConsumeMarkup), or the start tag of such an element that it goes on
  // reading inside and the end tag that closes it (ConsumeStartTag, ConsumeEndTag, with the names as
  // written). Afterwards the reader stands on nothing until the next Read, which goes on after them.
  static constexpr int32_t RawMarkupLevels = 4;
  std::u16string_view UnreadMarkup() const;
  void ConsumeMarkup(size_t count) { tokens_.Consume(count); }
  void ConsumeStartTag(size_t count, std::u16string_view rawName);
  void ConsumeEndTag(size_t count, std::u16string_view rawName);
  // More characters decoded after the unread ones, which stay; false when the input has no more (or
  // UnreadMarkup gives nothing).
  bool DecodeMoreMarkup();
  // Appends characters [from, to) of UnreadMarkup decoded as element text.
  void DecodeMarkupText(size_t from, size_t to, std::u16string& out) { tokens_.DecodeUnread(from, to, out); }

  // The content as written; afterwards the reader stands on the element's end (IsEndElement).
  std::u16string ReadInnerXml();
  void Skip();
  // The element as self-contained XML; afterwards the reader stands on the following tag.
  std::u16string ReadOuterXml();
  // On a reader over a kept fragment, before the first Read: the first element with every attribute
  // (namespaceUri, localName) replaced by placeholder + running number, the old values added to ids.
  std::u16string ReadXmlReplacingAttributes(bool collect, std::vector<std::u16string>& ids,
                                            std::u16string_view namespaceUri, std::u16string_view localName,
                                            std::u16string_view placeholder);
  void ReadEndElement(std::u16string_view rawName);

  // Tooling: keep the character data met before each tag (references decoded, line ends normalised,
  // CDATA included, comments and processing instructions left out) in Text().
  void SetKeepText(bool keep) { keepText_ = keep; }
  const std::u16string& Text() const { return text_; }

 private:
  bool RawMarkupAllowed() const;
  // Makes the tokenizer's start, empty-element or end tag the current tag.
  void TakeTag(TXmlTokenKind kind);
  void SetName(std::u16string_view raw);
  void ReadAttributes();
  void StoreAttribute(std::u16string& prefix, std::u16string& local, std::u16string& value);
  void RebuildOverflow();
  void ClearAttributes();
  void OpenElement(std::u16string_view name);
  void CloseElement(std::u16string_view name);
  std::u16string ScanContent(bool collect, std::set<std::u16string>& used, std::u16string* extraDeclarations);
  void EndScan();
  void FinishReplacing();
  void DeclareTagNamespaces();
  void WriteTagReplacing(TXmlTokenKind kind, std::vector<std::u16string>& ids,
                         std::u16string_view namespaceUri, std::u16string_view localName,
                         std::u16string_view placeholder, std::u16string& out);
  std::u16string ResolveAttributePrefix(const std::u16string& prefix);

  std::unique_ptr<TStreamByteSource> source_;
  std::unique_ptr<xml::TXmlStreamReader> input_;
  TXmlTokenizer tokens_;
  TNamespaceStack namespaces_;
  bool isEndElement_ = false;
  bool isEmptyElement_ = false;
  bool seenElement_ = false;  // a document type declaration may only come before the first element
  bool seenDoctype_ = false;
  // The names of recent tags, split once: a part uses few names over and over, and moving to a tag
  // then costs no string copies.
  struct TTagName {
    std::u16string Raw, Prefix, Local;
  };
  static constexpr size_t TagNameSlots = 32;
  std::array<TTagName, TagNameSlots> names_;
  size_t currentName_ = 0;
  size_t namesUsed_ = 1;
  size_t nextNameSlot_ = 1;
  // Where a name was last seen, by length and first and last letter; checked against the slot.
  static constexpr size_t NameIndexSize = 64;
  std::array<uint8_t, NameIndexSize> nameIndex_{};
  std::array<TXmlAtt, InlineAttributeSlots> attributes_;
  int32_t attributeCount_ = 0;
  std::vector<TXmlAtt> overflow_;
  std::unordered_map<std::u16string, size_t> overflowIndex_;
  // The names of the open elements, one after the other, and where each ends.
  std::u16string openNames_;
  std::vector<size_t> openEnds_;
  bool keepText_ = false;
  std::u16string text_;
  std::u16string scratchPrefix_, scratchLocal_, scratchValue_;
};

}  // namespace workbook
