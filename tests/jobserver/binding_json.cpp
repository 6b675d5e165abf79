#include "tests/jobserver/binding_json.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "common/coding.h"
#include "service/command_check.h"
#include "tests/jobserver/streamed_attachment.h"

namespace js {

namespace {

// One member list per data class, used in both directions.
template <class V>
void VisitMembers(xsd__sLogin& v, V&& visit) {
  // The strings are the JSON keys. A member left out of this list would vanish from both
  // directions without an error.
  visit("cUserName", v.cUserName);
  visit("cUserPassword", v.cUserPassword);
  visit("iMajorVersion", v.iMajorVersion);
  visit("iMinorVersion", v.iMinorVersion);
  visit("iPatchVersion", v.iPatchVersion);
  visit("iUserID", v.iUserID);
  visit("iAccessLevel", v.iAccessLevel);
}
template <class V>
void VisitMembers(xsd__sJobIdentification& v, V&& visit) {
  visit("cUserName", v.cUserName);
  visit("cUserPassword", v.cUserPassword);
  visit("iUserID", v.iUserID);
  visit("cWorkflowName", v.cWorkflowName);
  visit("iWorkflowID", v.iWorkflowID);
  visit("iMultiFileMagic", v.iMultiFileMagic);
  visit("iTicketID", v.iTicketID);
}
template <class V>
void VisitMembers(xsd__sLockResult& v, V&& visit) {
  visit("bSuccess", v.bSuccess);
  visit("iOwner", v.iOwner);
}
template <class V>
void VisitMembers(xsd__sConnectResult& v, V&& visit) {
  visit("bSuccess", v.bSuccess);
  visit("iNotificationID", v.iNotificationID);
}
template <class V>
void VisitMembers(xsd__sConnectResultB& v, V&& visit) {
  visit("iProgress", v.iProgress);
  visit("iNotificationID", v.iNotificationID);
}

// A char* member picks this overload, because adding const ranks above the conversion to bool.
Json Scalar(const char* s) { return Json(s); }
Json Scalar(int i) { return Json(i); }
Json Scalar(bool b) { return Json(b); }

template <class T>
Json ClassToJson(const T& value) {
  Json out = Json::MakeObject();
  // VisitMembers takes a non-const reference so that one list can serve both directions. The
  // visitor binds members as const, so nothing is written through this cast.
  VisitMembers(const_cast<T&>(value),
               [&](const char* name, const auto& member) { out.Set(name, Scalar(member)); });
  return out;
}

// The type of each member selects the FromJson overload. A key that matches no member is ignored,
// and a member without a key keeps its value.
template <class T>
void ClassFromJson(soap* ctx, const Json* value, T& out) {
  if (!value || value->IsNull()) return;
  if (!value->IsObject()) throw ShapeError("a data class must be a JSON object");
  VisitMembers(out,
               [&](const char* name, auto& member) { FromJson(ctx, value->Find(name), member); });
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps line ends and other bytes exactly as stored.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ShapeError("cannot read file " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The copy belongs to the context and must not be freed by hand. The NUL lets the same copy serve
// as a C string or as a byte block whose size is kept elsewhere.
char* CopyToContext(soap* ctx, const std::string& bytes) {
  // One byte more, so an empty block still has a non-NULL pointer.
  char* p = static_cast<char*>(soap_malloc(ctx, bytes.size() + 1));
  if (!p) throw ShapeError("out of memory");
  std::memcpy(p, bytes.data(), bytes.size());
  p[bytes.size()] = '\0';
  return p;
}

// Only an absent name yields the fallback; a JSON null throws here, unlike in FromJson. The cast
// wraps negative numbers, so -1 gives 0xFFFFFFFF.
uint32_t Word(const Json& fields, const char* name, uint32_t fallback) {
  const Json* v = fields.Find(name);
  if (!v) return fallback;
  if (!v->IsInt()) throw ShapeError(std::string(name) + " must be an integer");
  return static_cast<uint32_t>(v->AsInt());
}

// Overwrites four bytes in place, lowest first, so the block must already have its full size. The
// value 540 (0x21C) is stored as 1C 02 00 00.
void PutWord(std::string& block, size_t offset, uint32_t value) {
  StoreLittle32(block.data() + offset, value);
}

// A path field of the reply block: 257 bytes of text and its NUL.
constexpr size_t kPathRoom = 258;

void PutPath(std::string& block, size_t offset, const Json& fields, const char* name) {
  const Json* v = fields.Find(name);
  // An absent path leaves the zero bytes of the block, which read as an empty text.
  if (!v) return;
  // The limit counts bytes, not characters, and is checked before anything is stored.
  if (!v->IsString() || v->AsString().size() > kPathRoom - 1)
    throw ShapeError(std::string(name) + " must be a text of at most 257 bytes");
  StoreFieldText(block.data() + offset, kPathRoom, v->AsString());
}

}  // namespace

std::string ToHex(const unsigned char* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // High half first: 0xA3 gives "a3".
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 15]);
  }
  return out;
}

std::string FromHex(const std::string& hex) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // An even length also guarantees that hex[i + 1] below stays inside the text.
  if (hex.size() % 2) throw ShapeError("hex text of odd length");
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) throw ShapeError("not a hex text");
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

Json ToJson(const xsd__base64Binary& value) {
  Json out = Json::MakeObject();
  const StreamedAttachment* streamed = FindStreamed(value.__ptr);
  if (streamed && streamed->discarded) {
    // Streamed past: how much arrived and its sum stand for the bytes.
    out.Set("discarded", true);
    out.Set("size", static_cast<int64_t>(streamed->sum.size()));
    out.Set("sum", streamed->sum.Hex());
  } else if (streamed && streamed->bytes.size() > kMostRecordedBytes) {
    // Kept, but too large to write out: its size and sum, as when discarded.
    StreamSum sum;
    sum.Add(streamed->bytes.data(), streamed->bytes.size());
    out.Set("size", static_cast<int64_t>(sum.size()));
    out.Set("sum", sum.Hex());
  } else if (streamed) {
    const std::string& bytes = streamed->bytes;
    out.Set("hex", ToHex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    out.Set("size", static_cast<int64_t>(bytes.size()));
  } else {
    out.Set("hex",
            value.__ptr
                ? Json(ToHex(value.__ptr, value.__size > 0 ? static_cast<size_t>(value.__size) : 0))
                : Json());
    out.Set("size", value.__size);
  }
  out.Set("id", value.id);
  out.Set("type", value.type);
  if (value.options) {
    // A DIME options record: 2 bytes type, 2 bytes length (big-endian), data.
    const auto* o = reinterpret_cast<const unsigned char*>(value.options);
    size_t length = 4 + size_t{LoadBig16(o + 2)};
    out.Set("options", ToHex(o, length));
  } else {
    out.Set("options", Json());
  }
  return out;
}

Json ToJson(const xsd__base64Binary* value) { return value ? ToJson(*value) : Json(); }

Json ToJson(const SOAP_STRING_ARRAY& value) {
  // Null stands for a NULL item pointer; an array with a pointer but no items becomes [].
  if (!value.__ptr) return Json();
  Json out = Json(Json::Array{});
  for (int i = 0; i < value.__size; ++i) out.Push(Json(value.__ptr[i]));
  return out;
}

Json ToJson(const SOAP_INT_ARRAY& value) {
  if (!value.__ptr) return Json();
  Json out = Json(Json::Array{});
  for (int i = 0; i < value.__size; ++i) out.Push(Json(value.__ptr[i]));
  return out;
}

Json ToJson(const xsd__sLogin& value) { return ClassToJson(value); }
Json ToJson(const xsd__sJobIdentification& value) { return ClassToJson(value); }
Json ToJson(const xsd__sLockResult& value) { return ClassToJson(value); }
Json ToJson(const xsd__sConnectResult& value) { return ClassToJson(value); }
Json ToJson(const xsd__sConnectResultB& value) { return ClassToJson(value); }

void FromJson(soap* ctx, const Json* value, char*& out) {
  if (!value || value->IsNull()) return;
  if (!value->IsString()) throw ShapeError("a text member must be a JSON string");
  out = CopyToContext(ctx, value->AsString());
}

void FromJson(soap*, const Json* value, int& out) {
  if (!value || value->IsNull()) return;
  if (!value->IsInt()) throw ShapeError("an int member must be a JSON integer");
  out = static_cast<int>(value->AsInt());
}

void FromJson(soap*, const Json* value, bool& out) {
  if (!value || value->IsNull()) return;
  if (!value->IsBool()) throw ShapeError("a boolean member must be true or false");
  out = value->AsBool();
}

void FromJson(soap* ctx, const Json* value, xsd__base64Binary& out) {
  if (!value || value->IsNull()) return;
  if (!value->IsObject()) throw ShapeError("a byte block must be a JSON object");
  std::string bytes;
  bool has_data = true;
  // The first source found wins, in the order hex, text, file, command_reply. A null hex falls
  // through, so the JSON form of a NULL block can be read back.
  if (const Json* hex = value->Find("hex"); hex && !hex->IsNull()) {
    if (!hex->IsString()) throw ShapeError("hex must be a string");
    bytes = FromHex(hex->AsString());
  } else if (const Json* text = value->Find("text")) {
    if (!text->IsString()) throw ShapeError("text must be a string");
    bytes = text->AsString();
  } else if (const Json* file = value->Find("file")) {
    if (!file->IsString()) throw ShapeError("file must be a string");
    bytes = ReadFile(file->AsString());
  } else if (const Json* reply = value->Find("command_reply")) {
    bytes = MakeCommandReply(*reply);
  } else {
    has_data = false;
  }
  // With no source the pointer stays unset, while "text": "" gives a non-NULL pointer and size 0.
  // The size comes from the bytes; a "size" key in the JSON is not read.
  if (has_data) {
    out.__ptr = reinterpret_cast<unsigned char*>(CopyToContext(ctx, bytes));
    out.__size = static_cast<int>(bytes.size());
  }
  FromJson(ctx, value->Find("id"), out.id);
  FromJson(ctx, value->Find("type"), out.type);
  if (const Json* options = value->Find("options"); options && !options->IsNull()) {
    if (!options->IsString()) throw ShapeError("options must be a hex string");
    std::string record = FromHex(options->AsString());
    // The first test protects the read of bytes 2 and 3. ToJson later relies on this length field,
    // so it must match exactly: 00 01 00 02 61 62 passes as 4 + 2 bytes.
    if (record.size() < 4 || record.size() != 4 + size_t{LoadBig16(record.data() + 2)})
      throw ShapeError("options must be a whole DIME options record");
    out.options = CopyToContext(ctx, record);
  }
}

void FromJson(soap* ctx, const Json* value, SOAP_STRING_ARRAY& out) {
  if (!value || value->IsNull()) return;
  if (!value->IsArray()) throw ShapeError("a string array must be a JSON array");
  const Json::Array& items = value->AsArray();
  out.__size = static_cast<int>(items.size());
  // The extra slot keeps the request above zero bytes, so [] gets a pointer and does not turn into
  // a NULL array.
  out.__ptr = static_cast<char**>(soap_malloc(ctx, sizeof(char*) * (items.size() + 1)));
  if (!out.__ptr) throw ShapeError("out of memory");
  for (size_t i = 0; i < items.size(); ++i) {
    // soap_malloc does not clear memory and FromJson skips null, so without this a null item would
    // leave a stray pointer.
    out.__ptr[i] = nullptr;
    FromJson(ctx, &items[i], out.__ptr[i]);
  }
}

void FromJson(soap* ctx, const Json* value, SOAP_INT_ARRAY& out) {
  if (!value || value->IsNull()) return;
  if (!value->IsArray()) throw ShapeError("an int array must be a JSON array");
  const Json::Array& items = value->AsArray();
  out.__size = static_cast<int>(items.size());
  out.__ptr = static_cast<int*>(soap_malloc(ctx, sizeof(int) * (items.size() + 1)));
  if (!out.__ptr) throw ShapeError("out of memory");
  for (size_t i = 0; i < items.size(); ++i) {
    // Same reason as for strings: a null item becomes 0.
    out.__ptr[i] = 0;
    FromJson(ctx, &items[i], out.__ptr[i]);
  }
}

void FromJson(soap* ctx, const Json* value, xsd__sLogin& out) { ClassFromJson(ctx, value, out); }
void FromJson(soap* ctx, const Json* value, xsd__sJobIdentification& out) {
  ClassFromJson(ctx, value, out);
}
void FromJson(soap* ctx, const Json* value, xsd__sLockResult& out) {
  ClassFromJson(ctx, value, out);
}
void FromJson(soap* ctx, const Json* value, xsd__sConnectResult& out) {
  ClassFromJson(ctx, value, out);
}
void FromJson(soap* ctx, const Json* value, xsd__sConnectResultB& out) {
  ClassFromJson(ctx, value, out);
}

std::string MakeCommandReply(const Json& fields) {
  if (!fields.IsObject()) throw ShapeError("command_reply must be a JSON object");
  // Six 4-byte fields fill the first 24 bytes, then two paths of 258 follow without gaps: 24 + 258
  // = 282 and 282 + 258 = 540.
  constexpr size_t kBlockSize = 540;
  std::string block(kBlockSize, '\0');
  block.replace(0, 4, "IIII");
  PutWord(block, 4, kBlockSize);
  // Read ahead of its place in the block because the default of iParam2 depends on it. If both are
  // absent, iParam2 is kCommandReplyCheck itself.
  uint32_t result = Word(fields, "iParam3", 0);
  PutWord(block, 8, Word(fields, "iParam0", 0));
  PutWord(block, 12, Word(fields, "iParam1", 0));
  PutWord(block, 16, Word(fields, "iParam2", result ^ kCommandReplyCheck));
  PutWord(block, 20, result);
  PutPath(block, 24, fields, "cPath1");
  PutPath(block, 282, fields, "cPath2");
  return block;
}

}  // namespace js
