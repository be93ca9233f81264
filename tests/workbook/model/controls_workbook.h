// A workbook with form controls, written record by record: a drawing group in the globals and, on the
// first sheet, a drawing whose shapes carry their OBJ records. Built on the cells and styles of
// five_sheets.xls (python3-xlwt) and wrapped in a compound file by the tests' compound-file writer.
//
// The first sheet holds A1 = TRUE, E1 = 2 and the objects, in this order (0-based cells):
//   1 "Group"   group box over B2:E11 (cols 1-4, rows 1-10)
//   2 "A"       option button C3:D4, unchecked, linked to E1
//   3 "B"       option button C5:D6, checked, flagged first in its group
//   4 "C"       option button C7:D8, unchecked
//   5 "D", 6 "E" option buttons outside the box, at H3:I4 and H6:I7
//   7 "Check"   check box J2:K3, checked, linked to A1
//   8 "List"    list box C13:D16 over $A$10:$A$14
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/compound_file_builder.h"
#include "tests/workbook/biff8/drawing/escher_bytes.h"
#include "tests/workbook/model/record_splicer.h"

namespace controls_test {

using escher_test::Bytes;
using escher_test::Cat;
using escher_test::Put16;
using escher_test::Put32;
using escher_test::Sub;
using escher_test::W;

// A BIFF record.
inline Bytes Record(uint16_t id, const Bytes& body) {
  Bytes r;
  Put16(r, id);
  Put16(r, static_cast<uint32_t>(body.size()));
  return Cat({r, body});
}

// An escher record.
inline Bytes Esc(int32_t version, int32_t instance, int32_t type, const Bytes& body) {
  return escher_test::Rec(version, instance, type, body);
}
inline Bytes EscContainer(int32_t type, const std::vector<Bytes>& children) {
  Bytes body;
  for (const Bytes& c : children) body.insert(body.end(), c.begin(), c.end());
  return Esc(15, 0, type, body);
}

// OBJ sub-records.
inline Bytes Cmo(uint16_t ot, uint16_t id) { return Sub(0x15, Cat({W({ot, id, 0x6011}), Bytes(12, 0)})); }
inline Bytes FmlaSub(uint16_t ft, const Bytes& tokens) {
  Bytes body = Cat({W({static_cast<uint32_t>(tokens.size()), 0, 0}), tokens});
  if (body.size() % 2) body.push_back(0);
  return Sub(ft, body);
}
inline Bytes ObjEnd() { return W({0, 0}); }
// A cell reference token (relative flags clear: absolute) for 0-based row and column.
inline Bytes RefToken(uint16_t row, uint16_t col) { return Cat({Bytes{0x24}, W({row, col})}); }

struct TShape {
  std::u16string Name;
  uint32_t ShapeId;
  uint16_t Col1, Row1, Col2, Row2;
  Bytes Obj;
};

inline Bytes ShapeContainer(const TShape& s, int32_t shapeType) {
  Bytes sp;
  Put32(sp, s.ShapeId);
  Put32(sp, 0x0A00);  // has anchor, has shape type
  Bytes name;
  for (char16_t c : s.Name) Put16(name, c);
  Put16(name, 0);
  Bytes opt = W({0xC380});  // wzName, complex
  Put32(opt, static_cast<uint32_t>(name.size()));
  opt = Cat({opt, name});
  const Bytes anchor = W({0, s.Col1, 0, s.Row1, 0, s.Col2, 0, s.Row2, 0});
  return EscContainer(0xF004, {Esc(2, shapeType, 0xF00A, sp), Esc(3, 1, 0xF00B, opt),
                               Esc(0, 0, 0xF010, anchor), Esc(0, 0, 0xF011, {})});
}

inline std::vector<TShape> ControlShapes() {
  const Bytes cbls = Sub(0x0A, Bytes(12, 0));
  const auto option = [&](uint16_t id, bool checked, bool first, uint16_t next, bool linked) {
    Bytes obj = Cat({Cmo(12, id), cbls, Sub(0x0B, Bytes(6, 0))});
    if (linked) obj = Cat({obj, FmlaSub(0x14, RefToken(0, 4))});
    return Cat(
        {obj, Sub(0x12, W({checked ? 1u : 0u, 0, 0, 0})), Sub(0x11, W({next, first ? 1u : 0u})), ObjEnd()});
  };
  // The list range $A$10:$A$14 as an area token.
  const Bytes area = Cat({Bytes{0x25}, W({9, 13, 0, 0})});
  Bytes listFmla = Cat({W({static_cast<uint32_t>(area.size()), 0, 0}), area});
  if (listFmla.size() % 2) listFmla.push_back(0);
  listFmla = Cat({W({static_cast<uint32_t>(listFmla.size())}), listFmla});
  const Bytes list = Cat({Cmo(18, 8), Sub(0x0C, Cat({Bytes(4, 0), W({0, 0, 4, 1, 5, 0, 16, 0})})),
                          W({0x13, 0x1FEE}), listFmla, W({5, 0, 0x0000, 0}), ObjEnd()});
  return {
      {u"Group", 1025, 1, 1, 4, 10, Cat({Cmo(19, 1), Sub(0x0F, W({0, 0, 0})), ObjEnd()})},
      {u"A", 1026, 2, 2, 3, 3, option(2, false, false, 3, true)},
      {u"B", 1027, 2, 4, 3, 5, option(3, true, true, 4, false)},
      {u"C", 1028, 2, 6, 3, 7, option(4, false, false, 2, false)},
      {u"D", 1029, 7, 2, 8, 3, option(5, false, false, 6, false)},
      {u"E", 1030, 7, 5, 8, 6, option(6, false, false, 5, false)},
      {u"Check", 1031, 9, 1, 10, 2,
       Cat({Cmo(11, 7), cbls, FmlaSub(0x14, RefToken(0, 0)), Sub(0x12, W({1, 0, 0, 0})), ObjEnd()})},
      {u"List", 1032, 2, 12, 3, 15, list},
  };
}

// The sheet's drawing: MSODRAWING records cut after each shape's client-data atom, its OBJ after each.
inline Bytes DrawingRecords(const std::vector<TShape>& shapes) {
  Bytes spgr(16, 0);
  Bytes patriarchSp;
  Put32(patriarchSp, 1024);
  Put32(patriarchSp, 0x0005);  // group, patriarch
  std::vector<Bytes> children = {
      EscContainer(0xF004, {Esc(1, 0, 0xF009, spgr), Esc(2, 0, 0xF00A, patriarchSp)})};
  std::vector<size_t> cuts;
  Bytes dg;
  Put32(dg, static_cast<uint32_t>(shapes.size() + 1));
  Put32(dg, 1024 + static_cast<uint32_t>(shapes.size()));
  const Bytes dgAtom = Esc(0, 1, 0xF008, dg);
  size_t at = 8 + dgAtom.size() + 8 + children[0].size();
  for (const TShape& s : shapes) {
    // Shape type 201 (a host control) for every control.
    children.push_back(ShapeContainer(s, 201));
    at += children.back().size();
    cuts.push_back(at);
  }
  const Bytes tree = EscContainer(0xF002, {dgAtom, EscContainer(0xF003, children)});
  Bytes out;
  size_t from = 0;
  for (size_t i = 0; i < shapes.size(); ++i) {
    out = Cat({out, Record(0x00EC, Bytes(tree.begin() + from, tree.begin() + cuts[i])),
               Record(0x005D, shapes[i].Obj)});
    from = cuts[i];
  }
  return out;
}

inline Bytes DrawingGroupRecord(uint32_t shapes) {
  Bytes dgg;
  Put32(dgg, 1024 + shapes + 1);  // largest shape id + 1
  Put32(dgg, 2);                  // one cluster
  Put32(dgg, shapes + 1);
  Put32(dgg, 1);
  Put32(dgg, 1);  // cluster: drawing 1
  Put32(dgg, shapes + 1);
  return Record(0x00EB, EscContainer(0xF000, {Esc(0, 1, 0xF006, dgg)}));
}

// Splices records into the workbook stream of an .xls file; the sheets' positions follow.
// controls.xls as bytes.
inline Bytes BuildControlsWorkbook(const std::string& fiveSheets) {
  workbook::TRecordSplicer splicer(fiveSheets);
  const std::vector<TShape> shapes = ControlShapes();
  splicer.IntoGlobals(0x000A, DrawingGroupRecord(static_cast<uint32_t>(shapes.size())));
  Bytes number = W({0, 4, 15});
  const double two = 2;
  const auto* p = reinterpret_cast<const uint8_t*>(&two);
  number.insert(number.end(), p, p + 8);
  const Bytes cells = Cat({Record(0x0205, Cat({W({0, 0, 15}), Bytes{1, 0}})), Record(0x0203, number)});
  // The drawing goes before the sheet's window settings, the cells with it.
  splicer.IntoSheetBefore(0, 0x023E, Cat({cells, DrawingRecords(shapes)}));
  return splicer.File();
}

}  // namespace controls_test
