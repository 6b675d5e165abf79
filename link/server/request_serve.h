// The listener's serve loop: the requests of one connection, as the
// generated soap_serve serves them, except that putfile and sendjob go
// through skeletons of the listener's own.
//
// The runtime reads a request's attachments only after its envelope, but
// the generated skeletons parse the envelope into a local that the DIME
// write hooks cannot see. These skeletons record the request's endpoint,
// whether it names a file, and its transfer code in the context's transfer
// record (TransferRecord::Upload) before the attachments are read, so that
// the hooks apply the whole connection rule before any byte reaches the
// disk and know a chunk from a whole file. The generated files stay as
// soapcpp2 writes them.
#pragma once

struct soap;

// Serves requests on `ctx` until its connection ends (keep-alive as
// soap_serve); answers as soap_serve does.
int ServeConnection(soap* ctx);

// One request whose header has been read (soap_begin_serve).
int ServeRequest(soap* ctx);
