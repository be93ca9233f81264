// Writes the empty-workbook templates of the workbook engine: one BIFF8 workbook per Excel version,
// each with minimal globals and one worksheet "Sheet1" whose records are those an empty workbook of
// that version holds, put through the engine's own compound-file writer and packed into one zip
// archive (EmptyFiles.zip) that the engine embeds.
//
// Usage: make_empty_workbooks OUTPUT.zip
// Run it after changing this file and commit the archive (workbook/model/templates/EmptyFiles.zip).
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/byte_writer.h"
#include "platform/rtl/compound_file_layout.h"
#include "platform/rtl/files.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/streams.h"

namespace {

namespace Biff8Id = workbook::Biff8Id;

using Bytes = std::vector<uint8_t>;

void Record(Bytes& out, uint16_t id, const Bytes& data = {}) {
  rtl::AppendLE<uint16_t>(out, id);
  rtl::AppendLE<uint16_t>(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes b;
  for (uint32_t w : words) rtl::AppendLE<uint16_t>(b, w);
  return b;
}

Bytes DoubleData(double v) {
  Bytes b;
  rtl::AppendLE<double>(b, v);
  return b;
}

// A BIFF8 string with a 16-bit count, 8-bit characters.
Bytes Text16(const std::string& s) {
  Bytes b;
  rtl::AppendLE<uint16_t>(b, static_cast<uint32_t>(s.size()));
  b.push_back(0);
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

// The header of a future record: its own id, no flags, 8 reserved bytes.
Bytes FutureHeader(uint16_t id) {
  Bytes b;
  rtl::AppendLE<uint16_t>(b, id);
  rtl::AppendLE<uint16_t>(b, 0);
  b.insert(b.end(), 8, 0);
  return b;
}

struct TVersion {
  const char* Entry;
  uint8_t VersionByte;  // byte 13 of the globals BOF: 0 (97-2003), 4 (2007), 6, 7, 8
  uint16_t Build;
  bool Modern;  // the 2007 layout and later
  uint16_t DefaultRowHeight;
  bool PrinterSettings;
  uint16_t Resolution;
  bool Pls;
};

const TVersion kVersions[] = {
    {"EmptyWorkbook.xls", 0, 0x0DBB, false, 255, false, 0, false},
    {"EmptyWorkbook2007.xls", 4, 0x2CE7, true, 300, true, 300, false},
    {"EmptyWorkbook2010.xls", 6, 0x3A5C, true, 300, true, 300, false},
    {"EmptyWorkbook2013.xls", 7, 0x3C5B, true, 300, true, 300, false},
    {"EmptyWorkbook2016.xls", 8, 0x4159, true, 300, true, 600, true},
    {"EmptyWorkbook2019.xls", 8, 0x4F5B, true, 285, false, 0, false},
};

Bytes Bof(const TVersion& v, uint16_t type) {
  Bytes b = Words({0x0600, type, v.Build, 0x07CD});
  rtl::AppendLE<uint32_t>(b, 0x000000C1);
  rtl::AppendLE<uint32_t>(b, 0x00000406);
  b[13] = v.VersionByte;
  if (v.VersionByte >= 7) {  // the file was saved by a version that also writes the 2013 features
    b[10] = v.VersionByte == 7 ? 1 : 2;
  }
  return b;
}

Bytes Font(bool modern) {
  const std::string name = modern ? "Calibri" : "Arial";
  Bytes b = Words({modern ? 220u : 200u, 0, 0x7FFF, 400, 0});
  b.push_back(0);               // underline
  b.push_back(modern ? 2 : 0);  // family: swiss for the modern font
  b.push_back(0);               // character set
  b.push_back(0);               // reserved
  b.push_back(static_cast<uint8_t>(name.size()));
  b.push_back(1);  // UTF-16
  for (char c : name) rtl::AppendLE<uint16_t>(b, static_cast<uint8_t>(c));
  return b;
}

Bytes Xf(uint16_t font, uint16_t format, bool style, uint16_t usedAttributes) {
  Bytes b = Words({font, format, style ? 0xFFF5u : 0x0001u, 0x0020});
  rtl::AppendLE<uint16_t>(b, static_cast<uint32_t>(usedAttributes) << 8);
  rtl::AppendLE<uint16_t>(b, 0);
  rtl::AppendLE<uint16_t>(b, 0);
  rtl::AppendLE<uint32_t>(b, 0);
  rtl::AppendLE<uint16_t>(b, 0x20C0);
  return b;
}

Bytes Globals(const TVersion& v, size_t& boundSheetOffset) {
  Bytes out;
  Record(out, Biff8Id::Bof, Bof(v, 0x0005));
  Record(out, Biff8Id::InterfaceHdr, Words({0x04B0}));  // INTERFACEHDR
  Record(out, Biff8Id::Mms, Words({0}));                // MMS
  Record(out, Biff8Id::InterfaceEnd);                   // INTERFACEEND
  {
    Bytes name = Text16("");  // WRITEACCESS: the user name, padded with blanks
    name.resize(112, ' ');
    Record(out, Biff8Id::WriteAccess, name);
  }
  Record(out, Biff8Id::CodePage, Words({0x04B0}));                                      // CODEPAGE
  Record(out, Biff8Id::Dsf, Words({0}));                                                // DSF
  Record(out, Biff8Id::TabId, Words({1}));                                              // TABID
  Record(out, Biff8Id::FnGroupCount, Words({14}));                                      // FNGROUPCOUNT
  Record(out, Biff8Id::WindowProtect, Words({0}));                                      // WINDOWPROTECT
  Record(out, Biff8Id::Protect, Words({0}));                                            // PROTECT
  Record(out, Biff8Id::Password, Words({0}));                                           // PASSWORD
  Record(out, Biff8Id::Prot4Rev, Words({0}));                                           // PROT4REV
  Record(out, Biff8Id::Prot4RevPass, Words({0}));                                       // PROT4REVPASS
  Record(out, Biff8Id::Window1, Words({360, 240, 14940, 9150, 0x0038, 0, 0, 1, 600}));  // WINDOW1
  Record(out, Biff8Id::Backup, Words({0}));                                             // BACKUP
  Record(out, Biff8Id::HideObj, Words({0}));                                            // HIDEOBJ
  Record(out, Biff8Id::DateMode, Words({0}));                                           // DATEMODE
  Record(out, Biff8Id::Precision, Words({1}));                                          // PRECISION
  Record(out, Biff8Id::RefreshAll, Words({0}));                                         // REFRESHALL
  Record(out, Biff8Id::BookBool, Words({0}));                                           // BOOKBOOL
  for (int i = 0; i < 4; ++i) Record(out, Biff8Id::Font, Font(v.Modern));
  // Fifteen style formats (Normal, then the outline level styles), one cell format.
  Record(out, Biff8Id::XF, Xf(0, 0, true, 0));
  for (int i = 0; i < 14; ++i) Record(out, Biff8Id::XF, Xf(0, 0, true, 0xF4));
  Record(out, Biff8Id::XF, Xf(0, 0, false, 0));
  {
    Bytes normal = Words({0x8000});
    normal.push_back(0);                  // built-in style 0: Normal
    normal.push_back(0xFF);               // no level
    Record(out, Biff8Id::Style, normal);  // STYLE
  }
  Record(out, Biff8Id::UsesElfs, Words({0}));  // USESELFS
  boundSheetOffset = out.size() + 4;
  {
    Bytes sheet;
    rtl::AppendLE<uint32_t>(sheet, 0);  // stream position of the sheet's BOF, set once known
    rtl::AppendLE<uint16_t>(sheet, 0);  // visible worksheet
    sheet.push_back(6);
    sheet.push_back(0);
    for (char c : std::string("Sheet1")) sheet.push_back(static_cast<uint8_t>(c));
    Record(out, Biff8Id::BoundSheet, sheet);  // BOUNDSHEET
  }
  Record(out, Biff8Id::Country, Words({1, 1}));  // COUNTRY
  {
    Bytes sst;
    rtl::AppendLE<uint32_t>(sst, 0);
    rtl::AppendLE<uint32_t>(sst, 0);
    Record(out, Biff8Id::Sst, sst);  // SST
  }
  Record(out, Biff8Id::ExtSst, Words({8}));  // EXTSST
  if (v.Modern) {
    // The built-in Office theme, named by its version alone: no theme package follows.
    Bytes theme = FutureHeader(0x0896);
    rtl::AppendLE<uint32_t>(theme, 124226);
    Record(out, Biff8Id::Theme, theme);  // THEME
  }
  Record(out, Biff8Id::Eof);  // EOF
  return out;
}

// The printer description of the 2016 template: a DEVMODE for letter paper, portrait, 600 dots per
// inch, one copy, after the 16-bit printer type.
Bytes PlsData() {
  Bytes b = Words({0});  // printer type
  const std::string device = "Printer";
  Bytes name(64, 0);
  for (size_t i = 0; i < device.size(); ++i) name[2 * i] = static_cast<uint8_t>(device[i]);
  b.insert(b.end(), name.begin(), name.end());
  rtl::AppendLE<uint16_t>(b, 0x0401);      // version of the printer-description layout
  rtl::AppendLE<uint16_t>(b, 0x0001);      // driver version
  rtl::AppendLE<uint16_t>(b, 220);         // size of the public part
  rtl::AppendLE<uint16_t>(b, 0);           // driver-private bytes
  rtl::AppendLE<uint32_t>(b, 0x00000F03);  // fields: orientation, paper size, scale, copies, quality
  rtl::AppendLE<uint16_t>(b, 1);           // portrait
  rtl::AppendLE<uint16_t>(b, 1);           // letter
  rtl::AppendLE<uint16_t>(b, 0);           // paper length
  rtl::AppendLE<uint16_t>(b, 0);           // paper width
  rtl::AppendLE<uint16_t>(b, 100);         // scale
  rtl::AppendLE<uint16_t>(b, 1);           // copies
  rtl::AppendLE<uint16_t>(b, 7);           // default source
  rtl::AppendLE<uint16_t>(b, 600);         // print quality
  rtl::AppendLE<uint16_t>(b, 1);           // colour
  rtl::AppendLE<uint16_t>(b, 1);           // duplex
  rtl::AppendLE<uint16_t>(b, 600);         // y resolution
  rtl::AppendLE<uint16_t>(b, 0);           // true-type option
  rtl::AppendLE<uint16_t>(b, 1);           // collate
  b.resize(2 + 220, 0);                    // form name and the rest of the public part
  return b;
}

Bytes Setup(const TVersion& v) {
  if (!v.Modern) {
    Bytes b = Words({0, 100, 1, 1, 1, 0x0004, 0, 0});
    rtl::AppendLE<double>(b, 0);
    rtl::AppendLE<double>(b, 0);
    rtl::AppendLE<uint16_t>(b, 0);
    return b;
  }
  uint16_t options = v.PrinterSettings ? 0x0002 : 0x0006;
  Bytes b = Words({1, 100, 1, 1, 1, options, v.Resolution, v.Resolution});
  rtl::AppendLE<double>(b, 0.3);
  rtl::AppendLE<double>(b, 0.3);
  rtl::AppendLE<uint16_t>(b, 1);
  return b;
}

Bytes Sheet(const TVersion& v, size_t sheetOffset) {
  Bytes out;
  Record(out, Biff8Id::Bof, Bof(v, 0x0010));
  const size_t indexAt = out.size() + 4;
  {
    Bytes index;
    for (int i = 0; i < 4; ++i) rtl::AppendLE<uint32_t>(index, 0);
    Record(out, Biff8Id::Index, index);  // INDEX: no rows, the DEFCOLWIDTH position set below
  }
  Record(out, Biff8Id::CalcMode, Words({1}));                              // CALCMODE automatic
  Record(out, Biff8Id::CalcCount, Words({100}));                           // CALCCOUNT
  Record(out, Biff8Id::RefMode, Words({1}));                               // REFMODE A1
  Record(out, Biff8Id::Iteration, Words({0}));                             // ITERATION off
  Record(out, Biff8Id::Delta, DoubleData(0.001));                          // DELTA
  Record(out, Biff8Id::SaveRecalc, Words({1}));                            // SAVERECALC
  Record(out, Biff8Id::PrintHeaders, Words({0}));                          // PRINTHEADERS
  Record(out, Biff8Id::PrintGridlines, Words({0}));                        // PRINTGRIDLINES
  Record(out, Biff8Id::GridSet, Words({1}));                               // GRIDSET
  Record(out, Biff8Id::Guts, Words({0, 0, 0, 0}));                         // GUTS
  Record(out, Biff8Id::DefaultRowHeight, Words({0, v.DefaultRowHeight}));  // DEFAULTROWHEIGHT
  Record(out, Biff8Id::WsBool, Words({0x04C1}));                           // WSBOOL
  Record(out, Biff8Id::Header);                                            // HEADER
  Record(out, Biff8Id::Footer);                                            // FOOTER
  Record(out, Biff8Id::HCenter, Words({0}));                               // HCENTER
  Record(out, Biff8Id::VCenter, Words({0}));                               // VCENTER
  if (v.Modern) {
    Record(out, Biff8Id::LeftMargin, DoubleData(0.7));     // LEFTMARGIN
    Record(out, Biff8Id::RightMargin, DoubleData(0.7));    // RIGHTMARGIN
    Record(out, Biff8Id::TopMargin, DoubleData(0.75));     // TOPMARGIN
    Record(out, Biff8Id::BottomMargin, DoubleData(0.75));  // BOTTOMMARGIN
  }
  if (v.Pls) Record(out, Biff8Id::Pls, PlsData());
  Record(out, Biff8Id::Setup, Setup(v));
  if (v.Modern) {
    Bytes hf = FutureHeader(0x089C);
    hf.insert(hf.end(), 16, 0);           // the sheet's own page setup
    rtl::AppendLE<uint16_t>(hf, 0x000C);  // scale with the document, align with the margins
    for (int i = 0; i < 4; ++i) rtl::AppendLE<uint16_t>(hf, 0);
    Record(out, Biff8Id::HeaderFooter, hf);  // HEADERFOOTER
  }
  rtl::WriteLE<uint32_t>(out, indexAt + 12, static_cast<uint32_t>(sheetOffset + out.size()));
  Record(out, Biff8Id::DefColWidth, Words({v.Modern ? 8u : 10u}));  // DEFCOLWIDTH
  Record(out, Biff8Id::Dimensions, Bytes(14, 0));                   // DIMENSIONS
  {
    Bytes w2 = Words({0x06B6, 0, 0, 64, 0, 0, 0});
    rtl::AppendLE<uint32_t>(w2, 0);
    Record(out, Biff8Id::Window2, w2);  // WINDOW2
  }
  if (v.Modern) {
    Bytes plv = FutureHeader(0x088B);
    rtl::AppendLE<uint16_t>(plv, 100);     // zoom
    rtl::AppendLE<uint16_t>(plv, 0x0002);  // ruler shown; not in page layout view
    Record(out, Biff8Id::Plv, plv);
  }
  {
    Bytes sel;
    sel.push_back(3);
    rtl::AppendLE<uint16_t>(sel, 0);  // active row
    rtl::AppendLE<uint16_t>(sel, 0);  // active column
    rtl::AppendLE<uint16_t>(sel, 0);  // active reference
    rtl::AppendLE<uint16_t>(sel, 1);  // one range: A1
    rtl::AppendLE<uint16_t>(sel, 0);
    rtl::AppendLE<uint16_t>(sel, 0);
    sel.push_back(0);
    sel.push_back(0);
    Record(out, Biff8Id::Selection, sel);  // SELECTION
  }
  if (v.Modern) {
    Bytes feat = FutureHeader(0x0867);
    rtl::AppendLE<uint16_t>(feat, 2);  // sheet protection options
    feat.push_back(1);
    rtl::AppendLE<uint32_t>(feat, 0xFFFFFFFF);
    rtl::AppendLE<uint32_t>(feat, 0x00004400);  // select locked and unlocked cells
    Record(out, Biff8Id::FeatHdr, feat);        // FEATHDR
  } else {
    Record(out, Biff8Id::PhoneticInfo, Bytes{0x00, 0x00, 0x37, 0x00, 0x00, 0x00});  // PHONETIC
  }
  Record(out, Biff8Id::Eof);
  return out;
}

Bytes WorkbookStream(const TVersion& v) {
  size_t boundSheetAt = 0;
  Bytes book = Globals(v, boundSheetAt);
  rtl::WriteLE<uint32_t>(book, boundSheetAt, static_cast<uint32_t>(book.size()));
  Bytes sheet = Sheet(v, book.size());
  book.insert(book.end(), sheet.begin(), sheet.end());
  return book;
}

void PutDirectoryEntry(uint8_t* slot, const std::u16string& name, uint8_t type, uint32_t child) {
  namespace e = rtl::cfb::entry;
  for (size_t i = 0; i < name.size(); ++i) rtl::StoreLE<uint16_t>(slot + e::kName + 2 * i, name[i]);
  rtl::StoreLE<uint16_t>(slot + e::kNameBytes, static_cast<uint16_t>(2 * (name.size() + 1)));
  slot[e::kType] = type;
  slot[e::kColour] = 1;
  auto put32 = [&](uint32_t off, uint32_t v) { rtl::StoreLE<uint32_t>(slot + off, v); };
  put32(e::kLeft, rtl::cfb::kNoStream);
  put32(e::kRight, rtl::cfb::kNoStream);
  put32(e::kChild, child);
  put32(e::kStartSector, rtl::cfb::kEndOfChain);
  put32(e::kSizeLow, 0);
}

// A compound file with the root and one empty stream "Workbook": the writer's starting point.
Bytes EmptyContainer() {
  namespace h = rtl::cfb::header;
  Bytes file(3 * 512, 0);
  std::memcpy(file.data(), rtl::cfb::kSignature, 8);
  auto put16 = [&](size_t off, uint16_t v) { rtl::WriteLE<uint16_t>(file, static_cast<int64_t>(off), v); };
  put16(h::kMinorVersion, 0x003E);
  put16(h::kMajorVersion, 3);
  put16(h::kByteOrder, 0xFFFE);
  put16(h::kSectorShift, 9);
  put16(h::kMiniSectorShift, 6);
  rtl::WriteLE<uint32_t>(file, h::kFatSectors, 1);
  rtl::WriteLE<uint32_t>(file, h::kFirstDirectorySector, 1);
  rtl::WriteLE<uint32_t>(file, h::kMiniStreamCutoff, h::kMiniStreamCutoffValue);
  rtl::WriteLE<uint32_t>(file, h::kFirstMiniFatSector, rtl::cfb::kEndOfChain);
  rtl::WriteLE<uint32_t>(file, h::kFirstDifatSector, rtl::cfb::kEndOfChain);
  for (uint32_t j = 0; j < h::kDifatCount; ++j)
    rtl::WriteLE<uint32_t>(file, h::kDifat + 4 * j, rtl::cfb::kFreeSect);
  rtl::WriteLE<uint32_t>(file, h::kDifat, 0);
  // Sector 0: the FAT (itself, then the directory's one sector).
  for (size_t k = 0; k < 128; ++k) rtl::WriteLE<uint32_t>(file, 512 + 4 * k, rtl::cfb::kFreeSect);
  rtl::WriteLE<uint32_t>(file, 512, rtl::cfb::kFatSect);
  rtl::WriteLE<uint32_t>(file, 516, rtl::cfb::kEndOfChain);
  // Sector 1: the directory.
  uint8_t* dir = file.data() + 1024;
  PutDirectoryEntry(dir, u"Root Entry", rtl::cfb::entry::kTypeRoot, 1);
  PutDirectoryEntry(dir + 128, u"Workbook", rtl::cfb::entry::kTypeStream, rtl::cfb::kNoStream);
  for (int k = 2; k < 4; ++k) {
    uint8_t* slot = dir + 128 * k;
    rtl::WriteLE<uint32_t>(file, static_cast<size_t>(slot - file.data()) + rtl::cfb::entry::kLeft,
                           rtl::cfb::kNoStream);
    rtl::WriteLE<uint32_t>(file, static_cast<size_t>(slot - file.data()) + rtl::cfb::entry::kRight,
                           rtl::cfb::kNoStream);
    rtl::WriteLE<uint32_t>(file, static_cast<size_t>(slot - file.data()) + rtl::cfb::entry::kChild,
                           rtl::cfb::kNoStream);
  }
  return file;
}

Bytes CompoundFile(const Bytes& workbook) {
  Bytes base = EmptyContainer();
  workbook::TReadOnlyMemoryStream in(base);
  workbook::TMemoryStream out;
  auto ole = workbook::TOle2File::CreateOnStream(in);
  ole->PrepareForWrite(out, u"Workbook");
  ole->WriteRaw(workbook.data(), static_cast<int64_t>(workbook.size()));
  ole->Close();
  return out.Bytes();
}

// A zip archive of deflated entries, with a fixed time stamp so that the output is the same each run.
class TZipWriter {
 public:
  void Add(const std::string& name, const Bytes& data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    Bytes packed(compressBound(static_cast<uLong>(data.size())) + 64);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);

    TEntry e{name, static_cast<uint32_t>(crc), static_cast<uint32_t>(packed.size()),
             static_cast<uint32_t>(data.size()), static_cast<uint32_t>(out_.size())};
    rtl::AppendLE<uint32_t>(out_, 0x04034B50);
    Common(e);
    out_.insert(out_.end(), name.begin(), name.end());
    out_.insert(out_.end(), packed.begin(), packed.end());
    entries_.push_back(e);
  }

  Bytes Finish() {
    Bytes dir;
    for (const TEntry& e : entries_) {
      rtl::AppendLE<uint32_t>(dir, 0x02014B50);
      rtl::AppendLE<uint16_t>(dir, 20);  // made by
      Bytes common;
      std::swap(common, out_);
      Common(e);
      std::swap(common, out_);
      dir.insert(dir.end(), common.begin(), common.end());
      rtl::AppendLE<uint16_t>(dir, 0);  // comment
      rtl::AppendLE<uint16_t>(dir, 0);  // disk
      rtl::AppendLE<uint16_t>(dir, 0);  // internal attributes
      rtl::AppendLE<uint32_t>(dir, 0);  // external attributes
      rtl::AppendLE<uint32_t>(dir, e.Offset);
      dir.insert(dir.end(), e.Name.begin(), e.Name.end());
    }
    Bytes all = out_;
    const uint32_t dirAt = static_cast<uint32_t>(all.size());
    all.insert(all.end(), dir.begin(), dir.end());
    rtl::AppendLE<uint32_t>(all, 0x06054B50);
    rtl::AppendLE<uint16_t>(all, 0);
    rtl::AppendLE<uint16_t>(all, 0);
    rtl::AppendLE<uint16_t>(all, static_cast<uint32_t>(entries_.size()));
    rtl::AppendLE<uint16_t>(all, static_cast<uint32_t>(entries_.size()));
    rtl::AppendLE<uint32_t>(all, static_cast<uint32_t>(dir.size()));
    rtl::AppendLE<uint32_t>(all, dirAt);
    rtl::AppendLE<uint16_t>(all, 0);
    return all;
  }

 private:
  struct TEntry {
    std::string Name;
    uint32_t Crc, Packed, Size, Offset;
  };
  void Common(const TEntry& e) {
    rtl::AppendLE<uint16_t>(out_, 20);      // version needed
    rtl::AppendLE<uint16_t>(out_, 0);       // flags
    rtl::AppendLE<uint16_t>(out_, 8);       // deflated
    rtl::AppendLE<uint16_t>(out_, 0);       // time 00:00
    rtl::AppendLE<uint16_t>(out_, 0x5A21);  // date 2025-01-01
    rtl::AppendLE<uint32_t>(out_, e.Crc);
    rtl::AppendLE<uint32_t>(out_, e.Packed);
    rtl::AppendLE<uint32_t>(out_, e.Size);
    rtl::AppendLE<uint16_t>(out_, static_cast<uint32_t>(e.Name.size()));
    rtl::AppendLE<uint16_t>(out_, 0);
  }
  Bytes out_;
  std::vector<TEntry> entries_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_empty_workbooks OUTPUT.zip\n");
    return 1;
  }
  try {
    TZipWriter zip;
    for (const TVersion& v : kVersions) zip.Add(v.Entry, CompoundFile(WorkbookStream(v)));
    rtl::WriteFileAtomic(argv[1], zip.Finish());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_empty_workbooks: %s\n", e.what());
    return 1;
  }
  return 0;
}
