// The dBase converter: layout, values and the result list.
#include "tools/dbase_convert.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/cds/client_dataset.h"

namespace {

// Converts a small dBase table and its memo file in a temporary folder, first by calling the
// converter function, then by running the built program as a separate process. The first test
// reopens the resulting client data set and compares fields and records in order. The second
// checks exit codes, error output and the list file beside the program. Inputs are copied first
// because the result is written next to them.
const std::string kDbaseFixtures = TESS_SOURCE_DIR "/tests/fixtures/viewedit/";

TEST(DBaseConvert, EveryLiveRecordWithItsMemoReachesTheClientDataSet) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* n : {"memo.dbf", "memo.dbt"})
    ASSERT_TRUE(QFile::copy(QString::fromStdString(kDbaseFixtures + n), dir.filePath(QLatin1String(n))));
  const std::string result =
      dbconvert::ConvertDBaseFile(dir.filePath(QStringLiteral("memo.dbf")).toStdString());
  EXPECT_EQ(result, dir.filePath(QStringLiteral("memo.cds")).toStdString());
  cds::TClientDataSet ds;
  ds.SetFileName(result);
  ds.Open();
  ASSERT_EQ(ds.FieldCount(), 3);
  EXPECT_EQ(ds.Fields(0).DataType(), cds::ftString);
  EXPECT_EQ(ds.Fields(0).Size(), 20);
  EXPECT_EQ(ds.Fields(1).DataType(), cds::ftInteger);
  EXPECT_EQ(ds.Fields(2).DataType(), cds::ftMemo);
  struct Row {
    const char16_t* name;
    int qty;
    std::u16string note;
  };
  // Covers a line break inside a memo, an empty memo beside a zero, and 700 characters, more than
  // the usual 512-byte dBase memo block holds.
  const Row rows[] = {{u"Pine", 4, u"tall and green"},
                      {u"Oak", 12, u"old\r\nand wide"},
                      {u"Elm", 0, u""},
                      {u"Ash", 7, std::u16string(700, u'x')}};
  // Must stop here on a mismatch: the loop below steps with Next and never checks for the end.
  ASSERT_EQ(ds.RecordCount(), 4);
  ds.First();
  for (const Row& r : rows) {
    EXPECT_EQ(ds.Fields(0).AsString(), r.name);
    EXPECT_EQ(ds.Fields(1).AsInteger(), r.qty);
    EXPECT_EQ(ds.Fields(2).AsString(), r.note);
    ds.Next();
  }
}

TEST(DBaseConvert, TheProgramAppendsItsResultAndReportsFailures) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString program = dir.filePath(QStringLiteral("Vantrel"));
  // Run from a copy, so the list written to the program's folder lands in the temporary one.
  ASSERT_TRUE(QFile::copy(QStringLiteral(TESS_VANTREL), program));
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  for (const char* n : {"memo.dbf", "memo.dbt"})
    ASSERT_TRUE(QFile::copy(QString::fromStdString(kDbaseFixtures + n), dir.filePath(QLatin1String(n))));
  {
    // The inner scope closes the file, flushing its text before the program appends to it.
    QFile list(dir.filePath(QStringLiteral("WkPath.Txt")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("/earlier/result.cds");  // no final line break
  }
  struct Case {
    QStringList args;
    int exitCode;
  };
  const Case cases[] = {
      {{dir.filePath(QStringLiteral("memo.dbf"))}, 0},
      {{dir.filePath(QStringLiteral("absent.dbf"))}, 1},
      {{}, 1},
      {{dir.filePath(QStringLiteral("memo.dbt"))}, 1},  // not a dBase table
  };
  for (const Case& c : cases) {
    QProcess p;
    p.setWorkingDirectory(QStringLiteral("/"));  // the list goes to the program's folder, not here
    p.start(program, c.args);
    // -1 waits without a time limit; false here also covers a program that could not start.
    ASSERT_TRUE(p.waitForFinished(-1));
    EXPECT_EQ(p.exitCode(), c.exitCode) << c.args.value(0).toStdString();
    if (c.exitCode != 0) {
      EXPECT_FALSE(p.readAllStandardError().isEmpty());
    }
  }
  QFile list(dir.filePath(QStringLiteral("WkPath.Txt")));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  // The earlier entry gains its missing line break, and the three failing runs add nothing.
  EXPECT_EQ(QString::fromUtf8(list.readAll()), QStringLiteral("/earlier/result.cds\n") +
                                                   dir.filePath(QStringLiteral("memo.cds")) +
                                                   QStringLiteral("\n"));
}

}  // namespace
