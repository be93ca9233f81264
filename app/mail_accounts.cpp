// The mail accounts: the accounts file, the current account and the account combo of the main window.
#include "app/mail_accounts.h"

#include <QComboBox>
#include <QDateTime>
#include <QLocale>

#include "app/app_windows.h"
#include "app/companion_windows.h"
#include "app/mail_panel.h"
#include "app/qt_text.h"
#include "app/tesselyn_m.h"
#include "platform/rtl/unicode.h"
#include "platform/rtl/variant.h"
#include "platform/ui/ui_service.h"
#include "sharing/mail_secrets.h"

namespace app {

namespace {

// A field the open file does not have is skipped, so files with fewer fields can still be written.
void SetField(cds::TDataSet& ds, const char16_t* name, const QString& value) {
  if (cds::TField* f = ds.FindField(name)) f->SetAsString(U16(value));
}

// The key is made from the kind, the account name and that server's user name, so the record must
// hold its final values for these before a password is stored or looked up.
QString SecretKey(cds::TDataSet& ds, const QString& kind) {
  const QString user = AccountField(ds, kind == QLatin1String("pop") ? u"POPAccount" : u"SMTPAccount");
  return sharing::MailSecretKey(kind, AccountField(ds, u"AccountName"), user);
}

// The key under which the run keeps a password the secret store could not keep (apart from the
// passwords asked for at use, which are kept by server and user).
QString RunKey(const QString& secretKey) { return QStringLiteral("store|") + secretKey; }

}  // namespace

// The two password fields stay in the layout because AccountPassword still reads them from older
// files; StoreAccountPasswords empties them before a post.
cds::TFieldDefs EMailCfgFieldDefs() {
  cds::TFieldDefs d;
  d.Add(u"ID", cds::ftAutoInc);
  d.Add(u"AccountName", cds::ftString, 20);
  d.Add(u"POPServer", cds::ftString, 50);
  d.Add(u"POPPort", cds::ftInteger);
  d.Add(u"POPAccount", cds::ftString, 50);
  d.Add(u"POPPassword", cds::ftString, 20);
  d.Add(u"EMailAddress", cds::ftString, 50);
  d.Add(u"SMTPServer", cds::ftString, 50);
  d.Add(u"SMTPPort", cds::ftInteger);
  d.Add(u"SMTPType", cds::ftString, 12);
  d.Add(u"SMTPAccount", cds::ftString, 50);
  d.Add(u"SMTPPassword", cds::ftString, 20);
  d.Add(u"LastUpdated", cds::ftString, 24);
  d.Add(u"AllowPlain", cds::ftBoolean);
  return d;
}

QString AccountField(cds::TDataSet& ds, const char16_t* name) {
  cds::TField* f = ds.FindField(name);
  return f ? QString::fromStdU16String(f->AsString()) : QString();
}

// Handles the two passwords one after the other: the secret store is tried first, then the run's
// memory, and the kinds that had to go to memory are gathered for one message at the end. The
// record's fields are changed last, once both passwords have a place.
void StoreAccountPasswords(TTesselyn1& main, QWidget* parent, cds::TDataSet& ds, const QString& popPassword,
                           const QString& smtpPassword) {
  QStringList unkept;
  const std::pair<const char*, const QString*> passwords[] = {{"pop", &popPassword}, {"smtp", &smtpPassword}};
  for (const auto& [kind, password] : passwords) {
    // Blank is judged on the trimmed text, but the password is stored untrimmed, as spaces may
    // belong to it.
    if (password->trimmed().isEmpty()) continue;
    const QString key = SecretKey(ds, QLatin1String(kind));
    if (sharing::SecretStore().Store(key, *password)) {
      // The store now holds the password, so the copy in memory would be out of date and is
      // removed.
      main.Mail().RUN_PASSWORDS.erase(RunKey(key));
      continue;
    }
    // Told once: a record posted again with the same password (a move, another Save) says nothing new.
    const auto run = main.Mail().RUN_PASSWORDS.find(RunKey(key));
    const bool told = run != main.Mail().RUN_PASSWORDS.end() && run->second == *password;
    main.Mail().RUN_PASSWORDS[RunKey(key)] = *password;
    if (!told)
      unkept << (QLatin1String(kind) == QLatin1String("pop") ? QStringLiteral("POP3")
                                                             : QStringLiteral("SMTP"));
  }
  if (!unkept.isEmpty())
    ui::ShowMessage(parent, UnkeptPasswordsText(unkept, AccountField(ds, u"AccountName")));
  SetField(ds, u"POPPassword", QString());
  SetField(ds, u"SMTPPassword", QString());
  // The C locale keeps the format the same on every machine. The longest text, with two-digit
  // month, day and hour, has 22 characters and fits the field's 24.
  SetField(ds, u"LastUpdated",
           QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("M/d/yyyy h:mm:ss AP")));
}

QString UnkeptPasswordsText(const QStringList& kinds, const QString& accountName) {
  const bool both = kinds.size() > 1;
  // All the arguments are filled in by one call, so a "%1" inside an account name is not taken for
  // a place marker.
  return QStringLiteral(
             "The desktop keyring could not keep the %1 of the account \"%2\" (is a keyring service "
             "running?). %3 kept until the program ends; after that %4 asked for when the account is used. "
             "%5 never written to a file.")
      .arg(kinds.join(QStringLiteral(" and ")) +
               (both ? QStringLiteral(" passwords") : QStringLiteral(" password")),
           accountName, both ? QStringLiteral("They are") : QStringLiteral("The password is"),
           both ? QStringLiteral("they are") : QStringLiteral("it is"),
           both ? QStringLiteral("They are") : QStringLiteral("It is"));
}

// The sources are tried in order of preference and the first that has the password ends the
// search. An empty result makes ConnectPop3 or SendSmtpMessage ask the user, if the account has a
// user name and, for SMTP, a log-in is used.
QString AccountPassword(const TTesselyn1& main, cds::TDataSet& ds, const QString& kind) {
  const QString key = SecretKey(ds, kind);
  if (auto kept = sharing::SecretStore().Lookup(key)) return *kept;
  if (const auto run = main.Mail().RUN_PASSWORDS.find(RunKey(key)); run != main.Mail().RUN_PASSWORDS.end())
    return run->second;
  const QString stored = AccountField(ds, kind == QLatin1String("pop") ? u"POPPassword" : u"SMTPPassword");
  return stored.isEmpty() ? QString() : main.UnConvertPassword(stored);
}

void TMailPanel::FillAccountList() {
  SMTP_AUTHTYPE = 1;
  cds::TDataSet& ds = *m_.ClientDataSet6;
  ds.First();
  // The combo does not exist until BuildMailPanel has run. Filling it does not load an account,
  // because CMBEMADDRChange is tied to activated, which only a user's choice emits.
  if (CMBEMADDR) CMBEMADDR->clear();
  while (!ds.Eof()) {
    if (CMBEMADDR) CMBEMADDR->addItem(AccountField(ds, u"AccountName"));
    ds.Next();
  }
  // The walk leaves the last record current, as the start-up expects (the last account by name).
  ds.Last();
}

// Copies the current record into the members from which PopServer and SmtpServer build their
// settings. With no records the members keep their values. A port that is blank or not a number
// becomes 0.
void TMailPanel::LoadEMailAccount() {
  cds::TDataSet& ds = *m_.ClientDataSet6;
  if (ds.IsEmpty()) return;
  POP_SERVER = AccountField(ds, u"POPServer");
  POP_PORT = AccountField(ds, u"POPPort").toInt();
  POP_ACCOUNT = AccountField(ds, u"POPAccount");
  SMTP_SERVER = AccountField(ds, u"SMTPServer");
  SMTP_PORT = AccountField(ds, u"SMTPPort").toInt();
  SMTP_ACCOUNT = AccountField(ds, u"SMTPAccount");
  // An account without a password of its own never keeps the previous account's.
  POP_PASSWORD = AccountPassword(m_, ds, QStringLiteral("pop"));
  SMTP_PASSWORD = AccountPassword(m_, ds, QStringLiteral("smtp"));
  const QString type = AccountField(ds, u"SMTPType");
  if (type == QLatin1String("None")) SMTP_AUTHTYPE = 0;
  if (type == QLatin1String("Simple Login")) SMTP_AUTHTYPE = 1;
  cds::TField* plain = ds.FindField(u"AllowPlain");
  MAIL_ALLOWPLAIN = plain && plain->AsBoolean();
  m_.FROM_EMAIL = AccountField(ds, u"EMailAddress");
}

void TMailPanel::CMBEMADDRChange() {
  if (!CMBEMADDR || CMBEMADDR->count() == 0 || CMBEMADDR->currentIndex() < 0) return;
  m_.USEGMAIL_FLG = false;
  // Locate makes the matching record current, which is the one LoadEMailAccount reads; without a
  // match the loaded account stays.
  if (m_.ClientDataSet6->Locate(u"AccountName", rtl::Variant::FromString(U16(CMBEMADDR->currentText()))))
    LoadEMailAccount();
  EMAIL_MODE = QStringLiteral("R");
}

void TMailPanel::EMSetupBtnClick() {
  if (MAIL_BUSY || !EMailSet1) return;
  EMailSet1->exec();
  // A run started with a file named on the command line has not opened the accounts file yet: it is
  // opened now, with what the setup window wrote into it.
  if (!m_.ClientDataSet6) {
    m_.OpenEMailConfig();
    m_.USEGMAIL_FLG = false;
    return;
  }
  // Reopening picks up what the setup window changed. The order by name is set again before the
  // list is filled, since FillAccountList follows the record order and ends on the last name.
  m_.ClientDataSet6->Close();
  m_.ClientDataSet6->Open();
  m_.ClientDataSet6->SetIndexFieldNames(u"AccountName");
  FillAccountList();
  m_.USEGMAIL_FLG = false;
}

// Runs before the record is written, so the passwords held by the panel reach the secret store or
// memory and the record goes out with empty password fields.
void TMailPanel::ClientDataSet6BeforePost() {
  StoreAccountPasswords(m_, &m_, *m_.ClientDataSet6, POP_PASSWORD, SMTP_PASSWORD);
}

void TMailPanel::ClientDataSet6NewRecord() {
  cds::TDataSet& ds = *m_.ClientDataSet6;
  // 110 and 25 are the standard ports of POP3 and SMTP. The log-in type must be spelled as
  // LoadEMailAccount compares it, where it gives an SMTP_AUTHTYPE of 1.
  ds.FieldByName(u"POPPort").SetAsInteger(110);
  ds.FieldByName(u"SMTPPort").SetAsInteger(25);
  ds.FieldByName(u"SMTPType").SetAsString(u"Simple Login");
}

}  // namespace app
