// Text with font runs: what a text cell holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/cells/cell_format.h"

namespace workbook {

// One font run: from the 0-based UTF-16 position FirstChar up to the next run or the end.
struct TRTFRun {
  int32_t FirstChar = 0;
  TWbFont Font;

  static TRTFRun Create(int32_t firstChar, const TWbFont& font) { return TRTFRun{firstChar, font}; }
  void Clear() { *this = TRTFRun(); }
  bool Equals(const TRTFRun& o) const { return FirstChar == o.FirstChar && Font.Equals(o.Font); }
  bool NotEquals(const TRTFRun& o) const { return !Equals(o); }
  bool operator==(const TRTFRun& o) const { return Equals(o); }
};

// Orders runs by their first character.
struct RTFFirstCharComparer {
  int32_t Compare(const TRTFRun& a, const TRTFRun& b) const {
    return a.FirstChar < b.FirstChar ? -1 : (a.FirstChar > b.FirstChar ? 1 : 0);
  }
  bool operator()(const TRTFRun& a, const TRTFRun& b) const { return a.FirstChar < b.FirstChar; }
};

// The fonts of a workbook by their BIFF index.
class IWorkbookFonts {
 public:
  virtual ~IWorkbookFonts() = default;
  virtual TWbFont GetFont(int32_t index) const = 0;
  // The index of the font, added when new.
  virtual int32_t AddFont(const TWbFont& font) = 0;
};

class IHtmlFontEvent;

class TRichString {
 public:
  TRichString() = default;

  static TRichString CreateEmpty() { return TRichString(); }
  // A text without runs that takes over the string's storage.
  static TRichString TakeText(std::u16string&& text) { return TRichString(std::move(text), {}); }
  static TRichString Create(std::u16string_view text) { return TRichString(std::u16string(text), {}); }
  // The same, taking the text over.
  static TRichString CreateTaking(std::u16string&& text) { return TRichString(std::move(text), {}); }
  static TRichString FromString(std::u16string_view text) { return Create(text); }
  static TRichString CreateWithRuns(std::u16string_view text, const std::vector<TRTFRun>& runs) {
    return TRichString(std::u16string(text), runs);
  }
  static TRichString CreateSharingRuns(std::u16string_view text, std::vector<TRTFRun>&& runs) {
    return TRichString(std::u16string(text), std::move(runs));
  }
  static TRichString CreateFromRunList(std::u16string_view text, const std::vector<TRTFRun>* runList) {
    return TRichString(std::u16string(text), runList ? *runList : std::vector<TRTFRun>());
  }
  // Runs from BIFF8 formatting runs: 4 bytes each (first character, font index), trailing bytes ignored.
  static TRichString CreateFromBiffRuns(std::u16string_view text, const std::vector<uint8_t>& runBytes,
                                        const IWorkbookFonts& workbook);

  const std::u16string& AsString() const { return text_; }
  const std::u16string& Text() const { return text_; }
  int32_t Length() const { return static_cast<int32_t>(text_.size()); }
  char16_t CharAt(int32_t index) const;  // ERangeError outside the text
  int32_t RunCount() const { return static_cast<int32_t>(runs_.size()); }
  TRTFRun GetRun(int32_t index) const;  // ERangeError outside the runs
  void SetRun(int32_t index, const TRTFRun& run, const IWorkbookFonts* workbook = nullptr);
  const std::vector<TRTFRun>& Runs() const { return runs_; }
  int32_t IndexOfRunAt(int32_t position) const;
  bool IsEmpty() const { return text_.empty() && runs_.empty(); }
  bool Equals(const TRichString& o) const;
  bool NotEquals(const TRichString& o) const { return !Equals(o); }
  bool operator==(const TRichString& o) const { return Equals(o); }

  void Clear() {
    text_.clear();
    runs_.clear();
  }
  // Text without runs, in the storage the string already has.
  void AssignText(std::u16string_view text) {
    text_.assign(text);
    runs_.clear();
  }
  // Empties the string and hands out its text to be filled in place (its storage kept; no runs).
  std::u16string& ClearForText() {
    text_.clear();
    runs_.clear();
    return text_;
  }
  TRichString Clone() const { return *this; }
  TRichString Substring(int32_t start, int32_t count) const;
  TRichString SubstringFrom(int32_t start) const { return Substring(start, Length() - start); }
  TRichString TrimEnd() const;
  static TRichString Concat(const TRichString& first, const TRichString& second);
  // An empty text to find leaves the string unchanged.
  TRichString Replace(std::u16string_view oldText, std::u16string_view newText,
                      bool ignoreCase = false) const;

  // The text as HTML, each run written as its differences from the base font (html.h).
  std::u16string ToHtml(const IWorkbookColors* workbook, const TWbFont& baseFont, int32_t version = 2,
                        int32_t style = 0, IHtmlFontEvent* callback = nullptr, bool sizeMode = false,
                        int32_t enterStyle = 0, double scale = 1.0,
                        std::u16string_view closingPrefix = u"") const;
  // HTML read into text and font runs, starting from the format's font (html.h).
  static TRichString FromHtml(std::u16string_view html, const TWbFont& formatFont,
                              const IWorkbookColors* workbook, bool sizeMode = false);

 private:
  TRichString(std::u16string text, std::vector<TRTFRun> runs)
      : text_(std::move(text)), runs_(std::move(runs)) {}
  std::u16string text_;
  std::vector<TRTFRun> runs_;
};

// BIFF8 formatting runs for writing: sorted, one run per position, 4 bytes each.
std::vector<uint8_t> RTFRunsToBiffRuns(const std::vector<TRTFRun>& runs, IWorkbookFonts& workbook);

}  // namespace workbook
