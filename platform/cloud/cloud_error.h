// Errors of the cloud clients.
#pragma once

#include <stdexcept>
#include <string>

namespace cloud {

// What went wrong, in words the user can act on. The text never holds a token, an authorisation code,
// a secret or free text a server sent. status: the HTTP status of a refused call, 0 otherwise.
class ECloudError : public std::runtime_error {
 public:
  explicit ECloudError(const std::string& text, long status = 0)
      : std::runtime_error(text), status_(status) {}
  long Status() const { return status_; }

 private:
  long status_;
};

}  // namespace cloud
