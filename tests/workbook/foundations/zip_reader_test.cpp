/*
 * Checks that a zip reader returns the right bytes from good archives and raises on damaged ones.
 * Archives come from fixture files, compared by size and SHA-256 with a manifest, or from Build,
 * whose recorded offsets let a test patch a chosen header field. A test wraps the bytes in a
 * stream, calls Open, then looks up entries and drains them through ZipReaderReadAll or
 * ReadEntryBytes. Where the damage lies decides which step must raise: a broken directory fails in
 * Open, while a bad entry fails only when it is opened or read.
 */
#include "workbook/foundations/package/zip_reader.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "tests/workbook/foundations/zip_builder.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/package/buffered_streams.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {
namespace {
using namespace testzip;

// Ends with a slash because file names are appended to it directly.
const std::string kZips = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook_foundations/zips/";

// A file that can't be opened gives an empty result, not an error, so the mistake shows up later
// when the archive is opened.
TBytes ZipReaderFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return TBytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string Sha256(const TBytes& data) {
  unsigned char digest[32];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), digest, &n, EVP_sha256(), nullptr);
  std::string hex;
  // Two hex digits and the terminating zero that snprintf writes.
  char buf[3];
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", digest[i]);
    hex += buf;
  }
  return hex;
}

// Reads an entry in odd-sized pieces.
TBytes ZipReaderReadAll(TStream& s) {
  TBytes out;
  uint8_t chunk[777];
  while (true) {
    int64_t n = s.Read(chunk, sizeof chunk);
    // Zero marks the end of the entry; a negative count also stops here, before it could be used
    // as a length.
    if (n <= 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  return out;
}

TEST(ZipReaderTest, ArchivesMadeByZipfileReadTheSameBytes) {
  std::ifstream manifest(kZips + "manifest.txt");
  std::string line;
  int checked = 0;
  // Each archive is opened once, at its first manifest line, and the reader is used again for
  // later lines. Map elements keep their address when others are added, so the stream pointer
  // given to Open stays good.
  std::map<std::string, std::unique_ptr<TZippyReader>> readers;
  std::map<std::string, TBytes> files;
  std::map<std::string, std::unique_ptr<TReadOnlyMemoryStream>> streams;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string archive, name, size, sha;
    std::getline(fields, archive, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, size, '\t');
    std::getline(fields, sha, '\t');
    if (!readers.count(archive)) {
      files[archive] = ZipReaderFileBytes(kZips + archive);
      streams[archive] = std::make_unique<TReadOnlyMemoryStream>(files[archive]);
      readers[archive] = std::make_unique<TZippyReader>(true);
      readers[archive]->Open(streams[archive].get(), false);
    }
    // Names with backslashes are listed and found with forward slashes.
    std::replace(name.begin(), name.end(), '\\', '/');
    auto stream = readers[archive]->OpenEntry(rtl::Utf8ToUtf16PerByte(name));
    // The declared size is checked before reading, and the number of bytes really delivered after
    // it, so the two can't hide each other's errors.
    EXPECT_EQ(stream->GetSize(), std::stoll(size)) << archive << " " << name;
    TBytes data = ZipReaderReadAll(*stream);
    EXPECT_EQ(data.size(), static_cast<size_t>(std::stoll(size))) << archive << " " << name;
    EXPECT_EQ(Sha256(data), sha) << archive << " " << name;
    ++checked;
  }
  // Without this count a missing or shortened manifest would let the loop run too few times and
  // still pass.
  EXPECT_EQ(checked, 25);
  EXPECT_EQ(readers["zip64_full.zip"]->Entries().Count(), 5);
}

TEST(ZipReaderTest, NamesBackslashesAndCase) {
  TBytes file = ZipReaderFileBytes(kZips + "stored.zip");
  TReadOnlyMemoryStream s(file);
  TZippyReader zip(true);
  zip.Open(&s, false);
  EXPECT_TRUE(zip.EntryExists(u"dir/back.txt"));
  // EntryExists takes the name as written, and entries are listed with forward slashes; OpenEntry
  // below accepts the backslash spelling of the same entry.
  EXPECT_FALSE(zip.EntryExists(u"dir\\back.txt"));
  EXPECT_EQ(ZipReaderReadAll(*zip.OpenEntry(u"dir\\back.txt")), Text("a name stored with a backslash"));
  EXPECT_TRUE(zip.EntryExists(u"XL/WORKBOOK.XML"));
  EXPECT_THROW(zip.OpenEntry(u"missing.xml"), EKeyNotFoundException);

  // With false the reader tells upper and lower case apart, so the spelling accepted above is no
  // longer found.
  TZippyReader exact(false);
  TReadOnlyMemoryStream s2(file);
  exact.Open(&s2, false);
  EXPECT_FALSE(exact.EntryExists(u"XL/WORKBOOK.XML"));
}

TEST(ZipReaderTest, LaterOfTwoEqualNamesWinsAndInterleavedReadsStayApart) {
  // The two patterns repeat at different lengths, 26 and 256 bytes, so bytes taken from the wrong
  // entry or position show up in the comparison.
  TBytes a(3000), b(3000);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = static_cast<uint8_t>('a' + i % 26);
    b[i] = static_cast<uint8_t>(i * 31);
  }
  Built built = Build({{"x.txt", Text("first"), false},
                       {"x.txt", Text("second"), true},
                       {"a.bin", a, false},
                       {"b.bin", b, true}});
  TReadOnlyMemoryStream s(built.bytes);
  // Both entry streams draw on this one wrapper, so each has to keep its own place while the other
  // moves the shared position.
  TBufferedReadStream wrapper(s);
  TZippyReader zip(true);
  zip.Open(&wrapper, false);
  // Both entries named x.txt stay in the list; only the lookup by name prefers the later one.
  EXPECT_EQ(zip.Entries().Count(), 4);
  EXPECT_EQ(ZipReaderReadAll(*zip.OpenEntry(u"x.txt")), Text("second"));
  auto sa = zip.OpenEntry(u"a.bin");
  auto sb = zip.OpenEntry(u"b.bin");
  TBytes ra, rb;
  uint8_t buf[100];
  while (true) {
    // The uneven sizes make the streams end at different times: with full reads, 3000 bytes take
    // 43 reads of 70 but 34 of 90.
    int64_t n1 = sa->Read(buf, 70);
    ra.insert(ra.end(), buf, buf + n1);
    int64_t n2 = sb->Read(buf, 90);
    rb.insert(rb.end(), buf, buf + n2);
    // Stops only when both are at the end; the stream that finishes first keeps returning 0, which
    // adds nothing.
    if (n1 == 0 && n2 == 0) break;
  }
  EXPECT_EQ(ra, a);
  EXPECT_EQ(rb, b);
}

// Names that differ only in case: the name written exactly so is found first, any other spelling finds
// the first of them; a name repeated exactly is the later one, as above.
TEST(ZipReaderTest, NamesDifferingInCaseFindTheExactOneThenTheFirst) {
  Built built = Build({{"xl/Styles.xml", Text("first")},
                       {"xl/styles.xml", Text("second")},
                       {"xl/STYLES.xml", Text("third")},
                       {"xl/Styles.xml", Text("fourth")}});
  TReadOnlyMemoryStream s(built.bytes);
  TZippyReader zip(true);
  zip.Open(&s, false);
  // The inexact spellings lead to the first name, xl/Styles.xml, but that name occurs twice and
  // its later entry holds the text, hence "fourth" and not "first".
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"xl/styles.xml", "second"}, {u"xl/STYLES.xml", "third"},  {u"xl/Styles.xml", "fourth"},
      {u"XL/styles.XML", "fourth"}, {u"xl/sTyles.xml", "fourth"},
  };
  for (const auto& [name, text] : cases)
    EXPECT_EQ(ZipReaderReadAll(*zip.OpenEntry(name)), Text(text)) << text;
  TZippyReader exact(false);
  TReadOnlyMemoryStream s2(built.bytes);
  exact.Open(&s2, false);
  EXPECT_EQ(ZipReaderReadAll(*exact.OpenEntry(u"xl/styles.xml")), Text("second"));
  EXPECT_FALSE(exact.EntryExists(u"XL/styles.XML"));
}

TEST(ZipReaderTest, StoredStreamSeeksInsideItsWindowOnly) {
  Built built = Build({{"s.txt", Text("0123456789"), false}});
  TReadOnlyMemoryStream s(built.bytes);
  TZippyReader zip(true);
  zip.Open(&s, false);
  auto e = zip.OpenEntry(u"s.txt");
  EXPECT_EQ(e->Seek(4, TSeekOrigin::Begin), 4);
  char c[3];
  EXPECT_EQ(e->Read(c, 3), 3);
  EXPECT_EQ(std::string(c, 3), "456");
  // Position 10, just past the last byte, is a valid place to stand and reads 0 bytes; 11 and -1
  // fall outside the entry and raise.
  EXPECT_EQ(e->Seek(0, TSeekOrigin::End), 10);
  EXPECT_EQ(e->Read(c, 3), 0);
  EXPECT_THROW(e->Seek(11, TSeekOrigin::Begin), EVadiDazCoreException);
  EXPECT_THROW(e->Seek(-1, TSeekOrigin::Begin), EVadiDazCoreException);
}

TEST(ZipReaderTest, DeflateStreamSeeksBackByRestarting) {
  TBytes data(50000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 7) % 251);
  Built built = Build({{"d.bin", data, true}});
  TReadOnlyMemoryStream s(built.bytes);
  TZippyReader zip(true);
  zip.Open(&s, false);
  auto e = zip.OpenEntry(u"d.bin");
  TBytes first = ZipReaderReadAll(*e);
  EXPECT_EQ(first, data);
  // The stream is at its end by now, and inflating only runs forward, so going back to 100 means
  // unpacking from the start again.
  EXPECT_EQ(e->Seek(100, TSeekOrigin::Begin), 100);
  uint8_t b[4];
  ASSERT_EQ(e->Read(b, 4), 4);
  // The pattern makes byte 100 equal to 700 % 251 = 198, followed by 205, 212 and 219, so a seek
  // that is off by one is noticed.
  EXPECT_EQ(TBytes(b, b + 4), TBytes(data.begin() + 100, data.begin() + 104));
  // Position 49995 would lie inside the data, yet a seek from the end is expected to raise here,
  // unlike in the stored stream above.
  EXPECT_THROW(e->Seek(-5, TSeekOrigin::End), rtl::Exception);
}

// Damaged entries raise instead of giving short or wrong data.
TEST(ZipReaderTest, DamagedEntriesRaise) {
  TBytes text = Text(std::string(4000, 'q') + "the end");
  struct Case {
    const char* what;
    bool deflate;
    // The changes are made at fixed places in the central header: CRC-32 at 16, packed size at 20,
    // unpacked size at 24. The local header keeps its correct values.
    std::function<void(Built&)> damage;
  };
  const Case cases[] = {
      {"CRC-32 of a deflated entry", true,
       [](Built& b) { Set32(b.bytes, b.centralOffsets[0] + 16, 0x12345678); }},
      {"CRC-32 of a stored entry", false,
       [](Built& b) { Set32(b.bytes, b.centralOffsets[0] + 16, 0x12345678); }},
      {"declared size one more (data ends short)", true,
       [](Built& b) {
         // The text has 4007 bytes, so the header now claims 4008 and the data runs out one byte
         // early.
         Set32(b.bytes, b.centralOffsets[0] + 24, Get32(b.bytes, b.centralOffsets[0] + 24) + 1);
       }},
      {"declared size one less (data runs long)", true,
       [](Built& b) {
         // Claims 4006 bytes, so one byte is left over after the declared size has been delivered.
         Set32(b.bytes, b.centralOffsets[0] + 24, Get32(b.bytes, b.centralOffsets[0] + 24) - 1);
       }},
      {"compressed data cut short", true,
       [](Built& b) {
         Set32(b.bytes, b.centralOffsets[0] + 20, Get32(b.bytes, b.centralOffsets[0] + 20) - 4);
       }},
      {"corrupt deflate data", true, [](Built& b) { b.bytes[b.dataOffsets[0] + 2] ^= 0xFF; }},
      {"stored window past the archive", false,
       [](Built& b) {
         // Both sizes are changed together, because for a stored entry they must agree; otherwise
         // a mismatch could raise before the window is tested.
         Set32(b.bytes, b.centralOffsets[0] + 20, 900000);
         Set32(b.bytes, b.centralOffsets[0] + 24, 900000);
       }},
      {"size beyond what deflate can expand to", true,
       [](Built& b) { Set32(b.bytes, b.centralOffsets[0] + 24, 0x7FFFFFF0); }},
  };
  for (const auto& c : cases) {
    Built built = Build({{"e.txt", text, c.deflate}});
    c.damage(built);
    TReadOnlyMemoryStream s(built.bytes);
    TZippyReader zip(true);
    // Stands outside the expectation: the directory is still well formed, so Open has to succeed
    // and leave the damage for the entry's own checks.
    zip.Open(&s, false);
    EXPECT_THROW(
        {
          auto e = zip.OpenEntry(u"e.txt");
          ZipReaderReadAll(*e);
        },
        EVadiDazException)
        << c.what;
    // Reading a whole entry at once is a second way to the data and must find the same damage as
    // the stream.
    EXPECT_THROW(zip.ReadEntryBytes(u"e.txt"), EVadiDazException) << c.what;
  }
}

// Whole entries are inflated into their result: one that outgrows the first buffer (17 MiB of zeros
// from a few kilobytes) and a small one both come back whole.
TEST(ZipReaderTest, WholeEntriesReadIntoGrowingBuffers) {
  TBytes big(17u << 20, 0);
  // Two nonzero bytes, one early and one at the very end, reveal a buffer that was lost, shifted
  // or cut while growing.
  big[12345] = 7;
  big.back() = 9;
  const TBytes small = Text("<a/>");
  Built built = Build({{"big.bin", big, true}, {"small.xml", small, true}, {"empty", {}, true}});
  // Proves that the archive is under 256 KiB, so a first buffer sized from the packed data would
  // be far too small for 17 MiB.
  ASSERT_LT(built.bytes.size(), size_t{1} << 18);
  TReadOnlyMemoryStream s(built.bytes);
  TZippyReader zip(true);
  zip.Open(&s, false);
  EXPECT_TRUE(zip.ReadEntryBytes(u"big.bin") == big);
  EXPECT_EQ(zip.ReadEntryBytes(u"small.xml"), small);
  // Deflating nothing still yields a couple of packed bytes, so an empty result must come from
  // inflating, not from an empty input.
  EXPECT_EQ(zip.ReadEntryBytes(u"empty"), TBytes{});
  EXPECT_THROW(zip.ReadEntryBytes(u"missing"), EKeyNotFoundException);
}

TEST(ZipReaderTest, InvalidArchives) {
  Built ok = Build({{"a.txt", Text("abc"), true}});
  struct Case {
    const char* what;
    TBytes bytes;
  };
  // Half the file loses the end record, which is where reading a zip begins.
  TBytes truncated(ok.bytes.begin(), ok.bytes.begin() + ok.bytes.size() / 2);
  TBytes wrongCentral = ok.bytes;
  wrongCentral[ok.centralOffsets[0]] = 'X';
  TBytes hugeCount = ok.bytes;
  // Twelve bytes from the end is the total entry count, which becomes 0xFFFE, or 65534, for a
  // directory of one entry. It stays below 0xFFFF, the value that stands for a zip64 count.
  hugeCount[hugeCount.size() - 12] = 0xFE;
  hugeCount[hugeCount.size() - 11] = 0xFF;
  TBytes commentTooLong = ok.bytes;
  // The low byte of the comment length, the last field of the end record.
  commentTooLong[commentTooLong.size() - 2] = 5;  // five comment bytes that are not there
  const Case cases[] = {
      {"empty", {}},
      {"shorter than an end record", TBytes(21, 0)},
      {"truncated", truncated},
      {"wrong central signature", wrongCentral},
      {"entry count beyond the directory", hugeCount},
      {"comment length without the comment", commentTooLong},
  };
  for (const auto& c : cases) {
    TReadOnlyMemoryStream s(c.bytes);
    TZippyReader zip(true);
    try {
      zip.Open(&s, false);
      // Unlike FAIL, this records the failure and goes on, so the remaining cases still run.
      ADD_FAILURE() << c.what;
    } catch (const EVadiDazCoreException& e) {
      EXPECT_EQ(e.ErrorCode(), 185) << c.what;
      EXPECT_EQ(e.Message(), u"Invalid zip file.") << c.what;
    }
  }
  // Only an end record: a valid, empty archive.
  TBytes onlyEnd = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  TReadOnlyMemoryStream s(onlyEnd);
  TZippyReader zip(true);
  zip.Open(&s, false);
  EXPECT_EQ(zip.Entries().Count(), 0);
}

TEST(ZipReaderTest, UnknownMethodIsListedButNotOpened) {
  // The bytes are stored plainly but both headers claim method 12, so only the method number can
  // be the reason for the refusal.
  Built built = Build({{"m.bin", Text("xyz"), false}}, 12);
  TReadOnlyMemoryStream s(built.bytes);
  TZippyReader zip(true);
  zip.Open(&s, false);
  EXPECT_TRUE(zip.EntryExists(u"m.bin"));
  try {
    zip.OpenEntry(u"m.bin");
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.Message(), u"Compression mode not supported. (part \"/m.bin\")");
  }
}

TEST(ZipReaderTest, BadLocalHeaderRaises) {
  Built built = Build({{"a.txt", Text("abc"), false}});
  // Breaks the signature of the local header at offset 0. The directory is untouched, so Open
  // succeeds and the fault appears when the entry is opened.
  built.bytes[0] = 'X';
  TReadOnlyMemoryStream s(built.bytes);
  TZippyReader zip(true);
  zip.Open(&s, false);
  try {
    zip.OpenEntry(u"a.txt");
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.Message(), u"Invalid local header in the zip file. (part \"/a.txt\")");
  }
}

// Many directory entries that share one highly compressed local entry: the bytes one archive may
// inflate are capped at a multiple of its size.
TEST(ZipReaderTest, OverlappingEntriesCannotInflateWithoutBound) {
  TBytes zeros(8 << 20, 0);
  Built one = Build({{"z.bin", zeros, true}});
  // Repeat the central header 400 times, all pointing at the same local header.
  size_t cd = one.centralOffsets[0];
  // Everything between the directory start and the 22-byte end record: one central header of 46
  // bytes plus its five-byte name.
  TBytes header(one.bytes.begin() + cd, one.bytes.end() - 22);
  TBytes bytes(one.bytes.begin(), one.bytes.begin() + cd);
  const int copies = 400;
  for (int i = 0; i < copies; ++i) {
    TBytes h = header;
    // The name starts at byte 46, and its first two characters are replaced to give 400 different
    // names: copy 27 becomes "bbbin". The name length and the local header offset stay as they
    // were.
    h[46] = static_cast<uint8_t>('a' + i % 26);  // names z.bin -> a.bin, b.bin ...
    h[47] = static_cast<uint8_t>('a' + i / 26);
    bytes.insert(bytes.end(), h.begin(), h.end());
  }
  // The directory has grown, so a new end record is written with its new size and count; its start
  // is unchanged.
  size_t cdSize = bytes.size() - cd;
  Put32(bytes, 0x06054B50);
  Put32(bytes, 0);
  Put16(bytes, copies);
  Put16(bytes, copies);
  Put32(bytes, static_cast<uint32_t>(cdSize));
  Put32(bytes, static_cast<uint32_t>(cd));
  Put16(bytes, 0);
  TReadOnlyMemoryStream s(bytes);
  TZippyReader zip(true);
  zip.Open(&s, false);
  ASSERT_EQ(zip.Entries().Count(), copies);
  int fullyRead = 0;
  EXPECT_THROW(
      {
        for (int i = 0; i < copies; ++i) {
          // Opens by directory entry instead of by name. Reading all 400 copies would give 3200
          // MiB, so the cap has to stop the loop on the way.
          auto e = zip.OpenEntryStream(zip.Entries()[i]);
          ZipReaderReadAll(*e);
          ++fullyRead;
        }
      },
      EVadiDazCoreException);
  EXPECT_LT(fullyRead, copies);
}

// What one archive may inflate once a load sets its limits: an entry that says it is larger than one
// may be is refused before it is read; reads of an entry again count again against the load's limit of
// all reads, but once against what the archive's data can give (which alone would stop the third read
// of this entry).
TEST(ZipReaderTest, TheLoadsLimitsBoundEachEntryAndAllReads) {
  Built one = Build({{"z.bin", TBytes(8 << 20, 0), true}});
  TReadOnlyMemoryStream s(one.bytes);
  TZippyReader zip(true);
  zip.Open(&s, false);
  // Returns the error text of the first read that is refused, or an empty string if all reads
  // pass. The reader is shared, so what earlier calls inflated still counts in later ones.
  const auto message = [&](int64_t entryLimit, int64_t totalLimit, int reads) -> std::string {
    zip.SetInflateLimits(entryLimit, totalLimit);
    try {
      for (int i = 0; i < reads; ++i) ZipReaderReadAll(*zip.OpenEntry(u"z.bin"));
    } catch (const EVadiDazCoreException& e) {
      return rtl::Utf16ToUtf8(e.Message());
    }
    return "";
  };
  EXPECT_EQ(message(4 << 20, 0, 1),
            "The part \"z.bin\" of the zip file inflates to 8 MB, more than the 4 MB one part may take.");
  // An entry of exactly the 8 MB limit is allowed, and six reads add up to 48 MB, below the total
  // of 64.
  EXPECT_EQ(message(8 << 20, 64 << 20, 6), "");
  // Three reads alone are only 24 MB; the message depends on the 48 MB from the call before, since
  // 48 + 24 = 72 exceeds 64. The entry limit of 0 doesn't refuse the 8 MB part.
  EXPECT_EQ(message(0, 64 << 20, 3),
            "The parts of the zip file inflate to more than 64 MB in all (reads of a part again included), "
            "more than one file may take.");
}

TEST(ZipReaderTest, DosDateTimes) {
  // Month and day are both 0 in this date, which no real date has, and they read as the first of
  // January.
  EXPECT_DOUBLE_EQ(DosDateTimeToDateTime(0, 0), 29221.0);  // 1980-01-01
  // 2024-05-17 10:30:58 (seconds field 29).
  uint16_t date = static_cast<uint16_t>(((2024 - 1980) << 9) | (5 << 5) | 17);
  // Seconds are kept in steps of two, so 29 stands for 58. The tolerance of 1e-9 days is far less
  // than one second.
  uint16_t time = static_cast<uint16_t>((10 << 11) | (30 << 5) | 29);
  EXPECT_NEAR(DosDateTimeToDateTime(date, time), 45429.0 + (10 * 3600 + 30 * 60 + 58) / 86400.0, 1e-9);
  // A seconds field of 30 (60 seconds) reads as 59.
  EXPECT_NEAR(DosDateTimeToDateTime(0, 30), 29221.0 + 59 / 86400.0, 1e-9);
}

}  // namespace
}  // namespace workbook
