// The compound file reader and the container copy.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/files.h"
#include "platform/rtl/unicode.h"
#include "tests/support/ci_required.h"
#include "tests/support/compound_file_builder.h"
#include "tests/support/temp_dir.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/ole2/crypto.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/xls_adapter_errors.h"

using namespace workbook;

namespace {

// 160 is the digest length in bits, which means SHA-1. The digits are lower case because the
// result is compared as text with the digests that the olefile script prints.
std::string Sha1Hex(const TBytes& data) {
  TBytes h = TEncryptionFactory::GetInstance().CreateSHA(160)->ComputeHash(data);
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t x : h) {
    s.push_back(d[x >> 4]);
    s.push_back(d[x & 15]);
  }
  return s;
}

// Writes each UTF-16 unit low byte first, so "A" becomes "4100". In this form a control character,
// tab or slash in a name can't upset the tab-separated report or the "/" between the names of a
// path.
std::string NameHex(const std::u16string& name) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (char16_t c : name) {
    for (uint8_t b : {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8)}) {
      s.push_back(d[b >> 4]);
      s.push_back(d[b & 15]);
    }
  }
  return s;
}

// Collects files by their first eight bytes, not by extension, going down into subdirectories. A
// directory or file that can't be opened is passed over in silence, and the order is whatever
// readdir gives.
void FindOle2Files(const std::string& dir, std::vector<std::string>& out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    std::string p = dir + "/" + n;
    struct stat st {};
    if (stat(p.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      FindOle2Files(p, out);
    } else if (S_ISREG(st.st_mode) && st.st_size >= 8) {
      FILE* f = fopen(p.c_str(), "rb");
      uint8_t sig[8] = {};
      if (f) {
        size_t got = fread(sig, 1, 8, f);
        fclose(f);
        static const uint8_t kSig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        if (got == 8 && std::memcmp(sig, kSig, 8) == 0) out.push_back(p);
      }
    }
  }
  closedir(d);
}

// What olefile reads: per file, OK or not, and each stream's size and digest ("ERROR" when unread).
struct Reference {
  bool ok = false;
  std::map<std::string, std::string> streams;  // name path -> "size sha1" or "ERROR"
};

// Hands the paths to the olefile script through a list file and parses its tab-separated report.
// If the command can't be started the map comes back empty, and the script's error output is
// dropped, so callers have to check that their files are present in the result.
std::map<std::string, Reference> RunOlefile(const std::vector<std::string>& files, bool strict) {
  std::map<std::string, Reference> refs;
  // Names of their own per process: ctest runs the tests of this file in parallel.
  static int serial = 0;
  const std::string list = tess_test::ProcessTempDir().string() + "/ole2_reference_files_" +
                           std::to_string(getpid()) + "_" + std::to_string(serial++) + ".txt";
  {
    FILE* f = fopen(list.c_str(), "w");
    for (const auto& p : files) fprintf(f, "%s\n", p.c_str());
    fclose(f);
  }
  // With newline as the delimiter, xargs passes a path with spaces as one argument. It may start
  // the script several times for a long list, and all the output arrives through the same pipe.
  const std::string cmd = "xargs -d '\\n' /usr/bin/python3 " + std::string(TESS_SOURCE_DIR) +
                          "/tests/workbook/foundations/data/ole2_reference.py" + (strict ? " --strict" : "") +
                          " < '" + list + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return refs;
  std::string current;
  char line[8192];
  while (fgets(line, sizeof line, p)) {
    std::string l(line);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    std::vector<std::string> f;
    std::stringstream ss(l);
    std::string part;
    while (std::getline(ss, part, '\t')) f.push_back(part);
    // An "F" line names a file and its verdict, and the "S" lines after it belong to that file, so
    // the order of the lines matters.
    if (f.size() >= 3 && f[0] == "F") {
      current = f[1];
      refs[current].ok = f[2] == "OK";
    } else if (f.size() >= 3 && f[0] == "S") {
      // Four fields are joined to "size digest", the same text that ReadWithEngine builds. With
      // three fields the third is kept as it is, which is how "ERROR" gets in.
      refs[current].streams[f[1]] = f.size() >= 4 ? f[2] + " " + f[3] : f[2];
    }
  }
  // pclose waits for the command to end, so the list is not removed while xargs may still be
  // reading it.
  pclose(p);
  std::remove(list.c_str());
  return refs;
}

// Uses the same keys and value texts as Reference, so the two can be compared as strings.
struct Ours {
  bool ok = false;
  std::string error;
  std::map<std::string, std::string> streams;
};

// Reads every stream of a file through the reader: by path, and also by plain name.
Ours ReadWithEngine(const std::string& path) {
  Ours r;
  try {
    // The stream is declared before the reader built on it, so it is destroyed after it.
    TFileReadStream in(path);
    auto ole = TOle2File::CreateOnStream(in);
    {
      auto entries = ole->ListEntries();
      // From here on the file counts as accepted: an unreadable stream is recorded as "ERROR" and
      // leaves ok alone.
      r.ok = true;
      for (const auto& e : entries) {
        if (e.Type != 2) continue;
        std::string key;
        for (size_t i = 0; i < e.Path.size(); ++i) key += (i ? "/" : "") + NameHex(e.Path[i]);
        // Each stream has its own try, so one broken chain doesn't hide the streams after it.
        try {
          // The stream is selected by its full path, so equal names in different storages are not
          // mixed up.
          ole->SelectStream(ole->PathOf(e));
          TBytes data = ole->ReadBytes(ole->GetLength());
          r.streams[key] = std::to_string(data.size()) + " " + Sha1Hex(data);
        } catch (const EVadiDazException&) {
          r.streams[key] = "ERROR";
        }
      }
    }
  } catch (const EVadiDazException& e) {
    // An error while opening or listing refuses the whole file. An exception that is not an
    // EVadiDazException is not caught here and fails the caller's ASSERT_NO_THROW.
    r.ok = false;
    r.error = e.what();
  }
  return r;
}

}  // namespace

// python3-olefile reads each file twice: strictly (every defect is an error) and leniently (a broken
// chain gives the bytes it reached). Every stream the strict reading accepts must come out of the
// engine's reader byte for byte; a stream only the lenient reading gives must either equal it or end
// with the engine's error (the engine refuses chains that end before the stream's size); a file olefile
// refuses must end with the engine's error. Nothing else may come out of the reader.
TEST(Ole2Reader, EveryStreamOfEveryRealFileMatchesOlefile) {
  std::vector<std::string> files;
  FindOle2Files(std::string(TESS_FIXTURES_DIR) + "/real", files);
  if (files.empty()) TESS_SKIP_UNLESS_CI("no fixtures");
  auto strict = RunOlefile(files, true);
  auto lenient = RunOlefile(files, false);
  // The lookups below use operator[], which would turn an unreported file into one that olefile
  // refuses. Equal sizes rule that out.
  ASSERT_EQ(strict.size(), files.size()) << "python3-olefile did not report every file";
  ASSERT_EQ(lenient.size(), files.size()) << "python3-olefile did not report every file";
  int compared = 0, refusedByUs = 0, refusedByOlefile = 0;
  for (const auto& file : files) {
    const Reference& s = strict[file];
    const Reference& l = lenient[file];
    Ours ours;
    ASSERT_NO_THROW(ours = ReadWithEngine(file)) << file;  // only the engine's errors may come out
    // The reader may still list the streams of such a file, but none of them may give bytes.
    if (!l.ok) {
      ++refusedByOlefile;
      for (const auto& [name, digest] : ours.streams)
        EXPECT_EQ(digest, "ERROR") << file << ": olefile refuses it";
      continue;
    }
    if (s.ok) {
      EXPECT_TRUE(ours.ok) << file << ": " << ours.error;
    }
    for (const auto& [name, digest] : l.streams) {
      if (digest == "ERROR") continue;
      auto strictIt = s.streams.find(name);
      // The strict run must accept the file, list the stream and read it. If one of these is
      // missing, the looser rule below applies.
      const bool strictOk = s.ok && strictIt != s.streams.end() && strictIt->second != "ERROR";
      auto it = ours.streams.find(name);
      if (!strictOk) {
        // Broken in olefile's strict eyes: our bytes equal the lenient ones, or the engine's error.
        if (!ours.ok || it == ours.streams.end() || it->second == "ERROR") {
          ++refusedByUs;
        } else {
          EXPECT_EQ(it->second, digest) << file << ": stream " << name;
        }
        continue;
      }
      if (it == ours.streams.end()) {
        ADD_FAILURE() << file << ": stream " << name << " not listed";
        continue;
      }
      EXPECT_EQ(it->second, strictIt->second) << file << ": stream " << name;
      ++compared;
    }
  }
  // Without a floor the test would pass even if the script reported "ERROR" for every stream and
  // nothing was compared.
  EXPECT_GT(compared, 800);
  printf(
      "compared %d streams of %zu files; %d streams refused by the engine and olefile's strict reading; %d "
      "files refused by olefile\n",
      compared, files.size(), refusedByUs, refusedByOlefile);
}

namespace {
using cfbtest::BuildCompoundFile;
using cfbtest::Pattern;

// Adapter errors keep their code and core errors get 1000 added, so a core error 4 shows as 1004
// and can't pass for an adapter error 4. The result is -1 when nothing is thrown; other exceptions
// go through to the test.
int ErrorCodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVadiDazXlsAdapterException& e) {
    return e.ErrorCode();
  } catch (const EVadiDazCoreException& e) {
    return 1000 + e.ErrorCode();
  }
  return -1;
}

TBytes ReadStream(TOle2File& ole, std::u16string_view name) {
  ole.SelectStream(name);
  return ole.ReadBytes(ole.GetLength());
}
}  // namespace

TEST(Ole2Reader, HandMadeFileReadsBack) {
  // The sizes lie on both sides of the 4096-byte cutoff, 4096 and 4095 among them, and include an
  // empty stream, so both ways of storing a stream are read.
  auto built = BuildCompoundFile({{u"Workbook", Pattern(10000, 1)},
                                  {u"Small", Pattern(100, 2)},
                                  {u"AtCutoff", Pattern(4096, 3)},
                                  {u"BelowCutoff", Pattern(4095, 4)},
                                  {u"\x05SummaryInformation", Pattern(300, 5)},
                                  {u"Empty", {}}});
  TReadOnlyMemoryStream in(built.Data);
  auto ole = TOle2File::CreateOnStream(in);
  EXPECT_FALSE(ole->NotOle2());
  EXPECT_EQ(ReadStream(*ole, u"WORKBOOK"), Pattern(10000, 1));  // names compare ignoring case
  EXPECT_EQ(ReadStream(*ole, u"Small"), Pattern(100, 2));
  EXPECT_EQ(ReadStream(*ole, u"AtCutoff"), Pattern(4096, 3));     // through sectors
  EXPECT_EQ(ReadStream(*ole, u"BelowCutoff"), Pattern(4095, 4));  // through the mini stream
  EXPECT_EQ(ReadStream(*ole, u"\x05SummaryInformation"), Pattern(300, 5));
  EXPECT_EQ(ReadStream(*ole, u"Empty"), TBytes{});
  // A path starts with U+0000 and has another between its names. It is put together in pieces
  // because a literal converted to a string would stop at the first U+0000.
  std::u16string path(1, u'\0');
  path += u"Root Entry";
  path.push_back(u'\0');
  path += u"small";
  EXPECT_EQ(ReadStream(*ole, path), Pattern(100, 2));
  EXPECT_FALSE(ole->TrySelectStream(u"Missing", true));
  // A failed selection leaves no stream open, not even the one read just before.
  EXPECT_FALSE(ole->HasOpenStream());
  EXPECT_EQ(ErrorCodeOf([&] { ole->SelectStream(u"Missing"); }), 7);
  // A plain name with U+0000 inside is not a path.
  EXPECT_FALSE(ole->TrySelectStream(u"Root Entry", true) && ole->GetLength() != 0);
  auto list = ole->ListEntries();
  // Six streams were put in, the empty one included; the root is not listed.
  EXPECT_EQ(list.size(), 6u);
}

TEST(Ole2Reader, ReadingUpToTheEndAndPast) {
  auto built = BuildCompoundFile({{u"Workbook", Pattern(5000, 1)}, {u"Mini", Pattern(200, 2)}});
  TReadOnlyMemoryStream in(built.Data);
  auto ole = TOle2File::CreateOnStream(in);
  // One stream is above the cutoff and one below, so each rule is checked through sectors and
  // through mini sectors.
  for (const char16_t* name : {u"Workbook", u"Mini"}) {
    ole->SelectStream(name);
    const int64_t len = ole->GetLength();
    // With a null buffer Read skips the bytes, which leaves exactly ten before the end.
    ole->Read(nullptr, len - 10);
    EXPECT_FALSE(ole->IsEndAfter(9));
    EXPECT_TRUE(ole->IsEndAfter(10));
    try {
      // Eleven bytes are asked for with ten left, so the message names the one that is missing.
      ole->Read(nullptr, 11);
      ADD_FAILURE();
    } catch (const EVadiDazXlsAdapterException& e) {
      EXPECT_EQ(e.ErrorCode(), 13);
      EXPECT_EQ(e.Message(), u"End of stream reached with 1 bytes left to read");
    }
    // The refused read has not moved the position, so the last ten bytes can still be read below.
    EXPECT_EQ(ole->GetPosition(), len - 10);
    const TBytes all = Pattern(static_cast<size_t>(len), name[0] == u'W' ? 1 : 2);
    TBytes tail = ole->ReadBytes(10);
    EXPECT_EQ(tail, TBytes(all.end() - 10, all.end()));
    ole->SeekForward(ole->GetPosition());  // to the current position: nothing
    // SeekForward accepts the current position but not an earlier one; going back takes
    // SetPosition, as below.
    EXPECT_EQ(ErrorCodeOf([&] { ole->SeekForward(ole->GetPosition() - 1); }), 4);
    ole->SetPosition(100);
    EXPECT_EQ(ole->ReadBytes(4), TBytes(all.begin() + 100, all.begin() + 104));
  }
}

TEST(Ole2Reader, SectorLinkedToItselfIsErrorFour) {
  auto built = BuildCompoundFile({{u"Workbook", Pattern(5000, 1)}});
  // The 5000 bytes take ten sectors in a row, so s + 2 holds bytes 1024 to 1535.
  const uint32_t s = built.StartOf[u"Workbook"];
  cfbtest::Put32(built.Data, built.FatEntryPos(s + 2), s + 2);  // the third sector links to itself
  TReadOnlyMemoryStream in(built.Data);
  auto ole = TOle2File::CreateOnStream(in);  // the bad link only loads
  ole->SelectStream(u"Workbook");
  TBytes buf(5000);
  EXPECT_EQ(ErrorCodeOf([&] { ole->Read(buf.data(), 5000); }), 4);
  // The bytes of the bad sector were copied before the error.
  const TBytes want = Pattern(5000, 1);
  // 1536 bytes are three whole sectors: the link of the third is needed only once its own bytes
  // are copied.
  EXPECT_EQ(TBytes(buf.begin(), buf.begin() + 1536), TBytes(want.begin(), want.begin() + 1536));
  // Finding a sector past the bad entry applies the same test.
  ole->SelectStream(u"Workbook");
  // Position 4000 lies in the eighth sector (4000 / 512 = 7), so the walk from the start has to
  // pass the third.
  EXPECT_EQ(ErrorCodeOf([&] {
              ole->SetPosition(4000);
              ole->Read(buf.data(), 10);
            }),
            4);
}

// The link after a stream's last needed sector is never followed: whatever it holds (a sector outside
// the table, a link to itself, the free marker), every byte of the stream reads, in one piece or in
// pieces that end on the sector boundary.
TEST(Ole2Reader, LinkAfterTheLastSectorIsNotFollowed) {
  // 0 is only a mark in this list: the loop replaces it by the number of the stream's last sector.
  const uint32_t links[] = {0x00FFFFF0u, Ole2FreeSector, 0 /* itself, set below */};
  for (uint32_t link : links) {
    auto built = BuildCompoundFile({{u"Workbook", Pattern(5120, 1)}});  // exactly ten sectors
    // 5120 / 512 = 10 sectors, so the last one is nine after the first.
    const uint32_t last = built.StartOf[u"Workbook"] + 9;
    cfbtest::Put32(built.Data, built.FatEntryPos(last), link == 0 ? last : link);
    SCOPED_TRACE(link);
    TReadOnlyMemoryStream in(built.Data);
    auto ole = TOle2File::CreateOnStream(in);
    ole->SelectStream(u"Workbook");
    EXPECT_EQ(ole->ReadBytes(5120), Pattern(5120, 1));
    ole->SelectStream(u"Workbook");
    TBytes pieces;
    // Each read ends exactly on a sector boundary, where a reader that looked ahead would already
    // follow the damaged link.
    for (int k = 0; k < 10; ++k) {
      const TBytes part = ole->ReadBytes(512);
      pieces.insert(pieces.end(), part.begin(), part.end());
    }
    EXPECT_EQ(pieces, Pattern(5120, 1));
    // Reading past the stream's size gives 13, not the 4 of a bad chain, so the damaged link is
    // not followed here either.
    EXPECT_EQ(ErrorCodeOf([&] { ole->Read(nullptr, 1); }), 13);
  }
}

TEST(Ole2Reader, ChainEndingBeforeTheSizeIsErrorFour) {
  auto built = BuildCompoundFile({{u"Workbook", Pattern(5000, 1)}, {u"Mini", Pattern(300, 2)}});
  // The fourth sector now ends the chain, which leaves 4 * 512 = 2048 of the 5000 bytes.
  cfbtest::Put32(built.Data, built.FatEntryPos(built.StartOf[u"Workbook"] + 3), Ole2EndOfChain);
  TReadOnlyMemoryStream in(built.Data);
  auto ole = TOle2File::CreateOnStream(in);
  ole->SelectStream(u"Workbook");
  EXPECT_EQ(ErrorCodeOf([&] { ole->ReadBytes(5000); }), 4);
  // A stream whose size reaches past the file.
  auto big = BuildCompoundFile({{u"Workbook", Pattern(5000, 1)}});
  // Skips the 512-byte header and the sectors before the directory, then the root entry (128
  // bytes), to the size field at offset 120 of entry 1, the only stream.
  cfbtest::Put32(big.Data, 512 + static_cast<size_t>(big.DirSector) * 512 + 128 + 120, 900000);
  TReadOnlyMemoryStream in2(big.Data);
  auto ole2 = TOle2File::CreateOnStream(in2);
  ole2->SelectStream(u"Workbook");
  EXPECT_EQ(ErrorCodeOf([&] { ole2->ReadBytes(900000); }), 4);
}

// A chain whose third sector links back to its first: no sector is linked to twice, yet the chain
// never ends. Reading and copying end with error 4 instead of repeating the loop's bytes.
TEST(Ole2Reader, ChainLoopingBackToItsStartIsErrorFour) {
  struct Case {
    const char16_t* name;
    bool mini;
  } cases[] = {{u"Big", false}, {u"Mini", true}};
  for (const Case& c : cases) {
    auto built = BuildCompoundFile(
        {{u"Workbook", Pattern(5000, 1)}, {u"Big", Pattern(5000, 2)}, {u"Mini", Pattern(300, 3)}});
    const uint32_t s = built.StartOf[c.name];
    if (c.mini) {
      // Offset 60 of the header holds the first sector of the mini FAT. StartOf counts mini
      // sectors for this stream, so its links are changed there and not in the FAT.
      const uint32_t miniFat = cfbtest::Get32(built.Data, 60);
      cfbtest::Put32(built.Data, 512 + static_cast<size_t>(miniFat) * 512 + (s + 2) * 4, s);
    } else {
      cfbtest::Put32(built.Data, built.FatEntryPos(s + 2), s);
    }
    TReadOnlyMemoryStream in(built.Data);
    auto ole = TOle2File::CreateOnStream(in);
    ole->SelectStream(c.name);
    EXPECT_EQ(ErrorCodeOf([&] { ole->ReadBytes(ole->GetLength()); }), 4) << static_cast<int>(c.mini);
    // The copy empties Workbook but has to carry Big over, and so meets the loop in Big's chain.
    if (!c.mini) {
      TMemoryStream out;
      EXPECT_EQ(ErrorCodeOf([&] { ole->PrepareForWrite(out, u"Workbook"); }), 4);
    }
  }
}

// A declared size far beyond the file: the whole-stream read is refused before its buffer is made.
TEST(Ole2Reader, SizeBeyondTheFileIsRefusedBeforeAllocating) {
  auto built = BuildCompoundFile({{u"Workbook", Pattern(5000, 1)}});
  cfbtest::Put32(built.Data, 512 + static_cast<size_t>(built.DirSector) * 512 + 128 + 120, 0xFFFFFF00u);
  TReadOnlyMemoryStream in(built.Data);
  auto ole = TOle2File::CreateOnStream(in);
  ole->SelectStream(u"Workbook");
  // The size is taken as unsigned: 0xFFFFFF00 is 4,294,967,040 and does not turn negative.
  ASSERT_EQ(ole->GetLength(), 0xFFFFFF00LL);
  // A length within the declared size but beyond what the file holds is a damaged chain, 4. One
  // byte more than the declared size is the end of the stream, 13.
  EXPECT_EQ(ErrorCodeOf([&] { ole->ReadBytes(ole->GetLength()); }), 4);
  EXPECT_EQ(ErrorCodeOf([&] { ole->ReadBytes(ole->GetLength() + 1); }), 13);
  EXPECT_EQ(ole->ReadBytes(5000), Pattern(5000, 1));  // what the file holds still reads
}

// A stream that has a size but whose first sector is the free marker has no bytes to give; the
// reader must not take sector 0 (the start value of its walk cache) instead.
TEST(Ole2Reader, StreamWithoutFirstSectorIsErrorFour) {
  for (const char16_t* name : {u"Big", u"Mini"}) {
    auto built = BuildCompoundFile({{u"Big", Pattern(5000, 1)}, {u"Mini", Pattern(300, 2)}});
    // The root and two streams fit in the first directory sector of four entries, so the entry
    // number times 128 is enough.
    const size_t at = 512 + static_cast<size_t>(built.DirSector) * 512 + built.EntryOf[name] * 128;
    // Offset 116 of an entry is its first sector. The size stays as it was, so the error can't
    // come from reaching the end of the stream.
    cfbtest::Put32(built.Data, at + 116, Ole2FreeSector);
    TReadOnlyMemoryStream in(built.Data);
    auto ole = TOle2File::CreateOnStream(in);
    ole->SelectStream(name);
    EXPECT_EQ(ErrorCodeOf([&] { ole->ReadBytes(16); }), 4) << rtl::Utf16ToUtf8(name);
  }
}

TEST(Ole2Reader, DirectoryCyclesAreErrorFour) {
  auto built = BuildCompoundFile({{u"A", Pattern(10, 1)}, {u"B", Pattern(10, 2)}, {u"C", Pattern(10, 3)}});
  // C's right sibling goes back to A.
  cfbtest::Put32(built.Data, 512 + static_cast<size_t>(built.DirSector) * 512 + 3 * 128 + 72, 1);
  TReadOnlyMemoryStream in(built.Data);
  auto ole = TOle2File::CreateOnStream(in);
  std::u16string path(1, u'\0');
  path += u"Root Entry";
  path.push_back(u'\0');
  path += u"Zed";
  // Zed sorts after all three names, so the search keeps going right and comes round to A again.
  EXPECT_EQ(ErrorCodeOf([&] { ole->TrySelectStream(path, true); }), 4);
  EXPECT_EQ(ole->ListEntries().size(), 3u);  // the walk stops at the entry met twice
  TMemoryStream out;
  // Zed doesn't exist, yet the result is 4 and not the 12 of a missing stream: the cycle is met
  // first.
  EXPECT_EQ(ErrorCodeOf([&] { ole->PrepareForWrite(out, u"Zed"); }), 4);
}

// Storages each holding the next one, 300 deep: every listed entry would carry a path of up to 300
// names.
TEST(Ole2Reader, StoragesNestedWithoutBoundAreErrorFour) {
  std::vector<std::pair<std::u16string, TBytes>> streams;
  for (int i = 0; i < 300; ++i) {
    // The digits are padded with zeros, so name order is number order and stream i becomes entry i
    // + 1. For i = 42 the name is S042.
    char16_t name[] = {u'S', static_cast<char16_t>(u'0' + i / 100), static_cast<char16_t>(u'0' + i / 10 % 10),
                       static_cast<char16_t>(u'0' + i % 10), 0};
    streams.push_back({name, Pattern(10, 1)});
  }
  auto built = BuildCompoundFile(streams);
  for (int32_t i = 1; i <= 300; ++i) {
    // Four entries share a directory sector: entry 5 is in the second one, at offset 128.
    const size_t at =
        512 + static_cast<size_t>(built.DirSector + static_cast<uint32_t>(i) / 4) * 512 + (i % 4) * 128;
    built.Data[at + 66] = i < 300 ? 1 : 2;  // storages down to the last entry
    // Takes the entry out of the sibling chain. The child link set next makes the following entry
    // its content instead, which turns 300 siblings into 300 levels.
    cfbtest::Put32(built.Data, at + 72, 0xFFFFFFFFu);
    cfbtest::Put32(built.Data, at + 76, i < 300 ? static_cast<uint32_t>(i + 1) : 0xFFFFFFFFu);
  }
  TReadOnlyMemoryStream in(built.Data);
  auto ole = TOle2File::CreateOnStream(in);
  // Opening the file succeeds; the depth is refused when the entries are listed.
  EXPECT_EQ(ErrorCodeOf([&] { ole->ListEntries(); }), 4);
}

TEST(Ole2Reader, WorkbookIsChosenOverBook) {
  auto both = BuildCompoundFile({{u"Book", Pattern(50, 1)}, {u"Workbook", Pattern(60, 2)}});
  TReadOnlyMemoryStream in(both.Data);
  auto ole = TOle2File::CreateOnStream(in);
  ASSERT_TRUE(ole->TrySelectWorkbookStream());
  // The lengths 60 and 50 tell which of the two streams was chosen. The second file shows that
  // Book is taken when there is no Workbook.
  EXPECT_EQ(ole->GetLength(), 60);
  auto only = BuildCompoundFile({{u"Book", Pattern(50, 1)}});
  TReadOnlyMemoryStream in2(only.Data);
  auto ole2 = TOle2File::CreateOnStream(in2);
  ASSERT_TRUE(ole2->TrySelectWorkbookStream());
  EXPECT_EQ(ole2->GetLength(), 50);
}

TEST(Ole2Reader, TolerantOpeningOfOtherFiles) {
  const std::string text =
      "Just some text that is long enough to hold a header of seventy-six bytes, or more.";
  TMemoryStream s(TBytes(text.begin(), text.end()));
  // A start other than 0 shows that the tolerant opening puts the position back where it found it.
  s.SetPosition(5);
  auto ole = TOle2File::CreateTolerant(s, true);
  EXPECT_TRUE(ole->NotOle2());
  EXPECT_EQ(s.GetPosition(), 5);
  s.SetPosition(0);
  try {
    TOle2File::CreateOnStream(s);
    FAIL();
  } catch (const rtl::Exception& e) {
    EXPECT_STREQ(e.what(), "The file format is not xls 2 or up.");
  }
  // Ten bytes can't hold a header. The tolerant opening reports that through NotOle2 and doesn't
  // throw.
  TMemoryStream tiny(TBytes(10, 0xD0));
  EXPECT_TRUE(TOle2File::CreateTolerant(tiny, true)->NotOle2());
}

TEST(Ole2Reader, ImplausibleHeadersAndTruncation) {
  auto built = BuildCompoundFile({{u"Workbook", Pattern(5000, 1)}});
  {
    TBytes b = built.Data;
    // The shift is an exponent: 40 would mean sectors of 2^40 bytes.
    b[30] = 40;  // sector shift
    TReadOnlyMemoryStream in(b);
    EXPECT_EQ(ErrorCodeOf([&] { TOle2File::CreateOnStream(in); }), 4);
  }
  {
    TBytes b = built.Data;
    cfbtest::Put32(b, 44, 0x7FFFFFFF);  // FAT count: only sizes the table, bounded by the file
    cfbtest::Put32(b, 64, 0x7FFFFFFF);  // mini FAT count: bounded by the file
    TReadOnlyMemoryStream in(b);
    auto ole = TOle2File::CreateOnStream(in);
    EXPECT_EQ(ReadStream(*ole, u"Workbook"), Pattern(5000, 1));
  }
  // The cuts fall inside the 512-byte header, in the first sector after it, in the second, and 700
  // bytes before the end. Some may show on opening and others on reading, so both steps are in the
  // same call.
  for (size_t cut : {size_t{100}, size_t{600}, size_t{1500}, built.Data.size() - 700}) {
    TBytes b(built.Data.begin(), built.Data.begin() + static_cast<std::ptrdiff_t>(cut));
    TReadOnlyMemoryStream in(b);
    EXPECT_EQ(ErrorCodeOf([&] {
                auto ole = TOle2File::CreateOnStream(in);
                ReadStream(*ole, u"Workbook");
              }),
              4)
        << cut;
  }
}

TEST(Ole2Reader, WriteInPlaceChangesTheCallersStream) {
  auto built =
      BuildCompoundFile({{u"\x05SummaryInformation", Pattern(1000, 1)}, {u"Workbook", Pattern(5000, 2)}});
  TMemoryStream s(built.Data);
  {
    auto ole = TOle2File::CreateOnStream(s);
    ole->SelectStream(u"\x05SummaryInformation");
    ole->Read(nullptr, 60);  // across a mini sector boundary below
    // The eight bytes go to 60 to 67 and so cross the mini sector boundary at 64. The write
    // doesn't move the position, as the next check shows.
    ole->WriteInPlace(TBytes{1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(ole->GetPosition(), 60);
    ole->SelectStream(u"Workbook");
    // Bytes 510 to 513 cross the boundary at 512, so this write touches two sectors.
    ole->SetPosition(510);
    ole->WriteInPlace(TBytes{9, 9, 9, 9});
  }
  // The first reader is gone by now. A new one on the same stream can see the changes only if they
  // reached the caller's bytes.
  s.SetPosition(0);
  auto ole = TOle2File::CreateOnStream(s);
  TBytes want = Pattern(1000, 1);
  for (int i = 0; i < 8; ++i) want[static_cast<size_t>(60 + i)] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(ReadStream(*ole, u"\x05SummaryInformation"), want);
  TBytes wb = Pattern(5000, 2);
  for (int i = 0; i < 4; ++i) wb[static_cast<size_t>(510 + i)] = 9;
  EXPECT_EQ(ReadStream(*ole, u"Workbook"), wb);
}

// ---- the container copy ----

namespace {
// Reads a whole file into the form that Reference uses, so the maps compare directly. Unlike
// ReadWithEngine it lets errors out: a copy with an unreadable stream must fail its test.
std::map<std::string, std::string> AllStreams(const TBytes& file) {
  std::map<std::string, std::string> out;
  TReadOnlyMemoryStream in(file);
  auto ole = TOle2File::CreateOnStream(in);
  for (const auto& e : ole->ListEntries()) {
    if (e.Type != 2) continue;
    std::string key;
    for (const auto& n : e.Path) key += (key.empty() ? "" : "/") + NameHex(n);
    ole->SelectStream(ole->PathOf(e));
    TBytes data = ole->ReadBytes(ole->GetLength());
    out[key] = std::to_string(data.size()) + " " + Sha1Hex(data);
  }
  return out;
}

// Writes each file to the build folder and reads it with python3-olefile, strictly.
std::map<std::string, Reference> OlefileOnBytes(const std::vector<TBytes>& files) {
  std::vector<std::string> paths;
  for (size_t i = 0; i < files.size(); ++i) {
    paths.push_back(tess_test::ProcessTempDir().string() + "/ole2_copy_" + std::to_string(getpid()) + "_" +
                    std::to_string(i) + ".bin");
    rtl::WriteFileAtomic(paths.back(), files[i]);
  }
  // The files have to stay on disk until this returns. They are deleted one by one in the loop
  // below.
  auto refs = RunOlefile(paths, true);
  std::map<std::string, Reference> byIndex;
  for (size_t i = 0; i < paths.size(); ++i) {
    // The index serves as the key, so callers need no file names. A file that olefile did not
    // report gets a default Reference, with ok false.
    byIndex[std::to_string(i)] = refs[paths[i]];
    rtl::DeleteFileIfExists(paths[i]);
  }
  return byIndex;
}

// The path of a stream directly under the root is its name alone, so this is the whole key.
const std::string kWorkbookKey = NameHex(u"Workbook");
}  // namespace

TEST(Ole2Copy, WorkbookEmptiedOtherStreamsKept) {
  auto built = BuildCompoundFile({{u"Workbook", Pattern(100000, 1)},
                                  {u"\x05SummaryInformation", Pattern(400, 2)},
                                  {u"\x05DocumentSummaryInformation", Pattern(5000, 3)},
                                  {u"Ctls", Pattern(70, 4)}});
  // The lower-case name still has to find the stream.
  const TBytes copy = CopyOle2ContainerWithEmptyStream(built.Data, u"workbook");
  auto before = AllStreams(built.Data);
  auto after = AllStreams(copy);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [k, v] : before) {
    // The emptied stream is not dropped: it is 4096 zero bytes long, the cutoff, and so is stored
    // in ordinary sectors.
    if (k == kWorkbookKey)
      EXPECT_EQ(after[k], "4096 " + Sha1Hex(TBytes(4096, 0)));
    else
      EXPECT_EQ(after[k], v) << k;
  }
  auto ref = OlefileOnBytes({copy});
  ASSERT_TRUE(ref["0"].ok);
  EXPECT_EQ(ref["0"].streams, after);
}

TEST(Ole2Copy, SmallWorkbookIsEmptiedToo) {
  // At 1000 bytes Workbook is below the cutoff and begins in the mini stream; the copy still gives
  // it 4096 zero bytes.
  auto built = BuildCompoundFile({{u"Workbook", Pattern(1000, 1)}, {u"Other", Pattern(300, 2)}});
  const TBytes copy = CopyOle2ContainerWithEmptyStream(built.Data, u"Workbook");
  auto after = AllStreams(copy);
  EXPECT_EQ(after[kWorkbookKey], "4096 " + Sha1Hex(TBytes(4096, 0)));
  EXPECT_EQ(after[NameHex(u"Other")], AllStreams(built.Data)[NameHex(u"Other")]);
  auto ref = OlefileOnBytes({copy});
  EXPECT_EQ(ref["0"].streams, after);
}

TEST(Ole2Copy, MissingStreamIsErrorTwelve) {
  auto built = BuildCompoundFile({{u"Book", Pattern(1000, 1)}});
  TReadOnlyMemoryStream in(built.Data);
  auto ole = TOle2File::CreateOnStream(in);
  TMemoryStream out;
  EXPECT_EQ(ErrorCodeOf([&] { ole->PrepareForWrite(out, u"Workbook"); }), 12);
}

TEST(Ole2Copy, WritingObjectRefusesReading) {
  auto built = BuildCompoundFile({{u"Workbook", Pattern(1000, 1)}});
  TReadOnlyMemoryStream in(built.Data);
  auto ole = TOle2File::CreateOnStream(in);
  TMemoryStream out;
  ole->PrepareForWrite(out, u"Workbook");
  // PrepareForWrite turns the object into a writer: selecting a stream and preparing a second time
  // both end with error 12.
  EXPECT_EQ(ErrorCodeOf([&] { ole->SelectStream(u"Workbook"); }), 12);
  EXPECT_EQ(ErrorCodeOf([&] { ole->PrepareForWrite(out, u"Workbook"); }), 12);
  const TBytes payload = Pattern(9000, 7);
  // These bytes become the content of Workbook. They exceed the cutoff, so the size comes out as
  // 9000 without padding.
  ole->WriteRaw(payload.data(), static_cast<int64_t>(payload.size()));
  EXPECT_EQ(ole->GetPosition(), 9000);
  ole->Close();
  auto after = AllStreams(out.Bytes());
  EXPECT_EQ(after[kWorkbookKey], "9000 " + Sha1Hex(payload));
}

// Hostile headers and directories cannot make the copy much larger than the file.
TEST(Ole2Copy, CopyStaysWithinTheSizeOfTheFile) {
  auto entryOffset = [](const cfbtest::Built& b, int32_t i) {
    return 512 + static_cast<size_t>(b.DirSector + static_cast<uint32_t>(i) / 4) * 512 + (i % 4) * 128;
  };
  {
    // A cutoff of 4 GiB would pad the emptied stream to that size.
    auto built = BuildCompoundFile({{u"Workbook", Pattern(5000, 1)}});
    cfbtest::Put32(built.Data, 56, 0xFFFFFFF0u);
    TReadOnlyMemoryStream in(built.Data);
    auto ole = TOle2File::CreateOnStream(in);
    TMemoryStream out;
    EXPECT_EQ(ErrorCodeOf([&] { ole->PrepareForWrite(out, u"Workbook"); }), 4);
  }
  {
    // Forty entries that all name the chain of one 50,000-byte stream.
    std::vector<std::pair<std::u16string, TBytes>> streams{{u"Workbook", Pattern(5000, 1)},
                                                           {u"Big", Pattern(50000, 2)}};
    for (int i = 0; i < 40; ++i)
      streams.push_back({u"S" + std::u16string(1, static_cast<char16_t>(u'A' + i)), Pattern(10, 3)});
    auto built = BuildCompoundFile(streams);
    for (int i = 0; i < 40; ++i) {
      const size_t at =
          entryOffset(built, built.EntryOf[u"S" + std::u16string(1, static_cast<char16_t>(u'A' + i))]);
      // Each small entry now claims Big's chain. Copied in full they would take 40 * 50,000 =
      // 2,000,000 bytes, many times the size of the file.
      cfbtest::Put32(built.Data, at + 116, built.StartOf[u"Big"]);
      cfbtest::Put32(built.Data, at + 120, 50000);
    }
    TReadOnlyMemoryStream in(built.Data);
    auto ole = TOle2File::CreateOnStream(in);
    TMemoryStream out;
    EXPECT_EQ(ErrorCodeOf([&] { ole->PrepareForWrite(out, u"Workbook"); }), 4);
    // The error alone is not enough: what was written before it must stay within the bound too.
    EXPECT_LE(out.GetSize(), 2 * static_cast<int64_t>(built.Data.size()) + 512);
  }
}

// A hostile cutoff of 0 leaves the emptied stream without a byte: the copy still reads back, in the
// engine's reader and in olefile (leniently: strictly it refuses any cutoff but 4096), every other
// stream as it was and the emptied one empty.
TEST(Ole2Copy, CutoffZeroCopyReadsBack) {
  auto built = BuildCompoundFile({{u"Workbook", Pattern(5000, 1)}, {u"Other", Pattern(6000, 2)}});
  cfbtest::Put32(built.Data, 56, 0);
  const TBytes copy = CopyOle2ContainerWithEmptyStream(built.Data, u"Workbook");
  EXPECT_EQ(copy.size() % 512, 0u);
  auto after = AllStreams(copy);
  EXPECT_EQ(after[kWorkbookKey], "0 " + Sha1Hex(TBytes()));
  // The other stream is compared with the reading of the changed input, so both sides are read
  // under the cutoff of 0.
  EXPECT_EQ(after[NameHex(u"Other")], AllStreams(built.Data)[NameHex(u"Other")]);
  const std::string path =
      tess_test::ProcessTempDir().string() + "/ole2_cutoff0_" + std::to_string(getpid()) + ".bin";
  rtl::WriteFileAtomic(path, copy);
  auto ref = RunOlefile({path}, false);
  rtl::DeleteFileIfExists(path);
  ASSERT_TRUE(ref[path].ok);
  EXPECT_EQ(ref[path].streams, after);
}

TEST(Ole2Copy, ManyFatSectorsGetDifatSectors) {
  // 7,500,000 bytes take 14,649 sectors, which need at least 115 FAT sectors at 128 entries each.
  // The header has room for 109.
  auto built = BuildCompoundFile({{u"Workbook", Pattern(5000, 1)}, {u"Big", Pattern(7500000, 2)}});
  ASSERT_GT(built.FatSectors, 109u);  // the input itself needs DIFAT sectors
  auto before = AllStreams(built.Data);
  const TBytes copy = CopyOle2ContainerWithEmptyStream(built.Data, u"Workbook");
  TReadOnlyMemoryStream in(copy);
  auto ole = TOle2File::CreateOnStream(in);
  // The copy still holds Big and so needs more than 109 FAT sectors of its own.
  EXPECT_GT(ole->Header().FatSectorCount(), 109u);
  EXPECT_GT(ole->Header().DifatSectorCount(), 0u);
  auto after = AllStreams(copy);
  EXPECT_EQ(after[NameHex(u"Big")], before[NameHex(u"Big")]);
  auto ref = OlefileOnBytes({copy});
  EXPECT_EQ(ref["0"].streams, after);
}

TEST(Ole2Copy, DeletedNamesLeaveAValidTree) {
  auto built = BuildCompoundFile({{u"Workbook", Pattern(5000, 1)},
                                  {u"A", Pattern(10, 2)},
                                  {u"B", Pattern(20, 3)},
                                  {u"C", Pattern(30, 4)},
                                  {u"D", Pattern(5000, 5)},
                                  {u"E", Pattern(50, 6)}});
  TReadOnlyMemoryStream in(built.Data);
  TMemoryStream out;
  {
    auto ole = TOle2File::CreateOnStream(in);
    // B is kept in the mini stream and D in ordinary sectors, so both kinds are deleted, and "b"
    // shows that case is ignored. The writer ends with this block, before out is read.
    ole->PrepareForWrite(out, u"Workbook", {u"b", u"D"});
  }
  auto after = AllStreams(out.Bytes());
  EXPECT_EQ(after.size(), 4u);
  EXPECT_EQ(after.count(NameHex(u"B")), 0u);
  EXPECT_EQ(after.count(NameHex(u"D")), 0u);
  TReadOnlyMemoryStream in2(out.Bytes());
  auto copy = TOle2File::CreateOnStream(in2);
  // A listing alone would not show a wrongly linked tree. Looking up each remaining name checks
  // that it can still be found after the deletions.
  for (const char16_t* n : {u"A", u"C", u"E", u"Workbook"})
    EXPECT_GE(copy->FindEntryIndex(n), 0) << rtl::Utf16ToUtf8(n);
  EXPECT_EQ(copy->FindEntryIndex(u"B"), -1);
  auto ref = OlefileOnBytes({out.Bytes()});
  EXPECT_EQ(ref["0"].streams, after);
}

TEST(Ole2Copy, EveryRealWorkbookCopiesWithItsOtherStreams) {
  std::vector<std::string> files;
  FindOle2Files(std::string(TESS_FIXTURES_DIR) + "/real", files);
  if (files.empty()) TESS_SKIP_UNLESS_CI("no fixtures");
  auto strict = RunOlefile(files, true);
  std::vector<TBytes> copies;
  std::vector<std::map<std::string, std::string>> expected;
  for (const auto& file : files) {
    const Reference& ref = strict[file];
    // Only files that olefile reads strictly and that have a Workbook directly under the root can
    // serve as a reference.
    if (!ref.ok || !ref.streams.count(kWorkbookKey)) continue;
    bool allRead = true;
    for (const auto& [k, v] : ref.streams) allRead = allRead && v != "ERROR";
    if (!allRead) continue;
    const TBytes input = rtl::ReadFileBytes(file);
    TBytes copy;
    // A failure is recorded and the loop goes on, so one run reports every file that can't be
    // copied.
    try {
      copy = CopyOle2ContainerWithEmptyStream(input, u"Workbook");
    } catch (const std::exception& e) {
      ADD_FAILURE() << file << ": " << e.what();
      continue;
    }
    // The expected streams come from olefile's reading of the original, not from the engine's, so
    // an error the engine makes both times can't cancel out.
    auto want = ref.streams;
    want[kWorkbookKey] = "4096 " + Sha1Hex(TBytes(4096, 0));
    try {
      EXPECT_EQ(AllStreams(copy), want) << file;
    } catch (const std::exception& e) {
      ADD_FAILURE() << file << ": " << e.what();
      continue;
    }
    // Both lists grow together, after all the continue statements, because the loop below pairs
    // them by index.
    copies.push_back(std::move(copy));
    expected.push_back(want);
  }
  // Guards against a run in which nearly all files were skipped and almost nothing was checked.
  ASSERT_GT(copies.size(), 100u);
  auto refs = OlefileOnBytes(copies);
  for (size_t i = 0; i < copies.size(); ++i) {
    EXPECT_TRUE(refs[std::to_string(i)].ok) << i;
    EXPECT_EQ(refs[std::to_string(i)].streams, expected[i]) << i;
  }
}
