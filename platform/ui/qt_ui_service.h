// The Qt implementation of the dialog service: real message boxes, file dialogs and the desktop's
// "open" action.
#pragma once

#include "platform/ui/ui_service.h"

namespace ui {

class QtUiService : public UiService {
 public:
  MsgButton MessageBox(QWidget* parent, MsgKind kind, const QString& title, const QString& text,
                       MsgButtons buttons) override;
  FileDialogResult OpenFile(QWidget* parent, const FileDialogRequest& request) override;
  FileDialogResult SaveFile(QWidget* parent, const FileDialogRequest& request) override;
  QString SelectFolder(QWidget* parent, const QString& title, const QString& initialDir) override;
  bool ShellOpen(const QString& path, const QStringList& args, const QString& workDir) override;
};

}  // namespace ui
