// Fuzz target: hostile bytes as a drawing group followed by a sheet drawing. The first byte picks the
// size of the BIFF records the bytes are cut into (so trees straddle records) and two flags, the next
// two where the group ends; the group is read, then
// the rest as a sheet drawing against the group's picture store (every option table is parsed), then
// every picture is written out and every shape's picture asked for.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "tests/workbook/biff8/drawing/escher_bytes.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_loader.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/foundations/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace workbook;
  if (size < 4) return 0;
  const size_t piece = 8 + (data[0] % 64) * 16;
  const size_t split = 3 + (data[1] | (data[2] << 8)) % (size - 3);
  const std::vector<uint8_t> groupBytes(data + 3, data + split);
  const std::vector<uint8_t> sheetBytes(data + split, data + size);
  TDrawingGroup group(TDrawingGroup::SheetGroupRecordId, 0);
  try {
    escher_test::QueueLoader loader;
    for (size_t at = piece; at < groupBytes.size(); at += piece)
      loader.Push(0xEB, std::vector<uint8_t>(groupBytes.begin() + static_cast<std::ptrdiff_t>(at),
                                             groupBytes.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                      at + piece, groupBytes.size()))));
    auto first = escher_test::Biff(
        0xEB, std::vector<uint8_t>(
                  groupBytes.begin(),
                  groupBytes.begin() + static_cast<std::ptrdiff_t>(std::min(piece, groupBytes.size()))));
    group.LoadFromStream(nullptr, &loader, first.get(), false);
  } catch (const std::exception&) {
  }
  auto cache = TEscherDwgCache::CreateWithCaches();
  std::unique_ptr<TEscherContainerRecord> root;
  try {
    if (sheetBytes.size() >= 8) {
      root = std::make_unique<TEscherContainerRecord>(TEscherRecordHeader::FromBytes(sheetBytes.data()),
                                                      group.GroupCache(), cache.get(), nullptr);
      // The sheet drawing comes in records of the same size, each read by a call of its own.
      for (size_t at = 8; at < sheetBytes.size() && !root->Loaded(); at += piece) {
        auto record = escher_test::Biff(
            0xEC, std::vector<uint8_t>(sheetBytes.begin() + static_cast<std::ptrdiff_t>(at),
                                       sheetBytes.begin() + static_cast<std::ptrdiff_t>(
                                                                std::min(at + piece, sheetBytes.size()))));
        TxBaseRecord* r = record.get();
        int64_t position = 0;
        TEscherLoader::LoadContainer(nullptr, root.get(), r, position, (data[0] & 0x80) != 0,
                                     (data[0] & 0x40) != 0, nullptr, group.GroupCache(), cache.get());
      }
    }
  } catch (const std::exception&) {
  }
  for (int32_t i = 0; i < group.PictureCount(); ++i) {
    if (TEscherBSERecord* bse = group.Picture(i)) {
      TMemoryStream out;
      TXlsImgType type;
      bse->SaveGraphicToStream(&out, type);
    }
  }
  if (cache->BlipCache)
    for (TEscherOPTRecord* opt : cache->BlipCache->Items) {
      TMemoryStream out;
      TXlsImgType type = TXlsImgType::Unknown;
      opt->GetImageData(out, type, TEscherOPTRecord::PropPib);
      (void)opt->GetBlipImageType(TEscherOPTRecord::PropFillBlip);
      (void)opt->GetString(896);
      (void)opt->GetFixed(386, 1.0);
    }
  cache->Destroying = true;
  root.reset();
  return 0;
}
