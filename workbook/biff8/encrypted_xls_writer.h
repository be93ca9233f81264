// Writing an encrypted .xls: a workbook stream with a FILEPASS record after the globals' BOF and every
// record body after it encoded by an encryption engine, put into a copy of the compound file; and the
// way back, an encrypted .xls decoded into a copy whose workbook stream is in clear, so that a writer
// of plain workbooks can change it and the result be encrypted again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/foundations/ole2/encryption_engine.h"

namespace workbook {

// The workbook stream encoded: the engine's FILEPASS goes right after the first BOF; the stream
// positions the stream holds (BOUNDSHEET, INDEX, EXTSST) move by its size; then each record body is
// encoded at its stream position, except the bodies RecordBodyInClear names (BOF, FILEPASS,
// INTERFACEHDR, ...) and the stream position at the start of BOUNDSHEET, which stay as they are. Record
// headers are never encoded. Fewer bytes than a record header after the last record (a writer's padding) are
// left out; a stream shorter than 4096 bytes is made that long by one record of zeros (id 0), the padding the
// compound file would add, in whole records. A stream that does not begin with a BOF, or whose
// records pass its end, is TXlsAdapterError::ErrorReadingRecords.
std::vector<uint8_t> EncryptWorkbookStream(const std::vector<uint8_t>& plain, TEncryptionEngine& engine);

// A copy of an .xls file (a compound file with a "Workbook" stream) whose workbook stream is encoded
// as above; the file's other streams are kept.
std::vector<uint8_t> WriteEncryptedXls(const std::vector<uint8_t>& plainFile, TEncryptionEngine& engine);

// The workbook stream decoded by the engine of its FILEPASS: the FILEPASS record taken out, the stream
// positions the stream holds moved back by its size, every other body decoded as EncryptWorkbookStream
// encoded it. Padding after the last record is left out. A stream that does not begin with a BOF and
// a FILEPASS, or whose records pass its end, is TXlsAdapterError::ErrorReadingRecords.
std::vector<uint8_t> DecryptWorkbookStream(const std::vector<uint8_t>& encrypted, TEncryptionEngine& engine);

// Whether the bytes are an .xls (a compound file whose "Workbook" stream begins with a BOF) with a
// FILEPASS record right after that BOF. False for anything else, also for bytes that are no compound
// file.
bool IsEncryptedXls(const std::vector<uint8_t>& file);

// An encrypted .xls read for writing it again: a copy of the file with its workbook stream decoded
// (DecryptWorkbookStream; the other streams as they are), and its FILEPASS's method (0 XOR
// obfuscation, 1 RC4, 2 CryptoAPI RC4).
struct TDecryptedXls {
  std::vector<uint8_t> PlainFile;
  int32_t Kind = 0;
};
// Decoded with the password that opens it, tried as OpenFilePassEngine does: the default password,
// then the holder's, then the one its password event gives (the holder keeps it). A wrong password is
// TXlsAdapterError::InvalidPassword; a file without FILEPASS is TXlsAdapterError::ErrorReadingRecords.
TDecryptedXls DecryptXls(const std::vector<uint8_t>& file, TEncryptionData& encryption);

// A new engine of a FILEPASS method (as TDecryptedXls::Kind) for writing with the password; the RC4
// methods take a new salt each time.
std::unique_ptr<TEncryptionEngine> CreateWritingEngine(int32_t kind, const std::u16string& password);

}  // namespace workbook
