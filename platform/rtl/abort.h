// The exception of an operation the user called off.
#pragma once

#include "platform/rtl/errors.h"

namespace rtl {

// The user called an operation off (a Cancel in a question it asked): it unwinds like an error, and
// the error box shows nothing for it.
class EAbort : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace rtl
