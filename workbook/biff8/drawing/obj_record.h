// The OBJ record of a drawing object and the client data made of it: the sub-records in their fixed
// order with an index by id, the object formulas kept as their tokens, and the object with the records
// that belong to it in the stream (an embedded chart's substream, the IMDATA of a picture).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/cells/base_record.h"

namespace workbook {

// Sub-record ids.
struct ObjFt {
  static constexpr int32_t End = 0x00, Macro = 0x04, Gmo = 0x06, Cf = 0x07, PioGrbit = 0x08, PictFmla = 0x09,
                           Cbls = 0x0A, Rbo = 0x0B, Sbs = 0x0C, Nts = 0x0D, SbsFmla = 0x0E, GboData = 0x0F,
                           EdoData = 0x10, RboData = 0x11, CblsData = 0x12, LbsData = 0x13, CblsFmla = 0x14,
                           Cmo = 0x15;
};

// Object types (the word at 4 of the common object data).
struct ObjType {
  static constexpr int32_t Group = 0, Chart = 5, Button = 7, Picture = 8, CheckBox = 11, OptionButton = 12,
                           Label = 14, Spinner = 16, ScrollBar = 17, ListBox = 18, GroupBox = 19,
                           DropDown = 20, Comment = 25, Shape = 30;
};

// An object formula: the tokens of an ObjFmla structure (16-bit size, then token count, 4 reserved
// bytes and the tokens), kept as read.
class TObjFormula {
 public:
  // Reads the structure at pos and moves pos past it (2 + the declared size); a size or token count
  // beyond the data is TXlsAdapterError::ErrorReadingRecord.
  static TObjFormula CreateFromBiff8(const std::vector<uint8_t>& data, int64_t& pos);
  const std::vector<uint8_t>& Tokens() const { return tokens_; }
  bool Empty() const { return tokens_.empty(); }
  // The formula is a table token: a 4-byte stream position follows the structure.
  bool IsTableToken() const { return !tokens_.empty() && tokens_[0] == 0x02; }
  // One token naming a cell, a 3-D cell or a defined name.
  bool IsReferenceFormula() const;

 private:
  std::vector<uint8_t> tokens_;
};

// One sub-record: id and its bytes as they stand in the record (id and size words included). Formula
// sub-records also have their formula and the bytes before (Prefix) and after it (Suffix).
struct TObjSubrecord {
  int32_t Id = 0;
  std::vector<uint8_t> Bytes;
  bool HasFormula = false;
  TObjFormula Formula;
  // ftPictFmla of a control: the linked cell and the list-fill range after the key.
  TObjFormula LinkedCell, ListFill;
  std::vector<uint8_t> Prefix, Suffix;

  uint16_t Word(int64_t offset) const;
};

class TObjRecord {
 public:
  static constexpr int32_t RecordId = 0x005D;
  // Parses OBJ data. A sub-record whose size runs past the data keeps the bytes present, and a second
  // sub-record of one id is left out (the first stays); both go to the error trace.
  static std::unique_ptr<TObjRecord> CreateFromBiff8(const std::vector<uint8_t>& data);
  static std::unique_ptr<TObjRecord> CreateEmpty() { return std::unique_ptr<TObjRecord>(new TObjRecord()); }

  // Inserts at the sub-record's place in the fixed order; false (nothing inserted) when the record
  // already has one of that id.
  bool AddSubrecord(TObjSubrecord subrecord);
  const TObjSubrecord* FindSubrecord(int32_t id) const;
  const std::vector<TObjSubrecord>& Subrecords() const { return subrecords_; }
  // The ids in record order.
  std::vector<int32_t> SubrecordIds() const;

  // Common object data; 0 (type -1) without it.
  int32_t GetObjType() const;
  int32_t GetObjId() const;
  void SetObjId(int32_t id);
  int32_t GetCmoFlags() const;
  // Picture option flags (false without ftPioGrbit).
  bool GetPioFlag(int32_t mask) const;
  bool HasPictFmla() const { return FindSubrecord(ObjFt::PictFmla) != nullptr; }
  bool IsControl() const { return HasPictFmla() && GetPioFlag(0x0010); }
  bool IsLinkedPicture() const;
  // 0 unchecked, 1 checked, 2 mixed (and without check box data).
  int32_t GetCheckState() const;

  // The fixed position of an id; -1 for ids without one (they go first), ftEnd last.
  static int32_t Rank(int32_t id);

 private:
  TObjRecord() = default;
  void ReadPictFmla(const std::vector<uint8_t>& data, int64_t pos, int64_t end, TObjSubrecord& s) const;

  std::vector<TObjSubrecord> subrecords_;
  std::map<int32_t, int32_t> idIndex_;
};

// The client data of a shape whose escher client-data atom is followed by an OBJ record.
class TMsObj : public TBaseClientData {
 public:
  explicit TMsObj(std::unique_ptr<TObjRecord> obj) : obj_(std::move(obj)) {}
  int32_t GetId() const override { return obj_->GetObjId(); }
  int32_t GetClientKind() const override { return 2; }
  int32_t GetObjectType() const override { return obj_->GetObjType(); }
  bool HasChart() const override { return !chart_.empty(); }

  const TObjRecord& Obj() const { return *obj_; }
  TObjRecord& Obj() { return *obj_; }
  // The records of an embedded chart's substream, BOF to EOF, as read: the chart reader builds the
  // chart from them. Empty for other objects.
  const std::vector<TRecordPtr<TxBaseRecord>>& ChartRecords() const { return chart_; }
  void SetChartRecords(std::vector<TRecordPtr<TxBaseRecord>> records) { chart_ = std::move(records); }
  // The IMDATA record (with its CONTINUE records) that followed a picture's OBJ; nil without one.
  const TxBaseRecord* ImData() const { return imData_.get(); }
  void SetImData(TRecordPtr<TxBaseRecord> record) { imData_ = std::move(record); }

 private:
  std::unique_ptr<TObjRecord> obj_;
  std::vector<TRecordPtr<TxBaseRecord>> chart_;
  TRecordPtr<TxBaseRecord> imData_;
};

}  // namespace workbook
