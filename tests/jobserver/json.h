// A small JSON value for the job server's script, its record of requests and
// the test side that reads them.
//
// Strings carry bytes, as the service's texts do: each character U+0000 to
// U+00FF stands for the byte of the same number (so "\u00e4" is the byte
// 0xE4), and the writer escapes every byte outside printable ASCII that way.
// Numbers are integers only; the service has no other kind.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace js {

class Json {
 public:
  enum class Type { kNull, kBool, kInt, kString, kArray, kObject };
  using Array = std::vector<Json>;
  using Object = std::vector<std::pair<std::string, Json>>;  // in insertion order

  Json() = default;
  Json(std::nullptr_t) {}
  Json(bool b) : type_(Type::kBool), int_(b) {}
  Json(int i) : type_(Type::kInt), int_(i) {}
  Json(int64_t i) : type_(Type::kInt), int_(i) {}
  Json(uint32_t i) : type_(Type::kInt), int_(i) {}
  Json(const char* s) : type_(s ? Type::kString : Type::kNull), string_(s ? s : "") {}
  Json(std::string s) : type_(Type::kString), string_(std::move(s)) {}
  Json(Array a) : type_(Type::kArray), array_(std::move(a)) {}
  Json(Object o) : type_(Type::kObject), object_(std::move(o)) {}

  static Json MakeObject() { return Json(Object{}); }

  // One JSON text, nothing but white space around it. On failure the error
  // text says where.
  static std::optional<Json> Parse(std::string_view text, std::string* error = nullptr);
  // Compact, on one line.
  std::string Dump() const;

  Type type() const { return type_; }
  bool IsNull() const { return type_ == Type::kNull; }
  bool IsBool() const { return type_ == Type::kBool; }
  bool IsInt() const { return type_ == Type::kInt; }
  bool IsString() const { return type_ == Type::kString; }
  bool IsArray() const { return type_ == Type::kArray; }
  bool IsObject() const { return type_ == Type::kObject; }

  bool AsBool() const { return int_ != 0; }
  int64_t AsInt() const { return int_; }
  const std::string& AsString() const { return string_; }
  const Array& AsArray() const { return array_; }
  const Object& AsObject() const { return object_; }

  // Object member by name; NULL when this is no object or has no such member.
  const Json* Find(std::string_view key) const;
  // Sets or replaces a member (this becomes an object).
  Json& Set(std::string key, Json value);
  // Appends to an array (this becomes an array).
  void Push(Json value);

  // Every member of `pattern` occurs here with an equal value; objects match
  // by the same rule, everything else by equality.
  bool Contains(const Json& pattern) const;

  bool operator==(const Json& other) const;

 private:
  Type type_ = Type::kNull;
  int64_t int_ = 0;
  std::string string_;
  Array array_;
  Object object_;
};

}  // namespace js
