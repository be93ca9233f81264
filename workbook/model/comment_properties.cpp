/*
 * Compares two comment boxes: the inherited image comparison runs first, then text settings and
 * three flags; another class never compares equal.
 */
#include "workbook/model/comment_properties.h"

namespace workbook {

bool TCommentProperties::SameAs(const TBaseImageProperties* other) const {
  if (!TImageProperties::SameAs(other)) return false;
  auto* o = dynamic_cast<const TCommentProperties*>(other);
  return o && TObjectTextProperties::Equals(TextProperties.get(), o->TextProperties.get()) &&
         AutoSize == o->AutoSize && Hidden == o->Hidden && ThreeD == o->ThreeD;
}

}  // namespace workbook
