// The JSON form of the service's values, shared by the job server's records,
// its scripted answers and its call-backs.
//
//   text            "..." (bytes, see json.h), or null for NULL
//   int, boolean    42, true
//   string array    ["a", ""] ; null when the item pointer is NULL
//   int array       [1, 2]    ; null when the item pointer is NULL
//   data class      {"iUserID": 42, ...} with the member names
//   byte block      {"hex": "0a0b" | null, "size": 2, "id": .., "type": .., "options": "hex" |
//   null}
//
// A byte block given to the job server (an answer or a call-back argument)
// may instead of "hex" hold "text" (the bytes of a string), "file" (a file's
// content, read when it is used) or "command_reply" (a 540-byte reply block,
// see MakeCommandReply). Setting "id" or "type" sends it as a DIME
// attachment; "options" is the DIME options record in hex (type, length,
// text), sent as given.
#pragma once

#include <stdexcept>
#include <string>

#include "soapH.h"
#include "tests/jobserver/json.h"

namespace js {

// A JSON value of the wrong shape for the member it is meant for.
class ShapeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A streamed attachment larger than this is written as its size and sum
// (stream_sum.h) instead of its bytes in hex.
inline constexpr size_t kMostRecordedBytes = size_t{64} << 20;

std::string ToHex(const unsigned char* data, size_t size);
// Throws ShapeError for odd lengths and non-hex characters.
std::string FromHex(const std::string& hex);

Json ToJson(const xsd__base64Binary& value);
Json ToJson(const xsd__base64Binary* value);  // null for NULL
Json ToJson(const SOAP_STRING_ARRAY& value);
Json ToJson(const SOAP_INT_ARRAY& value);
Json ToJson(const xsd__sLogin& value);
Json ToJson(const xsd__sJobIdentification& value);
Json ToJson(const xsd__sLockResult& value);
Json ToJson(const xsd__sConnectResult& value);
Json ToJson(const xsd__sConnectResultB& value);

// Fill `out` from `value`; NULL (member absent) leaves the default. Memory is
// taken from the context. Throw ShapeError for a value of the wrong shape.
void FromJson(soap* ctx, const Json* value, char*& out);
void FromJson(soap* ctx, const Json* value, int& out);
void FromJson(soap* ctx, const Json* value, bool& out);
void FromJson(soap* ctx, const Json* value, xsd__base64Binary& out);
void FromJson(soap* ctx, const Json* value, SOAP_STRING_ARRAY& out);
void FromJson(soap* ctx, const Json* value, SOAP_INT_ARRAY& out);
void FromJson(soap* ctx, const Json* value, xsd__sLogin& out);
void FromJson(soap* ctx, const Json* value, xsd__sJobIdentification& out);
void FromJson(soap* ctx, const Json* value, xsd__sLockResult& out);
void FromJson(soap* ctx, const Json* value, xsd__sConnectResult& out);
void FromJson(soap* ctx, const Json* value, xsd__sConnectResultB& out);

// A sendcommand reply block: "IIII", iSize 540, the words iParam0..iParam3
// and the paths cPath1, cPath2 taken from `fields`. iParam2 defaults to
// iParam3 ^ kCommandReplyCheck, so the reply passes the check; give it to
// make one that does not.
std::string MakeCommandReply(const Json& fields);

}  // namespace js
