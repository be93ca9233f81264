/*
 * Loads related parts of a package into memory so that content kept unread can carry its
 * dependencies with it. LoadFutureRelatedParts resolves a flat list of relationship ids, one level
 * deep. BuildPartTree follows relationships recursively through FillNode, giving a tree whose
 * nodes own their children and hold each part's bytes, content type and the relationship that led
 * there. Clone copies such a tree in full, while TakeOver moves the children out of the source
 * node.
 */
#include "workbook/xlsx/kept_parts.h"

#include <algorithm>
#include <set>

#include "platform/rtl/errors.h"
#include "workbook/foundations/xml/xml_reader.h"

namespace workbook {

// Stands in a shared empty array when there is no data, so callers need no null test.
const TBytes& TFutureRelatedParts::Bytes() const {
  static const TBytes kEmpty;
  return Data ? *Data : kEmpty;
}

std::vector<TFutureRelatedParts> LoadFutureRelatedParts(TPackageReader& package,
                                                        const TPackagePartReader& part,
                                                        const std::vector<std::u16string>& ids) {
  std::vector<TFutureRelatedParts> out;
  // Each id yields exactly one entry, in the same order, so entry i belongs to ids[i] even when
  // nothing could be loaded.
  out.reserve(ids.size());
  for (const auto& id : ids) {
    TRelationship rel;
    TSharedBytes data;
    std::u16string contentType;
    if (part.TryGetRelationship(id, rel) && !rel.Target.empty() && rel.Target != u"NULL" &&
        !rel.IsExternal()) {
      const std::u16string name = ResolvePartTarget(part.PartName, rel.Target);
      if (package.PartExists(name)) {
        data = std::make_shared<const TBytes>(package.ReadPartBytes(name));
        contentType = package.GetContentType(name);
      }
      // The target becomes the resolved part name even when the part is absent; in that case the
      // data stays null.
      rel.Target = name;
    } else if (rel.Id.empty()) {
      // An id the part does not know still keeps its name in the result.
      rel.Id = id;
    }
    out.push_back(TFutureRelatedParts::Create(std::move(data), std::move(contentType), rel));
  }
  return out;
}

TXlState::TXlState() = default;
TXlState::TXlState(TXlState&&) noexcept = default;
TXlState& TXlState::operator=(TXlState&&) noexcept = default;
TXlState::~TXlState() = default;

TXlState TXlState::Create(std::unique_ptr<TXmlReader> xml, std::unique_ptr<TPackagePartReader> part,
                          std::u16string defaultNamespace) {
  TXlState s;
  s.XmlReader = std::move(xml);
  s.PartReader = std::move(part);
  s.DefaultNamespace = std::move(defaultNamespace);
  return s;
}

TPartsAndRelationships::TPartsAndRelationships() : children_(std::make_unique<Children>()) {}

// A null child list and an empty one are different states, and Clone preserves the difference.
std::unique_ptr<TPartsAndRelationships> TPartsAndRelationships::CreateWithoutChildren(bool withChildren) {
  auto n = std::make_unique<TPartsAndRelationships>();
  if (!withChildren) n->children_.reset();
  return n;
}

void TPartsAndRelationships::AddChild(std::unique_ptr<TPartsAndRelationships> child) {
  if (!children_) children_ = std::make_unique<Children>();
  children_->push_back(std::move(child));
}

std::unique_ptr<TPartsAndRelationships> TPartsAndRelationships::Clone() const {
  // Iterative deep copy: a kept tree may be deep.
  auto root = CreateWithoutChildren(children_ != nullptr);
  std::vector<std::pair<const TPartsAndRelationships*, TPartsAndRelationships*>> work{{this, root.get()}};
  while (!work.empty()) {
    // The pair is copied out before pop_back, which would otherwise leave src and dst dangling.
    auto [src, dst] = work.back();
    work.pop_back();
    // The bytes are duplicated, not shared, so the clone holds its own buffers.
    dst->Data = src->Data ? std::make_shared<const TBytes>(*src->Data) : nullptr;
    dst->ContentType = src->ContentType;
    dst->Relationship = src->Relationship;
    if (!src->children_) continue;
    for (const auto& c : *src->children_) {
      auto copy = CreateWithoutChildren(c->children_ != nullptr);
      work.push_back({c.get(), copy.get()});
      // Children are attached while their parent is visited, so they keep the source order
      // although the work list runs last in, first out. The raw pointer queued above stays valid
      // because moving the unique_ptr does not move the node.
      dst->AddChild(std::move(copy));
    }
  }
  return root;
}

std::unique_ptr<TPartsAndRelationships> TPartsAndRelationships::TakeOver() {
  auto n = CreateWithoutChildren(false);
  n->Data = Data;
  n->ContentType = ContentType;
  n->Relationship = Relationship;
  // The children change owner, leaving this node with a null list that AddChild would create
  // again. The bytes are shared by both nodes.
  n->children_ = std::move(children_);
  return n;
}

namespace {
void FillNode(TPackageReader& package, TPartsAndRelationships& node, const std::u16string& partName,
              const TRelationship& relationship, std::vector<std::u16string>& path,
              const std::function<void(const std::u16string&)>& onMissing, int depth, int maxDepth,
              int64_t& nodesLeft) {
  // The budget is passed by reference and covers the whole tree, whereas path covers only the
  // current branch.
  if (--nodesLeft < 0) throw rtl::Exception("Invalid file.");
  node.Relationship = relationship;
  node.ContentType = package.GetContentType(partName);
  node.Data = std::make_shared<const TBytes>(package.ReadPartBytes(partName));
  // The root is at depth 1, so a maxDepth of 1 loads the root's bytes and no children.
  if (depth >= maxDepth) return;
  std::vector<TRelationship> rels = package.GetPartRelationships(partName).Items();
  // Children follow the comparer's order, not the order in which the package lists them.
  std::sort(rels.begin(), rels.end(), TRelationshipComparer());
  path.push_back(partName);
  for (const auto& r : rels) {
    const std::u16string target = TPackageReader::RelatedPartName(partName, r);
    if (target.empty() || r.Target == u"NULL") continue;
    if (!package.PartExists(target)) {
      if (onMissing) onMissing(target);
      continue;
    }
    // Each part once per path: a relationship back to a part on the path is a cycle.
    if (std::find(path.begin(), path.end(), target) != path.end()) continue;
    auto child = std::make_unique<TPartsAndRelationships>();
    FillNode(package, *child, target, r, path, onMissing, depth + 1, maxDepth, nodesLeft);
    node.AddChild(std::move(child));
  }
  // Removing the part again lets a sibling branch reach it: if A leads to B and C, and both lead
  // to D, D appears twice.
  path.pop_back();
}
}  // namespace

std::unique_ptr<TPartsAndRelationships> BuildPartTree(
    TPackageReader& package, std::u16string_view sourcePartName, const TRelationship& relationship,
    const std::function<void(const std::u16string&)>& onMissing, int maxDepth) {
  auto root = std::make_unique<TPartsAndRelationships>();
  const std::u16string target = TPackageReader::RelatedPartName(sourcePartName, relationship);
  if (target.empty() || !package.PartExists(target)) {
    if (!target.empty() && onMissing) onMissing(target);
    return root;
  }
  // Starting the path with the source part stops a relationship that leads back to it from being
  // followed.
  std::vector<std::u16string> path{std::u16string(EnsureLeadingSlash(sourcePartName))};
  // A part reached along several paths gets a node on each, so relationships that fan out again and
  // again would give a tree exponential in the package's size. No sound package comes near this bound.
  int64_t nodesLeft = 1024 + 64 * static_cast<int64_t>(package.Zip().Entries().Count());
  // With 100 zip entries the budget is 1024 + 6400 = 7424 nodes, and one node more throws. A
  // maxDepth below 1 is treated as 1.
  FillNode(package, *root, target, relationship, path, onMissing, 1, maxDepth < 1 ? 1 : maxDepth, nodesLeft);
  return root;
}

}  // namespace workbook
