#include "link/client/cl_soap.h"

#include <utility>

#include "common/no_destructor.h"
#include "link/client/send_queue.h"
#include "link/transfer/dime_hooks.h"

namespace {

// A client template with the library's hooks, and its one-call contexts.
std::shared_ptr<SingleCallContexts> NewClient() {
  svc::SoapPtr tmpl = svc::NewClientTemplate();
  InstallClientDimeHooks(tmpl.get());
  return std::make_shared<SingleCallContexts>(std::move(tmpl));
}

// The probe engines' client: made with the first probe, so that a probe
// makes no template of its own, and never destroyed.
const std::shared_ptr<SingleCallContexts>& ProbeClient() {
  static NoDestructor<std::shared_ptr<SingleCallContexts>> client(NewClient());
  return *client;
}

}  // namespace

clSOAP::clSOAP(bool sendQueue, bool probe)
    : client_(probe ? ProbeClient() : NewClient()),
      listener_(probe ? nullptr : svc::NewListener()) {
  if (listener_) InstallListenerDimeHooks(listener_.get());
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
