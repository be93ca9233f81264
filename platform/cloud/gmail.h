// The mail service's calls: list a label's messages, read one, delete one, send one. Messages are
// read and built as MIME text by platform/mail.
#pragma once

#include <string>
#include <vector>

#include "platform/mail/mime.h"

namespace cloud {

class TOAuthClient;

struct TGmailMessage {
  std::string Id;
  mail::TMailMessage Message;
};

class TGmailClient {
 public:
  // baseUrl: the service's address (GmailUrl of the settings).
  TGmailClient(TOAuthClient& auth, std::string baseUrl) : auth_(auth), base_(std::move(baseUrl)) {}

  // The first maxCount messages of the label, newest first as the service lists them, each read
  // whole. Raises ECloudError.
  std::vector<TGmailMessage> ListMessages(const std::string& label, int maxCount);
  // Deletes the message on the server. Raises ECloudError when the service refuses.
  void DeleteMessage(const std::string& id);
  // Sends a message given as MIME text. Raises ECloudError when the service refuses.
  void SendMessage(const std::string& mime);

 private:
  std::string Users() const;
  TOAuthClient& auth_;
  std::string base_;
};

}  // namespace cloud
