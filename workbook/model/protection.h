// How the workbook and its sheets are protected: the file object's encryption settings and password
// request, the protection option records and the sheets' allow-edit ranges. The engine keeps these
// settings; it enforces none of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/cells/cell_range.h"
#include "workbook/foundations/core_types.h"
#include "workbook/foundations/ole2/encryption_engine.h"

namespace workbook {

class TExcelFile;

enum class TEncryptionType : int32_t { Xor = 0, Standard = 1, Strong = 2 };
enum class TEncryptionAlgorithm : int32_t { Aes128 = 0, Aes192 = 1, Aes256 = 2 };

using OnPasswordEventHandler = std::function<void(TOnPasswordEventArgs&)>;

// What the protection asks of the file object.
class IProtectionOwner {
 public:
  virtual bool GetReadOnlyRecommended() const = 0;
  virtual bool GetHasWorkbookPassword() const = 0;
  virtual bool GetHasSharedWorkbookPassword() const = 0;

 protected:
  ~IProtectionOwner() = default;
};

class TProtection : public TVadiDazObject {
 public:
  explicit TProtection(TExcelFile* file, IProtectionOwner* owner = nullptr) : File(file), owner_(owner) {}
  // The opening password is wiped from memory with the object.
  ~TProtection() override;
  TProtection(const TProtection&) = delete;
  TProtection& operator=(const TProtection&) = delete;

  void AskPassword(TOnPasswordEventArgs& args) const {
    if (OnPassword) OnPassword(args);
  }
  bool HasPasswordHandler() const { return static_cast<bool>(OnPassword); }
  const std::u16string& GetOpenPassword() const { return OpenPassword; }
  bool GetReadOnlyRecommended() const { return owner_ && owner_->GetReadOnlyRecommended(); }
  bool GetHasWorkbookPassword() const { return owner_ && owner_->GetHasWorkbookPassword(); }
  bool GetHasSharedWorkbookPassword() const { return owner_ && owner_->GetHasSharedWorkbookPassword(); }

  // What the password holder of one load asks of these settings; lives no longer than this object.
  std::unique_ptr<TEncryptionProtection> CreateEncryptionProtection();

  TEncryptionType EncryptionType = TEncryptionType::Standard;
  TEncryptionAlgorithm EncryptionAlgorithm = TEncryptionAlgorithm::Aes128;
  std::u16string OpenPassword;
  TExcelFile* File;
  OnPasswordEventHandler OnPassword;

 private:
  IProtectionOwner* owner_;
};

struct TWorkbookProtectionOptions {
  bool Window = false;
  bool Structure = false;
  bool operator==(const TWorkbookProtectionOptions&) const = default;
};

struct TSharedWorkbookProtectionOptions {
  bool SharingWithTrackChanges = false;
  bool operator==(const TSharedWorkbookProtectionOptions&) const = default;
};

struct TSheetProtectionOptions {
  bool Contents = false;
  bool Objects = false;
  bool Scenarios = false;
  bool CellFormatting = false;
  bool ColumnFormatting = false;
  bool RowFormatting = false;
  bool InsertColumns = false;
  bool InsertRows = false;
  bool InsertHyperlinks = false;
  bool DeleteColumns = false;
  bool DeleteRows = false;
  bool SelectLockedCells = false;
  bool SortCellRange = false;
  bool EditAutoFilters = false;
  bool EditPivotTables = false;
  bool SelectUnlockedCells = false;
  bool operator==(const TSheetProtectionOptions&) const = default;

  // One entry per field, in field order: the xlsx sheetProtection attribute, whether the field is the
  // attribute's negation, and the attribute's default.
  struct TAttribute {
    const char16_t* Name;
    bool Inverted;
    bool Default;
    bool TSheetProtectionOptions::*Field;
  };
  static const std::vector<TAttribute>& XlsxAttributes();
  // From the attributes of a sheetProtection element (value nullopt: attribute missing).
  static TSheetProtectionOptions FromXlsx(
      const std::function<std::optional<bool>(std::u16string_view)>& attribute);
  // The attributes to write (those different from their defaults); nothing when Contents is false.
  std::vector<std::pair<std::u16string, bool>> ToXlsx() const;
};

// One allow-edit range of a sheet (cells 0-based).
struct TProtectedRange {
  std::u16string Title;  // kept with the range; no file stores it
  std::vector<TXlsCellRange> Ranges;
  std::u16string Name;
  std::u16string Password;  // the 16-bit verifier as hexadecimal text, empty for none
  std::u16string Comment;   // kept with the range; no file stores it
  std::u16string SecurityDescriptor;
  std::vector<uint8_t> SecurityDescriptorBytes;

  void Clear() { *this = TProtectedRange(); }
  // Empty array: TCoreError::ParameterNull naming "aRanges"; an unassigned range at i: "aRanges[i]".
  void SetRanges(const std::vector<TXlsCellRange>& ranges);
  void SetPassword(const std::u16string& text) {
    Password = text;
    Title.clear();
  }
  void SetSecurityDescriptorBytes(const std::vector<uint8_t>* bytes) {
    SecurityDescriptorBytes = bytes ? *bytes : std::vector<uint8_t>();
  }
  TProtectedRange Copy() const;
  bool Equals(const TProtectedRange& o) const;
  bool NotEquals(const TProtectedRange& o) const { return !Equals(o); }
};

// True when a protected range may carry the name: a first character that is a letter-like character
// (no digit, white space or character of code 64 or less, none of the characters names may not
// hold), later characters white space or allowed in names.
bool IsValidRangeName(const std::u16string& name);

// A sheet's allow-edit ranges in the order added, their names unique without regard to case.
class TProtectedRangeList {
 public:
  // Validates and appends a copy: an empty name is TCoreError::ParameterNull ("range.Name"), a bad name
  // TCoreError::InvalidRangeName, a name already in the list 173; the list is unchanged then.
  void Add(const TProtectedRange& range);
  // "Index out of bounds" outside the list.
  void Delete(int32_t index);
  void Clear() { ranges_.clear(); }
  int32_t Count() const { return static_cast<int32_t>(ranges_.size()); }
  TProtectedRange GetRange(int32_t index) const;
  TProtectedRangeList Clone() const;
  bool HasName(const std::u16string& name) const;

 private:
  std::vector<TProtectedRange> ranges_;
};

}  // namespace workbook
