// The Options tab (options.cpp): the user's options kept in Options.cds (the program files' data set
// ClientDataSet5 of the main window), the edits that show them, and Save. The main window owns one and
// reaches it as Options(); the style list ListBox7 beside the options stays the window's, since every
// window reads the style chosen there.
#pragma once

#include <QObject>
#include <QString>
#include <array>

#include "platform/cds/dataset.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace app {

class TTesselyn1;
class TCenteringPanel;

// The field list of Options.cds, in order.
cds::TFieldDefs OptionsFieldDefs();

class TOptionsTab : public QObject {
 public:
  explicit TOptionsTab(TTesselyn1& main);
  ~TOptionsTab() override;
  TOptionsTab(const TOptionsTab&) = delete;
  TOptionsTab& operator=(const TOptionsTab&) = delete;

  QPushButton *TSaveOBtn = nullptr, *TOHelpBtn = nullptr;
  // Panel12 holds the edits; Panel11 keeps it centred.
  TCenteringPanel* Panel11 = nullptr;
  QWidget* Panel12 = nullptr;
  // The user's name on the network, the folder of received files, the two client libraries, the From
  // address, and the ten To addresses (see ToEMailEdits).
  QLineEdit *Edit2 = nullptr, *Edit9 = nullptr, *Edit26 = nullptr, *Edit27 = nullptr, *Edit10 = nullptr;
  QLineEdit *Edit11 = nullptr, *Edit12 = nullptr, *Edit13 = nullptr, *Edit14 = nullptr, *Edit19 = nullptr,
            *Edit24 = nullptr, *Edit25 = nullptr, *Edit23 = nullptr, *Edit22 = nullptr, *Edit21 = nullptr;
  QCheckBox* CHKTOEMAIL = nullptr;
  // The pairing secret copies of the program prove to each other (kept in Lan.ini, never sent).
  QLineEdit* PairingSecretEdit = nullptr;
  // The number of mails read on Receive and the printout's font size.
  QSpinBox *SpinBox1 = nullptr, *SpinBox2 = nullptr;

  void SetDefaultOptions();
  void LoadOptions();
  void SaveOptions();
  void TSaveOBtnClick();
  void SpinBox1Change();
  void SpinBox2Change();
  void Edit9DblClick();
  void Edit26DblClick();
  void Edit27DblClick();
  void Panel11Resize();
  // The ten recipient edits, ToEMail1 to ToEMail10 in order.
  std::array<QLineEdit*, 10> ToEMailEdits() const;

  // The client library paths offered before the user picks others.
  static QString DefaultFirebirdLibrary();
  static QString DefaultInterBaseLibrary();

 private:
  TTesselyn1& m_;
};

}  // namespace app
