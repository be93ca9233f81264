/*
 * Shows the user manual one topic at a time in a dialog. The whole manual sits in a hidden text
 * box, Memo2, and ShowHelpTopic copies one range of its lines into the visible Memo1, so Memo2
 * must be filled before a topic is shown. When the dialog appears, SelectHelpTopic picks the topic
 * from flags and the current tab of the main window; after that the topic list and the Previous
 * and Next buttons choose it. List rows count from 0 and topics from 1, and the handlers convert
 * between them.
 */
#include "app/help_win.h"

#include <QEvent>
#include <QFrame>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/centering_panel.h"
#include "app/help_text.h"
#include "app/tesselyn_m.h"
#include "platform/ui/exception_box.h"

namespace app {

namespace {
constexpr HelpTopicRange kTopics[kHelpTopicCount] = {
    {0, 16},    {17, 41},   {42, 64},   {65, 94},   {95, 114},  {116, 128},
    {129, 134}, {135, 152}, {153, 161}, {162, 165}, {166, 175},
};
}  // namespace

// A topic outside 1 to 11 gives the range 0 to -1, whose end lies before its start; ShowHelpTopic
// takes that as nothing to show.
HelpTopicRange HelpTopicLines(int topic) {
  if (topic < 1 || topic > kHelpTopicCount) return {0, -1};
  return kTopics[topic - 1];
}

THelpWin1::THelpWin1(TTesselyn1* main) : QDialog(nullptr), main_(main) {
  setWindowTitle(QStringLiteral("Tesselyn Help"));
  resize(446, 448);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  ToolBar1 = new QFrame(this);
  ToolBar1->setObjectName(QStringLiteral("Toolbar"));
  ToolBar1->setFixedHeight(40);
  PreviousBtn = new QPushButton(QStringLiteral("Previous"), ToolBar1);
  NextBtn = new QPushButton(QStringLiteral("Next"), ToolBar1);
  ContentBtn = new QPushButton(QStringLiteral("Contents"), ToolBar1);
  QFont f = ContentBtn->font();
  f.setPixelSize(13);
  ContentBtn->setFont(f);
  for (QPushButton* b : {PreviousBtn, NextBtn, ContentBtn}) {
    // In a QDialog push buttons are auto-default, so Enter would otherwise press one of them.
    b->setAutoDefault(false);
    b->resize(100, 28);
    // Only the height on the bar is set here; FormResize works out the horizontal place of Next
    // and Contents.
    b->move(b->x(), 6);
  }
  PreviousBtn->move(10, 6);
  v->addWidget(ToolBar1);

  Memo1 = new QTextEdit(this);
  Memo1->setReadOnly(true);
  v->addWidget(Memo1, 1);
  // As a child of Memo1 the list lies over the text and takes no room in the layout.
  ListBox1 = new QListWidget(Memo1);
  ListBox1->addItems(
      {QStringLiteral("View and Edit Database Files"), QStringLiteral("Create and Edit Database Files"),
       QStringLiteral("Copy and Convert Database Files"), QStringLiteral("Share Database Files"),
       QStringLiteral("Tesselyn Options"), QStringLiteral("About Tesselyn")});
  ListBox1->setGeometry(40, 20, 300, 140);
  ListBox1->hide();

  Memo2 = new QPlainTextEdit(this);
  Memo2->hide();
  QStringList manual;
  // Each entry must stay a single line, since the topic ranges count the lines of the joined text.
  for (const char* line : HelpManualLines()) manual << QString::fromUtf8(line);
  Memo2->setPlainText(manual.join(QLatin1Char('\n')));

  connect(ListBox1, &QListWidget::itemClicked, this, ui::Guard([this] { ListBox1ItemClick(); }));
  connect(NextBtn, &QPushButton::clicked, this, ui::Guard([this] { NextBtnClick(); }));
  connect(PreviousBtn, &QPushButton::clicked, this, ui::Guard([this] { PreviousBtnClick(); }));
  connect(ContentBtn, &QPushButton::clicked, this, ui::Guard([this] { ContentBtnClick(); }));
  // Mouse events reach the viewport of a text edit, not the edit itself, so the filter goes there.
  Memo1->viewport()->installEventFilter(this);
  FormCreate();
  FormResize();
}

void THelpWin1::FormCreate() {
  main_->HELPWIN_FLG = true;
  move(main_->pos());
  ListBox1->setCurrentRow(0);
}

void THelpWin1::FormShow() {
  SelectHelpTopic();
  // Switching to View/Edit and back runs the main window's tab bookkeeping for both tabs.
  const int tab = main_->TabControl1->currentIndex();
  main_->TabControl1->setCurrentIndex(0);
  main_->TabControl1->setCurrentIndex(tab);
}

void THelpWin1::SelectHelpTopic() {
  // If several flags are set the last test wins. The flags are cleared afterwards, so the next
  // request falls back to the tab.
  int topic = main_->TabControl1->currentIndex() + 1;  // View/Edit 1 ... Options 5
  if (main_->FRMHELPWIN_FLG) topic = 7;
  if (main_->FRMGSHEETS_FLG) topic = 8;
  if (main_->FRMFORMENT_FLG) topic = 9;
  if (main_->FRMPRINT_FLG) topic = 10;
  if (main_->FRMGRAPH_FLG) topic = 11;
  main_->FRMHELPWIN_FLG = main_->FRMGSHEETS_FLG = main_->FRMFORMENT_FLG = main_->FRMPRINT_FLG =
      main_->FRMGRAPH_FLG = false;
  ShowHelpTopic(topic);
}

void THelpWin1::ShowHelpTopic(int topic) {
  Memo1->clear();
  topic_ = 0;
  const HelpTopicRange r = HelpTopicLines(topic);
  if (r.last < r.first) return;
  const QStringList all = Memo2->toPlainText().split(QLatin1Char('\n'));
  QStringList lines;
  for (int i = r.first; i <= r.last && i < all.size(); ++i) lines << all.at(i);
  Memo1->setPlainText(lines.join(QLatin1Char('\n')));
  QTextCursor c(Memo1->document());
  c.select(QTextCursor::Document);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  c.mergeBlockFormat(centred);
  topic_ = topic;
}

QStringList THelpWin1::VisibleLines() const {
  const QString text = Memo1->toPlainText();
  // Splitting an empty text would give one empty line; with no topic shown the answer is no lines
  // at all.
  if (text.isEmpty() && topic_ == 0) return {};
  return text.split(QLatin1Char('\n'));
}

void THelpWin1::ListBox1ItemClick() {
  const int i = ListBox1->currentRow();
  if (i >= 0) ShowHelpTopic(i + 1);
}

void THelpWin1::NextBtnClick() {
  const int i = ListBox1->currentRow();
  if (i < ListBox1->count() - 1) {
    ListBox1->setCurrentRow(i + 1);
    // From row 2 this selects row 3 and shows topic 4. Selecting a row in code does not emit
    // itemClicked, so the topic is shown here.
    ShowHelpTopic(i + 2);
  }
}

void THelpWin1::PreviousBtnClick() {
  const int i = ListBox1->currentRow();
  if (i > 0) {
    ListBox1->setCurrentRow(i - 1);
    ShowHelpTopic(i);
  }
}

void THelpWin1::ContentBtnClick() {
  if (ListBox1->isVisible()) {
    ListBox1->hide();
    ContentBtn->setText(QStringLiteral("Contents"));
  } else {
    ListBox1->show();
    ListBox1->raise();
    ContentBtn->setText(QStringLiteral("Contents Off"));
  }
}

void THelpWin1::Memo1DblClick() {
  QFont f = Memo1->font();
  // Qt reports a pixel size of -1 for a font set in points, so the unit in use is the one
  // enlarged.
  if (f.pixelSize() > 0) {
    f.setPixelSize(f.pixelSize() + 1);
  } else {
    f.setPointSizeF(f.pointSizeF() + 1);
  }
  Memo1->setFont(f);
  resize(width() + 5, height());
}

void THelpWin1::FormResize() {
  ContentBtn->move(width() - ContentBtn->width() - 30, ContentBtn->y());
  // At a width of 446 with a button 100 wide: 207 - 48 puts Next at 159, and Contents goes to 316.
  NextBtn->move(RoundHalfEven(width() / 2.15) - RoundHalfEven(NextBtn->width() / 2.1), NextBtn->y());
}

void THelpWin1::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void THelpWin1::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FormResize();
}

bool THelpWin1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Memo1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    Memo1DblClick();
    // Swallowing the event keeps the text edit from selecting the word under the mouse.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace app
