/*
 * Reads dates and times from text by trying patterns in turn, either freely, with the pattern list
 * picked by the locale's short date format, or exactly, with a caller's list. Each attempt uses a
 * fresh Matcher, which walks text and pattern together, stores fields as it meets them, then fills
 * in missing ones and checks the result. A free attempt that uses up its pattern but not the text
 * can report Incomplete, which lets FreeParse pair a date pattern with a time pattern. The result
 * is a day serial with the time as its fraction.
 */
#include "workbook/foundations/date_parsing.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "platform/rtl/convert.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"

namespace workbook {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Unicode White_Space.
bool IsWhite(char16_t c) { return u_isUWhiteSpace(c); }
bool IsLetter(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
  if (c < 0xC0) return false;
  if (c == 0xD7 || c == 0xF7) return false;
  // Everything else above Latin-1 punctuation that is not a digit, blank or symbol block counts as a
  // letter (names of months and days in other scripts).
  if (c >= 0x2000 && c <= 0x2BFF) return false;
  if (c >= 0x3000 && c <= 0x303F) return false;
  if (c >= 0xFF00 && c <= 0xFF0F) return false;
  return !IsWhite(c);
}

// Folds A-Z, Latin-1, Cyrillic and Greek capitals by adding 32; other characters must match as
// they are. One character maps to one, so a matched word is as long in the text as in the name
// list.
char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);
  return c;
}

// True when text at i starts with word, ignoring case.
bool StartsNoCase(std::u16string_view text, size_t i, std::u16string_view word) {
  // An empty word is no match; otherwise a locale without AM/PM text or with a blank name would
  // match everywhere without moving on.
  if (word.empty() || i + word.size() > text.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (FoldCase(text[i + k]) != FoldCase(word[k])) return false;
  return true;
}

std::vector<std::u16string> ToVec(const auto& arr) {
  return std::vector<std::u16string>(arr.begin(), arr.end());
}

const DateTimeFormatInfo& InvariantInfo() {
  static const DateTimeFormatInfo info = BuildDateTimeFormatInfo(rtl::TFormatSettings::EnUS());
  return info;
}

// Outcome of one attempt: Ok gives a value, Fail rules the pattern out, and Incomplete means the
// pattern was used up with text left over at a point where a second pattern could begin.
struct Match {
  enum Result { Ok, Fail, Incomplete };
};

// One attempt at one text. Run does not reset the collected fields, so a Matcher serves a single
// Run; it keeps views and references, so text and info must outlive it.
class Matcher {
 public:
  Matcher(std::u16string_view text, const DateTimeFormatInfo& info, bool exact, int32_t styles)
      : t_(text), info_(info), inv_(InvariantInfo()), exact_(exact), styles_(styles) {}

  Match::Result Run(std::u16string_view first, std::u16string_view second, double& value);

 private:
  // ---- text helpers ----
  bool ReadDigits(int minDigits, int maxDigits, int& value, int* count = nullptr) {
    // The view is cut at maxDigits, so a longer run is split: with a maximum of 2, "2020" gives 20
    // and leaves "20" unread. On failure neither ti_ nor value changes, which lets MatchMonth try
    // a name after digits.
    const rtl::TDigitRun digits =
        rtl::ReadDigits(t_.substr(0, std::min(t_.size(), ti_ + static_cast<size_t>(maxDigits))), ti_);
    const size_t k = digits.Count;
    if (static_cast<int>(k) < minDigits) return false;
    ti_ += k;
    value = static_cast<int>(digits.Value);
    if (count) *count = static_cast<int>(k);
    return true;
  }
  bool FollowedByLetter(size_t end) const { return end < t_.size() && IsLetter(t_[end]); }

  // Searches a name list from the last entry to the first; in free matching, for each entry the longer
  // of the locale's and the invariant name first. Returns the index or -1 and advances past the name.
  int ReadName(const std::vector<std::u16string>& local, const std::vector<std::u16string>& invariant) {
    // Going backwards lets a later name win over an earlier one that is its beginning.
    for (int k = static_cast<int>(local.size()) - 1; k >= 0; --k) {
      const std::u16string& a = local[static_cast<size_t>(k)];
      if (exact_) {
        if (StartsNoCase(t_, ti_, a)) {
          ti_ += a.size();
          return k;
        }
        continue;
      }
      const std::u16string& b =
          static_cast<size_t>(k) < invariant.size() ? invariant[static_cast<size_t>(k)] : a;
      const std::u16string& longer = b.size() > a.size() ? b : a;
      const std::u16string& shorter = b.size() > a.size() ? a : b;
      if (StartsNoCase(t_, ti_, longer)) {
        ti_ += longer.size();
        return k;
      }
      if (StartsNoCase(t_, ti_, shorter)) {
        ti_ += shorter.size();
        return k;
      }
    }
    return -1;
  }

  // The start-of-part skipping of free matching; true when something was skipped.
  bool SkipOnce();
  bool MatchChar(std::u16string_view p, size_t& pi);
  // One handler per pattern letter; n is the letter's repeat count less one.
  bool MatchWhite(std::u16string_view p, size_t& pi);
  bool MatchQuoted(std::u16string_view p, size_t& pi);
  bool MatchDay(int n);
  bool MatchMonth(int n);
  bool MatchYear(int n);
  bool MatchHour12(int n);
  bool MatchHour24(int n);
  bool MatchMinuteOrSecond(int& field, int n);
  bool MatchFraction(bool allDigits, size_t run);
  bool MatchAmPm(int n);
  bool MatchOffset(int n);
  bool MatchZone();
  bool MatchGmt(std::u16string_view p, size_t& pi);
  bool MatchSeparator(size_t& pi, bool matches);
  bool MatchDot(std::u16string_view p, size_t& pi);

  std::u16string_view t_;
  const DateTimeFormatInfo& info_;
  const DateTimeFormatInfo& inv_;
  bool exact_;
  int32_t styles_;
  size_t ti_ = 0;
  // -1 means not read yet; the handlers refuse a field that is already set, so it cannot be given
  // twice.
  int day_ = -1, month_ = -1, year_ = -1, hour_ = -1, minute_ = -1, second_ = -1, dow_ = -1;
  double fraction_ = -1;
  int ampm_ = 0;  // 1 AM, 2 PM
  bool zone_ = false;
  // The hour came from "H"; in exact matching it must then agree with the AM/PM mark.
  bool hour24Seen_ = false;
  // The first pattern ended in "T" and the second is being matched: SkipOnce then passes over no
  // AM/PM text or weekday name.
  bool afterT_ = false;
};

// Takes one item per call and Run repeats it, so "Thu, 5 March" loses the weekday, the comma and
// the blank in three calls. AM/PM marks and weekdays are recorded, not just dropped.
bool Matcher::SkipOnce() {
  if (ti_ >= t_.size()) return false;
  // A zone word not followed by a letter.
  if (t_[ti_] == u'Z' || t_[ti_] == u'z') {
    if (!FollowedByLetter(ti_ + 1)) {
      ti_ += 1;
      return true;
    }
  }
  if (StartsNoCase(t_, ti_, u"GMT") && !FollowedByLetter(ti_ + 3)) {
    ti_ += 3;
    return true;
  }
  if (!afterT_) {
    const std::u16string* texts[4] = {&info_.PmText, &inv_.PmText, &info_.AmText, &inv_.AmText};
    for (int k = 0; k < 4; ++k) {
      const std::u16string& w = *texts[k];
      if (StartsNoCase(t_, ti_, w)) {
        // The text goes on with a letter, so this is a longer word that merely starts like the
        // AM/PM text; it is left for the weekday test and the pattern.
        if (FollowedByLetter(ti_ + w.size())) {
          ampm_ = 0;
          break;
        }
        ampm_ = k < 2 ? 2 : 1;
        ti_ += w.size();
        return true;
      }
    }
    if (dow_ < 0 && IsLetter(t_[ti_])) {
      const size_t save = ti_;
      int k = ReadName(info_.LongDayNames, inv_.LongDayNames);
      // A name that runs on into more letters is put back, so "Mon" at the start of "Month" is not
      // taken as a weekday.
      if (k >= 0 && FollowedByLetter(ti_)) {
        ti_ = save;
        k = -1;
      }
      if (k < 0) {
        k = ReadName(info_.ShortDayNames, inv_.ShortDayNames);
        if (k >= 0 && FollowedByLetter(ti_)) {
          ti_ = save;
          k = -1;
        }
      }
      if (k >= 0) {
        dow_ = k;
        return true;
      }
    }
  }
  if (IsWhite(t_[ti_]) || t_[ti_] == u',') {
    ti_ += 1;
    return true;
  }
  return false;
}

// Matches the pattern character(s) at pi; false on failure.
bool Matcher::MatchChar(std::u16string_view p, size_t& pi) {
  const char16_t c = p[pi];
  // White space in the text (or a comma where the pattern has white space or, freely, "/").
  if (ti_ < t_.size()) {
    const char16_t tc = t_[ti_];
    // Blanks in the text are settled before the pattern letter is looked at, so "5 March" can meet
    // "d/MMMM" though that pattern has no blank.
    if (IsWhite(tc) || (tc == u',' && (IsWhite(c) || (!exact_ && c == u'/')))) return MatchWhite(p, pi);
  }
  // The repeat count of a letter.
  size_t run = 1;
  while (pi + run < p.size() && p[pi + run] == c) ++run;
  const int n = static_cast<int>(run) - 1;
  switch (c) {
    case u'\'':
    case u'"':
      return MatchQuoted(p, pi);
    case u'\\':
      if (pi + 1 >= p.size() || ti_ >= t_.size() || t_[ti_] != p[pi + 1]) return false;
      ++ti_;
      pi += 2;
      return true;
    case u'%':
      ++pi;
      return true;
    case u'd':
      pi += run;
      return MatchDay(n);
    case u'M':
      pi += run;
      return MatchMonth(n);
    case u'y':
      pi += run;
      return MatchYear(n);
    case u'h':
      pi += run;
      return MatchHour12(n);
    case u'H':
      pi += run;
      return MatchHour24(n);
    case u'm':
    case u's':
      pi += run;
      return MatchMinuteOrSecond(c == u'm' ? minute_ : second_, n);
    case u'f':
    case u'F':
      pi += run;
      return MatchFraction(c == u'f', run);
    case u't':
      pi += run;
      return MatchAmPm(n);
    case u'z':
      pi += run;
      return MatchOffset(n);
    case u'K':
      pi += 1;
      return MatchZone();
    case u'Z':
      if (ti_ >= t_.size() || t_[ti_] != u'Z') return false;
      ++ti_;
      ++pi;
      return true;
    case u'G':
      return MatchGmt(p, pi);
    case u':':
      if (ti_ >= t_.size()) return false;
      return MatchSeparator(
          pi, std::u16string_view(info_.TimeSep) == t_.substr(ti_, 1) || (!exact_ && t_[ti_] == u':'));
    case u'/':
      if (ti_ >= t_.size()) return false;
      // Free matching takes "-" and "/" besides the locale's separator, so 2020-03-05 fits the "/"
      // patterns.
      return MatchSeparator(pi, std::u16string_view(info_.DateSep) == t_.substr(ti_, 1) ||
                                    (!exact_ && (t_[ti_] == u'-' || t_[ti_] == u'/')));
    case u'.':
      return MatchDot(p, pi);
    default:
      if (ti_ >= t_.size() || t_[ti_] != c) return false;
      ++ti_;
      ++pi;
      return true;
  }
}

// Exact matching pairs one blank or comma of the text with one blank of the pattern. Free matching
// drops whole runs of blanks and commas on both sides, so "March 5, 2020" fits "MMMM/d/yyyy".
bool Matcher::MatchWhite(std::u16string_view p, size_t& pi) {
  if (exact_) {
    if (!IsWhite(p[pi])) return false;
    ++ti_;
    ++pi;
    return true;
  }
  while (ti_ < t_.size() && (IsWhite(t_[ti_]) || t_[ti_] == u',')) ++ti_;
  while (pi < p.size() && (IsWhite(p[pi]) || p[pi] == u',')) ++pi;
  if (pi < p.size() && p[pi] == u'/') {
    const bool sepHere = ti_ < t_.size() && (std::u16string_view(info_.DateSep) == t_.substr(ti_, 1) ||
                                             t_[ti_] == u'-' || t_[ti_] == u'/');
    // The blank already did the separator's work, so "/" is dropped too; when a real separator
    // follows the blank, as in "5 / 3", it stays for MatchChar to match.
    if (!sepHere) ++pi;
  }
  return true;
}

// A literal in quotes: the text must hold it as written.
bool Matcher::MatchQuoted(std::u16string_view p, size_t& pi) {
  const char16_t quote = p[pi];
  size_t k = pi + 1;
  while (k < p.size() && p[k] != quote) {
    if (ti_ >= t_.size() || t_[ti_] != p[k]) return false;
    ++ti_;
    ++k;
  }
  pi = k < p.size() ? k + 1 : k;
  return true;
}

// "d", "dd": the day's number; "ddd", "dddd": the weekday's name.
bool Matcher::MatchDay(int n) {
  if (n <= 1) {
    if (day_ >= 0) return false;
    return ReadDigits(n == 0 ? 1 : 2, 2, day_);
  }
  // SkipOnce may have set dow_ before the pattern began.
  if (dow_ >= 0) return false;
  int k = n == 2 ? ReadName(info_.ShortDayNames, inv_.ShortDayNames)
                 : ReadName(info_.LongDayNames, inv_.LongDayNames);
  if (k < 0) return false;
  dow_ = k;
  return true;
}

bool Matcher::MatchMonth(int n) {
  if (month_ >= 0) return false;
  if (exact_) {
    if (n <= 1) return ReadDigits(n == 0 ? 1 : 2, 2, month_);
    int k = n == 2 ? ReadName(info_.ShortMonthNames, inv_.ShortMonthNames)
                   : ReadName(info_.LongMonthNames, inv_.LongMonthNames);
    if (k < 0) return false;
    month_ = k + 1;
    return true;
  }
  // In free matching "M" takes digits only, "MMM" names only and "MMMM" either; "MM" is refused.
  // The pattern lists lean on this: "MMMM/d/yyyy" fits both 3/5/2020 and "March 5, 2020".
  if (n == 1) return false;
  if (n == 0 || n >= 3) {
    if (ReadDigits(1, 2, month_)) return true;
    if (n == 0) return false;
  }
  int k = ReadName(info_.LongMonthNames, inv_.LongMonthNames);
  if (k < 0) k = ReadName(info_.ShortMonthNames, inv_.ShortMonthNames);
  if (k < 0) return false;
  month_ = k + 1;
  return true;
}

// Two-digit years fall in 1930-2029.
bool Matcher::MatchYear(int n) {
  if (year_ >= 0) return false;
  int digits = 0;
  bool ok;
  // The free minimum of three digits for "yyyy" keeps 3/5/2020 from being read year first.
  if (n == 0)
    ok = ReadDigits(1, 2, year_, &digits);
  else if (n <= 2)
    ok = ReadDigits(2, 2, year_, &digits);
  else
    ok = ReadDigits(exact_ ? 4 : 3, 4, year_, &digits);
  if (!ok) return false;
  // Goes by the digits written, not the value: 29 gives 2029, 30 gives 1930, but "0029" stays year
  // 29.
  if (digits <= 2) year_ += year_ < 30 ? 2000 : 1900;
  return true;
}

bool Matcher::MatchHour12(int n) {
  if (hour_ >= 0) return false;
  int h;
  if (!ReadDigits(n == 0 ? 1 : 2, 2, h)) return false;
  if (h > 12) return false;
  // 12 is stored as 0 so that Run can add 12 for PM: 12 PM gives 0 + 12 = 12, and 12 AM stays 0.
  hour_ = h == 12 ? 0 : h;
  return true;
}

bool Matcher::MatchHour24(int n) {
  if (hour_ >= 0) return false;
  if (exact_ && ampm_ != 0) return false;
  int h;
  if (!ReadDigits(n == 0 ? 1 : 2, 2, h)) return false;
  if (h >= 24) return false;
  hour_ = h;
  hour24Seen_ = true;
  return true;
}

bool Matcher::MatchMinuteOrSecond(int& field, int n) {
  if (field >= 0) return false;
  int v;
  if (!ReadDigits(n == 0 ? 1 : 2, 2, v)) return false;
  if (v >= 60) return false;
  field = v;
  return true;
}

// "f" runs need all their digits, "F" runs take what is there; digits beyond the run are skipped.
bool Matcher::MatchFraction(bool allDigits, size_t run) {
  if (run > 7 || fraction_ >= 0) return false;
  const rtl::TDigitRun digits = rtl::ReadDigits(t_.substr(0, std::min(t_.size(), ti_ + run)), ti_);
  const int64_t v = digits.Value;
  const auto k = static_cast<int>(digits.Count);
  ti_ += digits.Count;
  if (allDigits && k < static_cast<int>(run)) return false;
  // The value is scaled by the digits found: "125" gives 125 / 1000 = 0.125. An "F" run with no
  // digits gives 0.
  fraction_ = k == 0 ? 0.0 : static_cast<double>(v) / std::pow(10.0, k);
  while (ti_ < t_.size() && IsDigit(t_[ti_])) ++ti_;
  return true;
}

// "t": the first letter of the AM/PM text, "tt": all of it.
bool Matcher::MatchAmPm(int n) {
  if (ampm_ != 0) return false;
  auto tryText = [&](const std::u16string& w, int which) {
    if (w.empty()) return false;
    std::u16string_view word = n == 0 ? std::u16string_view(w).substr(0, 1) : std::u16string_view(w);
    if (StartsNoCase(t_, ti_, word)) {
      ti_ += word.size();
      ampm_ = which;
      return true;
    }
    return false;
  };
  if (tryText(info_.PmText, 2) || tryText(info_.AmText, 1)) return true;
  if (!exact_ && (tryText(inv_.PmText, 2) || tryText(inv_.AmText, 1))) return true;
  // A locale without AM text lets the letter pass with nothing read, and ampm_ stays 0.
  return info_.AmText.empty();
}

// "z", "zz", "zzz": a signed offset of hours, with minutes for "zzz".
bool Matcher::MatchOffset(int n) {
  if (zone_) return false;
  if (ti_ >= t_.size() || (t_[ti_] != u'+' && t_[ti_] != u'-')) return false;
  ++ti_;
  int h;
  // Two digits are required for "zz" only; the other forms take one or two. The numbers are read
  // to move past them and do not shift the time.
  if (!ReadDigits(n == 1 ? 2 : 1, 2, h)) return false;
  zone_ = true;
  if (n >= 2) {
    const bool sep = ti_ < t_.size() && std::u16string_view(info_.TimeSep) == t_.substr(ti_, 1);
    // The separator is optional: with ":" as time separator, +0530 and +05:30 both give minutes.
    // Without minutes, as in +5, only free matching goes on.
    if (ti_ < t_.size() && (IsDigit(t_[ti_]) || sep)) {
      if (sep) ++ti_;
      int m;
      if (!ReadDigits(2, 2, m)) return false;
    } else if (exact_) {
      return false;
    }
  }
  return true;
}

// "K": "Z", a signed hh:mm offset or nothing.
bool Matcher::MatchZone() {
  if (ti_ < t_.size() && t_[ti_] == u'Z') {
    ++ti_;
    return true;
  }
  if (ti_ < t_.size() && (t_[ti_] == u'+' || t_[ti_] == u'-')) {
    if (zone_) return false;
    ++ti_;
    int h, m;
    if (!ReadDigits(2, 2, h)) return false;
    if (!(ti_ < t_.size() && IsDigit(t_[ti_]))) {
      if (!(ti_ < t_.size() && std::u16string_view(info_.TimeSep) == t_.substr(ti_, 1))) return false;
      ++ti_;
    }
    if (!ReadDigits(2, 2, m)) return false;
    zone_ = true;
  }
  return true;
}

bool Matcher::MatchGmt(std::u16string_view p, size_t& pi) {
  if (ti_ >= t_.size() || t_[ti_] != u'G') return false;
  if (p.substr(pi, 3) == u"GMT" && t_.substr(ti_, 3) == u"GMT") {
    ti_ += 3;
    pi += 3;
  } else {
    ++ti_;
    ++pi;
  }
  return true;
}

// A time or date separator; `matches` tells whether the text's next character is one.
bool Matcher::MatchSeparator(size_t& pi, bool matches) {
  if (!matches) return false;
  ++ti_;
  ++pi;
  return true;
}

// A literal "."; before an "F" run the dot and the run may both be missing.
bool Matcher::MatchDot(std::u16string_view p, size_t& pi) {
  if (ti_ < t_.size() && t_[ti_] == u'.') {
    ++ti_;
    ++pi;
    return true;
  }
  // The text has no dot, so the "F" run after it is stepped over as well, and 14:30:05Z fits
  // "H:m:s.FFFK".
  if (pi + 1 < p.size() && p[pi + 1] == u'F') {
    ++pi;
    while (pi < p.size() && p[pi] == u'F') ++pi;
    return true;
  }
  return false;
}

Match::Result Matcher::Run(std::u16string_view first, std::u16string_view second, double& value) {
  std::u16string_view parts[3] = {first, second, std::u16string_view()};
  // Free matching ends with an empty part, whose only use is to let SkipOnce pass over what
  // trails, such as " PM" or "Z".
  const int partCount = exact_ ? 1 : (second.empty() ? 2 : 3);
  int part = 0;
  size_t pi = 0;
  while (ti_ < t_.size()) {
    std::u16string_view p = parts[part];
    if (!exact_ && pi == 0) {
      bool skipped = false;
      while (SkipOnce()) skipped = true;
      (void)skipped;
      if (ti_ >= t_.size()) break;
    }
    if (pi >= p.size()) {
      if (exact_) break;
      if (part + 1 >= partCount) break;  // the empty last part: nothing more could be skipped
      if (part == 0) afterT_ = !p.empty() && p.back() == u'T';
      if (part == 1) afterT_ = false;
      ++part;
      pi = 0;
      continue;
    }
    if (!MatchChar(p, pi)) return Match::Fail;
  }
  // Pattern left over: a "." and a run of "F", then any "K", at the end may go.
  {
    std::u16string_view p = parts[part];
    if (pi < p.size() && p[pi] == u'.' && pi + 1 < p.size() && p[pi + 1] == u'F') {
      ++pi;
      while (pi < p.size() && p[pi] == u'F') ++pi;
    }
    while (pi < p.size() && p[pi] == u'K') ++pi;
    if (pi < p.size()) return Match::Fail;
    // A later pattern that was not reached makes the attempt fail, so a date-and-time pair does
    // not accept a date alone.
    for (int k = part + 1; k < partCount; ++k)
      if (!parts[k].empty()) return Match::Fail;
  }
  if (ti_ < t_.size()) {
    if (ti_ == 0) return Match::Fail;
    const char16_t a = t_[ti_ - 1], b = t_[ti_];
    // Stopping inside a number or a word is no place for a second pattern: "20201" against "yyyy"
    // leaves "1" and fails, while "2020 14:30" in free matching is Incomplete.
    if ((IsDigit(a) && IsDigit(b)) || (IsLetter(a) && IsLetter(b))) return Match::Fail;
    return Match::Incomplete;
  }
  if (hour_ < 0) hour_ = 0;
  if (minute_ < 0) minute_ = 0;
  if (second_ < 0) second_ = 0;
  if (fraction_ < 0) fraction_ = 0;
  // A text with only a time gets today's date or, with the style flag, 1899-12-30. A partly given
  // date gets day 1, month 1 or the current year for what is missing, so "5 March" falls in this
  // year.
  if (day_ < 0 && month_ < 0 && year_ < 0) {
    if (styles_ & DateTimeStyleNoCurrentDateDefault) {
      year_ = 1899, month_ = 12, day_ = 30;
    } else {
      rtl::DateParts d = rtl::DecodeDate(rtl::Today());
      year_ = d.year, month_ = d.month, day_ = d.day;
    }
  }
  if (day_ < 0) day_ = 1;
  if (month_ < 0) month_ = 1;
  if (year_ < 0) year_ = rtl::DecodeDate(rtl::Today()).year;
  // In free matching the mark changes only hours it can apply to: 2 PM becomes 14, 12 AM becomes
  // 0, and 14 PM stays 14. In exact matching an "H" hour that disagrees with the mark fails.
  if (ampm_ == 1 && hour_ >= 12) {
    if (hour24Seen_ && exact_) return Match::Fail;
    if (hour_ == 12) hour_ = 0;
  } else if (ampm_ == 2 && hour_ < 12) {
    if (hour24Seen_ && exact_) return Match::Fail;
    hour_ += 12;
  }
  // The order of these tests matters: DaysInMonth is called only once year and month are known to
  // be in range.
  if (year_ < 1 || year_ > 9999 || month_ < 1 || month_ > 12 || day_ < 1 ||
      day_ > rtl::DaysInMonth(year_, month_) || hour_ > 23 || minute_ > 59 || second_ > 59)
    return Match::Fail;
  double date;
  if (!rtl::TryEncodeDate(year_, month_, day_, date)) return Match::Fail;
  double ms = fraction_ * 1000.0;
  // Parts of a millisecond are cut off, except above 0.999, where rounding may carry: 0.9996 gives
  // 1000 ms, a full second.
  ms = fraction_ > 0.999 ? std::round(ms) : std::trunc(ms);
  // 14:30 gives 52,200,000 ms, or about 0.604 of a day; 06:00 on day -2 gives -2.25.
  const double timeMs = ((hour_ * 60.0 + minute_) * 60.0 + second_) * 1000.0 + ms;
  // Serials before day 0 carry the time as a positive fraction below the day.
  value = date >= 0 ? date + timeMs / 86400000.0 : date - timeMs / 86400000.0;
  // A weekday in the text must agree with the date; DayOfWeek is one higher than the index in the
  // name list. value is already written at this point, so a failed attempt can still change it.
  if (dow_ >= 0 && rtl::DayOfWeek(date) - 1 != dow_) return Match::Fail;
  return Match::Ok;
}

Match::Result MatchDateTimePattern(std::u16string_view text, const DateTimeFormatInfo& info,
                                   std::u16string_view a, std::u16string_view b, bool exact, int32_t styles,
                                   double& value) {
  Matcher m(text, info, exact, styles);
  return m.Run(a, b, value);
}

// 0: parsed; 1: nothing matched; 2: the order of day and month is unknown.
int FreeParse(std::u16string_view text, const rtl::TFormatSettings& settings, int32_t styles, double& value) {
  if (text.empty()) return 1;
  const DateTimeFormatInfo info = BuildDateTimeFormatInfo(settings);
  const std::u16string& sdf = info.ShortDatePattern;
  auto pos = [&](char16_t c) {
    auto p = sdf.find(c);
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
  };
  // Only the order of the first d, M and y counts: "M/d/yyyy" gives 0, 2 and 4 and picks
  // MonthDayYearPatterns. An order not listed below, or a missing letter, keeps the fallback list.
  const int d = pos(u'd');
  int m = pos(u'M');
  if (m < 0) m = pos(u'm');
  const int y = pos(u'y');
  const std::vector<std::u16string>* dates = &FallbackDatePatterns();
  if (d >= 0 && m >= 0 && y >= 0) {
    if (y < m && m < d)
      dates = &YearMonthDayPatterns();
    else if (y < d && d < m)
      dates = &YearDayMonthPatterns();
    else if (d < m && m < y)
      dates = &DayMonthYearPatterns();
    else if (m < d && d < y)
      dates = &MonthDayYearPatterns();
  }
  for (const auto& D : *dates) {
    // The date pattern is tried alone first; only when it is Incomplete, as for "3/5/2020 14:30",
    // are the date-and-time pairs worth trying.
    Match::Result r = MatchDateTimePattern(text, info, D, u"", false, styles, value);
    if (r == Match::Ok) return 0;
    if (r == Match::Incomplete)
      for (const auto& T : TimePatterns())
        if (MatchDateTimePattern(text, info, D, T, false, styles, value) == Match::Ok) return 0;
  }
  // The short patterns below depend on whether day or month comes first, so without both letters
  // parsing ends here, even for a time alone.
  if (d < 0 || m < 0) return 2;
  const std::vector<std::u16string>& shorts = d < m ? DayMonthShortPatterns() : MonthDayShortPatterns();
  for (const auto& S : shorts)
    if (MatchDateTimePattern(text, info, S, u"", false, styles, value) == Match::Ok) return 0;
  // Now the time comes first, alone or followed by a short or a full date, as in "14:30 5 March
  // 2020".
  for (const auto& T : TimePatterns()) {
    Match::Result r = MatchDateTimePattern(text, info, T, u"", false, styles, value);
    if (r == Match::Ok) return 0;
    if (r == Match::Incomplete) {
      for (const auto& S : shorts)
        if (MatchDateTimePattern(text, info, T, S, false, styles, value) == Match::Ok) return 0;
      // A pattern ending in "T" expects a time after it, so it cannot close the text.
      for (const auto& D : *dates)
        if (!D.empty() && D.back() != u'T' &&
            MatchDateTimePattern(text, info, T, D, false, styles, value) == Match::Ok)
          return 0;
    }
  }
  return 1;
}

}  // namespace

DateTimeFormatInfo BuildDateTimeFormatInfo(const rtl::TFormatSettings& s) {
  DateTimeFormatInfo i;
  i.OrderPattern = s.ShortDateFormat;
  i.ShortDatePattern = s.ShortDateFormat;
  i.AmText = s.TimeAMString;
  i.PmText = s.TimePMString;
  i.TimeSep = std::u16string(1, s.TimeSeparator);
  i.DateSep = std::u16string(1, s.DateSeparator);
  i.LongMonthNames = ToVec(s.LongMonthNames);
  i.ShortMonthNames = ToVec(s.ShortMonthNames);
  i.LongDayNames = ToVec(s.LongDayNames);
  i.ShortDayNames = ToVec(s.ShortDayNames);
  return i;
}

const std::vector<std::u16string>& TimePatterns() {
  static const std::vector<std::u16string> v = {
      u"H:m:s.fff zzz", u"H:m:s.fffffffzzz", u"H:m:s.fffffff", u"H:m:s.ffffff", u"H:m:s.ffffffzzz",
      u"H:m:s.fffff",   u"H:m:s.ffff",       u"H:m:s.fff",     u"H:m:s.ff",     u"H:m:s.f",
      u"H:m:s tt zzz",  u"H:m:szzz",         u"H:m:s",         u"H:mzzz",       u"H:m",
      u"H tt",          u"H'時'm'分's'秒'"};
  return v;
}
// In free matching 2020/5/3 is 5 March here: "yyyy/M/dT" fails for want of the "T", and
// "yyyy/d/MMMM" takes the digits day first.
const std::vector<std::u16string>& YearDayMonthPatterns() {
  static const std::vector<std::u16string> v = {
      u"yyyy/M/dT",   u"M/yyyy/dT",  u"yyyy'年'M'月'd'日", u"yyyy/d/MMMM", u"yyyy/MMM/d",
      u"d/MMMM/yyyy", u"MMM/d/yyyy", u"d/yyyy/MMMM",       u"MMM/yyyy/d",  u"yy/d/M"};
  return v;
}
const std::vector<std::u16string>& YearMonthDayPatterns() {
  static const std::vector<std::u16string> v = {
      u"yyyy/M/dT",  u"M/yyyy/dT",   u"yyyy'年'M'月'd'日", u"yyyy/MMMM/d", u"yyyy/d/MMM", u"MMMM/d/yyyy",
      u"d/MMM/yyyy", u"MMMM/yyyy/d", u"d/yyyy/MMM",        u"yy/MMMM/d",   u"yy/d/MMM",   u"MMM/yy/d"};
  return v;
}
// In free matching 3/5/2020 is 3 May here, through "d/MMMM/yyyy"; patterns with "MMM" want a month
// name.
const std::vector<std::u16string>& DayMonthYearPatterns() {
  static const std::vector<std::u16string> v = {
      u"yyyy/M/dT",   u"M/yyyy/dT",  u"yyyy'年'M'月'd'日", u"yyyy/MMMM/d", u"yyyy/d/MMM",
      u"d/MMMM/yyyy", u"MMM/d/yyyy", u"MMMM/yyyy/d",       u"d/yyyy/MMM",  u"d/MMMM/yy",
      u"yy/MMM/d",    u"d/yy/MMM",   u"yy/d/MMM",          u"MMM/d/yy",    u"MMM/yy/d"};
  return v;
}
// In free matching 3/5/2020 is 5 March here, through "MMMM/d/yyyy".
const std::vector<std::u16string>& MonthDayYearPatterns() {
  static const std::vector<std::u16string> v = {
      u"yyyy/M/dT",   u"M/yyyy/dT",  u"yyyy'年'M'月'd'日", u"yyyy/MMMM/d", u"yyyy/d/MMM",
      u"MMMM/d/yyyy", u"d/MMM/yyyy", u"MMMM/yyyy/d",       u"d/yyyy/MMM",  u"MMMM/d/yy",
      u"MMM/yy/d",    u"d/MMM/yy",   u"yy/MMM/d",          u"d/yy/MMM",    u"yy/d/MMM"};
  return v;
}
// These put the month before the day and start from a long year or a month, so they do not depend
// on the locale's order of day and month.
const std::vector<std::u16string>& FallbackDatePatterns() {
  static const std::vector<std::u16string> v = {u"yyyy/M/dT",   u"yyyy/M/d",          u"M/yyyy/dT",
                                                u"M/yyyy/d",    u"yyyy'年'M'月'd'日", u"yyyy'-'M'-'dT",
                                                u"yyyy'-'M'-'d"};
  return v;
}
// "Mar 20" gives March 2020 through "MMM/yy", since "d/MMMM" needs the day first.
const std::vector<std::u16string>& DayMonthShortPatterns() {
  static const std::vector<std::u16string> v = {u"d/MMMM", u"MMM/yy", u"yyyy/MMMM"};
  return v;
}
// "Mar 20" gives 20 March here, through "MMMM/d".
const std::vector<std::u16string>& MonthDayShortPatterns() {
  static const std::vector<std::u16string> v = {u"MMMM/d", u"d/MMM", u"yyyy/MMMM"};
  return v;
}

double ParseDateTimeText(std::u16string_view text, const rtl::TFormatSettings& settings, int32_t styles) {
  double v = 0;
  switch (FreeParse(text, settings, styles, v)) {
    case 0:
      return v;
    case 2:
      throw rtl::EConvertError("Order of month and date is not defined by " +
                               rtl::Utf16ToUtf8(settings.ShortDateFormat));
    default:
      throw rtl::EConvertError("String was not recognized as a valid DateTime.");
  }
}

bool TryParseDateTimeText(std::u16string_view text, const rtl::TFormatSettings& settings, int32_t styles,
                          double& value) {
  // Parsing into a local keeps value unchanged on failure, since attempts can write their output
  // even when they fail.
  double v = 0;
  if (FreeParse(text, settings, styles, v) != 0) return false;
  value = v;
  return true;
}

bool TryParseDateTimeExactList(std::u16string_view text, const std::vector<std::u16string>& patterns,
                               const rtl::TFormatSettings& settings, int32_t styles, double& value) {
  const DateTimeFormatInfo info = BuildDateTimeFormatInfo(settings);
  for (const auto& p : patterns) {
    // Blanks around a pattern are dropped, and a pattern of blanks alone is passed over; the text
    // itself is not trimmed.
    size_t a = 0, b = p.size();
    while (a < b && IsWhite(p[a])) ++a;
    while (b > a && IsWhite(p[b - 1])) --b;
    if (a == b) continue;
    double v = 0;
    if (MatchDateTimePattern(text, info, p, u"", true, styles, v) == Match::Ok) {
      value = v;
      return true;
    }
  }
  // Unlike in TryParseDateTimeText, failure here overwrites value.
  value = MinDateTimeValue;
  return false;
}

}  // namespace workbook
