// The print window: prints the table or client data set open on View/Edit as a list (page header with
// date, time, page number and title, a line of field names, a line per record with a rule under it)
// through Qt Print Support; with neither open, the sheet View/Edit shows (its column headings, a line
// per row). Without a printer the list goes to a PDF file.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QPainter;
class QPrinter;
class QPushButton;
class QSpinBox;

namespace cds {
class TDataSet;
}

namespace app {

class TTesselyn1;

class TPrntTabl1 : public QDialog {
 public:
  explicit TPrntTabl1(TTesselyn1* main);

  QLabel *Label7, *Label9;
  QPushButton *OKBtn, *CancelBtn, *HelpBtn;
  QSpinBox* SpinBox1;

  int MULTPLYFONT = 3;
  double PageX = 8.3, PageY = 10.8;
  double WkXRes = 0, WkYRes = 0;
  double PRINT_Y = 0.70;
  int PAGENO = 1;
  double WkTxtWidth = 0, WkTxtHeight = 0;
  // A PDF file to print into instead of the default printer (also asked for when there is no printer).
  QString OutputFileName;

  void FormShow();
  void OKBtnClick();
  void CancelBtnClick();
  void HelpBtnClick();
  void PrintClientDataSet();
  void PrintTable();
  // The sheet shown in View/Edit's sheet grid.
  void PrintSheet();
  void PrintPageHeader();
  void PrintTextAt(int x, int y, const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void PrintDataSet(cds::TDataSet& ds);
  // The list: the names as its heading, then rows(line) calls line once per row with the row's texts.
  void PrintList(const QStringList& names,
                 const std::function<void(const std::function<void(const QStringList&)>&)>& rows);
  void SetFontSize(int size);
  int Px(double inchX) const;
  int Py(double inchY) const;

  TTesselyn1* main_;
  QPrinter* printer_ = nullptr;
  QPainter* painter_ = nullptr;
};

// The global reference to the last print window created.
extern TPrntTabl1* PrntTabl1;

}  // namespace app
