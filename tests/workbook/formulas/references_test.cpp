/*
 * Checks how sheet references and external names are read from record bytes, built by code, and
 * turned into formula text. Several tests fill a TReferences with books and then add sheet entries
 * that name a book by its position, so the order in which books are added decides what an index
 * means. Names read from bytes go to the book added last. Other tests call the static methods of
 * TSupBookRecord, the EXTERNNAME builders or AppendSheetPrefix directly and compare texts, bytes,
 * option words and error codes.
 */
#include "workbook/formulas/references.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "workbook/foundations/xls_adapter_errors.h"

using namespace workbook;

namespace {
// Makes a one-character string, so that control characters can be joined to text with +. As a hex
// escape inside one literal, a following letter could be taken for another digit: u"\x01C" is the
// single character 0x1C, not 1 and then C.
std::u16string C(int c) { return std::u16string(1, static_cast<char16_t>(c)); }

// The workbook's own sheets by name.
class TOwnSheets final : public IOwnSheetNames {
 public:
  explicit TOwnSheets(std::vector<std::u16string> names) : names_(std::move(names)) {}
  int32_t OwnSheetCount() const override { return static_cast<int32_t>(names_.size()); }
  const std::u16string& OwnSheetName(int32_t index) const override {
    // The index counts from 0 and is not checked here, so the sheet entries of a test must stay
    // within the names given. The reference points into names_ and holds while the object lives.
    return names_[static_cast<size_t>(index)];
  }

 private:
  std::vector<std::u16string> names_;
};

std::u16string SheetRefText(const TReferences& refs, int32_t index, const IOwnSheetNames& own, bool fileForm,
                            bool bookNames = false) {
  std::u16string text = u"=";  // appended to what stands before
  refs.GetSheetRefText(index, own, fileForm, bookNames, text);
  // Cuts off the = put in above. Had the call replaced the string instead of appending to it, the
  // first character of the result would go as well and the comparison would fail.
  return text.substr(1);
}

// Lays out a sheet count as a 16-bit word, then the path and each sheet name as a 16-bit length, a
// zero flag byte and one byte per character. Path x.xls with sheet S gives 1 0, then 5 0 0 x . x l
// s, then 1 0 0 S. The high bytes are fixed at zero, so counts and lengths must stay below 256,
// and a character above 0xFF would lose its upper half.
std::vector<uint8_t> ExternalBook(const std::u16string& path, const std::vector<std::u16string>& sheets) {
  std::vector<uint8_t> d = {static_cast<uint8_t>(sheets.size()), 0};
  auto add = [&](const std::u16string& s) {
    d.push_back(static_cast<uint8_t>(s.size()));
    d.push_back(0);
    d.push_back(0);
    for (char16_t c : s) d.push_back(static_cast<uint8_t>(c));
  };
  add(path);
  for (const auto& s : sheets) add(s);
  return d;
}
}  // namespace

TEST(SupBooks, FileNamesAreEncodedAndDecoded) {
  // The error text is stored as it is, while the file names below get a leading character 1 that
  // marks them as encoded.
  EXPECT_EQ(TSupBookRecord::EncodeFileName(u"#REF!"), u"#REF!");
  EXPECT_EQ(TSupBookRecord::EncodeFileName(u"Book.xls"), C(1) + u"Book.xls");
  // After the marker, a second 1 announces a drive letter and takes the place of the colon and
  // backslash behind it. Character 3 stands for the later separator.
  EXPECT_EQ(TSupBookRecord::EncodeFileName(u"C:\\Data\\Book.xls"),
            C(1) + C(1) + u"C" + u"Data" + C(3) + u"Book.xls");
  // The @ after the second 1 stands for the two backslashes that begin a network path.
  EXPECT_EQ(TSupBookRecord::EncodeFileName(u"\\\\srv\\share\\B.xls"),
            C(1) + C(1) + u"@srv" + C(3) + u"share" + C(3) + u"B.xls");
  // Character 4 stands for one step up and covers the separator too, so x follows it directly.
  EXPECT_EQ(TSupBookRecord::EncodeFileName(u"..\\x\\Book.xls"), C(1) + C(4) + u"x" + C(3) + u"Book.xls");
  // Decoding takes the text behind the marker, hence substr(1). The path that starts with a single
  // backslash is checked by this round trip alone.
  for (const char16_t* path :
       {u"C:\\Data\\Book.xls", u"\\\\srv\\share\\B.xls", u"..\\x\\Book.xls", u"\\root\\B.xls"})
    EXPECT_EQ(TSupBookRecord::DecodeFileName(TSupBookRecord::EncodeFileName(path).substr(1)), path);
}

// A URL is stored after the character 5 and a character holding its length; the length character is
// no part of the name.
TEST(SupBooks, StoredUrlsLoseTheirLengthCharacter) {
  const std::u16string url = u"http://gagravarr.org/FormulaRefs.xls";
  // The length 57 is also the digit 9, so a length left in the name would show up as a stray
  // character. The last row ends right after the 5 and must give an empty name.
  const struct {
    std::u16string Stored;
    std::u16string FileName;
  } cases[] = {
      {C(1) + C(5) + C(static_cast<int>(url.size())) + url, url},
      {C(1) + C(5) + C(57) + u"http://example.com/a/very/long/path/to/a/workbook/Book.xls",
       u"http://example.com/a/very/long/path/to/a/workbook/Book.xls"},
      // A length past the end takes what is there; the characters after the URL are a path again.
      {C(1) + C(5) + C(200) + u"http://x/B.xls", u"http://x/B.xls"},
      {C(1) + C(5) + C(8) + u"http://x" + C(3) + u"B.xls", u"http://x\\B.xls"},
      {C(1) + C(5), u""},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> data = ExternalBook(c.Stored, {u"Sheet1"});
    EXPECT_EQ(TSupBookRecord::CreateFromData(data.data(), data.size())->GetFileName(), c.FileName);
  }
  // The formula text names the workbook by its URL.
  TReferences refs;
  refs.AddSupBook(TSupBookRecord::CreateLocal(1));
  const std::vector<uint8_t> external =
      ExternalBook(C(1) + C(5) + C(static_cast<int>(url.size())) + url, {u"Sheet1"});
  refs.AddSupBook(TSupBookRecord::CreateFromData(external.data(), external.size()));
  // One entry of three words: book 1, first sheet 0, last sheet 0. Book 1 is the external one
  // because the workbook's own book was added first.
  const std::vector<uint8_t> sheets = {1, 0, 1, 0, 0, 0, 0, 0};
  refs.LoadExternSheet(sheets.data(), sheets.size());
  const TOwnSheets ownSheets({u"A"});
  // The URL stands whole between the brackets, unlike a drive path, where the folder stays outside
  // and only the file name is bracketed.
  EXPECT_EQ(SheetRefText(refs, 0, ownSheets, false), u"'[" + url + u"]Sheet1'!");
}

TEST(SupBooks, SheetsAndPrefixes) {
  TReferences refs;
  // The bytes 1 and 4 stand where a name would begin and mark the workbook's own book, here with
  // three sheets. The bytes 1 and 0x3A mark the add-in book further down.
  const std::vector<uint8_t> local = {3, 0, 0x01, 0x04};
  refs.AddSupBook(TSupBookRecord::CreateFromData(local.data(), local.size()));
  const std::u16string path = C(1) + C(1) + u"C" + u"dir" + C(3) + u"Book.xls";
  const std::vector<uint8_t> external = ExternalBook(path, {u"Sheet1", u"Data"});
  refs.AddSupBook(TSupBookRecord::CreateFromData(external.data(), external.size()));
  const std::vector<uint8_t> addIn = {1, 0, 0x01, 0x3A};
  refs.AddSupBook(TSupBookRecord::CreateFromData(addIn.data(), addIn.size()));
  // EXTERNSHEET: own Sheet A, own A:C, external Sheet1, own deleted sheet.
  const std::vector<uint8_t> sheets = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0,    2,
                                       0, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  // Each entry is three words, low byte first: book, first sheet, last sheet. Four of them after
  // the count take 2 + 4 * 6 = 26 bytes, and 0xFFFF in both sheet words marks the deleted sheet.
  refs.LoadExternSheet(sheets.data(), sheets.size());
  const std::vector<std::u16string> own = {u"A", u"My Sheet", u"C"};
  const TOwnSheets ownSheets(own);
  EXPECT_EQ(SheetRefText(refs, 0, ownSheets, false), u"A!");
  EXPECT_EQ(SheetRefText(refs, 1, ownSheets, false), u"'A:C'!");
  EXPECT_EQ(SheetRefText(refs, 2, ownSheets, false), u"'C:\\dir\\[Book.xls]Sheet1'!");
  // The file form names the book by its number instead of its path. With bookNames also set, on
  // the next line, the path comes back.
  EXPECT_EQ(SheetRefText(refs, 2, ownSheets, true), u"[1]Sheet1!");
  EXPECT_EQ(SheetRefText(refs, 2, ownSheets, true, true), u"'C:\\dir\\[Book.xls]Sheet1'!");
  // A deleted sheet is the error alone, as Excel shows it ("#REF!A1").
  EXPECT_EQ(SheetRefText(refs, 3, ownSheets, false), u"#REF!");
  // The entries are numbered 0 to 3, so 4 is the first index past the end and must raise rather
  // than give an error text.
  EXPECT_THROW(SheetRefText(refs, 4, ownSheets, false), EVadiDazXlsAdapterException);
  std::u16string firstName, lastName;
  // The names come back without quotes and without the closing !, and a deleted sheet gives the
  // error text for both ends.
  refs.GetSheetRefNames(1, ownSheets, firstName, lastName);
  EXPECT_EQ(firstName + u"," + lastName, u"A,C");
  refs.GetSheetRefNames(3, ownSheets, firstName, lastName);
  EXPECT_EQ(firstName + u"," + lastName, u"#REF!,#REF!");
  EXPECT_TRUE(refs.IsLocalSheetRef(0));
  EXPECT_FALSE(refs.IsLocalSheetRef(2));
  bool outside = false;
  std::u16string file, first, last;
  refs.GetSheetRefInfo(2, ownSheets, outside, file, first, last);
  EXPECT_TRUE(outside);
  EXPECT_EQ(file, u"C:\\dir\\Book.xls");
  EXPECT_EQ(first, u"Sheet1");
  EXPECT_THROW(refs.SheetRef(4), EVadiDazXlsAdapterException);
  const std::vector<uint8_t> name = {0, 0, 0, 0, 0, 0, 3, 0, 'F', 'O', 'O', 2, 0, 0x1C, 0x17};
  // No book is passed: the name goes to the book added last, here the add-in book at position 2.
  refs.AddExternName(name.data(), name.size());
  const std::vector<uint8_t> addInSheet = {1, 0, 2, 0, 0xFE, 0xFF, 0xFE, 0xFF};
  // A second table is appended and does not replace the first. Its single entry, over book 2,
  // therefore gets index 4 after the four above.
  refs.LoadExternSheet(addInSheet.data(), addInSheet.size());
  EXPECT_EQ(refs.GetExternNameText(4, 0), u"FOO");
}

TEST(SupBooks, LinkTexts) {
  // A DDE or OLE link's application and topic: a topic written as an encoded path reads as a file URL,
  // one that starts with 0 or 2 is dropped; a book of sheets or a file name links nothing.
  const struct {
    std::u16string Stored;
    std::vector<std::u16string> Sheets;
    std::u16string Link;
  } cases[] = {
      {u"MTX" + C(3) + u"DATA", {}, u"MTX" + C(3) + u"DATA"},
      {u"Excel" + C(3) + C(1) + C(1) + u"C" + u"dir" + C(3) + u"f.xls",
       {},
       u"Excel" + C(3) + u"file:///C:\\dir\\f.xls"},
      {u"App" + C(3) + C(2) + u"x", {}, u"App" + C(3)},
      {u"Plain", {}, u"Plain"},
      {C(1) + u"Book.xls", {}, u""},
      {u"MTX" + C(3) + u"DATA", {u"S"}, u""},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> data = ExternalBook(c.Stored, c.Sheets);
    const auto book = TSupBookRecord::CreateFromData(data.data(), data.size());
    EXPECT_EQ(book->GetLinkText(), c.Link);
    // Starting from x shows that the appending form keeps the text already there, adds the same
    // link as GetLinkText, and adds nothing where the link is empty.
    std::u16string appended = u"x";
    book->AppendLinkText(appended);
    EXPECT_EQ(appended, u"x" + c.Link);
  }
}

TEST(SupBooks, ShortRecordsAreErrors) {
  TReferences refs;
  // The length word promises three characters, but one byte follows.
  const std::vector<uint8_t> name = {0, 0, 0, 0, 0, 0, 3, 0, 'F'};
  EXPECT_THROW(refs.AddExternName(name.data(), name.size()), EVadiDazXlsAdapterException);
  // 200 entries of six bytes would need 1200 bytes; six are present.
  const std::vector<uint8_t> sheets = {200, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_THROW(refs.LoadExternSheet(sheets.data(), sheets.size()), EVadiDazXlsAdapterException);
  // A path of 50 characters is promised and one is there. A cut path is an error, unlike the sheet
  // count below, which is only lowered.
  const std::vector<uint8_t> book = {1, 0, 50, 0, 0, 'a'};
  EXPECT_THROW(TSupBookRecord::CreateFromData(book.data(), book.size()), EVadiDazXlsAdapterException);
  // A sheet count the record cannot hold is cut to the names present.
  std::vector<uint8_t> many = ExternalBook(u"x.xls", {u"S"});
  many[0] = 0xFF;
  many[1] = 0xFF;
  EXPECT_EQ(TSupBookRecord::CreateFromData(many.data(), many.size())->SheetCount(), 1);
}

TEST(SupBooks, ExternalBooksAndNamesAreFoundOrAdded) {
  TReferences refs;
  refs.AddSupBook(TSupBookRecord::CreateLocal(2));
  refs.AddSupBook(TSupBookRecord::CreateLocal(2));
  EXPECT_EQ(refs.LocalSupBook(), 1);  // the later self-reference wins
  int32_t first = -1, last = -1;
  // The book is not there yet, so the call adds it behind the two local ones with both sheets, and
  // returns their places counted from 0.
  const int32_t book = refs.FindOrAddExternalSupBook(u"C:\\d\\Book.xls", u"A", u"B", first, last);
  EXPECT_EQ(book, 2);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 1);
  // Path and sheet names match whatever their case. Sheets asked for in the opposite order come
  // back as 1 and 0; they are not sorted.
  EXPECT_EQ(refs.FindOrAddExternalSupBook(u"c:\\D\\BOOK.XLS", u"b", u"a", first, last), book);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 0);
  // The spelling of the first call stays. A position without a book gives an empty text and does
  // not raise.
  EXPECT_EQ(refs.GetSupBookFileName(book), u"C:\\d\\Book.xls");
  EXPECT_EQ(refs.GetSupBookFileName(9), u"");

  const int32_t sheetA = refs.FindOrAddExternalSheetRef(u"C:\\d\\Book.xls", u"A", u"A");
  // Empty sheet names ask for the book as a whole, which is stored as 0xFFFE in place of a sheet.
  const int32_t wholeBook = refs.FindOrAddExternalSheetRef(u"C:\\d\\Book.xls", u"", u"");
  EXPECT_EQ(refs.SheetRef(wholeBook).FirstSheet, 0xFFFE);
  EXPECT_EQ(refs.FindOrAddSheetRefByBookIndex(book, u"A", u"A", false), sheetA);
  // The last argument chooses what happens for an unknown book: false returns -1, true raises.
  EXPECT_EQ(refs.FindOrAddSheetRefByBookIndex(7, u"A", u"A", false), -1);
  EXPECT_THROW(refs.FindOrAddSheetRefByBookIndex(7, u"A", u"A", true), EVadiDazXlsAdapterException);
  // The new entry must point at book 1, the later self-reference, which is why the search over
  // book 0 below finds nothing.
  const int32_t local = refs.FindOrAddLocalSheetRef(2, 1, 1);
  EXPECT_EQ(refs.SheetRef(local).SupBook, 1);
  EXPECT_EQ(refs.FindSheetRef(1, 1, 1), local);
  EXPECT_EQ(refs.FindOrAddLocalSheetRef(2, 1, 1), local);
  EXPECT_EQ(refs.FindSheetRef(0, 1, 1), -1);

  // One text names different things at workbook level and on a sheet of the other book.
  struct Case {
    int32_t sheetRef;
    const char16_t* name;
    // The index counts the book's names from 0 across both scopes. The sheet word is 0 at workbook
    // level and otherwise the sheet's number from 1, so A is 1.
    int32_t index, sheetWord;
    const char16_t* stored;
    const char16_t* sheetText;
  } cases[] = {
      {wholeBook, u"Rate", 0, 0, u"RATE", u""},
      {sheetA, u"rate", 1, 1, u"RATE", u"A"},
      {wholeBook, u"RATE", 0, 0, u"RATE", u""},
      {sheetA, u"Rate", 1, 1, u"RATE", u"A"},
  };
  // The last two rows repeat the first two in another case: the names must be found again under
  // the same index, with no entry added.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sheetRef << " " << c.index);
    EXPECT_EQ(refs.FindOrAddExternName(c.sheetRef, c.name), c.index);
    std::u16string file;
    int32_t word = -1;
    // GetExternNameInfo counts names from 1, hence the + 1, while GetExternNameSheetText below
    // takes the index from 0.
    EXPECT_EQ(refs.GetExternNameInfo(c.sheetRef, c.index + 1, file, word), c.stored);
    EXPECT_EQ(word, c.sheetWord);
    EXPECT_EQ(file, u"C:\\d\\Book.xls");
    EXPECT_EQ(refs.GetExternNameSheetText(c.sheetRef, c.index), c.sheetText);
  }

  // Add-in functions keep their letters and share one entry over no sheet.
  int32_t addInRef = -1, addInName = -1;
  refs.AddAddInName(u"myFunc", addInRef, addInName);
  EXPECT_TRUE(refs.IsAddInSheetRef(addInRef));
  EXPECT_FALSE(refs.IsAddInSheetRef(sheetA));
  EXPECT_EQ(refs.SheetRef(addInRef).FirstSheet, 0xFFFE);
  EXPECT_EQ(refs.GetExternNameText(addInRef, addInName), u"myFunc");
  int32_t again = -1, againName = -1;
  // Another casing must find both the sheet entry and the name made above.
  refs.AddAddInName(u"MYFUNC", again, againName);
  EXPECT_EQ(again, addInRef);
  EXPECT_EQ(againName, addInName);

  // Names are never added to the add-in book or to a range of sheets.
  const int32_t range = refs.FindOrAddExternalSheetRef(u"C:\\d\\Book.xls", u"A", u"B");
  // Counted before the refused calls, so that a name stored ahead of the raise would show.
  const size_t before = refs.SupBook(book)->ExternNames().size();
  EXPECT_THROW(refs.FindOrAddExternName(range, u"X"), EVadiDazException);
  EXPECT_THROW(refs.FindOrAddExternName(addInRef, u"X"), EVadiDazException);
  EXPECT_EQ(refs.SupBook(book)->ExternNames().size(), before);
  EXPECT_EQ(refs.SupBook(refs.GetSupBookIndex(addInRef))->ExternNames().size(), 1u);
}

// The EXTERNNAME builders lay their data out as a BIFF8 file stores it.
TEST(ExternNameBuilders, DataAndOptionBits) {
  const std::vector<uint8_t> addIn = TExternNameRecord::CreateAddInFunction(u"MyFunct").Data();
  EXPECT_EQ(addIn, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 7, 0, 'M', 'y', 'F', 'u', 'n', 'c', 't', 2, 0,
                                         0x1C, 0x17}));
  // The sheet number 3 goes into the second word. The two zero bytes after the name are the length
  // of an empty formula.
  EXPECT_EQ(NewExternNameRecord(3, u"Rate").Data(),
            (std::vector<uint8_t>{0, 0, 3, 0, 0, 0, 4, 0, 'R', 'a', 't', 'e', 0, 0}));
  const TExternNameRecord ole = TExternNameRecord::CreateOleItem(u"x", true, true, true);
  // With its three flags off an OLE item has 0x7FF0, as checked below; turned on they add 0x0002,
  // 0x0004 and 0x8000, which makes 0xFFF6.
  EXPECT_EQ(ole.Options, 0xFFF6);
  EXPECT_EQ(ole.Data(), (std::vector<uint8_t>{0xF6, 0xFF, 0, 0, 0, 0, 1, 0, 'x'})) << "no formula";
  EXPECT_FALSE(ole.IsNotOleLink());
  EXPECT_EQ(TExternNameRecord::CreateOleItem(u"x", false, false, false).Options, 0x7FF0);
  // A DDE item lacks the bit 0x0010 that an OLE item carries. Its three flags add 0x0002, 0x0004
  // and 0x0008, taking 0x7FE0 to 0x7FEE.
  EXPECT_EQ(TExternNameRecord::CreateDdeItem(u"x", false, false, false).Options, 0x7FE0);
  EXPECT_EQ(TExternNameRecord::CreateDdeItem(u"x", true, true, true).Options, 0x7FEE);
  EXPECT_TRUE(TExternNameRecord::CreateDdeItem(u"x", true, false, false).IsNotOleLink());
  // A character past Latin-1 makes the name 16-bit.
  EXPECT_EQ(NewExternNameRecord(0, u"\u20AC").Data(),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 1, 1, 0xAC, 0x20, 0, 0}));
  // 255 characters fit the 8-bit count; 256 do not.
  EXPECT_EQ(NewExternNameRecord(0, std::u16string(255, u'n')).Data().size(), 8u + 255u + 2u);
  for (const auto& build : std::vector<std::function<void()>>{
           [] { TExternNameRecord::CreateAddInFunction(std::u16string(256, u'n')); },
           [] { NewExternNameRecord(0, std::u16string(256, u'n')); },
           [] { TExternNameRecord::CreateOleItem(std::u16string(256, u'n'), false, false, false); },
           [] { TExternNameRecord::CreateDdeItem(std::u16string(256, u'n'), false, false, false); }}) {
    // EXPECT_THROW would check the type alone; the written-out catch also compares the error code.
    // A builder that returns normally reaches ADD_FAILURE.
    try {
      build();
      ADD_FAILURE() << "a name of 256 characters was taken";
    } catch (const EVadiDazXlsAdapterException& e) {
      EXPECT_EQ(e.ErrorCode(), 15);
    }
  }
}

// A BIFF8 EXTERNNAME keeps the formula bytes after its name; the add-in names the formulas add use the
// add-in builder.
TEST(ExternNameBuilders, ReadAndAddedNamesKeepTheirFormulas) {
  TReferences refs;
  refs.AddSupBook(TSupBookRecord::CreateExternal(u"C:\\d\\Book.xls", u"A"));
  // After the name come the formula's length, 3, and its three bytes. Formula keeps the length
  // word too, so Data can give the record back byte for byte.
  const std::vector<uint8_t> read = {0, 0, 1, 0, 0, 0, 2, 0, 'N', 'm', 3, 0, 0x1E, 5, 0};
  refs.AddExternName(read.data(), read.size());
  const TExternNameRecord& n = refs.SupBook(0)->ExternNames()[0];
  EXPECT_EQ(n.SheetWord, 1);
  EXPECT_EQ(n.Name, u"Nm");
  EXPECT_EQ(n.Formula, (std::vector<uint8_t>{3, 0, 0x1E, 5, 0}));
  EXPECT_EQ(n.Data(), read);
  int32_t sheetRef = -1, index = -1;
  // Only an external book exists so far, so the call has to create the add-in book and its sheet
  // entry along with the name.
  refs.AddAddInName(u"MyFunct", sheetRef, index);
  EXPECT_EQ(refs.SupBook(refs.GetSupBookIndex(sheetRef))->ExternNames()[static_cast<size_t>(index)].Data(),
            TExternNameRecord::CreateAddInFunction(u"MyFunct").Data());
}

TEST(SupBooks, SheetPrefixes) {
  // The folder ends with its own backslash, and the book is a file name or a number. A sheet name
  // that would read as something else in a formula needs quotes: A1 as a cell, TRUE as a logical
  // value, 2019 as a number.
  struct Case {
    bool local;
    const char16_t *folder, *book, *first, *last, *text;
  } cases[] = {
      {true, u"", u"", u"Sheet1", u"Sheet1", u"Sheet1!"},
      {true, u"", u"", u"My Sheet", u"My Sheet", u"'My Sheet'!"},
      {true, u"", u"", u"O'Brien", u"O'Brien", u"'O''Brien'!"},
      {true, u"", u"", u"A1", u"A1", u"'A1'!"},
      {true, u"", u"", u"TRUE", u"TRUE", u"'TRUE'!"},
      {true, u"", u"", u"2019", u"2019", u"'2019'!"},
      // A range of sheets is always quoted.
      {true, u"", u"", u"Sheet1", u"Sheet3", u"'Sheet1:Sheet3'!"},
      {true, u"", u"", u"#REF!", u"#REF!", u"#REF!"},
      // A range of sheets one end of which is gone is gone as a whole.
      {true, u"", u"", u"#REF!", u"Sheet2", u"#REF!"},
      {true, u"", u"", u"Sheet1", u"#REF!", u"#REF!"},
      // Other books: by name after their folder, or by number; a path is always quoted.
      {false, u"", u"Book.xls", u"Sheet1", u"Sheet1", u"[Book.xls]Sheet1!"},
      {false, u"C:\\dir\\", u"Book.xls", u"Sheet1", u"Sheet1", u"'C:\\dir\\[Book.xls]Sheet1'!"},
      {false, u"dir\\", u"Book.xls", u"Data", u"Data", u"'dir\\[Book.xls]Data'!"},
      {false, u"", u"1", u"Sheet1", u"Sheet1", u"[1]Sheet1!"},
      {false, u"", u"1", u"Sheet1", u"Sheet2", u"'[1]Sheet1:Sheet2'!"},
      {false, u"", u"1", u"#REF!", u"#REF!", u"'[1]#REF!'!"},
      {false, u"", u"", u"#REF!", u"#REF!", u"#REF!"},
  };
  for (const Case& c : cases) {
    std::u16string out = u"=";
    TReferences::AppendSheetPrefix(c.local, c.folder, c.book, c.first, c.last, out);
    // The = must still stand in front, as the prefix is appended. The failure message shows just
    // the first letter of the first sheet.
    EXPECT_EQ(out, u"=" + std::u16string(c.text)) << std::string(c.first, c.first + 1);
  }
}
