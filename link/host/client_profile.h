// The client-profile table: which ticket types a host's client container
// mirrors by default, by the client product code the host puts into its
// connection block's iUserID before the login.
#pragma once

#include <cstdint>

#include "ticketlink/ticket_tables.h"

// The type list for `productCode`. The variant (the access level the server
// granted at login) changes the list of four products when it is 16. A code
// that is not in the table gives the empty list {-1}. The lists are static
// data: never freed, never to be changed.
TICKET_TYPE_LIST GetClientProfile(int32_t productCode, int32_t variant) noexcept;
