// What the engine keeps of xlsx content it does not turn into model objects: the base of
// xlsx-only records, the parts a kept element points to, the attributes of a kept element, the saved
// state of the OpenXML reader, and kept part trees.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/foundations/streams.h"

namespace workbook {

class TXmlReader;

// Records that exist only in xlsx files: no BIFF form, never written to or counted in a BIFF stream.
class TXlsxBaseRecord : public TBaseRecord {
 public:
  TRecordPtr<TBaseRecord> CopyTo(TRecordCopyContext*) const override { return NewInstanceCopy(); }
  int32_t Id() const override { return 0; }
  void SaveToStream(IRecordWriter&, TRecordSaveContext*) const override {}
  int64_t TotalSize() const override { return 0; }
  int64_t TotalSizeNoHeaders() const override { return 0; }
};

using TSharedBytes = std::shared_ptr<const TBytes>;

// One part a kept element points to.
struct TFutureRelatedParts {
  TSharedBytes Data;           // the part's bytes as stored (shared, never changed)
  TRelationship Relationship;  // its Target replaced by the absolute part name
  std::u16string ContentType;

  static TFutureRelatedParts Create(TSharedBytes data, std::u16string contentType,
                                    const TRelationship& relationship) {
    TFutureRelatedParts r;
    r.Data = std::move(data);
    r.ContentType = std::move(contentType);
    r.Relationship = relationship;
    return r;
  }
  const TBytes& Bytes() const;
};
using TFutureRelatedPartsArray = std::shared_ptr<const std::vector<TFutureRelatedParts>>;

// The related parts of a kept element, one per collected relationship id in order: an unknown id, an
// empty target, "NULL" or an external target gives empty bytes and content type.
std::vector<TFutureRelatedParts> LoadFutureRelatedParts(TPackageReader& package,
                                                        const TPackagePartReader& part,
                                                        const std::vector<std::u16string>& ids);

// One attribute of a kept element.
struct TXlsxAttribute {
  std::u16string NamespaceUri;  // empty when the attribute has no prefix
  std::u16string LocalName;
  std::u16string Value;  // references decoded
  std::u16string Prefix;

  static TXlsxAttribute Create(std::u16string ns, std::u16string localName, std::u16string value,
                               std::u16string prefix) {
    return TXlsxAttribute{std::move(ns), std::move(localName), std::move(value), std::move(prefix)};
  }
  bool operator==(const TXlsxAttribute&) const = default;
};

// The saved position of the OpenXML reader while it reads another part; owns what it holds while it is
// on the reader's stack.
struct TXlState {
  std::unique_ptr<TXmlReader> XmlReader;
  std::unique_ptr<TPackagePartReader> PartReader;
  std::u16string DefaultNamespace;

  static TXlState Create(std::unique_ptr<TXmlReader> xml, std::unique_ptr<TPackagePartReader> part,
                         std::u16string defaultNamespace);
  TXlState();
  TXlState(TXlState&&) noexcept;
  TXlState& operator=(TXlState&&) noexcept;
  ~TXlState();
};

// One node of a kept part tree.
class TPartsAndRelationships {
 public:
  using Children = std::vector<std::unique_ptr<TPartsAndRelationships>>;

  // An empty node with an empty child list.
  TPartsAndRelationships();
  // An empty node; it gets an empty child list only when withChildren is set.
  static std::unique_ptr<TPartsAndRelationships> CreateWithoutChildren(bool withChildren);

  TSharedBytes Data;
  std::u16string ContentType;
  TRelationship Relationship;  // as written in the package

  bool HasChildList() const { return children_ != nullptr; }
  const Children* ChildList() const { return children_.get(); }
  void AddChild(std::unique_ptr<TPartsAndRelationships> child);
  size_t ChildCount() const { return children_ ? children_->size() : 0; }
  TPartsAndRelationships& Child(size_t i) const { return *(*children_)[i]; }

  // A deep copy: copies of the bytes and of every descendant.
  std::unique_ptr<TPartsAndRelationships> Clone() const;
  // A new node sharing the bytes and taking the child list away from this node.
  std::unique_ptr<TPartsAndRelationships> TakeOver();

 private:
  std::unique_ptr<Children> children_;
};

// Builds the kept tree of the part that `relationship` of `sourcePartName` points to: the node takes
// the relationship as written, the part's content type and bytes, and for each relationship of the part
// in ascending id order whose resolved target exists a child built the same way. A target that is not
// in the package goes to onMissing (when given) and gets no node; a missing first part gives an empty
// node. A part met again on the same path (a relationship cycle) is not descended into again, and the
// tree stops at maxDepth levels. A tree of more than 1024 + 64 nodes per package entry raises
// rtl::Exception "Invalid file.".
std::unique_ptr<TPartsAndRelationships> BuildPartTree(
    TPackageReader& package, std::u16string_view sourcePartName, const TRelationship& relationship,
    const std::function<void(const std::u16string& partName)>& onMissing = {}, int maxDepth = 32);

// Package content kept as read for a later save (never run, and nothing outside the package is
// followed): the user customization of the ribbon, the task panes of web extensions, Power Pivot data
// and the package-level parts of kinds the program does not read.
struct TKeptPackageParts {
  TBytes UserCustomization;
  std::vector<std::shared_ptr<const TPartsAndRelationships>> WebExtensionTaskPanes;
  std::vector<std::shared_ptr<const TPartsAndRelationships>> PowerPivotData;
  std::vector<std::shared_ptr<const TPartsAndRelationships>> OtherPackageParts;
};

}  // namespace workbook
