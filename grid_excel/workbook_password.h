// Opening a workbook for the windows: an encrypted workbook whose password is not the default one
// of write-protected files asks its password through a request the program installs. The same for an
// encrypted .xls decoded to be written again.
//
// The request is asked once per try. A wrong password makes the open try again, the request being
// given the engine's message; an empty answer or Cancel ends the open with rtl::EAbort and nothing
// else happens. The password passes from the request straight into the engine's password event and is
// wiped there; nothing here keeps, logs or shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace workbook {
class TXlsFile;
class TEncryptionEngine;
}  // namespace workbook

namespace grid_excel {

// Asks for the password of FileName. Message is empty on the first question and holds the engine's
// message after a wrong password. Returns false for Cancel; otherwise the password is left in Password.
using TWorkbookPasswordRequest = std::function<bool(const std::u16string& FileName,
                                                    const std::u16string& Message, std::u16string& Password)>;

// The request every workbook open of the grid bridges uses (process-wide; none at start, which lets an
// encrypted workbook fail with the engine's password message). Returns the request it replaces.
TWorkbookPasswordRequest SetWorkbookPasswordRequest(TWorkbookPasswordRequest request);

// Told while the key of a password (the one asked, or the default one tried first) is derived from it,
// on the thread that opens FileName: rounds done of total, about every 2,000 rounds and once with done ==
// total at the end. Returning false cancels the open, which then ends with rtl::EAbort as a Cancel of
// the password request does.
using TWorkbookKeyProgress = std::function<bool(const std::u16string& FileName, int64_t done, int64_t total)>;

// The progress every workbook open of the grid bridges tells (process-wide; none at start). Returns the
// one it replaces.
TWorkbookKeyProgress SetWorkbookKeyProgress(TWorkbookKeyProgress progress);

// While one lives (on the thread of the windows), the password that opened a workbook through
// OpenWorkbook or DecryptForWriting is kept for that file and tried first by the next of them for the
// same file, so that one save which reads a workbook and then writes it asks once. The passwords are
// wiped when the outermost one goes; nothing is kept outside its life.
class TWorkbookPasswordMemo {
 public:
  TWorkbookPasswordMemo();
  ~TWorkbookPasswordMemo();
  TWorkbookPasswordMemo(const TWorkbookPasswordMemo&) = delete;
  TWorkbookPasswordMemo& operator=(const TWorkbookPasswordMemo&) = delete;
};

// Opens FileName into xls in recovery mode (what cannot be read of a damaged file goes to the error
// trace), asking the request for the password as described above. Errors other than a wrong password
// are the engine's, raised at once.
void OpenWorkbook(workbook::TXlsFile& xls, const std::u16string& FileName);

// An encrypted .xls (the bytes of FileName) made ready to be written again: its copy with the workbook
// stream in clear, and an engine that encrypts the written workbook the same way under the same
// password (a new salt). The password is found as OpenWorkbook finds it (the default password of
// write-protected files first, then the one the memo keeps, then the request, asked again after a
// wrong one); Cancel raises rtl::EAbort, and without a request a password other than the default is
// the engine's password error. The password lives only in the engine.
struct TWorkbookForWriting {
  TWorkbookForWriting();
  ~TWorkbookForWriting();
  TWorkbookForWriting(TWorkbookForWriting&&) noexcept;
  TWorkbookForWriting& operator=(TWorkbookForWriting&&) noexcept;
  std::vector<uint8_t> PlainFile;
  std::unique_ptr<workbook::TEncryptionEngine> Writer;
};
TWorkbookForWriting DecryptForWriting(const std::vector<uint8_t>& file, const std::u16string& FileName);

}  // namespace grid_excel
