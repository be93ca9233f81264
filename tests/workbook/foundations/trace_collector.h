// The error-trace entries of a load, for tests of damaged files: the record each names (an invalid
// record's, or a name's for a name that cannot be read) and its message.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "workbook/foundations/error_trace.h"

namespace workbook::trace_test {

struct TTraceEntry {
  std::string Record, Message;
};

// Collects the entries while it lives.
struct TTrace {
  TTrace() {
    SetErrorTraceHandler(
        [this](void*, const TVadiDazErrorInfo& info) {
          std::string record;
          if (const auto* r = dynamic_cast<const TRecoveryInvalidRecord*>(&info))
            record = rtl::Utf16ToUtf8(r->Record);
          if (const auto* n = dynamic_cast<const TRecoveryInvalidNameError*>(&info))
            record = rtl::Utf16ToUtf8(n->Name);
          Entries.push_back({record, rtl::Utf16ToUtf8(info.Message)});
        },
        nullptr);
  }
  ~TTrace() { SetErrorTraceHandler(nullptr, nullptr); }
  TTrace(const TTrace&) = delete;
  TTrace& operator=(const TTrace&) = delete;
  // The first entry naming the record; null when none does.
  const TTraceEntry* Find(const std::string& record) const {
    for (const TTraceEntry& e : Entries)
      if (e.Record == record) return &e;
    return nullptr;
  }
  std::vector<TTraceEntry> Entries;
};

}  // namespace workbook::trace_test
