// The shape records of a drawing: the shape container with links to its most used children, the shape
// atom (identifier, flags, shape type), group containers (the first one is the drawing's patriarch),
// the client-data atoms that tie a shape to its OBJ or TXO record, and the client anchors (cell anchors
// of sheet drawings, sizes of header/footer pictures).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "workbook/biff8/drawing/escher_absolute_anchor.h"
#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/drawingml/client_anchor.h"

namespace workbook {

// What a client-data atom holds: the object read from the OBJ (kind 2) or TXO (kind 1) record that
// follows the drawing record. The object and text-box records build on it.
class TBaseClientData : public TVadiDazObject {
 public:
  virtual int32_t GetId() const = 0;
  virtual int32_t GetClientKind() const = 0;
  // The OBJ object type (25 a comment box), -1 when the data is no object.
  virtual int32_t GetObjectType() const { return -1; }
  virtual bool HasChart() const { return false; }
  virtual bool UsesExternSheets() const { return false; }
};

class TEscherSpContainerRecord : public TEscherContainerRecord {
 public:
  using TEscherContainerRecord::TEscherContainerRecord;
  bool HasEmbeddedChart() const;
  class TEscherImageAnchorRecord* FindImageAnchor() const;
  TEscherClientDataRecord* FindClientData() const;

  TEscherSpRecord* Sp = nullptr;
  TEscherOPTRecord* Opt = nullptr;
  TEscherBaseClientAnchorRecord* ClientAnchor = nullptr;
  TEscherRecord* ChildAnchor = nullptr;
};

// A group container; the first one a drawing cache meets is its patriarch.
class TEscherSpgrContainerRecord : public TEscherContainerRecord {
 public:
  TEscherSpgrContainerRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                             TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherSpgrContainerRecord() override;
};

class TEscherSpRecord : public TEscherDataRecord {
 public:
  static constexpr int32_t FGroup = 0x0001, FChild = 0x0002, FPatriarch = 0x0004, FDeleted = 0x0008,
                           FOleShape = 0x0010, FHaveMaster = 0x0020, FFlipH = 0x0040, FFlipV = 0x0080,
                           FConnector = 0x0100, FHaveAnchor = 0x0200, FBackground = 0x0400, FHaveSpt = 0x0800;

  // From the reader: registers.
  TEscherSpRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                  TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  // A new shape atom, complete at once.
  static std::unique_ptr<TEscherSpRecord> CreateShape(int32_t headerWord, uint32_t shapeId,
                                                      TEscherDwgGroupCache* groupCache,
                                                      TEscherDwgCache* dwgCache,
                                                      TEscherContainerRecord* parent, bool isGroup,
                                                      bool isChild, bool isPatriarch, bool hasShapeType,
                                                      bool hasAnchor, bool isConnector);
  ~TEscherSpRecord() override;

  // 0 while the identifier's bytes are not read.
  uint32_t GetShapeId() const;
  void SetShapeId(uint32_t id);
  uint32_t GetFlags() const;
  void SetFlags(uint32_t flags);
  int32_t GetShapeType() const { return Instance(); }
  void SetShapeType(int32_t type) { Pre = ((type & 0x0FFF) << 4) | (Pre & 0x0F); }

 private:
  void Register();
};

class TEscherClientDataRecord : public TEscherDataRecord {
 public:
  TEscherClientDataRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                          TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  static std::unique_ptr<TEscherClientDataRecord> CreateNew(TEscherDwgGroupCache* groupCache,
                                                            TEscherDwgCache* dwgCache,
                                                            TEscherContainerRecord* parent);
  ~TEscherClientDataRecord() override;

  int32_t GetObjId() const { return ClientData ? ClientData->GetId() : 0; }
  bool UsesExternSheets() const override { return !ClientData || ClientData->UsesExternSheets(); }
  bool WaitingClientData(int32_t& clientKind) const override;
  void AssignClientData(std::unique_ptr<TBaseClientData> clientData, bool added) override;

  std::unique_ptr<TBaseClientData> ClientData;

 protected:
  // 2: an OBJ record is wanted; the text box wants a TXO (1).
  virtual int32_t WantedClientKind() const { return 2; }
};

class TTXO;

// The text box of a shape: its client data is the shape's text object (txo_record.cpp). The text
// settings act on that object; without one the getters answer the new object's values and the
// setters do nothing.
class TEscherClientTextBoxRecord : public TEscherClientDataRecord {
 public:
  using TEscherClientDataRecord::TEscherClientDataRecord;
  TTXO* Txo() const;
  bool GetLockText() const;
  void SetLockText(bool on);
  // Horizontal: 1 left, 2 center, 3 right, 5 justify, 7 distributed (any other value stores left).
  int32_t GetHAlignment() const;
  void SetHAlignment(int32_t alignment);
  // Vertical: 0 top, 1 center, 2 bottom, 3 justify, 4 distributed (any other value stores top).
  int32_t GetVAlignment() const;
  void SetVAlignment(int32_t alignment);
  // The text's turn as the object properties name it (0 none, 1 turned counterclockwise, 2 turned
  // clockwise, 3 stacked), from and to the record's own codes (0 none, 1 stacked, 2 counterclockwise,
  // 3 clockwise). Any other value leaves the record as it is.
  int32_t GetTextRotation() const;
  void SetTextRotation(int32_t rotation);

 protected:
  int32_t WantedClientKind() const override { return 1; }
};

// The client anchor of a top-level shape. It keeps no data array: each piece the reader hands is parsed
// field by field, a field split between two pieces staying 0.
class TEscherBaseClientAnchorRecord : public TEscherRecord {
 public:
  TEscherBaseClientAnchorRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                                TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherBaseClientAnchorRecord() override;
  int64_t TotalSizeNoSplit() const override { return 8 + static_cast<int64_t>(TotalDataSize); }
  virtual bool IsCommentAnchor() const { return false; }

  // Reads the field at record offset `offset` when the piece (record bytes LoadedDataSize ..) holds it
  // whole; the value is limited to `largest`. Otherwise the field keeps its value.
  void ReadWordField(int32_t& field, const uint8_t* piece, int64_t size, int32_t offset,
                     uint32_t largest) const;
  void ReadDWordField(uint32_t& field, const uint8_t* piece, int64_t size, int32_t offset,
                      uint32_t largest) const;

  int32_t Row1 = 0;
  int32_t Col1 = 0;
};

class TEscherImageAnchorRecord : public TEscherBaseClientAnchorRecord {
 public:
  TEscherImageAnchorRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                           TEscherDwgCache* dwgCache, TEscherContainerRecord* parent, bool chartSheet);
  void Load(const uint8_t* piece, int64_t size) override;
  int32_t CompareRec(const TEscherRecord& other) const override;
  bool IsCommentAnchor() const override;

  // The anchor as the rest of the engine takes it (the checks of TClientAnchor::CreateChecked).
  TClientAnchor GetAnchor() const;
  void SetAnchor(const TClientAnchor& anchor);
  // 0 moves and resizes, 2 moves only, 3 neither.
  int32_t AnchorType() const;
  void Normalize();

  int32_t Flags = 0;
  int32_t Row2 = 0;
  int32_t Col2 = 0;
  int32_t Dx1 = 0;
  int32_t Dy1 = 0;
  int32_t Dx2 = 0;
  int32_t Dy2 = 0;
  bool IsChartSheetAnchor = false;
  int32_t AnchorKind = 2;
  // The rectangle saved in fixed units for anchors that keep their size (types 2 and 3).
  std::unique_ptr<TAbsoluteAnchorRect> AbsolutePosition;
};

class TEscherHeaderAnchorRecord : public TEscherBaseClientAnchorRecord {
 public:
  using TEscherBaseClientAnchorRecord::TEscherBaseClientAnchorRecord;
  void Load(const uint8_t* piece, int64_t size) override;
  int32_t CompareRec(const TEscherRecord& other) const override;
  // Width first.
  std::pair<int64_t, int64_t> GetSize() const { return {Width, Height}; }
  void SetSize(int64_t width, int64_t height) {
    Width = static_cast<uint32_t>(width);
    Height = static_cast<uint32_t>(height);
  }

  uint32_t Width = 0;
  uint32_t Height = 0;
};

}  // namespace workbook
