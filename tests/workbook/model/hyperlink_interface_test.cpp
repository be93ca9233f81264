// Hyperlinks through the file object: the links of features.xlsx and of LibreOffice's features.xls,
// adding over merged cells, replacing, moving, deleting and visiting links by range.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/compound_file_builder.h"
#include "tests/support/utf8_text.h"
#include "tests/workbook/model/cell_range_of.h"
#include "workbook/foundations/base64_iso8601.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

namespace workbook {
namespace {

using model_test::R;
using tess_test::U8;

// Gives the error code of the core exception that f throws, or -1 if f returns normally. Another
// exception type passes through and fails the test. The message is written only when a core
// exception is caught.
int32_t CoreCode(const std::function<void()>& f, std::string* message = nullptr) {
  try {
    f();
  } catch (const EVadiDazCoreException& e) {
    if (message) *message = U8(e.Message());
    return e.ErrorCode();
  }
  return -1;
}

// Only the second argument is filled; it is what reads back as Text. The fifth and sixth would be
// Location and Hint, as the replacing test below shows.
THyperLink Web(const std::u16string& url) {
  return THyperLink::Create(THyperLinkType::Url, url, u"", u"", u"", u"");
}

// Gives each test its own empty workbook, so the first link a test adds has index 1.
struct HyperLinkFile : ::testing::Test {
  void SetUp() override { xls.OpenBytes(GetEmptyWorkbookStream(TExcelFileFormat::v2019)); }
  TXlsFile xls;
};

TEST(HyperLinkFeatures, BothFormatsGiveTheLinks) {
  for (const char* name : {"features.xlsx", "features.xls"}) {
    SCOPED_TRACE(name);
    TXlsFile xls;
    xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/" + name);
    xls.SetActiveSheet(1);
    // An ASSERT, because the checks below read links up to index 4.
    ASSERT_EQ(xls.GetHyperLinkCount(), 4);
    const THyperLink web = xls.GetHyperLink(1);
    EXPECT_EQ(web.LinkType, THyperLinkType::Url);
    EXPECT_EQ(U8(web.Text), "https://example.com/page");
    // LibreOffice writes no SCREENTIP record into its conversion.
    EXPECT_EQ(U8(web.Hint), std::string(name) == "features.xlsx" ? "Example page" : "");
    EXPECT_EQ(xls.GetHyperLinkCellRange(1), R(1, 1, 1, 1));
    const THyperLink inside = xls.GetHyperLink(2);
    // A link within the workbook has its target in Location and leaves Text empty, the reverse of
    // a web link.
    EXPECT_EQ(inside.LinkType, THyperLinkType::CurrentWorkbook);
    EXPECT_EQ(U8(inside.Location), "Sheet2!A1");
    EXPECT_TRUE(inside.Text.empty());
    EXPECT_EQ(U8(xls.GetHyperLink(3).Text), "mailto:someone@example.com");
    EXPECT_EQ(xls.GetHyperLinkCellRange(4).Top, 5);
    EXPECT_EQ(xls.GetHyperLinkCellRange(4).Left, 2);
  }
}

TEST_F(HyperLinkFile, IndexesAreCheckedByName) {
  std::string message;
  // With no links at all the code is ParameterEmptyList; an index beyond an existing list, as with
  // 2 of 1 below, gives ParameterOutOfRange instead.
  EXPECT_EQ(CoreCode([&] { xls.GetHyperLink(1); }, &message),
            static_cast<int32_t>(TCoreError::ParameterEmptyList));
  EXPECT_NE(message.find("HyperLinkIndex"), std::string::npos);
  xls.AddHyperLink(R(1, 1, 1, 1), Web(u"https://a.example"));
  EXPECT_EQ(CoreCode([&] { xls.DeleteHyperLink(2); }), static_cast<int32_t>(TCoreError::ParameterOutOfRange));
  // Nothing has been opened in this object, so even asking for the count is an error rather than
  // 0.
  TXlsFile none;
  EXPECT_EQ(CoreCode([&] { none.GetHyperLinkCount(); }), static_cast<int32_t>(TCoreError::NoOpenFile));
}

TEST_F(HyperLinkFile, RangesWidenToTheMergedCellsAtTheirCorners) {
  xls.MergeCells(2, 2, 3, 3);
  xls.MergeCells(6, 4, 7, 5);
  // The range given is the single cell B2, which lies in the merged B2:C3, so the link takes the
  // whole merged range.
  xls.AddHyperLink(R(2, 2, 2, 2), Web(u"https://a.example"));
  EXPECT_EQ(xls.GetHyperLinkCellRange(1), R(2, 2, 3, 3));
  // Corners inside two merged ranges span both.
  xls.SetHyperLinkCellRange(1, R(3, 3, 6, 4));
  // C3 lies in B2:C3 and pulls the top left to row 2, column 2; D6 lies in D6:E7 and pulls the
  // bottom right to row 7, column 5.
  EXPECT_EQ(xls.GetHyperLinkCellRange(1), R(2, 2, 7, 5));
  // The same range twice keeps both links.
  xls.AddHyperLink(R(9, 1, 9, 1), Web(u"https://b.example"));
  xls.AddHyperLink(R(9, 1, 9, 1), Web(u"https://c.example"));
  EXPECT_EQ(xls.GetHyperLinkCount(), 3);
  // Indexes close up after a deletion: the moved link stays 1, and the link to c.example goes from
  // 3 to 2.
  xls.DeleteHyperLink(2);
  EXPECT_EQ(U8(xls.GetHyperLink(2).Text), "https://c.example");
}

// Appends the low byte first, whatever the byte order of the machine: 1252 (0x04E4) becomes E4 04
// 00 00.
void HyperlinkInterfacePut32(TBytes& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// One property set section: (id, typed value) pairs, values one after the other.
TBytes Section(const std::vector<std::pair<uint32_t, TBytes>>& properties) {
  TBytes head, body;
  // Offsets count from the start of the section, so they include its 8 bytes of size and count and
  // 8 bytes for each (id, offset) pair. With two properties the first value starts at 24; if that
  // value takes 8 bytes, the second starts at 32.
  const uint32_t start = 8 + 8 * static_cast<uint32_t>(properties.size());
  for (const auto& [id, value] : properties) {
    HyperlinkInterfacePut32(head, id);
    // Has to be written before the value is appended, while the body's size is still the distance
    // to this value.
    HyperlinkInterfacePut32(head, start + static_cast<uint32_t>(body.size()));
    body.insert(body.end(), value.begin(), value.end());
  }
  TBytes s;
  // The size covers the whole section, these four bytes included.
  HyperlinkInterfacePut32(s, start + static_cast<uint32_t>(body.size()));
  HyperlinkInterfacePut32(s, static_cast<uint32_t>(properties.size()));
  s.insert(s.end(), head.begin(), head.end());
  s.insert(s.end(), body.begin(), body.end());
  return s;
}

// A typed string value: type, length, text. The length counts the terminator but not the padding,
// which brings the value to a multiple of four so that the next one in the section starts aligned.
// The 26 characters of the property 20 text give length 27 and 35 bytes, padded to 36.
TBytes Ansi(uint32_t type, const std::string& text) {
  TBytes b;
  HyperlinkInterfacePut32(b, type);
  HyperlinkInterfacePut32(b, static_cast<uint32_t>(text.size() + 1));
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0);
  while (b.size() % 4 != 0) b.push_back(0);
  return b;
}

// A document summary set whose standard section holds property 20 and whose user-defined section
// holds "_PID_LINKBASE", the base as UTF-16LE text with its terminator (as Excel stores it).
TBytes DocumentSummaryWithLinkBase(const std::u16string& base) {
  // The code page is written as four bytes, so type and value together fill 8 bytes and need no
  // padding.
  TBytes codePage;
  HyperlinkInterfacePut32(codePage, 2);
  HyperlinkInterfacePut32(codePage, 1252);
  // The dictionary has no type in front: it starts with the number of entries, 1, then the id 2,
  // the length of the name with its terminator, and the name. That id has to be the one under
  // which the blob is stored in the section below, as this is the only tie between name and value.
  TBytes dictionary;
  HyperlinkInterfacePut32(dictionary, 1);
  HyperlinkInterfacePut32(dictionary, 2);
  const std::string name = "_PID_LINKBASE";
  HyperlinkInterfacePut32(dictionary, static_cast<uint32_t>(name.size() + 1));
  dictionary.insert(dictionary.end(), name.begin(), name.end());
  dictionary.push_back(0);
  while (dictionary.size() % 4 != 0) dictionary.push_back(0);
  TBytes blob;
  HyperlinkInterfacePut32(blob, 0x41);
  // The byte count has to agree with the loop below, which writes two bytes for each unit and for
  // the terminator. A base of 26 characters gives 54.
  HyperlinkInterfacePut32(blob, static_cast<uint32_t>(2 * base.size() + 2));
  for (char16_t c : base + u'\0') {
    blob.push_back(static_cast<uint8_t>(c));
    blob.push_back(static_cast<uint8_t>(c >> 8));
  }
  while (blob.size() % 4 != 0) blob.push_back(0);
  // Property 20 holds a different address on purpose of contrast: a reader that took the base from
  // there would return property20.example and fail the test.
  const std::vector<TBytes> sections = {
      Section({{1, codePage}, {20, Ansi(30, "http://property20.example/")}}),
      Section({{1, codePage}, {0, dictionary}, {2, blob}})};
  TBytes stream = {0xFE, 0xFF, 0, 0, 0, 0, 0, 0};
  stream.insert(stream.end(), 16, 0);
  HyperlinkInterfacePut32(stream, static_cast<uint32_t>(sections.size()));
  // The header takes 28 bytes (8 fixed, 16 zeros, the section count) and each section entry 20 (a
  // 16-byte id and an offset). With two sections the first one therefore starts at 68.
  uint32_t offset = 28 + 20 * static_cast<uint32_t>(sections.size());
  for (const TBytes& section : sections) {
    // Both sections get the same 16 filler bytes as id, so only their position or content tells
    // them apart.
    stream.insert(stream.end(), 16, 0x11);
    HyperlinkInterfacePut32(stream, offset);
    offset += static_cast<uint32_t>(section.size());
  }
  // The sections have to follow in the order in which their offsets were added up above.
  for (const TBytes& section : sections) stream.insert(stream.end(), section.begin(), section.end());
  return stream;
}

// An .xls workbook has no extended properties: its hyperlink base is the "_PID_LINKBASE" of the
// user-defined properties, and every link handed out carries it; once set through the interface the
// base given is the one.
TEST(HyperLinkBase, AnXlsWorkbookTakesItsBaseFromTheLinkBaseProperty) {
  // The workbook stream of an empty .xls is lifted out of its container and put into a new one
  // beside the hand-made summary stream.
  const std::vector<uint8_t> empty = GetEmptyWorkbookStream(TExcelFileFormat::v2003);
  TReadOnlyMemoryStream in(empty);
  std::unique_ptr<TOle2File> ole = TOle2File::CreateOnStream(in);
  ole->SelectStream(u"Workbook");
  const TBytes book = ole->ReadBytes(ole->GetLength());
  TXlsFile xls;
  xls.OpenBytes(cfbtest::BuildCompoundFile({{u"Workbook", book},
                                            {u"\u0005DocumentSummaryInformation",
                                             DocumentSummaryWithLinkBase(u"https://base.example/docs/")}})
                    .Data);
  EXPECT_EQ(U8(xls.GetHyperLinkBase()), "https://base.example/docs/");
  // The link is added without a base, so the one read back below comes from the workbook.
  xls.AddHyperLink(R(2, 2, 2, 2), Web(u"page.html"));
  EXPECT_EQ(U8(xls.GetHyperLink(1).HyperlinkBase), "https://base.example/docs/");
  std::vector<std::string> visited;
  xls.LoopHyperLinks(R(1, 1, 9, 9), true, [&](const THyperLink& link, const TXlsCellRange&) {
    visited.push_back(U8(link.HyperlinkBase));
  });
  EXPECT_EQ(visited, (std::vector<std::string>{"https://base.example/docs/"}));
  // Setting another standard property keeps the base the file had.
  xls.SetStandardDocumentProperty(2, u"Title");
  EXPECT_EQ(U8(xls.GetHyperLink(1).HyperlinkBase), "https://base.example/docs/");
  // Property 65555 is the one that changes the base; the link added earlier shows the new value at
  // once, as the base is not fixed when a link is added.
  xls.SetStandardDocumentProperty(65555, u"https://other.example/");
  EXPECT_EQ(U8(xls.GetHyperLink(1).HyperlinkBase), "https://other.example/");
}

// A new workbook without extended properties takes the base from a "_PID_LINKBASE" set through the
// interface; one that is no base64 gives no base.
TEST(HyperLinkBase, ALinkBaseSetAsACustomPropertyIsTheBase) {
  TXlsFile xls;
  xls.NewFile(1);
  EXPECT_TRUE(xls.GetHyperLinkBase().empty());
  TBytes utf16;
  for (char16_t c : std::u16string(u"http://x.example/")) {
    utf16.push_back(static_cast<uint8_t>(c));
    // A zero high byte is enough because the text is ASCII. No terminator is added, unlike in the
    // blob of the .xls test, and the base is still read in full.
    utf16.push_back(0);
  }
  TDocumentCustomProperty base;
  base.Name = u"_PID_LINKBASE";
  base.Kind = static_cast<int32_t>(TCustomPropertyKind::Blob);
  base.Value = Base64Encode(utf16, false);
  xls.SetCustomDocumentProperty(base);
  EXPECT_EQ(U8(xls.GetHyperLinkBase()), "http://x.example/");
  // The earlier valid value is not used as a fallback, and reading the base gives an empty string
  // rather than an exception.
  base.Value = u"not base64!";
  xls.SetCustomDocumentProperty(base);
  EXPECT_TRUE(xls.GetHyperLinkBase().empty());
}

TEST_F(HyperLinkFile, SetReplacesTheLinkAndKeepsTheRange) {
  xls.AddHyperLink(R(4, 4, 4, 4), Web(u"https://a.example"));
  THyperLink link =
      THyperLink::Create(THyperLinkType::CurrentWorkbook, u"", u"go", u"", u"Sheet1!B7", u"tip");
  link.HyperlinkBase = u"https://base.example/";
  xls.SetHyperLink(1, link);
  const THyperLink got = xls.GetHyperLink(1);
  EXPECT_EQ(got.LinkType, THyperLinkType::CurrentWorkbook);
  EXPECT_EQ(U8(got.Location), "Sheet1!B7");
  EXPECT_EQ(U8(got.Hint), "tip");
  // The old link's address must be gone: the link is replaced as a whole, not merged field by
  // field.
  EXPECT_TRUE(got.Text.empty());
  EXPECT_EQ(got.HyperlinkBase, xls.GetHyperLinkBase());  // the workbook's base, not the one given
  EXPECT_EQ(xls.GetHyperLinkCellRange(1), R(4, 4, 4, 4));
}

// The searched range is A1:D10. "in" lies inside it, "edge" at D10:E10 reaches one column beyond
// it, and "out" in row 20 does not touch it, so only the contained flag decides about "edge".
TEST_F(HyperLinkFile, LoopVisitsContainedOrOverlappingLinks) {
  xls.AddHyperLink(R(1, 1, 1, 1), Web(u"in"));
  xls.AddHyperLink(R(10, 4, 10, 5), Web(u"edge"));
  xls.AddHyperLink(R(20, 1, 20, 1), Web(u"out"));
  for (const bool contained : {true, false}) {
    SCOPED_TRACE(contained);
    // A set leaves the order of the visits out of this check; the next test covers it.
    std::set<std::string> seen;
    xls.LoopHyperLinks(R(1, 1, 10, 4), contained, [&](const THyperLink& link, const TXlsCellRange& range) {
      seen.insert(U8(link.Text) + "@" + U8(range.ToString()));
    });
    const std::set<std::string> expected =
        contained ? std::set<std::string>{"in@A1"} : std::set<std::string>{"in@A1", "edge@D10:E10"};
    EXPECT_EQ(seen, expected);
  }
}

// The loop walks the list's spatial index: past ten links it visits the index's quadrants top-left
// first, whatever order the links were added in; a link added or moved is in the next walk.
TEST_F(HyperLinkFile, LoopVisitsInTheOrderOfTheSpatialIndexRebuiltAfterChanges) {
  // Added first, so it has index 1; coming last in the walk shows that the order is not that of
  // adding. The nine links below bring the count to ten.
  xls.AddHyperLink(R(60, 60, 60, 60), Web(u"far"));
  for (int32_t k = 1; k <= 9; ++k)
    xls.AddHyperLink(R(k, 1, k, 1), Web(u"near" + rtl::Utf8ToUtf16(std::to_string(k))));
  // Walks rows and columns 1 to 100 in overlap mode; a link moved beyond them drops out of the
  // result.
  const auto walk = [&] {
    std::vector<std::string> seen;
    xls.LoopHyperLinks(R(1, 1, 100, 100), false,
                       [&](const THyperLink& link, const TXlsCellRange&) { seen.push_back(U8(link.Text)); });
    return seen;
  };
  std::vector<std::string> seen = walk();
  // An ASSERT, because front and back below need a list that is not empty.
  ASSERT_EQ(seen.size(), 10u);
  EXPECT_EQ(seen.front(), "near1");
  EXPECT_EQ(seen.back(), "far");
  xls.AddHyperLink(R(30, 30, 30, 30), Web(u"added"));
  seen = walk();
  EXPECT_EQ(seen.size(), 11u);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "added"), seen.end());
  // Index 1 is still "far", as the walks do not reorder the list. Its new place lies outside the
  // walked range, so eleven visits become ten.
  xls.SetHyperLinkCellRange(1, R(200, 200, 200, 200));
  seen = walk();
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(std::find(seen.begin(), seen.end(), "far"), seen.end());
}

// Every shorter prefix of the HLINK and DV records of features.xls is refused without reading past it.
TEST(HyperLinkFeatures, CutRecordsAreRefused) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/features.xls");
  TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
  // Without links the loop below would check nothing and still pass.
  ASSERT_FALSE(sheet.Hyperlinks.empty());
  for (const auto& records : sheet.Hyperlinks) {
    const std::vector<uint8_t>& data = records.Link->Data;
    TSheetHyperLink link;
    std::u16string reason;
    // The full record has to read first; otherwise refusing its prefixes would prove nothing.
    ASSERT_TRUE(ReadBiff8HyperLink(data, nullptr, link, reason));
    // Runs from the empty prefix to one byte short of the record. Each prefix is copied into a
    // vector of its own, so that a read past its end does not simply find the rest of the record.
    for (size_t n = 0; n < data.size(); ++n)
      EXPECT_FALSE(
          ReadBiff8HyperLink(std::vector<uint8_t>(data.begin(), data.begin() + n), nullptr, link, reason))
          << n;
  }
  int32_t dvs = 0;
  for (const auto& record : sheet.KeptRecords) {
    // An entry may be null, so that test has to come before the call of Id().
    if (!record || record->Id() != 0x01BE) continue;
    ++dvs;
    const std::vector<uint8_t>& data = record->Data;
    TDataValidation v;
    std::u16string reason;
    ASSERT_TRUE(ReadBiff8DataValidation(data, xls.FormulaWorkbook(), v, reason));
    for (size_t n = 0; n < data.size(); ++n)
      EXPECT_FALSE(ReadBiff8DataValidation(std::vector<uint8_t>(data.begin(), data.begin() + n),
                                           xls.FormulaWorkbook(), v, reason))
          << n;
  }
  // Shows that the loop really met validation records and did not pass by skipping them all.
  EXPECT_EQ(dvs, 2);
}

}  // namespace
}  // namespace workbook
