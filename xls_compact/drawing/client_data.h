// The BIFF records a drawing object keeps beside its escher shape: the OBJ record (with an embedded
// chart's substream or a picture's IMDATA) and, for objects with text, the TXO record with its text and
// formatting runs in CONTINUE records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xls_compact/records/base_record.h"
#include "xls_compact/records/record_lists.h"
#include "xls_compact/vocabulary/record_ids.h"

namespace xls_compact {

class TBaseClientData {
 public:
  virtual ~TBaseClientData() = default;
  // CONTINUE records after the object's own records that carry drawing data of the next shapes; the
  // drawing goes on loading from them.
  std::unique_ptr<TBaseRecord> RemainingData;

  virtual uint16_t GetId() const { return 0; }
  virtual void SetId(uint16_t) {}
  virtual void ArrangeId(uint16_t& /*maxId*/) {}
  virtual std::unique_ptr<TBaseClientData> CopyTo() const = 0;
  // Loads from the first record; further records are read from the stream.
  virtual void LoadFromStream(TBiffStream& stream, TRecordHeader& header,
                              std::unique_ptr<TBaseRecord> first) = 0;
  virtual void SaveToStream(TBiffStream& stream) = 0;
  virtual int64_t TotalSize() const = 0;
  virtual void ArrangeCopyRowsAndCols(int /*rowOffset*/, int /*colOffset*/) {}
  virtual void ArrangeInsertRowsAndCols(int, int, int, int, const TSheetInfo&) {}
  virtual void ArrangeCopySheet(const TSheetInfo&) {}
};

// OBJ with its chart substream or IMDATA.
class TMsObj : public TBaseClientData {
 public:
  static constexpr uint16_t ObjRecordId = RecordId::Obj;
  bool HasPictFmla = false;

  uint16_t GetId() const override;
  void SetId(uint16_t id) override;
  void ArrangeId(uint16_t& maxId) override;
  // An embedded chart's series references follow the rows and columns of the sheets they point at.
  void ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount,
                                const TSheetInfo& info) override;
  void ArrangeCopyRowsAndCols(int rowOffset, int colOffset) override;
  void ArrangeCopySheet(const TSheetInfo& info) override;
  std::unique_ptr<TBaseClientData> CopyTo() const override;
  void LoadFromStream(TBiffStream& stream, TRecordHeader& header,
                      std::unique_ptr<TBaseRecord> first) override;
  void SaveToStream(TBiffStream& stream) override;
  int64_t TotalSize() const override;
  bool IsAutoFilter() const;
  // The object type of its common-object sub-record (8 picture, 0x19 comment, 5 chart), or -1.
  int ObjectType() const;
  const TBaseRecord* ObjRecord() const { return FObjRecord.get(); }

  static std::unique_ptr<TMsObj> CreateEmpty(uint16_t& maxId, const std::vector<uint8_t>& templ);
  static std::unique_ptr<TMsObj> CreateEmptyImg(uint16_t& maxId);
  static std::unique_ptr<TMsObj> CreateEmptyNote(uint16_t& maxId);
  static std::unique_ptr<TMsObj> CreateEmptyAutoFilter(uint16_t& maxId);

 private:
  std::unique_ptr<TBaseRecord> FObjRecord;
  TBaseRecordList FChart;  // an embedded chart's substream, BOF to EOF, as read
  std::unique_ptr<TBaseRecord> FImData;
};

// TXO with the text and runs in its CONTINUE records.
class TTXO : public TBaseClientData {
 public:
  static constexpr uint16_t ObjRecordId = RecordId::Txo;
  static std::unique_ptr<TTXO> CreateFromData();
  std::unique_ptr<TBaseClientData> CopyTo() const override;
  void LoadFromStream(TBiffStream& stream, TRecordHeader& header,
                      std::unique_ptr<TBaseRecord> first) override;
  void SaveToStream(TBiffStream& stream) override;
  int64_t TotalSize() const override;
  std::u16string GetValue() const;
  // Sets the text with one run of font 0; long texts go over several CONTINUE records.
  void SetValue(std::u16string_view text);

 private:
  // The number of leading CONTINUE records that hold the text and the runs.
  size_t ReadText(std::u16string* text) const;
  std::unique_ptr<TBaseRecord> FTXO;
};

}  // namespace xls_compact
