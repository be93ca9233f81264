// Helpers of the xlsx part-reading tests: files, hand-made packages and readers over XML text.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/workbook/foundations/zip_builder.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/package/zip_reader.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/xlsx/openxml_reader.h"

namespace workbook {
namespace xlsxtest {

// Hands every error-trace report to the function while it lives (also when the test ends by an exception).
class TTraceHandler {
 public:
  explicit TTraceHandler(std::function<void(const TVadiDazErrorInfo&)> report) {
    SetErrorTraceHandler([report = std::move(report)](void*, const TVadiDazErrorInfo& info) { report(info); },
                         nullptr);
  }
  ~TTraceHandler() { SetErrorTraceHandler(nullptr, nullptr); }
  TTraceHandler(const TTraceHandler&) = delete;
  TTraceHandler& operator=(const TTraceHandler&) = delete;
};

inline std::string FixturePath(const std::string& name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/xlsx/" + name;
}

inline TBytes ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  EXPECT_TRUE(f.good()) << path;
  return TBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline TBytes Utf8(const std::string& s) { return TBytes(s.begin(), s.end()); }
inline std::u16string U(const std::string& s) { return rtl::Utf8ToUtf16(s); }

inline const char* kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
inline const char* kOfficeDocRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const char* kRNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

inline std::string ContentTypes(const std::string& overrides = "") {
  return std::string(
             "<?xml version=\"1.0\"?><Types "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Default Extension=\"png\" ContentType=\"image/png\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>") +
         overrides + "</Types>";
}

// One relationship: id, type, target and (optionally) External.
struct Rel {
  std::string id, type, target;
  bool external = false;
};
inline std::string Rels(const std::vector<Rel>& rels) {
  std::string s = std::string("<Relationships xmlns=\"") + kRelsNs + "\">";
  for (const auto& r : rels) {
    s += "<Relationship Id=\"" + r.id + "\" Type=\"" + r.type + "\" Target=\"" + r.target + "\"";
    if (r.external) s += " TargetMode=\"External\"";
    s += "/>";
  }
  return s + "</Relationships>";
}

// A package of the given parts (name, content); the content types and the package relationship to
// /xl/workbook.xml are added unless given.
inline TBytes BuildPackage(std::vector<std::pair<std::string, std::string>> parts, bool addDefaults = true) {
  std::vector<testzip::Entry> entries;
  bool hasTypes = false, hasRels = false;
  for (auto& p : parts) {
    hasTypes |= p.first == "[Content_Types].xml";
    hasRels |= p.first == "_rels/.rels";
  }
  if (addDefaults && !hasTypes) parts.emplace_back("[Content_Types].xml", ContentTypes());
  if (addDefaults && !hasRels)
    parts.emplace_back("_rels/.rels", Rels({{"rId1", kOfficeDocRel, "xl/workbook.xml"}}));
  for (auto& p : parts) entries.push_back({p.first, Utf8(p.second), true});
  return testzip::Build(entries).bytes;
}

// The package of the file with, in each named part, the first `from` of the part replaced by `to`
// (a part the edit does not change fails the test).
struct TPartEdit {
  std::string part, from, to;
};
inline TBytes EditedPackage(const std::string& path, const std::vector<TPartEdit>& edits) {
  const TBytes file = ReadFileBytes(path);
  TReadOnlyMemoryStream stream(file);
  TZippyReader zip(false);
  zip.Open(&stream, false);
  std::vector<testzip::Entry> entries;
  for (int32_t i = 0; i < zip.Entries().Count(); ++i) {
    const std::u16string name = zip.Entries()[i].Name;
    const TBytes bytes = zip.ReadEntryBytes(name);
    std::string text(bytes.begin(), bytes.end());
    for (const TPartEdit& e : edits) {
      if (U(e.part) != name) continue;
      const size_t at = text.find(e.from);
      EXPECT_NE(at, std::string::npos) << e.part << " holds no " << e.from;
      if (at != std::string::npos) text.replace(at, e.from.size(), e.to);
    }
    entries.push_back({rtl::Utf16ToUtf8(name), Utf8(text), true});
  }
  return testzip::Build(entries).bytes;
}

// A package reader over bytes it keeps alive.
struct PackageFixture {
  explicit PackageFixture(TBytes b, uint8_t errorActions = TOpenXmlReader::AllErrorActions,
                          bool ignoreMissing = false, bool requireMain = true,
                          std::u16string fileName = u"book.xlsx")
      : bytes(std::move(b)), stream(bytes) {
    reader = TOpenXmlReader::CreateOnPackage(stream, true, nullptr, std::move(fileName), errorActions,
                                             ignoreMissing, requireMain, strict);
  }
  TBytes bytes;
  TReadOnlyMemoryStream stream;
  bool strict = false;
  std::unique_ptr<TOpenXmlReader> reader;
};

// A reader over one XML text, standing before its first tag.
struct XmlFixture {
  explicit XmlFixture(const std::string& xml, bool strict = false) : bytes(Utf8(xml)), stream(bytes) {
    reader = TOpenXmlReader::CreateOnXmlStream(stream, strict);
  }
  TBytes bytes;
  TReadOnlyMemoryStream stream;
  std::unique_ptr<TOpenXmlReader> reader;
};

// The file-format error code of what fn raises, -1 when it raises nothing or something else.
template <class F>
int AdapterErrorCode(F&& fn) {
  try {
    fn();
  } catch (const EVadiDazXlsAdapterException& e) {
    return e.ErrorCode();
  } catch (...) {
    return -2;
  }
  return -1;
}

}  // namespace xlsxtest
}  // namespace workbook
