#include "workbook/foundations/error_trace.h"

#include <atomic>

namespace workbook {

namespace {
std::atomic<bool> g_enabled{true};
TErrorTraceHandler g_handler;
void* g_context = nullptr;
}  // namespace

bool ErrorTraceEnabled() { return g_enabled.load(); }
void SetErrorTraceEnabled(bool enabled) { g_enabled.store(enabled); }

void SetErrorTraceHandler(TErrorTraceHandler handler, void* context) {
  g_handler = std::move(handler);
  g_context = context;
}

bool IsErrorTraceActive() { return g_enabled.load() && static_cast<bool>(g_handler); }

void ReportRecoverableError(std::unique_ptr<TVadiDazErrorInfo> info) {
  // The report is freed by the unique_ptr, also when the handler raises.
  if (info && IsErrorTraceActive()) g_handler(g_context, *info);
}

}  // namespace workbook
