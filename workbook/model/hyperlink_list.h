// The hyperlinks of a sheet as links with their cell ranges: read from the BIFF8 HLINK records (with
// their SCREENTIP records) or from the xlsx hyperlinks element. Targets are text only: nothing here
// opens, follows or runs them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "workbook/cells/cell_range.h"
#include "workbook/drawingml/hyperlink.h"

namespace workbook {

struct TStructuralEdit;

struct TSheetHyperLink {
  TXlsCellRange Range;  // 0-based
  THyperLink Link;      // without the hyperlink base
};

class THLinkList {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const TSheetHyperLink& Item(int32_t index) const { return items_.at(static_cast<size_t>(index)); }
  TSheetHyperLink& Item(int32_t index) { return items_.at(static_cast<size_t>(index)); }
  void Add(const TXlsCellRange& range, const THyperLink& link) { items_.push_back({range, link}); }
  void Delete(int32_t index) { items_.erase(items_.begin() + index); }
  void Clear() { items_.clear(); }
  // After a structural edit of the sheet: each link's cells follow it; a link whose cells all went goes.
  void Arrange(const TStructuralEdit& edit);
  // Every hyperlink whose range lies inside the range (containedOnly) or shares a cell with it, in
  // list order.
  void Visit(const TXlsCellRange& range, bool containedOnly,
             const std::function<void(const TSheetHyperLink&)>& fn) const;

  // Whether the records of the file were read into the list (the BIFF8 records are read on first use).
  bool Loaded = false;

 private:
  std::vector<TSheetHyperLink> items_;
};

// The link and the 0-based range of one HLINK record's data, the tooltip of its SCREENTIP record (nil:
// none). False (with the reason) for a record that cannot be read.
bool ReadBiff8HyperLink(const std::vector<uint8_t>& data, const std::vector<uint8_t>* screenTip,
                        TSheetHyperLink& link, std::u16string& reason);

// The HLINK record data of a link (its cells cut to what BIFF8 holds), and the SCREENTIP record data of
// its tooltip (empty for none).
std::vector<uint8_t> WriteBiff8HyperLink(const TSheetHyperLink& link);
std::vector<uint8_t> WriteBiff8ScreenTip(const TSheetHyperLink& link);

}  // namespace workbook
