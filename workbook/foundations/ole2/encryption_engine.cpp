/*
 * Holds the process-wide default open password, raises the password errors, and gives
 * TEncryptionData its password handling. Such an object starts with the open password of its
 * protection, if it has one, forwards password events to it, and wipes its own copy on replacement
 * and destruction.
 */
#include "workbook/foundations/ole2/encryption_engine.h"

#include "workbook/foundations/ole2/crypto.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
// One string shared by the whole process and not locked. DefaultOpenPassword returns a reference
// to it, so a later SetDefaultOpenPassword shows through.
std::u16string& DefaultPasswordSetting() {
  static std::u16string password = u"VelvetSweatshop";
  return password;
}
}  // namespace

const std::u16string& DefaultOpenPassword() { return DefaultPasswordSetting(); }
void SetDefaultOpenPassword(const std::u16string& password) { DefaultPasswordSetting() = password; }

void RaiseInvalidPassword() { RaiseXlsAdapterError(TXlsAdapterError::InvalidPassword); }

void RaisePasswordTooLong(int32_t limit) {
  // A limit of 16 has its own adapter error; other limits build the message with the number in it.
  if (limit == 16) RaiseXlsAdapterError(TXlsAdapterError::PasswordTooLong);
  throw EVadiDazXlsAdapterException(u"Password is too long. It must be less than " +
                                        (limit == 256 ? std::u16string(u"256") : IntToStrCulture(limit)) +
                                        u" characters.",
                                    53);
}

TOnPasswordEventArgs::~TOnPasswordEventArgs() { SecureWipe(Password); }

TEncryptionData::TEncryptionData(TEncryptionProtection* protection) : protection_(protection) {
  if (protection_) password_ = protection_->OpenPassword();
}

TEncryptionData::~TEncryptionData() {
  engine_.reset();
  SecureWipe(password_);
}

void TEncryptionData::SetPassword(const std::u16string& password) {
  // Assignment alone could leave characters of the old password in memory, so they are overwritten
  // first.
  SecureWipe(password_);
  password_ = password;
}

void TEncryptionData::WipePassword() { SecureWipe(password_); }

bool TEncryptionData::HasOnPassword() const { return protection_ && protection_->HasOnPassword(); }

void TEncryptionData::DoOnPassword(TOnPasswordEventArgs& args) {
  if (protection_ && protection_->HasOnPassword()) protection_->OnPassword(args);
}

TExcelFile* TEncryptionData::OwnerFile() const { return protection_ ? protection_->OwnerFile() : nullptr; }

// Without an engine no record is needed, so the size is 0.
int32_t TEncryptionData::TotalSize() const { return engine_ ? engine_->FilePassRecordSize() : 0; }

}  // namespace workbook
