/*
 * Turns one external link part into a SUPBOOK record. ReadXlsxExternalLink selects the part by its
 * relationship id and walks its root; the child it meets decides whether ReadExternalBook or
 * ReadItems fills link.Book, which has to exist before names or cached values can go into it.
 * Cached cells pass from ReadSheetData through XlsxCachedCellValue into the book's store for their
 * sheet. A failure costs the smallest piece that can be given up: an unreadable value is left out,
 * a refused name is kept as written, and a part that breaks off becomes an empty book.
 */
#include "workbook/xlsx/xlsx_external_link.h"

#include <algorithm>

#include "platform/rtl/convert.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/cell_address.h"
#include "workbook/cells/date_serial.h"
#include "workbook/cells/keywords.h"
#include "workbook/foundations/base64_iso8601.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/foundations/xml/more_name_tags.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

// A piece of the link (an external name, a cached value) kept as written or left out.
void Trace(const std::u16string& message, const std::u16string& what) {
  ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(message, what));
}

// A SUPBOOK of a DDE or OLE link: no sheets, the virtual path "first\x03second".
std::unique_ptr<TSupBookRecord> LinkSupBook(const std::u16string& first, const std::u16string& second) {
  // The body is two zero bytes, the length as a little-endian word, the byte 1, and then two bytes
  // per character, low byte first. For "A" and "BC" the path has 4 characters, so the record takes
  // 5 + 8 = 13 bytes.
  const std::u16string path = first + char16_t(3) + second;
  // The length field has 16 bits, so a longer path is cut at 65535 characters. The loop below
  // stops at the same n, which keeps the count and the data in step.
  const size_t n = std::min<size_t>(path.size(), 0xFFFF);
  std::vector<uint8_t> data = {0, 0, static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8), 1};
  for (size_t i = 0; i < n; ++i) {
    data.push_back(static_cast<uint8_t>(path[i] & 0xFF));
    data.push_back(static_cast<uint8_t>(path[i] >> 8));
  }
  return TSupBookRecord::CreateFromData(data.data(), data.size());
}

}  // namespace

TCellValue XlsxCachedCellValue(std::u16string_view type, const std::u16string& text, bool dates1904) {
  // Tested before the type, so even a "str" cell with no text gives an empty value and not an
  // empty string.
  if (text.empty()) return TCellValue();
  static const TTagSwitch kTypes{TXlsxTag::n, TXlsxTag::b, TXlsxTag::d, TXlsxTag::e, TXlsxTag::str};
  // No type is a number.
  switch (type.empty() ? TXlsxTag::n : kTypes(type)) {
    case TXlsxTag::n: {
      double v = 0;
      // ReadSheetData catches this, leaves out the one value and goes on.
      if (!TryParseNumberText(text, false, v)) throw rtl::Exception("bad number");
      return TCellValue::FromNumber(v);
    }
    case TXlsxTag::b:
      return TCellValue::FromBoolean(ParseXmlBoolean(text));
    case TXlsxTag::d: {
      double v = ParseIso8601DateTime(text);
      // The 1904 date system starts 1462 days after the 1900 one: serial 1463 becomes 1.
      if (dates1904) v -= 1462;
      return TCellValue::FromNumber(v);
    }
    case TXlsxTag::e:
      return TCellValue::FromError(TextToErrorCode(text, true));
    case TXlsxTag::str:
      return TCellValue::FromString(text);
    default:  // shared and inline strings, and words of no type, store none
      return TCellValue();
  }
}

namespace {

// Appends the name the builder makes. A name the builders refuse (too long for a record) keeps its
// place as written, so that the names after it keep their numbers, with a trace entry.
namespace T = TXlsxTag;

// The builder runs inside the try and before the list changes, so a refusal leaves no half entry
// and one record is appended either way. An exception of another kind is not caught here and ends
// the reading of the link.
template <class F>
void AddExternName(TXlsxExternalLink& link, int32_t sheetWord, const std::u16string& name, F&& build) {
  try {
    link.Book->ExternNames().push_back(build());
  } catch (const EVadiDazXlsAdapterException& e) {
    TExternNameRecord asWritten;
    asWritten.SheetWord = sheetWord;
    asWritten.Name = name;
    Trace(u"The external name \"" + name + u"\" is kept as it is written: " + e.Message(), u"definedName");
    link.Book->ExternNames().push_back(std::move(asWritten));
  }
}

// Walks rows, cells and values in nested loops. Each callback has to move the reader past its
// element, wanted or not. Attributes are taken before the walk goes down to the children, because
// they belong to the element the reader stands on.
void ReadSheetData(TOpenXmlReader& reader, TXlsxExternalLink& link, bool dates1904) {
  const int32_t sheetId = reader.GetAttributeInt(u"sheetId", -1);
  // The same slot an .xls file's XCT and CRN records fill: one cache per sheet of the linked workbook.
  TExternalSheetData* cells = sheetId < 0 ? nullptr : link.Book->GetSheetData(sheetId);
  // Without a sheetId, or with one the book has no store for, the whole element is read past and
  // its values are dropped.
  if (cells == nullptr) {
    reader.ReadOuterXml();
    return;
  }
  static const TTagSwitch kRow{T::row};
  static const TTagSwitch kCell{T::cell};
  static const TTagSwitch kValue{T::v};
  ForEachXlsxTag(reader, kRow, [&](int32_t rowTag) {
    if (rowTag != T::row) {
      reader.ReadOuterXml();
      return;
    }
    // The file counts rows from 1, the store from 0: r="3" gives 2.
    const int32_t row = reader.GetAttributeInt(u"r", 0) - 1;
    // One before the first column, so that a first cell without r lands in column 0.
    int32_t col = -1;
    ForEachXlsxTag(reader, kCell, [&](int32_t cellTag) {
      if (cellTag != T::cell) {
        reader.ReadOuterXml();
        return;
      }
      const std::u16string r = reader.GetAttribute(u"r");
      if (r.find_first_not_of(u' ') != std::u16string::npos) {
        int32_t c = 0;
        // Only the letters are used, since the row comes from the row element. "C5" gives c = 3
        // and col = 2, and a following cell without r then gets 3. The error is raised outside the
        // try below, so bad letters are not treated as one unreadable value.
        if (ParseColumnLetters(r, 0, true, c) < 0) RaiseCoreError(TCoreError::InvalidCell, {r});
        col = c - 1;
      } else {
        ++col;
      }
      const std::u16string type = reader.GetAttribute(u"t");
      ForEachXlsxTag(reader, kValue, [&](int32_t valueTag) {
        if (valueTag != T::v) {
          reader.ReadOuterXml();
          return;
        }
        // Read before the try: when the conversion throws, the reader is already past the value
        // and the walk can go on.
        const std::u16string text = reader.ReadElementText();
        try {
          cells->Add(row, col, XlsxCachedCellValue(type, text, dates1904));
        } catch (const rtl::Exception&) {
          Trace(u"The cached value \"" + text + u"\" of a linked workbook cannot be read; it is left out.",
                u"cell");
        }
      });
    });
  });
}

void ReadExternalBook(TOpenXmlReader& reader, TXlsxExternalLink& link, bool dates1904) {
  const std::u16string id = reader.GetRelAttribute(u"id");
  std::u16string target;
  try {
    // A relationship that cannot be resolved leaves the target empty; the book is still built with
    // its names and values.
    if (!id.empty()) target = reader.GetRelationshipTarget(id);
  } catch (const rtl::Exception&) {
    target.clear();
  }
  // Made before the children are walked, because each list below writes into it.
  link.Book = TSupBookRecord::CreateExternal(XlsxLinkTargetToFileName(target), u"");
  static const TTagSwitch kChildren{T::sheetNames, T::definedNames, T::sheetDataSet};
  static const TTagSwitch kSheetName{T::sheetName};
  static const TTagSwitch kDefinedName{T::definedName};
  static const TTagSwitch kSheetData{T::sheetData};
  ForEachXlsxTag(reader, kChildren, [&](int32_t list) {
    if (list == T::sheetNames) {
      ForEachXlsxTag(reader, kSheetName, [&](int32_t child) {
        if (child == T::sheetName) link.Book->FindOrAddSheetName(reader.GetAttribute(u"val"));
        reader.ReadOuterXml();
      });
    } else if (list == T::definedNames) {
      ForEachXlsxTag(reader, kDefinedName, [&](int32_t child) {
        if (child == T::definedName) {
          // A name of a sheet keeps that sheet (the sheet word counts the book's sheets from 1).
          const int32_t sheetWord = reader.GetAttributeInt(u"sheetId", -1) + 1;
          const std::u16string name = reader.GetAttribute(u"name");
          // A missing sheetId gives the word 0, a name tied to no sheet; sheetId 2 gives 3.
          AddExternName(link, sheetWord, name, [&] { return NewExternNameRecord(sheetWord, name); });
        }
        reader.ReadOuterXml();
      });
    } else if (list == T::sheetDataSet) {
      ForEachXlsxTag(reader, kSheetData, [&](int32_t child) {
        if (child == T::sheetData)
          ReadSheetData(reader, link, dates1904);
        else
          reader.ReadOuterXml();
      });
    } else {
      reader.ReadOuterXml();
    }
  });
}

// The items of an OLE link (oleItems, each an oleItem of the main or the x14 namespace) or of a DDE
// link (ddeItems).
void ReadItems(TOpenXmlReader& reader, TXlsxExternalLink& link, bool oleItems) {
  static const TTagSwitch kOleList{T::oleItems};
  static const TTagSwitch kDdeList{T::ddeItems};
  static const TTagSwitch kOleItem{T::oleItem, T::x14_oleItem};
  static const TTagSwitch kDdeItem{T::ddeItem};
  ForEachXlsxTag(reader, oleItems ? kOleList : kDdeList, [&](int32_t list) {
    // A tag switch gives 0 for an element it does not list.
    if (list == 0) {
      reader.ReadOuterXml();
      return;
    }
    // Items are added in document order with the sheet word 0, as they belong to no sheet.
    ForEachXlsxTag(reader, oleItems ? kOleItem : kDdeItem, [&](int32_t child) {
      if (child != 0) {
        const std::u16string name = reader.GetAttribute(u"name");
        const bool advise = reader.GetAttributeBool(u"advise", false);
        const bool preferPicture = reader.GetAttributeBool(u"preferPic", false);
        if (oleItems) {
          const bool icon = reader.GetAttributeBool(u"icon", false);
          AddExternName(link, 0, name,
                        [&] { return TExternNameRecord::CreateOleItem(name, icon, advise, preferPicture); });
        } else {
          const bool ole = reader.GetAttributeBool(u"ole", false);
          AddExternName(link, 0, name,
                        [&] { return TExternNameRecord::CreateDdeItem(name, ole, advise, preferPicture); });
        }
      }
      reader.ReadOuterXml();
    });
  });
}

}  // namespace

std::u16string XlsxLinkTargetToFileName(std::u16string_view target) {
  if (target.substr(0, 8) == u"file:///") target.remove_prefix(8);
  // The pieces between the "%" that have no two hexadecimal digits after them are unescaped, one
  // character per escape; those "%" stay as written.
  std::u16string out;
  out.reserve(target.size());
  size_t from = 0;
  for (size_t i = 0; i < target.size(); ++i) {
    // In "a%20b%zz" the first "%" is passed over and the second ends a piece: "a b", then "%",
    // then "zz" from the last step, together "a b%zz". A "%" with fewer than two characters after
    // it is kept too, as in "100%".
    if (target[i] != u'%' || (i + 2 < target.size() && rtl::HexDigitValue(target[i + 1]) >= 0 &&
                              rtl::HexDigitValue(target[i + 2]) >= 0))
      continue;
    out += UnescapeUriString(target.substr(from, i - from));
    out += u'%';
    from = i + 1;
  }
  out += UnescapeUriString(target.substr(from));
  return out;
}

TXlsxExternalLink ReadXlsxExternalLink(TOpenXmlReader& reader, std::u16string_view relationshipId,
                                       bool dates1904) {
  TXlsxExternalLink link;
  try {
    // Inside the try, so that a part that cannot be selected is handled like one that fails while
    // it is read.
    reader.SelectMainRelatedPartById(relationshipId, reader.Namespaces().MainNamespace());
    static const TTagSwitch kRoot{T::externalLink};
    static const TTagSwitch kChildren{T::externalBook, T::oleLink, T::ddeLink};
    ForEachXlsxRootTag(reader, kRoot, [&](int32_t root) {
      if (root != T::externalLink) {
        reader.ReadOuterXml();
        return;
      }
      ForEachXlsxTag(reader, kChildren, [&](int32_t child) {
        if (child == T::externalBook) {
          ReadExternalBook(reader, link, dates1904);
        } else if (child == T::oleLink) {
          std::u16string target;
          const std::u16string id = reader.GetRelAttribute(u"id");
          try {
            if (!id.empty()) target = XlsxLinkTargetToFileName(reader.GetRelationshipTarget(id));
          } catch (const rtl::Exception&) {
            target.clear();
          }
          link.Book = LinkSupBook(reader.GetAttribute(u"progId"), target);
          ReadItems(reader, link, true);
        } else if (child == T::ddeLink) {
          link.Book = LinkSupBook(reader.GetAttribute(u"ddeService"), reader.GetAttribute(u"ddeTopic"));
          ReadItems(reader, link, false);
        } else if (link.Book) {
          // Kept once there is a link to hold it; an unknown child in front of the link is only
          // read past.
          link.Book->KeptElements.push_back(reader.ReadOuterXml());
        } else {
          reader.ReadOuterXml();
        }
      });
    });
  } catch (const rtl::Exception& e) {
    // A reader set to fail on missing parts passes the exception on to its caller; otherwise it is
    // reported and an empty book is returned.
    if (reader.ErrorActions() & TOpenXmlReader::ErrorActionMissingPart) throw;
    ReportRecoverableError(
        std::make_unique<TXlsxUnreadablePartError>(u"The external link \"" + std::u16string(relationshipId) +
                                                       u"\" cannot be read: " + rtl::Utf8ToUtf16(e.what()),
                                                   std::u16string(relationshipId)));
    // Drops what was read so far, so that a failure midway leaves no half-filled link.
    link.Book.reset();
  }
  // Also reached without an error, when the part holds no link element; callers get a Book in both
  // cases.
  if (!link.Book) link.Book = TSupBookRecord::CreateExternal(u"", u"");
  return link;
}

}  // namespace workbook
