// The data-entry form of the Create/Edit tab: one caption and one control per field of the design,
// filled from the current record of the tab's client data set or table, with buttons to add, edit,
// save, delete and move between records. The controls are generated from the structure grid and
// rebuilt when the record changes.
#pragma once

#include <QWidget>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QScrollBar;

namespace cds {
class TDataSet;
}

namespace app {

class TDataSetModel;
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
  // Before the record is left (Prior, Next, New): typed values are stored and posted; a new record
  // nothing was typed into is cancelled (true then).
  bool LeaveRecord();
  // A step of the data set, taken through the tab's grid when it shows the data set.
  void Step(const std::function<void(cds::TDataSet&)>& step);
  // Leaves the record, takes the step and rebuilds the controls.
  void MoveRecord(const std::function<void(cds::TDataSet&)>& step);
  // The model of the tab's grid over the form's data set; null when the grid shows another.
  TDataSetModel* GridModel() const;

  TTesselyn1* main_;
  QList<QWidget*> controls_;
  // A control's value was changed by the user since the controls were filled.
  bool typed_ = false;
  // The controls are being filled (their change signals are not the user's).
  bool filling_ = false;
  // The record being inserted was appended by New.
  bool newRecord_ = false;
};

// The open form (null when none is open).
extern TTblEntrFrm1* TblEntrFrm1;

}  // namespace app
