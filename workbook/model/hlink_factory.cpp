/*
 * Turns hyperlinks into HLINK record data and back by way of the BIFF8 reader and writer of the
 * hyperlink list, and computes the legacy password verifier. Registration fills the process-wide
 * slot only while it holds no factory.
 */
#include "workbook/model/hlink_factory.h"

#include <memory>
#include <mutex>

#include "platform/rtl/errors.h"
#include "workbook/foundations/ole2/biff8_limits.h"
#include "workbook/foundations/ole2/xls_encryption.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/hyperlink_list.h"

namespace workbook {

THyperLink THLinkFactoryImpl::ParseHLink(const TBytes& data, const std::u16string& hyperlinkBase) {
  TSheetHyperLink link;
  std::u16string reason;
  if (!ReadBiff8HyperLink(data, nullptr, link, reason))
    RaiseXlsAdapterError(TXlsAdapterError::InvalidHyperlink);
  link.Link.HyperlinkBase = hyperlinkBase;
  return link.Link;
}

TBytes THLinkFactoryImpl::WriteHLink(const THyperLink& link) {
  TSheetHyperLink record;
  // Which cell stands here does not matter: the bytes of the range are overwritten with zeros
  // below.
  record.Range = TXlsCellRange::Create(1, 1, 1, 1);
  record.Link = link;
  record.Link.HyperlinkBase.clear();
  TBytes bytes = WriteBiff8HyperLink(record);
  // The cells of the record: rows and columns 0.
  if (!bytes.empty())
    FillZeroAt(bytes, static_cast<int64_t>(bytes.size()) - 1, 0, std::min<int64_t>(8, std::ssize(bytes)));
  return bytes;
}

uint16_t THLinkFactoryImpl::GetPasswordVerifier(const std::u16string& password) const {
  if (password.empty()) return 0;
  return PasswordHash16(password);
}

void RegisterHLinkFactory() {
  static std::mutex lock;
  const std::lock_guard<std::mutex> guard(lock);
  // Instance throws while the slot is empty, so the exception is the sign to fill it; the lock
  // keeps two callers from both doing so.
  try {
    THLinkFactory::Instance();
  } catch (const rtl::Exception&) {
    THLinkFactory::SetInstance(std::make_unique<THLinkFactoryImpl>());
  }
}

uint16_t GetPasswordVerifier(const std::u16string& password) {
  return THLinkFactoryImpl().GetPasswordVerifier(password);
}

}  // namespace workbook
