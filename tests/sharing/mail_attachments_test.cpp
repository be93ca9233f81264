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
