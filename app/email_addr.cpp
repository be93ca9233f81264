// The address book window: EMailAddr.cds of the main window, and the chosen address added to the To
// addresses of the message being composed.
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/companion_windows.h"
#include "app/mail_accounts.h"
#include "app/mail_panel.h"
#include "app/tesselyn_m.h"
#include "platform/cds/client_dataset.h"
#include "platform/rtl/variant.h"
#include "platform/ui/exception_box.h"

namespace app {

// Builds the layout and wires the signals but reads no record; FormShow loads the data each time
// the window is shown.
TEMailAddr1::TEMailAddr1(TTesselyn1* main)
    : TCompanionWindow(main, QStringLiteral("EMail Contacts"), 366, 212, true) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(4, 4, 4, 4);
  auto* top = new QHBoxLayout;
  Edit1 = new QLineEdit;
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setPlaceholderText(QStringLiteral("To EMail Name"));
  Edit2 = new QLineEdit;
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setPlaceholderText(QStringLiteral("To EMail Address"));
  top->addWidget(Edit1);
  top->addWidget(Edit2);
  v->addLayout(top);
  Grid1 = new QTableWidget(0, 5);
  Grid1->setObjectName(QStringLiteral("Grid1"));
  Grid1->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("EMailName"),
                                    QStringLiteral("EMailAddr"), QStringLiteral("DateCreated"),
                                    QStringLiteral("LastUpdated")});
  Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
  v->addWidget(Grid1, 1);
  auto* row = new QHBoxLayout;
  auto button = [&](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(QLatin1String(name));
    row->addWidget(b);
    return b;
  };
  SelectBtn = button("SelectBtn", "Select");
  AddBtn = button("AddBtn", "New");
  SaveBtn = button("SaveBtn", "Save");
  DelBtn = button("DelBtn", "Delete");
  CancelBtn = button("CancelBtn", "Cancel");
  HelpBtn = button("HelpBtn", "Help");
  v->addLayout(row);

  // FormCreate
  main->EMAILADDR_FLG = true;

  const std::pair<QPushButton*, void (TEMailAddr1::*)()> clicks[] = {
      {SelectBtn, &TEMailAddr1::SelectBtnClick}, {AddBtn, &TEMailAddr1::AddBtnClick},
      {SaveBtn, &TEMailAddr1::SaveBtnClick},     {DelBtn, &TEMailAddr1::DelBtnClick},
      {CancelBtn, &TEMailAddr1::CancelBtnClick}, {HelpBtn, &TEMailAddr1::HelpBtnClick},
  };
  // The handler is copied into each slot through h, because the table is a local that is gone once
  // the constructor returns, while the slots live as long as the window.
  for (const auto& [b, handler] : clicks) {
    connect(b, &QPushButton::clicked, this, ui::Guard([this, h = handler] { (this->*h)(); }));
  }
  connect(Grid1, &QTableWidget::cellClicked, this,
          ui::Guard([this] { Grid1CellClick(Grid1->currentRow()); }));
}

// Borrowed, not owned: the main window keeps the dataset. The pointer can be null until
// OpenDataFile8 has run, so the result needs a null test.
cds::TDataSet* TEMailAddr1::Book() const { return Main()->ClientDataSet8.get(); }

void TEMailAddr1::showEvent(QShowEvent* event) {
  TCompanionWindow::showEvent(event);
  try {
    FormShow();
  } catch (...) {
    ui::ShowException(std::current_exception());
  }
}

void TEMailAddr1::FormShow() {
  // A run started with a file named on the command line has not opened the address book yet.
  if (!Book()) Main()->OpenDataFile8();
  cds::TDataSet* ds = Book();
  if (!ds || !ds->Active()) return;
  // Leaves a record ready for typing: an edit of the current one, or a new one when the book is
  // empty. A pending edit or insert is kept as it is.
  if (ds->State() != cds::dsEdit && ds->State() != cds::dsInsert) {
    if (ds->IsEmpty()) {
      ds->Append();
    } else {
      ds->Edit();
    }
  }
  FillGrid();
  // Hidden but still filled, since Grid1CellClick reads the record's ID from column 0.
  Grid1->setColumnHidden(0, true);
  Grid1->setColumnHidden(3, true);
  Grid1->setColumnWidth(1, 150);
  Grid1->setColumnWidth(2, 150);
  ShowRecord();
  Edit1->setFocus();
}

void TEMailAddr1::ShowRecord() {
  cds::TDataSet* ds = Book();
  if (!ds || !ds->Active()) return;
  Edit1->setText(AccountField(*ds, u"EMailName"));
  Edit2->setText(AccountField(*ds, u"EMailAddr"));
}

void TEMailAddr1::FillGrid() {
  cds::TDataSet* ds = Book();
  // A record being added has no place in the walk: the grid follows once it is posted.
  if (!ds || !ds->Active() || ds->State() == cds::dsInsert) return;
  const bool editing = ds->State() == cds::dsEdit;
  if (editing) ds->Cancel();  // the edits hold what is typed; the record buffer has nothing pending
  // Record numbers start at 1 and grid rows at 0, so record 3 is row 2. The position is saved
  // because the walk below runs to the end of the book; it is restored before Edit, which opens
  // the current record.
  const int current = ds->RecNo();
  Grid1->setRowCount(0);
  const char16_t* names[] = {u"ID", u"EMailName", u"EMailAddr", u"DateCreated", u"LastUpdated"};
  for (ds->First(); !ds->Eof(); ds->Next()) {
    const int r = Grid1->rowCount();
    Grid1->insertRow(r);
    for (int c = 0; c < 5; ++c) Grid1->setItem(r, c, new QTableWidgetItem(AccountField(*ds, names[c])));
  }
  if (current > 0) {
    ds->SetRecNo(current);
    Grid1->selectRow(current - 1);
  }
  if (editing) ds->Edit();
}

void TEMailAddr1::Grid1CellClick(int row) {
  cds::TDataSet* ds = Book();
  if (!ds || row < 0 || row >= ds->RecordCount()) return;
  // The entry clicked is known by its ID: posting the entry being left may refill the grid.
  const QTableWidgetItem* idItem = Grid1->item(row, 0);
  // The text is copied out now: a refill clears the rows and deletes the item idItem points to.
  const QString id = idItem ? idItem->text() : QString();
  LeaveEntry();
  // An entry without an ID, or one that is not found, is reached by position instead: row 2
  // becomes record 3.
  if (id.isEmpty() || !ds->Locate(u"ID", rtl::Variant::FromInt64(id.toLongLong()))) ds->SetRecNo(row + 1);
  ds->Edit();
  ShowRecord();
}

void TEMailAddr1::AddBtnClick() {
  cds::TDataSet* ds = Book();
  if (!ds || !ds->Active()) return;
  // Must come before the edits are cleared. LeaveEntry compares them with the current record, so
  // emptied edits would count as typed changes and be posted over it.
  LeaveEntry();
  ds->Append();
  Edit1->clear();
  Edit2->clear();
  Edit1->setFocus();
}

void TEMailAddr1::LeaveEntry() {
  cds::TDataSet* ds = Book();
  if (!ds || !ds->Active()) return;
  const bool typed =
      Edit1->text() != AccountField(*ds, u"EMailName") || Edit2->text() != AccountField(*ds, u"EMailAddr");
  if (typed) {
    PostEntry();  // what was typed is kept, as Save keeps it
  } else {
    ds->Cancel();
  }
}

void TEMailAddr1::SaveBtnClick() {
  cds::TDataSet* ds = Book();
  if (!ds || !ds->Active()) return;
  PostEntry();
  ds->Edit();
}

void TEMailAddr1::PostEntry() {
  cds::TDataSet* ds = Book();
  if (ds->State() != cds::dsEdit && ds->State() != cds::dsInsert) ds->Edit();
  ds->FieldByName(u"EMailName").SetAsString(Edit1->text().toStdU16String());
  ds->FieldByName(u"EMailAddr").SetAsString(Edit2->text().toStdU16String());
  const QDateTime now = QDateTime::currentDateTime();
  // Filled only while it is empty, so later posts keep the first date. The C locale keeps the text
  // independent of the user's language.
  if (AccountField(*ds, u"DateCreated").isEmpty())
    ds->FieldByName(u"DateCreated")
        .SetAsString(QLocale::c().toString(now, QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdU16String());
  // Days since 30 December 1899, with the time as a fraction of a day: 1 January 1900 at 18:00 is
  // 2 days plus 64800000 / 86400000, so 2.75.
  ds->FieldByName(u"LastUpdated")
      .SetAsDateTime(QDate(1899, 12, 30).daysTo(now.date()) + now.time().msecsSinceStartOfDay() / 86400000.0);
  ds->Post();  // on disk at once (atomically), not only when the program closes
  // Has to follow the post, because FillGrid returns early for a record still being inserted.
  FillGrid();
}

void TEMailAddr1::DelBtnClick() {
  cds::TDataSet* ds = Book();
  if (!ds || !ds->Active()) return;
  if (ds->State() == cds::dsInsert) {
    // A new entry that was not posted has nothing stored to delete, so dropping the insert is
    // enough.
    ds->Cancel();
  } else {
    ds->Delete();
  }
  FillGrid();
  ShowRecord();
}

// Takes the address from the edit, not from the record, so one typed but not saved can be chosen
// too. A To field that already has text gets a semicolon first: A and B give A;B.
void TEMailAddr1::SelectBtnClick() {
  TTesselyn1& m = *Main();
  m.SELECT_EMAILADDR = Edit2->text();
  if (m.Mail().Edit18) {
    const QString to = m.Mail().Edit18->text();
    m.Mail().Edit18->setText(to.trimmed().isEmpty() ? to + m.SELECT_EMAILADDR
                                                    : to + QLatin1Char(';') + m.SELECT_EMAILADDR);
  }
  close();
}

void TEMailAddr1::CancelBtnClick() { close(); }

void TEMailAddr1::HelpBtnClick() { Main()->THelpBtnClick(); }

}  // namespace app
