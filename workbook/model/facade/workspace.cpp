/*
 * Recalculates a set of workbooks as one unit and brings in linked workbooks through a handler.
 * RecalcAll prepares the files, calculates them and then clears their flags and lists, on failure
 * too. The workspace holds plain pointers, so whoever owns the files, such as the folder loader,
 * must keep them alive.
 */
#include "workbook/model/facade/workspace.h"

#include "platform/rtl/unicode.h"
#include "workbook/foundations/messages.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {

TWorkspace::~TWorkspace() {
  // Each file is dereferenced here, so it must outlive the workspace; one that has since joined
  // another workspace keeps that link.
  for (TXlsFile* f : Files)
    if (f->GetWorkspace() == this) f->SetWorkspace(nullptr);
}

void TWorkspace::Add(const std::u16string& name, TXlsFile& file) {
  bool present = FilesByName.count(name) != 0;
  for (const TXlsFile* f : Files) present = present || f == &file;
  if (present) RaiseCoreError(TCoreError::WorkspaceDuplicateFile, {name});
  FilesByName.emplace(name, &file);
  Files.push_back(&file);
  file.SetWorkspace(this);
}

void TWorkspace::Prepare(TXlsFile& file, TCellTraceStack* trace) {
  file.ClearCalculatedValues();
  file.SetRecalculating(true);
  file.SetUnsupportedFormulaList(nullptr, trace, false);
}

void TWorkspace::RecalcAll(bool forced, TUnsupportedFormulaList* list, TCellTraceStack* trace) {
  try {
    // All files are prepared before any is calculated; in a single loop, clearing a later file
    // would discard values an earlier file's formulas had already made it calculate.
    for (TXlsFile* f : Files) Prepare(*f, trace);
    for (TXlsFile* f : Files) f->RecalcInternal(forced, list, trace);
  } catch (...) {
    for (TXlsFile* f : Files) {
      f->SetRecalculating(false);
      f->SetUnsupportedFormulaList(nullptr, nullptr, false);
    }
    throw;
  }
  for (TXlsFile* f : Files) {
    f->SetRecalculating(false);
    f->SetUnsupportedFormulaList(nullptr, nullptr, false);
  }
}

void TWorkspace::Recalc(bool forced) { RecalcAll(forced, nullptr, nullptr); }

std::unique_ptr<TUnsupportedFormulaList> TWorkspace::RecalcAndVerify() {
  auto list = std::make_unique<TUnsupportedFormulaList>();
  TraceStack = std::make_unique<TCellTraceStack>(TraceStackSize);
  try {
    RecalcAll(true, list.get(), TraceStack.get());
  } catch (...) {
    TraceStack.reset();
    throw;
  }
  // By now RecalcAll has taken the stack's pointer back from the files, so none is left dangling.
  TraceStack.reset();
  return list;
}

void TWorkspace::DoLoadLinkedFile(TLoadLinkedFileEventArgs& args) {
  if (OnLoadLinkedFile) OnLoadLinkedFile(args);
}

TXlsFile* TWorkspace::LoadLinkedFile(const std::u16string& fileName) {
  TLoadLinkedFileEventArgs args(fileName);
  DoLoadLinkedFile(args);
  if (args.Xls != nullptr) {
    Add(fileName, *args.Xls);
    Prepare(*args.Xls, TraceStack.get());
  }
  return args.Xls;
}

TXlsFile* TWorkspace::GetFile(const std::u16string& name) const {
  const auto it = FilesByName.find(name);
  return it == FilesByName.end() ? nullptr : it->second;
}

TFolderLinkedFileLoader::TFolderLinkedFileLoader(std::string folder) : folder_(std::move(folder)) {}

// Defined here because destroying the owned files needs the complete TXlsFile type, which the
// header only declares.
TFolderLinkedFileLoader::~TFolderLinkedFileLoader() = default;

std::string TFolderLinkedFileLoader::ResolvePath(const std::u16string& fileName) const {
  if (fileName.empty() || folder_.empty()) return {};
  if (fileName[0] == u'/' || fileName[0] == u'\\') return {};
  if (fileName.size() >= 2 && fileName[1] == u':') return {};
  std::u16string path;
  std::u16string part;
  // Closes one path component. With folder /data, "sub\./a.xls" gives /data/sub/a.xls, while
  // "a//b.xls" is refused for its empty part and "../a.xls" for its "..".
  auto endPart = [&]() {
    if (part.empty() || part == u"..") return false;
    if (part != u".") path += (path.empty() ? u"" : u"/") + part;
    part.clear();
    return true;
  };
  for (char16_t c : fileName) {
    if (c == 0) return {};
    if (c == u'/' || c == u'\\') {
      if (!endPart()) return {};
    } else {
      part += c;
    }
  }
  if (!endPart() || path.empty()) return {};
  return folder_ + (folder_.back() == '/' ? "" : "/") + rtl::Utf16ToUtf8(path);
}

void TFolderLinkedFileLoader::operator()(TLoadLinkedFileEventArgs& args) {
  const std::string path = ResolvePath(args.FileName);
  if (path.empty()) return;
  auto file = std::make_unique<TXlsFile>();
  try {
    file->Open(path);
  } catch (const rtl::Exception&) {
    return;  // a file that cannot be read gives no workbook
  }
  // The pointer stays valid when opened_ grows, since the vector moves only the owning pointers,
  // not the files.
  args.Xls = file.get();
  opened_.push_back(std::move(file));
}

}  // namespace workbook
