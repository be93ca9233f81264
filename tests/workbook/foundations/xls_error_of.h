// The xls or core error code an operation raises, for tests that check error codes in tables of cases.
#pragma once

#include <cstdint>
#include <functional>

#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

// The code of the xls error f raises; -1 when it raises none.
inline int32_t XlsErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVadiDazXlsAdapterException& e) {
    return e.ErrorCode();
  }
  return -1;
}

// The code of the core error f raises; -1 when it raises none.
inline int32_t CoreErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVadiDazCoreException& e) {
    return e.ErrorCode();
  }
  return -1;
}

// For tables mixing both kinds: the core error's code, or 10000 plus the xls error's code; -1 when f
// raises none, -2 for any other exception.
inline int32_t CoreOrXlsErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVadiDazCoreException& e) {
    return e.ErrorCode();
  } catch (const EVadiDazXlsAdapterException& e) {
    return 10000 + e.ErrorCode();
  } catch (...) {
    return -2;
  }
  return -1;
}

}  // namespace workbook
