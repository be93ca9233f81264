// A set of open workbooks recalculated together, so that formulas reading each other's cells see
// them, and the event through which a workspace asks its owner for a workbook an external reference
// names. The engine never opens a linked file itself: only a workspace its caller built can load
// one, through the caller's handler; TFolderLinkedFileLoader is a handler that opens files of one
// folder only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "workbook/foundations/core_types.h"
#include "workbook/model/calc_support.h"

namespace workbook {

class TXlsFile;

class TLoadLinkedFileEventArgs : public EventArgs {
 public:
  explicit TLoadLinkedFileEventArgs(std::u16string fileName) : FileName(std::move(fileName)) {}
  // The file an external reference names, as the workbook stores it (text only).
  const std::u16string FileName;
  // Set by the handler to the file it opened (the handler keeps owning it); none at creation.
  TXlsFile* Xls = nullptr;
};
using TLoadLinkedFileHandler = std::function<void(TLoadLinkedFileEventArgs&)>;

class TWorkspace {
 public:
  TWorkspace() = default;
  ~TWorkspace();
  TWorkspace(const TWorkspace&) = delete;
  TWorkspace& operator=(const TWorkspace&) = delete;

  // TCoreError::WorkspaceDuplicateFile when the name or the file is already there. The file's
  // workspace becomes this one; the workspace does not own it.
  void Add(const std::u16string& name, TXlsFile& file);
  // Every file in order, forgetting their calculated values first; the recalculating flags are
  // cleared again however it ends.
  void Recalc(bool forced);
  // Recalc, forced, collecting the formulas that cannot be calculated (the caller owns the list).
  std::unique_ptr<TUnsupportedFormulaList> RecalcAndVerify();
  // Asks OnLoadLinkedFile for the file; a file the handler gives is added under the name.
  TXlsFile* LoadLinkedFile(const std::u16string& fileName);
  TXlsFile* GetFile(const std::u16string& name) const;
  int32_t FileCount() const { return static_cast<int32_t>(Files.size()); }

  std::map<std::u16string, TXlsFile*> FilesByName;
  std::vector<TXlsFile*> Files;
  int32_t TraceStackSize = 64;
  // Exists only while RecalcAndVerify runs.
  std::unique_ptr<TCellTraceStack> TraceStack;
  TLoadLinkedFileHandler OnLoadLinkedFile;

 protected:
  virtual void DoLoadLinkedFile(TLoadLinkedFileEventArgs& args);

 private:
  void Prepare(TXlsFile& file, TCellTraceStack* trace);
  void RecalcAll(bool forced, TUnsupportedFormulaList* list, TCellTraceStack* trace);
};

// A load-linked-file handler confined to one folder: it takes relative names only (no absolute path,
// drive letter or ".." component; "\" counts as a folder separator), opens the file below the folder
// and keeps it open for as long as the loader lives. A refused or unreadable name gives no file.
class TFolderLinkedFileLoader {
 public:
  explicit TFolderLinkedFileLoader(std::string folder);
  ~TFolderLinkedFileLoader();
  void operator()(TLoadLinkedFileEventArgs& args);
  // The path below the folder the name stands for, or empty when the name is refused.
  std::string ResolvePath(const std::u16string& fileName) const;
  int32_t OpenedCount() const { return static_cast<int32_t>(opened_.size()); }

 private:
  std::string folder_;
  std::vector<std::unique_ptr<TXlsFile>> opened_;
};

}  // namespace workbook
