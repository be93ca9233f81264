// The platform-level exceptions the engine's foundations raise: range, index and conversion errors,
// stream read and write errors, map errors. All descend from rtl::Exception; what() is UTF-8.
#pragma once

#include <string>

#include "platform/rtl/errors.h"

namespace workbook {

// "Range check error" and other out-of-range values.
class ERangeError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

// An index outside a list or an array ("Index out of bounds").
class EArgumentOutOfRangeException : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

// Arithmetic overflow of a checked integer operation.
class EIntOverflow : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

// A stream delivered fewer bytes than needed ("Stream read error").
class EReadError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

// A stream accepted no bytes ("Stream write Error").
class EWriteError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

// The engine's maps: "Key not found in uDictionary" and "Duplicated key in uDictionary".
class EKeyNotFoundException : public rtl::Exception {
 public:
  EKeyNotFoundException() : rtl::Exception("Key not found in uDictionary") {}
};
class EDuplicateKeyException : public rtl::Exception {
 public:
  EDuplicateKeyException() : rtl::Exception("Duplicated key in uDictionary") {}
};

// Raises the platform's base exception with a fixed English message.
[[noreturn]] void RaisePlain(const std::string& message);
[[noreturn]] void RaiseRangeError();  // "Range check error"

}  // namespace workbook
