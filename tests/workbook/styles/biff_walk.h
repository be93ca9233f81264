// Test helpers: the records of a BIFF8 Workbook stream, the styles its globals hold, the XF number of
// every cell, and a text form of a resolved format that matches the xlrd dumps.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "workbook/styles/workbook_styles.h"
#include "workbook/styles/xf_checksum.h"

namespace styles_test {

struct Record {
  uint16_t Id = 0;
  std::vector<uint8_t> Data;
  std::vector<std::vector<uint8_t>> Continues;  // CONTINUE (0x003C) and CONTINUEFRT12 (0x087F) bodies
};

// Every record of the Workbook (or Book) stream; throws when the file cannot be read.
std::vector<Record> ReadRecords(const std::string& path);
// True when the globals carry FILEPASS.
bool IsEncrypted(const std::vector<Record>& records);

struct LoadedBook {
  workbook::TWorkbookStyles Styles;
  std::unique_ptr<workbook::TBiff8StylesLoader> Loader;
  // (sheet, row, column) -> BIFF8 XF number.
  std::map<std::tuple<int, int, int>, int> CellXF;
};

// Loads the styles of the globals and the XF numbers of the cells.
std::unique_ptr<LoadedBook> LoadBook(const std::vector<Record>& records);

// The tab-separated fields of dump_xlrd.py for a resolved format.
std::string FormatFields(const workbook::TWbFormat& f, const workbook::TWorkbookStyles& styles);

std::string Utf8(const std::u16string& s);
std::vector<std::string> Split(const std::string& line, char sep);

}  // namespace styles_test
