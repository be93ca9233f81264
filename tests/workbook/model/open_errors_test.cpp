// Catching the engine's root exception catches every failure of an open: over every real file, read
// strictly and tolerantly, and over damaged inputs of each kind public files show (undecodable XML, a
// corrupt package, records past their bounds), the file object raises nothing but EVadiDazException,
// and a failure of the layers below the engine names the file and the part being read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/le_append.h"
#include "tests/support/real_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8_text.h"
#include "tests/workbook/model/record_splicer.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

using tess_test::U8;

// What an open raises: "" when it opens, "engine: MESSAGE" for the engine's errors, "other: WHAT" for
// anything else.
std::string OpenOutcome(const std::string& file, bool tolerant) {
  // No handler: a tolerant load's reports go nowhere.
  SetErrorTraceHandler(nullptr, nullptr);
  TXlsFile xls;
  xls.RecoveryMode = tolerant;
  try {
    xls.Open(file);
  } catch (const EVadiDazException& e) {
    return "engine: " + U8(e.Message());
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
  return "";
}

// Every file of the real folder, workbooks of every format and the other files beside them.
std::vector<std::filesystem::path> EveryRealFile() {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::exists(tess_test::RealFolder())) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(tess_test::RealFolder()))
    if (e.is_regular_file() && e.path().filename() != "SOURCES.md") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

class RealFileOpen : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(RealFileOpen, RaisesOnlyTheEnginesErrors) {
  for (const bool tolerant : {false, true}) {
    SCOPED_TRACE(tolerant ? "tolerant" : "strict");
    const std::string outcome = OpenOutcome(GetParam().string(), tolerant);
    EXPECT_NE(outcome.rfind("other: ", 0), 0u) << outcome;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRealFile, RealFileOpen, ::testing::ValuesIn(EveryRealFile()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& caseInfo) {
                           return tess_test::RealCaseName(caseInfo.param);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealFileOpen);

std::string XlsxFixture(const std::string& name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/xlsx/" + name;
}

// Damaged packages (tests/fixtures/xlsx/make_damaged.py), each of one kind: the open ends with the
// engine's error of an unreadable file, whose message names the file, the part and what failed.
TEST(OpenErrors, DamagedPackagesEndWithTheEnginesErrorNamingFileAndPart) {
  const struct {
    const char* File;
    const char* Part;     // named in the message; nullptr: the package as a whole
    const char* Failure;  // what the layer below said
  } cases[] = {
      {"damaged_charref.xlsx", "/xl/worksheets/sheet1.xml", "'xZZ' is not a valid integer value"},
      {"damaged_tags.xlsx", "/xl/worksheets/sheet1.xml", nullptr},
      {"damaged_entities.xlsx", "/xl/worksheets/sheet1.xml", nullptr},
      {"damaged_package.xlsx", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string file = XlsxFixture(c.File);
    for (const bool tolerant : {false, true}) {
      SCOPED_TRACE(tolerant ? "tolerant" : "strict");
      TXlsFile xls;
      xls.RecoveryMode = tolerant;
      try {
        xls.Open(file);
        ADD_FAILURE() << "opened";
      } catch (const EVadiDazXlsAdapterException& e) {
        const std::string message = U8(e.Message());
        EXPECT_EQ(e.ErrorCode(), static_cast<int32_t>(TXlsAdapterError::ErrorReadingRecords)) << message;
        EXPECT_NE(message.find("file \"" + file + "\""), std::string::npos) << message;
        if (c.Part) {
          EXPECT_NE(message.find(std::string("part \"") + c.Part + "\""), std::string::npos) << message;
        }
        if (c.Failure) {
          EXPECT_NE(message.find(c.Failure), std::string::npos) << message;
        }
      } catch (const EVadiDazException& e) {
        // The engine's own error of a file it refuses, met before any layer below failed.
        EXPECT_EQ(c.Part, nullptr) << U8(e.Message());
      } catch (const std::exception& e) {
        ADD_FAILURE() << "not the engine's error: " << e.what();
      }
    }
  }
  // A bad number in an attribute is no damage that ends the open.
  EXPECT_EQ(OpenOutcome(XlsxFixture("bad_attributes.xlsx"), false), "");
}

// Every cell of every sheet: "sheet!row,col=value".
std::vector<std::string> EveryCell(const TXlsFile& xls) {
  std::vector<std::string> cells;
  for (int32_t sheet = 1; sheet <= xls.SheetCount(); ++sheet)
    for (int32_t row = 1; row <= xls.GetRowCountOnSheet(sheet); ++row)
      for (int32_t index = 1; index <= xls.ColCountInRowOnSheet(sheet, row); ++index) {
        const int32_t col = xls.ColFromIndexOnSheet(sheet, row, index);
        int32_t xf = -1;
        cells.push_back(std::to_string(sheet) + "!" + std::to_string(row) + "," + std::to_string(col) + "=" +
                        U8(xls.GetCellValueOnSheet(sheet, row, col, xf).ToString()));
      }
  return cells;
}

// The records a tolerant open reported as repaired.
struct TRepairedRecords {
  std::vector<std::string> Records;
  TRepairedRecords() {
    SetErrorTraceHandler(
        [](void* context, const TVadiDazErrorInfo& info) {
          if (info.ErrorKind == TRecoveryInvalidRecord::Kind)
            static_cast<TRepairedRecords*>(context)->Records.push_back(
                U8(static_cast<const TRecoveryInvalidRecord&>(info).Record));
        },
        this);
  }
  TRepairedRecords(const TRepairedRecords&) = delete;
  TRepairedRecords& operator=(const TRepairedRecords&) = delete;
  ~TRepairedRecords() { SetErrorTraceHandler(nullptr, nullptr); }
};

// Damaged binary workbooks, as a fuzzer makes them: records whose lengths or ranges run past their
// record or past the sheet. A record past its bounds ends a strict open with the engine's error naming
// the file and the stream; a damaged style record opens tolerantly with a default in its place and
// every cell; a range past the sheet is no damage that ends it.
TEST(OpenErrors, DamagedXlsRecordsEndWithTheEnginesErrorOrOpen) {
  using TBytes = std::vector<uint8_t>;
  const auto words = [](std::initializer_list<uint32_t> values, TBytes prefix = {}) {
    for (const uint32_t v : values) tess_test::Put16(prefix, v);
    return prefix;
  };
  const struct {
    const char* What;
    bool InGlobals;  // before the globals' first XF; else at the end of the first sheet
    uint16_t Id;
    TBytes Body;
    bool Refused;          // a strict open ends with the engine's error of an unreadable file
    const char* Repaired;  // the record a tolerant open reports, opening with every cell; nullptr: none
  } cases[] = {
      // FORMAT 164 whose text declares 245 characters and holds 7.
      {"format text past its record", true, 0x041E, words({164, 245}, {}), true, "FORMAT"},
      // An XF of 9 bytes: the font, format and alignment words and no more.
      {"XF cut short", true, 0x00E0, TBytes{0, 0, 0, 0, 0xF5, 0xFF, 0x20, 0, 0}, true, "XF"},
      // A STYLE record of one byte, and a user style whose name declares 40 characters and holds 2.
      {"style cut short", true, 0x0293, TBytes{0x10}, true, "STYLE"},
      {"style name past its record", true, 0x0293, TBytes{0x10, 0, 40, 0, 0, 'a', 'b'}, true, "STYLE"},
      // The header of the later style records and no more.
      {"style extension cut short", true, 0x0892, TBytes(14, 0), true, "STYLEEX"},
      {"XF checksum cut short", true, 0x087C, TBytes(12, 0), true, "XFCRC"},
      {"palette cut short", true, 0x0092, TBytes{56}, true, "PALETTE"},
      {"merged area past the last column", false, 0x00E5, words({1, 0, 0, 0, 300}), false, nullptr},
      {"merged area upside down", false, 0x00E5, words({1, 5, 2, 0, 0}), false, nullptr},
      {"dimensions past the last column", false, 0x0200, words({0, 0, 0, 0, 300, 0, 0}), false, nullptr},
      {"note past the last column", false, 0x001C, words({0, 300, 0, 0, 0}), false, nullptr},
      {"column widths past the last column", false, 0x007D, words({0, 300, 2000, 15, 0, 0}), false, nullptr},
      {"conditional format past the last column", false, 0x01B0, words({1, 0, 0, 0, 300}, TBytes(20, 0)),
       false, nullptr},
      {"hyperlink past the last column", false, 0x01B8,
       [&] {
         TBytes b = words({0, 0, 0, 300});
         b.resize(b.size() + 24, 0);
         return b;
       }(),
       false, nullptr},
  };
  const std::string fixture = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/extras.xls";
  std::vector<std::string> fixtureCells;
  {
    TXlsFile xls;
    xls.Open(fixture);
    fixtureCells = EveryCell(xls);
  }
  ASSERT_FALSE(fixtureCells.empty());
  const tess_test::TTempDir dir("open_errors_xls");
  const std::string file = (dir / "damaged.xls").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TBytes body = c.Body;
    if (c.Id == 0x041E) {
      // The seven characters the record holds, after the option byte.
      body.push_back(0);
      for (const char ch : std::string("General")) body.push_back(static_cast<uint8_t>(ch));
    }
    TRecordSplicer splicer(fixture);
    if (c.InGlobals)
      splicer.IntoGlobals(0x00E0, Record(c.Id, body));
    else
      splicer.IntoSheet(0, Record(c.Id, body));
    const TBytes bytes = splicer.File();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    for (const bool tolerant : {false, true}) {
      SCOPED_TRACE(tolerant ? "tolerant" : "strict");
      const bool refused = c.Refused && !(tolerant && c.Repaired);
      const TRepairedRecords repaired;
      TXlsFile xls;
      xls.RecoveryMode = tolerant;
      try {
        xls.Open(file);
        EXPECT_FALSE(refused) << "opened";
        if (tolerant && c.Repaired) {
          EXPECT_EQ(repaired.Records, std::vector<std::string>{c.Repaired});
          EXPECT_EQ(EveryCell(xls), fixtureCells);
        }
      } catch (const EVadiDazXlsAdapterException& e) {
        const std::string message = U8(e.Message());
        EXPECT_TRUE(refused) << message;
        EXPECT_EQ(e.ErrorCode(), static_cast<int32_t>(TXlsAdapterError::ErrorReadingRecords)) << message;
        EXPECT_NE(message.find("file \"" + file + "\""), std::string::npos) << message;
        EXPECT_NE(message.find("part \"Workbook\""), std::string::npos) << message;
      } catch (const EVadiDazException& e) {
        ADD_FAILURE() << "not the error of an unreadable file: " << U8(e.Message());
      } catch (const std::exception& e) {
        ADD_FAILURE() << "not the engine's error: " << e.what();
      }
    }
  }
}

// The engine's own errors met while a file is read (a package it refuses, a record cut short, a cell
// reference no cell has, an empty file) reach the caller of their kind and code, their message naming
// the file and, where one was being read, the part.
TEST(OpenErrors, TheEnginesOwnErrorsNameTheFileAndThePart) {
  using TBytes = std::vector<uint8_t>;
  const auto book = [](const std::string& sheetTail) {
    return xlsxtest::BuildPackage({
        {"xl/workbook.xml", std::string("<workbook xmlns=\"") + xlsxtest::kMainNs + "\" xmlns:r=\"" +
                                xlsxtest::kRNs +
                                "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                                "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         xlsxtest::Rels(
             {{"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet",
               "worksheets/sheet1.xml"}})},
        {"xl/worksheets/sheet1.xml",
         std::string("<worksheet xmlns=\"") + xlsxtest::kMainNs +
             "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>" + sheetTail +
             "</worksheet>"},
    });
  };
  const TBytes whole = book("");
  // Every entry of the package said to be packed by a method no reader knows.
  TBytes unknownMethod = whole;
  for (size_t at = 0; at + 12 <= unknownMethod.size(); ++at) {
    const bool local = unknownMethod[at] == 'P' && unknownMethod[at + 1] == 'K' &&
                       unknownMethod[at + 2] == 3 && unknownMethod[at + 3] == 4;
    const bool central = unknownMethod[at] == 'P' && unknownMethod[at + 1] == 'K' &&
                         unknownMethod[at + 2] == 1 && unknownMethod[at + 3] == 2;
    if (local) unknownMethod[at + 8] = 99;
    if (central) unknownMethod[at + 10] = 99;
  }
  const std::string fixture = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/extras.xls";
  TRecordSplicer shortDval(fixture);
  shortDval.IntoSheet(0, Record(0x01B2, TBytes(4, 0)));
  const struct {
    const char* What;
    TBytes Bytes;
    const char* Name;     // of the file
    const char* Message;  // the engine's text
    const char* Part;     // named after it; nullptr: none
    const char* Kind;     // the error's kind and code
  } cases[] = {
      {"empty file", {}, "empty.xlsx", "The file has zero bytes.", nullptr, "adapter 84"},
      {"package cut short",
       TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)), "cut.xlsx",
       "Invalid zip file.", nullptr, "core 185"},
      {"unknown packing method", unknownMethod, "packed.xlsx", "Compression mode not supported.",
       "/_rels/.rels", "core 186"},
      {"merged range no range", book("<mergeCells><mergeCell ref=\"A1:\"/></mergeCells>"), "merge.xlsx",
       "Invalid Cell: \"A1:\"", "/xl/worksheets/sheet1.xml", "core 26"},
      {"validation header cut short", shortDval.File(), "dval.xls", "Error reading record",
       "Workbook, sheet Sheet1", "adapter 14"},
  };
  const tess_test::TTempDir dir("open_errors_named");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string file = (dir / c.Name).string();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.Bytes.data()), static_cast<std::streamsize>(c.Bytes.size()));
    TXlsFile xls;
    try {
      xls.Open(file);
      ADD_FAILURE() << "opened";
    } catch (const EVadiDazException& e) {
      const std::string message = U8(e.Message());
      std::string place = " (file \"" + file + "\"";
      if (c.Part) place += std::string(", part \"") + c.Part + "\"";
      EXPECT_EQ(message, c.Message + place + ")");
      std::string kind = "other";
      if (const auto* adapter = dynamic_cast<const EVadiDazXlsAdapterException*>(&e))
        kind = "adapter " + std::to_string(adapter->ErrorCode());
      if (const auto* core = dynamic_cast<const EVadiDazCoreException*>(&e))
        kind = "core " + std::to_string(core->ErrorCode());
      EXPECT_EQ(kind, c.Kind);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not the engine's error: " << e.what();
    }
  }
}

// A wrong password is the question asked again beside the file's name: its text stays as it is.
// A fault of one entry of the package (its packing method, its local header's place, its sizes, its
// data) ends the open with the engine's error naming the file and the entry, also an entry no part
// is read through (the content types, the package's relationships).
TEST(OpenErrors, AFaultOfOnePackageEntryNamesTheEntry) {
  using TBytes = std::vector<uint8_t>;
  const TBytes whole = xlsxtest::BuildPackage({
      {"xl/workbook.xml",
       std::string("<workbook xmlns=\"") + xlsxtest::kMainNs + "\" xmlns:r=\"" + xlsxtest::kRNs +
           "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       xlsxtest::Rels(
           {{"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet",
             "worksheets/sheet1.xml"}})},
      {"xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + xlsxtest::kMainNs +
                                       "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
                                       "</worksheet>"},
  });
  // The central header of the entry.
  const auto central = [](const TBytes& bytes, const std::string& name) -> size_t {
    for (size_t at = 0; at + 46 + name.size() <= bytes.size(); ++at)
      if (bytes[at] == 'P' && bytes[at + 1] == 'K' && bytes[at + 2] == 1 && bytes[at + 3] == 2 &&
          std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at + 46),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + 46 + name.size())) == name)
        return at;
    ADD_FAILURE() << "no entry " << name;
    return 0;
  };
  const auto edited = [&](const std::string& name, size_t field, uint32_t value, size_t width) {
    TBytes bytes = whole;
    const size_t at = central(bytes, name) + field;
    for (size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
  };
  // The entry's packed data overwritten with bytes no inflater reads.
  const auto garbled = [&](const std::string& name) {
    TBytes bytes = whole;
    const size_t header = testzip::Get32(bytes, central(bytes, name) + 42);
    const size_t data = header + 30 + name.size();
    for (size_t i = data; i < data + 4; ++i) bytes[i] = 0xFF;
    return bytes;
  };
  const struct {
    const char* What;
    TBytes Bytes;
    const char* Message;
    const char* Entry;
  } cases[] = {
      {"content types packed by an unknown method", edited("[Content_Types].xml", 10, 99, 2),
       "Compression mode not supported.", "/[Content_Types].xml"},
      {"relationships' local header past the end", edited("_rels/.rels", 42, 0x7FFFFFF0, 4),
       "Invalid local header in the zip file.", "/_rels/.rels"},
      {"workbook part's packed size past the end", edited("xl/workbook.xml", 20, 0x7FFFFFF0, 4),
       "Invalid zip file.", "/xl/workbook.xml"},
      {"sheet part's local header that of another entry", edited("xl/worksheets/sheet1.xml", 42, 0, 4),
       "Invalid zip file.", "/xl/worksheets/sheet1.xml"},
      {"relationships' data garbled", garbled("_rels/.rels"), "Error with the compression engine",
       "/_rels/.rels"},
  };
  const tess_test::TTempDir dir("open_errors_entry");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string file = (dir / "book.xlsx").string();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.Bytes.data()), static_cast<std::streamsize>(c.Bytes.size()));
    for (const bool tolerant : {false, true}) {
      SCOPED_TRACE(tolerant ? "tolerant" : "strict");
      TXlsFile xls;
      xls.RecoveryMode = tolerant;
      try {
        xls.Open(file);
        ADD_FAILURE() << "opened";
      } catch (const EVadiDazException& e) {
        EXPECT_EQ(U8(e.Message()),
                  std::string(c.Message) + " (file \"" + file + "\", part \"" + c.Entry + "\")");
      } catch (const std::exception& e) {
        ADD_FAILURE() << "not the engine's error: " << e.what();
      }
    }
  }
}

TEST(OpenErrors, AWrongPasswordKeepsItsText) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/encryption/";
  for (const char* name : {"cryptoapi40.xls", "agile_secret.xlsx"}) {
    SCOPED_TRACE(name);
    TXlsFile xls;
    xls.Protection.OpenPassword = u"wrong";
    try {
      xls.Open(dir + name);
      ADD_FAILURE() << "opened";
    } catch (const EVadiDazXlsAdapterException& e) {
      EXPECT_EQ(U8(e.Message()), "Invalid password to open or create a file.");
      EXPECT_EQ(e.ErrorCode(), static_cast<int32_t>(TXlsAdapterError::InvalidPassword));
    }
  }
}

// A file that cannot be read at all, missing or a folder, ends the open with the engine's error naming it.
TEST(OpenErrors, AFileThatCannotBeReadEndsWithTheEnginesError) {
  const tess_test::TTempDir dir("open_errors");
  for (const std::string& file : {(dir / "missing.xls").string(), dir.Path().string()}) {
    SCOPED_TRACE(file);
    const std::string outcome = OpenOutcome(file, false);
    EXPECT_EQ(outcome.rfind("engine: ", 0), 0u) << outcome;
    EXPECT_NE(outcome.find(file), std::string::npos) << outcome;
  }
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// A package entry whose packed data no inflater reads. A tolerant open that can leave the part out
// does, with a trace entry naming the entry; a strict one names it too, in its error or its trace.
TEST(OpenErrors, AnEntryThatCannotBeInflatedIsNamed) {
  const struct {
    const char* File;  // of tests/fixtures/workbook
    const char* Entry;
    const char* Traced;  // the tolerant open's entry; empty: the open ends with the error
  } cases[] = {
      {"drawing.xlsx", "xl/media/image1.png",
       "A picture cannot be read: Error with the compression engine (part \"/xl/media/image1.png\")"},
      {"drawing.xlsx", "xl/comments1.xml",
       "The comments \"/xl/comments1.xml\" cannot be read: Error with the compression engine (part "
       "\"/xl/comments1.xml\")"},
      {"drawing.xlsx", "xl/drawings/_rels/drawing1.xml.rels",
       "cannot be read for its charts: Error with the compression engine (part "
       "\"/xl/drawings/_rels/drawing1.xml.rels\")"},
      {"drawing.xlsx", "docProps/core.xml",
       "Error with the compression engine (part \"/docProps/core.xml\")"},
      {"features.xlsx", "xl/theme/theme1.xml",
       "The theme of the file cannot be read: Error with the compression engine (part "
       "\"/xl/theme/theme1.xml\")"},
      {"extras.xlsx", "xl/externalLinks/externalLink1.xml",
       "cannot be read: Error with the compression engine (part \"/xl/externalLinks/externalLink1.xml\")"},
      {"drawing.xlsx", "xl/worksheets/sheet1.xml", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.File) + " " + c.Entry);
    const std::string path = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/" + c.File;
    const TBytes file = xlsxtest::ReadFileBytes(path);
    TReadOnlyMemoryStream stream(file);
    TZippyReader zip(false);
    zip.Open(&stream, false);
    std::vector<testzip::Entry> entries;
    size_t garbled = 0;
    for (int32_t i = 0; i < zip.Entries().Count(); ++i) {
      const std::u16string name = zip.Entries()[i].Name;
      if (U8(name) == c.Entry) garbled = entries.size();
      entries.push_back({U8(name), zip.ReadEntryBytes(name), true});
    }
    ASSERT_EQ(entries[garbled].name, c.Entry);
    const testzip::Built built = testzip::Build(entries);
    TBytes bytes = built.bytes;
    for (size_t at = built.dataOffsets[garbled]; at < built.dataOffsets[garbled] + 4; ++at) bytes[at] = 0xFF;
    const std::string part = std::string("part \"/") + c.Entry + "\"";
    for (const bool tolerant : {true, false}) {
      SCOPED_TRACE(tolerant ? "tolerant" : "strict");
      std::vector<std::string> traced;
      const xlsxtest::TTraceHandler trace(
          [&](const TVadiDazErrorInfo& info) { traced.push_back(U8(info.Message)); });
      std::string error;
      TXlsFile xls;
      xls.RecoveryMode = tolerant;
      try {
        xls.OpenBytes(bytes);
      } catch (const EVadiDazException& e) {
        error = U8(e.Message());
      }
      if (*c.Traced == '\0' || !error.empty()) {
        // The error names the entry once, after the engine's own text.
        EXPECT_EQ(error, "Error with the compression engine (" + part + ")");
        EXPECT_TRUE(!tolerant || *c.Traced == '\0');
        continue;
      }
      bool found = false;
      for (const std::string& t : traced) found = found || t.find(c.Traced) != std::string::npos;
      EXPECT_TRUE(found) << "no trace holds " << c.Traced;
      for (const std::string& t : traced) {
        if (t.find("compression engine") != std::string::npos) {
          EXPECT_NE(t.find(part), std::string::npos) << t;
        }
      }
    }
  }
}

}  // namespace
}  // namespace workbook
