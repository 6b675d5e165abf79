#include "link/com/com_object.h"

#include <cstdlib>
#include <cstring>

#include "common/coding.h"
#include "common/no_destructor.h"
#include "common/secret_text.h"
#include "common/unique_handles.h"
#include "link/base/boundary.h"
#include "link/base/converter_pair.h"
#include "link/base/trace.h"
#include "link/connection/connect_list.h"
#include "link/connection/soap_pool.h"
#include "link/server/listener.h"
#include "platform/module.h"
#include "ticket/folder_variables_imp.h"

namespace {

// The longest library folder that the object keeps, in bytes.
constexpr size_t kModuleFolderMax = 259;
constexpr int32_t kLoginConnectTimeout = 10;
constexpr int32_t kIsAliveConnectTimeout = 1;

// Looked up once: the library does not move while it is loaded, and the
// look-up (the module's path from the system) costs each throw-away object
// of a probe more than the rest of its construction.
const std::string& OwnModuleFolder() {
  static NoDestructor<std::string> folder([] {
    std::string found = port::ModuleFolder();
    // Too long for the folder texts that hosts and servers expect: no folder
    // rather than a cut one that names another place.
    return found.size() > kModuleFolderMax ? std::string() : found;
  }());
  return *folder;
}


}  // namespace

// ---- clCOMBase ----

clCOMBase::clCOMBase() : cModuleFolder(OwnModuleFolder()) {}

bool clCOMBase::IsAddressFree(const std::string& host, uint32_t port) {
  const std::string endpoint = FormatEndpoint(host.c_str(), port);
  std::shared_ptr<sConnectEntry> held =
      clConnectList::getInstance()->findEndpoint(endpoint.c_str());
  // An entry that a peer's register made is no login: the host may log in
  // to that server, which sets the peer's entry invalid.
  return !held || (held->bMadeByPeer && !held->bValid);
}

std::shared_ptr<sConnectEntry> clCOMBase::SetRemoteAddress(const std::string& host, uint32_t port) {
  clConnectList* list = clConnectList::getInstance();
  const std::string endpoint = FormatEndpoint(host.c_str(), port);
  if (std::shared_ptr<sConnectEntry> old = list->findEndpoint(endpoint.c_str()))
    list->setInvalid(old.get(), "SetRemoteAddress already exists => delete old entry");
  auto entry = std::make_shared<sConnectEntry>(
      endpoint, EntryOwner(), std::make_shared<CSoapPoolWithCaching>(), false, EntryObject());
  entry->setContainerKeeper(EntryKeeper());
  return list->push_back(std::move(entry));
}

int32_t clCOMBase::IsAlive(std::string, uint32_t) { return 0; }
int32_t clCOMBase::StartListener(uint32_t, uint32_t) { return 0; }
int32_t clCOMBase::Login(sConnectBlock*) { return 0; }
int32_t clCOMBase::Logout(const ConnectEntryPtr&) { return 0; }
int32_t clCOMBase::PutFile(const ConnectEntryPtr&, std::string, std::string) { return 0; }
int32_t clCOMBase::PutFileSync(const ConnectEntryPtr&, std::string, std::string) { return 0; }
int32_t clCOMBase::GetFile(const ConnectEntryPtr&, std::string, std::string) { return 0; }
int32_t clCOMBase::GetFileSync(const ConnectEntryPtr&, std::string, std::string) { return 0; }
int32_t clCOMBase::SendJob(const ConnectEntryPtr&, const sJobBlock*, std::string, std::string) {
  return 0;
}
int32_t clCOMBase::CancelJob(const ConnectEntryPtr&, std::string) { return 0; }
int32_t clCOMBase::Echo(std::string, uint32_t) { return 0; }
int32_t clCOMBase::Ticket_Connect2(const ConnectEntryPtr&, TICKET_TYPE_LIST, const char* const*) {
  return 0;
}
int32_t clCOMBase::SetGUINotification(const ConnectEntryPtr&, void*, GUI_NOTIFICATION_FN) {
  return 0;
}
int32_t clCOMBase::SetGUI2Notification(const ConnectEntryPtr&, void*, GUI2_NOTIFICATION_FN,
                                       int32_t*) {
  return 0;
}
int32_t clCOMBase::Command(const ConnectEntryPtr&, const char*, uint32_t, void*) { return 0; }
int32_t clCOMBase::SendCommand2(const ConnectEntryPtr&, const char*, STICKET_INTERFACE*,
                                STICKET_INTERFACE*) {
  return 0;
}
int32_t clCOMBase::ComGetInfo(std::string, uint32_t, STICKET_INTERFACE*) { return 0; }

// ---- clCOMSOAP ----

std::shared_ptr<clCOMSOAP> clCOMSOAP::Create(bool bNoSendQueue) {
  auto object = std::make_shared<clCOMSOAP>(CreateKey{}, bNoSendQueue);
  if (!object->pSOAP || !object->pFolderVariables) return nullptr;
  return object;
}

std::shared_ptr<clCOMSOAP> clCOMSOAP::OwnerOf(const sConnectEntry& entry) {
  // Every object that names itself in an entry is a clCOMSOAP (EntryObject).
  return std::dynamic_pointer_cast<clCOMSOAP>(entry.pOwnerCOM.lock());
}

clCOMSOAP::clCOMSOAP(CreateKey, bool noSendQueue)
    : pSOAP(std::make_shared<clSOAP>(!noSendQueue, noSendQueue)),
      pFolderVariables(clFOLDER_VARIABLES_IMP::Create(nullptr)) {
  pSOAP->SetOwnAddress("", 0);
  if (pFolderVariables) {
    const std::string preview = cModuleFolder + "/ClientPreview";
    pFolderVariables->SetVariable("PreviewFolder", preview.c_str());
    pFolderVariables->SetVariable("ThumbnailFolder", (preview + "/Thumbnail").c_str());
    pFolderVariables->SetVariable("JDFFolder", (cModuleFolder + "/JDF").c_str());
  }
}

clCOMSOAP::~clCOMSOAP() {
  // The listening thread holds a share of this object, so it has ended by
  // now; stopping again costs nothing and keeps the order explicit. The
  // engine and the folder variables go after it, as members.
  Boundary("clCOMSOAP::~clCOMSOAP() catch(...)").RunVoid([this] {
    if (pSOAP) StopListeningThread(*pSOAP);
  });
}

int32_t clCOMSOAP::StartListener(uint32_t applicationType, uint32_t basePort) {
  const int32_t port = pSOAP->Bind(basePort);
  if (port < 1) return port;
  iListenerPort = static_cast<uint32_t>(port);
  const char* own = GetIpAddress("127.0.0.1");
  pSOAP->SetOwnAddress(own ? own : "127.0.0.1", static_cast<uint32_t>(port));
  iApplicationType = applicationType;
  if (!StartListeningThread(pSOAP, shared_from_this())) {
    Trace(0, "clCOMSOAP::StartListener() no listening thread");
    return -1;
  }
  return 0;
}

void clCOMSOAP::StopListener() {
  if (pSOAP) StopListeningThread(*pSOAP);
}

bool clCOMSOAP::StopListening() {
  if (!pSOAP || !pSOAP->bListenerRunning) return false;
  pSOAP->bStopListener = 1;
  // The accept loop sees the flag when its accept returns: this echo makes
  // it return now instead of at the end of its time-out. The listener closes
  // the connection unserved, so what the echo answers does not matter.
  pSOAP->Echo();
  return true;
}

int32_t clCOMSOAP::IsAlive(std::string host, uint32_t port) {
  const char* address = GetIpAddress(host.c_str());
  if (!address) return COM_ERROR_NOT_ALIVE;
  const std::string url = FormatEndpoint(address, port);
  const int32_t type = pSOAP->IsAlive(url.c_str(), kIsAliveConnectTimeout);
  return type != 0 ? type : COM_ERROR_NOT_ALIVE;
}

int32_t clCOMSOAP::Echo(std::string host, uint32_t port) {
  const std::string url = FormatEndpoint(host.c_str(), port);
  return pSOAP->Echo(url.c_str());
}

int32_t clCOMSOAP::Login(sConnectBlock* block) {
  if (!block) return COM_ERROR_NOT_ALIVE;
  const char* resolved = GetIpAddress(std::string(LoadFieldText(block->cServerHost)).c_str());
  if (!resolved) return COM_ERROR_NOT_ALIVE;
  const std::string address = resolved;  // the look-up's buffer is reused by the next one
  const uint32_t serverPort = block->iServerPort;
  if (!IsAddressFree(address, serverPort)) return COM_ERROR_ALREADY_CONNECTED;

  // The user name is converted before anything is made: a name that cannot
  // be converted must not go out as another one.
  const ConverterPair* pair = GetConverterPair();
  if (!pair) pair = &AnsiConverterPair();
  const std::string hostName(LoadFieldText(block->cUserName));
  Malloced<char> userName(EncodeStringDup(pair, hostName.c_str()));
  if (!userName) {
    Trace(0, "clCOMSOAP::Login() user name cannot be converted");
    return -1;
  }
  SecretText password(LoadFieldText(block->cUserPassword));

  std::shared_ptr<sConnectEntry> entry = SetRemoteAddress(address, serverPort);
  if (!entry) return COM_ERROR_NOT_ALIVE;
  clConnectList* list = clConnectList::getInstance();

  SetLocalEndpointAsSeen(*entry);

  xsd__sLogin request;
  request.cUserName = userName.get();
  request.cUserPassword = password.data();
  request.iUserID = static_cast<int>(block->iUserID);
  request.iAccessLevel = 1;
  request.iMajorVersion = static_cast<int>(block->iMajorVersion);
  request.iMinorVersion = static_cast<int>(block->iMinorVersion);
  request.iPatchVersion = static_cast<int>(block->iPatchVersion);
  bool answered = false;
  const int32_t userId = pSOAP->Login(entry.get(), &request, kLoginConnectTimeout, &answered);
  if (!answered) {
    // A fault, a broken connection or no answer: no login, and nothing of
    // it stays (no register or connect call follows).
    list->erase(entry.get());
    return COM_ERROR_NOT_ALIVE;
  }
  if (userId < 0) {
    list->setInvalid(entry.get(), "clCOMSOAP Login failed");
    return userId;
  }

  block->iUserID = static_cast<uint32_t>(request.iUserID);
  block->iAccessLevel = static_cast<uint32_t>(request.iAccessLevel);
  entry->iUserID = static_cast<uint32_t>(userId);
  StoreFieldText(block->cLocalEndpoint, entry->localEndpoint());
  const std::string preview = cModuleFolder + "/ClientPreview";
  entry->setFolder(sConnectEntry::eFolder::kPreview, preview);
  entry->setFolder(sConnectEntry::eFolder::kThumbnail, preview + "/Thumbnail");
  entry->setFolder(sConnectEntry::eFolder::kJDF, cModuleFolder + "/JDF");
  // Its result shows later: without a client container the ticket
  // connection that follows fails.
  pSOAP->Register(entry.get(), "", pSOAP->OwnHost().c_str(),
                  static_cast<int32_t>(iListenerPort.load()), 1);
  block->iConnectID = static_cast<uint64_t>(static_cast<int64_t>(entry->iConnectID));
  return userId;
}

void clCOMSOAP::SetLocalEndpointAsSeen(sConnectEntry& entry) {
  const uint32_t ip = static_cast<uint32_t>(pSOAP->Echo(&entry, entry.cRemoteEndpoint.c_str()));
  entry.setLocalEndpoint("http://" + DottedAddress(ip) + ":" +
                         std::to_string(iListenerPort.load()));
}

std::shared_ptr<sConnectEntry> clCOMSOAP::RegisterPeer(const std::string& host, uint32_t port) {
  auto entry = std::make_shared<sConnectEntry>(FormatEndpoint(host.c_str(), port), pSOAP,
                                               std::make_shared<CSoapPoolWithCaching>(), true,
                                               weak_from_this());
  if (!clConnectList::getInstance()->pushPeer(entry)) return nullptr;
  SetLocalEndpointAsSeen(*entry);
  return entry;
}

std::shared_ptr<clSOAP> clCOMSOAP::EngineOf(const sConnectEntry& entry) const {
  std::shared_ptr<clSOAP> engine = entry.pOwnerSoap.lock();
  return engine ? engine : pSOAP;
}

int32_t clCOMSOAP::Logout(const ConnectEntryPtr& entry) {
  if (!entry) return COM_ERROR_CONNECTION;
  const bool hadTickets = entry->ticketClient() != nullptr;
  entry->releaseTicketClient();
  // A connection whose register failed is logged out and set invalid too,
  // so that the same server can be logged in to again.
  EngineOf(*entry)->Logout(entry.get());
  clConnectList::getInstance()->setInvalid(entry.get(), "clCOMSOAP Logout");
  return hadTickets ? 0 : COM_ERROR_CONNECTION;
}

int32_t clCOMSOAP::Ticket_Connect2(const ConnectEntryPtr& entry, TICKET_TYPE_LIST types,
                                   const char* const* keys) {
  if (!entry) return COM_ERROR_CONNECTION;
  return clSOAP::Ticket_Connect2(entry.get(), types, keys) ? 1 : 0;
}

int32_t clCOMSOAP::SetGUINotification(const ConnectEntryPtr& entry, void* user,
                                      GUI_NOTIFICATION_FN fn) {
  if (!entry) return COM_ERROR_CONNECTION;
  entry->setGUINotification(user, fn);
  return 0;
}

int32_t clCOMSOAP::SetGUI2Notification(const ConnectEntryPtr& entry, void* user,
                                       GUI2_NOTIFICATION_FN fn, int32_t* notificationId) {
  if (!entry) return COM_ERROR_CONNECTION;
  entry->setGUI2Notification(user, fn);
  if (notificationId) *notificationId = entry->iGUINotificationID;
  return 0;
}
