/*
 * Carries data-set records into table grids and grid choices back to the data sets. Data-set
 * events reach the model's OnEvent, which corrects the row count, drops or renews cached row texts
 * and asks the link to follow the current record. A cell chosen in the grid goes the other way,
 * through the link to MoveToRow and Navigate, the path the navigator's first, prior, next, last
 * and insert buttons also take. Navigate keeps one order: open editor, BeforeMove, post, step. The
 * flags navigating_, syncing_ and committing_ stop one direction from setting off the other.
 */
#include "app/data_grid.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <cmath>

#include "app/qt_text.h"
#include "platform/data/table.h"
#include "platform/rtl/convert.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"

namespace app {

// ---- TDataSetModel ----

void PostPendingEdit(cds::TDataSet* ds) {
  // Only the edit and insert states hold something to post; null or a data set in another state is
  // left alone.
  if (!ds || (ds->State() != cds::dsEdit && ds->State() != cds::dsInsert)) return;
  try {
    ds->Post();
  } catch (...) {
    // The record's changes are dropped before the message shows, and the post's exception goes no
    // further, so the caller can carry on.
    ds->Cancel();
    ui::ShowException(std::current_exception());
  }
}

// A null pointer, another kind of data set or a table without a connection counts as writable: the
// cast gives null for the first two.
bool DataSetReadOnly(const cds::TDataSet* ds) {
  const auto* table = dynamic_cast<const data::TTable*>(ds);
  return table && table->Connection() && table->Connection()->ReadOnly();
}

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

TDataSetModel::~TDataSetModel() {
  // The listener captures this model, so it must not outlive it. The data set has to exist still;
  // if it is to be destroyed earlier, SetDataSet(nullptr) must come first.
  if (ds_) ds_->RemoveListener(listener_);
}

void TDataSetModel::SetDataSet(cds::TDataSet* ds) {
  // Passing the same data set again does not reset the model; Refresh passes null in between to
  // get a reset.
  if (ds == ds_) return;
  if (ds_) ds_->RemoveListener(listener_);
  ds_ = ds;
  listener_ = ds_ ? ds_->AddListener([this](cds::TDataEvent e) { OnEvent(e); }) : 0;
  Reload();
}

QString TDataSetModel::ValueText(cds::TField& f) {
  // A binary value shows that it is there; an empty (NULL) one shows nothing.
  if (cds::IsBinaryBlobKind(f.DataType())) return f.IsNull() ? QString() : QLatin1String(kBlobCellText);
  return Q(f.AsString());
}

QString TDataSetModel::CellText(cds::TField& f) {
  if (cds::IsBinaryBlobKind(f.DataType())) return f.IsNull() ? QString() : QLatin1String(kBlobCellText);
  if ((f.DataType() == cds::ftDateTime || f.DataType() == cds::ftTimeStamp) && !f.IsNull()) {
    // A date-time at midnight is a date: it shows without a time of day.
    const double v = f.AsDateTime();
    // The whole part counts days and the fraction is the time: 45000.0 shows as a date alone,
    // 45000.5 falls through to the full text.
    if (v == std::floor(v)) return Q(rtl::DateToStr(v));
  }
  if (!cds::IsTextBlobKind(f.DataType())) return Q(f.AsString());
  const std::u16string text = f.AsString();
  // Either line-break character ends the first line. "ab\r\ncd" gives end 2 and shows "ab…"; a
  // single line of 250 characters shows 200 and the mark, one of exactly 200 shows whole.
  size_t end = text.find_first_of(u"\r\n");
  const bool moreLines = end != std::u16string::npos;
  if (!moreLines) end = text.size();
  const bool cut = end > static_cast<size_t>(kMemoCellChars);
  QString shown =
      QString::fromUtf16(text.data(), static_cast<qsizetype>(std::min<size_t>(end, kMemoCellChars)));
  if (cut || moreLines) shown += QChar(0x2026);
  return shown;
}

bool TDataSetModel::MemoFitsCell(const QString& text) {
  return text.size() <= kMemoInPlaceChars && !text.contains(QLatin1Char('\n')) &&
         !text.contains(QLatin1Char('\r'));
}

bool TDataSetModel::Editing() const {
  return ds_ && (ds_->State() == cds::dsEdit || ds_->State() == cds::dsInsert);
}

// Reads whichever record the data set presents at the moment; inside RowTexts that is the one
// ReadRecord is visiting. Needs a data set, and memo_ filled by Reload for the same fields.
TDataSetModel::RowCache TDataSetModel::CurrentTexts() const {
  RowCache out;
  out.memoInPlace.assign(static_cast<size_t>(ds_->FieldCount()), false);
  for (int i = 0; i < ds_->FieldCount(); ++i) {
    cds::TField& f = ds_->Fields(i);
    out.texts << CellText(f);
    // Judged from the whole text, because the cached cell text is already cut and would hide
    // further lines.
    if (memo_[static_cast<size_t>(i)])
      out.memoInPlace[static_cast<size_t>(i)] = MemoFitsCell(Q(f.AsString()));
  }
  return out;
}

void TDataSetModel::Reload() {
  // The cache and the per-column lists are emptied and refilled within one reset, so headers_,
  // blob_ and memo_ keep equal lengths. With no active data set all stay empty and the grid has no
  // columns.
  beginResetModel();
  rows_.clear();
  headers_.clear();
  blob_.clear();
  memo_.clear();
  rowCount_ = 0;
  insertRow_ = false;
  if (ds_ && ds_->Active()) {
    for (int i = 0; i < ds_->FieldCount(); ++i) {
      headers_ << Q(ds_->Fields(i).FieldName());
      blob_.push_back(cds::IsBinaryBlobKind(ds_->Fields(i).DataType()));
      memo_.push_back(cds::IsTextBlobKind(ds_->Fields(i).DataType()));
    }
    // The rows themselves are read when the grid shows them.
    rowCount_ = ds_->RecordCount();
    insertRow_ = ds_->State() == cds::dsInsert;
  }
  endResetModel();
}

void TDataSetModel::Resync(bool recordsChanged) {
  // Rows can be added or removed in place, but a different number of fields changes the columns,
  // which takes a full reset.
  if (!ds_ || !ds_->Active() || ds_->FieldCount() != static_cast<int>(headers_.size())) {
    Reload();
    return;
  }
  // Taken before rowCount_ and insertRow_ change. With 10 records, starting an insert makes 10
  // rows into 11 and adds row 10; if the post then brings the count to 11 records, 11 equals 11
  // and only the two members change, so no row is removed and added again.
  const int oldRows = ModelRows();
  const int newCount = ds_->RecordCount();
  const bool inserting = ds_->State() == cds::dsInsert;
  const int newRows = newCount + (inserting ? 1 : 0);
  if (newRows > oldRows) {
    // Qt wants the count to change between the begin and end calls, so both members are set inside
    // the pair.
    beginInsertRows(QModelIndex(), oldRows, newRows - 1);
    rowCount_ = newCount;
    insertRow_ = inserting;
    endInsertRows();
  } else if (newRows < oldRows) {
    beginRemoveRows(QModelIndex(), newRows, oldRows - 1);
    rowCount_ = newCount;
    insertRow_ = inserting;
    endRemoveRows();
  } else {
    rowCount_ = newCount;
    insertRow_ = inserting;
  }
  const int cols = columnCount();
  if (cols == 0) return;
  if (recordsChanged) {
    // Records moved, came or went: every row reads again when it is next shown.
    rows_.clear();
    if (newRows > 0) emit dataChanged(index(0, 0), index(newRows - 1, cols - 1));
  } else if (const int row = CurrentRow(); row >= 0 && row < newRows) {
    // While editing, data() reads this row live and the cached copy is not used. Once the edit is
    // over the copy is dropped, so posted or cancelled values are read afresh. An insert row has
    // no cached copy.
    if (!Editing() && row < rowCount_) rows_.erase(row);
    emit dataChanged(index(row, 0), index(row, cols - 1));
  }
}

const TDataSetModel::RowCache* TDataSetModel::RowTexts(int row) const {
  if (const auto it = rows_.find(row); it != rows_.end()) return &it->second;
  if (!ds_ || !ds_->Active() || row < 0 || row >= rowCount_) return nullptr;
  constexpr int kBlock = 64;
  constexpr size_t kMaxRowsKept = 8192;
  // The whole cache goes at once when it is full. Pointers returned earlier die with it, so a
  // caller must finish with one row before asking for another.
  if (rows_.size() >= kMaxRowsKept) rows_.clear();
  // Row 130 lies in the block that starts at 130 - 2 = 128 and runs to 191, or to row 149 when
  // there are 150 records. Record numbers start at 1, hence r + 1 below.
  const int first = row - row % kBlock;
  const int last = std::min(rowCount_, first + kBlock);
  // The records are read where they are: the data set does not move, so a record being edited or
  // inserted stays as it is, its other rows still show, and no other window hears of the reading.
  try {
    for (int r = first; r < last; ++r) ds_->ReadRecord(r + 1, [&] { rows_[r] = CurrentTexts(); });
  } catch (...) {
    // A failed read must not throw into the grid's painting: the cell stays empty, rows already
    // read are kept, and the next request tries again.
    return nullptr;
  }
  const auto it = rows_.find(row);
  return it == rows_.end() ? nullptr : &it->second;
}

// Only a layout change resets the model. The other events keep it and differ in how much they
// invalidate: the whole cache, the current row, or nothing for a plain scroll.
void TDataSetModel::OnEvent(cds::TDataEvent e) {
  switch (e) {
    case cds::TDataEvent::LayoutChange:
      Reload();
      Follow();
      break;
    case cds::TDataEvent::DataSetChange:
      Resync(true);
      Follow();
      break;
    case cds::TDataEvent::StateChange:
      Resync(false);
      // Edit and post leave the record where it is; a new record is a row of its own.
      if (ds_->State() == cds::dsInsert) Follow();
      break;
    case cds::TDataEvent::RecordChange: {
      const int row = CurrentRow();
      // The cached copy is renewed only in browse state; during an edit the row is read live, and
      // an insert row lies outside the cache.
      if (row >= 0 && row < rowCount_ && ds_->State() == cds::dsBrowse) rows_[row] = CurrentTexts();
      if (row >= 0 && row < ModelRows() && columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
      break;
    }
    case cds::TDataEvent::Scroll:
      Follow();
      break;
  }
}

int TDataSetModel::CurrentRow() const {
  if (!ds_ || !ds_->Active()) return -1;
  // The record being inserted sits after the existing ones: with 10 records it is row 10, while
  // record 1 is row 0.
  if (ds_->State() == cds::dsInsert) return rowCount_;
  return ds_->RecNo() - 1;
}

void TDataSetModel::MoveToRow(int row) {
  // Stopping at the current row lets the user go from cell to cell within a record without posting
  // it, and ends the round trip when the grid merely follows the data set.
  if (!ds_ || !ds_->Active() || row < 0 || row == CurrentRow()) return;
  Navigate([row](cds::TDataSet& ds) { ds.SetRecNo(row + 1); });
}

// Called from setData while the editor's text is on its way in. It does not call Follow, so the
// grid's current cell stays put, and a failed post or move is thrown on to setData, which reports
// it.
void TDataSetModel::MoveWithoutEditor(int row) {
  if (!ds_ || !ds_->Active() || row < 0 || row == CurrentRow()) return;
  if (BeforeMove) BeforeMove();
  navigating_ = true;
  try {
    if (Editing()) ds_->Post();
    ds_->SetRecNo(row + 1);
  } catch (...) {
    navigating_ = false;
    throw;
  }
  navigating_ = false;
}

void TDataSetModel::FlushEdits() {
  // The editor comes first, so that BeforeMove finds the typed text already in the record.
  if (CommitEditor) CommitEditor();
  if (BeforeMove) BeforeMove();
}

void TDataSetModel::Follow() {
  if (OnScroll && !navigating_) OnScroll();
}

void TDataSetModel::Navigate(const std::function<void(cds::TDataSet&)>& step) {
  if (!ds_ || !ds_->Active()) return;
  FlushEdits();
  // The grid follows once, to where the step ends, not to each place on the way.
  navigating_ = true;
  try {
    // Asked only after FlushEdits, because committing the editor may have just put the record into
    // edit state. If the post throws, the step is not taken.
    if (Editing()) ds_->Post();
    step(*ds_);
  } catch (...) {
    navigating_ = false;
    // After a click the grid has already moved its current cell; following here brings it back to
    // the record the data set is really on.
    Follow();
    throw;
  }
  navigating_ = false;
  Follow();
}

bool TDataSetModel::submit() {
  // Enter in a cell editor: the record's edit is posted (a new record waits until it is left or posted).
  if (!ds_ || ds_->State() != cds::dsEdit) return true;
  try {
    ds_->Post();
    return true;
  } catch (...) {
    ui::ShowException(std::current_exception());
    return false;
  }
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !ds_ || !ds_->Active()) return 0;
  return ModelRows();
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !ds_ ||
      (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole))
    return {};
  const int row = index.row(), col = index.column();
  if (col < 0 || col >= ds_->FieldCount() || col >= columnCount()) return {};
  // Field values can be taken directly only for the record the data set is on; other rows come
  // from the cache.
  const bool live = row == CurrentRow() && (Editing() || ds_->State() == cds::dsBrowse);
  const bool memo = memo_[static_cast<size_t>(col)];
  // An editor starts with the whole value; the tip of a memo cell shows more of its text.
  if (live && (role == Qt::EditRole || (role == Qt::ToolTipRole && memo))) {
    QString text = ValueText(ds_->Fields(col));
    if (role == Qt::ToolTipRole && text.size() > 2000) text = text.left(2000) + QChar(0x2026);
    return text;
  }
  if (role == Qt::ToolTipRole) return {};
  // During an edit the cached copy is out of date, and an insert row has none, so both are read
  // from the fields.
  if (Editing() && row == CurrentRow()) return CellText(ds_->Fields(col));
  const RowCache* r = RowTexts(row);
  if (!r) return {};
  return col < r->texts.size() ? r->texts.at(col) : QString();
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return section < headers_.size() ? headers_.at(section) : QVariant();
  return section + 1;
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || !ds_ || !ds_->Active()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  const auto col = static_cast<size_t>(index.column());
  if (col >= blob_.size() || blob_[col] || ReadOnly() || ds_->Fields(index.column()).ReadOnly()) return f;
  if (memo_[col]) {
    // A memo of several lines, or a long one, is edited in the memo window.
    const int row = index.row();
    bool fits = false;
    // The current memo is measured live, since typing may have made it too long or given it
    // several lines after its row was cached.
    if (row == CurrentRow() && (Editing() || ds_->State() == cds::dsBrowse)) {
      fits = MemoFitsCell(ValueText(ds_->Fields(index.column())));
    } else if (const RowCache* r = RowTexts(row)) {
      fits = col < r->memoInPlace.size() && r->memoInPlace[col];
    }
    if (!fits) return f;
  }
  return f | Qt::ItemIsEditable;
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || !ds_ || !ds_->Active()) return false;
  const auto col = static_cast<size_t>(index.column());
  if (col >= blob_.size() || blob_[col] || ReadOnly()) return false;
  try {
    // The text goes into the record it was typed in.
    // (The editor being committed is not committed again on the way.)
    if (index.row() != CurrentRow()) MoveWithoutEditor(index.row());
    // If the data set did not reach the row, the text is refused rather than written into another
    // record.
    if (index.row() != CurrentRow()) return false;
    cds::TField& f = ds_->Fields(index.column());
    const QString text = value.toString();
    if (!Editing() && ValueText(f) == text) return false;  // nothing changed: no edit begins
    if (!Editing()) ds_->Edit();
    f.SetAsString(text.toStdU16String());
    return true;
  } catch (...) {
    ui::ShowException(std::current_exception());
    return false;
  }
}

// ---- TGridLink ----

TGridLink::TGridLink(QTableView* grid, TDataSetModel* model, std::function<void(int, int)> selectCell)
    : QObject(grid), grid_(grid), model_(model), select_(std::move(selectCell)) {
  // setModel gives the grid a new selection model, so currentChanged is connected after it;
  // setting a model on the grid again would lose that connection.
  grid_->setModel(model_);
  auto hook = [this] {
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
              if (syncing_ || !current.isValid()) return;
              try {
                // The handler gets the column first and runs before the move, while the data set
                // may still be on the previous record.
                if (select_) select_(current.column(), current.row());
                model_->MoveToRow(current.row());
              } catch (...) {
                ui::ShowException(std::current_exception());
              }
            });
  };
  hook();
  // The model holds one handler of each kind, so a second link on the same model would replace
  // these. They capture this link, which must live as long as the model may call them.
  model_->OnScroll = [this] { FollowDataSet(); };
  model_->CommitEditor = [this] { CommitEditor(); };
  // A reset clears the grid's current cell, so it is set again from the data set.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { FollowDataSet(); });
}

void TGridLink::FollowDataSet() {
  const int row = model_->CurrentRow();
  if (row < 0 || row >= model_->rowCount() || !grid_->selectionModel()) return;
  const QModelIndex cur = grid_->currentIndex();
  // On the same row the chosen column and an open editor are left as they are.
  if (cur.isValid() && cur.row() == row) return;
  // An editor still open here belongs to the record the data set has left (moves through the model
  // commit it first): it is closed without writing, since writing would take the data set back to
  // that record.
  if (QWidget* editor = cur.isValid() ? grid_->indexWidget(cur) : nullptr) {
    if (QAbstractItemDelegate* delegate = grid_->itemDelegateForIndex(cur))
      emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
  // setCurrentIndex emits currentChanged at once; the flag keeps that from being taken for the
  // user's choice and moving the data set.
  syncing_ = true;
  grid_->selectionModel()->setCurrentIndex(model_->index(row, cur.isValid() ? cur.column() : 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  syncing_ = false;
}

void TGridLink::CommitEditor() {
  // Committing runs the model's setData at once, and what that sets off may ask for a commit
  // again.
  if (committing_) return;
  const QModelIndex cur = grid_->currentIndex();
  QWidget* editor = cur.isValid() ? grid_->indexWidget(cur) : nullptr;
  if (!editor) return;  // the grids hold no widgets but editors
  QAbstractItemDelegate* delegate = grid_->itemDelegateForIndex(cur);
  if (!delegate) return;
  committing_ = true;
  // The text is written while the editor still exists; closing comes second.
  emit delegate->commitData(editor);
  emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
  committing_ = false;
}

// ---- TBindNavigator ----

TBindNavigator::TBindNavigator(const char* name, QWidget* parent) : QWidget(parent) {
  setObjectName(QLatin1String(name));
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(1);
  auto make = [&](const char* objectName, const char* text, const char* hint, void (TBindNavigator::*fn)()) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QLatin1String(objectName));
    b->setToolTip(QLatin1String(hint));
    b->setFixedWidth(36);
    // Without focus on the button, a click leaves an open cell editor in place for FlushEdits to
    // commit.
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QPushButton::clicked, this, ui::Guard([this, fn] { (this->*fn)(); }));
    l->addWidget(b);
    return b;
  };
  FirstBtn = make("FirstBtn", "|\u25C0", "First record", &TBindNavigator::First);
  PriorBtn = make("PriorBtn", "\u25C0", "Prior record", &TBindNavigator::Prior);
  NextBtn = make("NextBtn", "\u25B6", "Next record", &TBindNavigator::Next);
  LastBtn = make("LastBtn", "\u25B6|", "Last record", &TBindNavigator::Last);
  InsertBtn = make("InsertBtn", "+", "Insert record", &TBindNavigator::InsertRecord);
  DeleteBtn = make("DeleteBtn", "\u2212", "Delete record", &TBindNavigator::DeleteRecord);
  EditBtn = make("EditBtn", "\u270E", "Edit record", &TBindNavigator::EditRecord);
  PostBtn = make("PostBtn", "\u2713", "Post edit", &TBindNavigator::PostRecord);
  CancelBtn = make("CancelBtn", "\u2717", "Cancel edit", &TBindNavigator::CancelRecord);
  RefreshBtn = make("RefreshBtn", "\u21BB", "Refresh data", &TBindNavigator::Refresh);
}

void TBindNavigator::SetModel(TDataSetModel* model) {
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  // SetDataSet ends in a reset, so the buttons follow when the model gets a data set that is
  // read-only or writable.
  if (model_) connect(model_, &QAbstractItemModel::modelReset, this, [this] { UpdateButtons(); });
  UpdateButtons();
}

void TBindNavigator::UpdateButtons() {
  setEnabled(model_ != nullptr);
  const bool writable = model_ && !model_->ReadOnly();
  // Post and Cancel depend on writability alone, not on whether an edit is under way.
  for (QPushButton* b : {InsertBtn, DeleteBtn, EditBtn, PostBtn, CancelBtn}) b->setEnabled(writable);
}

void TBindNavigator::First() {
  if (model_) model_->Navigate([](cds::TDataSet& ds) { ds.First(); });
}
void TBindNavigator::Prior() {
  if (model_) model_->Navigate([](cds::TDataSet& ds) { ds.Prior(); });
}
void TBindNavigator::Next() {
  if (model_) model_->Navigate([](cds::TDataSet& ds) { ds.Next(); });
}
void TBindNavigator::Last() {
  if (model_) model_->Navigate([](cds::TDataSet& ds) { ds.Last(); });
}
void TBindNavigator::InsertRecord() {
  // The new record is shown as the grid's last row, so it is appended.
  if (model_) model_->Navigate([](cds::TDataSet& ds) { ds.Append(); });
}
void TBindNavigator::DeleteRecord() {
  if (!model_ || !model_->DataSet() || !model_->DataSet()->Active()) return;
  // The question comes before the flush, so answering No leaves an open editor and its text
  // untouched.
  if (!ui::AskYesNo(window(), QStringLiteral("Delete record?"))) return;
  model_->FlushEdits();
  model_->DataSet()->Delete();
}
void TBindNavigator::EditRecord() {
  if (!model_ || !model_->DataSet() || !model_->DataSet()->Active()) return;
  model_->FlushEdits();
  model_->DataSet()->Edit();
}
void TBindNavigator::PostRecord() {
  if (!model_ || !model_->DataSet() || !model_->DataSet()->Active()) return;
  // The text still being typed in a cell belongs to the record that is posted.
  model_->FlushEdits();
  model_->DataSet()->Post();
}
void TBindNavigator::CancelRecord() {
  if (!model_ || !model_->DataSet() || !model_->DataSet()->Active()) return;
  // The editor closes with the text it held dropped, together with the record's other changes.
  model_->FlushEdits();
  model_->DataSet()->Cancel();
}
void TBindNavigator::Refresh() {
  if (!model_ || !model_->DataSet() || !model_->DataSet()->Active()) return;
  model_->FlushEdits();
  cds::TDataSet* ds = model_->DataSet();
  // Posted before the records are fetched again; if the post throws, nothing is refreshed.
  if (ds->State() == cds::dsEdit || ds->State() == cds::dsInsert) ds->Post();
  // A database table fetches its records again; the grid then reads every row anew.
  if (auto* table = dynamic_cast<data::TTable*>(ds)) table->Refresh();
  // SetDataSet ignores the data set it already has, so null goes in between. The resets empty the
  // row cache and let the grid find the current record again.
  model_->SetDataSet(nullptr);
  model_->SetDataSet(ds);
}

}  // namespace app
