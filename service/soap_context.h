// How every gSOAP context of this system is set up, in one place: the client
// template and the copies that make calls, the listener and the copies that
// serve one accepted connection. The library and the test job server both
// use it, so the two peers write and read the same wire form.
//
// What every context gets:
// - literal messages (the binding clears the encoding style itself), DIME
//   output in every copy: without it the runtime would write a streamed
//   attachment's FILE* as inline base64 data;
// - no strict XML, no nil output, no UTF-8 string mode: each byte of a text
//   travels as the character of the same code;
// - MSG_NOSIGNAL, so a peer that goes away mid-message cannot kill the host
//   with SIGPIPE;
// - the binding's namespace table, set explicitly.
// Listeners bind with SO_REUSEADDR so that a restarted listener gets its old
// port back while the last connections sit in TIME_WAIT.
#pragma once

#include <memory>

#include "stdsoap2.h"

namespace svc {

// Seconds. A call whose caller names no connect time-out waits this long.
inline constexpr int kConnectTimeout = 5;
// Seconds, send and receive, for every call and every served connection, so
// that a silent peer cannot hold a thread for ever.
inline constexpr int kIoTimeout = 60;
// Seconds a listener's accept waits, so its thread sees a stop request.
inline constexpr int kAcceptTimeout = 5;

// Cleans and frees a context (soap_destroy, soap_end, soap_free); frees
// copies as well as originals.
struct SoapFree {
  void operator()(soap* ctx) const noexcept;
};
using SoapPtr = std::unique_ptr<soap, SoapFree>;

// The client template: no input mode, DIME output. No call is made on it;
// calls work on copies. NULL when it cannot be made.
SoapPtr NewClientTemplate();

// The listener: keep-alive input, keep-alive and DIME output, SO_REUSEADDR,
// accept time-out kAcceptTimeout. NULL when it cannot be made.
SoapPtr NewListener();

// A copy for calls on a kept-open connection (a pooled context): keep-alive
// input and output, DIME output, the given connect time-out, kIoTimeout for
// send and receive. NULL when the copy fails.
SoapPtr CopyForKeptCall(const soap* source, int connect_timeout = kConnectTimeout);

// A copy for one call whose connection closes afterwards: keep-alive off, DIME
// output, the given connect time-out, kIoTimeout for send and receive. Made
// from the client template, or from the listener for a call to its own port.
// NULL when the copy fails.
SoapPtr CopyForSingleCall(const soap* source, int connect_timeout = kConnectTimeout);

// A copy of the listener that serves one accepted connection (it holds the
// accepted socket and the caller's address): the listener's modes,
// kIoTimeout for send and receive. NULL when the copy fails.
SoapPtr CopyForRequest(const soap* listener);

}  // namespace svc
