#include "app/data_grid.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

#include <algorithm>

#include "platform/data/table.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"

namespace app {

namespace {

QString Q(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

// ---- TDataSetModel ----

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

TDataSetModel::~TDataSetModel() {
  if (ds_) ds_->RemoveListener(listener_);
}

void TDataSetModel::SetDataSet(cds::TDataSet* ds) {
  if (ds == ds_) return;
  if (ds_) ds_->RemoveListener(listener_);
  ds_ = ds;
  listener_ = ds_ ? ds_->AddListener([this](cds::TDataEvent e) { OnEvent(e); }) : 0;
  Reload();
}

QString TDataSetModel::CellText(cds::TField& f) {
  if (f.IsBlob()) return QLatin1String(kBlobCellText);
  return Q(f.AsString());
}

bool TDataSetModel::Editing() const {
  return ds_ && (ds_->State() == cds::dsEdit || ds_->State() == cds::dsInsert);
}

QStringList TDataSetModel::CurrentTexts() const {
  QStringList out;
  for (int i = 0; i < ds_->FieldCount(); ++i) out << CellText(ds_->Fields(i));
  return out;
}

void TDataSetModel::Reload() {
  beginResetModel();
  rows_.clear();
  headers_.clear();
  blob_.clear();
  rowCount_ = 0;
  if (ds_ && ds_->Active()) {
    for (int i = 0; i < ds_->FieldCount(); ++i) {
      headers_ << Q(ds_->Fields(i).FieldName());
      blob_.push_back(ds_->Fields(i).IsBlob());
    }
    // The rows themselves are read when the grid shows them.
    if (ds_->State() == cds::dsBrowse) rowCount_ = ds_->RecordCount();
  }
  endResetModel();
}

const QStringList* TDataSetModel::RowTexts(int row) const {
  if (const auto it = rows_.find(row); it != rows_.end()) return &it->second;
  // Reading moves the data set, which only a record at rest allows; the position is put back.
  if (!ds_ || ds_->State() != cds::dsBrowse || row < 0 || row >= rowCount_) return nullptr;
  constexpr int kBlock = 64;
  constexpr size_t kMaxRowsKept = 8192;
  if (rows_.size() >= kMaxRowsKept) rows_.clear();
  const int first = row - row % kBlock;
  const int last = std::min(rowCount_, first + kBlock);
  reloading_ = true;
  try {
    const int keep = ds_->RecNo();
    ds_->SetRecNo(first + 1);
    for (int r = first; r < last && !ds_->Eof(); ++r) {
      rows_[r] = CurrentTexts();
      if (r + 1 < last) ds_->Next();
    }
    if (keep > 0) ds_->SetRecNo(keep);
    else ds_->First();
  } catch (...) {
    reloading_ = false;
    return nullptr;
  }
  reloading_ = false;
  const auto it = rows_.find(row);
  return it == rows_.end() ? nullptr : &it->second;
}

void TDataSetModel::OnEvent(cds::TDataEvent e) {
  if (reloading_) return;
  switch (e) {
    case cds::TDataEvent::LayoutChange:
    case cds::TDataEvent::DataSetChange:
    case cds::TDataEvent::StateChange:
      if (!ds_->Active() || ds_->State() == cds::dsBrowse) {
        Reload();
      } else {
        // Edit or insert: the rows read so far stay; the live record (and an insert row) show.
        beginResetModel();
        endResetModel();
      }
      if (OnScroll) OnScroll();
      break;
    case cds::TDataEvent::RecordChange: {
      const int row = CurrentRow();
      if (row >= 0 && row < rowCount_ && ds_->State() == cds::dsBrowse) rows_[row] = CurrentTexts();
      if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
      break;
    }
    case cds::TDataEvent::Scroll:
      if (OnScroll) OnScroll();
      break;
  }
}

int TDataSetModel::CurrentRow() const {
  if (!ds_ || !ds_->Active()) return -1;
  if (ds_->State() == cds::dsInsert) return rowCount_;
  return ds_->RecNo() - 1;
}

void TDataSetModel::MoveToRow(int row) {
  if (!ds_ || !ds_->Active() || row < 0 || row == CurrentRow()) return;
  Navigate([row](cds::TDataSet& ds) { ds.SetRecNo(row + 1); });
}

void TDataSetModel::Navigate(const std::function<void(cds::TDataSet&)>& step) {
  if (!ds_ || !ds_->Active()) return;
  if (BeforeMove) BeforeMove();
  if (Editing()) ds_->Post();
  step(*ds_);
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !ds_ || !ds_->Active()) return 0;
  return rowCount_ + (ds_->State() == cds::dsInsert ? 1 : 0);
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  const int row = index.row(), col = index.column();
  if (col < 0 || col >= ds_->FieldCount()) return {};
  if (Editing() && row == CurrentRow()) return CellText(ds_->Fields(col));
  const QStringList* r = RowTexts(row);
  if (!r) return {};
  return col < r->size() ? r->at(col) : QString();
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return section < headers_.size() ? headers_.at(section) : QVariant();
  return section + 1;
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  const auto col = static_cast<size_t>(index.column());
  if (col < blob_.size() && !blob_[col] && !ds_->Fields(index.column()).ReadOnly()) f |= Qt::ItemIsEditable;
  return f;
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || !ds_ || !ds_->Active()) return false;
  const auto col = static_cast<size_t>(index.column());
  if (col >= blob_.size() || blob_[col]) return false;
  try {
    if (index.row() != CurrentRow()) MoveToRow(index.row());
    cds::TField& f = ds_->Fields(index.column());
    const QString text = value.toString();
    if (!Editing() && CellText(f) == text) return false;  // nothing changed: no edit begins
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
  grid_->setModel(model_);
  auto hook = [this] {
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
              if (syncing_ || !current.isValid()) return;
              try {
                if (select_) select_(current.column(), current.row());
                model_->MoveToRow(current.row());
              } catch (...) {
                ui::ShowException(std::current_exception());
              }
            });
  };
  hook();
  model_->OnScroll = [this] { FollowDataSet(); };
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { FollowDataSet(); });
}

void TGridLink::FollowDataSet() {
  const int row = model_->CurrentRow();
  if (row < 0 || row >= model_->rowCount() || !grid_->selectionModel()) return;
  const QModelIndex cur = grid_->currentIndex();
  if (cur.isValid() && cur.row() == row) return;
  syncing_ = true;
  grid_->selectionModel()->setCurrentIndex(model_->index(row, cur.isValid() ? cur.column() : 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  syncing_ = false;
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

void TBindNavigator::UpdateButtons() { setEnabled(model_ != nullptr); }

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
  if (!ui::AskYesNo(window(), QStringLiteral("Delete record?"))) return;
  if (model_->BeforeMove) model_->BeforeMove();
  model_->DataSet()->Delete();
}
void TBindNavigator::EditRecord() {
  if (model_ && model_->DataSet() && model_->DataSet()->Active()) model_->DataSet()->Edit();
}
void TBindNavigator::PostRecord() {
  if (!model_ || !model_->DataSet() || !model_->DataSet()->Active()) return;
  if (model_->BeforeMove) model_->BeforeMove();
  model_->DataSet()->Post();
}
void TBindNavigator::CancelRecord() {
  if (model_ && model_->DataSet() && model_->DataSet()->Active()) model_->DataSet()->Cancel();
}
void TBindNavigator::Refresh() {
  if (!model_ || !model_->DataSet() || !model_->DataSet()->Active()) return;
  if (model_->BeforeMove) model_->BeforeMove();
  cds::TDataSet* ds = model_->DataSet();
  if (ds->State() == cds::dsEdit || ds->State() == cds::dsInsert) ds->Post();
  // A database table fetches its records again; the grid then reads every row anew.
  if (auto* table = dynamic_cast<data::TTable*>(ds)) table->Refresh();
  model_->SetDataSet(nullptr);
  model_->SetDataSet(ds);
}

}  // namespace app
