/*
 * Builds WINDOW1 records that hold at least 18 bytes, which the fixed-offset accessors of the
 * class rely on.
 */
#include "workbook/model/window1_record.h"

namespace workbook {

static const uint8_t DefaultWindow1[TWindow1Record::DataSize] = {0x68, 0x01, 0x1E, 0x00, 0x5C, 0x3A,
                                                                 0x38, 0x22, 0x38, 0x00, 0x00, 0x00,
                                                                 0x00, 0x00, 0x01, 0x00, 0x58, 0x02};

// Only the missing tail comes from the default: 10 given bytes stay and bytes 10 to 17 are added;
// longer data is kept whole.
static std::vector<uint8_t> Padded(std::vector<uint8_t> data) {
  for (size_t k = data.size(); k < TWindow1Record::DataSize; ++k) data.push_back(DefaultWindow1[k]);
  return data;
}

TWindow1Record::TWindow1Record(std::vector<uint8_t> data)
    : TxBaseRecord(Window1Id, Padded(std::move(data))) {}

TRecordPtr<TWindow1Record> TWindow1Record::CreateDefault() {
  return MakeRecord<TWindow1Record>(std::vector<uint8_t>(DefaultWindow1, DefaultWindow1 + DataSize));
}

}  // namespace workbook
