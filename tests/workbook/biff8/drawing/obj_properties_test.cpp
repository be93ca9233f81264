// What an OBJ record says about its object: flags, kinds, check, option, scroll and list values, and the
// formulas that link a control to cells, read and changed in place.
#include <gtest/gtest.h>

#include <tuple>

#include "tests/workbook/biff8/drawing/escher_bytes.h"
#include "workbook/biff8/drawing/obj_record.h"

using namespace workbook;
using namespace escher_test;

namespace {

Bytes ObjPropertiesCmo(uint16_t ot, uint16_t id, uint16_t flags = 0x6011) {
  return Sub(0x15, Cat({W({ot, id, flags}), Bytes(12, 0)}));
}
// ftCblsFmla / ftSbsFmla / ftMacro: the size word is the sub-record's; token count, 4 bytes, tokens.
Bytes FmlaSub(uint16_t ft, const Bytes& tokens) {
  Bytes body = W({static_cast<uint32_t>(tokens.size())});
  body.insert(body.end(), 4, 0);
  body = Cat({body, tokens});
  if (body.size() % 2) body.push_back(0);
  return Sub(ft, body);
}
// ftLbsData: size word (ignored), the formula with its size word, then the list data to the end.
Bytes LbsData(const Bytes& tokens, uint16_t selection, uint16_t flags, uint16_t dropLines) {
  Bytes fmla;
  if (tokens.empty()) {
    fmla = W({0});
  } else {
    Bytes inner = Cat({W({static_cast<uint32_t>(tokens.size()), 0, 0}), tokens});
    if (inner.size() % 2) inner.push_back(0);
    fmla = Cat({W({static_cast<uint32_t>(inner.size())}), inner});
  }
  Bytes b = W({0x13, 0x1FEE});
  return Cat({b, fmla, W({5, selection, flags, 0, 2, dropLines, 0x52, 0}), W({0, 0})});
}
Bytes End() { return W({0, 0}); }
const Bytes kRefA1 = {0x24, 0, 0, 0, 0xC0};  // relative A1 as a cell reference

std::unique_ptr<TMsObj> Obj(const Bytes& data) {
  return std::make_unique<TMsObj>(TObjRecord::CreateFromBiff8(data));
}

}  // namespace

TEST(ObjProperties, CheckStatesWrittenAsZeroOneOrTwo) {
  // No check-box data: mixed, and setting changes nothing.
  auto bare = Obj(Cat({ObjPropertiesCmo(11, 1), End()}));
  EXPECT_EQ(bare->GetCheckState(), 2);
  EXPECT_FALSE(bare->SetCheckState(1));

  struct Case {
    uint16_t stored;
    int32_t read;
    int32_t set;
    int32_t after;
    bool changed;
  };
  for (const Case& c :
       {Case{0, 0, 1, 1, true}, Case{1, 1, 1, 1, false}, Case{7, 2, 5, 2, true}, Case{2, 2, 0, 0, true}}) {
    auto box = Obj(Cat({ObjPropertiesCmo(11, 1), Sub(0x12, W({c.stored, 0, 0, 0})), End()}));
    EXPECT_EQ(box->GetCheckState(), c.read) << c.stored;
    EXPECT_EQ(box->SetCheckState(c.set), c.changed) << c.stored;
    EXPECT_EQ(box->GetCheckState(), c.after) << c.stored;
  }
}

TEST(ObjProperties, ShadingFromTheFirstSubrecordPresentAndSetInAll) {
  // Check-box data with "no 3-D" clear, scroll data with it set: the first one answers.
  auto obj =
      Obj(Cat({ObjPropertiesCmo(11, 1), Sub(0x0C, Cat({Bytes(4, 0), W({0, 0, 100, 1, 10, 0, 16, 0x0008})})),
               Sub(0x12, W({0, 0, 0, 0})), End()}));
  EXPECT_TRUE(obj->Get3DShading());
  obj->Set3DShading(false);
  EXPECT_FALSE(obj->Get3DShading());
  const TObjSubrecord* sbs = obj->Obj().FindSubrecord(0x0C);
  EXPECT_EQ(sbs->Word(22) & 0x0008, 0x0008);
  EXPECT_EQ(obj->Obj().FindSubrecord(0x12)->Word(10) & 1, 1);
  // Nothing present: shaded.
  EXPECT_TRUE(Obj(Cat({ObjPropertiesCmo(7, 1), End()}))->Get3DShading());
}

TEST(ObjProperties, ScrollPropertiesByType) {
  const Bytes sbs = Sub(0x0C, Cat({Bytes(4, 0), W({3, 0, 100, 1, 10, 0, 16, 0})}));
  struct Case {
    uint16_t ot;
    bool limits;
  };
  for (const Case& c : {Case{18, false}, Case{16, true}, Case{17, true}}) {
    auto obj = Obj(Cat({ObjPropertiesCmo(c.ot, 1), sbs, End()}));
    EXPECT_EQ(obj->GetScrollValue(), 3);
    obj->SetScrollProperties({-5, 50, 2, 7, true, 20});
    const TSpinProperties p = obj->GetScrollProperties();
    EXPECT_EQ(p.Increment, 2);
    EXPECT_EQ(p.Page, 7);
    EXPECT_TRUE(p.Horizontal);
    EXPECT_EQ(p.Width, 20);
    EXPECT_EQ(p.Min, c.limits ? -5 : 0) << c.ot;
    EXPECT_EQ(p.Max, c.limits ? 50 : 100) << c.ot;
  }
  // Without scroll data: empty properties, and the empty set changes nothing.
  auto none = Obj(Cat({ObjPropertiesCmo(16, 1), End()}));
  EXPECT_TRUE(none->GetScrollProperties().IsEmpty());
  auto obj = Obj(Cat({ObjPropertiesCmo(16, 1), sbs, End()}));
  obj->SetScrollProperties(TSpinProperties::CreateEmpty());
  EXPECT_EQ(obj->GetScrollProperties().Max, 100);
}

TEST(ObjProperties, KindsOfDropDownsAndLinkSubrecords) {
  struct Case {
    uint16_t ot;
    uint16_t lbsFlags;  // 0xFFFF: no list data
    bool formControl;
    bool builtIn;
    bool autoFilter;
    int32_t linkId;
  };
  const Case cases[] = {
      {20, 0x0301, false, true, true, 0x0E},    // autofilter arrow
      {20, 0x0601, false, true, false, 0x0E},   // another built-in list
      {20, 0x0008, true, false, false, 0x0E},   // a user's combo box
      {18, 0x0000, true, false, false, 0x0E},   // list box
      {11, 0xFFFF, true, false, false, 0x14},   // check box
      {12, 0xFFFF, true, false, false, 0x14},   // option button
      {8, 0xFFFF, false, false, false, 0x09},   // picture
      {25, 0xFFFF, false, false, false, 0x14},  // comment
  };
  for (const Case& c : cases) {
    auto obj =
        Obj(Cat({ObjPropertiesCmo(c.ot, 1), c.lbsFlags == 0xFFFF ? End() : LbsData({}, 0, c.lbsFlags, 8)}));
    EXPECT_EQ(obj->IsFormControl(), c.formControl) << c.ot << " " << c.lbsFlags;
    EXPECT_EQ(obj->IsSystemDropDown(), c.builtIn) << c.ot << " " << c.lbsFlags;
    EXPECT_EQ(obj->IsAutoFilterDropDown(), c.autoFilter) << c.ot << " " << c.lbsFlags;
    EXPECT_EQ(obj->GetLinkSubrecordId(), c.linkId) << c.ot;
  }
}

TEST(ObjProperties, ListSelectionTypeAndDropLines) {
  auto combo =
      Obj(Cat({ObjPropertiesCmo(20, 3), LbsData({0x25, 9, 0, 13, 0, 0, 0xC0, 0, 0xC0}, 2, 0x0018, 12)}));
  EXPECT_EQ(combo->GetSelection(), 2);
  EXPECT_EQ(combo->GetSelectionType(), 1);
  EXPECT_FALSE(combo->Get3DShading());
  TComboBoxProperties p;
  ASSERT_TRUE(combo->GetComboBoxProperties(p));
  EXPECT_EQ(p.DropLines, 12);
  combo->SetSelection(4);
  combo->SetSelectionType(2);
  EXPECT_EQ(combo->GetSelection(), 4);
  EXPECT_EQ(combo->GetSelectionType(), 2);
  ASSERT_NE(combo->GetInputRangeFormula(), nullptr);
  EXPECT_EQ(combo->GetInputRangeFormula()->Tokens()[0], 0x25);
}

TEST(ObjProperties, FlagsOfTheCommonData) {
  auto obj = Obj(Cat({ObjPropertiesCmo(7, 9, 0x0011), End()}));
  EXPECT_TRUE(obj->GetLocked());
  EXPECT_TRUE(obj->GetPrint());
  EXPECT_FALSE(obj->GetDisabled());
  obj->SetObjFlag(TMsObj::FlagPrint, false);
  obj->SetObjFlag(TMsObj::FlagDisabled, true);
  EXPECT_FALSE(obj->GetPrint());
  EXPECT_TRUE(obj->GetDisabled());
  EXPECT_EQ(obj->GetObjFlags(), 0x0081);
  EXPECT_EQ(obj->GetId(), 9);
}

TEST(ObjProperties, OptionButtonChain) {
  auto obj = Obj(Cat({ObjPropertiesCmo(12, 4), Sub(0x0B, Bytes(6, 0)), Sub(0x11, W({6, 1})), End()}));
  EXPECT_TRUE(obj->GetFirstInGroup());
  EXPECT_EQ(obj->GetNextRadioId(), 6);
  obj->SetFirstInGroup(false);
  obj->SetNextRadioId(4);
  EXPECT_FALSE(obj->GetFirstInGroup());
  EXPECT_EQ(obj->GetNextRadioId(), 4);
}

TEST(ObjProperties, LinkFormulasMoveAndEachOwnerHasItsOwnTokens) {
  auto from = Obj(Cat({ObjPropertiesCmo(12, 1), FmlaSub(0x14, kRefA1), End()}));
  auto to = Obj(Cat({ObjPropertiesCmo(12, 2), End()}));
  ASSERT_NE(from->GetLinkFormula(), nullptr);
  from->RemoveLinkFormula(0x14, to.get());
  EXPECT_EQ(from->GetLinkFormula(), nullptr);
  EXPECT_EQ(from->Obj().FindSubrecord(0x14), nullptr);
  ASSERT_NE(to->GetLinkFormula(), nullptr);
  EXPECT_EQ(to->GetLinkFormula()->Tokens(), kRefA1);
  // The added sub-record sits in its place, before the end, and reads back from its bytes.
  EXPECT_EQ(to->Obj().SubrecordIds(), (std::vector<int32_t>{0x15, 0x14, 0x00}));
  const TObjSubrecord* added = to->Obj().FindSubrecord(0x14);
  Bytes rebuilt = Cat({ObjPropertiesCmo(12, 2), added->Bytes, End()});
  auto reread = Obj(rebuilt);
  ASSERT_NE(reread->GetLinkFormula(), nullptr);
  EXPECT_EQ(reread->GetLinkFormula()->Tokens(), kRefA1);

  // One formula given to two objects: changing one leaves the other.
  const TObjFormula shared = TObjFormula::FromTokens(kRefA1);
  auto a = Obj(Cat({ObjPropertiesCmo(11, 5), End()}));
  auto b = Obj(Cat({ObjPropertiesCmo(11, 6), End()}));
  a->SetLinkFormula(0x14, &shared, false);
  b->SetLinkFormula(0x14, &shared, false);
  const TObjFormula other = TObjFormula::FromTokens({0x24, 4, 0, 1, 0xC0});
  a->SetLinkFormula(0x14, &other, false);
  EXPECT_EQ(b->GetLinkFormula()->Tokens(), kRefA1);
  EXPECT_EQ(a->GetLinkFormula()->Tokens()[1], 4);
  // An empty list removes it.
  a->SetLinkFormula(0x14, nullptr, false);
  EXPECT_EQ(a->GetLinkFormula(), nullptr);
}

TEST(ObjProperties, ListDataKeepsItsBytesWhenItsFormulaGoes) {
  auto list =
      Obj(Cat({ObjPropertiesCmo(18, 3), LbsData({0x25, 9, 0, 13, 0, 0, 0xC0, 0, 0xC0}, 2, 0x0000, 8)}));
  list->RemoveLinkFormula(0x13, nullptr);
  EXPECT_EQ(list->GetInputRangeFormula(), nullptr);
  ASSERT_NE(list->Obj().FindSubrecord(0x13), nullptr);
  EXPECT_EQ(list->GetSelection(), 2);
}

// The selection bytes of a list that takes more than one item: one per line, after the items when the
// list holds them; a list filled from cells without lines yet takes a line per flag; a single-selection
// list has none.
TEST(ObjProperties, ListSelectionBytes) {
  // Lines, selection, flags, edit id, then the items' strings when fValidPlex, the selection bytes, ftEnd.
  const auto list = [](uint16_t lines, uint16_t flags, const Bytes& items, const Bytes& selection) {
    return Obj(Cat({ObjPropertiesCmo(18, 4), W({0x13, 0x1FEE, 0}), W({lines, 0, flags, 0}), items, selection,
                    W({0, 0})}));
  };
  using Items = std::vector<bool>;
  // Three lines filled from cells, multi selection, items 1 and 3 selected.
  auto multi = list(3, 0x0010, {}, {1, 0, 1});
  EXPECT_EQ(multi->GetSelectedItems(), (Items{true, false, true}));
  multi->SetSelectedItems({false, true});
  EXPECT_EQ(multi->GetSelectedItems(), (Items{false, true, false}));
  // Two items held in the list ("a", "bc"), extended selection.
  auto held = list(2, 0x0022, {1, 0, 0, 'a', 2, 0, 0, 'b', 'c'}, {0, 1});
  EXPECT_EQ(held->GetSelectedItems(), (Items{false, true}));
  held->SetSelectedItems({true, true, true});
  EXPECT_EQ(held->GetSelectedItems(), (Items{true, true}));
  // No lines yet: the flags give them.
  auto fresh = list(0, 0x0010, {}, {});
  fresh->SetSelectedItems({false, false, true, true});
  EXPECT_EQ(fresh->GetSelectedItems(), (Items{false, false, true, true}));
  // Single selection: no bytes, nothing written.
  auto single = list(3, 0x0000, {}, {});
  single->SetSelectedItems({true});
  EXPECT_TRUE(single->GetSelectedItems().empty());
  // Selection bytes the record does not hold are not read past its end.
  auto cut = Obj(Cat({ObjPropertiesCmo(18, 4), W({0x13, 0x1FEE, 0}), W({200, 0, 0x0010, 0}), Bytes{1, 0}}));
  EXPECT_TRUE(cut->GetSelectedItems().empty());
  cut->SetSelectedItems({true});
  for (auto* obj : {multi.get(), held.get(), fresh.get(), single.get()}) {
    const Bytes written = obj->Obj().ToBiff8();
    EXPECT_TRUE(TObjRecord::IsWholeData(written));
    EXPECT_EQ(TMsObj(TObjRecord::CreateFromBiff8(written)).GetSelectedItems(), obj->GetSelectedItems());
  }
}

namespace {
// An ObjFmla structure: its size word, token count, 4 reserved bytes and the tokens (padded even).
Bytes Fmla(const Bytes& tokens) {
  if (tokens.empty()) return W({0});
  Bytes inner = Cat({W({static_cast<uint32_t>(tokens.size()), 0, 0}), tokens});
  if (inner.size() % 2) inner.push_back(0);
  return Cat({W({static_cast<uint32_t>(inner.size())}), inner});
}
// ftPictFmla of a control (picture flags with the control bit): the control's formula, the key size
// and key, then the linked-cell and list-fill formulas.
Bytes ControlPictFmla(const Bytes& control, const Bytes& linked, const Bytes& fill) {
  Bytes key;
  Put32(key, 2);
  key.insert(key.end(), {'k', 'y'});
  return Sub(0x09, Cat({Fmla(control), key, Fmla(linked), Fmla(fill)}));
}
const Bytes kControl = {0x24, 7, 0, 7, 0xC0};  // H8 as the control's own formula
}  // namespace

// A picture formula keeps its own tokens when a linked cell or list-fill range is given: each formula
// of the sub-record takes only what is meant for it, and the record reads back the same. A picture
// formula without the control's formulas takes the tokens itself.
TEST(ObjProperties, EachPictureFormulaKeepsItsOwnTokens) {
  const TObjFormula a1 = TObjFormula::FromTokens(kRefA1);
  const Bytes pio = Sub(0x08, W({0x0010}));
  struct Case {
    const char* What;
    bool Second;
    Bytes Main, Linked, Fill;
  };
  for (const Case& c : {Case{"linked cell", false, kControl, kRefA1, {}},
                        Case{"list-fill range", true, kControl, {}, kRefA1}}) {
    auto obj = Obj(Cat({ObjPropertiesCmo(8, 4), pio, ControlPictFmla(kControl, {}, {}), End()}));
    obj->SetLinkFormula(0x09, &a1, c.Second);
    const TObjSubrecord* s = obj->Obj().FindSubrecord(0x09);
    ASSERT_NE(s, nullptr) << c.What;
    auto reread = Obj(Cat({ObjPropertiesCmo(8, 4), pio, s->Bytes, End()}));
    for (const TObjSubrecord* sub : {s, reread->Obj().FindSubrecord(0x09)}) {
      ASSERT_NE(sub, nullptr) << c.What;
      EXPECT_EQ(sub->Formula.Tokens(), c.Main) << c.What;
      EXPECT_EQ(sub->LinkedCell.Tokens(), c.Linked) << c.What;
      EXPECT_EQ(sub->ListFill.Tokens(), c.Fill) << c.What;
    }
  }
  // A plain picture's formula is the one link it has.
  auto picture = Obj(Cat({ObjPropertiesCmo(8, 5), Sub(0x08, W({0})), Sub(0x09, Fmla(kControl)), End()}));
  picture->SetLinkFormula(0x09, &a1, false);
  EXPECT_EQ(picture->Obj().FindSubrecord(0x09)->Formula.Tokens(), kRefA1);
}

// The picture formula of an ActiveX control or embedded object: a table token whose trailing bytes
// name the class, an empty control stream and key, then the linked cell and list-fill formulas. It is
// read back as written.
TEST(ObjProperties, ControlPictureFormulaNamesTheClass) {
  const std::u16string name = u"Forms.CheckBox.1";  // 16 eight-bit characters
  const TObjFormula linked = TObjFormula::FromTokens(kRefA1);
  const TObjSubrecord s = TObjSubrecord::CreateForControl(name, nullptr, &linked, nullptr);
  const Bytes& trailing = s.Formula.TrailingBytes();
  ASSERT_EQ(trailing.size(), 22u);  // 18 bytes stored, three before them, one to make the size even
  EXPECT_EQ(Bytes(trailing.begin(), trailing.begin() + 4), (Bytes{0x03, 0x12, 0x00, 0x00}));
  EXPECT_EQ(std::string(trailing.begin() + 4, trailing.begin() + 20), "Forms.CheckBox.1");
  EXPECT_TRUE(s.Formula.IsTableToken());

  // In an OBJ with the control flags before it: read back with its key and formulas.
  Bytes pio;
  Put16(pio, 0x0031);
  auto obj = Obj(Cat({ObjPropertiesCmo(8, 1, 0x2015), Sub(0x07, {2, 0}), Sub(0x08, pio), End()}));
  obj->Obj().AddControlPictFmla(name, nullptr, &linked, nullptr);
  auto back = Obj(obj->Obj().ToBiff8());
  const TObjSubrecord* pict = back->Obj().FindSubrecord(ObjFt::PictFmla);
  ASSERT_NE(pict, nullptr);
  // What the structure holds after the expression, the byte that makes its size even included.
  const Bytes& readTrailing = pict->Formula.TrailingBytes();
  ASSERT_GE(readTrailing.size(), trailing.size());
  EXPECT_EQ(Bytes(readTrailing.begin(), readTrailing.begin() + static_cast<std::ptrdiff_t>(trailing.size())),
            trailing);
  EXPECT_EQ(pict->LinkedCell.Tokens(), kRefA1);
  EXPECT_TRUE(back->HasControlFlag());
  ASSERT_NE(back->GetLinkFormula(), nullptr);
  EXPECT_EQ(back->GetLinkFormula()->Tokens(), kRefA1);
  // Class names too long to store.
  try {
    TObjSubrecord::CreateForControl(std::u16string(256, u'a'), nullptr, nullptr, nullptr);
    ADD_FAILURE();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 15);
  }
  try {
    TObjSubrecord::CreateForControl(std::u16string(254, u'a'), nullptr, nullptr, nullptr);
    ADD_FAILURE();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 0);
  }
}

// Picture options of an embedded object; a formula naming other sheets; sub-records made for formulas
// with the bytes the format gives them, and taken away again.
TEST(ObjProperties, PictureOptionsExternSheetsAndFormulaSubrecords) {
  Bytes pio;
  Put16(pio, 0x0001);
  auto obj = Obj(Cat({ObjPropertiesCmo(8, 1), Sub(0x07, {0xFF, 0xFF}), Sub(0x08, pio), End()}));
  TObjRecord& r = obj->Obj();
  for (const auto& [set, get, mask] :
       {std::tuple{&TObjRecord::SetShowAsIcon, &TObjRecord::GetShowAsIcon, 0x0008},
        std::tuple{&TObjRecord::SetDde, &TObjRecord::GetDde, 0x0002},
        std::tuple{&TObjRecord::SetAutoLoad, &TObjRecord::GetAutoLoad, 0x0200}}) {
    (r.*set)(true);
    EXPECT_TRUE((r.*get)());
    EXPECT_EQ(r.FindSubrecord(ObjFt::PioGrbit)->Word(4) & mask, mask);
    (r.*set)(false);
    EXPECT_FALSE((r.*get)());
  }
  EXPECT_FALSE(r.UsesExternSheets());
  // A 3-D reference (sheet 0 of the external-sheet table, A1) as the picture's formula.
  r.AddFormulaPictFmla(TObjFormula::FromTokens({0x3A, 0, 0, 0, 0, 0, 0xC0}));
  EXPECT_TRUE(r.UsesExternSheets());
  EXPECT_TRUE(obj->UsesExternSheets());
  EXPECT_TRUE(r.IsLinkedPicture());
  EXPECT_FALSE(r.IsOleObject());

  // A list without list data gets one with its defaults, drop data for a drop-down only: the record
  // written reads whole, with the range and the drop-down's eight lines.
  const TObjFormula range = TObjFormula::FromTokens(kRefA1);
  for (const uint16_t ot : {uint16_t{18}, uint16_t{20}}) {
    SCOPED_TRACE(ot);
    auto made = Obj(Cat({ObjPropertiesCmo(ot, 2), End()}));
    made->SetLinkFormula(ObjFt::LbsData, &range, false);
    const TObjSubrecord* lbs = made->Obj().FindSubrecord(ObjFt::LbsData);
    ASSERT_NE(lbs, nullptr);
    EXPECT_EQ(lbs->Prefix, (Bytes{0xEE, 0x1F}));
    const Bytes written = made->Obj().ToBiff8();
    EXPECT_TRUE(TObjRecord::IsWholeData(written));
    const TMsObj back(TObjRecord::CreateFromBiff8(written));
    ASSERT_NE(back.GetInputRangeFormula(), nullptr);
    EXPECT_EQ(back.GetInputRangeFormula()->Tokens(), kRefA1);
    TComboBoxProperties p;
    ASSERT_TRUE(back.GetComboBoxProperties(p));
    if (ot == 20) {
      EXPECT_EQ(p.DropLines, 8);
    }
  }
  // The macro formula comes and goes while the others keep their places.
  auto list = Obj(Cat({ObjPropertiesCmo(18, 2), End()}));
  list->SetLinkFormula(ObjFt::LbsData, &range, false);
  const TObjFormula macro = TObjFormula::FromTokens({0x23, 1, 0, 0, 0});
  list->SetLinkFormula(ObjFt::Macro, &macro, false);
  EXPECT_EQ(list->Obj().SubrecordIds(), (std::vector<int32_t>{0x15, 0x04, 0x13, 0x00}));
  list->SetLinkFormula(ObjFt::Macro, nullptr, false);
  EXPECT_EQ(list->Obj().SubrecordIds(), (std::vector<int32_t>{0x15, 0x13, 0x00}));
  EXPECT_NE(list->Obj().FindSubrecord(ObjFt::LbsData), nullptr);
  EXPECT_NE(list->Obj().FindSubrecord(ObjFt::End), nullptr);
}

// Scroll data is put in order: minimum within 0..32767, maximum not below it, the value between; a
// list box's page from its height.
TEST(ObjProperties, ScrollDataPutInOrder) {
  struct Case {
    uint16_t Value, Min, Max;
    double Height;
    bool SetPage;
    uint16_t WantValue, WantMin, WantMax, WantPage;
  };
  for (const Case& c : {Case{50, 10, 5, 0, false, 10, 10, 10, 1}, Case{50, 0, 20, 0, false, 20, 0, 20, 1},
                        Case{3, 40000, 40001, 0, false, 3, 0, 32767, 1},
                        Case{0, 0, 10, 1930, true, 0, 0, 10, 10}, Case{0, 0, 10, 1929, true, 0, 0, 10, 9}}) {
    TObjSubrecord s;
    s.Id = ObjFt::Sbs;
    s.Bytes = Cat({W({0x0C, 20}), Bytes(4, 0), W({c.Value, c.Min, c.Max, 1, 1, 0, 16, 1})});
    s.NormalizeScrollBar(c.Height, c.SetPage);
    EXPECT_EQ(s.Word(8), c.WantValue) << c.Value << " " << c.Min << " " << c.Max;
    EXPECT_EQ(s.Word(10), c.WantMin);
    EXPECT_EQ(s.Word(12), c.WantMax);
    EXPECT_EQ(s.Word(16), c.WantPage);
  }
}
