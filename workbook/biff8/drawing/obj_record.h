// The OBJ record of a drawing object and the client data made of it: the sub-records in their fixed
// order with an index by id, the object formulas kept as their tokens, and the object with the records
// that belong to it in the stream (an embedded chart's substream, the IMDATA of a picture).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "workbook/biff8/drawing/control_values.h"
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
  // A formula of these tokens (copied).
  static TObjFormula FromTokens(std::vector<uint8_t> tokens);
  // The structure as stored: size, token count, 4 reserved bytes, tokens, padded to an even size.
  std::vector<uint8_t> ToBiff8() const;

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
  // ftPictFmla of a control: the two formulas above follow the tail.
  bool HasEmbeddedFormulas = false;
  std::vector<uint8_t> Prefix, Suffix;

  uint16_t Word(int64_t offset) const;
  // Writes a word inside the sub-record (and into its kept tail when the word lies there); false when
  // the offset lies outside the bytes.
  bool SetWord(int64_t offset, uint16_t value);
  // Where the list data of ftLbsData starts in Bytes (after its formula); -1 when it cannot be told.
  int64_t ListDataOffset() const;
  // Replaces the formula: Bytes are rebuilt from the size word, the formula and the tail kept.
  void SetFormula(const TObjFormula& formula);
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
  // The record's data as written: every sub-record's bytes in order.
  std::vector<uint8_t> ToBiff8() const;
  // Whether the data hold a whole record: the sub-records up to ftEnd (for a list, the list data laid
  // out as its flags say, then ftEnd). Data that cannot be told apart are taken as whole.
  static bool IsWholeData(std::span<const uint8_t> data);
  // A record longer than the BIFF8 limit goes on in the CONTINUE records after it; those records
  // otherwise carry the sheet's escher stream on. A CONTINUE record holding next goes on with the
  // OBJ data read so far (head) when they are not whole and next does not start with an escher
  // record header. The writer cuts only where this holds.
  static bool GoesOnIn(std::span<const uint8_t> head, std::span<const uint8_t> next);

  // Common object data; 0 (type -1) without it.
  int32_t GetObjType() const;
  int32_t GetObjId() const;
  void SetObjId(int32_t id);
  int32_t GetCmoFlags() const;
  // Picture option flags (false without ftPioGrbit).
  bool GetPioFlag(int32_t mask) const;
  // For changing one sub-record's bytes in place; nil without one of that id.
  TObjSubrecord* FindSubrecordForEdit(int32_t id);
  // Removes the sub-record of that id; false without one.
  bool DeleteSubrecord(int32_t id);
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

  // ---- Object properties (obj_properties.cpp). Sub-records that are missing give the neutral
  // answer; setters then change nothing.
  // Object flags of the common object data.
  static constexpr int32_t FlagLocked = 0x0001, FlagDefaultSize = 0x0004, FlagPublished = 0x0008,
                           FlagPrint = 0x0010, FlagDisabled = 0x0080, FlagAutoFill = 0x2000,
                           FlagAutoLine = 0x4000;
  int32_t GetObjFlags() const { return obj_->GetCmoFlags(); }
  bool GetObjFlag(int32_t mask) const { return (GetObjFlags() & mask) != 0; }
  void SetObjFlag(int32_t mask, bool value);
  bool GetLocked() const { return GetObjFlag(FlagLocked); }
  bool GetPrint() const { return GetObjFlag(FlagPrint); }
  bool GetDisabled() const { return GetObjFlag(FlagDisabled); }
  int32_t GetObjType() const { return obj_->GetObjType(); }

  // Picture options.
  bool HasPictFormula() const { return obj_->HasPictFmla(); }
  // True without a picture formula.
  bool GetAutoPict() const;
  bool GetDdeLink() const { return obj_->GetPioFlag(0x0002); }
  bool GetShowAsIcon() const { return obj_->GetPioFlag(0x0008); }
  bool HasControlFlag() const { return obj_->HasPictFmla() && obj_->GetPioFlag(0x0010); }
  bool GetAutoLoad() const { return obj_->GetPioFlag(0x0200); }
  bool IsLinkedPicture() const;

  // Kind tests. Drop-downs with the combo flag and a list-control type are the ones Excel makes for
  // autofilters (type 3), validations and pivot fields.
  bool IsBuiltInDropDown() const;
  bool IsAutoFilterDropDown() const;
  bool IsFormControl() const;
  bool IsControl() const { return IsFormControl(); }

  // Form-control values.
  int32_t GetCheckState() const { return obj_->GetCheckState(); }
  // 0, 1, or 2 for any other value; whether the stored value changed.
  bool SetCheckState(int32_t state);
  bool Get3DShading() const;
  void Set3DShading(bool on);
  bool GetFirstInGroup() const;
  void SetFirstInGroup(bool first);
  int32_t GetNextRadioId() const;
  void SetNextRadioId(int32_t id);
  bool HasScrollData() const { return obj_->FindSubrecord(ObjFt::Sbs) != nullptr; }
  TSpinProperties GetScrollProperties() const;
  void SetScrollProperties(const TSpinProperties& properties);
  int32_t GetScrollValue() const;
  void SetScrollValue(int32_t value);
  int32_t GetSelectionType() const;
  void SetSelectionType(int32_t type);
  int32_t GetSelection() const;
  void SetSelection(int32_t item);
  // Nothing without list data.
  bool GetComboBoxProperties(TComboBoxProperties& properties) const;

  // Formulas. The linked cell of a picture is its picture formula; of spinners, scroll bars, list and
  // combo boxes the scroll formula; of every other object the check-box formula.
  int32_t GetLinkSubrecordId() const;
  // The tokens of the sub-record's formula; nil when it has none.
  const TObjFormula* GetFormula(int32_t id) const;
  // The tokens of the linked cell (for a control with an embedded link, that one); nil without.
  const TObjFormula* GetLinkFormula() const;
  const TObjFormula* GetInputRangeFormula() const;
  const TObjFormula* GetMacroFormula() const { return GetFormula(ObjFt::Macro); }
  // Gives the sub-record of that id the tokens (a sub-record is made when missing); an empty list
  // removes the formula. For the picture formula, the embedded linked cell (or list-fill range with
  // second) takes its own copy too.
  void SetLinkFormula(int32_t id, const TObjFormula* formula, bool second);
  // Removes the formula of that id; a target given receives it first. A sub-record that carries
  // more than its formula keeps its bytes with an empty formula.
  void RemoveLinkFormula(int32_t id, TMsObj* target);
  // The records of an embedded chart's substream, BOF to EOF, as read: the chart reader builds the
  // chart from them. Empty for other objects.
  const std::vector<TRecordPtr<TxBaseRecord>>& ChartRecords() const { return chart_; }
  void SetChartRecords(std::vector<TRecordPtr<TxBaseRecord>> records) { chart_ = std::move(records); }
  std::vector<TRecordPtr<TxBaseRecord>>& ChartRecordsForEdit() { return chart_; }
  // The IMDATA record (with its CONTINUE records) that followed a picture's OBJ; nil without one.
  const TxBaseRecord* ImData() const { return imData_.get(); }
  void SetImData(TRecordPtr<TxBaseRecord> record) { imData_ = std::move(record); }

 private:
  std::unique_ptr<TObjRecord> obj_;
  std::vector<TRecordPtr<TxBaseRecord>> chart_;
  TRecordPtr<TxBaseRecord> imData_;
};

}  // namespace workbook
