// How the listener refuses a request.
//
// A server function that refuses returns RefuseRequest(ctx) where a bare -1
// would otherwise stand. -1 is the runtime's end-of-file code, and the
// runtime writes no fault for it once the request thread has its send and
// receive time-outs (service/soap_context.h): the peer would see the
// connection close with no answer. A sender fault reaches the peer; the
// serve loop then closes the connection as after any fault.
#pragma once

struct soap;

// The fault text of a refusal.
inline constexpr const char* kRequestRefusedText = "Request refused";

// Sets a sender fault on the context; returns the fault status for the
// server function to return.
int RefuseRequest(struct soap* ctx);
