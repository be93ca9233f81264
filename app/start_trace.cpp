#include "app/start_trace.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

namespace app {

namespace {

class TStartTrace final : public QObject {
 public:
  TStartTrace(QWidget* window, sheetgrid::TSheetGrid* grid, std::string file, bool windowOnly)
      : QObject(window), window_(window), grid_(grid), file_(std::move(file)), windowOnly_(windowOnly) {
    current_ = this;
  }
  ~TStartTrace() override {
    if (current_ == this) current_ = nullptr;
  }
  static TStartTrace* Current() { return current_; }

  // A workbook load started or ended. The end is written once the grid has next drawn the sheet, so
  // that it counts the cells read for the first screen.
  void Note(const char* what, bool end) {
    if (!end) {
      Write(what);
      return;
    }
    ending_ = what;
    if (!grid_) {
      Write(what);
      Quit();
    }
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    if (watched == window_ && !windowSeen_) {
      windowSeen_ = true;
      Write("window");
      if (windowOnly_) Quit();
    } else if (grid_ && watched == grid_->viewport() && !cellsSeen_ && ShowsCells()) {
      cellsSeen_ = true;
      Write("cells");
    }
    if (grid_ && watched == grid_->viewport() && !ending_.empty()) {
      // After the paint under way.
      QTimer::singleShot(0, this, [this, what = std::exchange(ending_, std::string())] {
        Write(what.c_str());
        Quit();
      });
    }
    return false;
  }

 private:
  // Any text in the top-left corner of the sheet.
  bool ShowsCells() const {
    const sheetgrid::TSheetGridData& d = grid_->GridData();
    for (int r = 0; r < std::min(d.RowCount(), 40); ++r) {
      for (int c = 0; c < std::min(d.TotalColCount(), 20); ++c) {
        if (!d.CellText(c, r).empty()) return true;
      }
    }
    return false;
  }
  void Write(const char* what) const {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    if (std::FILE* f = std::fopen(file_.c_str(), "a")) {
      timespec cpu{};
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
      std::fprintf(f, "%s %lld %lld\n", what,
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                   static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
      std::fclose(f);
    }
  }
  // Quits once the paint under way has ended.
  void Quit() { QTimer::singleShot(0, qApp, &QCoreApplication::quit); }

  QWidget* window_;
  sheetgrid::TSheetGrid* grid_;
  std::string file_;
  bool windowOnly_;
  bool windowSeen_ = false, cellsSeen_ = false;
  std::string ending_;  // the end of a load, written after the grid's next paint
  static inline TStartTrace* current_ = nullptr;
};

}  // namespace

void InstallStartTrace(QWidget* window, sheetgrid::TSheetGrid* grid) {
  const char* file = std::getenv("TESSELYN_START_TRACE");
  if (!file || !*file || !window) return;
  const char* windowOnly = std::getenv("TESSELYN_START_TRACE_WINDOW_ONLY");
  auto* trace = new TStartTrace(window, grid, file, windowOnly && *windowOnly == '1');
  window->installEventFilter(trace);
  if (grid) grid->viewport()->installEventFilter(trace);
}

void NoteStartTrace(const char* what, bool end) {
  if (TStartTrace* trace = TStartTrace::Current()) trace->Note(what, end);
}

}  // namespace app
