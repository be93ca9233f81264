// The document properties model, copy stamps and the BIFF8 limits.
#include <gtest/gtest.h>

#include "platform/rtl/errors.h"
#include "workbook/foundations/base64_iso8601.h"
#include "workbook/foundations/document_properties.h"
#include "workbook/foundations/ole2/biff8_limits.h"
#include "workbook/foundations/package/copy_stamp.h"
#include "workbook/foundations/platform_errors.h"

using namespace workbook;

namespace {
// The property calls take the kind as an int32_t, so the enum values are converted once here.
const int32_t kText = static_cast<int32_t>(TCustomPropertyKind::Text);
const int32_t kBlob = static_cast<int32_t>(TCustomPropertyKind::Blob);
const int32_t kOther = static_cast<int32_t>(TCustomPropertyKind::Other);
}  // namespace

TEST(DocumentProperties, LookupIgnoresCaseAndMissingIsEmptyOther) {
  TCustomFileProps c;
  c.AddProperty(u"MYPROP", u"", 5, u"", kText, u"v");
  TDocumentCustomProperty p = c.GetProperty(u"myprop");
  EXPECT_EQ(p.Name, u"MYPROP");
  // The empty format id passed to AddProperty was replaced by this default one.
  EXPECT_EQ(p.FmtId, u"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}");
  EXPECT_EQ(p.Value, u"v");
  // An unknown name returns an empty property of kind Other instead of raising, so callers have to
  // look at the name to tell that nothing was found.
  TDocumentCustomProperty missing = c.GetProperty(u"nothing");
  EXPECT_EQ(missing.Name, u"");
  EXPECT_EQ(missing.PropId, 0);
  EXPECT_EQ(missing.Kind, kOther);
  // A copy changes nothing stored.
  p.Value = u"changed";
  EXPECT_EQ(c.GetProperty(u"MyProp").Value, u"v");
}

TEST(DocumentProperties, DuplicatesReplaceInOneMapOnly) {
  TCustomFileProps c;
  c.AddProperty(u"A", u"", 5, u"", kText, u"1");
  // The name map keeps only the later A. The other map is keyed by id and format id, so 5 and 6
  // both stay, and GetPropertyNames, which follows it, lists A twice.
  c.AddProperty(u"A", u"", 6, u"", kText, u"2");
  EXPECT_EQ(c.ByName().size(), 1u);
  EXPECT_EQ(c.GetProperty(u"A").PropId, 6);
  EXPECT_EQ(c.ById().size(), 2u);
  EXPECT_EQ(c.GetPropertyNames(), (std::vector<std::u16string>{u"A", u"A"}));
  // Now the id map is the one that replaces: key 6 is taken, so it stays at two entries while the
  // name map grows to two.
  c.AddProperty(u"B", u"", 6, u"", kText, u"3");  // same key, another name
  EXPECT_EQ(c.ById().size(), 2u);
  EXPECT_EQ(c.ByName().size(), 2u);
}

TEST(DocumentProperties, SetPropertyWithEmptyValueRemovesEveryCase) {
  TCustomFileProps c;
  c.AddProperty(u"Name", u"", 2, u"", kText, u"1");
  c.AddProperty(u"NAME", u"{X}", 3, u"", kText, u"2");
  c.AddProperty(u"Other", u"", 4, u"", kText, u"3");
  // An empty value means removal. "name" matches both Name and NAME, even though the second has
  // another format id, and only Other is left.
  c.SetProperty(u"name", kText, u"", 0);
  EXPECT_EQ(c.ById().size(), 1u);
  EXPECT_EQ(c.ByName().size(), 1u);
  EXPECT_EQ(c.GetPropertyNames(), (std::vector<std::u16string>{u"Other"}));
  c.SetProperty(u"New", kText, u"x", 9);
  EXPECT_EQ(c.GetProperty(u"new").FmtId, u"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}");
  EXPECT_EQ(c.GetProperty(u"new").PropId, 9);
}

TEST(DocumentProperties, SortedByIdThenFormatId) {
  TCustomFileProps c;
  c.AddProperty(u"ten", u"", 10, u"", kText, u"x");
  c.AddProperty(u"two", u"", 2, u"", kText, u"x");
  c.AddProperty(u"twoB", u"{B}", 7, u"", kText, u"x");
  c.AddProperty(u"twoA", u"{A}", 7, u"", kText, u"x");
  // Ids sort as numbers, so 2 comes before 10. twoA and twoB share id 7, and the format id decides
  // between them.
  EXPECT_EQ(c.GetPropertyNames(), (std::vector<std::u16string>{u"two", u"twoA", u"twoB", u"ten"}));
  EXPECT_EQ(c.GetProperty(u"twoA").FmtId, u"{A}");  // other format ids are kept as they are
}

TEST(DocumentProperties, WritableAndKinds) {
  TCustomFileProps c;
  c.AddProperty(u"bin", u"", 2, u"", kBlob, u"AAA=");
  // A blob alone does not count as writable, but one property of another kind is enough to change
  // the answer.
  EXPECT_FALSE(c.HasWritableProperties());
  c.AddPropertyWithType(u"odd", u"", 3, u"", kOther, u"z", u"vt:cy");
  EXPECT_TRUE(c.HasWritableProperties());
  EXPECT_EQ(c.GetProperty(u"odd").TypeName, u"vt:cy");
}

TEST(DocumentProperties, LinkBaseText) {
  TDocumentCustomProperty p;
  // The blob is UTF-16 text, low byte first, ended by a zero character: 61 00 00 00 gives "a". The
  // terminator may be absent, and a terminator alone gives empty text.
  p.Set(u"_PID_LINKBASE", u"", 2, u"", kBlob, Base64Encode(TBytes{0x61, 0, 0, 0}, false));
  EXPECT_EQ(LinkBaseText(p), u"a");
  p.Value = Base64Encode(TBytes{0x61, 0}, false);
  EXPECT_EQ(LinkBaseText(p), u"a");
  p.Value = Base64Encode(TBytes{0, 0}, false);
  EXPECT_EQ(LinkBaseText(p), u"");
  p.Value = u"";
  EXPECT_EQ(LinkBaseText(p), u"");
  p.Value = u"!!";
  EXPECT_THROW(LinkBaseText(p), rtl::Exception);
}

TEST(DocumentProperties, ComparerAndKeys) {
  TDocumentCustomPropertyComparer cmp;
  TDocumentCustomProperty a, b;
  a.Set(u"n", u"{A}", 2, u"", kText, u"v");
  b = a;
  EXPECT_TRUE(cmp.Equals(a, b));
  EXPECT_EQ(cmp.Hash(a), cmp.Hash(b));
  b.LinkTarget = u"Sheet1!A1";
  EXPECT_FALSE(cmp.Equals(a, b));
  // Compare ignores the link target that Equals takes into account, so a result of 0 does not mean
  // that two properties are equal.
  EXPECT_EQ(cmp.Compare(a, b), 0);
  // One object serves as both equality test and hash, told apart by the number of arguments.
  // Format ids are case-sensitive here.
  TIdAndFmtIdComparer k;
  EXPECT_TRUE(k(TIdAndFmtId::Create(u"{A}", 2), TIdAndFmtId::Create(u"{A}", 2)));
  EXPECT_FALSE(k(TIdAndFmtId::Create(u"{A}", 2), TIdAndFmtId::Create(u"{a}", 2)));
  EXPECT_EQ(k(TIdAndFmtId::Create(u"{A}", 2)), k(TIdAndFmtId::Create(u"{A}", 2)));
}

TEST(DocumentProperties, FilePropsAnswersFromItsHolders) {
  TFileProps f;
  // No value means that the holder of this property is absent; an empty string means that it
  // exists but has no text.
  EXPECT_FALSE(f.StandardPropertyText(TStandardPropertyId::Title).has_value());
  f.Core = std::make_unique<TCoreFileProps>();
  f.Core->Title = u"Budget";
  EXPECT_EQ(f.StandardPropertyText(TStandardPropertyId::Title), u"Budget");
  EXPECT_EQ(f.StandardPropertyText(TStandardPropertyId::Subject), u"");  // the holder answers even when empty
  EXPECT_FALSE(f.StandardPropertyText(TStandardPropertyId::Company).has_value());
  f.Custom = std::make_unique<TCustomFileProps>();
  const std::u16string base = u"http://x/";
  TBytes utf16;
  // Each character becomes its low byte and a zero, which is right only for characters below 256,
  // as in this address.
  for (char16_t ch : base) {
    utf16.push_back(static_cast<uint8_t>(ch));
    utf16.push_back(0);
  }
  utf16.push_back(0);
  utf16.push_back(0);
  f.Custom->AddProperty(u"_PID_LINKBASE", u"", 2, u"", kBlob, Base64Encode(utf16, false));
  EXPECT_EQ(f.StandardPropertyText(TStandardPropertyId::HyperlinkBase), base);
  // Same name and id, so this replaces the valid blob. Text that cannot be decoded gives an empty
  // answer here, whereas LinkBaseText raises.
  f.Custom->AddProperty(u"_PID_LINKBASE", u"", 2, u"", kBlob, u"not base64!");
  EXPECT_EQ(f.StandardPropertyText(TStandardPropertyId::HyperlinkBase), u"");
  f.Extended = std::make_unique<TExtendedFileProps>();
  f.Extended->HyperlinkBase = u"http://y/";
  // The base in the extended properties takes precedence over the custom one.
  EXPECT_EQ(f.StandardPropertyText(TStandardPropertyId::HyperlinkBase), u"http://y/");
  f.Clear();
  EXPECT_EQ(f.Core, nullptr);
  EXPECT_EQ(f.Extended, nullptr);
  EXPECT_EQ(f.Custom, nullptr);
}

TEST(CopyStamp, Rules) {
  TCopyStamp s = TCopyStamp::Create(-1);
  EXPECT_EQ(s.CopyCount, -1);
  EXPECT_EQ(s.NestingLevel, 0);
  TCopyStamp a, saved;
  EXPECT_TRUE(a.SameAs(saved));
  a.BeginNested();
  EXPECT_TRUE(a.DiffersFrom(saved));
  // The copy counts are equal, so the nesting level alone makes these stamps differ.
  TCopyStamp x{5, 1}, y{5, 2};
  EXPECT_TRUE(x.DiffersFrom(y));
  x.IncCopyCount();
  EXPECT_EQ(x.CopyCount, 6);
  x.Clear();
  EXPECT_TRUE(x.SameAs(TCopyStamp()));
}

TEST(Biff8Limits, ExpandAndFillZero) {
  // Only the last zero-based index of the old grid is stretched to the last one of the larger
  // grid: row 65535 becomes 1048575, while 65534 stays.
  EXPECT_EQ(ExpandBiff8LastRow(65535), 1048575);
  EXPECT_EQ(ExpandBiff8LastCol(255), 16383);
  EXPECT_EQ(ExpandBiff8LastRow(65534), 65534);
  EXPECT_EQ(ExpandBiff8LastCol(254), 254);
  TBytes b(10, 7);
  // A count of zero leaves the buffer unchanged. Start 3 with count 4 clears indexes 3 to 6.
  FillZeroAt(b, 9, 3, 0);
  EXPECT_EQ(b, TBytes(10, 7));
  FillZeroAt(b, 9, 3, 4);
  EXPECT_EQ(b, (TBytes{7, 7, 7, 0, 0, 0, 0, 7, 7, 7}));
  EXPECT_THROW(FillZeroAt(b, 9, 10, 1), ERangeError);
  // The start is inside the buffer, but five bytes from 8 would reach index 12, past the last
  // index 9.
  EXPECT_THROW(FillZeroAt(b, 9, 8, 5), ERangeError);
}
