/*
 * Turns JSON text into a Json tree and back, and gives the tree its lookup, change and comparison
 * operations. Parsing is recursive descent over one cursor: a step either leaves the cursor after
 * what it consumed or records an error and returns nullopt, which unwinds to ParseDocument.
 * Writing recurses in the same shape and appends to one string. Objects are plain vectors of
 * pairs, so lookups scan them in order, and Set keeps the member names unique.
 */
#include "tests/jobserver/json.h"

#include <cstdio>

namespace js {

namespace {

// Good for one text, as the cursor and the error are not reset. It keeps a view, so the text must
// outlive it.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // An empty error_ is the sign of success, so every path that returns nullopt has to call Fail
  // first. The offset is where the cursor stopped: for "{} x" the value ends at 2, the space is
  // skipped, and the error is at offset 3.
  std::optional<Json> ParseDocument(std::string* error) {
    std::optional<Json> value = ParseValue(0);
    SkipSpace();
    if (value && pos_ != text_.size()) Fail("trailing characters");
    if (!error_.empty()) {
      if (error) *error = error_ + " at offset " + std::to_string(pos_);
      return std::nullopt;
    }
    return value;
  }

 private:
  // Bounds the recursion and with it the stack use. The outermost value has depth 0, so 65 arrays
  // inside one another parse and a 66th is refused.
  static constexpr int kMaxDepth = 64;

  void Fail(const char* what) {
    if (error_.empty()) error_ = what;
  }
  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\n'))
      ++pos_;
  }
  // Skips white space even when it returns false, so callers can test for another character right
  // after.
  bool Eat(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Does not look at what follows the word: in "nullx" null is taken and the x then fails as
  // trailing characters.
  bool Word(std::string_view w) {
    if (text_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }

  std::optional<Json> ParseValue(int depth) {
    if (depth > kMaxDepth) {
      Fail("nested too deeply");
      return std::nullopt;
    }
    SkipSpace();
    if (pos_ >= text_.size()) {
      Fail("value expected");
      return std::nullopt;
    }
    char c = text_[pos_];
    if (c == '{') return ParseObject(depth);
    if (c == '[') return ParseArray(depth);
    if (c == '"') {
      std::optional<std::string> s = ParseString();
      if (!s) return std::nullopt;
      return Json(std::move(*s));
    }
    if (Word("null")) return Json();
    if (Word("true")) return Json(true);
    if (Word("false")) return Json(false);
    if (c == '-' || (c >= '0' && c <= '9')) return ParseInt();
    Fail("unexpected character");
    return std::nullopt;
  }

  std::optional<Json> ParseInt() {
    bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    size_t start = pos_;
    uint64_t value = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + static_cast<uint64_t>(text_[pos_] - '0');
      if (value > (uint64_t{1} << 62)) {
        Fail("number out of range");
        return std::nullopt;
      }
      ++pos_;
    }
    if (pos_ == start) {
      Fail("digit expected");
      return std::nullopt;
    }
    // Without this test 1.5 would end as 1 and fail later with a less helpful message.
    if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E')) {
      Fail("only integers are supported");
      return std::nullopt;
    }
    int64_t v = static_cast<int64_t>(value);
    return Json(negative ? -v : v);
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // A code point of the text: \u escape or raw UTF-8; it must fit one byte.
  bool AppendCodePoint(uint32_t cp, std::string& out) {
    if (cp > 0xFF) {
      Fail("character above U+00FF (strings carry bytes)");
      return false;
    }
    out.push_back(static_cast<char>(cp));
    return true;
  }

  // The caller has seen the opening quote at the cursor; on success the cursor stands after the
  // closing one.
  std::optional<std::string> ParseString() {
    ++pos_;  // the opening quote
    std::string out;
    while (pos_ < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c < 0x20) {
        Fail("control character in string");
        return std::nullopt;
      }
      if (c == '\\') {
        // This break leaves the loop, so a text that ends in a backslash is reported as
        // unterminated.
        if (++pos_ >= text_.size()) break;
        char e = text_[pos_++];
        switch (e) {
          case '"':
            out.push_back('"');
            break;
          case '\\':
            out.push_back('\\');
            break;
          case '/':
            out.push_back('/');
            break;
          case 'b':
            out.push_back('\b');
            break;
          case 'f':
            out.push_back('\f');
            break;
          case 'n':
            out.push_back('\n');
            break;
          case 'r':
            out.push_back('\r');
            break;
          case 't':
            out.push_back('\t');
            break;
          case 'u': {
            uint32_t cp = 0;
            for (int i = 0; i < 4; ++i) {
              int d = pos_ < text_.size() ? HexDigit(text_[pos_]) : -1;
              if (d < 0) {
                Fail("bad \\u escape");
                return std::nullopt;
              }
              cp = cp * 16 + static_cast<uint32_t>(d);
              ++pos_;
            }
            if (!AppendCodePoint(cp, out)) return std::nullopt;
            break;
          }
          default:
            Fail("bad escape");
            return std::nullopt;
        }
        continue;
      }
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        ++pos_;
        continue;
      }
      // Raw UTF-8: only two-byte sequences can stay within U+00FF.
      if ((c & 0xE0) == 0xC0 && pos_ + 1 < text_.size() &&
          (static_cast<unsigned char>(text_[pos_ + 1]) & 0xC0) == 0x80) {
        // C3 A4 gives (3 << 6) | 0x24 = 228, or U+00E4. C4 80 gives 256 and is refused by
        // AppendCodePoint.
        uint32_t cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text_[pos_ + 1]) & 0x3Fu);
        pos_ += 2;
        if (!AppendCodePoint(cp, out)) return std::nullopt;
        continue;
      }
      Fail((c & 0xE0) == 0xC0 ? "bad UTF-8" : "character above U+00FF (strings carry bytes)");
      return std::nullopt;
    }
    Fail("unterminated string");
    return std::nullopt;
  }

  std::optional<Json> ParseArray(int depth) {
    ++pos_;
    Json::Array items;
    // The empty array is settled before the loop, so a value has to follow each comma: in "[1,]"
    // ParseValue meets the bracket and fails.
    if (Eat(']')) return Json(std::move(items));
    do {
      std::optional<Json> item = ParseValue(depth + 1);
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
    } while (Eat(','));
    if (!Eat(']')) {
      Fail("',' or ']' expected");
      return std::nullopt;
    }
    return Json(std::move(items));
  }

  std::optional<Json> ParseObject(int depth) {
    ++pos_;
    Json object = Json::MakeObject();
    if (Eat('}')) return object;
    do {
      SkipSpace();
      if (pos_ >= text_.size() || text_[pos_] != '"') {
        Fail("member name expected");
        return std::nullopt;
      }
      std::optional<std::string> key = ParseString();
      if (!key) return std::nullopt;
      if (!Eat(':')) {
        Fail("':' expected");
        return std::nullopt;
      }
      std::optional<Json> value = ParseValue(depth + 1);
      if (!value) return std::nullopt;
      // A repeated name overwrites: {"a":1,"a":2} yields one member with the value 2.
      object.Set(std::move(*key), std::move(*value));
    } while (Eat(','));
    if (!Eat('}')) {
      Fail("',' or '}' expected");
      return std::nullopt;
    }
    return object;
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::string error_;
};

void DumpString(const std::string& s, std::string& out) {
  out.push_back('"');
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    }
  }
  out.push_back('"');
}

// Has no depth limit of its own, so a tree built in code deeper than kMaxDepth can be written but
// not read back.
void DumpValue(const Json& v, std::string& out) {
  switch (v.type()) {
    case Json::Type::kNull:
      out += "null";
      break;
    case Json::Type::kBool:
      out += v.AsBool() ? "true" : "false";
      break;
    case Json::Type::kInt:
      out += std::to_string(v.AsInt());
      break;
    case Json::Type::kString:
      DumpString(v.AsString(), out);
      break;
    case Json::Type::kArray: {
      out.push_back('[');
      bool first = true;
      for (const Json& item : v.AsArray()) {
        if (!first) out.push_back(',');
        first = false;
        DumpValue(item, out);
      }
      out.push_back(']');
      break;
    }
    case Json::Type::kObject: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, value] : v.AsObject()) {
        if (!first) out.push_back(',');
        first = false;
        DumpString(key, out);
        out.push_back(':');
        DumpValue(value, out);
      }
      out.push_back('}');
      break;
    }
  }
}

}  // namespace

std::optional<Json> Json::Parse(std::string_view text, std::string* error) {
  return Parser(text).ParseDocument(error);
}

std::string Json::Dump() const {
  std::string out;
  DumpValue(*this, out);
  return out;
}

// A member that is null gives a pointer to a null Json, a missing one gives nullptr. The pointer
// may go stale when a member is added, as the vector can move its elements.
const Json* Json::Find(std::string_view key) const {
  if (type_ != Type::kObject) return nullptr;
  for (const auto& [k, v] : object_)
    if (k == key) return &v;
  return nullptr;
}

// A former value that is not an object is thrown away. A replaced member keeps its place in the
// order; the returned reference is good until the next member is added.
Json& Json::Set(std::string key, Json value) {
  if (type_ != Type::kObject) *this = MakeObject();
  for (auto& [k, v] : object_) {
    if (k == key) {
      v = std::move(value);
      return v;
    }
  }
  object_.emplace_back(std::move(key), std::move(value));
  return object_.back().second;
}

void Json::Push(Json value) {
  if (type_ != Type::kArray) *this = Json(Array{});
  array_.push_back(std::move(value));
}

// Arrays take the equality path, so [1] is not contained in [1,2]. A null in the pattern asks for
// a member that is present and null.
bool Json::Contains(const Json& pattern) const {
  if (pattern.IsObject() && IsObject()) {
    for (const auto& [key, want] : pattern.AsObject()) {
      const Json* have = Find(key);
      if (!have || !have->Contains(want)) return false;
    }
    return true;
  }
  return *this == pattern;
}

// Types are compared first, since a bool is kept in int_ too and true would otherwise equal 1.
bool Json::operator==(const Json& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
    case Type::kNull:
      return true;
    case Type::kBool:
    case Type::kInt:
      return int_ == other.int_;
    case Type::kString:
      return string_ == other.string_;
    case Type::kArray:
      return array_ == other.array_;
    case Type::kObject:
      // Equal counts plus a match for each member make the order irrelevant: {"a":1,"b":2} equals
      // {"b":2,"a":1}. This needs unique names.
      if (object_.size() != other.object_.size()) return false;
      for (const auto& [key, value] : object_) {
        const Json* o = other.Find(key);
        if (!o || !(*o == value)) return false;
      }
      return true;
  }
  return false;
}

}  // namespace js
