// The filter evaluator of data sets: a filter text such as
//   [Name] = 'Bob'AND [Age] > 30
//   [City] <> 'O''Brien' OR [Qty] >= 5
// is parsed once into an expression and then evaluated over records. It is never turned into SQL.
//
// Grammar: or := and { OR and };  and := not { AND not };  not := [NOT] primary;
// primary := '(' or ')' | operand op operand | operand IS [NOT] NULL;
// operand := [field] | bare field name | 'text' (doubled '' for a quote) | number | NULL | TRUE | FALSE;
// op := = <> < > <= >= | LIKE ('%' any run, '_' one character).
// Keywords are case-insensitive. A comparison with a null value is false (only IS NULL is true).
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/errors.h"
#include "platform/rtl/variant.h"

namespace cds {

// A filter text that does not parse; the message quotes the text and says what is wrong.
class EFilterError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

struct FilterNode;

class TFilter {
 public:
  // Gives the value of the field with slot number `slot` (an index into FieldNames()) in the record
  // being tested.
  using Accessor = std::function<rtl::Variant(size_t slot)>;

  TFilter();  // the empty filter: every record matches
  // Parses the text; throws EFilterError. A text of blanks only is the empty filter.
  explicit TFilter(std::u16string_view text);
  TFilter(TFilter&&) noexcept;
  TFilter& operator=(TFilter&&) noexcept;
  ~TFilter();

  bool IsEmpty() const { return root_ == nullptr; }
  const std::u16string& Text() const { return text_; }
  // Distinct field names in order of first use; the evaluator asks for values by their position here.
  const std::vector<std::u16string>& FieldNames() const { return fields_; }

  bool Matches(const Accessor& value) const;

 private:
  std::u16string text_;
  std::vector<std::u16string> fields_;
  std::unique_ptr<FilterNode> root_;
};

}  // namespace cds
