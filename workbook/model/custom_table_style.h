// Custom table styles as the workbook interface hands them out and takes them in: a name, two usage
// flags and up to 28 sections (one per table element: whole table, header row, stripes, ...), each a
// differential format with its flags and a band size. The workbook stores the styles as table-style
// records whose elements point to its differential formats; the conversions below go both ways.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "workbook/cells/cell_format.h"
#include "workbook/cells/excel_color.h"
#include "workbook/foundations/core_types.h"

namespace workbook {

class TXlsxTableStyleRecord;
class TDXFRecordList;
class TDXFRecord;

// The section index: 0 "wholeTable" .. 27 "pageFieldValues" (TableStyleElementName gives the texts).
enum class TTableStyleType : int32_t {
  WholeTable = 0,
  HeaderRow = 1,
  TotalRow = 2,
  FirstColumn = 3,
  LastColumn = 4,
  FirstRowStripe = 5,
  SecondRowStripe = 6,
  FirstColumnStripe = 7,
  SecondColumnStripe = 8,
  PageFieldValues = 27
};

struct TTableApplyFont {
  bool Color = false;
  bool Style = false;      // bold and italic (style bits 1 and 2)
  bool StrikeOut = false;  // style bit 4
  bool Underline = false;
};

struct TTableFont {
  TExcelColor Color;
  uint16_t Style = 0;
  int32_t Underline = 0;
};

struct TTableApplyFill {
  bool Pattern = false;
  bool FgColor = false;
  bool BgColor = false;
};

struct TTableApplyBorders {
  bool Left = false, Top = false, Right = false, Bottom = false, Vertical = false, Horizontal = false;
};

struct TTableBorders {
  TWbOneBorder Left, Top, Right, Bottom, Vertical, Horizontal;
};

class TTableFormat : public TVadiDazObject {
 public:
  TTableFormat() { Fill.Pattern = 0; }
  TTableApplyFont ApplyFont;
  TTableFont Font;
  TTableApplyFill ApplyFill;
  TWbFillPattern Fill;
  TTableApplyBorders ApplyBorders;
  TTableBorders Borders;

  // Every field copied; a gradient is shared by the two copies.
  std::unique_ptr<TTableFormat> Clone() const { return std::make_unique<TTableFormat>(*this); }
  bool HasFont() const {
    return ApplyFont.Color || ApplyFont.Style || ApplyFont.StrikeOut || ApplyFont.Underline;
  }
  bool HasBorders() const;
  // Values count only where their flags apply; the fill is always compared.
  using TVadiDazObject::Equals;
  bool Equals(const TVadiDazObject* other) const override;
  bool Equals(const TTableFormat& other) const;
  size_t GetHashCode() const;
};

class TCustomTableStyleSection : public TVadiDazObject {
 public:
  TCustomTableStyleSection() : Format(std::make_unique<TTableFormat>()) {}
  std::unique_ptr<TTableFormat> Format;
  int32_t BandSize = 0;
  std::unique_ptr<TCustomTableStyleSection> Clone() const;
  using TVadiDazObject::Equals;
  bool Equals(const TVadiDazObject* other) const override;
  size_t GetHashCode() const;
};

class ICustomTableStyle {
 public:
  virtual ~ICustomTableStyle() = default;
  // Section indexes outside 0..27 raise TCoreError::ParameterOutOfRange naming "section".
  virtual TCustomTableStyleSection& CreateSection(int32_t index) = 0;
  virtual void DeleteSection(int32_t index) = 0;
  virtual std::shared_ptr<ICustomTableStyle> Clone() const = 0;
  virtual const std::u16string& GetName() const = 0;
  virtual void SetName(const std::u16string& name) = 0;
  virtual bool GetPivot() const = 0;
  virtual void SetPivot(bool value) = 0;
  virtual bool GetTable() const = 0;
  virtual void SetTable(bool value) = 0;
  virtual int32_t SectionCount() const = 0;
  // The section at the index, or nil.
  virtual TCustomTableStyleSection* GetSection(int32_t index) const = 0;
  // Names compared ignoring case.
  virtual bool Equals(const ICustomTableStyle& other) const = 0;
  virtual size_t GetHashCode() const = 0;
};

class TCustomTableStyle final : public TRefCountObject, public ICustomTableStyle {
 public:
  static constexpr int32_t Sections = 28;
  TCustomTableStyleSection& CreateSection(int32_t index) override;
  void DeleteSection(int32_t index) override;
  std::shared_ptr<ICustomTableStyle> Clone() const override;
  const std::u16string& GetName() const override { return name_; }
  void SetName(const std::u16string& name) override { name_ = name; }
  bool GetPivot() const override { return pivot_; }
  void SetPivot(bool value) override { pivot_ = value; }
  bool GetTable() const override { return table_; }
  void SetTable(bool value) override { table_ = value; }
  int32_t SectionCount() const override { return Sections; }
  TCustomTableStyleSection* GetSection(int32_t index) const override;
  using TVadiDazObject::Equals;
  bool Equals(const ICustomTableStyle& other) const override;
  size_t GetHashCode() const override;

 private:
  static void CheckIndex(int32_t index);
  std::u16string name_;
  bool pivot_ = false;
  bool table_ = false;
  std::array<std::unique_ptr<TCustomTableStyleSection>, Sections> sections_;
};

// A new style: empty name, both flags off, no section.
std::shared_ptr<ICustomTableStyle> CreateCustomTableStyle();

// A workbook's table-style record as a style value, its sections' formats taken from the differential
// formats the elements point to (an element whose format is missing gives an empty format).
std::shared_ptr<ICustomTableStyle> TableStyleFromRecord(const TXlsxTableStyleRecord& record,
                                                        const TDXFRecordList& dxfs);
// A style value as a table-style record: each section's format becomes a differential format, found
// among the workbook's or appended to them.
std::unique_ptr<TXlsxTableStyleRecord> TableStyleToRecord(const ICustomTableStyle& style,
                                                          TDXFRecordList& dxfs);

}  // namespace workbook
