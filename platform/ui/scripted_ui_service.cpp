/*
 * Answers dialogs from first-in, first-out queues without showing anything. Messages, file
 * requests and shell calls are recorded before an answer is looked up, so they can be inspected
 * even after an empty queue has raised EUnscriptedDialog. Folder dialogs use their own queue and
 * leave no record.
 */
#include "platform/ui/scripted_ui_service.h"

namespace ui {

MsgButton ScriptedUiService::MessageBox(QWidget*, MsgKind kind, const QString& title, const QString& text,
                                        MsgButtons buttons) {
  messages_.push_back({kind, title, text, buttons});
  // A mask of 0 counts as Ok alone, matching the Qt service, and takes nothing from the queue.
  const bool onlyOk = buttons == 0 || buttons == static_cast<int>(MsgButton::Ok);
  if (onlyOk) return MsgButton::Ok;
  if (answers_.empty()) {
    throw EUnscriptedDialog("no scripted answer for the question: " + text.toStdString());
  }
  const MsgButton answer = answers_.front();
  answers_.pop_front();
  return answer;
}

FileDialogResult ScriptedUiService::NextFile(const FileDialogRequest& request) {
  fileRequests_.push_back(request);
  if (files_.empty())
    throw EUnscriptedDialog("no scripted answer for the file dialog: " + request.title.toStdString());
  FileDialogResult r = files_.front();
  files_.pop_front();
  return r;
}

FileDialogResult ScriptedUiService::OpenFile(QWidget*, const FileDialogRequest& request) {
  // Pushed alongside the request that NextFile records, even when it throws, so both lists keep
  // the same length and order.
  saveDialogs_.push_back(false);
  return NextFile(request);
}

FileDialogResult ScriptedUiService::SaveFile(QWidget*, const FileDialogRequest& request) {
  saveDialogs_.push_back(true);
  return NextFile(request);
}

QString ScriptedUiService::SelectFolder(QWidget*, const QString& title, const QString&) {
  if (folders_.empty())
    throw EUnscriptedDialog("no scripted answer for the folder dialog: " + title.toStdString());
  QString f = folders_.front();
  folders_.pop_front();
  return f;
}

bool ScriptedUiService::ShellOpen(const QString& path, const QStringList& args, const QString& workDir) {
  shellCalls_.push_back({path, args, workDir});
  return shellResult_;
}

}  // namespace ui
