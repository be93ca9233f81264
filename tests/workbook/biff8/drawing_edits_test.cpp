// Drawing objects of real .xls files changed through the workbook interface and written back by the
// sheet writers: pictures, text boxes, a shape of a group, buttons, an ActiveX control, comments and
// added controls. The
// file written reads back here with the change and every other object as it was, and two other
// readers, python3-olefile (the OBJ, TXO and escher records, the picture store) and LibreOffice (the
// shapes of each sheet with their names and first cells), see the same change and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/workbook/biff8/resave.h"
#include "tests/workbook/cells/fixed_font_measuring.h"
#include "workbook/cells/note_record.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

using namespace workbook;
using biff8_test::ReadFile;
using biff8_test::Resave;

namespace {

// Runs a table of edits on real .xls files through TXlsFile, saves each result with Resave and
// opens it again to compare the sheet's objects with what was expected. Each case holds the edit
// and functions that turn the state before the edit into the state after it, so the table spells
// out differences and not whole listings. The same idea serves the two outside readers: Oracle
// gives their lines for the sources and for the written files, and a case's line edits must turn
// the first into exactly the second. Sources, written files and oracle blocks are matched to the
// cases by index, so all of them have to keep the table's order.
std::string Real(const std::string& name) { return std::string(TESS_FIXTURES_DIR) + "/real/" + name; }

// The lines an oracle of xls_drawing_olefile_lo.py gives for the files, the "file" lines left out; one block
// of lines per file, in the order given.
std::vector<std::vector<std::string>> Oracle(const std::string& mode, const std::vector<std::string>& paths) {
  // One command line takes all the paths, each quoted for the shell, so a single run of the script
  // covers the whole table.
  std::string command =
      "/usr/bin/python3 " +
      tess_test::ShellQuote(std::string(TESS_SOURCE_DIR) + "/tests/tools/xls_drawing_olefile_lo.py") + " " +
      mode;
  for (const std::string& p : paths) command += " " + tess_test::ShellQuote(p);
  // Error output is dropped, so a run that prints nothing gives no blocks at all, which the test
  // notices by comparing the number of blocks with the number of cases.
  std::istringstream in(tess_test::RunAndRead(command + " 2>/dev/null"));
  std::vector<std::vector<std::string>> out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("file\t", 0) == 0) {
      out.emplace_back();
      continue;
    }
    // A line printed before the first "file" line belongs to no block and is dropped; without the
    // test, back() would be called on an empty vector.
    if (!out.empty()) out.back().push_back(line);
  }
  return out;
}

using TLines = std::vector<std::string>;
using TLinesEdit = std::function<void(TLines&)>;

// Lines replaced where they stand (every line found before any is replaced, so that two lines may
// change places).
TLinesEdit Replace(std::vector<std::pair<std::string, std::string>> replaced) {
  // The pairs are captured by value because the function returned is kept in the case table and
  // runs long after this call has ended.
  return [replaced](TLines& lines) {
    std::vector<size_t> at;
    for (const auto& [from, to] : replaced) {
      const auto it = std::find(lines.begin(), lines.end(), from);
      EXPECT_NE(it, lines.end()) << from;
      // A line that isn't found is reported and gets the index lines.size(), which the second loop
      // passes over, so the other replacements still happen.
      at.push_back(static_cast<size_t>(it - lines.begin()));
    }
    for (size_t i = 0; i < replaced.size(); ++i)
      if (at[i] < lines.size()) lines[at[i]] = replaced[i].second;
  };
}

// The two lines holding the texts change places.
TLinesEdit Swap(const std::string& a, const std::string& b) {
  // Each text is looked for anywhere in a line and the first line holding it counts, so a text has
  // to be long enough to pick out one line. The whole lines move, not just the texts.
  return [a, b](TLines& lines) {
    const auto holds = [](const std::string& text) {
      return [text](const std::string& l) { return l.find(text) != std::string::npos; };
    };
    const auto i = std::find_if(lines.begin(), lines.end(), holds(a));
    const auto j = std::find_if(lines.begin(), lines.end(), holds(b));
    // A fatal assertion in a lambda leaves only the lambda: the test goes on and then compares
    // lines that weren't swapped.
    ASSERT_TRUE(i != lines.end() && j != lines.end()) << a << " " << b;
    std::iter_swap(i, j);
  };
}

// Lines added after the last line that starts as the first one given does (at the end when none does).
TLinesEdit Add(const std::string& after, TLines added) {
  return [after, added](TLines& lines) {
    // The scan runs to the end without stopping, so the last match wins and new lines land behind
    // the existing ones of their kind. The insertion waits until the loop is over, as it would
    // invalidate the iterator.
    auto at = lines.end();
    for (auto it = lines.begin(); it != lines.end(); ++it)
      if (it->rfind(after, 0) == 0) at = it + 1;
    lines.insert(at, added.begin(), added.end());
  };
}

// The lines given taken away.
TLinesEdit Remove(TLines removed) {
  return [removed](TLines& lines) {
    for (const std::string& r : removed) {
      // Whole lines are compared and one occurrence goes for each line given, so of two equal
      // lines one stays unless the line is given twice.
      const auto it = std::find(lines.begin(), lines.end(), r);
      EXPECT_NE(it, lines.end()) << r;
      if (it != lines.end()) lines.erase(it);
    }
  };
}

// Runs the edits in order on the same lines, so a later edit sees what an earlier one did. The
// check box case needs this: its text line is added after the last name line, which is the one the
// edit before it has just put in.
TLinesEdit All(std::vector<TLinesEdit> edits) {
  return [edits](TLines& lines) {
    for (const TLinesEdit& e : edits) e(lines);
  };
}

// For a reader that must see no difference: its lines for the written file have to equal those for
// the source.
const TLinesEdit kNone = [](TLines&) {};

// What the workbook interface says of every top-level object of the sheet: name, type and anchor.
std::vector<std::string> Objects(TXlsFile& xls, int32_t sheet) {
  // The sheet stays active after the call. The object calls in the cases take no sheet, so the
  // test calls this before Edit on the source and before Check on the file read back.
  xls.SetActiveSheet(sheet);
  std::vector<std::string> out;
  for (int32_t i = 1; i <= xls.GetObjectCount(); ++i) {
    const TClientAnchor a = xls.GetObjectAnchor(i);
    // The parts are the name, a space, the type, a space and the anchor, as in "Again 8 8:2-9:4".
    // A name may itself hold spaces, so code that changes one of these lines finds the anchor from
    // the last space.
    out.push_back(rtl::Utf16ToUtf8(xls.GetObjectName(i)) + " " + std::to_string(xls.GetObjectType(i)) + " " +
                  std::to_string(a.Row1) + ":" + std::to_string(a.Col1) + "-" + std::to_string(a.Row2) + ":" +
                  std::to_string(a.Col2));
  }
  return out;
}

// One row of the test's table. The test calls all five functions without checking whether they are
// set, so a case with nothing to say gives Same, kNone or a lambda with an empty body.
struct TDrawingEditCase {
  const char* Name;
  std::string File;
  // Counted from 1, as SetActiveSheet takes it; the workbook's own Sheet() counts from 0, so sheet
  // 1 here is Sheet(0) there.
  int32_t Sheet;
  std::function<void(TXlsFile&)> Edit;
  // The objects after the edit, as Objects gives them (empty: as before).
  std::function<TLines(TLines)> ObjectsAfter;
  // Runs on the file read back and not on the workbook that was edited, so it covers what the
  // Objects lines don't show, such as texts, pictures and links.
  std::function<void(TXlsFile&)> Check;
  // The lines of the two readers after the edit, made from those of the original.
  TLinesEdit Ole;
  TLinesEdit Lo;
};

// For edits that leave name, type and anchor alone, such as a new text or a link.
TLines Same(TLines objects) { return objects; }

// A font of the workbook other than its first.
TWbFont OtherFont(TXlsFile& x) {
  // The first font that differs from font 0 by value is taken; when none differs, font 0 itself
  // comes back.
  for (int32_t i = 1; i < x.GetFontCount(); ++i)
    if (!x.GetFont(i).Equals(x.GetFont(0))) return x.GetFont(i);
  return x.GetFont(0);
}

// An anchor one row high and two columns wide without offsets inside the cells. At(5, 3) reads as
// 5:3-6:5 in Objects, while the LibreOffice lines count the first cell from 0 and give 4 and 2.
TClientAnchor At(int32_t row, int32_t col) {
  return TClientAnchor::Create(TWbAnchorType::MoveAndResize, row, 0, col, 0, row + 1, 0, col + 2, 0);
}

}  // namespace

// Works in two stages. Each case is first edited, written and read back here; then each outside
// reader goes over all the sources and all the written files, and its result number k is compared
// for case k.
TEST(DrawingEdits, ChangesOfRealFilesAreWrittenAndReadByEveryReader) {
  tess_test::TFixedMeasuringInstalled measuring;
  const std::vector<TDrawingEditCase> cases = {
      {"picture renamed and described", Real("calamine/tests/picture.xls"), 1,
       [](TXlsFile& x) {
         x.SetObjectName(1, u"", u"Renamed");
         IImageProperties p = x.GetImageProperties(1);
         // The change is made on a copy, which carries the picture's other properties along
         // unchanged when it is set as a whole.
         auto q = std::make_shared<TImageProperties>(*p);
         q->ShapeName = u"Renamed";
         q->Description = u"A picture";
         x.SetImageProperties(1, q);
       },
       [](TLines o) {
         // The old name contains a space, so its length in UTF-8 bytes is used: two characters of
         // three bytes, a space and a digit make 8. Cutting at the first space would leave the
         // digit behind.
         o[0].replace(0, std::string("\xE5\x9B\xBE\xE7\x89\x87 2").size(), "Renamed");
         return o;
       },
       [](TXlsFile& x) { EXPECT_EQ(x.GetImageProperties(1)->Description, u"A picture"); },
       Replace({{"sheet\t1\tname\t\xE5\x9B\xBE\xE7\x89\x87 2", "sheet\t1\tname\tRenamed"}}),
       Replace({{"sheet\t1\tshape\tGraphicObjectShape\t\xE5\x9B\xBE\xE7\x89\x87 2\t0\t0",
                 "sheet\t1\tshape\tGraphicObjectShape\tRenamed\t0\t0"}})},
      {"picture moved", Real("calamine/tests/picture.xls"), 1,
       [](TXlsFile& x) { x.SetObjectAnchor(1, u"", At(5, 3)); },
       [](TLines o) {
         // Only the part after the last space, the anchor, is exchanged; name and type must stay.
         o[0].replace(o[0].rfind(' ') + 1, std::string::npos, "5:3-6:5");
         return o;
       },
       [](TXlsFile&) {}, kNone,
       Replace({{"sheet\t1\tshape\tGraphicObjectShape\t\xE5\x9B\xBE\xE7\x89\x87 2\t0\t0",
                 "sheet\t1\tshape\tGraphicObjectShape\t\xE5\x9B\xBE\xE7\x89\x87 2\t4\t2"}})},
      {"pictures change places in the drawing order", Real("poi/test-data/spreadsheet/resize_compare.xls"), 1,
       [](TXlsFile& x) { x.BringObjectForward(1); },
       [](TLines o) {
         // Object 1 moves to place 2. The number at the end of the first reader's object lines
         // stays with its object, so there both the object lines and the name lines change places.
         std::swap(o[0], o[1]);
         return o;
       },
       [](TXlsFile& x) { EXPECT_EQ(x.GetObjectName(2), u"InputImg"); },
       All({Swap("\tobject\t8\t1", "\tobject\t8\t2"), Swap("\tInputImg", "\tCompareImg")}),
       Swap("\tInputImg", "\tCompareImg")},
      {"button text", Real("poi/test-data/spreadsheet/39634.xls"), 1,
       [](TXlsFile& x) { x.SetObjectText(1, u"", u"Changed"); }, Same,
       [](TXlsFile& x) { EXPECT_EQ(x.GetObjectText(1).Text(), u"Changed"); },
       Replace({{"sheet\t1\ttext\tCopy this sheet", "sheet\t1\ttext\tChanged"}}), kNone},
      {"text box rich text", Real("ruby-spreadsheet/test/data/test_text_drawing.xls"), 1,
       [](TXlsFile& x) {
         // Runs in two fonts the file has (the globals are written as read).
         x.SetObjectRichText(1, u"",
                             TRichString::CreateWithRuns(u"Two fonts", {TRTFRun::Create(0, x.GetFont(0)),
                                                                        TRTFRun::Create(4, OtherFont(x))}));
       },
       Same,
       [](TXlsFile& x) {
         const TRichString t = x.GetObjectText(1);
         EXPECT_EQ(t.Text(), u"Two fonts");
         // GetRun(1) below needs a second run. More than two are accepted, as only the text and
         // the run starting at character 4, the "f" of "fonts", matter.
         ASSERT_GE(t.RunCount(), 2);
         EXPECT_EQ(t.GetRun(1).FirstChar, 4);
         // OtherFont is worked out again from the file read back, so the comparison relies on the
         // font list keeping its order.
         EXPECT_TRUE(t.GetRun(1).Font.Equals(OtherFont(x)));
       },
       Replace({{"sheet\t1\ttext\tText", "sheet\t1\ttext\tTwo fonts"}}), kNone},
      {"shape of a group takes a text", std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/drawing.xls",
       1, [](TXlsFile& x) { x.SetObjectText(6, u"\\6\\3", u"Boxed"); }, Same,
       [](TXlsFile& x) { EXPECT_EQ(x.GetObjectText(6, u"\\6\\3").Text(), u"Boxed"); },
       Add("sheet\t1\ttext", {"sheet\t1\ttext\tBoxed"}), kNone},
      {"ActiveX control renamed", Real("poi/test-data/spreadsheet/WithCheckBoxes.xls"), 1,
       [](TXlsFile& x) { x.SetObjectName(1, u"", u"Ticked"); },
       [](TLines o) {
         // This name has no space in it, so the first space ends it.
         o[0].replace(0, o[0].find(' '), "Ticked");
         return o;
       },
       [](TXlsFile&) {}, Replace({{"sheet\t1\tname\tCheckBox1", "sheet\t1\tname\tTicked"}}),
       [](TLines& lines) {
         // The name is changed in whichever lines have it as a field of its own. The 11 is the
         // nine characters of the name and the tab on each side.
         for (std::string& l : lines)
           if (l.find("\tCheckBox1\t") != std::string::npos)
             l.replace(l.find("\tCheckBox1\t"), 11, "\tTicked\t");
       }},
      {"comment text", Real("ruby-spreadsheet/test/data/test_comment.xls"), 1,
       [](TXlsFile& x) {
         // The comment of the text that starts with its author's name.
         for (int32_t row = 1; row <= x.GetCommentRowCount(); ++row)
           for (int32_t i = 1; i <= x.GetCommentCountInRow(row); ++i)
             if (x.GetCommentText(row, i).Text().rfind(u"Another Author", 0) == 0)
               x.SetCommentTextByIndex(row, i, TRichString::Create(u"Replaced"), nullptr, false);
       },
       Same,
       [](TXlsFile& x) {
         bool found = false;
         for (int32_t row = 1; row <= x.GetCommentRowCount(); ++row)
           for (int32_t i = 1; i <= x.GetCommentCountInRow(row); ++i)
             found = found || x.GetCommentText(row, i).Text() == u"Replaced";
         EXPECT_TRUE(found);
       },
       Replace({{"sheet\t1\ttext\tAnother Author:\\n0: switch it off\\n1: switch it on",
                 "sheet\t1\ttext\tReplaced"}}),
       kNone},
      {"comment copied as a record with its box", Real("ruby-spreadsheet/test/data/test_comment.xls"), 1,
       [](TXlsFile& x) {
         // The note of the first comment, copied as the sheet's records are, to a cell of its own.
         TSheet& sheet = TXlsFileInternals::Workbook(x).Sheet(0);
         // Filled in by NoteAt, which needs somewhere to put it; the value isn't used afterwards.
         int32_t col = 0;
         const TNoteRecord* note = sheet.Notes.NoteAt(x.GetCommentRowCount() - 1, 0, col);
         ASSERT_NE(note, nullptr);
         TRecordPtr<TNoteRecord> copy = RecordAs<TNoteRecord>(note->NewInstanceCopy());
         // Connects the copy to the sheet's drawing, where it gets a box of its own. The checks
         // that follow expect client data, an object id different from the source's and the same
         // text.
         copy->FixUp(sheet.DrawingObjects.get(), false);
         ASSERT_NE(copy->ClientData(), nullptr);
         EXPECT_NE(copy->ObjectId, note->ObjectId);
         EXPECT_EQ(copy->GetText().Text(), note->GetText().Text());
         // Row and column count from 0 here, so the comment is found in row 31 through the
         // interface. The copy is moved into the sheet's notes, so whatever is checked on it has
         // to come first.
         sheet.Notes.AddNote(30, 6, std::move(copy));
       },
       [](TLines o) {
         // The copy of the second box (the last row's note), where that box is.
         o.push_back(o[1]);
         return o;
       },
       [](TXlsFile& x) {
         ASSERT_EQ(x.GetCommentCountInRow(31), 1);
         const std::u16string copied = x.GetCommentText(31, 1).Text();
         bool source = false;
         // Stops before row 31, because the copy would otherwise match itself and prove nothing
         // about the source still being there.
         for (int32_t row = 1; row < 31; ++row)
           for (int32_t i = 1; i <= x.GetCommentCountInRow(row); ++i)
             source = source || x.GetCommentText(row, i).Text() == copied;
         EXPECT_TRUE(source);
       },
       All({Add("sheet\t1\tobject", {"sheet\t1\tobject\t25\t3"}),
            Add("sheet\t1\ttext", {"sheet\t1\ttext\tSome author:\\nI have a register name"})}),
       kNone},
      {"picture added", Real("calamine/tests/picture.xls"), 1,
       [](TXlsFile& x) {
         int32_t type = 9;
         std::vector<uint8_t> bytes;
         x.GetImageData(1, u"", type, bytes);
         // The bytes are those of the picture already in the file. The first reader is still
         // expected to list one more entry in the picture store, so the new picture doesn't share
         // the old entry.
         x.AddImage(bytes, type, TImageProperties::CreateImageProperties(At(8, 2), u"", u"Again"));
       },
       [](TLines o) {
         o.push_back("Again 8 8:2-9:4");
         return o;
       },
       [](TXlsFile& x) {
         ASSERT_EQ(x.GetImageCount(), 2);
         int32_t first = 9, second = 9;
         std::vector<uint8_t> a, b;
         x.GetImageData(1, u"", first, a);
         x.GetImageData(2, u"", second, b);
         EXPECT_EQ(first, second);
         EXPECT_EQ(a, b);
       },
       All({Add("sheet\t1\tobject", {"sheet\t1\tobject\t8\t2"}),
            Add("sheet\t1\tname", {"sheet\t1\tname\tAgain"}), Add("blip", {"blip\t5\t20787\t20787"})}),
       All({Add("sheet\t1\tshape", {"sheet\t1\tshape\tGraphicObjectShape\tAgain\t7\t1"}),
            Replace({{"sheet\t1\tpictures\t1", "sheet\t1\tpictures\t2"}})})},
      {"object deleted", Real("poi/test-data/spreadsheet/resize_compare.xls"), 1,
       [](TXlsFile& x) { x.DeleteObject(1); },
       [](TLines o) {
         // The picture left over moves up to index 1 with its name, type and anchor as they were.
         o.erase(o.begin());
         return o;
       },
       [](TXlsFile& x) { EXPECT_EQ(x.GetImageCount(), 1); },
       Remove({"sheet\t1\tobject\t8\t1", "sheet\t1\tname\tInputImg"}),
       All({Remove({"sheet\t1\tshape\tGraphicObjectShape\tInputImg\t-1\t-1"}),
            Replace({{"sheet\t1\tpictures\t2", "sheet\t1\tpictures\t1"}})})},
      {"autoshape added", Real("ruby-spreadsheet/test/data/test_text_drawing.xls"), 1,
       [](TXlsFile& x) {
         IShapeProperties shape = TShapeProperties::CreateShapeProperties();
         shape->ShapeType = 1;
         shape->ShapeName = u"Box";
         shape->Anchor = At(12, 3);
         shape->ShapeOptions = CreateShapeOptionList();
         const int32_t added = x.AddAutoShape(shape);
         // The index returned is that of the last object, since a new shape goes to the end of the
         // list.
         EXPECT_EQ(added, x.GetObjectCount());
       },
       [](TLines o) {
         o.push_back("Box 30 12:3-13:5");
         return o;
       },
       [](TXlsFile&) {}, Add("sheet\t1\tobject", {"sheet\t1\tobject\t30\t2", "sheet\t1\tname\tBox"}),
       Add("sheet\t1\tshape", {"sheet\t1\tshape\tCustomShape\tBox\t11\t2"})},
      {"shape name set as its string option", Real("ruby-spreadsheet/test/data/test_text_drawing.xls"), 1,
       [](TXlsFile& x) {
         const std::u16string name = u"Optioned";
         x.SetObjectStringOption(1, u"", 0x0380, &name);
       },
       [](TLines o) {
         // Also works for an object without a name, whose line begins with the space: find gives 0
         // and the new name is put in front. The first reader's lines gain a name line instead of
         // having one replaced.
         o[0].replace(0, o[0].find(' '), "Optioned");
         return o;
       },
       [](TXlsFile&) {}, Add("sheet\t1\tobject", {"sheet\t1\tname\tOptioned"}),
       Replace({{"sheet\t1\tshape\tCustomShape\tText 1\t-1\t-1",
                 "sheet\t1\tshape\tCustomShape\tOptioned\t-1\t-1"}})},
      {"text box linked to a cell", Real("ruby-spreadsheet/test/data/test_text_drawing.xls"), 1,
       [](TXlsFile& x) {
         // Row 3, column 3 is C3, the cell the formula names, so the box must show 42 in place of
         // its old text.
         x.SetCellValue(3, 3, TCellValue::FromNumber(42));
         x.SetObjectTextFormula(1, u"", u"$C$3");
       },
       Same,
       [](TXlsFile& x) {
         EXPECT_EQ(x.GetObjectTextFormula(1, u""), u"$C$3");
         EXPECT_EQ(x.GetObjectText(1).Text(), u"42");
       },
       Replace({{"sheet\t1\ttext\tText", "sheet\t1\ttext\t42"}}), kNone},
      {"shape hyperlink with its tooltip", Real("ruby-spreadsheet/test/data/test_text_drawing.xls"), 1,
       [](TXlsFile& x) {
         TDrawingHyperlink link;
         link.Target = u"https://example.com/page#top";
         link.Tooltip = u"Open the page";
         x.SetObjectHyperlinkOption(1, u"", 898, link);
       },
       Same,
       [](TXlsFile& x) {
         const IShapeProperties p = x.GetObjectProperties(1, u"", true);
         // Both pointers are tested before the options are read. The tooltip isn't looked at here;
         // the first reader's tip line covers it.
         ASSERT_TRUE(p && p->ShapeOptions);
         EXPECT_EQ(p->ShapeOptions->GetHyperlink(898, TDrawingHyperlink()).Target,
                   u"https://example.com/page#top");
       },
       Add("sheet\t1\ttext",
           {"sheet\t1\tlink\thttps://example.com/page#top", "sheet\t1\ttip\tOpen the page"}),
       Add("sheet\t1\tshape", {"sheet\t1\tlink\tText 1\thttps://example.com/page#top"})},
      {"check box added beside pictures", Real("poi/test-data/spreadsheet/resize_compare.xls"), 1,
       [](TXlsFile& x) {
         x.AddCheckbox(At(20, 2), TRichString::Create(u"Tick"), TCheckboxState::Checked, TCellAddress(),
                       u"Tick");
       },
       [](TLines o) {
         o.push_back("Tick 11 20:2-21:4");
         return o;
       },
       [](TXlsFile& x) {
         // The sheet already holds two pictures, so the check box is object 3.
         EXPECT_EQ(x.GetCheckboxState(3), TCheckboxState::Checked);
         EXPECT_EQ(x.GetObjectText(3).Text(), u"Tick");
       },
       All({Add("sheet\t1\tobject", {"sheet\t1\tobject\t11\t3"}),
            Add("sheet\t1\tname", {"sheet\t1\tname\tTick"}),
            Add("sheet\t1\tname", {"sheet\t1\ttext\tTick"})}),
       Add("sheet\t1\tshape", {"sheet\t1\tshape\tControlShape\tTick\t19\t1"})},
  };

  std::vector<std::string> sources, written;
  std::vector<std::vector<std::string>> objectsExpected;
  for (size_t k = 0; k < cases.size(); ++k) {
    const TDrawingEditCase& c = cases[k];
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> file = ReadFile(c.File);
    ASSERT_FALSE(file.empty()) << c.File;
    TXlsFile xls;
    xls.Open(c.File);
    // Must come before the edit: it records the starting state and also makes the case's sheet the
    // active one.
    const std::vector<std::string> before = Objects(xls, c.Sheet);
    c.Edit(xls);
    // The case's index keeps the names apart, as several cases start from the same source file.
    const std::string path =
        tess_test::ProcessTempDir().string() + "/drawing_edit_" + std::to_string(k) + ".xls";
    {
      // Resave takes the original bytes together with the changed workbook. The block ends the
      // stream's life, so the file is flushed and closed before it is opened again below.
      const std::vector<uint8_t> bytes = Resave(file, TXlsFileInternals::Workbook(xls));
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    TXlsFile back;
    back.Open(path);
    EXPECT_EQ(Objects(back, c.Sheet), c.ObjectsAfter(before));
    c.Check(back);
    sources.push_back(c.File);
    written.push_back(path);
  }

  const std::vector<std::vector<std::string>> oleBefore = Oracle("ole", sources);
  const std::vector<std::vector<std::string>> oleAfter = Oracle("ole", written);
  // Too few blocks, or a first block that opens with an error line, mean the script couldn't do
  // its work, which is told apart from a wrong result. The checks through the interface have been
  // made by then.
  if (oleBefore.size() != cases.size() ||
      (!oleBefore.empty() && !oleBefore[0].empty() && oleBefore[0][0].rfind("error\t", 0) == 0))
    TESS_SKIP_UNLESS_CI("python3-olefile");
  ASSERT_EQ(oleAfter.size(), cases.size());
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].Name);
    // A copy, as the case's edit changes the lines in place. Whole blocks are compared, so a
    // difference the case doesn't describe fails too.
    TLines expected = oleBefore[k];
    cases[k].Ole(expected);
    EXPECT_EQ(oleAfter[k], expected);
    // Every entry of the picture store counts its blip record with its header.
    for (const std::string& line : oleAfter[k])
      if (line.rfind("blip\t", 0) == 0) {
        // Position 5 is just after "blip" and its tab. In a line with the fields 5, 20787 and
        // 20787, a is 6 and b is 12, so both size and blip become 20787.
        const size_t a = line.find('\t', 5), b = line.find('\t', a + 1);
        const std::string size = line.substr(a + 1, b - a - 1), blip = line.substr(b + 1);
        if (size != "0") {
          EXPECT_EQ(size, blip) << line;
        }
      }
  }

  if (std::system("command -v soffice >/dev/null 2>&1") != 0)
    TESS_SKIP_UNLESS_CI("LibreOffice is not installed");
  const std::vector<std::vector<std::string>> loBefore = Oracle("lo", sources);
  const std::vector<std::vector<std::string>> loAfter = Oracle("lo", written);
  // Once soffice has been found, a missing block is a failure and no longer a reason to skip. The
  // sizes are checked first because the loop indexes both lists by case.
  ASSERT_EQ(loBefore.size(), cases.size());
  ASSERT_EQ(loAfter.size(), cases.size());
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].Name);
    TLines expected = loBefore[k];
    cases[k].Lo(expected);
    EXPECT_EQ(loAfter[k], expected);
  }
}
