// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "server/Vehicle.h"

#include <cstdint>

// The demo account and its fleet, for trying the client without signing up.
namespace Halvek::Server {

class Database;
class Fleet;

inline constexpr std::string_view kDemoLogin = "demo";
inline constexpr std::string_view kDemoPassword = "demo123";

// The index-th vehicle of every demo fleet (index from 0). Pure: the same
// index always gives the same vehicle; plates and on-board mobiles differ
// for every index below 100 million.
Vehicle DemoVehicle(std::int64_t index);

// Creates the demo account with `count` vehicles unless an account named
// "demo" exists already; returns false when it did. One transaction.
bool SeedDemo(Database& db, Fleet& fleet, std::int64_t count);

} // namespace Halvek::Server
