// A step that runs when the scope ends, however it ends (return, break, exception): restoring a
// setting, popping a state, wiping a secret.
#pragma once

#include <type_traits>
#include <utility>

namespace rtl {

// const TScopeExit restore([&] { file.SetActiveSheet(active); });
// The step must not throw: it runs from a destructor.
template <typename F>
class TScopeExit {
 public:
  explicit TScopeExit(F step) noexcept(std::is_nothrow_move_constructible_v<F>) : step_(std::move(step)) {}
  ~TScopeExit() { step_(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;
  TScopeExit(TScopeExit&&) = delete;
  TScopeExit& operator=(TScopeExit&&) = delete;

 private:
  F step_;
};

template <typename F>
TScopeExit(F) -> TScopeExit<F>;

}  // namespace rtl
