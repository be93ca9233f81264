#pragma once
// Text measured as every character 7 pixels wide and every line 20 pixels high, installed for the
// lifetime of a TFixedMeasuringInstalled: column widths and comment boxes then come out the same on
// every machine, whatever fonts it has.
#include <memory>
#include <string_view>

#include "workbook/cells/excel_metrics.h"

namespace tess_test {

class TFixedFont : public workbook::IMeasuringFont {
 public:
  double TextWidth(std::u16string_view text, double) const override { return 7.0 * text.size(); }
  double LineHeight(double) const override { return 20; }
};

class TFixedMeasuring : public workbook::IFontMeasuring {
 public:
  std::unique_ptr<workbook::IMeasuringFont> CreateFont(std::u16string_view, double, bool, bool) override {
    return std::make_unique<TFixedFont>();
  }
  std::unique_ptr<workbook::IMeasuringFont> CreateFallbackFont(std::u16string_view, double, bool,
                                                               bool) override {
    return std::make_unique<TFixedFont>();
  }
};

struct TFixedMeasuringInstalled {
  TFixedMeasuringInstalled() { workbook::SetFontMeasuring(std::make_shared<TFixedMeasuring>()); }
  ~TFixedMeasuringInstalled() { workbook::SetFontMeasuring(nullptr); }
  TFixedMeasuringInstalled(const TFixedMeasuringInstalled&) = delete;
  TFixedMeasuringInstalled& operator=(const TFixedMeasuringInstalled&) = delete;
};

}  // namespace tess_test
