// Grids bound to data sets: a table model over the data-set interface, the link that keeps a grid's
// current cell and its data set's current record together, and the record navigator.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/cds/dataset.h"

class QPushButton;
class QTableView;

namespace app {

// The text a grid shows in every memo and binary-blob cell.
inline constexpr const char* kBlobCellText = "(blob)";

// One row per visible record, one column per field. Rows are read when the grid first shows them, a
// block at a time, and kept until the data set's records change, so a large table opens and posts
// without reading every record; the record being edited is read live. Editing a cell puts its record
// into edit state; moving to another row posts it.
class TDataSetModel : public QAbstractTableModel {
 public:
  explicit TDataSetModel(QObject* parent = nullptr);
  ~TDataSetModel() override;

  void SetDataSet(cds::TDataSet* ds);
  cds::TDataSet* DataSet() const { return ds_; }
  // Runs before the model moves its data set to another record (pending edits of companion windows).
  std::function<void()> BeforeMove;
  // Told when the data set's current record moved by other means (navigator, code).
  std::function<void()> OnScroll;

  // Grid row of the current record (the new row while inserting); -1 when there is none.
  int CurrentRow() const;
  // Moves the data set to a grid row, posting a pending edit first.
  void MoveToRow(int row);
  // Runs a navigation step: BeforeMove, then the pending edit is posted, then the step.
  void Navigate(const std::function<void(cds::TDataSet&)>& step);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // The text of a field's value in the current record as the grid shows it.
  static QString CellText(cds::TField& f);

 private:
  void OnEvent(cds::TDataEvent e);
  void Reload();
  QStringList CurrentTexts() const;
  bool Editing() const;
  // The texts of a grid row, read with the block around it when not yet read; nullptr when the row
  // cannot be read now (the data set is editing another record).
  const QStringList* RowTexts(int row) const;

  cds::TDataSet* ds_ = nullptr;
  int listener_ = 0;
  // Rows of the data set when it was last read in browse state.
  int rowCount_ = 0;
  mutable std::unordered_map<int, QStringList> rows_;
  QStringList headers_;
  std::vector<bool> blob_;
  mutable bool reloading_ = false;
};

// Keeps a grid and its model together: a cell chosen in the grid calls the select-cell handler
// (column, row) and the data set follows the row; a record reached by other means becomes the grid's
// current row.
class TGridLink : public QObject {
 public:
  TGridLink(QTableView* grid, TDataSetModel* model, std::function<void(int col, int row)> selectCell);
  QTableView* Grid() const { return grid_; }
  TDataSetModel* Model() const { return model_; }
  // Makes the data set's current record the grid's current row.
  void FollowDataSet();

 private:
  QTableView* grid_;
  TDataSetModel* model_;
  std::function<void(int, int)> select_;
  bool syncing_ = false;
};

// The navigator: first, prior, next, last, insert, delete, edit, post, cancel and refresh on the data
// set of a model.
class TBindNavigator : public QWidget {
 public:
  TBindNavigator(const char* name, QWidget* parent = nullptr);
  void SetModel(TDataSetModel* model) { model_ = model; UpdateButtons(); }
  TDataSetModel* Model() const { return model_; }
  void UpdateButtons();

  QPushButton *FirstBtn, *PriorBtn, *NextBtn, *LastBtn, *InsertBtn, *DeleteBtn, *EditBtn, *PostBtn, *CancelBtn,
      *RefreshBtn;

  void First();
  void Prior();
  void Next();
  void Last();
  void InsertRecord();
  void DeleteRecord();
  void EditRecord();
  void PostRecord();
  void CancelRecord();
  void Refresh();

 private:
  TDataSetModel* model_ = nullptr;
};

}  // namespace app
