/*
 * Turns the protection and file-sharing records of the globals into one plain settings struct, and
 * turns the kept xlsx elements into records of the same kinds, so a workbook from either format is
 * read back by the same function. The xlsx side finds the root name of each kept element, parses
 * that element and appends records to the two protection lists of the globals;
 * ReadWorkbookProtection later walks those lists and fills the struct. Sheet protection takes a
 * shorter path: it is parsed into a features object and applied directly to the sheet. Data that
 * cannot be read is reported through the error trace, and the load goes on with defaults.
 */
#include "workbook/model/workbook_protection.h"

#include <memory>
#include <optional>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/byte_writer.h"
#include "platform/rtl/convert.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xml/xml_reader.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/model/xlsx_load/xlsx_sheet_features_load.h"

namespace workbook {

namespace {

// The 16-bit value of a flag or verifier record; -1 when the data cannot hold it.
int32_t WordOf(const std::vector<uint8_t>& d, size_t at) {
  // -1 lies outside the 0 to 65535 a record can hold, so callers can tell a short record from a
  // stored value. A flag test against 1 then reads as not set.
  if (d.size() < at + 2) return -1;
  return rtl::LoadLE<uint16_t>(d.data() + at);
}

void Trace(const std::u16string& message) {
  ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(0, message));
}

// A BIFF8 unicode string with a 16-bit count at the offset; false when the data ends inside it.
bool ReadUnicodeString16(const std::vector<uint8_t>& d, size_t at, std::u16string& text) {
  // Three bytes come before the characters: the 16-bit count and one option byte, whose lowest bit
  // selects two bytes per character.
  if (d.size() < at + 3) return false;
  const size_t count = rtl::LoadLE<uint16_t>(d.data() + at);
  const bool wide = (d[at + 2] & 1) != 0;
  const size_t start = at + 3;
  const size_t bytes = count * (wide ? 2 : 1);
  // The check above guarantees that start is within the data, so this subtraction cannot wrap. A
  // wide string with count 5 needs 10 bytes here. The text is changed only after this test, so a
  // failed read leaves the caller's old value in place.
  if (d.size() - start < bytes) return false;
  text.clear();
  for (size_t k = 0; k < count; ++k)
    text += wide ? static_cast<char16_t>(rtl::LoadLE<uint16_t>(d.data() + start + 2 * k))
                 : static_cast<char16_t>(d[start + k]);
  return true;
}

std::vector<uint8_t> Word16(uint16_t v) {
  std::vector<uint8_t> d;
  rtl::AppendLE<uint16_t>(d, v);
  return d;
}

// Runs fn on the root element of a kept XML element.
template <typename Fn>
void ReadKept(const std::u16string& xml, Fn fn) {
  const std::string utf8 = rtl::Utf16ToUtf8(xml);
  TReadOnlyMemoryStream stream(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
  try {
    // There is no rollback: if fn throws halfway, the records it has already added to the globals
    // stay.
    TXmlReader reader(stream);
    if (reader.Read() && !reader.IsEndElement()) fn(reader);
  } catch (const rtl::Exception& e) {
    // Settings that cannot be read never end the load.
    Trace(u"A protection element could not be read: " + rtl::Utf8ToUtf16(e.what()));
  }
}

// Skips the XML declaration, comments and the namespace prefix: "<?xml
// version="1.0"?><x:fileSharing/>" gives "fileSharing". The result is a view into the argument, so
// it is valid only as long as that string lives unchanged. Text without an element gives an empty
// view.
std::u16string_view RootName(const std::u16string& xml) {
  size_t start = xml.find(u'<');
  while (start != std::u16string::npos && start + 1 < xml.size() &&
         (xml[start + 1] == u'?' || xml[start + 1] == u'!'))
    start = xml.find(u'<', start + 1);
  if (start == std::u16string::npos) return {};
  size_t end = start + 1;
  while (end < xml.size() && xml[end] != u' ' && xml[end] != u'>' && xml[end] != u'/' && xml[end] != u'\t' &&
         xml[end] != u'\r' && xml[end] != u'\n')
    ++end;
  std::u16string_view name(xml.data() + start + 1, end - start - 1);
  const size_t colon = name.find(u':');
  return colon == std::u16string_view::npos ? name : name.substr(colon + 1);
}

// A missing attribute gives nullopt, which leaves the default to the caller. Text other than
// exactly "1" or "true" counts as false.
std::optional<bool> BoolAttribute(const TXmlReader& r, std::u16string_view name) {
  const std::u16string* v = r.FindAttribute(name);
  if (!v) return std::nullopt;
  return *v == u"1" || *v == u"true";
}

std::u16string TextAttribute(const TXmlReader& r, std::u16string_view name) {
  const std::u16string* v = r.FindAttribute(name);
  return v ? *v : std::u16string();
}

// The verifier of a hexadecimal attribute; 0 when missing; bad text is reported and gives 0.
uint16_t HashAttribute(const TXmlReader& r, std::u16string_view name) {
  const std::u16string text = TextAttribute(r, name);
  if (text.empty()) return 0;
  uint16_t v = 0;
  if (TryParseHash16(text, v)) return v;
  Trace(u"The protection attribute \"" + std::u16string(name) +
        u"\" holds no 16-bit hexadecimal hash; 0 is kept.");
  return 0;
}

void AddRecord(std::vector<TRecordPtr<TxBaseRecord>>& list, int32_t id, std::vector<uint8_t> data) {
  list.push_back(MakeRecord<TxBaseRecord>(id, std::move(data)));
}

}  // namespace

TRecordPtr<TPasswordRecord> TPasswordRecord::CreateFromHash(std::u16string algorithmName,
                                                            std::u16string hashValue,
                                                            std::u16string saltValue, int32_t spinCount) {
  // The two zero bytes keep the record readable as a plain 16-bit verifier of 0. HasHash then
  // tells a record with the newer hash from one without a password.
  auto r = MakeRecord<TPasswordRecord>(std::vector<uint8_t>{0, 0});
  r->AlgorithmName = std::move(algorithmName);
  r->HashValue = std::move(hashValue);
  r->SaltValue = std::move(saltValue);
  r->SpinCount = spinCount;
  return r;
}

// The hash fields live outside Data, so they are copied one by one. Without them a copy of a
// hashed password would hold only verifier 0 and look like no password.
TRecordPtr<TBaseRecord> TPasswordRecord::NewInstanceCopy() const {
  auto r = MakeRecord<TPasswordRecord>(Data);
  r->AlgorithmName = AlgorithmName;
  r->HashValue = HashValue;
  r->SaltValue = SaltValue;
  r->SpinCount = SpinCount;
  return r;
}

bool TryParseHash16(const std::u16string& text, uint16_t& value) {
  // Four digits at most keep the sum within 0xFFFF, so the final cast loses nothing. On failure
  // the output value is left untouched.
  if (text.empty() || text.size() > 4) return false;
  uint32_t v = 0;
  for (char16_t c : text) {
    int d;
    if (c >= u'0' && c <= u'9')
      d = c - u'0';
    else if (c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    else
      return false;
    // "1aF" runs 1, then 1 * 16 + 10 = 26, then 26 * 16 + 15 = 431.
    v = v * 16 + static_cast<uint32_t>(d);
  }
  value = static_cast<uint16_t>(v);
  return true;
}

TWorkbookProtectionState ReadWorkbookProtection(const TWorkbookGlobals& g) {
  TWorkbookProtectionState s;
  // When the list holds two records of one kind, the later one wins.
  for (const auto& r : g.WorkbookProtectionRecords) {
    const int32_t v = WordOf(r->Data, 0);
    switch (r->Id()) {
      case Biff8Id::WindowProtect:
        s.Options.Window = v == 1;
        break;
      case Biff8Id::Protect:
        s.Options.Structure = v == 1;
        break;
      case Biff8Id::Password: {
        // Casting -1 directly would give 0xFFFF, which would count as a password, so a short
        // record is mapped to 0 first.
        s.PasswordHash = static_cast<uint16_t>(v < 0 ? 0 : v);
        // Records made as plain TxBaseRecord share this id, so the cast decides whether there can
        // be a newer hash at all.
        const auto* password = dynamic_cast<const TPasswordRecord*>(r.get());
        s.HasPasswordHash = password != nullptr && password->HasHash();
        break;
      }
      case Biff8Id::Prot4Rev:
        s.SharedOptions.SharingWithTrackChanges = v == 1;
        break;
      case Biff8Id::Prot4RevPass:
        s.RevisionPasswordHash = static_cast<uint16_t>(v < 0 ? 0 : v);
        break;
      default:
        break;
    }
  }
  for (const auto& r : g.FileEncryptionRecords) {
    const std::vector<uint8_t>& d = r->Data;
    switch (r->Id()) {
      case Biff8Id::WriteProt:
        s.WriteProtected = true;
        break;
      case Biff8Id::FileSharing:
        // The flag is at offset 0 and the verifier at offset 2, so with four bytes present neither
        // read below can give -1.
        if (d.size() < 4) {
          Trace(u"A FILESHARING record is too short for its flags; it is not read.");
          break;
        }
        s.HasFileSharing = true;
        s.ReadOnlyRecommended = WordOf(d, 0) == 1;
        s.ReservationPasswordHash = static_cast<uint16_t>(WordOf(d, 2));
        // A record of exactly four bytes has no user name and is not reported. A damaged name is
        // dropped, but the flags read before it are kept.
        if (d.size() > 4 && !ReadUnicodeString16(d, 4, s.FileSharingUserName)) {
          s.FileSharingUserName.clear();
          Trace(u"The user name of a FILESHARING record runs past its data; it is not read.");
        }
        break;
      case Biff8Id::WriteAccess:
        if (ReadUnicodeString16(d, 0, s.WriteAccessUserName)) {
          s.HasWriteAccess = true;
        } else {
          // The failed read does not touch the text, so clearing it removes a name left by an
          // earlier record.
          s.WriteAccessUserName.clear();
          Trace(u"A WRITEACCESS record is too short for its user name; it is not read.");
        }
        break;
      default:
        break;
    }
  }
  return s;
}

void ApplyXlsxWorkbookProtection(TWorkbookGlobals& g, const std::vector<std::u16string>& kept) {
  for (const std::u16string& xml : kept) {
    const std::u16string_view name = RootName(xml);
    if (name == u"workbookProtection") {
      ReadKept(xml, [&](TXmlReader& r) {
        std::vector<TRecordPtr<TxBaseRecord>>& list = g.WorkbookProtectionRecords;
        AddRecord(list, Biff8Id::Protect, Word16(BoolAttribute(r, u"lockStructure").value_or(false) ? 1 : 0));
        if (BoolAttribute(r, u"lockWindows").value_or(false))
          AddRecord(list, Biff8Id::WindowProtect, Word16(1));
        if (BoolAttribute(r, u"lockRevision").value_or(false)) AddRecord(list, Biff8Id::Prot4Rev, Word16(1));
        const uint16_t password = HashAttribute(r, u"workbookPassword");
        const std::u16string hash = TextAttribute(r, u"workbookHashValue");
        // At most one PASSWORD record is added per element: a 16-bit verifier other than 0 takes
        // precedence, and the newer hash is used only without one.
        if (password != 0) {
          AddRecord(list, Biff8Id::Password, Word16(password));
        } else if (!hash.empty()) {
          // The newer hash, kept as read: nothing here verifies or computes it.
          const std::u16string spinText = TextAttribute(r, u"workbookSpinCount");
          const rtl::TDigitRun digits = rtl::ReadDigits(spinText);
          // The count is taken only when the digits cover the whole text and fit an int32_t:
          // "100000" gives 100000, while "10x" gives 0.
          const int32_t spin = digits.WholeOf(spinText.size()) && digits.Value <= INT32_MAX
                                   ? static_cast<int32_t>(digits.Value)
                                   : 0;
          list.push_back(TPasswordRecord::CreateFromHash(TextAttribute(r, u"workbookAlgorithmName"), hash,
                                                         TextAttribute(r, u"workbookSaltValue"), spin));
        }
        const uint16_t revision = HashAttribute(r, u"revisionsPassword");
        if (revision != 0) AddRecord(list, Biff8Id::Prot4RevPass, Word16(revision));
      });
    } else if (name == u"fileSharing") {
      ReadKept(xml, [&](TXmlReader& r) {
        const bool readOnly = BoolAttribute(r, u"readOnlyRecommended").value_or(false);
        const std::u16string reservation = TextAttribute(r, u"reservationPassword");
        uint16_t hash = 0;
        if (!reservation.empty() && !TryParseHash16(reservation, hash)) {
          hash = 0;
          Trace(u"The reservation password of fileSharing holds no 16-bit hexadecimal hash; 0 is kept.");
        }
        std::u16string user = TextAttribute(r, u"userName");
        // The count field has 16 bits. Without this cut a name of 65537 characters would be
        // written with count 1.
        if (user.size() > 0xFFFF) user.resize(0xFFFF);
        // The layout must match the offsets ReadWorkbookProtection uses: flag at 0, verifier at 2,
        // string at 4, low bytes first. Read-only with hash CE4B and user "Al" gives 01 00 4B CE
        // 02 00 00 41 6C.
        std::vector<uint8_t> data = Word16(readOnly ? 1 : 0);
        const std::vector<uint8_t> h = Word16(hash);
        data.insert(data.end(), h.begin(), h.end());
        bool wide = false;
        // One character above 255 makes the whole string two bytes per character, because the
        // option byte applies to all of it.
        for (char16_t c : user) wide = wide || c > 255;
        const std::vector<uint8_t> count = Word16(static_cast<uint16_t>(user.size()));
        data.insert(data.end(), count.begin(), count.end());
        data.push_back(wide ? 1 : 0);
        for (char16_t c : user) {
          data.push_back(static_cast<uint8_t>(c));
          if (wide) data.push_back(static_cast<uint8_t>(c >> 8));
        }
        AddRecord(g.FileEncryptionRecords, Biff8Id::FileSharing, std::move(data));
        // The presence of the attribute decides, not the parsed hash, so a password that could not
        // be parsed still marks the workbook as write protected. The record needs no data, as its
        // presence alone is the setting.
        if (!reservation.empty()) AddRecord(g.FileEncryptionRecords, Biff8Id::WriteProt, {});
      });
    }
  }
}

void ApplyXlsxSheetProtection(TSheet& sheet, const std::vector<std::u16string>& kept) {
  for (const std::u16string& xml : kept) {
    // A fresh object for each element keeps the settings of one from being applied again with the
    // next. An element that cannot be read is skipped and the rest are still applied.
    TXlsxSheetFeatures features;
    try {
      ReadXlsxSheetFeatureXml(xml, features);
    } catch (const std::exception& e) {
      Trace(u"A protection element could not be read: " + rtl::Utf8ToUtf16(e.what()));
      continue;
    }
    ApplyXlsxProtection(sheet, features.Protection);
  }
}

}  // namespace workbook
