#include "sharing/mail_attachments.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SaveAttachment, KeepsTheFileInsideTheFolder) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/EMailAttm");
  QDir().mkpath(folder);
  mail::TMailPart part;
  part.FileName = "../evil.txt";
  part.Data = {'e', 'v', 'i', 'l'};
  EXPECT_EQ(sharing::SaveAttachment(part, folder), folder + QStringLiteral("/evil.txt"));
  EXPECT_EQ(Read(folder + QStringLiteral("/evil.txt")), QByteArray("evil"));
  EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/evil.txt")));
  part.FileName = "..";
  EXPECT_THROW(sharing::SaveAttachment(part, folder), std::runtime_error);
}

// A link that stands in the folder under the attachment's name is not written through, as zip
// extraction never writes through one either.
TEST(SaveAttachment, RefusesALinkInTheFolder) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/EMailAttm");
  QDir().mkpath(folder);
  const QString outside = dir.path() + QStringLiteral("/profile.txt");
  {
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("mine");
  }
  ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/report.txt")));
  ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/later.txt"), folder + QStringLiteral("/new.txt")));
  mail::TMailPart part;
  part.Data = {'e', 'v', 'i', 'l'};
  for (const char* name : {"report.txt", "new.txt"}) {
    SCOPED_TRACE(name);
    part.FileName = name;
    EXPECT_THROW(sharing::SaveAttachment(part, folder), std::runtime_error);
    EXPECT_TRUE(QFileInfo(folder + QLatin1Char('/') + QLatin1String(name)).isSymLink());
  }
  EXPECT_EQ(Read(outside), QByteArray("mine"));
  EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/later.txt")));

  // The same links in a zip's way: the entries are refused.
  const QString zip = dir.path() + QStringLiteral("/in.zip");
  QProcess py;
  py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"),
                                                QStringLiteral("import zipfile,sys\n"
                                                               "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                                                               "z.writestr('report.txt','evil')\n"
                                                               "z.writestr('new.txt','evil')\n"
                                                               "z.close()\n"),
                                                zip});
  ASSERT_TRUE(py.waitForFinished(30000));
  const sharing::TZipExtraction got = sharing::ExtractZip(zip, folder);
  EXPECT_TRUE(got.Entries.isEmpty());
  EXPECT_EQ(got.Refused, (QStringList{QStringLiteral("report.txt"), QStringLiteral("new.txt")}));
  EXPECT_EQ(Read(outside), QByteArray("mine"));
  EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/later.txt")));
}

// A zip made by another program: entries that climb out of the folder are refused, the rest land
// inside it with their bytes.
TEST(ExtractZip, RefusesEntriesThatLeaveTheFolder) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/attm");
  QDir().mkpath(folder);
  const QString zip = dir.path() + QStringLiteral("/in.zip");
  QProcess py;
  py.start(QStringLiteral("/usr/bin/python3"),
           {QStringLiteral("-c"),
            QStringLiteral("import zipfile,sys\n"
                           "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                           "z.writestr('a.txt','alpha'*1000)\n"
                           "z.writestr('../x','climb')\n"
                           "z.writestr('sub/b.txt','beta')\n"
                           "z.writestr('/abs.txt','abs')\n"
                           "z.writestr('sub/../../y','climb2')\n"
                           "z.close()\n"),
            zip});
  ASSERT_TRUE(py.waitForFinished(30000));
  ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  const sharing::TZipExtraction got = sharing::ExtractZip(zip, folder);
  EXPECT_EQ(got.Entries, (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/b.txt")}));
  EXPECT_EQ(got.Refused.size(), 3);
  EXPECT_EQ(Read(folder + QStringLiteral("/a.txt")), QByteArray("alpha").repeated(1000));
  EXPECT_EQ(Read(folder + QStringLiteral("/sub/b.txt")), QByteArray("beta"));
  EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/x")));
  EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/y")));
  EXPECT_FALSE(QFile::exists(QStringLiteral("/abs.txt")));

  QFile broken(dir.path() + QStringLiteral("/broken.zip"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write(Read(zip).left(40));
  broken.close();
  EXPECT_THROW(sharing::ExtractZip(broken.fileName(), folder), std::runtime_error);
}

// Makes a zip with python3's zipfile from a script's body (the archive is sys.argv[1]).
void MakeZip(const QString& zip, const QString& body) {
  QProcess py;
  py.start(QStringLiteral("/usr/bin/python3"),
           {QStringLiteral("-c"), QStringLiteral("import sys, zipfile, struct\n") + body, zip});
  ASSERT_TRUE(py.waitForFinished(60000));
  ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
}

// Entries are streamed to their files: what fits the limit arrives whole; the entry that would pass it
// is not written (nor a temporary file of it), unpacking stops there with a message naming it, and the
// entries before it stay. An entry whose data goes on past the size it declares is a damaged entry:
// unpacking raises, and nothing of it is written.
TEST(ExtractZip, UnpacksWithinALimitAndStopsAtTheEntryThatPassesIt) {
  constexpr uint64_t kLimit = 1u << 20;
  struct Case {
    const char* name;
    const char* script;
    QStringList written;
    const char* stoppedAt;  // nullptr: no stop
    bool raises = false;
  };
  const Case cases[] = {
      {"within the limit",
       "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
       "z.writestr('a.bin', bytes(range(256)) * 2048)\n"
       "z.writestr('b.txt', 'b' * 100)\n"
       "z.close()\n",
       {QStringLiteral("a.bin"), QStringLiteral("b.txt")},
       nullptr},
      {"an entry larger than the limit",
       "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
       "z.writestr('small.txt', 's' * 100)\n"
       "z.writestr('bomb.bin', bytes(4 << 20))\n"
       "z.writestr('after.txt', 'never')\n"
       "z.close()\n",
       {QStringLiteral("small.txt")},
       "bomb.bin"},
      {"entries that pass the limit together",
       "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
       "z.writestr('one.bin', bytes(600 << 10))\n"
       "z.writestr('two.bin', bytes(600 << 10))\n"
       "z.close()\n",
       {QStringLiteral("one.bin")},
       "two.bin"},
      {"an entry whose declared size lies",
       // The local header and the directory say 100 bytes; the data inflates to 4 MiB.
       "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
       "z.writestr('liar.bin', bytes(4 << 20))\n"
       "z.close()\n"
       "b = bytearray(open(sys.argv[1], 'rb').read())\n"
       "struct.pack_into('<I', b, 22, 100)\n"
       "c = b.rfind(b'PK\\x01\\x02')\n"
       "struct.pack_into('<I', b, c + 24, 100)\n"
       "open(sys.argv[1], 'wb').write(b)\n",
       {},
       nullptr,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/attm");
    QDir().mkpath(folder);
    const QString zip = dir.path() + QStringLiteral("/in.zip");
    MakeZip(zip, QString::fromUtf8(c.script));
    sharing::TZipExtraction got;
    if (c.raises) {
      EXPECT_THROW(got = sharing::ExtractZip(zip, folder, kLimit), std::runtime_error);
    } else {
      got = sharing::ExtractZip(zip, folder, kLimit);
    }
    EXPECT_EQ(got.Entries, c.written);
    if (c.stoppedAt) {
      EXPECT_TRUE(got.Stopped.contains(QString::fromUtf8(c.stoppedAt))) << got.Stopped.toStdString();
    } else {
      EXPECT_TRUE(got.Stopped.isEmpty()) << got.Stopped.toStdString();
    }
    // Only the entries written are in the folder: no part of the refused one, no temporary file.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot), c.written);
  }
  // The bytes of a streamed entry arrive as they were.
  QTemporaryDir dir;
  const QString zip = dir.path() + QStringLiteral("/in.zip");
  MakeZip(zip, QStringLiteral("z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                              "z.writestr('a.bin', bytes(range(256)) * 2048)\n"
                              "z.close()\n"));
  sharing::ExtractZip(zip, dir.path(), kLimit);
  QByteArray expected;
  for (int i = 0; i < 2048; ++i)
    for (int b = 0; b < 256; ++b) expected.append(static_cast<char>(b));
  EXPECT_EQ(Read(dir.path() + QStringLiteral("/a.bin")), expected);
}

TEST(ZipFiles, PacksFilesThatExtractBackUnderDistinctNames) {
  QTemporaryDir dir;
  QDir().mkpath(dir.path() + QStringLiteral("/one"));
  QDir().mkpath(dir.path() + QStringLiteral("/two"));
  const QString a = dir.path() + QStringLiteral("/one/data.txt"),
                b = dir.path() + QStringLiteral("/two/data.txt");
  for (const auto& [path, text] : {std::pair{a, "first"}, std::pair{b, "second"}}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  const QString zip = dir.path() + QStringLiteral("/both.zip");
  sharing::ZipFiles(zip, {a, b});
  QDir().mkpath(dir.path() + QStringLiteral("/out"));
  const sharing::TZipExtraction got = sharing::ExtractZip(zip, dir.path() + QStringLiteral("/out"));
  EXPECT_EQ(got.Entries, (QStringList{QStringLiteral("data.txt"), QStringLiteral("data (2).txt")}));
  EXPECT_EQ(Read(dir.path() + QStringLiteral("/out/data (2).txt")), QByteArray("second"));
}

}  // namespace
