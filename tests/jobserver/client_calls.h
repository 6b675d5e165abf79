// The job server's calls to a client's listener, one per operation, driven
// by JSON: the request members by name (absent ones keep their default) in,
// the status and the answer out.
#pragma once

#include <string>
#include <string_view>

#include "stdsoap2.h"
#include "tests/jobserver/json.h"

namespace js {

// The 27 operations by element name ("setmultipar-bs", "s-op-clear", ...).
bool IsOperationName(std::string_view op);

// Calls `op` at `url` on `ctx` with the SOAPAction "". The result:
//   {"call": op, "status": <gSOAP status>, "answer": {<output member>: ...}}
// and, when the status is not 0, "fault": {"code", "string", "detail"}.
// The one-way clientconnect2a has no answer; with `read_reply` it reads
// whatever comes back and reports it as "reply_status" (and "fault"): 0 for
// an empty answer, -1 when the connection closed with none, else the status
// of the fault read.
// Throws ShapeError (binding_json.h) for arguments of the wrong shape.
Json CallOperation(soap* ctx, const std::string& op, const std::string& url, const Json& args,
                   bool read_reply);

}  // namespace js
