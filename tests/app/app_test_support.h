// Shared set-up of the window tests: one application object, a scripted dialog service, and a fresh
// program folder per test.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/app_windows.h"
#include "app/tesselyn_m.h"
#include "platform/cds/client_dataset.h"
#include "platform/data/connection.h"
#include "platform/ui/scripted_ui_service.h"

namespace apptest {

// A program folder in a temporary directory; the windows are created in it and destroyed with it.
class ProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root = dir_.path();
    auto s = std::make_unique<ui::ScriptedUiService>();
    script = s.get();
    ui::SetUi(std::move(s));
  }
  void TearDown() override {
    app::DestroyApplicationWindows();
    ui::SetUi(nullptr);
  }

  // Copies the program's style files into the folder's Styles folder.
  void InstallStyles() {
    QDir().mkpath(root + QStringLiteral("/Styles"));
    const QDir src(QStringLiteral(TESS_SOURCE_DIR "/Styles"));
    for (const QString& name :
         src.entryList({QStringLiteral("*.Style"), QStringLiteral("*.style")}, QDir::Files)) {
      QFile::copy(src.filePath(name), root + QStringLiteral("/Styles/") + name);
    }
  }

  void Start(const QStringList& args = {}) { app::CreateApplicationWindows(args, root); }
  void Restart(const QStringList& args = {}) {
    app::Tesselyn1->close();
    app::DestroyApplicationWindows();
    Start(args);
  }
  app::TTesselyn1& Main() { return *app::Tesselyn1; }
  QString File(const QString& name) const { return root + QLatin1Char('/') + name; }
  // Copies a file of tests/fixtures/viewedit into the folder, writable, as `as` when given (tests change
  // their copies only).
  QString Fixture(const QString& name, const QString& as = QString()) {
    const QString target = File(as.isEmpty() ? name : as);
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(QStringLiteral(TESS_SOURCE_DIR "/tests/fixtures/viewedit/") + name, target))
        << name.toStdString();
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
  }
  // The Open button with the file chosen in the dialog.
  void OpenWithButton(const QString& path) {
    ui::FileDialogResult r;
    r.accepted = true;
    r.path = path;
    script->QueueFile(r);
    Main().TOpenBtn->click();
  }
  // Copies a workbook of tests/fixtures/grid_excel into the folder, writable, in place of an older copy;
  // false when the copy fails.
  bool CopyGridFixture(const QString& name, QString& to) const {
    to = File(name);
    QFile::remove(to);
    if (!QFile::copy(QStringLiteral(TESS_SOURCE_DIR "/tests/fixtures/grid_excel/") + name, to)) return false;
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    return true;
  }

  QString root;
  ui::ScriptedUiService* script = nullptr;

 private:
  QTemporaryDir dir_;
};

// A setting of the MariaDB test server of tests/services (USER, PASSWORD, PORT, ...); empty when it does
// not run.
inline QString MariaValue(const QString& key) {
  const QString dir = qEnvironmentVariableIsSet("TESS_SERVICES_DIR")
                          ? qEnvironmentVariable("TESS_SERVICES_DIR")
                          : QStringLiteral("/tmp/tesselyn-services");
  QFile f(dir + QStringLiteral("/mariadb.env"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith(key.toUtf8() + '=')) return QString::fromUtf8(line.mid(key.size() + 1)).trimmed();
  }
  return {};
}

// The sign-on of the MariaDB test server, or why a test cannot use it (`missing`): the server does not
// run, or listens on another port than the program's 3306.
struct MariaSignOn {
  QString user, password;
  std::string missing;
};
inline MariaSignOn MariaServer() {
  MariaSignOn s{MariaValue(QStringLiteral("USER")), MariaValue(QStringLiteral("PASSWORD")), {}};
  if (s.user.isEmpty())
    s.missing = "the MariaDB test server is not running (start it with tests/services)";
  else if (MariaValue(QStringLiteral("PORT")) != QLatin1String("3306"))
    s.missing = "the MariaDB test server does not listen on port 3306, the port the program uses";
  return s;
}

// Opens the database named by `file` on the MariaDB test server through `c`, created first when asked.
inline void OpenMariaDatabase(data::TConnection& c, const MariaSignOn& server, const QString& file,
                              bool create) {
  for (const char16_t* line : {u"DriverID=MySQL", u"Server=127.0.0.1", u"Port=3306"}) c.Params().Add(line);
  c.Params().Add(u"User_Name=" + server.user.toStdU16String());
  c.Params().Add(u"Password=" + server.password.toStdU16String());
  if (create) c.Params().Add(u"CreateDatabase=yes");
  c.Params().Add(u"Database=" + file.toStdU16String());
  c.Open();
}

// Opens a client data-set file and returns it (the caller closes nothing: reading only).
inline std::unique_ptr<cds::TClientDataSet> OpenCds(const QString& path) {
  auto ds = std::make_unique<cds::TClientDataSet>();
  ds->SetFileName(path.toStdString());
  ds->Open();
  return ds;
}

// The height of row 2 and the width of column B of a workbook's first sheet, as the dump prints them
// (layout.xls sizes both).
inline QString SheetSizes(const QString& book) {
  QProcess p;
  p.start(QStringLiteral(TESS_DUMP), {QStringLiteral("--parts"), QStringLiteral("rowheight,colwidth"), book});
  p.waitForFinished(-1);
  QStringList sizes;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    const QStringList f = line.split(QLatin1Char('\t'));
    if (f.size() == 5 && f[1] == QLatin1String("1") && f[2] == QLatin1String("2"))
      sizes << f[0] + QLatin1Char(' ') + f[2] + QLatin1Char('=') + f[3];
  }
  return sizes.join(QLatin1Char(' '));
}

}  // namespace apptest
