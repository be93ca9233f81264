// Field kinds of data sets: the kinds of the field-type table, shared by client data sets, the
// data-access tables and the windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cds {

// The 17 kinds of the field-type table, plus ftUnknown (a column the layer cannot map) and
// ftTypedBinary (picture-like bytes some database drivers report).
enum TFieldType : uint8_t {
  ftUnknown = 0,
  ftBlob,
  ftBoolean,
  ftDate,
  ftDateTime,
  ftFloat,
  ftGraphic,
  ftInteger,
  ftLargeint,
  ftMemo,
  ftSmallint,
  ftString,
  ftVariant,
  ftWideString,
  ftWideMemo,
  ftAutoInc,
  ftCurrency,
  ftTimeStamp,
  ftTypedBinary,
};

// "Blob", "Boolean", ..., "String" for both string kinds, "Memo" for both memo kinds, "Unknown".
std::u16string_view FieldTypeName(TFieldType t);

inline bool IsStringKind(TFieldType t) { return t == ftString || t == ftWideString; }
inline bool IsTextBlobKind(TFieldType t) { return t == ftMemo || t == ftWideMemo; }
inline bool IsBinaryBlobKind(TFieldType t) { return t == ftBlob || t == ftGraphic || t == ftTypedBinary; }
inline bool IsBlobKind(TFieldType t) { return IsTextBlobKind(t) || IsBinaryBlobKind(t); }
inline bool IsIntegerKind(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftLargeint || t == ftAutoInc;
}
inline bool IsFloatKind(TFieldType t) { return t == ftFloat || t == ftCurrency; }
inline bool IsDateTimeKind(TFieldType t) { return t == ftDate || t == ftDateTime || t == ftTimeStamp; }
// Kinds whose size is given by the definition (characters); the others have a fixed size.
inline bool KindTakesSize(TFieldType t) { return IsStringKind(t); }

}  // namespace cds
