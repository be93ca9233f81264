// The grid model over a data set: a large data set is read only as far as the grid shows it.
#include "app/data_grid.h"

#include <gtest/gtest.h>

#include <QTableView>

#include "platform/cds/client_dataset.h"

namespace {

// A client data set that counts how often a field value is read.
class CountingDataSet : public cds::TClientDataSet {
 public:
  mutable long reads = 0;

 protected:
  rtl::Variant GetFieldValue(int field) const override {
    ++reads;
    return cds::TClientDataSet::GetFieldValue(field);
  }
};

constexpr int kDataGridRows = 100000;

void Fill(CountingDataSet& ds) {
  ds.FieldDefs().Add(u"ID", cds::ftInteger);
  ds.FieldDefs().Add(u"Name", cds::ftString, 20);
  ds.CreateDataSet();
  for (int i = 0; i < kDataGridRows; ++i) {
    ds.Append();
    ds.Fields(0).SetAsInteger(i);
    ds.Fields(1).SetAsString(u"Name " + QString::number(i).toStdU16String());
    ds.Post();
  }
}

QString Cell(const app::TDataSetModel& m, int row, int col) { return m.index(row, col).data().toString(); }

TEST(DataSetModel, AHundredThousandRowsAreReadOnlyAsFarAsTheGridShowsThem) {
  CountingDataSet ds;
  Fill(ds);
  ds.SetRecNo(5);
  ds.reads = 0;

  app::TDataSetModel model;
  model.SetDataSet(&ds);
  EXPECT_EQ(model.rowCount(), kDataGridRows);
  EXPECT_EQ(model.columnCount(), 2);
  EXPECT_LT(ds.reads, 1000) << "opening the grid read every record";

  // Any row can be shown, and showing it leaves the data set where it was.
  EXPECT_EQ(Cell(model, kDataGridRows - 1, 1), QStringLiteral("Name 99999"));
  EXPECT_EQ(Cell(model, 0, 0), QStringLiteral("0"));
  EXPECT_EQ(Cell(model, 50000, 1), QStringLiteral("Name 50000"));
  EXPECT_EQ(ds.RecNo(), 5);

  // An edit posted by moving to another row shows its new text, and the post reads no more than a page.
  ds.reads = 0;
  ASSERT_TRUE(model.setData(model.index(10, 1), QStringLiteral("Changed"), Qt::EditRole));
  EXPECT_EQ(Cell(model, 10, 1), QStringLiteral("Changed"));
  model.MoveToRow(11);
  EXPECT_EQ(ds.State(), cds::dsBrowse);
  EXPECT_EQ(ds.RecNo(), 12);
  EXPECT_EQ(Cell(model, 10, 1), QStringLiteral("Changed"));
  EXPECT_EQ(Cell(model, 11, 1), QStringLiteral("Name 11"));
  EXPECT_LT(ds.reads, 1000) << "a post read every record again";

  // A record appended through the model becomes the last row.
  ds.Append();
  EXPECT_EQ(model.rowCount(), kDataGridRows + 1);
  ds.Fields(0).SetAsInteger(kDataGridRows);
  ds.Fields(1).SetAsString(u"Added");
  ds.Post();
  EXPECT_EQ(model.rowCount(), kDataGridRows + 1);
  EXPECT_EQ(Cell(model, kDataGridRows, 1), QStringLiteral("Added"));
}

TEST(DataSetModel, EveryRowOfAPacketFileShowsItsTextsNullsBlank) {
  cds::TClientDataSet ds;
  ds.SetFileName(TESS_SOURCE_DIR "/tests/platform/cds/data/people_xml.cds");
  ds.Open();
  app::TDataSetModel model;
  model.SetDataSet(&ds);
  ASSERT_EQ(model.rowCount(), 2);
  // The second record has empty (null) number, date, flag, memo and picture fields.
  const QStringList second = {QStringLiteral("2"),
                              QStringLiteral("Bo & Co"),
                              QStringLiteral("K\u00f6ln"),
                              QString(),
                              QString(),
                              QString(),
                              QString(),
                              QString()};
  for (int col = 0; col < second.size(); ++col) EXPECT_EQ(Cell(model, 1, col), second.at(col)) << col;
  EXPECT_EQ(Cell(model, 0, 1), QStringLiteral("Ann"));
  EXPECT_EQ(ds.RecNo(), 1);
}

// ---- Fault: while a record was inserted (or edited) the rows not read before showed blank, as if
// they were deleted, until the record was posted ----

TEST(DataSetModel, EveryRowShowsWhileARecordIsInsertedOrEdited) {
  cds::TClientDataSet ds;
  ds.FieldDefs().Add(u"ID", cds::ftInteger);
  ds.FieldDefs().Add(u"Name", cds::ftString, 20);
  ds.CreateDataSet();
  app::TDataSetModel model;
  model.SetDataSet(&ds);
  constexpr int kCount = 150;
  for (int i = 0; i < kCount; ++i) {
    ds.Append();
    ds.Fields(0).SetAsInteger(i);
    ds.Fields(1).SetAsString(u"Name " + QString::number(i).toStdU16String());
    ds.Post();
  }
  // An edit posted by the append: the rows are read again with the record being inserted.
  ds.SetRecNo(3);
  ds.Edit();
  ds.Fields(1).SetAsString(u"Edited");
  ds.Append();
  ASSERT_EQ(ds.State(), cds::dsInsert);
  ASSERT_EQ(model.rowCount(), kCount + 1);
  for (int row = 0; row < kCount; ++row)
    EXPECT_EQ(Cell(model, row, 1), row == 2 ? QStringLiteral("Edited") : QStringLiteral("Name %1").arg(row))
        << row;
  EXPECT_EQ(ds.State(), cds::dsInsert);
  ds.Fields(1).SetAsString(u"Inserted");
  EXPECT_EQ(Cell(model, kCount, 1), QStringLiteral("Inserted"));
  ds.Post();
  // While another record is edited, too.
  ds.SetRecNo(100);
  ds.Edit();
  ds.Fields(1).SetAsString(u"Typing");
  for (int row : {0, 64, 99, 128, kCount})
    EXPECT_EQ(Cell(model, row, 1), row == 99       ? QStringLiteral("Typing")
                                   : row == kCount ? QStringLiteral("Inserted")
                                                   : QStringLiteral("Name %1").arg(row))
        << row;
  EXPECT_EQ(ds.RecNo(), 100);
  EXPECT_EQ(ds.State(), cds::dsEdit);
}

// ---- Fault: a cell editor left open on a row the data set was moved away from (by another window)
// wrote itself back when the grid followed, taking the data set back to that row ----

TEST(GridLink, AnEditorLeftOpenDoesNotTakeTheDataSetBack) {
  cds::TClientDataSet ds;
  ds.FieldDefs().Add(u"Name", cds::ftString, 20);
  ds.CreateDataSet();
  for (const char16_t* name : {u"a", u"b", u"c"}) {
    ds.Append();
    ds.Fields(0).SetAsString(name);
    ds.Post();
  }
  app::TDataSetModel model;
  model.SetDataSet(&ds);
  QTableView grid;
  app::TGridLink link(&grid, &model, nullptr);
  grid.setEditTriggers(QAbstractItemView::AllEditTriggers);
  ds.First();
  link.FollowDataSet();
  grid.edit(model.index(0, 0));
  ASSERT_NE(grid.indexWidget(model.index(0, 0)), nullptr);
  ds.Next();  // as the data-entry form or code moves it
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(grid.currentIndex().row(), 1);
  EXPECT_EQ(ds.State(), cds::dsBrowse);
  ds.Next();
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_EQ(grid.currentIndex().row(), 2);
}

}  // namespace
