/*
 * Holds the column settings of a sheet as three separate lists of column ranges: width, format and
 * options in one, autofit data in another, keep-together levels in the third. Loaded records and
 * setters fill the lists, and getters look up the item at a column and fall back to a default when
 * there is none. The default width is therefore part of many answers: it stands in for missing
 * items, and setters that create an item store it as the width unless they are given one. Column
 * numbers are 0-based here except in the column blocks handed out.
 */
#include "workbook/model/column_info.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/rtl/byte_reader.h"
#include "workbook/cells/excel_metrics.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/col_info_record.h"

namespace workbook {

// ---- Items

bool TColInfo::SameValueAs(const TRleItem* other) const {
  // The cast gives null for a null or differently typed item, which then counts as different. The
  // column range is not compared, so two ranges with the same settings are equal.
  const auto* o = dynamic_cast<const TColInfo*>(other);
  return o && Width == o->Width && XF == o->XF && Options == o->Options;
}

void TColInfo::FollowDefaultWidth(int32_t /*oldWidth*/, int32_t newWidth, bool follow) {
  // A width set by the user stays. Other items take the new width when following, or else keep
  // their present width and are marked UserWidth, which shields them from later changes too.
  if ((Options & UserWidth) != 0) return;
  if (follow)
    Width = newWidth;
  else
    Options |= UserWidth;
}

bool TColAutofitInfo::SameValueAs(const TRleItem* other) const {
  const auto* o = dynamic_cast<const TColAutofitInfo*>(other);
  return o && Flag == o->Flag && AlternativeFlag == o->AlternativeFlag && Factor == o->Factor &&
         Value1 == o->Value1 && Value2 == o->Value2 && Value3 == o->Value3;
}

bool TKeepTogetherInfo::SameValueAs(const TRleItem* other) const {
  const auto* o = dynamic_cast<const TKeepTogetherInfo*>(other);
  return o && Level == o->Level;
}

// ---- The column list

void TColInfoList::Clear() {
  // A negative value means not set; GetDefaultColWidth then counts 8 characters.
  DefColWidthChars = -1;
  StandardWidth = -1;
  ColInfos.Clear();
  AutofitInfos.Clear();
  KeepTogetherInfos.Clear();
}

void TColInfoList::CopyFrom(const TColInfoList& other) {
  if (&other == this) RaiseXlsAdapterError(TXlsAdapterError::InternalError);
  DefColWidthChars = other.DefColWidthChars;
  StandardWidth = other.StandardWidth;
  ColInfos.CopyFrom(other.ColInfos);
  AutofitInfos.CopyFrom(other.AutofitInfos);
  KeepTogetherInfos.CopyFrom(other.KeepTogetherInfos);
}

int32_t TColInfoList::GetDefaultColWidth() const {
  // The order matters: a dialog sheet ignores both stored widths, and a standard width wins over
  // the character count.
  if (DialogSheetWidths) return 256;
  if (HasStandardWidth()) return StandardWidth;
  return ExcelMetrics::DefColWidthToWidth(DefColWidthChars < 0 ? 8 : DefColWidthChars);
}

void TColInfoList::ApplyStandardWidthChange(int32_t oldWidth, int32_t newWidth, bool oldWasSet) {
  for (int32_t i = 0; i < ColInfos.GetCount(); ++i)
    static_cast<TColInfo*>(ColInfos.GetItem(i))->FollowDefaultWidth(oldWidth, newWidth, oldWasSet);
  // Items that took the same new width may now touch with equal values.
  ColInfos.MergeEqualNeighbours();
}

void TColInfoList::SetDefaultColWidth(int32_t width) {
  if (UsesStandardWidth) {
    // Read before StandardWidth is assigned, because it decides whether items follow the new
    // width. The first standard width pins existing items at their widths; a later one moves those
    // without UserWidth.
    const bool had = HasStandardWidth();
    DefColWidthChars = 8;
    ApplyStandardWidthChange(StandardWidth, width, had);
    StandardWidth = width;
  } else {
    // A standard width left in place would hide the character count from GetDefaultColWidth.
    StandardWidth = -1;
    DefColWidthChars = ExcelMetrics::WidthToDefColWidth(width);
  }
}

// The record's 16-bit value; a shorter record is ErrorReadingRecords.
static int32_t FirstWord(const std::vector<uint8_t>& d) {
  const auto v = rtl::TryReadLE<uint16_t>(d, 0);
  if (!v) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  return *v;
}

bool TColInfoList::LoadRecord(int32_t id, const std::vector<uint8_t>& data) {
  switch (id) {
    case ColInfoId:
      AddRecord(TColInfoRecord(id, data));
      return true;
    case DefColWidthId:
      DefColWidthChars = FirstWord(data);
      return true;
    case StandardWidthId:
      StandardWidth = FirstWord(data);
      return true;
    default:
      // False tells the caller that the record is not a column record and nothing was stored.
      return false;
  }
}

void TColInfoList::AddRecord(const TColInfoRecord& record) {
  // The reserved word after the options is not needed.
  constexpr size_t OptionsEnd = 10;
  // Ten bytes cover the five words read below, so a short record gives the record-reading error
  // and not the ERangeError of a word past the data.
  if (record.Data.size() < OptionsEnd) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  const int32_t first = record.FirstColumn();
  int32_t last = record.LastColumn();
  // A last column of 255 or more stretches to EndPosition, while 254 stays as it is. The range
  // test comes after this, so it judges the stretched range.
  if (last > 254) last = EndPosition;
  if (first < 0 || first > last || last > EndPosition) return;
  // The last argument depends on whether a standard width is known at this moment, so the order in
  // which records are loaded matters.
  ColInfos.AddItem(std::make_unique<TColInfo>(first, last, record.Width(), record.XF(), record.Options(),
                                              StandardWidth < 0));
}

std::vector<TColumnBlock> TColInfoList::GetColumnBlocks(int32_t first, int32_t last) const {
  last = std::min(last, EndPosition - 1);
  std::vector<TColumnBlock> blocks;
  for (int32_t i = 0; i < Count(); ++i) {
    const TColInfo& c = Item(i);
    if (c.Last < first || c.First > last) continue;
    // Blocks are 1-based and are not cut to the requested columns: an item over 2 to 5, asked for
    // with 3 to 4, gives 3 to 6.
    blocks.push_back(TColumnBlock{c.First + 1, std::min(c.Last + 1, EndPosition), c.Width, c.Options, c.XF});
  }
  return blocks;
}

bool TColInfoList::GetColXF(int32_t col, int32_t& xf) const {
  const TColInfo* c = FindColInfo(col);
  // Without an item xf is left untouched, which lets a caller tell a missing format from format 0;
  // GetColFormat answers 0 for both.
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
  if (hiddenIsZero && c->IsHidden()) return 0;
  // A hidden item of width 0 has no usable width of its own and answers the default, but a visible
  // item of width 0 really answers 0.
  if (!c->HasUnsetDefaultWidth() && (c->Width != 0 || !c->IsHidden())) return c->Width;
  return GetDefaultColWidth();
}

// The setters share this with two callbacks: change edits an existing item, and create builds one
// for the range f to l or returns null when the setting needs no item.
template <class Change, class Create>
void TColInfoList::RangeAction(TRleList& list, int32_t first, int32_t last, Change change, Create create) {
  list.UpdateRange(first, last, change, create);
}

void TColInfoList::SetColWidth(int32_t first, int32_t last, int32_t width) {
  const int32_t d = GetDefaultColWidth();
  RangeAction(
      ColInfos, first, last,
      [&](TRleItem& item) {
        auto& c = static_cast<TColInfo&>(item);
        c.Width = width;
        c.Options |= TColInfo::UserWidth;
      },
      [&](int32_t f, int32_t l) -> std::unique_ptr<TRleItem> {
        // A column without an item already answers the default width.
        if (width == d) return nullptr;
        return std::make_unique<TColInfo>(f, l, width, 0, TColInfo::UserWidth);
      });
}

void TColInfoList::SetColHidden(int32_t first, int32_t last, bool hide) {
  const int32_t d = GetDefaultColWidth();
  RangeAction(
      ColInfos, first, last,
      [&](TRleItem& item) {
        auto& c = static_cast<TColInfo&>(item);
        if (hide) {
          c.Options |= TColInfo::Hidden;
          // Marks the width as the user's, so that FollowDefaultWidth leaves the hidden column
          // alone.
          if (c.Width == d) c.Options |= TColInfo::UserWidth;
        } else {
          c.Options &= ~TColInfo::Hidden;
          // With width 0 the column would stay invisible after unhiding. It gets the default width
          // and loses UserWidth, so it can follow a later standard width.
          if (c.Width == 0) {
            c.Width = d;
            c.Options &= ~TColInfo::UserWidth;
          }
        }
      },
      [&](int32_t f, int32_t l) -> std::unique_ptr<TRleItem> {
        if (!hide) return nullptr;
        // The default width is stored with the hidden flag, so unhiding has a width to return to.
        return std::make_unique<TColInfo>(f, l, d, 0, TColInfo::Hidden | TColInfo::UserWidth);
      });
}

void TColInfoList::SetColOptions(int32_t col, int32_t options) {
  const int32_t d = GetDefaultColWidth();
  // The whole option word is replaced, including the hidden and UserWidth bits and not just those
  // the caller meant to change.
  RangeAction(
      ColInfos, col, col, [&](TRleItem& item) { static_cast<TColInfo&>(item).Options = options; },
      [&](int32_t f, int32_t l) -> std::unique_ptr<TRleItem> {
        if (options == 0) return nullptr;
        return std::make_unique<TColInfo>(f, l, d, 0, options);
      });
}

void TColInfoList::SetColFormat(int32_t first, int32_t last, int32_t xf) {
  const int32_t d = GetDefaultColWidth();
  // A negative xf resets existing items to format 0 and creates none.
  RangeAction(
      ColInfos, first, last, [&](TRleItem& item) { static_cast<TColInfo&>(item).XF = std::max(xf, 0); },
      [&](int32_t f, int32_t l) -> std::unique_ptr<TRleItem> {
        if (xf < 0) return nullptr;
        // Options 0 leave the width unmarked, so it is not taken for a user's width.
        return std::make_unique<TColInfo>(f, l, d, xf, 0);
      });
}

void TColInfoList::SetColOutlineLevel(int32_t first, int32_t last, int32_t level) {
  const int32_t d = GetDefaultColWidth();
  RangeAction(
      ColInfos, first, last, [&](TRleItem& item) { static_cast<TColInfo&>(item).SetOutlineLevel(level); },
      [&](int32_t f, int32_t l) -> std::unique_ptr<TRleItem> {
        if (level <= 0) return nullptr;
        auto c = std::make_unique<TColInfo>(f, l, d, 0, 0);
        c->SetOutlineLevel(level);
        return c;
      });
}

int32_t TColInfoList::GetMaxOutlineLevel() const {
  int32_t level = 0;
  for (int32_t i = 0; i < Count(); ++i) level = std::max(level, Item(i).GetOutlineLevel());
  return level;
}

void TColInfoList::KeepColsTogether(int32_t first, int32_t last, int32_t level, bool replace) {
  if (replace) {
    // The level goes in without regard to the old one, so it can also lower it. Without replace
    // the higher level wins: 1 over an existing 2 stays 2.
    KeepTogetherInfos.AddItem(std::make_unique<TKeepTogetherInfo>(first, last, level));
    return;
  }
  RangeAction(
      KeepTogetherInfos, first, last,
      [&](TRleItem& item) {
        auto& k = static_cast<TKeepTogetherInfo&>(item);
        k.Level = std::max(k.Level, level);
      },
      [&](int32_t f, int32_t l) -> std::unique_ptr<TRleItem> {
        if (level <= 0) return nullptr;
        return std::make_unique<TKeepTogetherInfo>(f, l, level);
      });
}

int32_t TColInfoList::GetKeepColsTogether(int32_t col) const {
  const auto* k = static_cast<const TKeepTogetherInfo*>(KeepTogetherInfos.GetItemAt(col));
  return k ? k->Level : 0;
}

bool TColInfoList::HasKeepColsTogether() const {
  // Items of level 0 can exist, since the replace path stores any level, so a count of items would
  // not do.
  for (int32_t i = 0; i < KeepTogetherInfos.GetCount(); ++i)
    if (static_cast<const TKeepTogetherInfo*>(KeepTogetherInfos.GetItem(i))->Level != 0) return true;
  return false;
}

void TColInfoList::SetColAutofitInfo(int32_t col, bool flag, double factor, int32_t value1, int32_t value2,
                                     int32_t value3, bool alternative) {
  AutofitInfos.AddItem(
      std::make_unique<TColAutofitInfo>(col, flag, factor, value1, value2, value3, alternative));
}

bool TColInfoList::GetColAutofitFlag(int32_t col) const {
  const TColAutofitInfo* a = Autofit(col);
  return a && a->Flag;
}

bool TColInfoList::HasColAutofit(int32_t col) const {
  const TColAutofitInfo* a = Autofit(col);
  return a && (a->Flag || a->AlternativeFlag);
}

bool TColInfoList::GetColAutofitAllowed(int32_t col) const {
  const TColAutofitInfo* a = Autofit(col);
  // A column without an entry is allowed; one with an entry needs Flag, and AlternativeFlag alone
  // does not count.
  return !a || a->Flag;
}

TColAutofitParams TColInfoList::GetColAutofitParams(int32_t col) const {
  const TColAutofitInfo* a = Autofit(col);
  if (!a) return {};
  return TColAutofitParams{a->Factor, a->Value1, a->Value2, a->Value3};
}

int32_t TColInfoList::ColCount() const {
  if (Count() == 0) return 0;
  const TColInfo& last = Item(Count() - 1);
  if (last.Last < EndPosition) return last.Last + 1;
  // An item that reaches EndPosition is a tail and not counted, so the item before it decides: 0
  // to 3 followed by 4 to EndPosition gives 4, and a tail alone gives 0.
  if (Count() == 1) return 0;
  return Item(Count() - 2).Last + 1;
}

int32_t TColInfoList::TrailingXF() const {
  if (Count() == 0) return 0;
  const TColInfo& last = Item(Count() - 1);
  // The format counts as trailing only if the last item covers the last column; otherwise the tail
  // has format 0.
  return last.Last >= WbConsts::MaxColumnIndex ? last.XF : 0;
}

int32_t TColInfoList::LastFormattedColumn() const {
  const int32_t trailing = TrailingXF();
  int32_t noted = -1;
  bool inRun = true;  // still in the run of touching ranges that ends the list
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TColInfo& item = Item(i);
    if (item.XF != trailing) return item.Last;
    // A gap ends the run for good, so noted stays at the column just before the final touching
    // ranges.
    inRun = inRun && (i == Count() - 1 || Item(i + 1).First == item.Last + 1);
    if (inRun) noted = item.First - 1;
  }
  // Reached when the items all share the trailing format. A lone item from 5 to the end with XF 7
  // gives 4, as column 4 has no item and so format 0. With trailing format 0 a gap would look the
  // same as the tail, hence -1.
  return noted >= 0 && trailing != 0 ? noted : -1;
}

int32_t TColInfoList::FirstFormattedColumn() const {
  const int32_t trailing = TrailingXF();
  int32_t noted = -1;
  bool inRun = true;  // still in the run of touching ranges that starts the list
  for (int32_t i = 0; i < Count(); ++i) {
    const TColInfo& item = Item(i);
    if (item.XF != trailing) return item.First;
    // The mirror of the backward scan: with XF 7 on 0 to 2 and on 5 to the end, the gap stops the
    // run and noted stays 3, the first column without an item.
    inRun = inRun && (i == 0 || Item(i - 1).Last + 1 == item.First);
    if (inRun) noted = item.Last + 1;
  }
  return noted >= 0 && trailing != 0 ? noted : -1;
}

}  // namespace workbook
