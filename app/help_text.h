// The user manual of the help window: 177 lines, numbered from 0, divided into eleven topics.
#pragma once

#include <array>

namespace app {

inline constexpr int kHelpLineCount = 177;

const std::array<const char*, kHelpLineCount>& HelpManualLines();

}  // namespace app
