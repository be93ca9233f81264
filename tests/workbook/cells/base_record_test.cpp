/*
 * Exercises the record layer under the workbook reader: records with their CONTINUE chains,
 * four-byte record headers, clamping and comparison helpers, and the stream that writes strings
 * and words. Chains are put together with TChainBuilder, handed to a record, then saved, cloned or
 * freed, and the results are compared as plain byte vectors. Two doubles support this: one
 * collects what a record writes, the other notes where on the stack its links are freed. That
 * second double keeps static counters, so a test using it must reset them first.
 */
#include "workbook/cells/base_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

using namespace workbook;

namespace {

// Headers and payload are kept apart, so a test can compare the joined payload without the headers
// that split it.
class CollectingWriter : public IRecordWriter {
 public:
  void WriteHeader(int32_t id, int32_t size) override { headers.push_back({id, size}); }
  void WriteBytes(const uint8_t* data, size_t count) override {
    bytes.insert(bytes.end(), data, data + count);
  }
  std::vector<std::pair<int32_t, int32_t>> headers;
  std::vector<uint8_t> bytes;
};

// Notes how deep in the stack each link of a chain is freed.
struct StackProbe {
  // The starting values are inverted, so the first freed link sets both bounds. They are static
  // because the links that write them are gone by the time they are read.
  static inline uintptr_t lowest = UINTPTR_MAX, highest = 0;
  static inline int freed = 0;
};

class ProbeContinue : public TContinueRecord {
 public:
  explicit ProbeContinue(std::vector<uint8_t> data) : TContinueRecord(std::move(data)) {}
  ~ProbeContinue() override {
    // The address of a local stands for the stack depth of this destructor call; volatile keeps
    // the variable from being optimised away.
    volatile char marker = 0;
    const auto here = reinterpret_cast<uintptr_t>(&marker);
    StackProbe::lowest = std::min(StackProbe::lowest, here);
    StackProbe::highest = std::max(StackProbe::highest, here);
    ++StackProbe::freed;
  }
};

TRecordPtr<TxBaseRecord> RecordWithChain(const std::vector<std::vector<uint8_t>>& continues) {
  TChainBuilder chain;
  for (const auto& d : continues) chain.Append(MakeRecord<TContinueRecord>(d));
  return MakeRecord<TxBaseRecord>(0xFC, std::vector<uint8_t>{1, 2, 3, 4, 5}, chain.Take());
}

// Starts at the first link, so the record's own bytes are not part of the result.
std::vector<std::vector<uint8_t>> ChainData(const TxBaseRecord& record) {
  std::vector<std::vector<uint8_t>> data;
  for (const TContinueRecord* link = record.Continue(); link; link = link->Continue())
    data.push_back(link->Data);
  return data;
}

}  // namespace

TEST(BaseRecord, ContinueChainSizesAndOrder) {
  TRecordPtr<TxBaseRecord> r(RecordWithChain({{6, 7}, {8}, {9, 10, 11}}));
  // Five own bytes and six in the links, plus four headers of 4 bytes: 11 + 16 = 27.
  EXPECT_EQ(r->TotalSize(), 5 + 2 + 1 + 3 + 16);
  EXPECT_EQ(r->TotalSizeNoHeaders(), 11);
  CollectingWriter w;
  r->SaveToStream(w, nullptr);
  ASSERT_EQ(w.headers.size(), 4u);
  EXPECT_EQ(w.headers[0], std::make_pair(0xFC, 5));
  // A link made from data alone gets id 60, which is 0x3C, CONTINUE.
  EXPECT_EQ(w.headers[1], std::make_pair(60, 2));
  EXPECT_EQ(w.headers[3], std::make_pair(60, 3));
  EXPECT_EQ(w.bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(r->LastContinue()->Data, (std::vector<uint8_t>{9, 10, 11}));
}

TEST(BaseRecord, CopySurvivesTheSource) {
  TRecordPtr<TxBaseRecord> source(RecordWithChain({{6, 7}, {8}, {9}}));
  TRecordPtr<TBaseRecord> copy(TBaseRecord::Clone(source.get()));
  // The source goes before the copy is read, so a copy that shared links with it would fail here.
  source.reset();
  auto* x = static_cast<TxBaseRecord*>(copy.get());
  EXPECT_EQ(x->Id(), 0xFC);
  EXPECT_EQ(x->TotalSizeNoHeaders(), 9);
  EXPECT_EQ(x->Continue()->Data, (std::vector<uint8_t>{6, 7}));
  EXPECT_EQ(TBaseRecord::Clone(nullptr), nullptr);
}

// A record takes one direct link; a longer chain grows from its last link. A second head is
// refused with an error instead of replacing or leaking the first.
TEST(BaseRecord, ChainHandOverAndSecondHead) {
  TRecordPtr<TxBaseRecord> r = MakeRecord<TxBaseRecord>(10, std::vector<uint8_t>{},
                                                        MakeRecord<TContinueRecord>(std::vector<uint8_t>{1}));
  EXPECT_NE(r->Continue(), nullptr);
  try {
    r->AddContinue(MakeRecord<TContinueRecord>(std::vector<uint8_t>{2}));
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 0);
    EXPECT_EQ(e.Message(), u"VadiDaz: Internal Error.");
  }
  // The refused head leaves the chain as it was.
  EXPECT_EQ(ChainData(*r), (std::vector<std::vector<uint8_t>>{{1}}));
}

TEST(BaseRecord, ChainBuilderAppendsAtTheTailAndCopiesKeepLinkIds) {
  TChainBuilder builder;
  builder.Append(nullptr);  // nothing to add
  // An id other than the default 60 shows further down whether a copy keeps each link's own id.
  builder.Append(MakeRecord<TContinueRecord>(std::vector<uint8_t>{1}, 0x087F));
  // A link that brings a chain of its own: the next link goes after its last one.
  TContinueChain linked = MakeRecord<TContinueRecord>(std::vector<uint8_t>{2});
  linked->AddContinue(MakeRecord<TContinueRecord>(std::vector<uint8_t>{3}));
  builder.Append(std::move(linked));
  builder.Append(MakeRecord<TContinueRecord>(std::vector<uint8_t>{4}));
  TRecordPtr<TxBaseRecord> r = MakeRecord<TxBaseRecord>(0xFC, std::vector<uint8_t>{}, builder.Take());
  EXPECT_EQ(builder.Take(), nullptr);  // the builder starts over empty
  EXPECT_EQ(ChainData(*r), (std::vector<std::vector<uint8_t>>{{1}, {2}, {3}, {4}}));
  const TContinueChain copy = r->CopyChain();
  ASSERT_NE(copy, nullptr);
  // A different address proves the links were duplicated and not handed over.
  EXPECT_NE(copy.get(), r->Continue());
  EXPECT_EQ(copy->Id(), 0x087F);
  EXPECT_EQ(copy->Continue()->Id(), 60);
  EXPECT_EQ(copy->LastContinue()->Data, (std::vector<uint8_t>{4}));
  EXPECT_EQ(MakeRecord<TxBaseRecord>(1, std::vector<uint8_t>{})->CopyChain(), nullptr);
}

// Each link owns the next, so plain nested destruction would go one call deeper per link and could
// exhaust the stack on a long chain.
TEST(BaseRecord, LongChainIsFreedWithoutRecursion) {
  StackProbe::lowest = UINTPTR_MAX;
  StackProbe::highest = 0;
  StackProbe::freed = 0;
  TChainBuilder chain;
  // The byte wraps after 255, which does no harm: the test counts links and bytes, not values.
  for (int i = 0; i < 10000; ++i) chain.Append(MakeRecord<ProbeContinue>(std::vector<uint8_t>{uint8_t(i)}));
  TRecordPtr<TxBaseRecord> r = MakeRecord<TxBaseRecord>(0xFC, std::vector<uint8_t>{}, chain.Take());
  EXPECT_EQ(r->TotalSizeNoHeaders(), 10000);
  TRecordPtr<TBaseRecord> copy(TBaseRecord::Clone(r.get()));  // copying walks the chain too
  r.reset();
  // The copy is still alive here, so the count covers the source's links alone.
  EXPECT_EQ(StackProbe::freed, 10000);
  // A recursive free would spread the frames over at least 10,000 stack frames.
  EXPECT_LT(StackProbe::highest - StackProbe::lowest, 4096u);
}

TEST(BaseRecord, WordAccessAndRanges) {
  TRecordPtr<TxBaseRecord> r(TxBaseRecord::CreateFromData(1, {0xFF, 0xFF, 0x01, 0x02, 0x03}));
  EXPECT_EQ(r->GetSmallInt(0), -1);
  EXPECT_EQ(r->GetWord(0), 65535);
  // Little-endian from byte 1: FF 01 02 03 reads as 0x030201FF.
  EXPECT_EQ(r->GetCardinal(1), 0x0302'01FFu);
  // With five bytes, a word at 4 and a cardinal at 2 would both need byte 5, one past the end.
  EXPECT_THROW(r->GetWord(4), ERangeError);
  EXPECT_THROW(r->GetCardinal(2), ERangeError);
  EXPECT_THROW(r->GetWord(-1), ERangeError);
  // Bytes 3 and 4 are the last pair that fits.
  r->SetWord(3, 0xBEEF);
  EXPECT_EQ(r->GetWord(3), 0xBEEF);
  EXPECT_EQ(r->CopyDataRange(1, 2), (std::vector<uint8_t>{0xFF, 0x01}));
  // The arguments are offset and count, so this asks for bytes 4 and 5 of a five-byte record.
  EXPECT_THROW(r->CopyDataRange(4, 2), ERangeError);
  EXPECT_THROW(r->CopyDataRange(-1, 1), ERangeError);
}

// SetSize takes any 16-bit value; the limit is applied by CheckedSize, where 8233 is the largest
// size accepted.
TEST(RecordHeader, SizeLimit) {
  const struct {
    uint16_t size;
    bool ok;
  } cases[] = {{0, true}, {8224, true}, {8233, true}, {8234, false}, {65535, false}};
  for (const auto& c : cases) {
    TRecordHeader h;
    h.SetSize(c.size);
    if (c.ok) {
      EXPECT_EQ(h.CheckedSize(), c.size);
      continue;
    }
    try {
      h.CheckedSize();
      ADD_FAILURE() << c.size;
    } catch (const EVadiDazXlsAdapterException& e) {
      EXPECT_EQ(e.ErrorCode(), 4);
      EXPECT_EQ(e.Message(), u"Error reading Excel records. File invalid");
    }
  }
}

TEST(RecordHeader, ReadingChecksBytesPresent) {
  const uint8_t bytes[] = {0x09, 0x08, 0x03, 0x00, 0xAA, 0xBB, 0xCC};
  TRecordHeader h = TRecordHeader::Read(bytes, sizeof bytes);
  EXPECT_EQ(h.Id, 0x0809);
  EXPECT_EQ(h.Size, 3);
  EXPECT_EQ(ReadRecordData(h, bytes + 4, 3), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
  // The header promises three bytes and two are there, so nothing shorter is returned.
  EXPECT_THROW(ReadRecordData(h, bytes + 4, 2), EVadiDazXlsAdapterException);
  EXPECT_THROW(TRecordHeader::Read(bytes, 3), EVadiDazXlsAdapterException);
  const uint8_t huge[] = {0x3C, 0x00, 0xFF, 0xFF};  // a CONTINUE claiming 65535 bytes
  // The available count is larger than the claimed size, so the size limit alone can refuse this
  // record, and it must do so before the null data is touched.
  EXPECT_THROW(ReadRecordData(TRecordHeader::Read(huge, 4), nullptr, 1u << 30), EVadiDazXlsAdapterException);
}

TEST(BitOpsHelpers, ClampAndCompare) {
  // The order is value, increment, maximum, minimum: 15 is cut to 12, and below -5 is raised to 0.
  EXPECT_EQ(BitOps::AddClamped(5, 10, 12, 0), 12);
  EXPECT_EQ(BitOps::AddClamped(5, -10, 12, 0), 0);
  // Length decides before content, so two FF bytes sort ahead of three zeros.
  EXPECT_LT(BitOps::CompareByteArrays({0xFF, 0xFF}, {0, 0, 0}), 0);
  EXPECT_GT(BitOps::CompareByteArrays({1, 2, 4}, {1, 2, 3}), 0);
  EXPECT_EQ(BitOps::CompareByteArrays({}, {}), 0);
}

// A wide string is written as a 16-bit character count and UTF-16LE text, the short form with an
// 8-bit count, which is why 256 characters are refused. The refused calls leave no bytes in the
// expected output.
TEST(PxlStream, StringsAndBytes) {
  TMemoryStream stream;
  TPxlStream pxl(stream);
  pxl.WriteWideString(u"ab");
  pxl.WriteWideString(u"");
  pxl.WriteShortWideString(u"c");
  pxl.WriteWord(0x1234);
  pxl.WriteBytes({9, 8, 7}, 1, 2);
  pxl.WriteBytes({}, 0, 0);
  EXPECT_THROW(pxl.WriteBytes({1}, 1, 1), ERangeError);
  EXPECT_THROW(pxl.WriteShortWideString(std::u16string(256, u'x')), ERangeError);
  std::vector<uint8_t> out(static_cast<size_t>(stream.GetSize()));
  // Writing left the position at the end, so it must go back before reading.
  stream.Seek(0, TSeekOrigin::Begin);
  stream.Read(out.data(), static_cast<int64_t>(out.size()));
  EXPECT_EQ(out, (std::vector<uint8_t>{2, 0, 'a', 0, 'b', 0, 0, 0, 1, 'c', 0, 0x34, 0x12, 8, 7}));
}
