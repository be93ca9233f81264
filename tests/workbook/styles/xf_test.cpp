// XF records, the XF lists with their caches, the BIFF8 XF map, XF extensions and the XF checksum.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/styles/gradient.h"
#include "workbook/styles/workbook_styles.h"
#include "workbook/styles/xf_checksum.h"

using namespace workbook;

namespace {

// A BIFF8 XF body.
struct XfBody {
  std::vector<uint8_t> b = std::vector<uint8_t>(20, 0);
  XfBody& Font(uint16_t v) {
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    return *this;
  }
  XfBody& Format(uint16_t v) {
    b[2] = uint8_t(v);
    b[3] = uint8_t(v >> 8);
    return *this;
  }
  XfBody& Style(bool s, uint16_t parent) {
    uint16_t w = uint16_t((b[4] | (b[5] << 8)) & 0x000B);
    w |= uint16_t((s ? 4 : 0) | (parent << 4));
    b[4] = uint8_t(w);
    b[5] = uint8_t(w >> 8);
    return *this;
  }
  XfBody& Locked() {
    b[4] |= 1;
    return *this;
  }
  XfBody& Pattern(int raw, int fg, int bg) {
    uint32_t d = b[14] | (b[15] << 8) | (b[16] << 16) | (uint32_t(b[17]) << 24);
    d = (d & 0x03FFFFFF) | (uint32_t(raw) << 26);
    for (int i = 0; i < 4; ++i) b[14 + i] = uint8_t(d >> (8 * i));
    const uint16_t w = uint16_t(fg | (bg << 7));
    b[18] = uint8_t(w);
    b[19] = uint8_t(w >> 8);
    return *this;
  }
  XfBody& Left(int style, int colour) {
    b[10] = uint8_t((b[10] & 0xF0) | style);
    b[12] = uint8_t((b[12] & 0x80) | colour);
    return *this;
  }
};

void AddU16(std::vector<uint8_t>& v, uint16_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
void AddU32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void AddDouble(std::vector<uint8_t>& v, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  for (int i = 0; i < 8; ++i) v.push_back(uint8_t(bits >> (8 * i)));
}

// An XFEXT body for XF number n with the given properties (type, data).
std::vector<uint8_t> XfExt(uint16_t n, const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& props) {
  std::vector<uint8_t> v(12, 0);
  AddU16(v, 0);
  AddU16(v, n);
  AddU16(v, 0);
  AddU16(v, uint16_t(props.size()));
  for (const auto& [type, data] : props) {
    AddU16(v, type);
    AddU16(v, uint16_t(data.size() + 4));
    v.insert(v.end(), data.begin(), data.end());
  }
  return v;
}

std::vector<uint8_t> RgbColour(uint8_t r, uint8_t g, uint8_t b) { return {2, 0, 0, 0, r, g, b, 0}; }

std::vector<uint8_t> XfCrc(uint16_t count, uint32_t checksum) {
  std::vector<uint8_t> v(14, 0);
  AddU16(v, count);
  AddU32(v, checksum);
  return v;
}

std::vector<uint8_t> FontBody(const char* name) {
  std::vector<uint8_t> b = {200, 0, 0, 0, 8, 0, 0x90, 1, 0, 0, 0, 0, 0, 0, uint8_t(std::strlen(name)), 0};
  for (const char* p = name; *p; ++p) b.push_back(uint8_t(*p));
  return b;
}

// A globals with one font, the usual style XF 0, and cell XFs with a solid fill of palette index 10.
struct Globals {
  TWorkbookStyles styles;
  std::unique_ptr<TBiff8StylesLoader> loader = std::make_unique<TBiff8StylesLoader>(styles);
  std::vector<std::vector<uint8_t>> xfs;
  void Record(uint16_t id, const std::vector<uint8_t>& body) {
    TContinueChain chain;
    loader->LoadRecord(id, body, chain);
  }
  void Xf(const std::vector<uint8_t>& body) {
    xfs.push_back(body);
    Record(0xE0, body);
  }
  uint32_t Checksum() const {
    uint32_t c = 0;
    for (const auto& x : xfs) XFCrcUpdate(x.data(), x.size(), c);
    return c;
  }
};

}  // namespace

TEST(XFChecksum, TableAndVectors) {
  const auto& t = BuildXFCrcTable();
  EXPECT_EQ(t[0], 0u);
  EXPECT_EQ(t[1], 0xAFu);
  EXPECT_EQ(t[2], 0x15Eu);
  EXPECT_EQ(t[3], 0x1F1u);
  uint32_t c = 0;
  XFCrcUpdate(reinterpret_cast<const uint8_t*>("abc"), 3, c);
  EXPECT_EQ(c, 0x3EB041D1u);
  uint32_t z = 0;
  const uint8_t zeros[20] = {};
  XFCrcUpdate(zeros, 20, z);
  EXPECT_EQ(z, 0u);
}

TEST(XFRecords, Biff8BodyFields) {
  TBorderList borders;
  TPatternList fills;
  fills.EnsureDefaultFills();
  XfBody body;
  body.Font(5).Format(164).Locked().Style(false, 0).Pattern(1, 10, 64).Left(2, 12);
  body.b[6] = 0x2B;  // right, wrap, vertical 2
  body.b[7] = 45;    // rotation
  body.b[8] = 0x53;  // indent 3, shrink, reading order 1
  body.b[9] = 0x08;  // the font is not linked (bit 11 of the word)
  TRecordPtr<TXFRecord> xf(TXFRecord::Create(0xE0, body.b, borders, fills, nullptr));
  EXPECT_EQ(xf->FontIndex, 5);
  EXPECT_EQ(xf->FormatIndex, 164);
  EXPECT_TRUE(xf->Protection.Locked);
  EXPECT_EQ(xf->Alignment.HAlignment, THWbAlignment::Right);
  EXPECT_TRUE(xf->Alignment.WrapText);
  EXPECT_EQ(xf->Alignment.VAlignment, TVWbAlignment::Bottom);
  EXPECT_EQ(xf->Alignment.Rotation, 45);
  EXPECT_EQ(xf->Alignment.Indent, 3);
  EXPECT_TRUE(xf->Alignment.ShrinkToFit);
  EXPECT_EQ(xf->Alignment.ReadingOrder, 1);
  EXPECT_FALSE(xf->LinkedStyle.Flags[0]);
  EXPECT_TRUE(xf->LinkedStyle.Flags[1]);
  EXPECT_FALSE(xf->LinkedStyle.Flags[2]);
  EXPECT_EQ(fills.GetFill(xf->FillIndex).Pattern, 2);
  EXPECT_EQ(fills.GetFill(xf->FillIndex).FgColor, TExcelColor::FromBiffIndex(10));
  EXPECT_EQ(borders.GetBorders(xf->BorderIndex).Left.Style, 2);
  // Pattern bits 0 are no fill; a short body is a range error.
  XfBody none;
  TRecordPtr<TXFRecord> empty(TXFRecord::Create(0xE0, none.b, borders, fills, nullptr));
  EXPECT_EQ(empty->FillIndex, 0);
  EXPECT_EQ(fills.UseCount(0), 2);
  none.b.resize(19);
  EXPECT_THROW(TXFRecord::Create(0xE0, none.b, borders, fills, nullptr), ERangeError);
  // Identical bodies give equal XFs with equal hashes.
  TRecordPtr<TXFRecord> twin(TXFRecord::Create(0xE0, body.b, borders, fills, nullptr));
  EXPECT_TRUE(twin->Equals(*xf));
  EXPECT_EQ(twin->GetHashCode(), xf->GetHashCode());
}

TEST(XFRecords, Biff5OrientationAndFills) {
  TBorderList borders;
  TPatternList fills;
  fills.EnsureDefaultFills();
  std::vector<uint8_t> body(16, 0);
  body[7] = 3;                                                 // orientation 3: 90 degrees clockwise
  const uint32_t d8 = 10 | (64 << 7) | (1 << 16) | (2 << 22);  // fg 10, bg 64, solid, bottom medium
  for (int i = 0; i < 4; ++i) body[8 + i] = uint8_t(d8 >> (8 * i));
  TRecordPtr<TXFRecord> xf(TXFRecord::CreateFromData(0xE0, body, borders, fills, nullptr));
  EXPECT_EQ(xf->Alignment.Rotation, 180);
  EXPECT_EQ(fills.GetFill(xf->FillIndex).Pattern, 2);
  EXPECT_EQ(borders.GetBorders(xf->BorderIndex).Bottom.Style, 2);
}

TEST(XFRecords, FontIndexFourAndOutOfRangeIndexes) {
  TWorkbookStyles styles;
  for (const char* n : {"F0", "F1", "F2", "F3", "F5"})
    styles.Fonts.Add(TFontRecord::Create(0x31, FontBody(n)));
  styles.Fills.EnsureDefaultFills();
  styles.Borders.FindOrAdd(TWbBorders::Create());
  TLinkedStyle links;
  // An xlsx XF naming a fill and a border that do not exist resolves to entry 0 instead of failing.
  styles.CellXFs.Add(TXFRecord::CreateFromValues(4, 0, 9, 7, false, 0, THWbAlignment::General,
                                                 TVWbAlignment::Bottom, true, false, false, false, false, 0,
                                                 0, 0, false, links));
  styles.CellXFs.Add(TXFRecord::CreateFromValues(9, 0, 0, 0, false, 0, THWbAlignment::General,
                                                 TVWbAlignment::Bottom, true, false, false, false, false, 0,
                                                 0, 0, false, links));
  styles.FinishLoad(false);
  EXPECT_EQ(styles.CellXFs.GetItem(0)->FillIndex, 0);
  EXPECT_EQ(styles.CellXFs.GetItem(0)->BorderIndex, 0);
  EXPECT_EQ(styles.GetCellFormat(0).Font.Name, u"F3");   // the XF reads font index 4 at position 3
  EXPECT_EQ(styles.Fonts.GetWbFont(4).Name, u"F0");      // the list reads it at position 0
  EXPECT_EQ(styles.GetCellFormat(1).Font.Name, u"F0");   // past the list: position 0
  EXPECT_EQ(styles.GetCellFormat(99).Font.Name, u"F3");  // an XF past the list reads XF 0
}

TEST(XFLists, CacheFollowsInsertDeleteAndUpdate) {
  TBorderList borders;
  TPatternList fills;
  fills.EnsureDefaultFills();
  XfBody a, b;
  b.Format(2);
  TXFRecordList list;
  list.Add(TXFRecord::Create(0xE0, a.b, borders, fills, nullptr));
  list.Add(TXFRecord::Create(0xE0, b.b, borders, fills, nullptr));
  list.Add(TXFRecord::Create(0xE0, a.b, borders, fills, nullptr));
  TRecordPtr<TXFRecord> probeA(TXFRecord::Create(0xE0, a.b, borders, fills, nullptr));
  TRecordPtr<TXFRecord> probeB(TXFRecord::Create(0xE0, b.b, borders, fills, nullptr));
  int32_t index = -1;
  EXPECT_TRUE(list.FindXF(*probeA, index));
  EXPECT_EQ(index, 2);  // the later of two equal XFs
  list.Delete(2);
  EXPECT_TRUE(list.FindXF(*probeA, index));
  EXPECT_EQ(index, 0);
  list.Insert(0, TXFRecord::Create(0xE0, XfBody().Format(9).b, borders, fills, nullptr));
  EXPECT_TRUE(list.FindXF(*probeB, index));
  EXPECT_EQ(index, 2);
  list.UpdateXF(2, [](TXFRecord& x) { x.FormatIndex = 3; });
  EXPECT_FALSE(list.FindXF(*probeB, index));
  probeB->FormatIndex = 3;
  probeB->ClearHashCache();
  EXPECT_TRUE(list.FindXF(*probeB, index));
  EXPECT_EQ(index, 2);
}

TEST(XFLists, Biff8MapAndDefaults) {
  Globals g;
  g.Record(0x31, FontBody("Arial"));
  for (int i = 0; i < 15; ++i) g.Xf(XfBody().Style(true, 0xFFF).b);
  g.Xf(XfBody().Style(false, 0).b);
  g.Xf(XfBody().Style(false, 3).Format(10).b);
  g.Xf(XfBody().Style(false, 15).b);  // parent names a cell XF
  g.loader->Finish();
  const TBiff8XFMap& map = g.loader->XFMap();
  EXPECT_EQ(map.GetCellXF(15), 0);
  EXPECT_EQ(map.GetCellXF(16), 1);
  EXPECT_EQ(map.GetCellXF(3), 0);  // a style XF
  EXPECT_EQ(map.GetCellXF(99), 0);
  EXPECT_EQ(map.GetStyleXF(3), 3);
  EXPECT_EQ(map.GetStyleXF(16), 0);
  EXPECT_EQ(g.styles.CellXFs.GetItem(1)->Parent, 3);
  EXPECT_EQ(g.styles.CellXFs.GetItem(2)->Parent, 0);
  EXPECT_EQ(g.styles.GetCellFormat(1).Format, u"0.00%");
  // No STYLE records: "Normal" is made for style XF 0; the level styles exist and are not saved.
  EXPECT_EQ(g.styles.GetCellFormat(0).ParentStyle, u"Normal");
  EXPECT_EQ(g.styles.Styles.FindStyleXF(u"RowLevel_1"), 1);

  TWorkbookStyles empty;
  TBiff8StylesLoader loader(empty);
  loader.Finish();
  EXPECT_EQ(empty.CellXFs.Count(), 1);
  EXPECT_EQ(empty.StyleXFs.Count(), 1);
  EXPECT_EQ(empty.GetCellFormat(0).Font.Name, u"Calibri");
  EXPECT_EQ(empty.GetCellFormat(0).ParentStyle, u"Normal");
}

TEST(XFExtensions, AppliedOnlyWhenTheChecksumMatches) {
  for (int variant = 0; variant < 4; ++variant) {
    Globals g;
    g.Record(0x31, FontBody("Arial"));
    g.Xf(XfBody().Style(true, 0xFFF).b);
    g.Xf(XfBody().Style(false, 0).Pattern(1, 10, 64).b);
    g.Xf(XfBody().Style(false, 0).Pattern(1, 10, 64).b);            // a twin of XF 1
    if (variant == 0) g.Record(0x87C, XfCrc(3, g.Checksum()));      // matches
    if (variant == 1) g.Record(0x87C, XfCrc(3, g.Checksum() ^ 1));  // checksum differs
    if (variant == 2) g.Record(0x87C, XfCrc(2, g.Checksum()));      // count differs
    // variant 3: no XFCRC at all
    g.Record(0x87D, XfExt(1, {{4, RgbColour(0x12, 0x34, 0x56)}, {15, {7, 0}}, {99, {1, 2, 3}}}));
    g.Record(0x87D, XfExt(40, {{4, RgbColour(1, 1, 1)}}));  // no such XF: skipped
    g.loader->Finish();
    const TWbFormat f = g.styles.GetCellFormat(0);
    const TWbFormat twin = g.styles.GetCellFormat(1);
    EXPECT_EQ(twin.FillPattern.FgColor.ToColor(&g.styles), TUIColor::FromRgb(255, 0, 0)) << variant;
    if (variant == 0) {
      EXPECT_TRUE(g.loader->ExtensionsApplied());
      EXPECT_EQ(f.FillPattern.FgColor.ToColor(&g.styles), TUIColor::FromRgb(0x12, 0x34, 0x56));
      EXPECT_EQ(f.Indent, 7);
      const TColorIndexCache& cache = g.styles.CellXFs.GetItem(0)->ColorCaches[XfcFillFg];
      EXPECT_TRUE(cache.Filled);
      EXPECT_EQ(cache.IndexMinus7, 3);  // BIFF colour index 10
      EXPECT_EQ(cache.Argb & 0xFFFFFF, 0xFF0000u);
      EXPECT_FALSE(g.styles.CellXFs.GetItem(0)->Equals(*g.styles.CellXFs.GetItem(1)));
    } else {
      EXPECT_FALSE(g.loader->ExtensionsApplied()) << variant;
      EXPECT_EQ(f.FillPattern.FgColor.ToColor(&g.styles), TUIColor::FromRgb(255, 0, 0)) << variant;
    }
  }
}

TEST(XFExtensions, FontColourSchemeAndThemeColours) {
  Globals g;
  g.Record(0x31, FontBody("Arial"));
  g.Xf(XfBody().Style(true, 0xFFF).b);
  g.Xf(XfBody().Style(false, 0).Left(1, 8).b);
  g.Xf(XfBody().Style(false, 0).Left(1, 8).Format(2).b);  // shares FONT 0 and the border entry
  g.Record(0x87C, XfCrc(3, g.Checksum()));
  std::vector<uint8_t> theme = {3, 0, 0, 0, 4, 0, 0, 0};  // theme colour accent1, no tint
  g.Record(0x87D, XfExt(1, {{13, theme}, {14, {1}}, {9, RgbColour(0, 0, 0xFF)}}));
  g.loader->Finish();
  const TWbFormat a = g.styles.GetCellFormat(0), b = g.styles.GetCellFormat(1);
  EXPECT_EQ(a.Font.Color, TExcelColor::FromTheme(4));
  EXPECT_EQ(a.Font.Color.ToColor(&g.styles), TUIColor::FromRgb(0x4F, 0x81, 0xBD));
  EXPECT_EQ(b.Font.Scheme, TFontScheme::Major);  // the FONT record is shared
  EXPECT_EQ(a.Borders.Left.Color.ToColor(&g.styles), TUIColor::FromRgb(0, 0, 0xFF));
  EXPECT_FALSE(b.Borders.Left.Color.Kind == TColorType::RGB);
}

// An extension that cannot be read is skipped as a whole (its XF keeps every plain value, the shared
// FONT record included); the other extensions still apply and the workbook loads.
TEST(XFExtensions, AnUnreadableExtensionIsSkippedWhole) {
  std::vector<uint8_t> badGradient;
  AddU32(badGradient, 1);  // rectangular
  for (double v : {0.0, 0.0, 0.0, 0.0, 1.5}) AddDouble(badGradient, v);
  AddU32(badGradient, 0);
  std::vector<uint8_t> pastTheEnd = XfExt(1, {{13, RgbColour(0, 0xFF, 0)}, {4, RgbColour(9, 9, 9)}});
  pastTheEnd[pastTheEnd.size() - 10] = 40;  // the second property claims more bytes than the record has
  const std::vector<std::vector<uint8_t>> broken = {
      pastTheEnd,
      XfExt(1, {{13, RgbColour(0, 0xFF, 0)}, {6, badGradient}}),
      XfExt(1, {{13, RgbColour(0, 0xFF, 0)}, {4, {2, 0, 0, 0, 1}}}),  // a colour of 5 bytes
      XfExt(1, {{13, RgbColour(0, 0xFF, 0)}, {15, {7}}}),             // an indent of 1 byte
      // Cut before its XF number.
      [] {
        std::vector<uint8_t> v = XfExt(1, {{13, RgbColour(0, 0xFF, 0)}});
        v.resize(15);
        return v;
      }(),
  };
  for (size_t i = 0; i < broken.size(); ++i) {
    SCOPED_TRACE(i);
    Globals g;
    g.Record(0x31, FontBody("Arial"));
    g.Record(0x31, FontBody("Tahoma"));
    g.Xf(XfBody().Style(true, 0xFFF).b);
    g.Xf(XfBody().Style(false, 0).Pattern(1, 10, 64).b);
    g.Xf(XfBody().Style(false, 0).Pattern(1, 10, 64).Font(1).b);
    g.Record(0x87C, XfCrc(3, g.Checksum()));
    g.Record(0x87D, broken[i]);
    g.Record(0x87D, XfExt(2, {{4, RgbColour(0x12, 0x34, 0x56)}}));
    ASSERT_NO_THROW(g.loader->Finish());
    const TWbFormat f = g.styles.GetCellFormat(0), other = g.styles.GetCellFormat(1);
    EXPECT_EQ(f.FillPattern.FgColor.ToColor(&g.styles), TUIColor::FromRgb(255, 0, 0));
    EXPECT_EQ(f.Font.Color.ToColor(&g.styles), g.styles.GetCellFormat(1).Font.Color.ToColor(&g.styles));
    EXPECT_NE(f.Font.Color.Kind, TColorType::RGB);
    EXPECT_EQ(f.Indent, 0);
    EXPECT_FALSE(g.styles.CellXFs.GetItem(0)->ColorCaches[XfcFillFg].Filled);
    EXPECT_EQ(other.FillPattern.FgColor.ToColor(&g.styles), TUIColor::FromRgb(0x12, 0x34, 0x56));
  }
}

namespace {

// The records the error trace reports as repaired, with their messages.
struct RepairedRecords {
  std::vector<std::u16string> Records, Messages;
  RepairedRecords() {
    SetErrorTraceHandler(
        [](void* context, const TVadiDazErrorInfo& info) {
          if (info.ErrorKind != TRecoveryInvalidRecord::Kind) return;
          auto* self = static_cast<RepairedRecords*>(context);
          self->Records.push_back(static_cast<const TRecoveryInvalidRecord&>(info).Record);
          self->Messages.push_back(info.Message);
        },
        this);
  }
  RepairedRecords(const RepairedRecords&) = delete;
  RepairedRecords& operator=(const RepairedRecords&) = delete;
  ~RepairedRecords() { SetErrorTraceHandler(nullptr, nullptr); }
};

}  // namespace

// Loading tolerantly, an XF that cannot be read keeps its position with a default format: a copy of
// style XF 0 where the record says it is a style XF (or, too short to say, while no cell XF has come),
// else the default cell format; the XFs after it keep their numbers. Loading strictly it raises.
TEST(XFLists, AnUnreadableXFKeepsItsPosition) {
  using Bytes = std::vector<uint8_t>;
  const Bytes s4 = XfBody().Style(true, 0xFFF).Format(4).b, s9 = XfBody().Style(true, 0xFFF).Format(9).b;
  const Bytes c2 = XfBody().Style(false, 0).Format(2).b, c10 = XfBody().Style(false, 0).Format(10).b;
  const Bytes cellCut = {0, 0, 3, 0, 0x01, 0x00, 0x20, 0, 0}, styleCut = {0, 0, 3, 0, 0xF5, 0xFF, 0x20, 0, 0};
  struct Position {
    bool Style;
    std::u16string Format;
  };
  const Position normal{true, u"#,##0.00"};  // style XF 0 of the cases
  const struct {
    const char* What;
    std::vector<Bytes> Xfs;
    size_t Damaged;
    std::vector<Position> Read;
  } cases[] = {
      {"a cell XF cut short",
       {s4, c2, cellCut, c10, s9},
       2,
       {normal, {false, u"0.00"}, {false, u""}, {false, u"0.00%"}, {true, u"0%"}}},
      {"a style XF cut short",
       {s4, c2, styleCut, c10, s9},
       2,
       {normal, {false, u"0.00"}, normal, {false, u"0.00%"}, {true, u"0%"}}},
      {"an empty XF after a cell XF",
       {s4, c2, {}, c10, s9},
       2,
       {normal, {false, u"0.00"}, {false, u""}, {false, u"0.00%"}, {true, u"0%"}}},
      {"an XF of 3 bytes among the style XFs",
       {s4, {0, 0, 3}, c2, c10},
       1,
       {normal, normal, {false, u"0.00"}, {false, u"0.00%"}}},
      {"XF 0 cut short", {{0, 0, 3, 0}, c2, c10}, 0, {{true, u""}, {false, u"0.00"}, {false, u"0.00%"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    {
      const RepairedRecords repaired;
      Globals g;
      g.loader = std::make_unique<TBiff8StylesLoader>(g.styles, true);
      g.Record(0x31, FontBody("Arial"));
      for (const Bytes& xf : c.Xfs) ASSERT_NO_THROW(g.Xf(xf));
      g.loader->Finish();
      const TBiff8XFMap& map = g.loader->XFMap();
      ASSERT_EQ(map.PositionCount(), static_cast<int32_t>(c.Read.size()));
      for (size_t n = 0; n < c.Read.size(); ++n) {
        SCOPED_TRACE(n);
        bool isStyle = false;
        const int32_t index = map.GetXF(static_cast<int32_t>(n), isStyle);
        EXPECT_EQ(isStyle, c.Read[n].Style);
        const TXFRecordList& list = isStyle ? g.styles.StyleXFs : g.styles.CellXFs;
        EXPECT_EQ(g.styles.Formats.GetFormatString(list.GetItem(index)->FormatIndex), c.Read[n].Format);
      }
      EXPECT_EQ(repaired.Records, std::vector<std::u16string>{u"XF"});
      ASSERT_EQ(repaired.Messages.size(), 1u);
      const std::u16string position = u"XF " + std::u16string(1, char16_t(u'0' + c.Damaged));
      EXPECT_NE(repaired.Messages[0].find(u"Globals, " + position), std::u16string::npos);
    }
    Globals strict;
    for (size_t n = 0; n < c.Damaged; ++n) strict.Xf(c.Xfs[n]);
    EXPECT_THROW(strict.Xf(c.Xfs[c.Damaged]), ERangeError);
  }
}

namespace {

// A FORMAT body: the id, the character count and the 8-bit characters (fewer than the count when
// `declared` says more).
std::vector<uint8_t> FormatBody(uint16_t id, const char* text, size_t declared) {
  std::vector<uint8_t> b;
  AddU16(b, id);
  AddU16(b, uint16_t(declared));
  b.push_back(0);
  for (const char* p = text; *p; ++p) b.push_back(uint8_t(*p));
  return b;
}

}  // namespace

// Loading tolerantly, a custom number format that cannot be read keeps its id as General, so that a
// format added later takes another id; one with a built-in id is left out and the built-in format
// stands, and so is one too short to name its id. Loading strictly it raises.
TEST(NumberFormats, AnUnreadableFormatKeepsItsIdAsGeneral) {
  const RepairedRecords repaired;
  Globals g;
  g.loader = std::make_unique<TBiff8StylesLoader>(g.styles, true);
  const std::vector<uint8_t> damaged164 = FormatBody(164, "0.0", 9);
  g.Record(0x41E, damaged164);
  g.Record(0x41E, FormatBody(165, "0.0", 3));
  g.Record(0x41E, FormatBody(14, "yy", 9));
  g.Record(0x41E, {1});
  g.Xf(XfBody().Style(true, 0xFFF).b);
  for (uint16_t format : {164, 165, 14}) g.Xf(XfBody().Style(false, 0).Format(format).b);
  g.loader->Finish();
  EXPECT_EQ(repaired.Records, (std::vector<std::u16string>{u"FORMAT", u"FORMAT", u"FORMAT"}));
  EXPECT_EQ(g.styles.GetCellFormat(0).Format, u"General");
  EXPECT_EQ(g.styles.GetCellFormat(1).Format, u"0.0");
  EXPECT_EQ(g.styles.GetCellFormat(2).Format, TFormatRecordList::GetBuiltInFormat(14));
  EXPECT_EQ(g.styles.Formats.FindOrAddFormat(u"0.000"), 166);

  Globals strict;
  EXPECT_THROW(strict.Record(0x41E, damaged164), ERangeError);
}

TEST(XFExtensions, GradientProperty) {
  std::vector<uint8_t> grad;
  AddU32(grad, 1);  // rectangular
  AddDouble(grad, 0);
  AddDouble(grad, 0.25);  // left
  AddDouble(grad, 0.75);  // right
  AddDouble(grad, 0.5);   // top
  AddDouble(grad, 0.5);   // bottom
  AddU32(grad, 2);
  for (double pos : {0.0, 1.0}) {
    AddU16(grad, 2);
    grad.insert(grad.end(), {0xFF, 0, 0, 0});
    AddDouble(grad, pos);
    AddDouble(grad, 0);
  }
  IExcelGradient g = TBiff8GradientConverter::ReadGradient(grad, 0);
  ASSERT_TRUE(g);
  auto* r = dynamic_cast<TExcelRectangularGradient*>(g.get());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Left(), 0.25);
  EXPECT_EQ(r->Right(), 0.75);
  ASSERT_EQ(g->GetStops()->size(), 2u);
  EXPECT_EQ(g->GetStops()->at(1).Position, 1.0);
  std::vector<uint8_t> bad = grad;
  std::vector<uint8_t> bottom;
  AddDouble(bottom, 1.2);
  std::copy(bottom.begin(), bottom.end(), bad.begin() + 36);
  try {
    TBiff8GradientConverter::ReadGradient(bad, 0);
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 5);
    EXPECT_NE(e.Message().find(u"Bottom"), std::u16string::npos);
  }
  std::vector<uint8_t> truncated(grad.begin(), grad.end() - 1);
  EXPECT_THROW(TBiff8GradientConverter::ReadGradient(truncated, 0), ERangeError);
  std::vector<uint8_t> other = grad;
  other[0] = 7;
  EXPECT_EQ(TBiff8GradientConverter::ReadGradient(other, 0), nullptr);
  std::vector<uint8_t> none(48, 0);
  IExcelGradient empty = TBiff8GradientConverter::ReadGradient(none, 0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->GetStops() == nullptr || empty->GetStops()->empty());
  EXPECT_THROW(NewRectangularGradient(nullptr, 0, 0, 1.2, 0), EVadiDazCoreException);
  auto a = NewLinearGradient(nullptr, 90), b = NewLinearGradient(nullptr, 90.0000001);
  EXPECT_FALSE(a->Equals(*b));
}

// After a Pocket Excel load the cell XFs, the file's, hold Pocket Excel's format numbers and take the
// same formats of this workbook; the named styles' XFs are this workbook's own (a Pocket Excel file has
// no named styles) and keep their formats: the Percent style's 9 stays "0%", not Pocket Excel's 9.
TEST(PocketExcelFormats, CellXFsTakeTheFileFormatsNamedStylesKeepTheirs) {
  TWorkbookStyles styles;
  styles.Fills.EnsureDefaultFills();
  styles.Borders.FindOrAdd(TWbBorders::Create());
  TLinkedStyle links;
  const auto xf = [&](int32_t format, bool isStyle) {
    return TXFRecord::CreateFromValues(0, format, 0, 0, isStyle, 0, THWbAlignment::General,
                                       TVWbAlignment::Bottom, true, false, false, false, false, 0, 0, 0,
                                       false, links);
  };
  for (int32_t format : {0, 9, 43}) styles.StyleXFs.Add(xf(format, true));
  for (int32_t format : {0, 1, 9, 60, 157}) styles.CellXFs.Add(xf(format, false));
  styles.ApplyPocketExcelFormats();
  const auto text = [&](const TXFRecordList& list, int32_t i) {
    return styles.Formats.GetFormatString(list.GetItem(i)->FormatIndex);
  };
  const std::u16string cells[] = {u"", u"0.00", u"$#,##0.00", u"mmmm yy", u"m/d/yyyy h:mm AM/PM"};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(text(styles.CellXFs, i), cells[i]) << i;
  EXPECT_EQ(styles.StyleXFs.GetItem(0)->FormatIndex, 0);
  EXPECT_EQ(styles.StyleXFs.GetItem(1)->FormatIndex, 9);
  EXPECT_EQ(styles.StyleXFs.GetItem(2)->FormatIndex, 43);
}
