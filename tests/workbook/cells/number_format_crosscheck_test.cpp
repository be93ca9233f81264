// The engine's text for (value, format) pairs against what LibreOffice shows for the same cells.
// The table comes from tests/fixtures/numfmt/make_crosscheck.py.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/format_settings.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/number_format.h"

using namespace workbook;

namespace {

// One row of the fixture: the number, the format it is shown under and LibreOffice's text for it.
// The strings stay UTF-8, and the engine's text is turned into UTF-8 before the two are compared.
struct Pair {
  double value;
  std::string format;
  std::string shown;
};

// Reads one pair per tab-separated line. If the table cannot be opened, the first getline fails
// and the result is empty, which the size check in the test turns into a failure.
std::vector<Pair> ReadTable() {
  std::vector<Pair> pairs;
  std::ifstream in(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/numfmt/crosscheck.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Pair p;
    std::string value;
    std::getline(fields, value, '\t');
    std::getline(fields, p.format, '\t');
    // No delimiter is given here, so the shown text takes the rest of the line and keeps trailing
    // blanks, which are part of what a format shows.
    std::getline(fields, p.shown);
    // std::stod throws when the field does not start with a number, so a blank line or a heading
    // row in the table ends the test with an exception.
    p.value = std::stod(value);
    pairs.push_back(p);
  }
  return pairs;
}

// Where LibreOffice is known to show something other than Excel, the engine follows Excel. Each rule
// names the pairs it covers and why they differ.
struct AcceptedDifference {
  const char* reason;
  // A rule sees the engine's text as well as the pair, so it can accept one particular answer and
  // still let a wrong one for the same pair fail.
  bool (*covers)(const Pair& p, const std::string& engine);
};

// A difference accepted for one pair only, with the engine's exact text.
struct ExactText {
  double value;
  const char* format;
  const char* text;
};

// N is deduced from the table passed in, so rows can be added without keeping a count.
template <size_t N>
bool Covers(const ExactText (&table)[N], const Pair& p, const std::string& engine) {
  // The first row with the same value and format decides. If its text differs from the engine's
  // the result is false and later rows are not tried, so a second row for the same pair would have
  // no effect.
  for (const ExactText& t : table)
    if (std::fabs(t.value - p.value) < 1e-12 && p.format == t.format) return engine == t.text;
  return false;
}

// Serials below 60 in the 1900 date system: serial 1 is 1900-01-01 and serial 0 is 1899-12-31, one day
// after LibreOffice's dates; the day and month names are those of that date.
const ExactText kEarly1900[] = {
    {0.0, "m/d/yyyy", "12/31/1899"},
    {1.0, "m/d/yyyy", "1/1/1900"},
    {0.5, "m/d/yyyy", "12/31/1899"},
    {0.001234, "m/d/yyyy", "12/31/1899"},
    {3.14159, "m/d/yyyy", "1/3/1900"},
    {0.3, "m/d/yyyy", "12/31/1899"},
    {2.5, "m/d/yyyy", "1/2/1900"},
    {0.1, "m/d/yyyy", "12/31/1899"},
    {0.0, "d-mmm-yy", "31-Dec-99"},
    {1.0, "d-mmm-yy", "1-Jan-00"},
    {0.5, "d-mmm-yy", "31-Dec-99"},
    {0.001234, "d-mmm-yy", "31-Dec-99"},
    {3.14159, "d-mmm-yy", "3-Jan-00"},
    {0.3, "d-mmm-yy", "31-Dec-99"},
    {2.5, "d-mmm-yy", "2-Jan-00"},
    {0.1, "d-mmm-yy", "31-Dec-99"},
    {0.0, "yyyy-mm-dd hh:mm", "1899-12-31 00:00"},
    {1.0, "yyyy-mm-dd hh:mm", "1900-01-01 00:00"},
    {0.5, "yyyy-mm-dd hh:mm", "1899-12-31 12:00"},
    {0.001234, "yyyy-mm-dd hh:mm", "1899-12-31 00:01"},
    {3.14159, "yyyy-mm-dd hh:mm", "1900-01-03 03:23"},
    {0.3, "yyyy-mm-dd hh:mm", "1899-12-31 07:12"},
    {2.5, "yyyy-mm-dd hh:mm", "1900-01-02 12:00"},
    {0.1, "yyyy-mm-dd hh:mm", "1899-12-31 02:24"},
    {0.0, "dddd", "Sunday"},
    {1.0, "dddd", "Monday"},
    {0.5, "dddd", "Sunday"},
    {0.001234, "dddd", "Sunday"},
    {3.14159, "dddd", "Wednesday"},
    {0.3, "dddd", "Sunday"},
    {2.5, "dddd", "Tuesday"},
    {0.1, "dddd", "Sunday"},
    {1.0, "mmmm", "January"},
};

// Clock times rounded to the second shown (LibreOffice truncates them).
const ExactText kRoundedClock[] = {
    {1234.5678, "h:mm:ss", "13:37:38"}, {0.001234, "h:mm:ss", "0:01:47"}, {99.999, "h:mm:ss", "23:58:34"}};

bool IsDateFormat(const Pair& p) { return TWbNumberFormat::IsDateTimeFormat(rtl::Utf8ToUtf16(p.format)); }

const AcceptedDifference kAccepted[] = {
    {"Excel's 1900 date system counts a 29 February 1900, so dates before 1900-03-01 are one day later "
     "than LibreOffice's, which counts from 1899-12-30 throughout",
     [](const Pair& p, const std::string& e) { return Covers(kEarly1900, p, e); }},
    {"negative serials cannot be shown as dates or times in the 1900 date system: Excel shows the row of #, "
     "LibreOffice a date before 1899-12-30",
     [](const Pair& p, const std::string& e) {
       return IsDateFormat(p) && p.value < 0 && e == "###################";
     }},
    {"serials past 9999-12-31 show as the row of # in Excel and as #FMT in LibreOffice",
     [](const Pair& p, const std::string& e) {
       // The comparison is strict: serial 2958465, the day 9999-12-31 itself, is not covered and
       // must match the table.
       return IsDateFormat(p) && p.value > 2958465 && e == "###################";
     }},
    {"Excel rounds a clock time to the seconds it shows (0.5678 days reads 13:37:38); LibreOffice truncates "
     "clock times but rounds elapsed times",
     [](const Pair& p, const std::string& e) { return Covers(kRoundedClock, p, e); }},
    {"a zero numerator keeps the blank of its \"?\" placeholder in front of the 0 (\" 0/1\")",
     [](const Pair& p, const std::string& e) { return p.format == "?/?" && e == " 0/1"; }},
    {"Excel keeps a decimal point that no digit follows (\"1.\" for \"#.##\"); LibreOffice drops it",
     [](const Pair& p, const std::string& e) { return p.format == "#.##" && !e.empty() && e.back() == '.'; }},
    {"in a two-section format whose first section has a condition with a positive limit, Excel keeps the "
     "minus sign of a negative number shown by the second section; LibreOffice drops it",
     [](const Pair& p, const std::string& e) {
       // The rule is tied to this one format string. For -50 it accepts "-50"; the check for an
       // empty text must come before e[0] is read.
       return p.format == "[>=100]\"big\";0" && p.value < 0 && !e.empty() && e[0] == '-';
     }},
};

// One matching rule is enough, so the order of the rules does not change the outcome.
bool IsAccepted(const Pair& p, const std::string& engine) {
  for (const auto& a : kAccepted)
    if (a.covers(p, engine)) return true;
  return false;
}

}  // namespace

TEST(NumberFormatCrossCheck, AgreesWithLibreOfficeOutsideTheListedDifferences) {
  // The settings must be in place before the first value is formatted, because system date and
  // time patterns are taken from them.
  rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
  const auto pairs = ReadTable();
  // Without this lower limit an empty or cut-off table would pass, since the loop would find no
  // differences.
  ASSERT_GE(pairs.size(), 300u);
  int differences = 0;
  for (const auto& p : pairs) {
    const std::string mine = rtl::Utf16ToUtf8(
        TWbNumberFormat::FormatValue(TFormatValue::FromNumber(p.value), rtl::Utf8ToUtf16(p.format)));
    // Equal texts are settled first, so the rules are asked only about real differences. A rule
    // that no pair needs any longer goes unnoticed.
    if (mine == p.shown || IsAccepted(p, mine)) continue;
    ++differences;
    // ADD_FAILURE records the pair and lets the loop go on, so a single run lists every pair that
    // disagrees.
    ADD_FAILURE() << "format \"" << p.format << "\" value " << p.value << ": engine \"" << mine
                  << "\", LibreOffice \"" << p.shown << "\"";
  }
  EXPECT_EQ(differences, 0);
}
