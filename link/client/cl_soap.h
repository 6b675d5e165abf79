// The SOAP engine of one communication object: its two gSOAP contexts (the
// listener and the template of every outgoing call), its own address, and
// the short synchronous calls through which the library reaches a job
// server.
//
// No call runs on the two contexts themselves: each works on a copy that
// SoapCall (soap_call.h) gets, prepares and gives back; the one-call copies
// of the template are kept for reuse (SingleCallContexts). A probe engine
// (the throw-away objects of the probe entries) never listens: it has no
// listener context, and all probe engines share one client template and its
// one-call contexts, which live as long as the process. Every call passes the
// SOAPAction "" and traces a start line and a closing line with its status.
// No lock is held across a call. Nothing here writes a password anywhere.
//
// The members live in files by subject: cl_soap.cpp (the contexts and the
// own address), cl_soap_login.cpp (probes, login, logout, register),
// cl_soap_ticket.cpp (the ticket calls), ticket_bridge.cpp (the TicketIF
// slots), cl_soap_command.cpp (commands and the server's information),
// cl_soap_file.cpp (file transfers), cl_soap_job.cpp (job uploads and
// the send queue); Bind and processRequest belong to the
// listener (server/).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "common/unique_handles.h"
#include "link/client/soap_call.h"
#include "link/connection/connect_entry.h"
#include "link/connection/context_owner.h"
#include "link/connection/endpoint.h"
#include "link/connection/single_call_contexts.h"
#include "link/transfer/file_op_params.h"
#include "service/soap_context.h"
#include "soapH.h"

class clFOLDER_VARIABLES;
class SendQueue;
struct sTransferProgress;

class clSOAP {
 public:
  // With `sendQueue`, the engine runs job uploads on a send queue of its own
  // (the engines of the communication objects that the create entries make).
  // With `probe`, it is a probe engine: no listener, the shared template.
  explicit clSOAP(bool sendQueue = false, bool probe = false);
  ~clSOAP();
  clSOAP(const clSOAP&) = delete;
  clSOAP& operator=(const clSOAP&) = delete;

  // The object's own listener address: host, port and "http://%s:%d".
  void SetOwnAddress(const char* host, uint32_t port);
  std::string OwnHost() const;
  uint32_t OwnPort() const;
  std::string OwnURL() const;

  // Echo on a fresh copy of the client template to `url`: this library's
  // IPv4 address as the server saw the connection (first octet in the high
  // byte); 0 when the call failed.
  int32_t Echo(const char* url);
  // The same on a context of the entry's pool; counts nothing.
  int32_t Echo(sConnectEntry* entry, const char* url);
  // The same on a fresh copy of the client template to the own URL (not of
  // the listener: the listening thread owns that context while it runs).
  int32_t Echo();

  // Is-alive on a fresh copy of the client template with the given connect
  // time-out in seconds: the server's application type; 0 when the call failed.
  int32_t IsAlive(const char* url, int32_t connectTimeout);

  // Login through the entry's pool with the given connect time-out. On an
  // answer the request's iUserID and iAccessLevel become the answered ones
  // and the result is the answered user id; a failed call answers 0 and
  // leaves the request as it was.
  // *answered (when given) tells whether the server answered at all.
  int32_t Login(sConnectEntry* entry, xsd__sLogin* request, int32_t connectTimeout,
                bool* answered = nullptr);
  // Logout of the entry's user through its pool: the answer's result, or
  // the call's gSOAP status when it failed.
  int32_t Logout(sConnectEntry* entry);
  // Logout through the engine that owns the entry (pOwnerSoap), while it
  // lives; nothing otherwise. The logout that the library's unload hands
  // clConnectList::releaseAll.
  static void LogoutThroughOwner(sConnectEntry& entry);
  // Register through the entry's pool. The entry is marked registered
  // (bValid) however the server answers; only an answer of 0 gives it its
  // client container. The answer's result (the call's gSOAP status when it
  // failed), or -1 when no container could be made.
  int32_t Register(sConnectEntry* entry, const char* name, const char* host, int32_t port,
                   uint8_t flag);

  // ---- Remote ticket bridge (ticket_bridge.cpp) ----
  //
  // The slots of a connection's TicketIF table (ticket_bridge.h). `context`
  // is the connection id; each finds its entry in the process-wide list and
  // refuses (false) when the entry is missing or not registered (bValid).
  // They never throw and hold no lock while the server runs.
  static TICKET_BOOL TicketIF_setParameter(void* context, int32_t type, int32_t id, const char* key,
                                           TICKET_VTYPE vtype, const void* value, uint32_t index);
  // Converts the records to UTF-8 and sends them as one STICKET_1 stream;
  // true without a call when there is nothing to send. A record that cannot
  // be converted or encoded fails the whole call; nothing is sent then.
  static TICKET_BOOL TicketIF_setMultipar(void* context, int32_t type, int32_t id,
                                          TICKET_MULTIPAR* records);
  static TICKET_BOOL TicketIF_OPERATION(void* context, int32_t type, int32_t id, uint32_t op,
                                        void* option);
  static TICKET_BOOL TicketIF_Lock(void* context, int32_t type, int32_t id, int32_t slot,
                                   uint32_t* owner, TICKET_BOOL acquire);
  static TICKET_BOOL TicketIF_clientConnect(void* context, int32_t* notificationId,
                                            NOTIFICATION_INTERFACE* sink, TICKET_BOOL allTypes,
                                            const char* const* keys);
  // Connects when `sink` is set, disconnects when it is NULL.
  static TICKET_BOOL TicketIF_clientConnect2(void* context, int32_t* notificationId,
                                             NOTIFICATION_INTERFACE* sink, TICKET_TYPE_LIST types,
                                             const char* const* keys);
  static TICKET_BOOL TicketIF_clientOpenClose(void* context, int32_t type, int32_t id,
                                              int32_t notificationId, TICKET_BOOL open,
                                              const char* const* keys);

  // The ticket calls through the entry's pool. Each answers false for a NULL
  // or invalid entry and for a failed call; `keys` (NULL-terminated, NULL
  // for none) travel as ssaPartialTable.
  //
  // setmultipar-bs with `data` as a DIME attachment: true when the server
  // answered a result other than 0.
  bool Ticket_SetMultiparameter(sConnectEntry* entry, int32_t type, int32_t id, const void* data,
                                uint64_t size);
  // True when the server answered a result other than 0.
  bool Ticket_SOP_Clear(sConnectEntry* entry, int32_t type, int32_t id);
  bool Ticket_SOP_SetPartial(sConnectEntry* entry, int32_t type, int32_t id,
                             const char* const* keys);
  // True when the call succeeded; *hop is then the answered hop count.
  bool Ticket_SOP_DelNotif(sConnectEntry* entry, int32_t type, int32_t id, uint32_t* hop);
  bool Ticket_MOP_Create(sConnectEntry* entry, int32_t type, int32_t id, const char* const* keys);
  // The server picks the id: true when it answered one below 0x1000000,
  // which *newId then holds; *newId is -1 otherwise.
  bool Ticket_MOP_CreateNext(sConnectEntry* entry, int32_t type, int32_t* newId);
  bool Ticket_MOP_CreateClear(sConnectEntry* entry, int32_t type, int32_t id,
                              const char* const* keys);
  bool Ticket_MOP_Delete(sConnectEntry* entry, int32_t type, int32_t id, bool force);
  bool Ticket_MOP_CreateNotif(sConnectEntry* entry, int32_t type, int32_t id, uint32_t* hop);
  bool Ticket_MOP_GenericInt(sConnectEntry* entry, int32_t type, int32_t id, int32_t operation,
                             int32_t option);
  // True when the call succeeded and the lock was granted (or released);
  // *owner takes the answered owner after every successful call.
  bool Ticket_Lock(sConnectEntry* entry, int32_t type, int32_t id, int32_t slot, uint32_t* owner,
                   bool acquire);
  bool Ticket_ClientOpenClose(sConnectEntry* entry, int32_t type, int32_t id,
                              int32_t notificationId, bool open, const char* const* keys);
  // Connects (or, with connect false, disconnects: bValid is cleared at
  // once) this client at the server. A server that answers the progress
  // test is connected one-way and polled; others synchronously. True when
  // connected; *notificationId is then the server's id.
  bool Ticket_ClientConnect2(sConnectEntry* entry, TICKET_TYPE_LIST types, const char* const* keys,
                             int32_t* notificationId, bool connect);
  // Connects the entry's client container to the server through the
  // connection's TicketIF table: true when the container connected.
  static bool Ticket_Connect2(sConnectEntry* entry, TICKET_TYPE_LIST types,
                              const char* const* keys);

  // ---- Commands (cl_soap_command.cpp) ----
  //
  // `size` is how many bytes of `block` (an sCommandBlock or plain bytes,
  // NULL for none) the call may read and write back; a negative size counts
  // as 0. A block of 540 bytes or more goes out with its two paths
  // converted from host text to UTF-8 (written back into the block); a
  // shorter one goes out as it is.
  //
  // Commands take their contexts from the entry's pool without counting:
  // a refused command never ends a connection, and a good one does not
  // reset its failures.
  //
  // The command operation through the entry's pool: the call's status. On
  // success, with size 4 or more, the answer goes into the block's first
  // 4 bytes. -1 when a path cannot be converted (nothing is sent).
  int32_t Command(sConnectEntry* entry, const char* command, int32_t size, void* block);
  // The sendcommand operation. "remote.system.isalive" with iParam1 0 is
  // answered here (iParam3 1) when the entry's pool was used within the
  // last 5 seconds; otherwise is-alive empties the pool and goes out on a
  // fresh connection with a 2-second connect time-out. A reply of 1..size
  // bytes is copied over the block, and its result word is the answer when
  // its check word passes; the call's status otherwise.
  uint32_t SendCommand(sConnectEntry* entry, const char* command, int32_t size, void* block);
  // The sendcommand2 operation with the whole input ticket as an STICKET_1
  // stream; a non-empty answer is read into the output ticket. The call's
  // status; -1 for a NULL argument or an answer that cannot be read.
  int32_t SendCommand2(sConnectEntry* entry, const char* command, STICKET_INTERFACE* input,
                       STICKET_INTERFACE* output);
  // The getinfo operation on a fresh copy of the client template to `url`;
  // the answer is read into `output`. The call's status; -1 for a NULL
  // argument or an answer that cannot be read.
  int32_t ComGetInfo(const char* url, STICKET_INTERFACE* output);
  // ---- File transfers (cl_soap_file.cpp) ----
  //
  // Uncounted, as the commands are: a file that is not there yet never
  // ends a connection.
  //
  // Downloads the server's `remotePath` into `localPath` (host texts,
  // converted to UTF-8 here): on a thread of its own, or on the caller's
  // when `synchronous`. 0 once started (or run); -1 when a path cannot be
  // converted. GUINOTIFICATION_GETFILE ends every started download.
  int32_t GetFile(sConnectEntry* entry, const std::string& localPath, const std::string& remotePath,
                  bool synchronous);
  // Uploads `localPath` ("&" and a name: standard input) to `remotePath`.
  // -1 when the local path is empty, cannot be converted or is no readable
  // file; 0 when started, run, or unnecessary: on the same host, a remote
  // path that `variables` expand to the local path itself is not sent (no
  // event). GUINOTIFICATION_PUTFILE ends every started upload.
  int32_t PutFile(sConnectEntry* entry, const std::string& localPath, const std::string& remotePath,
                  bool synchronous, clFOLDER_VARIABLES* variables);
  // The transfer bodies; each owns and frees its work item and raises the
  // end event (none when the connection has gone). Catch everything.
  static void GetFileThread(std::unique_ptr<sFileOpParams> p);
  static void PutFileThread(std::unique_ptr<sFileOpParams> p);

  // ---- Job uploads (cl_soap_job.cpp) ----
  //
  // Queues the upload of `localPath` (host text; "&" and a name: standard
  // input; "$(MEMAPI)": the job's data in memory) to `remotePath`, which
  // becomes "$(JOB)/" and EscapeRemoteName(remotePath) unless it begins
  // with a folder variable. 0 when queued; -1 when the local path is empty,
  // is no readable file, a text cannot be converted or the engine has no
  // send queue or a stopping one. A memory upload runs at once on the caller's thread and
  // answers the server's result: its data lies at the address that
  // iWorkflowID holds (sign-extended) and is iMultiFileMagic bytes long; a
  // zero or negative address or a negative length answers -1.
  int32_t SendJob(sConnectEntry* entry, const xsd__sJobIdentification& ident,
                  const std::string& localPath, const std::string& remotePath);
  // A queued upload's body: the work function of the send queue. Owns and
  // frees the item. Catches everything.
  static void SendJobThread(std::unique_ptr<sFileOpParams> p);
  // Cancels the connection's job `jobNumber` (decimal text, read as atoi
  // does): a queued one is taken out (event 19 with an empty "Filename"), a
  // running one flagged, and it stops at its next progress check. 1 when
  // one was found, else 0 (also for a negative number, no send queue or a
  // stopping one).
  int32_t CancelTransfer(sConnectEntry* entry, const std::string& jobNumber);
  // Drops the queued uploads, cancels the running ones and joins the
  // workers; at once when there is no queue. Idempotent.
  void StopSendQueue();

  // How a transfer ended: the call's status and the event's message.
  struct sFileOutcome {
    int32_t code = 0;
    std::string message;
    // Takes a call's status and, when it failed, its fault string (the
    // runtime's own text for a transport error).
    void NoteFault(soap* ctx, int status);
  };
  // Binds the listener context to the first port of basePort ..
  // basePort + 20 that is free, on every local IPv4 address, backlog 100;
  // reports the result on standard error and in the trace. The bound port,
  // or COM_ERROR_NO_PORT. Call it before the listening thread starts.
  int32_t Bind(uint32_t basePort);

  // A request thread's body: serves the accepted connection that `copy` holds
  // until it closes, then frees the copy. `owner` is the object that the
  // copy's transfer record names, held so that it outlives every request served.
  // Catches everything.
  static void processRequest(svc::SoapPtr copy, std::shared_ptr<IContextOwner> owner) noexcept;

  // The contexts, for copies only. Listener() is NULL for a probe engine.
  const soap* ClientTemplate() const { return client_->tmpl(); }
  const soap* Listener() const { return listener_.get(); }
  // The listener context itself, for the accept loop alone, which owns it
  // while the listening thread runs (listener.h).
  soap* ListenerForAccept() { return listener_.get(); }

  // The listening thread's flags, shared without a lock. bListenerRunning
  // is notified (std::atomic::notify_all) when it drops to 0.
  std::atomic<uint32_t> bStopListener{0};
  std::atomic<uint32_t> bListenerRunning{0};

 private:
  // A work item for the entry with both paths converted; NULL when a path
  // cannot be converted.
  std::unique_ptr<sFileOpParams> MakeFileOp(sConnectEntry& entry, const std::string& localPath,
                                            const std::string& remotePath) const;
  static void RunFileOp(std::unique_ptr<sFileOpParams> p, bool synchronous, bool upload);
  static std::shared_ptr<clSOAP> FindEngine(const std::string& remoteEndpoint);
  // One streamed putfile of the whole file, which the call's record closes.
  static sFileOutcome PutWhole(sConnectEntry& entry, const soap* tmpl, const sFileOpParams& p,
                               UniqueFile file, long long size);
  // CREATE, then 1 MiB chunks of `source` (NULL: standard input).
  static sFileOutcome PutChunks(sConnectEntry& entry, const soap* tmpl, const sFileOpParams& p,
                                std::FILE* source);
  // The upload itself; a memory upload leaves its result in iTicketID.
  static void RunSendJob(sFileOpParams& p);
  static int32_t SendFromMemory(sConnectEntry& entry, const soap* tmpl, const sFileOpParams& p,
                                bool* answered);
  static sFileOutcome SendWhole(sConnectEntry& entry, const soap* tmpl, const sFileOpParams& p,
                                UniqueFile file, long long size, sTransferProgress& progress);
  static sFileOutcome SendChunks(sConnectEntry& entry, const soap* tmpl, const sFileOpParams& p,
                                 std::FILE* source, sTransferProgress& progress);

  // The template of every outgoing call, with its one-call contexts; shared
  // by all probe engines.
  std::shared_ptr<SingleCallContexts> client_;
  svc::SoapPtr listener_;

  mutable std::mutex own_lock_;  // guards the own address
  std::string cOwnHost_;
  uint32_t iOwnPort_ = 0;
  std::string cOwnURL_;

  // Declared last: its workers use the contexts above until it stops.
  std::unique_ptr<SendQueue> send_queue_;
};

// The remote name of a job as one file name under the server's job folder:
// each of / \\ : < > | ? * becomes a three-character code ("&sl", "&bs",
// "&pe", "&ls", "&gt", "&pi", "&qm", "&st"); everything else is kept.
std::string EscapeRemoteName(const std::string& name);
