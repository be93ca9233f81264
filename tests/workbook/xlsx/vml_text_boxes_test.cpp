// The text boxes of legacy drawings read as the loose HTML Excel writes in them: each case's text box
// content comes out as well-formed XML that says the same, the rest of the part as it was.
#include "workbook/xlsx/vml_text_boxes.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/workbook/xlsx/xlsx_test_util.h"

namespace workbook {
namespace {

using xlsxtest::XmlFixture;

const std::string kVmlTextBoxesHead =
    "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
    "<v:shape id=\"s1\"><v:textbox style=\"mso-direction-alt:auto\">";
const std::string kTail = "</v:textbox><x:ClientData ObjectType=\"Button\"/></v:shape></xml>";

std::string Mend(const std::string& part) {
  const TBytes mended = MendVmlTextBoxes(TBytes(part.begin(), part.end()));
  return std::string(mended.begin(), mended.end());
}

// Whether the XML reader reads the text through to its end.
bool ReadsWhole(const std::string& xml) {
  try {
    XmlFixture f(xml);
    while (f.reader->Read()) {
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TEST(VmlTextBoxes, LooseContentBecomesWellFormed) {
  const struct {
    const char* What;
    std::string Content, Mended;
  } cases[] = {
      {"line breaks never closed", "<div><font><b>Multi<br> Line<br> Text</b></font></div>",
       "<div><font><b>Multi<br/> Line<br/> Text</b></font></div>"},
      {"an end tag of the empty element", "a<br></br>b<BR/>c", "a<br/>b<BR/>c"},
      {"values in single quotes and none",
       "<div style='text-align:left'><font face=Tahoma size=160>x</font></div>",
       "<div style=\"text-align:left\"><font face=\"Tahoma\" size=\"160\">x</font></div>"},
      {"an attribute without a value, one said twice", "<input checked a=\"1\" a=\"2\">",
       "<input checked=\"checked\" a=\"1\"/>"},
      {"an element closed by the end of the one around it", "<b>bold<i>both</b>plain",
       "<b>bold<i>both</i></b>plain"},
      {"an end tag of nothing open", "a</i>b</DIV>c", "abc"},
      {"elements left open at the end of the box", "<div><p>open", "<div><p>open</p></div>"},
      {"end tags in other case", "<B>x</b>", "<B>x</B>"},
      {"named entities of HTML", "a&nbsp;b&copy;", "a&#160;b&#169;"},
      {"XML's own entities and references", "&amp;&lt;&gt;&quot;&apos;&#65;&#x42;",
       "&amp;&lt;&gt;&quot;&apos;&#65;&#x42;"},
      {"an ampersand that starts nothing", "fish & chips &zork; &#xZZ;",
       "fish &amp; chips &amp;zork; &amp;#xZZ;"},
      {"a less-than sign that starts no tag", "1 < 2 <", "1 &lt; 2 &lt;"},
      {"quotes and markup in a value", "<font face='a\"b<c'>x</font>",
       "<font face=\"a&quot;b&lt;c\">x</font>"},
      {"comments and sections pass whole", "<!-- <b> --><![CDATA[<x>]]>y", "<!-- <b> --><![CDATA[<x>]]>y"},
      {"well-formed content stays", "<div style=\"a\"><b>x</b><br/></div>",
       "<div style=\"a\"><b>x</b><br/></div>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string mended = Mend(kVmlTextBoxesHead + c.Content + kTail);
    EXPECT_EQ(mended, kVmlTextBoxesHead + c.Mended + kTail);
    EXPECT_TRUE(ReadsWhole(mended));
  }
}

// Outside the text boxes nothing changes; a box that never ends and an empty box are left as they are,
// and every box of a part is mended.
TEST(VmlTextBoxes, OnlyTheTextBoxesChange) {
  const std::string outside = "<xml><v:shape a=b><br></v:shape></xml>";
  EXPECT_EQ(Mend(outside), outside);
  const std::string unended = "<xml><v:textbox><b>x<br>";
  EXPECT_EQ(Mend(unended), unended);
  const std::string empty = "<xml><v:textbox/><br></xml>";
  EXPECT_EQ(Mend(empty), empty);
  const std::string two = kVmlTextBoxesHead + "a<br>" + kTail + kVmlTextBoxesHead + "<i>b" + kTail;
  EXPECT_EQ(Mend(two), kVmlTextBoxesHead + "a<br/>" + kTail + kVmlTextBoxesHead + "<i>b</i>" + kTail);
  // A part in UTF-16 goes to the XML reader as it is.
  const std::string wide = std::string("\xFF\xFE", 2) + "<\0x\0>\0";
  EXPECT_EQ(Mend(wide), wide);
}

// Nesting deeper than a text box may hold leaves the box as it stands.
TEST(VmlTextBoxes, DeepNestingIsLeftAlone) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<b>";
  const std::string part = kVmlTextBoxesHead + deep + kTail;
  EXPECT_EQ(Mend(part), part);
}

}  // namespace
}  // namespace workbook
