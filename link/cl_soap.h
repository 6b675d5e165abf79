// The SOAP engine of one communication object: its two gSOAP contexts (the
// listener and the template of every outgoing call), its own address, and
// the short synchronous calls through which the library reaches a job
// server.
//
// No call runs on the two contexts themselves: each works on a copy, either
// a fresh one-call copy (closed after the call) or a pooled keep-alive copy
// of a connection entry. Every call passes the SOAPAction "", has its connect
// time-out (5 s where none is named) and 60 s for send and receive, and
// traces a start line and a closing line with its status. Calls through an
// entry hand their context back through sConnectEntry::releaseSoap, which
// counts the call as one success or one failure. No lock is held across a
// call. Nothing here writes a password anywhere.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "link/connect_entry.h"
#include "service/soap_context.h"
#include "soapH.h"

class clSOAP {
 public:
  clSOAP();
  ~clSOAP();
  clSOAP(const clSOAP&) = delete;
  clSOAP& operator=(const clSOAP&) = delete;

  // The object's own listener address: host, port and "http://%s:%d".
  void SetOwnAddress(const char* host, uint32_t port);
  std::string OwnHost() const;
  uint32_t OwnPort() const;
  std::string OwnURL() const;

  // Echo on a fresh copy of the client template to `url`: this library's
  // IPv4 address as the server saw the connection (first octet in the high
  // byte); 0 when the call failed.
  int32_t Echo(const char* url);
  // The same on a context of the entry's pool; counts nothing.
  int32_t Echo(sConnectEntry* entry, const char* url);
  // The same on a fresh copy of the client template to the own URL (not of
  // the listener: the listening thread owns that context while it runs).
  int32_t Echo();

  // Is-alive on a fresh copy of the client template with the given connect
  // time-out in seconds: the server's application type; 0 when the call failed.
  int32_t IsAlive(const char* url, int32_t connectTimeout);

  // Login through the entry's pool with the given connect time-out. On an
  // answer the request's iUserID and iAccessLevel become the answered ones
  // and the result is the answered user id; a failed call answers 0 and
  // leaves the request as it was.
  int32_t Login(sConnectEntry* entry, xsd__sLogin* request, int32_t connectTimeout);
  // Logout of the entry's user through its pool: the answer's result, or
  // the call's gSOAP status when it failed.
  int32_t Logout(sConnectEntry* entry);
  // Register through the entry's pool. The entry is marked registered
  // (bValid) however the server answers; only an answer of 0 gives it its
  // client container. The answer's result (the call's gSOAP status when it
  // failed), or -1 when no container could be made.
  int32_t Register(sConnectEntry* entry, const char* name, const char* host, int32_t port, uint8_t flag);

  // Binds the listener context to the first port of basePort ..
  // basePort + 20 that is free, on every local IPv4 address, backlog 100;
  // reports the result on standard error and in the trace. The bound port,
  // or COM_ERROR_NO_PORT. Call it before the listening thread starts.
  int32_t Bind(uint32_t basePort);

  // A request thread's body: serves the accepted connection that `copy` holds
  // until it closes, then frees the copy. `owner` is the object that the
  // copy's `user` names, held so that it outlives every request served.
  // Catches everything.
  static void processRequest(svc::SoapPtr copy, std::shared_ptr<void> owner) noexcept;

  // The contexts, for copies only.
  const soap* ClientTemplate() const { return client_template_.get(); }
  const soap* Listener() const { return listener_.get(); }

  // The listening thread's flags, shared without a lock. bListenerRunning
  // is notified (std::atomic::notify_all) when it drops to 0.
  std::atomic<uint32_t> bStopListener{0};
  std::atomic<uint32_t> bListenerRunning{0};

 private:
  // The accept loop works on the listener context itself.
  friend int waitForConnection(clSOAP& engine, const std::shared_ptr<void>& owner);

  svc::SoapPtr client_template_;
  svc::SoapPtr listener_;

  mutable std::mutex own_lock_;  // guards the own address
  std::string cOwnHost_;
  uint32_t iOwnPort_ = 0;
  std::string cOwnURL_;
};

// The dotted IPv4 address of `host` (a dotted address is given back as it
// is, a name is looked up); NULL when it cannot be resolved or is 80 bytes
// or longer. The text stays valid on this thread until its next call.
const char* GetIpAddress(const char* host);

// "http://%s:%d" of host and port.
std::string FormatEndpoint(const char* host, uint32_t port);

// Whether the two URLs name the same host: equal once the port is cut off,
// or the server URL names localhost (in any case) or 127.0.0.1.
bool IsSameHost(const char* callbackUrl, const char* serverUrl);

// Traces the fault that the context holds, naming `caller`; nothing when
// the context holds no error.
void LogSoapFault(soap* ctx, const char* caller);
