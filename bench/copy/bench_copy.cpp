// Copy / Convert over a 200,000-row SQLite table: the table converted into a client data-set file, and
// into an .xls workbook by the main window's conversion (automatic match, copy, save). An Excel 97-2003
// sheet holds 65,536 rows, so the .xls case converts the first 65,535 rows (plus the header row). The
// tables are made at run time in a temporary folder. Reports rows per second and the peak memory of the
// process.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <cstdlib>
#include <memory>

#include "app/app_windows.h"
#include "app/copy_convert_tab.h"
#include "app/tesselyn_m.h"
#include "bench/common/bench_common.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

constexpr int kRows = 200000;
constexpr int kSheetRows = 65535;

QTemporaryDir& Folder() {
  static QTemporaryDir dir;
  return dir;
}

// The benchmark's database: Id, Name, Amount, made once per run.
const QString& Database() {
  static const QString path = [] {
    const QString file = Folder().filePath(QStringLiteral("big.sdb"));
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_make"));
      db.setDatabaseName(file);
      db.open();
      QSqlQuery q(db);
      q.exec(QStringLiteral("CREATE TABLE People (Id int, Name varchar(30), Amount real)"));
      q.exec(QStringLiteral("CREATE TABLE SheetPeople (Id int, Name varchar(30), Amount real)"));
      db.transaction();
      q.prepare(QStringLiteral("INSERT INTO People (Id, Name, Amount) VALUES (?, ?, ?)"));
      for (int i = 0; i < kRows; ++i) {
        q.addBindValue(i);
        q.addBindValue(QStringLiteral("Person %1").arg(i));
        q.addBindValue(i * 0.5);
        q.exec();
      }
      q.exec(QStringLiteral("INSERT INTO SheetPeople SELECT * FROM People WHERE Id < %1").arg(kSheetRows));
      db.commit();
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_make"));
    return file;
  }();
  return path;
}

void Convert(benchmark::State& state, const QString& table, int rows, const QString& target,
             const QString& produced) {
  const QString source = Database();
  app::TTesselyn1& w = *app::Tesselyn1;
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(produced);
    state.ResumeTiming();
    w.CopyConvert().OpenFromFile(source);
    w.CopyConvert().Label14->setText(source);
    w.CopyConvert().CMBCOPYFRTBL->setCurrentIndex(w.CopyConvert().CMBCOPYFRTBL->findText(table));
    w.CopyConvert().CMBCOPYFRTBLChange();
    w.CopyConvert().ConvertTable(target, table);
    w.FRMCONVRT_FLG = false;
    if (w.CopyConvert().REC_COUNT != rows) state.SkipWithError("not every row was copied");
  }
  state.counters["rows/s"] = benchmark::Counter(
      static_cast<double>(rows) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = bench::PeakMegabytes();
}

void BM_SqliteToCds(benchmark::State& state) {
  const QString target = Folder().filePath(QStringLiteral("FileName.cds"));
  Convert(state, QStringLiteral("People"), kRows, target, Folder().filePath(QStringLiteral("People.cds")));
}
BENCHMARK(BM_SqliteToCds)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SqliteToXls(benchmark::State& state) {
  const QString target = Folder().filePath(QStringLiteral("big.xls"));
  Convert(state, QStringLiteral("SheetPeople"), kSheetRows, target, target);
}
BENCHMARK(BM_SqliteToXls)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qapp(argc, argv);
  ui::SetUi(std::make_unique<ui::ScriptedUiService>());
  app::CreateApplicationWindows({}, Folder().path());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  app::DestroyApplicationWindows();
  ui::SetUi(nullptr);
  return 0;
}
