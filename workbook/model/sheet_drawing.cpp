/*
 * Finds a drawing's shapes by name or by id. Both lookups run a visitor over the top-level objects
 * and, depth first, their group members; the visitor ends the walk early by answering true. A name
 * has to be unique to give a shape, whereas the first shape with the id is taken.
 */
#include "workbook/model/sheet_drawing.h"

#include <charconv>
#include <string>

#include "platform/rtl/unicode.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

namespace {

// Every shape below the objects, depth first, until the visit answers true; groups nest no deeper
// than a drawing's tree.
template <class Visit>
bool Walk(IDrawingShape* shape, int32_t depth, Visit& visit) {
  if (!shape) return false;
  if (visit(*shape)) return true;
  if (depth >= 64) return false;
  for (int32_t i = 0; i < shape->MemberCount(); ++i)
    if (Walk(shape->Member(i), depth + 1, visit)) return true;
  return false;
}

template <class Visit>
void WalkAll(ISheetDrawing& drawing, Visit visit) {
  for (int32_t i = 0; i < drawing.ObjectCount(); ++i)
    if (Walk(drawing.Object(i), 0, visit)) return;
}

}  // namespace

IDrawingShape* ISheetDrawing::FindShapeByName(const std::u16string& name) {
  if (name.empty()) return nullptr;
  const std::u16string key = StrToUpperInvariant(name);
  IDrawingShape* found = nullptr;
  bool twice = false;
  WalkAll(*this, [&](IDrawingShape& shape) {
    if (StrToUpperInvariant(shape.Name()) != key) return false;
    // The first match leaves this false; a second sets it and stops the walk, since two shapes of
    // one name already rule out an answer.
    twice = found != nullptr;
    found = &shape;
    return twice;
  });
  return twice ? nullptr : found;
}

std::u16string ISheetDrawing::NameReference(const std::u16string& name) {
  return FindShapeByName(name) ? u"@" + name : std::u16string();
}

IDrawingShape* ISheetDrawing::FindShapeByIdText(const std::u16string& text) {
  const std::string digits = rtl::Utf16ToUtf8(text);
  int64_t shapeId = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), shapeId);
  // The whole text has to be the number: 12 passes, while 12a, a leading space or a value too
  // large for 64 bits gives nil.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return nullptr;
  IDrawingShape* found = nullptr;
  WalkAll(*this, [&](IDrawingShape& shape) {
    if (shape.ShapeId() != shapeId) return false;
    found = &shape;
    return true;
  });
  return found;
}

}  // namespace workbook
