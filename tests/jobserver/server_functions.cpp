// The job server's server functions: each hands its request, as JSON, to the
// JobServer of the context, which records it and answers as scripted.
#include "soapH.h"
#include "tests/jobserver/binding_json.h"
#include "tests/jobserver/job_server.h"

using js::Json;

namespace {

// The way from a gSOAP callback to the job server: ctx->user has to hold a JobServer pointer
// before the first request is served. The cast from void* checks nothing, so a pointer of another
// type would go unnoticed.
js::JobServer& Server(soap* ctx) { return *static_cast<js::JobServer*>(ctx->user); }

// A null pointer becomes JSON null and not an empty string, so a record keeps the two apart, and
// the pattern "" does not match a null.
Json J(char* v) { return Json(static_cast<const char*>(v)); }
Json J(int v) { return Json(v); }
// Bool has an overload of its own so that flags keep the bool kind: Json does not equate true with
// 1.
Json J(bool v) { return Json(v); }
// Takes the arrays and structs of the binding to their ToJson overloads. For char*, int and bool
// the plain functions above win over the template.
template <class T>
Json J(const T& v) {
  return js::ToJson(v);
}

// Members go in with Set in the order given, so a name given twice would keep the later value. An
// empty list yields {} and not null, which matters to Contains: the pattern {} matches an object
// but not null.
Json Request(std::initializer_list<std::pair<const char*, Json>> members) {
  Json out = Json::MakeObject();
  for (const auto& [name, value] : members) out.Set(name, value);
  return out;
}

}  // namespace

// The form the functions below share, clientconnect2a apart: Serve gets the operation name, a
// function that builds the request, the name of the answer member and the variable to fill from
// it. The lambda holds the parameters by reference, so it must not be kept after this function
// returns.
int nsquenlar__register(soap* ctx, char* cpName, char* cpIpAddress, int iPort, int iFlag,
                        int& result) {
  return Server(ctx).Serve(
      ctx, "register",
      [&] {
        return Request({{"cpName", J(cpName)},
                        {"cpIpAddress", J(cpIpAddress)},
                        {"iPort", J(iPort)},
                        {"iFlag", J(iFlag)}});
      },
      "result", result);
}

int nsquenlar__isalive(soap* ctx, int& result) {
  return Server(ctx).Serve(
      ctx, "isalive", [&] { return Request({}); }, "result", result);
}

// Login goes in as a nested object, so a pattern can pick one of its members, as in
// {"Login":{"cUserName":"admin"}}. The answer fills a whole struct here, not an int.
int nsquenlar__login(soap* ctx, char* cRemoteEndpoint, xsd__sLogin Login, xsd__sLogin& result) {
  return Server(ctx).Serve(
      ctx, "login",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)}, {"Login", J(Login)}});
      },
      "result", result);
}

int nsquenlar__logout(soap* ctx, char* cRemoteEndpoint, int iUserid, int& result) {
  return Server(ctx).Serve(
      ctx, "logout",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)}, {"iUserid", J(iUserid)}});
      },
      "result", result);
}

// data is a pointer here, where putfile and sendjob take it by value. The operation name given to
// Serve has a dash where the C++ name has an underscore.
int nsquenlar__setmultipar_bs(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                              xsd__base64Binary* data, int& result) {
  return Server(ctx).Serve(
      ctx, "setmultipar-bs",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)},
                        {"iTicketType", J(iTicketType)},
                        {"iTicketId", J(iTicketId)},
                        {"data", js::ToJson(data)}});
      },
      "result", result);
}

// The ticket is given by the same two members, iTicketType and iTicketId, in each operation here
// that has one, so one match pattern can serve them all.
int nsquenlar__s_op_clear(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                          int& result) {
  return Server(ctx).Serve(
      ctx, "s-op-clear",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)},
                        {"iTicketType", J(iTicketType)},
                        {"iTicketId", J(iTicketId)}});
      },
      "result", result);
}

int nsquenlar__s_op_set_partial(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                                SOAP_STRING_ARRAY ssaPartialTable, int& result) {
  return Server(ctx).Serve(
      ctx, "s-op-set-partial",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)},
                        {"iTicketType", J(iTicketType)},
                        {"iTicketId", J(iTicketId)},
                        {"ssaPartialTable", J(ssaPartialTable)}});
      },
      "result", result);
}

// hop goes in even when it is 0: Request leaves no member out for its value, so a pattern can ask
// for a zero.
int nsquenlar__s_op_del_notif(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                              int hop, int& result) {
  return Server(ctx).Serve(
      ctx, "s-op-del-notif",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)},
                        {"iTicketType", J(iTicketType)},
                        {"iTicketId", J(iTicketId)},
                        {"hop", J(hop)}});
      },
      "result", result);
}

int nsquenlar__m_op_create_notif(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                                 int hop, int& result) {
  return Server(ctx).Serve(
      ctx, "m-op-create-notif",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)},
                        {"iTicketType", J(iTicketType)},
                        {"iTicketId", J(iTicketId)},
                        {"hop", J(hop)}});
      },
      "result", result);
}

// The request has the same members as that of m-op-create-clear, so the operation name is all that
// tells the two apart. A name mixed up between them would still compile.
int nsquenlar__m_op_create(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                           SOAP_STRING_ARRAY ssaPartialTable, int& result) {
  return Server(ctx).Serve(
      ctx, "m-op-create",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)},
                        {"iTicketType", J(iTicketType)},
                        {"iTicketId", J(iTicketId)},
                        {"ssaPartialTable", J(ssaPartialTable)}});
      },
      "result", result);
}

// There is no partial table in this one, so a pattern that names ssaPartialTable cannot match.
int nsquenlar__m_op_createnext(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                               int& result) {
  return Server(ctx).Serve(
      ctx, "m-op-createnext",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)},
                        {"iTicketType", J(iTicketType)},
                        {"iTicketId", J(iTicketId)}});
      },
      "result", result);
}

// force is matched as true or false; a pattern with 1 fails, since the kinds differ.
int nsquenlar__m_op_delete(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                           bool force, int& result) {
  return Server(ctx).Serve(
      ctx, "m-op-delete",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)},
                        {"iTicketType", J(iTicketType)},
                        {"iTicketId", J(iTicketId)},
                        {"force", J(force)}});
      },
      "result", result);
}

int nsquenlar__m_op_create_clear(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                                 SOAP_STRING_ARRAY ssaPartialTable, int& result) {
  return Server(ctx).Serve(
      ctx, "m-op-create-clear",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)},
                        {"iTicketType", J(iTicketType)},
                        {"iTicketId", J(iTicketId)},
                        {"ssaPartialTable", J(ssaPartialTable)}});
      },
      "result", result);
}

// operation and option are handed on as the numbers received, with no range check on the way.
int nsquenlar__m_op_generic_int(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                                int operation, int option, int& result) {
  return Server(ctx).Serve(
      ctx, "m-op-generic-int",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)},
                        {"iTicketType", J(iTicketType)},
                        {"iTicketId", J(iTicketId)},
                        {"operation", J(operation)},
                        {"option", J(option)}});
      },
      "result", result);
}

int nsquenlar__lock(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId, int iLockId,
                    int iOwner, bool bLock, xsd__sLockResult& result) {
  return Server(ctx).Serve(
      ctx, "lock",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)},
                        {"iTicketType", J(iTicketType)},
                        {"iTicketId", J(iTicketId)},
                        {"iLockId", J(iLockId)},
                        {"iOwner", J(iOwner)},
                        {"bLock", J(bLock)}});
      },
      "result", result);
}

int nsquenlar__clientconnect2(soap* ctx, char* cRemoteEndpoint, int iNotificationID,
                              bool bContainerSpecified, SOAP_INT_ARRAY siaDefaultEnable,
                              SOAP_STRING_ARRAY ssaPartialTable, xsd__sConnectResult& result) {
  return Server(ctx).Serve(
      ctx, "clientconnect2",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)},
                        {"iNotificationID", J(iNotificationID)},
                        {"bContainerSpecified", J(bContainerSpecified)},
                        {"siaDefaultEnable", J(siaDefaultEnable)},
                        {"ssaPartialTable", J(ssaPartialTable)}});
      },
      "result", result);
}

// Has no result parameter, so there is nothing for Serve to fill: Handle is called directly and
// the answer it is given room for is dropped. The request is built inside the try block as well,
// because an exception must not pass through the gSOAP code that called this function; it becomes
// a receiver fault.
int nsquenlar__clientconnect2a(soap* ctx, char* cRemoteEndpoint, int iNotificationID,
                               bool bContainerSpecified, SOAP_INT_ARRAY siaDefaultEnable,
                               SOAP_STRING_ARRAY ssaPartialTable) {
  try {
    Json answer;
    return Server(ctx).Handle(ctx, "clientconnect2a",
                              Request({{"cRemoteEndpoint", J(cRemoteEndpoint)},
                                       {"iNotificationID", J(iNotificationID)},
                                       {"bContainerSpecified", J(bContainerSpecified)},
                                       {"siaDefaultEnable", J(siaDefaultEnable)},
                                       {"ssaPartialTable", J(ssaPartialTable)}}),
                              &answer);
  } catch (const std::exception& e) {
    return soap_receiver_fault(ctx, "job server", e.what());
  }
}

// Fills an xsd__sConnectResultB, not the xsd__sConnectResult of clientconnect2, so an answer
// scripted for one need not fit the other.
int nsquenlar__clientconnect2b(soap* ctx, char* cRemoteEndpoint, bool bTestOnly,
                               xsd__sConnectResultB& result) {
  return Server(ctx).Serve(
      ctx, "clientconnect2b",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)}, {"bTestOnly", J(bTestOnly)}});
      },
      "result", result);
}

int nsquenlar__clientopenclose(soap* ctx, char* cRemoteEndpoint, int iTicketType, int iTicketId,
                               int iNotificationID, bool bEnable, SOAP_STRING_ARRAY ssaPartialTable,
                               int& result) {
  return Server(ctx).Serve(
      ctx, "clientopenclose",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)},
                        {"iTicketType", J(iTicketType)},
                        {"iTicketId", J(iTicketId)},
                        {"iNotificationID", J(iNotificationID)},
                        {"bEnable", J(bEnable)},
                        {"ssaPartialTable", J(ssaPartialTable)}});
      },
      "result", result);
}

int nsquenlar__getfile(soap* ctx, char* cRemoteEndpoint, int iFiletype, char* cFilename,
                       xsd__base64Binary& data) {
  return Server(ctx).Serve(
      ctx, "getfile",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)},
                        {"iFiletype", J(iFiletype)},
                        {"cFilename", J(cFilename)}});
      },
      "data", data, &data);
}

int nsquenlar__putfile(soap* ctx, char* cRemoteEndpoint, int iFiletype, char* cFilename,
                       xsd__base64Binary data, int& result) {
  return Server(ctx).Serve(
      ctx, "putfile",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)},
                        {"iFiletype", J(iFiletype)},
                        {"cFilename", J(cFilename)},
                        {"data", J(data)}});
      },
      "result", result, &data);
}

// J(data) runs inside the lambda, so Serve decides when the bytes are turned into JSON. In discard
// mode the record of an attachment has size and sum where the hex would be.
int nsquenlar__sendjob(soap* ctx, char* cRemoteEndpoint, xsd__sJobIdentification sJobIdent,
                       int iFiletype, char* cFilename, xsd__base64Binary data, int& result) {
  return Server(ctx).Serve(
      ctx, "sendjob",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)},
                        {"sJobIdent", J(sJobIdent)},
                        {"iFiletype", J(iFiletype)},
                        {"cFilename", J(cFilename)},
                        {"data", J(data)}});
      },
      "result", result);
}

int nsquenlar__sendcommand(soap* ctx, char* cRemoteEndpoint, char* cCommand, xsd__base64Binary data,
                           xsd__base64Binary& result) {
  return Server(ctx).Serve(
      ctx, "sendcommand",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)},
                        {"cCommand", J(cCommand)},
                        {"data", J(data)}});
      },
      "result", result);
}

// Takes the same members as sendcommand, so the two differ in the operation name alone.
int nsquenlar__sendcommand2(soap* ctx, char* cRemoteEndpoint, char* cCommand,
                            xsd__base64Binary data, xsd__base64Binary& result) {
  return Server(ctx).Serve(
      ctx, "sendcommand2",
      [&] {
        return Request({{"cRemoteEndpoint", J(cRemoteEndpoint)},
                        {"cCommand", J(cCommand)},
                        {"data", J(data)}});
      },
      "result", result);
}

// The request is {}; the caller's address, which echo answers when no rule is set, therefore
// cannot come from it.
int nsquenlar__echo(soap* ctx, int& result) {
  return Server(ctx).Serve(
      ctx, "echo", [&] { return Request({}); }, "result", result);
}

// There is no cRemoteEndpoint here, unlike in sendcommand, so a pattern that names it does not
// match.
int nsquenlar__command(soap* ctx, char* cCommand, xsd__base64Binary data, int& result) {
  return Server(ctx).Serve(
      ctx, "command",
      [&] {
        return Request({{"cCommand", J(cCommand)}, {"data", J(data)}});
      },
      "result", result);
}

// The result is binary, the type getfile returns, so a rule answers it with an object holding hex
// and not with a number.
int nsquenlar__getinfo(soap* ctx, xsd__base64Binary& result) {
  return Server(ctx).Serve(
      ctx, "getinfo", [&] { return Request({}); }, "result", result);
}
