// Running other programs from tests (the oracle readers, LibreOffice): quoting for the shell, reading
// what a command prints, and reading the files they write.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tess_test {

// `s` as one shell word: in single quotes, a quote inside closed, escaped and opened again.
inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs `cmd` through the shell and returns what it writes on standard output; `code`, when given, gets
// its exit code (-1 when it could not run or did not exit).
inline std::string RunAndRead(const std::string& cmd, int* code = nullptr) {
  std::string out;
  if (code) *code = -1;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// Runs a Python program given as text with Debian's interpreter (/usr/bin/python3, which holds the
// oracle readers' packages), the arguments as its sys.argv[1:]; returns what it writes on standard output
// and standard error, `code` (when given) its exit code.
inline std::string RunPython(const std::string& program, const std::vector<std::string>& args,
                             int* code = nullptr) {
  std::string cmd = "/usr/bin/python3 -c " + ShellQuote(program);
  for (const std::string& a : args) cmd += " " + ShellQuote(a);
  return RunAndRead(cmd + " 2>&1", code);
}

// The whole content of a file as text; empty when it cannot be read.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tess_test
