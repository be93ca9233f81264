/*
 * Loads an INI file into an ordered list of sections and entries, answers reads from that list,
 * and regenerates the whole text from it on writing. Section and key names match without regard to
 * ASCII case, and the first spelling seen is the one kept. Typed reads go through ReadString and
 * then parse the text; typed writes come down to WriteString. Changes set dirty_, which UpdateFile
 * clears, and the destructor writes the file if it is still set. Comment lines and lines before
 * the first section are skipped on loading, so a rewrite doesn't bring them back.
 */
#include "platform/rtl/ini_file.h"

#include <unordered_map>
#include <unordered_set>

#include "platform/rtl/convert.h"
#include "platform/rtl/files.h"
#include "platform/rtl/unicode.h"

namespace rtl {

namespace {
std::u16string TrimBlanks(std::u16string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == u' ' || s[a] == u'\t')) ++a;
  while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t')) --b;
  return std::u16string(s.substr(a, b - a));
}

// Decimal text is tried first, then hexadecimal with an optional sign before the prefix: "-$10"
// gives -16. Use out only when the result is true.
bool ParseInt(std::u16string_view s, int64_t& out) {
  std::u16string t = TrimBlanks(s);
  if (TryStrToInt(t, out)) return true;
  // Hexadecimal as "$FF" or "0xFF".
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) neg = t[i++] == u'-';
  if (i < t.size() && t[i] == u'$')
    ++i;
  else if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X'))
    i += 2;
  else
    return false;
  // A prefix without digits is refused, and sixteen digits are the most that fit 64 bits, so the
  // loop below can't overflow; "$FFFFFFFFFFFFFFFF" comes out as -1.
  if (i >= t.size() || t.size() - i > 16) return false;
  uint64_t v = 0;
  for (; i < t.size(); ++i) {
    char16_t c = t[i];
    int d = c >= u'0' && c <= u'9'   ? c - u'0'
            : c >= u'a' && c <= u'f' ? c - u'a' + 10
            : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                     : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<uint64_t>(d);
  }
  // Negated as an unsigned number: "-$8000000000000000" is the lowest integer, not an overflow.
  out = static_cast<int64_t>(neg ? 0 - v : v);
  return true;
}
}  // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {
  if (!FileExists(path_)) return;
  std::vector<std::u16string> lines;
  try {
    lines = ReadTextLines(path_);
  } catch (...) {
    return;
  }
  // Names are found through hashes of their ASCII lower case, so a file of many names loads in
  // linear time.
  std::unordered_map<std::u16string, size_t> sectionOf;    // lower-case name -> index in sections_
  std::vector<std::unordered_set<std::u16string>> keysOf;  // lower-case keys of each section
  size_t cur = 0;
  bool inSection = false;
  for (const auto& raw : lines) {
    std::u16string line = TrimBlanks(raw);
    if (line.empty() || line[0] == u';' || line[0] == u'#') continue;
    // A lone "[" fails the test on the last character, so a match has at least two characters and
    // size() - 2 can't wrap around.
    if (line.front() == u'[' && line.back() == u']') {
      std::u16string name = TrimBlanks(std::u16string_view(line).substr(1, line.size() - 2));
      // The size before the push is the index the new section gets. A header seen again, such as
      // "[Main]" and later "[MAIN]", finds the old index, so its keys join the first section.
      auto [it, added] = sectionOf.try_emplace(LowerCaseAscii(name), sections_.size());
      if (added) {
        sections_.push_back(Section{std::move(name), {}});
        // keysOf must grow together with sections_, as cur indexes both.
        keysOf.emplace_back();
      }
      cur = it->second;
      inSection = true;
      continue;
    }
    if (!inSection) continue;
    // Only the first equals sign splits: "a=b=c" gives key "a" and value "b=c".
    auto eq = line.find(u'=');
    if (eq == std::u16string::npos) continue;
    std::u16string key = TrimBlanks(std::u16string_view(line).substr(0, eq));
    std::u16string value = TrimBlanks(std::u16string_view(line).substr(eq + 1));
    if (key.empty()) continue;
    if (keysOf[cur].insert(LowerCaseAscii(key)).second)  // the first occurrence wins
      sections_[cur].entries.push_back(Entry{std::move(key), std::move(value)});
  }
}

TIniFile::~TIniFile() {
  if (!dirty_) return;
  try {
    UpdateFile();
  } catch (...) {
  }
}

// The pointer goes into sections_, so adding or erasing a section can invalidate it.
TIniFile::Section* TIniFile::Find(const std::u16string& section) {
  for (auto& s : sections_)
    if (SameTextAscii(s.name, section)) return &s;
  return nullptr;
}

const TIniFile::Section* TIniFile::Find(const std::u16string& section) const {
  for (const auto& s : sections_)
    if (SameTextAscii(s.name, section)) return &s;
  return nullptr;
}

std::u16string TIniFile::ReadString(const std::u16string& section, const std::u16string& key,
                                    const std::u16string& def) const {
  const Section* s = Find(section);
  if (!s) return def;
  for (const auto& e : s->entries)
    if (SameTextAscii(e.key, key)) return e.value;
  return def;
}

// Text that doesn't parse gives def, as a missing key does; v is set only when ParseInt succeeds.
int64_t TIniFile::ReadInteger(const std::u16string& section, const std::u16string& key, int64_t def) const {
  if (!ValueExists(section, key)) return def;
  int64_t v;
  return ParseInt(ReadString(section, key, u""), v) ? v : def;
}

// The words are matched in any ASCII case before numbers are tried, so "2" or "$1" is true, "0" is
// false and "yes" gives def.
bool TIniFile::ReadBool(const std::u16string& section, const std::u16string& key, bool def) const {
  if (!ValueExists(section, key)) return def;
  std::u16string s = ReadString(section, key, u"");
  if (SameTextAscii(s, u"true")) return true;
  if (SameTextAscii(s, u"false")) return false;
  int64_t v;
  return ParseInt(s, v) ? v != 0 : def;
}

void TIniFile::WriteString(const std::u16string& section, const std::u16string& key,
                           const std::u16string& value) {
  Section* s = Find(section);
  if (!s) {
    sections_.push_back(Section{section, {}});
    s = &sections_.back();
  }
  dirty_ = true;
  for (auto& e : s->entries) {
    if (SameTextAscii(e.key, key)) {
      e.value = value;
      return;
    }
  }
  s->entries.push_back(Entry{key, value});
}

void TIniFile::WriteInteger(const std::u16string& section, const std::u16string& key, int64_t value) {
  WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteBool(const std::u16string& section, const std::u16string& key, bool value) {
  WriteString(section, key, value ? u"1" : u"0");
}

bool TIniFile::SectionExists(const std::u16string& section) const { return Find(section) != nullptr; }

bool TIniFile::ValueExists(const std::u16string& section, const std::u16string& key) const {
  const Section* s = Find(section);
  if (!s) return false;
  for (const auto& e : s->entries)
    if (SameTextAscii(e.key, key)) return true;
  return false;
}

std::vector<std::u16string> TIniFile::ReadSections() const {
  std::vector<std::u16string> out;
  for (const auto& s : sections_) out.push_back(s.name);
  return out;
}

std::vector<std::u16string> TIniFile::ReadSection(const std::u16string& section) const {
  std::vector<std::u16string> out;
  if (const Section* s = Find(section))
    for (const auto& e : s->entries) out.push_back(e.key);
  return out;
}

void TIniFile::EraseSection(const std::u16string& section) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (SameTextAscii(it->name, section)) {
      sections_.erase(it);
      dirty_ = true;
      // The erase invalidates the iterator, so the loop must end here.
      return;
    }
  }
}

void TIniFile::DeleteKey(const std::u16string& section, const std::u16string& key) {
  Section* s = Find(section);
  if (!s) return;
  for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
    if (SameTextAscii(it->key, key)) {
      s->entries.erase(it);
      dirty_ = true;
      return;
    }
  }
}

void TIniFile::UpdateFile() {
  std::vector<std::u16string> lines;
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (i) lines.emplace_back();
    lines.push_back(u"[" + sections_[i].name + u"]");
    for (const auto& e : sections_[i].entries) lines.push_back(e.key + u"=" + e.value);
  }
  // A file directly under the root has its slash at index 0 and no folder to create; "conf/a.ini"
  // makes "conf".
  auto slash = path_.find_last_of('/');
  if (slash != std::string::npos && slash > 0) ForceDirectories(path_.substr(0, slash));
  WriteTextLines(path_, lines, access_);
  // Reached only when the write did not throw; otherwise a pending change stays marked and the
  // destructor tries it again.
  dirty_ = false;
}

}  // namespace rtl
