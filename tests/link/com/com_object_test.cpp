// The communication object and the entry functions of create, login, logout
// and destroy against the test job server in a child process: the block
// fields a login fills, the connection's ticket container, the refusal of a
// second login to the same server, a server that is not there, the probes,
// the id 0 cases, and traces free of the password.
//
// Objects are created from a base port that the test finds free, far from
// the production range 50006..50026.
#include "link/com/com_object.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "link/base/converter_pair.h"
#include "link/connection/connect_list.h"
#include "link/connection/endpoint.h"
#include "link/entry/entry_functions.h"
#include "link/entry/host_objects.h"
#include "link/server/listener.h"
#include "platform/module.h"
#include "tests/jobserver/job_server_process.h"
#include "tests/jobserver/login_rules.h"
#include "tests/support/job_server_fixture.h"
#include "tests/support/ports.h"
#include "tests/support/trace_capture.h"

namespace {

using js::Json;
using Clock = std::chrono::steady_clock;
using testsupport::ClosedPort;

constexpr const char* kUser = "admin";
// The tests search the trace for this text. It is unusual enough that a hit means the password
// itself and not some other word.
constexpr const char* kPassword = "c0m-0bject-pa55";
// Differs from kProductCode because both numbers pass through iUserID: 5 goes in with a login and
// 42 comes back, so a field that was never written shows.
constexpr int32_t kServerUserId = 42;
constexpr int32_t kServerAccessLevel = 3;
// The answer of the isalive rule. ComIsAlive2 hands it through as 7, while ComIsAlive reduces the
// same answer to 0.
constexpr int32_t kServerType = 7;
constexpr uint32_t kProductCode = 5;

// Probes by a real TCP connect on the loopback address and closes the socket at once. The listener
// therefore sees a connection that ends without a request.
bool Accepts(uint32_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// Clears the whole field first, then copies at most size - 1 bytes, so the text always ends in a
// NUL: "abcdef" into a field of 4 becomes "abc". The size must be at least 1, since size - 1 is
// unsigned.
void SetText(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

class ComObjectTest : public testsupport::JobServerTest<ComObjectTest> {
 public:
  static std::vector<std::string> Script() {
    // Any other login is refused (a negative user id), "faulty" gets a
    // fault, and the named login wins where they match too.
    return {
        js::IsAliveRule(kServerType),
        js::LoginRule({.userId = -5, .accessLevel = 0}),
        R"({"op":"login","match":{"Login":{"cUserName":"faulty"}},)"
        R"("fault":{"code":"receiver","string":"login refused"}})",
        js::LoginRule({.userName = kUser,
                       .password = kPassword,
                       .userId = kServerUserId,
                       .accessLevel = kServerAccessLevel}),
        js::TicketConnectRule(7),
    };
  }

 protected:
  void SetUp() override {
    // A failed ASSERT in the base only leaves the base's own SetUp(). The wrapper carries that
    // failure on, so no object is created without a server.
    ASSERT_NO_FATAL_FAILURE(JobServerTest::SetUp());
    base_ = testsupport::FreeBasePort(kListenerPortCount);
    ASSERT_NE(base_, 0u) << "no free range of 21 ports";
    // The installed converter pair outlives a single object. Without the reset, a test that
    // created with UTF-8 would decide which pair the next test finds.
    ResetConverterPairForTesting();
  }
  void TearDown() override {
    // A test that destroys its block itself must clear created_, or the block is destroyed once
    // more here.
    for (sConnectBlock* b : created_) entry::ComDestroy(b);
    ResetConverterPairForTesting();
  }

  // A created block for the test server, the login fields filled in.
  sConnectBlock* Created(const std::string& password = kPassword) {
    // Each block has its own allocation, so the pointers in created_ and in the tests stay good
    // when the vector grows with a second Created().
    blocks_.push_back(std::make_unique<sConnectBlock>());
    sConnectBlock* b = blocks_.back().get();
    std::memset(b, 0, sizeof *b);
    b->iBlockVersion = 1700;
    // Create comes before the login fields are filled. On failure the block is not entered in
    // created_, and callers check for the null result.
    if (entry::CreateOnBasePort(b, base_, false) != 0) return nullptr;
    created_.push_back(b);
    SetText(b->cUserName, sizeof b->cUserName, kUser);
    SetText(b->cUserPassword, sizeof b->cUserPassword, password);
    SetText(b->cServerHost, sizeof b->cServerHost, "127.0.0.1");
    b->iServerPort = static_cast<uint32_t>(server().port());
    // On the way in iUserID carries the product code, and a login overwrites it with its result. A
    // test that logs in again with the same block has to set it anew.
    b->iUserID = kProductCode;
    b->iMajorVersion = 3;
    b->iMinorVersion = 2;
    b->iPatchVersion = 1;
    return b;
  }

  // The last request of `op` recorded since `from`; null Json when none.
  static Json LastRequest(const std::string& op, size_t from) {
    std::vector<Json> records = server().Records();
    // Walks backwards from the newest record. The index stays one above the record it reads, so
    // the unsigned counter never drops below zero. With from = 3 and 5 records it looks at 4, then
    // 3, and stops.
    for (size_t i = records.size(); i > from; --i) {
      const Json& r = records[i - 1];
      if (r.Find("op") && r.Find("op")->AsString() == op && r.Find("request"))
        return *r.Find("request");
    }
    return Json();
  }

  uint32_t base_ = 0;
  // Owns the blocks for the whole test, including those whose create failed.
  std::vector<std::unique_ptr<sConnectBlock>> blocks_;
  std::vector<sConnectBlock*> created_;
};

TEST_F(ComObjectTest, ConstructionSetsTheThreeFolderVariablesUnderTheLibraryFolder) {
  // With true the object is a probe without a listener, which is why the port checked further down
  // is 0.
  std::shared_ptr<clCOMSOAP> object = clCOMSOAP::Create(true);
  ASSERT_NE(object, nullptr);
  const std::string folder = port::ModuleFolder();
  EXPECT_EQ(object->ModuleFolder(), folder);
  clFOLDER_VARIABLES* variables = object->FolderVariables();
  ASSERT_NE(variables, nullptr);
  EXPECT_EQ(variables->ExpandPath("$(PreviewFolder)/p1.tif", false),
            folder + "/ClientPreview/p1.tif");
  // The thumbnail folder lies inside the preview folder, while the JDF folder stands directly
  // under the library's folder.
  EXPECT_EQ(variables->ExpandPath("$(ThumbnailFolder)/t.jpg", false),
            folder + "/ClientPreview/Thumbnail/t.jpg");
  EXPECT_EQ(variables->ExpandPath("$(JDFFolder)/a.jdf", false), folder + "/JDF/a.jdf");
  EXPECT_EQ(object->ListenerPort(), 0u);
  // Without a listener neither host nor port is known, so the URL keeps an empty host and port 0.
  EXPECT_EQ(object->OwnURL(), "http://:0");
  // No listener ever ran: the object goes at once.
}

TEST_F(ComObjectTest, ProbeObjectsShareOneClientTemplateAndCannotListen) {
  std::shared_ptr<clCOMSOAP> a = clCOMSOAP::Create(true);
  std::shared_ptr<clCOMSOAP> b = clCOMSOAP::Create(true);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a->Soap()->ClientTemplate(), nullptr);
  // Compares the pointers: two probes use one and the same template, not two equal ones. The
  // created object below must differ from it.
  EXPECT_EQ(a->Soap()->ClientTemplate(), b->Soap()->ClientTemplate());
  EXPECT_EQ(a->Soap()->Listener(), nullptr);
  // The range at base_ was found free, so the refusal comes from the kind of object and not from a
  // lack of ports.
  EXPECT_EQ(a->StartListener(1, base_), COM_ERROR_NO_PORT);
  EXPECT_EQ(a->ListenerPort(), 0u);
  EXPECT_EQ(a->Echo("127.0.0.1", static_cast<uint32_t>(server().port())), 0x7f000001);

  // The engine of a created object has contexts of its own.
  sConnectBlock* created = Created();
  ASSERT_NE(created, nullptr);
  std::shared_ptr<clCOMSOAP> object = entry::HostObject(created->pComObject);
  ASSERT_NE(object, nullptr);
  EXPECT_NE(object->Soap()->ClientTemplate(), a->Soap()->ClientTemplate());
  EXPECT_NE(object->Soap()->Listener(), nullptr);
}

TEST_F(ComObjectTest, CreateBindsTheListenerAndFillsTheBlockDestroyStopsIt) {
  sConnectBlock* b = Created();
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b->pComObject, 0u);
  // Until a login succeeds, iConnectID repeats the object's handle. Later tests use this to show
  // that a failed login wrote no connection id.
  EXPECT_EQ(b->iConnectID, b->pComObject);
  const std::string endpoint = b->cLocalEndpoint;
  ASSERT_EQ(endpoint.rfind("http://127.0.0.1:", 0), 0u) << endpoint;
  const uint32_t port = static_cast<uint32_t>(std::stoul(endpoint.substr(17)));
  EXPECT_GE(port, base_);
  EXPECT_LT(port, base_ + kListenerPortCount);
  EXPECT_TRUE(Accepts(port));

  const auto start = Clock::now();
  EXPECT_EQ(entry::ComDestroy(b), 0);
  // The test has destroyed the block itself, so TearDown() must not see it any more.
  created_.clear();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)) << "the stop wakes the pending accept";
  EXPECT_FALSE(Accepts(port)) << "the listening socket is closed";
  // The block's pointer no longer names an object: a second destroy and a
  // login are refused instead of followed.
  EXPECT_EQ(entry::ComDestroy(b), 0);
  EXPECT_EQ(entry::ComLogin(b), COM_ERROR_CONNECTION);
}

TEST_F(ComObjectTest, CreateWhenAllPortsAreTakenFailsAndLeavesNothing) {
  sConnectBlock first{};
  ASSERT_EQ(entry::CreateOnBasePort(&first, base_, false), 0);
  std::vector<std::unique_ptr<sConnectBlock>> more;
  // The first block took one port and this loop takes the other 20 of the 21, each create moving
  // on to a port that is still free. The create after the loop finds none.
  for (uint32_t i = 1; i < kListenerPortCount; ++i) {
    more.push_back(std::make_unique<sConnectBlock>());
    ASSERT_EQ(entry::CreateOnBasePort(more.back().get(), base_, false), 0) << i;
  }
  sConnectBlock last{};
  // A value other than 0, to prove that the failed create clears the field and does not merely
  // leave it alone.
  last.iConnectID = 99;
  EXPECT_EQ(entry::CreateOnBasePort(&last, base_, false), COM_ERROR_CREATE);
  EXPECT_EQ(last.iConnectID, 0u);
  EXPECT_EQ(last.pComObject, 0u);
  // The pair was reset in SetUp(), so a plain create found none and installed the ANSI one. The
  // failed create at the end did not take it away.
  EXPECT_EQ(GetConverterPair(), &AnsiConverterPair()) << "installed by the first create";
  // These blocks did not come from Created(), so nobody else destroys them.
  entry::ComDestroy(&first);
  for (auto& b : more) entry::ComDestroy(b.get());
}

TEST_F(ComObjectTest, UTF8CreateReplacesThePairAndAPlainCreateKeepsIt) {
  sConnectBlock a{}, b{};
  ASSERT_EQ(entry::CreateOnBasePort(&a, base_, true), 0);
  EXPECT_EQ(GetConverterPair(), &Utf8ConverterPair());
  ASSERT_EQ(entry::CreateOnBasePort(&b, base_, false), 0);
  // A plain create installs a pair only where none is set. Here the UTF-8 pair of the first object
  // is in place and stays for both.
  EXPECT_EQ(GetConverterPair(), &Utf8ConverterPair());
  entry::ComDestroy(&a);
  entry::ComDestroy(&b);
}

TEST_F(ComObjectTest, LoginFillsTheBlockConnectsTheTicketsAndLogoutEndsIt) {
  sConnectBlock* b = Created();
  ASSERT_NE(b, nullptr);
  const std::string created = b->cLocalEndpoint;
  const std::string listenerPort = created.substr(created.rfind(':') + 1);
  const size_t mark = tracecap::Mark();
  // The number of records so far serves as the start index for LastRequest(), which keeps logins
  // of earlier tests out of the result.
  const size_t before = server().Records().size();

  ASSERT_EQ(entry::ComLogin(b), 0);
  // The login has replaced the object's handle in iConnectID with the connection id, the value
  // that the calls by id take from here on.
  const int64_t id = static_cast<int64_t>(b->iConnectID);
  EXPECT_GE(id, 1);
  EXPECT_EQ(b->iUserID, static_cast<uint32_t>(kServerUserId));
  EXPECT_EQ(b->iAccessLevel, static_cast<uint32_t>(kServerAccessLevel));
  EXPECT_EQ(std::string(b->cLocalEndpoint), "http://127.0.0.1:" + listenerPort)
      << "the callback URL as the server saw this library";

  // What the server was sent.
  const Json login = LastRequest("login", before);
  // The ASSERT guards the dereference in the next line: without a recorded login LastRequest()
  // gives a null Json.
  ASSERT_TRUE(login.Find("Login"));
  const Json& request = *login.Find("Login");
  EXPECT_EQ(request.Find("cUserName")->AsString(), kUser);
  EXPECT_EQ(request.Find("iUserID")->AsInt(), kProductCode);
  // The block's own access level is 0 from the memset, yet the request carries 1. The level 3
  // checked above is the server's answer.
  EXPECT_EQ(request.Find("iAccessLevel")->AsInt(), 1);
  EXPECT_EQ(request.Find("iMajorVersion")->AsInt(), 3);
  EXPECT_EQ(request.Find("iMinorVersion")->AsInt(), 2);
  EXPECT_EQ(request.Find("iPatchVersion")->AsInt(), 1);
  EXPECT_EQ(login.Find("cRemoteEndpoint")->AsString(), b->cLocalEndpoint);
  const Json reg = LastRequest("register", before);
  ASSERT_TRUE(reg.Find("iPort"));
  // The server can call back only if the registered port is the one the listener was bound to, so
  // both are compared as text.
  EXPECT_EQ(std::to_string(reg.Find("iPort")->AsInt()), listenerPort);
  EXPECT_EQ(reg.Find("cpIpAddress")->AsString(), "127.0.0.1");
  EXPECT_EQ(reg.Find("iFlag")->AsInt(), 1);
  EXPECT_FALSE(LastRequest("clientconnect2a", before).IsNull()) << "the tickets were connected";

  // The connection: its entry, its container, the host subscription.
  std::shared_ptr<sConnectEntry> found = clConnectList::getInstance()->findConnectID(id);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->iUserID.load(), static_cast<uint32_t>(kServerUserId));
  EXPECT_EQ(found->cRemoteEndpoint, server().url());
  EXPECT_EQ(found->folder(sConnectEntry::eFolder::kJDF), port::ModuleFolder() + "/JDF");
  MTICKET_INTERFACE* tickets = entry::ComGetTicketInterface(id);
  ASSERT_NE(tickets, nullptr);
  EXPECT_EQ(tickets, found->ticketClient().get());
  // A value no subscription is expected to have, so that the checks below notice if the call
  // leaves it unwritten.
  uint32_t notificationId = 12345;
  EXPECT_EQ(entry::ComSetGUI2Notification(id, nullptr, nullptr, &notificationId), 0);
  EXPECT_EQ(static_cast<int32_t>(notificationId), found->iGUINotificationID.load());
  EXPECT_LT(static_cast<int32_t>(notificationId), 1000)
      << "a subscription id, not NOTIFICATION_NEW";
  EXPECT_GE(static_cast<int32_t>(notificationId), 0);
  EXPECT_EQ(entry::ComSetGUINotification(id, nullptr, nullptr), 0);
  // Only the lookup is tested here. Any result other than COM_ERROR_CONNECTION means that the id
  // was found, whatever the call then made of the null arguments.
  EXPECT_NE(entry::ComTicketConnect2(id, nullptr, nullptr), COM_ERROR_CONNECTION)
      << "the connection is found";

  EXPECT_EQ(entry::ComLogout(id), 0);
  EXPECT_FALSE(LastRequest("logout", before).IsNull());
  // The logout request spells the field iUserid, unlike iUserID in the login. The value is the
  // server's user id, not the product code.
  EXPECT_EQ(LastRequest("logout", before).Find("iUserid")->AsInt(), kServerUserId);
  EXPECT_EQ(entry::ComGetTicketInterface(id), nullptr);
  EXPECT_EQ(entry::ComSetGUINotification(id, nullptr, nullptr), COM_ERROR_CONNECTION);
  EXPECT_EQ(entry::ComSetGUI2Notification(id, nullptr, nullptr, nullptr), COM_ERROR_CONNECTION);
  EXPECT_EQ(entry::ComTicketConnect2(id, nullptr, nullptr), COM_ERROR_CONNECTION);
  EXPECT_EQ(entry::ComLogout(id), 0) << "nothing to log out";
  // The shared pointer taken before the logout keeps the entry readable, so its state can be asked
  // after the lookups by id have stopped finding it.
  EXPECT_TRUE(found->isInvalid());

  // The old entry is invalid, not erased: the same login succeeds at once.
  b->iUserID = kProductCode;
  ASSERT_EQ(entry::ComLogin(b), 0);
  // Ids are not reused: the second login gets a higher one although the first connection has
  // ended.
  EXPECT_GT(static_cast<int64_t>(b->iConnectID), id);
  EXPECT_EQ(entry::ComLogout(static_cast<int64_t>(b->iConnectID)), 0);

  EXPECT_EQ(tracecap::CountContaining(tracecap::Since(mark), kPassword), 0u)
      << "no password in the trace";
  // Counterpart of the check above. With an empty capture the password count would be 0 as well
  // and prove nothing.
  EXPECT_GT(tracecap::CountContaining(tracecap::Since(mark), "clSOAP::Login() done"), 0u)
      << "the trace is captured";
}

TEST_F(ComObjectTest, ASecondLoginToTheSameServerIsRefusedAndChangesNothing) {
  sConnectBlock* first = Created();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(entry::ComLogin(first), 0);
  sConnectBlock* second = Created();
  ASSERT_NE(second, nullptr);
  const size_t entries = clConnectList::getInstance()->size();
  // Taken after all fields are filled and just before the login, so the byte comparison below
  // finds any field that the refusal touches besides iUserID.
  const sConnectBlock copy = *second;
  EXPECT_EQ(entry::ComLogin(second), COM_ERROR_ALREADY_CONNECTED);
  EXPECT_EQ(second->iUserID, static_cast<uint32_t>(COM_ERROR_ALREADY_CONNECTED))
      << "the result goes into iUserID";
  sConnectBlock expected = copy;
  expected.iUserID = static_cast<uint32_t>(COM_ERROR_ALREADY_CONNECTED);
  EXPECT_EQ(std::memcmp(second, &expected, sizeof expected), 0)
      << "nothing else of the block changed";
  EXPECT_EQ(clConnectList::getInstance()->size(), entries);

  // By name the same server is still the same.
  SetText(second->cServerHost, sizeof second->cServerHost, "localhost");
  // The first refusal left its error code in this field, so the product code has to go in again.
  second->iUserID = kProductCode;
  EXPECT_EQ(entry::ComLogin(second), COM_ERROR_ALREADY_CONNECTED);
  EXPECT_EQ(entry::ComLogout(static_cast<int64_t>(first->iConnectID)), 0);
}

TEST_F(ComObjectTest, ALoginThatFailsIsNotAliveAndLeavesNoConnection) {
  sConnectBlock* b = Created();
  ASSERT_NE(b, nullptr);
  // This name meets the fault rule of the script. The server is alive and receives the login, yet
  // the caller is told that it is not alive.
  SetText(b->cUserName, sizeof b->cUserName, "faulty");
  clConnectList* list = clConnectList::getInstance();
  const size_t entries = list->size();
  const size_t from = server().Records().size();
  const uint64_t object = b->iConnectID;
  EXPECT_EQ(entry::ComLogin(b), COM_ERROR_NOT_ALIVE) << "a fault is no login";
  EXPECT_EQ(b->iConnectID, object) << "no connection id";
  // A fault removes the entry made for the attempt, unlike a refusal with a negative user id,
  // which leaves an invalid one.
  EXPECT_EQ(list->size(), entries) << "no entry stays";
  EXPECT_EQ(list->findEndpoint(server().url().c_str()), nullptr);
  EXPECT_FALSE(LastRequest("login", from).IsNull()) << "the login was sent";
  EXPECT_TRUE(LastRequest("register", from).IsNull()) << "no register after a failed login";
  EXPECT_TRUE(LastRequest("clientconnect2b", from).IsNull()) << "and no connect";
}

TEST_F(ComObjectTest, ARefusedLoginSetsTheEntryInvalidAndLeavesTheBlock) {
  // The name is right but the password misses the matching rule, so the first login rule answers
  // with user id -5.
  sConnectBlock* b = Created("wrong-password");
  ASSERT_NE(b, nullptr);
  const size_t mark = tracecap::Mark();
  const uint64_t object = b->iConnectID;
  EXPECT_EQ(entry::ComLogin(b), -5);
  // The field is unsigned, so -5 is stored as 4294967291 and a host has to read it back as signed.
  EXPECT_EQ(b->iUserID, static_cast<uint32_t>(-5));
  EXPECT_EQ(b->iConnectID, object) << "not a connection id";
  EXPECT_EQ(b->iAccessLevel, 0u);
  // findEndpoint() passes over invalid entries, so a null result does not mean that the list is
  // empty.
  EXPECT_EQ(clConnectList::getInstance()->findEndpoint(server().url().c_str()), nullptr)
      << "set invalid";
  EXPECT_EQ(tracecap::CountContaining(tracecap::Since(mark), "wrong-password"), 0u);
}

TEST_F(ComObjectTest, LoginToAPortWithNothingListeningIsNotAliveAtOnce) {
  sConnectBlock* b = Created();
  ASSERT_NE(b, nullptr);
  ClosedPort closed;
  ASSERT_NE(closed.port(), 0u);
  b->iServerPort = closed.port();
  const size_t entries = clConnectList::getInstance()->size();
  const auto start = Clock::now();
  EXPECT_EQ(entry::ComLogin(b), COM_ERROR_NOT_ALIVE);
  // A closed port on this machine refuses at once. The limit of 2 seconds would catch a login that
  // waits for a timeout instead.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(clConnectList::getInstance()->size(), entries) << "no connection made";
  EXPECT_EQ(b->iUserID, kProductCode) << "the block is left as it was";

  // The top-level name "invalid" is reserved and never resolves, so this fails in the name lookup,
  // before any connect.
  SetText(b->cServerHost, sizeof b->cServerHost, "no-such-host.invalid");
  EXPECT_EQ(entry::ComLogin(b), COM_ERROR_NOT_ALIVE);
}

TEST_F(ComObjectTest, ProbesUseAThrowAwayObject) {
  const uint32_t port = static_cast<uint32_t>(server().port());
  EXPECT_EQ(entry::ComIsAlive("127.0.0.1", port), 0);
  EXPECT_EQ(entry::ComIsAlive2("127.0.0.1", port), kServerType);
  EXPECT_EQ(entry::ComIsAlive2("localhost", port), kServerType);
  EXPECT_EQ(entry::ComEcho("127.0.0.1", port), 0x7F000001);
  ClosedPort closed;
  EXPECT_EQ(entry::ComIsAlive("127.0.0.1", closed.port()), COM_ERROR_NOT_ALIVE);
  EXPECT_EQ(entry::ComIsAlive2("127.0.0.1", closed.port()), COM_ERROR_NOT_ALIVE);
  // Echo returns an address, so its failure value is 0 and not an error code. The null host below
  // follows the same rule.
  EXPECT_EQ(entry::ComEcho("127.0.0.1", closed.port()), 0);
  EXPECT_EQ(entry::ComIsAlive(nullptr, port), COM_ERROR_NOT_ALIVE);
  EXPECT_EQ(entry::ComEcho(nullptr, port), 0);
}

// A call on a connection finds its entry once, and the entry names the
// object that made it; once that object is gone, a throw-away object works
// on the entry, and an entry that no object made has none of its own.
TEST_F(ComObjectTest, AConnectionCallFindsTheEntryAndTheObjectThatMadeIt) {
  clConnectList* list = clConnectList::getInstance();
  ClosedPort closed;
  std::shared_ptr<clCOMSOAP> object = clCOMSOAP::Create(true);
  ASSERT_NE(object, nullptr);
  std::shared_ptr<sConnectEntry> made = object->SetRemoteAddress("127.0.0.1", closed.port());
  ASSERT_NE(made, nullptr);
  const int64_t id = made->iConnectID;
  EXPECT_EQ(clCOMSOAP::OwnerOf(*made), object);
  entry::sConnectionCall call = entry::ConnectionCall(id);
  EXPECT_EQ(call.entry, made);
  EXPECT_EQ(call.object, object);

  std::weak_ptr<clCOMSOAP> gone = object;
  object.reset();
  call = {};
  ASSERT_TRUE(gone.expired());
  EXPECT_EQ(clCOMSOAP::OwnerOf(*made), nullptr);
  call = entry::ConnectionCall(id);
  EXPECT_EQ(call.entry, made);
  ASSERT_NE(call.object, nullptr) << "a throw-away object carries the call";
  call = {};

  auto foreign = list->push_back(std::make_shared<sConnectEntry>(
      FormatEndpoint("127.0.0.2", closed.port()), std::weak_ptr<clSOAP>(), nullptr));
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(clCOMSOAP::OwnerOf(*foreign), nullptr);

  EXPECT_TRUE(list->erase(made.get()));
  EXPECT_TRUE(list->erase(foreign.get()));
  call = entry::ConnectionCall(id);
  EXPECT_EQ(call.entry, nullptr);
  EXPECT_EQ(call.object, nullptr) << "no connection, no object";
}

TEST_F(ComObjectTest, IdZeroIsNoConnection) {
  const size_t entries = clConnectList::getInstance()->size();
  // A start value that must survive: a refused call does not write the output parameter.
  uint32_t notificationId = 77;
  EXPECT_EQ(entry::ComSetGUINotification(0, nullptr, nullptr), COM_ERROR_CONNECTION);
  EXPECT_EQ(entry::ComSetGUI2Notification(0, nullptr, nullptr, &notificationId),
            COM_ERROR_CONNECTION);
  EXPECT_EQ(notificationId, 77u);
  EXPECT_EQ(entry::ComTicketConnect2(0, nullptr, nullptr), COM_ERROR_CONNECTION);
  EXPECT_EQ(entry::ComGetTicketInterface(0), nullptr);
  // Logout differs from the other calls by id: with nothing to log out it reports 0 and no
  // connection error.
  EXPECT_EQ(entry::ComLogout(0), 0);
  // Ids that no connection has, also beyond 32 bits.
  EXPECT_EQ(entry::ComSetGUINotification(4711, nullptr, nullptr), COM_ERROR_CONNECTION);
  // The low 32 bits of this id are all 0, so it also covers an id that is cut to 32 bits on the
  // way.
  EXPECT_EQ(entry::ComGetTicketInterface(int64_t{1} << 32), nullptr);
  EXPECT_EQ(entry::ComLogout(4711), 0);
  EXPECT_EQ(entry::ComDestroy(nullptr), 0);
  EXPECT_EQ(entry::ComLogin(nullptr), COM_ERROR_CONNECTION);
  EXPECT_EQ(clConnectList::getInstance()->size(), entries);
}

}  // namespace
