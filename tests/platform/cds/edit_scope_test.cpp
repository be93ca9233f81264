// A record edit that is posted whole or not at all.
#include "platform/cds/edit_scope.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/cds/client_dataset.h"

namespace {

using namespace cds;

void Define(TClientDataSet& ds) {
  ds.FieldDefs().Clear();
  ds.FieldDefs().Add(u"Name", ftString, 20, true);
  ds.FieldDefs().Add(u"Note", ftString, 20);
  ds.CreateDataSet();
}

TEST(CdsEditScope, APostedRecordStaysAndAnAbandonedOneGoes) {
  TClientDataSet ds;
  Define(ds);
  {
    ds.Append();
    TEditScope edit(ds);
    ds.FieldByName(u"Name").SetAsString(u"kept");
    edit.Post();
  }
  EXPECT_EQ(ds.State(), dsBrowse);
  ASSERT_EQ(ds.RecordCount(), 1);

  // An error between the first value and the post: the new record is not stored.
  EXPECT_THROW(
      {
        ds.Append();
        TEditScope edit(ds);
        ds.FieldByName(u"Name").SetAsString(u"half");
        throw std::runtime_error("stopped");
      },
      std::runtime_error);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.RecordCount(), 1);

  // An edit of the stored record given up: its old values stay.
  EXPECT_THROW(
      {
        ds.First();
        ds.Edit();
        TEditScope edit(ds);
        ds.FieldByName(u"Note").SetAsString(u"changed");
        ds.FieldByName(u"Nope");  // no such field
        edit.Post();
      },
      EDatabaseError);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_TRUE(ds.FieldByName(u"Note").IsNull());
  EXPECT_EQ(ds.FieldByName(u"Name").AsString(), u"kept");
}

TEST(CdsEditScope, AFailedPostReportsItsErrorAndCancels) {
  TClientDataSet ds;
  Define(ds);
  try {
    ds.Append();
    TEditScope edit(ds);
    ds.FieldByName(u"Note").SetAsString(u"no name");
    edit.Post();  // the required name is missing
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'Name' must have a value");
  }
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.RecordCount(), 0);

  // A scope over a data set that is not editing leaves it as it is.
  { TEditScope idle(ds); }
  EXPECT_EQ(ds.State(), dsBrowse);
}

}  // namespace
