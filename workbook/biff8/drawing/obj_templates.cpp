/*
 * Builds the bytes of a BIFF8 OBJ record for a given kind of object and turns them into a TMsObj.
 * A small builder appends subrecords in file order, and one switch spells out the chain for each
 * kind. NewObjFromTemplate then works in two stages: it patches the common flags in the raw bytes
 * before they are parsed, and the picture option in the parsed object afterwards. The flag patch
 * relies on the common subrecord coming first in every template.
 */
#include "workbook/biff8/drawing/obj_templates.h"

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/byte_writer.h"
#include "workbook/drawingml/image_properties.h"

namespace workbook {

namespace {

// Each call appends at the end and returns the builder, so the order of a chain is the byte layout
// of the record.
class TObjBytes {
 public:
  // Keeps only the low 16 bits of v and stores them low byte first.
  TObjBytes& Word(uint32_t v) {
    rtl::AppendLE<uint16_t>(bytes_, static_cast<uint16_t>(v));
    return *this;
  }
  TObjBytes& Byte(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  TObjBytes& Zeros(size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  // ftCmo: type, id 1, flags, twelve reserved bytes.
  TObjBytes& Cmo(int32_t type, uint32_t flags) {
    // The size 0x12 is 18 bytes: three words and the twelve reserved bytes. With the four header
    // bytes the subrecord takes 22.
    return Word(ObjFt::Cmo).Word(0x12).Word(static_cast<uint32_t>(type)).Word(1).Word(flags).Zeros(12);
  }
  // Writes only the four-byte header. The caller must append exactly size bytes after it, since
  // nothing here checks or pads them.
  TObjBytes& Sub(int32_t id, uint32_t size) { return Word(static_cast<uint32_t>(id)).Word(size); }
  // ftSbs: unused, value, minimum, maximum, increment, page, horizontal, width, flags.
  TObjBytes& Sbs(uint32_t max, uint32_t inc, uint32_t page) {
    // The 20 bytes are the four unused ones plus eight words, so a field added or dropped here
    // must change the size too.
    return Sub(ObjFt::Sbs, 20)
        .Zeros(4)
        .Word(0)
        .Word(0)
        .Word(max)
        .Word(inc)
        .Word(page)
        .Word(0)
        .Word(16)
        .Word(1);
  }
  // ftLbsData up to idEdit: an empty formula, lines, selection, flags.
  TObjBytes& Lbs(uint32_t selection, uint32_t flags) {
    // The size word is fixed at 0x1FEE and does not count what is written: ten bytes follow here,
    // and DropData adds ten more.
    return Sub(ObjFt::LbsData, 0x1FEE).Word(0).Word(0).Word(selection).Word(flags).Word(0);
  }
  // The drop-down data of ftLbsData: style, lines, minimum width, an empty string, padding.
  TObjBytes& DropData(uint32_t style, uint32_t minWidth) {
    return Word(style).Word(8).Word(minWidth).Word(0).Byte(0).Byte(0);
  }
  // An end subrecord is id 0 with size 0, hence four zero bytes. The templates that use Lbs finish
  // without it.
  TObjBytes& End() { return Zeros(4); }
  // Moves the buffer out, so it has to be the last call on a builder.
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Offset of the flags word: id, size, type and object id take two bytes each before it. It must
// move if Cmo changes its layout.
constexpr int32_t kCmoFlagsAt = 8;

}  // namespace

std::vector<uint8_t> ObjTemplateBytes(TObjTemplate kind) {
  TObjBytes b;
  switch (kind) {
    case TObjTemplate::Picture:
      b.Cmo(ObjType::Picture, 0x6011)
          .Sub(ObjFt::Cf, 2)
          .Word(0xFFFF)
          .Sub(ObjFt::PioGrbit, 2)
          .Word(0x0001)
          .End();
      break;
    case TObjTemplate::Shape:
      b.Cmo(ObjType::Shape, 0x6011).End();
      break;
    case TObjTemplate::Chart:
      b.Cmo(ObjType::Chart, 0x4011).End();
      break;
    case TObjTemplate::Group:
      b.Cmo(ObjType::Group, 0x6011).Sub(ObjFt::Gmo, 2).Word(0).End();
      break;
    case TObjTemplate::Comment: {
      static constexpr uint8_t kGuid[16] = {0x00, 0x12, 0x23, 0x8C, 0x6C, 0x50, 0x8B, 0x4D,
                                            0xA8, 0xC5, 0x7B, 0x64, 0xFF, 0xA8, 0xC5, 0xA3};
      // The 22 bytes are the 16 of kGuid and the three words after it.
      b.Cmo(ObjType::Comment, 0x4011).Sub(ObjFt::Nts, 22);
      for (uint8_t g : kGuid) b.Byte(g);
      b.Word(0).Word(0x10).Word(0).End();
      break;
    }
    case TObjTemplate::AutoFilterDropDown:
      b.Cmo(ObjType::DropDown, 0x2101).Sbs(100, 1, 10).Lbs(4, 0x0301).DropData(2, 108);
      break;
    case TObjTemplate::CheckBox:
      b.Cmo(ObjType::CheckBox, 0x0011).Sub(ObjFt::Cbls, 12).Zeros(12);
      b.Sub(ObjFt::CblsData, 8).Word(0).Word(0).Word(0).Word(0x0003).End();
      break;
    case TObjTemplate::RadioButton:
      b.Cmo(ObjType::OptionButton, 0x0011).Sub(ObjFt::Cbls, 12).Zeros(12).Sub(ObjFt::Rbo, 6).Zeros(6);
      b.Sub(ObjFt::CblsData, 8).Word(0).Word(0).Word(0).Word(0x0003);
      b.Sub(ObjFt::RboData, 4).Word(0).Word(0).End();
      break;
    case TObjTemplate::GroupBox:
      b.Cmo(ObjType::GroupBox, 0x0011).Sub(ObjFt::GboData, 6).Zeros(6).End();
      break;
    case TObjTemplate::Button:
      b.Cmo(ObjType::Button, 0x4001).End();
      break;
    case TObjTemplate::ComboBox:
      b.Cmo(ObjType::DropDown, 0x0011).Sbs(0, 1, 1).Lbs(0, 0x0008).DropData(0, 0);
      break;
    case TObjTemplate::ListBox:
      // Unlike the combo box, a list box has no drop-down data, so its record stops right after
      // the Lbs words.
      b.Cmo(ObjType::ListBox, 0x0011).Sbs(0, 1, 1).Lbs(0, 0x0008);
      break;
    case TObjTemplate::Label:
      b.Cmo(ObjType::Label, 0x0011).End();
      break;
    case TObjTemplate::Spinner:
      b.Cmo(ObjType::Spinner, 0x0011).Sbs(100, 1, 1).End();
      break;
    case TObjTemplate::ScrollBar:
      b.Cmo(ObjType::ScrollBar, 0x0011).Sbs(100, 1, 1).End();
      break;
    case TObjTemplate::ActiveXControl:
      b.Cmo(ObjType::Picture, 0x2015).Sub(ObjFt::Cf, 2).Word(2).Sub(ObjFt::PioGrbit, 2).Word(0x0031).End();
      break;
    case TObjTemplate::OleObject:
      // These bytes equal the Picture template, so the two kinds cannot be told apart from the
      // record alone.
      b.Cmo(ObjType::Picture, 0x6011)
          .Sub(ObjFt::Cf, 2)
          .Word(0xFFFF)
          .Sub(ObjFt::PioGrbit, 2)
          .Word(0x0001)
          .End();
      break;
    case TObjTemplate::LinkedPicture:
      b.Cmo(ObjType::Picture, 0x6011)
          .Sub(ObjFt::Cf, 2)
          .Word(0xFFFF)
          .Sub(ObjFt::PioGrbit, 2)
          .Word(0x0000)
          .End();
      break;
  }
  return b.Take();
}

std::unique_ptr<TMsObj> NewObjFromTemplate(TObjTemplate kind, const TBaseImageProperties* p,
                                           bool applyFillAndLine) {
  std::vector<uint8_t> bytes = ObjTemplateBytes(kind);
  // Without properties the template's own flags and picture options stand unchanged.
  if (p) {
    uint32_t flags = rtl::ReadLE<uint16_t>(bytes, kCmoFlagsAt);
    // Sets or clears just the masked bits; flags not named below keep the template's value.
    const auto put = [&flags](uint32_t mask, bool on) { flags = on ? (flags | mask) : (flags & ~mask); };
    put(TMsObj::FlagLocked, p->Lock);
    put(TMsObj::FlagDefaultSize, p->DefaultSize);
    put(TMsObj::FlagPublished, p->Published);
    put(TMsObj::FlagPrint, p->Print);
    put(TMsObj::FlagDisabled, p->Disabled);
    if (applyFillAndLine) {
      put(TMsObj::FlagAutoFill, p->AutoFill);
      put(TMsObj::FlagAutoLine, p->AutoLine);
    }
    // Written back low byte first to match the read: 0x6011 becomes 0x11 at offset 8 and 0x60 at
    // offset 9.
    bytes[kCmoFlagsAt] = static_cast<uint8_t>(flags);
    bytes[kCmoFlagsAt + 1] = static_cast<uint8_t>(flags >> 8);
  }
  auto obj = std::make_unique<TMsObj>(TObjRecord::CreateFromBiff8(bytes));
  if (p) {
    // Templates without a PioGrbit subrecord skip this step. In the others AutoPict decides bit 0
    // whatever the template held, and the remaining bits survive: 0x0031 becomes 0x0030 when
    // AutoPict is off.
    if (TObjSubrecord* pio = obj->Obj().FindSubrecordForEdit(ObjFt::PioGrbit)) {
      const uint16_t word = pio->Word(4);
      pio->SetWord(4, p->AutoPict ? static_cast<uint16_t>(word | 1) : static_cast<uint16_t>(word & ~1u));
    }
  }
  return obj;
}

}  // namespace workbook
