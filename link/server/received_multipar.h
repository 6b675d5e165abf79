// How values that a server pushes reach the connection's client container.
#pragma once

#include <cstdint>

#include "link/connection/connect_entry.h"
#include "ticket/ticket_param_collector.h"

// Converts the collector's values (in the order they were added) to host
// text through the process-wide converter pair and hands them to the
// connection's client container (its notification interface's
// pfnMSetMultiParameter), which stores them and tells its subscribers, the
// host among them. The container's answer; 0 when the connection has no
// container, or nothing could be converted.
uint8_t ApplyReceivedMultipar(sConnectEntry& entry, int32_t type, int32_t id,
                              TICKET_PARAM_COLLECTOR& values);
