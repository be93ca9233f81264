#include "workbook/biff8/drawing/escher_writer.h"

#include <algorithm>
#include <map>
#include <optional>
#include <span>

#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/drawing/obj_templates.h"
#include "workbook/biff8/drawing/object_queries.h"
#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/drawingml/escher_shape_values.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

using record_bytes::Put16;
using record_bytes::Put32;

// The adjust values an arrow that came with a DrawingML geometry saves in place of its table's: the
// table holds the DrawingML values, the escher shape is measured against its size on the sheet.
// Empty for other shapes, and without the sheet's sizes or an anchor to measure.
std::map<int32_t, int32_t> SavedAdjustValues(const TEscherOPTRecord& opt, const IAnchorSheetSizes* sheet) {
  std::map<int32_t, int32_t> values;
  if (!opt.ShapeGeometry || !sheet || !IsEscherArrowShape(opt.GetSpShapeType())) return values;
  double width = 0, height = 0;
  try {
    if (!ShapeExtentPixels(opt.GetShapeContainer(), *sheet, width, height)) return values;
  } catch (const EIntOverflow&) {
    return values;  // a shape beyond the sheet keeps its table
  }
  const std::optional<TArrowAdjustValues> arrow = ArrowAdjustValuesForSaving(
      opt.GetSpShapeType(), opt.GetValue(327, 0), opt.GetValue(328, 10800), width, height);
  if (!arrow) return values;
  values[arrow->ShaftId] = arrow->HeadStart;
  values[arrow->HeadId] = arrow->ShaftEdge;
  return values;
}

// The table's entries in ascending id order, then their complex bytes in the same order; the number
// of entries comes back through count.
std::vector<uint8_t> BuildData(const TEscherOPTRecord& opt, const IAnchorSheetSizes* sheet, int32_t& count) {
  std::vector<uint8_t> entries, complex;
  TEscherBStoreRecord* store = opt.DwgGroupCache ? opt.DwgGroupCache->BStore : nullptr;
  const std::map<int32_t, int32_t> adjust = SavedAdjustValues(opt, sheet);
  auto pending = adjust.begin();
  count = 0;
  const auto putNumber = [&entries, &count](int32_t id, int32_t value) {
    Put16(entries, static_cast<uint32_t>(id) & 0x3FFF);
    Put32(entries, static_cast<uint32_t>(value));
    ++count;
  };
  for (const auto& [id, value] : opt.Properties) {
    for (; pending != adjust.end() && pending->first < id; ++pending)
      putNumber(pending->first, pending->second);
    if (pending != adjust.end() && pending->first == id) {
      putNumber(id, pending->second);
      ++pending;
      continue;
    }
    const uint32_t pid = static_cast<uint32_t>(id) & 0x3FFF;
    switch (value.Kind()) {
      case TEscherSubRecordValueType::ComplexData: {
        const std::vector<uint8_t>& bytes = value.AsComplexData();
        Put16(entries, pid | 0x8000 | (value.IsBlipData() ? 0x4000 : 0));
        Put32(entries, static_cast<uint32_t>(bytes.size()));
        complex.insert(complex.end(), bytes.begin(), bytes.end());
        ++count;
        break;
      }
      case TEscherSubRecordValueType::BSE: {
        // The picture's 1-based place in the store; a picture no longer there is no picture.
        const int32_t at = store ? store->ContainedRecords.IndexOf(value.AsBSE()) : -1;
        Put16(entries, pid | 0x4000);
        Put32(entries, at < 0 ? 0u : static_cast<uint32_t>(at + 1));
        ++count;
        break;
      }
      case TEscherSubRecordValueType::EmptyBlip:
        Put16(entries, pid | 0x4000);
        Put32(entries, 0);
        ++count;
        break;
      case TEscherSubRecordValueType::Number:
        putNumber(id, value.AsNumber());
        break;
      case TEscherSubRecordValueType::Empty:
        break;
    }
  }
  for (; pending != adjust.end(); ++pending) putNumber(pending->first, pending->second);
  entries.insert(entries.end(), complex.begin(), complex.end());
  return entries;
}

// Flags, then column, offset, row and offset of each corner, as words; a declared length other than
// the 18 bytes of the fields keeps its length.
std::vector<uint8_t> ImageAnchorData(const TEscherImageAnchorRecord& a) {
  std::vector<uint8_t> d;
  for (int32_t v : {a.Flags, a.Col1, a.Dx1, a.Row1, a.Dy1, a.Col2, a.Dx2, a.Row2, a.Dy2})
    Put16(d, static_cast<uint32_t>(v));
  d.resize(static_cast<size_t>(std::max(a.TotalDataSize, 0)), 0);
  return d;
}

std::vector<uint8_t> HeaderAnchorData(const TEscherHeaderAnchorRecord& a) {
  std::vector<uint8_t> d;
  Put32(d, a.Width);
  Put32(d, a.Height);
  d.resize(static_cast<size_t>(std::max(a.TotalDataSize, 0)), 0);
  return d;
}

class TEscherStreamWriter {
 public:
  TEscherStreamWriter(int32_t recordId, const std::vector<uint8_t>& prefix, const IAnchorSheetSizes* sheet)
      : recordId_(recordId), prefix_(prefix), sheet_(sheet) {}

  void Write(const TEscherRecord& r, int32_t depth) {
    if (depth > MaxEscherDepth) RaiseXlsAdapterError(TXlsAdapterError::ErrorLoadingEscherRecord);
    if (r.IsContainer()) {
      const auto& c = static_cast<const TEscherContainerRecord&>(r);
      // The picture store's instance is its number of pictures.
      const int32_t pre = dynamic_cast<const TEscherBStoreRecord*>(&r)
                              ? (c.ContainedRecords.GetCount() << 4) | 0x0F
                              : r.Pre | 0x0F;
      PutHeader(pre, r.Id, static_cast<uint32_t>(Size(r, depth) - 8));
      for (int32_t i = 0; i < c.ContainedRecords.GetCount(); ++i)
        if (const TEscherRecord* child = c.ContainedRecords.GetItem(i)) Write(*child, depth + 1);
      return;
    }
    int32_t pre = r.Pre;
    std::vector<uint8_t> data;
    if (const auto* opt = dynamic_cast<const TEscherOPTRecord*>(&r)) {
      int32_t count = 0;
      data = BuildData(*opt, sheet_, count);
      pre = (count << 4) | (pre & 0x0F);
    } else {
      data = EscherAtomData(r);
    }
    PutHeader(pre, r.Id, static_cast<uint32_t>(data.size()));
    stream_.insert(stream_.end(), data.begin(), data.end());
    if (const auto* cd = dynamic_cast<const TEscherClientDataRecord*>(&r); cd && cd->ClientData)
      WriteClientData(*cd->ClientData);
  }

  std::vector<TRecordPtr<TxBaseRecord>> Finish() {
    Flush();
    return std::move(records_);
  }

 private:
  int64_t Size(const TEscherRecord& r, int32_t depth) const {
    if (depth > MaxEscherDepth) RaiseXlsAdapterError(TXlsAdapterError::ErrorLoadingEscherRecord);
    if (!r.IsContainer()) return 8 + static_cast<int64_t>(EscherAtomData(r, sheet_).size());
    const auto& c = static_cast<const TEscherContainerRecord&>(r);
    int64_t size = 8;
    for (int32_t i = 0; i < c.ContainedRecords.GetCount(); ++i)
      if (const TEscherRecord* child = c.ContainedRecords.GetItem(i)) size += Size(*child, depth + 1);
    if (size > 0x7FFFFFFF) RaiseXlsAdapterError(TXlsAdapterError::ErrorLoadingEscherRecord);
    return size;
  }

  void PutHeader(int32_t pre, int32_t id, uint32_t size) {
    Put16(stream_, static_cast<uint32_t>(pre));
    Put16(stream_, static_cast<uint32_t>(id));
    Put32(stream_, size);
  }

  // The client records follow the drawing record that ends with their atom.
  void WriteClientData(const TBaseClientData& data) {
    Flush();
    if (const auto* obj = dynamic_cast<const TMsObj*>(&data)) {
      if (obj->IsSavedAsPlaceholder()) {
        // A copied control or embedded object goes out as a plain shape of the same id.
        std::unique_ptr<TMsObj> shape = NewObjFromTemplate(TObjTemplate::Shape, nullptr, false);
        shape->Obj().SetObjId(obj->GetId());
        records_.push_back(MakeRecord<TxBaseRecord>(TObjRecord::RecordId, shape->Obj().ToBiff8()));
        return;
      }
      // An OBJ longer than a record goes on in CONTINUE records, cut where a reader takes them as
      // the OBJ's (the escher stream goes on in the next drawing record).
      const std::vector<uint8_t> bytes = obj->Obj().ToBiff8();
      records_.push_back(Split(TObjRecord::RecordId, bytes, [&bytes](size_t at, size_t end) {
        const std::span<const uint8_t> all(bytes);
        for (size_t cut = end; cut > at; --cut)
          if (TObjRecord::GoesOnIn(all.first(cut), all.subspan(cut))) return cut;
        return end;
      }));
      for (const TRecordPtr<TxBaseRecord>& r : obj->ChartRecords())
        if (r) records_.emplace_back(TRecordListFeed::CopyRecord(*r));
      if (obj->ImData()) records_.emplace_back(TRecordListFeed::CopyRecord(*obj->ImData()));
      return;
    }
    if (const auto* txo = dynamic_cast<const TTXO*>(&data)) {
      const std::vector<std::vector<uint8_t>> parts = txo->ToBiff8Records();
      if (parts.empty()) return;
      TChainBuilder rest;
      for (size_t i = 1; i < parts.size(); ++i) rest.Append(MakeRecord<TContinueRecord>(parts[i]));
      records_.push_back(MakeRecord<TxBaseRecord>(TTXO::RecordId, parts[0], rest.Take()));
    }
  }

  // The data in one record of the id and as many CONTINUE records as the rest needs. Each record
  // ends at the limit, or where cutAt (start, the limit's end) says, between the start and the limit.
  template <class Cut>
  static TRecordPtr<TxBaseRecord> Split(int32_t id, const std::vector<uint8_t>& data, Cut cutAt) {
    const size_t limit = static_cast<size_t>(MaxDrawingRecordData);
    const auto bytesOf = [&data](size_t from, size_t to) {
      return std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(from),
                                  data.begin() + static_cast<std::ptrdiff_t>(to));
    };
    const auto endOf = [&](size_t at) {
      return at + limit >= data.size() ? data.size() : cutAt(at, at + limit);
    };
    size_t at = endOf(0);
    TRecordPtr<TxBaseRecord> head = MakeRecord<TxBaseRecord>(id, bytesOf(0, at));
    TChainBuilder rest;
    while (at < data.size()) {
      const size_t end = endOf(at);
      rest.Append(MakeRecord<TContinueRecord>(bytesOf(at, end)));
      at = end;
    }
    head->AddContinue(rest.Take());
    return head;
  }

  // With a prefix, each record of the id starts with it and the data goes on in further records of
  // the id; every record but the last says in its flags that the next one continues it.
  void SplitWithPrefix(const std::vector<uint8_t>& data) {
    const size_t room = static_cast<size_t>(MaxDrawingRecordData) - prefix_.size();
    for (size_t at = 0; at < data.size(); at += room) {
      const size_t end = std::min(data.size(), at + room);
      std::vector<uint8_t> bytes = prefix_;
      if (end < data.size() && bytes.size() > kPrefixFlags) bytes[kPrefixFlags] |= kPrefixContinued;
      bytes.insert(bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(end));
      records_.push_back(MakeRecord<TxBaseRecord>(recordId_, std::move(bytes)));
    }
  }

  void Flush() {
    if (stream_.empty()) return;
    if (prefix_.empty())
      records_.push_back(Split(recordId_, stream_, [](size_t, size_t end) { return end; }));
    else
      SplitWithPrefix(stream_);
    stream_.clear();
  }

  // The flags byte of an HFPicture prefix and its bit "the next record continues this drawing".
  static constexpr size_t kPrefixFlags = 12;
  static constexpr uint8_t kPrefixContinued = 0x04;

  int32_t recordId_;
  std::vector<uint8_t> prefix_;
  const IAnchorSheetSizes* sheet_;
  std::vector<uint8_t> stream_;
  std::vector<TRecordPtr<TxBaseRecord>> records_;
};

}  // namespace

std::vector<uint8_t> EscherAtomData(const TEscherRecord& record, const IAnchorSheetSizes* sheet) {
  if (const auto* opt = dynamic_cast<const TEscherOPTRecord*>(&record)) {
    int32_t count = 0;
    return BuildData(*opt, sheet, count);
  }
  if (const auto* a = dynamic_cast<const TEscherImageAnchorRecord*>(&record)) return ImageAnchorData(*a);
  if (const auto* a = dynamic_cast<const TEscherHeaderAnchorRecord*>(&record)) return HeaderAnchorData(*a);
  if (const auto* d = dynamic_cast<const TEscherDataRecord*>(&record)) return d->Data;
  return std::vector<uint8_t>(static_cast<size_t>(std::max(record.TotalDataSize, 0)), 0);
}

std::vector<TRecordPtr<TxBaseRecord>> EscherTreeToRecords(const TEscherContainerRecord& root,
                                                          int32_t recordId,
                                                          const std::vector<uint8_t>& prefix,
                                                          const IAnchorSheetSizes* sheet) {
  if (prefix.size() >= static_cast<size_t>(MaxDrawingRecordData))
    RaiseXlsAdapterError(TXlsAdapterError::InternalError);
  TEscherStreamWriter writer(recordId, prefix, sheet);
  writer.Write(root, 0);
  return writer.Finish();
}

}  // namespace workbook
