// Filters and index ordering over a client data set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cds/client_dataset.h"
#include "platform/cds/filter.h"

namespace {

using namespace cds;

// People: ID, Name, Age, City, Qty, Joined (a date); row 6 has nulls.
void FillPeople(TClientDataSet& ds) {
  ds.FieldDefs().Clear();
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"Name", ftString, 20);
  ds.FieldDefs().Add(u"Age", ftInteger);
  ds.FieldDefs().Add(u"City", ftString, 20);
  ds.FieldDefs().Add(u"Qty", ftFloat);
  ds.CreateDataSet();
  struct Row {
    int id;
    const char16_t* name;
    int age;
    const char16_t* city;
    double qty;
  } rows[] = {
      {1, u"Bob", 35, u"Oslo", 2},   {2, u"Bob", 25, u"O'Brien", 7}, {3, u"Ann", 41, u"O'Brien", 1},
      {4, u"ann", 30, u"Bergen", 5}, {5, u"Cy", 31, u"Oslo", 4.5},
  };
  for (const auto& r : rows) {
    ds.Append();
    ds.FieldByName(u"ID").SetAsInteger(r.id);
    ds.FieldByName(u"Name").SetAsString(r.name);
    ds.FieldByName(u"Age").SetAsInteger(r.age);
    ds.FieldByName(u"City").SetAsString(r.city);
    ds.FieldByName(u"Qty").SetAsFloat(r.qty);
    ds.Post();
  }
  ds.Append();  // row 6: only an ID
  ds.FieldByName(u"ID").SetAsInteger(6);
  ds.Post();
}

std::vector<int64_t> Ids(TClientDataSet& ds) {
  std::vector<int64_t> out;
  for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(u"ID").AsInteger());
  return out;
}

TEST(CdsFilter, Table) {
  struct Case {
    const char16_t* filter;
    std::vector<int64_t> ids;
  } cases[] = {
      // The texts the query window builds: lines joined with nothing between them.
      {u"[Name] = 'Bob'AND [Age] > 30", {1}},
      {u"[City] <> 'O''Brien' OR [Qty] >= 5", {1, 2, 4, 5}},
      {u"[City] = 'O''Brien'", {2, 3}},
      {u"[Qty] >= 5AND [Age] < 30", {2}},
      {u"[Qty] = 4.5OR [Age] = 41", {3, 5}},
      {u"[Qty] = 4,5", {5}},  // a decimal comma, as a comma locale writes the number
      {u"[Age] <= 30", {2, 4}},
      {u"[Age] >= 41", {3}},
      {u"[Age] < 25", {}},
      {u"[Name] = 'ann'", {4}},  // text is compared exactly
      {u"[Name] > 'B'", {1, 2, 4, 5}},
      {u"[Age] <> 35", {2, 3, 4, 5}},  // a null is never equal or unequal
      {u"[Age] = '35'", {1}},          // a quoted number against a number field
      {u"[Name] IS NULL", {6}},
      {u"[Name] IS NOT NULL AND NOT ([City] = 'Oslo')", {2, 3, 4}},
      {u"([Age] > 40 OR [Age] < 26) AND [City] = 'O''Brien'", {2, 3}},
      {u"[Name] LIKE 'B%'", {1, 2}},
      {u"City = 'Oslo' and Qty < 3", {1}},
      {u"", {1, 2, 3, 4, 5, 6}},
      {u"   ", {1, 2, 3, 4, 5, 6}},
  };
  TClientDataSet ds;
  FillPeople(ds);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.filter, c.filter + std::char_traits<char16_t>::length(c.filter)));
    ds.SetFilter(c.filter);
    ds.SetFiltered(true);
    EXPECT_EQ(Ids(ds), c.ids);
    EXPECT_EQ(ds.RecordCount(), static_cast<int>(c.ids.size()));
  }
  ds.SetFiltered(false);
  EXPECT_EQ(ds.RecordCount(), 6);
}

// A Boolean compares as 0 or 1 and a date as its day count, against numbers as against each other.
TEST(CdsFilter, BooleansAndDatesCompareAsNumbers) {
  TClientDataSet ds;
  ds.FieldDefs().Add(u"ID", ftInteger);
  ds.FieldDefs().Add(u"Paid", ftBoolean);
  ds.FieldDefs().Add(u"Due", ftDateTime);
  ds.CreateDataSet();
  const struct {
    int id;
    bool paid;
    double due;
  } rows[] = {{1, true, 45000}, {2, false, 45001.5}, {3, true, 44999}};
  for (const auto& r : rows) {
    ds.Append();
    ds.FieldByName(u"ID").SetAsInteger(r.id);
    ds.FieldByName(u"Paid").SetAsBoolean(r.paid);
    ds.FieldByName(u"Due").SetAsDateTime(r.due);
    ds.Post();
  }
  const struct {
    const char16_t* filter;
    std::vector<int64_t> ids;
  } cases[] = {
      {u"[Paid] = 1", {1, 3}},
      {u"[Paid] < 1", {2}},
      {u"[Paid] = True", {1, 3}},
      {u"[Due] > 45000", {2}},
      {u"[Due] <= 45000", {1, 3}},
      {u"[Due] = 45001.5", {2}},
      {u"[Paid] = 1 AND [Due] >= 45000", {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.filter, c.filter + std::char_traits<char16_t>::length(c.filter)));
    ds.SetFilter(c.filter);
    ds.SetFiltered(true);
    EXPECT_EQ(Ids(ds), c.ids);
  }
}

TEST(CdsFilter, BadTextsAreRefusedClearly) {
  const char16_t* bad[] = {u"[Name] = 'Bob",  u"[Name = 'Bob'", u"[Age] >",   u"[Age] 30",
                           u"[Age] > 30 AND", u"([Age] > 30",   u"[Age] # 3", u"[Age] > 30)"};
  for (const char16_t* text : bad) {
    SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)));
    EXPECT_THROW(TFilter{text}, EFilterError);
  }
  // Nesting and length are bounded: no stack exhaustion on hostile texts.
  std::u16string deep(100000, u'(');
  EXPECT_THROW(TFilter{deep}, EFilterError);
  std::u16string longText = u"[A] = 1";
  for (int i = 0; i < 5000; ++i) longText += u" OR [A] = 1";
  EXPECT_THROW(TFilter{longText}, EFilterError);
}

TEST(CdsFilter, UnknownFieldOrBadTextFailsWhenApplied) {
  TClientDataSet ds;
  FillPeople(ds);
  ds.SetFilter(u"[Nope] = 1");
  EXPECT_THROW(ds.SetFiltered(true), EDatabaseError);
  EXPECT_THROW(ds.SetFilter(u"[Age] >"), EFilterError);
  ds.SetFilter(u"");
  EXPECT_EQ(ds.RecordCount(), 6);
}

TEST(CdsFilter, ParsedOnceEvaluatedBySlot) {
  TFilter f(u"[A] > 2 AND [b] = 'x' OR [a] = 0");
  ASSERT_EQ(f.FieldNames().size(), 2u);  // names are matched without case
  auto rec = [](int64_t a, const char16_t* b) {
    return [=](size_t slot) { return slot == 0 ? rtl::Variant::FromInt64(a) : rtl::Variant::FromString(b); };
  };
  EXPECT_TRUE(f.Matches(rec(3, u"x")));
  EXPECT_FALSE(f.Matches(rec(3, u"y")));
  EXPECT_TRUE(f.Matches(rec(0, u"y")));
  EXPECT_TRUE(TFilter().Matches(rec(0, u"")));
}

TEST(CdsIndex, OrderingTable) {
  struct Case {
    const char16_t* index;
    std::vector<int64_t> ids;
  } cases[] = {
      {u"", {1, 2, 3, 4, 5, 6}},
      {u"Age", {6, 2, 4, 5, 1, 3}},       // null first
      {u"Name;Age", {6, 3, 2, 1, 5, 4}},  // code-unit order: upper case before lower case
      {u"City;Name", {6, 4, 3, 2, 1, 5}},
      {u"city ; qty", {6, 4, 3, 2, 1, 5}},  // names without case, blanks around them
      {u"Qty", {6, 3, 1, 5, 4, 2}},
  };
  TClientDataSet ds;
  FillPeople(ds);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.index, c.index + std::char_traits<char16_t>::length(c.index)));
    ds.SetIndexFieldNames(c.index);
    EXPECT_EQ(Ids(ds), c.ids);
  }
  EXPECT_THROW(ds.SetIndexFieldNames(u"Age;Nope"), EDatabaseError);
}

TEST(CdsIndex, OrderAndFilterTogetherAndPostedRecordsTakeTheirPlace) {
  TClientDataSet ds;
  FillPeople(ds);
  ds.SetIndexFieldNames(u"Age");
  ds.SetFilter(u"[City] = 'Oslo'");
  ds.SetFiltered(true);
  EXPECT_EQ(Ids(ds), (std::vector<int64_t>{5, 1}));
  ds.Append();
  ds.FieldByName(u"ID").SetAsInteger(7);
  ds.FieldByName(u"City").SetAsString(u"Oslo");
  ds.FieldByName(u"Age").SetAsInteger(33);
  ds.Post();
  EXPECT_EQ(ds.FieldByName(u"ID").AsInteger(), 7);  // the posted record stays current
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(Ids(ds), (std::vector<int64_t>{5, 7, 1}));
  // Editing a record out of the filter removes it from view.
  ds.First();
  ds.Edit();
  ds.FieldByName(u"City").SetAsString(u"Rome");
  ds.Post();
  EXPECT_EQ(Ids(ds), (std::vector<int64_t>{7, 1}));
}

}  // namespace
