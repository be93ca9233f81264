// The words of a styles part (fill patterns, border styles, alignments) and the layout of the shipped
// preset table styles, whose elements lie in no namespace.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/styles/dxf_record.h"
#include "workbook/xlsx/builtin_table_styles.h"
#include "workbook/xlsx/xlsx_styles_reader.h"

namespace workbook {
namespace {

using namespace xlsxtest;

// Both lookups match words exactly, case included. A pattern word that is unknown, empty or in the
// wrong case gives 1, the code of "none", so "Solid" and the British "grey125" both end there. For
// borders the same fallback is 0, which is again the code of "none".
TEST(XlsxStyleWords, PatternAndBorderStyleCodes) {
  const struct {
    const char16_t* Word;
    int32_t Pattern;
  } patterns[] = {{u"none", 1},         {u"solid", 2},    {u"mediumGray", 3},
                  {u"darkTrellis", 11}, {u"gray125", 18}, {u"gray0625", 19},
                  {u"Solid", 1},        {u"", 1},         {u"grey125", 1}};
  for (const auto& c : patterns) EXPECT_EQ(XlsxPatternCode(c.Word), c.Pattern) << rtl::Utf16ToUtf8(c.Word);
  const struct {
    const char16_t* Word;
    int32_t Style;
  } borders[] = {{u"thin", 1},           {u"medium", 2}, {u"double", 6}, {u"hair", 7}, {u"slantDashDot", 13},
                 {u"mediumDashDot", 10}, {u"none", 0},   {u"Thin", 0},   {u"", 0}};
  for (const auto& c : borders) EXPECT_EQ(XlsxBorderStyleCode(c.Word), c.Style) << rtl::Utf16ToUtf8(c.Word);
}

// A dxf's alignment: a word its list lacks gives general and bottom; an empty one is not given.
TEST(XlsxStyleWords, DifferentialAlignments) {
  const struct {
    const char* Horizontal;
    THWbAlignment H;
    const char* Vertical;
    TVWbAlignment V;
  } cases[] = {
      {"centerContinuous", THWbAlignment::CenterAcrossSelection, "top", TVWbAlignment::Top},
      {"distributed", THWbAlignment::Distributed, "distributed", TVWbAlignment::Distributed},
      {"fill", THWbAlignment::Fill, "center", TVWbAlignment::Center},
      {"justify", THWbAlignment::Justify, "justify", TVWbAlignment::Justify},
      {"Center", THWbAlignment::General, "Top", TVWbAlignment::Bottom},
      {"", THWbAlignment::General, "", TVWbAlignment::Bottom},
      {"middle", THWbAlignment::General, "middle", TVWbAlignment::Bottom},
  };
  for (const auto& c : cases) {
    // Each case builds a whole dxf element around one pair of words. Both attributes are written
    // even when their word is empty, so the empty case tests an attribute that is present without
    // text, not a missing one.
    XmlFixture f(std::string("<dxf xmlns=\"") + kMainNs + "\"><alignment horizontal=\"" + c.Horizontal +
                 "\" vertical=\"" + c.Vertical + "\"/></dxf>");
    f.reader->SetDefaultNamespace(U(kMainNs));
    // ReadXlsxDxf starts from the element the reader stands on, so the reader is moved onto the
    // dxf root first.
    ASSERT_TRUE(f.reader->Read());
    const TRecordPtr<TDXFRecord> dxf = ReadXlsxDxf(*f.reader);
    EXPECT_EQ(dxf->Alignment.HAlignment, c.H) << c.Horizontal;
    EXPECT_EQ(dxf->Alignment.VAlignment, c.V) << c.Vertical;
    // The flag follows whether a word was written, not whether it was understood: "middle" gives
    // General with the flag set, "" gives General with it clear. Only the flag tells the two
    // apart.
    EXPECT_EQ(dxf->AlignmentFlags.HAlignment, *c.Horizontal != '\0') << "an empty word gives nothing";
  }
}

// The layout's elements in another namespace break it; in no namespace they are read.
TEST(BuiltinTableStyles, ElementsOfAnotherNamespaceBreakTheLayout) {
  // The prefix is declared on the root, so each prefixed case stays well-formed XML and moves just
  // one element into urn:x: the root, then dxfs, then tableStyles. The last case uses a default
  // namespace instead, which takes in the root and all its unprefixed descendants at once.
  const std::string q = " xmlns:q=\"urn:x\"";
  const std::string style = "<tableStyle name=\"S\"/>";
  const struct {
    std::string Text;
    bool Read;
  } cases[] = {
      {"<presetTableStyles><S><dxfs/><tableStyles>" + style + "</tableStyles></S></presetTableStyles>", true},
      {"<q:presetTableStyles" + q + "><S><dxfs/><tableStyles>" + style +
           "</tableStyles></S></q:presetTableStyles>",
       false},
      {"<presetTableStyles" + q + "><S><q:dxfs/><tableStyles>" + style +
           "</tableStyles></S></presetTableStyles>",
       false},
      {"<presetTableStyles" + q + "><S><dxfs/><q:tableStyles>" + style +
           "</q:tableStyles></S></presetTableStyles>",
       false},
      {"<presetTableStyles xmlns=\"urn:x\"><S><dxfs/><tableStyles>" + style +
           "</tableStyles></S></presetTableStyles>",
       false},
  };
  for (const auto& c : cases) {
    // The map is made anew for each case, so the size of 1 below counts only what this text
    // loaded. TWbIStringComparer stands twice because it serves as both the hash and the equality
    // of the keys.
    std::unordered_map<std::u16string, std::unique_ptr<TBuiltinTableStyle>, TWbIStringComparer,
                       TWbIStringComparer>
        r;
    if (c.Read) {
      BuiltinTableStyles::LoadFromText(c.Text, r);
      // This has to be an ASSERT: the next lines dereference begin(), which is undefined on an
      // empty map.
      ASSERT_EQ(r.size(), 1u);
      EXPECT_EQ(r.begin()->first, u"S");
      EXPECT_EQ(r.begin()->second->Styles.Count(), 1);
    } else {
      EXPECT_THROW(BuiltinTableStyles::LoadFromText(c.Text, r), rtl::Exception) << c.Text;
    }
  }
}

}  // namespace
}  // namespace workbook
