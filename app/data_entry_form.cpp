#include "app/data_entry_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/app_windows.h"
#include "app/create_edit_tab.h"
#include "app/data_grid.h"
#include "app/help_win.h"
#include "app/tesselyn_m.h"
#include "platform/cds/dataset.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"
#include "workbook/drawingml/image_data.h"

namespace app {

TTblEntrFrm1* TblEntrFrm1 = nullptr;

namespace {

const char* const kTag = "Tag";

int TagOf(const QObject* o) {
  const QVariant v = o->property(kTag);
  return v.isValid() ? v.toInt() : -1;
}

enum class EntryKind { ReadOnlyText, Check, Memo, Edit, Picture, None };

EntryKind KindOfTypeName(const QString& t) {
  const QString n = t.trimmed();
  for (const char* s : {"AutoInc", "Date", "DateTime"})
    if (n == QLatin1String(s)) return EntryKind::ReadOnlyText;
  if (n == QLatin1String("Boolean")) return EntryKind::Check;
  // The wide kinds hold the same texts as the others, in UTF-16.
  if (n == QLatin1String("Memo") || n == QLatin1String("WideMemo")) return EntryKind::Memo;
  for (const char* s :
       {"String", "WideString", "Float", "Currency", "Integer", "LargeInt", "SmallInt", "Variant"})
    if (n == QLatin1String(s)) return EntryKind::Edit;
  if (n == QLatin1String("Blob") || n == QLatin1String("Graphic")) return EntryKind::Picture;
  return EntryKind::None;
}

}  // namespace

TTblEntrFrm1::TTblEntrFrm1(TTesselyn1* main) : QWidget(main, Qt::Window), main_(main) {
  setObjectName(QStringLiteral("TblEntrFrm1"));
  // The window style paints its ground, as it does the other windows'.
  setAttribute(Qt::WA_StyledBackground);
  setWindowTitle(QStringLiteral("Table Data Entru Form"));
  resize(625, 735);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  ToolBar1 = new QFrame(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setFixedHeight(40);
  auto button = [&](const char* name, const char* text, const char* hint, int x) {
    auto* b = new QPushButton(QLatin1String(text), ToolBar1);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(QLatin1String(hint));
    b->setGeometry(x, 9, 65, 22);
    return b;
  };
  TNewBtn = button("TNewBtn", "New", "Create New Record", 12);
  TEditBtn = button("TEditBtn", "Edit", "Edit Record", 88);
  TSaveBtn = button("TSaveBtn", "Save", "Save Record", 164);
  TDelBtn = button("TDelBtn", "Delete", "Delete Record", 238);
  TPrevBtn = button("TPrevBtn", "Prior", "Previous Record", 311);
  TNxtBtn = button("TNxtBtn", "Next", "Next Record", 384);
  THelpBtn = button("THelpBtn", "Help", "Help with Forms", 554);
  v->addWidget(ToolBar1);

  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setWidgetResizable(true);
  ScrollBox1->setFrameShape(QFrame::NoFrame);
  Panel1 = new QWidget;
  Panel1->setObjectName(QStringLiteral("Panel1"));
  ScrollBar1 = new QScrollBar(Qt::Vertical, Panel1);
  ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
  ScrollBar1->setProperty(kTag, -1);
  ScrollBar1->setFixedWidth(15);
  ScrollBar1->hide();  // the scroll box scrolls the controls
  ScrollBox1->setWidget(Panel1);
  // The panel shows the form's ground (the window style's), not a fill of its own.
  ScrollBox1->viewport()->setAutoFillBackground(false);
  Panel1->setAutoFillBackground(false);
  v->addWidget(ScrollBox1, 1);

  StatusBar1 = new QFrame(this);
  StatusBar1->setFixedHeight(28);
  auto* sl = new QVBoxLayout(StatusBar1);
  sl->setContentsMargins(6, 2, 6, 2);
  Label1 = new QLabel(QStringLiteral("."), StatusBar1);
  Label1->setObjectName(QStringLiteral("Label1"));
  sl->addWidget(Label1);
  v->addWidget(StatusBar1);

  connect(TNewBtn, &QPushButton::clicked, this, ui::Guard([this] { TNewBtnClick(); }));
  connect(TEditBtn, &QPushButton::clicked, this, ui::Guard([this] { TEditBtnClick(); }));
  connect(TSaveBtn, &QPushButton::clicked, this, ui::Guard([this] { TSaveBtnClick(); }));
  connect(TDelBtn, &QPushButton::clicked, this, ui::Guard([this] { TDelBtnClick(); }));
  connect(TPrevBtn, &QPushButton::clicked, this, ui::Guard([this] { TPrevBtnClick(); }));
  connect(TNxtBtn, &QPushButton::clicked, this, ui::Guard([this] { TNxtBtnClick(); }));
  connect(THelpBtn, &QPushButton::clicked, this, ui::Guard([this] { THelpBtnClick(); }));
  FormCreate();
}

TTblEntrFrm1::~TTblEntrFrm1() {
  if (TblEntrFrm1 == this) TblEntrFrm1 = nullptr;
}

void TTblEntrFrm1::FormCreate() { main_->FORMENTRY_FLG = true; }

void TTblEntrFrm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  try {
    FormShow();
  } catch (...) {
    ui::ShowException(std::current_exception());
  }
}

void TTblEntrFrm1::closeEvent(QCloseEvent* event) {
  main_->FORMENTRY_FLG = false;
  if (TblEntrFrm1 == this) TblEntrFrm1 = nullptr;
  event->accept();
  deleteLater();
}

void TTblEntrFrm1::FormShow() {
  setStyleSheet(main_->styleSheet());
  QString style;
  if (QListWidgetItem* it = main_->ListBox7->currentItem()) style = it->text().trimmed();
  const bool large = style == QLatin1String("BlackLarge.style") ||
                     style == QLatin1String("BlueLarge.style") || style == QLatin1String("GreenLarge.style");
  // The form works on what the Create/Edit tab shows: the client data set's grid, else the table.
  FILEFLAG_FLG = !main_->Grid4->isHidden();
  for (QPushButton* b : {TNewBtn, TEditBtn, TSaveBtn, TDelBtn, TPrevBtn, TNxtBtn, THelpBtn}) {
    QFont f = b->font();
    f.setPixelSize(large ? 17 : 13);
    b->setFont(f);
  }
  RebuildEntryControls();
}

cds::TDataSet* TTblEntrFrm1::DataSet() const {
  return FILEFLAG_FLG ? static_cast<cds::TDataSet*>(main_->ClientDataSet2.get()) : main_->FDTable2.get();
}

void TTblEntrFrm1::BuildEntryControls() {
  cds::TDataSet* ds = DataSet();
  const bool live = ds && ds->Active() && !ds->IsEmpty();
  int y = 10;
  bool focused = false;
  for (int row = 0; row < main_->CreateEdit().StringGrid2->rowCount(); ++row) {
    const QString name = main_->CreateEdit().DesignCell(row, 0).trimmed();
    const QString typeName = main_->CreateEdit().DesignCell(row, 1);
    if (name.isEmpty()) continue;  // the editor's empty last row
    // The field the row describes: found by its name, so a structure that differs in order from the
    // data set still writes each value into its own field.
    cds::TField* field = ds && ds->Active() ? ds->FindField(name.toStdU16String()) : nullptr;
    const int index = field ? field->Index() : row;
    const QString text =
        live && field && !field->IsNull() ? QString::fromStdU16String(field->AsString()) : QString();
    const EntryKind kind = KindOfTypeName(typeName);
    QWidget* value = nullptr;
    switch (kind) {
      case EntryKind::ReadOnlyText: {
        auto* l = new QLabel(text, Panel1);
        l->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        l->setGeometry(200, y + 5, 195, l->sizeHint().height());
        l->setProperty(kTag, -1);
        value = l;
        break;
      }
      case EntryKind::Check: {
        auto* c = new QCheckBox(name + QStringLiteral(" :"), Panel1);
        c->setGeometry(200, y, 200, c->sizeHint().height());
        c->setChecked(live && field && !field->IsNull() && field->AsBoolean());
        c->setProperty(kTag, index);
        connect(c, &QCheckBox::toggled, this, [this] {
          if (!filling_) typed_ = true;
        });
        value = c;
        break;
      }
      case EntryKind::Memo: {
        auto* m = new QPlainTextEdit(text, Panel1);
        m->setGeometry(200, y, 250, 50);
        m->setProperty(kTag, index);
        connect(m, &QPlainTextEdit::textChanged, this, [this] {
          if (!filling_) typed_ = true;
        });
        value = m;
        break;
      }
      case EntryKind::Edit: {
        auto* e = new QLineEdit(text, Panel1);
        const bool wide = typeName.trimmed() == QLatin1String("String") ||
                          typeName.trimmed() == QLatin1String("WideString");
        e->setGeometry(200, y, wide ? 200 : 100, 25);
        e->setProperty(kTag, index);
        connect(e, &QLineEdit::textEdited, this, [this] { typed_ = true; });
        value = e;
        break;
      }
      case EntryKind::Picture: {
        auto* img = new QLabel(Panel1);
        img->setGeometry(200, y, 70, 65);
        img->setScaledContents(true);
        if (live && field && !field->IsNull()) {
          // A picture in a database's OLE-object field comes behind the field's OLE header.
          const std::vector<uint8_t> bytes = workbook::StripOleObjectHeader(field->AsBytes());
          QPixmap pm;
          if (pm.loadFromData(bytes.data(), static_cast<uint>(bytes.size()))) img->setPixmap(pm);
        }
        img->setProperty(kTag, -1);
        value = img;
        break;
      }
      case EntryKind::None:
        break;
    }
    if (value) {
      value->show();
      controls_.append(value);
      if (!focused && (kind == EntryKind::Edit || kind == EntryKind::Memo)) {
        value->setFocus();
        focused = true;
      }
    }
    const bool tall = kind == EntryKind::Memo || kind == EntryKind::Picture;
    auto* caption = new QLabel(name + QStringLiteral(" :"), Panel1);
    caption->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    caption->setGeometry(0, y + (tall ? 33 : 5), 195, caption->sizeHint().height());
    caption->setProperty(kTag, -1);
    caption->show();
    controls_.append(caption);
    y += 35 + (tall ? 28 : 0);
  }
  // The panel is as tall as its controls; the scroll box scrolls it.
  Panel1->setMinimumHeight(y + 10);
}

void TTblEntrFrm1::RebuildEntryControls() {
  for (QWidget* w : controls_) delete w;
  controls_.clear();
  filling_ = true;
  BuildEntryControls();
  filling_ = false;
  typed_ = false;
}

TDataSetModel* TTblEntrFrm1::GridModel() const {
  TDataSetModel* model = FILEFLAG_FLG ? main_->BindSourceDB4 : main_->BindSourceDB3;
  return model && model->DataSet() == DataSet() ? model : nullptr;
}

bool TTblEntrFrm1::LeaveRecord() {
  cds::TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return false;
  // Text still open in a cell of the tab's grid goes into its record first.
  if (TDataSetModel* model = GridModel()) model->FlushEdits();
  const bool inserting = ds->State() == cds::dsInsert;
  bool dropped = false;
  if (typed_) {
    // What was typed is stored before the record is left, as Save stores it. A value a field cannot
    // take stops here: the record and the typed values stay for the user to correct.
    if (!inserting) ds->Edit();
    StoreEntryControls();
    ds->Post();
  } else if (inserting && newRecord_) {
    ds->Cancel();  // a new record nothing was typed into is not kept as an empty one
    dropped = true;
  }
  typed_ = false;
  newRecord_ = false;
  return dropped;
}

void TTblEntrFrm1::Step(const std::function<void(cds::TDataSet&)>& step) {
  cds::TDataSet* ds = DataSet();
  if (!ds) return;
  // Through the tab's grid, so that its current row follows the record reached.
  if (TDataSetModel* model = GridModel()) {
    model->Navigate(step);
  } else {
    step(*ds);
  }
}

void TTblEntrFrm1::MoveRecord(const std::function<void(cds::TDataSet&)>& step) {
  if (!DataSet()) return;
  // Leaving a new record that was dropped ends on the record before it, where Prior and Next from
  // the new last row lead.
  if (!LeaveRecord()) Step(step);
  Label1->setText(QStringLiteral("."));
  RebuildEntryControls();
}

void TTblEntrFrm1::TNewBtnClick() {
  cds::TDataSet* ds = DataSet();
  if (!ds) return;
  LeaveRecord();
  Step([](cds::TDataSet& d) { d.Append(); });
  newRecord_ = true;
  filling_ = true;
  for (QWidget* w : controls_) {
    if (TagOf(w) < 0) continue;
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->clear();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->clear();
    if (auto* c = qobject_cast<QCheckBox*>(w)) c->setChecked(false);
  }
  filling_ = false;
  typed_ = false;
  Label1->setText(QStringLiteral("New Record Added - Enter Data and click Save to Complete."));
}

void TTblEntrFrm1::TEditBtnClick() {
  if (cds::TDataSet* ds = DataSet()) ds->Edit();
}

void TTblEntrFrm1::TSaveBtnClick() {
  cds::TDataSet* ds = DataSet();
  if (!ds) return;
  if (ds->State() != cds::dsInsert) ds->Edit();
  // A value the field cannot take reaches the error box; the record stays in its edit state, so the
  // value can be corrected and saved again.
  StoreEntryControls();
  ds->Post();  // a client data-set file has it at once
  typed_ = false;
  newRecord_ = false;
}

void TTblEntrFrm1::StoreEntryControls() {
  cds::TDataSet* ds = DataSet();
  if (!ds) return;
  for (QWidget* w : controls_) {
    const int tag = TagOf(w);
    if (tag < 0 || tag >= ds->FieldCount()) continue;
    cds::TField& f = ds->Fields(tag);
    if (f.ReadOnly()) continue;
    QString text;
    if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) text = m->toPlainText();
    const cds::TFieldType t = f.DataType();
    if (auto* c = qobject_cast<QCheckBox*>(w)) {
      if (t == cds::ftBoolean) f.SetAsBoolean(c->isChecked());
      continue;
    }
    if (cds::IsStringKind(t) || cds::IsTextBlobKind(t)) {
      f.SetAsString(text.toStdU16String());
    } else if (t == cds::ftSmallint || t == cds::ftInteger || t == cds::ftLargeint || cds::IsFloatKind(t) ||
               t == cds::ftVariant) {
      // An empty box leaves the field empty; other text must be the field's kind of value.
      if (text.trimmed().isEmpty())
        f.SetNull();
      else
        f.SetAsString(text.trimmed().toStdU16String());
    }
  }
}

void TTblEntrFrm1::TDelBtnClick() {
  cds::TDataSet* ds = DataSet();
  if (!ds) return;
  if (!controls_.isEmpty()) {
    QWidget* first = controls_.front();
    QString what;
    if (auto* e = qobject_cast<QLineEdit*>(first))
      what = e->text();
    else if (auto* m = qobject_cast<QPlainTextEdit*>(first))
      what = m->toPlainText();
    else if (auto* c = qobject_cast<QCheckBox*>(first))
      what = c->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    else if (auto* l = qobject_cast<QLabel*>(first))
      what = l->text();
    if (!ui::AskYesNo(this, QStringLiteral("Do You Want to Delete - ") + what + QStringLiteral(" ?"))) return;
  }
  if (TDataSetModel* model = GridModel()) model->FlushEdits();
  ds->Delete();
  // The controls show the record that is current now: what was typed belonged to the record deleted
  // and is never stored into another one.
  RebuildEntryControls();
  newRecord_ = false;
}

void TTblEntrFrm1::TPrevBtnClick() {
  MoveRecord([](cds::TDataSet& ds) { ds.Prior(); });
}

void TTblEntrFrm1::TNxtBtnClick() {
  MoveRecord([](cds::TDataSet& ds) { ds.Next(); });
}

void TTblEntrFrm1::THelpBtnClick() {
  main_->FRMFORMENT_FLG = true;
  if (HelpWin1) {
    HelpWin1->show();
    HelpWin1->raise();
  }
}

void TCreateEditTab::TDsgnFormBtnClick() {
  if (!m_.FORMENTRY_FLG || !TblEntrFrm1) TblEntrFrm1 = new TTblEntrFrm1(&m_);
  TblEntrFrm1->show();
  TblEntrFrm1->raise();
}

}  // namespace app
