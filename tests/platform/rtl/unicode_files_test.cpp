/*
 * Checks conversion between UTF-8 and UTF-16, ASCII-only case mapping, and the file helpers built
 * around them. The file tests write into a folder of their own, read the result back as raw bytes
 * or as lines, and remove the folder at the end. Failures are expected as EFileError, with the
 * path or the reason in its message.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/rtl/errors.h"
#include "platform/rtl/files.h"
#include "platform/rtl/unicode.h"

using namespace rtl;

namespace {
std::string UnicodeFilesTempDir() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array; the returned
  // string copies it before the array goes away.
  char tmpl[] = "/tmp/tess_rtl_XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "/tmp";
}
}  // namespace

TEST(Unicode, RoundTripsAllPlanes) {
  // Characters of one, two, three and four bytes in UTF-8; the last is a surrogate pair in UTF-16.
  std::u16string s = u"aé€\U0001F600z";
  std::string u8 = Utf16ToUtf8(s);
  EXPECT_EQ(u8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
  EXPECT_EQ(Utf8ToUtf16(u8), s);
}

TEST(Unicode, InvalidSequencesBecomeReplacement) {
  // The literal is split because "b" is a hexadecimal digit and would join the escape before it.
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b"),
            u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");            // overlong
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  // Both bytes begin a valid sequence, so they share one replacement, while the bytes above cannot
  // belong together and get one each.
  EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), u"\uFFFD");                  // truncated
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Unicode, AsciiCase) {
  EXPECT_EQ(UpperCaseAscii(u"abcé"), u"ABCé");
  EXPECT_EQ(LowerCaseAscii(u"ABCÉ"), u"abcÉ");
  EXPECT_TRUE(SameTextAscii(u"Sheet1", u"SHEET1"));
  EXPECT_FALSE(SameTextAscii(u"Sheet1", u"Sheet12"));
}

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporary) {
  const std::string dir = UnicodeFilesTempDir();
  const std::string p = dir + "/a.bin";
  WriteFileAtomic(p, std::vector<uint8_t>{1, 2, 3});
  WriteFileAtomic(p, std::vector<uint8_t>{4, 5});
  EXPECT_EQ(ReadFileBytes(p), (std::vector<uint8_t>{4, 5}));
  int count = 0;
  // With -A the listing includes dot files but not "." and "..", so a leftover temporary would
  // raise the count above one.
  FILE* ls = popen(("ls -A " + dir).c_str(), "r");
  char line[256];
  while (fgets(line, sizeof line, ls)) ++count;
  pclose(ls);
  EXPECT_EQ(count, 1);
  EXPECT_THROW(WriteFileAtomic(dir + "/missing/x.bin", std::vector<uint8_t>{1}), EFileError);
  EXPECT_EQ(ReadFileBytes(p), (std::vector<uint8_t>{4, 5}));
  std::system(("rm -rf " + dir).c_str());
}

TEST(Files, ErrorsNameTheFile) {
  try {
    ReadFileBytes("/nonexistent/zz.txt");
    // Reached only if nothing was thrown; FAIL returns from the test and is not caught below.
    FAIL();
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/zz.txt"), std::string::npos);
  }
}

TEST(Files, FoldersAndExistence) {
  const std::string dir = UnicodeFilesTempDir();
  EXPECT_TRUE(ForceDirectories(dir + "/x/y/z"));
  EXPECT_TRUE(DirectoryExists(dir + "/x/y/z"));
  EXPECT_FALSE(FileExists(dir + "/x/y/z"));
  WriteFileAtomic(dir + "/x/f", std::vector<uint8_t>{});
  EXPECT_TRUE(FileExists(dir + "/x/f"));
  EXPECT_TRUE(DeleteFileIfExists(dir + "/x/f"));
  // A file already gone is reported as false, not as an error.
  EXPECT_FALSE(DeleteFileIfExists(dir + "/x/f"));
  std::system(("rm -rf " + dir).c_str());
}

TEST(Files, TextLinesCrLfAndMixedEndings) {
  const std::string dir = UnicodeFilesTempDir();
  const std::string p = dir + "/t.txt";
  WriteTextLines(p, {u"one", u"twö", u""});
  auto b = ReadFileBytes(p);
  EXPECT_EQ(std::string(b.begin(), b.end()), "one\r\ntw\xC3\xB6\r\n\r\n");
  // The last line end closes the empty third line and does not start a fourth.
  EXPECT_EQ(ReadTextLines(p), (std::vector<std::u16string>{u"one", u"twö", u""}));
  const char mixed[] =
      "\xEF\xBB\xBF"
      "a\rb\nc\r\nd";
  // The size leaves out the literal's closing NUL.
  WriteFileAtomic(p, mixed, sizeof mixed - 1);
  // The byte order mark is dropped, CR, LF and CRLF each end one line, and "d" counts without a
  // line end.
  EXPECT_EQ(ReadTextLines(p), (std::vector<std::u16string>{u"a", u"b", u"c", u"d"}));
  std::system(("rm -rf " + dir).c_str());
}

TEST(Files, AsciiWriterPutsQuestionMarks) {
  const std::string dir = UnicodeFilesTempDir();
  const std::string p = dir + "/a.txt";
  WriteAsciiFile(p, u"Aé\U0001F600!");
  auto b = ReadFileBytes(p);
  EXPECT_EQ(std::string(b.begin(), b.end()),
            "A??"
            "!");
  std::system(("rm -rf " + dir).c_str());
}

TEST(Files, DevicesAndPipesAreRefusedInsteadOfReadForever) {
  const std::string dir = ::testing::TempDir() + "rtl_fifo_" + std::to_string(::getpid());
  ForceDirectories(dir);
  const std::string fifo = dir + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe without a writer would block, and /dev/zero has no end, so both must be refused
  // before any reading.
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    try {
      ReadFileBytes(path);
      ADD_FAILURE() << path << " was read";
    } catch (const EFileError& e) {
      EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
    }
  }
  ::unlink(fifo.c_str());
}
