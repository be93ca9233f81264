// What the file object tells of the workbook's protection, read from its globals.
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/model/workbook_protection.h"

namespace workbook {

bool TXlsFile::GetReadOnlyRecommended() const {
  return workbook_ && ReadWorkbookProtection(*workbook_->Globals).ReadOnlyRecommended;
}

bool TXlsFile::GetHasWorkbookPassword() const {
  return workbook_ && ReadWorkbookProtection(*workbook_->Globals).HasWorkbookPassword();
}

bool TXlsFile::GetHasSharedWorkbookPassword() const {
  return workbook_ && ReadWorkbookProtection(*workbook_->Globals).HasSharedWorkbookPassword();
}

}  // namespace workbook
