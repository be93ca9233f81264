// What LibreOffice reads of the references of .xls files (lo_references.py), as a test sees it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/shell.h"

namespace office_refs {

// The files (each already quoted for the shell, each with a space before it) converted in work: each
// file name with the set of its "KIND<TAB>PLACE<TAB>TEXT" lines. A failed run fails the test.
inline std::map<std::string, std::set<std::string>> ReferencesOf(const std::filesystem::path& work,
                                                                 const std::string& files) {
  int code = -1;
  const std::string out = tess_test::RunAndRead(
      "/usr/bin/python3 " +
          tess_test::ShellQuote(std::string(TESS_SOURCE_DIR) + "/tests/xls_compact/lo_references.py") + " " +
          tess_test::ShellQuote(work.string()) + files + " 2>&1",
      &code);
  EXPECT_EQ(code, 0) << out;
  std::map<std::string, std::set<std::string>> found;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) found[line.substr(0, tab)].insert(line.substr(tab + 1));
  }
  return found;
}

}  // namespace office_refs
