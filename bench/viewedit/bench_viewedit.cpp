// View/Edit's grid over a 200,000-row SQLite table: opening the table and reading the grid's last row
// (what a user sees after Ctrl+End), and posting an edit there. The table is made at run time in a
// temporary folder. Reports rows per second and the peak memory of the process.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

#include "app/data_grid.h"
#include "bench/common/bench_common.h"
#include "platform/data/connection.h"
#include "platform/data/table.h"

namespace {

constexpr int kRows = 200000;

// The benchmark's database: Id, Name, Note (text), Amount, made once per run.
const QString& Database() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString file = dir.filePath(QStringLiteral("big.sdb"));
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_make"));
      db.setDatabaseName(file);
      db.open();
      QSqlQuery q(db);
      q.exec(
          QStringLiteral("CREATE TABLE People (Id INTEGER PRIMARY KEY, Name TEXT, Note TEXT, Amount FLOAT)"));
      db.transaction();
      q.prepare(QStringLiteral("INSERT INTO People (Name, Note, Amount) VALUES (?, ?, ?)"));
      for (int i = 0; i < kRows; ++i) {
        q.addBindValue(QStringLiteral("Person %1").arg(i));
        q.addBindValue(QStringLiteral("note %1").arg(i));
        q.addBindValue(i * 0.5);
        q.exec();
      }
      db.commit();
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_make"));
    return file;
  }();
  return path;
}

void BM_OpenAndShowLastRow(benchmark::State& state) {
  const QString file = Database();
  for (auto _ : state) {
    data::TConnection connection;
    connection.SetLoginPrompt(false);
    connection.Params().Add(u"DriverID=SQLite");
    connection.Params().Add(u"Database=" + file.toStdU16String());
    connection.Open();
    data::TTable table(&connection);
    table.SetTableName(u"People");
    table.Open();
    app::TDataSetModel model;
    model.SetDataSet(&table);
    // The first screen, then the last one.
    for (int r = 0; r < 30; ++r) benchmark::DoNotOptimize(model.index(r, 1).data());
    for (int r = kRows - 30; r < kRows; ++r) benchmark::DoNotOptimize(model.index(r, 1).data());
    // An edit typed into the last row and posted by moving up a row.
    model.setData(model.index(kRows - 1, 1), QStringLiteral("Edited"), Qt::EditRole);
    model.MoveToRow(kRows - 2);
    benchmark::DoNotOptimize(model.index(kRows - 1, 1).data());
    model.SetDataSet(nullptr);
    table.Close();
  }
  state.counters["rows/s"] = benchmark::Counter(
      static_cast<double>(kRows) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = bench::PeakMegabytes();
}
BENCHMARK(BM_OpenAndShowLastRow)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
