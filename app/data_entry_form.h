// The data-entry form of the Create/Edit tab: one caption and one control per field of the design,
// filled from the current record of the tab's client data set or table, with buttons to add, edit,
// save, delete and move between records. The controls are generated from the structure grid and
// rebuilt when the record changes.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QScrollBar;

namespace cds {
class TDataSet;
}

namespace app {

class TTesselyn1;

class TTblEntrFrm1 : public QWidget {
 public:
  explicit TTblEntrFrm1(TTesselyn1* main);
  ~TTblEntrFrm1() override;

  QFrame* ToolBar1;
  QPushButton *TNewBtn, *TEditBtn, *TSaveBtn, *TDelBtn, *TPrevBtn, *TNxtBtn, *THelpBtn;
  QFrame* StatusBar1;
  QLabel* Label1;
  QScrollArea* ScrollBox1;
  QWidget* Panel1;
  QScrollBar* ScrollBar1;
  // The form works on the tab's client data set (else on its table).
  bool FILEFLAG_FLG = false;

  void FormCreate();
  void FormShow();
  void TNewBtnClick();
  void TEditBtnClick();
  void TSaveBtnClick();
  void TDelBtnClick();
  void TPrevBtnClick();
  void TNxtBtnClick();
  void THelpBtnClick();
  void BuildEntryControls();
  void RebuildEntryControls();
  void StoreEntryControls();
  // The data set the form works on.
  cds::TDataSet* DataSet() const;
  // The controls the builder made, in the order it made them.
  const QList<QWidget*>& EntryControls() const { return controls_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  TTesselyn1* main_;
  QList<QWidget*> controls_;
};

// The open form (null when none is open).
extern TTblEntrFrm1* TblEntrFrm1;

}  // namespace app
