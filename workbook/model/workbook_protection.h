// What a workbook says about its protection, read from the globals' protection and file-sharing
// records (WINDOWPROTECT, PROTECT, PASSWORD, PROT4REV, PROT4REVPASS; FILESHARING, WRITEPROT,
// WRITEACCESS), and the xlsx elements that make those records. Settings only: nothing here asks for
// a password or enforces a lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/model/protection.h"

namespace workbook {

class TWorkbookGlobals;
class TSheet;

struct TWorkbookProtectionState {
  TWorkbookProtectionOptions Options;              // WINDOWPROTECT, PROTECT
  TSharedWorkbookProtectionOptions SharedOptions;  // PROT4REV
  uint16_t PasswordHash = 0;                       // PASSWORD
  uint16_t RevisionPasswordHash = 0;               // PROT4REVPASS
  bool HasFileSharing = false;                     // FILESHARING
  bool ReadOnlyRecommended = false;
  uint16_t ReservationPasswordHash = 0;
  std::u16string FileSharingUserName;
  bool WriteProtected = false;  // WRITEPROT
  bool HasWriteAccess = false;  // WRITEACCESS with a readable user name
  std::u16string WriteAccessUserName;

  // The workbook has a password when it has a verifier and something is locked.
  bool HasWorkbookPassword() const { return PasswordHash != 0 && (Options.Window || Options.Structure); }
  bool HasSharedWorkbookPassword() const {
    return RevisionPasswordHash != 0 && SharedOptions.SharingWithTrackChanges;
  }
};

// A flag record counts as set only when its value is exactly 1; a record too short to hold its value
// reads as not set (verifier 0). A WRITEACCESS or FILESHARING too short for its fields leaves them
// not set and is reported through the error trace.
TWorkbookProtectionState ReadWorkbookProtection(const TWorkbookGlobals& globals);

// From the workbook part's kept workbookProtection and fileSharing elements: the globals' PROTECT
// (always), WINDOWPROTECT and PROT4REV (when locked), PASSWORD and PROT4REVPASS (a verifier other than
// 0), FILESHARING and, with a reservation password, WRITEPROT. A reservation password that is not 1
// to 4 hexadecimal digits stores 0 (reported through the error trace when it is not empty).
void ApplyXlsxWorkbookProtection(TWorkbookGlobals& globals, const std::vector<std::u16string>& keptElements);

// From a worksheet's kept sheetProtection and protectedRanges elements: the sheet's password (the
// verifier, else the hash attributes), its options, its protected ranges. A range without a name, with
// a bad or repeated name, or without cells is skipped and reported through the error trace.
void ApplyXlsxSheetProtection(TSheet& sheet, const std::vector<std::u16string>& keptElements);

// The flag and verifier records' 16-bit value read from hexadecimal text of 1 to 4 digits; false for
// any other text.
bool TryParseHash16(const std::u16string& text, uint16_t& value);

}  // namespace workbook
