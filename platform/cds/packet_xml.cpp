// XML data packets.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/cds/client_store.h"
#include "platform/cds/packet_format.h"
#include "platform/cds/text_codec.h"
#include "platform/rtl/base64.h"
#include "platform/rtl/convert.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/markup.h"
#include "platform/rtl/unicode.h"
#include "platform/xml/xml_stream_reader.h"
#include "platform/xml/xml_tokenizer.h"

namespace cds {

using namespace packet;

namespace {

constexpr size_t kMaxDepth = 64;

// A packet is plain XML: no "_xHHHH_" escapes, and its writers give control characters as references.
// Its values are attributes, a binary value in base64: one may take a few tens of megabytes.
constexpr xml::TXmlTokenizer::TOptions kPacketXml = [] {
  xml::TXmlTokenizer::TOptions o;
  o.UnderscoreEscapes = false;
  o.AnyCharacterReference = true;
  o.MaxAttributeLength = 1 << 26;
  o.MaxTagLength = 1 << 27;
  return o;
}();

[[noreturn]] void Fail(const std::string& name, const std::string& why) {
  throw EDatabaseError("Cannot read data packet file '" + name + "': " + why);
}

// The index of the current tag's attribute of that name, -1 when the tag has none.
int FindAttr(const xml::TXmlTokenizer& tokens, std::u16string_view name) {
  for (size_t i = 0; i < tokens.AttributeCount(); ++i)
    if (tokens.Attribute(i).Name == name) return static_cast<int>(i);
  return -1;
}

bool Digits(std::u16string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  const rtl::TDigitRun digits = rtl::ReadDigits(s.substr(0, pos + n), pos);
  if (!digits.WholeOf(pos + n, pos)) return false;
  out = static_cast<int>(digits.Value);
  return true;
}

// "yyyymmdd" or "yyyy-mm-dd"; returns the characters used, 0 when not a date.
size_t ParseDate(std::u16string_view s, double& out) {
  int y, m, d;
  size_t used;
  if (Digits(s, 0, 4, y) && s.size() >= 10 && s[4] == u'-' && Digits(s, 5, 2, m) && s[7] == u'-' &&
      Digits(s, 8, 2, d))
    used = 10;
  else if (Digits(s, 0, 4, y) && Digits(s, 4, 2, m) && Digits(s, 6, 2, d))
    used = 8;
  else
    return 0;
  return rtl::TryEncodeDate(y, m, d, out) ? used : 0;
}

// "hh:mm:ss" optionally followed by milliseconds ("zzz" or ".zzz").
bool ParseTime(std::u16string_view s, double& out) {
  int h, n, sec, ms = 0;
  if (!Digits(s, 0, 2, h) || s.size() < 8 || s[2] != u':' || !Digits(s, 3, 2, n) || s[5] != u':' ||
      !Digits(s, 6, 2, sec))
    return false;
  size_t p = 8;
  if (p < s.size() && (s[p] == u'.' || s[p] == u',')) ++p;
  if (p < s.size()) {
    size_t k = p;
    while (k < s.size() && s[k] >= u'0' && s[k] <= u'9' && k - p < 3) ++k;
    if (k != s.size()) return false;
    if (!Digits(s, p, k - p, ms)) return false;
    for (size_t z = k - p; z < 3; ++z) ms *= 10;
  }
  return rtl::TryEncodeTime(h, n, sec, ms, out);
}

// Attribute text: XML escapes, non-ASCII as character references.
void AppendEscaped(std::string& out, std::u16string_view s) {
  for (size_t i = 0; i < s.size();) {
    const char32_t c = rtl::ReadCodePoint(s, i);
    if (const std::string_view entity = rtl::MarkupEntity(c); !entity.empty()) {
      out += entity;
      continue;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      continue;
    }
    out += "&#" + std::to_string(static_cast<uint32_t>(c)) + ";";
  }
}

// A field name as a ROW attribute name: characters an XML name cannot hold become _xHHHH_ (as does
// "_x" itself, so the form is unambiguous); non-ASCII characters stay, in UTF-8; an empty name is "_x_".
std::string RowAttrName(std::u16string_view name) {
  if (name.empty()) return "_x_";
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    bool inner = i > 0 && ((c >= u'0' && c <= u'9') || c == u'-' || c == u'.');
    bool underscore = c == u'_' && !(i + 1 < name.size() && name[i + 1] == u'x');
    if (letter || inner || underscore) {
      out += static_cast<char>(c);
    } else if (c >= 0x80) {
      std::vector<uint8_t> u8;
      size_t n = (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size()) ? 2 : 1;
      codec::AppendUtf8(u8, name.substr(i, n));
      out.append(u8.begin(), u8.end());
      i += n - 1;
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += "_x";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
      out += '_';
    }
  }
  return out;
}

// ROW attribute names of the fields in order; a name met before gets "_x0023_" (#) and the lowest
// number from 2 on that no earlier field has taken. Names taken are hashed, and each base name
// remembers where its numbering stands (taken names are never given back), so thousands of
// repeats cost no more than thousands of distinct names.
std::vector<std::string> UniqueRowNames(const std::vector<std::u16string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  std::unordered_set<std::string> taken;
  std::unordered_map<std::string, int> nextNumber;
  for (const auto& n : names) {
    std::string base = RowAttrName(n), candidate = base;
    if (taken.count(candidate)) {
      int& k = nextNumber.try_emplace(base, 2).first->second;
      for (;; ++k) {
        candidate = base + "_x0023_" + std::to_string(k);
        if (!taken.count(candidate)) break;
      }
    }
    taken.insert(candidate);
    out.push_back(std::move(candidate));
  }
  return out;
}

void AppendDouble(std::string& out, double d) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  out.append(buf, res.ptr);
}

void AppendPadded(std::string& out, int v, int width) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (v < 0) out += '-';
  for (int i = static_cast<int>(s.size()); i < width; ++i) out += '0';
  out += s;
}

void AppendDate(std::string& out, double dt) {
  rtl::DateParts p = rtl::DecodeDate(dt);
  AppendPadded(out, p.year, 4);
  AppendPadded(out, p.month, 2);
  AppendPadded(out, p.day, 2);
}

void AppendTime(std::string& out, double dt) {
  rtl::TimeParts t = rtl::DecodeTime(dt);
  AppendPadded(out, t.hour, 2);
  out += ':';
  AppendPadded(out, t.minute, 2);
  out += ':';
  AppendPadded(out, t.second, 2);
  AppendPadded(out, t.millisecond, 3);
}

}  // namespace

namespace {

// The field kind a FIELD element's fieldtype and SUBTYPE name; ftUnknown for kinds not kept.
TFieldType FieldKindOf(const std::string& type, std::u16string_view subtype) {
  auto sub = [&](std::u16string_view x) { return rtl::SameTextAscii(subtype, x); };
  if (type == "boolean") return ftBoolean;
  if (type == "i1" || type == "i2" || type == "ui1") return ftSmallint;
  if (type == "i4" || type == "ui2") return sub(u"Autoinc") ? ftAutoInc : ftInteger;
  if (type == "i8" || type == "ui4") return ftLargeint;
  if (type == "r8" || type == "fixed" || type == "fixedFMT") return sub(u"Money") ? ftCurrency : ftFloat;
  if (type == "string") return ftString;
  if (type == "string.uni") return ftWideString;
  if (type == "date") return ftDate;
  if (type == "time" || type == "dateTime") return ftDateTime;
  if (type == "SQLdateTime") return ftTimeStamp;
  if (type == "bin.hex") {
    if (sub(u"Text") || sub(u"Memo") || sub(u"Formatted")) return ftMemo;
    if (sub(u"WideText")) return ftWideMemo;
    if (sub(u"Graphics")) return ftGraphic;
    if (sub(u"TypedBinary")) return ftTypedBinary;
    return ftBlob;
  }
  return ftUnknown;
}

// A date, a time or a date and time ("yyyymmdd", "hh:mm:ss..." or both joined by 'T' or a blank).
bool ParseDateTime(std::u16string_view v, double& out) {
  double d = 0, t = 0;
  bool ok = true;
  const size_t used = ParseDate(v, d);
  if (used == 0) {
    ok = ParseTime(v, t);  // a time field
    d = 0;
  } else if (used < v.size()) {
    ok = (v[used] == u'T' || v[used] == u' ') && ParseTime(v.substr(used + 1), t);
  }
  out = d < 0 ? d - t : d + t;
  return ok;
}

// Reads a data packet's elements into field definitions and a store, one element at a time.
class PacketReader {
 public:
  PacketReader(const std::string& name, TFieldDefs& defs, ClientStore& store)
      : name_(name), defs_(defs), store_(store) {}

  // Text is taken as UTF-8, a byte that starts no UTF-8 character as Latin-1 (8-bit text written by
  // other programs); markup errors name the byte where they were met.
  void Read(const uint8_t* data, size_t size) {
    xml::TMemorySource stream(data, size);
    try {
      xml::TXmlStreamReader chars(stream, xml::TXmlStreamReader::TInvalidUtf8::Latin1);
      xml::TXmlTokenizer tokens(chars, kPacketXml);
      ReadElements(tokens, size);
    } catch (const EDatabaseError&) {
      throw;
    } catch (const xml::EXmlTooLong& e) {
      Fail(name_, e.what());  // says where
    } catch (const xml::EXmlError& e) {
      Fail(name_, std::string(e.what()) + " (byte " + std::to_string(e.ByteOffset()) + ")");
    } catch (const rtl::Exception& e) {
      Fail(name_, e.what());
    }
  }

 private:
  struct XField {
    std::u16string rowName;
    int def = -1;
  };

  void ReadElements(xml::TXmlTokenizer& tokens, size_t size) {
    using xml::TXmlTokenKind;
    std::vector<std::u16string> path(kMaxDepth);  // names of the open elements, path[0 .. depth)
    size_t depth = 0;
    bool sawRoot = false, closedRoot = false;
    defs_.Clear();
    while (!closedRoot) {
      const TXmlTokenKind kind = tokens.Next(xml::TXmlTextMode::Skip, nullptr);
      if (kind == TXmlTokenKind::End) break;
      const std::u16string_view tag = tokens.Name();
      if (kind == TXmlTokenKind::StartTag || kind == TXmlTokenKind::EmptyTag) {
        if (depth == 0 && tag != u"DATAPACKET") Fail(name_, "not a data packet (no DATAPACKET element)");
        sawRoot = true;
        if (tag == u"FIELD" && depth == 3 && path[1] == u"METADATA" && path[2] == u"FIELDS")
          ReadField(tokens);
        else if (tag == u"ROW" && depth == 2 && path[1] == u"ROWDATA")
          ReadRow(tokens);
        if (kind == TXmlTokenKind::StartTag) {
          if (depth >= kMaxDepth) Fail(name_, "elements nested too deeply");
          path[depth++].assign(tag);
        } else if (depth == 0) {  // <DATAPACKET/>: an empty packet
          closedRoot = true;
        }
      } else if (kind == TXmlTokenKind::EndTag) {
        if (depth == 0 || path[depth - 1] != tag)
          Fail(name_, "a misplaced end tag </" + rtl::Utf16ToUtf8(tag) + ">");
        closedRoot = --depth == 0;
      }  // comments, processing instructions, CDATA and a document type are passed over
    }
    if (!sawRoot) Fail(name_, "not a data packet (no DATAPACKET element)");
    if (!closedRoot) Fail(name_, "the file is cut short at byte " + std::to_string(size));
    if (!storeReady_) store_.Reset(defs_);
  }

  // The decoded value of the current tag's attribute i.
  const std::u16string& Value(xml::TXmlTokenizer& tokens, int i) {
    tokens.DecodeAttributeValue(static_cast<size_t>(i), value_);
    return value_;
  }

  // A FIELD element: a field definition when its kind is kept and no row has been read yet.
  void ReadField(xml::TXmlTokenizer& tokens) {
    const int an = FindAttr(tokens, u"attrname");
    std::u16string fname = an >= 0 ? Value(tokens, an) : std::u16string();
    xfieldNames_.push_back(fname);
    std::u16string subtype;
    if (const int st = FindAttr(tokens, u"SUBTYPE"); st >= 0) subtype = Value(tokens, st);
    int width = -1;
    if (const int wa = FindAttr(tokens, u"WIDTH"); wa >= 0) {
      int64_t v = 0;
      if (rtl::TryStrToInt(Value(tokens, wa), v) && v >= 0 && v <= std::numeric_limits<int>::max())
        width = static_cast<int>(v);
    }
    const int ft = FindAttr(tokens, u"fieldtype");
    const TFieldType kind =
        FieldKindOf(ft >= 0 ? rtl::Utf16ToUtf8(Value(tokens, ft)) : std::string(), subtype);
    XField xf;
    if (kind != ftUnknown && an >= 0 && !storeReady_) {
      bool required = false;
      if (const int rq = FindAttr(tokens, u"required"); rq >= 0) {
        const std::u16string& r = Value(tokens, rq);
        required = r == u"true" || r == u"TRUE";
      }
      int sz = IsStringKind(kind) ? (width >= 0 ? width : 255) : 0;
      xf.def = defs_.Count();
      defs_.Add(std::move(fname), kind, sz, required);
    }
    xfields_.push_back(std::move(xf));
  }

  // The first ROW fixes the layout: the store is made and the row attribute names are assigned.
  void PrepareStore() {
    store_.Reset(defs_);
    storeReady_ = true;
    std::vector<std::string> rowNames = UniqueRowNames(xfieldNames_);
    for (size_t k = 0; k < xfields_.size(); ++k) {
      xfields_[k].rowName = rtl::Utf8ToUtf16(rowNames[k]);
      rowAttrField_.emplace(xfields_[k].rowName, k);
    }
  }

  // A ROW element: one record, unless its state marks it original, deleted or unused.
  void ReadRow(xml::TXmlTokenizer& tokens) {
    if (!storeReady_) PrepareStore();
    if (const int rs = FindAttr(tokens, u"RowState"); rs >= 0) {
      int64_t v = 0;
      if (rtl::TryStrToInt(Value(tokens, rs), v) && (v & (kStatusOriginal | kStatusDeleted | kStatusUnused)))
        return;
    }
    if (++rowsRead_ % 4096 == 0) store_.LookAtMemory(name_);
    row_.assign(store_.nf, Cell());
    size_t hint = 0;
    for (size_t i = 0; i < tokens.AttributeCount(); ++i) {
      const std::u16string_view attrName = tokens.Attribute(i).Name;
      // Field look-up by name, trying the next field in order first.
      int def = -1;
      if (hint < xfields_.size() && xfields_[hint].rowName == attrName) {
        def = xfields_[hint].def;
        ++hint;
      } else if (auto it = rowAttrField_.find(std::u16string(attrName)); it != rowAttrField_.end()) {
        def = xfields_[it->second].def;
        hint = it->second + 1;
      }
      if (def >= 0) ReadValue(row_[static_cast<size_t>(def)], defs_[def], Value(tokens, static_cast<int>(i)));
    }
    store_.natural.push_back(store_.AddRecord(row_.data()));
  }

  // One attribute of a ROW into its cell; a value the field cannot hold fails the read.
  void ReadValue(Cell& c, const TFieldDef& def, const std::u16string& v) {
    const TFieldType kind = def.DataType;
    bool ok = true;
    switch (SlotOf(kind)) {
      case Slot::Int: {
        int64_t x = 0;
        ok = rtl::TryStrToInt(v, x);
        c.i = x;
        break;
      }
      case Slot::Float: {
        double x = 0;
        ok = rtl::TryStrToFloat(v, x, rtl::InvariantFormatSettings());
        c.d = x;
        break;
      }
      case Slot::Bool:
        if (rtl::SameTextAscii(v, u"TRUE") || v == u"1")
          c.i = 1;
        else if (rtl::SameTextAscii(v, u"FALSE") || v == u"0")
          c.i = 0;
        else
          ok = false;
        break;
      case Slot::Date: {
        double x = 0;
        ok = ParseDateTime(v, x);
        c.d = x;
        break;
      }
      case Slot::Text:
        ReadText(c, kind, v);
        break;
      case Slot::Bytes: {
        bytes_.clear();
        if (!rtl::TryBase64Decode(v, bytes_, rtl::Base64Padding::Strict)) {
          bytes_.clear();
          std::string u8 = rtl::Utf16ToUtf8(v);
          bytes_.assign(u8.begin(), u8.end());
        }
        store_.SetBytes(c, bytes_.data(), bytes_.size());
        break;
      }
      case Slot::None:
        ok = false;
        break;
    }
    if (!ok)
      Fail(name_, "the value \"" + rtl::Utf16ToUtf8(v) + "\" of field '" + rtl::Utf16ToUtf8(def.Name) +
                      "' cannot be read");
    c.null = 0;
  }

  // Memos are written as base64 of their bytes (UTF-16LE for wide memos); other texts as they stand.
  void ReadText(Cell& c, TFieldType kind, const std::u16string& v) {
    if (kind == ftMemo || kind == ftWideMemo) {
      bytes_.clear();
      if (rtl::TryBase64Decode(v, bytes_, rtl::Base64Padding::Strict)) {
        std::u16string txt;
        if (kind == ftWideMemo)
          codec::AppendUtf16Le(txt, bytes_.data(), bytes_.size());
        else
          codec::AppendAnsi(txt, bytes_.data(), bytes_.size());
        store_.SetText(c, txt);
        return;
      }
    }
    store_.SetText(c, v);
  }

  const std::string& name_;
  TFieldDefs& defs_;
  ClientStore& store_;
  bool storeReady_ = false;
  std::vector<XField> xfields_;
  std::vector<std::u16string> xfieldNames_;
  std::unordered_map<std::u16string, size_t> rowAttrField_;  // row attribute name -> index in xfields_
  std::u16string value_;                                     // the attribute value last decoded
  std::vector<uint8_t> bytes_;                               // a blob or memo decoded
  std::vector<Cell> row_;                                    // the record being read
  size_t rowsRead_ = 0;
};

}  // namespace

void ReadXmlPacket(const uint8_t* data, size_t size, const std::string& name, TFieldDefs& defs,
                   ClientStore& store) {
  PacketReader(name, defs, store).Read(data, size);
}

namespace {

// The fieldtype, SUBTYPE and readonly attributes a field of the kind is written with.
struct TPacketFieldType {
  const char* type = "bin.hex";
  const char* subtype = nullptr;
  bool readonly = false;
};

TPacketFieldType PacketFieldType(TFieldType kind) {
  TPacketFieldType t;
  switch (kind) {
    case ftSmallint:
      t.type = "i2";
      break;
    case ftInteger:
      t.type = "i4";
      break;
    case ftLargeint:
      t.type = "i8";
      break;
    case ftAutoInc:
      t.type = "i4", t.subtype = "Autoinc", t.readonly = true;
      break;
    case ftBoolean:
      t.type = "boolean";
      break;
    case ftFloat:
      t.type = "r8";
      break;
    case ftCurrency:
      t.type = "r8", t.subtype = "Money";
      break;
    case ftDate:
      t.type = "date";
      break;
    case ftDateTime:
      t.type = "dateTime";
      break;
    case ftTimeStamp:
      t.type = "SQLdateTime";
      break;
    case ftString:
      t.type = "string";
      break;
    case ftWideString:
      t.type = "string.uni";
      break;
    case ftMemo:
      t.subtype = "Text";
      break;
    case ftWideMemo:
      t.subtype = "WideText";
      break;
    case ftGraphic:
      t.subtype = "Graphics";
      break;
    case ftTypedBinary:
      t.subtype = "TypedBinary";
      break;
    default:
      t.subtype = "Binary";
      break;
  }
  return t;
}

}  // namespace

std::vector<uint8_t> WriteXmlPacket(const TFieldDefs& defs, const ClientStore& st) {
  std::string o;
  o.reserve(256 + st.natural.size() * 64);
  o += "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
  size_t nf = static_cast<size_t>(defs.Count());
  for (size_t f = 0; f < nf; ++f) {
    const TFieldDef& d = defs[static_cast<int>(f)];
    const TPacketFieldType t = PacketFieldType(d.DataType);
    o += "<FIELD attrname=\"";
    AppendEscaped(o, d.Name);
    o += "\" fieldtype=\"";
    o += t.type;
    o += '"';
    if (d.Required) o += " required=\"true\"";
    if (t.readonly) o += " readonly=\"true\"";
    if (t.subtype) {
      o += " SUBTYPE=\"";
      o += t.subtype;
      o += '"';
    }
    if (IsStringKind(d.DataType)) o += " WIDTH=\"" + std::to_string(d.Size) + "\"";
    o += "/>";
  }
  o += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
  std::vector<std::u16string> fieldNames;
  for (const auto& d : defs) fieldNames.push_back(d.Name);
  std::vector<std::string> names = UniqueRowNames(fieldNames);
  std::vector<uint8_t> raw;
  std::vector<Cell> row(nf);
  for (uint32_t id : st.natural) {
    st.Fetch(id, row.data());
    o += "<ROW";
    for (size_t f = 0; f < nf; ++f) {
      const Cell& c = row[f];
      if (c.null) continue;
      const TFieldDef& d = defs[static_cast<int>(f)];
      o += ' ';
      o += names[f];
      o += "=\"";
      switch (SlotOf(d.DataType)) {
        case Slot::Int:
          o += std::to_string(c.i);
          break;
        case Slot::Float:
          AppendDouble(o, c.d);
          break;
        case Slot::Bool:
          o += c.i ? "TRUE" : "FALSE";
          break;
        case Slot::Date:
          AppendDate(o, c.d);
          if (d.DataType != ftDate) {
            o += 'T';
            AppendTime(o, c.d);
          }
          break;
        case Slot::Text:
          if (IsTextBlobKind(d.DataType)) {
            raw.clear();
            std::u16string_view s = st.Text(c);
            if (d.DataType == ftWideMemo) {
              for (char16_t ch : s)
                raw.push_back(static_cast<uint8_t>(ch)), raw.push_back(static_cast<uint8_t>(ch >> 8));
            } else {
              codec::AppendUtf8(raw, s);
            }
            o += rtl::Base64Encode(raw);
          } else {
            AppendEscaped(o, st.Text(c));
          }
          break;
        case Slot::Bytes:
          o += rtl::Base64Encode({st.Bytes(c), c.len});
          break;
        case Slot::None:
          break;
      }
      o += '"';
    }
    o += "/>";
  }
  o += "</ROWDATA></DATAPACKET>";
  return std::vector<uint8_t>(o.begin(), o.end());
}

}  // namespace cds
