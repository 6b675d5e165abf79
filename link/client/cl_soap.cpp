#include "link/client/cl_soap.h"

#include <utility>

#include "link/client/send_queue.h"
#include "link/transfer/dime_hooks.h"

clSOAP::clSOAP(bool sendQueue)
    : client_template_(svc::NewClientTemplate()), listener_(svc::NewListener()) {
  InstallClientDimeHooks(client_template_.get());
  InstallListenerDimeHooks(listener_.get());
  if (sendQueue)
    send_queue_ = std::make_unique<SendQueue>(
        this, [](std::unique_ptr<sFileOpParams> p) { SendJobThread(std::move(p)); });
}

// The workers use the contexts: they end first.
clSOAP::~clSOAP() { StopSendQueue(); }

void clSOAP::SetOwnAddress(const char* host, uint32_t port) {
  std::lock_guard<std::mutex> lock(own_lock_);
  iOwnPort_ = port;
  cOwnHost_ = host ? host : "";
  cOwnURL_ = FormatEndpoint(cOwnHost_.c_str(), port);
}

std::string clSOAP::OwnHost() const {
  std::lock_guard<std::mutex> lock(own_lock_);
  return cOwnHost_;
}

uint32_t clSOAP::OwnPort() const {
  std::lock_guard<std::mutex> lock(own_lock_);
  return iOwnPort_;
}

std::string clSOAP::OwnURL() const {
  std::lock_guard<std::mutex> lock(own_lock_);
  return cOwnURL_;
}
