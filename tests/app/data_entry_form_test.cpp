// The data-entry form of the Create/Edit tab over a client data set: typed values kept when the
// record is left, the wide text kinds, moving to the ends, and the tab's grid following the form.
#include "app/data_entry_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "app/create_edit_tab.h"
#include "app/data_grid.h"
#include "tests/app/app_test_support.h"

namespace {

using apptest::OpenCds;

struct DataEntryFormFieldSpec {
  const char* name;
  const char* type;
  const char* size;
};

class DataEntryForm : public apptest::ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    Start();
    Main().show();
    Main().TabControl1->setCurrentWidget(Main().TabItem2);
  }
  void TearDown() override {
    if (app::TblEntrFrm1) app::TblEntrFrm1->close();
    ProgramFolder::TearDown();
  }
  // A client data set designed field by field and saved, then the form opened on it.
  app::TTblEntrFrm1& Designed(const QString& file, const std::vector<DataEntryFormFieldSpec>& fields) {
    ui::FileDialogResult r;
    r.accepted = true;
    r.path = file;
    script->QueueFile(r);
    Main().CreateEdit().TDsgnNewBtn->click();
    Main().CreateEdit().Edit6->setText(QStringLiteral("t"));
    for (const DataEntryFormFieldSpec& f : fields) {
      Main().CreateEdit().Edit4->setText(QLatin1String(f.name));
      Main().CreateEdit().CMBFIELDTYP2->setCurrentIndex(
          Main().CreateEdit().FieldTypeIndexOfName(QLatin1String(f.type)));
      Main().CreateEdit().Edit5->setText(QLatin1String(f.size));
      Main().CreateEdit().DBSaveBtn->click();
    }
    Main().CreateEdit().TDsgnSaveBtn->click();
    EXPECT_EQ(Messages(), "");
    Main().CreateEdit().TDsgnFormBtn->click();
    EXPECT_NE(app::TblEntrFrm1, nullptr);
    return *app::TblEntrFrm1;
  }
  // The value control of the field at a structure row (the controls come in pairs: value, caption).
  static QWidget* ValueControl(app::TTblEntrFrm1& form, int field) {
    return form.EntryControls().value(2 * field);
  }
  static QString Shown(app::TTblEntrFrm1& form, int field) {
    QWidget* w = ValueControl(form, field);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    return QStringLiteral("?");
  }
  static void Type(app::TTblEntrFrm1& form, int field, const QString& text) {
    QWidget* w = ValueControl(form, field);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      e->setFocus();
      e->selectAll();
      QTest::keyClicks(e, text);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
      m->selectAll();
      QTest::keyClicks(m, text);
    }
  }
  std::string Messages() const {
    std::string s;
    for (const auto& m : script->Messages()) s += m.text.toStdString() + "\n";
    return s;
  }
};

// ---- Fault: New, values typed, then Prior dropped the typed values and posted an empty record ----

TEST_F(DataEntryForm, TypedValuesAreStoredWhenTheRecordIsLeft) {
  const QString file = File(QStringLiteral("t.cds"));
  app::TTblEntrFrm1& form =
      Designed(file, {{"ID", "AutoInc", ""}, {"Name", "String", "20"}, {"Qty", "Integer", ""}});
  for (const char* name : {"first", "second"}) {
    form.TNewBtn->click();
    Type(form, 1, QLatin1String(name));
    Type(form, 2, QStringLiteral("7"));
    form.TSaveBtn->click();
  }
  ASSERT_EQ(Messages(), "");
  // New, typed, Prior: the new record is stored with what was typed, and the form shows the record
  // before it; the status no longer asks for a Save.
  form.TNewBtn->click();
  Type(form, 1, QStringLiteral("typed"));
  Type(form, 2, QStringLiteral("42"));
  form.TPrevBtn->click();
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(Shown(form, 1), QStringLiteral("second"));
  EXPECT_NE(form.Label1->text(), QStringLiteral("New Record Added - Enter Data and click Save to Complete."));
  // A change typed into a record shown (without Edit) is kept when Next leaves it.
  Type(form, 1, QStringLiteral("second, changed"));
  form.TNxtBtn->click();
  EXPECT_EQ(Shown(form, 1), QStringLiteral("typed"));
  EXPECT_EQ(Shown(form, 2), QStringLiteral("42"));
  // New and nothing typed: leaving it adds no empty record.
  form.TNewBtn->click();
  form.TPrevBtn->click();
  EXPECT_EQ(Shown(form, 1), QStringLiteral("typed"));
  {
    auto ds = OpenCds(file);
    ASSERT_EQ(ds->RecordCount(), 3);
    QStringList names;
    for (ds->First(); !ds->Eof(); ds->Next()) names << QString::fromStdU16String(ds->Fields(1).AsString());
    EXPECT_EQ(names, (QStringList{"first", "second, changed", "typed"}));
  }
  // What was typed into a record that is then deleted goes with it, never into the record after it.
  form.TNewBtn->click();
  Type(form, 1, QStringLiteral("gone"));
  script->QueueAnswer(ui::MsgButton::Yes);
  form.TDelBtn->click();
  EXPECT_EQ(Shown(form, 1), QStringLiteral("typed"));
  form.TPrevBtn->click();
  form.TNxtBtn->click();
  EXPECT_EQ(Shown(form, 1), QStringLiteral("typed"));
  EXPECT_EQ(Main().ClientDataSet2->RecordCount(), 3);
  // A value the field cannot take stops the move: the form keeps the record and what was typed.
  form.TNewBtn->click();
  Type(form, 1, QStringLiteral("bad"));
  Type(form, 2, QStringLiteral("many"));
  form.TPrevBtn->click();
  EXPECT_NE(Messages(), "");
  EXPECT_EQ(Shown(form, 1), QStringLiteral("bad"));
  EXPECT_EQ(Main().ClientDataSet2->State(), cds::dsInsert);
}

// ---- Fault: WideString and WideMemo fields got no control ----

TEST_F(DataEntryForm, WideTextFieldsGetAnEditAndAMemoAndAreStored) {
  const QString file = File(QStringLiteral("w.cds"));
  app::TTblEntrFrm1& form = Designed(file, {{"Title", "WideString", "30"}, {"Body", "WideMemo", "0"}});
  ASSERT_EQ(form.EntryControls().size(), 4);
  QWidget* edit = ValueControl(form, 0);
  QWidget* memo = ValueControl(form, 1);
  ASSERT_NE(qobject_cast<QLineEdit*>(edit), nullptr);
  ASSERT_NE(qobject_cast<QPlainTextEdit*>(memo), nullptr);
  EXPECT_EQ(edit->width(), 200);
  EXPECT_EQ(memo->size(), QSize(250, 50));
  EXPECT_EQ(edit->property("Tag").toInt(), 0);
  EXPECT_EQ(memo->property("Tag").toInt(), 1);
  form.TNewBtn->click();
  qobject_cast<QLineEdit*>(edit)->setText(QStringLiteral("\u03b1\u03b2\u03b3 wide"));
  qobject_cast<QPlainTextEdit*>(memo)->setPlainText(QStringLiteral("line one\nline \u4e8c"));
  form.TSaveBtn->click();
  ASSERT_EQ(Messages(), "");
  auto ds = OpenCds(file);
  ASSERT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(ds->Fields(0).AsString(), u"\u03b1\u03b2\u03b3 wide");
  EXPECT_EQ(ds->Fields(1).AsString(), u"line one\nline \u4e8c");
}

// ---- Fault: Prior and Next did not always move after an end was reached, and the tab's grid
// highlighted another row than the form's record ----

TEST_F(DataEntryForm, PriorAndNextMoveOneRecordAndTheGridFollows) {
  const QString file = File(QStringLiteral("n.cds"));
  app::TTblEntrFrm1& form = Designed(file, {{"Name", "String", "10"}});
  for (const char* name : {"11", "55", "99"}) {
    form.TNewBtn->click();
    Type(form, 0, QLatin1String(name));
    form.TSaveBtn->click();
  }
  ASSERT_EQ(Messages(), "");
  Main().ClientDataSet2->First();
  form.RebuildEntryControls();
  QTableView* grid = Main().Grid4;
  ASSERT_FALSE(grid->isHidden());
  const struct {
    QPushButton* button;
    const char* shown;
  } steps[] = {{form.TNxtBtn, "55"},  {form.TNxtBtn, "99"},  {form.TNxtBtn, "99"}, {form.TPrevBtn, "55"},
               {form.TPrevBtn, "11"}, {form.TPrevBtn, "11"}, {form.TNxtBtn, "55"}};
  int i = 0;
  for (const auto& s : steps) {
    QTest::mouseClick(s.button, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(form, 0), QLatin1String(s.shown)) << "step " << i;
    EXPECT_EQ(grid->currentIndex().row(), Main().ClientDataSet2->RecNo() - 1) << "step " << i;
    EXPECT_EQ(Main().BindSourceDB4->data(grid->currentIndex(), Qt::DisplayRole).toString(),
              QLatin1String(s.shown))
        << "step " << i;
    ++i;
  }
}

}  // namespace
