// The value of a cell as the record layer reads and writes it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/variant.h"

namespace xls_compact {

enum class TXlsVarKind : uint8_t { Empty, Null, Int64, UInt64, Double, Currency, Date, Text, Boolean, Error };

// A tagged value: empty, null, a number (signed or unsigned integer, double, currency, date), a text,
// a Boolean or a cell error (its text, such as "#DIV/0!").
class TXlsVariant {
 public:
  TXlsVariant() = default;
  static TXlsVariant Null() { return Make(TXlsVarKind::Null); }
  static TXlsVariant FromInt64(int64_t v) {
    auto r = Make(TXlsVarKind::Int64);
    r.i_ = v;
    return r;
  }
  static TXlsVariant FromUInt64(uint64_t v) {
    auto r = Make(TXlsVarKind::UInt64);
    r.u_ = v;
    return r;
  }
  static TXlsVariant FromDouble(double v) {
    auto r = Make(TXlsVarKind::Double);
    r.d_ = v;
    return r;
  }
  static TXlsVariant FromCurrency(double v) {
    auto r = Make(TXlsVarKind::Currency);
    r.d_ = v;
    return r;
  }
  static TXlsVariant FromDate(double v) {
    auto r = Make(TXlsVarKind::Date);
    r.d_ = v;
    return r;
  }
  static TXlsVariant FromText(std::u16string v) {
    auto r = Make(TXlsVarKind::Text);
    r.s_ = std::move(v);
    return r;
  }
  static TXlsVariant FromBoolean(bool v) {
    auto r = Make(TXlsVarKind::Boolean);
    r.b_ = v;
    return r;
  }
  static TXlsVariant FromError(std::u16string text) {
    auto r = Make(TXlsVarKind::Error);
    r.s_ = std::move(text);
    return r;
  }
  // From the run-time's variant (no error values there).
  static TXlsVariant FromVariant(const rtl::Variant& v);

  TXlsVarKind Kind() const { return kind_; }
  bool IsEmpty() const { return kind_ == TXlsVarKind::Empty; }
  bool IsNumber() const {
    return kind_ == TXlsVarKind::Int64 || kind_ == TXlsVarKind::UInt64 || kind_ == TXlsVarKind::Double ||
           kind_ == TXlsVarKind::Currency || kind_ == TXlsVarKind::Date;
  }
  // The number as a double; texts are parsed invariantly, Booleans give 1/0; others raise.
  double AsDouble() const;
  bool AsBoolean() const { return b_; }
  // Text and error texts; numbers and Booleans converted as shown ("TRUE"/"FALSE").
  std::u16string AsText() const;
  const std::u16string& Text() const { return s_; }
  // The text, moved out (the variant keeps an empty one).
  std::u16string TakeText() { return std::move(s_); }

  bool operator==(const TXlsVariant& o) const;

 private:
  static TXlsVariant Make(TXlsVarKind k) {
    TXlsVariant r;
    r.kind_ = k;
    return r;
  }
  TXlsVarKind kind_ = TXlsVarKind::Empty;
  int64_t i_ = 0;
  uint64_t u_ = 0;
  double d_ = 0;
  bool b_ = false;
  std::u16string s_;
};

}  // namespace xls_compact
