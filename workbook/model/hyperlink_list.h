// The hyperlinks of a sheet as links with their cell ranges: read from the BIFF8 HLINK records (with
// their SCREENTIP records) or from the xlsx hyperlinks element. Targets are text only: nothing here
// opens, follows or runs them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "workbook/cells/cell_range.h"
#include "workbook/cells/excel_range.h"
#include "workbook/drawingml/hyperlink.h"
#include "workbook/styles/quad_tree.h"

namespace workbook {

struct TStructuralEdit;

struct TSheetHyperLink {
  TXlsCellRange Range;  // 0-based
  THyperLink Link;      // without the hyperlink base
};

class THLinkList {
 public:
  THLinkList() = default;
  // A copy holds the same links and builds its own index when searched.
  THLinkList(const THLinkList& other) : Loaded(other.Loaded), items_(other.items_) {}
  THLinkList& operator=(const THLinkList& other);

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const TSheetHyperLink& Item(int32_t index) const { return items_.at(static_cast<size_t>(index)); }
  // The link of an entry, to change in place (its range changes through SetLinkRange).
  THyperLink& Link(int32_t index) { return items_.at(static_cast<size_t>(index)).Link; }
  void SetLinkRange(int32_t index, const TXlsCellRange& range);
  void Add(const TXlsCellRange& range, const THyperLink& link);
  void Delete(int32_t index);
  void Clear();
  // After a structural edit of the sheet: each link's cells follow it; a link whose cells all went goes.
  void Arrange(const TStructuralEdit& edit);
  // Every hyperlink whose range lies inside the range (containedOnly) or shares a cell with it, in
  // list order.
  void Visit(const TXlsCellRange& range, bool containedOnly,
             const std::function<void(const TSheetHyperLink&)>& fn) const;
  // The same hyperlinks in the order of the list's spatial index, which a change of the list marks
  // stale and the next search builds anew from the list.
  void Search(const TXlsCellRange& range, bool containedOnly,
              const std::function<void(const TSheetHyperLink&)>& fn) const;
  bool TreeStale() const { return treeStale_; }

  // Whether the records of the file were read into the list (the BIFF8 records are read on first use).
  bool Loaded = false;

 private:
  // A link's cells in the index, by its position in the list.
  struct TEntry : TExcelRange {
    TEntry(const TXlsCellRange& r, int32_t index)
        : TExcelRange(r.Top, r.Left, r.Bottom, r.Right), Index(index) {}
    int32_t Index;
  };
  void Changed() { treeStale_ = true; }

  std::vector<TSheetHyperLink> items_;
  mutable std::vector<TEntry> entries_;
  mutable TQuadTree<TEntry> tree_{false};
  mutable bool treeStale_ = true;
};

// The link and the 0-based range of one HLINK record's data, the tooltip of its SCREENTIP record (nil:
// none). False (with the reason) for a record that cannot be read.
bool ReadBiff8HyperLink(const std::vector<uint8_t>& data, const std::vector<uint8_t>* screenTip,
                        TSheetHyperLink& link, std::u16string& reason);

// The tooltip of a SCREENTIP record's data into the link; a body too short for one is left out with an
// error-trace entry.
void ReadBiff8ScreenTip(const std::vector<uint8_t>& data, THyperLink& link);

// The HLINK record data of a link (its cells cut to what BIFF8 holds), and the SCREENTIP record data of
// its tooltip (empty for none).
std::vector<uint8_t> WriteBiff8HyperLink(const TSheetHyperLink& link);
std::vector<uint8_t> WriteBiff8ScreenTip(const TSheetHyperLink& link);

}  // namespace workbook
