/*
 * Looks up built-in worksheet functions by number or by name, gives the text of an error code, and
 * implements the popping and peeking of the two stacks. The function data is written once, in
 * groups of functions with the same signature, and is unfolded on the first lookup into an array
 * indexed by number and a hash map from name to number. Both are filled in the same pass and are
 * only read afterwards, so lookups need no set-up call. The stacks share nothing with the table:
 * each instance holds its own items, and reading an empty one raises a message.
 */
#include "xls_compact/formulas/formula_vocabulary.h"

#include <array>
#include <unordered_map>

#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

namespace {

// One signature and the functions that have it. A function that differs in even one of the four
// leading values needs a group of its own, as IF and LOOKUP show: both take 2 to 3 arguments with
// "VRR", but their return types differ.
struct FuncGroup {
  int Min, Max;
  // May have fewer letters than Max: SUM allows 30 arguments and has the single letter "R", NPV
  // allows 30 and has "VR". Code that indexes this by argument position has to allow for that.
  const char16_t* Params;
  TFmReturnType Ret;
  // Name and built-in function number. The number becomes an array index, so it must lie in 0..367
  // and occur once in all the groups.
  std::vector<std::pair<const char16_t*, int>> Funcs;
};

using R = TFmReturnType;

const std::vector<FuncGroup>& Groups() {
  // Built on the first call and kept until the program ends. The order of the groups does not
  // matter to lookups as long as names and numbers are unique.
  static const std::vector<FuncGroup> groups = {
      {0,
       0,
       u"-",
       R::fmValue,
       {{u"NA", 10},
        {u"PI", 19},
        {u"TRUE", 34},
        {u"FALSE", 35},
        {u"RAND", 63},
        {u"NOW", 74},
        {u"TODAY", 221}}},
      {0, 1, u"R", R::fmValue, {{u"ROW", 8}, {u"COLUMN", 9}}},
      {0,
       30,
       u"R",
       R::fmValue,
       {{u"COUNT", 0}, {u"SUM", 4}, {u"COUNTA", 169}, {u"PRODUCT", 183}, {u"SUMSQ", 321}}},
      {0, 30, u"V", R::fmValue, {{u"CONCATENATE", 336}}},
      {1, 1, u"A", R::fmValue, {{u"MDETERM", 163}}},
      {1, 1, u"A", R::fmArray, {{u"TRANSPOSE", 83}, {u"MINVERSE", 164}}},
      {1,
       1,
       u"R",
       R::fmValue,
       {{u"AREAS", 75},
        {u"ROWS", 76},
        {u"COLUMNS", 77},
        {u"ISREF", 105},
        {u"T", 130},
        {u"N", 131},
        {u"COUNTBLANK", 347},
        {u"PHONETIC", 360}}},
      {1,
       1,
       u"V",
       R::fmValue,
       {{u"ISNA", 2},        {u"ISERROR", 3},     {u"SIN", 15},      {u"COS", 16},
        {u"TAN", 17},        {u"ATAN", 18},       {u"SQRT", 20},     {u"EXP", 21},
        {u"LN", 22},         {u"LOG10", 23},      {u"ABS", 24},      {u"INT", 25},
        {u"SIGN", 26},       {u"LEN", 32},        {u"VALUE", 33},    {u"NOT", 38},
        {u"DAY", 67},        {u"MONTH", 68},      {u"YEAR", 69},     {u"HOUR", 71},
        {u"MINUTE", 72},     {u"SECOND", 73},     {u"TYPE", 86},     {u"ASIN", 98},
        {u"ACOS", 99},       {u"CHAR", 111},      {u"LOWER", 112},   {u"UPPER", 113},
        {u"PROPER", 114},    {u"TRIM", 118},      {u"CODE", 121},    {u"ISERR", 126},
        {u"ISTEXT", 127},    {u"ISNUMBER", 128},  {u"ISBLANK", 129}, {u"DATEVALUE", 140},
        {u"TIMEVALUE", 141}, {u"CLEAN", 162},     {u"FACT", 184},    {u"ISNONTEXT", 190},
        {u"ISLOGICAL", 198}, {u"LENB", 211},      {u"ASC", 214},     {u"DBSC", 215},
        {u"SINH", 229},      {u"COSH", 230},      {u"TANH", 231},    {u"ASINH", 232},
        {u"ACOSH", 233},     {u"ATANH", 234},     {u"INFO", 244},    {u"ERROR.TYPE", 261},
        {u"GAMMALN", 271},   {u"EVEN", 279},      {u"FISHER", 283},  {u"FISHERINV", 284},
        {u"NORMSDIST", 294}, {u"NORMSINV", 296},  {u"ODD", 298},     {u"RADIANS", 342},
        {u"DEGREES", 343},   {u"DATESTRING", 352}}},
      {1, 2, u"RV", R::fmValue, {{u"IRR", 62}}},
      {1, 2, u"VR", R::fmValue, {{u"CELL", 125}}},
      {1,
       2,
       u"VV",
       R::fmValue,
       {{u"DOLLAR", 13},
        {u"WEEKDAY", 70},
        {u"LOG", 109},
        {u"LEFT", 115},
        {u"RIGHT", 116},
        {u"TRUNC", 197},
        {u"USDOLLAR", 204},
        {u"LEFTB", 208},
        {u"RIGHTB", 209},
        {u"ROMAN", 354},
        {u"HYPERLINK", 359}}},
      {1, 2, u"VV", R::fmRef, {{u"INDIRECT", 148}}},
      {1, 3, u"VVV", R::fmValue, {{u"FIXED", 14}}},
      {1, 4, u"RRRV", R::fmArray, {{u"TREND", 50}, {u"GROWTH", 52}}},
      {1, 4, u"RRVV", R::fmArray, {{u"LINEST", 49}, {u"LOGEST", 51}}},
      {1, 30, u"A", R::fmValue, {{u"SUMPRODUCT", 228}, {u"MODE", 330}}},
      {1, 30, u"R", R::fmValue, {{u"AVERAGE", 5},    {u"MIN", 6},       {u"MAX", 7},      {u"STDEV", 12},
                                 {u"AND", 36},       {u"OR", 37},       {u"VAR", 46},     {u"STDEVP", 193},
                                 {u"VARP", 194},     {u"MEDIAN", 227},  {u"AVEDEV", 269}, {u"DEVSQ", 318},
                                 {u"GEOMEAN", 319},  {u"HARMEAN", 320}, {u"KURT", 322},   {u"SKEW", 323},
                                 {u"AVERAGEA", 361}, {u"MAXA", 362},    {u"MINA", 363},   {u"STDEVPA", 364},
                                 {u"VARPA", 365},    {u"STDEVA", 366},  {u"VARA", 367}}},
      {2,
       2,
       u"AA",
       R::fmValue,
       {{u"SUMXMY2", 303},
        {u"SUMX2MY2", 304},
        {u"SUMX2PY2", 305},
        {u"CHITEST", 306},
        {u"CORREL", 307},
        {u"COVAR", 308},
        {u"FTEST", 310},
        {u"INTERCEPT", 311},
        {u"PEARSON", 312},
        {u"RSQ", 313},
        {u"STEYX", 314},
        {u"SLOPE", 315}}},
      {2, 2, u"AA", R::fmArray, {{u"MMULT", 165}}},
      {2, 2, u"RR", R::fmArray, {{u"FREQUENCY", 252}}},
      {2,
       2,
       u"RV",
       R::fmValue,
       {{u"LARGE", 325},
        {u"SMALL", 326},
        {u"QUARTILE", 327},
        {u"PERCENTILE", 328},
        {u"TRIMMEAN", 331},
        {u"COUNTIF", 346}}},
      {2,
       2,
       u"VV",
       R::fmValue,
       {{u"ROUND", 27},
        {u"REPT", 30},
        {u"MOD", 39},
        {u"TEXT", 48},
        {u"ATAN2", 97},
        {u"EXACT", 117},
        {u"ROUNDUP", 212},
        {u"ROUNDDOWN", 213},
        {u"CHIDIST", 274},
        {u"CHIINV", 275},
        {u"COMBIN", 276},
        {u"FLOOR", 285},
        {u"CEILING", 288},
        {u"PERMUT", 299},
        {u"TINV", 332},
        {u"POWER", 337},
        {u"NUMBERSTRING", 353}}},
      {2, 3, u"RVR", R::fmValue, {{u"SUMIF", 345}}},
      {2, 3, u"RVV", R::fmValue, {{u"ZTEST", 324}, {u"PERCENTRANK", 329}}},
      {2, 3, u"VRR", R::fmValue, {{u"LOOKUP", 28}, {u"MATCH", 64}}},
      {2, 3, u"VRR", R::fmRef, {{u"IF", 1}}},
      {2, 3, u"VRV", R::fmValue, {{u"RANK", 216}}},
      {2,
       3,
       u"VVV",
       R::fmValue,
       {{u"SEARCH", 82}, {u"FIND", 124}, {u"FINDB", 205}, {u"SEARCHB", 206}, {u"DAYS360", 220}}},
      {2, 4, u"RVVV", R::fmRef, {{u"INDEX", 29}}},
      {2, 5, u"VVVVV", R::fmValue, {{u"ADDRESS", 219}}},
      {2, 30, u"V", R::fmValue, {{u"GETPIVOTDATA", 358}}},
      {2, 30, u"VR", R::fmValue, {{u"NPV", 11}, {u"SUBTOTAL", 344}}},
      {2, 30, u"VR", R::fmRef, {{u"CHOOSE", 100}}},
      {3,
       3,
       u"RRR",
       R::fmValue,
       {{u"DCOUNT", 40},
        {u"DSUM", 41},
        {u"DAVERAGE", 42},
        {u"DMIN", 43},
        {u"DMAX", 44},
        {u"DSTDEV", 45},
        {u"DVAR", 47},
        {u"DPRODUCT", 189},
        {u"DSTDEVP", 195},
        {u"DVARP", 196},
        {u"DCOUNTA", 199},
        {u"DGET", 235}}},
      {3, 3, u"RVV", R::fmValue, {{u"MIRR", 61}}},
      {3, 3, u"VAA", R::fmValue, {{u"FORECAST", 309}}},
      {3,
       3,
       u"VVV",
       R::fmValue,
       {{u"MID", 31},
        {u"DATE", 65},
        {u"TIME", 66},
        {u"SLN", 142},
        {u"MIDB", 210},
        {u"CONFIDENCE", 277},
        {u"CRITBINOM", 278},
        {u"EXPONDIST", 280},
        {u"FDIST", 281},
        {u"FINV", 282},
        {u"GAMMAINV", 287},
        {u"LOGNORMDIST", 290},
        {u"LOGINV", 291},
        {u"NEGBINOMDIST", 292},
        {u"NORMINV", 295},
        {u"STANDARDIZE", 297},
        {u"POISSON", 300},
        {u"TDIST", 301},
        {u"DATEDIF", 351}}},
      {3, 4, u"AAVV", R::fmValue, {{u"PROB", 317}}},
      {3, 4, u"VRRV", R::fmValue, {{u"HLOOKUP", 101}, {u"VLOOKUP", 102}}},
      {3, 4, u"VVVV", R::fmValue, {{u"SUBSTITUTE", 120}}},
      {3, 5, u"RVVVV", R::fmRef, {{u"OFFSET", 78}}},
      {3,
       5,
       u"VVVVV",
       R::fmValue,
       {{u"PV", 56}, {u"FV", 57}, {u"NPER", 58}, {u"PMT", 59}, {u"BETADIST", 270}, {u"BETAINV", 272}}},
      {3, 6, u"VVVVVV", R::fmValue, {{u"RATE", 60}}},
      {4, 4, u"AAVV", R::fmValue, {{u"TTEST", 316}}},
      {4,
       4,
       u"VVVV",
       R::fmValue,
       {{u"REPLACE", 119},
        {u"SYD", 143},
        {u"REPLACEB", 207},
        {u"BINOMDIST", 273},
        {u"GAMMADIST", 286},
        {u"HYPGEOMDIST", 289},
        {u"NORMDIST", 293},
        {u"WEIBULL", 302},
        {u"ISPMT", 350}}},
      {4, 5, u"VVVVV", R::fmValue, {{u"DDB", 144}, {u"DB", 247}}},
      {4, 6, u"VVVVVV", R::fmValue, {{u"IPMT", 167}, {u"PPMT", 168}}},
      {5, 7, u"VVVVVVV", R::fmValue, {{u"VDB", 222}}},
  };
  return groups;
}

// Entries answers lookups by number and ByName lookups by name; ByName stores the number, not a
// second copy of the entry.
struct FuncTable {
  std::array<TCellFuncData, kFuncNameCount> Entries;
  std::unordered_map<std::u16string, int> ByName;
  FuncTable() {
    // Every slot first gets a placeholder, because the numbers in the groups have gaps. Number 53,
    // for instance, is in no group and stays "NotAFunction53" with no arguments. Placeholders are
    // not put into ByName, so searching for such a name gives -1.
    for (int i = 0; i < kFuncNameCount; ++i) {
      std::string digits = std::to_string(i);
      // The digits are ASCII, so widening them one by one from char to char16_t gives the same
      // text.
      Entries[static_cast<size_t>(i)] = {
          i,  u"NotAFunction" + std::u16string(digits.begin(), digits.end()), 0, 0, TFmReturnType::fmValue,
          u""};
    }
    // Must run after the placeholder loop, which would otherwise overwrite the real entries.
    for (const FuncGroup& g : Groups()) {
      for (const auto& [name, index] : g.Funcs) {
        // Return type comes before the parameter letters here, the reverse of their order in
        // FuncGroup. SUMIF from the group {2, 3, "RVR", fmValue} becomes Entries[345] = {345,
        // "SUMIF", 2, 3, fmValue, "RVR"}. The index is not range-checked, so adding a function
        // numbered 368 or higher requires raising kFuncNameCount first.
        Entries[static_cast<size_t>(index)] = {index, name, g.Min, g.Max, g.Ret, g.Params};
        ByName[name] = index;
      }
    }
  }
};

const FuncTable& Table() {
  // The language runs this initialisation once, even when several threads make the first call
  // together. The constructor calls Groups(), which must therefore never call back into Table().
  static const FuncTable table;
  return table;
}

}  // namespace

// The reference points into the static table and stays valid while the program runs. An index
// outside the table throws std::out_of_range; a negative one does too, since the cast turns it
// into a huge unsigned value.
const TCellFuncData& FuncNameArray(int index) { return Table().Entries.at(static_cast<size_t>(index)); }

// The comparison is case-sensitive: "SUM" gives 4, "sum" gives -1. Test the result against -1 and
// not for zero, because 0 is the number of COUNT.
int FindFuncByName(std::u16string_view name) {
  const auto& map = Table().ByName;
  // The map is keyed by std::u16string and its plain find takes that type, hence the temporary
  // copy of the view.
  auto it = map.find(std::u16string(name));
  return it == map.end() ? -1 : it->second;
}

std::u16string_view FormulaErrorText(uint8_t code) {
  // The two arrays run in parallel: the position of the code in one selects the text in the other.
  // Both need at least seven elements, and a code added to them is found only if this bound grows
  // too.
  for (int i = 0; i < 7; ++i) {
    if (ErrorCodeValues[i] == code) return ErrorCodeTexts[i];
  }
  return fmErrUnknown;
}

// Not virtual, unlike Push: popping from a TFormulaStack leaves its three whitespace strings as
// they are, while pushing clears them.
std::u16string TStringStack::Pop() {
  // The check has to come first, because back() on an empty vector is undefined; the code relies
  // on RaiseMessage not returning.
  if (FList.empty()) RaiseMessage(ErrStringStackEmpty);
  // Moved out before pop_back destroys the element, which spares a copy of a possibly long text.
  std::u16string s = std::move(FList.back());
  FList.pop_back();
  return s;
}

// The reference is to the element inside the vector, so a later Push or Pop can invalidate it;
// copy the text if it must outlive that.
const std::u16string& TStringStack::Peek() const {
  if (FList.empty()) RaiseMessage(ErrStringStackEmpty);
  return FList.back();
}

// Returns a copy, so the result stays usable after the element is gone. An empty stack raises its
// own message, distinct from that of the string stack.
TWhiteSpace TWhiteSpaceStack::Pop() {
  if (FList.empty()) RaiseMessage(ErrWhiteSpaceStackEmpty);
  TWhiteSpace w = FList.back();
  FList.pop_back();
  return w;
}

// As with the string stack, the reference holds only until the stack next changes.
const TWhiteSpace& TWhiteSpaceStack::Peek() const {
  if (FList.empty()) RaiseMessage(ErrWhiteSpaceStackEmpty);
  return FList.back();
}

}  // namespace xls_compact
