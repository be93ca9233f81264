// BIFF8 strings across CONTINUE records, the shared string table, note records and the loader base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cell_store_doubles.h"
#include "workbook/cells/cell_list.h"
#include "workbook/cells/excel_string.h"
#include "workbook/cells/note_record.h"
#include "workbook/cells/record_loader.h"
#include "workbook/cells/sst.h"
#include "workbook/cells/text_hash.h"
#include "workbook/foundations/ole2/encryption_engine.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/xls_adapter_errors.h"

using namespace workbook;

namespace {

using Bytes = std::vector<uint8_t>;

// A record with its chain: the first block is the record's data, the others CONTINUE records.
std::unique_ptr<TxBaseRecord> Chain(int32_t id, std::vector<Bytes> blocks) {
  // At least one block is needed, as the first is read without a check. With a single block the
  // loop adds nothing and the chain handed to the head is empty.
  auto head = std::make_unique<TxBaseRecord>(id, blocks[0]);
  TChainBuilder rest;
  for (size_t i = 1; i < blocks.size(); ++i) rest.Append(MakeRecord<TContinueRecord>(blocks[i]));
  head->AddContinue(rest.Take());
  return head;
}

Bytes Latin1(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Low byte first, as BIFF stores it: U+03A9 becomes A9 03. No count and no option byte are added.
Bytes Utf16(const std::u16string& s) {
  Bytes out;
  for (char16_t c : s) {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
  }
  return out;
}
// Keeps the low 16 bits, low byte first: 3 becomes 3, 0.
Bytes SharedStringsU16(int v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// A stored SST string: 16-bit count, options, (runs), (phonetic size), characters.
Bytes Str8(const std::string& s) { return Cat({SharedStringsU16(int(s.size())), {0}, Latin1(s)}); }

// Runs f and answers the code of the adapter exception it throws, or -1 when it ends normally.
// Code 0 is a real error, so success needs a value of its own. Exceptions of other types pass
// through to the test, and message is written only when an error was caught.
template <class F>
int SharedStringsXlsErrorCode(F f, std::u16string* message = nullptr) {
  try {
    f();
  } catch (const EVadiDazXlsAdapterException& e) {
    if (message) *message = e.Message();
    return e.ErrorCode();
  }
  return -1;
}

// Reads one string and reports where the read stopped. CreateFromRecord moves both the record
// pointer and the position, so it works on local copies and the caller's record stays the head of
// the chain. The width is the size of the character count in bytes. If the read throws, endRecord
// and endPos keep their old values.
TExcelString Read(TxBaseRecord& rec, int64_t start, TxBaseRecord** endRecord = nullptr,
                  int64_t* endPos = nullptr, int width = 2) {
  TxBaseRecord* at = &rec;
  int64_t pos = start;
  TExcelString s = TExcelString::CreateFromRecord(width, at, pos, true);
  if (endRecord) *endRecord = at;
  if (endPos) *endPos = pos;
  return s;
}

class SharedStringsFakeFonts : public IWorkbookFonts {
 public:
  TWbFont GetFont(int32_t index) const override {
    // One character is made from the index, so indexes 0 to 9 give the digits "F0" to "F9".
    return TWbFont::Create(u"F" + std::u16string(1, char16_t(u'0' + index)), 200, TExcelColor::Automatic(), 0,
                           TWbUnderline::None, 0, 0, TFontScheme::None);
  }
  // Takes the second character without a length check, so the fonts passed in need a name of at
  // least two characters.
  int32_t AddFont(const TWbFont& font) override { return font.Name[1] - u'0'; }
};

TWbFont SharedStringsFont(char16_t digit) {
  return TWbFont::Create(std::u16string(u"F") + digit, 200, TExcelColor::Automatic(), 0, TWbUnderline::None,
                         0, 0, TFontScheme::None);
}

}  // namespace

TEST(TextHash, MurmurOfUtf16LeBytes) {
  EXPECT_EQ(TextHash(u""), 0u);
  // MurmurHash3 x86_32, seed 0, of the bytes "a\0b\0" and of "abcd" (published reference values).
  const uint8_t abcd[] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(MurmurHash3X86_32(abcd, 4), 0x43ed676au);
  const uint8_t empty[1] = {0};
  // The length is 0, so the single array element is not hashed; the result comes from seed 1
  // alone.
  EXPECT_EQ(MurmurHash3X86_32(empty, 0, 1), 0x514E28B7u);
  // The literal is hashed as it lies in memory, two characters of two bytes each. This matches the
  // stored order 61 00 62 00 where char16_t is kept low byte first.
  EXPECT_EQ(TextHash(u"ab"), MurmurHash3X86_32(reinterpret_cast<const uint8_t*>(u"ab"), 4));
}

TEST(ExcelString, EmptyLabelRule) {
  // 8 data bytes with a zero count: no option byte. 9 bytes: the option byte is read.
  auto eight = Chain(516, {{0, 0, 0, 0, 0, 0, 0, 0}});
  TxBaseRecord* end;
  int64_t pos;
  // The count lies in bytes 6 and 7 and is zero, so the read stops at 8, the end of the record,
  // without asking for an option byte.
  TExcelString s = Read(*eight, 6, &end, &pos);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(pos, 8);
  auto nine = Chain(516, {{0, 0, 0, 0, 0, 0, 0, 0, 1}});
  s = Read(*nine, 6, &end, &pos);
  // The ninth byte is taken as options even though no character follows, and the end moves on to
  // 9.
  EXPECT_EQ(s.Options, 1);
  EXPECT_EQ(pos, 9);
}

TEST(ExcelString, CharactersContinueAfterAnOptionByte) {
  // Count and options end the record; the characters start after the CONTINUE record's option byte.
  auto rec = Chain(252, {Cat({SharedStringsU16(3), {0}}), Cat({{0}, Latin1("abc")})});
  // The zero in front of "abc" is the option byte of the second block, not a character; it says
  // that the characters there are 8-bit.
  TExcelString s = Read(*rec, 0);
  EXPECT_EQ(s.Text, u"abc");
  EXPECT_EQ(s.Hash, TextHash(u"abc"));
}

TEST(ExcelString, A16BitPieceSetsBit0AlsoInTheThirdPiece) {
  // Rich text with 1 run and phonetic data; pieces: 8-bit "ab", 8-bit "c", 16-bit "Ω".
  auto rec = Chain(252, {Cat({SharedStringsU16(4), {0x0C}, SharedStringsU16(1), U32(2), Latin1("ab")}),
                         Cat({{0}, Latin1("c")}), Cat({{1}, Utf16(u"\u03A9"), {1, 0, 5, 0}, {7, 8}})});
  TxBaseRecord* end;
  int64_t pos;
  TExcelString s = Read(*rec, 0, &end, &pos);
  EXPECT_EQ(s.Text, u"abc\u03A9");
  // The header said 8-bit, but the last piece is 16-bit: 0x0C with bit 0 added is 0x0D. The
  // options describe the text as a whole, not its first piece.
  EXPECT_EQ(s.Options, 0x0D);
  EXPECT_EQ(s.Runs, (Bytes{1, 0, 5, 0}));
  EXPECT_EQ(s.PhoneticData, (Bytes{7, 8}));
  EXPECT_EQ(pos, end->DataSize());
}

TEST(ExcelString, RunsStartingAtACONTINUEHaveNoOptionByte) {
  auto rec =
      Chain(252, {Cat({SharedStringsU16(2), {0x08}, SharedStringsU16(1), Latin1("xy")}), {3, 0, 9, 0}});
  TExcelString s = Read(*rec, 0);
  EXPECT_EQ(s.Text, u"xy");
  // The characters fill the first block, so the second starts with run bytes. If its 3 were taken
  // as an option byte, the runs would start one byte late and lack their last byte.
  EXPECT_EQ(s.Runs, (Bytes{3, 0, 9, 0}));
}

TEST(ExcelString, DataThatRunsOutIsError14BeforeAnyLargeBuffer) {
  // Each case lets the data end in a different field. 100 runs need 400 bytes where 4 are left, a
  // phonetic size of 70000 faces 100 bytes in the next block, and 0x80000000 does not fit a signed
  // 32-bit number. A declared size therefore has to be compared with the bytes left in the chain.
  struct Case {
    const char* what;
    std::vector<Bytes> blocks;
  } cases[] = {
      {"characters", {Cat({SharedStringsU16(5), {0}, Latin1("abc")})}},
      {"count", {{3}}},
      {"run count", {Cat({SharedStringsU16(1), {0x08}, {1}})}},
      {"runs", {Cat({SharedStringsU16(1), {0x08}, SharedStringsU16(100), Latin1("a"), {0, 0, 0, 0}})}},
      {"phonetic size of 2 GiB", {Cat({SharedStringsU16(1), {0x04}, U32(0x80000000u), Latin1("a")})}},
      {"phonetic size past the chain",
       {Cat({SharedStringsU16(1), {0x04}, U32(70000), Latin1("a")}), Bytes(100, 0)}},
      {"half a 16-bit character", {Cat({SharedStringsU16(2), {1}, {0x41, 0, 0x42}})}},
      {"missing CONTINUE", {Cat({SharedStringsU16(4), {0}, Latin1("ab")})}},
  };
  for (const Case& c : cases) {
    auto rec = Chain(252, c.blocks);
    EXPECT_EQ(SharedStringsXlsErrorCode([&] { Read(*rec, 0); }), 14) << c.what;
  }
  auto rec = Chain(252, {Latin1("ab")});
  // The start position 5 lies beyond the two bytes of the record, which is the same error as data
  // that ends too early.
  EXPECT_EQ(SharedStringsXlsErrorCode([&] { Read(*rec, 5); }), 14) << "position past the record";
}

// The string table reads its strings where the bytes lie, as pieces; the chain reader above is the
// reference: for each case both give the same string and end at the same place, or both refuse.
TEST(ExcelString, PiecesReadLikeTheChain) {
  // The blocks are the input of both readers. Some cases split a string inside its count, its
  // characters or its runs, others end too early, so both the crossing from piece to piece and the
  // refusals are compared.
  struct Case {
    const char* what;
    std::vector<Bytes> blocks;
  } cases[] = {
      {"one piece", {Cat({Str8("abc"), Str8("d")})}},
      {"characters after an option byte", {Cat({SharedStringsU16(3), {0}}), Cat({{0}, Latin1("abc")})}},
      {"count split over two pieces", {{3}, Cat({{0}, {0}, Latin1("abc")})}},
      {"8, 8 and 16-bit pieces with runs and phonetic bytes",
       {Cat({SharedStringsU16(4), {0x0C}, SharedStringsU16(1), U32(2), Latin1("ab")}),
        Cat({{0}, Latin1("c")}), Cat({{1}, Utf16(u"\u03A9"), {1, 0, 5, 0}, {7, 8}})}},
      {"16-bit then 8-bit piece",
       {Cat({SharedStringsU16(3), {1}, Utf16(u"\u0416")}), Cat({{0}, Latin1("yz")})}},
      {"runs start a piece",
       {Cat({SharedStringsU16(2), {0x08}, SharedStringsU16(1), Latin1("xy")}), {3, 0, 9, 0}}},
      {"runs and phonetic bytes split",
       {Cat({SharedStringsU16(1), {0x0C}, SharedStringsU16(1), U32(3), Latin1("q"), {1, 0}}),
        {2, 0, 4, 5, 6}}},
      {"an empty piece before the count", {{}, Str8("ok")}},
      {"characters run out", {Cat({SharedStringsU16(5), {0}, Latin1("abc")})}},
      {"count cut", {{3}}},
      {"run count cut", {Cat({SharedStringsU16(1), {0x08}, {1}})}},
      {"runs past the end",
       {Cat({SharedStringsU16(1), {0x08}, SharedStringsU16(100), Latin1("a"), {0, 0, 0, 0}})}},
      {"phonetic size of 2 GiB", {Cat({SharedStringsU16(1), {0x04}, U32(0x80000000u), Latin1("a")})}},
      {"phonetic size past the end",
       {Cat({SharedStringsU16(1), {0x04}, U32(70000), Latin1("a")}), Bytes(100, 0)}},
      {"half a 16-bit character", {Cat({SharedStringsU16(2), {1}, {0x41, 0, 0x42}})}},
      {"half a 16-bit character in a later piece", {Cat({SharedStringsU16(2), {0}}), Cat({{1}, {0x41}})}},
      {"no piece for the characters", {Cat({SharedStringsU16(4), {0}, Latin1("ab")})}},
      {"an empty piece where the characters go on", {Cat({SharedStringsU16(4), {0}, Latin1("ab")}), {}}},
  };
  for (const Case& c : cases) {
    auto rec = Chain(252, c.blocks);
    TxBaseRecord* end = nullptr;
    int64_t endPos = 0;
    TExcelString want;
    // The chain reader goes first and sets the expectation: -1 with a string and an end place, or
    // an error code that the piece reader has to repeat.
    const int wantError = SharedStringsXlsErrorCode([&] { want = Read(*rec, 0, &end, &endPos); });
    TRecordPieces pieces;
    for (const Bytes& b : c.blocks) pieces.Add(b.data(), b.size());
    // The place is left at its default, which has to mean the start of the first piece, because
    // the chain is read from position 0.
    TRecordPieces::Place at;
    TExcelString got;
    const int gotError = SharedStringsXlsErrorCode([&] { got = TExcelString::CreateFromPieces(pieces, at); });
    // Ends the test on a mismatch, since one of the two strings would then be unread and the
    // comparisons below would say nothing.
    ASSERT_EQ(gotError, wantError) << c.what;
    // After a refusal end is still null and there is no place to compare, so the rest is left out.
    if (wantError >= 0) continue;
    EXPECT_EQ(got.Text, want.Text) << c.what;
    EXPECT_EQ(got.Options, want.Options) << c.what;
    EXPECT_EQ(got.Runs, want.Runs) << c.what;
    EXPECT_EQ(got.PhoneticData, want.PhoneticData) << c.what;
    EXPECT_EQ(got.Hash, want.Hash) << c.what;
    // The same end: the chain's record is the piece with the same index.
    size_t index = 0;
    // Counts the records before the one where the chain read stopped; the head itself gives 0.
    for (const TxBaseRecord* r = rec.get(); r && r != end; r = r->Continue()) ++index;
    EXPECT_EQ(pieces.BytesLeft(at), RecordChainBytesLeft(end, endPos)) << c.what;
    // A place in another piece is turned into -1, which is no valid end position, so it fails even
    // when the two offsets happen to be equal.
    EXPECT_EQ(at.Piece == index ? at.Offset : -1, endPos) << c.what;
  }
}

TEST(ExcelString, PiecesKnowTheBytesLeft) {
  // The middle piece is empty on purpose: counting and reading have to step over it.
  const Bytes a{1, 2, 3}, b{}, c{4, 5};
  TRecordPieces pieces;
  for (const Bytes* p : {&a, &b, &c}) pieces.Add(p->data(), p->size());
  EXPECT_EQ(pieces.BytesLeft({0, 0}), 5);
  // Offset 3 is the end of the first piece, not the end of the data: 0 + 2 bytes remain.
  EXPECT_EQ(pieces.BytesLeft({0, 3}), 2);
  EXPECT_EQ(pieces.BytesLeft({2, 1}), 1);
  // Offset 5 lies past the two bytes of the last piece; the answer is 0, not 2 - 5 = -3.
  EXPECT_EQ(pieces.BytesLeft({2, 5}), 0);
  // One piece past the last is a valid question too and has nothing left.
  EXPECT_EQ(pieces.BytesLeft({3, 0}), 0);
  uint8_t out[4] = {};
  TRecordPieces::Place at{0, 2};
  pieces.Read(at, out, 3);
  // Byte 3 comes from the first piece, then the read crosses the empty one and takes 4 and 5. The
  // place ends at offset 2 of piece 2, so one more byte is refused.
  EXPECT_EQ(Bytes(out, out + 3), (Bytes{3, 4, 5}));
  EXPECT_EQ(at.Piece, 2u);
  EXPECT_EQ(at.Offset, 2);
  EXPECT_EQ(SharedStringsXlsErrorCode([&] { pieces.Read(at, out, 1); }), 14);
}

TEST(ExcelString, FromTextSizesAndRuns) {
  SharedStringsFakeFonts fonts;
  TExcelString s = TExcelString::CreateFromText(2, u"abc", {}, false, &fonts);
  // 2 bytes of count, 1 of options and 3 characters of 8 bits make 6.
  EXPECT_EQ(s.StoredSize(), 6);
  s = TExcelString::CreateFromText(2, u"abc", {TRTFRun::Create(1, SharedStringsFont(u'3'))}, false, &fonts);
  // A run adds a 2-byte run count and 4 bytes for the run itself: 6 + 2 + 4 = 12.
  EXPECT_EQ(s.StoredSize(), 12);
  s = TExcelString::CreateFromText(
      2, u"abcdef",
      {TRTFRun::Create(4, SharedStringsFont(u'2')), TRTFRun::Create(1, SharedStringsFont(u'3')),
       TRTFRun::Create(1, SharedStringsFont(u'4'))},
      false, &fonts);
  // Three runs go in but two of them start at 1, and one is kept for each position: 2 runs of 4
  // bytes. They are sorted too, so position 1 comes first although it was given after 4.
  ASSERT_EQ(s.RunsSize, 8);
  EXPECT_EQ(s.Runs[0], 1);
  EXPECT_EQ(s.Runs[4], 4);
  // Bytes 4 to 7 are the second run, and its font index starts at byte 6; the font "F2" gives 2.
  EXPECT_EQ(s.Runs[6], 2);
  // A count of one byte reaches 255, so this is the longest text it can hold; one character more
  // is error 15. No fonts are needed, as there are no runs to convert.
  EXPECT_NO_THROW(TExcelString::CreateFromText(1, std::u16string(255, u'a'), {}, false, nullptr));
  EXPECT_EQ(SharedStringsXlsErrorCode(
                [] { TExcelString::CreateFromText(1, std::u16string(256, u'a'), {}, false, nullptr); }),
            15);
  // Written and read back.
  TExcelString w = TExcelString::CreateFromText(2, u"\u03A9x", {TRTFRun::Create(1, SharedStringsFont(u'2'))},
                                                false, &fonts);
  // CopyToBytes writes into a buffer that already has its size, so StoredSize has to be exact: 2
  // count + 1 options + 2 run count + 4 for two 16-bit characters + 4 for the run = 13.
  Bytes bytes(static_cast<size_t>(w.StoredSize()));
  w.CopyToBytes(bytes, 0);
  TxBaseRecord rec(252, bytes);
  TExcelString r = Read(rec, 0);
  EXPECT_TRUE(r.SameAs(w));
}

TEST(ExcelString, Counters) {
  int32_t counter = 65530;
  std::u16string message;
  // 65530 + 1 is over the maximum of 65530. The message shows both numbers one higher, 65532 and
  // 65531, and the counter keeps its value because the check comes before the change.
  EXPECT_EQ(SharedStringsXlsErrorCode(
                [&] { IncAndCheckLimit(counter, 1, 65530, TXlsAdapterError::TooManySheets); }, &message),
            51);
  EXPECT_EQ(message, u"Too many sheets in the file (65532): Maximum is 65531.");
  EXPECT_EQ(counter, 65530);
  // The word starts at offset 1, low byte first: FE FF is 65534. Adding 2 gives 65536 and fails;
  // adding 1 reaches exactly 65535, which is allowed and also shows that the failed call left the
  // word alone.
  Bytes data = {0, 0xFE, 0xFF};
  EXPECT_EQ(SharedStringsXlsErrorCode(
                [&] { IncWordAndCheckLimit(data, 1, 2, 65535, TXlsAdapterError::TooManyEntries); }),
            1);
  EXPECT_EQ(IncWordAndCheckLimit(data, 1, 1, 65535, TXlsAdapterError::TooManyEntries), 65535);
}

namespace {
// A loader whose stream holds the given records.
class ListLoader : public TBaseRecordLoader {
 public:
  explicit ListLoader(std::vector<std::pair<int, Bytes>> records)
      : TBaseRecordLoader(nullptr, nullptr, std::make_unique<TEncryptionData>(), 0, nullptr, nullptr, nullptr,
                          nullptr, nullptr),
        records_(std::move(records)) {}
  int32_t FileFormatKind() const override { return FileFormatKindBiff8; }
  void LoadRecord(TCellList*, bool) override {}
  void ReadRecordData(uint8_t*, int32_t) override {}
  void SkipRecordData() override {}
  void ReadHeader() override {}
  TRecordPtr<TBaseRecord> LoadRecordObject() override { return nullptr; }
  // Answers the next listed record whatever its id, and null when the list is used up. The chain
  // reader itself has to decide whether the record belongs to its data.
  TRecordPtr<TxBaseRecord> LoadContinue() override {
    if (next_ >= records_.size()) return nullptr;
    auto& r = records_[next_++];
    return MakeRecord<TxBaseRecord>(r.first, r.second);
  }
  TRecordPtr<TBaseRecord> LoadTxoRecord() override { return nullptr; }
  TRecordPtr<TBaseRecord> LoadBofRecord() override { return nullptr; }

 private:
  std::vector<std::pair<int, Bytes>> records_;
  // Moves forward only, so a loader hands out each record once.
  size_t next_ = 0;
};
}  // namespace

TEST(RecordChain, LoaderRecordsOfTheSameIdContinueTheData) {
  ListLoader loader({{0xEC, {3, 4}}, {0xEC, {5}}});
  auto rec = Chain(0xEC, {{1, 2}});
  TxBaseRecord* at = rec.get();
  int64_t pos = 0;
  Bytes out(5);
  // Five bytes are wanted and the record holds two. The loader is asked twice, for {3, 4} and then
  // for {5}.
  ReadRecordChainData(at, pos, out.data(), 0, 5, &loader);
  EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 5}));
  // The records fetched on the way are attached to the chain, so the data can be read again
  // without the loader.
  ASSERT_NE(rec->Continue(), nullptr);

  ListLoader other({{0x3C, {3}}});
  auto rec2 = Chain(0xEC, {{1}});
  at = rec2.get();
  pos = 0;
  // The loader's record has another id than the head, so it is not taken as a continuation and the
  // second byte is missing.
  EXPECT_EQ(SharedStringsXlsErrorCode([&] { ReadRecordChainData(at, pos, out.data(), 0, 2, &other); }), 14);

  // HFPICTURE continues after its 14-byte header.
  Bytes hf(16, 0);
  hf[14] = 0xAA;
  hf[15] = 0xBB;
  ListLoader pictures({{0x0866, hf}});
  auto rec3 = Chain(0x0866, {{9}});
  at = rec3.get();
  pos = 0;
  // One byte comes from the head and two from the loaded record, whose 16 bytes leave 16 - 14 = 2
  // after the header. With the header counted as data, the zeros would arrive in place of AA and
  // BB.
  ReadRecordChainData(at, pos, out.data(), 0, 3, &pictures);
  EXPECT_EQ(out[1], 0xAA);
  EXPECT_EQ(out[2], 0xBB);
  // Here 0 is the code of an error that was thrown; a call that ended normally would give -1.
  EXPECT_EQ(SharedStringsXlsErrorCode([&] { loader.LoadRowColRecord(); }), 0);
}

// ---- SST ----

TEST(SharedStrings, RepeatedStringsShareOneEntry) {
  // The two numbers in front are the total and the unique count. The file repeats "one" although
  // it declares three unique strings, so the table has to find the repeat itself.
  auto rec = Chain(252, {Cat({U32(4), U32(3), Str8("one"), Str8("two"), Str8("one")})});
  TSST sst;
  sst.Load(*rec);
  EXPECT_EQ(sst.Count(), 2);
  TSSTEntry* a = sst.GetEntry(0);
  TSSTEntry* b = sst.GetEntry(2);
  EXPECT_EQ(a, b);
  // Loading counts no reference. Each GetEntry adds one, and indexes 0 and 2 lead to the same
  // entry, hence 2.
  EXPECT_EQ(a->RefCount, 2);
  EXPECT_EQ(sst.GetEntry(1)->Str.Text, u"two");
  // An index past the table is one damaged cell: no entry, the cell stays empty.
  EXPECT_EQ(sst.GetEntry(3), nullptr);
  EXPECT_THROW(sst.GetEntry(-1), EArgumentOutOfRangeException);
  // A LABEL text equal to an SST string ends at the same entry.
  EXPECT_EQ(sst.AddEntry(nullptr, u"one", {}), a);
  // AddEntry counts a reference of its own, also when it finds an entry that is already there.
  EXPECT_EQ(a->RefCount, 3);
}

TEST(SharedStrings, RunsAndPhoneticDataMakeSeparateEntries) {
  Bytes plain = Str8("ab");
  // One run of four bytes follows the characters: position 1, font index 2.
  Bytes rich = Cat({SharedStringsU16(2), {0x08}, SharedStringsU16(1), Latin1("ab"), {1, 0, 2, 0}});
  Bytes phonetic = Cat({SharedStringsU16(2), {0x04}, U32(1), Latin1("ab"), {9}});
  auto rec = Chain(252, {Cat({U32(3), U32(3), plain, rich, phonetic})});
  TSST sst;
  sst.Load(*rec);
  // The text "ab" is the same three times, so only the runs and the phonetic bytes keep the
  // entries apart.
  EXPECT_EQ(sst.Count(), 3);
  EXPECT_NE(sst.GetEntry(0), sst.GetEntry(1));
  // The rich entry reads back with its font resolved through the workbook.
  SharedStringsFakeFonts fonts;
  testing_doubles::FakeGlobals globals;
  globals.fonts = &fonts;
  TCellList cells(&globals, nullptr, nullptr, false);
  TCellValue v;
  sst.GetEntry(1)->GetCellValue(v, &cells, nullptr);
  ASSERT_EQ(v.AsRichString().RunCount(), 1);
  // The entry stores the font index 2, which becomes a font only now, through the fonts of the
  // list's globals.
  EXPECT_EQ(v.AsRichString().GetRun(0).Font.Name, u"F2");
  // Where no workbook resolves the font, the runs stay in their places with the default font; an
  // entry without runs is a plain text either way.
  testing_doubles::FakeGlobals noFonts;
  TCellList withoutFonts(&noFonts, nullptr, nullptr, false);
  TCellList withoutGlobals(nullptr, nullptr, nullptr, false);
  for (const ICellList* list :
       {static_cast<const ICellList*>(&withoutFonts), static_cast<const ICellList*>(&withoutGlobals),
        static_cast<const ICellList*>(nullptr)}) {
    SCOPED_TRACE(list == &withoutFonts ? "globals without fonts" : list ? "no globals" : "no cell list");
    TCellValue rv;
    sst.GetEntry(1)->GetCellValue(rv, list, nullptr);
    ASSERT_TRUE(rv.IsString());
    ASSERT_EQ(rv.AsRichString().RunCount(), 1);
    // The position does not depend on the fonts, so it stays 1 when the font falls back to the
    // default.
    EXPECT_EQ(rv.AsRichString().GetRun(0).FirstChar, 1);
    EXPECT_EQ(rv.AsRichString().GetRun(0).Font, TWbFont::CreateDefault());
    EXPECT_EQ(rv.AsRichString().Text(), u"ab");
    TCellValue pv;
    sst.GetEntry(0)->GetCellValue(pv, list, nullptr);
    ASSERT_TRUE(pv.IsString());
    EXPECT_EQ(pv.AsRichString().RunCount(), 0);
    EXPECT_EQ(pv.AsRichString().Text(), u"ab");
  }
}

TEST(SharedStrings, StringBoundariesAtCONTINUERecords) {
  // The SST ends at a string boundary and goes on in a CONTINUE record.
  auto rec = Chain(252, {Cat({U32(2), U32(2), Str8("one")}), Str8("two")});
  TSST sst;
  sst.Load(*rec);
  // Counts the strings in the order they were stored, across both blocks.
  EXPECT_EQ(sst.LoadIndexCount(), 2);
  // An empty CONTINUE after the last string is error 14.
  auto bad = Chain(252, {Cat({U32(1), U32(1), Str8("one")}), {}});
  EXPECT_EQ(SharedStringsXlsErrorCode([&] { sst.Load(*bad); }), 14);
  // No strings: the table is empty and no index has an entry.
  auto none = Chain(252, {Cat({U32(0), U32(0)})});
  sst.Load(*none);
  // The same table held two strings from the first load; loading starts it afresh, so nothing of
  // them remains.
  EXPECT_EQ(sst.Count(), 0);
  EXPECT_EQ(sst.GetEntry(0), nullptr);
}

TEST(SharedStrings, AbsurdUniqueCountsReserveOnlyWhatTheBytesHold) {
  // 2^31 unique strings declared in a 100-byte record: the content comes from the data.
  Bytes data = Cat({U32(0x80000000u), U32(0x80000000u)});
  while (data.size() + 5 <= 100) data = Cat({data, Str8("xy")});
  auto rec = Chain(252, {data});
  TSST sst;
  sst.Load(*rec);
  // After the 8 bytes of counts each string takes 2 + 1 + 2 = 5 bytes, and 8 + 18 * 5 = 98 is the
  // last size within 100. The load ends where the data ends at a string boundary, without an error
  // for the strings that were declared but are not there.
  EXPECT_EQ(sst.LoadIndexCount(), 18);
  EXPECT_EQ(sst.Count(), 1);
  auto huge = Chain(252, {Cat({U32(0xFFFFFFFFu), U32(0xFFFFFFFFu), Str8("z")})});
  sst.Load(*huge);
  EXPECT_EQ(sst.Count(), 1);
  // A string whose phonetic size claims 2 GiB fails with the engine's error.
  auto phonetic =
      Chain(252, {Cat({U32(1), U32(1), SharedStringsU16(1), {0x04}, U32(0x7FFFFFF0u), Latin1("a")})});
  // Ending between two strings is accepted, but this string has begun and its phonetic bytes are
  // missing, so the load fails.
  EXPECT_EQ(SharedStringsXlsErrorCode([&] { sst.Load(*phonetic); }), 14);
}

TEST(SharedStrings, ReferenceCountsAndXlsxItems) {
  TSST sst;
  sst.AddFromXlsx(nullptr, u"a", {});
  sst.AddFromXlsx(nullptr, u"b", {});
  sst.AddFromXlsx(nullptr, u"a", {});
  // Three items give three indexes but two entries, because the second "a" shares the entry of the
  // first.
  EXPECT_EQ(sst.Count(), 2);
  EXPECT_EQ(sst.GetEntry(0)->RefCount, 1);
  // Index 2 is the second "a", so its reference is added to the one index 0 took.
  EXPECT_EQ(sst.GetEntry(2)->RefCount, 2);
  TSSTEntry* e = sst.GetEntry(1);
  TRecordPtr<TBaseRecord> copy = e->CopyTo(nullptr);
  // An entry is copied by sharing it: the copy is the same object with one more reference, 1 + 1 =
  // 2.
  EXPECT_EQ(copy.get(), e);
  EXPECT_EQ(e->RefCount, 2);
  copy.reset();  // drops the copy's reference
  // Gives back the reference taken by GetEntry(1).
  e->Release();
  EXPECT_EQ(e->RefCount, 0);
  // An entry whose count has dropped to 0 is still in the table, and the same text finds it again.
  EXPECT_EQ(sst.AddValue(TCellValue::FromString(u"b"), nullptr), e);
  // A number is entered as its text, so the table holds strings alone.
  EXPECT_EQ(sst.AddValue(TCellValue::FromNumber(2.5), nullptr)->Str.Text, u"2.5");
  sst.FreeLoadIndex();
  // Index 0 had an entry before; once the load index is freed, stored positions lead nowhere.
  EXPECT_EQ(sst.GetEntry(0), nullptr);
  // Order of entries: options, text, runs, phonetic bytes.
  TSSTEntry* x = sst.AddEntry(nullptr, u"x", {});
  TSSTEntry* y = sst.AddEntry(nullptr, u"y", {});
  EXPECT_LT(x->CompareTo(y), 0);
  EXPECT_GT(y->CompareTo(x), 0);
  EXPECT_EQ(x->CompareTo(x), 0);
}

TEST(SharedStrings, ManyTextsKeepOneEntryEachAcrossTableGrowth) {
  // Enough texts for the table to grow many times; each is found again as the same entry, plain
  // texts added later find the entries of the xlsx items, and a text with runs stays apart.
  // Every third text needs 16-bit characters.
  auto text = [](int i) {
    std::u16string t = i % 3 == 0 ? u"\u03B1 " : u"item ";
    for (char c : std::to_string(i)) t += static_cast<char16_t>(c);
    return t;
  };
  TSST sst;
  constexpr int kTexts = 5000;
  std::vector<TSSTEntry*> first;
  for (int i = 0; i < kTexts; ++i) {
    sst.AddFromXlsx(nullptr, text(i), {});
    // The pointer is kept to show that growth does not move the entries. The call also counts the
    // first reference of each.
    first.push_back(sst.GetEntry(i));
  }
  EXPECT_EQ(sst.Count(), kTexts);
  // Going backwards looks the texts up in another order than they were added. The first miss ends
  // the test instead of reporting thousands.
  for (int i = kTexts; i-- > 0;)
    ASSERT_EQ(sst.AddEntry(nullptr, text(i), {}), first[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(first[7]->RefCount, 2);  // the GetEntry and AddEntry above
  SharedStringsFakeFonts fonts;
  // The same text with a run is a different key, so one entry is added and the count becomes 5001.
  TSSTEntry* rich = sst.AddEntry(&fonts, text(7), {TRTFRun::Create(1, TWbFont::CreateDefault())});
  EXPECT_NE(rich, first[7]);
  EXPECT_EQ(sst.Count(), kTexts + 1);
}

// ---- notes ----

namespace {
class FakeDrawing : public INoteDrawing {
 public:
  std::vector<int> shapes = {5, 6};  // object ids of the shapes in the drawing
  // The handle is the object id cast to a pointer. It does not point to a record, so it may be
  // compared and cast back but not dereferenced.
  TEscherClientDataRecord* Handle(int id) { return reinterpret_cast<TEscherClientDataRecord*>(intptr_t(id)); }
  TEscherClientDataRecord* FindClientData(int32_t objectId) override {
    for (int id : shapes)
      if (id == objectId) return Handle(id);
    return nullptr;
  }
  TRichString GetText(TEscherClientDataRecord* shape) override {
    // The digit is made from the id in the handle: shape 5 gives "text of 5". Ids above 9 would
    // not give a digit.
    return TRichString::FromString(u"text of " + std::u16string(1, char16_t(u'0' + intptr_t(shape))));
  }
  void SetText(TEscherClientDataRecord*, const TRichString&) override {}
  TEscherClientDataRecord* CopyShape(TEscherClientDataRecord*, TRecordCopyContext*,
                                     int32_t& objectId) override {
    // A copied shape gets the fixed id 9, which is put into the list, so a later RemoveShape can
    // be seen there.
    shapes.push_back(9);
    objectId = 9;
    return Handle(9);
  }
  void RemoveShape(TEscherClientDataRecord* shape) override { std::erase(shapes, int(intptr_t(shape))); }
};
}  // namespace

TEST(Notes, ReadLinkCopyAndDestroy) {
  // Row 1, column 2, flags 2, object id 5, author "Ann".
  Bytes data = Cat({SharedStringsU16(1),
                    SharedStringsU16(2),
                    SharedStringsU16(2),
                    SharedStringsU16(5),
                    SharedStringsU16(3),
                    {0},
                    Latin1("Ann"),
                    {0}});
  // Declared before the note list, so it is destroyed after it: a linked note calls RemoveShape
  // when it is freed and needs the drawing to be alive.
  FakeDrawing drawing;
  TNoteList notes;
  TRecordPtr<TNoteRecord> owned = TNoteRecord::CreateFromBiff(data);
  // The list takes over the owner below. This plain pointer stays good as long as the note is in
  // the list.
  TNoteRecord* note = owned.get();
  EXPECT_EQ(note->OptionFlags, 2);
  EXPECT_EQ(note->ObjectId, 5);
  EXPECT_EQ(note->Author, u"Ann");
  // The text belongs to the shape in the drawing, so it is empty until FixUp links the note
  // through its object id.
  EXPECT_EQ(note->GetText().Text(), u"");
  // 8 bytes for row, column, flags and object id, 2 + 1 + 3 for the author and 1 byte after it
  // make 15.
  EXPECT_EQ(note->TotalSizeNoHeaders(), 15);
  notes.AddNote(1, 2, std::move(owned));
  EXPECT_TRUE(notes.HasNotesInRow(1));
  EXPECT_FALSE(notes.HasNotesInRow(0));
  notes.FixUp(&drawing);
  EXPECT_EQ(notes.GetNote(1, 2)->GetText().Text(), u"text of 5");

  // A copy has object id 0 and no shape: freeing it before FixUp leaves the source's shape alone.
  TRecordPtr<TBaseRecord> copy = note->CopyTo(nullptr);
  EXPECT_EQ(static_cast<TNoteRecord*>(copy.get())->ObjectId, 0);
  copy.reset();
  EXPECT_EQ(drawing.shapes, (std::vector<int>{5, 6}));
  auto fixed = RecordAs<TNoteRecord>(note->CopyTo(nullptr));
  fixed->FixUp(&drawing, false);
  // FixUp gives the unlinked copy a shape of its own through CopyShape, which answers 9. Freeing
  // the copy then removes shape 9 and leaves 5 with the source.
  EXPECT_EQ(fixed->ObjectId, 9);
  fixed.reset();
  EXPECT_EQ(drawing.shapes, (std::vector<int>{5, 6}));
  // Destroying a linked note removes its shape.
  notes.GetRow(1).Delete(0);
  EXPECT_EQ(drawing.shapes, (std::vector<int>{6}));
}

// A note for a cell outside the sheet raises the position's error and is released with its box.
TEST(Notes, AddedOutsideTheSheetIsReleased) {
  struct Case {
    int32_t row, col;
    int error;
  } cases[] = {
      {-1, 0, 37}, {WbConsts::MaxRowIndex + 1, 0, 37}, {0, -1, 38}, {0, WbConsts::MaxColumnIndex + 1, 38}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
    FakeDrawing drawing;
    TNoteList notes;
    EXPECT_EQ(SharedStringsXlsErrorCode([&] {
                // The new note is linked to shape 5 from the start. AddNote takes ownership, so
                // when it throws the note is freed and shape 5 goes with it, leaving 6. A bad row
                // gives 37 and a bad column 38.
                notes.AddNote(c.row, c.col, TNoteRecord::CreateNew(u"a", &drawing, drawing.Handle(5), 5));
              }),
              c.error);
    EXPECT_EQ(drawing.shapes, (std::vector<int>{6}));
    EXPECT_EQ(notes.Count(), 0);
  }
}

// The author of a NOTE record is a BIFF8 string: 8-bit characters, or UTF-16 when its flag says so; it
// is written back in the form its characters need.
TEST(Notes, AuthorsAreReadInEitherCharacterWidth) {
  struct Case {
    const char* Name;
    Bytes Data;
    std::u16string Author;
  };
  const Case cases[] = {
      {"8-bit", {0, 0, 0, 0, 0, 0, 1, 0, 3, 0, 0, 'A', 'n', 'n', 0}, u"Ann"},
      {"UTF-16",
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x01, 0x41, 0x00, 0x6E, 0x00, 0x1F, 0x04},
       u"An\u041F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordPtr<TNoteRecord> n = TNoteRecord::CreateFromBiff(c.Data);
    EXPECT_EQ(n->Author, c.Author);
    // The rewritten author is put behind the first 8 bytes of the case, which hold row, column,
    // flags and object id, and the whole is read again.
    const Bytes written = n->AuthorBytes();
    TRecordPtr<TNoteRecord> back =
        TNoteRecord::CreateFromBiff(Cat({Bytes(c.Data.begin(), c.Data.begin() + 8), written}));
    EXPECT_EQ(back->Author, c.Author);
  }
}

TEST(Notes, AuthorsAndShortData) {
  TRecordPtr<TNoteRecord> n =
      TNoteRecord::CreateFromBiff(Cat({SharedStringsU16(0), SharedStringsU16(0), SharedStringsU16(0),
                                       SharedStringsU16(7), SharedStringsU16(0)}));
  // With a count of zero the data may end right after the count, without an option byte.
  EXPECT_EQ(n->Author, u"");
  // An empty author is replaced when it is saved, while the Author field itself stays empty.
  EXPECT_EQ(n->SavedAuthor(), u"a");
  n->Author = std::u16string(60, u'q');
  // The saved author is cut: of 60 characters 54 remain.
  EXPECT_EQ(n->SavedAuthor().size(), 54u);
  // Three bytes do not even hold the fixed fields. The next case has them all but declares 9
  // author characters and ends after the option byte; both are error 14.
  EXPECT_EQ(SharedStringsXlsErrorCode([] { TNoteRecord::CreateFromBiff({1, 2, 3}); }), 14);
  EXPECT_EQ(SharedStringsXlsErrorCode([] {
              TNoteRecord::CreateFromBiff(Cat({SharedStringsU16(0),
                                               SharedStringsU16(0),
                                               SharedStringsU16(0),
                                               SharedStringsU16(7),
                                               SharedStringsU16(9),
                                               {0}}));
            }),
            14);
}
