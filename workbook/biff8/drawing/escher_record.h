// The Office drawing record tree of BIFF8 files: the 8-byte record header, the record base with its
// container and atom forms, the owned child list, and the two caches every record points to (the
// drawing's and the workbook drawing group's). Reading, copying and saving live in their own files;
// the copy, save and split operations are declared here and raise "not supported": a sheet's drawing
// is saved by the writer of escher_writer.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "workbook/foundations/core_types.h"
#include "workbook/foundations/package/copy_stamp.h"

namespace workbook {

class TExcelFile;
class TStream;
class TEscherContainerRecord;
class TEscherDwgCache;
class TEscherDwgGroupCache;
class TEscherSpRecord;
class TEscherBaseClientAnchorRecord;
class TEscherClientDataRecord;
class TEscherOPTRecord;
class TEscherDgRecord;
class TEscherDggRecord;
class TEscherBStoreRecord;
class TBaseClientData;
class TEscherSolverContainerRecord;
class TRadioButtonCache;

// Deepest nesting of containers a reader follows; deeper trees are xls error 20.
inline constexpr int32_t MaxEscherDepth = 64;

// Raises the engine's "not supported" error of the operations this model declares but does not do.
[[noreturn]] void RaiseEscherNotSupported();

struct TEscherRecordHeader {
  static constexpr int32_t ByteSize = 8;
  uint16_t Pre = 0;  // bits 0-3 version, bits 4-15 instance
  uint16_t Id = 0;
  uint32_t Size = 0;

  // A word or type beyond 16 bits, or a length beyond 32 bits, is the range error.
  static TEscherRecordHeader Create(int64_t pre, int64_t id, int64_t length);
  static TEscherRecordHeader FromBytes(const uint8_t* bytes);
  int32_t Version() const { return Pre & 0x0F; }
  int32_t Instance() const { return Pre >> 4; }
  bool IsContainer() const { return Version() == 0x0F; }
};

class TEscherRecord : public TVadiDazObject {
 public:
  TEscherRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherRecord() override;
  TEscherRecord(const TEscherRecord&) = delete;
  TEscherRecord& operator=(const TEscherRecord&) = delete;

  TEscherRecordHeader Header() const;
  int32_t Instance() const { return Pre >> 4; }
  int32_t Version() const { return Pre & 0x0F; }

  // Editing and saving side.
  virtual std::unique_ptr<TEscherRecord> CopyTo(TEscherDwgCache* dwgCache, TEscherDwgGroupCache* groupCache);
  virtual TEscherContainerRecord* GetParent() const { return Parent; }
  virtual void SetParent(TEscherContainerRecord* parent) { Parent = parent; }
  // Runs once, when the record is completely read.
  virtual void AfterLoad(TExcelFile* workbook);
  virtual bool UsesExternSheets() const { return false; }
  // The reader hands each chunk it read: the whole data array for atoms that keep one, else the piece
  // (bytes LoadedDataSize .. LoadedDataSize + size - 1 of the record's data).
  virtual void Load(const uint8_t* data, int64_t size);
  // The record's own data array, or nil when the record keeps none (anchors parse their pieces).
  virtual std::vector<uint8_t>* GetData() { return nullptr; }
  virtual void SaveToStream(TStream& stream) const;
  virtual int64_t TotalSizeNoSplit() const { return 8; }
  // xls error 0 when more bytes were counted than the header declares.
  virtual bool Loaded() const;
  virtual bool WaitingClientData(int32_t& clientKind) const;
  virtual void AssignClientData(std::unique_ptr<TBaseClientData> clientData, bool added);
  virtual void SplitRecords();
  virtual int32_t CompareRec(const TEscherRecord& other) const;
  virtual bool IsContainer() const { return false; }

  // The top-level shape that holds the record (the record itself without a drawing cache).
  TEscherRecord* FindRoot();
  TEscherContainerRecord* GetPatriarch() const;

  // The copy a copy operation made of this record, so that every reference to the record within that
  // operation reaches the same copy. A remembered copy counts only under the stamp of the operation
  // that made it: asked under another stamp, the record forgets it and answers nil.
  TEscherRecord* CopiedTo(const TCopyStamp& stamp) const;
  void RememberCopy(TEscherRecord* copy, const TCopyStamp& stamp) const {
    copiedTo_ = copy;
    copiedToStamp_ = stamp;
  }

  TEscherContainerRecord* Parent = nullptr;
  TEscherDwgCache* DwgCache = nullptr;
  TEscherDwgGroupCache* DwgGroupCache = nullptr;
  int32_t Pre = 0;
  int32_t Id = 0;
  int32_t TotalDataSize = 0;
  int32_t LoadedDataSize = 0;

 private:
  mutable TEscherRecord* copiedTo_ = nullptr;
  mutable TCopyStamp copiedToStamp_;
};

// An ordered list that owns its records.
class TEscherRecordList {
 public:
  int32_t Add(std::unique_ptr<TEscherRecord> record);
  void Insert(int32_t index, std::unique_ptr<TEscherRecord> record);
  void Exchange(int32_t index1, int32_t index2);
  void Sort();
  // Sorts first when needed; the first equal record's index, or where the record would go.
  bool Find(const TEscherRecord& record, int32_t& index);
  void Delete(int32_t index);
  void Remove(const TEscherRecord* record);
  // Takes a record out of the list without freeing it.
  std::unique_ptr<TEscherRecord> Extract(int32_t index);
  int32_t IndexOf(const TEscherRecord* record) const;
  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  // A negative index reads as 0 (kept as the model has always answered); past the end is
  // "Index out of bounds".
  TEscherRecord* GetItem(int32_t index) const;
  void Clear();
  bool Sorted = false;

 private:
  std::vector<std::unique_ptr<TEscherRecord>> items_;
};

class TEscherContainerRecord : public TEscherRecord {
 public:
  using TEscherRecord::TEscherRecord;
  ~TEscherContainerRecord() override;

  TEscherRecord* LastRecord() const;  // xls error 20 when empty
  TEscherDggRecord* FindDgg() const;
  TEscherOPTRecord* FindOPT() const;
  TEscherRecord* FindSplitMenu() const;

  bool UsesExternSheets() const override;
  void Load(const uint8_t*, int64_t) override {}
  int64_t TotalSizeNoSplit() const override;
  bool WaitingClientData(int32_t& clientKind) const override;
  void AssignClientData(std::unique_ptr<TBaseClientData> clientData, bool added) override;
  bool IsContainer() const override { return true; }

  TEscherRecordList ContainedRecords;
};

// An atom kept as its bytes. The array grows as chunks arrive: a header never reserves more than the
// bytes actually read.
class TEscherDataRecord : public TEscherRecord {
 public:
  using TEscherRecord::TEscherRecord;
  void Load(const uint8_t*, int64_t) override {}
  std::vector<uint8_t>* GetData() override { return &Data; }
  int64_t TotalSizeNoSplit() const override { return 8 + static_cast<int64_t>(TotalDataSize); }
  int32_t CompareRec(const TEscherRecord& other) const override;
  void ClearData() { std::fill(Data.begin(), Data.end(), uint8_t{0}); }
  // A record built in memory: the data complete at once.
  void SetCompleteData(std::vector<uint8_t> data);

  std::vector<uint8_t> Data;

 protected:
  // Bounds-checked little-endian fields of the data (xls error 20 outside it).
  uint32_t DataUInt32(int64_t offset) const;
  void SetDataUInt32(int64_t offset, uint32_t value);
};

// A list of records of one drawing that it does not own.
template <class T>
class TEscherRecordCache : public TVadiDazObject {
 public:
  using TComparer = int32_t (*)(const T*, const T*);
  explicit TEscherRecordCache(TComparer comparer = nullptr) : Comparer(comparer) { Items.reserve(4); }
  int32_t Add(T* record) {
    Items.push_back(record);
    Sorted = false;
    Modified = true;
    return static_cast<int32_t>(Items.size()) - 1;
  }
  void Delete(int32_t index) {
    CheckIndex(index);
    Items.erase(Items.begin() + index);
    Modified = true;
  }
  void Remove(const T* record) {
    for (size_t i = 0; i < Items.size(); ++i)
      if (Items[i] == record) {
        Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(i));
        Modified = true;
        return;
      }
  }
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  T* Item(int32_t index) const {
    CheckIndex(index);
    return Items[static_cast<size_t>(index)];
  }

  std::vector<T*> Items;
  TComparer Comparer = nullptr;
  bool Sorted = false;
  bool Modified = false;

 protected:
  void CheckIndex(int32_t index) const;
};

// Raises "Index out of bounds".
[[noreturn]] void RaiseEscherIndexOutOfBounds();

template <class T>
void TEscherRecordCache<T>::CheckIndex(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseEscherIndexOutOfBounds();
}

// Shape atoms by shape identifier, compared as unsigned numbers; sorted on the first lookup.
class TEscherShapeCache : public TEscherRecordCache<TEscherSpRecord> {
 public:
  TEscherShapeCache();
  void Sort();
  // The first entry with the identifier, or false with the index where it would be inserted.
  bool Find(uint32_t shapeId, int32_t& index);
};

// Anchored objects in drawing order: entry n is object number n.
class TEscherAnchorCache : public TEscherRecordCache<TEscherBaseClientAnchorRecord> {
 public:
  void Exchange(int32_t index1, int32_t index2);
  int32_t ObjectIndex(int32_t objectNumber) const { return objectNumber; }
};

// While an xlsx sheet's drawings are read: DrawingML shape identifier to the container made for it.
class TXlsxIdToShapeDictionary {
 public:
  void Add(int32_t shapeId, TEscherContainerRecord* container) { map_[shapeId] = container; }
  bool TryGetValue(int32_t shapeId, TEscherContainerRecord*& container) const;

 private:
  std::unordered_map<int32_t, TEscherContainerRecord*> map_;
};

// OPT records of a drawing by shape name (ignoring case; a name two shapes bear finds none) and by
// shape identifier, with the 1024-identifier blocks in use. Records whose shape has no identifier yet
// wait until the next lookup by identifier.
class TEscherOptByNameCache : public TVadiDazObject {
 public:
  // Files the record under its shape identifier (and in the list of every record filed).
  void Add(TEscherOPTRecord* opt);
  void AddName(TEscherOPTRecord* opt);
  void RemoveName(TEscherOPTRecord* opt);
  // The identifier leaves the index; its block too when no other identifier lies in it.
  void Remove(int64_t shapeId);
  // A record freed: out of the list, the name chains, the pending list and the identifier index.
  void RemoveRecord(TEscherOPTRecord* opt);
  TEscherOPTRecord* FindByName(const std::u16string& name) const;
  // "@name" when the name finds one record, else empty.
  std::u16string GetNameReference(const std::u16string& name) const;
  TEscherOPTRecord* FindByIdText(const std::u16string& text);
  TEscherOPTRecord* FindById(int64_t shapeId);
  std::vector<int32_t> GetBlocks() const { return blocks_; }
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }

  std::vector<TEscherOPTRecord*> Items;

 private:
  // Pending records filed; one whose container has no shape record is the escher load error.
  void FlushPending();
  void File(int64_t shapeId, TEscherOPTRecord* opt);
  // Name chains: the head first; a name of more than one record finds none.
  std::unordered_map<std::u16string, std::vector<TEscherOPTRecord*>> names_;
  std::unordered_map<int64_t, TEscherOPTRecord*> ids_;
  std::vector<int32_t> blocks_;
  std::vector<TEscherOPTRecord*> pending_;
};

class TCoreEscherDwgCache : public TVadiDazObject {
 public:
  virtual TEscherContainerRecord* GetPatriarch() const = 0;
};

// What one drawing's records share: the object counter, the Dg record, the patriarch and the caches.
class TEscherDwgCache : public TCoreEscherDwgCache {
 public:
  TEscherDwgCache();
  ~TEscherDwgCache() override;
  TEscherDwgCache(const TEscherDwgCache&) = delete;
  TEscherDwgCache& operator=(const TEscherDwgCache&) = delete;
  // A drawing's cache with its lookups made (the sheet drawings); the group's own cache has none.
  static std::unique_ptr<TEscherDwgCache> CreateWithCaches();
  TEscherContainerRecord* GetPatriarch() const override { return Patriarch; }

  bool Destroying = false;
  int32_t MaxObjId = 0;
  TEscherDgRecord* Dg = nullptr;
  TEscherSolverContainerRecord* Solver = nullptr;
  TEscherContainerRecord* Patriarch = nullptr;
  std::unique_ptr<TEscherAnchorCache> AnchorCache;
  std::unique_ptr<TEscherShapeCache> ShapeCache;
  std::unique_ptr<TEscherRecordCache<TEscherClientDataRecord>> ObjCache;
  std::unique_ptr<TEscherRecordCache<TEscherOPTRecord>> BlipCache;
  std::unique_ptr<TEscherOptByNameCache> OptByNameCache;
  // The groups of the drawing's option buttons, worked out once as they are first asked for.
  std::unique_ptr<TRadioButtonCache> RadioButtons;
};

class TCoreEscherDwgGroupCache : public TVadiDazObject {};

class TEscherDwgGroupCache : public TCoreEscherDwgGroupCache {
 public:
  TEscherBStoreRecord* BStore = nullptr;
  TEscherDggRecord* Dgg = nullptr;
};

}  // namespace workbook
