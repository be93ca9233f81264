// The COLINFO record: one range of columns with its width, format and options, as read from a
// BIFF8 sheet. The format is answered in the engine's own XF numbering when the record knows the
// workbook's XF map.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

class TBiff8XFMap;

class TColInfoRecord final : public TxBaseRecord {
 public:
  static constexpr int32_t ColInfoId = Biff8Id::ColInfo;
  // The size of the record's data as written. Read records may be shorter or longer: their actual
  // size is Data.size().
  static constexpr int32_t DataSize = 12;

  // xfMap may be null: XF then answers the stored index. The map must outlive the record.
  TColInfoRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain, const TBiff8XFMap* xfMap)
      : TxBaseRecord(id, std::move(data), std::move(chain)), xfMap_(xfMap) {}
  TColInfoRecord(int32_t id, std::vector<uint8_t> data, const TBiff8XFMap* xfMap = nullptr)
      : TxBaseRecord(id, std::move(data)), xfMap_(xfMap) {}

  // Words of the data; an offset past the data raises ERangeError.
  int32_t FirstColumn() const { return GetWord(0); }
  int32_t LastColumn() const { return GetWord(2); }
  int32_t Width() const { return GetWord(4); }
  // The column format: the stored index, through the XF map's cell XFs when there is a map.
  int32_t XF() const;
  int32_t Options() const { return GetWord(8); }
  const TBiff8XFMap* XFMap() const { return xfMap_; }

  TRecordPtr<TBaseRecord> NewInstanceCopy() const override {
    return MakeRecord<TColInfoRecord>(id_, Data, xfMap_);
  }

 private:
  const TBiff8XFMap* xfMap_;
};

}  // namespace workbook
