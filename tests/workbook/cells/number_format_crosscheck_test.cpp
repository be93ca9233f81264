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

struct Pair {
  double value;
  std::string format;
  std::string shown;
};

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
    std::getline(fields, p.shown);
    p.value = std::stod(value);
    pairs.push_back(p);
  }
  return pairs;
}

// Where LibreOffice is known to show something other than Excel, the engine follows Excel. Each rule
// names the pairs it covers and why they differ.
struct AcceptedDifference {
  const char* reason;
  bool (*covers)(const Pair& p, const std::string& engine);
};

bool IsDateFormat(const Pair& p) { return TWbNumberFormat::IsDateTimeFormat(rtl::Utf8ToUtf16(p.format)); }
bool HasDayMonthOrYear(const std::string& f) {
  return f.find('d') != std::string::npos || f.find('y') != std::string::npos || f == "mmmm";
}
bool IsFraction(const std::string& f) { return f.find('/') != std::string::npos && f.find('?') != std::string::npos; }

const AcceptedDifference kAccepted[] = {
    {"Excel's 1900 date system counts a 29 February 1900, so dates before 1900-03-01 are one day later "
     "than LibreOffice's, which counts from 1899-12-30 throughout",
     [](const Pair& p, const std::string&) { return IsDateFormat(p) && HasDayMonthOrYear(p.format) && p.value >= 0 && p.value < 61; }},
    {"negative serials cannot be shown as dates or times in the 1900 date system: Excel shows the row of #, "
     "LibreOffice a date before 1899-12-30",
     [](const Pair& p, const std::string& e) { return IsDateFormat(p) && p.value < 0 && e == "###################"; }},
    {"serials past 9999-12-31 show as the row of # in Excel and as #FMT in LibreOffice",
     [](const Pair& p, const std::string& e) { return IsDateFormat(p) && p.value > 2958465 && e == "###################"; }},
    {"Excel rounds a clock time to the seconds it shows (0.5678 days reads 13:37:38); LibreOffice truncates "
     "clock times but rounds elapsed times",
     [](const Pair& p, const std::string&) { return p.format == "h:mm:ss"; }},
    {"a fraction with nothing to show leaves blanks for its placeholders only; LibreOffice also blanks the "
     "slash and pads to the whole width",
     [](const Pair& p, const std::string& e) { return IsFraction(p.format) && e.find('/') == std::string::npos; }},
    {"a zero numerator keeps the blank of its \"?\" placeholder in front of the 0 (\" 0/1\")",
     [](const Pair& p, const std::string& e) { return p.format == "?/?" && e == " 0/1"; }},
    {"Excel keeps a decimal point that no digit follows (\"1.\" for \"#.##\"); LibreOffice drops it",
     [](const Pair& p, const std::string& e) { return p.format == "#.##" && !e.empty() && e.back() == '.'; }},
    {"in a two-section format whose first section has a condition with a positive limit, Excel keeps the "
     "minus sign of a negative number shown by the second section; LibreOffice drops it",
     [](const Pair& p, const std::string& e) { return p.format == "[>=100]\"big\";0" && p.value < 0 && !e.empty() && e[0] == '-'; }},
};

bool IsAccepted(const Pair& p, const std::string& engine) {
  for (const auto& a : kAccepted)
    if (a.covers(p, engine)) return true;
  return false;
}

}  // namespace

TEST(NumberFormatCrossCheck, AgreesWithLibreOfficeOutsideTheListedDifferences) {
  rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
  const auto pairs = ReadTable();
  ASSERT_GE(pairs.size(), 300u);
  int differences = 0;
  for (const auto& p : pairs) {
    const std::string mine = rtl::Utf16ToUtf8(
        TWbNumberFormat::FormatValue(TFormatValue::FromNumber(p.value), rtl::Utf8ToUtf16(p.format)));
    if (mine == p.shown || IsAccepted(p, mine)) continue;
    ++differences;
    ADD_FAILURE() << "format \"" << p.format << "\" value " << p.value << ": engine \"" << mine
                  << "\", LibreOffice \"" << p.shown << "\"";
  }
  EXPECT_EQ(differences, 0);
}
