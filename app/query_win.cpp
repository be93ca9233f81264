/*
 * Lets the user build a filter and a sort order in a window and applies them to a data set. The
 * three query entry points at the end pick a data set and its field names and pass them to
 * RunQuery, which fills the shared Inqry1 window and runs it until it closes. The window leaves
 * its result in two strings, which RunQuery checks against the data set's fields before closing
 * it, setting both and opening it again. If that fails, the former filter and order are put back.
 * Since one window serves all callers, what was typed for one query is still there at the next
 * unless a caller clears it.
 */
#include "app/query_win.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/app_windows.h"
#include "app/copy_convert.h"
#include "app/copy_convert_tab.h"
#include "app/help_win.h"
#include "app/style_list.h"
#include "app/tesselyn_m.h"
#include "platform/cds/client_dataset.h"
#include "platform/cds/filter.h"
#include "platform/ui/exception_box.h"

namespace app {

namespace {

// The button is made without a parent. It gets one when its layout, directly or through outer
// layouts, is added to the window's own layout, so each row built here must end up in that layout.
QPushButton* QueryButton(QLayout* layout, const char* name, const QString& text, const QString& hint = {}) {
  auto* b = new QPushButton(text);
  b->setObjectName(QLatin1String(name));
  if (!hint.isEmpty()) b->setToolTip(hint);
  layout->addWidget(b);
  return b;
}

// The combo is editable, so its text need not be one of the items. Readers therefore take
// currentText and trim it.
QComboBox* Combo(const char* name, const QStringList& items) {
  auto* c = new QComboBox;
  c->setObjectName(QLatin1String(name));
  c->setEditable(true);
  c->addItems(items);
  return c;
}

}  // namespace

// Builds the rows from top to bottom: condition inputs, collected filter, the two sort lists with
// their buttons, and the closing bar. The field combo and ListBox1 stay empty here, because
// RunQuery fills them for the data set at hand.
TInqry1::TInqry1(TTesselyn1* main)
    : TCompanionWindow(main, QStringLiteral("Database Table Inquiry"), 648, 365) {
  auto* v = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  LabelField = new QLabel(QStringLiteral("Select Field:"));
  LabelOperator = new QLabel(QStringLiteral("Select Operator:"));
  LabelValue = new QLabel(QStringLiteral("Enter Value:"));
  LabelLogical = new QLabel(QStringLiteral("Select Operator:"));
  CMBFIELDFLT = Combo("CMBFIELDFLT", {});
  CMBOPR = Combo("CMBOPR", {QStringLiteral("="), QStringLiteral("<="), QStringLiteral(">="),
                            QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("<>")});
  CMBOPR->setCurrentIndex(0);
  Edit1 = new QLineEdit;
  Edit1->setObjectName(QStringLiteral("Edit1"));
  CMBLGOP = Combo("CMBLGOP", {QStringLiteral("AND"), QStringLiteral("OR")});
  CMBLGOP->setCurrentIndex(0);
  g->addWidget(LabelField, 0, 0);
  g->addWidget(LabelOperator, 0, 1);
  g->addWidget(LabelValue, 0, 2);
  g->addWidget(LabelLogical, 0, 3);
  g->addWidget(CMBFIELDFLT, 1, 0);
  g->addWidget(CMBOPR, 1, 1);
  g->addWidget(Edit1, 1, 2);
  g->addWidget(CMBLGOP, 1, 3);
  v->addLayout(g);
  auto* filterRow = new QHBoxLayout;
  Memo1 = new QPlainTextEdit;
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setFixedHeight(50);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  filterRow->addWidget(Memo1, 1);
  FltAddBtn = QueryButton(filterRow, "FltAddBtn", QStringLiteral("+"), QStringLiteral("Add the condition"));
  FLtClrBtn =
      QueryButton(filterRow, "FLtClrBtn", QStringLiteral("Clear"), QStringLiteral("Clear the filter"));
  v->addLayout(filterRow);
  auto* sortRow = new QHBoxLayout;
  ListBox1 = new QListWidget;
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox2 = new QListWidget;
  ListBox2->setObjectName(QStringLiteral("ListBox2"));
  auto* sortButtons = new QVBoxLayout;
  SrtAddBtn = QueryButton(sortButtons, "SrtAddBtn", QStringLiteral(">"),
                          QStringLiteral("Sort by the selected field"));
  SrtDelBtn =
      QueryButton(sortButtons, "SrtDelBtn", QStringLiteral("<"), QStringLiteral("Remove the sort field"));
  SrtClrBtn =
      QueryButton(sortButtons, "SrtClrBtn", QStringLiteral("Clear"), QStringLiteral("Clear the sort fields"));
  sortButtons->addStretch(1);
  sortRow->addWidget(ListBox1, 1);
  sortRow->addLayout(sortButtons);
  sortRow->addWidget(ListBox2, 1);
  v->addLayout(sortRow, 1);
  auto* bar = new QHBoxLayout;
  bar->addStretch(1);
  OKBtn = QueryButton(bar, "OKBtn", QStringLiteral("OK"));
  CancelBtn = QueryButton(bar, "CancelBtn", QStringLiteral("Cancel"));
  HelpBtn = QueryButton(bar, "HelpBtn", QStringLiteral("Help"));
  v->addLayout(bar);

  connect(FltAddBtn, &QPushButton::clicked, this, ui::Guard([this] { FltAddBtnClick(); }));
  connect(FLtClrBtn, &QPushButton::clicked, this, ui::Guard([this] { FLtClrBtnClick(); }));
  connect(SrtAddBtn, &QPushButton::clicked, this, ui::Guard([this] { SrtAddBtnClick(); }));
  connect(SrtDelBtn, &QPushButton::clicked, this, ui::Guard([this] { SrtDelBtnClick(); }));
  connect(SrtClrBtn, &QPushButton::clicked, this, ui::Guard([this] { SrtClrBtnClick(); }));
  connect(OKBtn, &QPushButton::clicked, this, ui::Guard([this] { OKBtnClick(); }));
  connect(CancelBtn, &QPushButton::clicked, this, ui::Guard([this] { CancelBtnClick(); }));
  connect(HelpBtn, &QPushButton::clicked, this, ui::Guard([this] { HelpBtnClick(); }));
  // Losing the focus has no signal that covers each way of leaving the edit, so the window watches
  // the edit's events itself.
  Edit1->installEventFilter(this);
}

bool TInqry1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit1 && event->type() == QEvent::FocusOut) Edit1Exit();
  // The event is passed on after Edit1Exit, so the edit still handles its own loss of focus.
  return TCompanionWindow::eventFilter(watched, event);
}

void TInqry1::showEvent(QShowEvent* event) {
  // Fonts and colours are set before the base class handles the event, and again at each showing,
  // so a style changed in the meantime is picked up.
  FormShow();
  TCompanionWindow::showEvent(event);
}

void TInqry1::FormShow() {
  const QString style = Main()->STYLE_NAME.trimmed();
  const bool large = style == QLatin1String("BlackLarge.style") ||
                     style == QLatin1String("BlueLarge.style") || style == QLatin1String("GreenLarge.style");
  for (QWidget* w :
       {static_cast<QWidget*>(OKBtn), static_cast<QWidget*>(CancelBtn), static_cast<QWidget*>(HelpBtn),
        static_cast<QWidget*>(LabelField), static_cast<QWidget*>(LabelOperator),
        static_cast<QWidget*>(LabelValue), static_cast<QWidget*>(LabelLogical)}) {
    QFont f = w->font();
    f.setPixelSize(large ? 16 : 13);
    w->setFont(f);
  }
  // The two field lists take the style's text colour, as the main window's lists do.
  for (QWidget* list : {static_cast<QWidget*>(ListBox1), static_cast<QWidget*>(ListBox2)})
    SetStyleTextColor(list, Main()->ListBox7->currentRow());
  // Emptied at each showing, so a window closed without OK hands on nothing from an earlier query.
  // Memo1 and ListBox2 are left alone and still show the earlier entries.
  INQFILSTRG.clear();
  INQORDSTRG.clear();
}

// Numbers stay bare and other values are quoted, with inner quotes doubled. Field City, operator =
// and value O'Hara give [City] = 'O''Hara', while Age, > and 42 give [Age] > 42. The brackets keep
// a field name with spaces in one piece.
QString TInqry1::ConditionLine(const QString& field, const QString& op, const QString& value) {
  const QString v = value.trimmed();
  const QString shown = IsNumberText(v) ? v
                                        : QStringLiteral("'") +
                                              QString(v).replace(QStringLiteral("'"), QStringLiteral("''")) +
                                              QStringLiteral("'");
  return QStringLiteral("[") + field.trimmed() + QStringLiteral("] ") + op.trimmed() + QStringLiteral(" ") +
         shown;
}

void TInqry1::FltAddBtnClick() {
  if (CMBFIELDFLT->currentText().trimmed().isEmpty() || Edit1->text().trimmed().isEmpty()) return;
  QString line = ConditionLine(CMBFIELDFLT->currentText(), CMBOPR->currentText(), Edit1->text());
  // The logical operator stands in front of each condition but the first: with OR chosen, a second
  // line reads OR [Age] > 42. An empty memo therefore starts without one.
  if (!Memo1->toPlainText().isEmpty()) line = CMBLGOP->currentText().trimmed() + QStringLiteral(" ") + line;
  Memo1->appendPlainText(line);
}

void TInqry1::FLtClrBtnClick() { Memo1->clear(); }

bool TInqry1::SortFieldListed(const QString& name) const {
  for (int i = 0; i < ListBox2->count(); ++i)
    if (ListBox2->item(i)->text() == name) return true;
  return false;
}

void TInqry1::SrtAddBtnClick() {
  QListWidgetItem* item = ListBox1->currentItem();
  // A field can be listed once only. Without a selection, or with a field already listed, nothing
  // changes and the selection stays where it is.
  if (!item || SortFieldListed(item->text())) return;
  ListBox2->addItem(item->text());
  // The selection moves one row down, so repeated clicks add the fields one after another. On the
  // last row it stays.
  const int row = ListBox1->currentRow();
  if (row < ListBox1->count() - 1) ListBox1->setCurrentRow(row + 1);
}

void TInqry1::SrtDelBtnClick() {
  // takeItem removes the item from the list and hands over its ownership, so it must be deleted
  // here.
  if (QListWidgetItem* item = ListBox2->currentItem()) delete ListBox2->takeItem(ListBox2->row(item));
}

void TInqry1::SrtClrBtnClick() { ListBox2->clear(); }

void TInqry1::Edit1Exit() {
  // Shows how the value will be treated: ConditionLine uses the same test, so right-aligned means
  // a bare number and left-aligned a quoted text.
  Edit1->setAlignment(IsNumberText(Edit1->text()) ? Qt::AlignRight : Qt::AlignLeft);
}

void TInqry1::OKBtnClick() {
  INQFILSTRG = Memo1->toPlainText().split(QLatin1Char('\n')).join(QString());
  // The fields keep the list's order from top to bottom: City above Age gives City;Age, and an
  // empty list gives an empty order.
  QStringList order;
  for (int i = 0; i < ListBox2->count(); ++i) order << ListBox2->item(i)->text();
  INQORDSTRG = order.join(QLatin1Char(';'));
  accept();
}

void TInqry1::CancelBtnClick() { reject(); }

void TInqry1::HelpBtnClick() {
  Main()->FRMHELPWIN_FLG = true;
  if (HelpWin1) HelpWin1->show();
}

// ---- the main window's Query buttons ----

namespace {

// Throws the reason when the filter text does not parse or it or the order names a field the data set
// does not have.
void CheckQuery(const cds::TDataSet& ds, const std::u16string& filter, const std::u16string& order) {
  // Parsing comes first, because the field names are taken from the parsed filter, not searched
  // for in its text.
  const cds::TFilter parsed(filter);
  auto check = [&ds](const std::u16string& name) {
    if (ds.FieldDefs().IndexOf(name) < 0)
      throw std::runtime_error("Field '" + QString::fromStdU16String(name).toStdString() + "' not found");
  };
  for (const std::u16string& name : parsed.FieldNames()) check(name);
  // Empty parts are skipped, so an empty order passes with nothing to check.
  for (const QString& name : QString::fromStdU16String(order).split(QLatin1Char(';'), Qt::SkipEmptyParts))
    check(name.trimmed().toStdU16String());
}

// Fills the field lists, shows the window and applies its filter and order to the data set.
// requireActive: the View/Edit data sets are filtered only while they are still open.
void RunQuery(cds::TDataSet& ds, const QStringList& fields, bool requireActive) {
  if (!Inqry1) return;
  // An empty field list leaves the entries of the previous query in place.
  if (!fields.isEmpty()) {
    Inqry1->CMBFIELDFLT->clear();
    Inqry1->ListBox1->clear();
    Inqry1->CMBFIELDFLT->addItems(fields);
    Inqry1->ListBox1->addItems(fields);
  }
  Inqry1->exec();
  // The window runs its own event loop, so the data set may have been closed while it was open.
  if (requireActive && !ds.Active()) return;
  const std::u16string filter = Inqry1->INQFILSTRG.toStdU16String();
  const std::u16string order = Inqry1->INQORDSTRG.toStdU16String();
  // A filter or an order that cannot be applied is refused while the data set is still open: the grid
  // keeps the records it showed and the message says what is wrong.
  CheckQuery(ds, filter, order);
  // The old settings are read before the first change, since the catch block below needs them to
  // undo a query that fails half way.
  const std::u16string oldFilter = ds.Filter(), oldOrder = ds.IndexFieldNames();
  const bool oldFiltered = ds.Filtered();
  if (ds.Active()) ds.Close();
  try {
    ds.SetFilter(filter);
    ds.SetIndexFieldNames(order);
    ds.SetFiltered(true);
    ds.Open();
  } catch (...) {
    // The data set comes back as it was before the query.
    if (ds.Active()) ds.Close();
    ds.SetFilter(oldFilter);
    ds.SetIndexFieldNames(oldOrder);
    ds.SetFiltered(oldFiltered);
    ds.Open();
    // The caller gets the original error once the data set is open with its old settings.
    throw;
  }
}

QStringList FieldNamesOf(const cds::TDataSet& ds) {
  QStringList names;
  for (const cds::TFieldDef& d : ds.FieldDefs()) names << QString::fromStdU16String(d.Name);
  return names;
}

}  // namespace

void TTesselyn1::TQueryBtnClick() {
  // The two tests are independent: with both data sets open, the window appears twice, first for
  // the table and then for the client data set.
  if (FDTable1 && FDTable1->Active()) QueryTable();
  if (ClientDataSet1 && ClientDataSet1->Active()) QueryClientDataSet();
}

void TTesselyn1::QueryTable() {
  if (!FDTable1->Active()) return;
  RunQuery(*FDTable1, FieldNamesOf(*FDTable1), true);
}

void TTesselyn1::QueryClientDataSet() {
  if (!ClientDataSet1->Active()) return;
  RunQuery(*ClientDataSet1, FieldNamesOf(*ClientDataSet1), true);
}

void TCopyConvertTab::TQryBtnClick() {
  // Must come first, since the data sets are dereferenced below without a null test.
  m_.EnsureCopyDataSets();
  QStringList fields;
  for (int i = 0; i < ListBox1->count(); ++i) {
    const QString line = ListBox1->item(i)->text();
    // Only the text before the first separator is the field name: "Price - Float" gives "Price",
    // and a line without a separator is taken whole.
    const qsizetype sep = line.indexOf(QStringLiteral(" - "));
    fields << (sep < 0 ? line : line.left(sep));
  }
  if (m_.FREXL_FLG) return;  // a sheet has no data set to filter
  // The cast gives both branches the common base type, so one reference can stand for either data
  // set.
  cds::TDataSet& source = m_.FRCDS_FLG ? static_cast<cds::TDataSet&>(*m_.ClientDataSet3) : *m_.FDTable3;
  // Sort fields left over from another table could be unknown here, and CheckQuery would then
  // refuse the query.
  if (!fields.isEmpty() && Inqry1) Inqry1->ListBox2->clear();
  RunQuery(source, fields, false);
}

}  // namespace app
