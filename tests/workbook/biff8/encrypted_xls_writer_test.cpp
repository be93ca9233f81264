// Encrypted .xls files written with the three methods of FILEPASS: they open here with their password,
// their streams are whole records with the sheet directory in clear, and, for the RC4 methods,
// msoffcrypto-tool decrypts them to the workbook that was encrypted, which xlrd reads too.
#include "workbook/biff8/encrypted_xls_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/files.h"
#include "tests/support/biff_records.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "workbook/cells/cell_value.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/ole2/xls_encryption.h"
#include "workbook/foundations/streams.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

const std::string kPlain = std::string(TESS_FIXTURES_DIR) + "/real/msoffcrypto-tool/tests/inputs/plain.xls";

// Every cell of every sheet as text, sheet by sheet.
std::u16string Cells(TXlsFile& xls) {
  std::u16string out;
  for (int32_t s = 1; s <= xls.SheetCount(); ++s) {
    xls.SetActiveSheet(s);
    out += xls.GetSheetName(s) + u"\n";
    for (int32_t r = 1; r <= xls.GetRowCount(); ++r)
      for (int32_t c = 1; c <= xls.GetColCountOnSheet(s, false); ++c)
        out += xls.GetStringFromCellOnSheet(s, r, c) + u"\t";
    out += u"\n";
  }
  return out;
}

struct TMethod {
  const char* Name;
  std::function<std::unique_ptr<TEncryptionEngine>(const std::u16string&)> Make;
  int32_t FilePassSize;
  bool Oracle;  // msoffcrypto-tool decrypts it
};

const TMethod kMethods[] = {
    {"xor", [](const std::u16string& p) { return TXorEncryption::Create(p); }, 10, false},
    {"rc4", [](const std::u16string& p) { return TStandardEncryption::CreateForWriting(p); }, 58, true},
    {"cryptoapi", [](const std::u16string& p) { return TStrongEncryption::CreateForWriting(p); }, 204, true},
};

TEST(EncryptedXlsWriter, OpensWithItsPasswordOnly) {
  TXlsFile plain;
  plain.Open(kPlain);
  const std::u16string expected = Cells(plain);
  const std::vector<uint8_t> bytes = rtl::ReadFileBytes(kPlain);
  for (const TMethod& m : kMethods) {
    SCOPED_TRACE(m.Name);
    std::unique_ptr<TEncryptionEngine> engine = m.Make(u"Secret1");
    EXPECT_EQ(static_cast<int32_t>(engine->GetFilePassRecord().size()), m.FilePassSize);
    EXPECT_EQ(engine->FilePassRecordSize(), m.FilePassSize);
    const std::vector<uint8_t> encrypted = WriteEncryptedXls(bytes, *engine);
    TXlsFile xls;
    xls.Protection.OpenPassword = u"Secret1";
    xls.OpenBytes(encrypted);
    EXPECT_EQ(Cells(xls), expected);
    TXlsFile wrong;
    wrong.Protection.OpenPassword = u"secret1";
    try {
      wrong.OpenBytes(encrypted);
      ADD_FAILURE() << "opened with a wrong password";
    } catch (const EVadiDazXlsAdapterException& e) {
      EXPECT_EQ(e.ErrorCode(), 52);
    }
  }
}

// A file encrypted with the default password opens without one.
TEST(EncryptedXlsWriter, DefaultPasswordOpensWithoutAsking) {
  const std::vector<uint8_t> bytes = rtl::ReadFileBytes(kPlain);
  for (const TMethod& m : kMethods) {
    SCOPED_TRACE(m.Name);
    std::unique_ptr<TEncryptionEngine> engine = m.Make(u"");
    TXlsFile xls;
    xls.OpenBytes(WriteEncryptedXls(bytes, *engine));
    EXPECT_GE(xls.SheetCount(), 1);
  }
}

// A workbook Excel obfuscated with XOR under a password of 15 characters: the key and verifier made
// for that password are the ones its FILEPASS holds, and with the password the file reads as the
// decrypted copy msoffcrypto-tool made of it.
TEST(EncryptedXlsWriter, XorOfARealFileWithAFifteenCharacterPassword) {
  const std::string dir = std::string(TESS_FIXTURES_DIR) + "/real/msoffcrypto-tool/tests/";
  const std::u16string password = u"123456789012345";
  TXlsFile decrypted;
  decrypted.Open(dir + "outputs/xor_password_123456789012345_plain.xls");
  TXlsFile xls;
  xls.Protection.OpenPassword = password;
  xls.Open(dir + "inputs/xor_password_123456789012345.xls");
  EXPECT_EQ(Cells(xls), Cells(decrypted));
  const std::unique_ptr<TXorEncryption> made = TXorEncryption::Create(password);
  const std::vector<uint8_t> record = made->GetFilePassRecord();
  const std::vector<uint8_t> file = rtl::ReadFileBytes(dir + "inputs/xor_password_123456789012345.xls");
  EXPECT_NE(std::search(file.begin(), file.end(), record.begin(), record.end()), file.end());
}

// The workbook stream of a compound file.
std::vector<uint8_t> WorkbookStream(const std::vector<uint8_t>& file) {
  TReadOnlyMemoryStream input(file);
  std::unique_ptr<TOle2File> ole = TOle2File::CreateOnStream(input);
  ole->SelectStream(u"Workbook");
  return ole->ReadBytes(ole->GetLength());
}

// Plain workbooks of three shapes: a stream of more than 4096 bytes, one far shorter (the compound
// file pads it), and one whose writer left a byte of padding after its last record.
const char* const kPlainFiles[] = {
    "/real/msoffcrypto-tool/tests/inputs/plain.xls",
    "/real/ruby-spreadsheet/test/data/test_adding_data_to_existing_file.xls",
    "/grid_excel/layout.xls",
};

// Walked record by record, the encrypted stream ends on a record's end, and every sheet's position in
// the sheet directory (kept in clear) is a BOF.
TEST(EncryptedXlsWriter, StreamIsWholeRecordsAndSheetPositionsPointAtBofs) {
  for (const char* name : kPlainFiles) {
    const std::vector<uint8_t> bytes = rtl::ReadFileBytes(std::string(TESS_FIXTURES_DIR) + name);
    for (const TMethod& m : kMethods) {
      SCOPED_TRACE(std::string(name) + " " + m.Name);
      std::unique_ptr<TEncryptionEngine> engine = m.Make(u"Secret1");
      const std::vector<uint8_t> stream = WorkbookStream(WriteEncryptedXls(bytes, *engine));
      const std::vector<tess_test::BiffRecord> records = tess_test::BiffRecords(stream);
      ASSERT_FALSE(records.empty());
      EXPECT_EQ(records.back().Offset + 4 + records.back().Body.size(), stream.size());
      std::vector<uint32_t> sheets;
      for (const tess_test::BiffRecord& r : records)
        if (r.Id == Biff8Id::BoundSheet) sheets.push_back(r.U32(0));
      ASSERT_FALSE(sheets.empty());
      for (uint32_t p : sheets) {
        ASSERT_LE(size_t{p} + 2, stream.size());
        EXPECT_EQ(rtl::LoadLE<uint16_t>(stream.data() + p), Biff8Id::Bof) << "sheet at " << p;
      }
    }
  }
}

// A stream of a BOF, one record of `filler` body bytes and an EOF.
std::vector<uint8_t> PlainStream(size_t filler) {
  std::vector<uint8_t> plain;
  auto add = [&plain](uint16_t id, size_t n) {
    const size_t at = plain.size();
    plain.resize(at + 4 + n, 0x5A);
    rtl::StoreLE<uint16_t>(plain.data() + at, id);
    rtl::StoreLE<uint16_t>(plain.data() + at + 2, static_cast<uint16_t>(n));
  };
  add(Biff8Id::Bof, 16);
  add(Biff8Id::WriteAccess, filler);
  add(Biff8Id::Eof, 0);
  return plain;
}

// Streams whose encrypted records take 4,092 to 4,096 bytes, each a few bytes short of the compound
// file's cutoff or right on it: what is added to reach it is whole records, and the stream decrypts to
// the plain one followed by nothing but that padding.
TEST(EncryptedXlsWriter, StreamsJustBelowTheCutoffArePaddedWithWholeRecords) {
  for (const TMethod& m : kMethods) {
    for (size_t size = 4092; size <= 4096; ++size) {
      SCOPED_TRACE(std::string(m.Name) + " " + std::to_string(size));
      std::unique_ptr<TEncryptionEngine> engine = m.Make(u"Secret1");
      const size_t filePass = engine->GetFilePassRecord().size();
      const std::vector<uint8_t> plain = PlainStream(size - filePass - (4 + 16) - 4 - 4);
      ASSERT_EQ(plain.size() + filePass, size);
      const std::vector<uint8_t> out = EncryptWorkbookStream(plain, *engine);
      // At least the cutoff; a gap too short for a record header takes a record of its own past it.
      EXPECT_GE(out.size(), 4096u);
      EXPECT_LE(out.size(), 4100u);
      const std::vector<tess_test::BiffRecord> records = tess_test::BiffRecords(out);
      ASSERT_FALSE(records.empty());
      EXPECT_EQ(records.back().Offset + 4 + records.back().Body.size(), out.size());
      EXPECT_EQ(records.size(), size == 4096 ? 4u : 5u);
      const std::vector<uint8_t> back = DecryptWorkbookStream(out, *engine);
      ASSERT_GE(back.size(), plain.size());
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), back.begin()));
      const std::vector<tess_test::BiffRecord> tail =
          tess_test::BiffRecords(std::span<const uint8_t>(back).subspan(plain.size()));
      EXPECT_EQ(tail.size(), size == 4096 ? 0u : 1u);
      for (const tess_test::BiffRecord& r : tail) {
        EXPECT_EQ(r.Id, 0);
        EXPECT_TRUE(std::all_of(r.Body.begin(), r.Body.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(r.Offset + 4 + r.Body.size(), back.size() - plain.size());
      }
    }
  }
}

// The shared string table's index holds stream positions: encrypted, each is the plain one moved by the
// FILEPASS record that went before it, and points into the same string of the same SST or CONTINUE
// record as before.
TEST(EncryptedXlsWriter, StringIndexPositionsMoveByTheFilePassRecord) {
  // One of 17 buckets over an SST with a CONTINUE record, one of a single bucket.
  const char* const files[] = {"/real/calamine/tests/sst_continue.xls",
                               "/real/msoffcrypto-tool/tests/inputs/plain.xls"};
  // Each bucket of the stream's EXTSST: its position, and its offset in the record that holds it.
  auto buckets = [](std::span<const uint8_t> body) {
    std::vector<std::pair<uint32_t, uint16_t>> out;
    for (size_t at = 2; at + 8 <= body.size(); at += 8)
      out.emplace_back(rtl::LoadLE<uint32_t>(body.data() + at), rtl::LoadLE<uint16_t>(body.data() + at + 4));
    return out;
  };
  // The id of the record whose header is at a position of the stream (0 when none is).
  auto recordAt = [](const std::vector<tess_test::BiffRecord>& records, size_t at) -> uint16_t {
    for (const tess_test::BiffRecord& r : records)
      if (r.Offset == at) return r.Id;
    return 0;
  };
  for (const char* name : files) {
    const std::vector<uint8_t> plain =
        WorkbookStream(rtl::ReadFileBytes(std::string(TESS_FIXTURES_DIR) + name));
    const std::vector<tess_test::BiffRecord> plainRecords = tess_test::BiffRecords(plain);
    std::vector<std::pair<uint32_t, uint16_t>> before;
    for (const tess_test::BiffRecord& r : plainRecords)
      if (r.Id == Biff8Id::ExtSst) before = buckets(r.Body);
    ASSERT_FALSE(before.empty()) << name;
    for (const TMethod& m : kMethods) {
      SCOPED_TRACE(std::string(name) + " " + m.Name);
      std::unique_ptr<TEncryptionEngine> engine = m.Make(u"Secret1");
      const std::vector<uint8_t> out = EncryptWorkbookStream(plain, *engine);
      const std::vector<tess_test::BiffRecord> records = tess_test::BiffRecords(out);
      std::vector<std::pair<uint32_t, uint16_t>> after;
      for (const tess_test::BiffRecord& r : records) {
        if (r.Id != Biff8Id::ExtSst) continue;
        const TBytes body(r.Body.begin(), r.Body.end());
        const auto n = static_cast<int32_t>(body.size());
        const TBytes decoded = engine->DecodeBytes(body, static_cast<int64_t>(r.Offset + 4), 0, n, n);
        after = buckets(decoded);
      }
      ASSERT_EQ(after.size(), before.size());
      for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].first, before[i].first + static_cast<uint32_t>(m.FilePassSize)) << "bucket " << i;
        EXPECT_EQ(after[i].second, before[i].second) << "bucket " << i;
        const uint16_t holder = recordAt(records, after[i].first - after[i].second);
        EXPECT_TRUE(holder == Biff8Id::Sst || holder == Biff8Id::Continue) << "bucket " << i;
        EXPECT_EQ(holder, recordAt(plainRecords, before[i].first - before[i].second)) << "bucket " << i;
      }
    }
  }
}

// The records whose bodies readers take in clear (those of shared workbooks' locks and revision
// headers too) are written in clear; the others are encoded.
TEST(EncryptedXlsWriter, RecordsReadInClearAreWrittenInClear) {
  std::vector<uint8_t> plain;
  auto add = [&plain](uint16_t id, std::vector<uint8_t> body) {
    const size_t at = plain.size();
    plain.resize(at + 4);
    rtl::StoreLE<uint16_t>(plain.data() + at, id);
    rtl::StoreLE<uint16_t>(plain.data() + at + 2, static_cast<uint16_t>(body.size()));
    plain.insert(plain.end(), body.begin(), body.end());
  };
  const std::vector<uint8_t> body = {1, 2, 3, 4, 5, 6, 7, 8};
  add(Biff8Id::Bof, std::vector<uint8_t>(16, 0));
  for (uint16_t id :
       {uint16_t(Biff8Id::InterfaceHdr), uint16_t(Biff8Id::UsrExcl), uint16_t(Biff8Id::FileLock),
        uint16_t(Biff8Id::RrdInfo), uint16_t(Biff8Id::RrdHead), uint16_t(Biff8Id::Window1)})
    add(id, body);
  add(Biff8Id::Eof, {});
  std::unique_ptr<TEncryptionEngine> engine = kMethods[2].Make(u"Secret1");
  const std::vector<uint8_t> out = EncryptWorkbookStream(plain, *engine);
  int seen = 0;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(out)) {
    if (r.Body.size() != body.size()) continue;
    ++seen;
    EXPECT_EQ(std::equal(body.begin(), body.end(), r.Body.begin()), r.Id != Biff8Id::Window1)
        << "record " << r.Id;
  }
  EXPECT_EQ(seen, 6);
}

// What is written decrypts back to the workbook stream that was encrypted (its records, padding aside),
// with the method the file had, for the password that opens it only.
TEST(EncryptedXlsWriter, DecryptsBackToThePlainStream) {
  for (const char* name : kPlainFiles) {
    const std::vector<uint8_t> bytes = rtl::ReadFileBytes(std::string(TESS_FIXTURES_DIR) + name);
    const std::vector<uint8_t> plain = WorkbookStream(bytes);
    EXPECT_FALSE(IsEncryptedXls(bytes)) << name;
    for (int32_t kind = 0; kind < 3; ++kind) {
      const TMethod& m = kMethods[kind];
      SCOPED_TRACE(std::string(name) + " " + m.Name);
      std::unique_ptr<TEncryptionEngine> engine = m.Make(u"Secret1");
      const std::vector<uint8_t> encrypted = WriteEncryptedXls(bytes, *engine);
      EXPECT_TRUE(IsEncryptedXls(encrypted));
      TEncryptionData holder;
      holder.SetPassword(u"Secret1");
      const TDecryptedXls decrypted = DecryptXls(encrypted, holder);
      EXPECT_EQ(decrypted.Kind, kind);
      EXPECT_FALSE(IsEncryptedXls(decrypted.PlainFile));
      const std::vector<uint8_t> stream = WorkbookStream(decrypted.PlainFile);
      // The plain stream's whole records, then at most padding: a record of id 0 and zeros, and the
      // zeros the compound file adds.
      const tess_test::BiffRecord last = tess_test::BiffRecords(plain).back();
      const size_t records = last.Offset + 4 + last.Body.size();
      ASSERT_GE(stream.size(), records);
      EXPECT_TRUE(
          std::equal(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(records), stream.begin()));
      size_t zeros = records;
      if (stream.size() - records >= 4 && rtl::LoadLE<uint16_t>(stream.data() + records) == 0) zeros += 4;
      EXPECT_TRUE(std::all_of(stream.begin() + static_cast<std::ptrdiff_t>(zeros), stream.end(),
                              [](uint8_t b) { return b == 0; }));
      TEncryptionData wrong;
      wrong.SetPassword(u"secret1");
      try {
        DecryptXls(encrypted, wrong);
        ADD_FAILURE() << "decrypted with a wrong password";
      } catch (const EVadiDazXlsAdapterException& e) {
        EXPECT_EQ(e.ErrorCode(), 52);
      }
    }
  }
}

// Files encrypted by other programs decrypt to the cells their decrypted copies hold, and a new engine of
// the method writes them encrypted again under the same password.
TEST(EncryptedXlsWriter, RealEncryptedFilesDecryptAndEncryptAgain) {
  const std::string dir = std::string(TESS_FIXTURES_DIR) + "/real/msoffcrypto-tool/tests/";
  struct Case {
    const char* encrypted;
    const char16_t* password;
    const char* plain;
    int32_t kind;
  };
  const Case cases[] = {
      {"inputs/rc4cryptoapi_password.xls", u"Password1234_", "outputs/rc4cryptoapi_password_plain.xls", 2},
      {"inputs/xor_password_123456789012345.xls", u"123456789012345",
       "outputs/xor_password_123456789012345_plain.xls", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encrypted);
    TXlsFile expected;
    expected.Open(dir + c.plain);
    TEncryptionData holder;
    holder.SetPassword(c.password);
    const TDecryptedXls decrypted = DecryptXls(rtl::ReadFileBytes(dir + c.encrypted), holder);
    EXPECT_EQ(decrypted.Kind, c.kind);
    TXlsFile opened;
    opened.OpenBytes(decrypted.PlainFile);
    EXPECT_EQ(Cells(opened), Cells(expected));
    std::unique_ptr<TEncryptionEngine> writer = CreateWritingEngine(decrypted.Kind, c.password);
    TXlsFile again;
    again.Protection.OpenPassword = c.password;
    again.OpenBytes(WriteEncryptedXls(decrypted.PlainFile, *writer));
    EXPECT_EQ(Cells(again), Cells(expected));
  }
}

// msoffcrypto-tool decrypts what is written (RC4 methods) to the workbook that was encrypted: the
// engine reads the same cells and xlrd the same sheets.
TEST(EncryptedXlsWriter, MsoffcryptoToolDecryptsWhatIsWritten) {
  if (std::system("/usr/bin/msoffcrypto-tool --help > /dev/null 2>&1") != 0)
    TESS_SKIP_UNLESS_CI("msoffcrypto-tool is not installed");
  auto xlrdSheets = [](const std::string& file) {
    int code = -1;
    const std::string out = tess_test::RunAndRead(
        "/usr/bin/python3 -c 'import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1])\n"
        "print(\",\".join(\"%s:%d:%d\" % (s.name, s.nrows, s.ncols) for s in b.sheets()))' " +
            tess_test::ShellQuote(file) + " 2>&1",
        &code);
    return code == 0 ? out : "failed: " + out;
  };
  const tess_test::TTempDir temp("tess-encrypted-xls");
  const std::filesystem::path& dir = temp.Path();
  for (const char* name : kPlainFiles) {
    const std::string plainFile = std::string(TESS_FIXTURES_DIR) + name;
    TXlsFile plain;
    plain.Open(plainFile);
    const std::u16string expected = Cells(plain);
    const std::string expectedSheets = xlrdSheets(plainFile);
    const std::vector<uint8_t> bytes = rtl::ReadFileBytes(plainFile);
    for (const TMethod& m : kMethods) {
      if (!m.Oracle) continue;
      SCOPED_TRACE(std::string(name) + " " + m.Name);
      std::unique_ptr<TEncryptionEngine> engine = m.Make(u"Secret1");
      const std::string in = (dir / (std::string(m.Name) + ".xls")).string();
      const std::string out = (dir / (std::string(m.Name) + "-plain.xls")).string();
      rtl::WriteFileAtomic(in, WriteEncryptedXls(bytes, *engine));
      int code = -1;
      const std::string said =
          tess_test::RunAndRead("/usr/bin/msoffcrypto-tool -p Secret1 " + tess_test::ShellQuote(in) + " " +
                                    tess_test::ShellQuote(out) + " 2>&1",
                                &code);
      ASSERT_EQ(code, 0) << said;
      TXlsFile decrypted;
      decrypted.Open(out);
      EXPECT_EQ(Cells(decrypted), expected);
      EXPECT_EQ(xlrdSheets(out), expectedSheets);
    }
  }
}

}  // namespace
}  // namespace workbook
