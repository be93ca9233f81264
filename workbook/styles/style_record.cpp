/*
 * Models the cell styles of a workbook: fixed tables and a switch give each built-in style its
 * name, category and format, and factory methods build style records from those tables, from user
 * names, from xlsx values or from BIFF8 bytes. The list owns the records and keeps two views of
 * them, a vector sorted on demand and a name index of raw pointers, so each method that changes a
 * name or the membership has to update both. STYLEEX data is applied to a style already in the
 * list, so the STYLE records must be added first. The XFEXT part hands out the properties of one
 * record body, one after the other.
 */
#include "workbook/styles/style_record.h"

#include <algorithm>

#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/trace_text.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/styles/xf_list.h"

namespace workbook {

using namespace styles_detail;

namespace {
// The index is the built-in id, and BuiltinStyleFormat switches on the same numbers, so entries
// can't be moved or inserted in the middle. Entries 1 and 2 are prefixes that need a level number
// after them. A list that is one entry short would still compile and leave a null pointer at the
// end.
const char16_t* const kStyleNames[BuiltinStyleCount] = {u"Normal",
                                                        u"RowLevel_",
                                                        u"ColLevel_",
                                                        u"Comma",
                                                        u"Currency",
                                                        u"Percent",
                                                        u"Comma [0]",
                                                        u"Currency [0]",
                                                        u"Hyperlink",
                                                        u"Followed Hyperlink",
                                                        u"Note",
                                                        u"Warning Text",
                                                        u"Emphasis 1 (obsolete)",
                                                        u"Emphasis 2 (obsolete)",
                                                        u"Emphasis 3 (obsolete)",
                                                        u"Title",
                                                        u"Heading 1",
                                                        u"Heading 2",
                                                        u"Heading 3",
                                                        u"Heading 4",
                                                        u"Input",
                                                        u"Output",
                                                        u"Calculation",
                                                        u"Check Cell",
                                                        u"Linked Cell",
                                                        u"Total",
                                                        u"Good",
                                                        u"Bad",
                                                        u"Neutral",
                                                        u"Accent1",
                                                        u"20% - Accent1",
                                                        u"40% - Accent1",
                                                        u"60% - Accent1",
                                                        u"Accent2",
                                                        u"20% - Accent2",
                                                        u"40% - Accent2",
                                                        u"60% - Accent2",
                                                        u"Accent3",
                                                        u"20% - Accent3",
                                                        u"40% - Accent3",
                                                        u"60% - Accent3",
                                                        u"Accent4",
                                                        u"20% - Accent4",
                                                        u"40% - Accent4",
                                                        u"60% - Accent4",
                                                        u"Accent5",
                                                        u"20% - Accent5",
                                                        u"40% - Accent5",
                                                        u"60% - Accent5",
                                                        u"Accent6",
                                                        u"20% - Accent6",
                                                        u"40% - Accent6",
                                                        u"60% - Accent6",
                                                        u"Explanatory Text"};
// Runs parallel to kStyleNames: the value at an index is the category of the style named there.
const int8_t kStyleCategories[BuiltinStyleCount] = {1, 2, 2, 5, 5, 5, 5, 5, 2, 2, 2, 2, 4, 4, 4, 3, 3, 3,
                                                    3, 3, 2, 2, 2, 2, 2, 3, 1, 1, 1, 4, 4, 4, 4, 4, 4, 4,
                                                    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 2};

// std::to_string yields only ASCII digits and a sign, so widening char by char is exact.
std::u16string Decimal(int32_t v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// Folds ASCII letters only, which is enough to match the built-in names because all of them are
// ASCII.
std::u16string Lower(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

// Control characters count as blanks too, since everything up to the space is cut. Text made only
// of blanks gives an empty result.
std::u16string Trim(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}

TExcelColor Rgb(uint8_t r, uint8_t g, uint8_t b) { return TExcelColor::FromRgbTint(r, g, b, 0); }

void AllBorders(TWbFormat& f, int32_t style, const TExcelColor& c) {
  for (TWbOneBorder* side : {&f.Borders.Left, &f.Borders.Right, &f.Borders.Top, &f.Borders.Bottom}) {
    side->Style = style;
    side->Color = c;
  }
}

// Only the pattern and the foreground colour are set; the background keeps what CreateStandard
// gave it.
void Solid(TWbFormat& f, const TExcelColor& c) {
  f.FillPattern.Pattern = 2;
  f.FillPattern.FgColor = c;
}
}  // namespace

// Only the low byte of the id counts, so 0x103 is named like 3, "Comma". A byte past the table
// still gets a distinct name: 200 gives "INTERNAL__200".
std::u16string BuiltinStyleName(int32_t id, int32_t level) {
  const int32_t b = id & 0xFF;
  if (b >= BuiltinStyleCount) return u"INTERNAL__" + Decimal(b);
  std::u16string name = kStyleNames[b];
  // Levels are stored from 0 but shown from 1, so id 1 with level 0 is "RowLevel_1". Other ids
  // ignore the level.
  if (b == 1 || b == 2) name += Decimal(level + 1);
  return name;
}

// Inverse of BuiltinStyleName, ignoring ASCII case and outer blanks. Returns -1 for a name that is
// not built in, and 0, the Normal style, for an empty one. The level is meaningful only when the
// result is 1 or 2 and is 0 otherwise.
int32_t BuiltinStyleIdFromName(const std::u16string& name, int32_t& level) {
  level = 0;
  if (name.empty()) return 0;
  const std::u16string l = Lower(Trim(name));
  if (l == u"normal") return 0;
  // Starts at 3 because 0 is answered above and the names of 1 and 2 are incomplete without their
  // level digit.
  for (int32_t id = 3; id < BuiltinStyleCount; ++id)
    if (l == Lower(kStyleNames[id])) return id;
  for (int32_t id : {1, 2}) {
    const std::u16string prefix = Lower(kStyleNames[id]);
    // Exactly one character may follow the prefix, and it must be 1 to 9. "RowLevel_3" gives id 1
    // and level 2, while "RowLevel_" and "RowLevel_10" fall through to -1.
    if (l.size() == prefix.size() + 1 && l.compare(0, prefix.size(), prefix) == 0) {
      const char16_t d = l.back();
      if (d >= u'1' && d <= u'9') {
        level = d - u'1';
        return id;
      }
    }
  }
  return -1;
}

// Unlike BuiltinStyleName this does not mask the id: anything outside the table, a negative id
// included, has category 0.
int32_t BuiltinStyleCategory(int32_t id) {
  return id >= 0 && id < BuiltinStyleCount ? kStyleCategories[id] : 0;
}

// Builds the default look of a built-in style by changing only what differs from the standard
// format. A negative id gives an empty format; ids without a case of their own, such as 0 to 2 and
// 12 to 14, get the standard format marked as a style.
TWbFormat BuiltinStyleFormat(int32_t id) {
  if (id < 0) return TWbFormat::CreateEmpty();
  TWbFormat f = TWbFormat::CreateStandard();
  f.IsStyle = true;
  auto themeFont = [&f](int32_t theme) { f.Font.Color = TExcelColor::FromTheme(theme); };
  switch (id) {
    case 3:
      f.Format = u"_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)";
      break;
    case 4:
      f.Format = u"_(\"$\"\\ * #,##0.00_);_(\"$\"\\ * \\(#,##0.00\\);_(\"$\"\\ * \"-\"??_);_(@_)";
      break;
    case 5:
      f.Font.Family = 2;
      break;
    case 6:
      f.Format = u"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)";
      break;
    case 7:
      f.Format = u"_(\"$\"\\ * #,##0_);_(\"$\"\\ * \\(#,##0\\);_(\"$\"\\ * \"-\"_);_(@_)";
      break;
    case 8:
    case 9:
      themeFont(id == 8 ? 10 : 11);
      f.Font.Underline = TWbUnderline::Single;
      f.VAlignment = TVWbAlignment::Top;
      f.Locked = false;
      break;
    case 10:
      AllBorders(f, 1, Rgb(178, 178, 178));
      Solid(f, Rgb(255, 255, 204));
      break;
    case 11:
      f.Font.Color = Rgb(255, 0, 0);
      break;
    case 15:
      f.Font.Name = u"Cambria";
      f.Font.Size20 = 360;
      themeFont(259);
      f.Font.Style |= TWbFontStyle::Bold;
      f.Font.Scheme = TFontScheme::Major;
      break;
    case 16:
    case 17:
    case 18:
    case 19:
      // The four headings share colour and bold. Ids 16 and 17 also set a font size, 16 to 18 add
      // a bottom border, and 19 has neither.
      if (id == 16) f.Font.Size20 = 300;
      if (id == 17) f.Font.Size20 = 260;
      themeFont(259);
      f.Font.Style |= TWbFontStyle::Bold;
      if (id == 16) {
        f.Borders.Bottom.Style = 5;
        f.Borders.Bottom.Color = TExcelColor::FromTheme(4);
      } else if (id == 17) {
        f.Borders.Bottom.Style = 5;
        f.Borders.Bottom.Color = TExcelColor::FromThemeTint(4, 0.499984740745262);
      } else if (id == 18) {
        f.Borders.Bottom.Style = 2;
        f.Borders.Bottom.Color = TExcelColor::FromThemeTint(4, 0.399975585192419);
      }
      break;
    case 20:
      f.Font.Color = Rgb(63, 63, 118);
      AllBorders(f, 1, Rgb(127, 127, 127));
      Solid(f, Rgb(255, 204, 153));
      break;
    case 21:
      f.Font.Color = Rgb(63, 63, 63);
      f.Font.Style |= TWbFontStyle::Bold;
      AllBorders(f, 1, Rgb(63, 63, 63));
      Solid(f, Rgb(242, 242, 242));
      break;
    case 22:
      f.Font.Color = Rgb(250, 125, 0);
      f.Font.Style |= TWbFontStyle::Bold;
      AllBorders(f, 1, Rgb(127, 127, 127));
      Solid(f, Rgb(242, 242, 242));
      break;
    case 23:
      themeFont(256);
      f.Font.Style |= TWbFontStyle::Bold;
      AllBorders(f, 6, Rgb(63, 63, 63));
      Solid(f, Rgb(165, 165, 165));
      break;
    case 24:
      f.Font.Color = Rgb(250, 125, 0);
      f.Borders.Bottom.Style = 6;
      f.Borders.Bottom.Color = Rgb(255, 128, 1);
      break;
    case 25:
      f.Font.Style |= TWbFontStyle::Bold;
      f.Borders.Top.Style = 1;
      f.Borders.Top.Color = TExcelColor::FromTheme(4);
      f.Borders.Bottom.Style = 6;
      f.Borders.Bottom.Color = TExcelColor::FromTheme(4);
      break;
    case 26:
      f.Font.Color = Rgb(0, 97, 0);
      Solid(f, Rgb(198, 239, 206));
      break;
    case 27:
      f.Font.Color = Rgb(156, 0, 6);
      Solid(f, Rgb(255, 199, 206));
      break;
    case 28:
      f.Font.Color = Rgb(156, 101, 0);
      Solid(f, Rgb(255, 235, 156));
      break;
    case 53:
      f.Font.Color = Rgb(127, 127, 127);
      f.Font.Style |= TWbFontStyle::Italic;
      break;
    default:
      // The accents form six groups of four ids, each in the order full colour, 20%, 40%, 60%. Id
      // 38 is 9 past the start: 9 / 4 = 2 gives theme colour 6 and 9 % 4 = 1 gives the lightest
      // fill, which matches "20% - Accent3".
      if (id >= 29 && id <= 52) {
        const int32_t theme = 4 + (id - 29) / 4;
        switch ((id - 29) % 4) {
          case 0:
            themeFont(256);
            Solid(f, TExcelColor::FromTheme(theme));
            break;
          case 1:
            Solid(f, TExcelColor::FromThemeTint(theme, 0.799981688894314));
            break;
          case 2:
            Solid(f, TExcelColor::FromThemeTint(theme, 0.599993896298105));
            break;
          case 3:
            themeFont(256);
            Solid(f, TExcelColor::FromThemeTint(theme, 0.399975585192419));
            break;
        }
      }
      break;
  }
  return f;
}

std::u16string ValidateStyleName(const std::u16string& name, bool raise) {
  if (name.empty()) {
    if (raise) RaiseCoreError(TCoreError::NameEmpty);
    return u"";
  }
  // The length is counted in UTF-16 units: 255 pass and 256 are refused.
  if (name.size() >= 256) {
    if (raise) RaiseCoreError(TCoreError::NameTooLong, {int32_t(255)});
    return u"";
  }
  return name;
}

TRecordPtr<TStyleRecord> TStyleRecord::Create(const std::u16string& name, int32_t xf, int32_t builtinId,
                                              int32_t level, bool hidden, bool custom, int32_t category) {
  auto r = MakeRecord<TStyleRecord>();
  // Validation raises here, so a record made through Create has a name of 1 to 255 units.
  r->Name = ValidateStyleName(name, true);
  r->XF = xf;
  r->BuiltinId = builtinId;
  r->Level = level;
  r->Hidden = hidden;
  r->Custom = custom;
  r->Category = category;
  return r;
}

// The name and category come from the tables, so a caller can't give a built-in style a name that
// disagrees with its id.
TRecordPtr<TStyleRecord> TStyleRecord::CreateBuiltin(int32_t id, int32_t xf, int32_t level) {
  return Create(BuiltinStyleName(id, level), xf, id, level, false, false, BuiltinStyleCategory(id));
}

// BuiltinId -1 is what IsBuiltIn tests to tell a user style from a built-in one.
TRecordPtr<TStyleRecord> TStyleRecord::CreateUser(const std::u16string& name, int32_t xf, bool hidden) {
  return Create(name, xf, -1, -1, hidden, false, 0);
}

TRecordPtr<TStyleRecord> TStyleRecord::CreateFromXlsx(const std::u16string& name, int32_t xf,
                                                      int32_t builtinId, int32_t level, bool hidden,
                                                      bool custom) {
  // For a built-in id the name in the file is dropped in favour of the table name: id 3 stored
  // under a translated name still becomes "Comma".
  if (builtinId >= 0)
    return Create(BuiltinStyleName(builtinId, level), xf, builtinId, level, hidden, custom,
                  BuiltinStyleCategory(builtinId));
  return Create(name, xf, builtinId, level, hidden, custom, 0);
}

// Parses a STYLE body. Returns nullptr for a user style too short to hold a name, so the caller
// must test the result before adding it to a list. Hidden, Custom and Category keep their defaults
// until ApplyStyleEx fills them in.
TRecordPtr<TStyleRecord> TStyleRecord::CreateFromData(int32_t, const std::vector<uint8_t>& data,
                                                      const TBiff8XFMap* map) {
  const uint16_t w = ReadLE<uint16_t>(data, 0);
  // The low 12 bits hold the XF number and the top bit marks a built-in style: 0x8010 is a
  // built-in style on XF 16. Without a map the number is kept as read.
  int32_t xf = w & 0x0FFF;
  if (map) {
    // A STYLE record that names no style XF is kept without one (-1), so that it never takes the
    // place of the Normal style of style XF 0.
    bool isStyle = false;
    const int32_t index = map->GetXF(xf, isStyle);
    xf = (xf < map->PositionCount() && isStyle) ? index : -1;
  }
  auto r = MakeRecord<TStyleRecord>();
  r->XF = xf;
  if (w & 0x8000) {
    r->BuiltinId = Byte(data, 2);
    const uint8_t level = Byte(data, 3);
    // 0xFF stands for no level and becomes -1, the same value user styles carry.
    r->Level = level == 0xFF ? -1 : level;
    r->Name = BuiltinStyleName(r->BuiltinId, level);
  } else {
    // Five bytes are the 2-byte XF word, the 2-byte name length and the option byte.
    if (data.size() < 5) {
      // A user style with its 16-bit name length but no option byte and no name: nothing to call the
      // style by. It is left out; the XF it names keeps its formatting.
      if (IsErrorTraceActive()) {
        ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
            XlsAdapterMessageWithDetail(TXlsAdapterError::ErrorReadingRecords,
                                        u"STYLE: a user style without its name was left out."),
            u"STYLE"));
      }
      return nullptr;
    }
    // The name starts right after the XF word, with a 16-bit length.
    int64_t offset = 2;
    r->Name = ReadBiff8String(data, offset, true);
  }
  return r;
}

// Copies field by field, so a field added to the class must be added here as well or copies lose
// it silently. XF is copied unchanged and still refers to the same XF numbering.
TRecordPtr<TBaseRecord> TStyleRecord::NewInstanceCopy() const {
  auto r = MakeRecord<TStyleRecord>();
  r->Name = Name;
  r->Category = Category;
  r->XF = XF;
  r->BuiltinId = BuiltinId;
  r->Level = Level;
  r->Hidden = Hidden;
  r->Custom = Custom;
  r->StyleXFProps = StyleXFProps;
  r->NotSaved = NotSaved;
  r->KeptElements = KeptElements;
  return r;
}

int32_t TStyleRecord::CompareTo(const TBaseRecord* other) const {
  auto* o = dynamic_cast<const TStyleRecord*>(other);
  // A null pointer ends up here too, because dynamic_cast of null gives null.
  if (!o) return 1;
  return IgnoreCaseStringComparer().Compare(Name, o->Name);
}

// Overwrites the flags, category, id and XF properties with those of the STYLEEX record, provided
// the names match exactly, case included. A record not flagged as built-in turns the style into a
// user style. Level and XF stay as they were.
void TStyleRecord::ApplyStyleEx(const TStyleExRecord& x) {
  if (x.Name() != Name) return;
  Hidden = x.IsHidden();
  Custom = x.IsCustom();
  Category = x.Category();
  BuiltinId = x.IsBuiltIn() ? x.BuiltinId() : -1;
  StyleXFProps = x.XFProps();
}

// Body layout used by these readers: flags at 12, category at 13, built-in id at 14, level at 15,
// name length at 16 and the name from 18. A body too short for the byte asked for raises
// ERangeError.
bool TStyleExRecord::IsBuiltIn() const { return Byte(Data, 12) & 1; }
bool TStyleExRecord::IsHidden() const { return (Byte(Data, 12) & 2) != 0; }
bool TStyleExRecord::IsCustom() const { return (Byte(Data, 12) & 4) != 0; }
int32_t TStyleExRecord::Category() const { return Byte(Data, 13); }
int32_t TStyleExRecord::BuiltinId() const { return Byte(Data, 14); }

std::u16string TStyleExRecord::Name() const {
  // A built-in style is named from its id and level, whatever text is stored at 18, so it compares
  // equal to the name CreateFromData gave the STYLE record.
  if (IsBuiltIn()) return BuiltinStyleName(Byte(Data, 14), Byte(Data, 15));
  return ReadUtf16(Data, 18, ReadLE<uint16_t>(Data, 16));
}

std::vector<uint8_t> TStyleExRecord::XFProps() const {
  // The properties follow the stored name, at 2 bytes per character: a name of 4 characters puts
  // them at 18 + 8 = 26. The stored length is used for built-in styles too.
  const int64_t start = 18 + 2 * static_cast<int64_t>(ReadLE<uint16_t>(Data, 16));
  const int64_t size = static_cast<int64_t>(Data.size());
  // Gives an empty result when nothing follows the name or when 7000 bytes or more do.
  if (start < size && size - start < 7000) return std::vector<uint8_t>(Data.begin() + start, Data.end());
  return {};
}

TStyleRecord* TStyleRecordList::GetItem(int32_t position) const {
  if (position < 0 || position >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  return items_[static_cast<size_t>(position)].get();
}

// Must run for each record that enters items_. When two records share a name or XF 0, the later
// one wins the lookup while both stay in the list. Styles kept with XF -1 never become normal_.
void TStyleRecordList::OnAddEntry(TStyleRecord* record) {
  if (record->XF == 0) normal_ = record;
  names_[record->Name] = record;
}

void TStyleRecordList::Add(TRecordPtr<TStyleRecord> record) {
  // The raw pointer is taken before the move hands the record over. It stays valid when the vector
  // grows, since only the owning pointers are moved, not the records. The record must not be null.
  TStyleRecord* added = record.get();
  items_.push_back(std::move(record));
  OnAddEntry(added);
  sorted_ = false;
}

// Leaves sorted_ alone, so the caller must pass the position Search gave on a sorted list, as
// SetStyle does. Any other position would break the binary search.
void TStyleRecordList::InsertAt(int32_t position, TRecordPtr<TStyleRecord> record) {
  TStyleRecord* added = record.get();
  items_.insert(items_.begin() + position, std::move(record));
  OnAddEntry(added);
}

TStyleRecord* TStyleRecordList::TryGetStyle(const std::u16string& name) const {
  auto it = names_.find(name);
  return it == names_.end() ? nullptr : it->second;
}

// -1 covers an invalid name, an unknown one and a style that is kept without an XF.
int32_t TStyleRecordList::FindStyleXF(const std::u16string& name) const {
  const std::u16string n = ValidateStyleName(name, false);
  if (n.empty()) return -1;
  TStyleRecord* s = TryGetStyle(n);
  return s ? s->XF : -1;
}

std::u16string TStyleRecordList::GetStyleNameOfXF(int32_t xf) const {
  if (xf == 0) return normal_ ? normal_->Name : u"";
  // Several styles may share an XF; scanning from the end returns the one at the highest position.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (items_[static_cast<size_t>(i)]->XF == xf) return items_[static_cast<size_t>(i)]->Name;
  return u"";
}

std::u16string TStyleRecordList::GetStyleName(int32_t position) const {
  if (position < 0 || position >= Count()) RaiseCoreError(TCoreError::StyleNotFound, {position});
  return items_[static_cast<size_t>(position)]->Name;
}

int32_t TStyleRecordList::GetStyleXF(int32_t position) const {
  if (position < 0 || position >= Count()) RaiseCoreError(TCoreError::StyleNotFound, {position});
  return items_[static_cast<size_t>(position)]->XF;
}

// Adding and renaming only clear sorted_, so the cost is paid once, at the next SetStyle. Sorting
// changes positions, so one obtained earlier may then name another style. Records with equal names
// keep their relative order.
void TStyleRecordList::Sort() {
  if (sorted_) return;
  std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
    return IgnoreCaseStringComparer().Compare(a->Name, b->Name) < 0;
  });
  sorted_ = true;
}

// Binary search that needs a sorted list. In "Bad", "Good", "Total", looking for "Input" passes
// "Good" (lo = 2), then stops before "Total" (hi = 1) and returns 2, the place to insert it.
int32_t TStyleRecordList::Search(const std::u16string& name, bool& found) const {
  int32_t lo = 0, hi = Count() - 1;
  found = false;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t c = IgnoreCaseStringComparer().Compare(items_[static_cast<size_t>(mid)]->Name, name);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        lo = mid;
        break;
      }
    }
  }
  return lo;
}

// Points an existing style at another XF or creates the style. The name is validated before
// anything is touched, so a bad one raises and leaves the list as it was.
void TStyleRecordList::SetStyle(const std::u16string& name, int32_t xf) {
  const std::u16string n = ValidateStyleName(name, true);
  Sort();
  bool found = false;
  const int32_t p = Search(n, found);
  if (found) {
    TStyleRecord* s = items_[static_cast<size_t>(p)].get();
    s->XF = xf;
    // The stored properties came with the former XF, so they are dropped. Clearing NotSaved turns
    // a placeholder from EnsureLevelStyles into an ordinary style.
    s->StyleXFProps.clear();
    s->NotSaved = false;
    if (xf == 0) normal_ = s;
    return;
  }
  int32_t level = 0;
  // A new style whose name is a built-in one gets the built-in id and spelling: "rowlevel_2" is
  // stored as "RowLevel_2" with id 1 and level 1.
  const int32_t id = BuiltinStyleIdFromName(n, level);
  InsertAt(p, id >= 0 ? TStyleRecord::CreateBuiltin(id, xf, level) : TStyleRecord::CreateUser(n, xf, false));
}

void TStyleRecordList::Remove(const std::u16string& name) {
  TStyleRecord* s = TryGetStyle(name);
  if (!s) return;
  // The record is destroyed by the erase from items_, so the index entry and normal_, which both
  // point to it, go first. The order of the others doesn't change, so sorted_ stays valid.
  names_.erase(s->Name);
  if (normal_ == s) normal_ = nullptr;
  auto it = std::find_if(items_.begin(), items_.end(), [s](const auto& p) { return p.get() == s; });
  if (it != items_.end()) items_.erase(it);
}

void TStyleRecordList::Rename(const std::u16string& oldName, const std::u16string& newName) {
  TStyleRecord* s = TryGetStyle(oldName);
  if (!s) return;
  // The index entry has to go while the record still carries its old name, because that name is
  // the key.
  names_.erase(s->Name);
  s->Rename(newName);
  names_[s->Name] = s;
  sorted_ = false;
}

void TStyleRecordList::ApplyStyleEx(const TStyleExRecord& x) {
  if (TStyleRecord* s = TryGetStyle(x.Name())) s->ApplyStyleEx(x);
}

// Adds the row and column level styles that are missing, seven of each, and expects their style
// XFs at indexes 1 to 14. Odd indexes are rows and even ones columns: 5 is "RowLevel_3" and 6 is
// "ColLevel_3", both level 2.
void TStyleRecordList::EnsureLevelStyles() {
  for (int32_t i = 1; i <= 14; ++i) {
    const int32_t id = (i % 2 == 1) ? 1 : 2;
    const int32_t level = (i - 1) / 2;
    if (FindStyleXF(BuiltinStyleName(id, level)) == -1) {
      TRecordPtr<TStyleRecord> r = TStyleRecord::CreateBuiltin(id, i, level);
      // Marks the style as added here rather than read, until SetStyle gives it an XF.
      r->NotSaved = true;
      Add(std::move(r));
    }
  }
}

int32_t TXFExtRecord::XFIndex() const { return ReadLE<uint16_t>(Data, 14); }
int32_t TXFExtRecord::PropertyCount() const { return ReadLE<uint16_t>(Data, 18); }

// Meant to be called PropertyCount times, each call starting at the position the last one
// returned.
int64_t TXFExtRecord::ReadProperty(int64_t p, TXFExtProp& prop) const {
  prop.Type = ReadLE<uint16_t>(Data, p);
  const int64_t size = ReadLE<uint16_t>(Data, p + 2);
  // The size counts the 4 bytes of type and size as well. With p = 20 and size 8 the data is bytes
  // 24 to 27 and the result is 28. The lower limit also ensures the position always moves forward.
  if (size < 4 || p + size > static_cast<int64_t>(Data.size())) RaiseRangeError();
  prop.Data.assign(Data.begin() + p + 4, Data.begin() + p + size);
  return p + size;
}

const TXFExtRecord& TXFExtRecordList::operator[](int32_t i) const {
  if (i < 0 || i >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  return *items_[static_cast<size_t>(i)];
}

}  // namespace workbook
