/*
 * Orders, copies and edits the text records, and hands out the ids of field runs. Comparisons are
 * chains in which the first non-zero result decides; paragraphs call the comparison of their runs,
 * and equality elsewhere is built on the same chains. Edited paragraphs are rebuilt through
 * Create. New ids come from one process-wide source, which is read and replaced under a lock.
 */
#include "workbook/drawingml/drawing_text.h"

#include <mutex>
#include <random>

#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {

namespace {

// compare may return any negative or positive number; this narrows it to -1, 0 or 1.
int32_t CompareText(const std::u16string& a, const std::u16string& b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// False orders before true.
int32_t CompareFlag(bool a, bool b) { return a == b ? 0 : (a ? 1 : -1); }

// Needs only operator< of the type: two present values of which neither is less count as equal.
template <class T>
int32_t CompareOpt(const std::optional<T>& a, const std::optional<T>& b) {
  return CompareOptional(a, b, [](const T& x, const T& y) { return x < y ? -1 : (y < x ? 1 : 0); });
}

// An empty text before a non-empty one, then ordinal.
int32_t CompareRunText(const std::u16string& a, const std::u16string& b) {
  if (a.empty()) return b.empty() ? 0 : -1;
  if (b.empty()) return 1;
  return CompareText(a, b);
}

// Two 64-bit draws fill the 128 bits, then six bits are overwritten with the version and variant
// marks. The lock is needed because a draw changes the engine, which all threads share.
TGuid RandomGuid() {
  static std::mutex lock;
  static std::mt19937_64 engine{std::random_device{}()};
  std::lock_guard<std::mutex> guard(lock);
  const uint64_t a = engine(), b = engine();
  TGuid g;
  g.Data1 = static_cast<uint32_t>(a);
  g.Data2 = static_cast<uint16_t>(a >> 32);
  // The top 16 bits of the first draw keep their low 12: 0xABCD becomes 0x4BCD.
  g.Data3 = static_cast<uint16_t>(((a >> 48) & 0x0FFF) | 0x4000);  // version 4
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(b >> (8 * i));
  // The two high bits become binary 10, so 0xFF turns into 0xBF and 0x00 into 0x80.
  g.Data4[0] = static_cast<uint8_t>((g.Data4[0] & 0x3F) | 0x80);  // variant 1
  return g;
}

// The mutex and the source are function-local statics, so they exist as soon as anything asks for
// them, even during the start-up of other files. Hold this lock whenever GuidSource is touched.
std::mutex& GuidSourceLock() {
  static std::mutex lock;
  return lock;
}

TGuidSource& GuidSource() {
  static TGuidSource source = RandomGuid;
  return source;
}

}  // namespace

std::u16string NewBracedGuid() {
  TGuidSource source;
  {
    std::lock_guard<std::mutex> guard(GuidSourceLock());
    // The source is copied under the lock but called after its release. A source that itself calls
    // SetGuidSource would otherwise block on a mutex that is not recursive. In return, a replaced
    // source can be called by several threads at once and must cope with that.
    source = GuidSource();
  }
  return GuidToBracedString(source ? source() : RandomGuid());
}

TGuidSource SetGuidSource(TGuidSource source) {
  std::lock_guard<std::mutex> guard(GuidSourceLock());
  // The old source has to be moved out before the next line overwrites it. An empty function
  // installs RandomGuid, so the stored source stays callable.
  TGuidSource previous = std::move(GuidSource());
  GuidSource() = source ? std::move(source) : TGuidSource(RandomGuid);
  return previous;
}

// Equals and TDrawingTextProperties::IsEmpty rest on this chain. A new field has to be added here
// too, or attributes differing only in that field would count as equal and properties that set
// nothing else as empty.
int32_t TDrawingTextAttributes::CompareTo(const TDrawingTextAttributes& o) const {
  if (int32_t c = CompareOpt(Kumimoji, o.Kumimoji)) return c;
  if (int32_t c = CompareText(Lang, o.Lang)) return c;
  if (int32_t c = CompareText(AltLang, o.AltLang)) return c;
  if (int32_t c = CompareOpt(Size, o.Size)) return c;
  if (int32_t c = CompareOpt(Bold, o.Bold)) return c;
  if (int32_t c = CompareOpt(Italic, o.Italic)) return c;
  if (int32_t c = Underline.CompareTo(o.Underline)) return c;
  if (int32_t c = Strike.CompareTo(o.Strike)) return c;
  if (int32_t c = CompareOpt(Kern, o.Kern)) return c;
  if (int32_t c = Capitalization.CompareTo(o.Capitalization)) return c;
  if (int32_t c = CompareOptional(
          Spacing, o.Spacing,
          [](const TDrawingCoordinate& x, const TDrawingCoordinate& y) { return x.CompareTo(y); }))
    return c;
  if (int32_t c = CompareOpt(NormalizeHeight, o.NormalizeHeight)) return c;
  if (int32_t c = CompareOpt(Baseline, o.Baseline)) return c;
  if (int32_t c = CompareOpt(NoProof, o.NoProof)) return c;
  if (int32_t c = CompareFlag(Dirty, o.Dirty)) return c;
  if (int32_t c = CompareFlag(Err, o.Err)) return c;
  if (int32_t c = CompareFlag(SmartTagClean, o.SmartTagClean)) return c;
  if (int32_t c = CompareInt(SmartTagId, o.SmartTagId)) return c;
  return CompareText(Bmk, o.Bmk);
}

// An optional attribute set to false still says something: Bold present and false makes the
// properties non-empty. RightToLeft is a plain flag, so false there counts as unset.
bool TDrawingTextProperties::IsEmpty() const {
  return !Fill && !Line && !Effects && !Highlight.HasValue() && UnderlineFormat.IsEmpty() &&
         !Latin.HasValue() && !EastAsian.HasValue() && !ComplexScript.HasValue() && !Symbol.HasValue() &&
         HyperlinkClick.IsEmpty() && HyperlinkMouseOver.IsEmpty() && !RightToLeft &&
         Attributes.Equals(TDrawingTextAttributes::Empty());
}

int32_t TDrawingTextRun::CompareTo(const TDrawingTextRun& o) const {
  if (int32_t c = CompareRunText(Text, o.Text)) return c;
  if (int32_t c = CompareRunText(FieldType, o.FieldType)) return c;
  if (int32_t c = CompareRunText(FieldId, o.FieldId)) return c;
  // Adds nothing to the order, since the comparison of properties gives 0: a bold "a" and a plain
  // "a" are equal here.
  return Properties.CompareTo(o.Properties);
}

TDrawingTextRun TDrawingTextRun::RenewFieldId() const {
  // The id decides, not the field type: a field that came without an id stays without one.
  if (FieldId.empty()) return *this;
  TDrawingTextRun r = *this;
  r.FieldId = NewBracedGuid();
  return r;
}

int32_t TDrawingParagraphProperties::CompareTo(const TDrawingParagraphProperties& o) const {
  if (int32_t c = CompareInt(MarginLeft, o.MarginLeft)) return c;
  if (int32_t c = CompareInt(MarginRight, o.MarginRight)) return c;
  if (int32_t c = CompareInt(Level, o.Level)) return c;
  if (int32_t c = Indent.CompareTo(o.Indent)) return c;
  if (int32_t c = Alignment.CompareTo(o.Alignment)) return c;
  if (int32_t c = DefaultTabSize.CompareTo(o.DefaultTabSize)) return c;
  if (int32_t c = CompareOpt(RightToLeft, o.RightToLeft)) return c;
  if (int32_t c = CompareFlag(EastAsianLineBreak, o.EastAsianLineBreak)) return c;
  if (int32_t c = CompareInt(static_cast<int32_t>(FontAlignment), static_cast<int32_t>(o.FontAlignment)))
    return c;
  if (int32_t c = CompareFlag(LatinLineBreak, o.LatinLineBreak)) return c;
  return CompareFlag(HangingPunctuation, o.HangingPunctuation);
}

TDrawingTextParagraph TDrawingTextParagraph::Create(std::vector<TDrawingTextRun> runs,
                                                    const TDrawingParagraphProperties& properties,
                                                    const TDrawingTextProperties& endParagraphProperties,
                                                    std::u16string extraXml) {
  // The cached text of the new paragraph starts unset, so paragraphs rebuilt from changed runs
  // cannot show the old text.
  TDrawingTextParagraph p;
  p.runs_ = std::move(runs);
  p.properties_ = properties;
  p.endProperties_ = endParagraphProperties;
  p.extraXml_ = std::move(extraXml);
  return p;
}

TDrawingTextParagraph TDrawingTextParagraph::CreateFromText(
    std::u16string text, const TDrawingParagraphProperties& properties,
    const TDrawingTextProperties& endParagraphProperties) {
  return Create({TDrawingTextRun::Create(std::move(text), TDrawingTextProperties::Empty())}, properties,
                endParagraphProperties);
}

const TDrawingTextRun& TDrawingTextParagraph::GetRun(int32_t index) const {
  if (index < 0 || index >= GetRunCount()) RaiseRangeError();
  return runs_[static_cast<size_t>(index)];
}

TDrawingTextParagraph TDrawingTextParagraph::WithRun(int32_t index, const TDrawingTextRun& run) const {
  std::vector<TDrawingTextRun> runs = runs_;
  if (index >= 0 && index < GetRunCount()) runs[static_cast<size_t>(index)] = run;
  // The kept XML is carried over as it was, even when the run has changed.
  return Create(std::move(runs), properties_, endProperties_, extraXml_);
}

TDrawingTextParagraph TDrawingTextParagraph::WithNewFieldIds() const {
  std::vector<TDrawingTextRun> runs;
  runs.reserve(runs_.size());
  for (const TDrawingTextRun& r : runs_) runs.push_back(r.RenewFieldId());
  return Create(std::move(runs), properties_, endProperties_, extraXml_);
}

const std::u16string& TDrawingTextParagraph::GetText() const {
  if (!text_) {
    // Line breaks need no special case, because such a run holds "\n" as its text. The reference
    // returned points into this paragraph and lasts only as long as it does.
    std::u16string t;
    for (const TDrawingTextRun& r : runs_) t += r.Text;
    text_ = std::move(t);
  }
  return *text_;
}

int32_t TDrawingTextParagraph::CompareTo(const TDrawingTextParagraph& o) const {
  // Once either side has kept XML, the runs and paragraph properties are not looked at: two
  // paragraphs with the same XML are equal whatever their runs say.
  if (!extraXml_.empty() || !o.extraXml_.empty()) {
    if (extraXml_.empty()) return -1;
    if (o.extraXml_.empty()) return 1;
    return CompareText(extraXml_, o.extraXml_);
  }
  if (int32_t c = CompareInt(GetRunCount(), o.GetRunCount())) return c;
  // Indexing the other side's runs is valid only because the counts were found equal just above.
  // The end-of-paragraph properties are left out of the order.
  for (size_t i = 0; i < runs_.size(); ++i)
    if (int32_t c = runs_[i].CompareTo(o.runs_[i])) return c;
  return properties_.CompareTo(o.properties_);
}

}  // namespace workbook
