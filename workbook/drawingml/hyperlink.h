// Hyperlinks of cells and shapes. THyperLink splits a link into its target and the location inside
// it and says what kind of link it is; TDrawingHyperlink is the form shapes and text runs keep (one
// address and the DrawingML options). Link targets are text only: nothing here opens, resolves or
// follows them.
#pragma once

#include <cstdint>
#include <string>

namespace workbook {

enum class THyperLinkType : int32_t { Url = 0, LocalFile = 1, Unc = 2, CurrentWorkbook = 3 };

struct THyperLink {
  THyperLinkType LinkType = THyperLinkType::Url;
  std::u16string Description;
  std::u16string TargetFrame;
  std::u16string Location;  // the part after "#"
  std::u16string Text;      // the target without the location
  std::u16string Hint;
  std::u16string HyperlinkBase;

  static THyperLink CreateEmpty() { return {}; }
  static THyperLink Create(THyperLinkType type, std::u16string text, std::u16string description,
                           std::u16string targetFrame, std::u16string location, std::u16string hint = {});
  static THyperLink Create(THyperLinkType type, std::u16string text, std::u16string hyperlinkBase,
                           std::u16string description, std::u16string targetFrame, std::u16string location,
                           std::u16string hint);
  // The hint and the base do not count.
  bool IsEmpty() const {
    return LinkType == THyperLinkType::Url && Text.empty() && Description.empty() && TargetFrame.empty() &&
           Location.empty();
  }
  bool HasValue() const { return !IsEmpty(); }
  std::u16string GetFullText() const;
  bool operator==(const THyperLink&) const = default;
};

struct TDrawingHyperlink {
  std::u16string Target;  // address with an optional "#" location
  std::u16string HyperlinkBase;
  std::u16string TargetFrame;
  bool History = false;
  bool HighlightClick = false;
  bool EndSound = false;
  std::u16string Tooltip;
  std::u16string Action;

  static TDrawingHyperlink Empty() { return {}; }
  static TDrawingHyperlink Create(std::u16string target, std::u16string hyperlinkBase,
                                  std::u16string targetFrame, std::u16string tooltip, std::u16string action,
                                  bool highlightClick, bool history, bool endSound);
  bool IsEmpty() const { return Target.empty(); }
  bool HasValue() const { return !Target.empty(); }
  TDrawingHyperlink Clone() const { return *this; }
  // An empty source gives a wholly empty link.
  static TDrawingHyperlink Copy(const TDrawingHyperlink& from) { return from.IsEmpty() ? Empty() : from; }
  // The strings ordinally (target, base, frame, tooltip, action), then highlight, history, end sound.
  int32_t CompareTo(const TDrawingHyperlink& other) const;
  bool Equals(const TDrawingHyperlink& other) const { return CompareTo(other) == 0; }
  size_t GetHashCode() const;
  std::u16string GetFullAddress() const;
  THyperLinkType GetLinkType() const;
  THyperLink ToHyperLink() const;
  static TDrawingHyperlink FromHyperLink(const THyperLink& link);
};

// The part before the first "#" and the part after it.
void SplitLinkAddress(const std::u16string& address, std::u16string& text, std::u16string& location);
std::u16string JoinLinkAddress(const std::u16string& text, const std::u16string& location);
// The target resolved against the base: absolute targets as they are, "/x" at the root of the base,
// others in the folder of the base.
std::u16string CombineHyperlink(const std::u16string& base, const std::u16string& target);
// "://" after the first character, or a "mailto:" start.
bool IsUrlOrMailto(const std::u16string& address);
// The kind of a full address: empty or "#..." the current workbook, "file:///\" UNC, "file:///" a
// local file, anything else a URL (case-sensitive).
THyperLinkType LinkTypeOfAddress(const std::u16string& address);

}  // namespace workbook
