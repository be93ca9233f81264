// The ROW record: its height word forms, option byte, kept word and border and phonetic bits, read
// from bytes and written back; the outline collapse rule of one row.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/le_append.h"
#include "workbook/cells/cell_records.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {
namespace {

std::vector<uint8_t> RowBody(uint16_t height, uint16_t kept, uint8_t options, uint16_t xfWord) {
  std::vector<uint8_t> d;
  tess_test::Put16(d, 3);  // row
  tess_test::Put16(d, 0);
  tess_test::Put16(d, 1);
  tess_test::Put16(d, height);
  tess_test::Put16(d, 0);
  tess_test::Put16(d, kept);
  d.push_back(options);
  d.push_back(1);
  tess_test::Put16(d, xfWord);
  return d;
}

TEST(RowRecord, ReadFromBytes) {
  struct TCase {
    uint16_t Height;
    uint8_t Options;
    uint16_t XFWord;
    int32_t WantHeight;
    int32_t WantXF;
    bool ThickTop, ThickBottom, Phonetic;
  };
  const TCase cases[] = {
      // The default-height form: 0x8000 alone without the custom-height bit.
      {0x8000, 0x00, 0x000F, 285, 15, false, false, false},
      {0x8000, 0x40, 0x000F, 0, 15, false, false, false},
      // Bits 14 and 15 are no part of the height; it is cut to 8190.
      {0x812C, 0x40, 0x000F, 300, 15, false, false, false},
      {0xFFFF, 0x40, 0x000F, 8190, 15, false, false, false},
      // The XF word's top bits: thick top, thick bottom, phonetic.
      {0x00FF, 0x80, 0x100F, 255, 15, true, false, false},
      {0x00FF, 0x80, 0x6ABC, 255, 0xABC, false, true, true},
  };
  for (const TCase& c : cases) {
    const TRecordPtr<TRowRecord> r = TRowRecord::CreateFromBiff(RowBody(c.Height, 7, c.Options, c.XFWord));
    EXPECT_EQ(r->Height(), c.WantHeight) << std::hex << c.Height;
    EXPECT_EQ(r->XF, c.WantXF) << std::hex << c.XFWord;
    EXPECT_EQ(r->GetThickTop(), c.ThickTop) << std::hex << c.XFWord;
    EXPECT_EQ(r->GetThickBottom(), c.ThickBottom) << std::hex << c.XFWord;
    EXPECT_EQ(r->GetPhonetic(), c.Phonetic) << std::hex << c.XFWord;
    EXPECT_EQ(r->KeepTogether, 7);
    EXPECT_EQ(r->Flags, c.Options);
  }
  // Without the format bit the row has no format of its own.
  EXPECT_EQ(TRowRecord::CreateFromBiff(RowBody(255, 0, 0x00, 0x100F))->GetFormatXF(), 0);
  EXPECT_THROW(TRowRecord::CreateFromBiff(std::vector<uint8_t>(15, 0)), EVadiDazXlsAdapterException);
}

TEST(RowRecord, ValuesAndAccessors) {
  const TRecordPtr<TRowRecord> r =
      TRowRecord::CreateFromValues(12, true, 400, true, true, false, 3, true, false, true);
  EXPECT_EQ(r->GetFormatXF(), 12);
  EXPECT_TRUE(r->GetHasFormat());
  EXPECT_FALSE(r->HasDefaultHeight());
  EXPECT_TRUE(r->IsCollapsed());
  EXPECT_EQ(r->GetOutlineLevel(), 3);
  EXPECT_TRUE(r->GetPhonetic());
  EXPECT_TRUE(r->GetThickBottom());
  EXPECT_FALSE(r->GetThickTop());
  r->ClearCustomHeight();
  EXPECT_TRUE(r->HasDefaultHeight());
  const TRecordPtr<TRowRecord> copy = RecordAs<TRowRecord>(r->NewInstanceCopy());
  EXPECT_TRUE(copy->GetPhonetic());
  EXPECT_TRUE(copy->GetThickBottom());
  // Any option but hidden, hidden other than the default, or another height differs.
  EXPECT_TRUE(r->DiffersFromDefault(400, false));
  const TRecordPtr<TRowRecord> plain = TRowRecord::CreateWithHeight(255, true);
  EXPECT_FALSE(plain->DiffersFromDefault(255, false));
  EXPECT_TRUE(plain->DiffersFromDefault(300, false));
  EXPECT_TRUE(plain->DiffersFromDefault(255, true));
}

TEST(RowRecord, CollapseToLevel) {
  struct TCase {
    int32_t Own, Level, Kind;
    bool SetCollapsed, StartCollapsed;
    bool Hidden, Collapsed;
  };
  const TCase cases[] = {
      {0, 1, 1, true, false, false, false},  // no outline level: untouched
      {3, 2, 1, true, false, true, true},    // deeper than the level: hidden, kind 1 flags it
      {3, 2, 2, true, true, true, false},    // kind 2 clears the flag
      {3, 3, 1, false, false, true, false},  // without setCollapsed the flag stays
      {1, 2, 1, true, false, false, true},   // one level up: shown and collapsed
      {1, 3, 1, true, true, false, false},   // shallower still: shown, not collapsed
  };
  for (const TCase& c : cases) {
    TRecordPtr<TRowRecord> r = TRowRecord::CreateWithHeight(255, true);
    r->SetOutlineLevel(c.Own);
    if (c.StartCollapsed) r->Flags |= 0x10;
    if (c.Own == 0) r->SetHidden(false);
    r->CollapseToLevel(c.Level, c.Kind, c.SetCollapsed);
    EXPECT_EQ(r->GetHidden(), c.Hidden) << c.Own << " " << c.Level;
    EXPECT_EQ(r->IsCollapsed(), c.Collapsed) << c.Own << " " << c.Level;
  }
}

}  // namespace
}  // namespace workbook
