// The data-set conventions, one table of behaviour run against every back end: the client data set
// (a .cds file), SQLite, Firebird (embedded) and MariaDB (when the test server runs).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/cds/client_dataset.h"
#include "platform/data/connection.h"
#include "platform/data/table.h"
#include "tests/platform/data/test_util.h"
#include "tests/support/ci_required.h"

using namespace datatest;

namespace {

enum class Backend { Cds, SQLite, Firebird, MariaDB };

std::string Name(Backend b) {
  switch (b) {
    case Backend::Cds:
      return "Cds";
    case Backend::SQLite:
      return "SQLite";
    case Backend::Firebird:
      return "Firebird";
    case Backend::MariaDB:
      return "MariaDB";
  }
  return "?";
}

// A data set (ID Integer, Name String 20) of a back end, created empty in a temporary place.
class DataSetBehaviour : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::MariaDB && !ServiceStarted("mariadb.env"))
      TESS_SKIP_UNLESS_CI("the MariaDB test server is not running (tests/services)");
    Create();
  }
  void TearDown() override {
    ds_.reset();
    if (GetParam() == Backend::MariaDB && conn_) {
      try {
        conn_->DropTable(u"people");
      } catch (...) {
      }
    }
    conn_.reset();
    if (!database_.empty())
      Shell("mariadb --no-defaults -h127.0.0.1 -P" + ServiceValue("mariadb", "PORT") + " -u" +
            ServiceValue("mariadb", "USER") + " -p" + Sh(ServiceValue("mariadb", "PASSWORD")) + " -e " +
            Sh("DROP DATABASE IF EXISTS " + database_) + " 2>/dev/null");
  }

  void Create() {
    cds::TFieldDefs defs;
    defs.Add(u"ID", cds::ftInteger);
    defs.Add(u"Name", cds::ftString, 20);
    if (GetParam() == Backend::Cds) {
      auto c = std::make_unique<cds::TClientDataSet>();
      c->FieldDefs() = defs;
      c->SetFileName(tmp_ / "people.cds");
      c->CreateDataSet();
      ds_ = std::move(c);
      return;
    }
    conn_ = std::make_unique<data::TConnection>();
    auto& p = conn_->Params();
    if (GetParam() == Backend::SQLite) {
      p.Add(u"DriverID=SQLite");
      p.Add(u"CreateDatabase=yes");
      p.Add(U("Database=" + (tmp_ / "people.sdb")));
    } else if (GetParam() == Backend::Firebird) {
      p.Add(u"DriverID=FB");
      p.Add(u"BaseDriverID=IB");
      p.Add(u"User_Name=sysdba");
      p.Add(u"Password=bluegrove");
      p.Add(u"CreateDatabase=yes");
      p.Add(U("Database=" + (tmp_ / "people.fdb")));
    } else {
      p.Add(u"BaseDriverID=MySQL");
      p.Add(u"DriverID=MySQL");
      p.Add(u"Server=localhost");
      p.Add(U("Port=" + ServiceValue("mariadb", "PORT")));
      p.Add(U("User_Name=" + ServiceValue("mariadb", "USER")));
      p.Add(U("Password=" + ServiceValue("mariadb", "PASSWORD")));
      p.Add(u"CreateDatabase=yes");
      // A database of its own, so that test runs on one server do not meet each other's tables.
      std::random_device rd;
      database_ = "tess_behaviour_" + std::to_string(rd() % 1000000000u);
      p.Add(U("Database=/home/user/data/" + database_ + ".MYD"));
    }
    conn_->Open();
    conn_->CreateTable(u"people", defs, true);
    auto t = std::make_unique<data::TTable>(conn_.get());
    t->SetTableName(u"people");
    t->Open();
    ds_ = std::move(t);
  }

  void Add(int id, const char16_t* name) {
    ds_->Append();
    ds_->FieldByName(u"ID").SetAsInteger(id);
    ds_->FieldByName(u"Name").SetAsString(name);
    ds_->Post();
  }
  void AddThree() {
    Add(1, u"Ann");
    Add(2, u"Bob");
    Add(3, u"Cy");
  }
  // The IDs in the visible order; the position is put back.
  std::vector<int64_t> Ids() {
    std::vector<int64_t> out;
    const int keep = ds_->RecNo();
    for (ds_->First(); !ds_->Eof(); ds_->Next()) out.push_back(ds_->FieldByName(u"ID").AsInteger());
    if (keep > 0) ds_->SetRecNo(keep);
    return out;
  }
  std::u16string NameNow() { return ds_->FieldByName(u"Name").AsString(); }
  // The events a call tells its listeners.
  std::vector<cds::TDataEvent> EventsOf(const std::function<void()>& fn) {
    std::vector<cds::TDataEvent> seen;
    const int id = ds_->AddListener([&](cds::TDataEvent e) { seen.push_back(e); });
    fn();
    ds_->RemoveListener(id);
    return seen;
  }

  TempDir tmp_;
  std::unique_ptr<data::TConnection> conn_;
  std::string database_;  // the MariaDB database of this test, dropped afterwards
  std::unique_ptr<cds::TDataSet> ds_;
};

using E = cds::TDataEvent;

TEST_P(DataSetBehaviour, NavigationSetsBofEofAndStopsAtTheEnds) {
  EXPECT_TRUE(ds_->Bof());
  EXPECT_TRUE(ds_->Eof());
  EXPECT_EQ(ds_->RecNo(), 0);
  ds_->Next();  // nothing to move to
  EXPECT_TRUE(ds_->Eof());
  AddThree();
  ds_->First();
  EXPECT_TRUE(ds_->Bof());
  EXPECT_FALSE(ds_->Eof());
  EXPECT_EQ(ds_->RecNo(), 1);
  ds_->Next();
  ds_->Next();
  EXPECT_EQ(ds_->RecNo(), 3);
  EXPECT_FALSE(ds_->Eof());
  ds_->Next();  // past the last: Eof, the record stays
  EXPECT_TRUE(ds_->Eof());
  EXPECT_EQ(ds_->RecNo(), 3);
  ds_->Prior();
  EXPECT_FALSE(ds_->Bof());
  EXPECT_FALSE(ds_->Eof());
  EXPECT_EQ(ds_->RecNo(), 2);
  ds_->Prior();
  ds_->Prior();
  EXPECT_TRUE(ds_->Bof());
  EXPECT_EQ(ds_->RecNo(), 1);
  ds_->Last();
  EXPECT_TRUE(ds_->Eof());
  EXPECT_EQ(NameNow(), u"Cy");
  ds_->SetRecNo(99);  // clamped
  EXPECT_EQ(ds_->RecNo(), 3);
  EXPECT_EQ(ds_->RecordCount(), 3);
}

TEST_P(DataSetBehaviour, EditOnAnEmptySetAppends) {
  ds_->Edit();
  EXPECT_EQ(ds_->State(), cds::dsInsert);
  EXPECT_EQ(ds_->RecNo(), 0);
  ds_->FieldByName(u"ID").SetAsInteger(7);
  ds_->Post();
  EXPECT_EQ(ds_->State(), cds::dsBrowse);
  EXPECT_EQ(ds_->RecordCount(), 1);
  EXPECT_EQ(ds_->RecNo(), 1);
  EXPECT_FALSE(ds_->Eof());
}

TEST_P(DataSetBehaviour, PostAndCancelTellTheSameEventsEverywhere) {
  AddThree();
  ds_->SetRecNo(2);
  ds_->Edit();
  ds_->FieldByName(u"Name").SetAsString(u"Zed");
  EXPECT_EQ(EventsOf([&] { ds_->Cancel(); }), (std::vector<E>{E::StateChange, E::RecordChange}));
  EXPECT_EQ(NameNow(), u"Bob");
  EXPECT_EQ(ds_->RecNo(), 2);
  ds_->Edit();
  ds_->FieldByName(u"Name").SetAsString(u"Bea");
  EXPECT_EQ(EventsOf([&] { ds_->Post(); }), (std::vector<E>{E::StateChange, E::DataSetChange}));
  EXPECT_EQ(NameNow(), u"Bea");
  EXPECT_EQ(EventsOf([&] { ds_->Cancel(); }), std::vector<E>{});  // nothing pending
  EXPECT_EQ(EventsOf([&] { ds_->Next(); }), std::vector<E>{E::Scroll});
  EXPECT_TRUE(EventsOf([&] { ds_->Next(); }).empty());  // already on the last record
}

TEST_P(DataSetBehaviour, MovingWhileEditingPostsFirst) {
  AddThree();
  ds_->First();
  ds_->Edit();
  ds_->FieldByName(u"Name").SetAsString(u"Anna");
  ds_->Next();
  EXPECT_EQ(ds_->State(), cds::dsBrowse);
  EXPECT_EQ(ds_->RecNo(), 2);
  ds_->First();
  EXPECT_EQ(NameNow(), u"Anna");
  // A client data set writes its file at the post, so nothing is left unsaved there; a table's records
  // are the database's.
  EXPECT_EQ(ds_->Changed(), GetParam() != Backend::Cds);
  // And it reached the storage: a fresh open reads it.
  ds_->Close();
  ds_->Open();
  ASSERT_TRUE(ds_->Locate(u"ID", rtl::Variant::FromInteger(1)));
  EXPECT_EQ(NameNow(), u"Anna");
  EXPECT_FALSE(ds_->Changed());
}

TEST_P(DataSetBehaviour, InsertGoesBeforeTheCurrentRecordAndAppendAfterTheLast) {
  AddThree();
  ds_->SetRecNo(2);
  ds_->Insert();
  EXPECT_EQ(ds_->RecNo(), 0);
  ds_->FieldByName(u"ID").SetAsInteger(9);
  ds_->Post();
  EXPECT_EQ(ds_->RecNo(), 2);
  EXPECT_EQ(Ids(), (std::vector<int64_t>{1, 9, 2, 3}));
  ds_->First();
  Add(4, u"Di");
  EXPECT_EQ(ds_->RecNo(), 5);
  EXPECT_EQ(Ids(), (std::vector<int64_t>{1, 9, 2, 3, 4}));
}

// Another record is read where it stands: an insert or an edit stays pending and untouched, the
// position, Eof and Bof stay, no listener hears of it, and nothing can be written meanwhile.
TEST_P(DataSetBehaviour, ARecordIsReadWithoutMovingOrLeavingAnEdit) {
  AddThree();
  ds_->Last();
  ds_->Next();  // Eof on the last record
  ds_->Append();
  ds_->FieldByName(u"Name").SetAsString(u"New");
  std::vector<std::u16string> names;
  const auto events = EventsOf([&] {
    for (int r = 0; r <= 4; ++r) ds_->ReadRecord(r, [&] { names.push_back(NameNow()); });
  });
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Ann", u"Bob", u"Cy"}));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(ds_->State(), cds::dsInsert);
  EXPECT_EQ(NameNow(), u"New");
  ds_->ReadRecord(1, [&] { EXPECT_THROW(ds_->FieldByName(u"Name").SetAsString(u"X"), cds::EDatabaseError); });
  EXPECT_EQ(NameNow(), u"New");
  ds_->Cancel();
  EXPECT_EQ(ds_->RecNo(), 3);
  EXPECT_TRUE(ds_->Eof());
  ds_->SetRecNo(2);
  ds_->Edit();
  ds_->FieldByName(u"Name").SetAsString(u"Bea");
  ds_->ReadRecord(2, [&] { EXPECT_EQ(NameNow(), u"Bob"); });  // the stored record, not the edit
  EXPECT_EQ(NameNow(), u"Bea");
  ds_->Post();
  EXPECT_EQ(Ids(), (std::vector<int64_t>{1, 2, 3}));
  ds_->ReadRecord(2, [&] { EXPECT_EQ(NameNow(), u"Bea"); });
}

TEST_P(DataSetBehaviour, DeleteCancelsAnInsertAndRefusesAnEmptySet) {
  EXPECT_EQ(ErrorOf([&] { ds_->Delete(); }), "Cannot perform this operation on an empty dataset");
  AddThree();
  ds_->Append();
  ds_->Delete();  // only the pending insert goes
  EXPECT_EQ(ds_->State(), cds::dsBrowse);
  EXPECT_EQ(ds_->RecordCount(), 3);
  ds_->Last();
  ds_->Edit();  // a pending edit is dropped with its record
  ds_->FieldByName(u"Name").SetAsString(u"x");
  ds_->Delete();
  EXPECT_EQ(ds_->State(), cds::dsBrowse);
  EXPECT_EQ(ds_->RecNo(), 2);  // the new last record
  EXPECT_EQ(Ids(), (std::vector<int64_t>{1, 2}));
  ds_->First();
  ds_->Delete();
  ds_->Delete();
  EXPECT_TRUE(ds_->IsEmpty());
  EXPECT_TRUE(ds_->Bof());
  EXPECT_TRUE(ds_->Eof());
  EXPECT_EQ(ds_->RecNo(), 0);
}

TEST_P(DataSetBehaviour, LocateMovesOnlyWhenItFinds) {
  AddThree();
  ds_->First();
  EXPECT_FALSE(ds_->Locate(u"Name", rtl::Variant::FromString(u"bob")));  // case-sensitive
  EXPECT_EQ(ds_->RecNo(), 1);
  EXPECT_TRUE(ds_->Locate(u"Name", rtl::Variant::FromString(u"Bob")));
  EXPECT_EQ(ds_->RecNo(), 2);
  EXPECT_TRUE(ds_->Locate(u"ID", rtl::Variant::FromInteger(3)));
  EXPECT_EQ(ds_->RecNo(), 3);
  EXPECT_EQ(ErrorOf([&] { ds_->Locate(u"Nope", rtl::Variant::FromInteger(1)); }), "Field 'Nope' not found");
}

TEST_P(DataSetBehaviour, FilterOrderAndClosedSet) {
  AddThree();
  ds_->SetFilter(u"ID > 1");
  ds_->SetFiltered(true);
  EXPECT_EQ(ds_->RecordCount(), 2);
  EXPECT_EQ(Ids(), (std::vector<int64_t>{2, 3}));
  ds_->SetFiltered(false);
  ds_->SetIndexFieldNames(u"Name");
  EXPECT_EQ(Ids(), (std::vector<int64_t>{1, 2, 3}));
  ds_->Close();
  EXPECT_EQ(ds_->RecordCount(), 0);
  EXPECT_EQ(ErrorOf([&] { ds_->Edit(); }), "Cannot perform this operation on a closed dataset");
  EXPECT_EQ(ErrorOf([&] { ds_->First(); }), "Cannot perform this operation on a closed dataset");
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, DataSetBehaviour,
                         ::testing::Values(Backend::Cds, Backend::SQLite, Backend::Firebird,
                                           Backend::MariaDB),
                         [](const auto& caseInfo) { return Name(caseInfo.param); });

}  // namespace
