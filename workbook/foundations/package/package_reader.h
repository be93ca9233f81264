// The OpenXML package: parts by absolute name ("/xl/workbook.xml"), each with its stream, its content
// type from "[Content_Types].xml" and its relationships. Content types and relationship parts are
// read lazily and kept for the package's lifetime.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/foundations/package/buffered_streams.h"
#include "workbook/foundations/package/zip_reader.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

struct TRelationship {
  std::u16string Id;
  std::u16string Target;  // as written
  std::u16string Type;
  int32_t TargetMode = 0;  // 1 external ("External" exactly), 0 internal
  bool IsExternal() const { return TargetMode == 1; }
};
inline TRelationship ClearRelationship() { return TRelationship(); }

// Relationships of one part by id, in the order of the relationships part.
class TRelationshipMap {
 public:
  void Add(TRelationship relationship);  // a known id raises EDuplicateKeyException
  const TRelationship* Find(std::u16string_view id) const;
  const std::vector<TRelationship>& Items() const { return items_; }

 private:
  std::vector<TRelationship> items_;
  std::unordered_map<std::u16string, size_t> index_;
};

// Orders relationships by id, ordinally.
struct TRelationshipComparer {
  bool operator()(const TRelationship& a, const TRelationship& b) const;
};

class TContentTypes {
 public:
  void Load(TZippyReader& zip);  // once; later calls do nothing
  bool Loaded() const { return loaded_; }
  // Override first, then the default of the extension; none raises
  // "File doesn't have a valid content-type" (TCoreError::InvalidContentType).
  std::u16string GetContentType(std::u16string_view partName) const;

 private:
  bool loaded_ = false;
  std::unordered_map<std::u16string, std::u16string, TWbIStringComparer, TWbIStringComparer> defaults_;
  std::unordered_map<std::u16string, std::u16string, TWbIStringComparer, TWbIStringComparer> overrides_;
};

class TPackagePartReader {
 public:
  TPackagePartReader(std::u16string partName, std::u16string contentType, std::unique_ptr<TStream> stream,
                     const TRelationshipMap& relationships)
      : PartName(std::move(partName)),
        ContentType(std::move(contentType)),
        stream_(std::move(stream)),
        relationships_(relationships) {}

  const std::u16string PartName;
  const std::u16string ContentType;

  TStream& GetStream() { return *stream_; }
  TRelationship GetRelationship(std::u16string_view id) const;  // EKeyNotFoundException
  bool TryGetRelationship(std::u16string_view id, TRelationship& relationship) const;
  std::vector<TRelationship> GetRelationshipsOfType(std::u16string_view type) const;
  std::vector<TRelationship> GetRelationshipsSorted() const;
  const TRelationshipMap& Relationships() const { return relationships_; }

 private:
  std::unique_ptr<TStream> stream_;
  const TRelationshipMap& relationships_;
};

class TPackageReader {
 public:
  // The stream must outlive the reader. Zip errors pass on.
  explicit TPackageReader(TStream& stream);
  ~TPackageReader();
  TPackageReader(const TPackageReader&) = delete;
  TPackageReader& operator=(const TPackageReader&) = delete;

  // The part, or nullptr when the package has no such entry.
  std::unique_ptr<TPackagePartReader> GetPart(std::u16string_view partName);
  bool PartExists(std::u16string_view partName) const;
  std::u16string GetContentType(std::u16string_view partName);
  const TRelationshipMap& GetPartRelationships(std::u16string_view partName);
  void LoadPackageRelationships();
  std::vector<TRelationship> GetRelationshipsOfType(std::u16string_view partName, std::u16string_view type);
  TRelationship GetRelationship(std::u16string_view partName, std::u16string_view id);
  // The part name of the first internal package relationship of the type; empty when none.
  std::u16string GetPackageRelationshipTarget(std::u16string_view type);
  // The part a relationship of the source part points to; empty for external targets.
  static std::u16string RelatedPartName(std::u16string_view sourcePartName,
                                        const TRelationship& relationship);
  // All bytes of a part (the buffer grows as data arrives); EKeyNotFoundException when missing.
  TBytes ReadPartBytes(std::u16string_view partName);

  TZippyReader& Zip() { return *zip_; }

 private:
  std::unique_ptr<TZippyReader> zip_;
  std::unique_ptr<TBufferedReadStream> wrapper_;
  TContentTypes contentTypes_;
  std::unordered_map<std::u16string, std::unique_ptr<TRelationshipMap>> relationships_;
};

class TOpenXmlNamespaces;

// The main part through the transitional office-document relationship, else through the strict one;
// `namespaces` becomes the set that found it (the transitional set when there is no main part).
std::u16string FindMainDocumentPart(TPackageReader& package, const TOpenXmlNamespaces*& namespaces);

std::u16string StripLeadingSlash(std::u16string_view name);
std::u16string EnsureLeadingSlash(std::u16string_view name);
std::u16string PartExtension(std::u16string_view name);
std::u16string RelationshipsPartName(std::u16string_view name);
// The absolute, normalised part name of a target: relative targets are taken from the source part's
// folder; "." segments are dropped, ".." removes the previous segment but never climbs above the root,
// and percent-escapes are decoded (as UTF-8).
std::u16string ResolvePartTarget(std::u16string_view sourcePartName, std::u16string_view target);

}  // namespace workbook
