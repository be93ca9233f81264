// Kept parts, related parts of kept elements and kept part trees.
#include "workbook/xlsx/kept_parts.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <string>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"

using namespace workbook;

namespace {
// A zip archive of stored entries.
TBytes Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  // Two buffers grow side by side: each entry's local header, name and data go to out, while its
  // directory record goes to central, which can only be appended once every entry's offset is
  // known.
  TBytes out, central;
  // Writes the low byte first, as zip requires, and drops anything above 16 bits, so name lengths
  // and the entry count must stay below 65536.
  auto u16 = [](TBytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  // Low half first, so 0x04034b50 comes out as the bytes 50 4b 03 04.
  auto u32 = [&](TBytes& b, uint32_t v) {
    u16(b, v & 0xFFFF);
    u16(b, v >> 16);
  };
  for (const auto& [name, data] : entries) {
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    // Taken before the local header is written, because the directory record must point at the
    // header's first byte.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    u32(out, 0x04034b50);
    // Version needed, flags, method, time and date. Method 0 means stored, which is why the
    // compressed and uncompressed sizes that follow are the same number.
    u16(out, 20), u16(out, 0), u16(out, 0), u16(out, 0), u16(out, 0);
    u32(out, crc), u32(out, static_cast<uint32_t>(data.size())), u32(out, static_cast<uint32_t>(data.size()));
    u16(out, static_cast<uint32_t>(name.size())), u16(out, 0);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), data.begin(), data.end());
    u32(central, 0x02014b50);
    // The directory record starts with one field more than the local header, the version that made
    // it, hence 20 twice before the zero flags, method, time and date.
    u16(central, 20), u16(central, 20), u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0);
    u32(central, crc), u32(central, static_cast<uint32_t>(data.size())),
        u32(central, static_cast<uint32_t>(data.size()));
    u16(central, static_cast<uint32_t>(name.size())), u16(central, 0), u16(central, 0), u16(central, 0),
        u16(central, 0);
    u32(central, 0), u32(central, offset);
    central.insert(central.end(), name.begin(), name.end());
  }
  // Must be read before central is appended, since afterwards out.size() would give the end of the
  // directory instead of its start.
  const uint32_t cdOffset = static_cast<uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  u32(out, 0x06054b50);
  u16(out, 0), u16(out, 0), u16(out, static_cast<uint32_t>(entries.size())),
      u16(out, static_cast<uint32_t>(entries.size()));
  u32(out, static_cast<uint32_t>(central.size())), u32(out, cdOffset), u16(out, 0);
  return out;
}

// Each triple is id, type, target. The values go into the XML unescaped, so they must not contain
// quotes, ampersands or angle brackets.
std::string KeptRels(const std::vector<std::array<std::string, 3>>& rels) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& r : rels) {
    s.append("<Relationship Id=\"").append(r[0]).append("\" Type=\"").append(r[1]);
    s.append("\" Target=\"").append(r[2]).append("\"/>");
  }
  s.append("</Relationships>");
  return s;
}

// Content types are given by extension only, so a.xml is expected as application/xml and c.bin as
// application/octet-stream.
const std::string kTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Default Extension=\"bin\" ContentType=\"application/octet-stream\"/></Types>";

TBytes CyclicPackage() {
  // sheet1 -> a.xml -> b.xml -> a.xml (a cycle), a.xml -> missing.xml, b.xml -> c.bin
  return Zip({{"[Content_Types].xml", kTypes},
              {"xl/worksheets/sheet1.xml", "<worksheet/>"},
              {"xl/worksheets/_rels/sheet1.xml.rels", KeptRels({{"rId1", "t:a", "../parts/a.xml"}})},
              {"xl/parts/a.xml", "<a/>"},
              {"xl/parts/_rels/a.xml.rels",
               KeptRels({{"rId2", "t:missing", "missing.xml"}, {"rId1", "t:b", "b.xml"}})},
              {"xl/parts/b.xml", "<b/>"},
              {"xl/parts/_rels/b.xml.rels", KeptRels({{"rId1", "t:a", "a.xml"}, {"rId2", "t:c", "c.bin"}})},
              {"xl/parts/c.bin", std::string("\x01\x02\x03", 3)}});
}
// Null data and empty data both give an empty string, so a test that must tell them apart checks
// Data itself.
std::string Text(const TPartsAndRelationships& n) {
  return n.Data ? std::string(n.Data->begin(), n.Data->end()) : std::string();
}
}  // namespace

TEST(KeptParts, TreeStopsAtCyclesAndSkipsMissingParts) {
  TBytes zip = CyclicPackage();
  TReadOnlyMemoryStream in(zip);
  TPackageReader package(in);
  // The target is relative to the folder of the sheet: ../parts/a.xml from /xl/worksheets leads to
  // /xl/parts/a.xml.
  TRelationship rel{u"rId1", u"../parts/a.xml", u"t:a", 0};
  std::vector<std::u16string> missing;
  auto tree = BuildPartTree(package, u"/xl/worksheets/sheet1.xml", rel,
                            [&](const std::u16string& name) { missing.push_back(name); });
  EXPECT_EQ(Text(*tree), "<a/>");
  EXPECT_EQ(tree->Relationship.Target, u"../parts/a.xml");  // as written
  EXPECT_EQ(tree->ContentType, u"application/xml");
  ASSERT_EQ(tree->ChildCount(), 1u);  // rId1 (b.xml); rId2 is missing
  const auto& b = tree->Child(0);
  EXPECT_EQ(Text(b), "<b/>");
  ASSERT_EQ(b.ChildCount(), 1u);  // a.xml again is a cycle: only c.bin
  // The id shows which of b.xml's two relationships survived: rId1 leads back to a.xml, rId2 to
  // c.bin.
  EXPECT_EQ(b.Child(0).Relationship.Id, u"rId2");
  EXPECT_EQ(b.Child(0).ContentType, u"application/octet-stream");
  // The callback gets the resolved part name, not the target as written, and is called once here.
  EXPECT_EQ(missing, (std::vector<std::u16string>{u"/xl/parts/missing.xml"}));
  // The depth cap.
  auto shallow = BuildPartTree(package, u"/xl/worksheets/sheet1.xml", rel, {}, 1);
  // With a cap of 1 the first part is still read, but b.xml below it is not added.
  EXPECT_EQ(shallow->ChildCount(), 0u);
  // A missing first part gives an empty node.
  auto none =
      BuildPartTree(package, u"/xl/worksheets/sheet1.xml", TRelationship{u"rId9", u"nothing.xml", u"t", 0});
  EXPECT_EQ(none->Data, nullptr);
  // The node has a child list that is merely empty, unlike a node without any list.
  EXPECT_TRUE(none->HasChildList());
}

// Twenty parts, each with two relationships to the next: a tree of every path would have 2^20 nodes.
TEST(KeptParts, FanningRelationshipsCannotBlowUpTheTree) {
  std::vector<std::pair<std::string, std::string>> entries{{"[Content_Types].xml", kTypes}};
  // Both relationships name the same next part. No part is its own ancestor, so stopping at cycles
  // alone would not limit this tree.
  for (int i = 0; i < 20; ++i) {
    const std::string next = "p" + std::to_string(i + 1) + ".xml";
    entries.push_back({"xl/p" + std::to_string(i) + ".xml", ""});
    entries.push_back({"xl/_rels/p" + std::to_string(i) + ".xml.rels",
                       KeptRels({{"rId1", "t", next}, {"rId2", "t", next}})});
  }
  entries.push_back({"xl/p20.xml", ""});
  TBytes zip = Zip(entries);
  TReadOnlyMemoryStream in(zip);
  TPackageReader package(in);
  try {
    // The archive has no xl/workbook.xml; its name serves here as the base against which p0.xml is
    // resolved.
    BuildPartTree(package, u"/xl/workbook.xml", TRelationship{u"rId1", u"p0.xml", u"t", 0});
    ADD_FAILURE() << "no error";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid file.");
  }
  // A few levels of the same fan-out stay well inside the bound.
  auto tree = BuildPartTree(package, u"/xl/workbook.xml", TRelationship{u"rId1", u"p15.xml", u"t", 0});
  // From p15 to p20 the full tree has 1+2+4+8+16+32 = 63 nodes. The same package reader is used
  // again after the error.
  EXPECT_EQ(tree->ChildCount(), 2u);
}

TEST(KeptParts, CloneAndTakeOver) {
  auto root = std::make_unique<TPartsAndRelationships>();
  root->Data = std::make_shared<const TBytes>(TBytes{1});
  auto child = std::make_unique<TPartsAndRelationships>();
  child->Data = std::make_shared<const TBytes>(TBytes{2});
  auto grandchild = std::make_unique<TPartsAndRelationships>();
  grandchild->ContentType = std::u16string(1, u'g');
  // AddChild takes ownership, so the tree is built from the bottom up and each pointer is empty
  // after its move.
  child->AddChild(std::move(grandchild));
  root->AddChild(std::move(child));
  auto clone = root->Clone();
  // A clone has its own copy of the bytes, whereas TakeOver below shares them.
  EXPECT_NE(clone->Data.get(), root->Data.get());
  EXPECT_EQ(*clone->Data, TBytes{1});
  ASSERT_EQ(clone->ChildCount(), 1u);
  ASSERT_EQ(clone->Child(0).ChildCount(), 1u);
  EXPECT_EQ(clone->Child(0).Child(0).ContentType, u"g");
  root.reset();  // freeing the source leaves the clone intact
  EXPECT_EQ(*clone->Child(0).Data, TBytes{2});
  // The child list moves to the new node, leaving the clone with its data but no list at all.
  auto taken = clone->TakeOver();
  EXPECT_FALSE(clone->HasChildList());
  EXPECT_EQ(clone->ChildCount(), 0u);
  EXPECT_EQ(taken->ChildCount(), 1u);
  EXPECT_EQ(taken->Data.get(), clone->Data.get());  // shares the bytes
  auto bare = TPartsAndRelationships::CreateWithoutChildren(false);
  EXPECT_FALSE(bare->HasChildList());
}

TEST(KeptParts, RelatedPartsOfAKeptElement) {
  TBytes zip = CyclicPackage();
  TReadOnlyMemoryStream in(zip);
  TPackageReader package(in);
  auto part = package.GetPart(u"/xl/parts/b.xml");
  ASSERT_NE(part, nullptr);
  // The result has one entry per requested id, in the order asked, even for rId7, which b.xml does
  // not have.
  auto related = LoadFutureRelatedParts(package, *part, {u"rId2", u"rId7", u"rId1"});
  ASSERT_EQ(related.size(), 3u);
  EXPECT_EQ(related[0].Bytes(), (TBytes{1, 2, 3}));
  // Here the target is the resolved absolute name, while the nodes of a part tree keep it as
  // written.
  EXPECT_EQ(related[0].Relationship.Target, u"/xl/parts/c.bin");
  EXPECT_EQ(related[0].ContentType, u"application/octet-stream");
  EXPECT_TRUE(related[1].Bytes().empty());  // unknown id
  EXPECT_EQ(related[1].ContentType, u"");
  EXPECT_EQ(related[2].Relationship.Target, u"/xl/parts/a.xml");
}

TEST(KeptParts, XlsxRecordsNeverCountInBiff) {
  // The smallest concrete record: it overrides nothing about size or id, so the zeros below come
  // from the base classes.
  class TTestRecord : public TXlsxBaseRecord {
   public:
    TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<TTestRecord>(); }
  };
  TRecordPtr<TBaseRecord> r(new TTestRecord());
  EXPECT_EQ(r->TotalSize(), 0);
  EXPECT_EQ(r->TotalSizeNoHeaders(), 0);
  EXPECT_EQ(r->Id(), 0);
  TRecordPtr<TBaseRecord> copy(r->CopyTo(nullptr));
  EXPECT_NE(copy.get(), nullptr);
  EXPECT_EQ(TXlsxAttribute::Create(u"ns", u"id", u"rId1", u"r").Prefix, u"r");
}
