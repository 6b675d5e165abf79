/*
 * Converts text between UTF-8, UTF-16 and one process-wide code page. The UTF-8 functions are
 * plain arithmetic without shared state. The ANSI functions go through a single CodePage, built on
 * first use and constant afterwards, so threads can share it without a lock. It answers from
 * tables for single-byte code pages and otherwise opens an iconv descriptor for each call.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace port {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Expects a code point up to U+10FFFF that is no surrogate, which Utf16ToUtf8 ensures. U+20AC
// takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Iconv = std::unique_ptr<void, IconvCloser>;

Iconv OpenIconv(const std::string& to, const std::string& from) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  // iconv_open reports failure as -1, not as null. Translating it here lets callers test the
  // pointer and keeps iconv_close away from an invalid descriptor.
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return Iconv(cd);
}

// The code page in force. A single-byte code page (CP1252 and its kin) is
// turned into two tables once, so that converting costs a table look-up per
// character; a multi-byte one goes through iconv on every call.
class CodePage {
 public:
  CodePage() {
    const char* env = std::getenv("TICKETLINK_CODEPAGE");
    name_ = env && *env ? env : "CP1252";
    // The tables are tried first; a multi-byte code page fails there and passes if iconv opens in
    // both directions. A failed BuildTables leaves the members untouched, so the next attempt
    // starts clean.
    if (!BuildTables() && !OpenStreaming()) {
      // An unknown name: fall back to the default, then to Latin-1.
      name_ = "CP1252";
      if (!BuildTables()) {
        name_ = "ISO-8859-1";
        for (int b = 0; b < 256; ++b) to_wide_[b] = static_cast<char16_t>(b);
        from_wide_.assign(0x10000, 0);
        for (int b = 1; b < 256; ++b) from_wide_[b] = static_cast<unsigned char>(b);
        single_byte_ = true;
      }
    }
  }

  const std::string& name() const { return name_; }

  std::u16string ToWide(std::string_view text) const {
    std::u16string out;
    out.reserve(text.size());
    if (single_byte_) {
      for (unsigned char b : text) out.push_back(to_wide_[b]);
      return out;
    }
    // A descriptor carries conversion state and cannot be used by two threads at once, hence one
    // per call. The LE form writes no byte order mark, and reading its output as char16_t relies
    // on a little-endian host.
    Iconv cd = OpenIconv("UTF-16LE", name_);
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    std::array<char16_t, 512> buf;
    while (in_left > 0) {
      char* o = reinterpret_cast<char*>(buf.data());
      size_t o_left = sizeof buf;
      size_t r = iconv(cd.get(), &in, &in_left, &o, &o_left);
      // Output made before an error is kept first, so the substitute lands in the right place. A
      // full buffer (E2BIG) only means another round.
      out.append(buf.data(), (sizeof buf - o_left) / sizeof(char16_t));
      if (r == static_cast<size_t>(-1) && errno != E2BIG) {
        // An undefined or truncated byte stands for itself.
        out.push_back(static_cast<unsigned char>(*in));
        ++in;
        --in_left;
        // Returns the descriptor to its initial shift state, so that the bytes after a bad one are
        // decoded afresh.
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
      }
    }
    return out;
  }

  std::string FromWide(std::u16string_view text) const {
    std::string out;
    out.reserve(text.size());
    if (single_byte_) {
      for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        // Zero in from_wide_ means "not held", so a real NUL has to be handled before the look-up.
        if (c == 0) {
          out.push_back('\0');
        } else if (unsigned char b = from_wide_[c]) {
          out.push_back(static_cast<char>(b));
        } else {
          // A surrogate pair is one character and one "?".
          if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
              text[i + 1] < 0xE000)
            ++i;
          out.push_back('?');
        }
      }
      return out;
    }
    Iconv cd = OpenIconv(name_, "UTF-16LE");
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
    size_t in_left = text.size() * sizeof(char16_t);
    std::array<char, 1024> buf;
    while (in_left > 0) {
      char* o = buf.data();
      size_t o_left = sizeof buf;
      size_t r = iconv(cd.get(), &in, &in_left, &o, &o_left);
      out.append(buf.data(), sizeof buf - o_left);
      if (r == static_cast<size_t>(-1) && errno != E2BIG) {
        char16_t c;
        // iconv stops with the input pointer at the unit it could not convert. That unit is copied
        // out because the pointer is a char pointer.
        std::memcpy(&c, in, sizeof c);
        size_t skip = sizeof(char16_t);
        if (c >= 0xD800 && c < 0xDC00 && in_left >= 2 * sizeof(char16_t)) skip *= 2;
        out.push_back('?');
        in += skip;
        in_left -= skip;
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
      }
    }
    return out;
  }

 private:
  // Converts every byte alone; fails for unknown and multi-byte code pages.
  bool BuildTables() {
    Iconv cd = OpenIconv("UTF-16LE", name_);
    if (!cd) return false;
    std::array<char16_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
      char byte = static_cast<char>(b);
      // Room for two units, so that a byte yielding a surrogate pair is seen as such and rejected;
      // the tables hold one unit per byte.
      char16_t wide[2];
      char* in = &byte;
      size_t in_left = 1;
      char* o = reinterpret_cast<char*>(wide);
      size_t o_left = sizeof wide;
      // Each byte must be judged alone, without state left by the one before.
      iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
      size_t r = iconv(cd.get(), &in, &in_left, &o, &o_left);
      if (r == static_cast<size_t>(-1)) {
        if (errno != EILSEQ) return false;  // a lead byte: multi-byte code page
        table[b] = static_cast<char16_t>(b);
      } else if (sizeof wide - o_left == sizeof(char16_t)) {
        table[b] = wide[0];
      } else {
        return false;
      }
    }
    to_wide_ = table;
    from_wide_.assign(0x10000, 0);
    // Lower bytes win where two bytes map to one character.
    for (int b = 255; b > 0; --b) from_wide_[table[b]] = static_cast<unsigned char>(b);
    // Keeps NUL out of the reverse table even if a byte above 0 maps to it; FromWide treats NUL
    // itself.
    from_wide_[0] = 0;
    single_byte_ = true;
    return true;
  }

  // Only tests that both directions exist; the descriptors close again at once.
  bool OpenStreaming() { return OpenIconv("UTF-16LE", name_) && OpenIconv(name_, "UTF-16LE"); }

  std::string name_;
  bool single_byte_ = false;
  std::array<char16_t, 256> to_wide_{};
  std::vector<unsigned char> from_wide_;  // indexed by UTF-16 unit; 0 = not held
};

const CodePage& Ansi() {
  // Initialised once even when threads race for it. A later change of the environment variable has
  // no effect.
  static const CodePage code_page;
  return code_page;
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    unsigned char b = *p;
    if (b < 0x80) {
      out.push_back(b);
      ++p;
      continue;
    }
    int extra;
    // The smallest code point that needs this sequence length. C0 80 decodes to 0, below 0x80, and
    // is refused as overlong.
    char32_t c, min;
    if ((b & 0xE0) == 0xC0) {
      extra = 1, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, c = b & 0x07, min = 0x10000;
    } else {
      // A continuation byte without a lead, or a byte from 0xF8 up.
      return std::nullopt;
    }
    // The sequence needs extra + 1 bytes. E2 82 at the end leaves 2 with extra = 2 and fails
    // before anything past the end is read.
    if (end - p <= extra) return std::nullopt;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return std::nullopt;
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200, give
      // DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    p += extra + 1;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      // The reverse of the split in Utf8ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string AnsiToUtf16(std::string_view text) { return Ansi().ToWide(text); }

std::string Utf16ToAnsi(std::u16string_view text) { return Ansi().FromWide(text); }

const std::string& AnsiCodePageName() { return Ansi().name(); }

}  // namespace port
