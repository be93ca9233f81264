#include "workbook/foundations/ole2/encryption_engine.h"

#include "workbook/foundations/ole2/crypto.h"

namespace workbook {

TOnPasswordEventArgs::~TOnPasswordEventArgs() { SecureWipe(Password); }

TEncryptionData::TEncryptionData(TEncryptionProtection* protection) : protection_(protection) {
  if (protection_) password_ = protection_->OpenPassword();
}

TEncryptionData::~TEncryptionData() {
  engine_.reset();
  SecureWipe(password_);
}

void TEncryptionData::SetPassword(const std::u16string& password) {
  SecureWipe(password_);
  password_ = password;
}

void TEncryptionData::WipePassword() { SecureWipe(password_); }

bool TEncryptionData::HasOnPassword() const { return protection_ && protection_->HasOnPassword(); }

void TEncryptionData::DoOnPassword(TOnPasswordEventArgs& args) {
  if (protection_ && protection_->HasOnPassword()) protection_->OnPassword(args);
}

TExcelFile* TEncryptionData::OwnerFile() const { return protection_ ? protection_->OwnerFile() : nullptr; }

int32_t TEncryptionData::TotalSize() const { return engine_ ? engine_->FilePassRecordSize() : 0; }

}  // namespace workbook
