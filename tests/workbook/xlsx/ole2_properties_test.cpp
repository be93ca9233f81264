/*
 * Checks how TOle2Properties reads and stamps property sets stored in a compound file. Small
 * helpers build a stream byte by byte: typed values go into a section, sections go behind a stream
 * header, and PropertyFile wraps the result in a compound file with that stream selected.
 * LoadStream runs the whole path from bytes to a loaded set, so a test needs just the bytes and
 * its expectations. One test instead compares a spreadsheet from disk with values listed in a text
 * file.
 */
#include "workbook/foundations/ole2/ole2_properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "platform/rtl/unicode.h"
#include "tests/support/compound_file_builder.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {
namespace {

using namespace xlsxtest;

constexpr char16_t kSummary[] = u"\u0005SummaryInformation";
constexpr char16_t kDocSummary[] = u"\u0005DocumentSummaryInformation";

void Put16(TBytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(TBytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void Put64(TBytes& b, uint64_t v) {
  Put32(b, static_cast<uint32_t>(v));
  Put32(b, static_cast<uint32_t>(v >> 32));
}
// The result is what a property's offset points at: the type word, then the raw value, neither
// checked nor padded. A test can thus give a type no bytes at all.
TBytes Typed(uint32_t type, const TBytes& value) {
  TBytes b;
  Put32(b, type);
  b.insert(b.end(), value.begin(), value.end());
  return b;
}
// The length counts the terminating zero: "t" gives type 30, length 2, then 74 00, ten bytes in
// all. No padding follows.
TBytes Lpstr(const std::string& s, uint32_t type = 30) {
  TBytes b;
  Put32(b, type);
  Put32(b, static_cast<uint32_t>(s.size() + 1));
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
  return b;
}
TBytes Double(uint32_t type, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  TBytes b;
  Put32(b, type);
  Put64(b, v);
  return b;
}

// One section: properties (id, bytes with their type word) at ascending offsets; the pair list in the
// given order.
TBytes Section(const std::vector<std::pair<uint32_t, TBytes>>& props, bool reversePairs = false) {
  TBytes body;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  // Offsets count from the start of the section, so the size word, the count word and the 8-byte
  // pairs come before the first value. With three properties head is 32; values of 10 and 8 bytes
  // then put the offsets at 32, 42 and 50.
  const uint32_t head = 8 + 8 * static_cast<uint32_t>(props.size());
  for (const auto& p : props) {
    pairs.push_back({p.first, head + static_cast<uint32_t>(body.size())});
    body.insert(body.end(), p.second.begin(), p.second.end());
  }
  // Just the pair list is turned round. Each pair keeps its offset, so the list runs from the
  // highest offset to the lowest while the values stay where they are.
  if (reversePairs) std::reverse(pairs.begin(), pairs.end());
  TBytes s;
  Put32(s, head + static_cast<uint32_t>(body.size()));
  Put32(s, static_cast<uint32_t>(props.size()));
  for (const auto& p : pairs) {
    Put32(s, p.first);
    Put32(s, p.second);
  }
  s.insert(s.end(), body.begin(), body.end());
  return s;
}

TBytes PropertyStream(const std::vector<TBytes>& sections, uint16_t version = 0) {
  TBytes b = {0xFE, 0xFF};
  Put16(b, version);
  Put32(b, 0);
  b.insert(b.end(), 16, 0);
  Put32(b, static_cast<uint32_t>(sections.size()));
  // The header takes 2 + 2 + 4 + 16 + 4 = 28 bytes and each section entry 20, a 16-byte id and an
  // offset. A lone section thus starts at byte 48.
  uint32_t offset = 28 + 20 * static_cast<uint32_t>(sections.size());
  for (const auto& s : sections) {
    b.insert(b.end(), 16, 0x11);
    Put32(b, offset);
    offset += static_cast<uint32_t>(s.size());
  }
  for (const auto& s : sections) b.insert(b.end(), s.begin(), s.end());
  return b;
}

// A compound file holding the stream, selected and ready for a load.
struct PropertyFile {
  explicit PropertyFile(const TBytes& stream, const std::u16string& name = kSummary)
      : memory(cfbtest::BuildCompoundFile({{name, stream}}).Data) {
    file = TOle2File::CreateOnStream(memory);
    file->SelectStream(name);
  }
  // Declared before file, so it is built first and destroyed last; the compound file is created on
  // this stream.
  TMemoryStream memory;
  std::unique_ptr<TOle2File> file;
};

// The stream goes under the summary name even when documentSummary is true, so the flag alone
// tells Load which rules to use. The compound file is gone when this returns, so the loaded set
// has to stand on its own.
TOle2Properties LoadStream(const TBytes& stream, bool documentSummary = false, int32_t section = 0) {
  PropertyFile f(stream);
  TOle2Properties p;
  p.Load(*f.file, documentSummary, section);
  return p;
}

int ErrorCodeOf(const std::function<void()>& fn) { return AdapterErrorCode(fn); }

TEST(Ole2Properties, LibreOfficeXlsEqualsOlefile) {
  std::map<std::string, std::string> expected;
  std::map<uint32_t, std::string> custom;
  std::ifstream in(FixturePath("lo_props_olefile.txt"));
  // One tab-separated record a line: kind, id and text, but for codepage just kind and text.
  // Custom records are keyed by id, the rest by kind.
  for (std::string line; std::getline(in, line);) {
    auto t1 = line.find('\t');
    std::string kind = line.substr(0, t1);
    if (kind == "codepage") {
      expected["codepage"] = line.substr(t1 + 1);
      continue;
    }
    auto t2 = line.find('\t', t1 + 1);
    if (kind == "custom")
      custom[static_cast<uint32_t>(std::stoul(line.substr(t1 + 1, t2 - t1 - 1)))] = line.substr(t2 + 1);
    else
      expected[kind] = line.substr(t2 + 1);
  }
  // A fixture that cannot be opened yields no lines, so this stops the test before it compares
  // against nothing.
  ASSERT_FALSE(custom.empty());

  TBytes xls = ReadFileBytes(FixturePath("lo_props.xls"));
  TReadOnlyMemoryStream stream(xls);
  auto file = TOle2File::CreateOnStream(stream);
  file->SelectStream(kSummary);
  TOle2Properties summary;
  summary.Load(*file, false, 0);
  EXPECT_EQ(rtl::Utf16ToUtf8(summary.GetPropertyText(1)), expected["codepage"]);
  EXPECT_EQ(summary.Properties().GetValue(1).VarType, 18) << "a VT_I2 code page reads unsigned";
  EXPECT_EQ(rtl::Utf16ToUtf8(summary.GetPropertyText(2)), expected["title"]);
  EXPECT_EQ(rtl::Utf16ToUtf8(summary.GetPropertyText(4)), expected["author"]);

  // The custom properties are read from the second section of this stream. Its dictionary ties
  // names to ids, so the id of "Project" is looked up there and then used for both the value and
  // the expected text.
  file->SelectStream(kDocSummary);
  TOle2Properties user;
  user.Load(*file, true, 1);
  std::map<std::string, uint32_t> names;
  for (const auto& v : user.GetValues(TOle2Properties::DictionaryId))
    names[rtl::Utf16ToUtf8(v.Text)] = v.NameId;
  ASSERT_EQ(names.count("Project"), 1u);
  const uint32_t id = names["Project"];
  ASSERT_EQ(custom.count(id), 1u);
  EXPECT_EQ(rtl::Utf16ToUtf8(user.GetPropertyText(id)), custom[id]);
  TCustomPropertyKind kind;
  std::u16string text;
  TOle2Properties::ToCustomPropertyValue(user.Properties().GetValue(id), kind, text);
  EXPECT_EQ(kind, TCustomPropertyKind::Text);
  EXPECT_EQ(text, u"X");
}

TEST(Ole2Properties, CodePage65001DecodesUtf8NamesAndTexts) {
  TBytes dict;
  // A dictionary has no type word: it starts with its entry count, then has id, name length and
  // name for each entry. Here that is one entry, id 2, with a length of 8: 7 bytes of UTF-8 and
  // the terminator.
  Put32(dict, 1);
  Put32(dict, 2);
  // The literal is split because a hex escape takes in all hex digits that follow, and the e would
  // become part of \x9F.
  const std::string name =
      "Gr\xC3\xB6\xC3\x9F"
      "e";
  Put32(dict, static_cast<uint32_t>(name.size() + 1));
  dict.insert(dict.end(), name.begin(), name.end());
  dict.push_back(0);
  // Bytes E9 FD are 0xFDE9, 65001 unsigned; as the signed 16-bit value its type names it would be
  // -535.
  TBytes cp = Typed(2, {0xE9, 0xFD, 0, 0});
  TOle2Properties p =
      LoadStream(PropertyStream({Section({{1, cp}, {0, dict}, {2, Lpstr("\xC3\x84rger")}})}), true, 0);
  EXPECT_EQ(p.GetPropertyText(1), u"65001");
  EXPECT_EQ(p.GetPropertyText(2), u"\u00c4rger");
  ASSERT_EQ(p.GetValues(0).size(), 1u);
  EXPECT_EQ(p.GetValues(0)[0].Text, u"Gr\u00f6\u00dfe");
  EXPECT_EQ(p.GetValues(0)[0].NameId, 2u);
  EXPECT_EQ(p.Properties().GetValue(0).VarType, -1);
}

TEST(Ole2Properties, HeaderSectionsAndOrder) {
  const TBytes one = Section({{2, Lpstr("t")}});
  // Version 1 and an empty section list are both refused with error 67, while asking for a section
  // past the end of the list gives an empty set.
  EXPECT_EQ(ErrorCodeOf([&] { LoadStream(PropertyStream({one}, 1)); }), 67);
  EXPECT_EQ(ErrorCodeOf([&] { LoadStream(PropertyStream({})); }), 67);
  EXPECT_EQ(LoadStream(PropertyStream({one}), false, 1).Properties().Count(), 0);
  const std::vector<std::pair<uint32_t, TBytes>> props = {
      {2, Lpstr("a\0\0", 30)}, {3, Typed(0x2003, {7, 0, 0, 0})}, {4, Lpstr("caf\xE9")}};
  TOle2Properties asc = LoadStream(PropertyStream({Section(props)}));
  TOle2Properties desc = LoadStream(PropertyStream({Section(props, true)}));
  for (uint32_t id : {2u, 3u, 4u}) EXPECT_EQ(asc.GetPropertyText(id), desc.GetPropertyText(id)) << id;
  EXPECT_EQ(asc.GetPropertyText(3), u"7");
  EXPECT_EQ(asc.GetPropertyText(4), u"caf\u00e9") << "no code page: 1252";
  EXPECT_EQ(asc.GetPropertyText(99), u"");
}

TEST(Ole2Properties, ValueTypes) {
  TBytes vec;
  // 0x101E is a vector (0x1000) of type 30 strings. After the count, each element has its own
  // length but no type word, and takes 6 bytes without padding.
  Put32(vec, 0x101E);
  Put32(vec, 3);
  for (const char* s : {"a", "b", "c"}) {
    Put32(vec, 2);
    vec.push_back(static_cast<uint8_t>(s[0]));
    vec.push_back(0);
  }
  TBytes ft;
  Put32(ft, 64);
  Put64(ft, 0);
  TBytes blob;
  Put32(blob, 65);
  Put32(blob, 0);
  TBytes lpwstr;
  Put32(lpwstr, 31);
  Put32(lpwstr, 3);
  for (char16_t c : std::u16string(u"\u4e2dx\0", 3)) Put16(lpwstr, c);
  TOle2Properties p = LoadStream(PropertyStream({Section({{2, vec},
                                                          {3, Typed(11, {1, 0})},
                                                          {4, Typed(11, {0xFF, 0xFF})},
                                                          {5, blob},
                                                          {6, Double(7, 45000.75)},
                                                          {7, Double(7, 1e12)},
                                                          {8, ft},
                                                          {9, Typed(0x99, {})},
                                                          {10, lpwstr},
                                                          {11, Double(5, 0.5)}})}));
  EXPECT_EQ(p.GetPropertyText(2), u"a;b;c");
  EXPECT_EQ(p.GetPropertyText(3), u"TRUE");
  EXPECT_EQ(p.GetPropertyText(4), u"TRUE");
  EXPECT_EQ(p.GetPropertyText(5), u"");
  // An automation date keeps its time of day.
  EXPECT_EQ(p.GetPropertyText(6), u"2023-03-15T18:00:00Z");
  EXPECT_EQ(p.GetPropertyText(7), u"0") << "outside the date range";
  EXPECT_EQ(p.GetPropertyText(8), u"1601-01-01T00:00:00Z");
  // A property of this type stays in the set even though it has no text to show.
  EXPECT_TRUE(p.Properties().Contains(9));
  EXPECT_EQ(p.GetPropertyText(9), u"");
  EXPECT_EQ(p.GetPropertyText(10), u"\u4e2dx");
  EXPECT_EQ(p.GetPropertyText(11), u"0.5");

  struct Case {
    uint32_t id;
    TCustomPropertyKind kind;
    std::u16string text;
  };
  for (const Case& c :
       {Case{3, TCustomPropertyKind::Boolean, u"true"}, Case{5, TCustomPropertyKind::Blob, u""},
        Case{6, TCustomPropertyKind::Date, u"2023-03-15T18:00:00Z"}, Case{9, TCustomPropertyKind::Other, u""},
        Case{10, TCustomPropertyKind::Text, u"\u4e2dx"}, Case{11, TCustomPropertyKind::Number, u"0.5"}}) {
    TCustomPropertyKind kind;
    std::u16string text;
    TOle2Properties::ToCustomPropertyValue(p.Properties().GetValue(c.id), kind, text);
    EXPECT_EQ(kind, c.kind) << c.id;
    EXPECT_EQ(text, c.text) << c.id;
  }
}

TEST(Ole2Properties, UnicodeSetsAndUnknownCodePages) {
  // Code page 1200: dictionary names of 3 and 2 characters (with their terminators), padded to 4 bytes.
  TBytes dict;
  Put32(dict, 2);
  // For this code page the length counts characters: 4 of them take 8 bytes and need no padding.
  // The second name takes 6 bytes and gets 2 more.
  Put32(dict, 5);
  Put32(dict, 4);
  for (char16_t c : std::u16string(u"abc\0", 4)) Put16(dict, c);
  Put32(dict, 6);
  Put32(dict, 3);
  for (char16_t c : std::u16string(u"de\0", 3)) Put16(dict, c);
  Put16(dict, 0);
  TOle2Properties p = LoadStream(PropertyStream({Section({{1, Typed(2, {0xB0, 0x04, 0, 0})}, {0, dict}})}));
  auto names = p.GetValues(0);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].Text, u"abc");
  EXPECT_EQ(names[1].Text, u"de");
  EXPECT_EQ(names[1].NameId, 6u);

  // An ASCII-only set whose code page does not exist loads; a non-ASCII text in it fails.
  const TBytes cp = Typed(2, {0x39, 0x30, 0, 0});  // 12345
  TOle2Properties ascii = LoadStream(PropertyStream({Section({{1, cp}, {2, Lpstr("plain")}})}));
  EXPECT_EQ(ascii.GetPropertyText(2), u"plain");
  EXPECT_THROW(LoadStream(PropertyStream({Section({{1, cp}, {2, Lpstr("\xE9")}})})), EEncodingError);
}

TEST(Ole2Properties, DocumentSummaryFlagSkipsHeadingPairs) {
  TOle2Properties p = LoadStream(
      PropertyStream({Section({{2, Lpstr("cat")}, {12, Typed(0x99, {})}, {13, Typed(0x99, {})}})}), true);
  // Type 0x99 alone does not keep a property out of the set, as the value type test shows, so the
  // absence of 12 and 13 comes from the flag.
  EXPECT_FALSE(p.Properties().Contains(12));
  EXPECT_FALSE(p.Properties().Contains(13));
  EXPECT_EQ(p.GetPropertyText(2), u"cat");
}

TEST(Ole2Properties, HostileCountsAndOffsetsFailCleanly) {
  TBytes hugeVector;
  Put32(hugeVector, 0x101E);
  // The count promises about two billion strings, yet the section ends right after it; the load is
  // expected to fail with error 13.
  Put32(hugeVector, 0x7FFFFFFF);
  EXPECT_EQ(ErrorCodeOf([&] { LoadStream(PropertyStream({Section({{2, hugeVector}})})); }), 13);
  TBytes negative;
  Put32(negative, 0x1003);
  Put32(negative, 0x80000000u);
  EXPECT_THROW(LoadStream(PropertyStream({Section({{2, negative}})})), ERangeError);
  TBytes hugeString;
  Put32(hugeString, 30);
  Put32(hugeString, 0xFFFFFFF0u);
  EXPECT_EQ(ErrorCodeOf([&] { LoadStream(PropertyStream({Section({{2, hugeString}})})); }), 13);
  TBytes hugeDict;
  Put32(hugeDict, 0x10000000);
  EXPECT_EQ(ErrorCodeOf([&] { LoadStream(PropertyStream({Section({{0, hugeDict}})})); }), 13);
  // A variant that holds itself again and again.
  TBytes deep;
  // Type 12 is a variant, whose value begins with a type word again, so each word opens one more
  // level. Fifty levels are more than the reader accepts.
  for (int i = 0; i < 50; ++i) Put32(deep, 12);
  EXPECT_EQ(ErrorCodeOf([&] { LoadStream(PropertyStream({Section({{2, deep}})})); }), 4);
  // Two properties with one id.
  try {
    LoadStream(PropertyStream({Section({{2, Lpstr("a")}, {2, Lpstr("b")}})}));
    FAIL();
  } catch (const rtl::Exception& e) {
    EXPECT_STREQ(e.what(), "Duplicated key in uDictionary");
  }
  // Pair counts past the stream.
  TBytes bad = PropertyStream({Section({{2, Lpstr("a")}})});
  // The section starts at byte 48 and its pair count at 52. Setting the first and last byte of
  // that count turns 1 into 0x7F0000FF.
  bad[28 + 20 + 4] = 0xFF;
  bad[28 + 20 + 7] = 0x7F;
  EXPECT_EQ(ErrorCodeOf([&] { LoadStream(bad); }), 13);
}

TEST(Ole2Properties, StampDatesWritesOnlyFileTimes) {
  TBytes created;
  Put32(created, 30);
  Put32(created, 8);
  // Eight bytes, the size of a file time, so stamping by id or size alone would overwrite this
  // text. The type word is what tells the two properties apart.
  created.insert(created.end(), {'n', 'o', 't', 'd', 'a', 't', 'e', 0});
  TBytes saved;
  Put32(saved, 64);
  Put64(saved, 0);
  PropertyFile f(PropertyStream({Section({{12, created}, {13, saved}})}));
  TOle2Properties stamper;
  const double when = 45000.5;  // 2023-03-15 12:00
  stamper.StampDates(*f.file, when, when, true, true);
  f.file->SelectStream(kSummary);
  TOle2Properties p;
  p.Load(*f.file, false, 0);
  EXPECT_EQ(p.GetPropertyText(12), u"notdate");
  EXPECT_EQ(p.GetPropertyText(13), u"2023-03-15T12:00:00Z");
}

}  // namespace
}  // namespace workbook
