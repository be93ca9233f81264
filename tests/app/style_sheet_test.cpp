// Every window style keeps list text readable and scroll-bar handles long enough to grab: each of the
// style sheets is applied offscreen and the drop-down list of a combo box, the help window's kind of
// contents list and a long scroll bar are drawn and measured. Radio buttons show their indicator and
// the file dialogs' tool buttons their icons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QListView>
#include <QListWidget>
#include <QMap>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>

#include "app/style_list.h"
#include "tests/app/text_contrast.h"

namespace {

using apptest::TextContrast;

// Each item of a list view, drawn: the contrast of its text.
std::vector<double> ItemContrasts(QAbstractItemView* view) {
  view->resize(260, 120);
  return apptest::ShownContrasts(view);
}

class ScrollBar : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;
  QRect Handle() {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
  }
};

class StyleSheets : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { qApp->setStyleSheet(QString()); }
};

TEST_P(StyleSheets, ListTextIsReadableAndScrollHandlesCanBeGrabbed) {
  const QString name = app::StyleFileNames().at(GetParam());
  QFile file(QStringLiteral(TESS_SOURCE_DIR "/Styles/") + name);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  qApp->setStyleSheet(QString::fromUtf8(file.readAll()));

  // The table list's drop-down.
  QComboBox combo;
  combo.addItems({QStringLiteral("Sales WWW"), QStringLiteral("Costs MMM"), QStringLiteral("Notes HHH")});
  combo.setCurrentIndex(1);
  combo.ensurePolished();
  combo.view()->ensurePolished();
  for (double c : ItemContrasts(combo.view()))
    EXPECT_GE(c, 3.0) << "drop-down list of " << name.toStdString();

  // A contents list over a text area, as the help window has it.
  QTextEdit area;
  auto* list = new QListWidget(&area);
  list->addItems({QStringLiteral("View and Edit Database Files"), QStringLiteral("Share Database Files")});
  list->ensurePolished();
  for (double c : ItemContrasts(list)) EXPECT_GE(c, 3.0) << "contents list of " << name.toStdString();

  // The scroll bar of a 200,000-row table.
  for (const Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
    ScrollBar bar(o);
    bar.setRange(0, 200000);
    bar.setPageStep(20);
    bar.resize(o == Qt::Vertical ? QSize(16, 500) : QSize(500, 16));
    bar.ensurePolished();
    const QRect handle = bar.Handle();
    EXPECT_GE(o == Qt::Vertical ? handle.height() : handle.width(), 30) << name.toStdString();
  }
}

// A radio button draws its indicator, checked or not: an unchecked one must not vanish into the panel.
TEST_P(StyleSheets, RadioButtonsShowTheirIndicator) {
  const QString name = app::StyleFileNames().at(GetParam());
  QFile file(QStringLiteral(TESS_SOURCE_DIR "/Styles/") + name);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
  QWidget panel;
  panel.setObjectName(QStringLiteral("TesselynWindow"));
  auto* layout = new QVBoxLayout(&panel);
  auto* on = new QRadioButton(QStringLiteral("All"));
  auto* off = new QRadioButton(QStringLiteral("Column"));
  layout->addWidget(on);
  layout->addWidget(off);
  on->setChecked(true);
  panel.resize(200, 80);
  panel.ensurePolished();
  panel.show();
  const QImage image = panel.grab().toImage();
  auto indicator = [&](QRadioButton* b) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    QRect r = b->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, b);
    r.translate(b->pos());
    return r.intersected(image.rect());
  };
  const QRect offRect = indicator(off), onRect = indicator(on);
  ASSERT_FALSE(offRect.isEmpty());
  EXPECT_GE(TextContrast(image, offRect), 1.8) << "unchecked radio button of " << name.toStdString();
  // The checked one looks different from the unchecked one.
  bool differs = false;
  for (int y = 0; y < std::min(offRect.height(), onRect.height()) && !differs; ++y)
    for (int x = 0; x < std::min(offRect.width(), onRect.width()) && !differs; ++x)
      differs = image.pixel(offRect.left() + x, offRect.top() + y) !=
                image.pixel(onRect.left() + x, onRect.top() + y);
  EXPECT_TRUE(differs) << name.toStdString();
}

// The open and save dialogs' small tool buttons (back, up, new folder, list and detail view) show their
// icons: each button drawn with its icon differs from the same button drawn without one.
TEST_P(StyleSheets, FileDialogToolButtonsShowTheirIcons) {
  const QString name = app::StyleFileNames().at(GetParam());
  QFile file(QStringLiteral(TESS_SOURCE_DIR "/Styles/") + name);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
  QFileDialog dialog(nullptr, QStringLiteral("Open"), QStringLiteral(TESS_SOURCE_DIR));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.show();
  QApplication::processEvents();
  const QList<QToolButton*> buttons = dialog.findChildren<QToolButton*>();
  ASSERT_FALSE(buttons.isEmpty());
  for (QToolButton* b : buttons) {
    if (!b->isVisible() || b->icon().isNull()) continue;
    const QImage with = b->grab().toImage();
    const QIcon icon = b->icon();
    b->setIcon(QIcon());
    const QImage without = b->grab().toImage();
    b->setIcon(icon);
    EXPECT_NE(with, without) << b->objectName().toStdString() << " of " << name.toStdString();
  }
}

// The text of the items in sight of a view, their icons left out: the contrast of each.
std::vector<double> NameContrasts(QAbstractItemView* view, const QModelIndex& parent) {
  const QImage image = view->viewport()->grab().toImage();
  const int icon = view->iconSize().width() > 0 ? view->iconSize().width() : 16;
  std::vector<double> out;
  for (int row = 0; row < view->model()->rowCount(parent); ++row) {
    const QRect r = view->visualRect(view->model()->index(row, 0, parent))
                        .adjusted(icon + 8, 0, 0, 0)
                        .intersected(view->viewport()->rect());
    if (r.width() > 8) out.push_back(TextContrast(image, r));
  }
  return out;
}

// The open and save dialogs' file list and side bar show their names readably.
TEST_P(StyleSheets, FileDialogListsAreReadable) {
  const QString name = app::StyleFileNames().at(GetParam());
  QFile file(QStringLiteral(TESS_SOURCE_DIR "/Styles/") + name);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
  QFileDialog dialog(nullptr, QStringLiteral("Open"),
                     QStringLiteral(TESS_SOURCE_DIR "/tests/fixtures/grid_excel"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.resize(700, 450);
  dialog.show();
  auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
  ASSERT_NE(files, nullptr);
  ASSERT_NE(sidebar, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return files->model()->rowCount(files->rootIndex()) >= 3; }, 5000));
  QApplication::processEvents();
  const std::vector<double> names = NameContrasts(files, files->rootIndex());
  EXPECT_GE(names.size(), 3u);
  for (double c : names) EXPECT_GE(c, 3.0) << "file list of " << name.toStdString();
  for (double c : NameContrasts(sidebar, QModelIndex()))
    EXPECT_GE(c, 3.0) << "side bar of " << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryStyle, StyleSheets, ::testing::Range(0, app::kStyleCount));

}  // namespace
