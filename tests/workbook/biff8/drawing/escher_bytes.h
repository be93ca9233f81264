// Builders for escher test data: record headers and bodies, BIFF records with CONTINUE chains, and a
// record loader that hands out queued records as the stream loader would.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <vector>

#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/cells/base_record.h"
#include "workbook/cells/record_loader.h"
#include "workbook/foundations/ole2/encryption_engine.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace escher_test {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An escher record: header (version, instance, type, size) and body.
inline Bytes Rec(int32_t version, int32_t instance, int32_t type, const Bytes& body, int64_t size = -1) {
  Bytes b;
  Put16(b, static_cast<uint32_t>((instance << 4) | version));
  Put16(b, static_cast<uint32_t>(type));
  Put32(b, static_cast<uint32_t>(size < 0 ? static_cast<int64_t>(body.size()) : size));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
inline Bytes Container(int32_t type, std::initializer_list<Bytes> children, int32_t instance = 0) {
  Bytes body;
  for (const Bytes& c : children) body.insert(body.end(), c.begin(), c.end());
  return Rec(15, instance, type, body);
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}
inline Bytes Slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + from, b.begin() + to); }
// 16-bit little-endian words, one after the other.
inline Bytes W(std::initializer_list<uint32_t> words) {
  Bytes b;
  for (uint32_t w : words) Put16(b, w);
  return b;
}
// An OBJ sub-record: its id, its body size and the body.
inline Bytes Sub(uint16_t ft, const Bytes& body) {
  Bytes b;
  Put16(b, ft);
  Put16(b, static_cast<uint32_t>(body.size()));
  return Cat({b, body});
}

// A BIFF record with the given CONTINUE bodies attached.
inline workbook::TRecordPtr<workbook::TxBaseRecord> Biff(int32_t id, const Bytes& data,
                                                         std::initializer_list<Bytes> continues = {}) {
  workbook::TChainBuilder rest;
  for (const Bytes& c : continues) rest.Append(workbook::MakeRecord<workbook::TContinueRecord>(c));
  return workbook::MakeRecord<workbook::TxBaseRecord>(id, data, rest.Take());
}

// Hands out queued records, then nil.
class QueueLoader : public workbook::TBaseRecordLoader {
 public:
  QueueLoader()
      : TBaseRecordLoader(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr) {}
  void Push(int32_t id, const Bytes& data) { queue_.push_back({id, data}); }
  int32_t FileFormatKind() const override { return workbook::FileFormatKindBiff8; }
  void LoadRecord(workbook::TCellList*, bool) override {}
  void ReadRecordData(uint8_t*, int32_t) override {}
  void SkipRecordData() override {}
  void ReadHeader() override {}
  workbook::TRecordPtr<workbook::TBaseRecord> LoadRecordObject() override { return LoadContinue(); }
  workbook::TRecordPtr<workbook::TBaseRecord> LoadTxoRecord() override { return nullptr; }
  workbook::TRecordPtr<workbook::TBaseRecord> LoadBofRecord() override { return nullptr; }
  workbook::TRecordPtr<workbook::TxBaseRecord> LoadContinue() override {
    if (queue_.empty()) return nullptr;
    auto [id, data] = queue_.front();
    queue_.pop_front();
    ++handed;
    return workbook::MakeRecord<workbook::TxBaseRecord>(id, data);
  }
  int32_t handed = 0;

 private:
  std::deque<std::pair<int32_t, Bytes>> queue_;
};

// Runs the body and answers the xls error code it raised, -1 when it raised none.
template <class F>
int32_t XlsErrorOf(F&& body) {
  try {
    body();
  } catch (const workbook::EVadiDazXlsAdapterException& e) {
    return e.ErrorCode();
  }
  return -1;
}

}  // namespace escher_test
