// INI files: [sections] of key=value lines, kept in memory and written back by UpdateFile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/files.h"

namespace rtl {

class TIniFile {
 public:
  explicit TIniFile(std::string path);  // loads the file when it exists
  ~TIniFile();                          // writes pending changes; never throws

  const std::string& FileName() const { return path_; }
  std::u16string ReadString(const std::u16string& section, const std::u16string& key,
                            const std::u16string& def) const;
  int64_t ReadInteger(const std::u16string& section, const std::u16string& key, int64_t def) const;
  bool ReadBool(const std::u16string& section, const std::u16string& key, bool def) const;
  void WriteString(const std::u16string& section, const std::u16string& key, const std::u16string& value);
  void WriteInteger(const std::u16string& section, const std::u16string& key, int64_t value);
  void WriteBool(const std::u16string& section, const std::u16string& key, bool value);
  bool SectionExists(const std::u16string& section) const;
  bool ValueExists(const std::u16string& section, const std::u16string& key) const;
  std::vector<std::u16string> ReadSections() const;
  std::vector<std::u16string> ReadSection(const std::u16string& section) const;  // keys in order
  void EraseSection(const std::u16string& section);
  void DeleteKey(const std::u16string& section, const std::u16string& key);
  void UpdateFile();  // writes the file now (atomically)
  // OwnerOnly for a file that holds secrets: it is written readable by its owner alone (0600).
  void SetFileAccess(TFileAccess access) { access_ = access; }

 private:
  struct Entry {
    std::u16string key, value;
  };
  struct Section {
    std::u16string name;
    std::vector<Entry> entries;
  };
  Section* Find(const std::u16string& section);
  const Section* Find(const std::u16string& section) const;

  std::string path_;
  std::vector<Section> sections_;
  bool dirty_ = false;
  TFileAccess access_ = TFileAccess::Keep;
};

}  // namespace rtl
