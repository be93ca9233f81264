// View/Edit's Create Excel of a 65,536 x 16 grid through the main window, as the user presses the button:
// a workbook's sheet opened on View/Edit and written back, and a SQLite table shown on View/Edit, copied
// into the sheet grid and written. Beside them the compact engine alone writing as many cells. Reports
// cells per second, the peak memory and the time against the goal of 2 s per export.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/app_windows.h"
#include "app/tesselyn_m.h"
#include "bench/common/bench_common.h"
#include "platform/rtl/variant.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "platform/ui/scripted_ui_service.h"
#include "xls_compact/xls_file.h"
#include "xls_compact/xls_stream.h"

namespace {

constexpr int kRows = 65536;
constexpr int kCols = 16;
constexpr double kGoalSeconds = 2.0;

QTemporaryDir& Folder() {
  static QTemporaryDir dir;
  return dir;
}

ui::ScriptedUiService* gScript = nullptr;

// A table of 65,535 records (with its header row, a full sheet) of 16 fields: integers, reals and texts.
const QString& Database() {
  static const QString path = [] {
    const QString file = Folder().filePath(QStringLiteral("big16.sdb"));
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_make"));
      db.setDatabaseName(file);
      db.open();
      QSqlQuery q(db);
      QString create = QStringLiteral("CREATE TABLE Big (");
      QString insert = QStringLiteral("INSERT INTO Big VALUES (");
      for (int c = 0; c < kCols; ++c) {
        const char* type = c % 3 == 0 ? "int" : c % 3 == 1 ? "real" : "varchar(20)";
        create += QStringLiteral("F%1 %2%3").arg(c).arg(QLatin1String(type)).arg(c + 1 < kCols ? "," : ")");
        insert += c + 1 < kCols ? QStringLiteral("?,") : QStringLiteral("?)");
      }
      q.exec(create);
      db.transaction();
      q.prepare(insert);
      for (int r = 0; r < kRows - 1; ++r) {
        for (int c = 0; c < kCols; ++c) {
          if (c % 3 == 0)
            q.addBindValue(r * kCols + c);
          else if (c % 3 == 1)
            q.addBindValue(r * 0.25 + c);
          else
            q.addBindValue(QStringLiteral("text %1").arg((r + c) % 5000));
        }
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

void Report(benchmark::State& state, double seconds) {
  const double iterations = static_cast<double>(state.iterations());
  state.counters["cells/s"] =
      benchmark::Counter(double(kRows) * kCols * iterations, benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = bench::PeakMegabytes();
  state.counters["s_per_export"] = seconds / iterations;
  state.counters["of_goal"] = seconds / iterations / kGoalSeconds;
}

// Presses Create Excel with the target answered for the save dialog; the seconds it took.
double PressCreateExcel(app::TTesselyn1& w, const QString& target) {
  QFile::remove(target);
  gScript->QueueFile({true, target, 1});
  const auto start = std::chrono::steady_clock::now();
  w.TCrtExlBtnClick();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CreateExcelOfOpenedSheet(benchmark::State& state) {
  const std::string source = bench::InputFile("BENCH_XLS_FILE", BENCH_XLS_DATA, BENCH_XLS_SCRIPT, "65536 16");
  if (source.empty()) {
    state.SkipWithError("the workbook could not be made");
    return;
  }
  app::TTesselyn1& w = *app::Tesselyn1;
  const QString target = Folder().filePath(QStringLiteral("sheet.xls"));
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Opened afresh each time: the grid owes the rows it has not shown yet, as it does for the user.
    w.OpenViewFile(QString::fromStdString(source));
    state.ResumeTiming();
    seconds += PressCreateExcel(w, target);
    if (!QFile::exists(target)) state.SkipWithError("nothing was written");
  }
  Report(state, seconds);
}
BENCHMARK(BM_CreateExcelOfOpenedSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CreateExcelOfTable(benchmark::State& state) {
  app::TTesselyn1& w = *app::Tesselyn1;
  const QString target = Folder().filePath(QStringLiteral("table.xls"));
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.OpenViewFile(Database());
    w.TCrtExlBtnClick();  // the table into the sheet grid
    state.ResumeTiming();
    seconds += PressCreateExcel(w, target);
    if (!QFile::exists(target)) state.SkipWithError("nothing was written");
  }
  Report(state, seconds);
}
BENCHMARK(BM_CreateExcelOfTable)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CompactEngineAlone(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    xls_compact::TXLSFile xls(nullptr, false);
    xls.Connect();
    xls.NewFile(1);
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kCols; ++c) {
        if (c % 3 == 0)
          xls.SetCellValue(r, c, rtl::Variant::FromString(u"text " + std::u16string(1, char16_t(u'a' + c))));
        else
          xls.SetCellValue(r, c, rtl::Variant::FromDouble(r * 0.25 + c));
      }
    }
    xls_compact::TMemoryStream bytes;
    xls.Save(true, u"", nullptr, nullptr, &bytes);
    benchmark::DoNotOptimize(bytes.Bytes().data());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  Report(state, seconds);
}
BENCHMARK(BM_CompactEngineAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qapp(argc, argv);
  auto script = std::make_unique<ui::ScriptedUiService>();
  gScript = script.get();
  ui::SetUi(std::move(script));
  app::CreateApplicationWindows({}, Folder().path());
  // Shown, as for the user: a table on View/Edit is in sight, so the first Create Excel copies it into the
  // sheet grid.
  app::Tesselyn1->show();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  app::DestroyApplicationWindows();
  ui::SetUi(nullptr);
  return 0;
}
