/*
 * Turns a Pocket Excel stream into a BIFF8 workbook stream in one forward pass. The converter
 * looks up each one-byte record id in a table to learn the body size for the file's version, then
 * converts the body. Texts and formula tokens behind a body are taken with the same cursor, so
 * they must be consumed in file order before the next record is read. Sheet records go to one
 * writer per sheet and workbook records to separate lists, which are joined in BIFF8 order only at
 * the end, when the sizes needed for the sheet offsets are known. Malformed input raises an
 * adapter error.
 */
#include "workbook/biff8/loaders/pxl_record_loader.h"

#include <string>

#include "platform/rtl/byte_reader.h"
#include "workbook/biff8/loaders/biff8_stream_writer.h"
#include "workbook/biff8/loaders/extern_sheets.h"
#include "workbook/biff8/loaders/old_formula_converter.h"
#include "workbook/biff8/loaders/old_text.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// Units of a column width (1/256 of the digit width of the default font, Arial 10: 7 pixels) per pixel.
constexpr double kColumnUnitsPerPixel = 256.0 / 7.0;
// The XF numbers of the file follow the one style XF the new stream begins with.
constexpr int32_t kXFOffset = 1;
// FORMAT records carry no number of their own here, so they are numbered from this value in file
// order. ConvertXF copies the format word of an XF unchanged, so the numbering has to agree with
// what the XFs refer to.
constexpr int32_t kFirstFormatIndex = 233;

// Maps a one-byte record id to its BIFF8 id and to the number of body bytes after the id byte.
struct TPxlId {
  uint8_t Id;
  uint16_t RecordId;
  // Body bytes in version 1 and in version 2. Trailing texts and tokens are not counted, because
  // their lengths stand inside the body.
  uint8_t Size1, Size2;
};

// The stream stores no record lengths, so a wrong size here makes the reader take body bytes for
// the next id. NAME, for example, takes 5 bytes in version 1 and 7 in version 2.
constexpr TPxlId kIds[] = {
    {0x01, Biff8Id::Blank, 5, 5},
    {0x03, Biff8Id::Number, 13, 13},
    {0x04, Biff8Id::Label, 7, 7},
    {0x05, Biff8Id::BoolErr, 7, 7},
    {0x06, Biff8Id::Formula, 16, 16},
    {0x07, Biff8Id::String, 2, 2},
    {0x08, Biff8Id::Row, 8, 8},
    {0x09, Biff8Id::Bof, 4, 4},
    {0x0A, Biff8Id::Eof, 0, 0},
    {0x18, Biff8Id::Name, 5, 7},
    {0x1D, Biff8Id::Selection, 9, 9},
    {0x1E, Biff8Id::Format, 1, 1},
    {0x25, Biff8Id::DefaultRowHeight, 4, 4},
    {0x2F, Biff8Id::FilePass, 14, 14},
    {0x31, Biff8Id::Font, 15, 15},
    {0x3D, Biff8Id::Window1, 4, 4},
    {0x3E, Biff8Id::Window2, 3, 5},
    {0x41, Biff8Id::Pane, 9, 9},
    {0x42, Biff8Id::CodePage, 2, 2},
    {0x55, Biff8Id::DefColWidth, 6, 6},
    {0x7D, Biff8Id::ColInfo, 6, 9},
    {0x85, Biff8Id::BoundSheet, 2, 2},
    {0x8C, Biff8Id::Country, 4, 4},
    {0xE0, Biff8Id::XF, 22, 22},
};

// A pxl colour: bit 7 the automatic colour, else a palette entry.
uint16_t PxlColor(uint8_t c) { return (c & 0x80) ? 64 : static_cast<uint16_t>((c + 8) & 0x7F); }

// The 16-byte body of a BIFF8 BOF: version 0x0600 and the substream kind, followed by fixed
// values.
std::vector<uint8_t> PxlBiff8Bof(uint16_t kind) {
  TBiff8Body b;
  b.U16(0x0600);
  b.U16(kind);
  b.U16(0x18D3);
  b.U16(0x07CD);
  b.U32(0);
  b.U32(0x0306);
  return b.Data();
}

// Holds the state of one conversion; Load is meant to run once per object, as the cursor and the
// lists are not reset.
class TPxlConverter {
 public:
  TPxlConverter(const std::vector<uint8_t>& stream, const std::u16string& fileName)
      : data_(stream.data()), size_(stream.size()), fileName_(fileName) {}

  TConvertedWorkbook Load() {
    // The globals, then one substream per sheet, in stream order (the file stores no sheet positions).
    const uint16_t first = NextRecord();
    // BOF has the same size in both versions, so it can be read before version_ is known.
    if (first != Biff8Id::Bof) RaiseXlsAdapterError(TXlsAdapterError::InvalidPxlFormat);
    const uint16_t bofVersion = body_.U16(0);
    if (bofVersion == 9)
      version_ = 1;
    else if (bofVersion == 270 || bofVersion == 271)
      version_ = 2;
    else
      RaiseXlsAdapterError(TXlsAdapterError::InvalidPxlFormat);
    // Consumes the globals up to their EOF; null means that there is no sheet to write to.
    Substream(nullptr);
    while (position_ < size_) {
      const uint16_t id = NextRecord();
      if (id != Biff8Id::Bof) RaiseXlsAdapterError(TXlsAdapterError::InvalidPxlFormat);
      sheets_.emplace_back();
      // The kind is taken from body_ now, because Substream overwrites body_ with the following
      // records.
      sheets_.back().Record(Biff8Id::Bof, PxlBiff8Bof(body_.U16(2)));
      // The pointer into the vector stays valid during the call, as sheets_ grows only in this
      // loop.
      Substream(&sheets_.back());
    }
    return Assemble();
  }

 private:
  // The next record's BIFF8 id, its body in body_; the end of the stream reads as EOF.
  uint16_t NextRecord() {
    // A stream that stops between records without an EOF is therefore still closed properly:
    // Substream ends and writes the sheet's EOF.
    if (position_ >= size_) {
      body_ = TOldBody();
      return Biff8Id::Eof;
    }
    const uint8_t id = data_[position_++];
    const TPxlId* known = nullptr;
    for (const TPxlId& k : kIds)
      if (k.Id == id) known = &k;
    // An unknown id has to end the load: without a size there is no way to find the record after
    // it.
    if (!known) RaiseXlsAdapterError(TXlsAdapterError::UnknownPxlToken, {static_cast<int32_t>(id)});
    const size_t n = version_ == 2 ? known->Size2 : known->Size1;
    body_ = TOldBody(Take(n), n);
    return known->RecordId;
  }

  // count bytes from the stream, checked.
  const uint8_t* Take(size_t count) {
    // Comparing with the bytes left, instead of adding count to position_, cannot overflow, since
    // position_ never passes size_.
    if (count > size_ - position_) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    const uint8_t* at = data_ + position_;
    position_ += count;
    return at;
  }

  // A text of count characters following the record: 8-bit (version 1) or UTF-16 (version 2).
  std::u16string Text(size_t count) {
    std::u16string text;
    if (version_ == 1) {
      const uint8_t* p = Take(count);
      for (size_t i = 0; i < count; ++i) text.push_back(p[i]);
    } else {
      // count is in characters, so version 2 takes twice as many bytes: 5 characters are 10 bytes.
      const uint8_t* p = Take(count * 2);
      for (size_t i = 0; i < count; ++i)
        text.push_back(static_cast<char16_t>(rtl::LoadLE<uint16_t>(p + 2 * i)));
    }
    return text;
  }

  // The XF number at a body offset, moved past the style XF: the file's XF 0 becomes 1.
  uint16_t XF(size_t at) { return static_cast<uint16_t>(body_.U16(at) + kXFOffset); }

  // Row, column (a byte at 2), XF (at 3) of a cell as the BIFF8 cell header.
  TBiff8Body CellHeader() {
    TBiff8Body b;
    b.U16(body_.U16(0));
    b.U16(body_.U8(2));
    b.U16(XF(3));
    return b;
  }

  // Takes count bytes of formula tokens from the cursor and returns them as BIFF8 tokens. They are
  // converted as version 5 tokens, with string characters of one byte in version 1 and two in
  // version 2. The result can differ in length from the input, so callers write the size of the
  // result and not the count they read.
  std::vector<uint8_t> Tokens(size_t count) {
    const uint8_t* p = Take(count);
    TOldFormulaContext c;
    // One list serves every formula and name of the workbook, so that Assemble can write its
    // records once for all of them.
    c.ExternSheets = &externSheets_;
    c.StringWidth = version_;
    c.Encoding = DefaultOldCodePage();
    c.Version = 5;
    TBiff5FormulaConverter converter;
    converter.ConvertToBiff8(p, count, 0, count, c);
    return converter.Expression();
  }

  // Converts records until EOF. A BOF before that EOF is rejected, because substreams do not nest
  // here. The EOF of the globals is not written here: Assemble adds it after the records it builds
  // itself.
  void Substream(TBiff8StreamWriter* sheet) {
    for (;;) {
      const uint16_t id = NextRecord();
      if (id == Biff8Id::Eof) break;
      if (id == Biff8Id::Bof) RaiseXlsAdapterError(TXlsAdapterError::InvalidPxlFormat);
      Convert(id, sheet);
    }
    if (sheet) sheet->Record(Biff8Id::Eof, nullptr, 0);
  }

  // One record into the BIFF8 record of the same meaning, in the sheet's records (the globals' outside
  // a sheet) or in the workbook's lists.
  void Convert(uint16_t id, TBiff8StreamWriter* sheet) {
    // Names, fonts, formats, XFs, sheet names, WINDOW1 and COUNTRY go to the workbook's lists even
    // when they are met inside a sheet; only cells and sheet settings follow this choice.
    TBiff8StreamWriter& here = sheet ? *sheet : globals_;
    // The three groups share no id, so at most one of them handles a record and the order of the
    // calls does not affect the result.
    if (ConvertCell(id, here) || ConvertSheetSetting(id, here) || ConvertGlobalsRecord(id)) return;
    // CODEPAGE: the new stream's strings are unicode.
  }

  // Cells: row, column (a byte), XF, then the value. False for another record.
  bool ConvertCell(uint16_t id, TBiff8StreamWriter& here) {
    const TOldBody& b = body_;
    switch (id) {
      case Biff8Id::Blank:
        here.Record(id, CellHeader());
        return true;
      case Biff8Id::Number: {
        TBiff8Body out = CellHeader();
        out.Bytes(b.Data() + 5, 8);
        here.Record(id, out);
        return true;
      }
      case Biff8Id::Label: {
        TBiff8Body out = CellHeader();
        // The length stands at offset 5 of the body and the characters follow the body, so Text
        // must run before the next record is read.
        out.String16(Text(b.U16(5)));
        here.Record(id, out);
        return true;
      }
      case Biff8Id::BoolErr: {
        TBiff8Body out = CellHeader();
        out.U8(b.U8(5));
        out.U8(b.U8(6));
        here.Record(id, out);
        return true;
      }
      case Biff8Id::Formula: {
        TBiff8Body out = CellHeader();
        // The 8 bytes of the cached result are copied as they are.
        out.Bytes(b.Data() + 5, 8);
        out.U16(b.U8(13) & 0x5B);
        out.U32(0);
        // Converted before the size is written, since the BIFF8 size is that of the new tokens.
        const std::vector<uint8_t> tokens = Tokens(b.U16(14));
        out.U16(static_cast<uint16_t>(tokens.size()));
        out.Bytes(tokens);
        here.Record(id, out);
        return true;
      }
      case Biff8Id::String: {
        TBiff8Body out;
        // The 2-byte body holds a one-byte length in version 1 and a 16-bit length in version 2.
        out.String16(Text(version_ == 1 ? b.U8(0) : b.U16(0)));
        here.Record(id, out);
        return true;
      }
      default:
        return false;
    }
  }

  // The sheet's rows, columns, selection, panes and window. False for another record.
  bool ConvertSheetSetting(uint16_t id, TBiff8StreamWriter& here) {
    const TOldBody& b = body_;
    switch (id) {
      case Biff8Id::Row:
        here.Record(id, Row());
        return true;
      case Biff8Id::ColInfo:
        here.Record(id, ColumnInfo());
        return true;
      case Biff8Id::DefaultRowHeight: {
        TBiff8Body out;
        // The flag moves from bit 0 to bit 1, its place in the BIFF8 record.
        out.U16((b.U8(0) & 0x01) ? 2 : 0);
        out.U16(b.U16(2));
        here.Record(id, out);
        return true;
      }
      case Biff8Id::DefColWidth: {
        TBiff8Body out;
        out.U16(b.U8(3));
        here.Record(id, out);
        return true;
      }
      case Biff8Id::Selection:
        here.Record(id, Selection());
        return true;
      case Biff8Id::Pane: {
        // The layout is that of BIFF8, one byte short: the pane number is a single byte here, and
        // the zero pads the body to 10 bytes.
        std::vector<uint8_t> out = b.Slice(0, 9);
        out.push_back(0);
        here.Record(id, out);
        return true;
      }
      case Biff8Id::Window2:
        here.Record(id, Window2());
        return true;
      default:
        return false;
    }
  }

  // ROW: the column bounds are written as zero, and the XF is cut to the 12 bits that BIFF8 gives
  // it.
  TBiff8Body Row() {
    const TOldBody& b = body_;
    const bool hidden = (b.U8(4) & 0x01) != 0;
    TBiff8Body out;
    out.U16(b.U16(0));
    out.U32(0);
    // Version 1 counts pixels and BIFF8 twips, at 15 twips a pixel: 17 pixels become 255. Version
    // 2 is already in twips.
    out.U16(static_cast<uint16_t>(version_ == 1 ? b.U16(2) * 15 : b.U16(2)));
    out.U32(0);
    // 0xC0 marks the height and the XF as set explicitly; a hidden row adds bit 0x20, which gives
    // 0xE0.
    out.U8(static_cast<uint8_t>(0xC0 | (hidden ? 0x60 : 0)));
    out.U8(0x01);
    out.U16(static_cast<uint16_t>(XF(6) & 0x0FFF));
    return out;
  }

  // COLINFO: version 1 has one column a record and its width in pixels, the hidden flag in the width.
  TBiff8Body ColumnInfo() {
    const TOldBody& b = body_;
    TBiff8Body out;
    uint16_t first, last, width, xf;
    bool hidden;
    if (version_ == 1) {
      first = last = b.U16(0);
      const uint16_t w = b.U16(2);
      // Bit 0x4000 is the hidden flag and is masked off first. 64 pixels give 2340.57, stored as
      // 2340; the small addend keeps a product that should be whole, such as 256 for 7 pixels,
      // from being cut to one less.
      width = static_cast<uint16_t>((w & 0x3FFF) * kColumnUnitsPerPixel + 0.00001);
      hidden = (w & 0x4000) != 0;
      xf = XF(4);
    } else {
      first = b.U16(0);
      last = b.U16(2);
      width = b.U16(4);
      xf = XF(6);
      hidden = (b.U8(8) & 0x01) != 0;
    }
    out.U16(first);
    out.U16(last);
    out.U16(width);
    out.U16(xf);
    out.U16(hidden ? 1 : 0);
    out.U16(0);
    return out;
  }

  // SELECTION: one range of the lower right pane, with its active cell.
  TBiff8Body Selection() {
    const TOldBody& b = body_;
    TBiff8Body out;
    out.U8(3);
    // The file holds three row and column-byte groups: the range's first cell at 0, its last cell
    // at 3 and the active cell at 6. BIFF8 wants the active cell first, then all rows before the
    // columns.
    out.U16(b.U16(6));
    out.U16(b.U8(8));
    out.U16(0);
    out.U16(1);
    out.U16(b.U16(0));
    out.U16(b.U16(3));
    out.U8(b.U8(2));
    out.U8(b.U8(5));
    return out;
  }

  // WINDOW2: the standard options; version 2 adds frozen panes and the sheet's being selected.
  TBiff8Body Window2() {
    const TOldBody& b = body_;
    uint16_t options = 0xB6;
    // A version 1 body has only 3 bytes, so the option bytes at 3 and 4 may be read only in
    // version 2.
    if (version_ == 2) {
      if (b.U8(3) & 0x08) options |= 0x0008;
      if (b.U8(4) & 0x01) options |= 0x0100;
    }
    TBiff8Body out;
    out.U16(options);
    out.U16(b.U16(0));
    out.U16(b.U8(2));
    out.U16(64);
    out.U16(0);
    out.U16(0);
    out.U16(0);
    out.U32(0);
    return out;
  }

  // The workbook's names, formats, fonts, XFs, window, sheet names and country; a password ends the
  // reading. False for another record.
  bool ConvertGlobalsRecord(uint16_t id) {
    const TOldBody& b = body_;
    switch (id) {
      case Biff8Id::Name:
        names_.Record(id, Name());
        return true;
      case Biff8Id::Format: {
        TBiff8Body out;
        // The number goes up with each FORMAT record, so none may be skipped, or all later formats
        // would shift against the XFs.
        out.U16(static_cast<uint16_t>(formatIndex_++));
        out.String16(Text(b.U8(0)));
        formats_.Record(id, out);
        return true;
      }
      case Biff8Id::FilePass:
        RaiseXlsAdapterError(TXlsAdapterError::FileIsPasswordProtected, {fileName_});
      case Biff8Id::Font: {
        // The first 14 bytes share the BIFF8 layout except for the colour; the byte at 14 is the
        // length of the name that follows the body.
        TBiff8Body out(b.Slice(0, 14));
        out.SetU16(4, PxlColor(b.U8(4)));
        out.String8(Text(b.U8(14)));
        fonts_.Record(id, out);
        return true;
      }
      case Biff8Id::XF:
        xfs_.Record(id, ConvertXF());
        return true;
      case Biff8Id::Window1:
        globals_.Record(id, Window1());
        return true;
      case Biff8Id::BoundSheet:
        // Only the name is kept; the sheet it belongs to follows from its place in the list.
        sheetNames_.push_back(Text(b.U8(1)));
        return true;
      case Biff8Id::Country:
        globals_.Record(id, b.Data(), b.Size());
        return true;
      default:
        return false;
    }
  }

  // NAME: version 2 puts an option byte (bit 0: hidden) before the name's length.
  TBiff8Body Name() {
    const TOldBody& b = body_;
    // The length, token size and sheet word stand at 0, 1 and 3 in version 1, and at 2, 3 and 5 in
    // version 2.
    const size_t at = version_ == 2 ? 2 : 0;
    const bool hiddenName = version_ == 2 && (b.U8(0) & 0x01) != 0;
    const size_t length = b.U8(at);
    const uint16_t sheetWord = b.U16(at + 3);
    // The name comes before the tokens in the stream, so these two calls cannot change places.
    const std::u16string name = Text(length);
    const std::vector<uint8_t> tokens = Tokens(b.U16(at + 1));
    TBiff8Body out;
    out.U16(hiddenName ? 0x0001 : 0);
    out.U8(0);
    out.U8(static_cast<uint8_t>(length));
    out.U16(static_cast<uint16_t>(tokens.size()));
    out.U16(0);
    // 0xFFFF becomes 0, the BIFF8 value for a name that belongs to the whole workbook.
    out.U16(sheetWord == 0xFFFF ? 0 : sheetWord);
    out.U32(0);
    out.Characters(name);
    out.Bytes(tokens);
    return out;
  }

  // WINDOW1: the window's place from the file, BIFF8's defaults for the rest.
  std::vector<uint8_t> Window1() {
    const TOldBody& b = body_;
    std::vector<uint8_t> out(18, 0);
    out[8] = 0x38;
    // Offset 10 of a BIFF8 WINDOW1 is the index of the active sheet.
    out[10] = b.U8(2);
    out[11] = b.U8(3);
    out[14] = 1;
    // The width of the sheet tabs against the scroll bar, in thousandths.
    out[16] = static_cast<uint8_t>(600 & 0xFF);
    out[17] = static_cast<uint8_t>(600 >> 8);
    return out;
  }

  // Builds the 20-byte BIFF8 XF from the 22-byte record. The parent stays 0, the style XF that
  // Assemble writes first.
  std::vector<uint8_t> ConvertXF() {
    const TOldBody& b = body_;
    // Version 1 has the format, alignment and border fields two bytes later than version 2; the
    // font at 0 and the fill at 14 do not move.
    const size_t k = version_ == 1 ? 2 : 0;
    std::vector<uint8_t> x(20, 0);
    x[0] = b.U8(0);
    x[1] = b.U8(1);
    const uint16_t format = b.U16(2 + k);
    x[2] = static_cast<uint8_t>(format);
    x[3] = static_cast<uint8_t>(format >> 8);
    x[4] = 1;
    const uint8_t align = b.U8(10 + k);
    const int32_t v = (align >> 4) & 0x03;
    // The file's vertical alignment is one higher than BIFF8's, and 0 wraps to 3. For 0x32, v is
    // 3, which becomes 2 (bottom), so the byte written is 0x22.
    x[6] = static_cast<uint8_t>((align & 0x0F) | (((v - 1) & 3) << 4));
    x[9] = 0xFC;
    const uint8_t fill = b.U8(14);
    // 0xFF means no fill: the pattern stays 0 and both colours automatic. Otherwise the 4 in byte
    // 17 is the solid pattern, number 1 in the top six bits, and the fill goes into the low 7 bits
    // of byte 18.
    if (fill == 0xFF) {
      x[18] = 0xC0;
    } else {
      x[17] = 4;
      x[18] = static_cast<uint8_t>(PxlColor(fill) | 0x80);
    }
    x[19] = 0x20;
    if (version_ == 1) {
      // The same bytes that version 2 gets when both colours of a pair are automatic: 64 | (64 <<
      // 7) is 0x2040.
      x[12] = 0x40;
      x[13] = 0x20;
      x[14] = 0x40;
      x[15] = 0x20;
    } else {
      // Each word packs two 7-bit colours: top and bottom here, left and right in c12.
      const uint16_t c14 = static_cast<uint16_t>(PxlColor(b.U8(16)) | (PxlColor(b.U8(18)) << 7));
      const uint16_t c12 = static_cast<uint16_t>(PxlColor(b.U8(17)) | (PxlColor(b.U8(19)) << 7));
      x[12] = static_cast<uint8_t>(c12);
      x[13] = static_cast<uint8_t>(c12 >> 8);
      x[14] = static_cast<uint8_t>(c14);
      x[15] = static_cast<uint8_t>(c14 >> 8);
    }
    const uint8_t borders = b.U8(11 + k);
    // One bit per side becomes the thin line style 1 in that side's nibble: left and right in byte
    // 10, top and bottom in byte 11.
    if (borders & 0x02) x[10] = 1;
    if (borders & 0x08) x[10] = static_cast<uint8_t>(x[10] | 0x10);
    if (borders & 0x01) x[11] = 1;
    if (borders & 0x04) x[11] = static_cast<uint8_t>(x[11] | 0x10);
    return x;
  }

  // Joins the globals in BIFF8 order and appends the sheets. It empties the writers with Take, so
  // it can run only once, after the last record is converted.
  TConvertedWorkbook Assemble() {
    TBiff8StreamWriter head;
    head.Record(Biff8Id::Bof, PxlBiff8Bof(Biff8BofKind::Globals));
    TBiff8Body cp;
    cp.U16(1200);
    head.Record(Biff8Id::CodePage, cp);
    head.Append(globals_.Take());
    head.Append(fonts_.Take());
    head.Append(formats_.Take());
    // The style XF the file's cell XFs hang from.
    std::vector<uint8_t> style(20, 0);
    // The word 0xFFF5 marks a locked style XF without a parent.
    style[4] = 0xF5;
    style[5] = 0xFF;
    style[6] = 0x20;
    style[18] = 0xC0;
    style[19] = 0x20;
    head.Record(Biff8Id::XF, style);
    head.Append(xfs_.Take());
    // As many sheets as substreams; names from the BOUNDSHEET records where the file has them.
    std::vector<TBiff8Body> bounds(sheets_.size());
    size_t boundBytes = 0;
    for (size_t i = 0; i < sheets_.size(); ++i) {
      // A placeholder for the stream offset, filled in below once the size of everything before
      // the sheets is known.
      bounds[i].U32(0);
      bounds[i].U16(0);
      std::u16string name = i < sheetNames_.size() ? sheetNames_[i] : std::u16string();
      // A sheet without a stored name gets its 1-based number, so the third becomes Sheet3.
      if (name.empty()) {
        name = u"Sheet";
        for (char ch : std::to_string(i + 1)) name.push_back(static_cast<char16_t>(ch));
      }
      bounds[i].String8(name.substr(0, 31));
      boundBytes += 4 + bounds[i].Size();
    }
    const std::vector<uint8_t> references = externSheets_.Biff8Records(static_cast<int32_t>(sheets_.size()));
    const std::vector<uint8_t> names = names_.Take();
    // The first sheet starts after the head so far, the BOUNDSHEET records, the references, the
    // names and the 4-byte header of the EOF. Whatever is added between here and the first sheet
    // must be counted too, or each offset will point to the wrong place.
    size_t offset = head.Size() + boundBytes + references.size() + names.size() + 4;
    for (size_t i = 0; i < sheets_.size(); ++i) {
      std::vector<uint8_t>& d = bounds[i].Data();
      for (int k = 0; k < 4; ++k) d[static_cast<size_t>(k)] = static_cast<uint8_t>(offset >> (8 * k));
      head.Record(Biff8Id::BoundSheet, bounds[i]);
      // Each sheet begins where the one before it ends, so sheets_ must be appended below in this
      // same order.
      offset += sheets_[i].Size();
    }
    head.Append(references);
    head.Append(names);
    head.Record(Biff8Id::Eof, nullptr, 0);
    for (TBiff8StreamWriter& s : sheets_) head.Append(s.Take());
    if (sheets_.empty()) RaiseXlsAdapterError(TXlsAdapterError::InvalidPxlFormat);
    TConvertedWorkbook result;
    result.Stream = head.Take();
    result.Version = version_;
    result.PocketExcel = true;
    return result;
  }

  // Points into the caller's stream, which has to outlive the converter.
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  std::u16string fileName_;
  int32_t version_ = 1;
  TOldBody body_;
  int32_t formatIndex_ = kFirstFormatIndex;
  TExternSheetList externSheets_;
  // Kept apart so that Assemble can order the groups whatever their order in the file.
  TBiff8StreamWriter globals_, fonts_, formats_, xfs_, names_;
  std::vector<std::u16string> sheetNames_;
  std::vector<TBiff8StreamWriter> sheets_;
};

}  // namespace

// Needs 5 bytes: the BOF id, the version and the kind, where 5 stands for workbook globals. The
// size is tested before any byte is read.
bool TPxlRecordLoader::IsPxlStream(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 5 || data[0] != 0x09) return false;
  const int32_t version = rtl::LoadLE<uint16_t>(data + 1);
  const int32_t kind = rtl::LoadLE<uint16_t>(data + 3);
  return (version == 9 || version == 270 || version == 271) && kind == 5;
}

TConvertedWorkbook TPxlRecordLoader::Load(const std::vector<uint8_t>& stream,
                                          const std::u16string& fileName) {
  if (!IsPxlStream(stream.data(), stream.size())) RaiseXlsAdapterError(TXlsAdapterError::InvalidPxlFormat);
  TPxlConverter converter(stream, fileName);
  return converter.Load();
}

}  // namespace workbook
