/*
 * Builds Google Drive v3 requests, sends them through auth_.Call, which adds the access token, and
 * turns the answers into TDriveItem values, ids or bytes. An answer goes through CheckAnswer
 * before its body is used, so a refusal surfaces as ECloudError and not as an empty result. Tree
 * grows from the List calls made by Fill, with one item budget shared over the whole recursion.
 */
#include "platform/cloud/drive.h"

#include <openssl/rand.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/cloud/cloud_error.h"
#include "platform/cloud/json_body.h"
#include "platform/cloud/oauth.h"

namespace cloud {

namespace {

// A query's quoted text: "\" and "'" escaped.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // The backslash is escaped too, or a name ending in one would swallow the closing quote. The
    // text it's becomes 'it\'s'.
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

// A field left out of this mask is left out of the answer. Without nextPageToken, List would stop
// after its first page.
constexpr const char* kFields = "nextPageToken,files(id,name,mimeType,size,createdTime,modifiedTime)";

}  // namespace

std::string TDriveClient::Files() const {
  CheckServiceUrl(base_, "the storage service (DriveUrl)");
  return base_ + "/drive/v3/files";
}

std::vector<TDriveItem> TDriveClient::List(const std::string& folderId) {
  std::vector<TDriveItem> items;
  std::string page;
  // At most 100 pages of 1,000 items.
  for (int pages = 0; pages < 100; ++pages) {
    THttpRequest req;
    // Quoted keeps the id inside the query's text and UrlEncode then keeps the query inside its
    // parameter, so the order matters.
    req.Url = Files() + "?q=" + UrlEncode(Quoted(folderId) + " in parents and trashed = false") +
              "&fields=" + UrlEncode(kFields) + "&pageSize=1000" +
              (page.empty() ? "" : "&pageToken=" + UrlEncode(page));
    const THttpResponse r = auth_.Call(req);
    CheckAnswer(r, "Listing the cloud folder");
    const QJsonObject o = ParseObject(r.Body);
    for (const auto& v : o.value(QLatin1String("files")).toArray()) {
      const QJsonObject f = v.toObject();
      TDriveItem item;
      item.Id = Str(f, "id");
      item.Name = Str(f, "name");
      item.MimeType = Str(f, "mimeType");
      item.IsFolder = item.MimeType == kDriveFolderType;
      // The service sends the size as a text; an item without one, such as a folder, gives 0.
      item.Size = f.value(QLatin1String("size")).toString().toLongLong();
      item.Created = Str(f, "createdTime");
      item.Modified = Str(f, "modifiedTime");
      if (!item.Id.empty()) items.push_back(std::move(item));
    }
    page = Str(o, "nextPageToken");
    if (page.empty()) break;
  }
  return items;
}

// Depth is 0 at the root, so maxDepth 1 lists the root's items and opens none of its folders. left
// is one counter for the recursion: with 5 left and 3 items here, 2 remain for all the subfolders
// together, and the first of them may use up both.
void TDriveClient::Fill(TDriveItem& folder, int depth, int maxDepth, size_t& left) {
  if (depth >= maxDepth || left == 0) return;
  folder.Children = List(folder.Id);
  if (folder.Children.size() > left) folder.Children.resize(left);
  left -= folder.Children.size();
  for (TDriveItem& child : folder.Children) {
    // The reference stays valid through the recursion because this Children vector is no longer
    // resized.
    if (child.IsFolder) Fill(child, depth + 1, maxDepth, left);
  }
}

TDriveItem TDriveClient::Tree(int maxDepth, size_t maxItems) {
  TDriveItem root;
  root.Id = "root";
  root.Name = "My Drive";
  root.MimeType = kDriveFolderType;
  root.IsFolder = true;
  Fill(root, 0, maxDepth, maxItems);
  return root;
}

std::vector<uint8_t> TDriveClient::Download(const std::string& id) {
  THttpRequest req;
  // alt=media asks for the file's content; without it the service answers with metadata.
  req.Url = Files() + "/" + UrlEncode(id) + "?alt=media";
  const THttpResponse r = auth_.Call(req);
  CheckAnswer(r, "Downloading the file");
  return std::vector<uint8_t>(r.Body.begin(), r.Body.end());
}

std::string TDriveClient::Upload(const std::string& folderId, const std::string& name,
                                 const std::vector<uint8_t>& bytes) {
  CheckServiceUrl(upload_, "the storage upload service (DriveUploadUrl)");
  unsigned char random[12];
  RAND_bytes(random, sizeof random);
  std::string boundary = "tesselyn1_";
  for (unsigned char c : random) boundary += "0123456789abcdef"[c & 15];
  QJsonObject meta;
  meta.insert(QLatin1String("name"), QString::fromStdString(name));
  QJsonArray parents;
  parents.append(QString::fromStdString(folderId));
  meta.insert(QLatin1String("parents"), parents);
  THttpRequest req;
  req.Method = "POST";
  req.Url = upload_ + "/upload/drive/v3/files?uploadType=multipart&fields=id";
  req.Headers = {"Content-Type: multipart/related; boundary=" + boundary};
  // The first part is the metadata and the second the content, in the order the service expects.
  // The delimiters must repeat the header's boundary exactly.
  req.Body = "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" +
             QJsonDocument(meta).toJson(QJsonDocument::Compact).toStdString() + "\r\n--" + boundary +
             "\r\nContent-Type: application/octet-stream\r\n\r\n";
  // Appended by range, so zero bytes in the file survive.
  req.Body.append(bytes.begin(), bytes.end());
  req.Body += "\r\n--" + boundary + "--\r\n";
  const THttpResponse r = auth_.Call(req);
  CheckAnswer(r, "Uploading " + name);
  return Str(ParseObject(r.Body), "id");
}

void TDriveClient::Delete(const std::string& id) {
  THttpRequest req;
  req.Method = "DELETE";
  req.Url = Files() + "/" + UrlEncode(id);
  CheckAnswer(auth_.Call(req), "Deleting the file");
}

// The query names no parent, so the match may lie in any folder.
std::string TDriveClient::FindFile(const std::string& name, const std::string& mimeType) {
  THttpRequest req;
  req.Url =
      Files() + "?q=" +
      UrlEncode("name = " + Quoted(name) + " and mimeType = " + Quoted(mimeType) + " and trashed = false") +
      "&fields=" + UrlEncode("files(id)") + "&pageSize=10";
  const THttpResponse r = auth_.Call(req);
  CheckAnswer(r, "Looking for " + name);
  const QJsonArray files = ParseObject(r.Body).value(QLatin1String("files")).toArray();
  return files.isEmpty() ? std::string() : Str(files.first().toObject(), "id");
}

}  // namespace cloud
