// The graphs window: a line graph, a bar graph or a pie chart of two columns of the table open on
// View/Edit, drawn with Qt Charts.
#pragma once

#include <QColor>

#include "app/companion_window.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QTableWidget;
class QChart;
class QChartView;

namespace app {

class TGraphs1 : public TCompanionWindow {
 public:
  explicit TGraphs1(TTesselyn1* main);

  QComboBox *CMBXAXIS, *CMBYAXIS, *CMBGRPH;
  QPushButton *TGoBtn, *TClearBtn, *HelpBtn, *TCloseBtn;
  QLabel *Label1, *Label2, *Label3;
  QTableView *Grid1, *Grid2;
  QTableWidget* Grid3;
  QChartView* Chart1;

  void FormShow();
  void FillAxesFromTable();
  void FillAxesFromClientData();
  void FillAxesFromExcelGrid();
  void TGoBtnClick();
  void TClearBtnClick();
  void TCloseBtnClick();
  void HelpBtnClick();
  // The number of points (values, bars or slices) of the chart's first series; 0 when it has none.
  int PointCount() const;
  // The colour of the chart's first series' point i.
  QColor PointColor(int i) const;
  // The value drawn at the chart's first series' point i (a bar's height, a slice's share, a point's y).
  double PointValue(int i) const;

  static const unsigned kColors[21];
  // The outline of bars and slices.
  static QColor OutlineColor();

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace app
