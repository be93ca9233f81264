/*
 * Talks to the Gmail v1 REST service as the signed-in user, with auth_.Call adding the access
 * token and CheckAnswer turning refusals into ECloudError. Reading mail takes one request for the
 * ids and one more per message, whose raw MIME text goes to mail::ParseMessage. Sending runs the
 * other way, from MIME text to a base64url field in JSON.
 */
#include "platform/cloud/gmail.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/cloud/cloud_error.h"
#include "platform/cloud/json_body.h"
#include "platform/cloud/oauth.h"

namespace cloud {

std::string TGmailClient::Users() const {
  CheckServiceUrl(base_, "the mail service (GmailUrl)");
  return base_ + "/gmail/v1/users/me";
}

std::vector<TGmailMessage> TGmailClient::ListMessages(const std::string& label, int maxCount) {
  std::vector<TGmailMessage> out;
  // Zero or less returns before a request is made.
  if (maxCount <= 0) return out;
  THttpRequest list;
  list.Url = Users() + "/messages?labelIds=" + UrlEncode(label) + "&maxResults=" + std::to_string(maxCount);
  const THttpResponse r = auth_.Call(list);
  CheckAnswer(r, "Listing the mail");
  const QJsonArray messages = ParseObject(r.Body).value(QLatin1String("messages")).toArray();
  for (const auto& v : messages) {
    // Holds the limit even if the server lists more ids than asked for.
    if (static_cast<int>(out.size()) >= maxCount) break;
    const std::string id = v.toObject().value(QLatin1String("id")).toString().toStdString();
    if (id.empty()) continue;
    THttpRequest get;
    get.Url = Users() + "/messages/" + UrlEncode(id) + "?format=raw";
    const THttpResponse m = auth_.Call(get);
    CheckAnswer(m, "Reading a message");
    std::string raw;
    // One undecodable message ends the whole listing, and those already read are dropped with it.
    if (!Base64UrlDecode(ParseObject(m.Body).value(QLatin1String("raw")).toString().toStdString(), raw))
      throw ECloudError("Reading a message failed: the server sent a message that cannot be read.");
    out.push_back({id, mail::ParseMessage(raw)});
  }
  return out;
}

void TGmailClient::DeleteMessage(const std::string& id) {
  THttpRequest del;
  del.Method = "DELETE";
  del.Url = Users() + "/messages/" + UrlEncode(id);
  CheckAnswer(auth_.Call(del), "Deleting the message");
}

void TGmailClient::SendMessage(const std::string& mime) {
  THttpRequest post;
  post.Method = "POST";
  post.Url = Users() + "/messages/send";
  post.Headers = {"Content-Type: application/json"};
  QJsonObject o;
  // Base64url leaves plain ASCII, so line breaks and 8-bit bytes of the MIME text pass through
  // JSON unchanged.
  o.insert(QLatin1String("raw"), QString::fromStdString(Base64UrlEncode(mime)));
  post.Body = QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
  CheckAnswer(auth_.Call(post), "Sending the message");
}

}  // namespace cloud
