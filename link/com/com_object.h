// The communication object: one per host session. It owns the SOAP engine
// (clSOAP) and a folder-variables object, binds the callback listener, and
// carries out what the entry functions ask: server probes, login and logout,
// the host callbacks and the ticket connection.
//
// Ownership: a clCOMSOAP lives in a std::shared_ptr (Create). While its
// listener runs, the listening thread and every request thread hold a share
// (the served contexts' `user` names the object), so it is never freed
// under them. Whoever owns it must therefore call StopListener before it lets
// go: the destructor cannot run while the listening thread holds its share.
// The entry functions do exactly that (entry_functions.h).
//
// Connection entries name their object (pOwnerCOM) and its clSOAP only
// weakly, and outlive the object; OwnerOf finds the object of an entry while
// it lives. The operations on a connection take the entry that the caller
// found, so that a call looks its connection up once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "link/client/cl_soap.h"
#include "link/connection/connect_entry.h"
#include "link/connection/connection_owner.h"
#include "link/server/listener_owner.h"
#include "ticket/folder_variables.h"
#include "ticketlink/com_interface.h"

// The connection an operation works on, as its caller found it.
using ConnectEntryPtr = std::shared_ptr<sConnectEntry>;

// The operations a communication object offers, in slot order. The bodies
// here are the defaults of an object that does nothing: texts handed over
// are dropped and 0 is answered. An operation handed no entry (NULL) has no
// connection to work on.
class clCOMBase : public IListenerOwner, public IConnectionOwner {
 public:
  clCOMBase();
  ~clCOMBase() override = default;
  clCOMBase(const clCOMBase&) = delete;
  clCOMBase& operator=(const clCOMBase&) = delete;

  uint32_t GetApplicationType() const override { return iApplicationType; }
  clFOLDER_VARIABLES* FolderVariables() const override { return nullptr; }
  std::shared_ptr<sConnectEntry> RegisterPeer(const std::string&, uint32_t) override {
    return nullptr;
  }
  // True when no valid connection has the endpoint "http://host:port" (an
  // unregistered entry that a peer made does not count).
  bool IsAddressFree(const std::string& host, uint32_t port);
  // A new connection entry for "http://host:port", added to the process-wide
  // list with the next id; a valid entry with that endpoint is set invalid
  // first. NULL when it cannot be made.
  std::shared_ptr<sConnectEntry> SetRemoteAddress(const std::string& host, uint32_t port);

  virtual int32_t IsAlive(std::string host, uint32_t port);
  virtual int32_t StartListener(uint32_t applicationType, uint32_t basePort);
  virtual int32_t Login(sConnectBlock* block);
  virtual int32_t Logout(const ConnectEntryPtr& entry);
  virtual int32_t PutFile(const ConnectEntryPtr& entry, std::string localPath,
                          std::string remotePath);
  virtual int32_t PutFileSync(const ConnectEntryPtr& entry, std::string localPath,
                              std::string remotePath);
  virtual int32_t GetFile(const ConnectEntryPtr& entry, std::string localPath,
                          std::string remotePath);
  virtual int32_t GetFileSync(const ConnectEntryPtr& entry, std::string localPath,
                              std::string remotePath);
  virtual int32_t SendJob(const ConnectEntryPtr& entry, const sJobBlock* job, std::string localPath,
                          std::string remotePath);
  virtual int32_t Echo(std::string host, uint32_t port);
  virtual int32_t Ticket_Connect2(const ConnectEntryPtr& entry, TICKET_TYPE_LIST types,
                                  const char* const* keys);
  virtual int32_t SetGUINotification(const ConnectEntryPtr& entry, void* user,
                                     GUI_NOTIFICATION_FN fn);
  virtual int32_t SetGUI2Notification(const ConnectEntryPtr& entry, void* user,
                                      GUI2_NOTIFICATION_FN fn, int32_t* notificationId);
  virtual int32_t Command(const ConnectEntryPtr& entry, const char* command, uint32_t argument,
                          void* data);
  virtual int32_t SendCommand2(const ConnectEntryPtr& entry, const char* command,
                               STICKET_INTERFACE* input, STICKET_INTERFACE* output);
  virtual int32_t CancelJob(const ConnectEntryPtr& entry, std::string jobNumber);
  virtual int32_t ComGetInfo(std::string host, uint32_t port, STICKET_INTERFACE* ticket);
  // The legacy records of the connection's client container (record_bridge.h:
  // GetRecord and ChangeRecord with their codes); COM_ERROR_CONNECTION
  // without an entry or when it has no container.
  virtual int32_t GetRecord(const ConnectEntryPtr& entry, uint32_t recordType, uint32_t operation,
                            uint32_t recordId, uint32_t* size, void* data);
  virtual int32_t ChangeRecord(const ConnectEntryPtr& entry, uint32_t recordType,
                               uint32_t operation, uint32_t recordId, uint32_t* size, void* data);

  // The library's own folder (UTF-8, no trailing "/"); "" when unknown or
  // longer than 259 bytes.
  const std::string& ModuleFolder() const { return cModuleFolder; }

 protected:
  // The engine that SetRemoteAddress gives new entries as their owner.
  virtual std::weak_ptr<clSOAP> EntryOwner() const { return {}; }
  // The object that SetRemoteAddress names in new entries.
  virtual std::weak_ptr<IConnectionOwner> EntryObject() { return {}; }
  // Where its entries' containers go when the list erases them early.
  virtual std::weak_ptr<ContainerKeeper> EntryKeeper() const { return {}; }

  std::atomic<uint32_t> iApplicationType{0};
  const std::string cModuleFolder;
};

class clCOMSOAP final : public clCOMBase, public std::enable_shared_from_this<clCOMSOAP> {
  struct CreateKey {
    explicit CreateKey() = default;
  };

 public:
  // A new object with its engine and folder variables; its listener is not
  // started. bNoSendQueue marks the throw-away objects of one probe, whose
  // engine is a probe engine (clSOAP): no send queue and no listener, so it
  // cannot listen. NULL when it cannot be made.
  static std::shared_ptr<clCOMSOAP> Create(bool bNoSendQueue);
  // The living object that made the entry; NULL when it is gone.
  static std::shared_ptr<clCOMSOAP> OwnerOf(const sConnectEntry& entry);

  clCOMSOAP(CreateKey, bool bNoSendQueue);
  ~clCOMSOAP() override;

  // Binds the first free port of basePort .. basePort + 20, sets the own URL
  // "http://127.0.0.1:port" and starts the listening thread. 0, or
  // COM_ERROR_NO_PORT, or -1 when no listening thread could be started.
  int32_t StartListener(uint32_t applicationType, uint32_t basePort) override;
  // Stops the listening thread and waits until it has ended; at once when
  // none runs. Connections already accepted are served to their end.
  void StopListener();
  // A registered server's shutdown: the stop flag and a wake-up echo, without
  // waiting for the listening thread (a request thread calls it).
  bool StopListening() override;

  // The server's application type, or COM_ERROR_NOT_ALIVE.
  int32_t IsAlive(std::string host, uint32_t port) override;
  // The login as the login entry's middle step: the connection entry, the
  // echo, the SOAP login and the register call. The answered user id;
  // COM_ERROR_NOT_ALIVE, COM_ERROR_ALREADY_CONNECTED or the server's negative
  // answer; -1 when the user name cannot be converted.
  int32_t Login(sConnectBlock* block) override;
  int32_t Logout(const ConnectEntryPtr& entry) override;
  // File transfers of the connection (com_object_file.cpp): asynchronous, or
  // on the caller's thread for the Sync forms. clSOAP::PutFile and
  // clSOAP::GetFile say what they answer; COM_ERROR_CONNECTION without an
  // entry.
  int32_t PutFile(const ConnectEntryPtr& entry, std::string localPath,
                  std::string remotePath) override;
  int32_t PutFileSync(const ConnectEntryPtr& entry, std::string localPath,
                      std::string remotePath) override;
  int32_t GetFile(const ConnectEntryPtr& entry, std::string localPath,
                  std::string remotePath) override;
  int32_t GetFileSync(const ConnectEntryPtr& entry, std::string localPath,
                      std::string remotePath) override;
  // Job uploads (com_object_job.cpp): the job description's identification
  // goes to clSOAP::SendJob of the engine that made the connection, which
  // says what it answers; COM_ERROR_CONNECTION without an entry, -1 for a
  // NULL job. CancelJob: clSOAP::CancelTransfer (0 without an entry).
  int32_t SendJob(const ConnectEntryPtr& entry, const sJobBlock* job, std::string localPath,
                  std::string remotePath) override;
  int32_t CancelJob(const ConnectEntryPtr& entry, std::string jobNumber) override;
  // Drops the queued uploads, ends the running ones and joins the workers.
  void StopSendQueue();
  // Marks the object as being destroyed, for good: from then on its job,
  // file and command operations answer failure at once (-1; CancelJob 0),
  // so that a host callback that calls them while the destroy waits for
  // the object's threads is never held up.
  void BeginStop() { bStopping_ = true; }
  bool Stopping() const { return bStopping_; }
  // This library's IPv4 address as the server at host:port sees it; 0 on failure.
  int32_t Echo(std::string host, uint32_t port) override;
  // Non-zero when the connection's client container connected.
  int32_t Ticket_Connect2(const ConnectEntryPtr& entry, TICKET_TYPE_LIST types,
                          const char* const* keys) override;
  int32_t SetGUINotification(const ConnectEntryPtr& entry, void* user,
                             GUI_NOTIFICATION_FN fn) override;
  // A register request's entry: never displaces a valid connection with the
  // same URL, and keeps the list's limit of peer-made entries.
  std::shared_ptr<sConnectEntry> RegisterPeer(const std::string& host, uint32_t port) override;
  int32_t SetGUI2Notification(const ConnectEntryPtr& entry, void* user, GUI2_NOTIFICATION_FN fn,
                              int32_t* notificationId) override;

  // ---- Commands (com_command.cpp) ----
  //
  // A command by what its text contains, tested in this order:
  // "local.connect" makes a connection to this object's own listener and
  // writes its id (u32) into data's first 4 bytes; "local." with
  // "set.previewfolder", "set.thumbnailfolder" or "set.jdffolder" sets the
  // connection's folder and this object's folder variable from data's text
  // (at most 257 bytes; a longer one is refused with -1); "local." with
  // "set.callback" takes the callbacks from the ticket in data (-1 when
  // neither can be read); any other "local." does nothing; "remote.control."
  // goes out through clSOAP::Command, everything else through
  // clSOAP::SendCommand, with `argument` bytes of data. COM_ERROR_CONNECTION
  // without an entry (the host's "local.connect" needs none); -1 for NULL
  // data where a command reads it.
  int32_t Command(const ConnectEntryPtr& entry, const char* command, uint32_t argument,
                  void* data) override;
  int32_t SendCommand2(const ConnectEntryPtr& entry, const char* command, STICKET_INTERFACE* input,
                       STICKET_INTERFACE* output) override;
  // The server's information ticket from "http://host:port" (not resolved).
  int32_t ComGetInfo(std::string host, uint32_t port, STICKET_INTERFACE* ticket) override;

  // The own URL of the listener, "" before StartListener.
  std::string OwnURL() const { return pSOAP->OwnURL(); }
  uint32_t ListenerPort() const { return iListenerPort; }
  const std::shared_ptr<clSOAP>& Soap() const { return pSOAP; }
  clFOLDER_VARIABLES* FolderVariables() const override { return pFolderVariables.get(); }

 protected:
  std::weak_ptr<clSOAP> EntryOwner() const override { return pSOAP; }
  std::weak_ptr<ContainerKeeper> EntryKeeper() const override { return pKeeper; }
  std::weak_ptr<IConnectionOwner> EntryObject() override { return weak_from_this(); }

 private:
  int32_t TransferFile(const ConnectEntryPtr& entry, const std::string& localPath,
                       const std::string& remotePath, bool upload, bool synchronous);

  // The engine that made the entry's connection runs what goes over it;
  // this object's own once that one is gone.
  std::shared_ptr<clSOAP> EngineOf(const sConnectEntry& entry) const;

  // This library's callback URL as the entry's server sees it: an echo
  // through the entry gives the address, the listener the port.
  void SetLocalEndpointAsSeen(sConnectEntry& entry);

  const std::shared_ptr<clSOAP> pSOAP;
  const std::unique_ptr<clFOLDER_VARIABLES> pFolderVariables;
  // The containers of this object's connections that the list erased while
  // the host may still hold them; freed when the object goes.
  const std::shared_ptr<ContainerKeeper> pKeeper = std::make_shared<ContainerKeeper>();
  std::atomic<uint32_t> iListenerPort{0};
  std::atomic<bool> bStopping_{false};
};
