// The cloud side of the Share Files tab (share_cloud.cpp): the mail service's sign-in, inbox and
// sending, and the cloud storage box with its folder tree, download, upload and delete. The main
// window owns one and reaches it as Cloud(); its controls sit on the Share Files tab.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cloud/cloud_settings.h"
#include "platform/cloud/gmail.h"
#include "platform/cloud/oauth.h"

class QLabel;
class QPushButton;
class QWidget;

namespace app {

class TTesselyn1;

class TShareCloud : public QObject {
 public:
  explicit TShareCloud(TTesselyn1& main);
  ~TShareCloud() override;
  TShareCloud(const TShareCloud&) = delete;
  TShareCloud& operator=(const TShareCloud&) = delete;

  // The settings file and the folder of the token files (the per-user configuration folder unless
  // set; tests set them), the loopback port of a sign-in (-1: the usual ones), how long it waits.
  QString CLOUD_SETTINGS_FILE, CLOUD_TOKEN_FOLDER;
  int CLOUD_REDIRECT_PORT = -1;
  int CLOUD_SIGNIN_TIMEOUT = 300000;
  // Opens a sign-in's consent page (the system browser unless set; tests play the browser).
  std::function<void(const std::string& url)> OpenConsentPage;
  std::unique_ptr<cloud::TOAuthClient> CloudGMail1, CloudGDrive1;
  std::vector<cloud::TGmailMessage> GMailList;
  QPushButton *EMGMailBtn = nullptr, *TCConnectBtn = nullptr, *TCUploadBtn = nullptr, *TCDwnLdBtn = nullptr;
  QLabel *FileName = nullptr, *Created = nullptr, *Size = nullptr;
  // A mail or cloud operation is running: its buttons stay disabled and a second click does nothing.
  bool CLOUD_BUSY = false;

  // The file the cloud settings are read from.
  QString CloudSettingsFile() const;
  // The message for a missing application ID (component: "client" or "Storage"), saying where it is set.
  QString MissingApplicationIdText(const QString& component) const;
  cloud::TCloudSettings CloudSettings() const;
  QString CloudTokenFile(const char* name) const;
  // Signs a client in: its tokens when they work, else the browser's consent. False when cancelled.
  bool SignIn(cloud::TOAuthClient& client, int port);
  // The cloud storage box (and the mail service's button, which the mail panel places), connected.
  QWidget* BuildCloudBox();
  void EMGMailBtnClick();
  void CloudGMail1ReceivedAccessToken();
  void ListGMailInbox();
  void ShowGMailMessage();
  void SendGMailMessage();
  void DeleteGMailMessage();
  void TCConnectBtnClick();
  void CloudGDrive1ReceivedAccessToken();
  void FillCloudTree();
  void ColorCloudTree();
  void TreeView2Change();
  void ShowCloudFileInfo();
  void TCUploadBtnClick();
  void TCDwnLdBtnClick();
  // Delete on the Share Files tab: the file chosen in the cloud storage tree, deleted on the server.
  void TShrDelBtnClick();
  void SetCloudBusy(bool busy);
  // Removes the token files (at start and when the program ends).
  void RemoveCloudTokens();

 private:
  TTesselyn1& m_;
};

}  // namespace app
