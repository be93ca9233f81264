// The question for the password of an encrypted workbook, asked by every road that opens a
// workbook in the windows (View/Edit, Create/Edit, Copy / Convert) through the grid bridges'
// password request.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <atomic>
#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

class TWorkbookPassword1 : public QDialog {
  Q_OBJECT

 public:
  // FileName names the workbook; Message, when not empty, is the engine's answer to the last password
  // tried and is shown above the edit.
  TWorkbookPassword1(QWidget* parent, const QString& fileName, const QString& message);
  ~TWorkbookPassword1() override;

  QLabel *Label1, *Label2, *MessageLabel;
  QLineEdit* Password;
  QPushButton *OKBtn, *CancelBtn;

  // Shows the dialog modally. True on OK, with the typed password moved into password; the edit is
  // emptied either way.
  bool Execute(std::u16string& password);

 private:
  void ClearPassword();
};

// Asks for the password of fileName with the dialog above (the grid bridges' password request).
bool AskWorkbookPassword(QWidget* parent, const std::u16string& fileName, const std::u16string& message,
                         std::u16string& password);

// While the key of a password is derived (the grid bridges' key progress), a window saying that the
// password is being checked, with a Cancel button, once the derivation has taken ShowAfterMs. Report may
// be called on any thread; the window lives on the parent's thread, and a derivation on another thread
// shows it through that thread's events.
class TPasswordCheck1 : public QObject {
  Q_OBJECT

 public:
  explicit TPasswordCheck1(QWidget* parent);
  ~TPasswordCheck1() override;

  int ShowAfterMs = 400;

  // One report of the derivation: false once the user has pressed Cancel.
  bool Report(const std::u16string& fileName, int64_t done, int64_t total);
  // The window (nullptr until first shown).
  QProgressDialog* Dialog() const { return dialog_; }

 private:
  void Show(const QString& fileName, int percent);
  void Hide();

  QWidget* parent_;
  QPointer<QProgressDialog> dialog_;
  std::atomic<bool> cancel_{false};
  std::atomic<int64_t> startedMs_{0};
};

}  // namespace app
