// The OBJ record of a drawing object and the client data made of it: the sub-records in their fixed
// order with an index by id, the object formulas kept as their tokens, and the object with the records
// that belong to it in the stream (an embedded chart's substream, the IMDATA of a picture).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "workbook/biff8/drawing/control_values.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/cells/base_record.h"
#include "workbook/drawingml/object_properties.h"
#include "workbook/foundations/biff8_record_ids.h"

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
// bytes and the tokens) and the bytes the structure holds after them (an embedded object's class name,
// filler), kept as read.
class TObjFormula {
 public:
  // Reads the structure at pos and moves pos past it (2 + the declared size); a size or token count
  // beyond the data is TXlsAdapterError::ErrorReadingRecord.
  static TObjFormula CreateFromBiff8(const std::vector<uint8_t>& data, int64_t& pos);
  const std::vector<uint8_t>& Tokens() const { return tokens_; }
  const std::vector<uint8_t>& TrailingBytes() const { return trailing_; }
  bool Empty() const { return tokens_.empty(); }
  // The formula is a table token: a 4-byte stream position follows the structure.
  bool IsTableToken() const { return !tokens_.empty() && tokens_[0] == 0x02; }
  // One token naming cells (a cell or an area, their 3-D and error forms) or a defined name.
  bool IsReferenceFormula() const;
  // A token that indexes the external-sheet table (a 3-D reference or an external name).
  bool UsesExternSheets() const;
  // A formula of these tokens (copied), with the bytes after them.
  static TObjFormula FromTokens(std::vector<uint8_t> tokens);
  static TObjFormula FromTokensWithExtra(std::vector<uint8_t> tokens, std::vector<uint8_t> trailing);
  // The structure as stored: size, token count, 4 reserved bytes, tokens, the trailing bytes, padded
  // to an even size; a formula without tokens or trailing bytes is the size 0 alone.
  std::vector<uint8_t> ToBiff8() const;
  int64_t DataSize() const { return static_cast<int64_t>(ToBiff8().size()); }

 private:
  std::vector<uint8_t> tokens_;
  std::vector<uint8_t> trailing_;
};

class TPartsAndRelationships;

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
  // ftPictFmla of an ActiveX control or embedded object read from an xlsx package: the control's or
  // object's part with the parts it relates to, kept for saving (made and read by the model).
  std::shared_ptr<TPartsAndRelationships> EmbeddedParts;

  uint16_t Word(int64_t offset) const;
  // Writes a word inside the sub-record (and into its kept tail when the word lies there); false when
  // the offset lies outside the bytes.
  bool SetWord(int64_t offset, uint16_t value);
  // Where the list data of ftLbsData starts in Bytes (after its formula); -1 when it cannot be told.
  int64_t ListDataOffset() const;
  // Replaces the formula: Bytes are rebuilt from the size word, the formula and the tail kept.
  void SetFormula(const TObjFormula& formula);
  bool HasNoExtraBytes() const { return Prefix.empty() && Suffix.empty(); }
  bool UsesExternSheets() const;
  // ftLbsData of a list that takes more than one item: a flag per item, from the selection bytes after
  // the items; empty for a single-selection list or list data that cannot be read.
  std::vector<bool> GetListSelection(bool dropDown) const;
  // Writes the flags into the selection bytes: as many as the list has lines (a list without lines
  // yet takes one line per flag). Nothing for a single-selection list; false when the list data
  // cannot be read.
  bool SetListSelection(const std::vector<bool>& items, bool dropDown);

  // A new formula sub-record of the id around the formula, with the bytes the format gives it:
  // the picture formula a size word, the list data its flags and (for a drop-down) drop data after it.
  static TObjSubrecord CreateFormula(int32_t id, const TObjFormula& formula, bool dropDown = false);
  // The picture formula of an ActiveX control or embedded object: a table token whose trailing bytes
  // name the class (its ProgID; none when empty), an empty control-stream position, size and key, and
  // the linked-cell and list-fill formulas after them. A class name of 256 characters or more is
  // xls error 15; one that takes more than 255 bytes stored is xls error 0.
  static TObjSubrecord CreateForControl(const std::u16string& className,
                                        std::shared_ptr<TPartsAndRelationships> parts,
                                        const TObjFormula* linkedCell, const TObjFormula* listFill);
  // The picture formula of a picture that shows a cell range.
  static TObjSubrecord CreateForFormula(const TObjFormula& formula);
  // The scroll data put in order: a minimum outside 0..32767 becomes 0, a maximum below the minimum
  // the minimum and above 32767 32767, the value is kept between them; with setPage and a positive
  // height (twips) the page becomes the lines that fit (height / 193). Only for ftSbs.
  void NormalizeScrollBar(double height, bool setPage);
};

class TObjRecord {
 public:
  static constexpr int32_t RecordId = Biff8Id::Obj;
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
  // The record's data as written: every sub-record's bytes in order, the scroll data put in order
  // (a list box's page from its height in twips when one is given) and the list data's size word
  // counting to the record's 8220th byte.
  std::vector<uint8_t> ToBiff8(double listBoxHeight = 0) const;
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
  // The object flags word of the common object data, as a whole; nothing set without it.
  int32_t GetCmoFlags() const;
  void SetCmoFlags(int32_t flags);
  // Picture option flags (false without ftPioGrbit).
  bool GetPioFlag(int32_t mask) const;
  // For changing one sub-record's bytes in place; nil without one of that id.
  TObjSubrecord* FindSubrecordForEdit(int32_t id);
  // Removes the sub-record of that id; false without one.
  bool DeleteSubrecord(int32_t id);
  bool HasPictFmla() const { return FindSubrecord(ObjFt::PictFmla) != nullptr; }
  void SetPioFlag(int32_t mask, bool on);
  bool GetDde() const { return GetPioFlag(0x0002); }
  void SetDde(bool on) { SetPioFlag(0x0002, on); }
  bool GetAutoLoad() const { return GetPioFlag(0x0200); }
  void SetAutoLoad(bool on) { SetPioFlag(0x0200, on); }
  bool GetShowAsIcon() const { return GetPioFlag(0x0008); }
  void SetShowAsIcon(bool on) { SetPioFlag(0x0008, on); }
  // True without a picture formula.
  bool GetAutoPict() const { return !HasPictFmla() || GetPioFlag(0x0001); }
  void SetAutoPict(bool on) { SetPioFlag(0x0001, on); }
  bool IsControl() const { return HasPictFmla() && GetPioFlag(0x0010); }
  bool IsLinkedPicture() const;
  // A picture formula that is no cell link, with picture options and no control flag.
  bool IsOleObject() const;
  // The formula of the id takes the formula: an existing formula sub-record keeps its other bytes,
  // a missing one is made with those the format gives it (CreateFormula).
  void SetFormula(int32_t id, const TObjFormula& formula);
  // A formula sub-record that carries more than its formula keeps its bytes with an empty formula;
  // any other goes.
  void RemoveFormula(int32_t id);
  // The linked cell (or list-fill range) of a control's picture formula; nothing without one.
  void SetPictLinkFormula(const TObjFormula& formula, bool listFill);
  void ClearPictLinkFormula(bool listFill);
  void AddControlPictFmla(const std::u16string& className, std::shared_ptr<TPartsAndRelationships> parts,
                          const TObjFormula* linkedCell, const TObjFormula* listFill);
  void AddFormulaPictFmla(const TObjFormula& formula);
  // The parts kept with the picture formula; nil without.
  std::shared_ptr<TPartsAndRelationships> GetEmbeddedParts() const;
  // A formula of a sub-record indexes the external-sheet table.
  bool UsesExternSheets() const;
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
  // A formula of the OBJ indexes the external-sheet table, or the embedded chart's series do: the
  // chart read from the records answers through ChartUsesExternSheets; a chart not read is taken to.
  bool UsesExternSheets() const override {
    if (obj_->UsesExternSheets()) return true;
    if (chart_.empty()) return false;
    return ChartUsesExternSheets ? ChartUsesExternSheets() : true;
  }
  std::function<bool()> ChartUsesExternSheets;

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
  void SetLocked(bool on) { SetObjFlag(FlagLocked, on); }
  bool GetDefaultSize() const { return GetObjFlag(FlagDefaultSize); }
  void SetDefaultSize(bool on) { SetObjFlag(FlagDefaultSize, on); }
  bool GetPublished() const { return GetObjFlag(FlagPublished); }
  void SetPublished(bool on) { SetObjFlag(FlagPublished, on); }
  // An object standing for an xlsx extension (a slicer, a timeline) is not printed.
  bool GetPrint() const { return GetObjFlag(FlagPrint) && !HasExtension(); }
  void SetPrint(bool on) { SetObjFlag(FlagPrint, on); }
  bool GetDisabled() const { return GetObjFlag(FlagDisabled); }
  void SetDisabled(bool on) { SetObjFlag(FlagDisabled, on); }
  bool GetAutoFill() const { return GetObjFlag(FlagAutoFill); }
  bool GetAutoLine() const { return GetObjFlag(FlagAutoLine); }
  int32_t GetObjType() const { return obj_->GetObjType(); }
  // The flags of the properties: locked, default size, published, print, disabled into the common
  // data, the automatic-picture flag into the picture options.
  void ApplyProperties(const TBaseImageProperties& properties);

  // The xlsx extension the object stands for (a chart, slicer, timeline or web extension), kept for
  // saving; nil for ordinary objects.
  std::shared_ptr<TXlsxObjectExtension> Extension;
  bool HasExtension() const {
    return Extension && !Extension->Xml.empty() && Extension->Kind != TExtensionType::None;
  }
  bool IsWebExtension() const { return Extension && Extension->Kind == TExtensionType::WebExtension; }
  // A copy made into another workbook, or of an embedded object: an ActiveX control or embedded
  // object among them is saved as a placeholder shape (its storage stays with the original).
  bool IsDetachedCopy = false;
  bool IsSavedAsPlaceholder() const { return IsDetachedCopy && (obj_->IsControl() || obj_->IsOleObject()); }
  // The texts of the object properties an object was made from: kept for saving.
  std::u16string PropertiesText, OleClassName, OleText2, OleText3;

  // Picture options.
  bool HasPictFormula() const { return obj_->HasPictFmla(); }
  // True without a picture formula.
  bool GetAutoPict() const;
  bool GetDdeLink() const { return obj_->GetPioFlag(0x0002); }
  bool GetShowAsIcon() const { return obj_->GetPioFlag(0x0008); }
  bool HasControlFlag() const { return obj_->HasPictFmla() && obj_->GetPioFlag(0x0010); }
  bool GetAutoLoad() const { return obj_->GetPioFlag(0x0200); }
  bool IsLinkedPicture() const;
  // The xlsx parts kept with the picture formula of an ActiveX control or embedded object.
  std::shared_ptr<TPartsAndRelationships> GetEmbeddedObjectInfo() const { return obj_->GetEmbeddedParts(); }

  // Kind tests. Drop-downs with the combo flag and a list-control type are the ones Excel makes for
  // autofilters (type 3), validations and pivot fields.
  bool IsSystemDropDown() const;
  bool IsAutoFilterDropDown() const;
  bool IsFormControl() const;
  bool IsActiveXControl() const { return HasControlFlag() && GetEmbeddedObjectInfo() != nullptr; }
  bool IsOleObject() const {
    return obj_->IsOleObject() && (GetEmbeddedObjectInfo() != nullptr || GetDdeLink());
  }
  bool IsControl() const { return IsActiveXControl() || IsFormControl(); }
  bool IsControlOrOleObject() const { return IsControl() || IsOleObject(); }
  bool IsControlOrLinkedObject() const { return IsControl() || IsLinkedPicture() || IsOleObject(); }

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
  // With normalise, the scroll data is put in order first (the page of a list box from its height in
  // twips).
  int32_t GetScrollValue(bool normalise, double height);
  int32_t GetScrollValue() const;
  void SetScrollValue(int32_t value);
  int32_t GetSelectionType() const;
  void SetSelectionType(int32_t type);
  int32_t GetSelection() const;
  void SetSelection(int32_t item);
  // The items a list box that takes more than one has selected; empty without list data.
  std::vector<bool> GetSelectedItems() const;
  void SetSelectedItems(const std::vector<bool>& items);
  // Nothing without list data.
  bool GetComboBoxProperties(TComboBoxProperties& properties) const;
  // The drop-down lines (drop-downs), the selection type, the selection and the selected items.
  void SetComboBoxProperties(const TComboBoxProperties& properties);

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
  // A picture formula (empty) when the OBJ has none.
  void EnsurePictFormula();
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
