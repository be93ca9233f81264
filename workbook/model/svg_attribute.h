// One attribute of an element the SVG export writes: its name, its value and a third text that the
// export fills in where it needs one.
#pragma once

#include <string>

namespace workbook {

struct TSVGAttribute {
  std::u16string Name;
  std::u16string Value;
  std::u16string Extra;

  static TSVGAttribute Create(std::u16string name, std::u16string value) {
    return TSVGAttribute{std::move(name), std::move(value), {}};
  }
  bool operator==(const TSVGAttribute&) const = default;
};

}  // namespace workbook
