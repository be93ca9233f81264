/*
 * Converts between the run-time's variant, the record layer's cell value, and plain doubles and
 * texts. FromVariant picks the kind, and that kind decides which one of the value fields is
 * meaningful; the other methods switch on it before they read a field. Double, Currency and Date
 * share one field and differ only by kind. That difference still counts in comparisons, where
 * kinds must match before values are looked at.
 */
#include "xls_compact/records/cell_variant.h"

#include <cmath>
#include <cstdio>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"

namespace xls_compact {

TXlsVariant TXlsVariant::FromVariant(const rtl::Variant& v) {
  switch (v.Type()) {
    case rtl::VarType::Empty:
      return {};
    case rtl::VarType::Null:
      return Null();
    case rtl::VarType::SmallInt:
    case rtl::VarType::Integer:
    case rtl::VarType::Int64:
    case rtl::VarType::Byte:
      // The integer types widen to Int64, so their original width is not kept; UInt64 never
      // results from this conversion.
      return FromInt64(v.AsInt64());
    case rtl::VarType::Single:
    case rtl::VarType::Double:
      return FromDouble(v.AsDouble());
    case rtl::VarType::Currency:
      return FromCurrency(v.AsDouble());
    case rtl::VarType::Date:
      return FromDate(v.AsDouble());
    case rtl::VarType::String:
      return FromText(v.AsString());
    case rtl::VarType::Boolean:
      return FromBoolean(v.AsBoolean());
  }
  // Reached for a type the switch does not list; such a value becomes Empty.
  return {};
}

double TXlsVariant::AsDouble() const {
  switch (kind_) {
    case TXlsVarKind::Int64:
      // Whole numbers beyond 2^53 in size may be rounded here, since a double has 53 bits of
      // precision.
      return static_cast<double>(i_);
    case TXlsVarKind::UInt64:
      return static_cast<double>(u_);
    case TXlsVarKind::Double:
    case TXlsVarKind::Currency:
    case TXlsVarKind::Date:
      return d_;
    case TXlsVarKind::Boolean:
      return b_ ? -1.0 : 0.0;
    case TXlsVarKind::Empty:
      return 0.0;
    case TXlsVarKind::Text: {
      const std::string u8 = rtl::Utf16ToUtf8(s_);
      char* end = nullptr;
      const double d = std::strtod(u8.c_str(), &end);
      // The whole text has to be consumed: "12.5" gives 12.5, while "12abc" and an empty text go
      // on to the error.
      if (!u8.empty() && end && *end == '\0') return d;
      throw rtl::EConvertError("'" + u8 + "' is not a valid floating point value");
    }
    // Null and Error values end up here.
    default:
      throw rtl::EConvertError("Could not convert variant to double");
  }
}

std::u16string TXlsVariant::AsText() const {
  char buf[64];
  switch (kind_) {
    case TXlsVarKind::Empty:
    case TXlsVarKind::Null:
      return {};
    case TXlsVarKind::Int64:
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(i_));
      break;
    case TXlsVarKind::UInt64:
      std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(u_));
      break;
    case TXlsVarKind::Double:
    case TXlsVarKind::Currency:
    case TXlsVarKind::Date:
      // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is shown as 0.3. A date
      // comes out as its plain number.
      std::snprintf(buf, sizeof buf, "%.15g", d_);
      break;
    case TXlsVarKind::Boolean:
      return b_ ? u"TRUE" : u"FALSE";
    case TXlsVarKind::Text:
    case TXlsVarKind::Error:
      return s_;
  }
  return rtl::Utf8ToUtf16(buf);
}

// There is no conversion between kinds: Int64 1 and Double 1.0 are unequal.
bool TXlsVariant::operator==(const TXlsVariant& o) const {
  if (kind_ != o.kind_) return false;
  switch (kind_) {
    case TXlsVarKind::Empty:
    case TXlsVarKind::Null:
      return true;
    case TXlsVarKind::Int64:
      return i_ == o.i_;
    case TXlsVarKind::UInt64:
      return u_ == o.u_;
    case TXlsVarKind::Boolean:
      return b_ == o.b_;
    case TXlsVarKind::Text:
    case TXlsVarKind::Error:
      return s_ == o.s_;
    default:
      // Two NaNs count as equal here, although == on doubles says otherwise, so a value always
      // equals its own copy.
      return d_ == o.d_ || (std::isnan(d_) && std::isnan(o.d_));
  }
}

}  // namespace xls_compact
