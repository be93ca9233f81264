// Built-in number formats named by id alone: the text both engines show for each cell of
// tests/fixtures/numfmt (make_builtin_formats.py) against the text LibreOffice shows for the same cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "tests/support/shell.h"

namespace {

std::string RunDump(const std::string& args, int& code) {
  return tess_test::RunAndRead(std::string(TESS_DUMP) + " " + args + " 2>&1", &code);
}

std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 1 < field.size()) {
      const char c = field[++i];
      out.push_back(c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c);
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

std::string Folder() { return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/numfmt/"; }

// {cell: (format id, LibreOffice's text)} of one file kind.
std::map<std::string, std::pair<int, std::string>> Expected(const std::string& kind) {
  std::map<std::string, std::pair<int, std::string>> cells;
  std::ifstream in(Folder() + "builtin_formats_shown.tsv");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string k, id, cell, text;
    std::getline(fields, k, '\t');
    std::getline(fields, id, '\t');
    std::getline(fields, cell, '\t');
    std::getline(fields, text);
    if (k == kind) cells[cell] = {std::stoi(id), text};
  }
  return cells;
}

// {cell: SHOWN} of the dump.
std::map<std::string, std::string> Shown(const std::string& args) {
  int code = 0;
  const std::string out = RunDump(args, code);
  EXPECT_EQ(code, 0) << out;
  std::map<std::string, std::string> cells;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("cell\t", 0) != 0) continue;
    std::istringstream fields(line);
    std::string f[7];
    for (auto& x : f) std::getline(fields, x, '\t');
    cells[f[2]] = Unescape(f[5]);
  }
  return cells;
}

// The accounting formats 41-44 hold a "* " fill: it repeats the blank to the column width, which a
// CSV does not have; LibreOffice leaves it out, the engine writes it once.
bool EqualButTheFill(int id, const std::string& ours, const std::string& theirs) {
  if (id < 41 || id > 44 || ours.size() != theirs.size() + 1) return false;
  for (size_t i = 0; i < ours.size(); ++i)
    if (ours[i] == ' ' && ours.substr(0, i) + ours.substr(i + 1) == theirs) return true;
  return false;
}

std::string WithoutBlanks(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

// The compact engine's renderer has its own, simpler rules for dates (days counted from 1899-12-30),
// fractions and "?" placeholders: for it only the currency, comma and accounting ids are compared, and
// a "?" outside digits writes no blank there (" $-   " reads " $ - ").
bool CompactCompares(int id) { return (id >= 5 && id <= 8) || (id >= 37 && id <= 44); }

void ExpectShownAsLibreOffice(const std::string& args, const std::string& kind, bool compact = false) {
  const auto expected = Expected(kind);
  ASSERT_GE(expected.size(), 300u) << kind;
  const auto shown = Shown(args);
  EXPECT_EQ(shown.size(), expected.size()) << args;
  for (const auto& [cell, e] : expected) {
    const auto it = shown.find(cell);
    const std::string ours = it == shown.end() ? "(no cell)" : it->second;
    if (ours == e.second || EqualButTheFill(e.first, ours, e.second)) continue;
    if (compact && (!CompactCompares(e.first) || WithoutBlanks(ours) == WithoutBlanks(e.second))) continue;
    ADD_FAILURE() << args << " " << cell << " (format " << e.first << "): engine \"" << ours
                  << "\", LibreOffice \"" << e.second << "\"";
  }
}

}  // namespace

TEST(BuiltInFormats, XlsxNamingTheIdsShowsAsLibreOffice) {
  ExpectShownAsLibreOffice(Folder() + "builtin_formats.xlsx", "xlsx");
}

TEST(BuiltInFormats, XlsWithFormatRecordsShowsAsLibreOffice) {
  ExpectShownAsLibreOffice(Folder() + "builtin_formats.xls", "xls");
  ExpectShownAsLibreOffice("--engine compact " + Folder() + "builtin_formats.xls", "xls", true);
}

// XFs naming the ids without FORMAT records, as Excel writes 37-40: the cells show what the same cells of
// the .xlsx show. (LibreOffice itself shows 5-8 and 41-44 of such a file in General: Excel always writes
// FORMAT records for those ids in its .xls files, so LibreOffice's .xls reader has no text for them.)
TEST(BuiltInFormats, XlsNamingTheIdsShowsAsTheXlsx) {
  ExpectShownAsLibreOffice(Folder() + "builtin_format_ids.xls", "xlsx");
  ExpectShownAsLibreOffice("--engine compact " + Folder() + "builtin_format_ids.xls", "xlsx", true);
}
