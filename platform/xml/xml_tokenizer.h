// The one scanner of XML markup under the pull reader, its content scans and the attribute-replacing
// writer. It hands out one construct at a time (a start, empty-element or end tag with its attributes
// as written, a comment, a CDATA section, a processing instruction, a document type declaration),
// after passing over, copying or decoding the text before it. Every construct lies whole in the
// decoder's buffer while it is current, so its parts are views: nothing is allocated per token.
// Errors are EXmlError with the byte offset of the fault.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/errors.h"
#include "platform/xml/xml_stream_reader.h"

namespace xml {

// An XML error with the offset, in bytes from the start of the stream, where the reader met it.
// what() is one of the reader's fixed messages.
class EXmlError : public rtl::Exception {
 public:
  EXmlError(const char* message, int64_t byteOffset) : rtl::Exception(message), byteOffset_(byteOffset) {}
  EXmlError(const std::string& message, int64_t byteOffset)
      : rtl::Exception(message), byteOffset_(byteOffset) {}
  int64_t ByteOffset() const { return byteOffset_; }

 private:
  int64_t byteOffset_;
};

// A construct longer than the reader takes of its kind. what() names the kind, where it starts (and in
// what, when the tokenizer was told) and the cap: "The XML is too large to read: the comment at byte 96
// of xl/worksheets/sheet1.xml is longer than 1048576 characters."
class EXmlTooLong : public EXmlError {
 public:
  using EXmlError::EXmlError;
};

enum class TXmlTokenKind : uint8_t {
  End,  // the input ended before another '<'
  StartTag,
  EmptyTag,
  EndTag,
  Comment,
  CData,
  ProcessingInstruction,
  Doctype,
};

// What happens to the text before the next construct.
enum class TXmlTextMode : uint8_t {
  Skip,    // passed over
  Copy,    // appended as written
  Decode,  // appended with references, "_xHHHH_" escapes and line ends decoded
};

inline constexpr char kXmlInvalid[] = "Invalid XML file.";
inline constexpr char kXmlEndOfInput[] = "Reached the end of the xml file.";
inline constexpr char kXmlNamespaceNotFound[] = "Namespace not found.";

class TXmlTokenizer {
 public:
  struct TAttribute {
    std::u16string_view Name;   // as written, prefix included
    std::u16string_view Value;  // between the quotes, as written
    char16_t Quote;
  };

  // How values are decoded. OpenXML parts take the defaults. Plain XML written by other programs (the
  // client data packets) has no "_xHHHH_" escapes, and its writers give every character outside the
  // printable range as a reference, control characters included.
  struct TOptions {
    bool UnderscoreEscapes = true;       // "_xHHHH_" is one code unit
    bool AnyCharacterReference = false;  // "&#N;" may name any code point up to U+10FFFF
    // The longest construct of each kind read, in characters, so that no construct held whole in the
    // decoder's buffer outgrows what its kind needs: a longer one ends the read with EXmlTooLong. Text
    // passed over is never held and has no cap. A cell's text holds 32,767 characters; the caps leave
    // texts of other writers that hold more room to spare.
    int32_t MaxTextLength = 1 << 24;       // the text copied or decoded before a construct
    int32_t MaxAttributeLength = 1 << 24;  // one attribute value
    int32_t MaxTagLength = 1 << 25;        // a tag with its attributes
    int32_t MaxCDataLength = 1 << 24;      // a CDATA section
    int32_t MaxCommentLength = 1 << 20;    // a comment, processing instruction or document type
  };

  explicit TXmlTokenizer(TXmlStreamReader& input) : in_(input) {}
  TXmlTokenizer(TXmlStreamReader& input, TOptions options) : in_(input), options_(options) {}
  // What the input is (a part's name, in UTF-8), named after the byte offset by a too-long construct's
  // message; empty: nothing is named.
  void SetSourceName(std::string name) { sourceName_ = std::move(name); }

  // The text up to the next '<' as the mode says (appended to *text for Copy and Decode), then the
  // construct there. At the end of the input the text read so far is still appended, and End comes.
  TXmlTokenKind Next(TXmlTextMode mode, std::u16string* text);

  // The current construct, valid until the next call of Next.
  TXmlTokenKind Kind() const { return kind_; }
  std::u16string_view Raw() const { return View(0, end_ - start_); }  // '<' through '>'
  std::u16string_view Name() const { return View(nameOff_, nameLen_); }
  // CDATA: the data; comment: the text between "<!--" and "-->"; processing instruction: between "<?"
  // and "?>".
  std::u16string_view Content() const { return View(contentOff_, contentLen_); }
  size_t AttributeCount() const { return attributes_.size(); }
  TAttribute Attribute(size_t i) const {
    const TAttributeSpan& a = attributes_[i];
    return TAttribute{View(a.NameOff, a.NameLen), View(a.ValueOff, a.ValueLen), a.Quote};
  }

  // Right after a start tag: when the text up to the next '<' is followed by the start tag `name`
  // (without attributes, or with xml:space="preserve" only), then text only and its end tag "</name>",
  // all decoded in the buffer already, decodes that text into text (replacing what it held), moves past
  // the end tag and returns true. Otherwise nothing moves and it returns false. The text before the
  // start tag is passed over, as Next(Skip) would. With an outer name, the element must be the only
  // child of a plain element `outer` (text around it passed over), and the move goes past outer's end.
  bool TakeTextElement(std::u16string_view outer, std::u16string_view name, std::u16string& text);

  // Decodes an attribute value of the current tag (references and "_xHHHH_" escapes; line ends stay)
  // into out, replacing what it held.
  void DecodeAttributeValue(size_t index, std::u16string& out);

  // For readers that recognise a few element shapes straight from the decoded buffer: the characters
  // from the read position to the end of the buffer, valid until the tokenizer moves.
  std::u16string_view Unread() const {
    return std::u16string_view(in_.Chars() + in_.Position(),
                               static_cast<size_t>(in_.Limit() - in_.Position()));
  }
  // Moves the read position past count characters of Unread (count <= Unread().size()).
  void Consume(size_t count) { in_.SetPosition(in_.Position() + static_cast<int32_t>(count)); }
  // Decodes more input after the unread characters, which stay; the current construct leaves the
  // buffer (its views end). False when the input has no more.
  bool DecodeMore();
  // Appends characters [from, to) of Unread decoded as element text is (references, "_xHHHH_" escapes,
  // line ends); a bad reference fails as it would there.
  void DecodeUnread(size_t from, size_t to, std::u16string& out) {
    const int32_t p = in_.Position();
    DecodeText(p + static_cast<int32_t>(from), p + static_cast<int32_t>(to), true, false, out);
  }

  // Byte offset of the current construct's '<'.
  int64_t TokenOffset() const { return in_.ByteOffsetOf(start_); }
  [[noreturn]] void FailAtToken(const char* message) const { throw EXmlError(message, TokenOffset()); }

 private:
  struct TAttributeSpan {
    int32_t NameOff, NameLen, ValueOff, ValueLen;
    char16_t Quote;
    bool Plain;  // the value holds no '&' and no '_': it reads as written
  };

  std::u16string_view View(int32_t off, int32_t len) const {
    return std::u16string_view(cur_ + off, static_cast<size_t>(len));
  }
  // The character at offset off from the construct's start, -1 at the end of the input.
  int32_t At(int32_t off) { return off < avail_ ? cur_[off] : AtSlow(off); }
  // cur_ and avail_ again after the buffer moved.
  void Reload() {
    cur_ = in_.Chars() + start_;
    avail_ = in_.Limit() - start_;
  }
  int32_t AtSlow(int32_t off);
  // The construct being scanned runs past its kind's cap.
  [[noreturn]] void FailTooLong(const char* what, int64_t byteOffset, int32_t cap) const;
  // At(off), failing with the message at the end of the input.
  char16_t Need(int32_t off, const char* message) {
    int32_t c = At(off);
    if (c < 0) Fail(off, message);
    return static_cast<char16_t>(c);
  }
  [[noreturn]] void Fail(int32_t off, const char* message) const {
    throw EXmlError(message, in_.ByteOffsetOf(start_ + off));
  }

  bool ScanText(TXmlTextMode mode, std::u16string* text);
  int32_t PlainStartTagAt(int32_t p, std::u16string_view name, bool allowPreserve) const;
  int32_t PlainEndTagAt(int32_t p, std::u16string_view name, int32_t& lt) const;
  void ScanMarkup();
  int32_t ScanTag(int32_t off);
  int32_t SkipSpace(int32_t off) {
    while (IsSpaceChar(At(off))) ++off;
    return off;
  }
  static bool IsSpaceChar(int32_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
  int32_t ScanName(int32_t off, int32_t& len);
  int32_t ScanTagEnd(int32_t off, bool& ended, bool& empty);
  int32_t ScanComment(int32_t off);
  int32_t ExpectLiteral(int32_t off, std::u16string_view text);
  int32_t ScanCData(int32_t off);
  int32_t ScanProcessingInstruction(int32_t off);
  int32_t ScanDoctype(int32_t off);
  // Decodes chars [from, to) of the buffer; cutByEnd: the input ended right after them.
  void DecodeText(int32_t from, int32_t to, bool isText, bool cutByEnd, std::u16string& out);
  int32_t DecodeUnderscore(const char16_t* c, int32_t at, int32_t to, std::u16string& out);
  int32_t DecodeReference(const char16_t* c, int32_t at, int32_t to, bool cutByEnd, std::u16string& out);
  void AppendCharacterReference(std::u16string_view ref, int32_t at, std::u16string& out);

  TXmlStreamReader& in_;
  TOptions options_;
  TXmlTokenKind kind_ = TXmlTokenKind::End;
  int32_t start_ = 1;              // buffer position of the construct's '<'
  int32_t end_ = 1;                // buffer position after it
  const char16_t* cur_ = nullptr;  // the buffer at start_
  int32_t avail_ = 0;              // characters in the buffer from start_ on
  int32_t nameOff_ = 0, nameLen_ = 0;
  int32_t contentOff_ = 0, contentLen_ = 0;
  std::vector<TAttributeSpan> attributes_;
  // The cap of the construct being scanned (characters from its '<'), and its kind's name.
  int32_t cap_ = 1 << 25;
  const char* capWhat_ = "the tag";
  std::string sourceName_;
};

}  // namespace xml
