#include "grid_excel/workbook_password.h"

#include <utility>

#include "platform/rtl/abort.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/ole2/crypto.h"
#include "workbook/foundations/ole2/package_encryption.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/xls_file.h"

namespace grid_excel {

namespace {

// The engine's error of a password that is missing or wrong.
constexpr int32_t kInvalidPassword = 52;

TWorkbookPasswordRequest& Request() {
  static TWorkbookPasswordRequest request;
  return request;
}

TWorkbookKeyProgress& KeyProgress() {
  static TWorkbookKeyProgress progress;
  return progress;
}

}  // namespace

TWorkbookPasswordRequest SetWorkbookPasswordRequest(TWorkbookPasswordRequest request) {
  return std::exchange(Request(), std::move(request));
}

TWorkbookKeyProgress SetWorkbookKeyProgress(TWorkbookKeyProgress progress) {
  return std::exchange(KeyProgress(), std::move(progress));
}

void OpenWorkbook(workbook::TXlsFile& xls, const std::u16string& FileName) {
  // The program shows what it can of a damaged file: a part, record or formula it cannot read goes to
  // the error trace and the rest still opens.
  xls.RecoveryMode = true;
  const std::string path = rtl::Utf16ToUtf8(FileName);
  const TWorkbookPasswordRequest request = Request();
  // A key derivation stopped by the progress ends the open as a Cancel does.
  bool stopped = false;
  const TWorkbookKeyProgress progress = KeyProgress();
  const workbook::TKeyDerivationWatch watch(
      progress ? workbook::TKeyDerivationProgress([&](int64_t done, int64_t total) {
        if (progress(FileName, done, total)) return true;
        stopped = true;
        return false;
      })
               : workbook::TKeyDerivationProgress());
  const auto cancelled = [] { return rtl::EAbort("The open of the workbook was cancelled."); };
  if (!request) {
    try {
      xls.Open(path);
    } catch (const workbook::EVadiDazXlsAdapterException&) {
      if (stopped) throw cancelled();
      throw;
    }
    return;
  }
  // The handler refers to this frame's state: it goes when the open ends, however it ends.
  struct TDetach {
    workbook::TXlsFile& x;
    ~TDetach() { x.Protection.OnPassword = nullptr; }
  } detach{xls};
  std::u16string message;
  for (;;) {
    bool asked = false;
    bool refused = false;
    xls.Protection.OnPassword = [&](workbook::TOnPasswordEventArgs& args) {
      asked = true;
      if (!request(FileName, message, args.Password)) {
        refused = true;
        workbook::SecureWipe(args.Password);
      }
    };
    try {
      xls.Open(path);
      return;
    } catch (const workbook::EVadiDazXlsAdapterException& e) {
      if (stopped) throw cancelled();
      if (!asked || e.ErrorCode() != kInvalidPassword) throw;
      if (refused) throw cancelled();
      message = e.Message();
    }
  }
}

}  // namespace grid_excel
