// The workbook engine's exceptions. Catch EVadiDazException to get every engine failure.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/errors.h"

namespace workbook {

// Base of the engine's exceptions; Message() is the UTF-16 text, what() its UTF-8 form.
class EVadiDazException : public rtl::Exception {
 public:
  explicit EVadiDazException(const std::u16string& message);
  const std::u16string& Message() const { return message_; }

 private:
  std::u16string message_;
};

// A numbered error of the core message table; ErrorCode() is 0 when raised without a code.
class EVadiDazCoreException : public EVadiDazException {
 public:
  explicit EVadiDazCoreException(const std::u16string& message, int32_t code = 0)
      : EVadiDazException(message), code_(code) {}
  static EVadiDazCoreException CreateWithCode(const std::u16string& message, int32_t code) {
    return EVadiDazCoreException(message, code);
  }
  int32_t ErrorCode() const { return code_; }

 private:
  int32_t code_;
};

}  // namespace workbook
