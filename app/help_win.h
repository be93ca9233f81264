// The help window: the user manual, one topic at a time, chosen by the window that asked for help.
#pragma once

#include <QDialog>
#include <QStringList>

class QFrame;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

namespace app {

class TTesselyn1;

inline constexpr int kHelpTopicCount = 11;

struct HelpTopicRange {
  int first;
  int last;  // both included
};
// The manual lines of topic n (1 to 11).
HelpTopicRange HelpTopicLines(int topic);

class THelpWin1 : public QDialog {
  Q_OBJECT

 public:
  explicit THelpWin1(TTesselyn1* main);

  QTextEdit* Memo1 = nullptr;
  QListWidget* ListBox1 = nullptr;
  QFrame* ToolBar1 = nullptr;
  QPushButton *PreviousBtn = nullptr, *NextBtn = nullptr, *ContentBtn = nullptr;
  QPlainTextEdit* Memo2 = nullptr;

  void FormCreate();
  void FormShow();
  void FormResize();
  void SelectHelpTopic();
  void ShowHelpTopic(int topic);
  void ListBox1ItemClick();
  void NextBtnClick();
  void PreviousBtnClick();
  void ContentBtnClick();
  void Memo1DblClick();

  // The lines on display.
  QStringList VisibleLines() const;
  // The topic last shown (0 when the text is empty).
  int CurrentTopic() const { return topic_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TTesselyn1* main_;
  int topic_ = 0;
};

}  // namespace app
