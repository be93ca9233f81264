// Fuzz target: hostile bytes as the records a sheet keeps of its drawing, read into the sheet's
// drawing with the OBJ and TXO records between the drawing records. The bytes are cut into records:
// one byte picks the kind (drawing, OBJ, TXO, IMDATA, CONTINUE of the record before, BOF, EOF, other),
// two give the length. The group holds one picture. Then every client data is looked up by object id
// and every picture written out.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "tests/workbook/biff8/drawing/escher_bytes.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/foundations/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace workbook;
  static const int32_t kIds[] = {0x00EC, 0x005D, 0x01B6, 0x007F, 0x003C, 0x0809, 0x000A, 0x0006};
  TDrawingGroup group(TDrawingGroup::SheetGroupRecordId, 0);
  auto dwg = TEscherDwgCache::CreateWithCaches();
  group.EnsureGroupRecords();
  group.GetBStore()->ContainedRecords.Add(EscherGraphToBSE::Convert(
      {0x89, 'P', 'N', 'G', 1, 2, 3}, TXlsImgType::Png, group.GroupCache(), dwg.get()));
  TDrawing drawing(TDrawing::MsoDrawingId, 0);
  size_t at = 0;
  while (at + 3 <= size) {
    const int32_t id = kIds[data[at] % 8];
    const size_t length = std::min<size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
    std::vector<uint8_t> bytes(data + at + 3, data + at + 3 + length);
    at += 3 + length;
    if (id == 0x003C && !drawing.Records.empty()) {
      TxBaseRecord* last = drawing.Records.back().get();
      TxBaseRecord* tail = last->LastContinue() ? static_cast<TxBaseRecord*>(last->LastContinue()) : last;
      tail->AddContinue(MakeRecord<TContinueRecord>(std::move(bytes)));
      continue;
    }
    drawing.Records.push_back(escher_test::Biff(id, bytes));
  }
  drawing.LoadFromStream(group, false);
  if (drawing.Tree()) {
    for (int32_t id = 0; id < 4; ++id) drawing.FindClientDataByObjId(id);
    for (int32_t i = 0; i < drawing.Tree()->GetImageCount(); ++i) {
      TMemoryStream s;
      TXlsImgType type;
      drawing.Tree()->GetImage(i, s, type);
      drawing.Tree()->GetImageAnchor(i);
    }
  }
  dwg->Destroying = true;
  return 0;
}
