#include "link/server/request_serve.h"

#include <string>

#include "link/transfer/transfer_record.h"
#include "soapH.h"

namespace {

// What the write hooks need of an upload request, recorded before its
// attachments are read.
void NoteUpload(soap* ctx, bool job, const char* endpoint, const char* name, int filetype) {
  TransferRecord* record = TransferRecord::Of(ctx);
  if (!record) return;
  TransferRecord::sUpload upload;
  upload.job = job;
  upload.endpoint = endpoint ? endpoint : "";
  upload.named = name && *name;
  upload.filetype = filetype;
  record->SetUpload(std::move(upload));
}

// Sends the answer whose body element `putBody` writes, as the generated
// skeletons do: counted first when the output needs its length.
template <typename PutBody>
int SendAnswer(soap* ctx, const PutBody& putBody) {
  auto put = [&] {
    return soap_envelope_begin_out(ctx) || soap_putheader(ctx) || soap_body_begin_out(ctx) ||
           putBody() || soap_body_end_out(ctx) || soap_envelope_end_out(ctx);
  };
  if (soap_begin_count(ctx)) return ctx->error;
  if ((ctx->mode & SOAP_IO_LENGTH) && put()) return ctx->error;
  if (soap_end_count(ctx) || soap_response(ctx, SOAP_OK) || put() || soap_end_send(ctx))
    return ctx->error;
  return soap_closesock(ctx);
}

int ServePutfile(soap* ctx) {
  struct nsquenlar__putfile request;
  struct nsquenlar__putfileResponse response;
  soap_default_nsquenlar__putfileResponse(ctx, &response);
  soap_default_nsquenlar__putfile(ctx, &request);
  if (!soap_get_nsquenlar__putfile(ctx, &request, "nsquenlar:putfile", nullptr)) return ctx->error;
  NoteUpload(ctx, false, request.cRemoteEndpoint, request.cFilename, request.iFiletype);
  if (soap_body_end_in(ctx) || soap_envelope_end_in(ctx) || soap_end_recv(ctx)) return ctx->error;
  ctx->error = nsquenlar__putfile(ctx, request.cRemoteEndpoint, request.iFiletype,
                                  request.cFilename, request.data, response.result);
  if (ctx->error) return ctx->error;
  ctx->encodingStyle = nullptr;  // literal
  soap_serializeheader(ctx);
  soap_serialize_nsquenlar__putfileResponse(ctx, &response);
  return SendAnswer(ctx, [&] {
    return soap_put_nsquenlar__putfileResponse(ctx, &response, "nsquenlar:putfileResponse", "");
  });
}

int ServeSendjob(soap* ctx) {
  struct nsquenlar__sendjob request;
  struct nsquenlar__sendjobResponse response;
  soap_default_nsquenlar__sendjobResponse(ctx, &response);
  soap_default_nsquenlar__sendjob(ctx, &request);
  if (!soap_get_nsquenlar__sendjob(ctx, &request, "nsquenlar:sendjob", nullptr)) return ctx->error;
  NoteUpload(ctx, true, request.cRemoteEndpoint, request.cFilename, request.iFiletype);
  if (soap_body_end_in(ctx) || soap_envelope_end_in(ctx) || soap_end_recv(ctx)) return ctx->error;
  ctx->error =
      nsquenlar__sendjob(ctx, request.cRemoteEndpoint, request.sJobIdent, request.iFiletype,
                         request.cFilename, request.data, response.result);
  if (ctx->error) return ctx->error;
  ctx->encodingStyle = nullptr;  // literal
  soap_serializeheader(ctx);
  soap_serialize_nsquenlar__sendjobResponse(ctx, &response);
  return SendAnswer(ctx, [&] {
    return soap_put_nsquenlar__sendjobResponse(ctx, &response, "nsquenlar:sendjobResponse", "");
  });
}

}  // namespace

int ServeRequest(soap* ctx) {
  // A request left from the one before on this connection names nothing.
  if (TransferRecord* record = TransferRecord::Of(ctx)) record->ClearUpload();
  (void)soap_peek_element(ctx);
  if (!soap_match_tag(ctx, ctx->tag, "nsquenlar:putfile")) return ServePutfile(ctx);
  if (!soap_match_tag(ctx, ctx->tag, "nsquenlar:sendjob")) return ServeSendjob(ctx);
  return soap_serve_request(ctx);
}

int ServeConnection(soap* ctx) {
  ctx->keep_alive = ctx->max_keep_alive + 1;
  do {
    if (ctx->keep_alive > 0 && ctx->max_keep_alive > 0) ctx->keep_alive--;
    if (soap_begin_serve(ctx)) {
      if (ctx->error >= SOAP_STOP) continue;
      return ctx->error;
    }
    if ((ServeRequest(ctx) || (ctx->fserveloop && ctx->fserveloop(ctx))) && ctx->error &&
        ctx->error < SOAP_STOP)
      return soap_send_fault(ctx);
  } while (ctx->keep_alive);
  return SOAP_OK;
}
