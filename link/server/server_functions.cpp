// The server functions of the listener. An operation that has no handler of
// its own refuses the request, so the peer gets a fault. Each handler that is
// written takes its function out of this file.
#include "link/server/server_refusal.h"
#include "soapH.h"

int nsquenlar__register(struct soap* ctx, char*, char*, int, int, int&) {
  return RefuseRequest(ctx);
}

int nsquenlar__isalive(struct soap* ctx, int&) { return RefuseRequest(ctx); }

int nsquenlar__login(struct soap* ctx, char*, xsd__sLogin, xsd__sLogin&) {
  return RefuseRequest(ctx);
}

int nsquenlar__logout(struct soap* ctx, char*, int, int&) { return RefuseRequest(ctx); }

int nsquenlar__setmultipar_bs(struct soap* ctx, char*, int, int, xsd__base64Binary*, int&) {
  return RefuseRequest(ctx);
}

int nsquenlar__s_op_clear(struct soap* ctx, char*, int, int, int&) { return RefuseRequest(ctx); }

int nsquenlar__s_op_set_partial(struct soap* ctx, char*, int, int, SOAP_STRING_ARRAY, int&) {
  return RefuseRequest(ctx);
}

int nsquenlar__s_op_del_notif(struct soap* ctx, char*, int, int, int, int&) {
  return RefuseRequest(ctx);
}

int nsquenlar__m_op_create_notif(struct soap* ctx, char*, int, int, int, int&) {
  return RefuseRequest(ctx);
}

int nsquenlar__m_op_create(struct soap* ctx, char*, int, int, SOAP_STRING_ARRAY, int&) {
  return RefuseRequest(ctx);
}

int nsquenlar__m_op_createnext(struct soap* ctx, char*, int, int, int&) {
  return RefuseRequest(ctx);
}

int nsquenlar__m_op_delete(struct soap* ctx, char*, int, int, bool, int&) {
  return RefuseRequest(ctx);
}

int nsquenlar__m_op_create_clear(struct soap* ctx, char*, int, int, SOAP_STRING_ARRAY, int&) {
  return RefuseRequest(ctx);
}

int nsquenlar__m_op_generic_int(struct soap* ctx, char*, int, int, int, int, int&) {
  return RefuseRequest(ctx);
}

int nsquenlar__lock(struct soap* ctx, char*, int, int, int, int, bool, xsd__sLockResult&) {
  return RefuseRequest(ctx);
}

int nsquenlar__clientconnect2(struct soap* ctx, char*, int, bool, SOAP_INT_ARRAY, SOAP_STRING_ARRAY,
                              xsd__sConnectResult&) {
  return RefuseRequest(ctx);
}

int nsquenlar__clientconnect2a(struct soap* ctx, char*, int, bool, SOAP_INT_ARRAY,
                               SOAP_STRING_ARRAY) {
  return RefuseRequest(ctx);
}

int nsquenlar__clientconnect2b(struct soap* ctx, char*, bool, xsd__sConnectResultB&) {
  return RefuseRequest(ctx);
}

int nsquenlar__clientopenclose(struct soap* ctx, char*, int, int, int, bool, SOAP_STRING_ARRAY,
                               int&) {
  return RefuseRequest(ctx);
}

int nsquenlar__getfile(struct soap* ctx, char*, int, char*, xsd__base64Binary&) {
  return RefuseRequest(ctx);
}

int nsquenlar__putfile(struct soap* ctx, char*, int, char*, xsd__base64Binary, int&) {
  return RefuseRequest(ctx);
}

int nsquenlar__sendjob(struct soap* ctx, char*, xsd__sJobIdentification, int, char*,
                       xsd__base64Binary, int&) {
  return RefuseRequest(ctx);
}

int nsquenlar__sendcommand(struct soap* ctx, char*, char*, xsd__base64Binary, xsd__base64Binary&) {
  return RefuseRequest(ctx);
}

int nsquenlar__sendcommand2(struct soap* ctx, char*, char*, xsd__base64Binary, xsd__base64Binary&) {
  return RefuseRequest(ctx);
}

int nsquenlar__echo(struct soap* ctx, int&) { return RefuseRequest(ctx); }

int nsquenlar__command(struct soap* ctx, char*, xsd__base64Binary, int&) {
  return RefuseRequest(ctx);
}

int nsquenlar__getinfo(struct soap* ctx, xsd__base64Binary&) { return RefuseRequest(ctx); }
