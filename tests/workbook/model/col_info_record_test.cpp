// COLINFO records into the column list: the record's words, its format through the workbook's XF
// map, the range rules, the options kept or marked by a standard width, and short records.
#include "workbook/model/col_info_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/column_info.h"
#include "workbook/styles/border_fill_lists.h"
#include "workbook/styles/xf_list.h"

namespace workbook {
namespace {

// The last position a column item can hold. The tests use it as the expected end of a record that
// runs to the end of the sheet.
constexpr int32_t kEnd = TColInfoList::EndPosition;

// Writes each word low byte first and keeps just its low 16 bits, so 0x0203 becomes the bytes 03
// 02.
std::vector<uint8_t> Words(std::initializer_list<int32_t> words) {
  std::vector<uint8_t> d;
  for (int32_t w : words) {
    d.push_back(static_cast<uint8_t>(w));
    d.push_back(static_cast<uint8_t>(w >> 8));
  }
  return d;
}

// First, last, width, XF, options and the reserved word.
std::vector<uint8_t> ColInfo(int32_t first, int32_t last, int32_t width, int32_t xf, int32_t options) {
  // The closing 0 is the reserved word, which makes a full body of 12 bytes, the size DataSize
  // gives.
  return Words({first, last, width, xf, options, 0});
}

// A file's XF list: positions 0-2 style XFs, 3-5 cell XFs (the model's cell XFs 0-2), 6 a style XF.
struct TFileXFs {
  // The two bodies differ in bytes 4 and 5 alone, so these bytes are what lets the map tell a
  // style XF from a cell XF.
  TFileXFs() {
    std::vector<uint8_t> styleXF(20, 0), cellXF(20, 0);
    styleXF[4] = 0xF4;
    styleXF[5] = 0xFF;
    for (const auto* body : {&styleXF, &styleXF, &styleXF, &cellXF, &cellXF, &cellXF, &styleXF})
      Map.AddXF(TXFRecord::Create(0xE0, *body, Borders, Fills, &Map));
  }
  // The two lists come before Map because Map's initializer names them. Borders and Fills follow
  // it but are constructed before the constructor body adds the first XF. Records made with &Map
  // keep that pointer, so this struct has to outlive them.
  TXFRecordList StyleXFs, CellXFs;
  TBiff8XFMap Map{StyleXFs, CellXFs};
  TBorderList Borders;
  TPatternList Fills;
};

// One body is read without a map and then with one, so that the two XF answers, 4 as stored and 1
// as mapped, can be compared.
TEST(ColInfoRecord, WordsAndTheFormatThroughTheXFMap) {
  TFileXFs xfs;
  const std::vector<uint8_t> data = Words({3, 7, 5120, 4, 0x0203, 0});
  const TColInfoRecord plain(TColInfoRecord::ColInfoId, data);
  EXPECT_EQ(plain.Id(), 0x007D);
  EXPECT_EQ(plain.FirstColumn(), 3);
  EXPECT_EQ(plain.LastColumn(), 7);
  EXPECT_EQ(plain.Width(), 5120);
  EXPECT_EQ(plain.Options(), 0x0203);
  EXPECT_EQ(plain.XF(), 4);  // no map: as stored
  EXPECT_EQ(TColInfoRecord::DataSize, 12);

  struct TCase {
    int32_t Stored, Want;
  };
  // The file's position 4 is its second cell XF; style XFs and unknown positions give cell XF 0.
  for (const TCase& c : {TCase{4, 1}, TCase{5, 2}, TCase{3, 0}, TCase{1, 0}, TCase{6, 0}, TCase{0xFFFF, 0}}) {
    // Just the XF word varies. Position 6 shows that mapping is more than taking off the three
    // leading style XFs: 6 - 3 would give 3, but a style XF has to give cell XF 0.
    const TColInfoRecord mapped(TColInfoRecord::ColInfoId, Words({0, 0, 0, c.Stored, 0, 0}), &xfs.Map);
    EXPECT_EQ(mapped.XF(), c.Want) << "stored XF " << c.Stored;
  }

  // Copies keep the map (and the data) but are records of their own.
  const TColInfoRecord mapped(TColInfoRecord::ColInfoId, data, &xfs.Map);
  TRecordPtr<TBaseRecord> copy(TBaseRecord::Clone(&mapped));
  const auto* c = dynamic_cast<const TColInfoRecord*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, &mapped);
  EXPECT_EQ(c->XFMap(), &xfs.Map);
  EXPECT_EQ(c->XF(), 1);
  EXPECT_EQ(c->Data, data);
  // The source has no map here, so its copy must answer null too.
  TRecordPtr<TBaseRecord> fresh(plain.NewInstanceCopy());
  ASSERT_NE(dynamic_cast<const TColInfoRecord*>(fresh.get()), nullptr);
  EXPECT_EQ(static_cast<const TColInfoRecord&>(*fresh).XFMap(), nullptr);
}

// One column item as plain values, with the XF after mapping.
struct TItem {
  int32_t First, Last, Width, XF, Options;
  bool operator==(const TItem&) const = default;
};

// The items are compared as text so that a failure prints both lists. An item reads "1..2 w500 xf2
// o0; " and an empty list gives an empty string, which is what the ignored records expect.
std::string Show(const std::vector<TItem>& items) {
  std::string s;
  for (const TItem& i : items)
    s += std::to_string(i.First) + ".." + std::to_string(i.Last) + " w" + std::to_string(i.Width) + " xf" +
         std::to_string(i.XF) + " o" + std::to_string(i.Options) + "; ";
  return s;
}

std::vector<TItem> Items(const TColInfoList& list) {
  std::vector<TItem> items;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TColInfo& c = list.Item(i);
    items.push_back({c.First, c.Last, c.Width, c.XF, c.Options});
  }
  return items;
}

TEST(ColInfoRecord, RecordsIntoTheColumnList) {
  TFileXFs xfs;
  struct TCase {
    std::string What;
    std::vector<uint8_t> Data;
    // Whether a standard width of 3000 is read before the column record.
    bool StandardWidth;
    std::vector<TItem> Want;
  };
  // Last columns up to 254 are kept and higher ones become the end position. In the user-width
  // case the options 0x0101 gain bit 0x0002 and become 0x0103. A body without the reserved word
  // has 10 bytes, the shortest accepted here.
  const std::vector<TCase> cases = {
      {"the whole sheet", ColInfo(0, 255, 2340, 0, 0), false, {{0, kEnd, 2340, 0, 0}}},
      {"first above last is ignored", ColInfo(3, 2, 500, 0, 0), false, {}},
      {"a last column above 254 runs to the end",
       ColInfo(10, 300, 500, 0, 1),
       false,
       {{10, kEnd, 500, 0, 1}}},
      {"254 is still a column", ColInfo(254, 254, 500, 0, 0), false, {{254, 254, 500, 0, 0}}},
      {"255 runs to the end", ColInfo(255, 255, 500, 0, 0), false, {{255, kEnd, 500, 0, 0}}},
      {"a first column past the end is ignored", ColInfo(20000, 0xFFFF, 500, 0, 0), false, {}},
      {"the format through the XF map", ColInfo(1, 2, 500, 5, 0), false, {{1, 2, 500, 2, 0}}},
      {"a style XF as column format is cell XF 0", ColInfo(1, 2, 500, 1, 0), false, {{1, 2, 500, 0, 0}}},
      {"options are kept as read", ColInfo(4, 4, 900, 0, 0x1701), false, {{4, 4, 900, 0, 0x1701}}},
      {"with a standard width items gain the user width",
       ColInfo(4, 4, 2340, 0, 0x0101),
       true,
       {{4, 4, 2340, 0, 0x0103}}},
      {"the reserved word may be missing", Words({6, 8, 700, 4, 0}), false, {{6, 8, 700, 1, 0}}},
      {"extra bytes are passed over", Words({6, 8, 700, 4, 0, 0, 99}), false, {{6, 8, 700, 1, 0}}},
  };
  for (const TCase& c : cases) {
    TColInfoList list(true);
    // This must come before the column record, because the options are marked according to a
    // standard width that is already there.
    if (c.StandardWidth) list.LoadRecord(TColInfoList::StandardWidthId, Words({3000}));
    list.AddRecord(TColInfoRecord(TColInfoRecord::ColInfoId, c.Data, &xfs.Map));
    EXPECT_EQ(Show(Items(list)), Show(c.Want)) << c.What;
  }
}

TEST(ColInfoRecord, WholeSheetDefaultWidthAnswersTheSheetDefault) {
  // 2340 without the user-width bit stands for the default width, whatever the sheet's default is;
  // once a standard width was read the same record keeps 2340.
  TColInfoList list(true);
  // Ten characters give a default of 2925. As this differs from the 2340 in the record, the checks
  // can tell which of the two is answered.
  list.DefColWidthChars = 10;
  list.AddRecord(TColInfoRecord(TColInfoRecord::ColInfoId, ColInfo(0, 255, 2340, 0, 0)));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetColWidth(0, false), list.GetDefaultColWidth());
  EXPECT_EQ(list.GetColWidth(kEnd - 1, false), 2925);

  TColInfoList standard(true);
  standard.LoadRecord(TColInfoList::StandardWidthId, Words({3000}));
  standard.AddRecord(TColInfoRecord(TColInfoRecord::ColInfoId, ColInfo(0, 255, 2340, 0, 0)));
  EXPECT_EQ(standard.GetColWidth(7, false), 2340);
  // The default is not 2340 here, so the width read above can only have come from the item.
  EXPECT_NE(standard.GetDefaultColWidth(), 2340);
}

// Five words, 10 bytes, are needed; 9 bytes still cut the options word in half. Both ways into the
// list must report error 4 and leave it empty.
TEST(ColInfoRecord, ShortRecordsAreAFormatError) {
  for (size_t size : {0, 1, 8, 9}) {
    std::vector<uint8_t> data = ColInfo(1, 2, 500, 0, 0);
    data.resize(size);
    TColInfoList list;
    // The record is built inside the lambda, so an error from its constructor is caught as well as
    // one from AddRecord.
    EXPECT_EQ(XlsErrorOf([&] { list.AddRecord(TColInfoRecord(TColInfoRecord::ColInfoId, data)); }), 4)
        << size << " bytes";
    EXPECT_EQ(XlsErrorOf([&] { list.LoadRecord(TColInfoList::ColInfoId, data); }), 4) << size << " bytes";
    EXPECT_EQ(list.Count(), 0);
  }
}

}  // namespace
}  // namespace workbook
