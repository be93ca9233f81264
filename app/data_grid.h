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

// The text a grid shows in every binary-blob (picture) cell.
inline constexpr const char* kBlobCellText = "(blob)";
// A memo cell shows its text's first line, cut to this many characters.
inline constexpr int kMemoCellChars = 200;
// A memo longer than this, or of several lines, is edited in the memo window, not in its cell.
inline constexpr int kMemoInPlaceChars = 4000;

// Whether a data set takes no changes (tables of files this program only reads).
bool DataSetReadOnly(const cds::TDataSet* ds);

// Posts a pending edit before its data set closes; a record that cannot be posted is reported and
// dropped so the next file can open.
void PostPendingEdit(cds::TDataSet* ds);

// One row per visible record, one column per field. Rows are read when the grid first shows them, a
// block at a time, and kept until the data set's records change, so a large table opens and posts
// without reading every record; the record being edited is read live. Editing a cell puts its record
// into edit state; moving to another row posts it. A change of state or of records never resets the
// model (a reset would close the editor the user is typing in and move the current cell); only a
// data set opening, closing or changing its fields does.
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
  // Writes the text of a cell editor still open in the grid into the data set (set by the grid link).
  std::function<void()> CommitEditor;

  // Grid row of the current record (the new row while inserting); -1 when there is none.
  int CurrentRow() const;
  // Moves the data set to a grid row, posting a pending edit first.
  void MoveToRow(int row);
  // The same without committing the grid's open editor (used while that editor is being committed).
  void MoveWithoutEditor(int row);
  // Runs a navigation step: the open cell editor is committed, BeforeMove runs, the pending edit is
  // posted, then the step.
  void Navigate(const std::function<void(cds::TDataSet&)>& step);
  // Commits an open cell editor and runs BeforeMove (companion windows' pending edits).
  void FlushEdits();
  bool ReadOnly() const { return DataSetReadOnly(ds_); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  // Posts the record being edited (Enter in a cell editor).
  bool submit() override;

  // The text of a field's value in the current record as the grid shows it: binary blobs "(blob)",
  // memos their first line cut to kMemoCellChars characters ("…" marks a cut).
  static QString CellText(cds::TField& f);
  // The whole value as text, as an editor starts with it and as copies take it.
  static QString ValueText(cds::TField& f);
  // Whether a memo's text can be edited in its cell (one line, not too long).
  static bool MemoFitsCell(const QString& text);

 private:
  struct RowCache {
    QStringList texts;
    std::vector<bool> memoInPlace;  // per column: a memo that may be edited in its cell
  };
  void OnEvent(cds::TDataEvent e);
  // Tells the grid where the current record is, unless a navigation step is under way.
  void Follow();
  void Reload();
  // Brings the row count in line with the data set without a reset: rows are added or removed at the
  // end and every row is told to read again (recordsChanged) or just the current one.
  void Resync(bool recordsChanged);
  RowCache CurrentTexts() const;
  bool Editing() const;
  int ModelRows() const { return rowCount_ + (insertRow_ ? 1 : 0); }
  // The texts of a grid row, read with the block around it when not yet read (the data set does not
  // move, whatever its state); nullptr when there is no such record.
  const RowCache* RowTexts(int row) const;

  cds::TDataSet* ds_ = nullptr;
  int listener_ = 0;
  // Records the grid shows (without the row of a record being inserted).
  int rowCount_ = 0;
  // The grid shows a last row for the record being inserted.
  bool insertRow_ = false;
  mutable std::unordered_map<int, RowCache> rows_;
  QStringList headers_;
  std::vector<bool> blob_;  // binary blob columns
  std::vector<bool> memo_;  // memo columns
  bool navigating_ = false;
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
  // Writes the text of an open cell editor into its record and closes the editor.
  void CommitEditor();

 private:
  QTableView* grid_;
  TDataSetModel* model_;
  std::function<void(int, int)> select_;
  bool syncing_ = false;
  bool committing_ = false;
};

// The navigator: first, prior, next, last, insert, delete, edit, post, cancel and refresh on the data
// set of a model.
class TBindNavigator : public QWidget {
 public:
  TBindNavigator(const char* name, QWidget* parent = nullptr);
  void SetModel(TDataSetModel* model);
  TDataSetModel* Model() const { return model_; }
  // Enabled with a model; the buttons that change records only while its data set takes changes.
  void UpdateButtons();

  QPushButton *FirstBtn, *PriorBtn, *NextBtn, *LastBtn, *InsertBtn, *DeleteBtn, *EditBtn, *PostBtn,
      *CancelBtn, *RefreshBtn;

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
