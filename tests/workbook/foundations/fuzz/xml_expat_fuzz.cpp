// Fuzz target: on every input that expat reads as well-formed XML (UTF-8, namespaces on), the pull
// reader must read it too and report the same elements, attributes and text. The differences the
// reader has by design are applied to both sides before comparing: "_xHHHH_" escapes are decoded
// (expat's text and values get the same decoding), attribute values keep their line ends and tabs
// (both sides turn them into spaces, in namespace URIs too), a CDATA section keeps its carriage returns (line
// ends are normalised on both sides; a carriage return in an input with CDATA leaves it out), and the
// entities and attribute defaults a document type declaration makes are never used (such inputs are left
// out). A difference aborts: it is a finding.
#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xml/xml_reader.h"

namespace {

using workbook::TXmlReader;

bool IsHex(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
int Hex(char16_t c) { return c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10; }

bool HasEscape(const std::u16string& s) {
  for (size_t i = 0; i + 6 < s.size(); ++i)
    if (s[i] == u'_' && s[i + 1] == u'x' && IsHex(s[i + 2]) && IsHex(s[i + 3]) && IsHex(s[i + 4]) &&
        IsHex(s[i + 5]) && s[i + 6] == u'_')
      return true;
  return false;
}

std::u16string UndoEscapes(const std::u16string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && IsHex(s[i + 2]) && IsHex(s[i + 3]) &&
        IsHex(s[i + 4]) && IsHex(s[i + 5]) && s[i + 6] == u'_') {
      out += static_cast<char16_t>((Hex(s[i + 2]) << 12) | (Hex(s[i + 3]) << 8) | (Hex(s[i + 4]) << 4) |
                                   Hex(s[i + 5]));
      i += 6;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::u16string LineEnds(const std::u16string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'\r') {
      out += u'\n';
      if (i + 1 < s.size() && s[i + 1] == u'\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::u16string ValueSpaces(const std::u16string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
    out += (c == u'\t' || c == u'\n' || c == u'\r') ? u' ' : c;
  }
  return out;
}

// Namespace URIs are attribute values too.
std::u16string Qualified(const std::u16string& uri, const std::u16string& local) {
  return uri.empty() ? local : u"{" + ValueSpaces(uri) + u"}" + local;
}

// ---- expat's side.
struct Expat {
  std::vector<std::u16string> events;
  std::vector<std::u16string> pending;  // attributes of the last start tag, sorted before they go out
  std::u16string run;                   // text since the last markup, escapes not yet decoded
  std::u16string text;
  bool inCData = false;
  bool leaveOut = false;  // the input uses what the reader never uses, or mixes escapes and references
  bool hasAmpersand = false;
  int depth = 0;

  void EndRun() {
    if (hasAmpersand && HasEscape(run)) leaveOut = true;
    text += UndoEscapes(run);
    run.clear();
  }
  void Flush() {
    EndRun();
    if (!text.empty()) events.push_back(u"T " + LineEnds(text));
    text.clear();
  }
  // A namespace URI is an attribute value: the reader decodes its escapes too.
  std::u16string Name(const XML_Char* n) {
    std::u16string s = rtl::Utf8ToUtf16PerByte(n);
    size_t sep = s.rfind(u'\n');
    if (sep == std::u16string::npos) return s;
    std::u16string uri = s.substr(0, sep);
    if (hasAmpersand && HasEscape(uri)) leaveOut = true;
    return Qualified(UndoEscapes(uri), s.substr(sep + 1));
  }
};

void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** atts) {
  auto* x = static_cast<Expat*>(user);
  x->Flush();
  ++x->depth;
  x->events.push_back(u"S " + x->Name(name));
  std::vector<std::u16string> list;
  for (int i = 0; atts[i] != nullptr; i += 2) {
    std::u16string value = rtl::Utf8ToUtf16PerByte(atts[i + 1]);
    if (x->hasAmpersand && HasEscape(value)) x->leaveOut = true;
    list.push_back(u"A " + x->Name(atts[i]) + u"=" + ValueSpaces(UndoEscapes(value)));
  }
  std::sort(list.begin(), list.end());
  x->events.insert(x->events.end(), list.begin(), list.end());
}
void XMLCALL OnEnd(void* user, const XML_Char* name) {
  auto* x = static_cast<Expat*>(user);
  x->Flush();
  --x->depth;
  x->events.push_back(u"E " + x->Name(name));
}
void XMLCALL OnText(void* user, const XML_Char* s, int len) {
  auto* x = static_cast<Expat*>(user);
  if (x->depth == 0) return;
  std::u16string t = rtl::Utf8ToUtf16PerByte(std::string(s, static_cast<size_t>(len)));
  if (x->inCData)
    x->text += t;
  else
    x->run += t;
}
void XMLCALL OnCDataStart(void* user) {
  auto* x = static_cast<Expat*>(user);
  x->EndRun();
  x->inCData = true;
}
void XMLCALL OnCDataEnd(void* user) { static_cast<Expat*>(user)->inCData = false; }
void XMLCALL OnBreak(void* user, const XML_Char*, const XML_Char*) { static_cast<Expat*>(user)->EndRun(); }
void XMLCALL OnComment(void* user, const XML_Char*) { static_cast<Expat*>(user)->EndRun(); }
void XMLCALL OnEntityDecl(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                          const XML_Char*, const XML_Char*, const XML_Char*) {
  static_cast<Expat*>(user)->leaveOut = true;
}
void XMLCALL OnAttlist(void* user, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<Expat*>(user)->leaveOut = true;
}
void XMLCALL OnSkippedEntity(void* user, const XML_Char*, int) { static_cast<Expat*>(user)->leaveOut = true; }

// Events of a well-formed input, or false when expat refuses it or it is left out.
bool ExpatEvents(const uint8_t* data, size_t size, std::vector<std::u16string>& events) {
  Expat x;
  x.hasAmpersand = std::find(data, data + size, '&') != data + size;
  XML_Parser p = XML_ParserCreateNS("UTF-8", '\n');
  XML_SetUserData(p, &x);
  XML_SetElementHandler(p, OnStart, OnEnd);
  XML_SetCharacterDataHandler(p, OnText);
  XML_SetCdataSectionHandler(p, OnCDataStart, OnCDataEnd);
  XML_SetProcessingInstructionHandler(p, OnBreak);
  XML_SetCommentHandler(p, OnComment);
  XML_SetEntityDeclHandler(p, OnEntityDecl);
  XML_SetAttlistDeclHandler(p, OnAttlist);
  XML_SetSkippedEntityHandler(p, OnSkippedEntity);
  const bool ok =
      XML_Parse(p, reinterpret_cast<const char*>(data), static_cast<int>(size), 1) == XML_STATUS_OK;
  XML_ParserFree(p);
  if (!ok || x.leaveOut) return false;
  events = std::move(x.events);
  return true;
}

// ---- the reader's side, in the same form.
std::vector<std::u16string> ReaderEvents(const uint8_t* data, size_t size) {
  std::vector<std::u16string> out;
  workbook::TReadOnlyMemoryStream stream(data, size);
  TXmlReader xml(stream);
  xml.SetKeepText(true);
  int depth = 0;
  while (xml.Read()) {
    if (depth > 0 && !xml.Text().empty()) out.push_back(u"T " + LineEnds(xml.Text()));
    std::u16string name = Qualified(xml.GetNamespaceUri(), xml.LocalName());
    if (xml.IsEndElement()) {
      out.push_back(u"E " + name);
      --depth;
      continue;
    }
    out.push_back(u"S " + name);
    std::vector<std::u16string> atts;
    for (const workbook::TXmlAtt& a : xml.GetAttributes())
      atts.push_back(u"A " + Qualified(xml.LookupPrefix(a.Prefix), a.Name) + u"=" + ValueSpaces(a.Value));
    std::sort(atts.begin(), atts.end());
    out.insert(out.end(), atts.begin(), atts.end());
    ++depth;
    if (xml.IsEmptyElement()) {
      out.push_back(u"E " + name);
      --depth;
    }
  }
  return out;
}

[[noreturn]] void Finding(const char* what, const std::vector<std::u16string>& ours,
                          const std::vector<std::u16string>& theirs) {
  size_t i = 0;
  while (i < ours.size() && i < theirs.size() && ours[i] == theirs[i]) ++i;
  std::fprintf(stderr, "%s at event %zu: reader '%s' expat '%s'\n", what, i,
               i < ours.size() ? rtl::Utf16ToUtf8(ours[i]).c_str() : "<end>",
               i < theirs.size() ? rtl::Utf16ToUtf8(theirs[i]).c_str() : "<end>");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader takes these first bytes for UTF-16 or a byte-order mark; expat is held to UTF-8.
  if (size < 2 || size > (1 << 20) || data[0] == 0 || data[1] == 0 || data[0] == 0xEF || data[0] == 0xFE ||
      data[0] == 0xFF)
    return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.find('\r') != std::string_view::npos && bytes.find("<![CDATA[") != std::string_view::npos)
    return 0;
  std::vector<std::u16string> theirs;
  if (!ExpatEvents(data, size, theirs)) return 0;
  std::vector<std::u16string> ours;
  try {
    ours = ReaderEvents(data, size);
  } catch (const rtl::Exception& e) {
    std::fprintf(stderr, "the reader refuses well-formed XML: %s\n", e.what());
    Finding("refused", {}, theirs);
  }
  if (ours != theirs) Finding("different", ours, theirs);
  return 0;
}
