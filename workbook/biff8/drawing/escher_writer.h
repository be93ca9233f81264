// The records a save writes for an escher tree (a sheet's drawing, a drawing group): the escher stream in
// drawing records, each ending with the client-data atom of a shape and followed by that shape's OBJ record
// (with an embedded chart's substream and IMDATA) or TXO record; a drawing record longer than the BIFF8 limit
// goes on in CONTINUE records. Atoms that keep their bytes are written as they are; a property table is
// written from its table and a cell anchor from its fields.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/cells/base_record.h"

namespace workbook {

class IAnchorSheetSizes;
class TEscherContainerRecord;
class TEscherRecord;

// The most data one BIFF8 record carries; longer drawing data goes on in CONTINUE records.
inline constexpr int64_t MaxDrawingRecordData = 8224;

// The records of the tree under root, drawing records of that id (MSODRAWING, MSODRAWINGGROUP,
// HFPicture). Without a prefix, data past the BIFF8 limit goes on in CONTINUE records. With one (the
// 14 bytes before the escher data of an HFPicture record), every record starts with it and the data
// goes on in further records of the id, each flagged in its prefix as continued by the next but the
// last. The picture store's instance is written as its number of pictures. With the sheet's sizes,
// block arrows that came with a DrawingML geometry save adjust values measured against their size.
std::vector<TRecordPtr<TxBaseRecord>> EscherTreeToRecords(const TEscherContainerRecord& root,
                                                          int32_t recordId,
                                                          const std::vector<uint8_t>& prefix = {},
                                                          const IAnchorSheetSizes* sheet = nullptr);

// The data of one atom as saved (a container's data are its children and are not built here).
std::vector<uint8_t> EscherAtomData(const TEscherRecord& record, const IAnchorSheetSizes* sheet = nullptr);

}  // namespace workbook
