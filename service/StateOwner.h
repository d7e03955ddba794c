#pragma once

#include <thread>

// The module's state (CurrentCompany, CurrentCars) has no lock. The windows
// run each operation on a thread of its own while they keep painting, and
// hold off every input meanwhile, so only that operation touches the state
// while it runs. This makes the rule checkable: whoever runs an operation
// off its own thread names that thread the owner for the time it runs, and
// in checked builds (ZENTRA_CHECK_STATE_OWNER) every access to the state from
// another thread aborts with a message.
namespace Halvek {

// The thread that may touch the state; a default id lets any thread.
void SetStateOwner(std::thread::id owner);
std::thread::id StateOwner();

// Aborts when a state owner is set and this is not it (checked builds only).
void CheckStateOwner();

// Makes the current thread the owner for its lifetime.
class StateOwnerScope {
public:
    StateOwnerScope() : m_previous(StateOwner()) { SetStateOwner(std::this_thread::get_id()); }
    ~StateOwnerScope() { SetStateOwner(m_previous); }
    StateOwnerScope(const StateOwnerScope&) = delete;
    StateOwnerScope& operator=(const StateOwnerScope&) = delete;

private:
    std::thread::id m_previous;
};

} // namespace Halvek
