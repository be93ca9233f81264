/*
 * Keeps connection settings as key and value lines and looks them up by key. Add splits each line,
 * drops an earlier line with the same key and appends the new one, so a key occurs once at most.
 * SetValue goes through Add, and lookups and replacement share SameKey, so they agree on which
 * keys are equal.
 */
#include "platform/data/params.h"

namespace data {

namespace {
// Only A to Z are folded; other letters, accented ones included, must match exactly.
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
}  // namespace

bool SameKey(std::u16string_view a, std::u16string_view b) {
  const std::u16string ta = TrimBlanks(a), tb = TrimBlanks(b);
  if (ta.size() != tb.size()) return false;
  for (size_t i = 0; i < ta.size(); ++i)
    if (Lower(ta[i]) != Lower(tb[i])) return false;
  return true;
}

std::u16string TrimBlanks(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t' || s[b] == u'\r' || s[b] == u'\n')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\r' || s[e - 1] == u'\n')) --e;
  return std::u16string(s.substr(b, e - b));
}

void TConnectionParams::Add(std::u16string_view line) {
  Line l;
  l.text = std::u16string(line);
  // The first "=" divides the line, so "a=b=c" gives key "a" and value "b=c".
  const size_t eq = line.find(u'=');
  if (eq == std::u16string_view::npos) {
    l.key = TrimBlanks(line);
  } else {
    l.key = TrimBlanks(line.substr(0, eq));
    // Blanks after "=" belong to the layout of the line ("ODBCAdvanced = ..."), not to the value;
    // trailing blanks of a value are kept except line ends.
    std::u16string_view v = line.substr(eq + 1);
    while (!v.empty() && (v.front() == u' ' || v.front() == u'\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == u'\r' || v.back() == u'\n')) v.remove_suffix(1);
    l.value = std::u16string(v);
  }
  // One match is enough, because each earlier Add left the keys unique. The replaced key moves to
  // the end.
  for (auto it = lines_.begin(); it != lines_.end(); ++it) {
    if (SameKey(it->key, l.key)) {
      lines_.erase(it);
      break;
    }
  }
  lines_.push_back(std::move(l));
  Changed();
}

std::u16string TConnectionParams::Value(std::u16string_view key) const {
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
    if (SameKey(it->key, key)) return it->value;
  return {};
}

bool TConnectionParams::Has(std::u16string_view key) const {
  for (const auto& l : lines_)
    if (SameKey(l.key, key)) return true;
  return false;
}

void TConnectionParams::SetValue(std::u16string_view key, std::u16string_view value) {
  std::u16string line(key);
  line += u'=';
  line += value;
  Add(line);
}

std::vector<std::u16string> TConnectionParams::DisplayLines() const {
  std::vector<std::u16string> out;
  for (const auto& l : lines_) {
    // Only the displayed text is masked; Value still returns the real password.
    if (SameKey(l.key, u"Password"))
      out.push_back(l.key + u"=*****");
    else
      out.push_back(l.key + u"=" + l.value);
  }
  return out;
}

}  // namespace data
