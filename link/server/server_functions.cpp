// The handlers of files and commands, which this library does not serve
// yet: each refuses the request, so the peer gets a fault.
#include "link/connection/server_refusal.h"
#include "soapH.h"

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

int nsquenlar__command(struct soap* ctx, char*, xsd__base64Binary, int&) {
  return RefuseRequest(ctx);
}
