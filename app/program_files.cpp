// The program's other data files: the mail accounts, the transfer history and the address book,
// opened at start (created empty when missing), and the memory setting of Load.ini.
#include <QFileInfo>

#include "app/mail_accounts.h"
#include "app/mail_panel.h"
#include "app/qt_text.h"
#include "app/share_lan.h"
#include "app/tesselyn_m.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/memory.h"
#include "sharing/lan_history.h"

namespace app {

void TTesselyn1::ApplyLoadMemorySetting() {
  const rtl::TIniFile ini(ProgramFile(QStringLiteral("Load.ini")).toStdString());
  // 512 becomes 536870912 bytes. A missing, zero, negative or too large value gives the default;
  // the upper bound keeps the shift within 64 bits.
  const int64_t megabytes = ini.ReadInteger(u"Memory", u"LimitMB", 0);
  rtl::SetLoadMemoryLimit(megabytes > 0 && megabytes <= (int64_t{1} << 40) ? megabytes << 20
                                                                           : rtl::DefaultLoadMemoryLimit());
}

void TTesselyn1::OpenProgramFile(cds::TClientDataSet& ds, const QString& name, const cds::TFieldDefs& defs,
                                 const QString& indexFields) {
  const QString path = ProgramFile(name);
  // The name must be set first, since Open and SaveToFile are called without one.
  ds.SetFileName(path.toStdString());
  if (QFileInfo::exists(path)) {
    ds.Open();
  } else {
    // A new data set is saved at once, so the next start finds the file and takes the other
    // branch.
    ds.FieldDefs() = defs;
    ds.CreateDataSet();
    ds.SaveToFile();
  }
  if (!indexFields.isEmpty()) ds.SetIndexFieldNames(U16(indexFields));
}

void TTesselyn1::OpenEMailConfig() {
  ClientDataSet6 = std::make_unique<cds::TClientDataSet>();
  // The handlers are attached before the file is opened, so they are in place for the first record
  // added or posted.
  ClientDataSet6->BeforePost = [this](cds::TDataSet&) { Mail().ClientDataSet6BeforePost(); };
  ClientDataSet6->OnNewRecord = [this](cds::TDataSet&) { Mail().ClientDataSet6NewRecord(); };
  OpenProgramFile(*ClientDataSet6, QStringLiteral("EMailCfg.cds"), EMailCfgFieldDefs(),
                  QStringLiteral("AccountName"));
  if (!ClientDataSet6->IsEmpty()) {
    Mail().FillAccountList();
    Mail().LoadEMailAccount();
  }
}

void TTesselyn1::OpenHistory() {
  ClientDataSet7 = std::make_unique<cds::TClientDataSet>();
  // Must be read before OpenProgramFile, which creates a missing file and would make this always
  // true. A new history gets no index and no tree filling.
  const bool existed = QFileInfo::exists(ProgramFile(QStringLiteral("History.cds")));
  OpenProgramFile(*ClientDataSet7, QStringLiteral("History.cds"), sharing::HistoryFieldDefs(),
                  existed ? QStringLiteral("DateCreated") : QString());
  if (existed) Lan().FillHistoryTree();
}

void TTesselyn1::OpenDataFile8() {
  cds::TFieldDefs d;
  d.Add(u"ID", cds::ftAutoInc);
  d.Add(u"EMailName", cds::ftString, 150);
  d.Add(u"EMailAddr", cds::ftString, 150);
  d.Add(u"DateCreated", cds::ftString, 25);
  d.Add(u"LastUpdated", cds::ftDateTime);
  ClientDataSet8 = std::make_unique<cds::TClientDataSet>();
  // Taken before the call for the same reason as in OpenHistory: only a file that was already
  // there is indexed by ID.
  const bool existed = QFileInfo::exists(ProgramFile(QStringLiteral("EMailAddr.cds")));
  OpenProgramFile(*ClientDataSet8, QStringLiteral("EMailAddr.cds"), d,
                  existed ? QStringLiteral("ID") : QString());
}

}  // namespace app
