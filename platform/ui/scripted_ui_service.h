// A dialog service for tests: every question is answered from a queue filled beforehand, and every
// message and dialog is recorded so a test can check what the user would have seen.
#pragma once

#include <deque>
#include <stdexcept>
#include <vector>

#include "platform/ui/ui_service.h"

namespace ui {

// Raised when a dialog appears that the script has no answer for.
class EUnscriptedDialog : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class ScriptedUiService : public UiService {
 public:
  struct Message {
    MsgKind kind;
    QString title;
    QString text;
    MsgButtons buttons;
  };
  struct ShellCall {
    QString path;
    QStringList args;
    QString workDir;
  };

  // Answers for message boxes that offer more than OK. A box with only OK needs no answer.
  void QueueAnswer(MsgButton answer) { answers_.push_back(answer); }
  // Answers for the file dialogs (open and save share one queue) and for the folder dialog.
  void QueueFile(FileDialogResult result) { files_.push_back(std::move(result)); }
  void QueueFileCancel() { files_.push_back(FileDialogResult{}); }
  void QueueFolder(const QString& folder) { folders_.push_back(folder); }
  void SetShellResult(bool ok) { shellResult_ = ok; }

  const std::vector<Message>& Messages() const { return messages_; }
  const std::vector<FileDialogRequest>& FileRequests() const { return fileRequests_; }
  // Per file request, in the same order: true when it was a save dialog, false for an open dialog.
  const std::vector<bool>& SaveDialogs() const { return saveDialogs_; }
  const std::vector<ShellCall>& ShellCalls() const { return shellCalls_; }
  size_t PendingAnswers() const { return answers_.size() + files_.size() + folders_.size(); }

  MsgButton MessageBox(QWidget* parent, MsgKind kind, const QString& title, const QString& text,
                       MsgButtons buttons) override;
  FileDialogResult OpenFile(QWidget* parent, const FileDialogRequest& request) override;
  FileDialogResult SaveFile(QWidget* parent, const FileDialogRequest& request) override;
  QString SelectFolder(QWidget* parent, const QString& title, const QString& initialDir) override;
  bool ShellOpen(const QString& path, const QStringList& args, const QString& workDir) override;

 private:
  FileDialogResult NextFile(const FileDialogRequest& request);

  std::deque<MsgButton> answers_;
  std::deque<FileDialogResult> files_;
  std::deque<QString> folders_;
  std::vector<Message> messages_;
  std::vector<FileDialogRequest> fileRequests_;
  std::vector<bool> saveDialogs_;
  std::vector<ShellCall> shellCalls_;
  bool shellResult_ = true;
};

}  // namespace ui
