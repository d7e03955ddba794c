// SPDX-License-Identifier: Apache-2.0
#pragma once

// Asks for the memory at `address` ahead of its use. The fleet's vehicles
// and their longer texts are heap objects of their own, and a walk over a
// large fleet waits for memory more than it computes.
namespace Halvek {

inline void Prefetch(const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

} // namespace Halvek
