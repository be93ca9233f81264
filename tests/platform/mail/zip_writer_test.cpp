/*
 * Writes an archive from two files on disk and checks it with an independent reader, then makes a
 * second write to the same path fail and checks that the first archive is still there.
 */
#include "platform/mail/zip_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/mail/mail_error.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace {

std::string Capture(const std::string& command) { return tess_test::RunAndRead(command); }

// The archive is read back by another zip reader (Python's zipfile module, run as a program).
TEST(WriteZipFile, AnotherReaderSeesEveryEntryWithItsBytes) {
  const tess_test::TTempDir temp("tess_zip_writer");
  const std::filesystem::path& dir = temp.Path();
  std::string big;
  for (int i = 0; i < 100000; ++i) big += static_cast<char>('a' + i % 13);
  // The unnamed stream closes at the end of the statement, so the bytes are on disk before the
  // archive is written.
  std::ofstream(dir / "one.txt", std::ios::binary) << big;
  // The length is given because the data starts with a zero byte, at which a plain literal would
  // end.
  std::ofstream(dir / "two.bin", std::ios::binary) << std::string("\0\1\2", 3);
  const std::string zip = (dir / "both.zip").string();
  mail::WriteZipFile(zip, {{"one.txt", (dir / "one.txt").string()}, {"two.bin", (dir / "two.bin").string()}});
  const std::string listing = Capture(
      "/usr/bin/python3 -c \"import zipfile,sys,hashlib; z=zipfile.ZipFile(sys.argv[1]); print(z.testzip()); "
      "[print(i.filename, i.compress_type, len(z.read(i))) for i in z.infolist()]\" '" +
      zip + "'");
  // "None" means that no entry failed its checksum; 8 is the deflate method, used even for the
  // three-byte file.
  EXPECT_EQ(listing, "None\none.txt 8 100000\ntwo.bin 8 3\n");
  // The source file does not exist. Had this write replaced the archive, the count below would not
  // be 2.
  EXPECT_THROW(mail::WriteZipFile(zip, {{"x", (dir / "missing").string()}}), mail::EMailError);
  EXPECT_EQ(Capture("/usr/bin/python3 -c \"import zipfile,sys; "
                    "print(len(zipfile.ZipFile(sys.argv[1]).namelist()))\" '" +
                    zip + "'"),
            "2\n")
      << "a failed write leaves the old archive";
}

}  // namespace
