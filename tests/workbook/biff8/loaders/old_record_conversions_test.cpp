// Old record bodies as BIFF8 bodies.
#include "workbook/biff8/loaders/old_record_conversions.h"

#include <gtest/gtest.h>

#include "workbook/foundations/exceptions.h"

using namespace workbook;
using namespace workbook::old_records;
using Bytes = std::vector<uint8_t>;

namespace {

uint16_t W(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t D(const Bytes& b, size_t at) { return W(b, at) | (static_cast<uint32_t>(W(b, at + 2)) << 16); }

TEST(OldRecordConversions, Biff2XFBordersFillAndPlainForms) {
  // Font 1, format 5, locked, left aligned; all four borders and shading.
  const Bytes body = {0x01, 0x00, 0x45, 0xF9};
  const Bytes full = ConvertXF2(TOldBody(body), false, false);
  ASSERT_EQ(full.size(), 16u);
  EXPECT_EQ(full[0], 1);
  EXPECT_EQ(full[2], 5);
  EXPECT_EQ(W(full, 4), 0x0001);
  EXPECT_EQ(full[6], 0x21);
  // As BIFF8: thin lines of colour 64 on every side, the right one included, and fill pattern 17.
  const Bytes xf = Biff5XFToBiff8(TOldBody(full));
  const uint32_t borders = D(xf, 10), colours = D(xf, 14);
  EXPECT_EQ(borders & 0xFFFF, 0x1111u);
  EXPECT_EQ((borders >> 16) & 0x7F, 64u);
  EXPECT_EQ((borders >> 23) & 0x7F, 64u);
  EXPECT_EQ(colours & 0x7F, 64u);
  EXPECT_EQ((colours >> 7) & 0x7F, 64u);
  EXPECT_EQ(colours >> 26, 17u);
  // Plain: no format, fill or borders, but font, protection and alignment kept.
  const Bytes plain = ConvertXF2(TOldBody(body), false, true);
  EXPECT_EQ(plain[2], 0);
  EXPECT_EQ(plain[10] | plain[11] | plain[12] | plain[13] | plain[14] | plain[15], 0);
  EXPECT_EQ(plain[0], 1);
  EXPECT_EQ(W(plain, 4), 0x0001);
  EXPECT_EQ(plain[6], 0x21);
  // Style XF: no parent.
  EXPECT_EQ(W(ConvertXF2(TOldBody(body), true, true), 4), 0xFFF5);
  EXPECT_THROW(ConvertXF2(TOldBody(Bytes{1, 2, 3}), false, false), EVadiDazException);
}

TEST(OldRecordConversions, Biff3And4XFs) {
  // Pattern 1 with colours 24 and 25 (the automatic colours), a thin red top border.
  const uint16_t fill = static_cast<uint16_t>(1 | (24 << 6) | (25 << 11));
  const Bytes body3 = {0x02,
                       0x03,
                       0x01,
                       0xFC,
                       0x13,
                       0x00,
                       static_cast<uint8_t>(fill),
                       static_cast<uint8_t>(fill >> 8),
                       0x01 | (10 << 3),
                       0,
                       0,
                       0};
  const Bytes xf3 = ConvertXF3(TOldBody(body3));
  EXPECT_EQ(W(xf3, 8), 64 | (65 << 7));
  EXPECT_EQ(xf3[10] & 0x3F, 1);
  EXPECT_EQ(W(xf3, 12), 1 | (10 << 9));
  EXPECT_EQ(xf3[6], 0x23);
  EXPECT_EQ(xf3[7], 0xFC);
  // BIFF4: vertical alignment and orientation from the alignment byte.
  const Bytes body4 = {0x02, 0x03, 0x05, 0x00, 0x80 | 0x20 | 0x02, 0xFC, 0, 0, 0, 0, 0, 0};
  const Bytes xf4 = ConvertXF4(TOldBody(body4));
  EXPECT_EQ(W(xf4, 4), 0x0005);
  EXPECT_EQ(xf4[6], 0x22);
  EXPECT_EQ(xf4[7], 0xFC | 0x02);
  EXPECT_EQ(Biff5XFToBiff8(TOldBody(xf4))[7], 90);  // orientation 2: rotated up
}

TEST(OldRecordConversions, Fonts) {
  // BIFF2 FONT with bold and underline: weight 700, underline 1, colour 8.
  const Bytes biff2 = {0xC8, 0x00, 0x05, 0x00, 0x05, 'A', 'r', 'i', 'a', 'l'};
  const Bytes f = ConvertFont(TOldBody(biff2), true);
  EXPECT_EQ(W(f, 4), 8);
  EXPECT_EQ(W(f, 6), 700);
  EXPECT_EQ(f[10], 1);
  EXPECT_EQ(f[14], 5);
  // BIFF3-4: its own colour; as BIFF8 the name becomes a unicode string.
  const Bytes biff3 = {0xC8, 0x00, 0x02, 0x00, 0x0A, 0x00, 0x01, 'x'};
  const Bytes f3 = ConvertFont(TOldBody(biff3), false);
  EXPECT_EQ(W(f3, 4), 10);
  EXPECT_EQ(W(f3, 6), 400);
  const Bytes b8 = Biff5FontToBiff8(TOldBody(f3), DefaultOldCodePage());
  EXPECT_EQ(b8, (Bytes{0xC8, 0x00, 0x02, 0x00, 0x0A, 0x00, 0x90, 0x01, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 'x'}));
}

TEST(OldRecordConversions, RowsColumnsAndBreaks) {
  // Page breaks: the entries the body holds, whatever its count says, each spanning the whole sheet the
  // other way (columns 0-255 under a row, rows 0-65535 beside a column).
  const Bytes body = {0x03, 0x00, 5, 0, 9, 0, 12, 0, 20, 0};
  const Bytes breaks = ConvertPageBreaks(TOldBody(body), false);
  ASSERT_EQ(breaks.size(), 2u + 4 * 6);
  EXPECT_EQ(W(breaks, 0), 4);
  EXPECT_EQ(W(breaks, 2 + 18), 20);
  EXPECT_EQ(W(breaks, 2 + 20), 0);
  EXPECT_EQ(W(breaks, 2 + 22), 255);
  const Bytes columnBreaks = ConvertPageBreaks(TOldBody(body), true);
  ASSERT_EQ(columnBreaks.size(), 2u + 4 * 6);
  EXPECT_EQ(W(columnBreaks, 2 + 18), 20);
  EXPECT_EQ(W(columnBreaks, 2 + 22), 65535);
  // COLUMNDEFAULT for columns 2 to 4 (G = 5): four entries, the last 0; XF 0 stays 0, others + 2.
  const std::vector<int32_t> defaults =
      ConvertColumnDefault(TOldBody(Bytes{2, 0, 5, 0, 0x00, 0, 0, 0x03, 0, 0, 0x41, 0, 0}));
  EXPECT_EQ(defaults, (std::vector<int32_t>{0, 5, 3, 0}));
  // ROW: byte 10 set but a 16-byte body: no XF.
  Bytes row = {4, 0, 0, 0, 3, 0, 0x58, 0x02, 0, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(W(ConvertRowBiff2(TOldBody(row)), 14), 0);
  row.insert(row.end(), {0x07, 0x00});
  const Bytes converted = ConvertRowBiff2(TOldBody(row));
  EXPECT_EQ(W(converted, 14), 7);
  EXPECT_EQ(W(converted, 6), 600);
  // COLWIDTH: a user-set COLINFO.
  const Bytes colinfo = ConvertColWidth(TOldBody(Bytes{1, 3, 0x00, 0x0C}));
  EXPECT_EQ(colinfo, (Bytes{1, 0, 3, 0, 0x00, 0x0C, 0, 0, 0x02, 0, 0, 0}));
  EXPECT_EQ(SetColumnsUserSetBit(TOldBody(Bytes{0, 0, 0, 0, 0, 9, 0x0F, 0, 0x01, 0, 0}))[8], 0x03);
}

TEST(OldRecordConversions, WindowsSetupAndTables) {
  const Bytes w2 = Window2FromBiff2(TOldBody(Bytes{1, 1, 0, 0, 1, 4, 0, 2, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(W(w2, 0), 0x01 | 0x02 | 0x10);
  EXPECT_EQ(W(w2, 2), 4);
  EXPECT_EQ(W(w2, 4), 2);
  EXPECT_EQ(w2.size(), 18u);
  const Bytes w1 = ConvertWindow1(TOldBody(Bytes{1, 0, 2, 0, 3, 0, 4, 0, 1}));
  EXPECT_EQ(w1[8], 0x39);
  EXPECT_EQ(w1[14], 1);
  EXPECT_EQ(W(w1, 16), 600);
  const Bytes setup = ConvertSetup(TOldBody(Bytes{9, 0, 100, 0, 1, 0, 1, 0, 1, 0, 0xFF, 0xFF}));
  EXPECT_EQ(setup.size(), 34u);
  EXPECT_EQ(W(setup, 10), 0x000F);
  const Bytes table = ConvertTable(TOldBody(Bytes{1, 0, 5, 0, 1, 3, 0x01, 1, 2, 0, 0, 0}));
  EXPECT_EQ(table[6], 0x05);
  EXPECT_EQ(W(table, 8), 2);
  EXPECT_EQ(ConvertTable2(TOldBody(Bytes{1, 0, 5, 0, 1, 3, 0x00, 0, 2, 0, 0, 0, 3, 0, 1, 0}))[6], 0x08);
  EXPECT_EQ(W(ConvertDefaultRowHeightBiff2(TOldBody(Bytes{0xFF, 0x80})), 2), 0x00FF);
}

}  // namespace
