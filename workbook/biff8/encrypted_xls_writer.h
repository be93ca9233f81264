// Writing an encrypted .xls: a workbook stream with a FILEPASS record after the globals' BOF and every
// record body after it encoded by an encryption engine, put into a copy of the compound file.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/foundations/ole2/encryption_engine.h"

namespace workbook {

// The workbook stream encoded: the engine's FILEPASS goes right after the first BOF; the stream
// positions the stream holds (BOUNDSHEET, INDEX, EXTSST) move by its size; then each record body is
// encoded at its stream position, except the bodies of BOF, FILEPASS and INTERFACEHDR and the stream
// position at the start of BOUNDSHEET, which stay as they are. Record headers are never encoded.
// Fewer bytes than a record header after the last record (a writer's padding) are left out; a
// stream shorter than 4096 bytes is made that long by one record of zeros (id 0), the padding the
// compound file would add, in whole records. A stream that does not begin with a BOF, or whose
// records pass its end, is TXlsAdapterError::ErrorReadingRecords.
std::vector<uint8_t> EncryptWorkbookStream(const std::vector<uint8_t>& plain, TEncryptionEngine& engine);

// A copy of an .xls file (a compound file with a "Workbook" stream) whose workbook stream is encoded
// as above; the file's other streams are kept.
std::vector<uint8_t> WriteEncryptedXls(const std::vector<uint8_t>& plainFile, TEncryptionEngine& engine);

}  // namespace workbook
