/*
 * Keeps a sheet's links in a plain list, finds them by cell range, and converts them to and from
 * the data of BIFF8 HLINK and SCREENTIP records. A change of the list or of a link's range marks a
 * spatial index stale, and the next Search rebuilds it, while Visit scans the list itself. Reading
 * walks the bytes with a bounds-checked cursor through the optional parts in a fixed order.
 * Writing puts out the same parts in the same order, so a change to one side needs the matching
 * change on the other.
 */
#include "workbook/model/hyperlink_list.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/convert.h"
#include "platform/rtl/unicode.h"
#include "workbook/biff8/mem_ole2.h"
#include "workbook/cells/cell_address.h"
#include "workbook/cells/structural_edit.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xml/xml_reader.h"
#include "workbook/model/hyperlink_copies.h"
#include "workbook/model/merged_cell_list.h"

namespace workbook {

// The index is not copied, as its tree points into the other list's entries; it is marked stale
// and built from the copied links by the next Search.
THLinkList& THLinkList::operator=(const THLinkList& other) {
  if (this != &other) {
    Loaded = other.Loaded;
    items_ = other.items_;
    Changed();
  }
  return *this;
}

void THLinkList::SetLinkRange(int32_t index, const TXlsCellRange& range) {
  items_.at(static_cast<size_t>(index)).Range = range;
  Changed();
}

void THLinkList::Add(const TXlsCellRange& range, const THyperLink& link) {
  items_.push_back({range, link});
  Changed();
}

void THLinkList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  items_.erase(items_.begin() + index);
  Changed();
}

// Loaded stays as it was, so an emptied list still counts as read.
void THLinkList::Clear() {
  items_.clear();
  Changed();
}

// Scans the whole list without the index, so the links come in list order. The callback runs while
// the list is being walked and must not add or delete links.
void THLinkList::Visit(const TXlsCellRange& g, bool containedOnly,
                       const std::function<void(const TSheetHyperLink&)>& fn) const {
  for (const TSheetHyperLink& h : items_) {
    const TExcelRange r(h.Range.Top, h.Range.Left, h.Range.Bottom, h.Range.Right);
    if (r.MatchesArea(g.Top, g.Left, g.Bottom, g.Right, containedOnly)) fn(h);
  }
}

// Visit offers each link sharing a cell with the range, so the cut below cannot come out empty.
// With rows 0 to 4 copied, a link on rows 3 to 7 that lies in a merge of the same cells is kept as
// rows 3 to 4.
std::vector<TSheetHyperLink> LinksOfCopiedRange(const THLinkList& links, const TMergedCellList& merged,
                                                const TXlsCellRange& range) {
  std::vector<TSheetHyperLink> out;
  const auto inside = [](const TXlsCellRange& r, const TXlsCellRange& outer) {
    return r.Top >= outer.Top && r.Bottom <= outer.Bottom && r.Left >= outer.Left && r.Right <= outer.Right;
  };
  links.Visit(range, false, [&](const TSheetHyperLink& l) {
    if (inside(l.Range, range)) {
      out.push_back(l);
      return;
    }
    for (const TXlsCellRange& m :
         merged.GetMergedRanges(l.Range.Top, l.Range.Left, l.Range.Bottom, l.Range.Right))
      if (inside(l.Range, m)) {
        TSheetHyperLink cut = l;
        cut.Range = TXlsCellRange::Create(
            std::max(l.Range.Top, range.Top), std::max(l.Range.Left, range.Left),
            std::min(l.Range.Bottom, range.Bottom), std::min(l.Range.Right, range.Right));
        out.push_back(std::move(cut));
        return;
      }
  });
  return out;
}

void THLinkList::Search(const TXlsCellRange& g, bool containedOnly,
                        const std::function<void(const TSheetHyperLink&)>& fn) const {
  if (treeStale_) {
    // The entries are made whole before the tree takes pointers to them.
    tree_.Clear();
    entries_.clear();
    entries_.reserve(items_.size());
    for (size_t i = 0; i < items_.size(); ++i)
      entries_.emplace_back(items_[i].Range, static_cast<int32_t>(i));
    for (TEntry& e : entries_) tree_.Insert(&e);
    treeStale_ = false;
  }
  // The callback may change the list: the links found are gathered first.
  std::vector<int32_t> found;
  tree_.Search(g.Top, g.Left, g.Bottom, g.Right, containedOnly,
               [&](TEntry* e) { found.push_back(e->Index); });
  for (int32_t index : found) fn(items_[static_cast<size_t>(index)]);
}

namespace {

constexpr uint8_t kUrlMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                     0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
constexpr uint8_t kFileMoniker[16] = {0x03, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};

enum : uint32_t {
  kHasMoniker = 0x01,
  kHasLocation = 0x08,
  kHasDisplayName = 0x10,
  kHasGuid = 0x20,
  kHasCreationTime = 0x40,
  kHasFrameName = 0x80,
  kMonikerSavedAsString = 0x100,
};

// Reads over bytes that may end anywhere: every read checks what is left.
struct TCursor {
  const std::vector<uint8_t>& d;
  size_t at;
  // The first test keeps the subtraction from wrapping around when the cursor is past the end.
  bool Has(size_t n) const { return at <= d.size() && d.size() - at >= n; }
  bool U16(uint32_t& v) {
    if (!Has(2)) return false;
    v = rtl::LoadLE<uint16_t>(d.data() + at);
    at += 2;
    return true;
  }
  bool U32(uint32_t& v) {
    if (!Has(4)) return false;
    v = rtl::LoadLE<uint32_t>(d.data() + at);
    at += 4;
    return true;
  }
  bool Skip(size_t n) {
    if (!Has(n)) return false;
    at += n;
    return true;
  }
  // count UTF-16 characters; the text stops at the first U+0000.
  bool Utf16(size_t count, std::u16string& text) {
    // Halving what is left, rather than doubling count, cannot overflow for a huge count from the
    // file.
    if (count > (d.size() - std::min(at, d.size())) / 2) return false;
    text.clear();
    bool ended = false;
    for (size_t k = 0; k < count; ++k) {
      const char16_t c = static_cast<char16_t>(rtl::LoadLE<uint16_t>(d.data() + at + 2 * k));
      if (c == 0) ended = true;
      if (!ended) text += c;
    }
    // The cursor passes all count characters even when the text ended early: for "ab", U+0000, "c"
    // the text is "ab" and the cursor moves 8 bytes.
    at += 2 * count;
    return true;
  }
  // A length in characters (the terminating U+0000 included), then the characters.
  bool HyperlinkString(std::u16string& text) {
    uint32_t count = 0;
    return U32(count) && Utf16(count, text);
  }
};

// A URL or file moniker at the cursor (its class id first).
bool ReadKnownMoniker(TCursor& c, std::u16string& target, THyperLinkType& type) {
  // The caller must have checked that 16 bytes are left, since the class id is compared and passed
  // without a test here.
  const uint8_t* clsid = c.d.data() + c.at;
  c.at += 16;
  if (std::memcmp(clsid, kUrlMoniker, 16) == 0) {
    uint32_t bytes = 0;
    if (!c.U32(bytes) || !c.Has(bytes)) return false;
    const size_t end = c.at + bytes;
    if (!c.Utf16(bytes / 2, target)) return false;
    // An odd byte count leaves one byte after the last whole character: of 7 bytes, three
    // characters are read and the cursor still moves on by 7.
    c.at = end;
    type = THyperLinkType::Url;
    return true;
  }
  if (std::memcmp(clsid, kFileMoniker, 16) == 0) {
    uint32_t anti = 0, ansiLength = 0;
    if (!c.U16(anti) || !c.U32(ansiLength) || !c.Has(ansiLength)) return false;
    std::u16string path;
    // Each 8-bit character is widened as it is, up to the first zero byte; the UTF-16 path, when
    // there is one, replaces this text.
    for (size_t k = 0; k < ansiLength && c.d[c.at + k] != 0; ++k)
      path += static_cast<char16_t>(c.d[c.at + k]);
    c.at += ansiLength;
    uint32_t unicodeSize = 0;
    if (!c.Skip(2 + 2 + 16 + 4) || !c.U32(unicodeSize)) return false;
    if (unicodeSize > 0) {
      uint32_t pathBytes = 0;
      if (!c.U32(pathBytes) || !c.Skip(2) || !c.Utf16(pathBytes / 2, path)) return false;
    }
    target.clear();
    // A count of 2 and the path "a.xls" give "..\..\a.xls". The cap of 256 bounds the text that a
    // large count could build.
    for (uint32_t k = 0; k < anti && k < 256; ++k) target += u"..\\";
    target += path;
    type = path.rfind(u"\\\\", 0) == 0 ? THyperLinkType::Unc : THyperLinkType::LocalFile;
    return true;
  }
  return false;
}

enum class TMonikerRead { Read, Short, Unknown };

// Looks at the class id before the cursor moves, so an unknown kind is told apart from a known one
// whose data is cut short.
TMonikerRead ReadMoniker(TCursor& c, std::u16string& target, THyperLinkType& type) {
  if (!c.Has(16)) return TMonikerRead::Short;
  const uint8_t* clsid = c.d.data() + c.at;
  if (std::memcmp(clsid, kUrlMoniker, 16) != 0 && std::memcmp(clsid, kFileMoniker, 16) != 0)
    return TMonikerRead::Unknown;
  return ReadKnownMoniker(c, target, type) ? TMonikerRead::Read : TMonikerRead::Short;
}
void TraceHyperlink(const std::u16string& message) {
  ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(0, message));
}

// The 0-based range in A1 style for messages: rows 0 to 1 and columns 0 to 2 give "A1:C2", a
// single cell just its own address.
std::u16string RangeText(const TXlsCellRange& r) {
  std::u16string text = ColumnToLetters(r.Left + 1) + rtl::IntToStr(r.Top + 1);
  if (!r.IsOneCell()) text += u":" + ColumnToLetters(r.Right + 1) + rtl::IntToStr(r.Bottom + 1);
  return text;
}

// The tooltip of a SCREENTIP record: its text follows the 10 bytes of the future-record header. A body
// too short to hold one character and its end is left out with an error-trace entry.
void TakeScreenTip(const std::vector<uint8_t>* screenTip, THyperLink& link) {
  if (!screenTip) return;
  if (screenTip->size() < 12) {
    TraceHyperlink(u"A SCREENTIP record is too short to hold a tooltip; it is left out.");
    return;
  }
  TCursor t{*screenTip, 10};
  // The count comes from the body's size, so this read cannot fail: a body of 16 bytes offers
  // three characters, the closing U+0000 among them.
  t.Utf16((screenTip->size() - 10) / 2, link.Hint);
}

}  // namespace

void ReadBiff8ScreenTip(const std::vector<uint8_t>& data, THyperLink& link) { TakeScreenTip(&data, link); }

// The reason is set ahead of each step that may fail, so it means something only when the result
// is false. A failure inside the link leaves out.Range already written but out.Link untouched.
bool ReadBiff8HyperLink(const std::vector<uint8_t>& data, const std::vector<uint8_t>* screenTip,
                        TSheetHyperLink& out, std::u16string& reason) {
  reason = u"The hyperlink record is too short.";
  TCursor c{data, 0};
  uint32_t r1 = 0, r2 = 0, c1 = 0, c2 = 0, version = 0, flags = 0;
  // Rows come before columns, as PutCells writes them; the 16 bytes of the class id and the
  // version are passed over without a check.
  if (!c.U16(r1) || !c.U16(r2) || !c.U16(c1) || !c.U16(c2) || !c.Skip(16) || !c.U32(version) || !c.U32(flags))
    return false;
  reason = u"The hyperlink record names no cells.";
  // A first column past 255 is refused, but a last one is cut to 255: columns 3 to 300 become 3 to
  // 255.
  if (r2 < r1 || c2 < c1 || c1 > 255) return false;
  out.Range =
      TXlsCellRange::Create(static_cast<int32_t>(r1), static_cast<int32_t>(c1), static_cast<int32_t>(r2),
                            static_cast<int32_t>(std::min<uint32_t>(c2, 255)));
  THyperLink link;
  link.LinkType = THyperLinkType::CurrentWorkbook;
  reason = u"The hyperlink record ends inside its link.";
  // The parts carry no offsets, so each one flagged must be read in this order for the next to be
  // found.
  if ((flags & kHasDisplayName) && !c.HyperlinkString(link.Description)) return false;
  if ((flags & kHasFrameName) && !c.HyperlinkString(link.TargetFrame)) return false;
  if (flags & kHasMoniker) {
    if (flags & kMonikerSavedAsString) {
      if (!c.HyperlinkString(link.Text)) return false;
      link.LinkType = link.Text.rfind(u"\\\\", 0) == 0 ? THyperLinkType::Unc : THyperLinkType::LocalFile;
    } else {
      switch (ReadMoniker(c, link.Text, link.LinkType)) {
        case TMonikerRead::Read:
          break;
        case TMonikerRead::Short:
          reason = u"The hyperlink record holds a moniker that cannot be read.";
          return false;
        case TMonikerRead::Unknown:
          // The rest of the record cannot be found past a moniker of unknown size: the link keeps its
          // cells (its record stays as read) and the parts after the moniker are left unread.
          TraceHyperlink(u"A hyperlink on " + RangeText(out.Range) +
                         u" holds a moniker of an unknown kind; its target is not read.");
          link.LinkType = THyperLinkType::CurrentWorkbook;
          TakeScreenTip(screenTip, link);
          out.Link = link;
          return true;
      }
    }
  }
  if ((flags & kHasLocation) && !c.HyperlinkString(link.Location)) return false;
  TakeScreenTip(screenTip, link);
  out.Link = link;
  return true;
}

namespace {

constexpr uint8_t kStdLink[16] = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                  0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
constexpr uint32_t kAbsolute = 0x02;

void PutUtf16(MemOle2& d, const std::u16string& s) {
  for (char16_t c : s) d.WriteWord(c);
}

// A length in characters with the terminating U+0000, then the characters and the U+0000.
void PutHyperlinkString(MemOle2& d, const std::u16string& s) {
  // For "ab" the count is 3 and six bytes follow it.
  d.WriteCardinal(static_cast<uint32_t>(s.size() + 1));
  PutUtf16(d, s);
  d.WriteWord(0);
}

// The cells, each cut to what a BIFF8 sheet holds.
void PutCells(MemOle2& d, const TXlsCellRange& r) {
  d.WriteRow(std::clamp(r.Top, 0, 65535));
  d.WriteRow(std::clamp(r.Bottom, 0, 65535));
  d.WriteCol(std::clamp(r.Left, 0, 255));
  d.WriteCol(std::clamp(r.Right, 0, 255));
}

// A file moniker: the count of leading "..\" parts, the path as 8-bit text (characters past 0xFF as
// "?") and again as UTF-16.
void PutFileMoniker(MemOle2& d, const std::u16string& target) {
  std::u16string path = target;
  uint32_t up = 0;
  while (path.rfind(u"..\\", 0) == 0) {
    path.erase(0, 3);
    ++up;
  }
  d.WriteRaw(kFileMoniker, 16);
  d.WriteWord(static_cast<uint16_t>(up));
  d.WriteCardinal(static_cast<uint32_t>(path.size() + 1));
  for (char16_t c : path) d.WriteByte(c <= 0xFF ? static_cast<uint8_t>(c) : static_cast<uint8_t>('?'));
  d.WriteByte(0);
  d.WriteWord(0xFFFF);
  d.WriteWord(0xDEAD);
  const uint8_t reserved[20] = {};
  d.WriteRaw(reserved, sizeof reserved);
  // This size covers the 4-byte length, the word after it and the characters: 16 for "a.xls",
  // where the length alone is 10.
  d.WriteCardinal(static_cast<uint32_t>(6 + 2 * path.size()));
  d.WriteCardinal(static_cast<uint32_t>(2 * path.size()));
  d.WriteWord(3);
  PutUtf16(d, path);
}

// A path from a drive ("C:...") or from the root: the link is no relative one.
bool IsAbsoluteFilePath(const std::u16string& path) {
  if (!path.empty() && (path[0] == u'\\' || path[0] == u'/')) return true;
  const bool letter =
      !path.empty() && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
  return letter && path.size() >= 2 && path[1] == u':';
}

}  // namespace

std::vector<uint8_t> WriteBiff8HyperLink(const TSheetHyperLink& h) {
  const THyperLink& link = h.Link;
  // A link outside the workbook with an empty target is written without a moniker and so reads
  // back as CurrentWorkbook.
  const bool hasMoniker = link.LinkType != THyperLinkType::CurrentWorkbook && !link.Text.empty();
  // The flags stand before the parts, so they are settled first; the bit of each part must agree
  // with what is written below, or a reader loses its place.
  uint32_t flags = 0;
  if (hasMoniker) {
    flags |= kHasMoniker;
    if (link.LinkType != THyperLinkType::LocalFile || IsAbsoluteFilePath(link.Text)) flags |= kAbsolute;
    if (link.LinkType == THyperLinkType::Unc) flags |= kMonikerSavedAsString;
  }
  if (!link.Description.empty()) flags |= kHasDisplayName;
  if (!link.TargetFrame.empty()) flags |= kHasFrameName;
  if (!link.Location.empty()) flags |= kHasLocation;
  // The record body serialised into memory.
  MemOle2 d;
  PutCells(d, h.Range);
  d.WriteRaw(kStdLink, 16);
  d.WriteCardinal(2);
  d.WriteCardinal(flags);
  if (flags & kHasDisplayName) PutHyperlinkString(d, link.Description);
  if (flags & kHasFrameName) PutHyperlinkString(d, link.TargetFrame);
  if (hasMoniker) {
    if (link.LinkType == THyperLinkType::Unc) {
      PutHyperlinkString(d, link.Text);
    } else if (link.LinkType == THyperLinkType::LocalFile) {
      PutFileMoniker(d, link.Text);
    } else {
      d.WriteRaw(kUrlMoniker, 16);
      // The length is in bytes and includes the closing U+0000: 18 for a URL of 8 characters.
      d.WriteCardinal(static_cast<uint32_t>(2 * (link.Text.size() + 1)));
      PutUtf16(d, link.Text);
      d.WriteWord(0);
    }
  }
  if (flags & kHasLocation) PutHyperlinkString(d, link.Location);
  return d.GetBytes();
}

// No tooltip gives an empty result, not a record with empty text. The id and the cells make up the
// 10 bytes that TakeScreenTip passes over, so the tooltip "Hi" takes 16 bytes.
std::vector<uint8_t> WriteBiff8ScreenTip(const TSheetHyperLink& h) {
  if (h.Link.Hint.empty()) return {};
  MemOle2 d;
  d.WriteWord(Biff8Id::HLinkTooltip);  // the record id again
  PutCells(d, h.Range);
  PutUtf16(d, h.Link.Hint);
  d.WriteWord(0);
  return d.GetBytes();
}

void THLinkList::Arrange(const TStructuralEdit& edit) {
  Changed();
  // Runs from the end so that an erase moves only links already handled. ArrangeArea gets the
  // bounds by reference, so a link that stays is changed in place.
  for (size_t i = items_.size(); i-- > 0;) {
    TXlsCellRange& r = items_[i].Range;
    if (ArrangeArea(edit, r.Top, r.Left, r.Bottom, r.Right) == TEditResult::Deleted)
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace workbook
