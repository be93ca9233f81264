// The options file Options.cds and the Options tab; the program's other data files are opened here
// too (created empty when missing).
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QSpinBox>

#include "app/mail_accounts.h"
#include "app/mail_panel.h"
#include "app/qt_text.h"
#include "app/style_list.h"
#include "app/tesselyn_m.h"
#include "platform/cds/edit_scope.h"
#include "platform/lan/settings.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/memory.h"
#include "platform/ui/ui_service.h"
#include "sharing/lan_history.h"

namespace app {

namespace {

std::string Path8(const QString& s) { return s.toStdString(); }

// Positions of the fields in Options.cds, passed to Fields() as indexes, so the order must match
// OptionsFieldDefs exactly. The ten recipient addresses share one base: kToEMail1 is 5, they fill
// 5 to 14, and kUseEMail resumes at 15.
enum OptionsField {
  kID,
  kStyleIndx,
  kLocalUser,
  kSaveFileFldr,
  kFromEMail,
  kToEMail1,
  kUseEMail = kToEMail1 + 10,
  kFireBrdPath,
  kIntBasePath,
  kNumGMails,
  kLastUpdated,
  kOptionsFieldCount
};

// True when the open data set has exactly the fields of the current layout, in order.
bool HasCurrentLayout(const cds::TDataSet& ds) {
  const cds::TFieldDefs expected = OptionsFieldDefs();
  const cds::TFieldDefs& actual = ds.FieldDefs();
  if (actual.Count() != expected.Count()) return false;
  for (int i = 0; i < expected.Count(); ++i) {
    // Names and their order decide the match; types and sizes are not compared, so changing only a
    // field's width still accepts existing files.
    if (actual[i].Name != expected[i].Name) return false;
  }
  return true;
}

// Lets the user pick a client library for an edit, starting at the edit's library (or the default).
void PickClientLibrary(QWidget* parent, QLineEdit* edit, const QString& title,
                       const QString& defaultLibrary) {
  ui::FileDialogRequest r;
  r.title = title;
  r.initialDir = QFileInfo(defaultLibrary).absolutePath();
  r.fileName = edit->text().isEmpty() ? defaultLibrary : edit->text();
  r.filters = {QStringLiteral("Client libraries (*.so *.so.*)"), QStringLiteral("All files (*)")};
  const ui::FileDialogResult res = ui::Ui().OpenFile(parent, r);
  // A cancelled dialog leaves the edit as it was. An accepted path lives only in the edit until
  // SaveOptions stores it.
  if (res.accepted) edit->setText(res.path);
}

// Date and time in the default locale's format, so the result is text for display and does not
// sort by time.
QString NowText() {
  const QLocale locale;
  const QDateTime now = QDateTime::currentDateTime();
  return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(now.time(), QLocale::LongFormat);
}

}  // namespace

// Adding, renaming or moving a field here needs the same change in OptionsField. It also makes
// HasCurrentLayout reject existing files, which are then set aside as Options.cds.old.
cds::TFieldDefs OptionsFieldDefs() {
  cds::TFieldDefs d;
  d.Add(u"ID", cds::ftAutoInc);
  d.Add(u"StyleIndx", cds::ftInteger);
  d.Add(u"LocalUser", cds::ftString, 50);
  d.Add(u"SaveFileFldr", cds::ftString, 150);
  d.Add(u"FromEMail", cds::ftString, 50);
  for (int i = 1; i <= 10; ++i) d.Add(u"ToEMail" + QString::number(i).toStdU16String(), cds::ftString, 50);
  d.Add(u"UseEMail", cds::ftBoolean);
  d.Add(u"FireBrdPath", cds::ftString, 250);
  d.Add(u"IntBasePath", cds::ftString, 250);
  d.Add(u"NumGMails", cds::ftInteger);
  d.Add(u"LastUpdated", cds::ftString, 26);
  return d;
}

// The client libraries as the Debian packages install them.
QString TTesselyn1::DefaultFirebirdLibrary() {
  return QStringLiteral("/usr/lib/x86_64-linux-gnu/libfbclient.so.2");
}
QString TTesselyn1::DefaultInterBaseLibrary() { return QStringLiteral("/opt/interbase/lib/libgds.so"); }

// Returns false both when the file is missing and when the style engine rejects it; other
// exceptions pass through. STYLE_PATH is joined to the name directly, so it has to end with a
// separator.
bool TTesselyn1::ApplyStyleFileIfExists(const QString& fileName) {
  const QString path = STYLE_PATH + fileName;
  if (!QFileInfo(path).isFile()) return false;
  try {
    ui::SetStyleFromFile(path);
  } catch (const ui::EStyleError&) {
    return false;
  }
  return true;
}

void TTesselyn1::SetDefaultOptions() {
  // Row 0, STYLE_INDEX 0 and Air.Style stand for one choice. TSaveOBtnClick takes the name from
  // the selected row, so the list's first entry must be Air.Style for the three to agree.
  ListBox7->setCurrentRow(0);
  ApplyStyleFileIfExists(QStringLiteral("Air.Style"));
  STYLE_NAME = QStringLiteral("Air.Style");
  // LoadOptions replaces these library paths only with stored values that are not blank, so they
  // remain as the fallback when this runs first.
  Edit26->setText(DefaultFirebirdLibrary());
  Edit27->setText(DefaultInterBaseLibrary());
  STYLE_INDEX = 0;
  Edit9->setText(DWNLD_PATH);
  SENDFILE_PATH = DWNLD_PATH;
  ApplyStyleColors();
  MULTPLYFONT = 3;
}

void TTesselyn1::ApplyLoadMemorySetting() {
  const rtl::TIniFile ini(Path8(ProgramFile(QStringLiteral("Load.ini"))));
  const int64_t megabytes = ini.ReadInteger(u"Memory", u"LimitMB", 0);
  // The limit is given in megabytes and shifted left by 20 to get bytes: 512 becomes 536870912.
  // The upper bound of 2^40 keeps the result at 2^60 or less, inside a signed 64-bit integer. A
  // missing, zero, negative or larger entry selects the default limit.
  rtl::SetLoadMemoryLimit(megabytes > 0 && megabytes <= (int64_t{1} << 40) ? megabytes << 20
                                                                           : rtl::DefaultLoadMemoryLimit());
}

// Opens or creates the options data set, then copies its first record into the members and the
// tab's controls. ClientDataSet5 stays open afterwards, and SaveOptions writes through it.
void TTesselyn1::LoadOptions() {
  const QString path = ProgramFile(QStringLiteral("Options.cds"));
  ClientDataSet5 = std::make_unique<cds::TClientDataSet>();
  if (QFileInfo::exists(path)) {
    QString problem;
    try {
      ClientDataSet5->SetFileName(Path8(path));
      ClientDataSet5->Open();
      if (!HasCurrentLayout(*ClientDataSet5))
        problem = QStringLiteral("was written by an earlier version of Tesselyn");
    } catch (const std::exception& e) {
      problem = QStringLiteral("cannot be read (%1)").arg(QString::fromUtf8(e.what()));
    }
    if (!problem.isEmpty()) {
      // Keep the user's old file beside the new one instead of deleting it.
      ClientDataSet5.reset();
      const QString old = path + QStringLiteral(".old");
      // QFile::rename does not overwrite an existing file, so an earlier .old copy has to go
      // first; only the latest one is kept.
      QFile::remove(old);
      const bool kept = QFile::rename(path, old);
      if (!kept) QFile::remove(path);
      ui::ShowMessage(
          this,
          kept ? QStringLiteral("The options file Options.cds %1. It has been renamed to Options.cds.old "
                                "and the default options are in use.")
                     .arg(problem)
               : QStringLiteral("The options file Options.cds %1 and could not be renamed; "
                                "the default options are in use.")
                     .arg(problem));
      // A new, inactive data set makes the Active() test below take the same path as a missing
      // file.
      ClientDataSet5 = std::make_unique<cds::TClientDataSet>();
    }
  }
  if (!ClientDataSet5->Active()) {
    ClientDataSet5->FieldDefs() = OptionsFieldDefs();
    ClientDataSet5->SetFileName(Path8(path));
    ClientDataSet5->CreateDataSet();
    ClientDataSet5->SaveToFile();
  }
  cds::TClientDataSet& ds = *ClientDataSet5;
  // SaveOptions sets the same index, so First() reaches the same record when loading and when
  // saving.
  ds.SetIndexFieldNames(u"LocalUser");
  // A newly created file has no record; the members and controls then keep whatever they held
  // before the call.
  if (ds.RecordCount() == 0) return;
  ds.First();

  STYLE_INDEX = static_cast<int>(ds.Fields(kStyleIndx).AsInteger());
  // The stored index is checked against the list because the list may have changed since the save.
  // With five entries 0 to 4 are accepted; 7 or -1 selects no row and leaves STYLE_NAME alone.
  if (STYLE_INDEX >= 0 && STYLE_INDEX < ListBox7->count()) {
    ListBox7->setCurrentRow(STYLE_INDEX);
    STYLE_NAME = ListBox7->currentItem()->text();
    ApplyStyleFileIfExists(STYLE_NAME);
  } else {
    STYLE_INDEX = 0;  // an index outside the list keeps the default style
  }
  LOCAL_USER = Q(ds.Fields(kLocalUser).AsString());
  Edit2->setText(LOCAL_USER);
  SENDFILE_PATH = Q(ds.Fields(kSaveFileFldr).AsString());
  // A folder of spaces counts as unset and falls back to DWNLD_PATH; any other value is used
  // untrimmed.
  if (SENDFILE_PATH.trimmed().isEmpty()) SENDFILE_PATH = DWNLD_PATH;
  Edit9->setText(SENDFILE_PATH);
  // A blank stored value does not clear the edit, so a default already shown there survives.
  auto keepUnlessBlank = [&ds](int field, QLineEdit* edit) {
    const QString v = Q(ds.Fields(field).AsString());
    if (!v.trimmed().isEmpty()) edit->setText(v);
  };
  keepUnlessBlank(kFromEMail, Edit10);
  const auto to = ToEMailEdits();
  // Index 0 reads field 5 (ToEMail1) and index 9 reads field 14 (ToEMail10), so ToEMailEdits must
  // return its edits in that order.
  for (int i = 0; i < 10; ++i) keepUnlessBlank(kToEMail1 + i, to[static_cast<size_t>(i)]);
  keepUnlessBlank(kFireBrdPath, Edit26);
  keepUnlessBlank(kIntBasePath, Edit27);
  CHKTOEMAIL->setChecked(ds.Fields(kUseEMail).AsBoolean());
  USETOEMAIL_FLG = CHKTOEMAIL->isChecked();
  NUMEMAIL_READ = static_cast<int>(ds.Fields(kNumGMails).AsInteger());
  SpinBox1->setValue(NUMEMAIL_READ);
  NUMEMAIL_READ = SpinBox1->value();  // a stored count outside 0..1000 is brought into range
  ApplyStyleColors();
}

void TTesselyn1::TSaveOBtnClick() {
  // With no row selected currentRow() is -1 and currentItem() is null, so the present style is
  // kept.
  if (ListBox7->currentRow() >= 0) {
    STYLE_NAME = ListBox7->currentItem()->text();
    STYLE_INDEX = ListBox7->currentRow();
  }
  ApplyStyleFileIfExists(STYLE_NAME);
  LOCAL_USER = Edit2->text();
  SENDFILE_PATH = Edit9->text();
  USETOEMAIL_FLG = CHKTOEMAIL->isChecked();
  // A typed pairing secret replaces the stored one; the edit never shows the stored secret.
  if (!PairingSecretEdit->text().isEmpty()) {
    // The secret goes to the LAN settings under ROOTPATH and is not a field of Options.cds.
    lan::SetPairingSecret(Path8(ROOTPATH), PairingSecretEdit->text().toStdU16String());
    // Once cleared, the edit makes the next Save skip this branch unless a new secret is typed.
    PairingSecretEdit->clear();
  }
  SaveOptions();
}

// Writes the single options record from both members and controls. Style, user, folder and mail
// count come from the members, so TSaveOBtnClick has to refresh those before calling.
void TTesselyn1::SaveOptions() {
  const QString path = ProgramFile(QStringLiteral("Options.cds"));
  if (!ClientDataSet5 || !ClientDataSet5->Active()) {
    // A run started with a file name never opened the options: open (or create) them now so the
    // user's Save is not lost.
    ClientDataSet5 = std::make_unique<cds::TClientDataSet>();
    // Stays false when the file is missing, fails to open or has another layout; each case ends in
    // creating a new data set below.
    bool usable = false;
    if (QFileInfo::exists(path)) {
      try {
        ClientDataSet5->SetFileName(Path8(path));
        ClientDataSet5->Open();
        usable = HasCurrentLayout(*ClientDataSet5);
      } catch (const std::exception&) {
      }
      if (!usable) {
        // Replacing the data set lets go of the rejected file before it is renamed.
        ClientDataSet5 = std::make_unique<cds::TClientDataSet>();
        QFile::remove(path + QStringLiteral(".old"));
        QFile::rename(path, path + QStringLiteral(".old"));
      }
    }
    if (!usable) {
      ClientDataSet5->FieldDefs() = OptionsFieldDefs();
      ClientDataSet5->SetFileName(Path8(path));
      ClientDataSet5->CreateDataSet();
    }
    ClientDataSet5->SetIndexFieldNames(u"LocalUser");
  }
  cds::TClientDataSet& ds = *ClientDataSet5;
  // The existing record is edited in place; one is appended only when there is none, so repeated
  // saves do not add records.
  if (ds.RecordCount() > 0) {
    ds.First();
    ds.Edit();
  } else {
    ds.Append();
  }
  // The scope begins once the record is in edit or insert state, and the field assignments take
  // effect with edit.Post() at the end.
  cds::TEditScope edit(ds);
  ds.Fields(kStyleIndx).SetAsInteger(STYLE_INDEX);
  ds.Fields(kLocalUser).SetAsString(U16(LOCAL_USER));
  ds.Fields(kSaveFileFldr).SetAsString(U16(SENDFILE_PATH));
  ds.Fields(kFromEMail).SetAsString(U16(Edit10->text()));
  const auto to = ToEMailEdits();
  for (int i = 0; i < 10; ++i) ds.Fields(kToEMail1 + i).SetAsString(U16(to[static_cast<size_t>(i)]->text()));
  ds.Fields(kUseEMail).SetAsBoolean(CHKTOEMAIL->isChecked());
  ds.Fields(kFireBrdPath).SetAsString(U16(Edit26->text()));
  ds.Fields(kIntBasePath).SetAsString(U16(Edit27->text()));
  // Comes from the member, which SpinBox1Change keeps equal to the spin box.
  ds.Fields(kNumGMails).SetAsInteger(NUMEMAIL_READ);
  ds.Fields(kLastUpdated).SetAsString(U16(NowText()));
  edit.Post();
  ApplyStyleColors();
}

void TTesselyn1::SpinBox1Change() { NUMEMAIL_READ = SpinBox1->value(); }

// Takes effect for the current run only as far as the options go: SaveOptions has no field for
// this value.
void TTesselyn1::SpinBox2Change() { MULTPLYFONT = SpinBox2->value(); }

void TTesselyn1::Edit9DblClick() {
  const QString folder = ui::Ui().SelectFolder(
      this, QStringLiteral("Select Location for Received Database Files"), Edit9->text());
  if (folder.isEmpty()) return;
  // The trailing delimiter lets file names be appended directly: with "/" as delimiter, "/data/in"
  // becomes "/data/in/". SENDFILE_PATH follows only when the options are saved.
  Edit9->setText(folder.endsWith(FILE_DELIM) ? folder : folder + FILE_DELIM);
}

void TTesselyn1::Edit26DblClick() {
  PickClientLibrary(this, Edit26, QStringLiteral("Select Location for Firebird Server"),
                    DefaultFirebirdLibrary());
}

void TTesselyn1::Edit27DblClick() {
  PickClientLibrary(this, Edit27, QStringLiteral("Select Location for Interbase Server"),
                    DefaultInterBaseLibrary());
}

// The given field definitions serve only to create a missing file, which is saved at once; an
// existing file keeps its own layout unchecked. Errors from opening reach the caller.
void TTesselyn1::OpenProgramFile(cds::TClientDataSet& ds, const QString& name, const cds::TFieldDefs& defs,
                                 const QString& indexFields) {
  const QString path = ProgramFile(name);
  ds.SetFileName(Path8(path));
  if (QFileInfo::exists(path)) {
    ds.Open();
  } else {
    ds.FieldDefs() = defs;
    ds.CreateDataSet();
    ds.SaveToFile();
  }
  if (!indexFields.isEmpty()) ds.SetIndexFieldNames(U16(indexFields));
}

void TTesselyn1::OpenEMailConfig() {
  ClientDataSet6 = std::make_unique<cds::TClientDataSet>();
  // The handlers are attached before the file is opened and reach the panel through Mail() each
  // time they fire, so the panel must exist whenever an account is added or posted.
  ClientDataSet6->BeforePost = [this](cds::TDataSet&) { Mail().ClientDataSet6BeforePost(); };
  ClientDataSet6->OnNewRecord = [this](cds::TDataSet&) { Mail().ClientDataSet6NewRecord(); };
  OpenProgramFile(*ClientDataSet6, QStringLiteral("EMailCfg.cds"), EMailCfgFieldDefs(),
                  QStringLiteral("AccountName"));
  // Without any account the panel's list and current account are left untouched.
  if (!ClientDataSet6->IsEmpty()) {
    Mail().FillAccountList();
    Mail().LoadEMailAccount();
  }
}

void TTesselyn1::OpenHistory() {
  ClientDataSet7 = std::make_unique<cds::TClientDataSet>();
  // Has to be read before OpenProgramFile, which creates the file and would make the test true
  // every time. A newly created history gets no index in this call and no tree.
  const bool existed = QFileInfo::exists(ProgramFile(QStringLiteral("History.cds")));
  OpenProgramFile(*ClientDataSet7, QStringLiteral("History.cds"), sharing::HistoryFieldDefs(),
                  existed ? QStringLiteral("DateCreated") : QString());
  if (existed) FillHistoryTree();
}

void TTesselyn1::OpenDataFile8() {
  cds::TFieldDefs d;
  d.Add(u"ID", cds::ftAutoInc);
  d.Add(u"EMailName", cds::ftString, 150);
  d.Add(u"EMailAddr", cds::ftString, 150);
  d.Add(u"DateCreated", cds::ftString, 25);
  d.Add(u"LastUpdated", cds::ftDateTime);
  ClientDataSet8 = std::make_unique<cds::TClientDataSet>();
  // Tested before opening for the same reason as in OpenHistory; the ID index is set only on a
  // file that was already there.
  const bool existed = QFileInfo::exists(ProgramFile(QStringLiteral("EMailAddr.cds")));
  OpenProgramFile(*ClientDataSet8, QStringLiteral("EMailAddr.cds"), d,
                  existed ? QStringLiteral("ID") : QString());
}

}  // namespace app
