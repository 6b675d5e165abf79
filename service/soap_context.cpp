#include "service/soap_context.h"

#include <sys/socket.h>

namespace svc {

namespace {

// Settings every context and every copy carries. soap_copy would pass most
// of them on; setting them again keeps each copy right on its own.
void ApplyCommon(soap* ctx) {
  soap_set_namespaces(ctx, namespaces);
  soap_set_omode(ctx, SOAP_ENC_DIME);
  soap_clr_imode(ctx, SOAP_XML_STRICT | SOAP_XML_NIL | SOAP_C_UTFSTRING);
  soap_clr_omode(ctx, SOAP_XML_STRICT | SOAP_XML_NIL | SOAP_C_UTFSTRING);
  ctx->socket_flags = MSG_NOSIGNAL;
}

void ApplyIoTimeouts(soap* ctx) {
  ctx->send_timeout = kIoTimeout;
  ctx->recv_timeout = kIoTimeout;
}

}  // namespace

void SoapFree::operator()(soap* ctx) const noexcept {
  if (!ctx) return;
  soap_destroy(ctx);
  soap_end(ctx);
  soap_free(ctx);
}

SoapPtr NewClientTemplate() {
  SoapPtr ctx(soap_new());
  if (!ctx) return nullptr;
  ApplyCommon(ctx.get());
  return ctx;
}

SoapPtr NewListener() {
  SoapPtr ctx(soap_new2(SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE | SOAP_ENC_DIME));
  if (!ctx) return nullptr;
  ApplyCommon(ctx.get());
  ctx->bind_flags = SO_REUSEADDR;
  ctx->accept_timeout = kAcceptTimeout;
  return ctx;
}

SoapPtr CopyForKeptCall(const soap* source, int connect_timeout) {
  SoapPtr ctx(soap_copy(source));
  if (!ctx) return nullptr;
  ApplyCommon(ctx.get());
  soap_set_imode(ctx.get(), SOAP_IO_KEEPALIVE);
  soap_set_omode(ctx.get(), SOAP_IO_KEEPALIVE);
  ctx->connect_timeout = connect_timeout;
  ApplyIoTimeouts(ctx.get());
  return ctx;
}

SoapPtr CopyForSingleCall(const soap* source, int connect_timeout) {
  SoapPtr ctx(soap_copy(source));
  if (!ctx) return nullptr;
  ApplyCommon(ctx.get());
  // Off in both directions: a copy of the listener has keep-alive input.
  soap_clr_imode(ctx.get(), SOAP_IO_KEEPALIVE);
  soap_clr_omode(ctx.get(), SOAP_IO_KEEPALIVE);
  ctx->connect_timeout = connect_timeout;
  ApplyIoTimeouts(ctx.get());
  return ctx;
}

SoapPtr CopyForRequest(const soap* listener) {
  SoapPtr ctx(soap_copy(listener));
  if (!ctx) return nullptr;
  ApplyCommon(ctx.get());
  ApplyIoTimeouts(ctx.get());
  return ctx;
}

}  // namespace svc
