// The same three structural edits made by the workbook engine (through the dump tool's --edit) and by
// LibreOffice (tests/fixtures/edits/make_edits_lo.py): their cell, merge, comment, link, name and
// validation lines agree, but for the differences listed with their reasons in edits_known.txt.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/shell.h"

namespace {

std::string EditsDumpFixture(const char* name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/edits/" + name;
}

std::string RunDumpTool(const std::string& args) {
  return tess_test::RunAndRead(std::string(TESS_DUMP) + " " + args);
}

// The lines of the kinds compared.
std::set<std::string> Compared(const std::string& dump, const std::set<std::string>& kinds) {
  std::set<std::string> lines;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    const std::string kind = line.substr(0, line.find('\t'));
    if (kinds.count(kind)) lines.insert(line);
  }
  return lines;
}

// Our dump of the file after the edits against the dump of LibreOffice's file after the same edits:
// the lines of the kinds agree but for those the known file lists ("ours<TAB>LINE" or
// "theirs<TAB>LINE" for a line only one side prints, each after a "#" line giving the reason).
void ExpectSameLines(const std::string& file, const std::string& edits, const std::string& theirFile,
                     const std::string& knownFile, const std::set<std::string>& kinds) {
  const std::set<std::string> ours =
      Compared(RunDumpTool("--parts all --edit '" + edits + "' " + EditsDumpFixture(file.c_str())), kinds);
  const std::set<std::string> theirs =
      Compared(RunDumpTool("--parts all " + EditsDumpFixture(theirFile.c_str())), kinds);
  ASSERT_FALSE(ours.empty());
  ASSERT_FALSE(theirs.empty());
  std::set<std::string> onlyOurs, onlyTheirs;
  std::ifstream known(EditsDumpFixture(knownFile.c_str()));
  for (std::string line; std::getline(known, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    (line.substr(0, tab) == "ours" ? onlyOurs : onlyTheirs).insert(line.substr(tab + 1));
  }
  for (const std::string& line : ours) {
    if (!theirs.count(line)) {
      EXPECT_TRUE(onlyOurs.count(line)) << "only ours: " << line;
    }
  }
  for (const std::string& line : theirs) {
    if (!ours.count(line)) {
      EXPECT_TRUE(onlyTheirs.count(line)) << "only LibreOffice's: " << line;
    }
  }
  for (const std::string& line : onlyOurs) EXPECT_TRUE(ours.count(line) && !theirs.count(line)) << line;
  for (const std::string& line : onlyTheirs) EXPECT_TRUE(theirs.count(line) && !ours.count(line)) << line;
}

TEST(EditsAgainstLibreOffice, SameLinesButTheKnownDifferences) {
  ExpectSameLines("edits.xlsx", "insert,A4:A4,4,1,3,2,2;delete,G1:G1,3;move,A1:A3,1,8,0", "edits-lo.xlsx",
                  "edits_known.txt", {"cell", "merge", "comment", "link", "name", "validation"});
}

// Three rows inserted at the top, column D deleted, one column inserted at B (make_parts_lo.py): the
// tables, chart series, pictures and other drawing objects of both file kinds follow as LibreOffice's.
TEST(EditsAgainstLibreOffice, PartsFollowAsLibreOfficesDo) {
  const std::string edits = "insert,A1:A1,1,1,3,2,2;delete,D1:D1,3;insert,B1:B1,1,2,1,3,2";
  const std::set<std::string> kinds = {"table", "series", "picture", "object", "validation", "cf", "comment"};
  ExpectSameLines("parts.xlsx", edits, "parts-lo.xlsx", "parts_known_xlsx.txt", kinds);
  ExpectSameLines("parts.xls", edits, "parts-lo.xls", "parts_known_xls.txt", kinds);
}

}  // namespace
