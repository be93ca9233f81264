// What a workbook says about its protection, read from the globals' protection and file-sharing
// records (WINDOWPROTECT, PROTECT, PASSWORD, PROT4REV, PROT4REVPASS; FILESHARING, WRITEPROT,
// WRITEACCESS), and the xlsx elements that make those records. Settings only: nothing here asks for
// a password or enforces a lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/model/protection.h"

namespace workbook {

class TWorkbookGlobals;
class TSheet;

// PASSWORD: the 16-bit verifier (its data), or for an xlsx workbook the newer hash with its algorithm,
// salt and spin count as the file gave them (the data then holds verifier 0).
class TPasswordRecord final : public TxBaseRecord {
 public:
  explicit TPasswordRecord(std::vector<uint8_t> data) : TxBaseRecord(Biff8Id::Password, std::move(data)) {}
  static TRecordPtr<TPasswordRecord> CreateFromHash(std::u16string algorithmName, std::u16string hashValue,
                                                    std::u16string saltValue, int32_t spinCount);
  bool HasHash() const { return !HashValue.empty(); }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  std::u16string AlgorithmName, HashValue, SaltValue;
  int32_t SpinCount = 0;
};

struct TWorkbookProtectionState {
  TWorkbookProtectionOptions Options;              // WINDOWPROTECT, PROTECT
  TSharedWorkbookProtectionOptions SharedOptions;  // PROT4REV
  uint16_t PasswordHash = 0;                       // PASSWORD
  bool HasPasswordHash = false;                    // PASSWORD with the newer hash (xlsx)
  uint16_t RevisionPasswordHash = 0;               // PROT4REVPASS
  bool HasFileSharing = false;                     // FILESHARING
  bool ReadOnlyRecommended = false;
  uint16_t ReservationPasswordHash = 0;
  std::u16string FileSharingUserName;
  bool WriteProtected = false;  // WRITEPROT
  bool HasWriteAccess = false;  // WRITEACCESS with a readable user name
  std::u16string WriteAccessUserName;

  // The workbook has a password when it has a verifier and something is locked.
  bool HasWorkbookPassword() const {
    return (PasswordHash != 0 || HasPasswordHash) && (Options.Window || Options.Structure);
  }
  bool HasSharedWorkbookPassword() const {
    return RevisionPasswordHash != 0 && SharedOptions.SharingWithTrackChanges;
  }
};

// A flag record counts as set only when its value is exactly 1; a record too short to hold its value
// reads as not set (verifier 0). A WRITEACCESS or FILESHARING too short for its fields leaves them
// not set and is reported through the error trace.
TWorkbookProtectionState ReadWorkbookProtection(const TWorkbookGlobals& globals);

// From the workbook part's kept workbookProtection and fileSharing elements: the globals' PROTECT
// (always), WINDOWPROTECT and PROT4REV (when locked), PASSWORD (a verifier other than 0, else the newer
// hash when there is one) and PROT4REVPASS (a verifier other than 0), FILESHARING and, with a reservation
// password, WRITEPROT. A reservation password that is not 1 to 4 hexadecimal digits stores 0 (reported
// through the error trace when it is not empty).
void ApplyXlsxWorkbookProtection(TWorkbookGlobals& globals, const std::vector<std::u16string>& keptElements);

// From a worksheet's kept sheetProtection and protectedRanges elements: the sheet's password (the
// verifier, else the hash attributes), its options, its protected ranges. A range without a name, with
// a bad or repeated name, or without cells is skipped and reported through the error trace.
void ApplyXlsxSheetProtection(TSheet& sheet, const std::vector<std::u16string>& keptElements);

// The flag and verifier records' 16-bit value read from hexadecimal text of 1 to 4 digits; false for
// any other text.
bool TryParseHash16(const std::u16string& text, uint16_t& value);

}  // namespace workbook
