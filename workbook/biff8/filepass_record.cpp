#include "workbook/biff8/filepass_record.h"

#include "workbook/biff8/xls_record_loader.h"
#include "workbook/foundations/ole2/encryption_engine.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// The engine when the password opens the file, else nothing. A user's password too long for the
// method is TXlsAdapterError::PasswordTooLong; the default password (empty here) never is.
std::unique_ptr<TEncryptionEngine> TryPassword(const TFilePassRecord& record,
                                               const std::u16string& password) {
  std::unique_ptr<TEncryptionEngine> engine;
  try {
    engine = record.CreateEngine(password);
    if (engine->CheckPassword(password)) return engine;
  } catch (const EVadiDazXlsAdapterException& e) {
    if (e.ErrorCode() != 53 || !password.empty()) throw;
  }
  return nullptr;
}

}  // namespace

bool RecordBodyInClear(int32_t id) {
  switch (id) {
    case Biff8Id::Bof:
    case Biff8Id::InterfaceHdr:
    case Biff8Id::FilePass:
    case Biff8Id::RrdHead:
    case Biff8Id::UsrExcl:
    case Biff8Id::FileLock:
    case Biff8Id::RrdInfo:
      return true;
    default:
      return false;
  }
}

std::unique_ptr<TEncryptionEngine> OpenFilePassEngine(const TFilePassRecord& record,
                                                      TEncryptionData* encryption) {
  record.EncryptionKind();  // a body too short or of an unknown method fails here
  TEncryptionData fallback;
  TEncryptionData& holder = encryption ? *encryption : fallback;
  // The default password first: files that are only protected against writing open without asking.
  std::unique_ptr<TEncryptionEngine> engine = TryPassword(record, u"");
  if (!engine && !holder.Password().empty()) engine = TryPassword(record, holder.Password());
  if (!engine && holder.HasOnPassword()) {
    TOnPasswordEventArgs args(holder.OwnerFile());
    holder.DoOnPassword(args);
    holder.SetPassword(args.Password);
    if (!holder.Password().empty()) engine = TryPassword(record, holder.Password());
  }
  if (!engine) RaiseInvalidPassword();
  return engine;
}

void ApplyFilePass(TXlsRecordLoader& loader, TEncryptionData* encryption) {
  std::vector<uint8_t> data;
  TContinueChain chain;
  const int32_t id = loader.ReadRecordParts(data, chain);
  TFilePassRecord record(id, std::move(data), false, std::move(chain));
  TEncryptionData fallback;
  TEncryptionData& holder = encryption ? *encryption : fallback;
  holder.FreeEngine();
  std::unique_ptr<TEncryptionEngine> engine = OpenFilePassEngine(record, &holder);
  TEncryptionEngine& e = *engine;
  holder.SetEngine(std::move(engine));
  loader.DecodeFollowingRecords(e);
  if (&holder == &fallback) holder.FreeEngine();
}

}  // namespace workbook
