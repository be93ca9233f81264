// Cell styles (STYLE, STYLEEX, xlsx cellStyle), the built-in styles, and the container of the XF
// extension records that the XF lists apply.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "workbook/cells/cell_format.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/styles/styles_common.h"

namespace workbook {

class TBiff8XFMap;

inline constexpr int32_t BuiltinStyleCount = 54;
std::u16string BuiltinStyleName(int32_t id, int32_t level);
int32_t BuiltinStyleIdFromName(const std::u16string& name, int32_t& level);
int32_t BuiltinStyleCategory(int32_t id);
TWbFormat BuiltinStyleFormat(int32_t id);
// Empty or over 255 characters: TCoreError::NameEmpty / TCoreError::NameTooLong when raising, else the empty
// text.
std::u16string ValidateStyleName(const std::u16string& name, bool raise);

class TStyleExRecord;

class TStyleRecord : public TReadOnlyRecord {
 public:
  static constexpr int32_t StyleId = Biff8Id::Style;
  static TRecordPtr<TStyleRecord> Create(const std::u16string& name, int32_t xf, int32_t builtinId,
                                         int32_t level, bool hidden, bool custom, int32_t category);
  static TRecordPtr<TStyleRecord> CreateBuiltin(int32_t id, int32_t xf, int32_t level);
  static TRecordPtr<TStyleRecord> CreateUser(const std::u16string& name, int32_t xf, bool hidden);
  static TRecordPtr<TStyleRecord> CreateFromXlsx(const std::u16string& name, int32_t xf, int32_t builtinId,
                                                 int32_t level, bool hidden, bool custom);
  // A BIFF8 STYLE body; the map turns the BIFF8 XF number into a style XF index.
  static TRecordPtr<TStyleRecord> CreateFromData(int32_t recordId, const std::vector<uint8_t>& data,
                                                 const TBiff8XFMap* map);

  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  int32_t Id() const override { return StyleId; }
  int32_t CompareTo(const TBaseRecord* other) const override;
  bool IsBuiltIn() const { return BuiltinId >= 0; }
  void ApplyStyleEx(const TStyleExRecord& x);
  void Rename(const std::u16string& name) { Name = ValidateStyleName(name, true); }

  std::u16string Name;
  int32_t Category = 0;
  int32_t XF = 0;
  int32_t BuiltinId = -1;
  int32_t Level = -1;
  bool Hidden = false;
  bool Custom = false;
  std::vector<uint8_t> StyleXFProps;
  bool NotSaved = false;
  std::vector<std::u16string> KeptElements;
};

class TStyleExRecord {
 public:
  static constexpr int32_t StyleExId = Biff8Id::StyleEx;
  explicit TStyleExRecord(std::vector<uint8_t> data) : Data(std::move(data)) {}
  bool IsBuiltIn() const;
  bool IsHidden() const;
  bool IsCustom() const;
  int32_t Category() const;
  int32_t BuiltinId() const;
  std::u16string Name() const;
  std::vector<uint8_t> XFProps() const;
  std::vector<uint8_t> Data;
};

class TStyleRecordList {
 public:
  TStyleRecordList() = default;
  TStyleRecordList(const TStyleRecordList&) = delete;
  TStyleRecordList& operator=(const TStyleRecordList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TStyleRecord* GetItem(int32_t position) const;
  void Add(TRecordPtr<TStyleRecord> record);
  void InsertAt(int32_t position, TRecordPtr<TStyleRecord> record);
  TStyleRecord* TryGetStyle(const std::u16string& name) const;
  bool HasStyle(const std::u16string& name) const { return TryGetStyle(name) != nullptr; }
  int32_t FindStyleXF(const std::u16string& name) const;
  std::u16string GetStyleNameOfXF(int32_t xf) const;
  std::u16string GetStyleName(int32_t position) const;
  int32_t GetStyleXF(int32_t position) const;
  void SetStyle(const std::u16string& name, int32_t xf);
  // Both do nothing when no style has the (old) name.
  void Remove(const std::u16string& name);
  void Rename(const std::u16string& oldName, const std::u16string& newName);
  void ApplyStyleEx(const TStyleExRecord& x);
  void EnsureLevelStyles();

 private:
  void OnAddEntry(TStyleRecord* record);
  void Sort();
  // Position of the name in the sorted list, or where it would go (found tells which).
  int32_t Search(const std::u16string& name, bool& found) const;
  std::vector<TRecordPtr<TStyleRecord>> items_;
  bool sorted_ = true;
  TStyleRecord* normal_ = nullptr;
  std::unordered_map<std::u16string, TStyleRecord*, TWbIStringComparer, TWbIStringComparer> names_;
};

// An XFEXT record kept as its body until the XF lists apply it.
struct TXFExtProp {
  int32_t Type = 0;
  std::vector<uint8_t> Data;
};

class TXFExtRecord {
 public:
  static constexpr int32_t XFExtId = Biff8Id::XFExt;
  explicit TXFExtRecord(std::vector<uint8_t> data) : Data(std::move(data)) {}
  int32_t XFIndex() const;
  int32_t PropertyCount() const;
  // Reads the property at p; returns the next position. A size below 4 or one that runs past the
  // body raises ERangeError.
  int64_t ReadProperty(int64_t p, TXFExtProp& prop) const;
  std::vector<uint8_t> Data;
};

class TXFExtRecordList {
 public:
  TXFExtRecordList() { items_.reserve(4); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const TXFExtRecord& operator[](int32_t i) const;
  void Add(std::unique_ptr<TXFExtRecord> r) { items_.push_back(std::move(r)); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::unique_ptr<TXFExtRecord>> items_;
};

}  // namespace workbook
