/*
 * Maps keywords of structured references, built-in names, HTML and CSS to integer tags, and reads
 * xlsx booleans. Each public look-up passes its own table to one shared linear search, so a new
 * keyword needs only a table entry. The tables are constant and no state is kept, so calls may
 * come in any order. A text that stands in two tables has the same tag in both, as color does with
 * 99.
 */
#include "workbook/cells/keywords.h"

#include <string>
#include <utility>

#include "workbook/foundations/messages.h"

namespace workbook {

namespace {

// Text views a string literal, which lives as long as the program. Tag must not be 0, because Find
// returns that for no match.
struct TKeyword {
  std::u16string_view Text;
  int32_t Tag;
};

// The table size is deduced, so a scan covers exactly its entries. Whole texts are compared: b
// does not match big.
template <size_t N>
int32_t Find(const TKeyword (&table)[N], std::u16string_view text) {
  for (const TKeyword& k : table)
    if (k.Text == text) return k.Tag;
  return 0;
}

// The number sign is part of the keyword: #data gives 37, data gives 0.
constexpr TKeyword kStructRefItems[] = {
    {u"#all", 33}, {u"#data", 37}, {u"#headers", 46}, {u"#this row", 55}, {u"#totals", 56}};

// Mixed case, unlike the other tables, so a lower-cased name finds nothing here.
constexpr TKeyword kBuiltInNames[] = {
    {u"_xlnm.Consolidate_Area", 65}, {u"_xlnm.Auto_Open", 64},      {u"_xlnm.Auto_Close", 62},
    {u"_xlnm.Extract", 69},          {u"_xlnm.Database", 68},       {u"_xlnm.Criteria", 66},
    {u"_xlnm.Print_Area", 70},       {u"_xlnm.Print_Titles", 71},   {u"_xlnm.Recorder", 72},
    {u"_xlnm.Data_Form", 67},        {u"_xlnm.Auto_Activate", 61},  {u"_xlnm.Auto_Deactivate", 63},
    {u"_xlnm.Sheet_Title", 73},      {u"_xlnm._FilterDatabase", 60}};

constexpr TKeyword kFontAttributes[] = {
    {u"color", 99}, {u"face", 116}, {u"point-size", 185}, {u"size", 216}, {u"style", 228}};

constexpr TKeyword kCssProperties[] = {
    {u"color", 99}, {u"font-family", 124}, {u"font-size", 125}, {u"font-style", 126}, {u"font-weight", 127}};

constexpr TKeyword kFontSizes[] = {
    {u"xx-small", 258}, {u"x-small", 256},  {u"small", 219},     {u"medium", 164}, {u"large", 153},
    {u"x-large", 255},  {u"xx-large", 257}, {u"xxx-large", 259}, {u"larger", 154}, {u"smaller", 220}};

constexpr TKeyword kFontStyles[] = {{u"italic", 147}, {u"oblique", 177}, {u"normal", 176}};

constexpr TKeyword kFontWeights[] = {{u"bold", 89}, {u"bolder", 90}, {u"lighter", 159}, {u"normal", 176}};

constexpr TKeyword kColors[] = {{u"aqua", 80},    {u"black", 87},  {u"blue", 88},    {u"fuchsia", 129},
                                {u"gray", 131},   {u"green", 132}, {u"lime", 161},   {u"maroon", 163},
                                {u"navy", 167},   {u"olive", 182}, {u"purple", 198}, {u"red", 201},
                                {u"silver", 214}, {u"teal", 237},  {u"white", 252},  {u"yellow", 260}};

// A closing form has no fixed distance from its opening form (b 81 and /b 34, em 112 and /em 38),
// so both must be listed.
constexpr TKeyword kElements[] = {
    {u"b", 81},    {u"/b", 34},   {u"strong", 226}, {u"/strong", 52}, {u"i", 139},      {u"/i", 47},
    {u"em", 112},  {u"/em", 38},  {u"s", 208},      {u"/s", 49},      {u"strike", 225}, {u"/strike", 51},
    {u"sup", 231}, {u"/sup", 54}, {u"sub", 229},    {u"/sub", 53},    {u"u", 244},      {u"/u", 59},
    {u"big", 86},  {u"/big", 35}, {u"small", 219},  {u"/small", 50},  {u"font", 123},   {u"/font", 39},
    {u"h1", 133},  {u"/h1", 40},  {u"h2", 134},     {u"/h2", 41},     {u"h3", 135},     {u"/h3", 42},
    {u"h4", 136},  {u"/h4", 43},  {u"h5", 137},     {u"/h5", 44},     {u"h6", 138},     {u"/h6", 45},
    {u"tt", 241},  {u"/tt", 57}};

}  // namespace

int32_t StructRefItemTag(std::u16string_view text) { return Find(kStructRefItems, text); }
int32_t BuiltInNameTag(std::u16string_view text) { return Find(kBuiltInNames, text); }
int32_t HtmlFontAttributeTag(std::u16string_view text) { return Find(kFontAttributes, text); }
int32_t CssPropertyTag(std::u16string_view text) { return Find(kCssProperties, text); }
int32_t CssFontSizeTag(std::u16string_view text) { return Find(kFontSizes, text); }
int32_t CssFontStyleTag(std::u16string_view text) { return Find(kFontStyles, text); }
int32_t CssFontWeightTag(std::u16string_view text) { return Find(kFontWeights, text); }
int32_t HtmlColorNameTag(std::u16string_view text) { return Find(kColors, text); }
int32_t HtmlElementTag(std::u16string_view text) { return Find(kElements, text); }

// Nothing is trimmed or lower-cased, so TRUE, a leading space or an empty text raises.
bool ParseXmlBoolean(std::u16string_view text) {
  if (text == u"true" || text == u"1" || text == u"on") return true;
  if (text == u"false" || text == u"0" || text == u"off") return false;
  // No return follows, so this call must not come back.
  RaiseCoreError(TCoreError::InvalidCellValue, {std::u16string(text)});
}

}  // namespace workbook
