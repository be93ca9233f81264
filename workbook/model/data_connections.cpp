/*
 * Reads the XML of a workbook's data connections into a collection and writes the collection back
 * as XML; it also gives the connection classes their equality and hashes. ReadDataConnections
 * finds the root and hands each connection to ReadConnection, which takes the attributes and
 * passes the child elements to one reader each. WriteDataConnections runs the same tree through
 * TConnectionsWriter, which builds the text in one string. Most attributes are left out when they
 * hold the value the reader assumes for a missing one, so a default changed on one side must be
 * changed on the other too.
 */
#include "workbook/model/data_connections.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <functional>

#include "platform/rtl/unicode.h"
#include "workbook/foundations/package/openxml_namespaces.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xml/more_name_tags.h"
#include "workbook/foundations/xml/xml_base.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

// Folds v into h in place. Order matters: the same values mixed in another order generally give
// another result.
void CombineHash(size_t& h, size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); }
size_t HashText(const std::u16string& s) { return std::hash<std::u16string>()(s); }
size_t HashDouble(double d) { return std::hash<double>()(d); }
size_t HashInt(int64_t v) { return std::hash<int64_t>()(v); }

// Gives nil for a nil pointer and for an object of another class, so each Equals below starts with
// a test of the result and returns false in both cases.
template <class T>
const T* Same(const TVadiDazObject* other) {
  return dynamic_cast<const T*>(other);
}

// A nil part equals only a nil part.
template <class T>
bool PartEquals(const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
  if (!a || !b) return !a && !b;
  return a->Equals(b.get());
}

// The caller picks the number that stands for a missing part.
template <class T>
size_t PartHash(const std::unique_ptr<T>& p, size_t nilHash) {
  return p ? p->GetHashCode() : nilHash;
}

// Doubles compare by their bits' value (0.1 and its neighbour differ); NaN never reaches here from XML.
bool SameDouble(const std::optional<double>& a, const std::optional<double>& b) {
  if (a.has_value() != b.has_value()) return false;
  // Two missing values match through the first test. The bit test lets a NaN match itself, which
  // == would refuse, and == lets 0.0 match -0.0, whose bits differ. std::hash gives both zeros the
  // same hash, so the hash agrees with this.
  return !a || std::bit_cast<uint64_t>(*a) == std::bit_cast<uint64_t>(*b) || *a == *b;
}

}  // namespace

// A nil item adds nothing of its own but is still included in the count mixed in first.
template <class T>
size_t TDataConnectionList<T>::GetHashCode() const {
  size_t h = HashInt(Count());
  for (const auto& item : items_)
    if (item) CombineHash(h, item->GetHashCode());
  return h;
}

// GetHashCode is defined in this source file, so other files can link against it only for the
// types instantiated here. A new item type needs its own line.
template class TDataConnectionList<TDataConnectionTable>;
template class TDataConnectionList<TDataConnectionTextField>;
template class TDataConnectionList<TDataConnectionParameter>;

// ---------------------------------------------------------------- equality and hashes

bool TDataConnectionDbProperties::Equals(const TVadiDazObject* other) const {
  // Texts are compared exactly, case included, here and in the other classes below.
  const auto* o = Same<TDataConnectionDbProperties>(other);
  return o && Connection == o->Connection && Command == o->Command && ServerCommand == o->ServerCommand &&
         CommandType == o->CommandType;
}

size_t TDataConnectionDbProperties::GetHashCode() const {
  size_t h = HashText(Connection);
  CombineHash(h, HashText(Command));
  CombineHash(h, HashText(ServerCommand));
  CombineHash(h, HashInt(CommandType));
  return h;
}

bool TDataConnectionOlapProperties::Equals(const TVadiDazObject* other) const {
  const auto* o = Same<TDataConnectionOlapProperties>(other);
  return o && Local == o->Local && LocalConnection == o->LocalConnection && LocalRefresh == o->LocalRefresh &&
         SendLocale == o->SendLocale && RowDrillCount == o->RowDrillCount && ServerFill == o->ServerFill &&
         ServerNumberFormat == o->ServerNumberFormat && ServerFont == o->ServerFont &&
         ServerFontColor == o->ServerFontColor;
}

size_t TDataConnectionOlapProperties::GetHashCode() const {
  size_t h = HashInt(Local);
  CombineHash(h, HashText(LocalConnection));
  // The flags and the count are widened to 64 bits because a braced list in a loop needs a single
  // type. A field added to Equals may be added here; a field dropped there must be dropped here.
  for (int64_t v : {int64_t{LocalRefresh}, int64_t{SendLocale}, int64_t{RowDrillCount}, int64_t{ServerFill},
                    int64_t{ServerNumberFormat}, int64_t{ServerFont}, int64_t{ServerFontColor}})
    CombineHash(h, HashInt(v));
  return h;
}

bool TDataConnectionTable::Equals(const TVadiDazObject* other) const {
  const auto* o = Same<TDataConnectionTable>(other);
  return o && Name == o->Name && Index == o->Index;
}

size_t TDataConnectionTable::GetHashCode() const {
  // A table with an index is hashed by the index alone, although Equals looks at the name as well.
  // Equal tables still get equal hashes; two tables with index 3 and different names merely
  // collide.
  if (Index) return HashInt(*Index);
  return Name.empty() ? 0 : HashText(Name);
}

bool TDataConnectionWebQueryProperties::Equals(const TVadiDazObject* other) const {
  const auto* o = Same<TDataConnectionWebQueryProperties>(other);
  // The table lists are compared item by item. A missing list and an empty one are different here,
  // though WriteWeb writes the same for both.
  return o && PartEquals(Tables, o->Tables) && Xml == o->Xml && SourceData == o->SourceData &&
         ParsePre == o->ParsePre && Consecutive == o->Consecutive && FirstRow == o->FirstRow &&
         Xl97 == o->Xl97 && TextDates == o->TextDates && Xl2000 == o->Xl2000 && Url == o->Url &&
         Post == o->Post && HtmlTables == o->HtmlTables && HtmlFormat == o->HtmlFormat &&
         EditPage == o->EditPage;
}

size_t TDataConnectionWebQueryProperties::GetHashCode() const {
  // A missing table list is hashed as 0.
  size_t h = PartHash(Tables, 0);
  for (bool b : {Xml, SourceData, ParsePre, Consecutive, FirstRow, Xl97, TextDates, Xl2000})
    CombineHash(h, HashInt(b));
  CombineHash(h, HashText(Url));
  CombineHash(h, HashText(Post));
  CombineHash(h, HashInt(HtmlTables));
  CombineHash(h, HashInt(static_cast<int32_t>(HtmlFormat)));
  CombineHash(h, HashText(EditPage));
  return h;
}

bool TDataConnectionTextField::Equals(const TVadiDazObject* other) const {
  const auto* o = Same<TDataConnectionTextField>(other);
  // The fields' order within the list counts too, since the list that holds them is compared in
  // sequence by its owner's hash.
  return o && Position == o->Position && FieldType == o->FieldType;
}

size_t TDataConnectionTextField::GetHashCode() const {
  size_t h = HashInt(Position);
  CombineHash(h, HashInt(static_cast<int32_t>(FieldType)));
  return h;
}

bool TDataConnectionTextImportProperties::Equals(const TVadiDazObject* other) const {
  const auto* o = Same<TDataConnectionTextImportProperties>(other);
  // As with web tables, a missing field list is not equal to an empty one.
  return o && PartEquals(Fields, o->Fields) && Prompt == o->Prompt && FileType == o->FileType &&
         CharacterSet == o->CharacterSet && FirstRow == o->FirstRow && SourceFile == o->SourceFile &&
         Delimited == o->Delimited && DecimalSymbol == o->DecimalSymbol &&
         ThousandsSymbol == o->ThousandsSymbol && Tab == o->Tab && Space == o->Space && Comma == o->Comma &&
         Semicolon == o->Semicolon && Consecutive == o->Consecutive && Qualifier == o->Qualifier &&
         Delimiter == o->Delimiter;
}

size_t TDataConnectionTextImportProperties::GetHashCode() const {
  size_t h = PartHash(Fields, 0);
  CombineHash(h, HashInt(Prompt));
  CombineHash(h, HashInt(static_cast<int32_t>(FileType)));
  CombineHash(h, HashText(CharacterSet));
  CombineHash(h, HashInt(FirstRow));
  CombineHash(h, HashText(SourceFile));
  CombineHash(h, HashInt(Delimited));
  CombineHash(h, HashText(DecimalSymbol));
  CombineHash(h, HashText(ThousandsSymbol));
  for (bool b : {Tab, Space, Comma, Semicolon, Consecutive}) CombineHash(h, HashInt(b));
  CombineHash(h, HashInt(static_cast<int32_t>(Qualifier)));
  CombineHash(h, HashText(Delimiter));
  return h;
}

bool TDataConnectionParameter::Equals(const TVadiDazObject* other) const {
  const auto* o = Same<TDataConnectionParameter>(other);
  // The boolean, double and integer are optional: a missing value differs from a present false or
  // 0.
  return o && Name == o->Name && SqlType == o->SqlType && ParameterType == o->ParameterType &&
         RefreshOnChange == o->RefreshOnChange && Prompt == o->Prompt && BooleanValue == o->BooleanValue &&
         SameDouble(DoubleValue, o->DoubleValue) && IntegerValue == o->IntegerValue &&
         StringValue == o->StringValue && Cell == o->Cell;
}

size_t TDataConnectionParameter::GetHashCode() const {
  size_t h = HashText(Name);
  CombineHash(h, HashInt(SqlType));
  CombineHash(h, HashInt(static_cast<int32_t>(ParameterType)));
  CombineHash(h, HashInt(RefreshOnChange));
  CombineHash(h, HashText(Prompt));
  // A missing value is mixed in as 0 so that the later fields keep their place in the sequence. It
  // may collide with a present value, which Equals then separates.
  CombineHash(h, BooleanValue ? HashInt(*BooleanValue) : 0);
  CombineHash(h, DoubleValue ? HashDouble(*DoubleValue) : 0);
  CombineHash(h, IntegerValue ? HashInt(*IntegerValue) : 0);
  CombineHash(h, HashText(StringValue));
  CombineHash(h, HashText(Cell));
  return h;
}

bool TDataConnection::Equals(const TVadiDazObject* other) const {
  const auto* o = Same<TDataConnection>(other);
  // The five parts are compared in depth, and a part present on one side alone makes the
  // connections differ.
  return o && PartEquals(DbProperties, o->DbProperties) && PartEquals(OlapProperties, o->OlapProperties) &&
         PartEquals(WebQueryProperties, o->WebQueryProperties) &&
         PartEquals(TextImportProperties, o->TextImportProperties) && PartEquals(Parameters, o->Parameters) &&
         Id == o->Id && SourceFile == o->SourceFile && OdcFile == o->OdcFile && KeepAlive == o->KeepAlive &&
         Interval == o->Interval && Name == o->Name && Description == o->Description &&
         ConnectionType == o->ConnectionType && ReconnectionMethod == o->ReconnectionMethod &&
         RefreshedVersion == o->RefreshedVersion && MinRefreshableVersion == o->MinRefreshableVersion &&
         SavePassword == o->SavePassword && IsNew == o->IsNew && Deleted == o->Deleted &&
         OnlyUseConnectionFile == o->OnlyUseConnectionFile && Background == o->Background &&
         RefreshOnLoad == o->RefreshOnLoad && SaveData == o->SaveData && Credentials == o->Credentials &&
         SingleSignOnId == o->SingleSignOnId;
}

size_t TDataConnection::GetHashCode() const {
  // Each missing part is hashed as a number of its own, from 3 for the database part to 13 for the
  // parameters.
  size_t h = PartHash(DbProperties, 3);
  CombineHash(h, PartHash(OlapProperties, 5));
  CombineHash(h, PartHash(WebQueryProperties, 7));
  CombineHash(h, PartHash(TextImportProperties, 11));
  CombineHash(h, PartHash(Parameters, 13));
  CombineHash(h, HashInt(Id));
  CombineHash(h, HashText(SourceFile));
  CombineHash(h, HashText(OdcFile));
  CombineHash(h, HashInt(KeepAlive));
  CombineHash(h, HashInt(Interval));
  CombineHash(h, HashText(Name));
  CombineHash(h, HashText(Description));
  CombineHash(h, HashInt(ConnectionType));
  CombineHash(h, HashInt(ReconnectionMethod));
  CombineHash(h, HashInt(RefreshedVersion));
  CombineHash(h, HashInt(MinRefreshableVersion));
  for (bool b : {SavePassword, IsNew, Deleted, OnlyUseConnectionFile, Background, RefreshOnLoad, SaveData})
    CombineHash(h, HashInt(b));
  CombineHash(h, HashInt(static_cast<int32_t>(Credentials)));
  CombineHash(h, HashText(SingleSignOnId));
  return h;
}

// ---------------------------------------------------------------- the collection

void TDataConnections::Check(int32_t index) const {
  // Valid indexes run from 0 to Count() - 1, so an empty collection refuses every index.
  if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
}

TDataConnection& TDataConnections::GetItem(int32_t index) const {
  Check(index);
  // The slot must hold a connection, because the result is a reference. The collection keeps
  // ownership, and the reference ends when the slot is replaced or deleted.
  return *items_[static_cast<size_t>(index)];
}

// The connection that was in the slot is destroyed. When the index is refused, the one passed in
// is destroyed with the parameter.
void TDataConnections::SetItem(int32_t index, std::unique_ptr<TDataConnection> connection) {
  Check(index);
  items_[static_cast<size_t>(index)] = std::move(connection);
}

// Takes ownership and returns the index of the new last item.
int32_t TDataConnections::Add(std::unique_ptr<TDataConnection> connection) {
  items_.push_back(std::move(connection));
  return Count() - 1;
}

void TDataConnections::Delete(int32_t index) {
  Check(index);
  // Later connections move down by one: after deleting index 1 of three, the former index 2 is
  // index 1. Indexes kept by a caller must be adjusted.
  items_.erase(items_.begin() + index);
}

// Order counts: the same connections in another sequence are not equal.
bool TDataConnections::Equals(const IDataConnections& other) const {
  if (other.Count() != Count()) return false;
  for (int32_t i = 0; i < Count(); ++i) {
    const TDataConnection* a = items_[static_cast<size_t>(i)].get();
    const TDataConnection& b = other.GetItem(i);
    // An empty slot on this side makes the collections unequal.
    if (!a || !a->Equals(&b)) return false;
  }
  return true;
}

// The count goes in first, so a collection with an empty slot still hashes by its full length.
size_t TDataConnections::GetHashCode() const {
  size_t h = HashInt(Count());
  for (const auto& c : items_)
    if (c) CombineHash(h, c->GetHashCode());
  return h;
}

// ---------------------------------------------------------------- reading

namespace {

namespace T = TXlsxTag;

// The words of the enumerations, in the order of their values; the reader and the writer share them.
const TWordValues HtmlFormats{T::none, T::rtf, T::all};
// The position of a word is its number: general is 0, skip is 8 and EMD is 9. WriteText accepts
// types up to 9, so a word added at the end needs that limit raised as well.
const TWordValues FieldTypes{T::general, T::text, T::MDY, T::DMY,  T::YMD,
                             T::MYD,     T::DYM,  T::YDM, T::skip, T::EMD};
// The word at position 1, win, is what ReadText assumes and WriteText leaves out.
const TWordValues FileTypes{T::mac, T::win, T::dos, T::lin, T::other};
// Position 0 is the default here and in the two lists below, and the writers leave it out.
const TWordValues Qualifiers{T::doubleQuote, T::singleQuote, T::none};
const TWordValues ParameterTypes{T::prompt, T::value, T::cell};
const TWordValues Credentials{T::integrated, T::none, T::stored, T::prompt};

// The last argument is passed on as the value for a text that is not among the words.
int32_t EnumOf(std::u16string_view text, const TWordValues& words, int32_t otherwise) {
  return words.Value(text, otherwise);
}

// A missing attribute counts as 0. The range is checked before the cast because a cast alone would
// turn 256 into 0 without notice.
uint8_t ReadByte(const TOpenXmlReader& r, std::u16string_view name) {
  const int32_t v = r.GetAttributeInt(name, 0);
  if (v < 0 || v > 255) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  return static_cast<uint8_t>(v);
}

void ReadDb(TOpenXmlReader& r, TDataConnection& c) {
  auto p = std::make_unique<TDataConnectionDbProperties>();
  p->Connection = r.GetAttribute(u"connection");
  p->Command = r.GetAttribute(u"command");
  p->ServerCommand = r.GetAttribute(u"serverCommand");
  // WriteDb leaves the attribute out when it is 2, so this default and that test belong together.
  p->CommandType = r.GetAttributeInt(u"commandType", 2);
  c.SetDbProperties(std::move(p));
  // Moves the reader past the element. The attributes have to be taken before this, and a handler
  // that did not move on would leave the walk in ReadConnection on the same element.
  r.ReadOuterXml();
}

void ReadOlap(TOpenXmlReader& r, TDataConnection& c) {
  auto p = std::make_unique<TDataConnectionOlapProperties>();
  p->Local = r.GetAttributeBool(u"local", false);
  p->LocalConnection = r.GetAttribute(u"localConnection");
  // This flag and the four server flags default to true, so WriteOlap writes them just when they
  // are false; local and sendLocale work the other way round.
  p->LocalRefresh = r.GetAttributeBool(u"localRefresh", true);
  p->SendLocale = r.GetAttributeBool(u"sendLocale", false);
  p->RowDrillCount = r.GetAttributeInt(u"rowDrillCount", 0);
  p->ServerFill = r.GetAttributeBool(u"serverFill", true);
  p->ServerNumberFormat = r.GetAttributeBool(u"serverNumberFormat", true);
  p->ServerFont = r.GetAttributeBool(u"serverFont", true);
  p->ServerFontColor = r.GetAttributeBool(u"serverFontColor", true);
  c.SetOlapProperties(std::move(p));
  r.ReadOuterXml();
}

void ReadWeb(TOpenXmlReader& r, TDataConnection& c) {
  auto p = std::make_unique<TDataConnectionWebQueryProperties>();
  p->Xml = r.GetAttributeBool(u"xml", false);
  p->SourceData = r.GetAttributeBool(u"sourceData", false);
  p->ParsePre = r.GetAttributeBool(u"parsePre", false);
  p->Consecutive = r.GetAttributeBool(u"consecutive", false);
  p->FirstRow = r.GetAttributeBool(u"firstRow", false);
  p->Xl97 = r.GetAttributeBool(u"xl97", false);
  p->TextDates = r.GetAttributeBool(u"textDates", false);
  p->Xl2000 = r.GetAttributeBool(u"xl2000", false);
  p->Url = r.GetAttribute(u"url");
  p->Post = r.GetAttribute(u"post");
  p->HtmlTables = r.GetAttributeBool(u"htmlTables", false);
  p->HtmlFormat =
      static_cast<TDataConnectionHtmlFormat>(EnumOf(r.AttributeView(u"htmlFormat"), HtmlFormats, 0));
  p->EditPage = r.GetAttribute(u"editPage");
  // The list must already exist in the new object. It is filled in place, before p is handed to
  // the connection at the end.
  TDataConnectionTables& tables = *p->Tables;
  static const TTagSwitch kChildren{T::tables};
  static const TTagSwitch kEntries{T::m, T::s, T::x};
  // The walk goes through the children itself, so unlike ReadDb there is no call to ReadOuterXml
  // after it. Each callback still has to consume the element it is given.
  ForEachXlsxTag(r, kChildren, [&](int32_t child) {
    if (child != T::tables) {
      r.ReadOuterXml();
      return;
    }
    ForEachXlsxTag(r, kEntries, [&](int32_t entry) {
      // An m entry has neither name nor index but is added all the same, which keeps the number
      // and order of the entries. Elements outside the three known ones arrive as 0 and are
      // skipped.
      if (entry != 0) {
        auto t = std::make_unique<TDataConnectionTable>();
        if (entry == T::s) t->Name = r.GetAttribute(u"v");
        // An x entry without a value gets index 0, which is a present index and is written back as
        // an x entry.
        if (entry == T::x) t->SetIndex(r.GetAttributeInt(u"v", 0));
        tables.Add(std::move(t));
      }
      r.ReadOuterXml();
    });
  });
  c.SetWebQueryProperties(std::move(p));
}

void ReadText(TOpenXmlReader& r, TDataConnection& c) {
  auto p = std::make_unique<TDataConnectionTextImportProperties>();
  p->Prompt = r.GetAttributeBool(u"prompt", true);
  // A missing file type becomes 1, win.
  p->FileType = static_cast<TDataConnectionFileType>(EnumOf(r.AttributeView(u"fileType"), FileTypes, 1));
  p->CharacterSet = r.GetAttribute(u"characterSet");
  p->FirstRow = r.GetAttributeInt(u"firstRow", 1);
  p->SourceFile = r.GetAttribute(u"sourceFile");
  p->Delimited = r.GetAttributeBool(u"delimited", true);
  p->DecimalSymbol = r.GetAttribute(u"decimal");
  // A missing or empty symbol is replaced, so after reading the decimal symbol is not empty.
  // WriteText leaves out both the point and the empty text, and either comes back as a point.
  if (p->DecimalSymbol.empty()) p->DecimalSymbol = u".";
  p->ThousandsSymbol = r.GetAttribute(u"thousands");
  if (p->ThousandsSymbol.empty()) p->ThousandsSymbol = u",";
  // Tab is the one separator that is on when its attribute is missing.
  p->Tab = r.GetAttributeBool(u"tab", true);
  p->Space = r.GetAttributeBool(u"space", false);
  p->Comma = r.GetAttributeBool(u"comma", false);
  p->Semicolon = r.GetAttributeBool(u"semicolon", false);
  p->Consecutive = r.GetAttributeBool(u"consecutive", false);
  p->Qualifier = static_cast<TDataConnectionQualifier>(EnumOf(r.AttributeView(u"qualifier"), Qualifiers, 0));
  p->Delimiter = r.GetAttribute(u"delimiter");
  // Filled in place like the tables in ReadWeb, and handed over with p after the walk.
  TDataConnectionTextFields& fields = *p->Fields;
  static const TTagSwitch kChildren{T::textFields};
  static const TTagSwitch kFields{T::textField};
  ForEachXlsxTag(r, kChildren, [&](int32_t child) {
    if (child != T::textFields) {
      r.ReadOuterXml();
      return;
    }
    ForEachXlsxTag(r, kFields, [&](int32_t entry) {
      // Other elements add no field but are still consumed below.
      if (entry == T::textField) {
        auto f = std::make_unique<TDataConnectionTextField>();
        f->FieldType = static_cast<TDataConnectionFieldType>(EnumOf(r.AttributeView(u"type"), FieldTypes, 0));
        f->Position = r.GetAttributeInt(u"position", 0);
        fields.Add(std::move(f));
      }
      r.ReadOuterXml();
    });
  });
  c.SetTextImportProperties(std::move(p));
}

void ReadParameters(TOpenXmlReader& r, TDataConnection& c) {
  auto list = std::make_unique<TDataConnectionParameters>();
  static const TTagSwitch kChildren{T::parameter};
  ForEachXlsxTag(r, kChildren, [&](int32_t child) {
    if (child == T::parameter) {
      auto p = std::make_unique<TDataConnectionParameter>();
      p->Name = r.GetAttribute(u"name");
      p->SqlType = r.GetAttributeInt(u"sqlType", 0);
      p->ParameterType = static_cast<TDataConnectionParameterType>(
          EnumOf(r.AttributeView(u"parameterType"), ParameterTypes, 0));
      p->RefreshOnChange = r.GetAttributeBool(u"refreshOnChange", false);
      p->Prompt = r.GetAttribute(u"prompt");
      p->BooleanValue = r.GetAttributeNullableBool(u"boolean");
      // The text is tested first because the number alone could not tell a missing attribute from
      // a written 0: an attribute of 0 gives a present 0, and no attribute leaves the value empty.
      if (!r.AttributeView(u"double").empty()) p->DoubleValue = r.GetAttributeDouble(u"double", 0);
      p->IntegerValue = r.GetAttributeNullableInt(u"integer");
      p->StringValue = r.GetAttribute(u"string");
      p->Cell = r.GetAttribute(u"cell");
      list->Add(std::move(p));
    }
    r.ReadOuterXml();
  });
  // The list is set even when the element held no parameter.
  c.SetParameters(std::move(list));
}

// All attributes are read before the walk, since walking the children moves the reader off the
// connection's own start tag.
std::unique_ptr<TDataConnection> ReadConnection(TOpenXmlReader& r) {
  auto c = std::make_unique<TDataConnection>();
  // The id and the interval are read as 64-bit numbers, so 4294967295, the top of an unsigned
  // 32-bit number, fits without turning negative.
  c->Id = r.GetAttributeInt64(u"id", 0);
  c->SourceFile = r.GetAttribute(u"sourceFile");
  c->OdcFile = r.GetAttribute(u"odcFile");
  c->KeepAlive = r.GetAttributeBool(u"keepAlive", false);
  c->Interval = r.GetAttributeInt64(u"interval", 0);
  c->Name = r.GetAttribute(u"name");
  c->Description = r.GetAttribute(u"description");
  c->ConnectionType = r.GetAttributeInt(u"type", 0);
  // Missing means 1, the value WriteConnection leaves out.
  c->ReconnectionMethod = r.GetAttributeInt(u"reconnectionMethod", 1);
  // A version outside 0 to 255 raises, which ends the reading of the whole part, not just of this
  // connection.
  c->RefreshedVersion = ReadByte(r, u"refreshedVersion");
  c->MinRefreshableVersion = ReadByte(r, u"minRefreshableVersion");
  c->SavePassword = r.GetAttributeBool(u"savePassword", false);
  c->IsNew = r.GetAttributeBool(u"new", false);
  c->Deleted = r.GetAttributeBool(u"deleted", false);
  c->OnlyUseConnectionFile = r.GetAttributeBool(u"onlyUseConnectionFile", false);
  c->Background = r.GetAttributeBool(u"background", false);
  c->RefreshOnLoad = r.GetAttributeBool(u"refreshOnLoad", false);
  c->SaveData = r.GetAttributeBool(u"saveData", false);
  c->Credentials =
      static_cast<TDataConnectionCredentialMethod>(EnumOf(r.AttributeView(u"credentials"), Credentials, 0));
  c->SingleSignOnId = r.GetAttribute(u"singleSignOnId");
  static const TTagSwitch kChildren{T::dbPr, T::olapPr, T::webPr, T::textPr, T::parameters};
  ForEachXlsxTag(r, kChildren, [&](int32_t child) {
    // Each case has to consume its element. An element not listed is skipped and not kept, so it
    // is absent when the connection is written again.
    switch (child) {
      case T::dbPr:
        ReadDb(r, *c);
        break;
      case T::olapPr:
        ReadOlap(r, *c);
        break;
      case T::webPr:
        ReadWeb(r, *c);
        break;
      case T::textPr:
        ReadText(r, *c);
        break;
      case T::parameters:
        ReadParameters(r, *c);
        break;
      default:
        r.ReadOuterXml();
    }
  });
  return c;
}

}  // namespace

std::shared_ptr<IDataConnections> ReadDataConnections(const std::u16string& xml, bool strict) {
  // Empty text gives nil, and WriteDataConnections turns nil back into empty text.
  if (xml.empty()) return nullptr;
  // Held in a named variable because the stream is given a pointer to its bytes. It is declared
  // before the stream and the reader, so it is destroyed after them.
  const std::string utf8 = rtl::Utf16ToUtf8(xml);
  TReadOnlyMemoryStream stream(utf8.data(), utf8.size());
  std::unique_ptr<TOpenXmlReader> r = CreateXmlPartReader(stream, strict);
  // The part's elements are read in the namespace of its root: one of another namespace is never read
  // as one of its local name.
  static const TTagSwitch kRoot{T::connections};
  static const TTagSwitch kChildren{T::connection};
  auto result = std::make_shared<TDataConnections>();
  ForEachXlsxRootTag(*r, kRoot, [&](int32_t root) {
    // A root with another name is skipped. The result is then a collection with no connections,
    // not nil.
    if (root != T::connections) {
      r->ReadOuterXml();
      return;
    }
    ForEachXlsxTag(*r, kChildren, [&](int32_t child) {
      if (child == T::connection)
        result->Add(ReadConnection(*r));
      else
        r->ReadOuterXml();
    });
  });
  return result;
}

// ---------------------------------------------------------------- writing

namespace {

// Builds XML text front to back. Open an element, write its attributes, then its children, then
// close it by the same name: the writer keeps no stack of open elements, so the balance of names
// is the caller's task. The one thing it remembers is whether the last start tag still lacks its
// closing bracket.
class TConnectionsWriter {
 public:
  void Open(std::u16string_view name) {
    // A child ends the start tag of its parent. An attribute meant for the parent must therefore
    // be written before the first child is opened.
    CloseStart();
    out_ += u'<';
    out_ += name;
    open_ = true;
  }
  // The value is taken as a copy because it is escaped in place.
  void Attr(std::u16string_view name, std::u16string value) {
    TXmlEscapeScan scan;
    // The scan also records the first place that needs escaping, and the escaping starts from
    // there; a text that needs none is left untouched.
    if (XmlEscapeNeeded(value, scan, false, true)) XmlEscape(value, scan.FirstIndex, true, true);
    out_ += u' ';
    out_ += name;
    out_ += u"=\"";
    out_ += value;
    out_ += u'"';
  }
  // The last argument is the value worth writing, the opposite of the reader's default. Called for
  // tab with false and false it writes 0; with true and false it writes nothing.
  void Flag(std::u16string_view name, bool value, bool whenValue) {
    if (value == whenValue) Attr(name, value ? u"1" : u"0");
  }
  // Leaves an empty text out. An attribute that must appear even when empty goes through Attr
  // instead.
  void Text(std::u16string_view name, const std::u16string& value) {
    if (!value.empty()) Attr(name, value);
  }
  // Writes 0 as well; callers test for defaults themselves.
  void Number(std::u16string_view name, int64_t value) {
    Attr(name, rtl::Utf8ToUtf16(std::to_string(value)));
  }
  void Double(std::u16string_view name, double value) {
    char buffer[32];
    // Gives the shortest text that reads back as the same double, with a point whatever the
    // locale: 0.1 is written as 0.1. The longest such text has 24 characters, so the buffer of 32
    // is enough.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    Attr(name, rtl::Utf8ToUtf16(std::string_view(buffer, static_cast<size_t>(end - buffer))));
  }
  // Ends the element: self-closing when nothing was written inside it.
  void Close(std::u16string_view name) {
    // The flag is still set when nothing but attributes followed Open. For a table list with one m
    // entry, opening m ends the list's start tag, closing m makes it self-closing and clears the
    // flag, and the list then gets a full end tag.
    if (open_) {
      out_ += u"/>";
      open_ = false;
      return;
    }
    out_ += u"</";
    out_ += name;
    out_ += u'>';
  }
  // Moves the text out, so this is the last call on a writer.
  std::u16string Take() { return std::move(out_); }

 private:
  void CloseStart() {
    if (open_) out_ += u'>';
    open_ = false;
  }
  // The declaration names UTF-8 while the string holds UTF-16, so the text has to be encoded as
  // UTF-8 when it is stored.
  std::u16string out_ = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  bool open_ = false;
};

void WriteDb(TConnectionsWriter& w, const TDataConnection& c) {
  if (const TDataConnectionDbProperties* p = c.DbProperties.get()) {
    w.Open(u"dbPr");
    // Both attributes are written even when empty.
    w.Attr(u"connection", p->Connection);
    w.Attr(u"command", p->Command);
    w.Text(u"serverCommand", p->ServerCommand);
    if (p->CommandType != 2) w.Number(u"commandType", p->CommandType);
    w.Close(u"dbPr");
  } else if ((c.ConnectionType == 5 || c.ConnectionType == 6) && !c.WebQueryProperties &&
             !c.TextImportProperties) {
    // A connection of type 5 or 6 with no database, web or text part still gets an element with
    // two empty attributes. Read back, it has database properties with empty texts.
    w.Open(u"dbPr");
    w.Attr(u"connection", u"");
    w.Attr(u"command", u"");
    w.Close(u"dbPr");
  }
}

void WriteOlap(TConnectionsWriter& w, const TDataConnectionOlapProperties& p) {
  w.Open(u"olapPr");
  // The last argument of each flag mirrors the default in ReadOlap: true for the flags that
  // default to false, and false for those that default to true.
  w.Flag(u"local", p.Local, true);
  w.Text(u"localConnection", p.LocalConnection);
  w.Flag(u"localRefresh", p.LocalRefresh, false);
  w.Flag(u"sendLocale", p.SendLocale, true);
  if (p.RowDrillCount != 0) w.Number(u"rowDrillCount", p.RowDrillCount);
  w.Flag(u"serverFill", p.ServerFill, false);
  w.Flag(u"serverNumberFormat", p.ServerNumberFormat, false);
  w.Flag(u"serverFont", p.ServerFont, false);
  w.Flag(u"serverFontColor", p.ServerFontColor, false);
  w.Close(u"olapPr");
}

void WriteWeb(TConnectionsWriter& w, const TDataConnectionWebQueryProperties& p) {
  w.Open(u"webPr");
  w.Flag(u"xml", p.Xml, true);
  w.Flag(u"sourceData", p.SourceData, true);
  w.Flag(u"parsePre", p.ParsePre, true);
  w.Flag(u"consecutive", p.Consecutive, true);
  w.Flag(u"firstRow", p.FirstRow, true);
  w.Flag(u"xl97", p.Xl97, true);
  w.Flag(u"textDates", p.TextDates, true);
  w.Flag(u"xl2000", p.Xl2000, true);
  w.Text(u"url", p.Url);
  w.Text(u"post", p.Post);
  w.Flag(u"htmlTables", p.HtmlTables, true);
  const int32_t format = static_cast<int32_t>(p.HtmlFormat);
  // Format 0 is the reader's default and is left out. A number outside the list is left out too
  // and so reads back as 0.
  if (format == 1 || format == 2) w.Attr(u"htmlFormat", std::u16string(HtmlFormats.Word(format)));
  w.Text(u"editPage", p.EditPage);
  // A missing list counts as empty, and neither writes an element.
  const int32_t count = p.Tables ? p.Tables->Count() : 0;
  if (count > 0) {
    w.Open(u"tables");
    w.Number(u"count", count);
    for (int32_t i = 0; i < count; ++i) {
      const TDataConnectionTable& t = p.Tables->GetItem(i);
      // The index wins when a table has both an index and a name. A table with index 2, one named
      // Sales and one with neither give an x, an s and an m entry, with a count of 3.
      if (t.Index) {
        w.Open(u"x");
        w.Number(u"v", *t.Index);
        w.Close(u"x");
      } else if (!t.Name.empty()) {
        w.Open(u"s");
        w.Attr(u"v", t.Name);
        w.Close(u"s");
      } else {
        w.Open(u"m");
        w.Close(u"m");
      }
    }
    w.Close(u"tables");
  }
  w.Close(u"webPr");
}

void WriteText(TConnectionsWriter& w, const TDataConnectionTextImportProperties& p) {
  w.Open(u"textPr");
  w.Flag(u"prompt", p.Prompt, false);
  const int32_t fileType = static_cast<int32_t>(p.FileType);
  // The range is tested before the word is looked up; 1 is the reader's default. A number outside
  // 0 to 4 is not written and reads back as 1.
  if (fileType != 1 && fileType >= 0 && fileType <= 4)
    w.Attr(u"fileType", std::u16string(FileTypes.Word(fileType)));
  w.Text(u"characterSet", p.CharacterSet);
  if (p.FirstRow != 1) w.Number(u"firstRow", p.FirstRow);
  w.Text(u"sourceFile", p.SourceFile);
  w.Flag(u"delimited", p.Delimited, false);
  // An empty symbol is left out like the default.
  if (p.DecimalSymbol != u"." && !p.DecimalSymbol.empty()) w.Attr(u"decimal", p.DecimalSymbol);
  if (p.ThousandsSymbol != u"," && !p.ThousandsSymbol.empty()) w.Attr(u"thousands", p.ThousandsSymbol);
  w.Flag(u"tab", p.Tab, false);
  w.Flag(u"space", p.Space, true);
  w.Flag(u"comma", p.Comma, true);
  w.Flag(u"semicolon", p.Semicolon, true);
  w.Flag(u"consecutive", p.Consecutive, true);
  const int32_t qualifier = static_cast<int32_t>(p.Qualifier);
  // Double quotes, 0, are the default and are not written.
  if (qualifier == 1 || qualifier == 2) w.Attr(u"qualifier", std::u16string(Qualifiers.Word(qualifier)));
  w.Text(u"delimiter", p.Delimiter);
  const int32_t count = p.Fields ? p.Fields->Count() : 0;
  if (count > 0) {
    w.Open(u"textFields");
    w.Number(u"count", count);
    for (int32_t i = 0; i < count; ++i) {
      const TDataConnectionTextField& f = p.Fields->GetItem(i);
      w.Open(u"textField");
      const int32_t type = static_cast<int32_t>(f.FieldType);
      // Type 0, general, is left out: a field of type 8 at position 12 gets both attributes, a
      // general field at position 0 gets none.
      if (type > 0 && type <= 9) w.Attr(u"type", std::u16string(FieldTypes.Word(type)));
      if (f.Position != 0) w.Number(u"position", f.Position);
      w.Close(u"textField");
    }
    w.Close(u"textFields");
  }
  w.Close(u"textPr");
}

void WriteParameters(TConnectionsWriter& w, const TDataConnectionParameters& list) {
  // An empty list writes no element at all, not one with a count of 0.
  if (list.Count() == 0) return;
  w.Open(u"parameters");
  w.Number(u"count", list.Count());
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TDataConnectionParameter& p = list.GetItem(i);
    w.Open(u"parameter");
    w.Text(u"name", p.Name);
    if (p.SqlType != 0) w.Number(u"sqlType", p.SqlType);
    const int32_t type = static_cast<int32_t>(p.ParameterType);
    // Type 0, prompt, is what the reader assumes for a missing attribute.
    if (type == 1 || type == 2) w.Attr(u"parameterType", std::u16string(ParameterTypes.Word(type)));
    w.Flag(u"refreshOnChange", p.RefreshOnChange, true);
    w.Text(u"prompt", p.Prompt);
    // Every present value is written, false and 0 included, so that it reads back as present.
    if (p.BooleanValue) w.Attr(u"boolean", *p.BooleanValue ? u"1" : u"0");
    if (p.DoubleValue) w.Double(u"double", *p.DoubleValue);
    if (p.IntegerValue) w.Number(u"integer", *p.IntegerValue);
    // The text and the cell have no separate missing state, so an empty one is left out and reads
    // back as empty.
    w.Text(u"string", p.StringValue);
    w.Text(u"cell", p.Cell);
    w.Close(u"parameter");
  }
  w.Close(u"parameters");
}

void WriteConnection(TConnectionsWriter& w, const TDataConnection& c) {
  // Every attribute must be written before WriteDb below, because the first child opened there
  // ends this start tag.
  w.Open(u"connection");
  if (c.Id != 0) w.Number(u"id", c.Id);
  w.Text(u"sourceFile", c.SourceFile);
  w.Text(u"odcFile", c.OdcFile);
  w.Flag(u"keepAlive", c.KeepAlive, true);
  if (c.Interval != 0) w.Number(u"interval", c.Interval);
  w.Text(u"name", c.Name);
  w.Text(u"description", c.Description);
  if (c.ConnectionType != 0) w.Number(u"type", c.ConnectionType);
  if (c.ReconnectionMethod != 1) w.Number(u"reconnectionMethod", c.ReconnectionMethod);
  // Written even when 0, as the file format requires this attribute; the minimum version below is
  // optional and left out at 0.
  w.Number(u"refreshedVersion", c.RefreshedVersion);
  if (c.MinRefreshableVersion != 0) w.Number(u"minRefreshableVersion", c.MinRefreshableVersion);
  w.Flag(u"savePassword", c.SavePassword, true);
  w.Flag(u"new", c.IsNew, true);
  w.Flag(u"deleted", c.Deleted, true);
  w.Flag(u"onlyUseConnectionFile", c.OnlyUseConnectionFile, true);
  w.Flag(u"background", c.Background, true);
  w.Flag(u"refreshOnLoad", c.RefreshOnLoad, true);
  w.Flag(u"saveData", c.SaveData, true);
  const int32_t credentials = static_cast<int32_t>(c.Credentials);
  // Method 0, integrated, is the default; a number outside 1 to 3 is left out and reads back as 0.
  if (credentials >= 1 && credentials <= 3)
    w.Attr(u"credentials", std::u16string(Credentials.Word(credentials)));
  w.Text(u"singleSignOnId", c.SingleSignOnId);
  // Called without a test for the part, since WriteDb may write an element when there is none. The
  // children follow in the order the format's schema lays down, so these calls should keep their
  // sequence.
  WriteDb(w, c);
  if (c.OlapProperties) WriteOlap(w, *c.OlapProperties);
  if (c.WebQueryProperties) WriteWeb(w, *c.WebQueryProperties);
  if (c.TextImportProperties) WriteText(w, *c.TextImportProperties);
  if (c.Parameters) WriteParameters(w, *c.Parameters);
  w.Close(u"connection");
}

}  // namespace

std::u16string WriteDataConnections(const IDataConnections* connections, bool strict) {
  if (!connections) return {};
  TConnectionsWriter w;
  w.Open(u"connections");
  // Set on the root, the namespace covers every element below it. The strict flag selects which of
  // the format's two main namespaces is used.
  w.Attr(u"xmlns", OpenXmlNamespacesFor(strict).MainNamespace());
  for (int32_t i = 0; i < connections->Count(); ++i) WriteConnection(w, connections->GetItem(i));
  // A collection with no connections gives a self-closing root, which reads back as an empty
  // collection and not as nil.
  w.Close(u"connections");
  return w.Take();
}

}  // namespace workbook
