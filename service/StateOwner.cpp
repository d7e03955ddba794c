/*
 * Keeps the owner thread's id in one process-wide atomic, so threads may set and read it without a
 * data race. CheckStateOwner compares it with the caller only in builds defining
 * ZENTRA_CHECK_STATE_OWNER.
 */
#include "service/StateOwner.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace Halvek {
namespace {

std::atomic<std::thread::id>& owner() {
    static std::atomic<std::thread::id> id{};
    return id;
}

} // namespace

void SetStateOwner(std::thread::id id) {
    owner() = id;
}

std::thread::id StateOwner() {
    return owner();
}

void CheckStateOwner() {
#ifdef ZENTRA_CHECK_STATE_OWNER
    const std::thread::id id = owner();
    if (id != std::thread::id() && id != std::this_thread::get_id()) {
        std::fputs("Halvek: the service state was touched by another thread while an operation ran\n", stderr);
        std::abort();
    }
#endif
}

} // namespace Halvek
