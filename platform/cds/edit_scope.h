// A record being edited or appended that is either posted or given up: when the scope ends without
// a post that went through (an exception on the way, a failed post), the record is cancelled, so
// that the data set is back in browse state and keeps none of the half-written values.
#pragma once

#include "platform/cds/dataset.h"

namespace cds {

// ds.Append();
// TEditScope edit(ds);
// ds.Fields(0).SetAsString(u"x");
// edit.Post();
class TEditScope {
 public:
  explicit TEditScope(TDataSet& ds) : ds_(ds) {}
  ~TEditScope() {
    if (posted_) return;
    try {
      ds_.Cancel();  // nothing to do when the record is no longer being edited
    } catch (...) {
      // The error that ends the scope is the one to report.
    }
  }
  TEditScope(const TEditScope&) = delete;
  TEditScope& operator=(const TEditScope&) = delete;
  TEditScope(TEditScope&&) = delete;
  TEditScope& operator=(TEditScope&&) = delete;

  // Posts the record; when the post fails the record is still cancelled at the end of the scope.
  void Post() {
    ds_.Post();
    posted_ = true;
  }

 private:
  TDataSet& ds_;
  bool posted_ = false;
};

}  // namespace cds
