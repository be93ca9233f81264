/*
 * Builds and compares the two link forms, converts one into the other and works out full
 * addresses. Both forms keep the base apart from the target and join the two only on request,
 * through CombineHyperlink. A shape link stores no link type: it is derived from the joined
 * address by LinkTypeOfAddress. SplitLinkAddress and JoinLinkAddress carry the "#" location across
 * a conversion. The functions work on their arguments alone and share no state.
 */
#include "workbook/drawingml/hyperlink.h"

#include <functional>

#include "workbook/drawingml/drawing_utils.h"

namespace workbook {

namespace {

bool IsSlash(char16_t c) { return c == u'/' || c == u'\\'; }

// Orders by UTF-16 code unit, without locale or case folding, and reduces the result to -1, 0 or
// 1.
int32_t CompareLinkText(const std::u16string& a, const std::u16string& b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int32_t CompareLinkFlag(bool a, bool b) { return a == b ? 0 : (a ? 1 : -1); }

bool StartsWith(const std::u16string& s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && std::u16string_view(s).substr(0, prefix.size()) == prefix;
}

// Absolute: the first ":" lies after the first character and before the first slash.
bool IsAbsolute(const std::u16string& target) {
  // "C:\a" has its colon at 1 before the slash and is absolute; "a/b:c" has a slash at 1 before
  // the colon at 3 and is relative.
  const size_t colon = target.find(u':');
  if (colon == std::u16string::npos || colon == 0) return false;
  const size_t slash = target.find_first_of(u"/\\");
  return slash == std::u16string::npos || colon < slash;
}

// Where the part of the base after its scheme ("s://") starts.
size_t AfterScheme(const std::u16string& base) {
  const size_t p = base.find(u"://");
  return p == std::u16string::npos ? 0 : p + 3;
}

}  // namespace

THyperLink THyperLink::Create(THyperLinkType type, std::u16string text, std::u16string description,
                              std::u16string targetFrame, std::u16string location, std::u16string hint) {
  THyperLink h;
  h.LinkType = type;
  h.Text = std::move(text);
  h.Description = std::move(description);
  h.TargetFrame = std::move(targetFrame);
  h.Location = std::move(location);
  h.Hint = std::move(hint);
  return h;
}

// Takes six strings. A call with five or fewer selects the other overload, where the second string
// is the description and not the base.
THyperLink THyperLink::Create(THyperLinkType type, std::u16string text, std::u16string hyperlinkBase,
                              std::u16string description, std::u16string targetFrame, std::u16string location,
                              std::u16string hint) {
  THyperLink h = Create(type, std::move(text), std::move(description), std::move(targetFrame),
                        std::move(location), std::move(hint));
  h.HyperlinkBase = std::move(hyperlinkBase);
  return h;
}

std::u16string THyperLink::GetFullText() const { return CombineHyperlink(HyperlinkBase, Text); }

TDrawingHyperlink TDrawingHyperlink::Create(std::u16string target, std::u16string hyperlinkBase,
                                            std::u16string targetFrame, std::u16string tooltip,
                                            std::u16string action, bool highlightClick, bool history,
                                            bool endSound) {
  TDrawingHyperlink h;
  h.Target = std::move(target);
  h.HyperlinkBase = std::move(hyperlinkBase);
  h.TargetFrame = std::move(targetFrame);
  h.Tooltip = std::move(tooltip);
  h.Action = std::move(action);
  h.HighlightClick = highlightClick;
  h.History = history;
  h.EndSound = endSound;
  return h;
}

int32_t TDrawingHyperlink::CompareTo(const TDrawingHyperlink& o) const {
  // The first field that differs decides. Equals rests on this chain, so links that differ only in
  // a field left out here would count as equal.
  if (int32_t c = CompareLinkText(Target, o.Target)) return c;
  if (int32_t c = CompareLinkText(HyperlinkBase, o.HyperlinkBase)) return c;
  if (int32_t c = CompareLinkText(TargetFrame, o.TargetFrame)) return c;
  if (int32_t c = CompareLinkText(Tooltip, o.Tooltip)) return c;
  if (int32_t c = CompareLinkText(Action, o.Action)) return c;
  if (int32_t c = CompareLinkFlag(HighlightClick, o.HighlightClick)) return c;
  if (int32_t c = CompareLinkFlag(History, o.History)) return c;
  return CompareLinkFlag(EndSound, o.EndSound);
}

size_t TDrawingHyperlink::GetHashCode() const {
  // Hashes the same fields that CompareTo compares, so equal links get equal hashes; a field added
  // to one belongs in the other.
  const std::hash<std::u16string> h;
  size_t v = h(Target);
  for (const std::u16string* s : {&HyperlinkBase, &TargetFrame, &Tooltip, &Action}) v = HashMix(v, h(*s));
  // The flags take one bit each: highlight and end sound without history give 5.
  return HashMix(v, (HighlightClick ? 1 : 0) | (History ? 2 : 0) | (EndSound ? 4 : 0));
}

std::u16string TDrawingHyperlink::GetFullAddress() const { return CombineHyperlink(HyperlinkBase, Target); }

THyperLinkType TDrawingHyperlink::GetLinkType() const { return LinkTypeOfAddress(GetFullAddress()); }

THyperLink TDrawingHyperlink::ToHyperLink() const {
  if (IsEmpty()) return THyperLink::CreateEmpty();
  std::u16string text, location;
  // Only the target is split. The text stays relative and the base travels beside it, while the
  // type comes from the joined address. Action and the three flags have no place in the result.
  SplitLinkAddress(Target, text, location);
  return THyperLink::Create(GetLinkType(), text, HyperlinkBase, u"", TargetFrame, location, Tooltip);
}

TDrawingHyperlink TDrawingHyperlink::FromHyperLink(const THyperLink& link) {
  if (link.IsEmpty()) return Empty();
  // The hint becomes the tooltip. Description and link type are dropped, and history is switched
  // on.
  return Create(JoinLinkAddress(link.Text, link.Location), link.HyperlinkBase, link.TargetFrame, link.Hint,
                u"", false, true, false);
}

void SplitLinkAddress(const std::u16string& address, std::u16string& text, std::u16string& location) {
  // The first "#" splits: "a#b#c" gives "a" and "b#c".
  const size_t hash = address.find(u'#');
  if (hash == std::u16string::npos) {
    text = address;
    location.clear();
    return;
  }
  text = address.substr(0, hash);
  location = address.substr(hash + 1);
}

std::u16string JoinLinkAddress(const std::u16string& text, const std::u16string& location) {
  if (location.empty()) return text;
  if (text.empty()) return u"#" + location;
  return text + u"#" + location;
}

std::u16string CombineHyperlink(const std::u16string& base, const std::u16string& target) {
  if (target.empty()) return {};
  if (IsAbsolute(target) || base.empty()) return target;
  const size_t start = AfterScheme(base);
  if (IsSlash(target[0])) {
    const size_t slash = base.find_first_of(u"/\\", start);
    if (slash == std::u16string::npos || slash == 0) return base + target;
    return base.substr(0, slash) + target;
  }
  const size_t last = base.find_last_of(u"/\\");
  if (last != std::u16string::npos && last >= start && last >= 1) return base.substr(0, last + 1) + target;
  return base + u"/" + target;
}

bool IsUrlOrMailto(const std::u16string& address) {
  return (address.size() > 1 && address.find(u"://", 1) != std::u16string::npos) ||
         StartsWith(address, u"mailto:");
}

THyperLinkType LinkTypeOfAddress(const std::u16string& address) {
  if (address.empty() || address[0] == u'#') return THyperLinkType::CurrentWorkbook;
  // Must come before the next test, whose shorter prefix matches these addresses too.
  if (StartsWith(address, u"file:///\\")) return THyperLinkType::Unc;
  if (StartsWith(address, u"file:///")) return THyperLinkType::LocalFile;
  return THyperLinkType::Url;
}

}  // namespace workbook
