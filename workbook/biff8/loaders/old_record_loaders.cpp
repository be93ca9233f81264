#include "workbook/biff8/loaders/old_record_loaders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/unicode.h"
#include "workbook/biff8/drawing/biff5_pictures.h"
#include "workbook/biff8/filepass_record.h"
#include "workbook/biff8/loaders/biff8_stream_writer.h"
#include "workbook/biff8/loaders/extern_sheets.h"
#include "workbook/biff8/loaders/old_formula_converter.h"
#include "workbook/biff8/loaders/old_record_conversions.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/ole2/biff8_limits.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

const char* TConvertedWorkbook::FormatName() const {
  if (PocketExcel) return "pxl";
  switch (Version) {
    case 2:
      return "xls2";
    case 3:
      return "xls3";
    case 4:
      return "xls4";
    default:
      return "xls5";
  }
}

namespace {

constexpr uint16_t kEof = Biff8Id::Eof;
// The ids of the Excel 2-4 records that BIFF8 gave up or numbers otherwise; the others are the BIFF8 ids.
namespace OldId {
constexpr uint16_t BlankBiff2 = 0x0001, IntegerBiff2 = 0x0002, NumberBiff2 = 0x0003, LabelBiff2 = 0x0004,
                   BoolErrBiff2 = 0x0005, StringBiff2 = 0x0007, RowBiff2 = 0x0008, BofBiff2 = 0x0009,
                   FormatBiff2 = 0x001E, ColumnDefault = 0x0020, Gcw = 0x00AB, ArrayBiff2 = 0x0021,
                   ColWidth = 0x0024, DefaultRowHeightBiff2 = 0x0025, Font2 = 0x0032, TableBiff2 = 0x0036,
                   Table2Biff2 = 0x0037, Window2Biff2 = 0x003E, XfBiff2 = 0x0043, Ixfe = 0x0044,
                   FontColor = 0x0045, FormulaBiff3 = 0x0206, BofBiff3 = 0x0209, NameBiff3 = 0x0218,
                   FontBiff3 = 0x0231, XfBiff3 = 0x0243, FormulaBiff4 = 0x0406, BofBiff4 = 0x0409,
                   XfBiff4 = 0x0443;
}  // namespace OldId
constexpr size_t kMaxRecordSize = 8234;  // a size of this or more is no record
// The BOF kind of the data sheet of an embedded chart object.
constexpr uint16_t kChartDataKind = 0x8000;

bool IsBofId(uint16_t id) {
  return id == OldId::BofBiff2 || id == OldId::BofBiff3 || id == OldId::BofBiff4 || id == Biff8Id::Bof;
}

// The cell records: one ends the wait for the STRING record of a formula's text result.
bool IsCellId(uint16_t id) {
  return id <= Biff8Id::Formula || id == Biff8Id::Blank || id == Biff8Id::Number || id == Biff8Id::Label ||
         id == Biff8Id::BoolErr || id == OldId::FormulaBiff3 || id == OldId::FormulaBiff4 ||
         id == Biff8Id::Rk || id == Biff8Id::RString || id == Biff8Id::MulRk || id == Biff8Id::MulBlank;
}

// The records whose old layout is the BIFF8 one: copied as they are, to the globals or the sheet.
bool IsKeptAsItIs(uint16_t id) {
  switch (id) {
    case Biff8Id::CalcCount:
    case Biff8Id::CalcMode:
    case Biff8Id::Precision:
    case Biff8Id::RefMode:
    case Biff8Id::Delta:
    case Biff8Id::Iteration:
    case Biff8Id::Protect:
    case Biff8Id::Password:
    case Biff8Id::WindowProtect:
    case Biff8Id::Selection:
    case Biff8Id::DateMode:
    case Biff8Id::LeftMargin:
    case Biff8Id::RightMargin:
    case Biff8Id::TopMargin:
    case Biff8Id::BottomMargin:
    case Biff8Id::PrintHeaders:
    case Biff8Id::PrintGridlines:
    case Biff8Id::Backup:
    case Biff8Id::Pane:
    case Biff8Id::DefColWidth:
    case Biff8Id::SaveRecalc:
    case Biff8Id::Template:
    case Biff8Id::ObjProtect:
    case Biff8Id::Guts:
    case Biff8Id::WsBool:
    case Biff8Id::GridSet:
    case Biff8Id::HCenter:
    case Biff8Id::VCenter:
    case Biff8Id::WriteProt:
    case Biff8Id::Country:
    case Biff8Id::HideObj:
    case Biff8Id::Palette:
    case Biff8Id::StandardWidth:
    case Biff8Id::Scl:
    case Biff8Id::BookBool:
    case Biff8Id::ScenProtect:
    case Biff8Id::Prot4Rev:
    case Biff8Id::RefreshAll:
    case Biff8Id::Prot4RevPass:
    case Biff8Id::DefaultRowHeight:
    case Biff8Id::Table:
      return true;
    default:
      return false;
  }
}

struct TOldRecord {
  uint16_t Id = kEof;
  TOldBody Body;
  size_t Start = 0;
};

// The old file's records in order. A stream that ends where a header is due reads as an EOF record;
// a size of 8234 or more, or a body the stream does not hold, is TXlsAdapterError::ErrorReadingRecords.
class TOldRecordStream {
 public:
  explicit TOldRecordStream(const std::vector<uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}
  // Reads on from the same position in other bytes of the same size (the stream decoded).
  void Rebase(const std::vector<uint8_t>& bytes) {
    if (bytes.size() == size_) data_ = bytes.data();
  }
  bool AtEnd() const { return size_ - position_ < 4; }
  uint16_t PeekId() const { return AtEnd() ? kEof : rtl::LoadLE<uint16_t>(data_ + position_); }
  TOldRecord Next() {
    TOldRecord r;
    r.Start = position_;
    if (AtEnd()) {
      position_ = size_;
      return r;
    }
    r.Id = rtl::LoadLE<uint16_t>(data_ + position_);
    const size_t n = rtl::LoadLE<uint16_t>(data_ + position_ + 2);
    if (n >= kMaxRecordSize || n > size_ - position_ - 4)
      RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    r.Body = TOldBody(data_ + position_ + 4, n);
    position_ += 4 + n;
    return r;
  }
  size_t Position() const { return position_; }
  size_t Size() const { return size_; }
  // Moves to a record start inside the stream; false (and no move) outside it.
  bool SeekTo(size_t offset) {
    if (offset > size_ || size_ - offset < 4) return false;
    position_ = offset;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

std::u16string CellName(int32_t row, int32_t col) {
  std::u16string letters;
  for (int32_t c = col + 1; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char16_t>(u'A' + (c - 1) % 26));
  return letters + rtl::Utf8ToUtf16(std::to_string(row + 1));
}

std::vector<uint8_t> Biff8Bof(uint16_t kind) {
  TBiff8Body b;
  b.U16(0x0600);
  b.U16(kind);
  b.U16(0x0DBB);
  b.U16(0x07CC);
  b.U32(0);
  b.U32(0x06);
  return b.Data();
}

struct TSheetOut {
  std::u16string Name;
  uint16_t Options = 0;
  uint16_t Kind = Biff8BofKind::Worksheet;
  TBiff8StreamWriter Records;
};

class TOldConverter {
 public:
  TOldConverter(const std::vector<uint8_t>& stream, int32_t version, const TOldCodePage& given,
                TEncryptionData* encryption = nullptr)
      : source_(stream),
        in_(stream),
        version_(version),
        codePageGiven_(given.has_value()),
        encryption_(encryption) {
    codePage_ = given ? given : TOldCodePage(DefaultOldCodePage());
  }

  TConvertedWorkbook LoadPlain(const std::u16string& sheetName) {
    TSheetOut sheet;
    sheet.Name = sheetName;
    const TOldRecord bof = in_.Next();
    // A first BOF of BIFF8 version: the strings of the file are BIFF8 unicode strings.
    if (bof.Body.Has(0, 2) && bof.Body.U16(0) == 0x0600 && !codePageGiven_) codePage_.reset();
    sheets_.push_back(std::move(sheet));
    LoadSubstream(&sheets_.back(), 0);
    return Assemble();
  }

  TConvertedWorkbook LoadBook() {
    const TOldRecord bof = in_.Next();
    if (!IsBofId(bof.Id)) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    if (bof.Body.Has(0, 4) && bof.Body.U16(0) == 0x0600 && bof.Body.U16(2) == Biff8BofKind::Globals &&
        !codePageGiven_)
      codePage_.reset();
    if (bof.Body.Has(2, 2) && bof.Body.U16(2) == Biff8BofKind::Worksheet) {
      // A workbook stream of one worksheet and no globals.
      TSheetOut sheet;
      sheet.Name = u"Sheet1";
      sheets_.push_back(std::move(sheet));
      LoadSubstream(&sheets_.back(), 0);
      return Assemble();
    }
    LoadSubstream(nullptr, -1);
    if (boundSheets_.empty()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    for (size_t i = 0; i < boundSheets_.size(); ++i) {
      TSheetOut sheet;
      sheet.Name = boundSheets_[i].Name;
      sheet.Options = boundSheets_[i].Options;
      // The sheet's substream where its BOUNDSHEET says, else the next one in the stream.
      const size_t at = boundSheets_[i].Position;
      const size_t here = in_.Position();
      if (at >= here && in_.SeekTo(at) && !IsBofId(in_.PeekId())) in_.SeekTo(here);
      while (!in_.AtEnd() && !IsBofId(in_.PeekId())) in_.Next();
      if (in_.AtEnd()) {
        sheets_.push_back(std::move(sheet));  // the stream ends before the sheet: an empty one
        continue;
      }
      const TOldRecord sheetBof = in_.Next();
      sheet.Kind = sheetBof.Body.Has(2, 2) ? sheetBof.Body.U16(2) : Biff8BofKind::Worksheet;
      sheets_.push_back(std::move(sheet));
      TSheetOut& out = sheets_.back();
      if (out.Kind == kChartDataKind) {
        // The data sheet of an embedded chart object: its cells are read as a worksheet's.
        out.Kind = Biff8BofKind::Worksheet;
        out.Options &= 0x00FF;
      }
      if (out.Kind == Biff8BofKind::Worksheet || out.Kind == Biff8BofKind::MacroSheet) {
        LoadSubstream(&out, static_cast<int32_t>(i));
      } else {
        // Chart sheets, modules and other kinds: only their BOF and EOF.
        SkipSubstream(1);
      }
    }
    return Assemble();
  }

 private:
  struct TBoundSheet {
    size_t Position = 0;
    uint16_t Options = 0;
    std::u16string Name;
  };

  // FILEPASS of an Excel 5/95 stream: the rest of the stream is decoded with the engine of the
  // password that opens it (XOR obfuscation only) and read from there. Record headers stay as they
  // are; so do the bodies of BOF records and the stream position at the start of BOUNDSHEET.
  void DecodeRest(const TOldRecord& filePass) {
    const TOldBody& b = filePass.Body;
    TFilePassRecord record(Biff8Id::FilePass, b.Slice(0, b.Size()), b.Size() == 4, nullptr);
    if (record.EncryptionKind() != 0) RaiseXlsAdapterError(TXlsAdapterError::UnsupportedEncryption);
    std::unique_ptr<TEncryptionEngine> engine = OpenFilePassEngine(record, encryption_);
    decoded_ = source_;
    size_t at = in_.Position();
    while (decoded_.size() - at >= 4) {
      const uint16_t id = rtl::LoadLE<uint16_t>(decoded_.data() + at);
      const size_t n = rtl::LoadLE<uint16_t>(decoded_.data() + at + 2);
      const size_t body = at + 4;
      if (n > decoded_.size() - body) break;  // the reader reports the broken record
      const size_t clear = IsBofId(id) ? n : id == Biff8Id::BoundSheet ? std::min<size_t>(4, n) : 0;
      if (n > clear) {
        const TBytes part(decoded_.begin() + static_cast<std::ptrdiff_t>(body),
                          decoded_.begin() + static_cast<std::ptrdiff_t>(body + n));
        const TBytes plain =
            engine->DecodeBytes(part, static_cast<int64_t>(body + clear), static_cast<int32_t>(clear),
                                static_cast<int32_t>(n - clear), static_cast<int32_t>(n));
        std::copy(plain.begin() + static_cast<std::ptrdiff_t>(clear), plain.end(),
                  decoded_.begin() + static_cast<std::ptrdiff_t>(body + clear));
      }
      at = body + n;
    }
    in_.Rebase(decoded_);
    if (encryption_) encryption_->SetEngine(std::move(engine));
  }

  bool Biff2() const { return version_ == 2; }
  bool Biff5() const { return version_ >= 5; }
  // Excel 3 on keeps pictures as an OBJ and an IMDATA record.
  bool HasPictures() const { return version_ >= 3; }

  // Skips records up to the EOF that closes depth open substreams; BOFs of any version open one.
  void SkipSubstream(int32_t depth) {
    while (depth > 0 && !in_.AtEnd()) {
      const TOldRecord r = in_.Next();
      if (IsBofId(r.Id))
        ++depth;
      else if (r.Id == kEof)
        --depth;
    }
  }

  void SkipContinues() {
    while (!in_.AtEnd() && IsContinueId(in_.PeekId())) in_.Next();
  }

  void LoadSubstream(TSheetOut* sheet, int32_t sheetIndex) {
    sheetIndex_ = sheetIndex;
    lastNote_ = -1;
    columns_ = TColumnState();
    pendingPicture_.clear();
    for (;;) {
      const TOldRecord r = in_.Next();
      if (r.Id == Biff8Id::ImData && HasPictures() && sheetIndex_ >= 0) {
        // A picture's data goes on in the CONTINUE records after its IMDATA.
        std::vector<uint8_t> joined(r.Body.Data(), r.Body.Data() + r.Body.Size());
        while (!in_.AtEnd() && in_.PeekId() == Biff8Id::Continue) {
          const TOldRecord c = in_.Next();
          joined.insert(joined.end(), c.Body.Data(), c.Body.Data() + c.Body.Size());
        }
        ImData(std::move(joined));
      }
      SkipContinues();
      if (r.Id == kEof) break;
      if (r.Id == Biff8Id::Obj && HasPictures()) Obj95(r);
      if (IsBofId(r.Id)) {
        // An embedded chart (or any substream) inside the sheet: skipped whole, whatever its version.
        SkipSubstream(1);
        continue;
      }
      if (r.Id != OldId::FontColor && r.Id != OldId::Font2) lastFont_ = SIZE_MAX;
      Convert(r, sheet);
    }
    if (sheet) {
      ColumnFormats(*sheet);
      sheet->Records.Record(kEof, nullptr, 0);
    }
  }

  // BIFF2 COLUMNDEFAULT: the cell formats of columns, given to them at the sheet's end.
  void ColumnDefault(const TOldBody& b) {
    std::vector<int32_t> xfs;
    try {
      xfs = old_records::ConvertColumnDefault(b);
    } catch (const std::exception&) {
      // A short record: the columns keep their formats, the sheet its cells.
      ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
          u"A COLUMNDEFAULT record is shorter than its columns; it is left out.", u"COLUMNDEFAULT"));
      return;
    }
    const int32_t first = b.U16(0);
    for (size_t i = 0; i < xfs.size(); ++i)
      if (xfs[i] > 0 && first + static_cast<int64_t>(i) < kColumns)
        columns_.XF[static_cast<size_t>(first) + i] = xfs[i];
  }

  // A COLINFO for each run of columns COLUMNDEFAULT gave a format: the width a COLWIDTH gave them, else
  // the sheet's default width.
  void ColumnFormats(TSheetOut& sheet) {
    const int32_t chars = columns_.DefaultChars;
    const int32_t standard = chars == 8    ? 2340
                             : chars == 10 ? 2925
                                           : static_cast<int32_t>(std::lround((chars + 0.43) * 279.04));
    auto widthOf = [&](int32_t c) {
      const int32_t w = columns_.Width[static_cast<size_t>(c)];
      return w >= 0 ? w : standard;
    };
    for (int32_t c = 0; c < kColumns;) {
      const int32_t xf = columns_.XF[static_cast<size_t>(c)];
      if (xf <= 0) {
        ++c;
        continue;
      }
      int32_t last = c;
      while (last + 1 < kColumns && columns_.XF[static_cast<size_t>(last) + 1] == xf &&
             widthOf(last + 1) == widthOf(c) &&
             (columns_.Width[static_cast<size_t>(last) + 1] >= 0) ==
                 (columns_.Width[static_cast<size_t>(c)] >= 0))
        ++last;
      TBiff8Body out;
      out.U16(static_cast<uint16_t>(c));
      out.U16(static_cast<uint16_t>(last));
      out.U16(static_cast<uint16_t>(std::min(widthOf(c), 0xFFFF)));
      out.U16(static_cast<uint16_t>(xf));
      out.U16(columns_.Width[static_cast<size_t>(c)] >= 0 ? 0x02 : 0);
      out.U16(0);
      sheet.Records.Record(Biff8Id::ColInfo, out);
      c = last + 1;
    }
    columns_ = TColumnState();
  }

  TBiff8StreamWriter& Target(uint16_t id, TSheetOut* sheet) {
    switch (id) {
      case Biff8Id::WindowProtect:
      case Biff8Id::DateMode:
      case Biff8Id::Window1:
      case Biff8Id::Backup:
      case Biff8Id::FileSharing:
      case Biff8Id::WriteAccess:
      case Biff8Id::Template:
      case Biff8Id::WriteProt:
      case Biff8Id::Country:
      case Biff8Id::HideObj:
      case Biff8Id::Palette:
      case Biff8Id::BookBool:
      case Biff8Id::Precision:
      case Biff8Id::Prot4Rev:
      case Biff8Id::RefreshAll:
      case Biff8Id::Prot4RevPass:
        return globals_;
      default:
        return sheet ? sheet->Records : globals_;
    }
  }

  // The code page of a cell's text: the one its font's character set asks for (Excel 5/95), else the
  // file's.
  TOldCodePage CellCodePage(uint16_t xf) {
    if (!Biff5() || !codePage_ || xf >= xfFonts_.size()) return codePage_;
    const int32_t font = xfFonts_[xf];
    const size_t index = static_cast<size_t>(font >= 4 ? font - 1 : font);
    if (index >= fontCharsets_.size()) return codePage_;
    const std::optional<int32_t> cp = CodePageOfCharset(fontCharsets_[index]);
    if (!cp) return codePage_;
    auto it = charsetCodePages_.find(*cp);
    if (it == charsetCodePages_.end())
      it = charsetCodePages_.emplace(*cp, TTextEncoding::FromCodePage(*cp)).first;
    return it->second;
  }

  uint16_t CellXF2(const TOldBody& b) {
    int32_t x = b.U8(4) & 0x3F;
    if (x == 63 && ixfe_ > 0) x = ixfe_;
    return static_cast<uint16_t>(x + 2);
  }

  TOldFormulaContext FormulaContext(const TOldCodePage& cp, bool force3d) {
    TOldFormulaContext c;
    c.ExternSheets = &externSheets_;
    c.ExternSheetsInFile = Biff5() ? nullptr : &externSheetsInFile_;
    c.StringWidth = 1;
    c.Encoding = cp;
    c.Version = Biff5() ? 5 : version_;
    c.Force3dRefs = force3d;
    return c;
  }

  // header bytes, then the tokens of body[tokens, tokens + size) and the bytes after them, converted;
  // the expression length at lengthAt.
  // rest, when given, takes how many bytes at the end of the result are the record's own (after the
  // formula's array constants) rather than the formula's.
  std::vector<uint8_t> ConvertTokens(const TOldBody& body, std::vector<uint8_t> header, size_t lengthAt,
                                     size_t tokens, size_t size, const TOldCodePage& cp, bool force3d,
                                     size_t* rest = nullptr) {
    body.Require(tokens, size);
    TBiff5FormulaConverter converter;
    converter.ConvertToBiff8(body.Data(), body.Size(), tokens, tokens + size, FormulaContext(cp, force3d));
    const size_t length = converter.Expression().size();
    header[lengthAt] = static_cast<uint8_t>(length);
    header[lengthAt + 1] = static_cast<uint8_t>(length >> 8);
    const std::vector<uint8_t> r = converter.Result();
    header.insert(header.end(), r.begin(), r.end());
    if (rest) *rest = converter.RestAfterArrays();
    return header;
  }

  void ReportFormula(int32_t row, int32_t col, const std::exception& e) {
    ReportRecoverableError(
        std::make_unique<TRecoveryInvalidFormulaTokens>(rtl::Utf8ToUtf16(e.what()), CellName(row, col)));
  }

  void Formula(const TOldRecord& r, TSheetOut* sheet) {
    if (!sheet) return;
    const TOldBody& b = r.Body;
    std::vector<uint8_t> header(22, 0);
    size_t tokens = 0, size = 0;
    uint16_t xf = 0;
    int32_t version = version_;
    if (r.Id == Biff8Id::Formula && Biff2()) {
      for (size_t i = 0; i < 4; ++i) header[i] = b.U8(i);
      for (size_t i = 7; i < 16; ++i) header[i - 1] = b.U8(i);
      xf = CellXF2(b);
      size = b.U8(16);
      tokens = 17;
    } else if (!Biff5() && (r.Id == OldId::FormulaBiff3 || r.Id == OldId::FormulaBiff4)) {
      for (size_t i = 0; i < 16; ++i) header[i] = b.U8(i);
      xf = b.U16(4);
      size = b.U16(16);
      tokens = 18;
      version = r.Id == OldId::FormulaBiff3 ? 3 : 4;
    } else {
      for (size_t i = 0; i < 20; ++i) header[i] = b.U8(i);
      xf = b.U16(4);
      size = b.U16(20);
      tokens = 22;
    }
    header[4] = static_cast<uint8_t>(xf);
    header[5] = static_cast<uint8_t>(xf >> 8);
    FillZeroAt(header, std::ssize(header) - 1, 16, 4);
    const int32_t row = b.U16(0), col = b.U16(2);
    const TOldCodePage cp = CellCodePage(xf);
    formulaCodePage_ = cp;
    pendingString_ = false;
    std::vector<uint8_t> out;
    const int32_t saved = version_;
    try {
      version_ = version;
      out = ConvertTokens(b, header, 20, tokens, size, cp, false);
      version_ = saved;
    } catch (const rtl::Exception& e) {
      version_ = saved;
      // The formula cannot be read: its cell keeps the value the file stored.
      ReportFormula(row, col, e);
      CachedValue(header, sheet);
      return;
    }
    sheet->Records.Record(Biff8Id::Formula, out);
  }

  void CachedValue(const std::vector<uint8_t>& header, TSheetOut* sheet) {
    TBiff8Body cell(std::vector<uint8_t>(header.begin(), header.begin() + 6));
    if (header[12] == 0xFF && header[13] == 0xFF) {
      switch (header[6]) {
        case 0:  // the text follows in a STRING record
          pendingString_ = true;
          pendingCell_.assign(header.begin(), header.begin() + 6);
          return;
        case 1:
        case 2:
          cell.U8(header[8]);
          cell.U8(header[6] == 2 ? 1 : 0);
          sheet->Records.Record(Biff8Id::BoolErr, cell);
          return;
        default:
          cell.String16(u"");
          sheet->Records.Record(Biff8Id::Label, cell);
          return;
      }
    }
    cell.Bytes(header.data() + 6, 8);
    sheet->Records.Record(Biff8Id::Number, cell);
  }

  void StringResult(const TOldRecord& r, TSheetOut* sheet) {
    if (!sheet) return;
    const std::u16string text =
        ReadOldString(r.Body, 0, r.Id == OldId::StringBiff2 ? 1 : 2, formulaCodePage_);
    TBiff8Body out;
    if (pendingString_) {
      out.Bytes(pendingCell_);
      out.String16(text);
      sheet->Records.Record(Biff8Id::Label, out);
      pendingString_ = false;
      return;
    }
    out.String16(text);
    sheet->Records.Record(Biff8Id::String, out);
  }

  void Array(const TOldRecord& r, TSheetOut* sheet) {
    if (!sheet) return;
    const TOldBody& b = r.Body;
    std::vector<uint8_t> header(14, 0);
    size_t tokens, size;
    if (Biff2()) {
      for (size_t i = 0; i < 7; ++i) header[i] = b.U8(i);
      size = b.U8(7);
      tokens = 8;
    } else if (!Biff5()) {
      for (size_t i = 0; i < 8; ++i) header[i] = b.U8(i);
      size = b.U16(8);
      tokens = 10;
    } else {
      for (size_t i = 0; i < 8; ++i) header[i] = b.U8(i);
      size = b.U16(12);
      tokens = 14;
    }
    try {
      sheet->Records.Record(Biff8Id::Array, ConvertTokens(b, header, 12, tokens, size, codePage_, false));
    } catch (const rtl::Exception& e) {
      ReportFormula(b.U16(0), b.U8(4), e);
    }
  }

  void SharedFormula(const TOldRecord& r, TSheetOut* sheet) {
    if (!sheet) return;
    const TOldBody& b = r.Body;
    std::vector<uint8_t> header = b.Slice(0, 10);
    try {
      sheet->Records.Record(Biff8Id::ShrFmla,
                            ConvertTokens(b, header, 8, 10, b.U16(8), formulaCodePage_, false));
    } catch (const rtl::Exception& e) {
      ReportFormula(b.U16(0), b.U8(4), e);
    }
  }

  // The head of a NAME record in the layout of its version: Excel 5/95's, BIFF2's (id 0x0018) or
  // Excel 3 and 4's (id 0x0218), with BIFF8's option bits.
  struct TNameHead {
    uint16_t Options = 0;
    uint8_t Key = 0;
    size_t Length = 0, NameAt = 0, Size = 0;
    uint16_t SheetTab = 0;
  };

  TNameHead NameHead(const TOldRecord& r) const {
    const TOldBody& b = r.Body;
    TNameHead h;
    if (Biff5()) {
      h.Options = b.U16(0);
      h.Key = b.U8(2);
      h.Length = b.U8(3);
      h.Size = b.U16(4);
      h.SheetTab = b.U16(8);
      h.NameAt = 14;
    } else if (r.Id == Biff8Id::Name) {
      const uint8_t o = b.U8(0), kind = b.U8(1);
      if (o & 0x02) {
        h.Options |= 0x0008;
        if (kind == 1) h.Options |= 0x0002;
      }
      if (o & 0x04) h.Options |= 0x0010;
      h.Key = (o & 0x02) && kind != 1 ? b.U8(2) : 0;
      h.Length = b.U8(3);
      h.Size = b.U8(4);
      h.NameAt = 5;
    } else {
      h.Options = b.U8(0);
      h.Key = b.U8(2);
      h.Length = b.U8(3);
      h.Size = b.U16(4);
      h.NameAt = 6;
    }
    return h;
  }

  // Excel 5/95 names carry a menu, description, help topic and status bar text after the formula;
  // the older formats have none. A text cut short by the record's end is left out with those after it.
  std::array<std::u16string, 4> NameTexts(const TOldBody& b, size_t at) const {
    std::array<std::u16string, 4> texts;
    if (!Biff5()) return texts;
    for (size_t i = 0; i < texts.size(); ++i) {
      const size_t count = b.U8(10 + i);
      const size_t bytes = OldTextBytes(count, codePage_);
      if (count == 0) continue;
      if (at > b.Size() || bytes > b.Size() - at) break;
      texts[i] = DecodeOldText(b.Data() + at, count, codePage_).substr(0, 255);
      at += bytes;
    }
    return texts;
  }

  void Name(const TOldRecord& r) {
    const TOldBody& b = r.Body;
    TNameHead h = NameHead(r);
    const size_t nameBytes = OldTextBytes(h.Length, codePage_);
    b.Require(h.NameAt, nameBytes);
    std::u16string name = DecodeOldText(b.Data() + h.NameAt, h.Length, codePage_);
    if (!Biff5()) {
      const int32_t code = r.Id == Biff8Id::Name ? old_records::OldBuiltInNameCode(name) : -1;
      if (code >= 0) {
        name = std::u16string(1, static_cast<char16_t>(code));
        h.Options |= 0x0020;
      }
      // Built-in names belong to the file's one sheet; the others to the workbook.
      h.SheetTab = (h.Options & 0x0020) ? 1 : 0;
    }
    const size_t tokens = h.NameAt + nameBytes;
    std::vector<uint8_t> formula;
    size_t textsAt = tokens + h.Size;  // where an Excel 5/95 name's texts start
    if (tokens < b.Size() && h.Size > 0) {
      try {
        size_t rest = 0;
        formula = ConvertTokens(b, std::vector<uint8_t>(2, 0), 0, tokens, std::min(h.Size, b.Size() - tokens),
                                codePage_, !Biff5(), &rest);
        formula.resize(formula.size() - rest);
        textsAt = b.Size() - rest;
      } catch (const rtl::Exception& e) {
        ReportRecoverableError(
            std::make_unique<TRecoveryInvalidNameError>(rtl::Utf8ToUtf16(e.what()), name, -1, u""));
        formula.assign(2, 0);
      }
    } else {
      formula.assign(2, 0);
    }
    TBiff8Body out;
    out.U16(h.Options);
    out.U8(h.Key);
    out.U8(static_cast<uint8_t>(std::min<size_t>(name.size(), 255)));
    out.U16(rtl::LoadLE<uint16_t>(formula.data()));
    out.U16(0);
    out.U16(h.SheetTab);
    const std::array<std::u16string, 4> texts = NameTexts(b, textsAt);
    for (const std::u16string& text : texts) out.U8(static_cast<uint8_t>(text.size()));
    out.Characters(name.substr(0, 255));
    out.Bytes(formula.data() + 2, formula.size() - 2);
    for (const std::u16string& text : texts)
      if (!text.empty()) out.Characters(text);
    names_.Record(Biff8Id::Name, out);
  }

  // An old-layout OBJ: a picture waits for its IMDATA; any other object clears the wait.
  void Obj95(const TOldRecord& r) {
    pendingPicture_.clear();
    TMsObj95 obj(std::vector<uint8_t>(r.Body.Data(), r.Body.Data() + r.Body.Size()));
    if (obj.GetObjType() == 8) pendingPicture_ = obj.Data();
  }

  void ImData(std::vector<uint8_t> joined) {
    if (pendingPicture_.empty()) return;  // an IMDATA without its picture object
    TOldPicture p;
    p.Sheet = sheetIndex_;
    p.Obj = std::move(pendingPicture_);
    pendingPicture_.clear();
    // Names of pictures and their own link formulas came with Excel 5.
    if (Biff5()) {
      const TMsObj95 obj(p.Obj);
      const std::vector<uint8_t> name = obj.GetPictureNameBytes();
      p.Name = DecodeOldText(name.data(), name.size(), codePage_);
      const std::vector<uint8_t> link = obj.GetPictureFormulaTokens();
      if (!link.empty()) {
        try {
          TBiff5FormulaConverter converter;
          converter.ConvertToBiff8(link.data(), link.size(), 0, link.size(),
                                   FormulaContext(codePage_, false));
          p.LinkTokens = converter.Expression();
        } catch (const std::exception& e) {
          const std::string what = e.what();
          ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
              u"The cells a picture shows cannot be read; it keeps its picture: " +
                  std::u16string(what.begin(), what.end()),
              u"OBJ"));
        }
      }
    }
    p.Version = Biff5() ? 5 : version_;
    p.ImData = std::move(joined);
    pictures_.push_back(std::move(p));
  }

  void Note(const TOldRecord& r) {
    if (sheetIndex_ < 0) return;  // a note outside a sheet
    const TOldBody& b = r.Body;
    const uint16_t row = b.U16(0);
    const size_t total = b.U16(4);
    const size_t count = b.Size() - 6;
    std::u16string piece = DecodeOldText(b.Data() + 6, count, codePage_);
    if (row == 0xFFFF) {
      // The next piece of the note before it, while that note is still short of its length.
      if (lastNote_ < 0) return;
      TOldNote& note = notes_[static_cast<size_t>(lastNote_)];
      if (note.Text.size() >= noteLength_) return;
      note.Text += piece.substr(0, noteLength_ - note.Text.size());
      return;
    }
    TOldNote note;
    note.Sheet = sheetIndex_;
    note.Row = row;
    note.Col = b.U16(2);
    note.Text = piece.substr(0, total);
    noteLength_ = total;
    notes_.push_back(std::move(note));
    lastNote_ = static_cast<int32_t>(notes_.size()) - 1;
  }

  void Font(const std::vector<uint8_t>& excel5) {
    const TOldBody b(excel5);
    fontCharsets_.push_back(b.U8(12));
    lastFont_ = fonts_.Size();
    fonts_.Record(Biff8Id::Font, old_records::Biff5FontToBiff8(b, codePage_));
  }

  void XF(const std::vector<uint8_t>& excel5) {
    const TOldBody b(excel5);
    xfFonts_.push_back(b.U16(0));
    xfs_.Record(Biff8Id::XF, old_records::Biff5XFToBiff8(b));
  }

  // One old record into the BIFF8 records of the same meaning. Every record id belongs to one group:
  // the records kept as they are, cells, formatting, sheet settings or workbook globals.
  void Convert(const TOldRecord& r, TSheetOut* sheet) {
    const uint16_t id = r.Id;
    if (sheet && IsCellId(id)) pendingString_ = false;
    if (sheet && id == Biff8Id::DefColWidth && r.Body.Has(0, 2)) columns_.DefaultChars = r.Body.U16(0);
    if (IsKeptAsItIs(id)) {
      Target(id, sheet).Record(id, r.Body.Data(), r.Body.Size());
      return;
    }
    if (ConvertCell(r, sheet) || ConvertFormatting(r) || ConvertSheetSetting(r, sheet) ||
        ConvertGlobalsRecord(r))
      return;
    // DIMENSIONS, INDEX, EXTERNCOUNT, EXTERNNAME, FONT2, OBJ, IMDATA, chart records and every record
    // this reader does not know.
  }

  // Cells and what belongs to them: values, formulas and their results, what-if tables, notes. False
  // for another record.
  bool ConvertCell(const TOldRecord& r, TSheetOut* sheet) {
    const TOldBody& b = r.Body;
    switch (r.Id) {
      case OldId::BlankBiff2:
      case OldId::IntegerBiff2:
      case OldId::NumberBiff2:
      case OldId::BoolErrBiff2:
      case OldId::LabelBiff2:
        if (sheet) Biff2Cell(r.Id, b, *sheet);
        return true;
      case Biff8Id::Blank:
      case Biff8Id::Number:
      case Biff8Id::BoolErr:
      case Biff8Id::Rk:
      case Biff8Id::MulRk:
      case Biff8Id::MulBlank:
        if (sheet) sheet->Records.Record(r.Id, b.Data(), b.Size());
        return true;
      case Biff8Id::Label:
      case Biff8Id::RString:
        if (sheet) TextCell(r, *sheet);
        return true;
      case Biff8Id::Formula:
      case OldId::FormulaBiff3:
      case OldId::FormulaBiff4:
        Formula(r, sheet);
        return true;
      case OldId::StringBiff2:
      case Biff8Id::String:
        StringResult(r, sheet);
        return true;
      case OldId::ArrayBiff2:
      case Biff8Id::Array:
        Array(r, sheet);
        return true;
      case Biff8Id::ShrFmla:
        SharedFormula(r, sheet);
        return true;
      case OldId::TableBiff2:
        if (sheet) sheet->Records.Record(Biff8Id::Table, old_records::ConvertTable(b));
        return true;
      case OldId::Table2Biff2:
        if (sheet) sheet->Records.Record(Biff8Id::Table, old_records::ConvertTable2(b));
        return true;
      case Biff8Id::Note:
        Note(r);
        return true;
      default:
        return false;
    }
  }

  // BIFF2 cells: row, column, three attribute bytes, then the value.
  void Biff2Cell(uint16_t id, const TOldBody& b, TSheetOut& sheet) {
    switch (id) {
      case OldId::BlankBiff2: {
        TBiff8Body out(b.Slice(0, 4));
        out.U16(CellXF2(b));
        sheet.Records.Record(Biff8Id::Blank, out);
        return;
      }
      case OldId::IntegerBiff2: {
        TBiff8Body out(b.Slice(0, 4));
        out.U16(CellXF2(b));
        out.F64(b.U16(7));
        sheet.Records.Record(Biff8Id::Number, out);
        return;
      }
      case OldId::NumberBiff2:
      case OldId::BoolErrBiff2: {
        std::vector<uint8_t> body = old_records::ShortenCellAttributes(b);
        const uint16_t xf = CellXF2(b);
        body[4] = static_cast<uint8_t>(xf);
        body[5] = static_cast<uint8_t>(xf >> 8);
        body.resize(id == OldId::NumberBiff2 ? 14 : 8, 0);
        sheet.Records.Record(id == OldId::NumberBiff2 ? Biff8Id::Number : Biff8Id::BoolErr, body);
        return;
      }
      case OldId::LabelBiff2: {
        TBiff8Body out(b.Slice(0, 4));
        out.U16(CellXF2(b));
        out.String16(ReadOldString(b, 7, 1, codePage_));
        sheet.Records.Record(Biff8Id::Label, out);
        return;
      }
    }
  }

  // LABEL and RSTRING of Excel 3 on: the text in the code page of the cell's font; the formatting runs
  // of an RSTRING (one byte each for the character and the font) widened to BIFF8's words.
  void TextCell(const TOldRecord& r, TSheetOut& sheet) {
    const TOldBody& b = r.Body;
    if (r.Id == Biff8Id::Label) {
      TBiff8Body out(b.Slice(0, 6));
      out.String16(ReadOldString(b, 6, 2, CellCodePage(b.U16(4))));
      sheet.Records.Record(Biff8Id::Label, out);
      return;
    }
    const uint16_t xf = b.U16(4);
    size_t end = 0;
    TBiff8Body out(b.Slice(0, 6));
    const TOldCodePage cp = CellCodePage(xf);
    out.String16(ReadOldString(b, 6, 2, cp, &end));
    const size_t runs = b.Has(end, 1) ? b.U8(end) : 0;
    out.U16(static_cast<uint16_t>(runs));
    for (size_t i = 0; i < runs; ++i) {
      out.U16(b.U8(end + 1 + 2 * i));
      out.U16(b.U8(end + 2 + 2 * i));
    }
    sheet.Records.Record(Biff8Id::RString, out);
  }

  // Fonts, number formats, cell formats (XFs) and styles. False for another record.
  bool ConvertFormatting(const TOldRecord& r) {
    const TOldBody& b = r.Body;
    switch (r.Id) {
      case Biff8Id::Font:
        // The Excel 5 layout, or BIFF2's (whose colour a FONTCOLOR record may give next).
        Font(Biff5() ? b.Slice(0, b.Size()) : old_records::ConvertFont(b, true));
        if (Biff5()) lastFont_ = SIZE_MAX;
        return true;
      case OldId::FontBiff3:
        Font(old_records::ConvertFont(b, false));
        lastFont_ = SIZE_MAX;
        return true;
      case OldId::FontColor:
        FontColor(b);
        return true;
      case OldId::FormatBiff2:
      case Biff8Id::Format:
        NumberFormat(r);
        return true;
      case OldId::XfBiff2:
        Biff2XF(b);
        return true;
      case OldId::XfBiff3:
        XF(old_records::ConvertXF3(b));
        return true;
      case OldId::XfBiff4:
        XF(old_records::ConvertXF4(b));
        return true;
      case Biff8Id::XF:
        XF(b.Slice(0, b.Size()));
        return true;
      case OldId::Ixfe:
        ixfe_ = b.U16(0);
        return true;
      case Biff8Id::Style:
        Style(b);
        return true;
      default:
        return false;
    }
  }

  // The colour of the last BIFF2 FONT (FONT2 records may stand between).
  void FontColor(const TOldBody& b) {
    if (lastFont_ == SIZE_MAX) return;
    const uint16_t colour = old_records::MapColorIndex(b.U16(0));
    std::vector<uint8_t>& bytes = fonts_.Bytes();
    if (lastFont_ + 10 <= bytes.size()) {
      bytes[lastFont_ + 8] = static_cast<uint8_t>(colour);
      bytes[lastFont_ + 9] = static_cast<uint8_t>(colour >> 8);
    }
    lastFont_ = SIZE_MAX;
  }

  // FORMAT: Excel 5/95 numbers its formats; the older files number them in the order they come.
  void NumberFormat(const TOldRecord& r) {
    const TOldBody& b = r.Body;
    TBiff8Body out;
    if (Biff5() && r.Id == Biff8Id::Format) {
      out.U16(b.U16(0));
      out.String16(ReadOldString(b, 2, 1, codePage_));
    } else {
      out.U16(static_cast<uint16_t>(formatCount_++));
      out.String16(ReadOldString(b, r.Id == Biff8Id::Format ? 2 : 0, 1, codePage_));
    }
    formats_.Record(Biff8Id::Format, out);
  }

  // BIFF2 XF: the first one also stands for the two style XFs the BIFF8 list begins with.
  void Biff2XF(const TOldBody& b) {
    if (xfCount_ == 0) {
      XF(old_records::ConvertXF2(b, true, true));
      XF(old_records::ConvertXF2(b, false, true));
      XF(old_records::ConvertXF2(b, false, false));
      xfCount_ = 3;
    } else {
      XF(old_records::ConvertXF2(b, false, false));
      ++xfCount_;
    }
  }

  // STYLE: a built-in style (its number and outline level) or a user style's name.
  void Style(const TOldBody& b) {
    const uint16_t xf = b.U16(0);
    TBiff8Body out;
    out.U16(xf);
    if (xf & 0x8000) {
      out.U8(b.U8(2));
      out.U8(b.Has(3, 1) ? b.U8(3) : 0xFF);
    } else {
      out.String16(ReadOldString(b, 2, 1, codePage_));
    }
    styles_.Record(Biff8Id::Style, out);
  }

  // The sheet's rows, columns, window, header, footer, page breaks and page setup. False for another
  // record.
  bool ConvertSheetSetting(const TOldRecord& r, TSheetOut* sheet) {
    const TOldBody& b = r.Body;
    const uint16_t id = r.Id;
    switch (id) {
      case Biff8Id::MergeCells:
      case Biff8Id::Row:
        if (sheet) sheet->Records.Record(id, b.Data(), b.Size());
        return true;
      case OldId::RowBiff2:
        if (sheet) sheet->Records.Record(Biff8Id::Row, old_records::ConvertRowBiff2(b));
        return true;
      case OldId::DefaultRowHeightBiff2:
        if (sheet)
          sheet->Records.Record(Biff8Id::DefaultRowHeight, old_records::ConvertDefaultRowHeightBiff2(b));
        return true;
      case OldId::ColumnDefault:
        if (sheet && Biff2()) ColumnDefault(b);
        return true;
      case OldId::ColWidth:
        if (sheet) ColWidth(b, *sheet);
        return true;
      case Biff8Id::ColInfo:
        if (sheet) {
          columns_.ColInfoAt.push_back(sheet->Records.Size());
          sheet->Records.Record(Biff8Id::ColInfo, old_records::SetColumnsUserSetBit(b));
        }
        return true;
      case OldId::Gcw:
        if (sheet) ApplyStandardWidthColumns(b, *sheet);
        return true;
      case OldId::Window2Biff2:
        if (sheet) sheet->Records.Record(Biff8Id::Window2, old_records::Window2FromBiff2(b));
        return true;
      case Biff8Id::Window2:
        if (sheet) sheet->Records.Record(Biff8Id::Window2, old_records::Window2FromBiff3(b));
        return true;
      case Biff8Id::Header:
      case Biff8Id::Footer: {
        TBiff8Body out;
        if (b.Size() > 0) out.String16(ReadOldString(b, 0, 1, codePage_));
        Target(id, sheet).Record(id, out);
        return true;
      }
      case Biff8Id::VerticalPageBreaks:
      case Biff8Id::HorizontalPageBreaks:
        Target(id, sheet).Record(id, old_records::ConvertPageBreaks(b, id == Biff8Id::VerticalPageBreaks));
        return true;
      case Biff8Id::Setup:
        Target(id, sheet).Record(id, Biff5() ? b.Slice(0, b.Size()) : old_records::ConvertSetup(b));
        return true;
      default:
        return false;
    }
  }

  // COLWIDTH: the width of a run of columns, kept for the formats COLUMNDEFAULT gives them.
  void ColWidth(const TOldBody& b, TSheetOut& sheet) {
    for (int32_t c = b.U8(0); c <= b.U8(1); ++c) columns_.Width[static_cast<size_t>(c)] = b.U16(2);
    columns_.ColInfoAt.push_back(sheet.Records.Size());
    sheet.Records.Record(Biff8Id::ColInfo, old_records::ConvertColWidth(b));
  }

  // The workbook's own records: window, code page, sharing, sheets, references to other sheets, names
  // and encryption. False for another record.
  bool ConvertGlobalsRecord(const TOldRecord& r) {
    const TOldBody& b = r.Body;
    const uint16_t id = r.Id;
    switch (id) {
      case Biff8Id::Window1:
        globals_.Record(id, Biff5() ? b.Slice(0, b.Size()) : old_records::ConvertWindow1(b));
        return true;
      case Biff8Id::CodePage:
        if (!codePageGiven_) codePage_ = CodePageOfRecord(b.U16(0));
        return true;
      case Biff8Id::FileSharing: {
        TBiff8Body out(b.Slice(0, 4));
        out.String16(ReadOldString(b, 4, 1, codePage_));
        globals_.Record(id, out);
        return true;
      }
      case Biff8Id::WriteAccess: {
        TBiff8Body out;
        out.String16(ReadOldString(b, 0, 1, codePage_));
        while (out.Size() < 112) out.U8(0x20);
        globals_.Record(id, out.Data().data(), std::min<size_t>(out.Size(), 112));
        return true;
      }
      case Biff8Id::BoundSheet: {
        TBoundSheet s;
        s.Position = b.U32(0);
        s.Options = b.U16(4);
        s.Name = ReadOldString(b, 6, 1, codePage_);
        boundSheets_.push_back(std::move(s));
        return true;
      }
      case Biff8Id::ExternSheet:
        if (!Biff5()) externSheetsInFile_.Add(ReadOldString(b, 0, 1, codePage_));
        return true;
      case Biff8Id::Name:
      case OldId::NameBiff3:
        Name(r);
        return true;
      case Biff8Id::FilePass:
        // Excel 5/95 files obfuscated with XOR are read with their password; the older files and the
        // other methods are not.
        if (!Biff5()) RaiseXlsAdapterError(TXlsAdapterError::UnsupportedEncryption);
        DecodeRest(r);
        return true;
      default:
        return false;
    }
  }

  TConvertedWorkbook Assemble() {
    TBiff8StreamWriter head;
    head.Record(Biff8Id::Bof, Biff8Bof(Biff8BofKind::Globals));
    {
      TBiff8Body cp;
      cp.U16(1200);
      head.Record(Biff8Id::CodePage, cp);
    }
    head.Append(globals_.Take());
    head.Append(fonts_.Take());
    head.Append(formats_.Take());
    head.Append(xfs_.Take());
    head.Append(styles_.Take());
    // BOUNDSHEET records carry the offsets of the substreams: their sizes come first.
    std::vector<TBiff8Body> bounds(sheets_.size());
    size_t boundBytes = 0;
    for (size_t i = 0; i < sheets_.size(); ++i) {
      bounds[i].U32(0);
      bounds[i].U16(sheets_[i].Options);
      bounds[i].String8(sheets_[i].Name.empty() ? u"Sheet" : sheets_[i].Name);
      boundBytes += 4 + bounds[i].Size();
    }
    const std::vector<uint8_t> references = externSheets_.Biff8Records(static_cast<int32_t>(sheets_.size()));
    const std::vector<uint8_t> names = names_.Take();
    size_t offset = head.Size() + boundBytes + references.size() + names.size() + 4;
    for (size_t i = 0; i < sheets_.size(); ++i) {
      const uint32_t at = static_cast<uint32_t>(offset);
      std::vector<uint8_t>& d = bounds[i].Data();
      d[0] = static_cast<uint8_t>(at);
      d[1] = static_cast<uint8_t>(at >> 8);
      d[2] = static_cast<uint8_t>(at >> 16);
      d[3] = static_cast<uint8_t>(at >> 24);
      head.Record(Biff8Id::BoundSheet, bounds[i]);
      offset += 4 + 16 + sheets_[i].Records.Size() + (sheets_[i].Records.Size() == 0 ? 4 : 0);
    }
    head.Append(references);
    head.Append(names);
    head.Record(kEof, nullptr, 0);
    for (TSheetOut& s : sheets_) {
      head.Record(Biff8Id::Bof, Biff8Bof(s.Kind));
      if (s.Records.Size() == 0) s.Records.Record(kEof, nullptr, 0);
      head.Append(s.Records.Take());
    }
    TConvertedWorkbook result;
    result.Stream = head.Take();
    result.Notes = std::move(notes_);
    result.Version = version_ >= 5 ? 5 : version_;
    return result;
  }

  const std::vector<uint8_t>& source_;
  // The stream decoded from its FILEPASS on (empty for a stream without one).
  std::vector<uint8_t> decoded_;
  TOldRecordStream in_;
  int32_t version_;
  bool codePageGiven_;
  TEncryptionData* encryption_;
  TOldCodePage codePage_;
  TOldCodePage formulaCodePage_;
  std::map<int32_t, TTextEncoding> charsetCodePages_;
  TExternSheetList externSheets_;
  TExternSheetInFileList externSheetsInFile_;
  TBiff8StreamWriter globals_, fonts_, formats_, xfs_, styles_, names_;
  std::vector<TBoundSheet> boundSheets_;
  std::vector<TSheetOut> sheets_;
  std::vector<TOldNote> notes_;
  std::vector<uint8_t> pendingPicture_;

 public:
  std::vector<TOldPicture> pictures_;
  std::vector<int32_t> fontCharsets_;  // by font list position (the BIFF font index 4 is not stored)
  std::vector<int32_t> xfFonts_;       // by XF number
  int32_t sheetIndex_ = -1;
  int32_t lastNote_ = -1;
  // The BIFF2 column widths and formats of the sheet being read.
  static constexpr int32_t kColumns = 256;
  struct TColumnState {
    std::array<int32_t, kColumns> Width;
    std::array<int32_t, kColumns> XF{};
    int32_t DefaultChars = 8;
    // Where the sheet's COLINFO records written so far begin in its record stream.
    std::vector<size_t> ColInfoAt;
    TColumnState() { Width.fill(-1); }
  };

  // GCW: a count word (32) and a bit for each of 256 columns (bit c mod 8 of byte 2 + c div 8); only
  // a body of exactly 34 bytes counts. A column entry read so far whose first column's bit is set
  // takes the standard width: its width-set-by-the-user bit is cleared.
  void ApplyStandardWidthColumns(const TOldBody& b, TSheetOut& sheet) {
    if (b.Size() != 34) return;
    std::vector<uint8_t>& bytes = sheet.Records.Bytes();
    for (const size_t at : columns_.ColInfoAt) {
      // The record's header, then first column (body offset 0) and option word (body offset 8).
      if (at + 4 + 10 > bytes.size()) continue;
      const int32_t first = rtl::LoadLE<uint16_t>(bytes.data() + at + 4);
      if (first < 0 || first > 255) continue;
      if ((b.U8(2 + static_cast<size_t>(first / 8)) >> (first % 8) & 1) == 0) continue;
      bytes[at + 4 + 8] = static_cast<uint8_t>(bytes[at + 4 + 8] & ~0x02);
    }
  }
  TColumnState columns_;
  size_t noteLength_ = 0;
  size_t lastFont_ = SIZE_MAX;  // offset of the last BIFF2 FONT record in fonts_
  int32_t ixfe_ = 0;
  int32_t formatCount_ = 0;
  int32_t xfCount_ = 0;
  bool pendingString_ = false;
  std::vector<uint8_t> pendingCell_;
};

}  // namespace

bool TXls2_4RecordLoader::IsXls2_4Stream(const uint8_t* data, size_t size, int32_t* version) {
  if (data == nullptr || size < 8) return false;
  const size_t bodySize = rtl::LoadLE<uint16_t>(data + 2);
  if (bodySize < 4 || bodySize == 5 || bodySize >= 16) return false;
  if (size < 4 + bodySize) return false;
  if (data[0] != 0x09) return false;
  int32_t v = 0;
  switch (data[1]) {
    case 0x00:
      v = 2;
      break;
    case 0x02:
      v = 3;
      break;
    case 0x04:
      v = 4;
      break;
    case 0x08:
      v = rtl::LoadLE<uint16_t>(data + 4);
      break;
    default:
      return false;
  }
  const int32_t kind = rtl::LoadLE<uint16_t>(data + 6);
  if (kind != Biff8BofKind::Worksheet) return false;
  if (version) *version = v;
  return true;
}

TConvertedWorkbook TXls2_4RecordLoader::Load(const std::vector<uint8_t>& stream,
                                             const std::u16string& sheetName,
                                             const TOldCodePage& givenCodePage) {
  int32_t version = 0;
  if (!IsXls2_4Stream(stream.data(), stream.size(), &version))
    RaiseXlsAdapterError(TXlsAdapterError::NotXls2OrUp);
  // An Excel 5 worksheet BOF: the records have their Excel 5 layouts.
  if (version > 4) version = 5;
  TOldConverter converter(stream, version, givenCodePage);
  return converter.LoadPlain(sheetName);
}

TConvertedWorkbook TXls2_4RecordLoader::Load(const std::vector<uint8_t>& stream,
                                             const std::u16string& sheetName,
                                             std::vector<TOldPicture>& pictures,
                                             const TOldCodePage& givenCodePage) {
  int32_t version = 0;
  if (!IsXls2_4Stream(stream.data(), stream.size(), &version))
    RaiseXlsAdapterError(TXlsAdapterError::NotXls2OrUp);
  if (version > 4) version = 5;
  TOldConverter converter(stream, version, givenCodePage);
  TConvertedWorkbook result = converter.LoadPlain(sheetName);
  pictures = std::move(converter.pictures_);
  return result;
}

std::u16string TXls2_4RecordLoader::SheetNameForFile(const std::u16string& fileName) {
  std::u16string name = StrSubstringFrom(fileName, StrLastIndexOfAny(fileName, u"/\\") + 1);
  if (const int32_t dot = StrLastIndexOf(name, u"."); dot >= 0) name = StrSubstring(name, 0, dot);
  for (char16_t& c : name)
    if (c < 0x20) c = u'_';
  return name.empty() ? u"Sheet" : name;
}

bool TXls95RecordLoader::IsBiff5BookStream(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 8) return false;
  const bool biff8Globals = data[0] == 0x09 && data[1] == 0x08 && data[4] == 0x00 && data[5] == 0x06 &&
                            data[6] == 0x05 && data[7] == 0x00;
  return !biff8Globals;
}

TConvertedWorkbook TXls95RecordLoader::Load(const std::vector<uint8_t>& bookStream,
                                            const TOldCodePage& givenCodePage) {
  TOldConverter converter(bookStream, 5, givenCodePage);
  return converter.LoadBook();
}

TConvertedWorkbook TXls95RecordLoader::Load(const std::vector<uint8_t>& bookStream,
                                            std::vector<TOldPicture>& pictures,
                                            const TOldCodePage& givenCodePage, TEncryptionData* encryption) {
  TOldConverter converter(bookStream, 5, givenCodePage, encryption);
  TConvertedWorkbook result = converter.LoadBook();
  pictures = std::move(converter.pictures_);
  return result;
}

}  // namespace workbook
