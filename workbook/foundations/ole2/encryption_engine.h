// The base of the decryption engines of encrypted .xls workbooks and the holder of the
// password of one load.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "workbook/foundations/core_types.h"
#include "workbook/foundations/streams.h"

namespace workbook {

class TExcelFile;

// The published password of files that are only protected against writing: packages try it first,
// and the .xls engines put it in for an empty password. A process-wide setting; the format's value
// is the default.
const std::u16string& DefaultOpenPassword();
void SetDefaultOpenPassword(const std::u16string& password);

// TXlsAdapterError::InvalidPassword, "Invalid password to open or create a file.".
[[noreturn]] void RaiseInvalidPassword();
// TXlsAdapterError::PasswordTooLong, its message naming the limit that applies (16 or 256 characters).
[[noreturn]] void RaisePasswordTooLong(int32_t limit);

// The engine of one encryption method (XOR obfuscation, RC4, CryptoAPI RC4).
class TEncryptionEngine : public TVadiDazObject {
 public:
  // An empty password stands for the default password of write-protected files.
  virtual bool CheckPassword(const std::u16string& password) = 0;
  // A new array as long as data with data[start .. start+count-1] decoded at the same indexes, 0
  // elsewhere. streamPosition is the stream position of data[start].
  virtual TBytes DecodeBytes(const TBytes& data, int64_t streamPosition, int32_t start, int32_t count,
                             int32_t recordLength) = 0;
  virtual TBytes EncodeBytes(const TBytes& data, int64_t streamPosition, int32_t start, int32_t count,
                             int32_t recordLength) = 0;
  virtual uint8_t EncodeByte(uint8_t value, int64_t streamPosition, int32_t recordLength) = 0;
  virtual uint16_t EncodeWord(uint16_t value, int64_t streamPosition, int32_t recordLength) = 0;
  virtual uint32_t EncodeDWord(uint32_t value, int64_t streamPosition, int32_t recordLength) = 0;
  virtual void EncodeInPlace(uint8_t* buffer, int64_t streamPosition, int32_t count,
                             int32_t recordLength) = 0;
  virtual TBytes GetFilePassRecord() = 0;
  virtual int32_t FilePassRecordSize() = 0;
};

// The arguments of the password-request event.
class TOnPasswordEventArgs : public EventArgs {
 public:
  explicit TOnPasswordEventArgs(TExcelFile* file) : Xls(file) {}
  ~TOnPasswordEventArgs() override;
  TExcelFile* Xls;
  std::u16string Password;  // the handler leaves the password here
};

// What the password holder uses of the workbook's protection settings (TProtection).
class TEncryptionProtection {
 public:
  virtual ~TEncryptionProtection() = default;
  virtual std::u16string OpenPassword() const = 0;
  virtual bool HasOnPassword() const = 0;
  virtual void OnPassword(TOnPasswordEventArgs& args) = 0;
  virtual TExcelFile* OwnerFile() const = 0;
};

// The password, protection and engine of one load. The password lives only here: it never enters an
// exception text or the error trace, and WipePassword (called after the load, and by the destructor)
// overwrites it.
class TEncryptionData : public TVadiDazObject {
 public:
  explicit TEncryptionData(TEncryptionProtection* protection = nullptr);
  ~TEncryptionData() override;
  TEncryptionData(const TEncryptionData&) = delete;
  TEncryptionData& operator=(const TEncryptionData&) = delete;

  TEncryptionProtection* Protection() const { return protection_; }
  const std::u16string& Password() const { return password_; }
  void SetPassword(const std::u16string& password);
  void WipePassword();

  TEncryptionEngine* Engine() const { return engine_.get(); }
  void SetEngine(std::unique_ptr<TEncryptionEngine> engine) { engine_ = std::move(engine); }
  void FreeEngine() { engine_.reset(); }

  bool HasOnPassword() const;
  void DoOnPassword(TOnPasswordEventArgs& args);
  TExcelFile* OwnerFile() const;
  int32_t TotalSize() const;

  int32_t RecordLength = 0;  // the size of the record being written (saving only)

 private:
  TEncryptionProtection* protection_;
  std::u16string password_;
  std::unique_ptr<TEncryptionEngine> engine_;
};

}  // namespace workbook
