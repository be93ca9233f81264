// What the process holds in memory and what the machine can still give it, as the system tells them
// (on Linux through /proc), for loads that must stop before they outgrow the machine.
#pragma once

#include <cstdint>

namespace rtl {

// The bytes of the process resident in memory now; 0 when the system does not say.
int64_t ResidentMemoryBytes();
// The bytes the machine can give programs now without swapping (its available memory), no more than the
// process's own address-space or data limit leaves it; 0 when the system does not say.
int64_t AvailableMemoryBytes();

}  // namespace rtl
