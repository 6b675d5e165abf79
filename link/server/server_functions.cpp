// The handlers of jobs, which this library does not serve yet: each refuses
// the request, so the peer gets a fault.
#include "link/connection/server_refusal.h"
#include "soapH.h"

int nsquenlar__sendjob(struct soap* ctx, char*, xsd__sJobIdentification, int, char*,
                       xsd__base64Binary, int&) {
  return RefuseRequest(ctx);
}
