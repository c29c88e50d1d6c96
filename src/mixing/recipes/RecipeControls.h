#pragma once

#include <string>

namespace Corvanta {

// A user input of a recipe, bound to a parameter name that the rules'
// expressions can read.
class Control {
 public:
  static constexpr int kCheckbox = 1;
  static constexpr int kSlider = 2;

  explicit Control(std::wstring param) : param(std::move(param)) {}
  virtual ~Control() = default;
  virtual int getType() const = 0;

  std::wstring param;
};

class CheckboxControl : public Control {
 public:
  CheckboxControl(std::wstring param, std::wstring label, bool on)
      : Control(std::move(param)), on(on), label(std::move(label)) {}
  int getType() const override { return kCheckbox; }

  bool on;
  std::wstring label;
};

// No range check: value may lie outside min and max, min may exceed max.
class SliderControl : public Control {
 public:
  SliderControl(std::wstring param, std::wstring label, std::wstring minLabel,
                std::wstring maxLabel, double min, double max, double value)
      : Control(std::move(param)),
        label(std::move(label)),
        minLabel(std::move(minLabel)),
        maxLabel(std::move(maxLabel)),
        min(min),
        max(max),
        value(value) {}
  int getType() const override { return kSlider; }

  std::wstring label;
  std::wstring minLabel;
  std::wstring maxLabel;
  double min;
  double max;
  double value;
};

}  // namespace Corvanta
