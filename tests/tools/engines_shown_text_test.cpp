// The two engines show the same text for the same number and format: a table of formats (those of
// both engines' number-format tables) and values, each shown through the compact engine's compiled
// cell format and the workbook engine's compiled number format. The differences known today are
// listed with both texts in engines_shown_known.txt; the test fails on a new difference and on a listed
// one that is gone, so the list stays exact.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/convert.h"
#include "platform/rtl/unicode.h"
#include "platform/rtl/variant.h"
#include "workbook/cells/number_format.h"
#include "xls_compact/number_format.h"

namespace {

std::string Escaped(const std::u16string& s) {
  std::string out;
  // The loop runs over UTF-8 bytes. The three escaped characters are ASCII and cannot occur inside
  // a multi-byte sequence, so a euro sign passes through unchanged.
  for (char c : rtl::Utf16ToUtf8(s)) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

TEST(EnginesShownText, BothEnginesShowTheSameTextOutsideTheListedDifferences) {
  const std::vector<std::u16string> formats = {u"General",
                                               u"0",
                                               u"0.00",
                                               u"#,##0",
                                               u"#,##0.00",
                                               u"0%",
                                               u"0.00%",
                                               u"0.00E+00",
                                               u"##0.0E+0",
                                               u"# ?/?",
                                               u"# ?\?/??",
                                               u"0.0000000000",
                                               u"000.0",
                                               u"$#,##0_);($#,##0)",
                                               u"$#,##0.00_);[Red]($#,##0.00)",
                                               u"#,##0.00;-#,##0.00;\"zero\"",
                                               u"\"USD \"#,##0.00\" net\"",
                                               u"[Blue]0.00;[Red]-0.00",
                                               u"[>=100]0.0;[<0]\\-0.00;0",
                                               u"m/d/yyyy",
                                               u"mm-dd-yy",
                                               u"d-mmm-yy",
                                               u"d-mmm",
                                               u"mmm-yy",
                                               u"yyyy-mm-dd",
                                               u"dd/mm/yyyy hh:mm",
                                               u"m/d/yy h:mm",
                                               u"h:mm",
                                               u"h:mm:ss",
                                               u"mm:ss",
                                               u"hh:mm:ss",
                                               u"dddd, mmmm d, yyyy",
                                               u"h:mm AM/PM",
                                               u"h:mm:ss AM/PM",
                                               u"[h]:mm:ss",
                                               u"mm:ss.0",
                                               u"@",
                                               u"0.00;@",
                                               u"#,##0;-#,##0;\"-\"",
                                               u"0;;",
                                               u"[=0]\"zero\";0.00",
                                               u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)",
                                               u"0.00\\ \"kg\"",
                                               u"+0.0;-0.0;0",
                                               u"#,##0.00 \u20ac",
                                               u"[$\u20ac-407] #,##0",
                                               u"#,##0,",
                                               u"[Red]General",
                                               u"0;0",
                                               u"0;0;",
                                               u"[<0]0",
                                               u"[h]",
                                               u"[mm]",
                                               u"[ss]",
                                               u"d/m/yyyy"};
  // Many values sit on an edge: 2.675 is stored slightly below its decimal form, 0.125 is an exact
  // half at two decimals, 99999.999 carries into a new digit at two decimals, and 43831.999994
  // lies about half a second before midnight.
  const std::vector<double> values = {0,    -0.0,      1,       -1,        0.5,      -0.5,         0.125,
                                      0.25, 2.675,     -2.675,  1234.5,    -1234.5,  1234567.891,  1e-7,
                                      1e15, 1e20,      45000,   45000.25,  45000.75, 43831.999994, 1.5,
                                      150,  0.1 + 0.2, 1.0 / 3, 99999.999, 5678.5,   -5678.5};
  // A set drops repeated lines and sorts the rest, so the report comes out in the same order
  // whatever the order of the formats and values.
  std::set<std::string> found;
  for (const std::u16string& f : formats) {
    // Both engines compile a format once and the compiled objects serve the whole row of values,
    // so a text that depended on an earlier call would show up as a difference too.
    const xls_compact::TCompiledCellFormat compact(f);
    const workbook::TCompiledNumberFormat wb(f);
    for (double x : values) {
      // Render needs a place for the colour, but the comparison covers the text alone: a section
      // such as [Red] counts through the characters it yields, not through its colour.
      uint32_t color = 0;
      const std::u16string a = compact.Render(rtl::Variant::FromDouble(x), false, color);
      const std::u16string b = wb.FormatNumber(x);
      if (a != b) {
        // The fields are format, value, compact text and workbook text. The whole line is the key
        // looked up in the list, so a change in just one engine's text gives both a new difference
        // and a listed one that is gone.
        found.insert(Escaped(f) + "\t" + rtl::Utf16ToUtf8(rtl::FloatToStrInvariant(x)) + "\t" + Escaped(a) +
                     "\t" + Escaped(b));
      }
    }
  }
  // If the list cannot be opened, this set stays empty and the differences found are reported as
  // new, so a missing file does not hide them.
  std::set<std::string> known;
  std::ifstream in(std::string(TESS_SOURCE_DIR) + "/tests/tools/engines_shown_known.txt");
  // rfind with position 0 tests whether the line starts with //, which marks a comment in the
  // list. Other lines are taken verbatim, so a trailing space would keep an entry from matching.
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line.rfind("//", 0) != 0) known.insert(line);
  std::ostringstream report;
  // Both directions are gathered before the one expectation below, so a single run shows the
  // complete set of changes to make in the list.
  for (const std::string& d : found)
    if (!known.count(d)) report << "new difference: " << d << "\n";
  for (const std::string& d : known)
    if (!found.count(d)) report << "listed difference gone: " << d << "\n";
  std::cout << found.size() << " known differences between the engines' shown texts\n";
  EXPECT_TRUE(report.str().empty()) << report.str();
}

}  // namespace
