// The handlers of jobs and commands, which this library does not serve yet:
// each refuses the request, so the peer gets a fault. Files: file_handlers.cpp.
#include "link/connection/server_refusal.h"
#include "soapH.h"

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
