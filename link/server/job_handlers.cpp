// The job server's job deliveries on the listener (sendjob): a preview, a
// thumbnail or a JDF file, whole and streamed or in chunks, which the host
// is told about by the job's workflow name. A memory upload ("$(MEMAPI)")
// stays in memory and is neither stored nor told.
//
// A whole delivery has already streamed into a temporary file beside its
// target (transfer/dime_hooks.h); it is renamed into place only when the
// handler accepts it. A chunk's bytes reach the handler in memory, whatever
// its attachment's option, so the host hears of a file only once its last
// chunk was appended. A chunk that carried more than 1 MiB is refused: it
// writes nothing and tells nothing.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/coding.h"
#include "link/base/trace.h"
#include "link/server/handler_support.h"
#include "link/transfer/dime_hooks.h"
#include "link/transfer/received_path.h"
#include "platform/file.h"
#include "soapH.h"
#include "ticketlink/com_transfer.h"

namespace {

constexpr int32_t kJobTicketType = 3;
constexpr const char* kJdfKey = "Output/Jdf/FileName";

struct sJobEvent {
  const char* name;
  int32_t event;
  const char* trace;
};

// Workflow names that tell the host; every other name tells nothing.
constexpr sJobEvent kJobEvents[] = {
    {"$Preview$", GUINOTIFICATION_GETPREVIEW, "GUINOTIFICATION_GETPREVIEW"},
    {"$(PREVIEW)", GUINOTIFICATION_GETPREVIEW, "GUINOTIFICATION_GETPREVIEW"},
    {"$Thumbnail$", GUINOTIFICATION_GETTHUMBNAIL, "GUINOTIFICATION_GETTHUMBNAIL"},
    {"$(THUMBNAIL)", GUINOTIFICATION_GETTHUMBNAIL, "GUINOTIFICATION_GETTHUMBNAIL"},
    {"remote.get.thumbnailfile", GUINOTIFICATION_GETTHUMBNAIL, "GUINOTIFICATION_GETTHUMBNAIL"},
    {"remote.get.LowResPreview", GUINOTIFICATION_GETLOWRES_PREVIEW,
     "GUINOTIFICATION_GETLOWRES_PREVIEW"},
    {"$(JDF)", GUINOTIFICATION_GETJDF, "GUINOTIFICATION_GETJDF"},
};

void TellHost(const sConnectEntry& entry, const xsd__sJobIdentification& ident,
              const std::string& path) {
  if (!ident.cWorkflowName) return;
  const sJobEvent* found = nullptr;
  for (const sJobEvent& e : kJobEvents)
    if (std::strcmp(ident.cWorkflowName, e.name) == 0) found = &e;
  if (!found) return;
  const bool jdf = found->event == GUINOTIFICATION_GETJDF;
  const sConnectEntry::sHostCallbacks cb = entry.hostCallbacks();
  if (cb.pGUINotification)
    cb.pGUINotification(cb.pUser, found->event, 2, entry.iCallbackConnectID, ident.iTicketID,
                        kJobTicketType, TICKET_VT_STRING, jdf ? kJdfKey : path.c_str());
  if (cb.pGUI2Notification) {
    int32_t page = ident.iMultiFileMagic;
    char* value = const_cast<char*>(path.c_str());
    TICKET_MULTIPAR records[] = {
        {jdf ? kJdfKey : "Filename", TICKET_VT_STRING, value, TICKET_INDEX_SINGLE, 0},
        {jdf ? nullptr : "PageNumber", jdf ? TICKET_VT_NONE : TICKET_VT_INT, jdf ? nullptr : &page,
         jdf ? 0u : TICKET_INDEX_SINGLE, 0},
        {nullptr, TICKET_VT_NONE, nullptr, 0, 0},
    };
    cb.pGUI2Notification(cb.pUser, found->event, entry.iCallbackConnectID, ident.iTicketID,
                         kJobTicketType, records);
  }
  Trace(4000, "nsquenlar__sendjob(%s) %s", path.c_str(), found->trace);
}

}  // namespace

int nsquenlar__sendjob(struct soap* ctx, char* cRemoteEndpoint, xsd__sJobIdentification sJobIdent,
                       int iFiletype, char* cFilename, xsd__base64Binary data, int& result) {
  return handler::Serve(ctx, "nsquenlar__sendjob() catch(...)", [&]() -> int {
    result = 0;
    std::shared_ptr<sConnectEntry> entry =
        handler::CallerConnection(ctx, cRemoteEndpoint, "nsquenlar__sendjob(), no connection");
    if (!entry) {
      handler::DiscardReceived(ctx);
      return RefuseRequest(ctx);
    }
    // Kept in memory by the hooks; nothing is stored or told.
    if (data.options && LoadBig16(data.options) == DIMEOPT_MEMAPI) {
      handler::DiscardReceived(ctx);
      return SOAP_OK;
    }
    if (!cFilename || !*cFilename) {
      Trace(0, "nsquenlar__sendjob(), no filename");
      return handler::ReceiveFault(ctx, "Name required");
    }
    Trace(4000, "nsquenlar__sendjob(%s)", cFilename);
    const std::string path = ResolveReceivePath(ctx, cFilename);
    if (CarriesChunk(iFiletype) && handler::ChunkTooLarge(ctx, data)) {
      Trace(0, "nsquenlar__sendjob(%s), chunk too large", path.c_str());
      return handler::ReceiveFault(ctx, "Chunk too large");
    }
    switch (iFiletype) {
      case FILEOP_WHOLE:
        if (!handler::CommitWhole(ctx, path, data).empty()) {
          Trace(0, "nsquenlar__sendjob(%s), cannot create file", path.c_str());
          return handler::ReceiveFault(ctx, "Cannot create file");
        }
        break;
      case FILEOP_CREATE: {
        std::FILE* file = port::OpenFile(path, "wb");
        if (!file || std::fclose(file) != 0) {
          Trace(0, "nsquenlar__sendjob(%s), cannot create file", path.c_str());
          return handler::ReceiveFault(ctx, "Cannot create file");
        }
        handler::DiscardReceived(ctx);
        return SOAP_OK;
      }
      case FILEOP_APPEND:
      case FILEOP_APPEND_LAST:
        if (!handler::AppendChunk(path, data)) {
          Trace(0, "nsquenlar__sendjob(%s), cannot append to file", path.c_str());
          return handler::ReceiveFault(ctx, "Cannot append to file");
        }
        if (iFiletype == FILEOP_APPEND) {
          handler::DiscardReceived(ctx);
          return SOAP_OK;
        }
        break;
      default:
        handler::DiscardReceived(ctx);
        return SOAP_OK;
    }
    handler::DiscardReceived(ctx);
    TellHost(*entry, sJobIdent, path);
    return SOAP_OK;
  });
}
