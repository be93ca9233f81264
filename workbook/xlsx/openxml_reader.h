// The one reader through which every xlsx reader reads: it opens an OpenXML package (or wraps a single
// XML stream), finds the workbook part and whether the package is transitional or strict, and exposes
// one part at a time through an element loop with typed attribute getters. AlternateContent blocks are
// resolved while reading, by the file-format level in force. It also reads parts as bytes, kept part
// trees, and owns the rule for related parts the package lacks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/cells/cell_address.h"
#include "workbook/cells/cell_range.h"
#include "workbook/cells/cell_value.h"
#include "workbook/cells/keywords.h"
#include "workbook/foundations/ole2/encryption_engine.h"
#include "workbook/foundations/package/openxml_namespaces.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xml/xml_reader.h"
#include "workbook/xlsx/kept_parts.h"

namespace workbook {

// The Excel version whose extension vocabularies a reader understands.
enum class TExcelFileFormat : int32_t {
  v2003 = 0,
  v2007 = 1,
  v2010 = 2,
  v2013 = 3,
  v2016 = 4,
  v2019 = 5,
  v2021 = 6
};

// ParseXmlBoolean ("true", "1", "on" and "false", "0", "off"; else TCoreError::InvalidCellValue) is the
// formula keywords' one. "50%" gives 0.5, "50000" (thousandths of a percent) gives 0.5.
double ParseDrawingPercent(std::u16string_view text);

// Whether the stream holds an encrypted OpenXML package (a compound file with "EncryptionInfo" and
// "EncryptedPackage"). The stream's position is left moved.
bool IsEncryptedOpenXmlPackage(TStream& stream);

class TTagSwitch;

class TOpenXmlReader : public TOpenXmlManager {
 public:
  // Error-action flag: a related part the package lacks is an error.
  static constexpr uint8_t ErrorActionMissingPart = 0x10;
  // Error-action flag: a drawing hyperlink without a relationship id is an error.
  static constexpr uint8_t ErrorActionInvalidHyperlink = 0x40;
  static constexpr uint8_t AllErrorActions = 127;
  static constexpr int32_t MaxAlternateContentDepth = 100;

  // A reader over one XML stream (the stream must outlive the reader): no package, no current part.
  // Its default namespace is the one of the stream's first element, unless one is set before.
  static std::unique_ptr<TOpenXmlReader> CreateOnXmlStream(TStream& stream, bool strict);
  // A reader over a package. With checkZipSignature, a stream that does not start with a zip local
  // header gives a reader with NotAPackage set and nothing else. isStrict is set when the main part
  // is reached through the strict relationship only (else false when found, unchanged when none).
  static std::unique_ptr<TOpenXmlReader> CreateOnPackage(TStream& stream, bool checkZipSignature,
                                                         std::unique_ptr<TEncryptionData> encryptionData,
                                                         std::u16string fileName, uint8_t errorActions,
                                                         bool ignoreMissingParts, bool requireMainPart,
                                                         bool& isStrict);
  ~TOpenXmlReader();
  TOpenXmlReader(const TOpenXmlReader&) = delete;
  TOpenXmlReader& operator=(const TOpenXmlReader&) = delete;

  bool NotAPackage() const { return notAPackage_; }
  const std::u16string& MainPartName() const { return mainPartName_; }
  const std::u16string& FileName() const { return fileName_; }
  uint8_t ErrorActions() const { return errorActions_; }
  // A read without error actions (a recovery read asks for none) is tolerant: a cell, row, range or
  // value that cannot be read is traced, and its element left out or its value taken as blank,
  // where a strict read raises.
  bool Tolerant() const { return errorActions_ == 0; }
  // A reader over a piece of a part reads it as the part's reader does.
  void SetErrorActions(uint8_t actions) { errorActions_ = actions; }
  bool IgnoreMissingParts() const { return ignoreMissingParts_; }
  TPackageReader* Package() const { return package_.get(); }
  TPackagePartReader* CurrentPart() const { return currentPart_.get(); }
  TXmlReader* XmlReader() const { return xml_.get(); }
  const std::u16string& DefaultNamespace() const { return defaultNamespace_; }
  void SetDefaultNamespace(std::u16string ns) {
    defaultNamespace_ = std::move(ns);
    defaultFromFirstElement_ = false;
  }

  // ---- Part selection. Each drops the current part first.
  void OpenMainPart(bool& isMacroEnabled, bool& isTemplate);
  void SelectMainRelatedPart(std::u16string_view type, std::u16string_view ns);
  void SelectSharedStringsPart();
  void SelectStylesPart();
  void SelectConnectionsPart();
  void SelectXmlMapsPart();
  void SelectThemePart();
  void SelectWorkbookRelatedPart(std::u16string_view id);
  void SelectMainRelatedPartById(std::u16string_view id, std::u16string_view ns);
  void SelectPackageRelatedPart(std::u16string_view type, std::u16string_view ns);
  void SelectCorePropertiesPart();
  void SelectExtendedPropertiesPart();
  void SelectCustomPropertiesPart();
  void SelectPackageShapePart();
  void SelectPartByUri(std::u16string_view partName, std::u16string_view ns);
  void SetCurrentPart(std::unique_ptr<TPackagePartReader> part);
  bool MainRelatedPartExists(std::u16string_view type);
  bool ThemePartExists();

  // ---- Relationships of the current part.
  std::u16string GetRelationshipTarget(std::u16string_view id) const;
  std::u16string ResolveRelativeToCurrentPart(std::u16string_view target) const;
  std::vector<std::u16string> GetRelatedPartUris(std::u16string_view type) const;
  std::u16string GetPackageRelationshipTarget(std::u16string_view type);

  // ---- The state stack.
  void PushState();
  void PopState();
  void PushRelatedPart(std::u16string_view id, std::u16string_view ns);
  // Pushes the state and reads the given XML as if it were the current part: relationships (and so
  // pictures and other related parts) resolve as the current part's (none on a reader without a
  // part). The bytes must outlive the pushed state; PopState returns to the part.
  void PushContentOfCurrentPart(const std::string& xml, std::u16string_view ns);

  // ---- Moving and testing.
  bool Read();
  bool Eof() const;
  bool IsEmptyElement() const;
  bool IsEndElement() const;
  bool AtEndOf(std::u16string_view rawName);
  // AtEndOf without the move past the end tag: on true the reader stands on it.
  bool AtEndTagOf(std::u16string_view rawName);
  bool AtEndOfRestoringLevel(std::u16string_view rawName);
  void ReadEndElement(std::u16string_view rawName);
  void SkipEmptyElement();
  void SkipElement();
  std::u16string ReadOuterXml();
  std::u16string ReadInnerXml();

  // ---- Names.
  std::u16string GetElementName();
  // The tag the switch gives the current element's GetElementName, without a copy of the name.
  int32_t ElementTag(const TTagSwitch& tags);
  // The tag of the current element taken as a name of the namespace: its local name's tag when it lies
  // in that namespace, 0 when it lies in another.
  int32_t ElementTagIn(const TTagSwitch& tags, std::u16string_view ns);
  // Whether the current element lies in the default namespace (GetElementName is its local name).
  bool InDefaultNamespace() { return Xml().NamespaceUri() == defaultNamespace_; }
  std::u16string GetLocalName() const;
  std::u16string GetRawName() const;
  std::u16string GetNamespaceUri() const;
  char16_t GetLocalNameChar() const;
  // The names of the current tag without a copy, valid until the reader moves.
  const std::u16string& LocalName() const { return Xml().LocalName(); }
  const std::u16string& RawName() const { return Xml().RawName(); }

  // ---- Element text.
  std::u16string ReadElementText();
  // The same into text (replacing what it held): one buffer serves many elements.
  void ReadElementText(std::u16string& text);
  // On a start tag whose next child is a plain text element `name` lying whole in the reader's
  // buffer: reads that child as Read() and ReadElementText(text) would and returns true. Otherwise
  // nothing moves and it returns false (the caller reads on the general way).
  bool ReadTextElement(std::u16string_view name, std::u16string& text);
  // On a start tag whose next child is a plain element `outer` holding the plain text element `name`
  // alone, both whole in the reader's buffer: the text of name, and the reader moved past outer as
  // Read() moves; true. Otherwise nothing moves and it returns false.
  bool ReadWrappedTextElement(std::u16string_view outer, std::u16string_view name, std::u16string& text);
  // The XML reader's unread markup for readers that take a few element shapes from it themselves
  // (TXmlReader::UnreadMarkup); empty inside an alternate-content block, whose moves all go through
  // the block's rules.
  std::u16string_view UnreadMarkup() const {
    return xml_ && alternateContentDepth_ <= 0 ? xml_->UnreadMarkup() : std::u16string_view();
  }
  void ConsumeMarkup(size_t count) { Xml().ConsumeMarkup(count); }
  void ConsumeStartTag(size_t count, std::u16string_view rawName) { Xml().ConsumeStartTag(count, rawName); }
  void ConsumeEndTag(size_t count, std::u16string_view rawName) { Xml().ConsumeEndTag(count, rawName); }
  bool DecodeMoreMarkup() { return xml_ && alternateContentDepth_ <= 0 && xml_->DecodeMoreMarkup(); }
  void DecodeMarkupText(size_t from, size_t to, std::u16string& out) {
    Xml().DecodeMarkupText(from, to, out);
  }
  int32_t ReadElementInt();
  double ReadElementDouble();
  TCellValue ReadElementCellValue();

  // ---- Attributes of the current element. A typed getter answers its default (or none) for an
  // attribute whose text is not of the type, and traces it (TXlsxInvalidAttributeError).
  std::u16string GetAttribute(std::u16string_view name) const;
  // GetAttribute's value without a copy (empty when missing), valid until the reader moves.
  std::u16string_view AttributeView(std::u16string_view name) const {
    const std::u16string* value = Xml().FindAttribute(name);
    return value ? std::u16string_view(*value) : std::u16string_view();
  }
  std::u16string GetAttributeNs(std::u16string_view name, std::u16string_view namespaceUri) const;
  std::u16string GetRelAttribute(std::u16string_view name) const;
  bool HasAttribute(std::u16string_view name) const { return !GetAttribute(name).empty(); }
  std::vector<TXlsxAttribute> GetAllAttributes() const;
  bool GetAttributeBool(std::u16string_view name, bool defaultValue) const;
  std::optional<bool> GetAttributeNullableBool(std::u16string_view name) const;
  double GetAttributeDouble(std::u16string_view name, double defaultValue) const;
  int32_t GetAttributeInt(std::u16string_view name, int32_t defaultValue) const;
  std::optional<int32_t> GetAttributeNullableInt(std::u16string_view name) const;
  int64_t GetAttributeInt64(std::u16string_view name, int64_t defaultValue) const;
  int64_t GetAttributeHex(std::u16string_view name, int64_t defaultValue) const;
  double GetAttributeAngle(std::u16string_view name, int32_t defaultValue) const;
  double GetAttributePercent(std::u16string_view name, double defaultValue) const;
  std::optional<double> GetAttributeNullablePercent(std::u16string_view name) const;
  int64_t GetAttributeCoordinate(std::u16string_view name, int64_t defaultValue) const;
  std::optional<int64_t> GetAttributeNullableCoordinate(std::u16string_view name) const;
  // A cell reference or range that cannot be read: in a tolerant read none (the null address or
  // range), traced; in a strict read TCoreError::InvalidCell as always.
  TCellAddress GetAttributeCellAddress(std::u16string_view name) const;
  TXlsCellRange GetAttributeRange(std::u16string_view name, bool keep1Based) const;
  // The trace entry of an attribute of the element (in the current part) whose text is not the
  // expected kind of value ("a whole number"), for readers that take attributes from the markup
  // themselves.
  void ReportInvalidAttribute(std::u16string_view element, std::u16string_view name, std::u16string_view text,
                              std::u16string_view expected) const;
  // The ranges of a space-separated list (none when the attribute is missing). A list with a piece
  // that is no range: in a tolerant read nothing (the caller leaves its element out), traced; in a
  // strict read TCoreError::InvalidCell.
  std::optional<std::vector<TXlsCellRange>> GetAttributeRangeList(std::u16string_view name,
                                                                  bool keep1Based) const;

  // ---- Markup compatibility and file-format levels.
  TExcelFileFormat FileFormatLevel() const { return fileFormatLevel_; }
  void PushFileFormatLevel(TExcelFileFormat level);
  void PopFileFormatLevel();
  std::u16string CurrentRequiresNamespace() const;
  int32_t AlternateContentDepth() const { return alternateContentDepth_; }
  std::function<void(const std::u16string& localName)> SkipCallback;
  // Whether the namespace is understood at the level.
  static bool NamespaceUnderstood(TExcelFileFormat level, std::u16string_view ns);

  // ---- Part bytes, kept part trees and missing parts.
  TBytes ReadPartBytes(std::u16string_view partName, std::u16string& contentType);
  TBytes ReadMainRelatedPartBytes(std::u16string_view type, int32_t startOffset, int32_t extraRoom);
  TBytes ReadRelatedPartBytesOfType(std::u16string_view basePart, std::u16string_view type,
                                    int32_t startOffset, int32_t extraRoom);
  TBytes ReadRelatedPartBytes(std::u16string_view attributeName, int32_t extraRoom, int32_t startOffset,
                              std::u16string& contentType, TRelationship& relationship);
  TBytes ReadRelatedPartBytesById(std::u16string_view id, int32_t startOffset, int32_t extraRoom,
                                  std::u16string& contentType, TRelationship& relationship);
  TBytes GetKeptPackageBytes() const { return TBytes(); }
  std::unique_ptr<TPartsAndRelationships> ReadRelatedPartTree(std::u16string_view id);
  std::unique_ptr<TPartsAndRelationships> LoadPartTree(std::u16string_view sourcePartName,
                                                       const TRelationship& relationship, bool quiet);
  std::vector<std::unique_ptr<TPartsAndRelationships>> ReadRelatedPartTreesExcept(
      std::u16string_view partName, std::u16string_view excludedType);
  std::vector<std::unique_ptr<TPartsAndRelationships>> ReadRelatedPartTreesExceptTypes(
      std::u16string_view partName, const std::vector<std::u16string>& types);
  // TXlsAdapterError::MissingPart when missing parts are errors, else a recoverable report (when tracing is
  // active).
  void HandleMissingPart(std::u16string_view partName);

 private:
  TOpenXmlReader();
  void DropCurrent();
  void OpenPart(const std::u16string& partName, std::u16string_view ns, bool missingIsError);
  [[noreturn]] void RaiseMissingPart(std::u16string_view partName) const;

  TXmlReader& Xml() const;
  bool XmlMove();
  bool PartEnded() const;
  bool EnterAlternateContent();
  // Most elements are outside any alternate-content block: that test stays inline.
  bool LeaveAlternateContent(bool value) {
    return alternateContentDepth_ <= 0 ? value : LeaveAlternateContentBlock(value);
  }
  bool LeaveAlternateContentBlock(bool value);
  bool LeaveEmptyBranch();
  bool SkipRestOfBlock();
  bool RequiresUnderstood(std::u16string_view requiredPrefixes, std::u16string& firstNamespace);
  TBytes ReadPartBytesResolved(std::u16string_view basePart, std::u16string_view target, int32_t startOffset,
                               int32_t extraRoom, std::u16string& contentType);

  std::unique_ptr<TStream> decryptedPackage_;  // an encrypted package's decrypting stream
  std::unique_ptr<TPackageReader> package_;
  std::unique_ptr<TPackagePartReader> currentPart_;
  std::unique_ptr<TXmlReader> xml_;
  std::u16string fileName_;
  uint8_t errorActions_ = 0;
  bool ignoreMissingParts_ = false;
  std::u16string mainPartName_;
  std::unique_ptr<std::vector<TXlState>> stateStack_;
  std::unique_ptr<TEncryptionData> encryptionData_;
  std::vector<TExcelFileFormat> levelStack_;
  TExcelFileFormat fileFormatLevel_ = TExcelFileFormat::v2007;
  int32_t alternateContentDepth_ = 0;
  std::vector<std::u16string> requiresStack_;
  bool notAPackage_ = false;
  std::u16string defaultNamespace_;
  std::u16string elementName_;  // ElementTag's name of an element of another namespace
  bool defaultFromFirstElement_ = false;
};

// The plain function form of CreateOnXmlStream for the readers of standalone XML texts.
std::unique_ptr<TOpenXmlReader> CreateXmlPartReader(TStream& stream, bool strict);

}  // namespace workbook
