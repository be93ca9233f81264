// The query window: builds a filter and a sort order for a table, condition by condition, without the
// user typing them. The filter is evaluated by the data sets' own filter evaluator, never as SQL.
#pragma once

#include "app/companion_window.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QLabel;

namespace app {

class TInqry1 : public TCompanionWindow {
 public:
  explicit TInqry1(TTesselyn1* main);

  QString INQFILSTRG;  // filter text left on OK
  QString INQORDSTRG;  // sort fields left on OK, separated by ";"

  QComboBox *CMBFIELDFLT, *CMBOPR, *CMBLGOP;
  QLineEdit* Edit1;
  QPlainTextEdit* Memo1;
  QListWidget *ListBox1, *ListBox2;
  QPushButton *FltAddBtn, *FLtClrBtn, *SrtAddBtn, *SrtDelBtn, *SrtClrBtn, *OKBtn, *CancelBtn, *HelpBtn;
  QLabel *LabelField, *LabelOperator, *LabelValue, *LabelLogical;

  void FormShow();
  void FltAddBtnClick();
  void FLtClrBtnClick();
  void SrtAddBtnClick();
  void SrtDelBtnClick();
  void SrtClrBtnClick();
  void Edit1Exit();
  void OKBtnClick();
  void CancelBtnClick();
  void HelpBtnClick();
  bool SortFieldListed(const QString& name) const;
  // The condition line for a field, operator and typed value (without the logical operator).
  static QString ConditionLine(const QString& field, const QString& op, const QString& value);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace app
