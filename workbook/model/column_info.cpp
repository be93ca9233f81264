#include "workbook/model/column_info.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

int32_t TColInfoList::CharsToWidth(int32_t chars) {
  if (chars == 8) return 2340;
  if (chars == 10) return 2925;
  return RoundToInt32((chars + 0.43) * 279.04);
}

int32_t TColInfoList::WidthToChars(int32_t width) {
  if (width == 2340) return 8;
  if (width == 2925) return 10;
  return RoundToInt32(width / 279.04 - 0.43);
}

void TColInfoList::Clear() {
  DefColWidthChars = -1;
  StandardWidth = -1;
  items_.clear();
}

int32_t TColInfoList::GetDefaultColWidth() const {
  if (DialogSheetWidths) return 256;
  if (HasStandardWidth()) return StandardWidth;
  return CharsToWidth(DefColWidthChars < 0 ? 8 : DefColWidthChars);
}

void TColInfoList::SetDefaultColWidth(int32_t width) {
  if (UsesStandardWidth) {
    bool had = HasStandardWidth();
    DefColWidthChars = 8;
    for (TColInfo& c : items_) {
      if ((c.Options & TColInfo::UserWidth) != 0) continue;
      if (had)
        c.Width = width;
      else
        c.Options |= TColInfo::UserWidth;
    }
    StandardWidth = width;
  } else {
    StandardWidth = -1;
    DefColWidthChars = WidthToChars(width);
  }
}

static int32_t Word(const std::vector<uint8_t>& d, size_t off) {
  if (d.size() < off + 2) RaiseXlsAdapterError(4);
  return d[off] | (d[off + 1] << 8);
}

bool TColInfoList::LoadRecord(int32_t id, const std::vector<uint8_t>& data) {
  switch (id) {
    case ColInfoId: {
      int32_t first = Word(data, 0);
      int32_t last = Word(data, 2);
      int32_t width = Word(data, 4);
      int32_t xf = Word(data, 6);
      int32_t options = Word(data, 8);
      if (last >= 255) last = EndPosition;
      if (first < 0 || first > last) return true;
      if (StandardWidth >= 0) options |= TColInfo::UserWidth;
      AddColInfo(TColInfo{first, last, width, xf, options});
      return true;
    }
    case DefColWidthId:
      DefColWidthChars = Word(data, 0);
      return true;
    case StandardWidthId:
      StandardWidth = Word(data, 0);
      return true;
    default:
      return false;
  }
}

void TColInfoList::AddColInfo(TColInfo info) {
  info.First = std::clamp(info.First, 0, EndPosition);
  info.Last = std::clamp(info.Last, 0, EndPosition);
  if (info.First > info.Last) return;
  std::vector<TColInfo> out;
  out.reserve(items_.size() + 2);
  for (const TColInfo& c : items_) {
    if (c.Last < info.First || c.First > info.Last) {
      out.push_back(c);
      continue;
    }
    if (c.First < info.First) {
      TColInfo left = c;
      left.Last = info.First - 1;
      out.push_back(left);
    }
    if (c.Last > info.Last) {
      TColInfo right = c;
      right.First = info.Last + 1;
      out.push_back(right);
    }
  }
  auto pos = std::lower_bound(out.begin(), out.end(), info,
                              [](const TColInfo& a, const TColInfo& b) { return a.First < b.First; });
  pos = out.insert(pos, info);
  // Merge with equal neighbours.
  size_t i = static_cast<size_t>(pos - out.begin());
  if (i + 1 < out.size() && out[i + 1].First == out[i].Last + 1 && out[i + 1].SameValues(out[i])) {
    out[i].Last = out[i + 1].Last;
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  }
  if (i > 0 && out[i - 1].Last + 1 == out[i].First && out[i - 1].SameValues(out[i])) {
    out[i - 1].Last = out[i].Last;
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
  }
  items_ = std::move(out);
}

std::vector<TColumnBlock> TColInfoList::GetColumnBlocks(int32_t first, int32_t last) const {
  last = std::min(last, EndPosition - 1);
  std::vector<TColumnBlock> blocks;
  for (const TColInfo& c : items_) {
    if (c.Last < first || c.First > last) continue;
    blocks.push_back(TColumnBlock{c.First + 1, std::min(c.Last + 1, EndPosition), c.Width, c.Options, c.XF});
  }
  return blocks;
}

void TColInfoList::ClearColumns(int32_t first, int32_t last) {
  first = std::max(first, 0);
  last = std::min(last, EndPosition);
  if (first > last) return;
  std::vector<TColInfo> out;
  out.reserve(items_.size() + 1);
  for (const TColInfo& c : items_) {
    if (c.Last < first || c.First > last) {
      out.push_back(c);
      continue;
    }
    if (c.First < first) {
      TColInfo left = c;
      left.Last = first - 1;
      out.push_back(left);
    }
    if (c.Last > last) {
      TColInfo right = c;
      right.First = last + 1;
      out.push_back(right);
    }
  }
  items_ = std::move(out);
}

const TColInfo* TColInfoList::FindColInfo(int32_t col) const {
  auto it = std::upper_bound(items_.begin(), items_.end(), col,
                             [](int32_t c, const TColInfo& item) { return c < item.First; });
  if (it == items_.begin()) return nullptr;
  --it;
  return col <= it->Last ? &*it : nullptr;
}

bool TColInfoList::GetColXF(int32_t col, int32_t& xf) const {
  const TColInfo* c = FindColInfo(col);
  if (!c) return false;
  xf = c->XF;
  return true;
}

int32_t TColInfoList::GetColFormat(int32_t col) const {
  const TColInfo* c = FindColInfo(col);
  return c ? c->XF : 0;
}

int32_t TColInfoList::GetColOptions(int32_t col) const {
  const TColInfo* c = FindColInfo(col);
  return c ? c->Options : 0;
}

int32_t TColInfoList::GetColWidth(int32_t col, bool hiddenIsZero) const {
  const TColInfo* c = FindColInfo(col);
  if (!c) return GetDefaultColWidth();
  bool hidden = (c->Options & TColInfo::Hidden) != 0;
  if (hiddenIsZero && hidden) return 0;
  if (c->HasDefaultWidth()) return GetDefaultColWidth();
  if (c->Width == 0 && hidden) return GetDefaultColWidth();
  return c->Width;
}

template <class Change, class Create>
void TColInfoList::RangeAction(int32_t first, int32_t last, Change change, Create create) {
  first = std::clamp(first, 0, EndPosition);
  last = std::clamp(last, 0, EndPosition);
  if (first > last) return;
  std::vector<TColInfo> adds;
  int32_t next = first;
  for (const TColInfo& c : items_) {
    if (c.Last < first || c.First > last) continue;
    if (c.First > next) {
      if (std::optional<TColInfo> n = create(next, c.First - 1)) adds.push_back(*n);
    }
    TColInfo cut = c;
    cut.First = std::max(c.First, first);
    cut.Last = std::min(c.Last, last);
    change(cut);
    adds.push_back(cut);
    next = cut.Last + 1;
  }
  if (next <= last) {
    if (std::optional<TColInfo> n = create(next, last)) adds.push_back(*n);
  }
  for (const TColInfo& a : adds) AddColInfo(a);
}

void TColInfoList::SetColWidth(int32_t first, int32_t last, int32_t width) {
  int32_t d = GetDefaultColWidth();
  RangeAction(
      first, last,
      [&](TColInfo& c) {
        c.Width = width;
        c.Options |= TColInfo::UserWidth;
      },
      [&](int32_t f, int32_t l) -> std::optional<TColInfo> {
        if (width == d) return std::nullopt;
        return TColInfo{f, l, width, 0, TColInfo::UserWidth};
      });
}

void TColInfoList::SetColHidden(int32_t first, int32_t last, bool hide) {
  int32_t d = GetDefaultColWidth();
  RangeAction(
      first, last,
      [&](TColInfo& c) {
        if (hide) {
          c.Options |= TColInfo::Hidden;
          if (c.Width == d) c.Options |= TColInfo::UserWidth;
        } else {
          c.Options &= ~TColInfo::Hidden;
          if (c.Width == 0) {
            c.Width = d;
            c.Options &= ~TColInfo::UserWidth;
          }
        }
      },
      [&](int32_t f, int32_t l) -> std::optional<TColInfo> {
        if (!hide) return std::nullopt;
        return TColInfo{f, l, d, 0, TColInfo::Hidden | TColInfo::UserWidth};
      });
}

void TColInfoList::SetColFormat(int32_t first, int32_t last, int32_t xf) {
  int32_t d = GetDefaultColWidth();
  RangeAction(
      first, last, [&](TColInfo& c) { c.XF = std::max(xf, 0); },
      [&](int32_t f, int32_t l) -> std::optional<TColInfo> {
        if (xf < 0) return std::nullopt;
        return TColInfo{f, l, d, xf, 0};
      });
}

int32_t TColInfoList::ColCount() const {
  if (items_.empty()) return 0;
  const TColInfo& last = items_.back();
  if (last.Last < EndPosition) return last.Last + 1;
  if (items_.size() == 1) return 0;
  return items_[items_.size() - 2].Last + 1;
}

}  // namespace workbook
