/*
 * Turns theme data into theme records and hands out copies of the built-in themes. A BIFF8 body is
 * first looked up by its version number; only when no built-in theme has that number are its
 * continuations joined, the zip package opened and the theme part read. Built-in themes go through
 * the same part reader, once, into a table shared by the whole process. Raw bytes, parsed theme
 * and kept XML travel together when a record is copied, and a change to the theme drops the raw
 * bytes.
 */
#include "workbook/styles/theme_record.h"

#include <map>
#include <mutex>

#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/package/zip_reader.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/trace_text.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

TThemeRecord::TThemeRecord() : Theme(TTheme::CreateDefaultTheme()) {}

TRecordPtr<TThemeRecord> TThemeRecord::CreateCopy(const std::shared_ptr<ITheme>& theme,
                                                  const std::vector<uint8_t>* rawData) {
  auto r = MakeRecord<TThemeRecord>();
  // The clone keeps later edits of the copy away from the source; a null theme replaces the
  // default one that the constructor made.
  r->Theme = theme ? theme->Clone() : nullptr;
  if (rawData) r->RawData = std::make_unique<std::vector<uint8_t>>(*rawData);
  return r;
}

TRecordPtr<TBaseRecord> TThemeRecord::NewInstanceCopy() const {
  TRecordPtr<TThemeRecord> copy = CreateCopy(Theme, RawData.get());
  // CreateCopy takes only the theme and the raw bytes, so the kept XML has to be added here.
  copy->Kept = Kept;
  return copy;
}

// The raw bytes describe the theme before the change, so they go, and version 0 replaces the old
// number.
void TThemeRecord::SetModified() {
  if (Theme) Theme->SetThemeVersion(0);
  RawData.reset();
}

void TThemeRecord::LoadThemePart(const std::vector<uint8_t>& xml) {
  // CreateCopy can leave a record without a theme. An existing one is filled in place, so what the
  // part omits keeps its present value.
  if (!Theme) Theme = TTheme::CreateDefaultTheme();
  ReadThemePartXml(xml, *Theme, &Kept);
}

uint32_t ThemeVersionOfData(const std::vector<uint8_t>& body) {
  // The version takes bytes 12 to 15, so 16 bytes are the least that hold it.
  if (body.size() <= 15) return 0;
  return ReadLE<uint32_t>(body, 12);
}

namespace {
// Reads the theme part of a zip package: the part that a name like "theme/theme/theme1.xml" gives,
// never more than the cap.
std::vector<uint8_t> ReadThemeFromPackage(const std::vector<uint8_t>& package, int64_t cap) {
  TReadOnlyMemoryStream stream(package.data(), package.size());
  TZippyReader zip(true);
  zip.Open(&stream, false);
  const TZipFileInfo* found = nullptr;
  for (int32_t i = 0; i < zip.Entries().Count(); ++i) {
    const TZipFileInfo& e = zip.Entries()[i];
    const std::u16string file = StrSubstringFrom(e.Name, StrLastIndexOf(e.Name, u"/") + 1);
    // The length test asks for something between "theme" and ".xml": "theme1.xml" has 10
    // characters and passes, "theme.xml" has 9 and does not.
    if (file.size() > 9 && StrCompareSubMode(file, 0, u"theme", 0, 5, 0) == 0 &&
        StrEndsWithMode(file, u".xml", 0) && file != u"themeManager.xml") {
      found = &e;
      break;
    }
  }
  if (!found) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  if (found->UncompressedSize > cap) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  std::unique_ptr<TStream> entry = zip.OpenEntryStream(*found);
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  for (;;) {
    const int64_t n = entry->Read(buffer, sizeof buffer);
    if (n <= 0) break;
    // The size stated in the entry need not match what inflates, so the real bytes are counted
    // too. With the 16 MiB cap, 256 full buffers just fit and one more byte raises.
    if (static_cast<int64_t>(bytes.size()) + n > cap)
      RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}
}  // namespace

// RawData must already hold the record body.
void TThemeRecord::ParseBiff8Data(TContinueRecord* chain) {
  const uint32_t version = ThemeVersionOfData(*RawData);
  Theme = TTheme::CreateDefaultTheme();
  Theme->SetThemeVersion(static_cast<int32_t>(version));
  for (TContinueRecord* c = chain; c; c = c->Continue()) {
    // This raises outside the try below, so a short continuation reaches the caller instead of
    // leaving the default theme.
    if (c->Data.size() < 12) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    // Each continuation loses its first 12 bytes, so the package runs on unbroken: a 1012-byte
    // record adds 1000.
    RawData->insert(RawData->end(), c->Data.begin() + 12, c->Data.end());
  }
  if (RawData->size() <= 16) return;
  try {
    std::vector<uint8_t> package(RawData->begin() + 16, RawData->end());
    LoadThemePart(ReadThemeFromPackage(package, MaxThemePackageInflated));
    Theme->SetThemeVersion(static_cast<int32_t>(version));
  } catch (const std::exception& e) {
    // A theme that cannot be read leaves the default theme; the cells still load.
    Theme = TTheme::CreateDefaultTheme();
    // The failed read may already have stored some elements.
    Kept = {};
    Theme->SetThemeVersion(static_cast<int32_t>(version));
    RawData.reset();
    if (IsErrorTraceActive()) {
      std::string what = e.what();
      ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
          XlsAdapterMessageWithDetail(TXlsAdapterError::InvalidFormat,
                                      u"THEME: " + std::u16string(what.begin(), what.end())),
          u"THEME"));
    }
  }
}

TRecordPtr<TThemeRecord> TThemeRecord::CreateFromBiff8(const std::vector<uint8_t>& body,
                                                       TContinueRecord* chain) {
  auto r = MakeRecord<TThemeRecord>();
  r->RawData = std::make_unique<std::vector<uint8_t>>(body);
  r->ParseBiff8Data(chain);
  return r;
}

TRecordPtr<TThemeRecord> NewThemeRecordFromBiff8(const std::vector<uint8_t>& body, TContinueRecord* chain) {
  const uint32_t v = ThemeVersionOfData(body);
  // On a match neither the package nor the chain is read, and the record has no raw data.
  if (TRecordPtr<TThemeRecord> builtin = CloneBuiltinThemeRecord(static_cast<int32_t>(v))) return builtin;
  return TThemeRecord::CreateFromBiff8(body, chain);
}

namespace {
struct BuiltinThemes {
  std::map<int32_t, TRecordPtr<TThemeRecord>> Records;
};

const BuiltinThemes& GetBuiltinThemes() {
  // Built on the first call; if that throws, the next call tries again.
  static const BuiltinThemes themes = [] {
    BuiltinThemes t;
    // Each built-in theme is labelled with the theme version of the Excel version that made it.
    struct Member {
      int32_t ExcelVersion;
      const char16_t* Name;
    };
    static const Member members[] = {
        {2, u"theme2010.xml"}, {3, u"theme2013.xml"}, {4, u"theme2016.xml"}, {5, u"theme2019.xml"}};
    const std::vector<uint8_t>& zipBytes = EmptyThemesZip();
    TReadOnlyMemoryStream stream(zipBytes.data(), zipBytes.size());
    TZippyReader zip(true);
    zip.Open(&stream, false);
    for (const Member& m : members) {
      auto r = MakeRecord<TThemeRecord>();
      r->LoadThemePart(zip.ReadEntryBytes(m.Name));
      const int32_t version = ThemeVersionOfExcelVersion(m.ExcelVersion);
      r->Theme->SetThemeVersion(version);
      t.Records[version] = std::move(r);
    }
    return t;
  }();
  return themes;
}
}  // namespace

TRecordPtr<TThemeRecord> CloneBuiltinThemeRecord(int32_t version) {
  const BuiltinThemes& themes = GetBuiltinThemes();
  auto it = themes.Records.find(version);
  if (it == themes.Records.end()) return nullptr;
  // Callers get a copy because the table's record is shared.
  return RecordAs<TThemeRecord>(it->second->NewInstanceCopy());
}

}  // namespace workbook
