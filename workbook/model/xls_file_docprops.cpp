// Document properties of the property sets a compound file carried, through the file object.
#include "platform/rtl/unicode.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/ole2/ole2_properties.h"
#include "workbook/model/chart_access.h"
#include "workbook/model/xls_file.h"

namespace workbook {

namespace {

// Ids below this belong to the summary set. From here on they belong to the document summary set,
// and subtracting the base gives the key there: 65537 is key 2, 65549 is key 14.
constexpr int32_t kDocumentSummaryBase = 65535;

bool IsStandardId(int32_t id) {
  return (id >= 2 && id <= 8) || id == 12 || id == 65537 || id == 65549 || id == 65550 || id == 65555 ||
         id == 65562 || id == 65564;
}

// A missing stream gives null silently. A set that cannot be read is reported as a recoverable
// error and also gives null, so it does not stop the caller.
std::shared_ptr<TOle2Properties> ReadSet(TOle2File& file, const char16_t* stream, bool documentSummary) {
  if (!file.TrySelectStream(stream, true)) return nullptr;
  auto set = std::make_shared<TOle2Properties>();
  try {
    set->Load(file, documentSummary, 0);
  } catch (const rtl::Exception& e) {
    ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(
        0, u"A property set of the file cannot be read: " + rtl::Utf8ToUtf16(e.what())));
    return nullptr;
  }
  return set;
}

}  // namespace

void TXlsFile::KeepPropertySets(TOle2File& file) {
  summaryProperties_ = ReadSet(file, u"\005SummaryInformation", false);
  documentSummaryProperties_ = ReadSet(file, u"\005DocumentSummaryInformation", true);
}

// Properties of an xlsx file take precedence over the two sets. An unknown, negative or unreadable
// property gives empty text, not an exception.
std::u16string TXlsFile::GetDocumentProperty(int32_t id) const {
  if (const TFileProps* xlsx = GetXlsxProperties()) return XlsxDocumentProperty(*xlsx, id);
  const bool summary = id < kDocumentSummaryBase;
  const std::shared_ptr<TOle2Properties>& set = summary ? summaryProperties_ : documentSummaryProperties_;
  if (!set || id < 0) return {};
  try {
    return set->GetPropertyText(static_cast<uint32_t>(summary ? id : id - kDocumentSummaryBase));
  } catch (const rtl::Exception&) {
    return {};
  }
}

std::vector<int32_t> TXlsFile::GetDocumentPropertyIds(bool onlyStandard) const {
  std::vector<int32_t> ids;
  // For xlsx a fixed list of ids is tried, the same for either value of onlyStandard, and those
  // with text are kept.
  if (GetXlsxProperties()) {
    for (const int32_t id :
         {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 18, 65537, 65549, 65550, 65555, 65562, 65564})
      if (!GetDocumentProperty(id).empty()) ids.push_back(id);
    return ids;
  }
  auto add = [&](const std::shared_ptr<TOle2Properties>& set, int32_t base) {
    if (!set) return;
    for (const uint32_t key : set->Properties().Keys()) {
      // Skips keys whose sum with the base would overflow: with base 65535 the largest key kept is
      // 2147418112.
      if (key > static_cast<uint32_t>(INT32_MAX - base)) continue;
      const int32_t id = static_cast<int32_t>(key) + base;
      if (onlyStandard && !IsStandardId(id)) continue;
      // Asks through the public getter, so a property whose text is empty or cannot be read is
      // left out.
      if (!GetDocumentProperty(id).empty()) ids.push_back(id);
    }
  };
  add(summaryProperties_, 0);
  add(documentSummaryProperties_, kDocumentSummaryBase);
  return ids;
}

}  // namespace workbook
