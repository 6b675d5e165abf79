#include "link/connection/server_refusal.h"

#include "stdsoap2.h"

int RefuseRequest(struct soap* ctx) { return soap_sender_fault(ctx, kRequestRefusedText, nullptr); }
