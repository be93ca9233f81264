/*
 * Checks the readers for colors, fonts and shared strings, the tags that element names are turned
 * into, and XML that is kept as text. The reader tests share one contract: the reader stands on
 * the start of an element, the function consumes that element with its children, and the reader is
 * left on what follows, which several tests confirm through the next element's raw name. The name
 * tests pin hash values and tag numbers as constants, so a change to either shows up here. The
 * kept XML test follows relationship ids from an element to the parts they lead to.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/rtl/unicode.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/foundations/xml/name_tags.h"
#include "workbook/xlsx/kept_xml.h"
#include "workbook/xlsx/xlsx_font_reader.h"

namespace workbook {
namespace {

using namespace xlsxtest;

// A reader standing on the first element of the text.
struct OnElement : XmlFixture {
  explicit OnElement(const std::string& xml) : XmlFixture(xml) { reader->Read(); }
};

TEST(XlsxColor, AttributeRules) {
  struct Case {
    const char* xml;
    TColorType kind;
    uint32_t rgb;
    int32_t index;
    double tint;
  };
  // The rows fix which attribute wins: auto beats rgb, and theme 12 is not accepted, so its rgb is
  // used instead. An indexed color 8 becomes index 1 and loses its tint, while theme and RGB
  // colors keep theirs. Without attributes the color is automatic.
  const Case cases[] = {
      {"<color auto=\"1\" rgb=\"FF0000FF\"/>", TColorType::Automatic, 0, 0, 0},
      {"<color theme=\"12\" rgb=\"FFFF0000\"/>", TColorType::RGB, 0xFFFF0000u, 0, 0},
      {"<color theme=\"3\" tint=\"0.5\"/>", TColorType::Theme, 0, 0, 0.5},
      {"<color indexed=\"8\" tint=\"0.4\"/>", TColorType::Indexed, 0, 1, 0},
      {"<color/>", TColorType::Automatic, 0, 0, 0},
      {"<color rgb=\"FF00FF00\" tint=\"-0.25\"/>", TColorType::RGB, 0xFF00FF00u, 0, -0.25},
  };
  for (const auto& c : cases) {
    OnElement f(c.xml);
    // The 8 is the automatic kind to use when the color turns out automatic; it is unrelated to
    // indexed="8" in the table.
    TExcelColor color = ReadXlsxColor(*f.reader, 8);
    EXPECT_EQ(color.ColorType(), c.kind) << c.xml;
    // The rgb and index columns are compared just for the kind they belong to; in other rows they
    // are fillers.
    if (c.kind == TColorType::RGB) {
      EXPECT_EQ(color.RGB(), c.rgb) << c.xml;
    }
    if (c.kind == TColorType::Indexed) {
      EXPECT_EQ(color.Index(), c.index) << c.xml;
    }
    if (c.kind == TColorType::Automatic) {
      EXPECT_EQ(color.AutomaticKind(), 8) << c.xml;
    }
    EXPECT_DOUBLE_EQ(color.Tint, c.tint) << c.xml;
  }
}

TEST(XlsxFont, ChildrenSetMembersAndApplyMarksThem) {
  OnElement f(
      "<font><b/><i val=\"0\"/><u/><sz val=\"10.5\"/><name val=\"Tahoma\"/>"
      "<vertAlign val=\"superscript\"/><scheme val=\"minor\"/><color "
      "rgb=\"FF112233\"/><unknown><deep/></unknown>"
      "<family val=\"2\"/><charset val=\"238\"/></font><next/>");
  TWbFont font = TWbFont::CreateDefault();
  // Italic is set beforehand so that the i element with val="0" has something to clear; with a
  // plain font the test could not tell clearing from ignoring.
  font.Style = TWbFontStyle::Italic;
  TWbApplyFont apply = TWbApplyFont::Create();
  ReadXlsxFont(*f.reader, font, &apply);
  // The unknown element and its nested child must be skipped whole, or the reader would stop
  // inside the font.
  EXPECT_EQ(f.reader->GetRawName(), u"next");
  EXPECT_EQ(font.Name, u"Tahoma");
  // Sizes are held in twentieths of a point: 10.5 * 20 = 210.
  EXPECT_EQ(font.Size20, 210);
  EXPECT_EQ(font.Style, TWbFontStyle::Bold | TWbFontStyle::Superscript);
  EXPECT_EQ(font.Underline, TWbUnderline::Single);
  EXPECT_EQ(font.Scheme, TFontScheme::Minor);
  EXPECT_EQ(font.Family, 2);
  EXPECT_EQ(font.CharSet, 238);
  EXPECT_EQ(font.Color.RGB(), 0xFF112233u);
  EXPECT_TRUE(apply.Name && apply.Size && apply.Color && apply.Underline && apply.Scheme && apply.Family &&
              apply.CharSet);
  // The mask records which style bits the XML mentions, not their values, so Italic is marked
  // although it was switched off.
  EXPECT_EQ(apply.StyleMask, TWbFontStyle::Bold | TWbFontStyle::Italic | TWbFontStyle::Superscript);
}

TEST(XlsxFont, UnderlineWordsAndMissingSize) {
  // The words are case-sensitive, and one that is not recognised counts as a single underline:
  // "Double" gives Single, where "double" gives Double.
  const std::pair<const char*, TWbUnderline> cases[] = {
      {"double", TWbUnderline::Double}, {"doubleAccounting", TWbUnderline::DoubleAccounting},
      {"none", TWbUnderline::None},     {"singleAccounting", TWbUnderline::SingleAccounting},
      {"single", TWbUnderline::Single}, {"Double", TWbUnderline::Single}};
  for (const auto& c : cases) {
    OnElement f(std::string("<font><u val=\"") + c.first + "\"/></font>");
    TWbFont font = TWbFont::CreateDefault();
    // The apply record is optional; null means the caller does not need to know which members were
    // set.
    ReadXlsxFont(*f.reader, font, nullptr);
    EXPECT_EQ(font.Underline, c.second) << c.first;
    // 200 twentieths are 10 points, the size of the default font.
    EXPECT_EQ(font.Size20, 200) << "no sz child leaves the size";
  }
}

// A child of another namespace is never a font child of the same local name; the part's namespace
// under a prefix of its own is the part's.
TEST(XlsxFont, ChildrenOfAnotherNamespaceChangeNothing) {
  // A prefix does not decide anything by itself: b without a prefix is foreign when xmlns is
  // redeclared on it, and m:b is a real font child when m is bound to the main namespace.
  const struct {
    const char* child;
    bool changes;
  } cases[] = {
      {"<q:b xmlns:q=\"urn:x\"/>", false},
      {"<q:i xmlns:q=\"urn:x\"/>", false},
      {"<q:u xmlns:q=\"urn:x\" val=\"double\"/>", false},
      {"<q:sz xmlns:q=\"urn:x\" val=\"30\"/>", false},
      {"<q:name xmlns:q=\"urn:x\" val=\"Tahoma\"/>", false},
      {"<q:strike xmlns:q=\"urn:x\"/>", false},
      {"<b xmlns=\"urn:x\"/>", false},
      {"<m:b xmlns:m=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>", true},
      {"<b/>", true},
  };
  for (const auto& c : cases) {
    // The font is put directly under the workbook root, so opening the main part and reading twice
    // lands on it.
    PackageFixture f(
        BuildPackage({{"xl/workbook.xml", std::string("<workbook xmlns=\"") + kMainNs + "\"><font>" +
                                              c.child + "</font><next/></workbook>"}}));
    bool m, t;
    f.reader->OpenMainPart(m, t);
    f.reader->Read();
    f.reader->Read();
    TWbFont font = TWbFont::CreateDefault();
    // Starts with nothing marked, so any mark found afterwards comes from the child under test.
    TWbApplyFont apply = TWbApplyFont::CreateNull();
    ReadXlsxFont(*f.reader, font, &apply);
    EXPECT_EQ(f.reader->GetRawName(), u"next") << c.child;
    const TWbFont plain = TWbFont::CreateDefault();
    // Both the font and the apply marks are compared, because a child could be marked as applied
    // while leaving the value equal to the default.
    const bool changed = font.Style != plain.Style || font.Size20 != plain.Size20 ||
                         font.Name != plain.Name || font.Underline != plain.Underline ||
                         apply.StyleMask != 0 || apply.Size || apply.Name || apply.Underline;
    EXPECT_EQ(changed, c.changes) << c.child;
  }
}

TEST(SharedStringItems, TextsRunsAndDroppedRuns) {
  {
    OnElement f("<si><t>abc</t></si>");
    auto r = ReadSharedStringRecord(*f.reader);
    EXPECT_EQ(r->Text, u"abc");
    EXPECT_TRUE(r->Runs.empty());
  }
  {
    // The first run has no properties: only the second is kept, from the first run's length.
    OnElement f("<si><r><t>ab</t></r><r><rPr><b/></rPr><t>cd</t></r><rPh sb=\"0\"><t>x</t></rPh></si>");
    auto r = ReadSharedStringRecord(*f.reader);
    // The phonetic text "x" in rPh is not part of the string.
    EXPECT_EQ(r->Text, u"abcd");
    ASSERT_EQ(r->Runs.size(), 1u);
    EXPECT_EQ(r->Runs[0].FirstChar, 2);
    // Run properties start from 10 pt Arial, whatever the workbook's default font.
    EXPECT_EQ(r->Runs[0].Font.Name, u"Arial");
    EXPECT_EQ(r->Runs[0].Font.Size20, 200);
    EXPECT_EQ(r->Runs[0].Font.Style, TWbFontStyle::Bold);
  }
  {
    // The second run would begin at character 2, the end of "ab", and so would format nothing.
    OnElement f("<si><r><rPr><i/></rPr><t>ab</t></r><r><rPr><b/></rPr><t></t></r></si>");
    auto r = ReadSharedStringRecord(*f.reader);
    ASSERT_EQ(r->Runs.size(), 1u) << "a last run without text is dropped";
  }
  {
    // An empty item still counts as an element to consume: the result is an empty string and the
    // reader moves on to its neighbour.
    OnElement f("<si/><after/>");
    TRichString s = ReadSharedStringRichString(*f.reader);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(f.reader->GetRawName(), u"after");
  }
}

// Each item of openpyxl's rich-text workbook: text and runs (first character, font name, size, bold)
// as openpyxl reads them.
TEST(SharedStringItems, RichTextItemsEqualWhatOpenpyxlReads) {
  // Each line has the form item, tab, text, tab, runs, and the lines are compared in order with
  // what the loop below builds. Blank lines are ignored.
  std::ifstream expected(FixturePath("openpyxl_rich_expected.txt"));
  ASSERT_TRUE(expected.good());
  std::vector<std::string> lines;
  for (std::string line; std::getline(expected, line);)
    if (!line.empty()) lines.push_back(line);

  PackageFixture f(ReadFileBytes(FixturePath("openpyxl_rich.xlsx")));
  f.reader->SelectSharedStringsPart();
  std::vector<std::string> got;
  while (f.reader->Read()) {
    if (f.reader->GetElementName() != u"sst") continue;
    const std::u16string root = f.reader->GetRawName();
    f.reader->Read();
    // The loop relies on ReadSharedStringRecord moving past the item it reads; otherwise the end
    // of the root would not be reached.
    while (!f.reader->AtEndOf(root)) {
      auto item = ReadSharedStringRecord(*f.reader);
      std::string text;
      for (char16_t c : item->Text) {
        char buf[8];
        // ASCII is copied and other units become hex escapes with at least two digits: U+00E9
        // gives \xe9 and U+4E2D gives \x4e2d. The longest takes 6 characters and the terminator,
        // which fits the buffer.
        if (c < 0x80)
          text += static_cast<char>(c);
        else
          std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c)), text += buf;
      }
      std::string runs;
      for (const auto& run : item->Runs) {
        if (!runs.empty()) runs += ";";
        std::ostringstream size;
        size.precision(1);
        size << std::fixed << run.Font.Size20 / 20.0;
        // A bold 11 point Arial run from character 2 has Size20 220 and is written as
        // 2|Arial|11.0|1; further runs follow after a semicolon.
        runs += std::to_string(run.FirstChar) + "|" + rtl::Utf16ToUtf8(run.Font.Name) + "|" + size.str() +
                "|" + ((run.Font.Style & TWbFontStyle::Bold) ? "1" : "0");
      }
      got.push_back("item\t" + text + "\t" + runs);
    }
  }
  EXPECT_EQ(got, lines);
}

TEST(NameTags, HashAndSwitches) {
  // MurmurHash3 x86 32 of the UTF-16LE bytes, seed 0.
  EXPECT_EQ(HashName(u""), 0u);
  EXPECT_EQ(FontElementTag(u""), 0);
  EXPECT_EQ(FontElementTag(u"b"), 108);
  EXPECT_EQ(FontElementTag(u"vertAlign"), 1386);
  EXPECT_EQ(FontSchemeTag(u"major"), 800);
  // Tag 0 means "not one of this switch's names", even when the name has a tag elsewhere, as b has
  // 108 among the font elements.
  EXPECT_EQ(FontSchemeTag(u"b"), 0) << "a name another switch knows";
  EXPECT_EQ(McElementTag(u"http://schemas.openxmlformats.org/markup-compatibility/2006:Choice"), 631);
  // Names outside the part's own namespace are looked up as namespace, colon, local name, so the
  // bare local name does not match.
  EXPECT_EQ(McElementTag(u"Choice"), 0);
  EXPECT_EQ(FontElementTag(u"urn:other:b"), 0);
  EXPECT_EQ(FontElementTag(u"single"), 1163) << "a word the font reader leaves to its default";
}

TEST(NameTags, OneTagPerNameAndEachSwitchItsOwnNames) {
  // Every name of the list has a tag of its own, and the tag gives the name back.
  std::map<std::u16string, int32_t> seen;
  for (int32_t tag = 1; tag <= TXlsxTag::LastTag; ++tag) {
    const std::u16string_view name = TagName(tag);
    // Tag numbers may have gaps, for which TagName returns an empty name.
    if (name.empty()) continue;
    // emplace leaves an existing entry alone, so on a duplicate at->second is the earlier tag and
    // the message can show both.
    const auto [at, added] = seen.emplace(std::u16string(name), tag);
    EXPECT_TRUE(added) << rtl::Utf16ToUtf8(std::u16string(name)) << " has the tags " << at->second << " and "
                       << tag;
  }
  // Guards against a loop that passes because nearly every tag had an empty name.
  EXPECT_GT(seen.size(), 100u);
  // Tags just outside the range, on either side, give an empty name rather than an error.
  EXPECT_EQ(TagName(0), u"");
  EXPECT_EQ(TagName(TXlsxTag::LastTag + 1), u"");
  // The same name has the same tag in every switch that knows it; a switch knows only its own names.
  const TTagSwitch first{TXlsxTag::extLst, TXlsxTag::sheetData};
  const TTagSwitch second{TXlsxTag::ext, TXlsxTag::extLst};
  EXPECT_EQ(first(u"extLst"), 458);
  EXPECT_EQ(second(u"extLst"), 458);
  EXPECT_EQ(second(u"sheetData"), 0);
  EXPECT_EQ(first(u""), 0);
  // An element of another namespace is named with it: never the local name's tag.
  const TTagSwitch x14{TXlsxTag::x14_slicerList};
  EXPECT_EQ(x14(u"slicerList"), 0);
  EXPECT_EQ(x14(u"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main:slicerList"),
            TXlsxTag::x14_slicerList);
  EXPECT_EQ(McElementTag(u"http://schemas.openxmlformats.org/markup-compatibility/2006:Fallback"), 632);
}

// The hash's block and tail rules: one character hashes two bytes (a tail), two characters one block
// (values of the published algorithm over the UTF-16LE bytes).
TEST(NameTags, HashOfShortNames) {
  // In UTF-16LE, "b" is 2 bytes, a tail alone; "ab" is 4 bytes, one block; "abc" is 6, a block and
  // a tail; "extLst" is 12, three blocks without a tail.
  EXPECT_EQ(HashName(u"b"), 0x5cc5ee87u);
  EXPECT_EQ(HashName(u"ab"), 0x165860cau);
  EXPECT_EQ(HashName(u"abc"), 0x42b016c3u);
  EXPECT_EQ(HashName(u"extLst"), 0x98e5c89eu);
}

TEST(KeptXml, RelationshipIdsBecomePlaceholdersWithTheirParts) {
  const std::string rNs = kRNs;
  // rId3 is used twice, on ext and on the nested in. The other attributes look similar but must
  // stay untouched: r:embed has another local name, id has no namespace and o:id has a foreign
  // one.
  PackageFixture f(BuildPackage(
      {{"xl/workbook.xml",
        std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + rNs +
            "\"><ext r:id=\"rId3\" r:embed=\"rId4\" id=\"plain\" xmlns:o=\"urn:o\" o:id=\"x\">"
            "<in r:id=\"rId3\"/></ext><plain/></workbook>"},
       {"xl/_rels/workbook.xml.rels",
        Rels({{"rId3", rNs + "/custom", "custom/data.png"}, {"rId4", rNs + "/image", "media/a.png"}})},
       {"xl/custom/data.png", "DATA"}}));
  bool m, t;
  f.reader->OpenMainPart(m, t);
  f.reader->Read();
  f.reader->Read();
  std::unique_ptr<TFutureStorage> storage;
  // Adding a null record does nothing, and the storage is not even created; it comes into being
  // with the first real record.
  AddFutureStorage(storage, nullptr);
  EXPECT_EQ(storage, nullptr);
  AddFutureStorage(storage, TFutureStorageRecord::Create(f.reader.get()));
  // Creating the record consumed ext with its content, so the reader is already on the sibling
  // that becomes the second record.
  EXPECT_EQ(f.reader->GetRawName(), u"plain");
  AddFutureStorage(storage, TFutureStorageRecord::Create(f.reader.get()));
  ASSERT_EQ(storage->Count(), 2);
  const TFutureStorageRecord& r = storage->Items(0);
  const std::string xml = rtl::Utf16ToUtf8(r.Xml);
  EXPECT_NE(xml.find("r:id=\"{98B6D385-556A-493D-95BD-CEBA4CE4A6F6}1\""), std::string::npos) << xml;
  // Placeholders are numbered by occurrence, not by id: the second use of rId3 gets 2, and
  // RelatedParts holds an entry for each use.
  EXPECT_NE(xml.find("{98B6D385-556A-493D-95BD-CEBA4CE4A6F6}2"), std::string::npos) << xml;
  EXPECT_NE(xml.find("r:embed=\"rId4\""), std::string::npos) << "r:embed stays as written";
  EXPECT_NE(xml.find("o:id=\"x\""), std::string::npos) << "id in another namespace stays";
  EXPECT_NE(xml.find("plain"), std::string::npos);
  ASSERT_EQ(r.RelatedParts.size(), 2u);
  EXPECT_EQ(std::string(r.RelatedParts[0].Bytes().begin(), r.RelatedParts[0].Bytes().end()), "DATA");
  // The relative target custom/data.png is resolved against the folder of the workbook part, /xl.
  EXPECT_EQ(r.RelatedParts[0].Relationship.Target, u"/xl/custom/data.png");
  EXPECT_TRUE(storage->Items(1).RelatedParts.empty());
  auto copy = CloneFutureStorage(storage.get());
  ASSERT_EQ(copy->Count(), 2);
  EXPECT_EQ(copy->Items(0).Xml, r.Xml);
  // The clone has records of its own with equal text, so changing one storage leaves the other's
  // XML alone.
  EXPECT_NE(&copy->Items(0), &r);
  EXPECT_EQ(CloneFutureStorage(nullptr), nullptr);
}

}  // namespace
}  // namespace workbook
