#include "xls_compact/ole2_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/rtl/errors.h"
#include "tests/support/compound_file_builder.h"
#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {
namespace {

using cfbtest::Build;
using cfbtest::Built;
using cfbtest::Entry;
using cfbtest::Pattern;
using cfbtest::Put32;
using Bytes = std::vector<uint8_t>;

Bytes ReadAll(TOle2File& f, std::u16string_view name, uint32_t chunk = 0) {
  f.SelectStream(name);
  Bytes out(static_cast<size_t>(f.Length()));
  if (chunk == 0) {
    f.ReadMem(out.data(), static_cast<uint32_t>(out.size()));
  } else {
    for (size_t done = 0; done < out.size(); done += chunk)
      f.ReadMem(out.data() + done, static_cast<uint32_t>(std::min<size_t>(chunk, out.size() - done)));
  }
  return out;
}

std::string MessageOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const rtl::Exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Sizes on both sides of the cutoff and of sector boundaries, read whole and in small pieces.
TEST(Ole2Read, StreamsOfEverySizeReadBackExactly) {
  const std::vector<size_t> sizes = {1, 63, 64, 65, 100, 4095, 4096, 4097, 5000, 20000};
  std::vector<Entry> entries;
  for (size_t i = 0; i < sizes.size(); ++i)
    entries.push_back({u"S" + std::u16string(1, static_cast<char16_t>(u'a' + i)),
                       Pattern(sizes[i], static_cast<uint8_t>(i))});
  Built b = Build(entries);
  TMemoryStream ms(b.Data);
  TOle2File f(&ms);
  for (size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    EXPECT_EQ(ReadAll(f, entries[i].Name), entries[i].Data);
    EXPECT_EQ(ReadAll(f, entries[i].Name, 7), entries[i].Data);
    EXPECT_TRUE(f.Eof());
  }
}

// 4095 bytes live in the mini-stream, 4096 in normal sectors: breaking the MiniFAT breaks only the first.
TEST(Ole2Read, CutoffDecidesBetweenMiniStreamAndSectors) {
  Built b = Build({{u"Small", Pattern(4095)}, {u"Big", Pattern(4096)}});
  // Point the small stream's first mini-sector at a mini-sector outside the MiniFAT.
  Put32(b.Data, b.SectorPos(b.MiniFatSector) + 4 * b.FirstSector[0], 0x00FFFFFF);
  TMemoryStream ms(b.Data);
  TOle2File f(&ms);
  EXPECT_EQ(ReadAll(f, u"Big"), Pattern(4096));
  f.SelectStream(u"Small");
  Bytes buf(4095);
  EXPECT_THROW(f.ReadMem(buf.data(), 4095), rtl::Exception);
}

TEST(Ole2Read, ReadingPastTheEndReportsTheMissingCount) {
  Built b = Build({{u"Workbook", Pattern(5000)}});
  TMemoryStream ms(b.Data);
  TOle2File f(&ms);
  f.SelectStream(u"Workbook");
  Bytes buf(5000);
  f.ReadMem(buf.data(), 4990);
  f.ReadMem(buf.data(), 10);
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(MessageOf([&] { f.ReadMem(buf.data(), 1); }), "End of stream reached with 1 bytes left to read");
  EXPECT_EQ(f.CurrentStreamPos(), 5000);

  f.SelectStream(u"Workbook");
  f.ReadMem(buf.data(), 4000);
  EXPECT_EQ(MessageOf([&] { f.ReadMem(buf.data(), 1001); }),
            "End of stream reached with 1 bytes left to read");
  EXPECT_EQ(f.CurrentStreamPos(), 4000);  // a refused read moves nothing
}

TEST(Ole2Read, NextEofWithThreeIsTrueWhenThreeOrFewerBytesRemain) {
  struct Case {
    uint32_t remaining;
    bool eof;
  };
  const Case cases[] = {{0, true}, {1, true}, {3, true}, {4, false}, {100, false}};
  Built b = Build({{u"Workbook", Pattern(5000)}});
  TMemoryStream ms(b.Data);
  TOle2File f(&ms);
  for (const Case& c : cases) {
    f.SelectStream(u"Workbook");
    Bytes buf(5000);
    f.ReadMem(buf.data(), 5000 - c.remaining);
    EXPECT_EQ(f.NextEof(3), c.eof) << c.remaining;
  }
}

TEST(Ole2Read, ReadBeforeSelectingDoesNothing) {
  Built b = Build({{u"Workbook", Pattern(100)}});
  TMemoryStream ms(b.Data);
  TOle2File f(&ms);
  Bytes buf(10, 0x5A);
  f.ReadMem(buf.data(), 10);
  EXPECT_EQ(buf, Bytes(10, 0x5A));
  EXPECT_EQ(f.Length(), 0u);
}

TEST(Ole2Read, NamesMatchIgnoringAsciiCaseAndTheFirstEntryWins) {
  // "Data" inside a storage comes first in the directory, a root-level "Data" later.
  Built b = Build({{u"Sub", {}, 1, -1},
                   {u"data", Pattern(300, 1), 2, 0},
                   {u"Data", Pattern(300, 2)},
                   {u"Workbook", Pattern(200, 3)},
                   {u"\u00e9t\u00e9", Pattern(10, 4)}});
  TMemoryStream ms(b.Data);
  TOle2File f(&ms);
  EXPECT_EQ(ReadAll(f, u"WORKBOOK"), Pattern(200, 3));
  EXPECT_EQ(ReadAll(f, u"DATA"), Pattern(300, 1));
  EXPECT_EQ(ReadAll(f, u"\u00e9t\u00e9"), Pattern(10, 4));
  // Only A-Z fold: an accented capital is another name.
  EXPECT_EQ(MessageOf([&] { f.SelectStream(u"\u00c9T\u00c9"); }), "The file \"\" is invalid");
  EXPECT_EQ(f.Length(), 0u);  // a failed selection leaves nothing selected
}

TEST(Ole2Read, HeaderDifatPaddedWithFreeOrEndOfChainReadsTheSame) {
  std::vector<Entry> entries = {{u"Workbook", Pattern(9000)}, {u"Small", Pattern(700, 9)}};
  for (uint32_t fill : {0xFFFFFFFFu, 0xFFFFFFFEu}) {
    Built b = Build(entries, {fill, 0, 4096});
    TMemoryStream ms(b.Data);
    TOle2File f(&ms);
    EXPECT_EQ(ReadAll(f, u"Workbook"), entries[0].Data) << fill;
    EXPECT_EQ(ReadAll(f, u"Small"), entries[1].Data) << fill;
    // Free slots append free entries (up to the file's bound); an end-of-chain slot stops the list.
    if (fill == 0xFFFFFFFFu)
      EXPECT_GT(f.FAT().Count(), 128u);
    else
      EXPECT_EQ(f.FAT().Count(), 128u);
  }
}

TEST(Ole2Read, CompoundFileInsideALargerStream) {
  Built b = Build({{u"Workbook", Pattern(6000)}, {u"Small", Pattern(100, 3)}}, {0xFFFFFFFFu, 1000, 4096});
  TMemoryStream ms(b.Data);
  ms.SetPosition(1000);
  TOle2File f(&ms);
  EXPECT_EQ(f.Header().StartOfs, 1000);
  EXPECT_EQ(ReadAll(f, u"Workbook"), Pattern(6000));
  EXPECT_EQ(ReadAll(f, u"Small"), Pattern(100, 3));
}

TEST(Ole2Read, FileCutInsideASectorReadsTheMissingBytesAsZeros) {
  Built b = Build({{u"Workbook", Pattern(5000)}});
  // Move the stream's last sector to a new sector at the very end, then cut that sector after 100 bytes.
  const uint32_t first = b.FirstSector[0];
  const uint32_t last = first + 9;
  const uint32_t moved = static_cast<uint32_t>((b.Data.size() - b.HeaderOffset - 512) / 512);
  Bytes sec(b.Data.begin() + static_cast<long>(b.SectorPos(last)),
            b.Data.begin() + static_cast<long>(b.SectorPos(last) + 512));
  b.Data.insert(b.Data.end(), sec.begin(), sec.end());
  Put32(b.Data, b.FatEntryPos(last - 1), moved);
  Put32(b.Data, b.FatEntryPos(moved), 0xFFFFFFFEu);
  b.Data.resize(b.SectorPos(moved) + 100);
  TMemoryStream ms(b.Data);
  TOle2File f(&ms);
  Bytes expect = Pattern(5000);
  std::fill(expect.begin() + 9 * 512 + 100, expect.end(), 0);
  EXPECT_EQ(ReadAll(f, u"Workbook"), expect);
}

// Damaged files end with an error, never a hang or a crash.
TEST(Ole2Read, DamagedFilesRaise) {
  struct Case {
    const char* what;
    std::function<void(Built&)> damage;
    const char* message;  // nullptr: any engine error
  };
  const Case cases[] = {
      {"too short", [](Built& b) { b.Data.resize(75); }, "The file \"\" is invalid"},
      {"wrong signature", [](Built& b) { b.Data[3] = 0; }, "The file \"\" is invalid"},
      {"sector shift 20", [](Built& b) { b.Data[30] = 20; }, "The file \"\" is invalid"},
      {"stream chain loops",
       [](Built& b) { Put32(b.Data, b.FatEntryPos(b.FirstSector[0] + 3), b.FirstSector[0] + 1); },
       "Error reading Excel records. File invalid"},
      {"directory chain loops", [](Built& b) { Put32(b.Data, b.FatEntryPos(b.DirSector), b.DirSector); },
       "Error reading Excel records. File invalid"},
      {"mini chain loops",
       [](Built& b) {
         Put32(b.Data, b.SectorPos(b.MiniFatSector) + 4 * (b.FirstSector[1] + 2), b.FirstSector[1]);
       },
       "Error reading Excel records. File invalid"},
      {"stream starts outside the FAT", [](Built& b) { Put32(b.Data, b.DirEntryPos(1) + 116, 0x00FFFFF0); },
       "Error reading Excel records. File invalid"},
      {"a FAT entry past the file",
       [](Built& b) { Put32(b.Data, b.FatEntryPos(b.FirstSector[0] + 2), 0x00F00000); },
       "Error reading Excel records. File invalid"},
      {"stream chain ends early",
       [](Built& b) { Put32(b.Data, b.FatEntryPos(b.FirstSector[0] + 2), 0xFFFFFFFEu); },
       "Range check error"},
      {"huge DIFAT count", [](Built& b) { Put32(b.Data, 72, 0x00FFFFFF); },
       "Error reading Excel records. File invalid"},
      {"DIFAT chain ends before its count", [](Built& b) { Put32(b.Data, 72, 1); },
       "Error reading Excel records. File invalid"},
      {"DIFAT chain loops",
       [](Built& b) {
         // One DIFAT sector (the first data sector) whose next pointer names itself; count 2.
         uint32_t s = b.FirstSector[0];
         Put32(b.Data, 68, s);
         Put32(b.Data, 72, 2);
         for (int k = 0; k < 127; ++k) Put32(b.Data, b.SectorPos(s) + 4 * k, 0xFFFFFFFEu);
         Put32(b.Data, b.SectorPos(s) + 4 * 127, s);
       },
       "Error reading Excel records. File invalid"},
      {"huge MiniFAT count", [](Built& b) { Put32(b.Data, 64, 0x7FFFFFFF); },
       "Error reading Excel records. File invalid"},
      {"MiniFAT start is a special number", [](Built& b) { Put32(b.Data, 60, 0xFFFFFFFCu); },
       "Range check error"},
      {"header DIFAT names a special number", [](Built& b) { Put32(b.Data, 76, 0xFFFFFFFCu); },
       "Range check error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Built b = Build({{u"Workbook", Pattern(6000)}, {u"Small", Pattern(1000, 5)}});
    c.damage(b);
    std::string msg = MessageOf([&] {
      TMemoryStream ms(b.Data);
      TOle2File f(&ms);
      for (const char16_t* name : {u"Workbook", u"Small"}) ReadAll(f, name, 100);
    });
    if (c.message)
      EXPECT_EQ(msg, c.message);
    else
      EXPECT_NE(msg, "(no error)");
  }
}

TEST(Ole2Read, MiniFatIsReadWhenASmallStreamNeedsItAndAnAbsentOneIsEmpty) {
  // A header that counts one MiniFAT sector but starts it at end-of-chain (real files without small
  // streams have it): the file opens and its large streams read.
  Built big = Build({{u"Workbook", Pattern(6000)}});
  Put32(big.Data, 60, 0xFFFFFFFEu);
  Put32(big.Data, 64, 1);
  {
    TMemoryStream ms(big.Data);
    TOle2File f(&ms);
    EXPECT_EQ(ReadAll(f, u"Workbook"), Pattern(6000));
    EXPECT_EQ(f.MiniFAT().Count(), 0u);
  }
  // With small streams, an absent MiniFAT fails those streams only (their sectors lie past it: the file
  // is damaged), as does a damaged one.
  struct Case {
    uint32_t start;
    const char* message;
  };
  for (const Case& c : {Case{0xFFFFFFFEu, "Error reading Excel records. File invalid"},
                        Case{0xFFFFFFFCu, "Range check error"}}) {
    SCOPED_TRACE(c.start);
    Built b = Build({{u"Workbook", Pattern(6000)}, {u"Small", Pattern(1000, 5)}});
    Put32(b.Data, 60, c.start);
    TMemoryStream ms(b.Data);
    TOle2File f(&ms);
    EXPECT_EQ(ReadAll(f, u"Workbook"), Pattern(6000));
    EXPECT_EQ(MessageOf([&] { ReadAll(f, u"Small"); }), c.message);
  }
}

TEST(Ole2Read, HugeDeclaredSizeReadsTheChainThenStops) {
  Built b = Build({{u"Workbook", Pattern(6000)}});
  Put32(b.Data, b.DirEntryPos(1) + 120, 0xFFFFFFF0u);
  TMemoryStream ms(b.Data);
  TOle2File f(&ms);
  f.SelectStream(u"Workbook");
  Bytes buf(6144);
  f.ReadMem(buf.data(), 6144);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 6000), Pattern(6000));
  EXPECT_THROW(f.ReadMem(buf.data(), 1), ERangeError);
}

TEST(Ole2Read, ChainLookupsFollowTheTables) {
  Built b = Build({{u"Workbook", Pattern(5000)}, {u"Small", Pattern(1000)}});
  TMemoryStream ms(b.Data);
  TOle2File f(&ms);
  const uint32_t s = b.FirstSector[0];
  EXPECT_EQ(f.FAT().FindSector(s, 3), s + 3);
  EXPECT_EQ(f.FAT().FindSector(s, 9), s + 9);  // continues from the cached step
  EXPECT_EQ(f.FAT().LastFindSectorOfs, 9);
  EXPECT_EQ(f.FAT().FindSector(s, 1), s + 1);            // an earlier step walks from the start again
  EXPECT_THROW(f.FAT().FindSector(s, 10), ERangeError);  // past ENDOFCHAIN
  const uint32_t m = b.FirstSector[1];
  EXPECT_EQ(f.MiniFAT().FindSector(m, 15), m + 15);
  EXPECT_THROW(f.MiniFAT().FindSector(m, 16), ERangeError);
}

// A stream in rising sectors gives the offsets of the sectors its bytes need; a stream whose chain goes
// back, one kept in the mini stream and one cut by the end of the file give none (they are copied out).
TEST(Ole2Read, RisingSectorOffsetsOnlyForAStreamThatCanBePutTogetherInPlace) {
  const Bytes big = Pattern(5000), small = Pattern(1000, 7);
  struct Case {
    const char* what;
    std::function<void(Built&)> change;
    const char16_t* stream;
    bool rising;
    bool cut = false;  // the file given as ending inside the stream's last sector
  };
  const Case cases[] = {
      {"rising", [](Built&) {}, u"Workbook", true},
      {"second sector first",
       [](Built& b) {
         // The chain starts at the second sector, goes back to the first, then on: same bytes.
         const uint32_t s = b.StartOf[u"Workbook"];
         for (size_t k = 0; k < 512; ++k)
           std::swap(b.Data[b.SectorPos(s) + k], b.Data[b.SectorPos(s + 1) + k]);
         Put32(b.Data, b.FatEntryPos(s + 1), s);
         Put32(b.Data, b.FatEntryPos(s), s + 2);
         Put32(b.Data, b.DirEntryPos(static_cast<uint32_t>(b.EntryOf[u"Workbook"])) + 116, s + 1);
       },
       u"Workbook", false},
      {"mini stream", [](Built&) {}, u"Small", false},
      {"file ends inside the last sector", [](Built&) {}, u"Workbook", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Built b = Build({{u"Workbook", big}, {u"Small", small}});
    c.change(b);
    TMemoryStream ms(b.Data);
    TOle2File f(&ms);
    f.SelectStream(c.stream);
    const size_t size = c.cut ? b.SectorPos(b.StartOf[u"Workbook"] + 9) + 100 : b.Data.size();
    const std::vector<int64_t> offsets = f.RisingSectorOffsets(size);
    EXPECT_EQ(ReadAll(f, c.stream), std::u16string(c.stream) == u"Workbook" ? big : small);
    if (!c.rising) {
      EXPECT_TRUE(offsets.empty());
      continue;
    }
    ASSERT_EQ(offsets.size(), 10u);
    Bytes joined;
    for (size_t i = 0; i < offsets.size(); ++i) {
      const size_t n = std::min<size_t>(512, big.size() - i * 512);
      joined.insert(joined.end(), b.Data.begin() + offsets[i],
                    b.Data.begin() + offsets[i] + static_cast<int64_t>(n));
    }
    EXPECT_EQ(joined, big);
  }
}

// ---------------------------------------------------------------------------------------------------
// Writing

// Rewrites "Workbook" of a source with the given bytes and reopens the result.
Bytes Rewrite(const Bytes& source, const Bytes& content, const char16_t* name = u"Workbook") {
  TMemoryStream in(source);
  TMemoryStream out;
  {
    TOle2File f(&in);
    f.SelectStream(u"Workbook");
    f.PrepareForWrite(&out, name);
    f.WriteMem(content.data(), static_cast<uint32_t>(content.size()));
    f.FinishWrite();
  }
  return out.TakeBytes();
}

uint32_t ChainLength(TOle2File& f, uint32_t start) {
  uint32_t n = 0;
  for (uint32_t s = start; s != ENDOFCHAIN && n < 100000; s = f.FAT().GetNextSector(s)) ++n;
  return n;
}

TEST(Ole2Write, RewrittenStreamSizesPaddingAndChains) {
  struct Case {
    size_t written;
    uint64_t size;
    uint32_t chain;
  };
  const Case cases[] = {{0, 4096, 8}, {100, 4096, 8}, {4096, 4096, 8}, {5000, 5000, 10}, {5120, 5120, 10}};
  const Bytes big = Pattern(7000, 7), small = Pattern(300, 8), tiny = Pattern(64, 9);
  Built src = Build({{u"First", big}, {u"Workbook", Pattern(2000, 1)}, {u"Small", small}, {u"Tiny", tiny}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    Bytes content = Pattern(c.written, 11);
    Bytes out = Rewrite(src.Data, content);
    TMemoryStream ms(out);
    TOle2File f(&ms);
    Bytes expect = content;
    expect.resize(static_cast<size_t>(c.size), 0);
    EXPECT_EQ(ReadAll(f, u"Workbook"), expect);
    auto dir = f.FindDir(u"Workbook");
    EXPECT_EQ(ChainLength(f, dir->SectStart()), c.chain);
    EXPECT_EQ(ReadAll(f, u"First"), big);
    EXPECT_EQ(ReadAll(f, u"Small"), small);
    EXPECT_EQ(ReadAll(f, u"Tiny"), tiny);
    if (c.written == 5000) {  // the tenth data sector ends in 120 zero bytes
      size_t tenth = 512 + static_cast<size_t>(dir->SectStart() + 9) * 512;
      EXPECT_EQ(
          Bytes(out.begin() + static_cast<long>(tenth + 392), out.begin() + static_cast<long>(tenth + 512)),
          Bytes(120, 0));
    }
  }
}

TEST(Ole2Write, TemplateLayout) {
  Built src = Build({{u"\x05SummaryInformation", Pattern(4096, 1)},
                     {u"\x05"
                      u"DocumentSummaryInformation",
                      Pattern(4096, 2)},
                     {u"Workbook", Pattern(4096, 3)}});
  Bytes out = Rewrite(src.Data, {});
  EXPECT_EQ(out.size(), 512u + 27u * 512u);
  TMemoryStream ms(out);
  TOle2File f(&ms);
  EXPECT_EQ(f.Header().sectDirStart(), 16u);
  EXPECT_EQ(f.Header().csectFat(), 1u);
  EXPECT_EQ(f.Header().sectMiniFatStart(), ENDOFCHAIN);
  EXPECT_EQ(f.Header().sectDifStart(), ENDOFCHAIN);
  EXPECT_EQ(cfbtest::Get32(out, 76), 26u);
  EXPECT_EQ(cfbtest::Get32(out, 80), 0xFFFFFFFFu);
  const std::vector<uint32_t> expectFat = {1,  2,  3,  4,  5,  6,  7,          ENDOFCHAIN, 9,
                                           10, 11, 12, 13, 14, 15, ENDOFCHAIN, ENDOFCHAIN, 18,
                                           19, 20, 21, 22, 23, 24, ENDOFCHAIN, FREESECT,   FATSECT};
  for (size_t k = 0; k < expectFat.size(); ++k) EXPECT_EQ(f.FAT().Entries[k], expectFat[k]) << k;
  EXPECT_EQ(f.FAT().Entries[27], FREESECT);
  EXPECT_EQ(ReadAll(f, u"\x05SummaryInformation"), Pattern(4096, 1));
  EXPECT_EQ(ReadAll(f, u"Workbook"), Bytes(4096, 0));
}

TEST(Ole2Write, DirectoryAtSectorZeroLinksItsSecondSector) {
  // No mini-stream and no large stream besides the rewritten one: the directory opens the file.
  Built src =
      Build({{u"A", {}, 1}, {u"B", {}, 1}, {u"C", {}, 1}, {u"D", {}, 1}, {u"Workbook", Pattern(5000)}});
  Bytes out = Rewrite(src.Data, Pattern(100));
  TMemoryStream ms(out);
  TOle2File f(&ms);
  EXPECT_EQ(f.Header().sectDirStart(), 0u);
  EXPECT_EQ(f.FAT().Entries[0], 1u);
  EXPECT_EQ(f.FAT().Entries[1], ENDOFCHAIN);
  EXPECT_EQ(f.FindDir(u"Workbook")->SectStart(), 2u);
}

TEST(Ole2Write, LargeStreamNeedsDifatSectors) {
  const Bytes small = Pattern(1000, 4);
  Built src = Build({{u"Workbook", Pattern(5000)}, {u"Small", small}});
  Bytes content = Pattern(8u << 20, 5);  // 16384 sectors: 129 FAT sectors, more than the header holds
  Bytes out = Rewrite(src.Data, content);
  TMemoryStream ms(out);
  TOle2File f(&ms);
  EXPECT_GT(f.Header().csectFat(), 109u);
  EXPECT_EQ(f.Header().csectDif(), 1u);
  EXPECT_EQ(ReadAll(f, u"Workbook"), content);
  EXPECT_EQ(ReadAll(f, u"Small"), small);
  // The FAT covers itself and the DIFAT sector.
  const uint32_t dif = f.Header().sectDifStart();
  EXPECT_EQ(f.FAT().Entries[dif], DIFSECT);
  EXPECT_EQ(f.FAT().Entries[dif + 1], FATSECT);
  EXPECT_EQ(f.FAT().Entries[dif + f.Header().csectFat()], FATSECT);
}

TEST(Ole2Write, NameCaseAndRefusedOperations) {
  Built src = Build({{u"Workbook", Pattern(5000)}, {u"Small", Pattern(100)}});
  Bytes out = Rewrite(src.Data, Pattern(4500), u"wOrKbOoK");
  {
    TMemoryStream ms(out);
    TOle2File f(&ms);
    EXPECT_EQ(ReadAll(f, u"Workbook"), Pattern(4500));
  }
  TMemoryStream in(src.Data);
  TOle2File f(&in);
  f.SelectStream(u"Small");
  uint8_t b = 0;
  EXPECT_EQ(MessageOf([&] { f.WriteMem(&b, 1); }), "Invalid OLE Stream operation on stream: \"\"");
  TMemoryStream missing;
  EXPECT_EQ(MessageOf([&] { f.PrepareForWrite(&missing, u"Book"); }),
            "Invalid OLE Stream operation on stream: \"\"");
  EXPECT_GT(missing.Size(), 512);  // the directory was copied before the name was found missing
  EXPECT_FALSE(f.PreparedForWrite());
  EXPECT_EQ(ReadAll(f, u"Small"), Pattern(100));  // still reading

  TMemoryStream o2;
  f.PrepareForWrite(&o2, u"Workbook");
  EXPECT_EQ(MessageOf([&] { f.PrepareForWrite(&o2, u"Workbook"); }),
            "Invalid OLE Stream operation on stream: \"\"");
  EXPECT_EQ(MessageOf([&] { f.SelectStream(u"Small"); }),
            "Invalid OLE Stream operation on stream: \"Small\"");
  EXPECT_EQ(MessageOf([&] { f.ReadMem(&b, 1); }), "Invalid OLE Stream operation on stream: \"\"");
  EXPECT_EQ(MessageOf([&] { f.NextEof(3); }), "Invalid OLE Stream operation on stream: \"\"");
  f.Write16(0x0809);
  f.WriteRaw({1, 2, 3, 4}, 1, 2);
  EXPECT_EQ(f.CurrentStreamPos(), 4);
  f.FinishWrite();
  TMemoryStream ms(o2.Bytes());
  TOle2File g(&ms);
  Bytes expect = {0x09, 0x08, 2, 3};
  expect.resize(4096, 0);
  EXPECT_EQ(ReadAll(g, u"Workbook"), expect);
}

// The writer rewrites the stream the reader selects (the first of that name); an embedded object's
// namesake inside a storage keeps its bytes.
TEST(Ole2Write, OnlyTheFirstStreamOfTheNameIsRewritten) {
  const Bytes embeddedBig = Pattern(6000, 3), embeddedSmall = Pattern(700, 4);
  Built src = Build({{u"Workbook", Pattern(5000)},
                     {u"Obj", {}, 1},
                     {u"Workbook", embeddedBig, 2, 1},
                     {u"Obj2", {}, 1},
                     {u"Workbook", embeddedSmall, 2, 3}});
  Bytes out = Rewrite(src.Data, Pattern(4500, 9));
  TMemoryStream ms(out);
  TOle2File f(&ms);
  EXPECT_EQ(ReadAll(f, u"Workbook"), Pattern(4500, 9));
  f.SelectEntry(3);
  Bytes b(static_cast<size_t>(f.Length()));
  f.ReadMem(b.data(), static_cast<uint32_t>(b.size()));
  EXPECT_EQ(b, embeddedBig);
  f.SelectEntry(5);
  b.assign(static_cast<size_t>(f.Length()), 0);
  f.ReadMem(b.data(), static_cast<uint32_t>(b.size()));
  EXPECT_EQ(b, embeddedSmall);
}

TEST(Ole2Read, SectorsPastTheEndOfTheFileAreAnError) {
  // A chain that runs past the file's last sector: a truncated file, not zeros.
  Built b = Build({{u"Workbook", Pattern(6000)}});
  ASSERT_LT(b.Data.size(), 100u * 512u);  // sector 100 is inside the FAT but not in the file
  Put32(b.Data, b.FatEntryPos(b.FirstSector[0] + 4), 100);
  Put32(b.Data, b.FatEntryPos(100), 0xFFFFFFFEu);
  TMemoryStream ms(b.Data);
  TOle2File f(&ms);
  EXPECT_EQ(MessageOf([&] { ReadAll(f, u"Workbook"); }), "Error reading Excel records. File invalid");
}

TEST(Ole2Write, DestructorCompletesThePendingWrite) {
  Built src = Build({{u"Workbook", Pattern(5000)}});
  TMemoryStream in(src.Data), out;
  {
    TOle2File f(&in);
    f.PrepareForWrite(&out, u"Workbook");
    f.WriteMem(Pattern(6000).data(), 6000);
  }
  TMemoryStream ms(out.Bytes());
  TOle2File g(&ms);
  EXPECT_EQ(ReadAll(g, u"Workbook"), Pattern(6000));
}

TEST(Ole2Write, WriteLeftByAnExceptionIsNotCompleted) {
  // A save that fails half-way must not leave a well-formed file holding half the stream.
  // Into a new output, and over an output that still holds an older file.
  Built src = Build({{u"Workbook", Pattern(5000)}});
  for (const Bytes& before : {Bytes{}, src.Data}) {
    TMemoryStream in(src.Data), out(before);
    try {
      TOle2File f(&in);
      f.PrepareForWrite(&out, u"Workbook");
      f.WriteMem(Pattern(6000).data(), 6000);
      throw std::runtime_error("record failed");
    } catch (const std::runtime_error&) {
    }
    TMemoryStream ms(out.Bytes());
    EXPECT_EQ(MessageOf([&] { TOle2File g(&ms); }), "The file \"\" is invalid") << before.size();
  }
}

TEST(Ole2Write, LoopingSourceChainsRaiseInsteadOfHanging) {
  Built src = Build({{u"Other", Pattern(6000)}, {u"Workbook", Pattern(5000)}});
  Put32(src.Data, src.FatEntryPos(src.FirstSector[0] + 2), src.FirstSector[0]);
  TMemoryStream in(src.Data), out;
  TOle2File f(&in);
  EXPECT_EQ(MessageOf([&] { f.PrepareForWrite(&out, u"Workbook"); }),
            "Error reading Excel records. File invalid");
  EXPECT_FALSE(f.PreparedForWrite());
}

}  // namespace
}  // namespace xls_compact
