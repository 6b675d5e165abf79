/*
 * Calls a service operation chosen by name, with its arguments and its outcome in JSON.
 * CallOperation finds the row in kOperations, whose function builds the request members with Arg,
 * runs the generated gSOAP stub and wraps the response with Output. CallOperation then adds the
 * status and, on failure, the fault taken from the context. The one-way clientconnect2a leaves its
 * answer null, which is the sign that a reply may still have to be read by ReadOneWayReply. All
 * steps share one soap context, which holds the argument memory, the error state and the
 * connection.
 */
#include "tests/jobserver/client_calls.h"

#include <functional>

#include "soapH.h"
#include "tests/jobserver/binding_json.h"

namespace js {

namespace {

using CallFn = std::function<int(soap*, const char* url, const Json& args, Json& answer)>;

// One table row. The function returns the gSOAP status and sets the answer even when the call
// failed, so the status has to be checked before the answer means anything.
struct Operation {
  const char* name;
  CallFn call;
};

// Value-initialised first, so an absent or null argument is sent as NULL, 0, false or a default
// object. A wrong shape throws ShapeError while the stub's arguments are being evaluated, before
// anything is sent.
template <class T>
T Arg(soap* c, const Json& a, const char* name) {
  T value{};
  FromJson(c, a.Find(name), value);
  return value;
}

// ToJson has no int overload. For an int this plain function is preferred over the template below,
// which handles the binding's own types.
Json Scalar(int v) { return Json(v); }
template <class T>
Json Scalar(const T& v) {
  return ToJson(v);
}

// Wraps the value under the name of the response member, for example {"result": 1}.
template <class T>
Json Output(const char* name, const T& value) {
  Json out = Json::MakeObject();
  out.Set(name, Scalar(value));
  return out;
}

// Element name, then the call with the request members in declaration order.
const Operation kOperations[] = {
    {"register",
     [](soap* c, const char* url, const Json& a, Json& out) {
       // Preset so that a call that fails before any response still gives a defined answer.
       int result = 0;
       int rc = soap_call_nsquenlar__register(
           c, url, "", Arg<char*>(c, a, "cpName"), Arg<char*>(c, a, "cpIpAddress"),
           Arg<int>(c, a, "iPort"), Arg<int>(c, a, "iFlag"), result);
       out = Output("result", result);
       return rc;
     }},
    {"isalive",
     [](soap* c, const char* url, const Json&, Json& out) {
       // The arguments are unnamed because the request has no members; whatever the caller passes
       // is ignored.
       int result = 0;
       int rc = soap_call_nsquenlar__isalive(c, url, "", result);
       out = Output("result", result);
       return rc;
     }},
    {"login",
     [](soap* c, const char* url, const Json& a, Json& out) {
       xsd__sLogin result;
       // Login is a nested object with its own member names, as in {"cRemoteEndpoint": "x",
       // "Login": {"iUserID": 7}}.
       int rc = soap_call_nsquenlar__login(c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"),
                                           Arg<xsd__sLogin>(c, a, "Login"), result);
       // Texts in the result point into the context's memory, so they are turned into JSON here,
       // before the caller can release it.
       out = Output("result", result);
       return rc;
     }},
    {"logout",
     [](soap* c, const char* url, const Json& a, Json& out) {
       int result = 0;
       int rc = soap_call_nsquenlar__logout(c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"),
                                            Arg<int>(c, a, "iUserid"), result);
       out = Output("result", result);
       return rc;
     }},
    {"setmultipar-bs",
     [](soap* c, const char* url, const Json& a, Json& out) {
       int result = 0;
       // The one optional data member: absent or null sends no element.
       const Json* d = a.Find("data");
       // A local object rather than an Arg result, because the stub takes a pointer that must stay
       // valid during the call. An empty object {} still passes that pointer and so differs from
       // null.
       xsd__base64Binary data;
       FromJson(c, d, data);
       int rc = soap_call_nsquenlar__setmultipar_bs(
           c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"), Arg<int>(c, a, "iTicketType"),
           Arg<int>(c, a, "iTicketId"), d && !d->IsNull() ? &data : nullptr, result);
       out = Output("result", result);
       return rc;
     }},
    {"s-op-clear",
     [](soap* c, const char* url, const Json& a, Json& out) {
       // Row names use the hyphens of the XML element, while gSOAP spells them as underscores in
       // C++: s-op-clear calls s_op_clear. Lookups need the hyphenated form.
       int result = 0;
       int rc = soap_call_nsquenlar__s_op_clear(c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"),
                                                Arg<int>(c, a, "iTicketType"),
                                                Arg<int>(c, a, "iTicketId"), result);
       out = Output("result", result);
       return rc;
     }},
    {"s-op-set-partial",
     [](soap* c, const char* url, const Json& a, Json& out) {
       int result = 0;
       // An empty list [] passes an array with a non-NULL item pointer and size 0, whereas leaving
       // ssaPartialTable out passes the default array.
       int rc = soap_call_nsquenlar__s_op_set_partial(
           c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"), Arg<int>(c, a, "iTicketType"),
           Arg<int>(c, a, "iTicketId"), Arg<SOAP_STRING_ARRAY>(c, a, "ssaPartialTable"), result);
       out = Output("result", result);
       return rc;
     }},
    {"s-op-del-notif",
     [](soap* c, const char* url, const Json& a, Json& out) {
       int result = 0;
       int rc = soap_call_nsquenlar__s_op_del_notif(
           c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"), Arg<int>(c, a, "iTicketType"),
           Arg<int>(c, a, "iTicketId"), Arg<int>(c, a, "hop"), result);
       out = Output("result", result);
       return rc;
     }},
    {"m-op-create-notif",
     [](soap* c, const char* url, const Json& a, Json& out) {
       int result = 0;
       int rc = soap_call_nsquenlar__m_op_create_notif(
           c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"), Arg<int>(c, a, "iTicketType"),
           Arg<int>(c, a, "iTicketId"), Arg<int>(c, a, "hop"), result);
       out = Output("result", result);
       return rc;
     }},
    {"m-op-create",
     [](soap* c, const char* url, const Json& a, Json& out) {
       int result = 0;
       int rc = soap_call_nsquenlar__m_op_create(
           c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"), Arg<int>(c, a, "iTicketType"),
           Arg<int>(c, a, "iTicketId"), Arg<SOAP_STRING_ARRAY>(c, a, "ssaPartialTable"), result);
       out = Output("result", result);
       return rc;
     }},
    {"m-op-createnext",
     [](soap* c, const char* url, const Json& a, Json& out) {
       int result = 0;
       int rc = soap_call_nsquenlar__m_op_createnext(
           c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"), Arg<int>(c, a, "iTicketType"),
           Arg<int>(c, a, "iTicketId"), result);
       out = Output("result", result);
       return rc;
     }},
    {"m-op-delete",
     [](soap* c, const char* url, const Json& a, Json& out) {
       int result = 0;
       // The flag must be a JSON true or false; 1 or 0 throws ShapeError, and leaving it out sends
       // false.
       int rc = soap_call_nsquenlar__m_op_delete(
           c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"), Arg<int>(c, a, "iTicketType"),
           Arg<int>(c, a, "iTicketId"), Arg<bool>(c, a, "force"), result);
       out = Output("result", result);
       return rc;
     }},
    {"m-op-create-clear",
     [](soap* c, const char* url, const Json& a, Json& out) {
       int result = 0;
       int rc = soap_call_nsquenlar__m_op_create_clear(
           c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"), Arg<int>(c, a, "iTicketType"),
           Arg<int>(c, a, "iTicketId"), Arg<SOAP_STRING_ARRAY>(c, a, "ssaPartialTable"), result);
       out = Output("result", result);
       return rc;
     }},
    {"m-op-generic-int",
     [](soap* c, const char* url, const Json& a, Json& out) {
       int result = 0;
       // JSON arguments are found by name, but the stub takes these neighbouring ints by position.
       // Swapping two of them would still compile and send the wrong request.
       int rc = soap_call_nsquenlar__m_op_generic_int(
           c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"), Arg<int>(c, a, "iTicketType"),
           Arg<int>(c, a, "iTicketId"), Arg<int>(c, a, "operation"), Arg<int>(c, a, "option"),
           result);
       out = Output("result", result);
       return rc;
     }},
    {"lock",
     [](soap* c, const char* url, const Json& a, Json& out) {
       // The response is a data class, so the answer is nested: {"result": {"bSuccess": true,
       // "iOwner": 3}}.
       xsd__sLockResult result;
       int rc = soap_call_nsquenlar__lock(
           c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"), Arg<int>(c, a, "iTicketType"),
           Arg<int>(c, a, "iTicketId"), Arg<int>(c, a, "iLockId"), Arg<int>(c, a, "iOwner"),
           Arg<bool>(c, a, "bLock"), result);
       out = Output("result", result);
       return rc;
     }},
    {"clientconnect2",
     [](soap* c, const char* url, const Json& a, Json& out) {
       xsd__sConnectResult result;
       // Both arrays are copied into the context. A null inside siaDefaultEnable is sent as 0, a
       // null inside ssaPartialTable as a NULL string.
       int rc = soap_call_nsquenlar__clientconnect2(
           c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"), Arg<int>(c, a, "iNotificationID"),
           Arg<bool>(c, a, "bContainerSpecified"), Arg<SOAP_INT_ARRAY>(c, a, "siaDefaultEnable"),
           Arg<SOAP_STRING_ARRAY>(c, a, "ssaPartialTable"), result);
       out = Output("result", result);
       return rc;
     }},
    {"clientconnect2a",
     [](soap* c, const char* url, const Json& a, Json& out) {
       // Null marks this call as one-way for CallOperation. Every other row sets an object, and a
       // new two-way row must do the same or its reply would be read twice.
       out = Json();
       // Only the sending half of a call: the status tells whether the request went out, not how
       // the service took it.
       return soap_send_nsquenlar__clientconnect2a(
           c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"), Arg<int>(c, a, "iNotificationID"),
           Arg<bool>(c, a, "bContainerSpecified"), Arg<SOAP_INT_ARRAY>(c, a, "siaDefaultEnable"),
           Arg<SOAP_STRING_ARRAY>(c, a, "ssaPartialTable"));
     }},
    {"clientconnect2b",
     [](soap* c, const char* url, const Json& a, Json& out) {
       xsd__sConnectResultB result;
       int rc = soap_call_nsquenlar__clientconnect2b(
           c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"), Arg<bool>(c, a, "bTestOnly"), result);
       out = Output("result", result);
       return rc;
     }},
    {"clientopenclose",
     [](soap* c, const char* url, const Json& a, Json& out) {
       int result = 0;
       int rc = soap_call_nsquenlar__clientopenclose(
           c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"), Arg<int>(c, a, "iTicketType"),
           Arg<int>(c, a, "iTicketId"), Arg<int>(c, a, "iNotificationID"),
           Arg<bool>(c, a, "bEnable"), Arg<SOAP_STRING_ARRAY>(c, a, "ssaPartialTable"), result);
       out = Output("result", result);
       return rc;
     }},
    {"getfile",
     [](soap* c, const char* url, const Json& a, Json& out) {
       // The answer is named "data" here, not "result". For an attachment that was streamed past,
       // it shows size and sum instead of hex.
       xsd__base64Binary data;
       int rc = soap_call_nsquenlar__getfile(c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"),
                                             Arg<int>(c, a, "iFiletype"),
                                             Arg<char*>(c, a, "cFilename"), data);
       out = Output("data", data);
       return rc;
     }},
    {"putfile",
     [](soap* c, const char* url, const Json& a, Json& out) {
       int result = 0;
       // The data argument accepts each source form of a byte block. With {"file": "a.bin"} the
       // file is read anew on each call, and a missing file throws before sending.
       int rc = soap_call_nsquenlar__putfile(
           c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"), Arg<int>(c, a, "iFiletype"),
           Arg<char*>(c, a, "cFilename"), Arg<xsd__base64Binary>(c, a, "data"), result);
       out = Output("result", result);
       return rc;
     }},
    {"sendjob",
     [](soap* c, const char* url, const Json& a, Json& out) {
       int result = 0;
       // The job's identification is a nested object like Login above; members left out keep their
       // defaults.
       int rc = soap_call_nsquenlar__sendjob(
           c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"),
           Arg<xsd__sJobIdentification>(c, a, "sJobIdent"), Arg<int>(c, a, "iFiletype"),
           Arg<char*>(c, a, "cFilename"), Arg<xsd__base64Binary>(c, a, "data"), result);
       out = Output("result", result);
       return rc;
     }},
    {"sendcommand",
     [](soap* c, const char* url, const Json& a, Json& out) {
       // The response is a byte block, not a number, so the answer carries hex, size, id, type and
       // options.
       xsd__base64Binary result;
       int rc = soap_call_nsquenlar__sendcommand(c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"),
                                                 Arg<char*>(c, a, "cCommand"),
                                                 Arg<xsd__base64Binary>(c, a, "data"), result);
       out = Output("result", result);
       return rc;
     }},
    {"sendcommand2",
     [](soap* c, const char* url, const Json& a, Json& out) {
       xsd__base64Binary result;
       int rc = soap_call_nsquenlar__sendcommand2(c, url, "", Arg<char*>(c, a, "cRemoteEndpoint"),
                                                  Arg<char*>(c, a, "cCommand"),
                                                  Arg<xsd__base64Binary>(c, a, "data"), result);
       out = Output("result", result);
       return rc;
     }},
    {"echo",
     [](soap* c, const char* url, const Json&, Json& out) {
       int result = 0;
       int rc = soap_call_nsquenlar__echo(c, url, "", result);
       out = Output("result", result);
       return rc;
     }},
    {"command",
     [](soap* c, const char* url, const Json& a, Json& out) {
       // Unlike sendcommand, this takes no cRemoteEndpoint and answers with an int.
       int result = 0;
       int rc = soap_call_nsquenlar__command(c, url, "", Arg<char*>(c, a, "cCommand"),
                                             Arg<xsd__base64Binary>(c, a, "data"), result);
       out = Output("result", result);
       return rc;
     }},
    {"getinfo",
     [](soap* c, const char* url, const Json&, Json& out) {
       xsd__base64Binary result;
       int rc = soap_call_nsquenlar__getinfo(c, url, "", result);
       out = Output("result", result);
       return rc;
     }},
};

// The match is exact and case-sensitive, and the result points into the table, so it stays valid
// while the program runs. The table's std::function objects are built during start-up, so static
// initialisers of other units must not call this.
const Operation* FindOperation(std::string_view op) {
  for (const Operation& o : kOperations)
    if (op == o.name) return &o;
  return nullptr;
}

Json FaultOf(soap* ctx) {
  // A fault sent by the service already has a code. A local or transport failure leaves only the
  // error number, from which soap_set_fault makes the texts. Call this before the context is used
  // for something else.
  if (!*soap_faultcode(ctx)) soap_set_fault(ctx);
  Json fault = Json::MakeObject();
  fault.Set("code", *soap_faultcode(ctx));
  fault.Set("string", *soap_faultstring(ctx));
  fault.Set("detail", *soap_faultdetail(ctx));
  return fault;
}

// What came back after a one-way request: 0 for an empty answer (HTTP 200
// or 202), -1 when the connection closed with none, else the status of the
// fault read. The receiving half of a generated
// two-way call, without a response element to read.
int ReadOneWayReply(soap* ctx) {
  // The steps follow the order of a SOAP message, and the first failure ends the chain. A reply
  // without a body fails here too, so this branch also covers the normal empty answer.
  if (soap_begin_recv(ctx) || soap_envelope_begin_in(ctx) || soap_recv_header(ctx) ||
      soap_body_begin_in(ctx)) {
    // Saved first, so that closing the socket cannot change the status being judged.
    int status = ctx->error;
    soap_closesock(ctx);
    // Turns the empty answers into SOAP_OK. Other codes pass unchanged, including the -1 of a
    // closed connection.
    return status == SOAP_NO_DATA || status == 200 || status == 202 ? SOAP_OK : status;
  }
  // Reached with a SOAP body open. The flag 1 makes the absence of a Fault element acceptable, so
  // a body with something else in it counts as success.
  int status = soap_recv_fault(ctx, 1);
  soap_closesock(ctx);
  return status;
}

}  // namespace

// Uses the same lookup as CallOperation, so a name accepted here cannot fail there as unknown.
bool IsOperationName(std::string_view op) { return FindOperation(op) != nullptr; }

Json CallOperation(soap* ctx, const std::string& op, const std::string& url, const Json& args,
                   bool read_reply) {
  const Operation* operation = FindOperation(op);
  // Thrown before any traffic, so an unknown name never shows up as a call status.
  if (!operation) throw ShapeError("no operation " + op);
  Json answer;
  int status = operation->call(ctx, url.c_str(), args, answer);
  Json result = Json::MakeObject();
  result.Set("call", op);
  result.Set("status", status);
  // If sending failed there is no reply to wait for, so the one-way branch is skipped and the
  // fault describes the send.
  if (status != SOAP_OK) {
    result.Set("fault", FaultOf(ctx));
  } else if (answer.IsNull() && read_reply) {
    // Kept apart from "status", which stays 0 because the request did go out. A connection closed
    // without an answer gives status 0, reply_status -1 and a fault. With read_reply false, the
    // reply is left unread and neither key is added.
    int reply = ReadOneWayReply(ctx);
    result.Set("reply_status", reply);
    if (reply != SOAP_OK) result.Set("fault", FaultOf(ctx));
  }
  // Moved only now, because the test for null above still needs it. The key is present after a
  // failure as well, where an int operation typically shows {"result": 0}.
  result.Set("answer", std::move(answer));
  return result;
}

}  // namespace js
