// The resumable reader of escher trees carried by BIFF records: it reads as far as the current record
// chain goes and stops, leaving record and position where it stopped, so that the caller can supply the
// next record and continue the same container.
#pragma once

#include <cstdint>
#include <memory>

#include "workbook/biff8/drawing/escher_record.h"

namespace workbook {

class TxBaseRecord;
class TBaseRecordLoader;

// The record object for a header: containers by version 15 (the type picks the class), atoms by type.
std::unique_ptr<TEscherRecord> CreateEscherRecord(const TEscherRecordHeader& header,
                                                  TEscherDwgGroupCache* groupCache, TEscherDwgCache* dwgCache,
                                                  TEscherContainerRecord* parent, bool headerFooterDrawing,
                                                  bool chartSheet);

struct TEscherLoader {
  static void LoadContainer(TExcelFile* workbook, TEscherContainerRecord* container, TxBaseRecord*& record,
                            int64_t& position, bool headerFooterDrawing, bool chartSheet,
                            TBaseRecordLoader* loader, TEscherDwgGroupCache* groupCache,
                            TEscherDwgCache* dwgCache);
  static void LoadAtom(TEscherRecord* atom, TxBaseRecord*& record, int64_t& position,
                       TBaseRecordLoader* loader);

 private:
  static void LoadContainerAt(TExcelFile* workbook, TEscherContainerRecord* container, TxBaseRecord*& record,
                              int64_t& position, bool headerFooterDrawing, bool chartSheet,
                              TBaseRecordLoader* loader, TEscherDwgGroupCache* groupCache,
                              TEscherDwgCache* dwgCache, int32_t depth);
};

}  // namespace workbook
