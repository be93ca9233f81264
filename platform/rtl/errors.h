// Exceptions of the run-time library layer.
#pragma once

#include <stdexcept>
#include <string>

namespace rtl {

// Base of the layer's exceptions; what() is UTF-8.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text that is not a number or a date ("'abc' is not a valid floating point value").
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A file could not be read or written; the message names the file.
class EFileError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace rtl
