/*
 * Parses the bytes of an HLINK record into a THyperLink, builds such a record from one, and shifts
 * its cell range. Parsing first joins the record with its CONTINUE chain, then a checked cursor
 * walks the variable part from offset 32, while the flags at offset 28 decide which fields are
 * expected. The order is description, target frame, target, text mark, and the builder has to
 * append them in that same order because nothing but the flags marks where a field begins. The tip
 * text travels in a record of its own, attached to the link as a follower.
 */
#include "xls_compact/records/hyperlinks.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/byte_writer.h"
#include "xls_compact/vocabulary/record_ids.h"

namespace xls_compact {

namespace {

const uint8_t kStdLink[16] = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                              0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
const uint8_t kUrlMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
const uint8_t kFileMoniker[16] = {0x03, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};

[[noreturn]] void Bad() { RaiseMessage(ErrInvalidRecordId, {0x01B8u}); }

class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& d) : d_(d) {}
  void Need(size_t n) const {
    // Comparing n with the size first keeps the subtraction from wrapping below zero, so a huge
    // count read from the data is rejected too.
    if (n > d_.size() || p_ > d_.size() - n) Bad();
  }
  uint32_t DWord() {
    Need(4);
    const uint32_t v = rtl::LoadLE<uint32_t>(&d_[p_]);
    p_ += 4;
    return v;
  }
  uint16_t Word() {
    Need(2);
    const uint16_t v = rtl::LoadLE<uint16_t>(&d_[p_]);
    p_ += 2;
    return v;
  }
  void Skip(size_t n) {
    Need(n);
    p_ += n;
  }
  // Only peeks: the cursor stays, and too few bytes left gives false, not an error. A caller that
  // matches has to skip the 16 bytes itself.
  bool Is(const uint8_t* id) const { return p_ + 16 <= d_.size() && std::memcmp(&d_[p_], id, 16) == 0; }
  std::u16string Chars(size_t n) {
    // Bounds n before it is doubled, so 2 * n cannot overflow and the string is not allocated for
    // an absurd count.
    if (n > d_.size() / 2) Bad();
    Need(2 * n);
    std::u16string s(n, u'\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(rtl::LoadLE<uint16_t>(&d_[p_ + 2 * i]));
    p_ += 2 * n;
    return s;
  }
  // 32-bit count with the terminating zero, the characters, the zero.
  std::u16string Counted() {
    // A count of 0 has no characters and no terminating zero after it; a count of 1 is an empty
    // string followed by its zero.
    const uint32_t n = DWord();
    if (n == 0) return {};
    std::u16string s = Chars(n - 1);
    Skip(2);
    return s;
  }
  std::string Bytes8(size_t n) {
    Need(n);
    std::string s(reinterpret_cast<const char*>(&d_[p_]), n);
    p_ += n;
    return s;
  }
  size_t p_ = 32;

 private:
  // Held by reference, so the vector must outlive the reader.
  const std::vector<uint8_t>& d_;
};

// Joins the record and its CONTINUE records into one buffer, so that a field may straddle a record
// boundary without the reader noticing.
std::vector<uint8_t> AllData(const TBaseRecord& r) {
  std::vector<uint8_t> d;
  for (const TBaseRecord* p = &r; p; p = p->Continue.get()) d.insert(d.end(), p->Data.begin(), p->Data.end());
  return d;
}

// The counterpart of Counted: "ab" is written as count 3, two characters and a zero word, 10 bytes
// in all.
void PutCounted(std::vector<uint8_t>& d, std::u16string_view s) {
  rtl::AppendLE<uint32_t>(d, static_cast<uint32_t>(s.size() + 1));
  rtl::AppendUtf16LE(d, s);
  rtl::AppendLE<uint16_t>(d, 0);
}

}  // namespace

TXlsCellRange HyperLinkRange(const TBaseRecord& hlink) {
  if (hlink.DataSize() < 8) Bad();
  // The record stores both rows before both columns, while the range takes left, top, right,
  // bottom.
  return {hlink.GetW(4), hlink.GetW(0), hlink.GetW(6), hlink.GetW(2)};
}

THyperLink ReadHyperLink(const TBaseRecord& hlink, const TBaseRecord* tip) {
  const std::vector<uint8_t> d = AllData(hlink);
  if (d.size() < 32) Bad();
  Reader r(d);
  const uint32_t flags = rtl::LoadLE<uint32_t>(&d[28]);
  THyperLink link;
  // Both bits of 0x14 have to be set; one alone reads no description.
  if ((flags & 0x14) == 0x14) link.Description = r.Counted();
  if (flags & 0x80) link.TargetFrame = r.Counted();
  const bool plain = !(flags & 0x60);
  if ((flags & 3) == 3 && plain && !(flags & 0x100) && r.Is(kUrlMoniker)) {
    link.LinkType = hl_URL;
    r.Skip(16);
    const uint32_t size = r.DWord();
    // The size is in bytes and includes the terminating zero: "ab" has size 6, of which (6 - 2) /
    // 2 = 2 characters are kept. The text is cut at an earlier zero if there is one, and the
    // cursor then goes to start + size whatever the text's length.
    r.Need(size);
    const size_t start = r.p_;
    std::u16string text = r.Chars(size >= 2 ? (size - 2) / 2 : 0);
    const size_t zero = text.find(u'\0');
    if (zero != std::u16string::npos) text.resize(zero);
    link.Text = std::move(text);
    r.p_ = start + size;
  } else if ((flags & 1) && plain && !(flags & 0x100) && r.Is(kFileMoniker)) {
    link.LinkType = hl_LocalFile;
    r.Skip(16);
    const uint16_t up = r.Word();
    // Limits how far the loop below can grow the text, as this count is not backed by bytes in the
    // record.
    if (up > d.size()) Bad();
    std::u16string text;
    for (uint16_t i = 0; i < up; ++i) text += u"..\\";
    const uint32_t length = r.DWord();
    std::string path8 = r.Bytes8(length);
    if (!path8.empty()) path8.pop_back();  // its terminating zero
    // Passes the 24 fixed bytes that CreateHyperLinkRecord writes as two words and 20 zeros.
    r.Skip(24);
    const uint32_t unicodeSize = r.DWord();
    // Without a wide copy the 8-bit path is the target; otherwise the wide path replaces it.
    // Either one goes behind the "..\" steps.
    if (unicodeSize == 0) {
      text += CompressedToWide(path8);
    } else {
      const uint32_t bytes = r.DWord();
      r.Skip(2);
      text += r.Chars(bytes / 2);
    }
    link.Text = std::move(text);
  } else if ((flags & 3) == 3 && plain && (flags & 0x100)) {
    link.LinkType = hl_UNC;
    link.Text = r.Counted();
  } else {
    link.LinkType = hl_CurrentWorkbook;
  }
  if (flags & 0x08) link.TextMark = r.Counted();
  if (tip && tip->DataSize() >= 12) {
    std::u16string hint;
    // The text starts after the id and four range words and stops before the closing zero word: a
    // tip of 16 bytes yields the characters at offsets 10 and 12.
    for (size_t i = 10; i + 2 <= tip->Data.size() - 2; i += 2) hint += static_cast<char16_t>(tip->GetW(i));
    link.Hint = std::move(hint);
  }
  return link;
}

std::unique_ptr<TBaseRecord> CreateHyperLinkRecord(const TXlsCellRange& range, const THyperLink& link) {
  // Reserves the fixed part. The flags at offset 28 are stored only after all optional fields have
  // been appended, since each one adds its own bits.
  std::vector<uint8_t> d(32, 0);
  rtl::StoreLE<uint16_t>(&d[0], static_cast<uint32_t>(range.Top));
  rtl::StoreLE<uint16_t>(&d[2], static_cast<uint32_t>(range.Bottom));
  rtl::StoreLE<uint16_t>(&d[4], static_cast<uint32_t>(range.Left));
  rtl::StoreLE<uint16_t>(&d[6], static_cast<uint32_t>(range.Right));
  std::memcpy(&d[8], kStdLink, 16);
  rtl::StoreLE<uint32_t>(&d[24], 2);
  uint32_t flags = 0;
  if (!link.Description.empty()) {
    PutCounted(d, link.Description);
    flags |= 0x14;
  }
  if (!link.TargetFrame.empty()) {
    PutCounted(d, link.TargetFrame);
    flags |= 0x80;
  }
  switch (link.LinkType) {
    case hl_URL:
      flags |= 0x03;
      d.insert(d.end(), kUrlMoniker, kUrlMoniker + 16);
      rtl::AppendLE<uint32_t>(d, static_cast<uint32_t>((link.Text.size() + 1) * 2));
      rtl::AppendUtf16LE(d, link.Text);
      rtl::AppendLE<uint16_t>(d, 0);
      break;
    case hl_LocalFile: {
      flags |= 0x01;
      std::u16string_view path = link.Text;
      uint16_t up = 0;
      // Leading parent steps are stored as a number, not as text: "..\..\a.xls" becomes 2 and the
      // path "a.xls", whose 8-bit length is 6 with its zero.
      while (path.substr(0, 3) == u"..\\") {
        path.remove_prefix(3);
        ++up;
      }
      d.insert(d.end(), kFileMoniker, kFileMoniker + 16);
      rtl::AppendLE<uint16_t>(d, up);
      rtl::AppendLE<uint32_t>(d, static_cast<uint32_t>(path.size() + 1));
      bool wide = false;
      for (char16_t c : path) {
        wide |= c > 255;
        // The 8-bit path cannot hold characters above 255, so they become "?" and a wide copy is
        // added below to keep the real ones.
        d.push_back(c > 255 ? '?' : static_cast<uint8_t>(c));
      }
      d.push_back(0);
      rtl::AppendLE<uint16_t>(d, 0xFFFF);
      rtl::AppendLE<uint16_t>(d, 0xDEAD);
      d.insert(d.end(), 20, 0);
      if (!wide) {
        rtl::AppendLE<uint32_t>(d, 0);
      } else {
        // The outer size covers the 4-byte inner size, the 2-byte word and the characters; a path
        // of 3 characters gives 12 and then 6.
        rtl::AppendLE<uint32_t>(d, static_cast<uint32_t>(2 * path.size() + 6));
        rtl::AppendLE<uint32_t>(d, static_cast<uint32_t>(2 * path.size()));
        rtl::AppendLE<uint16_t>(d, 3);
        rtl::AppendUtf16LE(d, path);
      }
      break;
    }
    case hl_UNC:
      flags |= 0x103;
      PutCounted(d, link.Text);
      break;
    case hl_CurrentWorkbook:
      break;
  }
  if (!link.TextMark.empty()) {
    PutCounted(d, link.TextMark);
    flags |= 0x08;
  }
  rtl::StoreLE<uint32_t>(&d[28], flags);
  if (d.size() > 8224) RaiseMessage(ErrInvalidStringRecord);  // a link that one record cannot hold
  auto record = std::make_unique<TKeptLinkRecord>(RecordId::HLink, std::move(d));
  if (!link.Hint.empty()) {
    // Ten bytes of id and range, the text, and a closing zero word that the zero fill supplies.
    std::vector<uint8_t> t(12 + 2 * link.Hint.size(), 0);
    if (t.size() > 8224) RaiseMessage(ErrInvalidStringRecord);
    rtl::StoreLE<uint16_t>(&t[0], RecordId::HLinkTooltip);
    rtl::StoreLE<uint16_t>(&t[2], static_cast<uint32_t>(range.Top));
    rtl::StoreLE<uint16_t>(&t[4], static_cast<uint32_t>(range.Bottom));
    rtl::StoreLE<uint16_t>(&t[6], static_cast<uint32_t>(range.Left));
    rtl::StoreLE<uint16_t>(&t[8], static_cast<uint32_t>(range.Right));
    for (size_t i = 0; i < link.Hint.size(); ++i) rtl::StoreLE<uint16_t>(&t[10 + 2 * i], link.Hint[i]);
    record->AttachFollower(std::make_unique<TBaseRecord>(RecordId::HLinkTooltip, std::move(t)));
  }
  return record;
}

// Rows are handled before columns, each as a pair of bounds. When the columns give false, the rows
// may already have been rewritten, so the record is only fit for removal.
bool ArrangeHyperLink(TBaseRecord& hlink, int rowPos, int rowCount, int colPos, int colCount) {
  if (hlink.DataSize() < 8) Bad();
  auto move = [&](size_t firstOff, size_t lastOff, int pos, int count, int limit) {
    int a = hlink.GetW(firstOff), b = hlink.GetW(lastOff);
    if (count < 0) {
      const int k = -count;
      if (a >= pos && b < pos + k) return false;  // wholly inside the deleted band
      // Bounds behind the deleted band move up, and a bound within it snaps to the band's edge.
      // Deleting 4 rows at 3 turns rows 5..10 into 3..6, and rows 1..5 into 1..2.
      a = a >= pos + k ? a - k : (a >= pos ? pos : a);
      b = b >= pos + k ? b - k : (b >= pos ? pos - 1 : b);
    } else {
      // Inserting at or before the first row moves the whole link; inserting further in, up to its
      // last row, moves only the end and so stretches it. The limit is checked before this pair is
      // written.
      if (a >= pos) a += count;
      if (b >= pos) b += count;
      if (b > limit) RaiseMessage(ErrTooManyEntries, {b, limit});
    }
    hlink.SetW(firstOff, static_cast<uint32_t>(a));
    hlink.SetW(lastOff, static_cast<uint32_t>(std::max(a, b)));
    return true;
  };
  if (rowCount != 0 && !move(0, 2, rowPos, rowCount, 65535)) return false;
  if (colCount != 0 && !move(4, 6, colPos, colCount, 255)) return false;
  return true;
}

}  // namespace xls_compact
