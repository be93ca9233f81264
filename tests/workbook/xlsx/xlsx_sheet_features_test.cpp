// The sheet features of an xlsx sheet part: page setup, validations, hyperlinks, protection, controls
// and OLE objects, read alone and through a whole workbook open.
#include "workbook/xlsx/xlsx_sheet_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/hyperlink_list.h"
#include "workbook/model/sheet.h"
#include "workbook/xlsx/kept_parts.h"

namespace workbook {
namespace {

using xlsxtest::AdapterErrorCode;
using xlsxtest::BuildPackage;
using xlsxtest::kMainNs;
using xlsxtest::kOfficeDocRel;
using xlsxtest::kRNs;
using xlsxtest::Rel;
using xlsxtest::Rels;
using xlsxtest::U;
using xlsxtest::XmlFixture;

const char* kFeaturesSheetRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
const char* kHyperlinkRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
const char* kPrinterRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/printerSettings";
const char* kImageRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
const char* kCtrlPropRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/ctrlProp";
const char* kOleRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/oleObject";

// Collects the trace messages for as long as it lives. The handler captures this object's address,
// so a log must not be copied or moved. The destructor clears the handler instead of putting back
// an earlier one, so two logs must not overlap.
struct TTraceLog {
  TTraceLog() {
    SetErrorTraceHandler([this](void*, const TVadiDazErrorInfo& info) { Messages.push_back(info.Message); },
                         nullptr);
  }
  ~TTraceLog() { SetErrorTraceHandler(nullptr, nullptr); }
  // Looks for the text anywhere inside a message, so tests can name a value or a property without
  // depending on the full wording.
  bool Mentions(const std::u16string& text) const {
    for (const auto& m : Messages)
      if (m.find(text) != std::u16string::npos) return true;
    return false;
  }
  std::vector<std::u16string> Messages;
};

// The features of one element given as XML (namespaces declared on it).
TXlsxSheetFeatures XlsxSheetFeaturesRead(const std::string& element) {
  // Reads the bare element without a package around it, so a test that needs parts behind
  // relationships has to go through FeaturesBook and an open instead.
  TXlsxSheetFeatures f;
  ReadXlsxSheetFeatureXml(U(element), f);
  return f;
}

// Starts with a space so that it can follow an element name directly. It makes the main namespace
// the default and binds r.
std::string Ns() { return std::string(" xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRNs + "\""; }

// A workbook of one sheet whose part has the body and the relationships; extra parts beside it.
TBytes FeaturesBook(const std::string& body, const std::vector<Rel>& sheetRels = {},
                    std::vector<std::pair<std::string, std::string>> extra = {}) {
  // A part that the caller brings replaces the default one instead of standing beside it under the
  // same name. The workbook part and its relationships refer to each other by rId, so a test with
  // a second sheet has to bring both.
  const auto has = [&](const std::string& name) {
    for (const auto& p : extra)
      if (p.first == name) return true;
    return false;
  };
  if (!has("xl/workbook.xml"))
    extra.emplace_back("xl/workbook.xml", std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" +
                                              kRNs +
                                              "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                                              "</sheets></workbook>");
  if (!has("xl/_rels/workbook.xml.rels"))
    extra.emplace_back("xl/_rels/workbook.xml.rels",
                       Rels({{"rId1", kFeaturesSheetRel, "worksheets/sheet1.xml"}}));
  // The sheet part is always built here, with the body after an empty sheetData. The prefixes x14,
  // xm and xdr are declared on the root, so bodies may use them freely; mc is not, which is why
  // Controls declares it itself.
  extra.emplace_back("xl/worksheets/sheet1.xml", std::string("<worksheet") + Ns() +
                                                     " xmlns:x14=\"http://schemas.microsoft.com/office/"
                                                     "spreadsheetml/2009/9/main\" xmlns:xm=\"http://"
                                                     "schemas.microsoft.com/office/excel/2006/main\" "
                                                     "xmlns:xdr=\"http://schemas.openxmlformats.org/"
                                                     "drawingml/2006/spreadsheetDrawing\"><sheetData/>" +
                                                     body + "</worksheet>");
  // Without relationships the sheet gets no relationships part at all, so a body that uses an r:id
  // needs a matching entry in sheetRels.
  if (!sheetRels.empty()) extra.emplace_back("xl/worksheets/_rels/sheet1.xml.rels", Rels(sheetRels));
  extra.emplace_back(
      "[Content_Types].xml",
      xlsxtest::ContentTypes("<Default Extension=\"bin\" ContentType=\"application/octet-stream\"/>"
                             "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
                             "<Default Extension=\"emf\" ContentType=\"image/x-emf\"/>"));
  return BuildPackage(extra);
}

// ---------------------------------------------------------------- page setup

TEST(XlsxSheetFeatures, PageSetupOptionWord) {
  // The word is a sum of bits. No orientation, or "default", gives 0x40, portrait 0x2 and
  // landscape neither. The case with 0x59 adds 0x1 for overThenDown, 0x18 for blackAndWhite and
  // draft together, and 0x40 for the missing orientation. Comments give 0x20, with 0x200 more for
  // atEnd, and the error words fill the two bits 0x400 and 0x800. An unknown comments word still
  // sets 0x20, whereas an unknown orientation sets no bit.
  const struct {
    const char* attributes;
    uint16_t options;
  } cases[] = {
      {"orientation=\"landscape\"", 0},
      {"orientation=\"portrait\"", 0x2},
      {"orientation=\"default\"", 0x40},
      {"orientation=\"portrait\" usePrinterDefaults=\"0\"", 0x6},
      {"pageOrder=\"overThenDown\" blackAndWhite=\"1\" draft=\"true\"", 0x59},
      {"cellComments=\"atEnd\"", 0x260},
      {"cellComments=\"asDisplayed\"", 0x60},
      {"cellComments=\"none\" orientation=\"landscape\"", 0},
      {"errors=\"NA\" orientation=\"landscape\"", 0xC00},
      {"errors=\"dash\" orientation=\"landscape\"", 0x800},
      {"errors=\"blank\" useFirstPageNumber=\"1\"", 0x4C0},
      {"errors=\"displayed\"", 0x40},
      {"paperSize=\"9\"", 0x40},
      // Words are known as written: another letter case is another word.
      {"orientation=\"Portrait\"", 0},
      {"pageOrder=\"OverThenDown\"", 0x40},
      {"cellComments=\"atend\"", 0x60},
      {"cellComments=\"None\" orientation=\"landscape\"", 0x20},
  };
  for (const auto& c : cases) {
    const TXlsxSheetFeatures f =
        XlsxSheetFeaturesRead(std::string("<pageSetup") + Ns() + " " + c.attributes + "/>");
    EXPECT_TRUE(f.Page.HasPageSetup) << c.attributes;
    EXPECT_EQ(f.Page.Options, c.options) << c.attributes;
  }
}

TEST(XlsxSheetFeatures, PageSetupNumbers) {
  // The first page number keeps its low 16 bits as a signed number: 65537 is 65536 + 1 and reads
  // as 1, and 4294967295 has all bits set and reads as -1. The resolution is held in full at this
  // stage; whether it fits is decided later, when the workbook takes it over.
  TXlsxSheetFeatures f =
      XlsxSheetFeaturesRead(std::string("<pageSetup") + Ns() +
                            " firstPageNumber=\"65537\" paperSize=\"9\" scale=\"80\" fitToWidth=\"1\" "
                            "fitToHeight=\"2\" copies=\"3\" horizontalDpi=\"2147483647\"/>");
  EXPECT_EQ(f.Page.FirstPageNumber, 1);
  EXPECT_EQ(f.Page.PaperSize, 9);
  EXPECT_EQ(f.Page.FitToHeight, 2);
  EXPECT_EQ(f.Page.HorizontalDpi, 2147483647);
  EXPECT_EQ(XlsxSheetFeaturesRead(std::string("<pageSetup") + Ns() + " firstPageNumber=\"4294967295\"/>")
                .Page.FirstPageNumber,
            -1);
  // A value that does not convert reads as the attribute's default, with a trace entry; the element's
  // other attributes stay.
  TTraceLog log;
  f = XlsxSheetFeaturesRead(std::string("<pageSetup") + Ns() + " scale=\"big\" copies=\"3\"/>");
  EXPECT_TRUE(f.Page.HasPageSetup);
  EXPECT_EQ(f.Page.Scale, 100);
  EXPECT_EQ(f.Page.Copies, 3);
  // The bad number shows up in the trace only. The log was created after the earlier reads, so its
  // single message belongs to scale="big".
  EXPECT_TRUE(f.Problems.empty());
  EXPECT_EQ(log.Messages.size(), 1u);
}

TEST(XlsxSheetFeatures, MarginsPrintOptionsAndHeaderFooter) {
  TXlsxSheetFeatures f = XlsxSheetFeaturesRead(std::string("<pageMargins") + Ns() + " left=\"1\"/>");
  EXPECT_TRUE(f.Page.HasMargins);
  EXPECT_EQ(f.Page.LeftMargin, 1);
  // Once the element is there, a margin it does not give is 0. The sum checks the five others in
  // one go.
  EXPECT_EQ(
      f.Page.RightMargin + f.Page.TopMargin + f.Page.BottomMargin + f.Page.HeaderMargin + f.Page.FooterMargin,
      0);

  f = XlsxSheetFeaturesRead(std::string("<printOptions") + Ns() +
                            " horizontalCentered=\"1\" gridLines=\"1\"/>");
  // gridLinesSet is not in the element: its default is true, unlike that of the other options.
  EXPECT_TRUE(f.Page.HorizontalCentered && f.Page.GridLines && f.Page.GridLinesSet);
  EXPECT_FALSE(f.Page.VerticalCentered || f.Page.Headings);

  // The second oddFooter replaces the first, "old". The unknown child x is skipped without harm to
  // what was read before it, and alignWithMargins, which is not given, defaults to true.
  f = XlsxSheetFeaturesRead(
      std::string("<headerFooter") + Ns() +
      " differentFirst=\"1\" scaleWithDoc=\"0\"><oddFooter>old</oddFooter><oddHeader>&amp;C&amp;A"
      "</oddHeader><oddFooter>Page &amp;P of &amp;N</oddFooter><firstHeader>F</firstHeader><x>y</x>"
      "</headerFooter>");
  EXPECT_EQ(f.Page.OddHeader, u"&C&A");
  EXPECT_EQ(f.Page.OddFooter, u"Page &P of &N");
  EXPECT_EQ(f.Page.FirstHeader, u"F");
  EXPECT_TRUE(f.Page.DifferentFirst && f.Page.AlignWithMargins);
  EXPECT_FALSE(f.Page.ScaleWithDoc || f.Page.DifferentOddEven);
}

TEST(XlsxSheetFeatures, PageSetupThroughTheOpen) {
  // Long enough not to fit one record, so that the open has to split the settings; the checks at
  // the end of the test count the pieces.
  std::string settings(10000, 'p');
  TTraceLog log;
  TXlsFile xls;
  xls.OpenBytes(
      FeaturesBook("<pageMargins left=\"0.5\" right=\"0.6\" top=\"0.7\" bottom=\"0.8\" header=\"0.2\" "
                   "footer=\"0.25\"/><pageSetup paperSize=\"9\" orientation=\"landscape\" fitToHeight=\"2\" "
                   "horizontalDpi=\"70000\" verticalDpi=\"300\" copies=\"2\" r:id=\"rId1\"/>",
                   {{"rId1", kPrinterRel, "../printerSettings/printerSettings1.bin"}},
                   {{"xl/printerSettings/printerSettings1.bin", settings}}));
  // A reference into xls, which is still used after the second workbook is opened, so xls has to
  // stay open until the end of the test.
  const TPageSetup& page = workbook::TXlsFileInternals::GetSheet(xls, 1).PageSetup;
  EXPECT_EQ(page.Setup.GetPaperSize(), 9);
  EXPECT_TRUE(page.Setup.GetLandscape(false));
  EXPECT_EQ(page.Setup.GetFitHeight(), 2);
  // 600 is what the resolution has when the file's value is not taken.
  EXPECT_EQ(page.Setup.GetXResolution(), 600);  // 70000 does not fit: left out
  EXPECT_EQ(page.Setup.GetYResolution(), 300);
  EXPECT_EQ(page.Setup.GetCopies(), 2);
  EXPECT_TRUE(log.Mentions(u"PrintXResolution"));
  // Without an orientation the page is the printer's default, portrait.
  TXlsFile plain;
  plain.OpenBytes(FeaturesBook("<pageSetup paperSize=\"9\"/>"));
  EXPECT_FALSE(workbook::TXlsFileInternals::GetSheet(plain, 1).PageSetup.GetPrintLandscape(false));
  // 0x40 is the bit for "no orientation given", the same word that the option table expects for an
  // element with only a paper size.
  EXPECT_EQ(workbook::TXlsFileInternals::GetSheet(plain, 1).PageSetup.Setup.Options(), 0x40);
  EXPECT_DOUBLE_EQ(page.LeftMargin, 0.5);
  EXPECT_DOUBLE_EQ(page.BottomMargin, 0.8);
  EXPECT_DOUBLE_EQ(page.Setup.GetHeaderMargin(), 0.2);
  EXPECT_DOUBLE_EQ(page.Setup.GetFooterMargin(), 0.25);
  // The printer settings: a PLS of 2 zero bytes and 8222 bytes of the part, then one CONTINUE record.
  ASSERT_TRUE(page.Pls);
  // 8224 bytes is the most that one BIFF8 record holds: the 2 zero bytes and the first 8222 of the
  // settings. The other 10000 - 8222 = 1778 bytes go into the CONTINUE record.
  EXPECT_EQ(page.Pls->Data.size(), 8224u);
  EXPECT_EQ(page.Pls->Data[0], 0);
  EXPECT_EQ(page.Pls->Data[1], 0);
  EXPECT_EQ(page.Pls->Data[2], 'p');
  const TPrinterDriverSettings blob = page.GetPrinterDriverSettings();
  // Both records joined again: the 2 leading bytes and the 10000 of the part.
  EXPECT_EQ(blob.Data.size(), 10002u);
}

// Both relationships point at parts that the package does not hold. The open still has to finish,
// with the rest of the page setup read and the loss put in the trace.
TEST(XlsxSheetFeatures, MissingPrinterSettingsAndPictureStillOpen) {
  TTraceLog log;
  TXlsFile xls;
  xls.RecoveryMode = true;
  xls.OpenBytes(FeaturesBook(
      "<pageSetup orientation=\"portrait\" r:id=\"rId1\"/><picture r:id=\"rId2\"/>",
      {{"rId1", kPrinterRel, "../printerSettings/none.bin"}, {"rId2", kImageRel, "../media/no.png"}}));
  const TSheet& sheet = workbook::TXlsFileInternals::GetSheet(xls, 1);
  // The argument is the opposite of the expected answer, so the check passes only if the
  // orientation comes from the file.
  EXPECT_FALSE(sheet.PageSetup.Setup.GetLandscape(true));
  EXPECT_FALSE(sheet.PageSetup.Pls);
  int32_t backgroundType = 0;
  EXPECT_TRUE(xls.GetBackgroundImage(backgroundType).empty());
  // 9 is the type of an unrecognised image, the same that the table of the next test expects for
  // bytes and a content type that say nothing.
  EXPECT_EQ(backgroundType, 9);
  EXPECT_FALSE(log.Messages.empty());
}

TEST(XlsxSheetFeatures, BackgroundPictureTypeFromItsBytes) {
  // The 8 bytes of the PNG signature and four filler characters, which is enough to recognise the
  // type; no real image is needed.
  const std::string png("\x89PNG\r\n\x1a\n0000", 12);
  TXlsFile xls;
  // The content type claims a JPEG: the bytes win.
  xls.OpenBytes(FeaturesBook("<picture r:id=\"rId2\"/>", {{"rId2", kImageRel, "../media/bg.jpeg"}},
                             {{"xl/media/bg.jpeg", png}}));
  int32_t backgroundType = 0;
  const std::vector<uint8_t> background = xls.GetBackgroundImage(backgroundType);
  EXPECT_EQ(backgroundType, 3);
  // The picture comes back byte for byte, without being decoded or converted.
  EXPECT_EQ(std::string(background.begin(), background.end()), png);

  const struct {
    std::string bytes;
    const char16_t* contentType;
    int32_t type;
  } cases[] = {{std::string("\xFF\xD8\xFF\xE0", 4), u"", 2},
               {"GIF89a", u"", 7},
               {"BM0123456789ab", u"", 4},
               {std::string("II*\0", 4), u"", 6},
               {"<svg/>", u"image/svg+xml", 8},
               {"????", u"image/x-wmf", 1},
               {"????", u"application/pdf", 9}};
  for (const auto& c : cases)
    EXPECT_EQ(XlsxImageType(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()), c.contentType), c.type)
        << c.bytes;
}

// ---------------------------------------------------------------- validations

TEST(XlsxSheetFeatures, ValidationListsAndFlags) {
  TXlsxSheetFeatures f = XlsxSheetFeaturesRead(
      std::string("<dataValidations") + Ns() +
      " count=\"2\" disablePrompts=\"1\" xWindow=\"10\" yWindow=\"20\">"
      "<dataValidation type=\"list\" showDropDown=\"1\" allowBlank=\"1\" errorStyle=\"warning\" "
      "imeMode=\"hiragana\" operator=\"lessThan\" showErrorMessage=\"1\" errorTitle=\"T\" error=\"E\" "
      "sqref=\"A1\"><formula1>\"a,b,c\"</formula1></dataValidation>"
      "<dataValidation type=\"list\" "
      "sqref=\"B1:B3\"><formula1>$A$1:$A$5</formula1><formula1>$A$1,$B$2</formula1>"
      "</dataValidation><dataValidation type=\"bogus\" operator=\"bogus\" sqref=\"C1\"/></dataValidations>");
  const TXlsxDataValidations& v = f.Validations;
  EXPECT_TRUE(v.HasSettings && v.DisablePrompts);
  EXPECT_EQ(v.XWindow, 10);
  EXPECT_EQ(v.YWindow, 20);
  // The count attribute says 2 but three elements follow, and all three are read: the number in
  // the file is not relied on.
  ASSERT_EQ(v.Items.size(), 3u);
  // The commas of a quoted list become zero characters. The text is = " a 0 b 0 c ", which makes 8
  // characters, and the length has to be given because a plain literal would stop at the first
  // zero.
  EXPECT_EQ(v.Items[0].Formula1, std::u16string(u"=\"a\0b\0c\"", 8));
  EXPECT_TRUE(v.Items[0].ExplicitList);
  // ShowDropDown holds the attribute as the file writes it; nothing is turned round at this stage.
  EXPECT_TRUE(v.Items[0].ShowDropDown && v.Items[0].AllowBlank && v.Items[0].ShowErrorMessage);
  EXPECT_EQ(v.Items[0].ErrorStyle, 1);
  EXPECT_EQ(v.Items[0].ImeMode, 4);
  EXPECT_EQ(v.Items[0].Operator, 5);
  EXPECT_EQ(v.Items[0].ErrorTitle, u"T");
  EXPECT_EQ(v.Items[1].Formula1, u"=$A$1,$B$2");  // a repeated child replaces; commas of a range stay
  EXPECT_FALSE(v.Items[1].ExplicitList);
  // An unknown word does not drop the validation: type and operator fall back to their first
  // value, 0.
  EXPECT_EQ(v.Items[2].Type, 0);
  EXPECT_EQ(v.Items[2].Operator, 0);
  EXPECT_EQ(v.Items[2].Formula1, u"");

  // A self-closing element leaves the list settings alone.
  EXPECT_FALSE(XlsxSheetFeaturesRead(std::string("<dataValidations") + Ns() + " disablePrompts=\"1\"/>")
                   .Validations.HasSettings);
}

// The anchor is the corner of one of the ranges, not the smallest row joined with the smallest
// column. For "C3:D4 B5" the joined corner would be row 2, column 1, but B5 itself is expected,
// row 4, column 1. In these cases a later range takes over when its row or its column is smaller:
// D1 does by its row, E5 does by neither. Rows and columns count from 0.
TEST(XlsxSheetFeatures, ValidationAnchorIsTheTopLeftMostCorner) {
  const struct {
    const char* sqref;
    int32_t row, col;
  } cases[] = {{"A1 C3:D4", 0, 0}, {"C3:D4 B5", 4, 1}, {"C3:D4 D1", 0, 3}, {"C3:D4 E5", 2, 2}};
  for (const auto& c : cases) {
    const TXlsxSheetFeatures f = XlsxSheetFeaturesRead(
        std::string("<dataValidations") + Ns() + "><dataValidation type=\"whole\" sqref=\"" + c.sqref +
        "\"><formula1>1</formula1></dataValidation></dataValidations>");
    ASSERT_EQ(f.Validations.Items.size(), 1u);
    EXPECT_EQ(f.Validations.Items[0].AnchorRow, c.row) << c.sqref;
    EXPECT_EQ(f.Validations.Items[0].AnchorCol, c.col) << c.sqref;
  }
  // Starting from 0 shows that the call really writes -1 into both when there are no ranges.
  int32_t row = 0, col = 0;
  XlsxValidationAnchor({}, row, col);
  EXPECT_EQ(row, -1);
  EXPECT_EQ(col, -1);
}

TEST(XlsxSheetFeatures, ValidationsThroughTheOpen) {
  // More than 255 characters as text, though as a number it is a single value. It shows that the
  // length of a formula in the file leads to no trace entry and no loss.
  const std::string longFormula(300, '1');
  TTraceLog log;
  TXlsFile xls;
  xls.OpenBytes(FeaturesBook(
      "<dataValidations xWindow=\"70000\">"
      "<dataValidation type=\"whole\" operator=\"greaterThan\" sqref=\"A1:A2\"><formula1>5</formula1>"
      "</dataValidation><dataValidation type=\"whole\" operator=\"greaterThan\" sqref=\"C1\">"
      "<formula1>5</formula1></dataValidation><dataValidation type=\"decimal\" sqref=\"D1\"><formula1>" +
          longFormula +
          "</formula1></dataValidation></dataValidations><extLst><ext "
          "uri=\"{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}\"><x14:dataValidations count=\"1\">"
          "<x14:dataValidation type=\"list\" allowBlank=\"1\"><x14:formula1><xm:f>Other!$A$1:$A$3</xm:f>"
          "</x14:formula1><xm:sqref>E1:E10</xm:sqref></x14:dataValidation></x14:dataValidations></ext></"
          "extLst>",
      {},
      {{"xl/workbook.xml",
        std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRNs +
            "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Other\" "
            "sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels", Rels({{"rId1", kFeaturesSheetRel, "worksheets/sheet1.xml"},
                                            {"rId2", kFeaturesSheetRel, "worksheets/sheet2.xml"}})},
       {"xl/worksheets/sheet2.xml",
        std::string("<worksheet xmlns=\"") + kMainNs + "\"><sheetData/></worksheet>"}}));
  // The validation calls below work on the active sheet, and this workbook has two. The second
  // sheet is there so that the formula Other!$A$1:$A$3 names a sheet that exists.
  xls.SetActiveSheet(1);
  // Two equal rules are one validation with two ranges; the long formula is kept as the file has it.
  ASSERT_EQ(xls.GetDataValidationCount(), 3);
  // The ranges are A1:A2 and C1, from two elements with the same type, operator and formula.
  // Validations are numbered from 1 on this interface.
  EXPECT_EQ(xls.GetDataValidationRanges(1).size(), 2u);
  // (A number of 300 digits: it reads back in the shortest form of its value.)
  EXPECT_EQ(xls.GetDataValidationInfo(2).ValidationType, TDataValidationDataType::Decimal);
  EXPECT_EQ(xls.GetDataValidationInfo(2).FirstFormula, u"=1.11111111111111E+299");
  // Rows and columns count from 1 in these ranges: D1 is row 1, column 4.
  EXPECT_EQ(xls.GetDataValidationRanges(2)[0], TXlsCellRange::Create(1, 4, 1, 4));
  // The x14 validation from the extension list is numbered after those of the main list. Its
  // formula and its cells come from child elements of the xm namespace instead of from attributes.
  const TDataValidationInfo x14 = xls.GetDataValidationInfo(3);
  EXPECT_EQ(x14.FirstFormula, u"=Other!$A$1:$A$3");
  EXPECT_TRUE(x14.IgnoreEmptyCells);
  EXPECT_EQ(xls.GetDataValidationRanges(3)[0], TXlsCellRange::Create(1, 5, 10, 5));
  EXPECT_TRUE(log.Mentions(u"70000"));
  EXPECT_FALSE(log.Mentions(u"more than 255 characters"));
  // The window past 65535 is left at 0 in the list header.
  const TDataValidationList& list = workbook::TXlsFileInternals::GetSheet(xls, 1).DataValidations;
  ASSERT_TRUE(list.HasHeader());
  // The two bytes joined by "or" are 0 only if both are 0.
  EXPECT_EQ(list.Header()[2] | list.Header()[3], 0);
}

// A list of more than 255 characters (openpyxl's file: 40 items on A1:A5, 319 characters) is kept as
// openpyxl and LibreOffice keep it, and checked like any list; only the interface refuses such a rule.
TEST(XlsxSheetFeatures, AListLongerThan255CharactersIsKept) {
  TTraceLog log;
  TXlsFile xls;
  xls.Open(xlsxtest::FixturePath("long_list.xlsx"));
  xls.SetActiveSheet(1);
  ASSERT_EQ(xls.GetDataValidationCount(), 2);
  TXlsCellRange range;
  const TDataValidationInfo kept = xls.GetDataValidation(1, 2, range);
  EXPECT_EQ(kept.ValidationType, TDataValidationDataType::List);
  // The second rule of the file covers B1:B5; reading it first shows that it is found by its cell
  // beside the long list.
  EXPECT_EQ(range, TXlsCellRange::Create(1, 2, 5, 2));
  const TDataValidationInfo longList = xls.GetDataValidation(1, 1, range);
  EXPECT_EQ(longList.ValidationType, TDataValidationDataType::List);
  EXPECT_EQ(range, TXlsCellRange::Create(1, 1, 5, 1));
  // 40 items of 7 characters and 39 commas make 280 + 39 = 319; the equals sign and the two quotes
  // bring it to 322.
  EXPECT_EQ(longList.FirstFormula.size(), 322u);  // "=" and the quoted list
  EXPECT_FALSE(log.Mentions(u"more than 255 characters"));
  // -1 means that the value fits. Item040 is the last entry of the list, so the far end of the
  // long text is checked too, and Item041 just past it is refused.
  EXPECT_EQ(xls.CheckDataValidationValue(3, 1, TCellValue(u"Item040"), false), -1);
  EXPECT_EQ(xls.CheckDataValidationValue(3, 1, TCellValue(u"Item041"), false), 1);
  // After this A1 carries no rule, so what AddDataValidation throws for is the rule itself and not
  // one already on the cell.
  xls.ClearDataValidations();
  EXPECT_THROW(xls.AddDataValidation(TXlsCellRange::Create(1, 1, 1, 1), longList),
               EVadiDazXlsAdapterException);
}

// ---------------------------------------------------------------- hyperlinks

TEST(XlsxSheetFeatures, HyperlinkKinds) {
  TXlsFile xls;
  xls.OpenBytes(FeaturesBook(
      "<hyperlinks><hyperlink ref=\"A1\" location=\"'S'!B2\" display=\"in\"/>"
      "<hyperlink ref=\"A2\" r:id=\"rId1\" tooltip=\"tip\"/><hyperlink ref=\"A3\" r:id=\"rId2\"/>"
      "<hyperlink ref=\"A4:B5\" r:id=\"rId3\"/><hyperlink ref=\"A6\" r:id=\"rId4\" "
      "location=\"x\"/><hyperlink r:id=\"rId1\"/></hyperlinks>",
      {{"rId1", kHyperlinkRel, "https://example.com/a", true},
       {"rId2", kHyperlinkRel, "file:///C:/data/x.txt", true},
       {"rId3", kHyperlinkRel, "mailto:a@example.com", true},
       {"rId4", kHyperlinkRel, "other.xlsx", true}}));
  xls.SetActiveSheet(1);
  // Six elements are given and five links arrive: the last one has no ref and so no cells to stand
  // on.
  ASSERT_EQ(xls.GetHyperLinkCount(), 5);
  // A "file:///" target is a local file, its text the path alone.
  const struct {
    THyperLinkType type;
    const char16_t* target;
    const char16_t* location;
  } expected[] = {{THyperLinkType::CurrentWorkbook, u"", u"'S'!B2"},
                  {THyperLinkType::Url, u"https://example.com/a", u""},
                  {THyperLinkType::LocalFile, u"C:/data/x.txt", u""},
                  {THyperLinkType::Url, u"mailto:a@example.com", u""},
                  {THyperLinkType::LocalFile, u"other.xlsx", u"x"}};
  // The interface numbers links from 1, the table from 0. Links keep the order of the file, which
  // the comparison by position depends on.
  for (int32_t i = 0; i < 5; ++i) {
    const THyperLink link = xls.GetHyperLink(i + 1);
    EXPECT_EQ(link.LinkType, expected[i].type) << i;
    EXPECT_EQ(link.Text, expected[i].target) << i;
    EXPECT_EQ(link.Location, expected[i].location) << i;
  }
  EXPECT_EQ(xls.GetHyperLink(2).Hint, u"tip");
  EXPECT_EQ(xls.GetHyperLink(1).Description, u"in");
  // A link may cover a block of cells: A4:B5 is rows 4 to 5 and columns 1 to 2, counted from 1.
  EXPECT_EQ(xls.GetHyperLinkCellRange(4), TXlsCellRange::Create(4, 1, 5, 2));
}

TEST(XlsxSheetFeatures, AHyperlinkWithoutRelationshipIsAnErrorOnlyUnderItsErrorAction) {
  // The link has a location but no r:id. That is enough for a working link within the workbook, so
  // by default it opens without complaint.
  const TBytes book = FeaturesBook("<hyperlinks><hyperlink ref=\"A1\" location=\"'S'!B2\"/></hyperlinks>");
  TXlsFile tolerant;
  tolerant.OpenBytes(book);
  EXPECT_EQ(tolerant.GetHyperLinkCount(), 1);
  TXlsFile strict;
  // 64 is the error action that turns a link without a relationship into an error. It has to be
  // set before the open, as do the other two settings in this test.
  strict.ErrorActions = 64;
  // The open is expected to end with the adapter's error 79.
  EXPECT_EQ(AdapterErrorCode([&] { strict.OpenBytes(book); }), 79);
  // In recovery mode no error action raises.
  TXlsFile recovering;
  recovering.ErrorActions = 64;
  recovering.RecoveryMode = true;
  recovering.OpenBytes(book);
  EXPECT_EQ(recovering.GetHyperLinkCount(), 1);
  // A link with its relationship is no invalid one.
  TXlsFile linked;
  linked.ErrorActions = 64;
  linked.OpenBytes(FeaturesBook("<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\"/></hyperlinks>",
                                {{"rId1", kHyperlinkRel, "https://example.com/a", true}}));
  EXPECT_EQ(linked.GetHyperLinkCount(), 1);
}

TEST(XlsxSheetFeatures, ARelativeTargetResolvesAgainstTheWorkbookHyperlinkBase) {
  const std::string app =
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
      "<HyperlinkBase>http://h/x/</HyperlinkBase></Properties>";
  // The hyperlink base is held in the extended properties part, which is reached from the package
  // root. That is why this test brings its own _rels/.rels, which must also name the workbook
  // part.
  const TBytes book = FeaturesBook(
      "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\"/></hyperlinks>",
      {{"rId1", kHyperlinkRel, "doc.xlsx", true}},
      {{"docProps/app.xml", app},
       {"_rels/.rels",
        Rels({{"rId1", kOfficeDocRel, "xl/workbook.xml"},
              {"rId2",
               "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties",
               "docProps/app.xml"}})}});
  TXlsFile xls;
  xls.OpenBytes(book);
  ASSERT_EQ(xls.GetHyperLinkCount(), 1);
  const THyperLink link = xls.GetHyperLink(1);
  EXPECT_EQ(static_cast<int32_t>(link.LinkType), 0) << "the resolved address has a scheme";
  // The text stays as the file writes it; the resolved address is not stored in its place.
  EXPECT_EQ(link.Text, u"doc.xlsx");
  // Without a base the same target is another file.
  TXlsFile plain;
  plain.OpenBytes(FeaturesBook("<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\"/></hyperlinks>",
                               {{"rId1", kHyperlinkRel, "doc.xlsx", true}}));
  EXPECT_EQ(static_cast<int32_t>(plain.GetHyperLink(1).LinkType), 1);
}

// The reader's kinds of link become the link types of the workbook interface, and an .xls save of
// each link writes the moniker its type asks for: a local file's comes back as that local file.
TEST(XlsxSheetFeatures, LinkKindsBecomeLinkTypesThatSaveAsTheirMonikers) {
  struct Case {
    const char* target;
    THyperLinkType type;
    const char16_t* text;
    bool absolute;  // the saved record says the path is no relative one
  };
  const Case cases[] = {
      {"file:///C:/docs/a.xls", THyperLinkType::LocalFile, u"C:/docs/a.xls", true},
      {"file:///\\\\server\\share\\a.xls", THyperLinkType::Unc, u"\\\\server\\share\\a.xls", true},
      {"https://example.com/a", THyperLinkType::Url, u"https://example.com/a", true},
      {"other.xlsx", THyperLinkType::LocalFile, u"other.xlsx", false},
      {"\\\\server\\b.xls", THyperLinkType::Unc, u"\\\\server\\b.xls", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    TXlsFile xls;
    xls.OpenBytes(FeaturesBook("<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\"/></hyperlinks>",
                               {{"rId1", kHyperlinkRel, c.target, true}}));
    ASSERT_EQ(xls.GetHyperLinkCount(), 1);
    const THyperLink link = xls.GetHyperLink(1);
    EXPECT_EQ(link.LinkType, c.type);
    EXPECT_EQ(link.Text, c.text);
    // The record is written from the sheet's own list, which counts from 0, while GetHyperLink
    // counts from 1.
    const std::vector<uint8_t> saved =
        WriteBiff8HyperLink(workbook::TXlsFileInternals::GetSheet(xls, 1).HLinks.Item(0));
    ASSERT_GE(saved.size(), 32u);
    // The link flags stand at byte 28: 8 bytes for the cells, 16 for the class id and 4 for the
    // version come before them. The flags take 4 bytes, hence the 32 that are asked for above. Bit
    // 0x02 marks an absolute path.
    EXPECT_EQ((saved[28] & 0x02) != 0, c.absolute);
    TSheetHyperLink back;
    std::u16string reason;
    // Reads the bytes back, so that a moniker written in a form the reader cannot take fails here
    // with the reader's reason.
    ASSERT_TRUE(ReadBiff8HyperLink(saved, nullptr, back, reason)) << rtl::Utf16ToUtf8(reason);
    EXPECT_EQ(back.Link.LinkType, c.type);
    EXPECT_EQ(back.Link.Text, c.text);
  }
}

TEST(XlsxSheetFeatures, HyperlinkTargetsResolveAgainstTheBase) {
  // An empty target stays empty, and one with a scheme or a drive letter, such as c:x, ignores the
  // base. Otherwise the target replaces what follows the last slash of the base: y.htm gives way
  // to doc.xlsx. A base without a path gets a slash first. A target that starts with a slash or
  // backslash keeps only the host or the drive of the base.
  const struct {
    const char16_t* target;
    const char16_t* base;
    const char16_t* resolved;
  } cases[] = {{u"", u"http://h/x/", u""},
               {u"http://a/b", u"http://h/x/", u"http://a/b"},
               {u"doc.xlsx", u"", u"doc.xlsx"},
               {u"doc.xlsx", u"http://h/x/y.htm", u"http://h/x/doc.xlsx"},
               {u"doc.xlsx", u"http://h", u"http://h/doc.xlsx"},
               {u"/root.htm", u"http://h/x/y/", u"http://h/root.htm"},
               {u"\\share", u"C:\\dir\\", u"C:\\share"},
               {u"c:x", u"http://h/", u"c:x"}};
  for (const auto& c : cases) {
    THyperLink link;
    link.Text = c.target;
    link.HyperlinkBase = c.base;
    EXPECT_EQ(link.GetFullText(), c.resolved) << rtl::Utf16ToUtf8(c.target);
  }
}

// ---------------------------------------------------------------- protection

TEST(XlsxSheetFeatures, SheetProtectionAndRanges) {
  TXlsFile xls;
  TTraceLog log;
  xls.OpenBytes(
      FeaturesBook("<sheetProtection password=\"CC1A\" algorithmName=\"SHA-512\" hashValue=\"aGFzaA==\" "
                   "sheet=\"1\" formatCells=\"0\"/><protectedRanges><protectedRange sqref=\"B2:C3 E5\" "
                   "name=\"First\" password=\"83AF\"/><protectedRange name=\"NoCells\"/><protectedRange "
                   "sqref=\"D4\" name=\"Second\"/></protectedRanges>"));
  const TSheetProtection& p = workbook::TXlsFileInternals::GetSheet(xls, 1).Protection;
  EXPECT_EQ(p.Password, 0xCC1A);  // both given: only the 16-bit verifier
  EXPECT_TRUE(p.HashValue.empty());
  // formatCells="0" lifts the ban on formatting, so CellFormatting is true, while the attributes
  // that are not given keep columns, rows and sorting forbidden. Selecting cells is allowed by
  // default.
  const TSheetProtectionOptions o = p.GetOptions();
  EXPECT_TRUE(o.Contents && o.CellFormatting && o.SelectLockedCells && o.SelectUnlockedCells);
  EXPECT_FALSE(o.Objects || o.Scenarios || o.ColumnFormatting || o.InsertRows || o.SortCellRange);
  // Three ranges are given and two arrive: NoCells has no sqref and is left out with a trace entry
  // that names it. The others keep their order.
  ASSERT_EQ(p.ProtectedRanges.Count(), 2);
  EXPECT_EQ(p.ProtectedRanges.GetRange(0).Name, u"First");
  EXPECT_EQ(p.ProtectedRanges.GetRange(0).Password, u"83AF");
  // The sqref "B2:C3 E5" is split at the space into two ranges under one name.
  EXPECT_EQ(p.ProtectedRanges.GetRange(0).Ranges.size(), 2u);
  EXPECT_EQ(p.ProtectedRanges.GetRange(1).Name, u"Second");
  EXPECT_TRUE(log.Mentions(u"NoCells"));
}

// Each attribute alone, opposite to its default: exactly one option changes, and exactly that attribute
// is written back. The other attributes are set on a protected sheet ("sheet" on), so that they count.
TEST(XlsxSheetFeatures, EachSheetProtectionAttributeChangesOneOptionAndWritesBackItself) {
  using T = TSheetProtectionOptions;
  // Gives back a copy of the options, because the workbook they come from ends with the call.
  const auto read = [](const std::string& attributes) {
    TXlsFile xls;
    xls.OpenBytes(FeaturesBook("<sheetProtection " + attributes + "/>"));
    return workbook::TXlsFileInternals::GetSheet(xls, 1).Protection.GetOptions();
  };
  // Pairs each attribute with the member it should change, so one loop can flip the member through
  // its pointer. The names have to be spelled as in XlsxAttributes, or the default is not found
  // below.
  const struct {
    const char* attribute;
    bool T::*field;
  } cases[] = {{"sheet", &T::Contents},
               {"objects", &T::Objects},
               {"scenarios", &T::Scenarios},
               {"formatCells", &T::CellFormatting},
               {"formatColumns", &T::ColumnFormatting},
               {"formatRows", &T::RowFormatting},
               {"insertColumns", &T::InsertColumns},
               {"insertRows", &T::InsertRows},
               {"insertHyperlinks", &T::InsertHyperlinks},
               {"deleteColumns", &T::DeleteColumns},
               {"deleteRows", &T::DeleteRows},
               {"selectLockedCells", &T::SelectLockedCells},
               {"sort", &T::SortCellRange},
               {"autoFilter", &T::EditAutoFilters},
               {"pivotTables", &T::EditPivotTables},
               {"selectUnlockedCells", &T::SelectUnlockedCells}};
  // An attribute added to the table without a case here fails at this line instead of staying
  // untested.
  ASSERT_EQ(T::XlsxAttributes().size(), std::size(cases));
  const T none = read("");
  const T sheetOnly = read("sheet=\"1\"");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attribute);
    const std::u16string name = U(c.attribute);
    // Taken from the table of the options, not repeated here. For formatCells the default is true,
    // so the loop writes formatCells="0".
    bool defaultValue = false;
    for (const T::TAttribute& a : T::XlsxAttributes())
      if (name == a.Name) defaultValue = a.Default;
    const std::string opposite = std::string(c.attribute) + "=\"" + (defaultValue ? "0" : "1") + "\"";
    const bool isSheet = name == u"sheet";
    // The "sheet" attribute is compared with an empty element; the others are compared with an
    // element that has "sheet" on, since they count only there.
    const T base = isSheet ? none : sheetOnly;
    const T changed = read(isSheet ? opposite : "sheet=\"1\" " + opposite);
    T expected = base;
    // Copies the starting options and flips one member, so a second member changed by mistake
    // makes the comparison fail.
    expected.*(c.field) = !(base.*(c.field));
    EXPECT_EQ(changed, expected) << "exactly this option differs";
    std::vector<std::pair<std::u16string, bool>> written = changed.ToXlsx();
    std::vector<std::pair<std::u16string, bool>> wanted;
    // The written list holds "sheet" as well as the attribute under test. For formatCells that is
    // sheet true and formatCells false; attributes at their default are left out.
    if (!isSheet) wanted.emplace_back(u"sheet", true);
    wanted.emplace_back(name, !defaultValue);
    // Both lists are sorted, so the order in which ToXlsx gives the attributes does not matter.
    std::sort(written.begin(), written.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(written, wanted);
  }
  EXPECT_TRUE(none.ToXlsx().empty());
  EXPECT_EQ(sheetOnly.ToXlsx(), (std::vector<std::pair<std::u16string, bool>>{{u"sheet", true}}));
}

// ---------------------------------------------------------------- controls and OLE objects

std::string Controls(const std::string& inner) {
  // The content stands in a Choice that requires x14. That prefix has to be declared around it,
  // which FeaturesBook does on the worksheet root, so this text is meant for its bodies only.
  return "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
         "<mc:Choice Requires=\"x14\">" +
         inner + "</mc:Choice></mc:AlternateContent>";
}

std::string CtrlProp(const std::string& attributes) {
  // The element is closed without children: everything these tests read from a control properties
  // part is in its attributes.
  return "<formControlPr xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" " +
         attributes + "/>";
}

TEST(XlsxSheetFeatures, FormControlsAndOleObjects) {
  TXlsFile xls;
  xls.OpenBytes(FeaturesBook(
      Controls(
          "<controls><control shapeId=\"1025\" r:id=\"rId1\" name=\"First\"/>"
          "<control shapeId=\"1025\" r:id=\"rId2\" name=\"Check Box 1\"><controlPr defaultSize=\"0\" "
          "autoFill=\"0\"><anchor "
          "moveWithCells=\"1\"><from><xdr:col>1</xdr:col><xdr:colOff>10</xdr:colOff><xdr:row>2</xdr:row></"
          "from><to><xdr:col>3</xdr:col><xdr:row>4</xdr:row></to></anchor></controlPr></control>"
          "<control r:id=\"rId3\" name=\"NoShape\"/><control shapeId=\"1027\" r:id=\"rId3\" "
          "dvAspect=\"DVASPECT_ICON\"/></controls>") +
          Controls("<oleObjects><oleObject progId=\"Package\" dvAspect=\"DVASPECT_ICON\" shapeId=\"1030\" "
                   "r:id=\"rId4\" autoLoad=\"1\" oleUpdate=\"OLEUPDATE_ALWAYS\"><objectPr r:id=\"rId5\" "
                   "dde=\"1\"/></oleObject><oleObject link=\"[1]!x\" progId=\"Excel.Sheet.12\" "
                   "shapeId=\"-3\"/></oleObjects>"),
      {{"rId1", kCtrlPropRel, "../ctrlProps/ctrlProp1.xml"},
       {"rId2", kCtrlPropRel, "../ctrlProps/ctrlProp2.xml"},
       {"rId3", kCtrlPropRel, "../ctrlProps/ctrlProp3.xml"},
       {"rId4", kOleRel, "../embeddings/oleObject1.bin"},
       {"rId5", kImageRel, "../media/image1.emf"}},
      {{"xl/ctrlProps/ctrlProp1.xml", CtrlProp("objectType=\"Button\"")},
       {"xl/ctrlProps/ctrlProp2.xml",
        CtrlProp("objectType=\"CheckBox\" checked=\"Checked\" fmlaLink=\"$A$1\" "
                 "noThreeD=\"1\"")},
       {"xl/ctrlProps/ctrlProp3.xml",
        CtrlProp("objectType=\"EditBox\" fmlaTxbx=\"$B$2\" multiSel=\"1, 3,x,0\"")},
       {"xl/embeddings/oleObject1.bin", "OLE"},
       {"xl/media/image1.emf", "EMF"}}));
  const auto& defs = workbook::TXlsFileInternals::GetSheet(xls, 1).ControlDefinitions;
  // Six elements leave three definitions, keyed by shape id: 1025, 1027 and 1030. The second
  // control with 1025 replaces the first, and neither the control without a shape id nor the
  // object with -3 gets an entry.
  ASSERT_EQ(defs.size(), 3u);
  const TXlsxControlDefinition& box = defs.at(1025);  // the second control of the same shape id
  EXPECT_TRUE(box.IsControl);
  EXPECT_EQ(box.Name, u"Check Box 1");
  ASSERT_TRUE(box.FormControl);
  // 11 is the type for CheckBox; the table of type words further down has the whole list.
  EXPECT_EQ(box.FormControl->ObjectType, 11);
  EXPECT_EQ(box.FormControl->Checked, 1);
  EXPECT_EQ(box.FormControl->LinkedCell, u"$A$1");
  // The attribute is the negative noThreeD="1", so the member is false.
  EXPECT_FALSE(box.FormControl->ThreeD);
  ASSERT_TRUE(box.Properties);
  EXPECT_FALSE(box.Properties->DefaultSize || box.Properties->AutoFill);
  // Neither locked nor a clipboard format is given: true and "pict" are the defaults.
  EXPECT_TRUE(box.Properties->Locked);
  EXPECT_EQ(box.Properties->ClipboardFormat, u"pict");
  EXPECT_TRUE(box.Properties->Anchor.HasAnchor && box.Properties->Anchor.MoveWithCells);
  EXPECT_EQ(box.Properties->Anchor.FromCol, 1);
  EXPECT_EQ(box.Properties->Anchor.FromColOffset, 10);
  EXPECT_EQ(box.Properties->Anchor.ToRow, 4);

  const TXlsxControlDefinition& edit = defs.at(1027);
  EXPECT_FALSE(edit.ShowAsIcon);  // not read on a control
  // EditBox is not a known type word, so the type is -1, but the other attributes of the part are
  // still read.
  EXPECT_EQ(edit.FormControl->ObjectType, -1);
  // The text box formula lands in the same member as the linked cell of the check box.
  EXPECT_EQ(edit.FormControl->LinkedCell, u"$B$2");
  // The list "1, 3,x,0" counts from 1: 1 and 3 set the first and third flags, the space is
  // ignored, and x and 0 are skipped.
  EXPECT_EQ(edit.FormControl->Selected, (std::vector<bool>{true, false, true}));

  const TXlsxControlDefinition& ole = defs.at(1030);
  EXPECT_FALSE(ole.IsControl);
  EXPECT_TRUE(ole.ShowAsIcon && ole.AutoLoad);
  EXPECT_EQ(ole.ProgId, u"Package");
  EXPECT_EQ(ole.UpdateMode, u"OLEUPDATE_ALWAYS");
  ASSERT_TRUE(ole.PartTree);
  // The 3 bytes of the embedded part, "OLE", kept with the definition.
  EXPECT_EQ(ole.PartTree->Data ? ole.PartTree->Data->size() : 0u, 3u);
  ASSERT_TRUE(ole.Properties);
  EXPECT_TRUE(ole.Properties->Dde);
  // The picture is found by the r:id of objectPr, a different relationship from the one that leads
  // to the object itself.
  EXPECT_EQ(std::string(ole.Properties->PictureBytes.begin(), ole.Properties->PictureBytes.end()), "EMF");
}

// Each element is read in its own namespace only: written with the prefix of another namespace ("%" in
// the fixture becomes "q:") it is passed over, and what it would give stays the default.
TEST(XlsxSheetFeatures, ElementsOfAnotherNamespaceAreNotRead) {
  using TGet = std::u16string (*)(const TXlsxSheetFeatures&);
  // Each getter is a plain function pointer, so the lambdas in the table must not capture
  // anything. Where an element is passed over, its getter has to return a word of its own, such as
  // "none", or the default value.
  const struct {
    const char* Xml;
    const char* Own;  // the prefix of the element's own namespace
    TGet Get;
    const char16_t* Read;
    const char16_t* Passed;
  } cases[] = {
      {"<headerFooter><%oddHeader>H</%oddHeader></headerFooter>", "",
       [](const TXlsxSheetFeatures& f) { return f.Page.OddHeader; }, u"H", u""},
      {"<headerFooter><%evenFooter>E</%evenFooter></headerFooter>", "",
       [](const TXlsxSheetFeatures& f) { return f.Page.EvenFooter; }, u"E", u""},
      {"<headerFooter><%firstHeader>F</%firstHeader></headerFooter>", "",
       [](const TXlsxSheetFeatures& f) { return f.Page.FirstHeader; }, u"F", u""},
      {"<dataValidations><%dataValidation type=\"whole\" sqref=\"A1\"/></dataValidations>", "",
       [](const TXlsxSheetFeatures& f) {
         return std::u16string(f.Validations.Items.empty() ? u"none" : u"one");
       },
       u"one", u"none"},
      {"<dataValidations><dataValidation type=\"whole\" sqref=\"A1\"><%formula1>5</%formula1><formula2>6"
       "</formula2></dataValidation></dataValidations>",
       "", [](const TXlsxSheetFeatures& f) { return f.Validations.Items.at(0).Formula1; }, u"=5", u""},
      {"<dataValidations><dataValidation type=\"whole\" sqref=\"A1\"><formula1>5</formula1><%formula2>6"
       "</%formula2></dataValidation></dataValidations>",
       "", [](const TXlsxSheetFeatures& f) { return f.Validations.Items.at(0).Formula2; }, u"=6", u""},
      {"<hyperlinks><%hyperlink ref=\"A1\" location=\"B2\"/></hyperlinks>", "",
       [](const TXlsxSheetFeatures& f) { return std::u16string(f.Hyperlinks.empty() ? u"none" : u"one"); },
       u"one", u"none"},
      {"<protectedRanges><%protectedRange name=\"P\" sqref=\"A1\"/></protectedRanges>", "",
       [](const TXlsxSheetFeatures& f) {
         return std::u16string(f.Protection.ProtectedRanges.empty() ? u"none" : u"one");
       },
       u"one", u"none"},
      {"<controls><%control shapeId=\"5\"/></controls>", "",
       [](const TXlsxSheetFeatures& f) { return std::u16string(f.Controls.empty() ? u"none" : u"one"); },
       u"one", u"none"},
      {"<oleObjects><%oleObject shapeId=\"5\" progId=\"P\"/></oleObjects>", "",
       [](const TXlsxSheetFeatures& f) { return std::u16string(f.Controls.empty() ? u"none" : u"one"); },
       u"one", u"none"},
      {"<controls><control shapeId=\"5\"><%controlPr macro=\"M\"/></control></controls>", "",
       [](const TXlsxSheetFeatures& f) {
         // Properties is null when controlPr is passed over, so the getter checks it. The getters
         // for the anchor need no check, because their controlPr is in its own namespace in both
         // rounds.
         const auto& p = f.Controls.at(5).Properties;
         return p ? p->Macro : std::u16string();
       },
       u"M", u""},
      {"<controls><control shapeId=\"5\"><controlPr><%anchor/></controlPr></control></controls>", "",
       [](const TXlsxSheetFeatures& f) {
         return std::u16string(f.Controls.at(5).Properties->Anchor.HasAnchor ? u"anchor" : u"none");
       },
       u"anchor", u"none"},
      {"<controls><control shapeId=\"5\"><controlPr><anchor><%to/></anchor></controlPr></control></controls>",
       "",
       [](const TXlsxSheetFeatures& f) {
         return std::u16string(f.Controls.at(5).Properties->Anchor.HasTo ? u"to" : u"none");
       },
       u"to", u"none"},
      // The cells and offsets of an anchor lie in the namespace of sheet drawings.
      {"<controls><control shapeId=\"5\"><controlPr><anchor><from><%col>3</%col><%rowOff>7</%rowOff></from>"
       "</anchor></controlPr></control></controls>",
       "xdr:",
       [](const TXlsxSheetFeatures& f) {
         const TXlsxControlAnchor& a = f.Controls.at(5).Properties->Anchor;
         return rtl::Utf8ToUtf16(std::to_string(a.FromCol) + "," + std::to_string(a.FromRowOffset));
       },
       u"3,7", u"0,0"},
  };
  for (const auto& c : cases) {
    // Each text is read twice: once with the right prefix, to show that the element is known, and
    // once with q:, so that only the namespace makes the difference.
    for (const bool own : {true, false}) {
      std::string xml = c.Xml;
      // Handles the start and the end tag alike. No replacement contains the mark itself, so the
      // search may start from the beginning each time and still ends.
      for (size_t at = xml.find('%'); at != std::string::npos; at = xml.find('%'))
        xml.replace(at, 1, own ? c.Own : "q:");
      // The namespaces are declared on the outer element.
      const size_t end = xml.find_first_of(" >");
      xml.insert(end,
                 Ns() +
                     " xmlns:q=\"urn:x\" "
                     "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\"");
      const TXlsxSheetFeatures f = XlsxSheetFeaturesRead(xml);
      // Both sides are turned into UTF-8 so that a failure prints readable text beside the XML.
      EXPECT_EQ(rtl::Utf16ToUtf8(c.Get(f)), rtl::Utf16ToUtf8(own ? c.Read : c.Passed)) << xml;
    }
  }
}

// The x14 validations of a sheet's extension list: the validation and its formulas in the x14
// namespace, the formula text and the cells in the xm namespace; any other namespace is passed over.
TEST(XlsxSheetFeatures, X14ValidationElementsOfAnotherNamespaceAreNotRead) {
  const struct {
    const char* Formula;  // the x14:formula1 element
    const char* Cells;    // the cells' element
    const char16_t* Read;
    bool HasCells;
  } cases[] = {
      {"<x14:formula1><xm:f>$A$1:$A$3</xm:f></x14:formula1>", "<xm:sqref>E1</xm:sqref>", u"=$A$1:$A$3", true},
      {"<x14:formula1><q:f>$A$1:$A$3</q:f></x14:formula1>", "<xm:sqref>E1</xm:sqref>", u"", true},
      {"<x14:formula1><x14:f>$A$1:$A$3</x14:f></x14:formula1>", "<xm:sqref>E1</xm:sqref>", u"", true},
      {"<q:formula1><xm:f>$A$1:$A$3</xm:f></q:formula1>", "<xm:sqref>E1</xm:sqref>", u"", true},
      {"<x14:formula1><xm:f>$A$1:$A$3</xm:f></x14:formula1>", "<x14:sqref>E1</x14:sqref>", u"", false},
      {"<x14:formula1><xm:f>$A$1:$A$3</xm:f></x14:formula1>", "<q:sqref>E1</q:sqref>", u"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Formula) + c.Cells);
    TXlsFile xls;
    xls.OpenBytes(FeaturesBook(
        std::string("<extLst><ext uri=\"{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}\" xmlns:q=\"urn:x\">"
                    "<x14:dataValidations count=\"1\"><x14:dataValidation type=\"list\">") +
        c.Formula + c.Cells + "</x14:dataValidation></x14:dataValidations></ext></extLst>"));
    xls.SetActiveSheet(1);
    // A validation without cells has nothing to apply to and is not stored. A formula that is
    // passed over costs only the formula: the validation stays, with an empty one.
    if (!c.HasCells) {
      EXPECT_EQ(xls.GetDataValidationCount(), 0);
      continue;
    }
    ASSERT_EQ(xls.GetDataValidationCount(), 1);
    EXPECT_EQ(xls.GetDataValidationInfo(1).FirstFormula, c.Read);
    // E1 is row 1, column 5, counted from 1.
    EXPECT_EQ(xls.GetDataValidationRanges(1).at(0), TXlsCellRange::Create(1, 5, 1, 5));
  }
}

// The enumerated words of a validation: each word its value, a word of no value (letter case counts)
// the attribute's first value.
TEST(XlsxSheetFeatures, ValidationWords) {
  const struct {
    const char* Attribute;
    const char* Word;
    int32_t Value;
  } cases[] = {
      {"type", "none", 0},
      {"type", "whole", 1},
      {"type", "decimal", 2},
      {"type", "list", 3},
      {"type", "date", 4},
      {"type", "time", 5},
      {"type", "textLength", 6},
      {"type", "custom", 7},
      {"type", "List", 0},
      {"type", "bogus", 0},
      {"errorStyle", "stop", 0},
      {"errorStyle", "warning", 1},
      {"errorStyle", "information", 2},
      {"errorStyle", "Warning", 0},
      {"imeMode", "noControl", 0},
      {"imeMode", "off", 1},
      {"imeMode", "on", 2},
      {"imeMode", "disabled", 3},
      {"imeMode", "hiragana", 4},
      {"imeMode", "fullKatakana", 5},
      {"imeMode", "halfKatakana", 6},
      {"imeMode", "fullAlpha", 7},
      {"imeMode", "halfAlpha", 8},
      {"imeMode", "fullHangul", 9},
      {"imeMode", "halfHangul", 10},
      {"imeMode", "katakana", 0},
      {"operator", "between", 0},
      {"operator", "notBetween", 1},
      {"operator", "equal", 2},
      {"operator", "notEqual", 3},
      {"operator", "greaterThan", 4},
      {"operator", "lessThan", 5},
      {"operator", "greaterThanOrEqual", 6},
      {"operator", "lessThanOrEqual", 7},
      {"operator", "", 0},
      {"operator", "lessthan", 0},
  };
  for (const auto& c : cases) {
    const std::string xml = std::string("<dataValidations") + Ns() + "><dataValidation sqref=\"A1\" " +
                            c.Attribute + "=\"" + c.Word + "\"/></dataValidations>";
    const TXlsxSheetFeatures f = XlsxSheetFeaturesRead(xml);
    ASSERT_EQ(f.Validations.Items.size(), 1u) << xml;
    const TXlsxDataValidation& v = f.Validations.Items[0];
    const std::string a = c.Attribute;
    // Picks the member that belongs to the attribute under test. Any name other than the first
    // three ends at Operator, so a case for another attribute needs a branch here as well.
    const int32_t value = a == "type"         ? v.Type
                          : a == "errorStyle" ? v.ErrorStyle
                          : a == "imeMode"    ? v.ImeMode
                                              : v.Operator;
    EXPECT_EQ(value, c.Value) << xml;
  }
}

TEST(XlsxSheetFeatures, FormControlTypeWords) {
  // Letter case counts: CheckBox is 11, but Checkbox and button are unknown and give -1. EditBox
  // and Dialog give -1 too, although they are spelled like the other words.
  const struct {
    const char16_t* Word;
    int32_t Type;
  } cases[] = {{u"Button", 7},   {u"CheckBox", 11}, {u"Radio", 12},  {u"Label", 14}, {u"Spin", 16},
               {u"Scroll", 17},  {u"List", 18},     {u"GBox", 19},   {u"Drop", 20},  {u"Checkbox", -1},
               {u"EditBox", -1}, {u"Dialog", -1},   {u"button", -1}, {u"", -1}};
  for (const auto& c : cases) EXPECT_EQ(XlsxFormControlType(c.Word), c.Type) << rtl::Utf16ToUtf8(c.Word);
}

TEST(XlsxSheetFeatures, MultiSelectionTexts) {
  // The numbers count from 1, and the list is only as long as the highest one: "1,3" gives three
  // flags with the second off. Spaces around a number are ignored and a repeated number changes
  // nothing. Negative numbers, 0, words and empty pieces are skipped. A number too big for 32 bits
  // is skipped too, so it does not ask for a list of that length.
  const struct {
    const char16_t* text;
    std::vector<bool> flags;
  } cases[] = {{u"", {}},
               {u"1,3", {true, false, true}},
               {u" 2 ,2", {false, true}},
               {u"-1,0,abc,", {}},
               {u"99999999999", {}}};
  for (const auto& c : cases) EXPECT_EQ(ParseXlsxMultiSelection(c.text), c.flags) << rtl::Utf16ToUtf8(c.text);
}

TEST(XlsxSheetFeatures, MissingControlPartStillOpens) {
  TTraceLog log;
  TXlsFile xls;
  xls.RecoveryMode = true;
  xls.OpenBytes(FeaturesBook(Controls("<controls><control shapeId=\"5\" r:id=\"rId1\"/></controls>"),
                             {{"rId1", kCtrlPropRel, "../ctrlProps/gone.xml"}}));
  const auto& defs = workbook::TXlsFileInternals::GetSheet(xls, 1).ControlDefinitions;
  // The control keeps its entry even though its properties part does not exist; only what that
  // part would give is missing.
  ASSERT_EQ(defs.size(), 1u);
  EXPECT_FALSE(defs.at(5).FormControl);
  EXPECT_FALSE(log.Messages.empty());

  // A control-properties part that is not sound XML and an anchor that does not read leave the control
  // without them; the workbook opens.
  TXlsFile broken;
  broken.RecoveryMode = true;
  broken.OpenBytes(
      FeaturesBook(Controls("<controls><control shapeId=\"6\" r:id=\"rId1\"><controlPr><anchor><from>"
                            "<xdr:col>x</xdr:col></from></anchor></controlPr></control>"
                            "</controls>"),
                   {{"rId1", kCtrlPropRel, "../ctrlProps/bad.xml"}},
                   {{"xl/ctrlProps/bad.xml", "<formControlPr objectType=\"CheckBox\""}}));
  const TXlsxControlDefinition& d = workbook::TXlsFileInternals::GetSheet(broken, 1).ControlDefinitions.at(6);
  EXPECT_FALSE(d.FormControl);
  ASSERT_TRUE(d.Properties);
  // A cell of the anchor that does not convert is 0, and the rest of the control's properties
  // stay.
  EXPECT_EQ(d.Properties->Anchor.FromCol, 0);
  // The log is still the one from the start of the test, so it holds the messages of both opens;
  // this text is the one for the part that does not parse.
  EXPECT_TRUE(log.Mentions(u"control properties part"));
}

// The hand-made package of tests/fixtures/workbook/make_sheetrules.py opens with a trace entry for the
// validation window and one for the resolution, both past 65535.
TEST(XlsxSheetFeatures, HandMadePackageOpensWithTraces) {
  TTraceLog log;
  TXlsFile xls;
  // The path starts from a directory set at build time, so the test does not depend on the
  // directory it is run from.
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/sheetparts.xlsx");
  EXPECT_TRUE(log.Mentions(u"70000"));
  EXPECT_TRUE(log.Mentions(u"PrintXResolution"));
  EXPECT_EQ(workbook::TXlsFileInternals::GetSheet(xls, 1).ControlDefinitions.size(), 2u);
  // The vertical resolution is in range and is kept, although the horizontal one beside it was
  // left out.
  EXPECT_EQ(workbook::TXlsFileInternals::GetSheet(xls, 1).PageSetup.Setup.GetYResolution(), 300);
}

}  // namespace
}  // namespace workbook
