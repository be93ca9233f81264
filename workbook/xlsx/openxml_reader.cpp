/*
 * Reads the XML parts of an Office Open XML package, or a lone XML stream, as a cursor that moves
 * forward and gives text and attributes as typed values. A factory opens the source, a Select or
 * Push method puts a part in currentPart_ and an XML reader over its stream in xml_, and callers
 * then move with Read and the end-tag tests. Read hides markup-compatibility blocks: it enters one
 * understood branch and passes over the rest. The state stack lets another part be read in the
 * middle of the current one, which PopState then resumes. Typed attribute getters give the default
 * for empty text and report text they cannot parse, but cell addresses and ranges raise when
 * Tolerant() is false.
 */
#include "workbook/xlsx/openxml_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/date_serial.h"
#include "workbook/drawingml/drawing_values.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/format_settings.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/ole2/package_encryption.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/foundations/xml/name_tags.h"
#include "workbook/xlsx/value_reports.h"

namespace workbook {

namespace {

// Being noreturn, it lets callers go on after the test as if the condition held, with no return
// value to invent.
[[noreturn]] void RaiseInvalid() { RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords); }

constexpr char16_t kCorePropertiesRelType[] =
    u"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
constexpr char16_t kCorePropertiesNs[] =
    u"http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
constexpr char16_t kShapeXmlRel[] = u"http://schemas.microsoft.com/office/2006/relationships/shapeXml";
constexpr char16_t kPictureXmlRel[] = u"http://schemas.microsoft.com/office/2006/relationships/pictureXml";

constexpr std::u16string_view kLevel2010[] = {
    u"http://schemas.microsoft.com/office/drawing/2010/main",
    u"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main",
    u"http://schemas.microsoft.com/office/drawing/2007/8/2/chart"};
constexpr std::u16string_view kLevel2013[] = {
    u"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main",
    u"http://schemas.microsoft.com/office/drawing/2012/timeslicer",
    u"http://schemas.microsoft.com/office/webextensions/webextension/2010/11",
    u"http://schemas.microsoft.com/office/drawing/2012/slicer"};

std::u16string Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= 0x20) ++b;
  while (e > b && s[e - 1] <= 0x20) --e;
  return std::u16string(s.substr(b, e - b));
}

// The array a byte read gives: the part's size plus extraRoom, the data copied in from startOffset.
TBytes PlaceBytes(TBytes data, int32_t startOffset, int32_t extraRoom) {
  // With no room to reserve, the array goes back as it came, without a second allocation.
  if (startOffset == 0 && extraRoom == 0) return data;
  // The data must fit: the offset can only reserve room that extraRoom adds.
  if (startOffset < 0 || extraRoom < 0 || startOffset > extraRoom)
    throw EArgumentOutOfRangeException("Index out of bounds");
  // The added room is zero-filled. 100 bytes with startOffset 4 and extraRoom 10 give 110 bytes: 4
  // zeros, the data, then 6 zeros.
  TBytes out(data.size() + static_cast<size_t>(extraRoom), 0);
  // An empty vector may have a null data pointer, which memcpy must not be given even for a length
  // of 0.
  if (!data.empty()) std::memcpy(out.data() + startOffset, data.data(), data.size());
  return out;
}

// Tested on every tag: the length first.
inline bool IsAlternateContent(const std::u16string& localName) {
  constexpr std::u16string_view kName = u"AlternateContent";
  return localName.size() == kName.size() && std::u16string_view(localName) == kName;
}

// Targets that name no part of the package: empty, the literal word NULL, or external. Callers
// answer them with empty bytes or an empty tree and do not report a missing part.
bool IsSkippableTarget(const TRelationship& r) {
  return r.Target.empty() || r.Target == u"NULL" || r.IsExternal();
}

}  // namespace

// Gives a fraction from either spelling: "50%" becomes 50 / 100 = 0.5, and "50000" becomes 50000 /
// 100000 = 0.5. The empty test comes first because back() needs at least one character.
double ParseDrawingPercent(std::u16string_view text) {
  if (!text.empty() && text.back() == u'%')
    return StrToDoubleCulture(text.substr(0, text.size() - 1), 0) / 100.0;
  return StrToDoubleCulture(text, 0) / 100000.0;
}

bool IsEncryptedOpenXmlPackage(TStream& stream) { return IsEncryptedPackageFile(stream); }

// Starts with the non-strict namespaces; the factories replace them once they know which set the
// source uses.
TOpenXmlReader::TOpenXmlReader() : TOpenXmlManager(OpenXmlNamespacesFor(false)) {}

TOpenXmlReader::~TOpenXmlReader() {
  // Readers go before what they read from: the package reader before the decrypted stream it was
  // built over, and the XML reader before the part that owns its stream.
  package_.reset();
  xml_.reset();
  stateStack_.reset();
  currentPart_.reset();
  encryptionData_.reset();
  decryptedPackage_.reset();
}

std::unique_ptr<TOpenXmlReader> TOpenXmlReader::CreateOnXmlStream(TStream& stream, bool strict) {
  std::unique_ptr<TOpenXmlReader> r(new TOpenXmlReader());
  r->SetNamespaces(OpenXmlNamespacesFor(strict));
  r->xml_ = std::make_unique<TXmlReader>(stream);
  // There is no package to tell the part's namespace, so the first element that Read meets
  // supplies it. Names in that namespace are then given without a prefix by GetElementName.
  r->defaultFromFirstElement_ = true;
  return r;
}

std::unique_ptr<TOpenXmlReader> CreateXmlPartReader(TStream& stream, bool strict) {
  return TOpenXmlReader::CreateOnXmlStream(stream, strict);
}

std::unique_ptr<TOpenXmlReader> TOpenXmlReader::CreateOnPackage(
    TStream& stream, bool checkZipSignature, std::unique_ptr<TEncryptionData> encryptionData,
    std::u16string fileName, uint8_t errorActions, bool ignoreMissingParts, bool requireMainPart,
    bool& isStrict) {
  std::unique_ptr<TOpenXmlReader> r(new TOpenXmlReader());
  // The settings are stored before the stream is touched, so they are in place on each path that
  // returns a reader, also the early one for a stream that is not a package.
  r->errorActions_ = errorActions;
  r->ignoreMissingParts_ = ignoreMissingParts;
  r->fileName_ = std::move(fileName);
  r->encryptionData_ = std::move(encryptionData);
  TStream* source = &stream;
  int64_t start = stream.GetPosition();
  const bool encrypted = IsEncryptedOpenXmlPackage(stream);
  // The encryption test reads from the stream, so the position is put back before anything else
  // looks at it.
  stream.SetPosition(start);
  if (encrypted) {
    // Read through the decrypting stream; without a password holder only the default password opens.
    if (!r->encryptionData_) r->encryptionData_ = std::make_unique<TEncryptionData>();
    r->decryptedPackage_ = OpenEncryptedPackage(stream, *r->encryptionData_);
    // The password is needed only to open the package, so it is wiped from the holder as soon as
    // that is done.
    r->encryptionData_->WipePassword();
    stream.SetPosition(start);
    source = r->decryptedPackage_.get();
    // The decrypted package is a stream of its own that begins at 0, wherever the encrypted one
    // began in the caller's stream.
    start = 0;
  }
  if (checkZipSignature) {
    uint8_t sig[4];
    StreamReadFully(*source, sig, 4);
    source->SetPosition(start);
    // A ZIP file that holds entries begins with the bytes of a local file header, "PK" followed by
    // 3 and 4. Anything else gives back a reader with notAPackage_ set and no package_, so the
    // caller must test for that before selecting parts.
    if (!(sig[0] == 0x50 && sig[1] == 0x4B && sig[2] == 0x03 && sig[3] == 0x04)) {
      r->notAPackage_ = true;
      return r;
    }
  }
  r->package_ = std::make_unique<TPackageReader>(*source);
  const TOpenXmlNamespaces* namespaces = nullptr;
  r->mainPartName_ = FindMainDocumentPart(*r->package_, namespaces);
  if (!r->mainPartName_.empty()) {
    // isStrict is written only when a main part is found; otherwise the caller's value stays, so
    // it should be set before the call.
    isStrict = namespaces->IsStrict();
    r->SetNamespaces(*namespaces);
  }
  if (requireMainPart && r->mainPartName_.empty()) RaiseInvalid();
  // PushState raises without this stack. A reader made on a lone XML stream has none until
  // PushContentOfCurrentPart creates it.
  r->stateStack_ = std::make_unique<std::vector<TXlState>>();
  return r;
}

// ---------------------------------------------------------------- selection

void TOpenXmlReader::DropCurrent() {
  // The XML reader takes its input from the stream of currentPart_, so it is destroyed first.
  xml_.reset();
  currentPart_.reset();
}

void TOpenXmlReader::SetCurrentPart(std::unique_ptr<TPackagePartReader> part) {
  xml_.reset();
  currentPart_ = std::move(part);
}

void TOpenXmlReader::RaiseMissingPart(std::u16string_view partName) const {
  RaiseXlsAdapterError(TXlsAdapterError::MissingPart, {fileName_, std::u16string(partName)});
}

// Makes a part current and starts an XML reader over it. When the part is absent and
// missingIsError is false, nothing stays selected: Read then gives false and AtEndOf gives true,
// so an ordinary reading loop ends at once without a special case.
void TOpenXmlReader::OpenPart(const std::u16string& partName, std::u16string_view ns, bool missingIsError) {
  DropCurrent();
  std::unique_ptr<TPackagePartReader> part = package_ ? package_->GetPart(partName) : nullptr;
  if (!part) {
    if (missingIsError) RaiseMissingPart(partName);
    return;
  }
  SetCurrentPart(std::move(part));
  xml_ = std::make_unique<TXmlReader>(currentPart_->GetStream());
  // The XML reader is told the part's name as the name of its source.
  xml_->SetSourceName(currentPart_->PartName);
  defaultNamespace_ = std::u16string(ns);
}

void TOpenXmlReader::OpenMainPart(bool& isMacroEnabled, bool& isTemplate) {
  OpenPart(mainPartName_, Namespaces().MainNamespace(), true);
  // OpenPart was told to raise on a missing part, so currentPart_ is set here. The content type
  // alone decides both flags, and a macro-enabled template sets the two of them.
  const std::u16string& ct = currentPart_->ContentType;
  isMacroEnabled = ct == u"application/vnd.ms-excel.sheet.macroEnabled.main+xml" ||
                   ct == u"application/vnd.ms-excel.template.macroEnabled.main+xml";
  isTemplate = ct == u"application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml" ||
               ct == u"application/vnd.ms-excel.template.macroEnabled.main+xml";
}

// Selects the target of the main part's first internal relationship of this type. Such parts are
// optional: with no relationship, or with one whose part is absent, nothing is selected and
// nothing is raised.
void TOpenXmlReader::SelectMainRelatedPart(std::u16string_view type, std::u16string_view ns) {
  DropCurrent();
  if (!package_ || mainPartName_.empty()) return;
  for (const auto& r : package_->GetRelationshipsOfType(mainPartName_, type)) {
    if (r.IsExternal()) continue;
    OpenPart(ResolvePartTarget(mainPartName_, r.Target), ns, false);
    return;
  }
}

void TOpenXmlReader::SelectSharedStringsPart() {
  SelectMainRelatedPart(Namespaces().RelSharedStrings(), Namespaces().MainNamespace());
}
void TOpenXmlReader::SelectStylesPart() {
  SelectMainRelatedPart(Namespaces().RelStyles(), Namespaces().MainNamespace());
}
void TOpenXmlReader::SelectConnectionsPart() {
  SelectMainRelatedPart(Namespaces().RelConnections(), Namespaces().MainNamespace());
}
void TOpenXmlReader::SelectXmlMapsPart() {
  SelectMainRelatedPart(Namespaces().RelXmlMaps(), Namespaces().MainNamespace());
}
void TOpenXmlReader::SelectThemePart() {
  // A theme is written in the DrawingML namespace, so that one is the default here and not the
  // spreadsheet namespace.
  SelectMainRelatedPart(Namespaces().RelTheme(), Namespaces().DrawingMainNamespace());
}
void TOpenXmlReader::SelectWorkbookRelatedPart(std::u16string_view id) {
  SelectMainRelatedPartById(id, Namespaces().MainNamespace());
}

// Unlike selection by type, an id was named by the workbook itself, so a part that is not there
// raises.
void TOpenXmlReader::SelectMainRelatedPartById(std::u16string_view id, std::u16string_view ns) {
  DropCurrent();
  if (!package_) throw EKeyNotFoundException();
  TRelationship r = package_->GetRelationship(mainPartName_, id);
  OpenPart(ResolvePartTarget(mainPartName_, r.Target), ns, true);
}

// Follows a relationship of the package as a whole, not of the main part. No relationship leaves
// nothing selected, but a relationship to an absent part raises.
void TOpenXmlReader::SelectPackageRelatedPart(std::u16string_view type, std::u16string_view ns) {
  DropCurrent();
  if (!package_) return;
  std::u16string target = package_->GetPackageRelationshipTarget(type);
  if (target.empty()) return;
  OpenPart(target, ns, true);
}

void TOpenXmlReader::SelectCorePropertiesPart() {
  SelectPackageRelatedPart(kCorePropertiesRelType, kCorePropertiesNs);
}
void TOpenXmlReader::SelectExtendedPropertiesPart() {
  SelectPackageRelatedPart(Namespaces().RelExtendedProperties(), Namespaces().ExtendedPropertiesNamespace());
}
void TOpenXmlReader::SelectCustomPropertiesPart() {
  SelectPackageRelatedPart(Namespaces().RelCustomProperties(), Namespaces().CustomPropertiesNamespace());
}
void TOpenXmlReader::SelectPackageShapePart() {
  DropCurrent();
  if (!package_) return;
  std::u16string_view type = kShapeXmlRel;
  // The shape relationship is preferred and the picture one is tried in its place. If neither
  // exists, the call below finds an empty target and leaves nothing selected.
  if (package_->GetPackageRelationshipTarget(type).empty()) type = kPictureXmlRel;
  SelectPackageRelatedPart(type, Namespaces().SpreadsheetDrawingNamespace());
}

// An empty name only clears the selection. Any other name must exist, and it may come without its
// leading slash.
void TOpenXmlReader::SelectPartByUri(std::u16string_view partName, std::u16string_view ns) {
  DropCurrent();
  if (partName.empty()) return;
  OpenPart(EnsureLeadingSlash(partName), ns, true);
}

// Answers without touching the current part, so it can be called in the middle of reading. The
// first internal relationship of the type decides; later ones are not looked at.
bool TOpenXmlReader::MainRelatedPartExists(std::u16string_view type) {
  if (!package_ || mainPartName_.empty()) return false;
  for (const auto& r : package_->GetRelationshipsOfType(mainPartName_, type)) {
    if (r.IsExternal()) continue;
    return package_->PartExists(ResolvePartTarget(mainPartName_, r.Target));
  }
  return false;
}

bool TOpenXmlReader::ThemePartExists() { return MainRelatedPartExists(Namespaces().RelTheme()); }

// ---------------------------------------------------------------- relationships

std::u16string TOpenXmlReader::GetRelationshipTarget(std::u16string_view id) const {
  if (!currentPart_) throw EKeyNotFoundException();
  // The target comes back as written, which may be relative to the part;
  // ResolveRelativeToCurrentPart turns it into a part name.
  return currentPart_->GetRelationship(id).Target;
}

std::u16string TOpenXmlReader::ResolveRelativeToCurrentPart(std::u16string_view target) const {
  // Without a current part the target is resolved against an empty base name.
  return ResolvePartTarget(currentPart_ ? std::u16string_view(currentPart_->PartName) : std::u16string_view(),
                           target);
}

// Gives full part names in the order of the relationships. External targets are left out, since
// they name nothing in the package.
std::vector<std::u16string> TOpenXmlReader::GetRelatedPartUris(std::u16string_view type) const {
  std::vector<std::u16string> out;
  if (!currentPart_) return out;
  for (const auto& r : currentPart_->GetRelationshipsOfType(type))
    if (!r.IsExternal()) out.push_back(ResolvePartTarget(currentPart_->PartName, r.Target));
  return out;
}

std::u16string TOpenXmlReader::GetPackageRelationshipTarget(std::u16string_view type) {
  return package_ ? package_->GetPackageRelationshipTarget(type) : std::u16string();
}

// ---------------------------------------------------------------- state stack

void TOpenXmlReader::PushState() {
  if (!stateStack_) throw rtl::Exception("Unexpected error.");
  // The XML reader and its part move to the stack together, so the outer part keeps its exact
  // position and no part is current until the caller sets one.
  stateStack_->push_back(
      TXlState::Create(std::move(xml_), std::move(currentPart_), std::move(defaultNamespace_)));
  // A moved-from string has an unspecified value, so it is emptied explicitly.
  defaultNamespace_.clear();
  // The pushed part gets its namespace from the caller; the next Read must not replace it with
  // that of the first element.
  defaultFromFirstElement_ = false;
}

void TOpenXmlReader::PopState() {
  if (!stateStack_ || stateStack_->empty()) throw EArgumentOutOfRangeException("Index out of bounds");
  TXlState s = std::move(stateStack_->back());
  stateStack_->pop_back();
  // Assigning xml_ first destroys the inner XML reader while the inner part, which owns its
  // stream, is still alive. The next line then releases that part.
  xml_ = std::move(s.XmlReader);
  currentPart_ = std::move(s.PartReader);
  defaultNamespace_ = std::move(s.DefaultNamespace);
}

// Suspends the current part and starts the one that the relationship id points to; PopState
// returns to the old position. An external target counts as missing, because only parts of the
// package can be read.
void TOpenXmlReader::PushRelatedPart(std::u16string_view id, std::u16string_view ns) {
  if (!currentPart_ || !package_) throw EKeyNotFoundException();
  TRelationship r = currentPart_->GetRelationship(id);
  std::u16string name = ResolvePartTarget(currentPart_->PartName, r.Target);
  std::unique_ptr<TPackagePartReader> part = r.IsExternal() ? nullptr : package_->GetPart(name);
  // The part is looked up before PushState, so a missing one raises while the current part is
  // still selected and the stack is unchanged.
  if (!part) RaiseMissingPart(name);
  PushState();
  currentPart_ = std::move(part);
  xml_ = std::make_unique<TXmlReader>(currentPart_->GetStream());
  xml_->SetSourceName(currentPart_->PartName);
  defaultNamespace_ = std::u16string(ns);
}

void TOpenXmlReader::PushContentOfCurrentPart(const std::string& xml, std::u16string_view ns) {
  // A reader over a lone XML stream reads the content as a part without relationships.
  static const TRelationshipMap kNoRelationships;
  // The new part takes the name, content type and relationships of the current one, so
  // relationship ids inside the content still resolve. It is built before PushState, which moves
  // currentPart_ away.
  auto part =
      std::make_unique<TPackagePartReader>(currentPart_ ? currentPart_->PartName : std::u16string(),
                                           currentPart_ ? currentPart_->ContentType : std::u16string(),
                                           std::make_unique<TReadOnlyMemoryStream>(xml.data(), xml.size()),
                                           currentPart_ ? currentPart_->Relationships() : kNoRelationships);
  // A reader made on a lone XML stream gets its state stack here, on the first push.
  if (!stateStack_) stateStack_ = std::make_unique<std::vector<TXlState>>();
  PushState();
  currentPart_ = std::move(part);
  xml_ = std::make_unique<TXmlReader>(currentPart_->GetStream());
  xml_->SetSourceName(currentPart_->PartName);
  defaultNamespace_ = std::u16string(ns);
}

// ---------------------------------------------------------------- moving

TXmlReader& TOpenXmlReader::Xml() const {
  // Guards the methods that need a selected part. PartEnded and XmlMove use xml_ without this
  // test, so their callers make sure of it first.
  if (!xml_) throw rtl::Exception("Unexpected error.");
  return *xml_;
}

bool TOpenXmlReader::PartEnded() const {
  // After the last tag the XML reader stands on nothing: no end tag, no empty element, input used up.
  return !xml_->IsEndElement() && !xml_->IsEmptyElement() && xml_->Eof();
}

bool TOpenXmlReader::XmlMove() { return xml_->Read(); }

// Moves to the next node and gives false at the end of the input or when no part is selected.
// Callers never see the tags of an alternate-content block: an opening tag leads into the chosen
// branch, and other nodes go through LeaveAlternateContent. Code that moves xml_ directly bypasses
// both.
bool TOpenXmlReader::Read() {
  if (!xml_) return false;
  if (!XmlMove()) return false;
  // Runs once for a lone XML stream, and before the alternate-content test, so that the names
  // tested there already use the right default namespace.
  if (defaultFromFirstElement_ && !xml_->IsEndElement()) {
    defaultNamespace_ = xml_->NamespaceUri();
    defaultFromFirstElement_ = false;
  }
  if (!xml_->IsEndElement() && IsAlternateContent(xml_->LocalName())) {
    // The depth counts branches entered and not yet left. Blocks nested in blocks make Read and
    // EnterAlternateContent call each other, and the limit bounds that recursion.
    if (alternateContentDepth_ > MaxAlternateContentDepth) RaiseInvalid();
    return EnterAlternateContent();
  }
  return LeaveAlternateContent(true);
}

// With no part selected the reader is both at the end and on an end element, so loops that test
// either one stop.
bool TOpenXmlReader::Eof() const { return !xml_ || xml_->Eof(); }
bool TOpenXmlReader::IsEmptyElement() const { return Xml().IsEmptyElement(); }
bool TOpenXmlReader::IsEndElement() const { return !xml_ || xml_->IsEndElement(); }

// Called on the opening tag of a block. It walks the branches in order and enters the first Choice
// whose namespaces are all understood, or the Fallback when it comes to that. Say a Choice
// requires a prefix bound to the 2009/9 spreadsheet namespace: below v2010 it is skipped and the
// Fallback is entered, from v2010 on it is entered itself.
bool TOpenXmlReader::EnterAlternateContent() {
  if (xml_->IsEmptyElement()) return Read();
  // The raw name is kept with its prefix, so that the end tag can be checked against this block.
  const std::u16string raw = xml_->RawName();
  if (!Read()) return false;
  while (true) {
    if (PartEnded()) RaiseInvalid();
    if (xml_->IsEndElement()) {
      // No branch was taken: the block contributes nothing.
      if (xml_->RawName() != raw) RaiseInvalid();
      return Read();
    }
    const int32_t tag = McElementTag(GetElementName());
    if (tag == TXlsxTag::McChoice) {
      std::u16string ns;
      if (RequiresUnderstood(xml_->GetAttribute(u"Requires"), ns)) {
        ++alternateContentDepth_;
        // Pushed together with the depth, one entry for each branch entered; whatever leaves a
        // branch must undo both. A Fallback pushes an empty name.
        requiresStack_.push_back(ns);
        if (xml_->IsEmptyElement()) return LeaveEmptyBranch();
        return Read();
      }
    } else if (tag == TXlsxTag::McFallback) {
      ++alternateContentDepth_;
      requiresStack_.push_back(std::u16string());
      if (xml_->IsEmptyElement()) return LeaveEmptyBranch();
      return Read();
    }
    // Passes over the whole refused branch, content included, without going through Read, so
    // blocks inside it are not evaluated.
    xml_->Skip();
  }
}

bool TOpenXmlReader::LeaveEmptyBranch() {
  // A self-closing branch has no end tag of its own: it is closed at once.
  --alternateContentDepth_;
  // Undoes the push made on entering, then passes over the other branches, since one has now been
  // taken.
  requiresStack_.pop_back();
  return SkipRestOfBlock();
}

bool TOpenXmlReader::SkipRestOfBlock() {
  // Passes the rest of the block up to its end tag; blocks nested in the remainder are counted, so
  // that their end tags do not end the outer block.
  int32_t nested = 0;
  while (true) {
    const bool isBlock = IsAlternateContent(xml_->LocalName());
    if (isBlock && xml_->IsEndElement()) {
      // Only the end tag met at count 0 closes the outer block. If a remaining Fallback holds a
      // block of its own, the count goes 0, 1, 0, and the next block end tag stops the loop.
      if (nested == 0) break;
      --nested;
    } else if (isBlock && !xml_->IsEmptyElement()) {
      ++nested;
    }
    if (SkipCallback) SkipCallback(xml_->LocalName());
    // XmlMove is used instead of Read, which would enter nested blocks and return their content.
    // Input that ends before the block does is invalid.
    if (!XmlMove()) RaiseInvalid();
  }
  return Read();
}

// Looks at the node just reached. Anything but an end tag of the compatibility markup returns the
// caller's value unchanged. The end of a branch drops its depth and namespace and passes over the
// rest of the block, so at most one branch of a block is read.
bool TOpenXmlReader::LeaveAlternateContentBlock(bool value) {
  if (!xml_->IsEndElement()) return value;
  static const TTagSwitch kEnds{TXlsxTag::McChoice, TXlsxTag::McFallback, TXlsxTag::McAlternateContent};
  const int32_t tag = ElementTag(kEnds);
  if (tag == 0) return value;
  --alternateContentDepth_;
  requiresStack_.pop_back();
  if (tag == TXlsxTag::McAlternateContent) return Read();
  return SkipRestOfBlock();
}

// Tests a whitespace-separated list of prefixes; each must be bound to an understood namespace, so
// one unknown prefix refuses the branch. The namespace of the first is handed back for
// CurrentRequiresNamespace.
bool TOpenXmlReader::RequiresUnderstood(std::u16string_view requiredPrefixes,
                                        std::u16string& firstNamespace) {
  std::vector<std::u16string> pieces;
  size_t i = 0;
  while (i < requiredPrefixes.size()) {
    while (i < requiredPrefixes.size() && IsXmlWhitespace(requiredPrefixes[i])) ++i;
    size_t s = i;
    while (i < requiredPrefixes.size() && !IsXmlWhitespace(requiredPrefixes[i])) ++i;
    if (i > s) pieces.emplace_back(requiredPrefixes.substr(s, i - s));
  }
  // A missing or empty list is tested as one empty prefix, so it is judged by what that prefix is
  // bound to and not accepted outright.
  if (pieces.empty()) pieces.emplace_back();
  bool first = true;
  for (const auto& p : pieces) {
    std::u16string ns = xml_->LookupPrefix(p);
    if (first) firstNamespace = ns;
    first = false;
    if (!NamespaceUnderstood(fileFormatLevel_, ns)) return false;
  }
  return true;
}

// The levels add up: v2013 accepts both lists, v2010 only the first, and anything lower accepts
// none.
bool TOpenXmlReader::NamespaceUnderstood(TExcelFileFormat level, std::u16string_view ns) {
  if (level >= TExcelFileFormat::v2010)
    for (auto n : kLevel2010)
      if (n == ns) return true;
  if (level >= TExcelFileFormat::v2013)
    for (auto n : kLevel2013)
      if (n == ns) return true;
  return false;
}

void TOpenXmlReader::PushFileFormatLevel(TExcelFileFormat level) {
  // The old level is saved, so pushes can nest. The level in force when a block is entered decides
  // its branch, so push before reading the content it governs.
  levelStack_.push_back(fileFormatLevel_);
  fileFormatLevel_ = level;
}

void TOpenXmlReader::PopFileFormatLevel() {
  if (levelStack_.empty()) throw EArgumentOutOfRangeException("Index out of bounds");
  fileFormatLevel_ = levelStack_.back();
  levelStack_.pop_back();
}

// The first namespace required by the innermost branch. It is empty outside a branch and inside a
// Fallback.
std::u16string TOpenXmlReader::CurrentRequiresNamespace() const {
  return requiresStack_.empty() ? std::u16string() : requiresStack_.back();
}

// The usual condition of a loop over children: false while there is another child, true once the
// end tag has been passed. The caller keeps the raw name of the parent from before it moved
// inside.
bool TOpenXmlReader::AtEndOf(std::u16string_view rawName) {
  if (!xml_) return true;
  if (!AtEndTagOf(rawName)) return false;
  Read();
  return true;
}

// Does the same test as AtEndOf but stays on the end tag, for callers that still need to stand
// there.
bool TOpenXmlReader::AtEndTagOf(std::u16string_view rawName) {
  if (!xml_) return true;
  if (!LeaveAlternateContent(true)) RaiseInvalid();
  // Input that stops before the end tag is refused. Otherwise a loop waiting for that tag would go
  // on forever.
  if (PartEnded()) RaiseInvalid();
  if (!xml_->IsEndElement()) return false;
  // An end tag of another name means that a child was not read completely, so the reader is out of
  // step with the structure.
  if (xml_->RawName() != rawName) RaiseInvalid();
  return true;
}

bool TOpenXmlReader::AtEndOfRestoringLevel(std::u16string_view rawName) {
  if (!xml_) return true;
  if (!LeaveAlternateContent(true)) RaiseInvalid();
  if (PartEnded()) RaiseInvalid();
  if (xml_->IsEndElement()) {
    // The level is restored before moving on. The move may enter an alternate-content block after
    // this element, and that block must be judged by the outer level.
    PopFileFormatLevel();
    ReadEndElement(rawName);
    return true;
  }
  return false;
}

void TOpenXmlReader::ReadEndElement(std::u16string_view rawName) {
  if (Xml().RawName() != rawName) RaiseInvalid();
  Read();
}

// Handles both spellings of an element without content. A self-closing one is passed by the first
// Read; an opening and closing pair needs the second one to pass the end tag.
void TOpenXmlReader::SkipEmptyElement() {
  const std::u16string raw = Xml().RawName();
  if (!Read()) RaiseInvalid();
  if (xml_->IsEndElement() && xml_->RawName() == raw)
    if (!Read()) RaiseInvalid();
}

void TOpenXmlReader::SkipElement() {
  const std::u16string raw = Xml().RawName();
  if (!xml_->IsEmptyElement()) {
    do {
      if (!Read()) RaiseInvalid();
    } while (!(xml_->IsEndElement() && xml_->RawName() == raw));
  }
  // Leaves the reader on the node after the element, whether it was self-closing or had content.
  if (!Read()) RaiseInvalid();
}

std::u16string TOpenXmlReader::ReadOuterXml() {
  if (PartEnded()) RaiseInvalid();
  std::u16string s = Xml().ReadOuterXml();
  // An empty result means there was no element to copy, which is treated as damaged input.
  if (s.empty()) RaiseInvalid();
  return s;
}

std::u16string TOpenXmlReader::ReadInnerXml() {
  std::u16string s = Xml().ReadInnerXml();
  xml_->Read();
  return s;
}

// ---------------------------------------------------------------- names

std::u16string TOpenXmlReader::GetElementName() {
  // The name is short in the default namespace and qualified elsewhere: "font" in the main
  // namespace, but the namespace, a colon and "Choice" for a compatibility branch, which is the
  // form McElementTag looks up.
  std::u16string ns = Xml().GetNamespaceUri();
  if (ns == defaultNamespace_) return xml_->LocalName();
  ns += u':';
  ns += xml_->LocalName();
  return ns;
}

int32_t TOpenXmlReader::ElementTag(const TTagSwitch& tags) {
  TXmlReader& xml = Xml();
  return ElementTagOf(tags, xml.NamespaceUri(), defaultNamespace_, xml.LocalName(), elementName_);
}

// Looks the name up only when the element is in the given namespace. An equal local name from
// another namespace gives 0, as an unknown name does.
int32_t TOpenXmlReader::ElementTagIn(const TTagSwitch& tags, std::u16string_view ns) {
  TXmlReader& xml = Xml();
  return xml.NamespaceUri() == ns ? tags(xml.LocalName()) : 0;
}

std::u16string TOpenXmlReader::GetLocalName() const { return Xml().LocalName(); }
std::u16string TOpenXmlReader::GetRawName() const { return Xml().RawName(); }
std::u16string TOpenXmlReader::GetNamespaceUri() const { return Xml().GetNamespaceUri(); }
char16_t TOpenXmlReader::GetLocalNameChar() const { return Xml().GetLocalNameChar(); }

// ---------------------------------------------------------------- element text

std::u16string TOpenXmlReader::ReadElementText() { return Xml().ReadElementString(); }
void TOpenXmlReader::ReadElementText(std::u16string& text) { Xml().ReadElementString(text); }
// A shortcut that may be refused: on false the caller reads the element in the ordinary way.
bool TOpenXmlReader::ReadTextElement(std::u16string_view name, std::u16string& text) {
  // Inside an alternate-content block every move goes through the block's rules.
  return xml_ && alternateContentDepth_ <= 0 && xml_->ReadTextElement(name, text);
}
bool TOpenXmlReader::ReadWrappedTextElement(std::u16string_view outer, std::u16string_view name,
                                            std::u16string& text) {
  if (!xml_ || alternateContentDepth_ > 0 || !xml_->TakeTextElement(outer, name, text)) return false;
  // Moving on with Read lets an alternate-content block that follows be entered as usual.
  Read();
  return true;
}

// The element's text as a number; text that is no number reads as 0 and is traced, as a typed
// attribute getter traces.
int32_t TOpenXmlReader::ReadElementInt() {
  // The name is copied first because reading the text moves the reader off the element, and the
  // report needs it.
  const std::u16string element = LocalName();
  const std::u16string text = ReadElementText();
  int32_t v = 0;
  if (TryParseInt(Trim(text), v)) return v;
  ReportInvalidElementText(*this, element, text, u"a whole number");
  return 0;
}

double TOpenXmlReader::ReadElementDouble() {
  const std::u16string element = LocalName();
  const std::u16string text = ReadElementText();
  double v = 0;
  // The finite test turns away infinities and NaN, which are then traced and read as 0 like other
  // unusable text.
  if (TryStrToDoubleSettings(text, v, FormatRecordForCulture(0)) && std::isfinite(v)) return v;
  ReportInvalidElementText(*this, element, text, u"a number");
  return 0;
}

TCellValue TOpenXmlReader::ReadElementCellValue() {
  std::u16string text = ReadElementText();
  double v;
  // Number text becomes a number. Whatever does not parse as one goes on to the error-code
  // conversion, so this method never gives a plain string value.
  if (TryParseNumberText(text, false, v)) return TCellValue::FromNumber(v);
  // A cached error text stays an error value.
  return TCellValue::FromError(TextToErrorCode(text, true));
}

// ---------------------------------------------------------------- attributes

std::u16string TOpenXmlReader::GetAttribute(std::u16string_view name) const {
  // Makes an owned copy; the typed getters below work on the view and save that.
  return std::u16string(AttributeView(name));
}

std::u16string TOpenXmlReader::GetAttributeNs(std::u16string_view name,
                                              std::u16string_view namespaceUri) const {
  if (namespaceUri.empty()) {
    // Only an attribute without a prefix is in no namespace.
    for (const auto& a : Xml().GetAttributes())
      if (a.Name == name && a.Prefix.empty()) return a.Value;
    return std::u16string();
  }
  return Xml().GetAttributeNs(name, namespaceUri);
}

// For attributes such as r:id: the relationships namespace is matched, so the prefix used in the
// file does not matter.
std::u16string TOpenXmlReader::GetRelAttribute(std::u16string_view name) const {
  return GetAttributeNs(name, Namespaces().RelationshipsNamespace());
}

std::vector<TXlsxAttribute> TOpenXmlReader::GetAllAttributes() const {
  std::vector<TXlsxAttribute> out;
  // An attribute without a prefix gets an empty namespace, because in XML the default namespace
  // does not apply to attributes. The prefix "xml" is bound by the standard and need not be
  // declared, so it is not looked up.
  for (auto& a : Xml().GetAttributes()) {
    std::u16string ns;
    if (!a.Prefix.empty())
      ns = a.Prefix == u"xml" ? std::u16string(XmlNamespaceUri) : xml_->LookupPrefix(a.Prefix);
    out.push_back(TXlsxAttribute::Create(std::move(ns), a.Name, a.Value, a.Prefix));
  }
  return out;
}

// An attribute whose text is not of the attribute's type: traced with the part and the element, and
// read as the caller's default. One attribute never refuses a workbook.
void TOpenXmlReader::ReportInvalidAttribute(std::u16string_view element, std::u16string_view name,
                                            std::u16string_view text, std::u16string_view expected) const {
  // Returns before the message is put together, so bad attributes cost little when nobody listens
  // to the trace.
  if (!IsErrorTraceActive()) return;
  const std::u16string part = currentPart_ ? currentPart_->PartName : std::u16string();
  std::u16string message =
      u"The attribute \"" + std::u16string(name) + u"\" of <" + std::u16string(element) + u">";
  if (!part.empty()) message += u" in " + part;
  message += u" holds \"" + std::u16string(text) + u"\", which is not " + std::u16string(expected) +
             u"; it reads as its default.";
  ReportRecoverableError(std::make_unique<TXlsxInvalidAttributeError>(
      std::move(message), part, std::u16string(element), std::u16string(name), std::u16string(text)));
}

// The counterpart for a value that can be read but is too large. It only reports;
// CutAttributeValue does the cutting.
void ReportCutAttribute(const TOpenXmlReader& reader, std::u16string_view element, std::u16string_view name,
                        std::u16string_view text, std::u16string_view limit) {
  if (!IsErrorTraceActive()) return;
  const std::u16string part = reader.CurrentPart() ? reader.CurrentPart()->PartName : std::u16string();
  std::u16string message =
      u"The attribute \"" + std::u16string(name) + u"\" of <" + std::u16string(element) + u">";
  if (!part.empty()) message += u" in " + part;
  message += u" holds \"" + std::u16string(text) + u"\", past its limit; it is cut at " +
             std::u16string(limit) + u".";
  ReportRecoverableError(std::make_unique<TXlsxInvalidAttributeError>(
      std::move(message), part, std::u16string(element), std::u16string(name), std::u16string(text)));
}

// Only the upper end is limited: with a limit of 409, the value 500 is reported and becomes 409,
// while 409 and -5 are returned as they are.
double CutAttributeValue(const TOpenXmlReader& reader, std::u16string_view element, std::u16string_view name,
                         std::u16string_view text, double value, double limit,
                         std::u16string_view limitText) {
  // Written as a negation so that NaN, which compares false, is returned unchanged and not
  // reported.
  if (!(value > limit)) return value;
  ReportCutAttribute(reader, element, name, text, limitText);
  return limit;
}

void ReportInvalidElementText(const TOpenXmlReader& reader, std::u16string_view element,
                              std::u16string_view text, std::u16string_view expected) {
  if (!IsErrorTraceActive()) return;
  const std::u16string part = reader.CurrentPart() ? reader.CurrentPart()->PartName : std::u16string();
  std::u16string message = u"The element <" + std::u16string(element) + u">";
  if (!part.empty()) message += u" in " + part;
  message += u" holds \"" + std::u16string(text) + u"\", which is not " + std::u16string(expected) +
             u"; it reads as its default.";
  // Uses the same error type as attributes, with an empty attribute name to show that the
  // element's own text was at fault.
  ReportRecoverableError(std::make_unique<TXlsxInvalidAttributeError>(
      std::move(message), part, std::u16string(element), std::u16string(), std::u16string(text)));
}

namespace {

// Matches exact lower-case words, so "TRUE" is not a boolean here. On false the value is left
// untouched.
bool TryParseXmlBoolean(std::u16string_view text, bool& value) {
  if (text == u"true" || text == u"1" || text == u"on") {
    value = true;
    return true;
  }
  if (text == u"false" || text == u"0" || text == u"off") {
    value = false;
    return true;
  }
  return false;
}

bool TryParseDouble(std::u16string_view text, double& value) {
  return TryStrToDoubleSettings(text, value, FormatRecordForCulture(0));
}

// The parses that raise on a text they cannot read, as a test.
template <typename T, typename Parse>
bool TryParseRaising(std::u16string_view text, T& value, Parse parse) {
  // Only rtl::Exception counts as unreadable text; other exceptions pass through. The assignment
  // comes after the parse, so a failed parse leaves value as it was.
  try {
    value = parse(text);
    return true;
  } catch (const rtl::Exception&) {
    return false;
  }
}

constexpr char16_t kBoolean[] = u"a boolean", kWhole[] = u"a whole number", kNumber[] = u"a number",
                   kHex[] = u"a hexadecimal number", kPercent[] = u"a percentage", kLength[] = u"a length",
                   kCell[] = u"a cell reference", kRange[] = u"a range of cells",
                   kRangeList[] = u"a list of ranges of cells";

}  // namespace

// The pattern of the typed getters: empty text gives the default silently, readable text gives its
// value, and anything else is reported and gives the default. An attribute that is present but
// empty is therefore treated like an absent one.
bool TOpenXmlReader::GetAttributeBool(std::u16string_view name, bool defaultValue) const {
  const std::u16string_view t = AttributeView(name);
  bool v = false;
  if (t.empty()) return defaultValue;
  if (TryParseXmlBoolean(t, v)) return v;
  ReportInvalidAttribute(LocalName(), name, t, kBoolean);
  return defaultValue;
}

// The nullable getters give nullopt where the others give a default, so a caller can tell "not
// set" from a written value. Unreadable text also counts as not set, after a report.
std::optional<bool> TOpenXmlReader::GetAttributeNullableBool(std::u16string_view name) const {
  const std::u16string_view t = AttributeView(name);
  bool v = false;
  if (t.empty()) return std::nullopt;
  if (TryParseXmlBoolean(t, v)) return v;
  ReportInvalidAttribute(LocalName(), name, t, kBoolean);
  return std::nullopt;
}

double TOpenXmlReader::GetAttributeDouble(std::u16string_view name, double defaultValue) const {
  const std::u16string_view t = AttributeView(name);
  double v = 0;
  if (t.empty()) return defaultValue;
  if (TryParseDouble(t, v)) return v;
  ReportInvalidAttribute(LocalName(), name, t, kNumber);
  return defaultValue;
}

int32_t TOpenXmlReader::GetAttributeInt(std::u16string_view name, int32_t defaultValue) const {
  const std::u16string_view t = AttributeView(name);
  int32_t v = 0;
  if (t.empty()) return defaultValue;
  if (TryParseInt(t, v)) return v;
  ReportInvalidAttribute(LocalName(), name, t, kWhole);
  return defaultValue;
}

std::optional<int32_t> TOpenXmlReader::GetAttributeNullableInt(std::u16string_view name) const {
  const std::u16string_view t = AttributeView(name);
  int32_t v = 0;
  if (t.empty()) return std::nullopt;
  if (TryParseInt(t, v)) return v;
  ReportInvalidAttribute(LocalName(), name, t, kWhole);
  return std::nullopt;
}

int64_t TOpenXmlReader::GetAttributeInt64(std::u16string_view name, int64_t defaultValue) const {
  const std::u16string_view t = AttributeView(name);
  int64_t v = 0;
  if (t.empty()) return defaultValue;
  if (TryParseInt64(t, v)) return v;
  ReportInvalidAttribute(LocalName(), name, t, kWhole);
  return defaultValue;
}

int64_t TOpenXmlReader::GetAttributeHex(std::u16string_view name, int64_t defaultValue) const {
  const std::u16string_view t = AttributeView(name);
  int64_t v = 0;
  if (t.empty()) return defaultValue;
  // The dollar sign marks the text as hexadecimal for the integer parser: "1F" is passed as "$1F"
  // and gives 31.
  if (TryParseInt64(u"$" + std::u16string(t), v)) return v;
  ReportInvalidAttribute(LocalName(), name, t, kHex);
  return defaultValue;
}

// The division applies to the default as well, so the default is given in file units: 5400000
// gives 90.0, whether it was read or passed in.
double TOpenXmlReader::GetAttributeAngle(std::u16string_view name, int32_t defaultValue) const {
  return GetAttributeInt(name, defaultValue) / 60000.0;
}

double TOpenXmlReader::GetAttributePercent(std::u16string_view name, double defaultValue) const {
  const std::u16string_view t = AttributeView(name);
  double v = 0;
  if (t.empty()) return defaultValue;
  // ParseDrawingPercent raises on bad text, so it runs through the wrapper. The result is a
  // fraction, and the default must be one too: "50%" gives 0.5.
  if (TryParseRaising(t, v, ParseDrawingPercent)) return v;
  ReportInvalidAttribute(LocalName(), name, t, kPercent);
  return defaultValue;
}

std::optional<double> TOpenXmlReader::GetAttributeNullablePercent(std::u16string_view name) const {
  const std::u16string_view t = AttributeView(name);
  double v = 0;
  if (t.empty()) return std::nullopt;
  if (TryParseRaising(t, v, ParseDrawingPercent)) return v;
  ReportInvalidAttribute(LocalName(), name, t, kPercent);
  return std::nullopt;
}

namespace {
// Reduces a parsed coordinate to its EMU count, in a form that TryParseRaising can call.
int64_t CoordinateEmu(std::u16string_view text) { return TDrawingCoordinate::Parse(text).Emu; }
}  // namespace

int64_t TOpenXmlReader::GetAttributeCoordinate(std::u16string_view name, int64_t defaultValue) const {
  const std::u16string_view t = AttributeView(name);
  int64_t v = 0;
  if (t.empty()) return defaultValue;
  if (TryParseRaising(t, v, CoordinateEmu)) return v;
  ReportInvalidAttribute(LocalName(), name, t, kLength);
  return defaultValue;
}

std::optional<int64_t> TOpenXmlReader::GetAttributeNullableCoordinate(std::u16string_view name) const {
  const std::u16string_view t = AttributeView(name);
  int64_t v = 0;
  if (t.empty()) return std::nullopt;
  if (TryParseRaising(t, v, CoordinateEmu)) return v;
  ReportInvalidAttribute(LocalName(), name, t, kLength);
  return std::nullopt;
}

TCellAddress TOpenXmlReader::GetAttributeCellAddress(std::u16string_view name) const {
  const std::u16string_view t = AttributeView(name);
  TCellAddress v;
  if (t.empty()) return TCellAddress::Clear();
  // A strict reader lets the parse error out to the caller. A tolerant one reports it and gives
  // the same cleared address as an absent attribute.
  if (!Tolerant()) return TCellAddress::CreateFromText(t);
  if (TryParseRaising(t, v, TCellAddress::CreateFromText)) return v;
  ReportInvalidAttribute(LocalName(), name, t, kCell);
  return TCellAddress::Clear();
}

namespace {
TXlsCellRange RangeFromText(std::u16string_view text, bool keep1Based) {
  TXlsCellRange r = TXlsCellRange::CreateFromText(text);
  // Cell text counts from 1, so "B2:C3" has Top 2 and Bottom 3, which become 1 and 2. A null range
  // is left alone, since shifting its fields could make it look like a real one.
  if (!keep1Based && !r.IsNull()) r = TXlsCellRange::Create(r.Top - 1, r.Left - 1, r.Bottom - 1, r.Right - 1);
  return r;
}
}  // namespace

TXlsCellRange TOpenXmlReader::GetAttributeRange(std::u16string_view name, bool keep1Based) const {
  const std::u16string_view t = AttributeView(name);
  TXlsCellRange v = TXlsCellRange::CreateNull();
  // An absent attribute gives the null range in either mode; only text that is present can raise
  // or be reported.
  if (t.empty()) return v;
  if (!Tolerant()) return RangeFromText(t, keep1Based);
  if (TryParseRaising(t, v, [&](std::u16string_view text) { return RangeFromText(text, keep1Based); }))
    return v;
  ReportInvalidAttribute(LocalName(), name, t, kRange);
  return TXlsCellRange::CreateNull();
}

// Splits the text at spaces and parses each piece. An absent attribute gives an empty list, while
// nullopt means that the text was there but could not be read.
std::optional<std::vector<TXlsCellRange>> TOpenXmlReader::GetAttributeRangeList(std::u16string_view name,
                                                                                bool keep1Based) const {
  std::vector<TXlsCellRange> out;
  const std::u16string_view t = AttributeView(name);
  size_t start = 0;
  while (start < t.size()) {
    size_t end = t.find(u' ', start);
    if (end == std::u16string_view::npos) end = t.size();
    const std::u16string piece = Trim(t.substr(start, end - start));
    // Steps past the space. After the last piece this lies beyond the text and ends the loop.
    start = end + 1;
    // Two spaces in a row give an empty piece, which is not an error.
    if (piece.empty()) continue;
    if (!Tolerant()) {
      out.push_back(RangeFromText(piece, keep1Based));
      continue;
    }
    TXlsCellRange r = TXlsCellRange::CreateNull();
    if (!TryParseRaising(std::u16string_view(piece), r,
                         [&](std::u16string_view text) { return RangeFromText(text, keep1Based); })) {
      ReportInvalidAttribute(LocalName(), name, t, kRangeList);
      // One bad piece drops the whole list, ranges already read included, so a caller never works
      // with part of it.
      return std::nullopt;
    }
    out.push_back(r);
  }
  return out;
}

// ---------------------------------------------------------------- bytes, trees, missing parts

void TOpenXmlReader::HandleMissingPart(std::u16string_view partName) {
  // It raises only when the error action asks for it and missing parts are not being ignored. In
  // the other cases the loss is traced and the method returns, so callers must go on with an empty
  // result.
  if (!ignoreMissingParts_ && (errorActions_ & ErrorActionMissingPart) != 0) RaiseMissingPart(partName);
  if (IsErrorTraceActive()) {
    ReportRecoverableError(std::make_unique<TXlsxMissingPartError>(
        FormatXlsAdapterMessage(TXlsAdapterError::MissingPart, {fileName_, std::u16string(partName)}),
        fileName_, std::u16string(partName)));
  }
}

TBytes TOpenXmlReader::ReadPartBytesResolved(std::u16string_view basePart, std::u16string_view target,
                                             int32_t startOffset, int32_t extraRoom,
                                             std::u16string& contentType) {
  // Cleared first, so on each path without data the caller sees an empty content type and not one
  // from an earlier call.
  contentType.clear();
  if (!package_) return TBytes();
  const std::u16string name =
      basePart.empty() ? ResolvePartTarget(u"", target) : ResolvePartTarget(basePart, target);
  if (!package_->PartExists(name)) {
    HandleMissingPart(name);
    return TBytes();
  }
  contentType = package_->GetContentType(name);
  return PlaceBytes(package_->ReadPartBytes(name), startOffset, extraRoom);
}

TBytes TOpenXmlReader::ReadPartBytes(std::u16string_view partName, std::u16string& contentType) {
  // The name is made absolute first, so the empty base part has no effect on where it points.
  return ReadPartBytesResolved(u"", EnsureLeadingSlash(partName), 0, 0, contentType);
}

// This drops the current part, as the method it calls does, so it belongs between parts and not in
// the middle of reading one.
TBytes TOpenXmlReader::ReadMainRelatedPartBytes(std::u16string_view type, int32_t startOffset,
                                                int32_t extraRoom) {
  return ReadRelatedPartBytesOfType(mainPartName_, type, startOffset, extraRoom);
}

TBytes TOpenXmlReader::ReadRelatedPartBytesOfType(std::u16string_view basePart, std::u16string_view type,
                                                  int32_t startOffset, int32_t extraRoom) {
  DropCurrent();
  if (!package_) return TBytes();
  std::u16string contentType;
  for (const auto& r : package_->GetRelationshipsOfType(basePart, type)) {
    // The first relationship of the type decides. If its target cannot be read the result is
    // empty, and later ones are not tried.
    if (IsSkippableTarget(r)) return TBytes();
    return ReadPartBytesResolved(basePart.empty() ? u"/" : basePart, r.Target, startOffset, extraRoom,
                                 contentType);
  }
  return TBytes();
}

// Here extraRoom comes before startOffset, the reverse of the other byte readers. Both are
// int32_t, so the compiler does not notice a swap. The id is read from the current element, so the
// reader must still stand on it.
TBytes TOpenXmlReader::ReadRelatedPartBytes(std::u16string_view attributeName, int32_t extraRoom,
                                            int32_t startOffset, std::u16string& contentType,
                                            TRelationship& relationship) {
  contentType.clear();
  relationship = ClearRelationship();
  if (!xml_ || !currentPart_) return TBytes();
  return ReadRelatedPartBytesById(GetRelAttribute(attributeName), startOffset, extraRoom, contentType,
                                  relationship);
}

TBytes TOpenXmlReader::ReadRelatedPartBytesById(std::u16string_view id, int32_t startOffset,
                                                int32_t extraRoom, std::u16string& contentType,
                                                TRelationship& relationship) {
  contentType.clear();
  relationship = ClearRelationship();
  if (id.empty() || !currentPart_) return TBytes();
  TRelationship r;
  if (!currentPart_->TryGetRelationship(id, r)) return TBytes();
  // Handed back before the target is tested, so for a linked file the caller gets the link itself
  // although no bytes come with it.
  relationship = r;
  // Linked (external) targets are names only: never looked up in the package or anywhere else.
  if (IsSkippableTarget(r)) return TBytes();
  return ReadPartBytesResolved(currentPart_->PartName, r.Target, startOffset, extraRoom, contentType);
}

// Loads a related part together with the parts it refers to. Unless quiet is set, parts not found
// go to HandleMissingPart, which may raise; with quiet the callback stays empty.
std::unique_ptr<TPartsAndRelationships> TOpenXmlReader::LoadPartTree(std::u16string_view sourcePartName,
                                                                     const TRelationship& relationship,
                                                                     bool quiet) {
  if (!package_) return std::make_unique<TPartsAndRelationships>();
  std::function<void(const std::u16string&)> onMissing;
  if (!quiet) onMissing = [this](const std::u16string& name) { HandleMissingPart(name); };
  return BuildPartTree(*package_, sourcePartName, relationship, onMissing);
}

std::unique_ptr<TPartsAndRelationships> TOpenXmlReader::ReadRelatedPartTree(std::u16string_view id) {
  if (!currentPart_) throw EKeyNotFoundException();
  TRelationship r = currentPart_->GetRelationship(id);
  // A linked or empty target gives an empty tree and not null, so the caller can use the result
  // without a test.
  if (IsSkippableTarget(r)) return std::make_unique<TPartsAndRelationships>();
  return LoadPartTree(currentPart_->PartName, r, false);
}

std::vector<std::unique_ptr<TPartsAndRelationships>> TOpenXmlReader::ReadRelatedPartTreesExceptTypes(
    std::u16string_view partName, const std::vector<std::u16string>& types) {
  std::vector<std::unique_ptr<TPartsAndRelationships>> out;
  if (!package_) return out;
  // The relationships are copied into a local list, which stays valid while the trees are loaded
  // from the package.
  const std::vector<TRelationship> rels = package_->GetPartRelationships(partName).Items();
  for (const auto& r : rels) {
    if (std::find(types.begin(), types.end(), r.Type) != types.end()) continue;
    // Each relationship that is not excluded adds one entry, an empty tree if its target is
    // skippable. The result thus keeps the order and number of those relationships.
    out.push_back(IsSkippableTarget(r) ? std::make_unique<TPartsAndRelationships>()
                                       : LoadPartTree(partName, r, true));
  }
  return out;
}

std::vector<std::unique_ptr<TPartsAndRelationships>> TOpenXmlReader::ReadRelatedPartTreesExcept(
    std::u16string_view partName, std::u16string_view excludedType) {
  return ReadRelatedPartTreesExceptTypes(partName, {std::u16string(excludedType)});
}

}  // namespace workbook
