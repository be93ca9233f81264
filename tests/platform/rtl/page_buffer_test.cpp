// Page buffers: heap or own pages by size, pages handed back from the front while the bytes after stay,
// and whole files read into them as into a vector.
#include "platform/rtl/page_buffer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/rtl/errors.h"
#include "platform/rtl/files.h"

using namespace rtl;

namespace {

constexpr size_t kMB = size_t(1) << 20;

uint8_t Pattern(size_t i) { return static_cast<uint8_t>((i * 7 + 3) % 251 + 1); }

}  // namespace

TEST(PageBuffer, PagesBeforeAnOffsetGoInLargePageStepsAndTheRestStays) {
  struct Case {
    size_t Size;
    size_t ReleaseAt;
    bool OwnPages;
    size_t Released;  // what ReleaseBefore answers
  } cases[] = {
      {1000, 900, false, 0},                   // a heap buffer keeps its bytes
      {kMB - 1, kMB / 2, false, 0},            // just below the own-pages size
      {5 * kMB + 17, 2 * kMB - 1, true, 0},    // no whole large page before the offset
      {5 * kMB + 17, 2 * kMB, true, 2 * kMB},  // exactly one
      {5 * kMB + 17, 5 * kMB, true, 4 * kMB},
      {5 * kMB + 17, 5 * kMB + 17, true, 4 * kMB},  // the end: the part page of the end stays
      {6 * kMB, 6 * kMB, true, 6 * kMB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Size) + " at " + std::to_string(c.ReleaseAt));
    TPageBuffer b(c.Size);
    ASSERT_EQ(b.Size(), c.Size);
    EXPECT_EQ(b.OwnPages(), c.OwnPages);
    EXPECT_EQ(b.Data()[c.Size - 1], 0);  // a new buffer reads zero
    for (size_t i = 0; i < c.Size; ++i) b.Data()[i] = Pattern(i);
    EXPECT_EQ(b.ReleaseBefore(c.ReleaseAt), c.Released);
    EXPECT_EQ(b.ReleaseBefore(c.ReleaseAt / 2), c.Released);  // never taken back
    EXPECT_EQ(b.Released(), c.Released);
    // Moved, the buffer keeps its bytes and what it handed back.
    TPageBuffer moved(std::move(b));
    EXPECT_EQ(b.Size(), 0u);
    EXPECT_EQ(moved.Released(), c.Released);
    size_t wrong = 0;
    for (size_t i = 0; i < c.Size; ++i) {
      const uint8_t want = i < c.Released ? 0 : Pattern(i);
      if (moved.Data()[i] != want) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
  }
}

TEST(PageBuffer, FilesReadIntoPagesEqualTheirBytes) {
  char tmpl[] = "/tmp/tess_rtl_pages_XXXXXX";
  const char* dir = ::mkdtemp(tmpl);
  ASSERT_NE(dir, nullptr);
  for (const size_t size : {size_t(0), size_t(5), kMB + 3, 3 * kMB}) {
    SCOPED_TRACE(size);
    const std::string path = std::string(dir) + "/f" + std::to_string(size);
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = Pattern(i);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
    const TPageBuffer pages = ReadFilePages(path);
    ASSERT_EQ(pages.Size(), size);
    EXPECT_TRUE(size == 0 || std::equal(bytes.begin(), bytes.end(), pages.Data()));
    EXPECT_EQ(pages.OwnPages(), size >= TPageBuffer::kOwnPagesBytes);
  }
  // The errors of a whole-file read.
  EXPECT_THROW(ReadFilePages(std::string(dir) + "/missing"), EFileError);
  EXPECT_THROW(ReadFilePages(dir), EFileError);
  std::filesystem::remove_all(dir);
}
