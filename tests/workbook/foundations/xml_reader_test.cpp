#include "workbook/foundations/xml/xml_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/streams.h"

namespace workbook {
namespace {

using xml::TXmlStreamReader;

// A reader over UTF-8 text; the stream lives with it.
struct Doc {
  explicit Doc(const std::string& text) : bytes(text.begin(), text.end()), stream(bytes), xml(stream) {}
  TBytes bytes;
  TReadOnlyMemoryStream stream;
  TXmlReader xml;
};

std::string Fails(const std::string& text) {
  try {
    Doc d(text);
    while (d.xml.Read()) {
      if (!d.xml.IsEndElement() && !d.xml.IsEmptyElement() && d.xml.LocalName() == u"t")
        d.xml.ReadElementString();
    }
    return "";
  } catch (const rtl::Exception& e) {
    return e.what();
  }
}

TEST(XmlReaderTest, EmptyStreamAndDeclarations) {
  Doc empty("");
  EXPECT_FALSE(empty.xml.Read());
  Doc d("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!-- c --><?pi x?><a/>");
  ASSERT_TRUE(d.xml.Read());
  EXPECT_EQ(d.xml.RawName(), u"a");
  EXPECT_TRUE(d.xml.IsEmptyElement());
  EXPECT_FALSE(d.xml.IsEndElement());
  EXPECT_EQ(d.xml.ReadElementString(), u"");
  EXPECT_FALSE(d.xml.Read());
  EXPECT_EQ(d.xml.RawName(), u"a");  // the last tag's name stays
}

TEST(XmlReaderTest, NamesSplitAtTheLastColon) {
  Doc d("<x:sheetData xmlns:x=\"X\" xmlns:a:b=\"Y\"><a:b:c xmlns:a:b=\"Z\"/></x:sheetData>");
  ASSERT_TRUE(d.xml.Read());
  EXPECT_EQ(d.xml.Prefix(), u"x");
  EXPECT_EQ(d.xml.LocalName(), u"sheetData");
  EXPECT_EQ(d.xml.GetNamespaceUri(), u"X");
  ASSERT_TRUE(d.xml.Read());
  EXPECT_EQ(d.xml.Prefix(), u"a:b");
  EXPECT_EQ(d.xml.LocalName(), u"c");
  EXPECT_EQ(d.xml.GetLocalNameChar(), u'c');
}

TEST(XmlReaderTest, TextReferencesAndEscapes) {
  struct Case {
    const char* xml;
    std::u16string text;
  };
  const Case cases[] = {
      {"<t>a&amp;b&#x41;&#66;_x0043_</t>", u"a&bABC"},
      {"<t>&#x1F600;</t>", u"\U0001F600"},
      {"<t>&#x000000041;</t>", u"A"},
      {"<t>&#0000000000066;x</t>", u"Bx"},
      {"<t>&#x0000000000000000000000000000000000043;</t>", u"C"},
      {"<t>&#x00000001F600;</t>", u"\U0001F600"},
      {"<t>_x00G1_</t>", u"_x00G1_"},
      {"<t>&#95;x0041_</t>", u"_x0041_"},
      {"<t>_x005F_x0041_</t>", u"_x0041_"},
      {"<t>a\r\nb\rc</t>", u"a\nb\nc"},
      {"<t>x<![CDATA[<&>]]>y</t>", u"x<&>y"},
      {"<t>a<!-- note -->b<?pi?>c</t>", u"abc"},
      {"<t>&lt;&gt;&quot;&apos;</t>", u"<>\"'"},
      {"<t>  spaced  </t>", u"  spaced  "},
      {"<t>_x</t>", u"_x"},
      {"<t>_x12_</t>", u"_x12_"},
  };
  for (const auto& c : cases) {
    Doc d(c.xml);
    ASSERT_TRUE(d.xml.Read());
    EXPECT_EQ(d.xml.ReadElementString(), c.text) << c.xml;
  }
}

TEST(XmlReaderTest, ReadElementStringMovesPastTheElement) {
  Doc d("<r><v> 42 </v><w/></r>");
  d.xml.Read();
  d.xml.Read();
  EXPECT_EQ(d.xml.ReadElementInt(), 42);
  EXPECT_EQ(d.xml.LocalName(), u"w");
  Doc bad("<r><v>4x</v></r>");
  bad.xml.Read();
  bad.xml.Read();
  EXPECT_THROW(bad.xml.ReadElementInt(), rtl::EConvertError);
}

// Every tag after the first start tag as "name", "/name" or "name/", with the text a "v" or "t"
// element holds as "=text", or the error that stopped the reading with its byte offset. quick: the
// first element's first child is read in one step (a "v" element, or with wrapped an "is" element
// holding a "t" element); taken tells whether it was.
std::string ReadTrace(const std::string& xml, bool quick, bool* taken = nullptr, bool wrapped = false) {
  std::string trace;
  try {
    Doc d(xml);
    d.xml.Read();
    std::u16string text;
    // After the reader moved past an element's text it stands on a tag unless the input ended.
    const auto onTag = [&d] { return d.xml.IsEndElement() || d.xml.IsEmptyElement() || !d.xml.Eof(); };
    bool moved = false;
    if (quick) {
      if (taken) *taken = true;      // an error raised while reading the child leaves it so
      trace = wrapped ? "is " : "";  // as the general road has it when the text raises an error
      moved = wrapped ? d.xml.TakeTextElement(u"is", u"t", text) : d.xml.ReadTextElement(u"v", text);
      if (taken) *taken = moved;
      if (!moved) trace.clear();
      if (moved)
        trace += wrapped ? "t=" + rtl::Utf16ToUtf8(text) + " /is " : "v=" + rtl::Utf16ToUtf8(text) + " ";
    }
    bool have = moved ? (wrapped ? d.xml.Read() : onTag()) : d.xml.Read();
    while (have) {
      const std::string name = rtl::Utf16ToUtf8(d.xml.RawName());
      if (d.xml.IsEndElement()) {
        trace += "/" + name + " ";
      } else if (d.xml.IsEmptyElement()) {
        trace += name + "/ ";
      } else if (name == "v" || name == "t") {
        d.xml.ReadElementString(text);
        trace += name + "=" + rtl::Utf16ToUtf8(text) + " ";
        have = onTag();
        continue;
      } else {
        trace += name + " ";
      }
      have = d.xml.Read();
    }
  } catch (const EXmlError& e) {
    trace += std::string("error ") + e.what() + " at " + std::to_string(e.ByteOffset());
  } catch (const rtl::Exception& e) {
    trace += std::string("error ") + e.what();
  }
  return trace;
}

TEST(XmlReaderTest, ReadTextElementReadsAsTheGeneralRoad) {
  struct Case {
    std::string xml;
    bool taken;
  };
  const Case cases[] = {
      {"<c><v>12.5</v></c><n/>", true},
      {"<c>\r\n  <v>a&amp;b&#x41;_x0042_\r\nc</v>\n</c>", true},
      {"<c><v xml:space=\"preserve\"> x </v></c>", true},
      {"<c><v></v><f>1</f></c>", true},
      {"<c><v>a&zz;</v></c>", true},  // the same error at the same offset
      {"<c><v>_x00</v></c>", true},
      {"<c><v a=\"1\">x</v></c>", false},
      {"<c><v >x</v></c>", false},
      {"<c><v>x</v ></c>", false},
      {"<c><v/></c>", false},
      {"<c><v>x<!--n-->y</v></c>", false},
      {"<c><v>x<![CDATA[<y>]]></v></c>", false},
      {"<c><v>x</w></c>", false},
      {"<c><vv>x</vv></c>", false},
      {"<c><x:v xmlns:x=\"X\">x</x:v></c>", false},
      {"<c><f>1</f><v>2</v></c>", false},
      {"<c/><v>1</v>", false},
      {"<c><v>1</v>", true},  // the input ends after the child: the reader stops there
      {"<c><v>1", false},
  };
  for (const Case& c : cases) {
    bool taken = false;
    const std::string quick = ReadTrace(c.xml, true, &taken);
    EXPECT_EQ(quick, ReadTrace(c.xml, false)) << c.xml;
    EXPECT_EQ(taken, c.taken) << c.xml;
  }
  EXPECT_EQ(ReadTrace("<c>\r\n  <v>a&amp;b&#x41;_x0042_\r\nc</v>\n</c>", true), "v=a&bAB\nc /c ");
  const Case wrapped[] = {
      {"<c><is><t>alpha</t></is></c><n/>", true},
      {"<c> <is>\n<t xml:space=\"preserve\"> a&lt;b </t>\n</is> </c>", true},
      {"<c><is><t>a&zz;</t></is></c>", true},
      {"<c><is><t>a</t><t>b</t></is></c>", false},
      {"<c><is><r><t>a</t></r></is></c>", false},
      {"<c><is a=\"1\"><t>a</t></is></c>", false},
      {"<c><is><t>a</t><rPh/></is></c>", false},
      {"<c><is><t>a</t></c>", false},
      {"<c><t>a</t></c>", false},
  };
  for (const Case& c : wrapped) {
    bool taken = false;
    const std::string quick = ReadTrace(c.xml, true, &taken, true);
    EXPECT_EQ(quick, ReadTrace(c.xml, false)) << c.xml;
    EXPECT_EQ(taken, c.taken) << c.xml;
  }
  EXPECT_EQ(ReadTrace("<c><v>a&zz;</v></c>", true), "error Invalid XML file. at 7");
}

TEST(XmlReaderTest, ReadTextElementAcrossTheDecodedBlock) {
  // The child met at every position around the end of the first decoded block: read whole or left to
  // the general road, with the same result either way.
  int taken = 0, left = 0;
  for (size_t pad = TXmlStreamReader::ByteBufferSize - 40; pad < TXmlStreamReader::ByteBufferSize + 8;
       ++pad) {
    const std::string xml = "<r>" + std::string(pad, ' ') + "<c><v>123</v></c></r>";
    Doc d(xml);
    d.xml.Read();
    d.xml.Read();
    ASSERT_EQ(d.xml.LocalName(), u"c");
    std::u16string text;
    if (d.xml.ReadTextElement(u"v", text)) {
      ++taken;
    } else {
      ++left;
      ASSERT_TRUE(d.xml.Read());
      d.xml.ReadElementString(text);
    }
    EXPECT_EQ(text, u"123") << pad;
    EXPECT_TRUE(d.xml.IsEndElement());
    EXPECT_EQ(d.xml.RawName(), u"c");
    ASSERT_TRUE(d.xml.Read());
    EXPECT_EQ(d.xml.RawName(), u"r");
  }
  EXPECT_GT(taken, 0);
  EXPECT_GT(left, 0);
}

TEST(XmlReaderTest, MalformedInputRaises) {
  struct Case {
    const char* xml;
    const char* message;
  };
  const Case cases[] = {
      // A document type declaration is passed over, never used: its entities are not defined.
      {"<!DOCTYPE a [<!ENTITY x \"y\">]><a/>", ""},
      {"<!DOCTYPE t [<!ENTITY x \"y\">]><t>&x;</t>", "Invalid XML file."},
      {"<a/><!DOCTYPE a>", "Invalid XML file."},
      {"<!DOCTYPE a><!DOCTYPE a><a/>", "Invalid XML file."},
      {"<!DOCTYPE a", "Reached the end of the xml file."},
      {"<!DOCTYPX a><a/>", "Invalid XML file."},
      {"<!ELEMENT a ANY><a/>", "Invalid XML file."},
      // An end tag closes the element open at its level.
      {"<a><b></a></b>", "Invalid XML file."},
      {"<a></b>", "Invalid XML file."},
      {"<r/></r>", "Invalid XML file."},
      {"<p:a xmlns:p=\"P\"></a>", "Invalid XML file."},
      {"<a></a >", ""},
      {"<a></a b=\"1\">", "Invalid XML file."},
      // A reference ends with ';'.
      {"<t>&amp</t>", "Invalid XML file."},
      {"<t>&#65</t>", "Invalid XML file."},
      {"<a b=\"&lt\"/>", "Invalid XML file."},
      {"<t>&am", "Reached the end of the xml file."},
      {"<a>&nbsp;</a><t>&nbsp;</t>", "Invalid XML file."},
      {"<t>&#0;</t>", "Invalid XML file."},
      {"<t>&#xD800;</t>", "Invalid XML file."},
      {"<t>&#x110000;</t>", "Invalid XML file."},
      {"<t>&#x00000000110000;</t>", "Invalid XML file."},
      {"<t>&#x10000000000000041;</t>", "Invalid XML file."},
      {"<t>&#1;</t>", "Invalid XML file."},
      {"<t>&#xFFFE;</t>", "Invalid XML file."},
      {"<a b=\"&#0;\"/>", "Invalid XML file."},
      {"<t>a<b/>c</t>", "Invalid XML file."},
      {"<t>abc", "Invalid XML file."},
      {"<a/ >", "Invalid XML file."},
      {"<a b/>", "Invalid XML file."},
      {"<a b=c/>", "Invalid XML file."},
      {"<!- x -->", "Invalid XML file."},
      {"<![CDAXA[ ]]>", "Invalid XML file."},
      {"<!-- open", "Reached the end of the xml file."},
      {"<a b=\"x", "Invalid XML file."},
      {"<p:a/>", ""},  // the reader only resolves when asked
      {"<a>&#xZZ;</a><t>&#xZZ;</t>", "'xZZ' is not a valid integer value"},
      // A decimal reference: a sign may come first, the value is an int32, no hexadecimal form.
      {"<t>&#+66;</t>", ""},
      {"<t>&#-66;</t>", "Invalid XML file."},
      {"<t>&#-2147483648;</t>", "Invalid XML file."},
      {"<t>&#2147483648;</t>", "'2147483648' is not a valid integer value"},
      {"<t>&#99999999999999999999;</t>", "'99999999999999999999' is not a valid integer value"},
      {"<t>&#$41;</t>", "'$41' is not a valid integer value"},
      {"<t>&#0x41;</t>", "'0x41' is not a valid integer value"},
      {"<t>&#6a;</t>", "'6a' is not a valid integer value"},
      {"<a>&#;</a><t>&#;</t>", "Invalid XML file."},  // an empty reference
      {"xy", ""},
      {"x", "Invalid XML file."},
  };
  for (const auto& c : cases) EXPECT_EQ(Fails(c.xml), c.message) << c.xml;
  Doc unbound("<p:a/>");
  unbound.xml.Read();
  try {
    unbound.xml.GetNamespaceUri();
    FAIL();
  } catch (const rtl::Exception& e) {
    EXPECT_STREQ(e.what(), "Namespace not found.");
  }
}

// The nesting levels are counters: beyond a million levels (or as many stray end tags) the input is
// refused before they could overflow; deep but sane nesting still reads.
TEST(XmlReaderTest, NestingDepthIsBounded) {
  std::string deep;
  for (int i = 0; i <= (1 << 20); ++i) deep += "<a>";
  EXPECT_EQ(Fails(deep), "Invalid XML file.");
  std::string stray = "<r/>";
  for (int i = 0; i < (1 << 20) + 8; ++i) stray += "</a>";
  EXPECT_EQ(Fails(stray), "Invalid XML file.");
  std::string sane;
  for (int i = 0; i < 5000; ++i) sane += "<a>";
  for (int i = 0; i < 5000; ++i) sane += "</a>";
  EXPECT_EQ(Fails(sane), "");
}

// Document type declarations before the first element are passed over whole: quoted literals, an
// internal subset, and comments and processing instructions inside it may hold '>' and ']'.
TEST(XmlReaderTest, DocumentTypeDeclarationsArePassedOver) {
  const char* docs[] = {
      "<!DOCTYPE t><t>x</t>",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE t SYSTEM \"t.dtd\">\n<t>x</t>",
      "<!DOCTYPE t PUBLIC '-//A//B>' 'http://x/y>z.dtd'><t>x</t>",
      "<!DOCTYPE t [<!ELEMENT t (#PCDATA)><!ENTITY e \"]>\"><!-- ]> ' --><?p ]> \"?>]><t>x</t>",
      "<!-- c --><!DOCTYPE t [\n]\n><!-- d --><t>x</t>",
  };
  for (const char* xml : docs) {
    Doc d(xml);
    ASSERT_TRUE(d.xml.Read()) << xml;
    EXPECT_EQ(d.xml.RawName(), u"t") << xml;
    EXPECT_EQ(d.xml.ReadElementString(), u"x") << xml;
  }
}

// Errors carry the byte offset where the reader met the fault, whatever the encoding and however far
// into the input.
TEST(XmlReaderTest, ErrorsCarryTheByteOffset) {
  struct Case {
    std::string xml;
    int64_t offset;
  };
  const std::string far(40000, 'x');
  const Case cases[] = {
      {"<a></b>", 3},
      {"<a>\xC3\xA9\xE2\x82\xAC</b>", 8},
      {"<a>\xF0\x9F\x98\x80</b>", 7},
      {"<a>" + far + "</b>", 40003},
      {"<a b=\"x&nbsp;\"/>", 7},
      {"<t>ab&zz;</t>", 5},
      {"<a><!DOCTYPE a></a>", 3},
      {"<a b c=\"1\"/>", 5},
      {"\xEF\xBB\xBF<a></b>", 6},
      {"<a f=\"" + far + "\" x></a>", 40009},
  };
  for (const auto& c : cases) {
    TBytes bytes(c.xml.begin(), c.xml.end());
    TReadOnlyMemoryStream stream(bytes);
    try {
      TXmlReader xml(stream);
      while (xml.Read()) {
        if (!xml.IsEndElement() && !xml.IsEmptyElement() && xml.LocalName() == u"t") xml.ReadElementString();
      }
      ADD_FAILURE() << c.xml.substr(0, 40);
    } catch (const EXmlError& e) {
      EXPECT_EQ(e.ByteOffset(), c.offset) << c.xml.substr(0, 40);
    }
  }
  // UTF-16: two bytes a character, after the mark.
  TBytes le = {0xFF, 0xFE, '<', 0, 'a', 0, '>', 0, '<', 0, '/', 0, 'b', 0, '>', 0};
  TReadOnlyMemoryStream stream(le);
  TXmlReader xml(stream);
  xml.Read();
  try {
    xml.Read();
    ADD_FAILURE();
  } catch (const EXmlError& e) {
    EXPECT_EQ(e.ByteOffset(), 8);
  }
}

TEST(XmlReaderTest, AttributesInlineOverflowAndNamespaces) {
  std::string tag = "<e p:x=\"px\" xmlns:p=\"P\"";
  for (int i = 1; i <= 12; ++i) tag += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  tag += " q:y='v&amp;&#10;\t<' xmlns:q=\"Q\"/>";
  Doc d(tag);
  ASSERT_TRUE(d.xml.Read());
  EXPECT_EQ(d.xml.GetAttributeCount(), 14);
  std::vector<TXmlAtt> all = d.xml.GetAttributes();
  ASSERT_EQ(all.size(), 14u);
  EXPECT_EQ(all[0].Name, u"x");
  EXPECT_EQ(all[0].Prefix, u"p");
  for (int i = 1; i <= 12; ++i)
    EXPECT_EQ(all[static_cast<size_t>(i)].Name, u"a" + rtl::Utf8ToUtf16PerByte(std::to_string(i)));
  // p is declared after p:x on the same tag and still resolves.
  EXPECT_EQ(d.xml.GetAttributeNs(u"x", u"P"), u"px");
  EXPECT_EQ(d.xml.GetAttributeNs(u"x", u"Q"), u"");
  EXPECT_EQ(d.xml.GetAttribute(u"x"), u"px");
  EXPECT_EQ(d.xml.GetAttribute(u"a12"), u"12");  // in the overflow map
  EXPECT_EQ(d.xml.GetAttributeNs(u"y", u"Q"), u"v&\n\t<");
  EXPECT_EQ(d.xml.GetAttribute(u"missing"), u"");
  EXPECT_EQ(d.xml.GetAttributeNs(u"missing", u"P"), u"");
  // Beyond the inline slots, attributes sharing a local name in different namespaces are all kept.
  Doc two(
      "<e a1=\"1\" a2=\"\" a3=\"\" a4=\"\" a5=\"\" a6=\"\" a7=\"\" a8=\"\" a9=\"\" a10=\"\" a11=\"\" "
      "p:z=\"1\" q:z=\"2\" xmlns:p=\"S\" xmlns:q=\"T\"/>");
  two.xml.Read();
  EXPECT_EQ(two.xml.GetAttributeCount(), 13);
  EXPECT_EQ(two.xml.GetAttributeNs(u"z", u"S"), u"1");
  EXPECT_EQ(two.xml.GetAttributeNs(u"z", u"T"), u"2");
  Doc dup(
      "<e a1=\"1\" a2=\"\" a3=\"\" a4=\"\" a5=\"\" a6=\"\" a7=\"\" a8=\"\" a9=\"\" a10=\"\" a11=\"\" "
      "p:z=\"1\" q:z=\"2\" xmlns:p=\"S\" xmlns:q=\"S\"/>");
  try {
    dup.xml.Read();
    FAIL();
  } catch (const rtl::Exception& e) {
    EXPECT_STREQ(e.what(), "Duplicated key in uDictionary");
  }
}

TEST(XmlReaderTest, LineEndsInAttributeValuesStayAsWritten) {
  Doc d("<e v=\"a\r\nb\tc\"/>");
  d.xml.Read();
  EXPECT_EQ(d.xml.GetAttribute(u"v"), u"a\r\nb\tc");
}

TEST(XmlReaderTest, DeclarationsStayInForceOnTheEndTag) {
  Doc d("<a xmlns:p=\"A\"><b xmlns:p=\"B\"></b><c/></a>");
  d.xml.Read();  // a
  d.xml.Read();  // b
  EXPECT_EQ(d.xml.LookupPrefix(u"p"), u"B");
  d.xml.Read();  // </b>
  EXPECT_TRUE(d.xml.IsEndElement());
  EXPECT_EQ(d.xml.LookupPrefix(u"p"), u"B");
  d.xml.Read();  // c
  EXPECT_EQ(d.xml.LookupPrefix(u"p"), u"A");
  EXPECT_EQ(d.xml.LookupPrefix(u"xml"), u"http://www.w3.org/XML/1998/namespace");
}

// Deep nesting with a declaration on every level: lookups do not walk the whole scope, so a hostile
// file cannot make reading quadratic (this would take minutes otherwise).
TEST(XmlReaderTest, ManyDeclarationsInScopeStayCheap) {
  const int depth = 100000;
  std::string xml;
  xml.reserve(depth * 40);
  for (int i = 0; i < depth; ++i) xml += "<q:e xmlns:p" + std::to_string(i) + "=\"u\">";
  for (int i = 0; i < depth; ++i) xml += "</q:e>";
  xml = "<r xmlns:q=\"Q\">" + xml + "</r>";
  Doc d(xml);
  int elements = 0;
  while (d.xml.Read()) {
    if (d.xml.IsEndElement()) continue;
    if (d.xml.LookupPrefix(u"q") == u"Q") ++elements;
    if (d.xml.LocalName() == u"e")
      d.xml.LookupPrefix(u"p0");  // alternate prefixes: the one-entry cache cannot help
  }
  EXPECT_EQ(elements, depth + 1);
}

TEST(XmlReaderTest, SkipPassesNestedElementsOfTheSameName) {
  const char* docs[] = {
      "<r><a><a x=\"1\" y=\"2\"/><b/></a><next/></r>",
      "<r><a><a>text</a></a><next/></r>",
      "<r><a><!-- </a> --><![CDATA[</a>]]><a k=\"/>\"></a></a><next/></r>",
  };
  for (const char* xml : docs) {
    Doc d(xml);
    d.xml.Read();
    d.xml.Read();
    d.xml.Skip();
    EXPECT_EQ(d.xml.LocalName(), u"next") << xml;
  }
}

// The content scans match end tags too: a mismatched one inside skipped or kept content is damage.
TEST(XmlReaderTest, ContentScansMatchEndTags) {
  for (int op = 0; op < 3; ++op) {
    Doc d("<r><a><b></a></b><next/></r>");
    d.xml.Read();
    d.xml.Read();
    try {
      if (op == 0) d.xml.Skip();
      if (op == 1) d.xml.ReadInnerXml();
      if (op == 2) d.xml.ReadOuterXml();
      ADD_FAILURE() << op;
    } catch (const rtl::Exception& e) {
      EXPECT_STREQ(e.what(), "Invalid XML file.") << op;
    }
  }
  Doc ok("<r><a><b><a/></b></a><next/></r>");
  ok.xml.Read();
  ok.xml.Read();
  EXPECT_EQ(ok.xml.ReadOuterXml(), u"<a><b><a/></b></a>");
  EXPECT_EQ(ok.xml.LocalName(), u"next");
  std::vector<std::u16string> ids;
  Doc bad("<x:p xmlns:x=\"X\"><q></x:q></x:p>");
  EXPECT_THROW(bad.xml.ReadXmlReplacingAttributes(true, ids, u"R", u"id", u"{PH}"), rtl::Exception);
}

TEST(XmlReaderTest, InnerAndOuterXml) {
  Doc d("<r xmlns:x=\"U\" xmlns=\"D\"><x:a b=\"1&amp;2\"/><c><x:d>t&amp;</x:d><c/></c><e/></r>");
  d.xml.Read();
  d.xml.Read();
  EXPECT_EQ(d.xml.ReadOuterXml(), u"<x:a xmlns:x=\"U\" b = \"1&amp;2\" />");
  EXPECT_EQ(d.xml.LocalName(), u"c");
  Doc d2("<r xmlns:x=\"U\"><c q=\"&#10;_x0001_\"><x:d>t&amp;</x:d><c/></c><e/></r>");
  d2.xml.Read();
  d2.xml.Read();
  std::u16string outer = d2.xml.ReadOuterXml();
  EXPECT_EQ(outer, u"<c xmlns:x=\"U\" q = \"&#xA;_x0001_\"><x:d>t&amp;</x:d><c/></c>");
  EXPECT_EQ(d2.xml.LocalName(), u"e");
  // The kept text reads back as the same element.
  Doc back(rtl::Utf16ToUtf8(outer));
  back.xml.Read();
  EXPECT_EQ(back.xml.GetAttribute(u"q"), u"\n\u0001");
  back.xml.Read();
  EXPECT_EQ(back.xml.GetNamespaceUri(), u"U");
  EXPECT_EQ(back.xml.ReadElementString(), u"t&");

  Doc d3("<r><c>a<b/>&amp;</c><e/></r>");
  d3.xml.Read();
  d3.xml.Read();
  EXPECT_EQ(d3.xml.ReadInnerXml(), u"a<b/>&amp;");
  EXPECT_TRUE(d3.xml.IsEndElement());
  d3.xml.Read();
  EXPECT_EQ(d3.xml.LocalName(), u"e");

  // After the content scans the scope is that of the parent again.
  for (int empty = 0; empty < 2; ++empty) {
    Doc d5(empty ? "<r xmlns:p=\"P\"><c/><p:e/></r>" : "<r xmlns:p=\"P\"><c>a<!-- x --></c><p:e/></r>");
    d5.xml.Read();
    d5.xml.Read();
    EXPECT_EQ(d5.xml.ReadInnerXml(), empty ? u"" : u"a<!-- x -->");
    d5.xml.Read();
    EXPECT_EQ(d5.xml.GetNamespaceUri(), u"P");
  }
  Doc d6("<r xmlns:p=\"P\"><c>a</c><p:e/></r>");
  d6.xml.Read();
  d6.xml.Read();
  d6.xml.Skip();
  EXPECT_EQ(d6.xml.GetNamespaceUri(), u"P");

  // Only the default namespace of an ancestor: no declaration.
  Doc d4("<r xmlns=\"D\"><a/></r>");
  d4.xml.Read();
  d4.xml.Read();
  EXPECT_EQ(d4.xml.ReadOuterXml(), u"<a />");
}

TEST(XmlReaderTest, ReadEndElementChecksTheName) {
  Doc d("<a></a><b/>");
  d.xml.Read();
  d.xml.Read();
  EXPECT_THROW(d.xml.ReadEndElement(u"b"), rtl::Exception);
  Doc ok("<a></a><b/>");
  ok.xml.Read();
  ok.xml.Read();
  ok.xml.ReadEndElement(u"a");
  EXPECT_EQ(ok.xml.LocalName(), u"b");
}

TEST(XmlReaderTest, ReplacingRelationshipIds) {
  Doc d(
      "<x:p xmlns:x=\"X\" xmlns:r=\"R\"><x:q r:id='rId7' other=\"1\"/><x:q "
      "r:id=\"rId9\"></x:q></x:p><tail/>");
  std::vector<std::u16string> ids;
  std::u16string text = d.xml.ReadXmlReplacingAttributes(true, ids, u"R", u"id", u"{PH}");
  EXPECT_EQ(
      text,
      u"<x:p xmlns:x=\"X\" xmlns:r=\"R\"><x:q r:id=\"{PH}1\" other=\"1\"/><x:q r:id=\"{PH}2\"></x:q></x:p>");
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], u"rId7");
  EXPECT_EQ(ids[1], u"rId9");
  EXPECT_TRUE(d.xml.IsEndElement());
}

// The replacing writer always writes double quotes: a '"' in a value that was written between
// apostrophes (and a stray '<') becomes a reference, and the text reads back as the same values.
TEST(XmlReaderTest, ReplacingRequotesValues) {
  Doc d("<x:p xmlns:x=\"X\" xmlns:r=\"R\" a='say \"hi\"' b=\"it's\" c='1<2' r:id='r\"1'/>");
  std::vector<std::u16string> ids;
  std::u16string text = d.xml.ReadXmlReplacingAttributes(true, ids, u"R", u"id", u"{PH}");
  EXPECT_EQ(text,
            u"<x:p xmlns:x=\"X\" xmlns:r=\"R\" a=\"say &quot;hi&quot;\" b=\"it's\" c=\"1&lt;2\" "
            u"r:id=\"{PH}1\"/>");
  Doc back(rtl::Utf16ToUtf8(text));
  ASSERT_TRUE(back.xml.Read());
  EXPECT_EQ(back.xml.GetAttribute(u"a"), u"say \"hi\"");
  EXPECT_EQ(back.xml.GetAttribute(u"b"), u"it's");
  EXPECT_EQ(back.xml.GetAttribute(u"c"), u"1<2");
}

// Decoder: encodings, block boundaries, damaged bytes.
struct Bytes {
  explicit Bytes(TBytes b) : bytes(std::move(b)), stream(bytes), source(stream) {}
  TBytes bytes;
  TReadOnlyMemoryStream stream;
  TStreamByteSource source;
};

std::u16string ReadRoot(const TBytes& bytes) {
  Bytes b(bytes);
  TXmlReader xml(b.stream);
  xml.Read();
  return xml.ReadElementString();
}

TEST(XmlStreamReaderTest, EncodingDetection) {
  TBytes bom = {0xEF, 0xBB, 0xBF, '<', 'a', '>', 0xC3, 0xA9, '<', '/', 'a', '>'};
  EXPECT_EQ(ReadRoot(bom), u"\u00e9");
  TBytes le = {'<', 0, 'a', 0, '>', 0, 'x', 0, '<', 0, '/', 0, 'a', 0, '>', 0};
  EXPECT_EQ(ReadRoot(le), u"x");
  TBytes be = {0, '<', 0, 'a', 0, '>', 0, 'y', 0, '<', 0, '/', 0, 'a', 0, '>'};
  EXPECT_EQ(ReadRoot(be), u"y");
  TBytes leBom = {0xFF, 0xFE, '<', 0, 'a', 0, '>', 0, 'z', 0, '<', 0, '/', 0, 'a', 0, '>', 0};
  EXPECT_EQ(ReadRoot(leBom), u"z");
  Bytes one(TBytes{'<'});
  EXPECT_THROW(TXmlReader xml(one.stream), rtl::Exception);
}

// A UTF-16 mark reads UTF-16 text in its byte order; before text of one byte a character (a mark some
// writers put before UTF-8 text) it is passed over and the text read as UTF-8.
TEST(XmlStreamReaderTest, UnicodeMarkBeforeTheText) {
  struct Case {
    const char* name;
    TBytes bytes;
    std::u16string root;
  } cases[] = {
      {"UTF-16LE", {0xFF, 0xFE, '<', 0, 'a', 0, '>', 0, 0xE9, 0, '<', 0, '/', 0, 'a', 0, '>', 0}, u"\u00e9"},
      {"UTF-16BE", {0xFE, 0xFF, 0, '<', 0, 'a', 0, '>', 0, 0xE9, 0, '<', 0, '/', 0, 'a', 0, '>'}, u"\u00e9"},
      {"UTF-16LE, a blank first",
       {0xFF, 0xFE, '\n', 0, '<', 0, 'a', 0, '>', 0, 'q', 0, '<', 0, '/', 0, 'a', 0, '>', 0},
       u"q"},
      {"LE mark, UTF-8", {0xFF, 0xFE, '<', 'a', '>', 0xC3, 0xA9, '<', '/', 'a', '>'}, u"\u00e9"},
      {"BE mark, UTF-8", {0xFE, 0xFF, '<', 'a', '>', 0xC3, 0xA9, '<', '/', 'a', '>'}, u"\u00e9"},
      {"LE mark, UTF-8 after a line end",
       {0xFF, 0xFE, '\r', '\n', '<', 'a', '>', 'w', '<', '/', 'a', '>'},
       u"w"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadRoot(c.bytes), c.root) << c.name;
  // A mark before text that is neither stays UTF-16, and fails as the markup it is not.
  EXPECT_THROW(ReadRoot(TBytes{0xFF, 0xFE, 'a', 'b', 'c', 'd'}), rtl::Exception);
}

TEST(XmlStreamReaderTest, CharactersAcrossBlocksAndDamage) {
  // A three-byte character straddling the first block boundary decodes whole.
  std::string text = "<a>" + std::string(TXmlStreamReader::ByteBufferSize - 4, 'x') + "\xE2\x82\xAC" + "</a>";
  std::u16string got = ReadRoot(TBytes(text.begin(), text.end()));
  EXPECT_EQ(got.size(), static_cast<size_t>(TXmlStreamReader::ByteBufferSize - 3));
  EXPECT_EQ(got.back(), u'\u20ac');
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"invalid sequence", "<a>\xC3\x28</a>"},
      {"overlong form", "<a>\xC0\xAF</a>"},
      {"encoded surrogate", "<a>\xED\xA0\x80</a>"},
      {"truncated at the end", "<a>abc</a>\xE2\x82"},
      {"a whole block of continuation bytes", "<a>" + std::string(70000, '\x80') + "</a>"},
  };
  for (const auto& c : cases) {
    try {
      Bytes b(TBytes(c.bytes.begin(), c.bytes.end()));
      TXmlReader xml(b.stream);
      while (xml.Read()) {
      }
      ADD_FAILURE() << c.what;
    } catch (const rtl::Exception& e) {
      EXPECT_STREQ(e.what(), "The file has invalid characters for the encoding used.") << c.what;
    }
  }
}

// The decoder's Latin-1 fallback and the tokenizer's text: every character of the document's text.
std::u16string TokenText(const std::string& bytes, TXmlTokenizer::TOptions options = {}) {
  Bytes b(TBytes(bytes.begin(), bytes.end()));
  TXmlStreamReader chars(b.source, TXmlStreamReader::TInvalidUtf8::Latin1);
  TXmlTokenizer tokens(chars, options);
  std::u16string text;
  while (tokens.Next(TXmlTextMode::Decode, &text) != TXmlTokenKind::End) {
  }
  return text;
}

TEST(XmlStreamReaderTest, Latin1FallbackTakesEachByteThatStartsNoCharacter) {
  const std::string block(TXmlStreamReader::ByteBufferSize - 4, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"Latin-1 text", "<a>Caf\xE9 \xFC</a>", u"Caf\u00e9 \u00fc"},
      {"UTF-8 beside a bad byte", "<a>\xC3\xA9\xE9\xC3\xA9</a>", u"\u00e9\u00e9\u00e9"},
      {"a sequence broken by ASCII", "<a>\xE2\x82x</a>", u"\u00e2\u0082x"},
      {"overlong form", "<a>\xC0\xAF</a>", u"\u00c0\u00af"},
      {"encoded surrogate", "<a>\xED\xA0\x80</a>", u"\u00ed\u00a0\u0080"},
      {"four-byte character", "<a>\xF0\x9F\x98\x80</a>", u"\U0001F600"},
      {"incomplete at the end of the stream", "<a>abc</a>\xE2\x82", u"abc\u00e2\u0082"},
      {"a bad byte at the end of a block before a character across it",
       "<a>" + block + "\xE9\xE2\x82\xAC</a>", std::u16string(block.begin(), block.end()) + u"\u00e9\u20ac"},
      {"a whole block of continuation bytes", "<a>" + std::string(70000, '\x80') + "</a>",
       std::u16string(70000, u'\u0080')},
  };
  for (const auto& c : cases) EXPECT_EQ(TokenText(c.bytes), c.text) << c.what;
  // Without the fallback the same bytes are damage.
  Bytes b(TBytes{'<', 'a', '>', 0xE9, '<', '/', 'a', '>'});
  TXmlStreamReader strict(b.source);
  EXPECT_THROW(strict.ReadChar(), rtl::Exception);
}

TEST(XmlTokenizerTest, PlainXmlTakesNoEscapesAndAnyCharacterReference) {
  const TXmlTokenizer::TOptions plain{false, true};
  struct Case {
    std::string xml;
    const char* openXml;  // the decoded value with the default options, nullptr when an error
    std::u16string plainValue;
    bool plainFails;
  };
  const Case cases[] = {
      {"<a v=\"_x0041_B\"/>", "AB", u"_x0041_B", false},
      {"<a v=\"x_x\"/>", "x_x", u"x_x", false},
      {"<a v=\"&#1;&#x1F;\"/>", nullptr, std::u16string(u"\u0001\u001f"), false},
      {"<a v=\"&#0;\"/>", nullptr, std::u16string(1, u'\0'), false},
      {"<a v=\"&#xD800;\"/>", nullptr, std::u16string(1, static_cast<char16_t>(0xD800)), false},
      {"<a v=\"&#x110000;\"/>", nullptr, u"", true},
      {"<a v=\"&bogus;\"/>", nullptr, u"", true},
  };
  for (const auto& c : cases) {
    for (bool isPlain : {false, true}) {
      SCOPED_TRACE(c.xml + (isPlain ? " plain" : " OpenXML"));
      Bytes b(TBytes(c.xml.begin(), c.xml.end()));
      TXmlStreamReader chars(b.source);
      TXmlTokenizer tokens(chars, isPlain ? plain : TXmlTokenizer::TOptions{});
      ASSERT_EQ(tokens.Next(TXmlTextMode::Skip, nullptr), TXmlTokenKind::EmptyTag);
      std::u16string value;
      const bool fails = isPlain ? c.plainFails : c.openXml == nullptr;
      if (fails) {
        EXPECT_THROW(tokens.DecodeAttributeValue(0, value), EXmlError);
        continue;
      }
      tokens.DecodeAttributeValue(0, value);
      EXPECT_EQ(value, isPlain ? c.plainValue : rtl::Utf8ToUtf16(c.openXml));
    }
  }
  // Text is decoded alike.
  EXPECT_EQ(TokenText("<t>_x0041_&#2;</t>", plain), u"_x0041_\u0002");
  EXPECT_EQ(TokenText("<t>_x0041_</t>"), u"A");
}

// Each construct held whole in the decoder's buffer may grow only to its kind's cap: past it the read
// ends saying what was too long, where it starts and the cap; below it, and for text passed over, the
// read goes on. (A cap is looked at as the buffer grows, so the constructs here span several blocks.)
TEST(XmlTokenizerTest, EachConstructIsCappedAtItsKindsLength) {
  const std::string big(150000, 'x');
  std::string attributes;
  for (int i = 0; i < 12000; ++i) attributes += " a" + std::to_string(i) + "=\"v\"";
  struct Case {
    std::string xml;
    TXmlTextMode mode;
    int32_t TXmlTokenizer::TOptions::*cap;
    std::string message;  // with the cap at 100,000 characters
  };
  using O = TXmlTokenizer::TOptions;
  const Case cases[] = {
      {"<a><!--" + big + "--></a>", TXmlTextMode::Skip, &O::MaxCommentLength, "the comment at byte 3"},
      {"<a><![CDATA[" + big + "]]></a>", TXmlTextMode::Skip, &O::MaxCDataLength,
       "the CDATA section at byte 3"},
      {"<a><?pi " + big + "?></a>", TXmlTextMode::Skip, &O::MaxCommentLength,
       "the processing instruction at byte 3"},
      {"<!DOCTYPE a [" + big + "]><a/>", TXmlTextMode::Skip, &O::MaxCommentLength,
       "the document type declaration at byte 0"},
      {"<a v=\"" + big + "\"/>", TXmlTextMode::Skip, &O::MaxAttributeLength, "the attribute value at byte 6"},
      {"<a" + attributes + "/>", TXmlTextMode::Skip, &O::MaxTagLength, "the tag at byte 0"},
      {"<a>" + big + "</a>", TXmlTextMode::Decode, &O::MaxTextLength, "the text at byte 3"},
      {"<a>" + big + "</a>", TXmlTextMode::Copy, &O::MaxTextLength, "the text at byte 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    for (const int32_t cap : {100000, 400000}) {
      Bytes b(TBytes(c.xml.begin(), c.xml.end()));
      TXmlStreamReader chars(b.source);
      O options;
      options.*c.cap = cap;
      TXmlTokenizer tokens(chars, options);
      std::string error;
      try {
        std::u16string text;
        while (tokens.Next(c.mode, &text) != TXmlTokenKind::End) {
        }
      } catch (const xml::EXmlTooLong& e) {
        error = e.what();
      }
      EXPECT_EQ(error, cap == 100000 ? "The XML is too large to read: " + c.message +
                                           " is longer than 100000 characters."
                                     : "");
    }
  }
  // Text passed over is never held: it has no cap.
  Bytes b(TBytes(cases[6].xml.begin(), cases[6].xml.end()));
  TXmlStreamReader chars(b.source);
  TXmlTokenizer::TOptions small;
  small.MaxTextLength = 1000;
  TXmlTokenizer tokens(chars, small);
  while (tokens.Next(TXmlTextMode::Skip, nullptr) != TXmlTokenKind::End) {
  }
}

TEST(XmlStreamReaderTest, TextImportLinesAndMarks) {
  TBytes lines = {'a', '\r', '\n', 'b', '\r', 'c', '\n'};
  Bytes b(lines);
  TVadiDazStreamReader r(b.stream, 1252, true);
  EXPECT_EQ(r.ReadLine(), u"a");
  EXPECT_EQ(r.ReadLine(), u"b");
  EXPECT_EQ(r.ReadLine(), u"c");
  EXPECT_EQ(r.Peek(), -1);
  Bytes b2(TBytes{'a', '\r', 'b'});
  TVadiDazStreamReader r2(b2.stream, 1252, true);
  EXPECT_EQ(r2.ReadLine(), u"a");
  EXPECT_EQ(r2.ReadLine(), u"b");
  // A UTF-16 mark wins with the flag set; without it a UTF-8 mark in code page 1252 is data.
  Bytes b3(TBytes{0xFF, 0xFE, 'h', 0, 'i', 0});
  TVadiDazStreamReader r3(b3.stream, 1252, true);
  EXPECT_EQ(r3.ReadLine(), u"hi");
  Bytes b4(TBytes{0xEF, 0xBB, 0xBF, 'x'});
  TVadiDazStreamReader r4(b4.stream, 1252, false);
  EXPECT_EQ(r4.ReadLine(), u"\u00ef\u00bb\u00bfx");
  EXPECT_THROW(r4.ReadToEnd(), rtl::Exception);
}

TEST(XmlStreamReaderTest, PushBackAfterRefill) {
  std::string text(TXmlStreamReader::ByteBufferSize + 10, 'q');
  Bytes b(TBytes(text.begin(), text.end()));
  TXmlStreamReader r(b.source, 65001, false);
  for (int i = 0; i < TXmlStreamReader::ByteBufferSize; ++i) r.ReadChar();
  char16_t c = r.ReadChar();  // first character of the second block
  r.PushBackChar(c);
  EXPECT_EQ(r.ReadChar(), u'q');
  EXPECT_EQ(r.ReadChars(9).size(), 9u);
  EXPECT_TRUE(r.Eof());
  EXPECT_THROW(r.ReadChar(), rtl::Exception);
}

}  // namespace
}  // namespace workbook
