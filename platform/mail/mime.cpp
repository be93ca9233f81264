/*
 * Turns raw mail text into a TMailMessage and a TMailMessage back into mail text. Reading goes
 * from ParseMessage into ParseEntity, which splits headers from body, calls itself for the pieces
 * of a multipart body and appends the leaves to one shared message in document order. Writing goes
 * through BuildMessage, which encodes header values and puts the text and attachments out as
 * base64. The parsing helpers pass string views into the caller's buffer, so that text has to stay
 * alive until the parse returns; the finished message holds copies.
 */
#include "platform/mail/mime.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/mail/mail_error.h"
#include "platform/rtl/base64.h"
#include "platform/rtl/convert.h"
#include "platform/rtl/files.h"
#include "platform/rtl/unicode.h"

namespace mail {

namespace {

// Levels 0 to 15 are split. A multipart entity at level 16 is kept whole as a single part, which
// bounds the recursion.
constexpr int kMaxDepth = 16;
constexpr size_t kMaxParts = 1000;

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes from 0x80 can be where char is signed.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Returns a view into the argument, so the result must not outlive the text it came from.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

struct Header {
  std::string Name;  // lower case
  std::string Value;
};

// Splits raw text into its header block (unfolded) and its body.
void SplitHeaders(std::string_view raw, std::vector<Header>& headers, std::string_view& body) {
  size_t pos = 0;
  // Stays empty when no blank line is found: the whole text then counts as headers.
  body = {};
  while (pos < raw.size()) {
    size_t eol = raw.find('\n', pos);
    const size_t next = eol == std::string_view::npos ? raw.size() : eol + 1;
    std::string_view line = raw.substr(pos, (eol == std::string_view::npos ? raw.size() : eol) - pos);
    // Lines may end in LF or CRLF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      body = raw.substr(next);
      return;
    }
    // A line starting with a blank continues the header before it, joined by one space: "Subject:
    // a" followed by " b" gives "a b". With no header before it, it is treated as a line of its
    // own.
    if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
      headers.back().Value += ' ';
      headers.back().Value += std::string(Trim(line));
    } else {
      const size_t colon = line.find(':');
      // A line without a colon is dropped and reading goes on.
      if (colon != std::string_view::npos) {
        headers.push_back({Lower(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1)))});
      }
    }
    pos = next;
  }
}

// The first header of that name wins. Null means absent, while a header that is present but empty
// gives a pointer to an empty string.
const std::string* Find(const std::vector<Header>& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (h.Name == name) return &h.Value;
  }
  return nullptr;
}

// "type/sub; a=b; c="d"" -> value "type/sub" and the parameters (names lower case).
struct HeaderValue {
  // Lower case, so types can be compared directly. Parameter values keep their case, which matters
  // for boundaries and file names.
  std::string Value;
  std::vector<std::pair<std::string, std::string>> Params;
  std::string Param(std::string_view name) const {
    for (const auto& [k, v] : Params) {
      if (k == name) return v;
    }
    return {};
  }
};

// One cursor, i, is shared with the readToken lambda. For Text/Plain; Charset="UTF-8" the value
// becomes text/plain and the parameter charset holds UTF-8.
HeaderValue ParseParams(std::string_view text) {
  HeaderValue out;
  size_t i = 0;
  auto readToken = [&](bool value) {
    std::string tok;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // A quoted value may contain semicolons; a backslash makes the next character literal. If the
    // closing quote is missing, the rest of the text is taken.
    if (value && i < text.size() && text[i] == '"') {
      ++i;
      while (i < text.size() && text[i] != '"') {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        tok += text[i++];
      }
      if (i < text.size()) ++i;
      return tok;
    }
    while (i < text.size() && text[i] != ';' && (value || text[i] != '=')) tok += text[i++];
    return std::string(Trim(tok));
  };
  out.Value = Lower(readToken(true));
  while (i < text.size()) {
    // Skips what is left between a closing quote and the next semicolon.
    if (text[i] != ';') {
      ++i;
      continue;
    }
    ++i;
    std::string name = Lower(readToken(false));
    if (i < text.size() && text[i] == '=') {
      ++i;
      std::string value = readToken(true);
      if (!name.empty()) out.Params.emplace_back(std::move(name), std::move(value));
    }
  }
  return out;
}

// Undoes quoted-printable, for bodies and for the Q form of encoded header words. The result is
// bytes in the part's own charset, which the caller still has to convert.
std::vector<uint8_t> DecodeQuotedPrintable(std::string_view s, bool headerForm) {
  std::vector<uint8_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '=') {
      if (i + 1 < s.size() && (s[i + 1] == '\r' || s[i + 1] == '\n')) {  // soft line break
        // Steps onto the line break, and over the LF of a CRLF pair, so that neither reaches the
        // output.
        ++i;
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        continue;
      }
      const int hi = i + 1 < s.size() ? rtl::HexDigitValue(s[i + 1]) : -1;
      const int lo = i + 2 < s.size() ? rtl::HexDigitValue(s[i + 2]) : -1;
      // =C3 gives 12 * 16 + 3 = 195. When two hex digits do not follow, the equals sign is kept as
      // text and the characters after it are read normally.
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
        i += 2;
        continue;
      }
      out.push_back('=');
    } else if (headerForm && c == '_') {
      out.push_back(' ');
    } else {
      out.push_back(static_cast<uint8_t>(c));
    }
  }
  return out;
}

// Bytes of a charset into UTF-8: UTF-8 and ASCII pass (invalid sequences replaced), Latin-1 and
// Windows-1252 are widened; others pass as UTF-8.
std::string ToUtf8(const std::vector<uint8_t>& bytes, std::string_view charset) {
  const std::string cs = Lower(charset);
  std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (cs == "iso-8859-1" || cs == "latin1" || cs == "windows-1252" || cs == "cp1252" || cs == "iso-8859-15") {
    std::string out;
    // Each byte value is taken as the code point: 0xE9 becomes U+00E9, written as C3 A9.
    for (uint8_t b : bytes) rtl::AppendUtf8(out, b);
    return out;
  }
  return rtl::Utf16ToUtf8(rtl::Utf8ToUtf16(view));
}

std::vector<uint8_t> DecodeTransfer(std::string_view body, std::string_view encoding) {
  const std::string enc = Lower(Trim(encoding));
  if (enc == "base64") {
    std::vector<uint8_t> bytes;
    if (rtl::TryBase64Decode(body, bytes)) return bytes;
    // Garbage in a base64 part: keep only the characters of the alphabet.
    std::string cleaned;
    for (char c : body) {
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=') cleaned += c;
    }
    // The failed attempt may have left bytes behind. The second result is not tested, so a damaged
    // part does not stop the rest of the message from being read.
    bytes.clear();
    rtl::TryBase64Decode(cleaned, bytes);
    return bytes;
  }
  if (enc == "quoted-printable") return DecodeQuotedPrintable(body, false);
  // A missing or unknown encoding, like 7bit and 8bit, leaves the bytes as they are.
  return {body.begin(), body.end()};
}

// UTF-8''f%C3%BCr.txt has its quotes at 5 and 6, so the charset is UTF-8 and the data decodes to
// für.txt. Without two quotes the whole value is data with no charset. A percent sign not followed
// by two hex digits stays as it is.
std::string DecodeRfc2231(std::string_view value) {
  // charset'lang'percent-encoded
  const size_t q1 = value.find('\'');
  const size_t q2 = q1 == std::string_view::npos ? q1 : value.find('\'', q1 + 1);
  std::string_view charset, data = value;
  if (q2 != std::string_view::npos) {
    charset = value.substr(0, q1);
    data = value.substr(q2 + 1);
  }
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '%' && i + 2 < data.size()) {
      const int hi = rtl::HexDigitValue(data[i + 1]), lo = rtl::HexDigitValue(data[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(static_cast<uint8_t>(data[i]));
  }
  return ToUtf8(bytes, charset);
}

// Looks in Content-Disposition first, then at the name in Content-Type. Within each, the encoded
// form comes before numbered pieces and those before the plain form. An empty result means that no
// name was given.
std::string FileNameOf(const HeaderValue& disposition, const HeaderValue& type) {
  for (const HeaderValue* hv : {&disposition, &type}) {
    const char* key = hv == &disposition ? "filename" : "name";
    const std::string star = hv->Param(std::string(key) + "*");
    if (!star.empty()) return DecodeRfc2231(star);
    // Continuations name*0*, name*1* ... joined.
    std::string joined;
    // Pieces are asked for by number, so their order in the header does not matter. The first
    // missing or empty number ends the name.
    for (int k = 0; k < 64; ++k) {
      const std::string base = std::string(key) + "*" + std::to_string(k);
      std::string v = hv->Param(base + "*");
      if (!v.empty()) {
        joined += v;
        continue;
      }
      v = hv->Param(base);
      if (v.empty()) break;
      joined += v;
    }
    // The two quotes put in front stand for an empty charset and language, the form DecodeRfc2231
    // splits on.
    if (!joined.empty())
      return DecodeRfc2231(joined.find('\'') != std::string::npos ? joined : "''" + joined);
    const std::string plain = hv->Param(key);
    // Some mailers put encoded words into the plain parameter, so it is decoded like header text.
    if (!plain.empty()) return DecodeHeaderText(plain);
  }
  return {};
}

// Handles the message itself (top) or one piece of a multipart body. A container that is split
// adds no part of its own; a leaf adds one, except that a message consisting of a single text goes
// to Body and leaves Parts empty.
void ParseEntity(std::string_view raw, int depth, TMailMessage& msg, bool top) {
  std::vector<Header> headers;
  std::string_view body;
  SplitHeaders(raw, headers, body);
  if (top) {
    auto get = [&](const char* name) {
      const std::string* v = Find(headers, name);
      return v ? DecodeHeaderText(*v) : std::string();
    };
    msg.From = get("from");
    msg.To = get("to");
    msg.Cc = get("cc");
    msg.ReplyTo = get("reply-to");
    msg.Subject = get("subject");
    msg.DateText = get("date");
    msg.MessageId = get("message-id");
  }
  const std::string* ct = Find(headers, "content-type");
  HeaderValue type = ParseParams(ct ? *ct : std::string("text/plain"));
  if (type.Value.empty()) type.Value = "text/plain";
  const std::string* cd = Find(headers, "content-disposition");
  const HeaderValue disposition = ParseParams(cd ? *cd : std::string());
  const std::string* cte = Find(headers, "content-transfer-encoding");

  if (type.Value.rfind("multipart/", 0) == 0 && depth < kMaxDepth) {
    const std::string boundary = type.Param("boundary");
    if (!boundary.empty()) {
      const std::string delim = "--" + boundary;
      size_t pos = 0;
      std::vector<std::string_view> pieces;
      // npos means outside a part: text before the first delimiter is skipped, and so is text
      // after the closing one.
      size_t partStart = std::string_view::npos;
      while (pos < body.size()) {
        size_t eol = body.find('\n', pos);
        const size_t lineEnd = eol == std::string_view::npos ? body.size() : eol;
        std::string_view line = body.substr(pos, lineEnd - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t next = eol == std::string_view::npos ? body.size() : eol + 1;
        if (line.size() >= delim.size() && line.substr(0, delim.size()) == delim) {
          const std::string_view rest = Trim(line.substr(delim.size()));
          // A matching start is not enough: with boundary "ab", the line "--abc" leaves "c" and is
          // ordinary text. Trailing blanks are allowed.
          if (rest.empty() || rest == "--") {
            if (partStart != std::string_view::npos) {
              // The line break before the delimiter belongs to the delimiter.
              size_t end = pos;
              // For "--b", "Hi", "--b--" with CRLF the part starts at 5 and the closing line at 9;
              // end steps back to 7 and leaves "Hi". The comparison with partStart protects an
              // empty part.
              if (end > partStart && body[end - 1] == '\n') --end;
              if (end > partStart && body[end - 1] == '\r') --end;
              pieces.push_back(body.substr(partStart, end - partStart));
            }
            if (rest == "--") {
              partStart = std::string_view::npos;
              break;
            }
            partStart = next;
          }
        }
        pos = next;
      }
      // A message cut off before its closing delimiter still yields its last part.
      if (partStart != std::string_view::npos && partStart < body.size())
        pieces.push_back(body.substr(partStart));
      for (std::string_view piece : pieces) {
        if (msg.Parts.size() >= kMaxParts) break;
        ParseEntity(piece, depth + 1, msg, false);
      }
      return;
    }
  }
  if (msg.Parts.size() >= kMaxParts) return;
  TMailPart part;
  part.ContentType = type.Value;
  part.FileName = FileNameOf(disposition, type);
  // A text with a file name counts as an attachment, and so does an image without one. An embedded
  // message/rfc822 without a name is kept as text and not parsed further.
  part.IsAttachment = !part.FileName.empty() || disposition.Value == "attachment" ||
                      (type.Value.rfind("text/", 0) != 0 && type.Value != "message/rfc822");
  part.Data = DecodeTransfer(body, cte ? *cte : std::string());
  if (!part.IsAttachment) part.Text = ToUtf8(part.Data, type.Param("charset"));
  if (top && type.Value.rfind("multipart/", 0) != 0 && !part.IsAttachment) {
    msg.Body = part.Text;
    return;
  }
  msg.Parts.push_back(std::move(part));
}

bool NeedsEncoding(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A header value on one line: CR and LF become blanks (no header can be injected).
std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return out;
}

// Plain ASCII goes out readable; otherwise the whole value becomes one encoded word: Grüße gives
// =?UTF-8?B?R3LDvMOfZQ==?=.
std::string EncodeWord(std::string_view s) {
  std::string line = OneLine(s);
  if (!NeedsEncoding(line)) return line;
  return "=?UTF-8?B?" + rtl::Base64Encode({reinterpret_cast<const uint8_t*>(line.data()), line.size()}) +
         "?=";
}

// The backslashes are taken out again by ParseParams: a"b is written as "a\"b".
std::string QuoteParam(std::string_view s) {
  std::string out = "\"";
  for (char c : OneLine(s)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// An ASCII name is simply quoted. Otherwise its UTF-8 bytes are percent-encoded in the form
// DecodeRfc2231 reads: für.txt gives name*=UTF-8''f%C3%BCr.txt.
std::string FileParam(const char* key, const std::string& name) {
  if (!NeedsEncoding(name)) return std::string(key) + "=" + QuoteParam(name);
  static const char* hex = "0123456789ABCDEF";
  std::string pct;
  for (unsigned char c : OneLine(name)) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      pct += static_cast<char>(c);
    } else {
      pct += '%';
      pct += hex[c >> 4];
      pct += hex[c & 15];
    }
  }
  return std::string(key) + "*=UTF-8''" + pct;
}

// Entries separated by semicolons or commas come out separated by commas, and empty ones vanish.
// An empty list gives an empty string, for which BuildMessage writes no header.
std::string JoinAddresses(std::string_view list) {
  std::string out;
  for (const std::string& a : SplitAddressList(list)) {
    if (!out.empty()) out += ", ";
    out += EncodeWord(a);
  }
  return out;
}

// 12 random bytes make exactly 16 base64 characters without padding. The underscores cannot occur
// in base64, so encoded content cannot contain the delimiter.
std::string Boundary() {
  unsigned char bytes[12] = {};
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw EMailError("No random numbers for the message boundary.");
  return "=_tess_" + rtl::Base64Encode({bytes, sizeof bytes}).substr(0, 16) + "_";
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Blanks wait in pendingBlank until what follows is known: between two encoded words they are
// dropped, next to ordinary text they are kept. So =?UTF-8?Q?a?= =?UTF-8?Q?b?= gives "ab", while
// =?UTF-8?Q?a?= b gives "a b".
std::string DecodeHeaderText(std::string_view value) {
  std::string out;
  size_t i = 0;
  bool lastWasWord = false;
  std::string pendingBlank;
  while (i < value.size()) {
    if (value.compare(i, 2, "=?") == 0) {
      const size_t q1 = value.find('?', i + 2);
      const size_t q2 = q1 == std::string_view::npos ? q1 : value.find('?', q1 + 1);
      // The search starts behind the third question mark, since data such as =41 would otherwise
      // form a false end mark with it.
      const size_t end = q2 == std::string_view::npos ? q2 : value.find("?=", q2 + 1);
      // The encoding has to be a single character. A word that fails here or in decoding is copied
      // as ordinary text, character by character.
      if (end != std::string_view::npos && q2 == q1 + 2) {
        const std::string_view charset = value.substr(i + 2, q1 - i - 2);
        const char enc = static_cast<char>(std::toupper(static_cast<unsigned char>(value[q1 + 1])));
        const std::string_view data = value.substr(q2 + 1, end - q2 - 1);
        std::vector<uint8_t> bytes;
        bool ok = true;
        if (enc == 'B') {
          ok = rtl::TryBase64Decode(data, bytes);
        } else if (enc == 'Q') {
          bytes = DecodeQuotedPrintable(data, true);
        } else {
          ok = false;
        }
        if (ok) {
          // Blanks between two encoded words are dropped.
          if (!lastWasWord) out += pendingBlank;
          pendingBlank.clear();
          std::string_view cs = charset;
          const size_t star = cs.find('*');  // language suffix
          if (star != std::string_view::npos) cs = cs.substr(0, star);
          out += ToUtf8(bytes, cs);
          i = end + 2;
          lastWasWord = true;
          continue;
        }
      }
    }
    const char c = value[i++];
    if (c == ' ' || c == '\t') {
      pendingBlank += c;
      continue;
    }
    out += pendingBlank;
    pendingBlank.clear();
    out += c;
    lastWasWord = false;
  }
  out += pendingBlank;
  // Ordinary text may carry raw 8-bit bytes; the way through UTF-16 makes the result valid UTF-8.
  return rtl::Utf16ToUtf8(rtl::Utf8ToUtf16(out));
}

// Separators inside quotes or angle brackets do not split: "Sales, North" <a>; b gives two
// entries, and the quotes stay in the first.
std::vector<std::string> SplitAddressList(std::string_view list) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  int angle = 0;
  for (char c : list) {
    if (c == '"') quoted = !quoted;
    if (!quoted && c == '<') ++angle;
    // A stray closing bracket must not take the depth below zero, or later separators would no
    // longer split.
    if (!quoted && c == '>' && angle > 0) --angle;
    if (!quoted && angle == 0 && (c == ';' || c == ',')) {
      const std::string_view t = Trim(cur);
      if (!t.empty()) out.emplace_back(t);
      cur.clear();
      continue;
    }
    cur += c;
  }
  const std::string_view t = Trim(cur);
  if (!t.empty()) out.emplace_back(t);
  return out;
}

// Searches for the last opening bracket, as a quoted name may contain one: "a<b" <c> gives c.
// Without a bracket pair the trimmed text is returned.
std::string BareAddress(std::string_view address) {
  const size_t lt = address.rfind('<');
  const size_t gt = lt == std::string_view::npos ? lt : address.find('>', lt);
  if (gt != std::string_view::npos) return std::string(Trim(address.substr(lt + 1, gt - lt - 1)));
  return std::string(Trim(address));
}

TMailMessage ParseMessage(std::string_view raw) {
  TMailMessage msg;
  ParseEntity(raw, 0, msg, true);
  return msg;
}

// Puts the whole message together in memory, attachments included. The caller supplies the date,
// and an empty value leaves its header out.
std::string BuildMessage(const TMailMessage& msg, const std::string& date) {
  std::string out;
  auto header = [&](const char* name, const std::string& value) {
    if (value.empty()) return;
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  };
  header("From", JoinAddresses(msg.From));
  header("To", JoinAddresses(msg.To));
  header("Cc", JoinAddresses(msg.Cc));
  header("Reply-To", JoinAddresses(msg.ReplyTo));
  header("Subject", EncodeWord(msg.Subject));
  header("Date", OneLine(date));
  out += "MIME-Version: 1.0\r\n";

  std::string text = msg.Body;
  std::vector<const TMailPart*> attachments;
  for (const TMailPart& p : msg.Parts) {
    if (p.IsAttachment) {
      attachments.push_back(&p);
    } else if (text.empty()) {
      text = p.Text;
    }
  }
  // Begins with its own header lines, so it can either complete the main header of a simple
  // message or follow the first delimiter of a multipart one.
  auto textPart = [&] {
    std::string s = "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    s += rtl::Base64Encode({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, true);
    s += "\r\n";
    return s;
  };
  if (attachments.empty()) {
    out += textPart();
    return out;
  }
  const std::string boundary = Boundary();
  // The quotes are required, as the boundary contains an equals sign and may contain a slash.
  out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  out += "--" + boundary + "\r\n" + textPart();
  for (const TMailPart* p : attachments) {
    std::vector<uint8_t> bytes = p->Data;
    // A source path takes precedence over Data, and the file is read now, not when it was
    // attached. A read error becomes an EMailError naming the file.
    if (!p->SourcePath.empty()) {
      try {
        bytes = rtl::ReadFileBytes(p->SourcePath);
      } catch (const std::exception& e) {
        throw EMailError("Cannot read the attachment " + p->SourcePath + ": " + e.what());
      }
    }
    const std::string name = p->FileName.empty() ? BaseName(p->SourcePath) : p->FileName;
    const std::string type = p->ContentType.empty() ? "application/octet-stream" : OneLine(p->ContentType);
    out += "--" + boundary + "\r\n";
    out += "Content-Type: " + type + "; " + FileParam("name", name) + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment; " + FileParam("filename", name) + "\r\n\r\n";
    out += rtl::Base64Encode(bytes, true);
    out += "\r\n";
  }
  // The two trailing hyphens mark the end of the last part.
  out += "--" + boundary + "--\r\n";
  return out;
}

}  // namespace mail
