// Running other programs from tests (the oracle readers, LibreOffice): quoting for the shell and
// reading what a command prints.
#pragma once

#include <cstdio>
#include <string>

namespace tess_test {

// `s` as one shell word: in single quotes, a quote inside closed, escaped and opened again.
inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs `cmd` through the shell and returns what it writes on standard output.
inline std::string RunAndRead(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace tess_test
