/*
 * Turns a compiled-in list of function rows into lookup tables by name and by id, and answers
 * queries about argument classes and prefixed names. The first lookup builds the tables, which are
 * never changed or freed, so returned pointers last for the process and reads take no lock.
 * Placeholders for ids chosen by the caller are created on demand in a separate map behind a
 * mutex, and the ordinary lookups don't see them.
 */
#include "workbook/formulas/function_table.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "workbook/foundations/invariants.h"
#include "workbook/foundations/messages.h"

namespace workbook {

namespace {

// Rows of the .inc file are aggregate-initialised, so the field order here must match the column
// order there.
struct TFunctionRow {
  int32_t Id;
  const char16_t* Name;
  int32_t Min, Max;
  bool Volatile;
  int32_t ReturnClass;
  const char16_t* Params;
  bool KeepsArray, FutureXls, FutureXlsx, Xlws, HasCalculation;
};

constexpr TFunctionRow kRows[] = {
#include "workbook/formulas/function_table.inc"
};

// The TTables constructor indexes both arrays without a bounds check, so a row with a higher id
// needs the matching constant raised first.
constexpr int32_t kIdSlots = 768;
constexpr int32_t kCommandSlots = 809;

struct TTables {
  std::vector<std::unique_ptr<TCellFunctionData>> Owned;
  std::unordered_map<std::u16string_view, const TCellFunctionData*> ByName;
  std::array<const TCellFunctionData*, kIdSlots> ById{};
  std::array<const TCellFunctionData*, kCommandSlots> Commands{};
  int32_t CommandCount = 0;

  TTables() {
    Owned.reserve(std::size(kRows));
    for (const TFunctionRow& r : kRows) {
      Owned.push_back(std::make_unique<TCellFunctionData>(r.Id, r.Name, r.Min, r.Max, r.Volatile,
                                                          r.ReturnClass, r.Params, r.KeepsArray, r.FutureXls,
                                                          r.FutureXlsx, r.Xlws, r.HasCalculation));
      const TCellFunctionData* d = Owned.back().get();
      // Bit 0x8000 marks a command, stored at its id without that bit: 0x8005 goes to slot 5.
      // Commands stay out of ByName, so FindByName never returns one.
      if (d->Id & 0x8000) {
        Commands[static_cast<size_t>(d->Id - 0x8000)] = d;
        ++CommandCount;
      } else {
        // The key is a view into the Name of the heap object, which stays put when Owned grows. A
        // repeated name would keep its first row here, while a repeated id keeps its last.
        ByName.emplace(d->Name, d);
        ById[static_cast<size_t>(d->Id)] = d;
      }
    }
  }
};

const TTables& Tables() {
  static const TTables* const tables = new TTables();
  return *tables;
}

struct TPlaceholders {
  std::mutex Lock;
  std::map<int32_t, std::unique_ptr<TCellFunctionData>> ById;
};

TPlaceholders& Placeholders() {
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): lives for the process, never freed
  static TPlaceholders* const placeholders = new TPlaceholders();
  return *placeholders;
}

}  // namespace

TCellFunctionData::TCellFunctionData(int32_t id, std::u16string name, int32_t minArgCount,
                                     int32_t maxArgCount, bool isVolatile, int32_t returnClass,
                                     std::u16string paramClasses, bool keepsArrayArgs, bool futureInXls,
                                     bool futureInXlsx, bool futureXlws, bool hasCalculation)
    : Id(id),
      Name(std::move(name)),
      MinArgCount(minArgCount),
      MaxArgCount(maxArgCount),
      IsVolatile(isVolatile),
      ReturnClass(returnClass),
      ParamClasses(std::move(paramClasses)),
      KeepsArrayArgs(keepsArrayArgs),
      FutureInXls(futureInXls),
      FutureInXlsx(futureInXlsx),
      FutureXlws(futureXlws),
      HasCalculation(hasCalculation) {}

// Without parentheses the last class repeats for further arguments. A parenthesised group must end
// the string and repeats as a whole: in "V(RA)", arguments 0 to 4 read V, R, A, R, A. An empty
// string or negative index raises InternalError.
int32_t TCellFunctionData::GetParamClass(int32_t argIndex) const {
  const std::u16string& s = ParamClasses;
  const int32_t len = static_cast<int32_t>(s.size());
  if (len == 0 || argIndex < 0) RaiseCoreError(TCoreError::InternalError);
  const size_t open = s.find(u'(');
  const int32_t p = open == std::u16string::npos ? -1 : static_cast<int32_t>(open);
  int32_t i = argIndex;
  int32_t last = len - 1;
  // Steps over the "(" and leaves the closing ")" out of the range.
  if (p >= 0 && i >= p) {
    i += 1;
    last = len - 2;
  }
  if (i > last) {
    if (p < 0) {
      i = len - 1;
    } else {
      // For "V(RA)" and argument 3, group is 5 - 1 - 2 = 2 and i is 2 + (3 - 1) % 2 = 2, the R.
      const int32_t group = len - p - 2;
      if (group <= 0) RaiseBrokenInvariant();
      i = p + 1 + ((argIndex - p) % group);
    }
  }
  switch (s[static_cast<size_t>(i)]) {
    case u'V':
    case u'-':
      return 0;
    case u'R':
      return 1;
    case u'A':
      return 2;
    default:
      RaiseBrokenInvariant();
  }
}

std::u16string TCellFunctionData::GetPrefixedName() const {
  // Tested first because this prefix already contains the other one; a function with neither flag
  // gives an empty string.
  if (FutureXlws) return u"_xlfn._xlws." + Name;
  if (FutureInXls) return u"_xlfn." + Name;
  return {};
}

const TCellFunctionData* TXlsFunction::FindByName(std::u16string_view name) {
  const auto& byName = Tables().ByName;
  auto it = byName.find(name);
  return it == byName.end() ? nullptr : it->second;
}

const TCellFunctionData* TXlsFunction::TryFindById(int32_t id, bool& found) {
  const TTables& t = Tables();
  const TCellFunctionData* d = nullptr;
  if (id >= 0 && (id & 0x8000)) {
    // Higher bits survive the mask, so 0x18000 becomes 0x10000 and fails the range check.
    const int32_t n = id & ~0x8000;
    if (n < kCommandSlots) d = t.Commands[static_cast<size_t>(n)];
  } else if (id >= 0 && id < kIdSlots) {
    d = t.ById[static_cast<size_t>(id)];
  }
  found = d != nullptr;
  return d;
}

const TCellFunctionData* TXlsFunction::FindById(int32_t id) {
  bool found = false;
  const TCellFunctionData* d = TryFindById(id, found);
  if (!found)
    RaiseCoreError(TCoreError::ParameterOutOfRange,
                   {std::u16string(u"Function id"), id, int32_t{0}, int32_t{767}});
  return d;
}

// Repeated calls with one id return the same object, which outlives the lock because entries are
// never erased. Its single "V" gives every argument class 0.
const TCellFunctionData* TXlsFunction::GetPlaceholderFunction(int32_t id) {
  TPlaceholders& p = Placeholders();
  std::lock_guard<std::mutex> guard(p.Lock);
  auto it = p.ById.find(id);
  if (it != p.ById.end()) return it->second.get();
  std::string digits = std::to_string(id);
  std::u16string name = u"Unknown" + std::u16string(digits.begin(), digits.end());
  auto d = std::make_unique<TCellFunctionData>(id, name, 0, 255, false, 0, u"V", false, false, false, false,
                                               false);
  const TCellFunctionData* result = d.get();
  p.ById.emplace(id, std::move(d));
  return result;
}

int32_t TXlsFunction::NameCount() { return static_cast<int32_t>(Tables().ByName.size()); }
int32_t TXlsFunction::CommandCount() { return Tables().CommandCount; }

}  // namespace workbook
