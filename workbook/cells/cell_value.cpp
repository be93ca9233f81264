/*
 * Builds, reads, prints, compares and hashes the two tagged values of a sheet: a formula result
 * and a cell value. Each has a kind and a few shared fields, so the factories set kind and field
 * together and the As accessors check the kind before they read. A formula cell holds its text,
 * its span and a cached result; printing and ordering go through that cached result, while
 * equality and hashing use the text. Addresses are printed with sheet names from one process-wide
 * resolver, which has to be installed before those names appear.
 */
#include "workbook/cells/cell_value.h"

#include <atomic>
#include <cmath>
#include <functional>

#include "platform/rtl/convert.h"
#include "workbook/cells/calc_value.h"
#include "workbook/cells/core_error_bridge.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

// Turns a count into its stored form: 1 becomes 0 and 0 becomes -1. Only the smallest 32-bit value
// has no predecessor and throws.
int32_t TFormulaSpan::Less1(int32_t count) {
  int32_t r = 0;
  if (__builtin_sub_overflow(count, 1, &r)) throw EIntOverflow("Arithmetic overflow");
  return r;
}

// Undoes Less1: a stored 0 reads as 1, and the -1 that TCellValue::Reset writes reads as 0. Only
// the largest 32-bit value throws.
int32_t TFormulaSpan::Plus1(int32_t stored) {
  int32_t r = 0;
  if (__builtin_add_overflow(stored, 1, &r)) throw EIntOverflow("Arithmetic overflow");
  return r;
}

namespace {

// Shared by every value in the process, and atomic so that it can be installed while other threads
// print addresses. It is null until SetSheetNameResolver is called.
std::atomic<TSheetNameResolver> g_sheetNames{nullptr};

// 0.0 and -0.0 compare equal but differ in their bits, so both are hashed as 0.0 to keep equal
// values on equal hashes.
size_t ValueDoubleHash(double v) { return std::hash<double>()(v == 0 ? 0.0 : v); }

size_t TextHash(const std::u16string& s) { return s.empty() ? 0 : std::hash<std::u16string>()(s); }

std::u16string NumberText(double v) { return cells_detail::FloatText(v, cells_detail::CurrentSettings()); }

// Whole numbers print as a date and others as date and time: 45000.0 takes the first path and
// 45000.5 the second.
std::u16string DateTimeText(double v) {
  try {
    const rtl::TFormatSettings& fs = cells_detail::CurrentSettings();
    if (v == std::trunc(v)) return rtl::DateToStr(v, fs);  // exactly midnight: the date alone
    return rtl::DateTimeToStr(v, fs);
  } catch (const std::exception&) {
    return NumberText(v);  // a value outside the calendar still shows
  }
}

// Returns an empty name when the address has no workbook or no resolver is installed. The pointer
// is loaded once, so the null test and the call see the same function even if another thread
// replaces it in between.
std::u16string SheetNameOf(const TAddress& a) {
  if (!a.Workbook) return {};
  TSheetNameResolver r = g_sheetNames.load();
  return r ? r(a.Workbook, a.Sheet) : std::u16string();
}

std::u16string A1Of(const TAddress& a) {
  return TCellAddress::CreateOnSheet(SheetNameOf(a), a.Row, a.Col, false, false).ToA1Text();
}

}  // namespace

// The names are indexed by the numeric value of TFormulaValueType, so their order must follow the
// enum. A new kind needs both a name here and a higher upper bound, or it reads as "ERROR".
std::u16string FormulaValueTypeName(int32_t kind) {
  static const char16_t* const kNames[] = {u"Empty",     u"Number",  u"DateTime",   u"StringValue",
                                           u"Boolean",   u"Error",   u"MissingArg", u"CellAddress",
                                           u"CellRange", u"Range3D", u"Average",    u"Lambda"};
  if (kind < 0 || kind > 11) return u"ERROR";
  return kNames[kind];
}

// Indexed by TCellValueType in the same way. The two enums agree from 0 to 5 but part at 6, which
// is Formula here and MissingArg there, so the two tables can't be swapped.
std::u16string CellValueTypeName(int32_t kind) {
  static const char16_t* const kNames[] = {u"Empty",   u"Number", u"DateTime", u"StringValue",
                                           u"Boolean", u"Error",  u"Formula"};
  if (kind < 0 || kind > 6) return u"ERROR";
  return kNames[kind];
}

// Replaces the resolver for the whole process; passing null makes sheet names empty again.
void SetSheetNameResolver(TSheetNameResolver resolver) { g_sheetNames.store(resolver); }

// Single formula values

TSingleFormulaValue TSingleFormulaValue::FromNumber(double value) {
  TSingleFormulaValue v;
  v.Kind = TFormulaValueType::Number;
  v.Number = value;
  return v;
}

TSingleFormulaValue TSingleFormulaValue::FromDateTime(double value) {
  TSingleFormulaValue v;
  v.Kind = TFormulaValueType::DateTime;
  v.Number = value;
  return v;
}

TSingleFormulaValue TSingleFormulaValue::FromString(std::u16string_view text) {
  TSingleFormulaValue v;
  v.Kind = TFormulaValueType::StringValue;
  v.Text.assign(text);
  return v;
}

// Stored as 1.0 or 0.0 in the number field; readers test for non-zero, not for exactly 1.
TSingleFormulaValue TSingleFormulaValue::FromBoolean(bool value) {
  TSingleFormulaValue v;
  v.Kind = TFormulaValueType::Boolean;
  v.Number = value ? 1.0 : 0.0;
  return v;
}

// A double holds every 32-bit integer exactly, so the code comes back unchanged when AsError
// rounds it.
TSingleFormulaValue TSingleFormulaValue::FromError(int32_t code) {
  TSingleFormulaValue v;
  v.Kind = TFormulaValueType::Error;
  v.Number = code;
  return v;
}

TSingleFormulaValue TSingleFormulaValue::MissingArg() {
  TSingleFormulaValue v;
  v.Kind = TFormulaValueType::MissingArg;
  return v;
}

TSingleFormulaValue TSingleFormulaValue::FromCellAddress(const TAddress& address) {
  return FromAddressList({address}, false);
}

TSingleFormulaValue TSingleFormulaValue::FromAddressPair(const TAddress& a, const TAddress& b, bool range) {
  return FromAddressList({a, b}, range);
}

// The flag decides how the list is read later: as separate cells when false, as consecutive first
// and last corners when true. The length is not checked here, so an empty or odd list is accepted.
TSingleFormulaValue TSingleFormulaValue::FromAddressList(const std::vector<TAddress>& list, bool range) {
  TSingleFormulaValue v;
  v.Kind = range ? TFormulaValueType::CellRange : TFormulaValueType::CellAddress;
  v.Addresses = list;
  return v;
}

// Kept as two corner addresses without a workbook: first sheet with top-left, then last sheet with
// bottom-right. AsRange3D and ToString rely on this order.
TSingleFormulaValue TSingleFormulaValue::FromRange3D(const TXls3DRange& range) {
  TSingleFormulaValue v;
  v.Kind = TFormulaValueType::Range3D;
  v.Addresses = {TAddress::Create(nullptr, range.FirstSheet, range.Top, range.Left),
                 TAddress::Create(nullptr, range.LastSheet, range.Bottom, range.Right)};
  return v;
}

// The sum and the count stay apart, in Number and Extra, and AsAverage puts them together again.
TSingleFormulaValue TSingleFormulaValue::FromAverage(const TAverageValue& average) {
  TSingleFormulaValue v;
  v.Kind = TFormulaValueType::Average;
  v.Number = average.Sum;
  v.Extra = average.Count;
  return v;
}

// Only the pointer is kept, so the lambda must outlive each use of it through this value. Equals
// compares the pointers, not what they point to.
TSingleFormulaValue TSingleFormulaValue::FromLambda(const void* lambda) {
  TSingleFormulaValue v;
  v.Kind = TFormulaValueType::Lambda;
  v.LambdaRef = lambda;
  return v;
}

// Number serves five kinds (number, date, boolean, error and average), so reading it without this
// check would return, say, an error code as a number. No conversion is tried.
void TSingleFormulaValue::Require(TFormulaValueType kind) const {
  if (Kind == kind) return;
  throw EVadiDazCoreException(StrFormat(u"Formula value is of type {0} and should be of type {1}",
                                        {FormulaValueTypeName(static_cast<int32_t>(Kind)),
                                         FormulaValueTypeName(static_cast<int32_t>(kind))}),
                              0);
}

double TSingleFormulaValue::AsNumber() const {
  Require(TFormulaValueType::Number);
  return Number;
}
double TSingleFormulaValue::AsDateTime() const {
  Require(TFormulaValueType::DateTime);
  return Number;
}
// The reference points into this value, so it must not be used after the value is changed or
// destroyed. The two address list accessors below work the same way.
const std::u16string& TSingleFormulaValue::AsString() const {
  Require(TFormulaValueType::StringValue);
  return Text;
}
bool TSingleFormulaValue::AsBoolean() const {
  Require(TFormulaValueType::Boolean);
  return Number != 0.0;
}
int32_t TSingleFormulaValue::AsError() const {
  Require(TFormulaValueType::Error);
  return RoundToInt32(Number);
}
const std::vector<TAddress>& TSingleFormulaValue::AsCellAddress() const {
  Require(TFormulaValueType::CellAddress);
  return Addresses;
}
const std::vector<TAddress>& TSingleFormulaValue::AsCellRange() const {
  Require(TFormulaValueType::CellRange);
  return Addresses;
}
TXls3DRange TSingleFormulaValue::AsRange3D() const {
  Require(TFormulaValueType::Range3D);
  // The fields are public, so the kind can be Range3D without two corners behind it; this is
  // checked before indexing.
  if (Addresses.size() < 2) RaiseRangeError();
  const TAddress& a = Addresses[0];
  const TAddress& b = Addresses[1];
  return TXls3DRange::Create(a.Sheet, b.Sheet, a.Row, a.Col, b.Row, b.Col);
}
TAverageValue TSingleFormulaValue::AsAverage() const {
  Require(TFormulaValueType::Average);
  return TAverageValue{Number, Extra};
}
const void* TSingleFormulaValue::AsLambda() const {
  Require(TFormulaValueType::Lambda);
  return LambdaRef;
}

// In range form A1, B2, C3, D4 gives "A1:B2, C3:D4", and an odd last address stands alone, as in
// "A1:B2, C3". Otherwise the same four give "A1, B2, C3, D4". An empty list gives empty text.
std::u16string TSingleFormulaValue::AddressListText(const std::vector<TAddress>& list, bool rangeForm) {
  std::u16string s;
  if (!rangeForm) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (i) s += u", ";
      s += A1Of(list[i]);
    }
    return s;
  }
  for (size_t i = 0; i < list.size(); i += 2) {
    if (i) s += u", ";
    s += A1Of(list[i]);
    if (i + 1 < list.size()) s += u":" + A1Of(list[i + 1]);
  }
  return s;
}

// Position counts: the same addresses in another order are not equal.
bool TSingleFormulaValue::AddressListsEqual(const std::vector<TAddress>& a, const std::vector<TAddress>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!a[i].Equals(b[i])) return false;
  return true;
}

// Gives display text and, unlike the As accessors, accepts each kind. Empty and missing arguments
// both print as nothing, so the text can't tell them apart.
std::u16string TSingleFormulaValue::ToString() const {
  switch (Kind) {
    case TFormulaValueType::Empty:
    case TFormulaValueType::MissingArg:
      return {};
    case TFormulaValueType::Number:
      return NumberText(Number);
    case TFormulaValueType::DateTime:
      return DateTimeText(Number);
    case TFormulaValueType::StringValue:
      return Text;
    case TFormulaValueType::Boolean:
      return BoolToFormulaText(Number != 0.0);
    case TFormulaValueType::Error:
      return ErrorCodeToText(RoundToInt32(Number));
    case TFormulaValueType::CellAddress:
      return AddressListText(Addresses, false);
    case TFormulaValueType::CellRange:
      return AddressListText(Addresses, true);
    case TFormulaValueType::Range3D: {
      // Printing reports a range without both corners as text, where AsRange3D raises an error.
      if (Addresses.size() < 2) return u"ERROR";
      const TAddress& a = Addresses[0];
      const TAddress& b = Addresses[1];
      // The sheets are printed as their stored indexes, not as names, because these addresses
      // carry no workbook to ask. Sheets 1 to 3 over A1 to B2 give "1:3!A1:B2".
      return cells_detail::IntText(a.Sheet) + u":" + cells_detail::IntText(b.Sheet) + u"!" +
             TCellAddress::Create(a.Row, a.Col).ToA1Text() + u":" +
             TCellAddress::Create(b.Row, b.Col).ToA1Text();
    }
    case TFormulaValueType::Average:
      return TAverageValue{Number, Extra}.ToString();
    case TFormulaValueType::Lambda:
      return u"<Lambda>";
  }
  return u"ERROR";
}

// Kinds must match first, so the number 5 and the date 5 differ. Numbers are compared exactly,
// without a tolerance, and a NaN is not equal even to itself.
bool TSingleFormulaValue::Equals(const TSingleFormulaValue& o) const {
  if (Kind != o.Kind) return false;
  switch (Kind) {
    case TFormulaValueType::Empty:
    case TFormulaValueType::MissingArg:
      return true;
    case TFormulaValueType::Number:
    case TFormulaValueType::DateTime:
      return Number == o.Number;
    case TFormulaValueType::StringValue:
      return Text == o.Text;
    case TFormulaValueType::Boolean:
      return (Number != 0.0) == (o.Number != 0.0);
    case TFormulaValueType::Error:
      return Number == o.Number;
    case TFormulaValueType::CellAddress:
    case TFormulaValueType::CellRange:
      return AddressListsEqual(Addresses, o.Addresses);
    case TFormulaValueType::Range3D:
      // AsRange3D raises an error when a corner is absent, so it is called only if both sides have
      // two addresses. Otherwise the lists are compared as they are.
      return Addresses.size() >= 2 && o.Addresses.size() >= 2 ? AsRange3D().Equals(o.AsRange3D())
                                                              : AddressListsEqual(Addresses, o.Addresses);
    case TFormulaValueType::Average:
      return Number == o.Number && Extra == o.Extra;
    case TFormulaValueType::Lambda:
      return LambdaRef == o.LambdaRef;
  }
  return false;
}

// Cell values

void TCellValue::Reset() {
  kind_ = TCellValueType::Empty;
  number_ = 0;
  text_.Clear();
  result_.ResetAll();
  // Stored as -1 so that Plus1 reads 0 rows and 0 columns, unlike the one-cell span of a new
  // value. The value still equals TCellValue(), since two empty values are compared by kind alone.
  span_ = TFormulaSpan{-1, -1, 1};
}

void TCellValue::Clear() {
  kind_ = TCellValueType::Empty;
  number_ = 0;
  text_.Clear();
  // The result is replaced only if some field was set, which spares the work when many plain cells
  // are read into one value. A field added to TSingleFormulaValue must be tested here too, or its
  // old content would survive.
  if (result_.Kind != TFormulaValueType::Empty || result_.Number != 0 || !result_.Text.empty() ||
      !result_.Addresses.empty() || result_.Extra != 0 || result_.LambdaRef != nullptr)
    result_ = TSingleFormulaValue();
  span_ = TFormulaSpan{};
}

void TCellValue::SetNumber(double value) {
  // Clear must come first: it removes the text, result and span of the previous content, and it
  // sets the kind to Empty, which would undo the assignment below.
  Clear();
  kind_ = TCellValueType::Number;
  number_ = value;
}

void TCellValue::SetString(std::u16string_view text) {
  Clear();
  kind_ = TCellValueType::StringValue;
  text_.AssignText(text);
}

TCellValue TCellValue::FromNumber(double value) {
  TCellValue v;
  v.kind_ = TCellValueType::Number;
  v.number_ = value;
  return v;
}

TCellValue TCellValue::FromDateTime(double value) {
  TCellValue v;
  v.kind_ = TCellValueType::DateTime;
  v.number_ = value;
  return v;
}

TCellValue TCellValue::FromString(std::u16string_view text) {
  return FromRichString(TRichString::Create(text));
}

// Keeps the rich string as given; FromString also ends here, after wrapping its plain text.
TCellValue TCellValue::FromRichString(const TRichString& text) {
  TCellValue v;
  v.kind_ = TCellValueType::StringValue;
  v.text_ = text;
  return v;
}

TCellValue TCellValue::FromBoolean(bool value) {
  TCellValue v;
  v.kind_ = TCellValueType::Boolean;
  v.number_ = value ? 1.0 : 0.0;
  return v;
}

TCellValue TCellValue::FromError(int32_t code) {
  TCellValue v;
  v.kind_ = TCellValueType::Error;
  v.number_ = code;
  return v;
}

// The formula text shares the field used for string cells, so RawText has to be read together with
// Kind. The number field stays 0, as the cached value is in the result.
TCellValue TCellValue::FromFormula(const TFormula& formula) {
  TCellValue v;
  v.kind_ = TCellValueType::Formula;
  v.text_ = TRichString::Create(formula.Text);
  v.result_ = formula.Result;
  v.span_ = formula.Span;
  return v;
}

// Takes over the text and the result, so the caller must not rely on them in the formula
// afterwards. The span is three small integers and is simply copied.
TCellValue TCellValue::FromFormula(TFormula&& formula) {
  TCellValue v;
  v.kind_ = TCellValueType::Formula;
  v.text_ = TRichString::CreateTaking(std::move(formula.Text));
  v.result_ = std::move(formula.Result);
  v.span_ = formula.Span;
  return v;
}

// Narrows a formula result to what a plain cell can hold, and so loses information: missing
// arguments, cell ranges, 3D ranges, averages and lambdas all become the empty value. It returns
// no value of kind Formula, which CompareTo relies on.
TCellValue TCellValue::FromFormulaValue(const TSingleFormulaValue& value) {
  switch (value.Kind) {
    case TFormulaValueType::Number:
      return FromNumber(value.Number);
    case TFormulaValueType::DateTime:
      return FromDateTime(value.Number);
    case TFormulaValueType::StringValue:
      return FromString(value.Text);
    case TFormulaValueType::Boolean:
      return FromBoolean(value.Number != 0.0);
    case TFormulaValueType::Error:
      return FromError(RoundToInt32(value.Number));
    case TFormulaValueType::CellAddress:
      // An address has no cell kind of its own and becomes a string with its A1 text, or several
      // joined by ", ".
      return FromString(TSingleFormulaValue::AddressListText(value.Addresses, false));
    default:
      return TCellValue();
  }
}

TCellValue TCellValue::FromCalcValue(const TFormulaValue& value) {
  return FromFormulaValue(value.ToSingle());
}

// Does not return, so the accessors can call it and go straight on to read the field.
void TCellValue::WrongKind(TCellValueType asked) const {
  throw EVadiDazCoreException(
      StrFormat(
          u"The TCellValue contains a {0} and it can't be automatically converted to {1}",
          {CellValueTypeName(static_cast<int32_t>(kind_)), CellValueTypeName(static_cast<int32_t>(asked))}),
      0);
}

// Strict about the kind: a date is refused although it uses the same field, and so is a formula
// whose cached result is a number. Use ToFormulaValue to reach the cached result.
double TCellValue::AsNumber() const {
  if (kind_ != TCellValueType::Number) WrongKind(TCellValueType::Number);
  return number_;
}

double TCellValue::AsDateTime() const {
  if (kind_ != TCellValueType::DateTime) WrongKind(TCellValueType::DateTime);
  return number_;
}

const TRichString& TCellValue::AsRichString() const {
  if (kind_ != TCellValueType::StringValue) WrongKind(TCellValueType::StringValue);
  return text_;
}

std::u16string TCellValue::AsStringValue() const { return AsRichString().AsString(); }

bool TCellValue::AsBoolean() const {
  if (kind_ != TCellValueType::Boolean) WrongKind(TCellValueType::Boolean);
  return number_ != 0.0;
}

int32_t TCellValue::AsError() const {
  if (kind_ != TCellValueType::Error) WrongKind(TCellValueType::Error);
  return RoundToInt32(number_);
}

// Builds an independent copy, so changes to the returned formula don't reach the cell.
TFormula TCellValue::AsFormula() const {
  if (kind_ != TCellValueType::Formula) WrongKind(TCellValueType::Formula);
  return TFormula::Create(text_.AsString(), result_, span_);
}

std::u16string TCellValue::ToString() const {
  switch (kind_) {
    case TCellValueType::Empty:
      return {};
    case TCellValueType::Number:
      return NumberText(number_);
    case TCellValueType::DateTime:
      return DateTimeText(number_);
    case TCellValueType::StringValue:
      return text_.AsString();
    case TCellValueType::Boolean:
      return BoolToFormulaText(number_ != 0.0);
    case TCellValueType::Error:
      return ErrorCodeToText(RoundToInt32(number_));
    case TCellValueType::Formula:
      // A formula cell shows its cached result, not its text; without a result it prints as empty.
      return result_.ToString();
  }
  return u"ERROR";
}

// Only string cells return their stored rich string; other kinds are built from the display text.
TRichString TCellValue::ToRichString() const {
  if (kind_ == TCellValueType::StringValue) return text_;
  return TRichString::Create(ToString());
}

// A formula gives a copy of its cached result, with kinds such as ranges or averages intact, where
// FromFormulaValue would drop them. Strings are reduced to their plain text.
TSingleFormulaValue TCellValue::ToFormulaValue() const {
  switch (kind_) {
    case TCellValueType::Number:
      return TSingleFormulaValue::FromNumber(number_);
    case TCellValueType::DateTime:
      return TSingleFormulaValue::FromDateTime(number_);
    case TCellValueType::StringValue:
      return TSingleFormulaValue::FromString(text_.AsString());
    case TCellValueType::Boolean:
      return TSingleFormulaValue::FromBoolean(number_ != 0.0);
    case TCellValueType::Error:
      return TSingleFormulaValue::FromError(RoundToInt32(number_));
    case TCellValueType::Formula:
      return result_;
    default:
      return TSingleFormulaValue();
  }
}

bool TCellValue::Equals(const TCellValue& o) const {
  if (kind_ != o.kind_) return false;
  switch (kind_) {
    case TCellValueType::Empty:
      return true;
    case TCellValueType::Number:
    case TCellValueType::DateTime:
      return number_ == o.number_;
    case TCellValueType::StringValue:
      return text_.Equals(o.text_);
    case TCellValueType::Boolean:
      return (number_ != 0.0) == (o.number_ != 0.0);
    case TCellValueType::Error:
      return RoundToInt32(number_) == RoundToInt32(o.number_);
    case TCellValueType::Formula:
      // The cached result is left out, as in TFormula::Equals, so recalculating a cell doesn't
      // make it unequal to its former self. The cheap span test runs before the texts are built.
      return span_.Equals(o.span_) && text_.AsString() == o.text_.AsString();
  }
  return false;
}

// Must stay in step with Equals: whatever that treats as equal has to hash alike here. The reverse
// isn't needed, so the number 5 and the date 5 collide, as do formulas with equal text but
// different spans.
size_t TCellValue::GetHashCode() const {
  switch (kind_) {
    case TCellValueType::Empty:
      return 17;
    case TCellValueType::Number:
    case TCellValueType::DateTime:
      return ValueDoubleHash(number_);
    case TCellValueType::StringValue:
    case TCellValueType::Formula:
      return TextHash(text_.AsString());
    case TCellValueType::Boolean:
      return number_ != 0.0 ? 1 : 0;
    case TCellValueType::Error:
      return std::hash<int32_t>()(RoundToInt32(number_));
  }
  return 0;
}

namespace {

// Sort rank: numbers (and dates), strings, booleans, errors, empty values.
int32_t SortRank(const TCellValue& v) {
  switch (v.Kind()) {
    case TCellValueType::Number:
    case TCellValueType::DateTime:
      return 0;
    case TCellValueType::StringValue:
      return 1;
    case TCellValueType::Boolean:
      return 2;
    case TCellValueType::Error:
      return 3;
    // Formula would land here as well, but CompareTo replaces formulas by their results before it
    // asks for a rank.
    default:
      return 4;
  }
}

}  // namespace

// Orders by content, with a formula standing for its cached result, so it can return 0 where
// Equals is false: a formula with result 5 ties with the plain number 5. Don't use a 0 from here
// as proof of equality.
int32_t TCellValue::CompareTo(const TCellValue& other) const {
  const TCellValue a = IsFormula() ? FromFormulaValue(result_) : *this;
  const TCellValue b = other.IsFormula() ? FromFormulaValue(other.result_) : other;
  const int32_t ra = SortRank(a), rb = SortRank(b);
  // Different ranks settle the order without looking at the content: the number 100 comes before
  // the string "5", as 0 is less than 1.
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ra) {
    case 0:
      return CompareDouble(a.number_, b.number_);
    case 1: {
      // Both texts are lowered first, so "ABC" and "abc" tie here. What remains is compared by
      // UTF-16 code unit, not by dictionary order.
      const std::u16string x = StrToLowerCulture(a.text_.AsString(), 1);
      const std::u16string y = StrToLowerCulture(b.text_.AsString(), 1);
      const int c = x.compare(y);
      // compare promises only a sign, so the result is brought to -1, 0 or 1.
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case 2:
      // False counts as 0 and true as 1.
      return CompareInt(a.number_ != 0.0, b.number_ != 0.0);
    case 3:
      return CompareInt(RoundToInt32(a.number_), RoundToInt32(b.number_));
  }
  // Reached when both sides are empty, including formulas whose result has no plain cell form, so
  // two different lambdas tie.
  return 0;
}

}  // namespace workbook
