// The order of shared-string entries: option byte, then text, then run bytes, then phonetic bytes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "workbook/cells/sst.h"

namespace workbook {
namespace {

// Field order follows the order of comparison, so a case reads left to right as the entry is
// compared.
struct TEntryFields {
  uint8_t Options = 0;
  std::u16string Text;
  std::vector<uint8_t> Runs;
  std::vector<uint8_t> Phonetic;
};

// Creates the entry from the text alone, then overwrites its option byte, runs and phonetic bytes.
// RunsSize and PhoneticSize are set beside their vectors so that the stored sizes agree with the
// bytes.
std::unique_ptr<TSSTEntry> Entry(const TEntryFields& f) {
  std::unique_ptr<TSSTEntry> e(TSSTEntry::CreateFromText(nullptr, f.Text, {}, false));
  e->Str.Options = f.Options;
  e->Str.Runs = f.Runs;
  e->Str.RunsSize = static_cast<int32_t>(f.Runs.size());
  e->Str.PhoneticData = f.Phonetic;
  e->Str.PhoneticSize = static_cast<int32_t>(f.Phonetic.size());
  return e;
}

// Reduces a comparison result to -1, 0 or 1, so the cases depend on its sign and not on its
// magnitude.
int Sign(int32_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(SstEntryOrder, OptionsTextRunsThenPhonetic) {
  struct Case {
    const char* what;
    TEntryFields a, b;
    int expected;
  };
  const std::vector<Case> cases = {
      {"equal", {0, u"abc", {}, {}}, {0, u"abc", {}, {}}, 0},
      {"option byte first", {0, u"b", {}, {}}, {1, u"a", {}, {}}, -1},
      {"text, case-sensitive", {0, u"B", {}, {}}, {0, u"a", {}, {}}, -1},
      {"text", {0, u"b", {}, {}}, {0, u"a", {}, {}}, 1},
      {"a shorter text", {0, u"ab", {}, {}}, {0, u"abc", {}, {}}, -1},
      {"runs after text", {8, u"x", {0, 0, 1, 0}, {}}, {8, u"x", {0, 0, 2, 0}, {}}, -1},
      {"runs decide before phonetic", {8, u"x", {0, 0, 3, 0}, {1}}, {8, u"x", {0, 0, 2, 0}, {2}}, 1},
      {"phonetic last", {4, u"x", {}, {1, 2}}, {4, u"x", {}, {1, 3}}, -1},
  };
  // Compares both ways round, so an order that is not antisymmetric fails, and requires Equals to
  // agree with a result of 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto a = Entry(c.a), b = Entry(c.b);
    EXPECT_EQ(Sign(a->CompareTo(b.get())), c.expected);
    EXPECT_EQ(Sign(b->CompareTo(a.get())), -c.expected);
    EXPECT_EQ(a->Equals(*b), c.expected == 0);
  }
}

}  // namespace
}  // namespace workbook
