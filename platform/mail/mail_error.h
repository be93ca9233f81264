// The error of the mail clients: its text says what went wrong in words the user can act on.
#pragma once

#include <stdexcept>
#include <string>

namespace mail {

class EMailError : public std::runtime_error {
 public:
  explicit EMailError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace mail
