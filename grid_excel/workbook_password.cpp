#include "grid_excel/workbook_password.h"

#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "platform/rtl/abort.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtl/unicode.h"
#include "workbook/biff8/encrypted_xls_writer.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/ole2/crypto.h"
#include "workbook/foundations/ole2/encryption_engine.h"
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

// The passwords kept while a TWorkbookPasswordMemo lives, by file.
struct TMemo {
  int Depth = 0;
  std::map<std::string, std::u16string> Passwords;
};

TMemo& Memo() {
  static TMemo memo;
  return memo;
}

std::string MemoKey(const std::u16string& FileName) {
  std::error_code ec;
  const std::filesystem::path path(rtl::Utf16ToUtf8(FileName));
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
  return (ec ? std::filesystem::absolute(path, ec) : canonical).lexically_normal().string();
}

// The password kept for the file; empty when none is (or no memo lives).
std::u16string Remembered(const std::u16string& FileName) {
  if (Memo().Depth == 0) return {};
  const auto it = Memo().Passwords.find(MemoKey(FileName));
  return it == Memo().Passwords.end() ? std::u16string() : it->second;
}

void Remember(const std::u16string& FileName, const std::u16string& password) {
  if (Memo().Depth == 0 || password.empty()) return;
  std::u16string& kept = Memo().Passwords[MemoKey(FileName)];
  workbook::SecureWipe(kept);
  kept = password;
}

}  // namespace

TWorkbookPasswordMemo::TWorkbookPasswordMemo() { ++Memo().Depth; }

TWorkbookPasswordMemo::~TWorkbookPasswordMemo() {
  if (--Memo().Depth > 0) return;
  for (auto& [file, password] : Memo().Passwords) workbook::SecureWipe(password);
  Memo().Passwords.clear();
}

TWorkbookForWriting::TWorkbookForWriting() = default;
TWorkbookForWriting::~TWorkbookForWriting() = default;
TWorkbookForWriting::TWorkbookForWriting(TWorkbookForWriting&&) noexcept = default;
TWorkbookForWriting& TWorkbookForWriting::operator=(TWorkbookForWriting&&) noexcept = default;

TWorkbookForWriting DecryptForWriting(const std::vector<uint8_t>& file, const std::u16string& FileName) {
  TWorkbookForWriting result;
  auto take = [&result](workbook::TDecryptedXls decrypted, const std::u16string& password) {
    result.PlainFile = std::move(decrypted.PlainFile);
    result.Writer = workbook::CreateWritingEngine(decrypted.Kind, password);
  };
  // A file only protected against writing opens with the default password, and is written so again.
  try {
    workbook::TEncryptionData none;
    take(workbook::DecryptXls(file, none), {});
    return result;
  } catch (const workbook::EVadiDazXlsAdapterException& e) {
    if (e.ErrorCode() != kInvalidPassword) throw;
  }
  // The password that opens the file, wiped on every way out.
  struct TWiped {
    std::u16string text;
    ~TWiped() { workbook::SecureWipe(text); }
  } password{Remembered(FileName)};
  const TWorkbookPasswordRequest request = Request();
  std::u16string message;
  for (bool asked = false;; asked = true) {
    if (asked || !password.text.empty()) {
      workbook::TEncryptionData holder;
      holder.SetPassword(password.text);
      try {
        take(workbook::DecryptXls(file, holder), password.text);
        Remember(FileName, password.text);
        return result;
      } catch (const workbook::EVadiDazXlsAdapterException& e) {
        if (e.ErrorCode() != kInvalidPassword) throw;
        message = e.Message();
      }
    }
    workbook::SecureWipe(password.text);
    if (!request) workbook::RaiseInvalidPassword();
    if (!request(FileName, message, password.text))
      throw rtl::EAbort("The save of the workbook was cancelled.");
  }
}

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
  const rtl::TScopeExit detach([&xls] { xls.Protection.OnPassword = nullptr; });
  std::u16string message;
  // A password kept for this file while a memo lives is tried before anyone is asked.
  struct TKept {
    workbook::TXlsFile& x;
    std::u16string given;
    ~TKept() {
      workbook::SecureWipe(x.Protection.OpenPassword);
      workbook::SecureWipe(given);
    }
  } kept{xls, {}};
  xls.Protection.OpenPassword = Remembered(FileName);
  for (;;) {
    bool asked = false;
    bool refused = false;
    xls.Protection.OnPassword = [&](workbook::TOnPasswordEventArgs& args) {
      asked = true;
      if (!request(FileName, message, args.Password)) {
        refused = true;
        workbook::SecureWipe(args.Password);
      } else {
        workbook::SecureWipe(kept.given);
        kept.given = args.Password;
      }
    };
    try {
      xls.Open(path);
      if (asked) Remember(FileName, kept.given);
      return;
    } catch (const workbook::EVadiDazXlsAdapterException& e) {
      if (stopped) throw cancelled();
      if (!asked || e.ErrorCode() != kInvalidPassword) throw;
      if (refused) throw cancelled();
      message = e.Message();
      workbook::SecureWipe(xls.Protection.OpenPassword);
    }
  }
}

}  // namespace grid_excel
