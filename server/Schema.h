// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace Halvek::Server {

class Connection;

// Creates the tables and indexes of an empty database and leaves an existing
// one as it is. Refuses a file written by a newer version of the service.
void CreateSchema(Connection& db);

} // namespace Halvek::Server
