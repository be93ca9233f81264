// The storage service's calls: a folder's items, the folder tree, download, upload and delete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cloud {

class TOAuthClient;

struct TDriveItem {
  std::string Id;
  std::string Name;
  std::string MimeType;
  bool IsFolder = false;
  int64_t Size = 0;
  // RFC 3339 texts as the service gives them ("" when absent).
  std::string Created, Modified;
  std::vector<TDriveItem> Children;
};

inline constexpr const char* kDriveFolderType = "application/vnd.google-apps.folder";

class TDriveClient {
 public:
  // baseUrl: DriveUrl of the settings; uploadUrl: DriveUploadUrl.
  TDriveClient(TOAuthClient& auth, std::string baseUrl, std::string uploadUrl)
      : auth_(auth), base_(std::move(baseUrl)), upload_(std::move(uploadUrl)) {}

  // The items of a folder ("root" for the top), every page of the listing. Raises ECloudError.
  std::vector<TDriveItem> List(const std::string& folderId);
  // The root with its folders filled, at most maxDepth levels and maxItems items in all.
  TDriveItem Tree(int maxDepth = 8, size_t maxItems = 20000);
  // A file's bytes. Raises ECloudError when the service refuses.
  std::vector<uint8_t> Download(const std::string& id);
  // Creates a file in a folder; its id.
  std::string Upload(const std::string& folderId, const std::string& name, const std::vector<uint8_t>& bytes);
  void Delete(const std::string& id);
  // The id of the first file of that name and type, "" when there is none.
  std::string FindFile(const std::string& name, const std::string& mimeType);

 private:
  std::string Files() const;
  void Fill(TDriveItem& folder, int depth, int maxDepth, size_t& left);
  TOAuthClient& auth_;
  std::string base_, upload_;
};

}  // namespace cloud
