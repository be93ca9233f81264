// The question for the password of an encrypted workbook, asked by every road that opens a
// workbook in the windows (View/Edit, Create/Edit, Copy / Convert) through the grid bridges'
// password request.
#pragma once

#include <QDialog>
#include <QString>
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

}  // namespace app
