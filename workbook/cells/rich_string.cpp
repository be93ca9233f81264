/*
 * Builds, cuts, joins and rewrites text with font runs, and turns the runs into BIFF bytes and
 * back. Positions count UTF-16 units, and a run's font lasts until the next run starts, so an
 * operation that moves text has to move run starts with it. IndexOfRunAt and Replace walk the runs
 * in ascending FirstChar order and need callers to supply them that way; RTFRunsToBiffRuns sorts a
 * copy of its own.
 */
#include "workbook/cells/rich_string.h"

#include <algorithm>

#include "platform/rtl/byte_reader.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

// Both numbers are little-endian 16-bit values: the bytes 05 00 02 00 give a run at character 5
// with the workbook's font 2.
TRichString TRichString::CreateFromBiffRuns(std::u16string_view text, const std::vector<uint8_t>& runBytes,
                                            const IWorkbookFonts& workbook) {
  std::vector<TRTFRun> runs;
  const size_t count = runBytes.size() / 4;
  runs.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = runBytes.data() + i * 4;
    const int32_t first = rtl::LoadLE<uint16_t>(p);
    const int32_t font = rtl::LoadLE<uint16_t>(p + 2);
    runs.push_back(TRTFRun{first, workbook.GetFont(font)});
  }
  return TRichString(std::u16string(text), std::move(runs));
}

char16_t TRichString::CharAt(int32_t index) const {
  if (index < 0 || index >= Length()) RaiseRangeError();
  return text_[static_cast<size_t>(index)];
}

TRTFRun TRichString::GetRun(int32_t index) const {
  if (index < 0 || index >= RunCount()) RaiseRangeError();
  return runs_[static_cast<size_t>(index)];
}

void TRichString::SetRun(int32_t index, const TRTFRun& run, const IWorkbookFonts*) {
  if (index < 0 || index >= RunCount()) RaiseRangeError();
  runs_[static_cast<size_t>(index)] = run;
}

// Binary search for the last run starting at or before the position. With runs at 0, 5 and 9,
// position 7 ends with lo = 2 and gives run 1. A position before the first run gives -1, the same
// as a string without runs.
int32_t TRichString::IndexOfRunAt(int32_t position) const {
  if (runs_.empty()) return -1;
  int32_t lo = 0, hi = RunCount() - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t fc = runs_[static_cast<size_t>(mid)].FirstChar;
    if (fc == position) return mid;
    if (fc < position)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return lo - 1;
}

bool TRichString::Equals(const TRichString& o) const {
  if (text_ != o.text_ || runs_.size() != o.runs_.size()) return false;
  for (size_t i = runs_.size(); i-- > 0;)
    if (!runs_[i].Equals(o.runs_[i])) return false;
  return true;
}

TRichString TRichString::Substring(int32_t start, int32_t count) const {
  const int32_t len = Length();
  if (start < 0) start = 0;
  if (start > len) start = len;
  if (count < 0) count = 0;
  const int32_t newLen = std::min(count, len - start);
  TRichString r(text_.substr(static_cast<size_t>(start), static_cast<size_t>(newLen)), {});
  if (IsEmpty()) return r;
  const TRTFRun* inEffect = nullptr;
  for (const auto& run : runs_)
    if (run.FirstChar <= start && (!inEffect || run.FirstChar > inEffect->FirstChar)) inEffect = &run;
  // The run that covers the cut is started anew at 0, so the first characters keep their font.
  // With runs at 0 and 5, Substring(3, 4) gives runs at 0 and 2. A run starting exactly at the cut
  // is left to the loop below, which would otherwise add it twice.
  if (inEffect && inEffect->FirstChar < start) r.runs_.push_back(TRTFRun{0, inEffect->Font});
  const int64_t end = int64_t(start) + newLen;
  for (const auto& run : runs_)
    if (run.FirstChar >= start && run.FirstChar <= end)
      r.runs_.push_back(TRTFRun{run.FirstChar - start, run.Font});
  return r;
}

TRichString TRichString::TrimEnd() const {
  int32_t last = Length() - 1;
  while (last >= 0 && CharIsWhiteSpace(text_[static_cast<size_t>(last)])) --last;
  if (last < 0) return TRichString();
  return Substring(0, last + 1);
}

// If one text is empty the other string is returned as it is, and runs of the empty one are lost.
// If second has no run at 0, the last run of first reaches into its text.
TRichString TRichString::Concat(const TRichString& first, const TRichString& second) {
  if (first.text_.empty()) return second;
  if (second.text_.empty()) return first;
  TRichString r(first.text_ + second.text_, first.runs_);
  const int32_t shift = first.Length();
  r.runs_.reserve(first.runs_.size() + second.runs_.size());
  for (const auto& run : second.runs_) r.runs_.push_back(TRTFRun{run.FirstChar + shift, run.Font});
  return r;
}

TRichString TRichString::Replace(std::u16string_view oldText, std::u16string_view newText,
                                 bool ignoreCase) const {
  if (text_.empty()) return TRichString();
  // Nothing to find: a search for the empty text would never advance.
  if (oldText.empty()) return *this;
  std::u16string hay = ignoreCase ? StrToUpperInvariant(text_) : text_;
  std::u16string needle = ignoreCase ? StrToUpperInvariant(oldText) : std::u16string(oldText);
  if (hay.size() != text_.size() || needle.size() != oldText.size()) {
    // Case mapping changed a length: fall back to exact matching rather than mixing positions.
    hay = text_;
    needle.assign(oldText);
  }
  std::u16string out;
  std::vector<TRTFRun> runs;
  size_t cursor = 0;
  int64_t shift = 0;
  // Copies the runs from segStart to segEnd, both included, moved by the current shift. Runs
  // strictly inside replaced text fall between two segments and are passed over. When a deletion
  // brings two runs together the later one wins: removing "bc" from "abcd" puts the runs at 1 and
  // 3 both at 1, and the second stays.
  auto copyRuns = [&](int64_t segStart, int64_t segEnd) {
    while (cursor < runs_.size() && runs_[cursor].FirstChar <= segEnd) {
      const TRTFRun& run = runs_[cursor];
      if (run.FirstChar >= segStart) {
        const int32_t pos = static_cast<int32_t>(run.FirstChar + shift);
        if (!runs.empty() && runs.back().FirstChar == pos)
          runs.back() = TRTFRun{pos, run.Font};
        else if (runs.empty() || runs.back().FirstChar < pos)
          runs.push_back(TRTFRun{pos, run.Font});
      }
      ++cursor;
    }
  };
  size_t searchStart = 0;
  for (;;) {
    const size_t at = hay.find(needle, searchStart);
    if (at == std::u16string::npos) break;
    out.append(text_, searchStart, at - searchStart);
    out.append(newText);
    copyRuns(static_cast<int64_t>(searchStart), static_cast<int64_t>(at));
    // Changed only after the runs before the match are copied, as those still move by the old
    // amount. Replacing "b" with "xyz" in "abc" moves a run at 2 to 4.
    shift += static_cast<int64_t>(newText.size()) - static_cast<int64_t>(oldText.size());
    searchStart = at + oldText.size();
  }
  if (searchStart < text_.size()) {
    out.append(text_, searchStart, std::u16string::npos);
    copyRuns(static_cast<int64_t>(searchStart), static_cast<int64_t>(text_.size()));
  }
  return TRichString(std::move(out), std::move(runs));
}

std::vector<uint8_t> RTFRunsToBiffRuns(const std::vector<TRTFRun>& runs, IWorkbookFonts& workbook) {
  std::vector<TRTFRun> sorted = runs;
  std::sort(sorted.begin(), sorted.end(), RTFFirstCharComparer());
  // Going backwards, an erase slides the surviving run into slot i - 1, where the next step
  // compares it with its new left neighbour.
  for (size_t i = sorted.size(); i-- > 1;)
    if (sorted[i - 1].FirstChar == sorted[i].FirstChar)
      sorted.erase(sorted.begin() + static_cast<ptrdiff_t>(i - 1));
  std::vector<uint8_t> bytes;
  bytes.reserve(sorted.size() * 4);
  for (const auto& run : sorted) {
    // The low 16 bits are written, low byte first: character 300 becomes 2C 01.
    const uint32_t fc = static_cast<uint32_t>(run.FirstChar);
    const uint32_t font = static_cast<uint32_t>(workbook.AddFont(run.Font));
    bytes.push_back(uint8_t(fc));
    bytes.push_back(uint8_t(fc >> 8));
    bytes.push_back(uint8_t(font));
    bytes.push_back(uint8_t(font >> 8));
  }
  return bytes;
}

}  // namespace workbook
