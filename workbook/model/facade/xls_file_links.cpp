// Hyperlinks of the active sheet through the file object.
#include "platform/rtl/unicode.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"

namespace workbook {

// Reads and edits the hyperlinks of the active sheet through one list, which the first call on a
// sheet builds from its parsed hyperlink records and later calls reuse. The link operations get
// the list here, so an index counts its entries, and a record without parsed data has no index.
// Callers use 1-based indexes and cells, the list 0-based ones, and the shift is made here. The
// hyperlink base is filled in when a link is read and left out when one is added or replaced.
THLinkList& TXlsFile::HLinks() const {
  TSheet& sheet = Active();
  THLinkList& list = sheet.HLinks;
  if (!list.Loaded) {
    list.Loaded = true;
    for (const TSheet::THyperlinkRecords& records : sheet.Hyperlinks)
      if (records.Parsed) list.Add(records.Parsed->Range, records.Parsed->Link);
  }
  return list;
}

// Looks at the two corner cells and not at those between them. B2:C3 with C3 inside a merged C3:D4
// becomes B2:D4.
TXlsCellRange TXlsFile::WidenRangeToMerged(const TXlsCellRange& r) const {
  // The merged ranges at the first cell and, for more than one cell, at the last one (0-based).
  TXlsCellRange out = CellMergedBounds(r.Top + 1, r.Left + 1).Dec();
  if (!r.IsOneCell()) {
    const TXlsCellRange last = CellMergedBounds(r.Bottom + 1, r.Right + 1).Dec();
    out = TXlsCellRange::Create(std::min(out.Top, last.Top), std::min(out.Left, last.Left),
                                std::max(out.Bottom, last.Bottom), std::max(out.Right, last.Right));
  }
  return out;
}

int32_t TXlsFile::GetHyperLinkCount() const { return HLinks().Count(); }

THyperLink TXlsFile::GetHyperLink(int32_t index) const {
  const THLinkList& list = HLinks();
  CheckIndexRange(index, 1, list.Count(), u"HyperLinkIndex");
  THyperLink link = list.Item(index - 1).Link;
  link.HyperlinkBase = GetHyperLinkBase();
  return link;
}

void TXlsFile::SetHyperLink(int32_t index, const THyperLink& link) {
  THLinkList& list = HLinks();
  CheckIndexRange(index, 1, list.Count(), u"HyperLinkIndex");
  THyperLink& stored = list.Link(index - 1);
  // The old link is emptied first, so a field that is not copied below does not survive; an empty
  // link leaves just its hint.
  stored = THyperLink::CreateEmpty();
  if (link.IsEmpty()) {
    stored.Hint = link.Hint;
    return;
  }
  stored.LinkType = link.LinkType;
  stored.Text = link.Text;
  stored.Description = link.Description;
  stored.TargetFrame = link.TargetFrame;
  stored.Location = link.Location;
  stored.Hint = link.Hint;
}

TXlsCellRange TXlsFile::GetHyperLinkCellRange(int32_t index) const {
  const THLinkList& list = HLinks();
  CheckIndexRange(index, 1, list.Count(), u"HyperLinkIndex");
  return list.Item(index - 1).Range.Inc();
}

void TXlsFile::SetHyperLinkCellRange(int32_t index, const TXlsCellRange& range) {
  THLinkList& list = HLinks();
  CheckIndexRange(index, 1, list.Count(), u"HyperLinkIndex");
  list.SetLinkRange(index - 1, WidenRangeToMerged(range.Dec()));
}

void TXlsFile::AddHyperLink(const TXlsCellRange& range, const THyperLink& link) {
  THLinkList& list = HLinks();
  THyperLink stored = link;
  // GetHyperLink and LoopHyperLinks put the current base on the copies they hand out, so the list
  // does not keep one.
  stored.HyperlinkBase.clear();
  list.Add(WidenRangeToMerged(range.Dec()), stored);
}

void TXlsFile::DeleteHyperLink(int32_t index) {
  THLinkList& list = HLinks();
  CheckIndexRange(index, 1, list.Count(), u"HyperLinkIndex");
  list.Delete(index - 1);
}

void TXlsFile::LoopHyperLinks(
    const TXlsCellRange& range, bool containedOnly,
    const std::function<void(const THyperLink&, const TXlsCellRange&)>& action) const {
  const THLinkList& list = HLinks();
  const std::u16string base = GetHyperLinkBase();
  list.Search(range.Dec(), containedOnly, [&](const TSheetHyperLink& h) {
    THyperLink link = h.Link;
    link.HyperlinkBase = base;
    action(link, h.Range.Inc());
  });
}

}  // namespace workbook
