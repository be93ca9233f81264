// Registry of the dump tool's format readers: each reader registers the file extensions it prints.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tessdump {

// Prints the file's content to out; returns the process exit code. Errors go to err.
using DumpFn = std::function<int(const std::string& path, std::ostream& out, std::ostream& err)>;

struct Reader {
  std::vector<std::string> extensions;  // upper case, with the dot: ".CDS"
  DumpFn dump;
};

std::vector<Reader>& Readers();

// A reader claims an argument by something other than its extension (e.g. "mysql://db").
using ClaimFn = std::function<bool(const std::string& arg)>;
struct Claimer {
  ClaimFn claims;
  DumpFn dump;
};
std::vector<Claimer>& Claimers();

// Options of the run. --parts LIST: the later line kinds to print, comma-separated ("all" for every kind).
// Options a reader does not use are ignored by it.
struct Options {
  std::string Parts;
  std::string Sheet;     // --sheet NAME: only that sheet (workbooks)
  std::string Password;  // --password PW: the password to open an encrypted file with
  std::string Engine;  // --engine workbook|compact: which engine reads workbooks (empty: the workbook engine)
  // --edit EDITS: structural edits of the first sheet made before a workbook is printed, separated by
  // ";": insert,RANGE,ROW,COL,COUNT,MODE[,COPYMODE] / delete,RANGE,MODE / move,RANGE,ROW,COL,MODE
  // (RANGE in A1 form, 1-based rows and columns, the insert modes of the workbook engine) /
  // renametable,OLD,NEW; and of the workbook's sheets (1-based): renamesheet,SHEET,NAME /
  // insertsheets,COPYFROM,BEFORE,COUNT (COPYFROM 0: empty sheets) / deletesheets,FIRST,COUNT.
  std::string Edit;
  bool WantsPart(const std::string& kind) const;
  // The kind named in the list itself ("all" does not ask for it).
  bool WantsNamedPart(const std::string& kind) const;
};
Options& RunOptions();

// The SHA-256 of the bytes as 64 lower-case hex digits.
std::string Sha256Hex(const std::vector<uint8_t>& bytes);
// A text as one field of a dump line: UTF-8 with backslash, tab, line feed and carriage return escaped.
std::string Field(const std::u16string& text);

struct Registrar {
  Registrar(std::vector<std::string> extensions, DumpFn fn) {
    Readers().push_back({std::move(extensions), std::move(fn)});
  }
  Registrar(ClaimFn claims, DumpFn fn) { Claimers().push_back({std::move(claims), std::move(fn)}); }
};

}  // namespace tessdump
