// The OBJ records of objects the drawing makes itself (pictures, shapes, comment boxes, autofilter
// buttons, form controls, embedded objects): each starts from a fixed byte template, object id 1,
// which the drawing replaces with the next free id when the object is attached.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/biff8/drawing/obj_record.h"

namespace workbook {

class TBaseImageProperties;

enum class TObjTemplate {
  Picture,
  Shape,
  Chart,
  Group,
  Comment,
  AutoFilterDropDown,
  CheckBox,
  RadioButton,
  GroupBox,
  Button,
  ComboBox,
  ListBox,
  Label,
  Spinner,
  ScrollBar,
  ActiveXControl,
  OleObject,
  LinkedPicture
};
constexpr int32_t ObjTemplateCount = 18;

// The OBJ data of the template.
std::vector<uint8_t> ObjTemplateBytes(TObjTemplate kind);

// A new object from the template. With properties, the lock, default-size, published, print and
// disabled flags of the common data follow them, and so do the automatic fill and line flags when
// applyFillAndLine is set; a template with picture options takes the automatic-picture flag.
std::unique_ptr<TMsObj> NewObjFromTemplate(TObjTemplate kind, const TBaseImageProperties* properties,
                                           bool applyFillAndLine);

}  // namespace workbook
