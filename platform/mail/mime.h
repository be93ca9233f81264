// A mail message: its headers, its body and its parts, read from and written to MIME text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

// One leaf part of a message. Texts are UTF-8.
struct TMailPart {
  std::string ContentType;  // lower case, e.g. "text/plain"
  // The name the sender gave (decoded, not sanitised): callers make it safe before it touches a disk.
  std::string FileName;
  bool IsAttachment = false;  // a named part or one with disposition "attachment"
  std::string Text;           // text parts: the decoded text in UTF-8
  std::vector<uint8_t> Data;  // the decoded bytes
  // For parts being sent: the file whose bytes are attached (read when the message is built).
  std::string SourcePath;
};

struct TMailMessage {
  std::string From, To, Cc, ReplyTo, Subject, DateText;
  std::string MessageId;
  // The text of a message without parts (multipart messages keep their texts in Parts).
  std::string Body;
  std::vector<TMailPart> Parts;

  void Clear() { *this = TMailMessage(); }
  // The text only; attachments stay.
  void ClearBody() {
    Body.clear();
    std::vector<TMailPart> kept;
    for (auto& p : Parts) {
      if (p.IsAttachment) kept.push_back(std::move(p));
    }
    Parts = std::move(kept);
  }
};

// Reads a message (or only its header block). Malformed input never throws: what can be read is
// kept. Nesting deeper than 16 levels or more than 1000 parts are not read further.
TMailMessage ParseMessage(std::string_view raw);

// The message as MIME text with CR LF line ends: multipart/mixed when it has attachments (each
// SourcePath read now, base64), else a single text/plain part. Line breaks in header values are
// removed. date: the Date header's text (RFC 5322), none when empty. Raises EMailError when an
// attached file cannot be read.
std::string BuildMessage(const TMailMessage& msg, const std::string& date);

// Decodes encoded words (=?charset?B|Q?...?=) of a header value into UTF-8.
std::string DecodeHeaderText(std::string_view value);

// The addresses of a list separated by ";" or ",", as written (trimmed, empty items dropped).
std::vector<std::string> SplitAddressList(std::string_view list);
// The bare address of "Name <a@b>" (or the trimmed text when there are no angle brackets).
std::string BareAddress(std::string_view address);

}  // namespace mail
