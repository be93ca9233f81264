/*
 * Turns the workbook part of a package into one TXlsxWorkbookInfo, and separately streams the
 * cells of a worksheet part into a caller's sheetData reader. ReadXlsxWorkbookInfo opens the main
 * part and ReadWorkbook sends the children of the root to a reader per element, which all fill the
 * same info object. The XML reader moves forward, so attributes are taken first and the element is
 * then consumed, by ReadOuterXml or by a walk over its children. Elements that are not interpreted
 * are either stored as raw XML or dropped, depending on their tag. ReadXlsxWorksheetCells moves
 * the same reader to another part, so it is a separate step with a relationship id.
 */
#include "workbook/xlsx/xlsx_sheet_reader.h"

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/foundations/xml/name_tags.h"
#include "workbook/xlsx/custom_xml.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

// Entries are added in document order, so the position in info.Sheets is the 0-based sheet number
// that a local defined name refers to.
void ReadSheets(TOpenXmlReader& reader, TXlsxWorkbookInfo& info) {
  static const TTagSwitch kChildren{TXlsxTag::sheet};
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    if (tag == TXlsxTag::sheet) {
      TXlsxSheetEntry e;
      e.Name = reader.GetAttribute(u"name");
      e.State = reader.GetAttribute(u"state");
      // The id attribute belongs to the relationships namespace, unlike the plain ones around it.
      // It is the kind of id that ReadXlsxWorksheetCells takes to find the sheet part.
      e.RelationshipId = reader.GetRelAttribute(u"id");
      // A sheet id that cannot be read ends a strict read; a tolerant one traces it and takes 0.
      e.SheetId = reader.Tolerant() ? reader.GetAttributeInt64(u"sheetId", 0)
                                    : StrToInt64Culture(reader.GetAttribute(u"sheetId"));
      // The entry is complete here because the attributes can no longer be read once the reader
      // has moved on.
      info.Sheets.push_back(std::move(e));
    }
    // Stands outside the if so that a sheet and a foreign child are both consumed; the returned
    // text is not needed.
    reader.ReadOuterXml();
  });
}

// An absent attribute takes the same default as the field in TXlsxWorkbookView, so an element
// without attributes gives the same view as a default-made one.
void ReadWorkbookView(TOpenXmlReader& reader, TXlsxWorkbookInfo& info) {
  TXlsxWorkbookView v;
  v.ActiveTab = reader.GetAttributeInt(u"activeTab", 0);
  v.FirstSheet = reader.GetAttributeInt(u"firstSheet", 0);
  v.X = reader.GetAttributeInt(u"xWindow", 0);
  v.Y = reader.GetAttributeInt(u"yWindow", 0);
  v.Width = reader.GetAttributeInt(u"windowWidth", 0);
  v.Height = reader.GetAttributeInt(u"windowHeight", 0);
  v.TabRatio = reader.GetAttributeInt(u"tabRatio", 600);
  // The flags are collected into one word. With no attributes the three show bits give 0x8 + 0x10
  // + 0x20 = 0x38; visibility "hidden" with showSheetTabs off gives 0x8 + 0x10 + 0x1 = 0x19.
  uint16_t o = 0;
  if (reader.GetAttributeBool(u"minimized", false)) o |= 0x2;
  if (reader.GetAttributeBool(u"showHorizontalScroll", true)) o |= 0x8;
  if (reader.GetAttributeBool(u"showVerticalScroll", true)) o |= 0x10;
  if (reader.GetAttributeBool(u"showSheetTabs", true)) o |= 0x20;
  // This bit is inverted: it is set when date grouping is switched off, so a missing attribute
  // leaves it clear.
  if (!reader.GetAttributeBool(u"autoFilterDateGrouping", true)) o |= 0x40;
  static const TTagSwitch kVisibility{TXlsxTag::hidden, TXlsxTag::veryHidden};
  // A missing attribute or a word other than these two sets neither bit, which means a visible
  // window.
  const int32_t visibility = kVisibility(reader.AttributeView(u"visibility"));
  if (visibility == TXlsxTag::hidden) o |= 0x1;
  if (visibility == TXlsxTag::veryHidden) o |= 0x4;
  v.Options = o;
  // Runs after the attributes are read, since walking the children takes the reader off the start
  // tag.
  ForEachXlsxChild(reader, [&](const std::u16string&) { v.KeptElements.push_back(reader.ReadOuterXml()); });
  info.Views.push_back(std::move(v));
}

// HasCalcPr separates an element that holds nothing but defaults from a workbook without the
// element, as the values in Calc are the same in both cases.
void ReadCalcPr(TOpenXmlReader& reader, TXlsxWorkbookInfo& info) {
  TXlsxCalcSettings& c = info.Calc;
  info.HasCalcPr = true;
  c.CalcId = reader.GetAttributeInt64(u"calcId", 0);
  c.CalcMode = reader.GetAttribute(u"calcMode");
  c.FullCalcOnLoad = reader.GetAttributeBool(u"fullCalcOnLoad", false);
  c.RefMode = reader.GetAttribute(u"refMode");
  c.Iterate = reader.GetAttributeBool(u"iterate", false);
  c.IterateCount = reader.GetAttributeInt(u"iterateCount", 100);
  c.IterateDelta = reader.GetAttributeDouble(u"iterateDelta", 0.001);
  c.CalcOnSave = reader.GetAttributeBool(u"calcOnSave", true);
  c.FullPrecision = reader.GetAttributeBool(u"fullPrecision", true);
  // The manual count matters only while concurrent calculation is on. Neither attribute gives -1,
  // a count of 4 alone gives 4, and concurrentCalc off gives 0 whatever the count says.
  c.ThreadCount = reader.GetAttributeBool(u"concurrentCalc", true)
                      ? reader.GetAttributeInt(u"concurrentManualCount", -1)
                      : 0;
  c.ForceFullCalc = reader.GetAttributeBool(u"forceFullCalc", false);
  reader.ReadOuterXml();
}

// The fallbacks passed here repeat the field defaults of TXlsxWorkbookInfo, so the two have to be
// changed together.
void ReadWorkbookPr(TOpenXmlReader& reader, TXlsxWorkbookInfo& info) {
  info.DefaultThemeVersion = reader.GetAttributeInt(u"defaultThemeVersion", 0);
  info.AutoCompressPictures = reader.GetAttributeBool(u"autoCompressPictures", true);
  info.BackupFile = reader.GetAttributeBool(u"backupFile", false);
  info.CheckCompatibility = reader.GetAttributeBool(u"checkCompatibility", false);
  info.CodeName = reader.GetAttribute(u"codeName");
  info.Dates1904 = reader.GetAttributeBool(u"date1904", false);
  info.RefreshAllConnections = reader.GetAttributeBool(u"refreshAllConnections", false);
  info.SaveExternalLinkValues = reader.GetAttributeBool(u"saveExternalLinkValues", true);
  info.ShowBorderUnselectedTables = reader.GetAttributeBool(u"showBorderUnselectedTables", true);
  static const TTagSwitch kObjects{TXlsxTag::none, TXlsxTag::placeholders};
  const int32_t objects = kObjects(reader.AttributeView(u"showObjects"));
  // "none" gives 2 and "placeholders" gives 1; a missing attribute or another word gives 0.
  info.ShowObjects = objects == TXlsxTag::none ? 2 : objects == TXlsxTag::placeholders ? 1 : 0;
  static const TTagSwitch kLinks{TXlsxTag::always, TXlsxTag::never};
  const int32_t links = kLinks(reader.AttributeView(u"updateLinks"));
  // "always" gives 2 and "never" gives 1; a missing attribute or another word gives 0, which
  // leaves the default setting.
  info.UpdateLinks = links == TXlsxTag::always ? 2 : links == TXlsxTag::never ? 1 : 0;
  info.HasWorkbookPr = true;
  info.FilterPrivacy = reader.GetAttributeBool(u"filterPrivacy", false);
  info.HidePivotFieldList = reader.GetAttributeBool(u"hidePivotFieldList", false);
  info.PromptedSolutions = reader.GetAttributeBool(u"promptedSolutions", false);
  info.PublishItems = reader.GetAttributeBool(u"publishItems", false);
  info.ShowInkAnnotation = reader.GetAttributeBool(u"showInkAnnotation", true);
  info.ShowPivotChartFilter = reader.GetAttributeBool(u"showPivotChartFilter", false);
  reader.ReadOuterXml();
}

// Builds the name, its option word and its formula. The formula is the element's text, so it is
// read last, after the attributes.
void ReadDefinedName(TOpenXmlReader& reader, TXlsxWorkbookInfo& info) {
  TXlsxDefinedName n;
  n.Name = reader.GetAttribute(u"name");
  uint32_t o = 0;
  // The length test asks for at least one character after the six of the prefix. The prefix itself
  // is compared with its letter case.
  if (n.Name.size() > 6 && n.Name.compare(0, 6, u"_xlnm.") == 0) {
    // A prefixed name that is not a known built-in gives -1; it then keeps its full text and does
    // not get the 0x20 bit.
    int32_t code = XlsxBuiltinNameCode(n.Name);
    if (code >= 0) {
      // The code itself becomes the character: 13 gives a string of the single character U+000D.
      // Code 0 gives a string of length 1 that holds a null character, so such a name must be
      // handled by its length and not as a null-terminated string.
      n.Name = std::u16string(1, static_cast<char16_t>(code));
      o |= 0x20;
    }
  }
  if (reader.GetAttributeBool(u"hidden", false)) o |= 0x1;
  if (reader.GetAttributeBool(u"function", false)) o |= 0x2;
  if (reader.GetAttributeBool(u"vbProcedure", false)) o |= 0x4;
  if (reader.GetAttributeBool(u"xlm", false)) o |= 0x8;
  // The group number goes into bits 6 to 11: group 14 becomes 0x380. The cast comes before the
  // shift so that a negative number is shifted as unsigned, and the mask keeps a number above 63
  // from running into the higher flags.
  o |= (static_cast<uint32_t>(reader.GetAttributeInt(u"functionGroupId", 0)) << 6) & 0x0FC0;
  if (reader.GetAttributeBool(u"publishToServer", false)) o |= 0x2000;
  if (reader.GetAttributeBool(u"workbookParameter", false)) o |= 0x4000;
  n.OptionFlags = o;
  n.ShortcutKey = reader.GetAttribute(u"shortcutKey");
  n.CustomMenu = reader.GetAttribute(u"customMenu");
  n.Description = reader.GetAttribute(u"description");
  n.Help = reader.GetAttribute(u"help");
  n.StatusBar = reader.GetAttribute(u"statusBar");
  n.Comment = reader.GetAttribute(u"comment");
  n.SheetIndex = reader.GetAttributeInt(u"localSheetId", -1);
  // An element without content has no text to read, so the reader is stepped past it and the comma
  // expression yields an empty formula.
  n.Formula = reader.IsEmptyElement() ? (reader.Read(), std::u16string()) : reader.ReadElementText();
  info.Names.push_back(std::move(n));
}

// The relationship ids of the elements of the tag at any depth below the current element, which the
// reader moves past.
void CollectRelationshipIds(TOpenXmlReader& reader, const TTagSwitch& tags, int32_t tag,
                            std::vector<std::u16string>& ids) {
  // Taken from the reader's namespaces instead of a fixed string, so the ids are looked up under
  // the relationships namespace the reader works with.
  const std::u16string rels = reader.Namespaces().RelationshipsNamespace();
  // A std::function, because the lambda has to call itself by name to descend. It captures by
  // reference and does not outlive this call.
  std::function<void()> walk = [&]() {
    ForEachXlsxTag(reader, tags, [&](int32_t child) {
      if (child == tag) {
        ids.push_back(reader.GetAttributeNs(u"id", rels));
        // A match is consumed whole, so a further element of the same tag nested inside it is not
        // collected.
        reader.ReadOuterXml();
      } else if (reader.IsEmptyElement()) {
        // There is nothing to descend into, so the element is just consumed.
        reader.ReadOuterXml();
      } else {
        // An element of another tag may hold matches deeper down, so its children are walked in
        // the same way and the ids keep document order.
        walk();
      }
    });
  };
  walk();
}

// The workbook part's extensions that readers take, by their uri (letter case included).
enum class TWorkbookExtension { None, SlicerCaches, TimelineCaches, PivotCaches };

// The comparison is exact: a known uri in other letter case gives None and its entry is kept as a
// record. Both slicer uris share one value, because the list element inside the entry decides
// between sheet and table slicers.
TWorkbookExtension WorkbookExtensionOfUri(std::u16string_view uri) {
  if (uri == u"{BBE1A952-AA13-448e-AADC-164F8A28A991}" || uri == u"{46BE6895-7355-4a93-B00E-2C351335B9C9}")
    return TWorkbookExtension::SlicerCaches;
  if (uri == u"{D0CA8CA8-9F24-4464-BF8E-62219DCF47F9}") return TWorkbookExtension::TimelineCaches;
  if (uri == u"{876F7934-8845-4945-9796-88D515C7AA90}" || uri == u"{841E416B-1EF1-43b6-AB56-02D37102CBD5}" ||
      uri == u"{A2CB5862-8E78-49c6-8D9D-AF26E26ADB89}")
    return TWorkbookExtension::PivotCaches;
  return TWorkbookExtension::None;
}

// The extensions of the workbook part, dispatched on their uri; every other entry is kept as a
// record with its uri, and an empty list whole.
void ReadWorkbookExtLst(TOpenXmlReader& reader, TXlsxWorkbookInfo& info) {
  if (reader.IsEmptyElement()) {
    AddFutureStorage(info.KeptExtLst, TFutureStorageRecord::Create(&reader));
    return;
  }
  // Pivot cache extensions count as known although nothing is taken from them here. That way they
  // reach the callback, which consumes them, and do not end up as records in ExtLstElements.
  const auto known = [](const std::u16string& uri) {
    return WorkbookExtensionOfUri(uri) != TWorkbookExtension::None;
  };
  const auto read = [&](TOpenXmlReader& r, const std::u16string& uri) {
    switch (WorkbookExtensionOfUri(uri)) {
      case TWorkbookExtension::SlicerCaches: {
        // slicerCaches in the 2009 namespace, or in the 2010/11 one for table slicers.
        static const TTagSwitch kLists{TXlsxTag::x14_slicerCaches, TXlsxTag::x15_slicerCaches};
        static const TTagSwitch kCaches{TXlsxTag::x14_slicerCache};
        ForEachXlsxTag(r, kLists, [&](int32_t list) {
          // Elements outside the tag switch arrive as 0.
          if (list == 0) {
            r.ReadOuterXml();
            return;
          }
          // Both lists hold the same x14 slicerCache elements, so the tag of the list alone picks
          // the vector that gets the ids.
          CollectRelationshipIds(
              r, kCaches, TXlsxTag::x14_slicerCache,
              list == TXlsxTag::x15_slicerCaches ? info.TableSlicerCacheIds : info.SlicerCacheIds);
        });
        break;
      }
      case TWorkbookExtension::TimelineCaches: {
        static const TTagSwitch kRefs{TXlsxTag::x15_timelineCacheRef};
        // The search goes to any depth, so the element that wraps the references does not have to
        // be named.
        CollectRelationshipIds(r, kRefs, TXlsxTag::x15_timelineCacheRef, info.TimelineCacheIds);
        break;
      }
      case TWorkbookExtension::PivotCaches:
      case TWorkbookExtension::None:
        // The pivot caches of the extensions are read with the workbook's pivot caches.
        r.ReadOuterXml();
        break;
    }
  };
  ReadExtLst(reader, info.ExtLstElements, known, read);
}

// The workbook settings no reader takes, kept as written.
bool IsKeptWorkbookElement(int32_t tag) {
  using namespace TXlsxTag;
  // A tag tested here must also be in WorkbookTags; otherwise it reaches ReadWorkbook as 0 and the
  // element is dropped instead of kept.
  return tag == customWorkbookViews || tag == fileRecoveryPr || tag == functionGroups || tag == oleSize ||
         tag == smartTagPr || tag == smartTagTypes || tag == webPublishing || tag == webPublishObjects;
}

// The tags that ReadWorkbook can tell apart. A new case in its switch has no effect until its tag
// is listed here.
const TTagSwitch& WorkbookTags() {
  using namespace TXlsxTag;
  static const TTagSwitch tags{sheets,         workbookPr,         bookViews,        calcPr,
                               definedNames,   externalReferences, fileVersion,      workbookProtection,
                               extLst,         pivotCaches,        fileSharing,      customWorkbookViews,
                               fileRecoveryPr, functionGroups,     oleSize,          smartTagPr,
                               smartTagTypes,  webPublishing,      webPublishObjects};
  return tags;
}

void ReadWorkbook(TOpenXmlReader& reader, TXlsxWorkbookInfo& info) {
  static const TTagSwitch kViews{TXlsxTag::workbookView};
  static const TTagSwitch kNames{TXlsxTag::definedName};
  static const TTagSwitch kReferences{TXlsxTag::externalReference};
  ForEachXlsxTag(reader, WorkbookTags(), [&](int32_t tag) {
    switch (tag) {
      case TXlsxTag::sheets:
        ReadSheets(reader, info);
        break;
      case TXlsxTag::workbookPr:
        ReadWorkbookPr(reader, info);
        break;
      case TXlsxTag::bookViews:
        // There may be several views; they are added in document order.
        ForEachXlsxTag(reader, kViews, [&](int32_t child) {
          if (child == TXlsxTag::workbookView)
            ReadWorkbookView(reader, info);
          else
            reader.ReadOuterXml();
        });
        break;
      case TXlsxTag::calcPr:
        ReadCalcPr(reader, info);
        break;
      case TXlsxTag::definedNames:
        ForEachXlsxTag(reader, kNames, [&](int32_t child) {
          if (child == TXlsxTag::definedName)
            ReadDefinedName(reader, info);
          else
            reader.ReadOuterXml();
        });
        break;
      case TXlsxTag::externalReferences:
        ForEachXlsxTag(reader, kReferences, [&](int32_t child) {
          if (child == TXlsxTag::externalReference)
            info.ExternalLinkIds.push_back(reader.GetRelAttribute(u"id"));
          // Consumes both kinds of child, after the relationship id of a reference has been taken.
          reader.ReadOuterXml();
        });
        break;
      case TXlsxTag::fileVersion:
        info.ApplicationCodeName = reader.GetAttribute(u"codeName");
        // Set because LastEdited and RupBuild carry defaults that do not show whether the element
        // was there.
        info.HasFileVersion = true;
        info.LastEdited = reader.GetAttributeInt(u"lastEdited", 4);
        info.RupBuild = reader.GetAttributeInt(u"rupBuild", -1);
        reader.ReadOuterXml();
        break;
      case TXlsxTag::workbookProtection:
        info.LockStructure = reader.GetAttributeBool(u"lockStructure", false);
        info.LockWindows = reader.GetAttributeBool(u"lockWindows", false);
        // The two lock flags are read out and the whole element is stored as well, so its
        // remaining attributes are not lost. The flags come first because ReadOuterXml leaves the
        // element.
        info.KeptElements.push_back(reader.ReadOuterXml());
        break;
      case TXlsxTag::extLst:
        ReadWorkbookExtLst(reader, info);
        break;
      case TXlsxTag::pivotCaches:
      case TXlsxTag::fileSharing:
        info.KeptElements.push_back(reader.ReadOuterXml());
        break;
      default:
        // Settings that are kept as text and children that WorkbookTags does not list both end
        // here; the latter are dropped.
        if (IsKeptWorkbookElement(tag))
          info.KeptWorkbookElements.push_back(reader.ReadOuterXml());
        else
          reader.ReadOuterXml();
        break;
    }
  });
}

}  // namespace

// State stays as written, and the number is worked out on each call. An empty or unknown word
// counts as visible.
int32_t TXlsxSheetEntry::Visibility() const {
  static const TTagSwitch kStates{TXlsxTag::hidden, TXlsxTag::veryHidden};
  const int32_t state = kStates(State);
  return state == TXlsxTag::hidden ? 1 : state == TXlsxTag::veryHidden ? 2 : 0;
}

int32_t XlsxBuiltinNameCode(std::u16string_view name) {
  // The keyword tags 60..73 of the built-in names, each with its BIFF8 one-character code.
  static constexpr std::array<int32_t, 14> kCodeOfTag = {13, 10, 2, 11, 1, 0, 5, 9, 4, 3, 6, 7, 8, 12};
  const int32_t tag = BuiltInNameTag(name);
  // The tag range is checked before it indexes the table: tag 60 reads entry 0 and gives 13, tag
  // 73 reads entry 13 and gives 12, and a name that is not built in gives -1.
  return tag >= 60 && tag <= 73 ? kCodeOfTag[static_cast<size_t>(tag - 60)] : -1;
}

TXlsxWorkbookInfo ReadXlsxWorkbookInfo(TOpenXmlReader& reader) {
  TXlsxWorkbookInfo info;
  // Must come first: it puts the reader on the workbook part and also fills the two package flags,
  // which are not read from the workbook element.
  reader.OpenMainPart(info.MacroEnabled, info.IsTemplate);
  static const TTagSwitch kRoot{TXlsxTag::workbook};
  // A root other than workbook is passed over, which leaves the info with its defaults apart from
  // those two flags.
  ForEachXlsxRootTag(reader, kRoot, [&](int32_t tag) {
    if (tag == TXlsxTag::workbook)
      ReadWorkbook(reader, info);
    else
      reader.ReadOuterXml();
  });
  return info;
}

void ReadXlsxWorksheetCells(TOpenXmlReader& reader, std::u16string_view relationshipId,
                            TXlsxSheetDataReader& cells) {
  // Takes the reader away from the part it was on, so reading the workbook has to be finished
  // before this call.
  reader.SelectWorkbookRelatedPart(relationshipId);
  static const TTagSwitch kChildren{TXlsxTag::sheetData, TXlsxTag::sheetFormatPr};
  // The name of the root element is not checked; its children are walked whatever it is called.
  ForEachXlsxRoot(reader, [&](const std::u16string&) {
    ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
      if (tag == TXlsxTag::sheetData) {
        // No reader is handed over, so the cells object must have been made over this same reader,
        // which now stands on sheetData.
        cells.ReadSheetData();
      } else if (tag == TXlsxTag::sheetFormatPr) {
        const std::u16string ht = reader.GetAttribute(u"defaultRowHeight");
        // Without the attribute the DefaultRowHeight already in the cells object stays.
        if (!ht.empty()) {
          double points = reader.GetAttributeDouble(u"defaultRowHeight", 15);
          double twips = points * 20;
          // Points become twips, limited to 0..8190 before the cast so that a huge value cannot
          // overflow the integer; fractions are cut off. 12.75 points give 255, 500 points give
          // 10000 and are cut to 8190.
          cells.DefaultRowHeight = twips < 0 ? 0 : twips > 8190 ? 8190 : static_cast<int32_t>(twips);
        }
        reader.ReadOuterXml();
      } else {
        reader.ReadOuterXml();
      }
    });
  });
}

}  // namespace workbook
