// Hand-built records spliced into LibreOffice's extras.xls: hyperlinks with each kind of moniker,
// tooltips in and out of place, allow-edit ranges, tab colours, background pictures, validation flag
// words, cached external values and nested substreams, each read through the file object.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/ci_required.h"
#include "tests/support/compound_file_builder.h"
#include "tests/support/file_bytes.h"
#include "tests/support/le_append.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8_text.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "tests/workbook/model/record_splicer.h"
#include "workbook/drawingml/graphics.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/background_picture.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

namespace workbook {
namespace {

using Bytes = std::vector<uint8_t>;
using tess_test::Put16;
using tess_test::Put32;

Bytes SplicedRecordsCat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

using tess_test::U8;

void PutUtf16(Bytes& b, const std::u16string& s) {
  for (char16_t c : s) Put16(b, c);
}

std::string SplicedRecordsExtras() {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/extras.xls";
}

struct TSplicedRecordsTrace {
  TSplicedRecordsTrace() {
    SetErrorTraceHandler(
        [this](void*, const TVadiDazErrorInfo& info) { Messages.push_back(U8(info.Message)); }, nullptr);
  }
  ~TSplicedRecordsTrace() { SetErrorTraceHandler(nullptr, nullptr); }
  bool Has(const std::string& part) const {
    for (const std::string& m : Messages)
      if (m.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> Messages;
};

const uint8_t kUrlClsid[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                               0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
const uint8_t kFileClsid[16] = {0x03, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
const uint8_t kHLinkClsid[16] = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};

// An HLINK body on one 0-based cell: the cell, the link's class id, version 2, the flags.
Bytes HLinkHead(uint32_t row, uint32_t col, uint32_t flags) {
  Bytes b;
  for (uint32_t v : {row, row, col, col}) Put16(b, v);
  b.insert(b.end(), kHLinkClsid, kHLinkClsid + 16);
  Put32(b, 2);
  Put32(b, flags);
  return b;
}
// A counted string: characters with the terminating U+0000.
void PutHString(Bytes& b, const std::u16string& s) {
  Put32(b, static_cast<uint32_t>(s.size() + 1));
  PutUtf16(b, s);
  Put16(b, 0);
}

Bytes UrlLink(uint32_t row, const std::u16string& display, const std::u16string& url) {
  Bytes b = HLinkHead(row, 9, 0x17);  // moniker, absolute, site display name, display name
  PutHString(b, display);
  b.insert(b.end(), kUrlClsid, kUrlClsid + 16);
  Put32(b, static_cast<uint32_t>(2 * (url.size() + 1)));
  PutUtf16(b, url);
  Put16(b, 0);
  return b;
}

// A file moniker going up two folders, with the Unicode form of the path after the 8-bit one.
Bytes FileLink(uint32_t row) {
  Bytes b = HLinkHead(row, 9, 0x01);
  b.insert(b.end(), kFileClsid, kFileClsid + 16);
  Put16(b, 2);  // up-level count
  const std::string ansi = "dir\\f?.xls";
  Put32(b, static_cast<uint32_t>(ansi.size() + 1));
  b.insert(b.end(), ansi.begin(), ansi.end());
  b.push_back(0);
  Put16(b, 0xFFFF);  // end of the server part
  Put16(b, 0xDEAD);  // version
  b.insert(b.end(), 20, 0);
  const std::u16string wide = u"dir\\f\u00E9.xls";
  Put32(b, static_cast<uint32_t>(6 + 2 * wide.size()));
  Put32(b, static_cast<uint32_t>(2 * wide.size()));
  Put16(b, 3);
  PutUtf16(b, wide);
  return b;
}

Bytes UncLink(uint32_t row) {
  Bytes b = HLinkHead(row, 9, 0x101);  // a moniker kept as its text
  PutHString(b, u"\\\\server\\share\\book.xls");
  return b;
}

// A moniker of a class this reader does not know, then a text mark it can no longer find.
Bytes UnknownMonikerLink(uint32_t row) {
  Bytes b = HLinkHead(row, 9, 0x09);
  const uint8_t composite[16] = {0x09, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  b.insert(b.end(), composite, composite + 16);
  Put32(b, 2);
  b.insert(b.end(), 40, 0x55);
  PutHString(b, u"Sheet2!A1");
  return b;
}

Bytes ScreenTip(uint32_t row, const std::u16string& tip) {
  Bytes b;
  Put16(b, 0x0800);
  for (uint32_t v : {row, row, 9u, 9u}) Put16(b, v);
  PutUtf16(b, tip);
  Put16(b, 0);
  return b;
}

// The three links LibreOffice wrote (G1:G3) come first.
TEST(SplicedRecords, HyperLinksOfEveryMonikerOpenAndTheUnknownOneIsTraced) {
  TRecordSplicer splicer(SplicedRecordsExtras());
  Bytes records;
  for (const Bytes& r : {Record(0x01B8, UrlLink(10, u"web", u"https://example.com/x")),
                         Record(0x0800, ScreenTip(10, u"A tip")), Record(0x01B8, FileLink(11)),
                         Record(0x01B8, UncLink(12)), Record(0x01B8, UnknownMonikerLink(13))})
    records.insert(records.end(), r.begin(), r.end());
  splicer.IntoSheet(0, records);
  TSplicedRecordsTrace trace;
  TXlsFile xls;
  xls.OpenBytes(splicer.File());
  xls.SetActiveSheet(1);
  ASSERT_EQ(xls.GetHyperLinkCount(), 7);
  struct Case {
    int32_t Index;
    THyperLinkType Type;
    const char* Text;
    const char* Description;
    const char* Hint;
  } cases[] = {
      {4, THyperLinkType::Url, "https://example.com/x", "web", "A tip"},
      {5, THyperLinkType::LocalFile, "..\\..\\dir\\f\xC3\xA9.xls", "", ""},
      {6, THyperLinkType::Unc, "\\\\server\\share\\book.xls", "", ""},
      {7, THyperLinkType::CurrentWorkbook, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Index);
    const THyperLink link = xls.GetHyperLink(c.Index);
    EXPECT_EQ(link.LinkType, c.Type);
    EXPECT_EQ(U8(link.Text), c.Text);
    EXPECT_EQ(U8(link.Description), c.Description);
    EXPECT_EQ(U8(link.Hint), c.Hint);
    EXPECT_EQ(xls.GetHyperLinkCellRange(c.Index), TXlsCellRange::Create(c.Index + 7, 10, c.Index + 7, 10));
  }
  // The unknown moniker ends the record's reading: its text mark is not taken for a location.
  EXPECT_TRUE(xls.GetHyperLink(7).Location.empty());
  EXPECT_TRUE(trace.Has("J14")) << "no trace names the link with the unknown moniker";
}

TEST(SplicedRecords, AScreenTipAfterAnotherRecordOrTooShortIsSkippedWithATrace) {
  struct Case {
    const char* Name;
    Bytes Records;
    const char* Trace;
  };
  Bytes shortTip(11, 0);
  shortTip[0] = 0x00;
  shortTip[1] = 0x08;
  Bytes afterOther = Record(0x01B8, UrlLink(10, u"web", u"https://example.com/x"));
  for (const Bytes& r : {Record(0x0099, Bytes{0, 0}), Record(0x0800, ScreenTip(10, u"Lost"))})
    afterOther.insert(afterOther.end(), r.begin(), r.end());
  Bytes tooShort = Record(0x01B8, UrlLink(10, u"web", u"https://example.com/x"));
  const Bytes tip = Record(0x0800, shortTip);
  tooShort.insert(tooShort.end(), tip.begin(), tip.end());
  const Case cases[] = {{"after another record", afterOther, "Error reading Excel records"},
                        {"eleven bytes", tooShort, "SCREENTIP record is too short"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordSplicer splicer(SplicedRecordsExtras());
    splicer.IntoSheet(0, c.Records);
    TSplicedRecordsTrace trace;
    TXlsFile xls;
    xls.RecoveryMode = true;
    xls.OpenBytes(splicer.File());
    xls.SetActiveSheet(1);
    ASSERT_EQ(xls.GetHyperLinkCount(), 4);
    EXPECT_EQ(U8(xls.GetHyperLink(4).Text), "https://example.com/x");
    EXPECT_TRUE(xls.GetHyperLink(4).Hint.empty());
    EXPECT_TRUE(trace.Has(c.Trace));
  }
  // Outside recovery mode a screen tip out of its place ends the open.
  TRecordSplicer splicer(SplicedRecordsExtras());
  splicer.IntoSheet(0, afterOther);
  TXlsFile strict;
  EXPECT_EQ(XlsErrorOf([&] { strict.OpenBytes(splicer.File()); }), 4);
  EXPECT_FALSE(strict.IsOpen());
}

// A protection FEAT body with its ranges (rows, columns 0-based), verifier and title.
Bytes ProtectionFeat(const std::vector<std::array<uint16_t, 4>>& ranges, uint32_t verifier,
                     const std::string& title) {
  Bytes b;
  Put16(b, 0x0868);
  b.insert(b.end(), 10, 0);
  Put16(b, 2);
  b.insert(b.end(), 5, 0);
  Put16(b, static_cast<uint32_t>(ranges.size()));
  b.insert(b.end(), 6, 0);
  for (const auto& r : ranges)
    for (uint16_t v : r) Put16(b, v);
  Put32(b, 0);
  Put32(b, verifier);
  Put16(b, static_cast<uint32_t>(title.size()));
  b.push_back(0);
  b.insert(b.end(), title.begin(), title.end());
  return b;
}

TEST(SplicedRecords, AllowEditRangesFromFeatRecords) {
  // LibreOffice's own range "Edit" on A1:B5 comes first: the spliced one is named apart.
  {
    TRecordSplicer splicer(SplicedRecordsExtras());
    splicer.IntoSheet(0, Record(0x0868, ProtectionFeat({{0, 4, 0, 1}, {9, 65535, 3, 255}}, 0xCC1A, "Edit2")));
    TXlsFile xls;
    xls.OpenBytes(splicer.File());
    xls.SetActiveSheet(1);
    ASSERT_EQ(xls.GetProtectedRangeCount(), 2);
    const TProtectedRange original = xls.GetProtectedRange(1);
    EXPECT_EQ(U8(original.Name), "Edit");
    ASSERT_EQ(original.Ranges.size(), 1u);
    EXPECT_EQ(original.Ranges[0], TXlsCellRange::Create(1, 1, 5, 2));
    const TProtectedRange range = xls.GetProtectedRange(2);
    EXPECT_EQ(U8(range.Name), "Edit2");
    EXPECT_EQ(U8(range.Password), "CC1A");
    ASSERT_EQ(range.Ranges.size(), 2u);
    // A last row and column at BIFF8's limits reach the end of the sheet.
    EXPECT_EQ(range.Ranges[0], TXlsCellRange::Create(1, 1, 5, 2));
    EXPECT_EQ(range.Ranges[1], TXlsCellRange::Create(10, 4, 1048576, 16384));
  }
  // A protection FEAT naming no cells is kept as read, with a trace; the file opens.
  {
    TRecordSplicer splicer(SplicedRecordsExtras());
    splicer.IntoSheet(0, Record(0x0868, ProtectionFeat({}, 0, "None")));
    TSplicedRecordsTrace trace;
    TXlsFile xls;
    xls.OpenBytes(splicer.File());
    xls.SetActiveSheet(1);
    EXPECT_EQ(xls.GetProtectedRangeCount(), 1);
    EXPECT_TRUE(trace.Has("names no cells"));
    int kept = 0;
    for (const auto& r : workbook::TXlsFileInternals::Workbook(xls).Sheets[0]->KeptRecords)
      if (r && r->Id() == 0x0868) ++kept;
    EXPECT_EQ(kept, 1);
  }
}

TEST(SplicedRecords, AProtectionFeatRunningIntoAContinueRecordIsReadWhole) {
  const Bytes body = ProtectionFeat({{2, 3, 2, 3}}, 0, "Split");
  const size_t cut = 30;
  TRecordSplicer splicer(SplicedRecordsExtras());
  Bytes records = Record(0x0868, Bytes(body.begin(), body.begin() + cut));
  const Bytes rest = Record(0x003C, Bytes(body.begin() + cut, body.end()));
  records.insert(records.end(), rest.begin(), rest.end());
  splicer.IntoSheet(0, records);
  TXlsFile xls;
  xls.OpenBytes(splicer.File());
  xls.SetActiveSheet(1);
  ASSERT_EQ(xls.GetProtectedRangeCount(), 2);
  EXPECT_EQ(U8(xls.GetProtectedRange(2).Name), "Split");
}

Bytes SheetExt(size_t size, uint32_t index, uint32_t second, uint32_t rgb) {
  Bytes b;
  Put16(b, 0x0862);
  b.insert(b.end(), 10, 0);
  Put32(b, static_cast<uint32_t>(size));
  Put32(b, index);
  if (size >= 40) {
    Put32(b, second | 0x80);
    Put32(b, 2);  // an RGB colour
    Put32(b, rgb);
    b.insert(b.end(), 8, 0);  // tint 0
  }
  return b;
}

TEST(SplicedRecords, SheetExtTabColours) {
  struct Case {
    const char* Name;
    Bytes Body;
    TExcelColor Expected;
  };
  const Case cases[] = {
      {"20 bytes", SheetExt(20, 0x0A, 0, 0), TExcelColor::FromBiffIndex(10)},
      {"40 bytes, second index differs", SheetExt(40, 0x0A, 0x0B, 0x00336699),
       TExcelColor::FromBiffIndex(10)},
      {"40 bytes, extended colour", SheetExt(40, 0x0A, 0x0A, 0x00996633),
       TExcelColor::FromRgbTint(0x33, 0x66, 0x99, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordSplicer splicer(SplicedRecordsExtras());
    splicer.IntoSheet(1, Record(0x0862, c.Body));
    TXlsFile xls;
    xls.OpenBytes(splicer.File());
    xls.SetActiveSheet(2);
    EXPECT_EQ(xls.GetSheetTabColor(), c.Expected);
  }
}

// A BITMAP record with its 8-byte head; the rest of the bitmap follows in CONTINUE records of the sizes
// given.
Bytes Bitmap(uint32_t declared, size_t firstPart, const std::vector<size_t>& continues) {
  Bytes all;
  Put16(all, 9);
  Put16(all, 1);
  Put32(all, declared);
  // A 1 x 4997 bitmap of 24 bits per pixel: each row 3 bytes and a pad byte.
  Put32(all, 12);
  Put16(all, 1);
  Put16(all, 4997);
  Put16(all, 1);
  Put16(all, 24);
  size_t total = firstPart;
  for (size_t c : continues) total += c;
  for (size_t k = all.size(); k < total; ++k) all.push_back(static_cast<uint8_t>(k * 7));
  Bytes out = Record(0x00E9, Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(firstPart)));
  size_t at = firstPart;
  for (size_t c : continues) {
    const Bytes r = Record(0x003C, Bytes(all.begin() + static_cast<std::ptrdiff_t>(at),
                                         all.begin() + static_cast<std::ptrdiff_t>(at + c)));
    out.insert(out.end(), r.begin(), r.end());
    at += c;
  }
  return out;
}

TEST(SplicedRecords, BackgroundBitmapsAreGatheredWithinWhatIsDeclaredAndPresent) {
  struct Case {
    const char* Name;
    Bytes Records;
    size_t Gathered;
    bool Complete;
  };
  const Case cases[] = {
      {"20,000 bytes in three pieces", Bitmap(20000, 8224, {8224, 3560}), 20008, true},
      {"4 GB declared in 100 bytes", Bitmap(0xFFFFFFF0u, 100, {}), 100, false},
      {"more present than declared", Bitmap(1000, 2000, {500}), 1008, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordSplicer splicer(SplicedRecordsExtras());
    splicer.IntoSheet(0, c.Records);
    TXlsFile xls;
    xls.OpenBytes(splicer.File());
    const TBgPicRecord* picture =
        workbook::TXlsFileInternals::Workbook(xls).Sheets[0]->BackgroundPicture.get();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Data.size(), c.Gathered);
    EXPECT_TRUE(picture->IsRawBiff);
    // A record short of the size it declares is read, and refused only when it is written.
    if (c.Complete)
      EXPECT_EQ(picture->GetBiffData().size(), c.Gathered);
    else
      EXPECT_THROW(picture->GetBiffData(), EVadiDazXlsAdapterException);
    TXlsImgType type = TXlsImgType::Unknown;
    const Bytes image = GetBackgroundImage(picture, type);
    if (c.Complete && !GetGraphicsFactory()) {
      EXPECT_EQ(type, TXlsImgType::Bmp);
      ASSERT_GE(image.size(), 2u);
      EXPECT_EQ(image[0], 'B');
      EXPECT_EQ(image[1], 'M');
    }
  }
  TXlsImgType type = TXlsImgType::Bmp;
  EXPECT_TRUE(GetBackgroundImage(nullptr, type).empty());
  EXPECT_EQ(type, TXlsImgType::Unknown);
}

namespace {

// Collects the records a writer is given.
struct TRecords : IRecordWriter {
  std::vector<std::pair<int32_t, Bytes>> List;
  void WriteHeader(int32_t id, int32_t) override { List.push_back({id, {}}); }
  void WriteBytes(const uint8_t* data, size_t count) override {
    List.back().second.insert(List.back().second.end(), data, data + count);
  }
};

// A bitmap file of 24 bits, width by height, its pixels numbered.
Bytes BitmapFile(int32_t width, int32_t height) {
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  Bytes b = {'B', 'M'};
  const auto put32 = [&b](uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  put32(static_cast<uint32_t>(54 + stride * static_cast<size_t>(height)));
  put32(0);
  put32(54);
  put32(40);
  put32(static_cast<uint32_t>(width));
  put32(static_cast<uint32_t>(height));
  put32(1 | (24u << 16));
  for (int i = 0; i < 6; ++i) put32(0);
  for (size_t i = 0; i < stride * static_cast<size_t>(height); ++i) b.push_back(static_cast<uint8_t>(i * 7));
  return b;
}

}  // namespace

// A bitmap set as the background is written as the BITMAP record holds one (format 9, environment 1,
// the size, a 12-byte core header, the pixel rows), a record of at most 8220 bytes and CONTINUE records
// of at most 8212; read back, the same bitmap comes out. A picture the platform would have to convert
// is written as nothing without graphics.
TEST(SplicedRecords, BackgroundBitmapsAreWrittenAsBitmapRecords) {
  for (const auto& [width, height, records] : {std::tuple{2, 2, size_t{1}}, std::tuple{60, 60, size_t{2}}}) {
    SCOPED_TRACE(width);
    const Bytes bmp = BitmapFile(width, height);
    TRecordPtr<TBgPicRecord> picture = TBgPicRecord::CreateFromData(TXlsImgType::Bmp, bmp);
    TRecords written;
    picture->SaveToStream(written, nullptr);
    ASSERT_EQ(written.List.size(), records);
    EXPECT_EQ(written.List[0].first, 0x00E9);
    EXPECT_LE(written.List[0].second.size(), 8220u);
    for (size_t i = 1; i < written.List.size(); ++i) {
      EXPECT_EQ(written.List[i].first, 0x003C);
      EXPECT_LE(written.List[i].second.size(), 8212u);
    }
    const Bytes& data = picture->GetBiffData();
    EXPECT_EQ(picture->TotalSize(), static_cast<int64_t>(data.size() + 4 * records));
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 4), (Bytes{9, 0, 1, 0}));
    EXPECT_EQ(data[8], 12);  // the core header
    // Read back from the records written: the same pixels in a bitmap file.
    TChainBuilder rest;
    for (size_t i = 1; i < written.List.size(); ++i)
      rest.Append(MakeRecord<TContinueRecord>(written.List[i].second));
    const TRecordPtr<TxBaseRecord> record =
        MakeRecord<TxBaseRecord>(0x00E9, written.List[0].second, rest.Take());
    TRecordPtr<TBgPicRecord> back = TBgPicRecord::Create(*record);
    EXPECT_EQ(back->GetBiffData(), data);
    if (!GetGraphicsFactory()) {
      TXlsImgType type = TXlsImgType::Unknown;
      const Bytes file = back->GetImage(type);
      EXPECT_EQ(type, TXlsImgType::Bmp);
      ASSERT_GE(file.size(), 16u);
      EXPECT_EQ(Bytes(file.end() - 16, file.end()), Bytes(bmp.end() - 16, bmp.end()));
    }
  }
  if (!GetGraphicsFactory()) {
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    TRecordPtr<TBgPicRecord> picture = TBgPicRecord::CreateFromData(TXlsImgType::Png, png);
    EXPECT_TRUE(picture->GetBiffData().empty());
    EXPECT_EQ(picture->TotalSize(), 0);
    TXlsImgType type = TXlsImgType::Unknown;
    EXPECT_EQ(picture->GetImage(type), png);
    EXPECT_EQ(type, TXlsImgType::Png);
  }
}

// A bitmap file whose DIB already has a 12-byte core header is written as it stands; one 32,767
// pixels wide is more than the record's core header takes and is not written.
TEST(SplicedRecords, BackgroundBitmapsWithCoreHeadersAndTheirLimits) {
  Bytes core = {'B', 'M'};
  const auto put16 = [&core](uint32_t v) {
    core.push_back(static_cast<uint8_t>(v));
    core.push_back(static_cast<uint8_t>(v >> 8));
  };
  const auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  put32(14 + 12 + 8);
  put32(0);
  put32(14 + 12);
  put32(12);
  put16(2);  // width
  put16(2);  // height
  put16(1);
  put16(24);
  core.insert(core.end(), {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
  TRecordPtr<TBgPicRecord> picture = TBgPicRecord::CreateFromData(TXlsImgType::Bmp, core);
  const Bytes& data = picture->GetBiffData();
  ASSERT_EQ(data.size(), 8u + 12 + 16);
  EXPECT_EQ(Bytes(data.begin() + 8, data.end()), Bytes(core.begin() + 14, core.end()));

  EXPECT_TRUE(TBgPicRecord::CreateFromData(TXlsImgType::Bmp, BitmapFile(32767, 1))->GetBiffData().empty());
  EXPECT_FALSE(TBgPicRecord::CreateFromData(TXlsImgType::Bmp, BitmapFile(32766, 1))->GetBiffData().empty());
}

// A bitmap file of 8 bits per pixel, 4 by 4: palette entries 0 red and 1 blue (the table gives the two
// used), the left half of each row 0, the right half 1.
Bytes PalettedBitmapFile() {
  Bytes b = {'B', 'M'};
  Put32(b, 14 + 40 + 8 + 16);
  Put32(b, 0);
  Put32(b, 14 + 40 + 8);
  Put32(b, 40);
  Put32(b, 4);
  Put32(b, 4);
  Put32(b, 1 | (8u << 16));
  Put32(b, 0);
  Put32(b, 16);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 2);
  Put32(b, 0);
  b.insert(b.end(), {0, 0, 255, 0, 255, 0, 0, 0});  // blue, green, red, reserved
  for (int row = 0; row < 4; ++row) b.insert(b.end(), {0, 0, 1, 1});
  return b;
}

// The same picture with 24 bits per pixel.
Bytes TrueColourBitmapFile() {
  Bytes b = {'B', 'M'};
  Put32(b, 14 + 40 + 48);
  Put32(b, 0);
  Put32(b, 14 + 40);
  Put32(b, 40);
  Put32(b, 4);
  Put32(b, 4);
  Put32(b, 1 | (24u << 16));
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  for (int row = 0; row < 4; ++row) b.insert(b.end(), {0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0});
  return b;
}

// The BITMAP records a background picture writes, spliced into a sheet of extras.xls, read back by
// LibreOffice: the sheet's page background holds a picture of the same colours (left red, right
// blue for the bitmap with a palette).
TEST(SplicedRecords, BackgroundPicturesReadBackByLibreOffice) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0)
    TESS_SKIP_UNLESS_CI("LibreOffice is not installed");
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tess_bitmap_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  struct TCase {
    const char* Name;
    Bytes Bitmap;
    const char* Left;
    const char* Right;
  } cases[] = {{"palette", PalettedBitmapFile(), "255,0,0", "0,0,255"},
               {"truecolour", TrueColourBitmapFile(), "255,0,0", "0,0,255"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecords written;
    TBgPicRecord::CreateFromData(TXlsImgType::Bmp, c.Bitmap)->SaveToStream(written, nullptr);
    ASSERT_FALSE(written.List.empty());
    Bytes records;
    for (const auto& [id, body] : written.List)
      records = SplicedRecordsCat({records, Record(static_cast<uint16_t>(id), body)});
    TRecordSplicer splicer(SplicedRecordsExtras());
    splicer.IntoSheet(0, records);
    const std::string name = std::string(c.Name) + ".xls";
    {
      const Bytes file = splicer.File();
      std::ofstream out(dir / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    const std::string convert = "cd " + tess_test::ShellQuote(dir.string()) +
                                " && soffice -env:UserInstallation=file://" + (dir / "profile").string() +
                                " --headless --convert-to ods --outdir . " + name + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0) << convert;
    const std::string ods = (dir / (std::string(c.Name) + ".ods")).string();
    const std::string pixels = tess_test::RunAndRead(
        "/usr/bin/python3 -c \"import io, sys, zipfile; from PIL import Image; z = "
        "zipfile.ZipFile(sys.argv[1]); "
        "names = [n for n in z.namelist() if n.startswith('Pictures/')]; "
        "im = Image.open(io.BytesIO(z.read(names[0]))).convert('RGB') if names else None; "
        "print('%d,%d,%d %d,%d,%d' % (im.getpixel((0, 0)) + im.getpixel((im.width - 1, 0))) if im else "
        "'none')\" " +
        tess_test::ShellQuote(ods));
    EXPECT_EQ(pixels, std::string(c.Left) + " " + c.Right + "\n");
  }
  std::filesystem::remove_all(dir);
}

// A DV record on one 0-based cell (column F) with the first flag word given, operator "between", no
// texts and a first formula of the integer 5 (none with withFormula false).
Bytes Dv(uint16_t firstWord, uint16_t row, bool withFormula = true) {
  Bytes b;
  Put16(b, firstWord);
  Put16(b, 0x000C);  // input and error boxes shown
  for (int k = 0; k < 4; ++k) {
    Put16(b, 1);
    b.push_back(0);
    b.push_back(0);
  }
  Put16(b, withFormula ? 3 : 0);
  Put16(b, 0);
  if (withFormula) {
    b.push_back(0x1E);  // an integer
    Put16(b, 5);
  }
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, 1);
  for (uint32_t v : {uint32_t{row}, uint32_t{row}, 5u, 5u}) Put16(b, v);
  return b;
}

TEST(SplicedRecords, ValidationFlagWords) {
  TRecordSplicer splicer(SplicedRecordsExtras());
  Bytes records = Record(0x01BE, Dv(0x0E03, 30));
  const Bytes second = Record(0x01BE, Dv(0x0400, 31));
  records.insert(records.end(), second.begin(), second.end());
  splicer.IntoSheet(0, records);
  TXlsFile xls;
  xls.OpenBytes(splicer.File());
  xls.SetActiveSheet(1);
  TXlsCellRange range;
  const TDataValidationInfo list = xls.GetDataValidation(31, 6, range);
  EXPECT_EQ(list.ValidationType, TDataValidationDataType::List);
  EXPECT_EQ(list.ErrorIcon, TDataValidationIcon::Stop);
  EXPECT_FALSE(list.ExplicitList);
  EXPECT_FALSE(list.IgnoreEmptyCells);
  EXPECT_FALSE(list.InCellDropDown);
  EXPECT_EQ(static_cast<int32_t>(list.ImeMode), 1);
  const TDataValidationInfo any = xls.GetDataValidation(32, 6, range);
  EXPECT_EQ(any.ValidationType, TDataValidationDataType::AnyValue);
  EXPECT_EQ(static_cast<int32_t>(any.ImeMode), 0);
}

// A whole-number rule whose required formulas are missing (read from a file, nothing checks them there)
// lets every value pass without evaluating anything.
TEST(SplicedRecords, AValidationMissingItsRequiredFormulaPassesWithoutEvaluating) {
  struct TCountingEvaluator : IDataValidationEvaluator {
    int Calls = 0;
    bool Evaluate(const std::u16string&, int32_t, int32_t, int32_t,
                  std::vector<TCellValue>& values) override {
      ++Calls;
      values = {TCellValue(0.0)};
      return true;
    }
  };
  TRecordSplicer splicer(SplicedRecordsExtras());
  splicer.IntoSheet(0, Record(0x01BE, Dv(0x0001, 40, false)));
  TXlsFile xls;
  xls.OpenBytes(splicer.File());
  xls.SetActiveSheet(1);
  auto evaluator = std::make_shared<TCountingEvaluator>();
  xls.SetDataValidationEvaluator(evaluator);
  TXlsCellRange range;
  ASSERT_EQ(xls.GetDataValidation(41, 6, range).ValidationType, TDataValidationDataType::WholeNumber);
  for (const TCellValue& value : {TCellValue(-3.0), TCellValue(1e9), TCellValue(u"text")})
    EXPECT_EQ(xls.CheckDataValidationValue(41, 6, value, false), -1);
  EXPECT_EQ(evaluator->Calls, 0);
}

// The DVAL settings: read from the record (prompts off, window at 300, 400, drop-down object 7), set
// within 0..65535, and a sheet copy forgets the drop-down object (its objects are numbered anew).
TEST(SplicedRecords, ValidationHeaderSettings) {
  Bytes dval;
  Put16(dval, 1);
  Put32(dval, 300);
  Put32(dval, 400);
  Put32(dval, 7);
  Put32(dval, 1);
  TRecordSplicer splicer(SplicedRecordsExtras());
  splicer.IntoSheet(1, SplicedRecordsCat({Record(0x01B2, dval), Record(0x01BE, Dv(0x0001, 3))}));
  TXlsFile xls;
  xls.OpenBytes(splicer.File());
  TDataValidationList& list = workbook::TXlsFileInternals::Workbook(xls).Sheets[1]->DataValidations;
  EXPECT_TRUE(list.GetPromptsDisabled());
  EXPECT_EQ(list.GetWindowX(), 300);
  EXPECT_EQ(list.GetWindowY(), 400);
  list.SetWindowX(65535);
  EXPECT_EQ(list.GetWindowX(), 65535);
  for (int64_t bad : {int64_t{65536}, int64_t{-1}}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(CoreErrorOf([&] { list.SetWindowY(bad); }),
              static_cast<int32_t>(TCoreError::ParameterOutOfRange));
  }
  EXPECT_EQ(list.GetWindowY(), 400);
  list.SetPromptsDisabled(false);
  EXPECT_FALSE(list.GetPromptsDisabled());
  EXPECT_EQ(cfbtest::Get32(list.Header(), 10), 7u);
  xls.InsertAndCopySheets(2, 3, 1);
  EXPECT_EQ(
      cfbtest::Get32(workbook::TXlsFileInternals::Workbook(xls).Sheets[2]->DataValidations.Header(), 10),
      0xFFFFFFFFu);
  EXPECT_EQ(cfbtest::Get32(list.Header(), 10), 7u);
  // A list without a header reads the defaults; a setter makes the header, naming no object.
  TDataValidationList fresh;
  EXPECT_EQ(fresh.GetWindowX(), 0);
  EXPECT_FALSE(fresh.GetPromptsDisabled());
  fresh.SetPromptsDisabled(true);
  ASSERT_TRUE(fresh.HasHeader());
  EXPECT_EQ(cfbtest::Get32(fresh.Header(), 10), 0xFFFFFFFFu);
  // The validations with a range wholly inside an area.
  xls.SetActiveSheet(2);
  EXPECT_EQ(xls.GetDataValidationCount(), 1);
  EXPECT_EQ(list.CountInArea(TXlsCellRange::Create(0, 0, 10, 10)), 1);
  EXPECT_EQ(list.CountInArea(TXlsCellRange::Create(4, 5, 10, 10)), 0);
}

// An INTERFACEHDR without data is kept with the code page 1200; one with data as it was.
TEST(SplicedRecords, AnEmptyInterfaceHeaderGetsTheUtf16CodePage) {
  TRecordSplicer splicer(SplicedRecordsExtras());
  Bytes records = Record(0x00E1, {});
  const Bytes end = Record(0x00E2, {});
  records.insert(records.end(), end.begin(), end.end());
  splicer.IntoGlobals(0x0809, records);
  TXlsFile xls;
  xls.OpenBytes(splicer.File());
  std::vector<Bytes> headers;
  for (const auto& r : workbook::TXlsFileInternals::Workbook(xls).Globals->FileEncryptionRecords)
    if (r->Id() == 0x00E1) headers.push_back(r->Data);
  ASSERT_GE(headers.size(), 2u);
  EXPECT_EQ(headers[0], (Bytes{0xB0, 0x04}));
  EXPECT_EQ(headers[1].size(), 2u);  // LibreOffice's own, as written
}

const TSupBookRecord* ExternalBook(TXlsFile& xls) {
  const TReferences& refs = workbook::TXlsFileInternals::Workbook(xls).Globals->References;
  for (int32_t b = 0; b < refs.SupBookCount(); ++b)
    if (refs.SupBook(b)->IsExternalLink()) return refs.SupBook(b);
  return nullptr;
}

TEST(SplicedRecords, CachedExternalValuesFromXctAndCrnRecords) {
  // LibreOffice's cache: A1 5 and A2 7.5 of the linked book's Sheet1.
  {
    TXlsFile xls;
    xls.Open(SplicedRecordsExtras());
    const TSupBookRecord* book = ExternalBook(xls);
    ASSERT_NE(book, nullptr);
    const TExternalSheetData* sheet = book->SheetDataSet().FindSheetData(0);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->Count(), 2);
    ASSERT_NE(sheet->Find(1, 0), nullptr);
    EXPECT_EQ(sheet->Find(1, 0)->AsNumber(), 7.5);
  }
  // An XCT of sheet 2 with two CRN rows after LibreOffice's, before the EXTERNSHEET.
  Bytes xct;
  Put16(xct, 2);
  Put16(xct, 2);
  Bytes row5 = {1, 0};
  Put16(row5, 5);
  row5.push_back(0x01);
  const double v = 3.5;
  row5.insert(row5.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 8);
  row5.push_back(0x02);
  Put16(row5, 2);
  row5.push_back(0);
  row5.push_back('h');
  row5.push_back('i');
  Bytes row6 = {1, 0};
  Put16(row6, 6);
  row6.insert(row6.end(), {0x04, 1, 0, 0, 0, 0, 0, 0, 0});
  row6.insert(row6.end(), {0x10, 0x07, 0, 0, 0, 0, 0, 0, 0});
  Bytes records = Record(0x0059, xct);
  for (const Bytes& r : {Record(0x005A, row5), Record(0x005A, row6)})
    records.insert(records.end(), r.begin(), r.end());
  TRecordSplicer splicer(SplicedRecordsExtras());
  splicer.IntoGlobals(0x0017, records);
  TXlsFile xls;
  xls.OpenBytes(splicer.File());
  const TSupBookRecord* book = ExternalBook(xls);
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->SheetDataSet().FindSheetData(0)->Count(), 2);
  EXPECT_EQ(book->SheetDataSet().FindSheetData(1), nullptr);
  const TExternalSheetData* sheet = book->SheetDataSet().FindSheetData(2);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->Count(), 4);
  EXPECT_EQ(sheet->Find(5, 0)->AsNumber(), 3.5);
  EXPECT_EQ(U8(sheet->Find(5, 1)->AsStringValue()), "hi");
  EXPECT_TRUE(sheet->Find(6, 0)->AsBoolean());
  EXPECT_EQ(sheet->Find(6, 1)->IsError(), true);
}

TEST(SplicedRecords, AnExternNameBeforeAnySupBookIsSkippedWithATrace) {
  Bytes name = {0, 0, 0, 0, 0, 0, 3, 0, 'A', 'B', 'C', 0, 0};
  TRecordSplicer splicer(SplicedRecordsExtras());
  splicer.IntoGlobals(0x0809, Record(0x0023, name));
  TSplicedRecordsTrace trace;
  TXlsFile xls;
  xls.RecoveryMode = true;
  xls.OpenBytes(splicer.File());
  EXPECT_TRUE(trace.Has("Error reading Excel records"));
  EXPECT_NE(ExternalBook(xls), nullptr);
}

// Substreams nested in a sheet: four deep load, five end the read with xls error 4.
TEST(SplicedRecords, SubstreamsNestedDeeperThanFourEndTheRead) {
  Bytes bof;
  Put16(bof, 0x0600);
  Put16(bof, 0x0020);
  bof.insert(bof.end(), 12, 0);
  for (int depth : {4, 5}) {
    SCOPED_TRACE(depth);
    Bytes records;
    for (int k = 0; k < depth; ++k) {
      const Bytes r = Record(0x0809, bof);
      records.insert(records.end(), r.begin(), r.end());
    }
    for (int k = 0; k < depth; ++k) {
      const Bytes r = Record(0x000A, {});
      records.insert(records.end(), r.begin(), r.end());
    }
    TRecordSplicer splicer(SplicedRecordsExtras());
    splicer.IntoSheet(0, records);
    TXlsFile xls;
    int32_t code = -1;
    try {
      xls.OpenBytes(splicer.File());
    } catch (const EVadiDazXlsAdapterException& e) {
      code = e.ErrorCode();
    }
    EXPECT_EQ(code, depth > 4 ? 4 : -1);
  }
}

// Links edited through the interface are what the sheet's records carry when it is written: the HLINK
// and SCREENTIP records written, spliced into a file in place of none, read back the same, and xlrd
// opens that file and finds them.
TEST(SplicedRecords, EditedHyperLinksAreWrittenAndReadBack) {
  struct TSplicedRecordsCapture : IRecordWriter {
    std::vector<std::pair<int32_t, Bytes>> Records;
    void WriteHeader(int32_t id, int32_t) override { Records.push_back({id, {}}); }
    void WriteBytes(const uint8_t* data, size_t count) override {
      Records.back().second.insert(Records.back().second.end(), data, data + count);
    }
  };
  TXlsFile source;
  source.Open(SplicedRecordsExtras());
  source.SetActiveSheet(1);
  const THyperLink edited[] = {
      THyperLink::Create(THyperLinkType::Url, u"https://example.com/new", u"shown", u"", u"", u"a tip"),
      THyperLink::Create(THyperLinkType::LocalFile, u"..\\..\\up\\b\u00E9.xls", u"", u"", u"", u""),
      THyperLink::Create(THyperLinkType::Unc, u"\\\\srv\\share\\c.xls", u"", u"", u"", u""),
      THyperLink::Create(THyperLinkType::CurrentWorkbook, u"", u"", u"", u"Sheet2!B2", u""),
  };
  source.SetHyperLink(1, edited[0]);
  source.SetHyperLink(2, edited[1]);
  source.SetHyperLink(3, edited[2]);
  source.AddHyperLink(TXlsCellRange::Create(20, 2, 21, 3), edited[3]);
  TSplicedRecordsCapture capture;
  workbook::TXlsFileInternals::GetSheet(source, 1).SaveToStream(capture, nullptr, nullptr);
  Bytes written;
  for (const auto& [id, data] : capture.Records) {
    if (id != 0x01B8 && id != 0x0800) continue;
    const Bytes r = Record(static_cast<uint16_t>(id), data);
    written.insert(written.end(), r.begin(), r.end());
  }
  // Written into Sheet2 (which has no links), so that every link read there is one written here.
  TRecordSplicer splicer(SplicedRecordsExtras());
  splicer.IntoSheet(1, written);
  const Bytes file = splicer.File();
  TXlsFile back;
  back.OpenBytes(file);
  back.SetActiveSheet(2);
  ASSERT_EQ(back.GetHyperLinkCount(), 4);
  for (int32_t i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    const THyperLink a = source.GetHyperLink(i), b = back.GetHyperLink(i);
    EXPECT_EQ(b.LinkType, a.LinkType);
    EXPECT_EQ(U8(b.Text), U8(a.Text));
    EXPECT_EQ(U8(b.Location), U8(a.Location));
    EXPECT_EQ(U8(b.Description), U8(a.Description));
    EXPECT_EQ(U8(b.Hint), U8(a.Hint));
    EXPECT_EQ(back.GetHyperLinkCellRange(i), source.GetHyperLinkCellRange(i));
  }
  const std::string path = tess_test::ProcessTempDir().string() + "/spliced_links.xls";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  const std::string script =
      "import sys, xlrd; s = xlrd.open_workbook(sys.argv[1], formatting_info=True).sheet_by_index(1); "
      "print(';'.join('%d,%d,%s,%s' % (h.frowx, h.fcolx, h.url_or_path or '', h.textmark or '') "
      "for h in s.hyperlink_list))";
  FILE* pipe = popen(
      ("PYTHONIOENCODING=utf-8 /usr/bin/python3 -c \"" + script + "\" " + path + " 2>/dev/null").c_str(),
      "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pclose(pipe) != 0) {
    std::remove(path.c_str());
    TESS_SKIP_UNLESS_CI("python3-xlrd is not available");
  }
  EXPECT_EQ(
      out,
      "0,6,https://example.com/new,;1,6,up\\b\xC3\xA9.xls,;2,6,\\\\srv\\share\\c.xls,;19,1,,Sheet2!B2\n");
  std::remove(path.c_str());
}

// Validations read from the file and edited through the interface are what the sheet's records carry
// when it is written: DVAL and DV records spliced into Sheet2 (which has none) read back as the same
// rules on the same cells.
TEST(SplicedRecords, EditedValidationsAreWrittenAndReadBack) {
  struct TSplicedRecordsCapture : IRecordWriter {
    std::vector<std::pair<int32_t, Bytes>> Records;
    void WriteHeader(int32_t id, int32_t) override { Records.push_back({id, {}}); }
    void WriteBytes(const uint8_t* data, size_t count) override {
      Records.back().second.insert(Records.back().second.end(), data, data + count);
    }
  };
  TXlsFile source;
  source.Open(SplicedRecordsExtras());
  source.SetActiveSheet(1);
  const int32_t read = source.GetDataValidationCount();
  ASSERT_GE(read, 2);
  TDataValidationInfo added;
  added.Create(TDataValidationDataType::Decimal, TDataValidationConditionType::GreaterThan, u"=$A$1*2+B4",
               u"", true, true, false, true, u"Too small", u"More than twice A1, \u00E9", true, u"Decimal",
               u"Type a number", TDataValidationIcon::Warning);
  source.AddDataValidation(TXlsCellRange::Create(4, 5, 5, 6), added);
  // The same rule on E9: its relative reference written for that cell, it joins the validation.
  TDataValidationInfo same = added;
  same.FirstFormula = u"=$A$1*2+B9";
  source.AddDataValidation(TXlsCellRange::Create(9, 5, 9, 5), same);
  ASSERT_EQ(source.GetDataValidationCount(), read + 1);
  TSplicedRecordsCapture capture;
  workbook::TXlsFileInternals::GetSheet(source, 1).SaveToStream(capture, nullptr, nullptr);
  Bytes written;
  int32_t dvCount = 0;
  for (const auto& [id, data] : capture.Records) {
    if (id != 0x01B2 && id != 0x01BE) continue;
    if (id == 0x01B2) {
      EXPECT_EQ(cfbtest::Get32(data, 14), static_cast<uint32_t>(read + 1));
    }
    dvCount += id == 0x01BE;
    const Bytes r = Record(static_cast<uint16_t>(id), data);
    written.insert(written.end(), r.begin(), r.end());
  }
  EXPECT_EQ(dvCount, read + 1);
  TRecordSplicer splicer(SplicedRecordsExtras());
  splicer.IntoSheet(1, written);
  TXlsFile back;
  back.OpenBytes(splicer.File());
  back.SetActiveSheet(2);
  ASSERT_EQ(back.GetDataValidationCount(), read + 1);
  for (int32_t i = 1; i <= read + 1; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.GetDataValidationInfo(i), source.GetDataValidationInfo(i));
    EXPECT_EQ(back.GetDataValidationRanges(i), source.GetDataValidationRanges(i));
  }
}

}  // namespace
}  // namespace workbook
