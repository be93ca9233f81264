// The parameter lines of a connection ("DriverID=SQLite", "Database=/x/y.sdb", ...). Lines are kept in
// the order they were added; a key (compared case-insensitively, blanks around it ignored) that occurs
// again replaces the earlier value.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace data {

class TConnectionParams {
 public:
  void Clear() {
    lines_.clear();
    Changed();
  }
  // Adds a line; a line without "=" is kept as a key with an empty value.
  void Add(std::u16string_view line);
  // The value of the last line with this key; empty when there is none.
  std::u16string Value(std::u16string_view key) const;
  bool Has(std::u16string_view key) const;
  void SetValue(std::u16string_view key, std::u16string_view value);
  // The lines as added (for display). Password values are shown as "*****".
  std::vector<std::u16string> DisplayLines() const;
  int Count() const { return static_cast<int>(lines_.size()); }

  // Called after every change (the connection closes itself so the next Open uses the new lines).
  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  struct Line {
    std::u16string key, value, text;
  };
  std::vector<Line> lines_;
};

// ASCII case-insensitive comparison and blank trimming used for keys and driver ids.
bool SameKey(std::u16string_view a, std::u16string_view b);
std::u16string TrimBlanks(std::u16string_view s);

}  // namespace data
