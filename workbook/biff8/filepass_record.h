// The FILEPASS record of an encrypted BIFF8 workbook and the password flow that makes the engine
// decoding the records after it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/ole2/xls_encryption.h"

namespace workbook {

class TXlsRecordLoader;
class TEncryptionData;

class TFilePassRecord : public TxBaseRecord {
 public:
  static constexpr int32_t FilePassId = Biff8Id::FilePass;
  // ShortLayout: the Excel 5 body, the XOR key and verifier only.
  TFilePassRecord(int32_t id, std::vector<uint8_t> data, bool shortLayout, TContinueChain chain)
      : TxBaseRecord(id, std::move(data), std::move(chain)), ShortLayout(shortLayout) {}
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override {
    return MakeRecord<TFilePassRecord>(Id(), Data, ShortLayout, nullptr);
  }
  // 0 XOR obfuscation, 1 RC4 with MD5, 2 CryptoAPI RC4.
  int32_t EncryptionKind() const { return ReadFilePass(Data.data(), Data.size(), ShortLayout).Kind; }
  std::unique_ptr<TEncryptionEngine> CreateEngine(const std::u16string& password) const {
    return CreateFilePassEngine(ReadFilePass(Data.data(), Data.size(), ShortLayout), password);
  }
  bool ShortLayout;
};

// Whether the FILEPASS scheme leaves a record's body in clear: BOF, FILEPASS, INTERFACEHDR and the
// lock and revision-header records of shared workbooks. (Of a BOUNDSHEET only its first four bytes, the
// sheet's stream position, stay in clear.)
bool RecordBodyInClear(int32_t id);

// The engine of a FILEPASS record for the password that opens the file: the default password, then
// the holder's (nil: none), then the one the password event gives, which the holder keeps. A wrong
// password is TXlsAdapterError::InvalidPassword.
std::unique_ptr<TEncryptionEngine> OpenFilePassEngine(const TFilePassRecord& record,
                                                      TEncryptionData* encryption);

// On a FILEPASS record (the loader's current record): reads it, finds the password that opens the
// file (the default password, then the holder's, then the one the password event gives), keeps the
// engine in the holder and decodes the rest of the stream. Without a holder only the default password
// is tried. A wrong password is TXlsAdapterError::InvalidPassword.
void ApplyFilePass(TXlsRecordLoader& loader, TEncryptionData* encryption);

}  // namespace workbook
