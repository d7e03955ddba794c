#pragma once

#include "protocol/Result.h"

// The logged-in account as a whole: its balance read afresh, and logging
// out of it.
namespace Halvek {

// The balance as the service holds it now. The service tells it only when a
// user is verified, so this verifies the logged-in user again with the
// login name and password of that login; on success CurrentCompany() holds
// the fresh account_balance (and a fresh token), on failure it stays as it
// was. A fleet refresh gets the same without a round trip of its own:
// ListCars(..., &balance).
THalvekResult ReadBalance();

// Forgets everything the module holds for the account: the company with its
// token and password, the fleet, the cookies, a cancel left standing. The
// next login starts as the first one of the run did.
void LogOut();

} // namespace Halvek
