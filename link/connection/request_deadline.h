// The time that a peer of the listener has to deliver a request: its HTTP
// header and SOAP envelope must arrive within a limit counted from the start
// of the request (the connect, or the previous answer on a kept connection),
// however the bytes drip in; an idle kept connection ends at the same limit.
// The runtime's own receive time-out holds per read only, so a peer that
// sends a byte now and then, or half a line and then nothing, would keep its
// request thread for ever (the line reader retries a timed-out read).
//
// The limit lives in a small plugin of the request's context, which wraps
// the context's receive function; attachments that follow the envelope keep
// only the per-read limit (a file may take longer than the limit to stream).
#pragma once

struct soap;

// Starts the limit on a request thread's context, `seconds` from now and
// again after each answer. REQUIRES: called once per context, before
// serving; the context is not copied afterwards.
void ArmRequestDeadline(soap* ctx, int seconds);

// Lifts the limit for the rest of the current request (its attachments).
void LiftRequestDeadline(soap* ctx);
