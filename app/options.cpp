// The options file Options.cds and the Options tab.
#include "app/options.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QSpinBox>

#include "app/centering_panel.h"
#include "app/qt_text.h"
#include "app/style_list.h"
#include "app/tesselyn_m.h"
#include "platform/cds/edit_scope.h"
#include "platform/lan/settings.h"
#include "platform/ui/ui_service.h"

namespace app {

namespace {

std::string Path8(const QString& s) { return s.toStdString(); }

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
  if (res.accepted) edit->setText(res.path);
}

QString NowText() {
  const QLocale locale;
  const QDateTime now = QDateTime::currentDateTime();
  return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(now.time(), QLocale::LongFormat);
}

}  // namespace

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

TOptionsTab::TOptionsTab(TTesselyn1& main) : m_(main) {}

TOptionsTab::~TOptionsTab() = default;

// The client libraries as the Debian packages install them.
QString TOptionsTab::DefaultFirebirdLibrary() {
  return QStringLiteral("/usr/lib/x86_64-linux-gnu/libfbclient.so.2");
}
QString TOptionsTab::DefaultInterBaseLibrary() { return QStringLiteral("/opt/interbase/lib/libgds.so"); }

void TOptionsTab::SetDefaultOptions() {
  m_.ListBox7->setCurrentRow(0);
  m_.ApplyStyleFileIfExists(QStringLiteral("Air.Style"));
  m_.STYLE_NAME = QStringLiteral("Air.Style");
  Edit26->setText(DefaultFirebirdLibrary());
  Edit27->setText(DefaultInterBaseLibrary());
  m_.STYLE_INDEX = 0;
  Edit9->setText(m_.DWNLD_PATH);
  m_.SENDFILE_PATH = m_.DWNLD_PATH;
  m_.ApplyStyleColors();
  m_.MULTPLYFONT = 3;
}

void TOptionsTab::LoadOptions() {
  const QString path = m_.ProgramFile(QStringLiteral("Options.cds"));
  m_.ClientDataSet5 = std::make_unique<cds::TClientDataSet>();
  if (QFileInfo::exists(path)) {
    QString problem;
    try {
      m_.ClientDataSet5->SetFileName(Path8(path));
      m_.ClientDataSet5->Open();
      if (!HasCurrentLayout(*m_.ClientDataSet5))
        problem = QStringLiteral("was written by an earlier version of Tesselyn");
    } catch (const std::exception& e) {
      problem = QStringLiteral("cannot be read (%1)").arg(QString::fromUtf8(e.what()));
    }
    if (!problem.isEmpty()) {
      // Keep the user's old file beside the new one instead of deleting it.
      m_.ClientDataSet5.reset();
      const QString old = path + QStringLiteral(".old");
      QFile::remove(old);
      const bool kept = QFile::rename(path, old);
      if (!kept) QFile::remove(path);
      ui::ShowMessage(
          &m_, kept
                   ? QStringLiteral("The options file Options.cds %1. It has been renamed to Options.cds.old "
                                    "and the default options are in use.")
                         .arg(problem)
                   : QStringLiteral("The options file Options.cds %1 and could not be renamed; "
                                    "the default options are in use.")
                         .arg(problem));
      m_.ClientDataSet5 = std::make_unique<cds::TClientDataSet>();
    }
  }
  if (!m_.ClientDataSet5->Active()) {
    m_.ClientDataSet5->FieldDefs() = OptionsFieldDefs();
    m_.ClientDataSet5->SetFileName(Path8(path));
    m_.ClientDataSet5->CreateDataSet();
    m_.ClientDataSet5->SaveToFile();
  }
  cds::TClientDataSet& ds = *m_.ClientDataSet5;
  ds.SetIndexFieldNames(u"LocalUser");
  if (ds.RecordCount() == 0) return;
  ds.First();

  m_.STYLE_INDEX = static_cast<int>(ds.Fields(kStyleIndx).AsInteger());
  if (m_.STYLE_INDEX >= 0 && m_.STYLE_INDEX < m_.ListBox7->count()) {
    m_.ListBox7->setCurrentRow(m_.STYLE_INDEX);
    m_.STYLE_NAME = m_.ListBox7->currentItem()->text();
    m_.ApplyStyleFileIfExists(m_.STYLE_NAME);
  } else {
    m_.STYLE_INDEX = 0;  // an index outside the list keeps the default style
  }
  m_.LOCAL_USER = Q(ds.Fields(kLocalUser).AsString());
  Edit2->setText(m_.LOCAL_USER);
  m_.SENDFILE_PATH = Q(ds.Fields(kSaveFileFldr).AsString());
  if (m_.SENDFILE_PATH.trimmed().isEmpty()) m_.SENDFILE_PATH = m_.DWNLD_PATH;
  Edit9->setText(m_.SENDFILE_PATH);
  auto keepUnlessBlank = [&ds](int field, QLineEdit* edit) {
    const QString v = Q(ds.Fields(field).AsString());
    if (!v.trimmed().isEmpty()) edit->setText(v);
  };
  keepUnlessBlank(kFromEMail, Edit10);
  const auto to = ToEMailEdits();
  for (int i = 0; i < 10; ++i) keepUnlessBlank(kToEMail1 + i, to[static_cast<size_t>(i)]);
  keepUnlessBlank(kFireBrdPath, Edit26);
  keepUnlessBlank(kIntBasePath, Edit27);
  CHKTOEMAIL->setChecked(ds.Fields(kUseEMail).AsBoolean());
  m_.USETOEMAIL_FLG = CHKTOEMAIL->isChecked();
  m_.NUMEMAIL_READ = static_cast<int>(ds.Fields(kNumGMails).AsInteger());
  SpinBox1->setValue(m_.NUMEMAIL_READ);
  m_.NUMEMAIL_READ = SpinBox1->value();  // a stored count outside 0..1000 is brought into range
  m_.ApplyStyleColors();
}

void TOptionsTab::TSaveOBtnClick() {
  if (m_.ListBox7->currentRow() >= 0) {
    m_.STYLE_NAME = m_.ListBox7->currentItem()->text();
    m_.STYLE_INDEX = m_.ListBox7->currentRow();
  }
  m_.ApplyStyleFileIfExists(m_.STYLE_NAME);
  m_.LOCAL_USER = Edit2->text();
  m_.SENDFILE_PATH = Edit9->text();
  m_.USETOEMAIL_FLG = CHKTOEMAIL->isChecked();
  // A typed pairing secret replaces the stored one; the edit never shows the stored secret.
  if (!PairingSecretEdit->text().isEmpty()) {
    lan::SetPairingSecret(Path8(m_.ROOTPATH), PairingSecretEdit->text().toStdU16String());
    PairingSecretEdit->clear();
  }
  SaveOptions();
}

void TOptionsTab::SaveOptions() {
  const QString path = m_.ProgramFile(QStringLiteral("Options.cds"));
  if (!m_.ClientDataSet5 || !m_.ClientDataSet5->Active()) {
    // A run started with a file name never opened the options: open (or create) them now so the
    // user's Save is not lost.
    m_.ClientDataSet5 = std::make_unique<cds::TClientDataSet>();
    bool usable = false;
    if (QFileInfo::exists(path)) {
      try {
        m_.ClientDataSet5->SetFileName(Path8(path));
        m_.ClientDataSet5->Open();
        usable = HasCurrentLayout(*m_.ClientDataSet5);
      } catch (const std::exception&) {
      }
      if (!usable) {
        m_.ClientDataSet5 = std::make_unique<cds::TClientDataSet>();
        QFile::remove(path + QStringLiteral(".old"));
        QFile::rename(path, path + QStringLiteral(".old"));
      }
    }
    if (!usable) {
      m_.ClientDataSet5->FieldDefs() = OptionsFieldDefs();
      m_.ClientDataSet5->SetFileName(Path8(path));
      m_.ClientDataSet5->CreateDataSet();
    }
    m_.ClientDataSet5->SetIndexFieldNames(u"LocalUser");
  }
  cds::TClientDataSet& ds = *m_.ClientDataSet5;
  if (ds.RecordCount() > 0) {
    ds.First();
    ds.Edit();
  } else {
    ds.Append();
  }
  cds::TEditScope edit(ds);
  ds.Fields(kStyleIndx).SetAsInteger(m_.STYLE_INDEX);
  ds.Fields(kLocalUser).SetAsString(U16(m_.LOCAL_USER));
  ds.Fields(kSaveFileFldr).SetAsString(U16(m_.SENDFILE_PATH));
  ds.Fields(kFromEMail).SetAsString(U16(Edit10->text()));
  const auto to = ToEMailEdits();
  for (int i = 0; i < 10; ++i) ds.Fields(kToEMail1 + i).SetAsString(U16(to[static_cast<size_t>(i)]->text()));
  ds.Fields(kUseEMail).SetAsBoolean(CHKTOEMAIL->isChecked());
  ds.Fields(kFireBrdPath).SetAsString(U16(Edit26->text()));
  ds.Fields(kIntBasePath).SetAsString(U16(Edit27->text()));
  ds.Fields(kNumGMails).SetAsInteger(m_.NUMEMAIL_READ);
  ds.Fields(kLastUpdated).SetAsString(U16(NowText()));
  edit.Post();
  m_.ApplyStyleColors();
}

void TOptionsTab::SpinBox1Change() { m_.NUMEMAIL_READ = SpinBox1->value(); }

void TOptionsTab::SpinBox2Change() { m_.MULTPLYFONT = SpinBox2->value(); }

void TOptionsTab::Edit9DblClick() {
  const QString folder = ui::Ui().SelectFolder(
      &m_, QStringLiteral("Select Location for Received Database Files"), Edit9->text());
  if (folder.isEmpty()) return;
  Edit9->setText(folder.endsWith(m_.FILE_DELIM) ? folder : folder + m_.FILE_DELIM);
}

void TOptionsTab::Edit26DblClick() {
  PickClientLibrary(&m_, Edit26, QStringLiteral("Select Location for Firebird Server"),
                    DefaultFirebirdLibrary());
}

void TOptionsTab::Edit27DblClick() {
  PickClientLibrary(&m_, Edit27, QStringLiteral("Select Location for Interbase Server"),
                    DefaultInterBaseLibrary());
}

void TOptionsTab::Panel11Resize() {
  if (!Panel11 || !Panel12) return;
  const int left = RoundHalfEven(Panel11->width() / 2.0) - RoundHalfEven(Panel12->width() / 2.0);
  Panel12->move(left, Panel12->y());
}

std::array<QLineEdit*, 10> TOptionsTab::ToEMailEdits() const {
  return {Edit11, Edit12, Edit13, Edit14, Edit19, Edit24, Edit25, Edit23, Edit22, Edit21};
}

}  // namespace app
