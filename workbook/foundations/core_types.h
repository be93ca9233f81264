// Object bases of the engine and the small value records that cross subsystems.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace workbook {

class TExcelFile;  // the engine's abstract workbook interface (defined by the workbook model)

// Base of the engine's plain classes; owners free them explicitly.
class TVadiDazObject {
 public:
  virtual ~TVadiDazObject() = default;
  // Virtual equality used by ObjectEqualsNullSafe; identity in the base.
  virtual bool Equals(const TVadiDazObject* other) const { return this == other; }
  // Class name, as the formatters write objects.
  virtual std::u16string ClassName() const { return u"TVadiDazObject"; }
};

// Base of the engine's reference-counted objects: hold them in std::shared_ptr.
class TRefCountObject : public TVadiDazObject, public std::enable_shared_from_this<TRefCountObject> {};

// Base of the argument objects of the engine's events.
class EventArgs : public TVadiDazObject {};

// A part name or other URI kept as text.
struct TUri {
  std::u16string Uri;
  int32_t Kind = 0;

  static TUri Create(std::u16string_view text, int32_t kind = 0) { return TUri{std::u16string(text), kind}; }
  void Clear() {
    Uri.clear();
    Kind = 0;
  }
  bool IsEmpty() const { return Uri.empty(); }
  bool HasValue() const { return !Uri.empty(); }
  const std::u16string& ToString() const { return Uri; }
  bool operator==(const TUri&) const = default;
};

// A cell of a workbook: -1 marks a sheet, row or column that is not set.
struct TAddress {
  const TExcelFile* Workbook = nullptr;  // not owned
  std::u16string ExternalFile;
  int32_t Sheet = -1;
  int32_t Row = -1;
  int32_t Col = -1;

  static TAddress Create(const TExcelFile* workbook, int32_t sheet, int32_t row, int32_t col) {
    return CreateExternal(workbook, u"", sheet, row, col);
  }
  static TAddress CreateExternal(const TExcelFile* workbook, std::u16string_view file, int32_t sheet,
                                 int32_t row, int32_t col) {
    TAddress a;
    a.Workbook = workbook;
    a.ExternalFile = std::u16string(file);
    a.Sheet = sheet;
    a.Row = row;
    a.Col = col;
    return a;
  }
  bool Equals(const TAddress& o) const {
    return Workbook == o.Workbook && ExternalFile == o.ExternalFile && Sheet == o.Sheet && Row == o.Row &&
           Col == o.Col;
  }
  bool NotEquals(const TAddress& o) const { return !Equals(o); }
  bool operator==(const TAddress& o) const { return Equals(o); }
  bool IsEmpty() const {
    return Workbook == nullptr && ExternalFile.empty() && Sheet < 0 && Row < 0 && Col < 0;
  }
  bool HasValue() const { return !IsEmpty(); }
  void Clear() { *this = TAddress(); }
};

// A running average that calculation results can carry.
struct TAverageValue {
  double Sum = 0;
  int64_t Count = 0;
  bool Equals(const TAverageValue& o) const { return Sum == o.Sum && Count == o.Count; }
  // Sum / Count in the general format with the current settings; "#DIV/0!" when Count is 0.
  std::u16string ToString() const;
};

// A GUID in its binary layout: Data1..Data3 little-endian numbers, Data4 eight bytes.
struct TGuid {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  std::array<uint8_t, 8> Data4{};
  bool operator==(const TGuid&) const = default;
};
std::u16string GuidToHexString(const TGuid& guid);     // 8-4-4-4-12 lower-case digits
std::u16string GuidToBracedString(const TGuid& guid);  // the same between braces
std::u16string GuidToCompactHex(const TGuid& guid);    // 32 upper-case digits

// A nil first object equals only nil; otherwise a's virtual equality with b.
bool ObjectEqualsNullSafe(const TVadiDazObject* a, const TVadiDazObject* b);

}  // namespace workbook
