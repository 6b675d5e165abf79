// How host text crosses into the library. A host hands in text either in its
// ANSI code page (the default) or in UTF-8 (after a UTF-8 create); one
// process-wide converter pair hides the difference.
#pragma once

#include <string>

class IStringEncoder {
 public:
  virtual ~IStringEncoder() = default;
  // Host text to UTF-8.
  virtual void encode(std::string& out, const std::string& in) const = 0;
  // UTF-8 to host text.
  virtual void decode(std::string& out, const std::string& in) const = 0;
  // malloc'ed UTF-8 copy (free() it); NULL for NULL or when it cannot be made.
  virtual char* encodeDup(const char* text) const = 0;
  // malloc'ed host-text copy; the same NULL rules.
  virtual char* decodeDup(const char* text) const = 0;
};

// For hosts that speak UTF-8: every operation copies.
class Utf8Encoder final : public IStringEncoder {
 public:
  void encode(std::string& out, const std::string& in) const override;
  void decode(std::string& out, const std::string& in) const override;
  char* encodeDup(const char* text) const override;
  char* decodeDup(const char* text) const override;
};

// For hosts that speak the ANSI code page.
class WinUnicodeEncoder final : public IStringEncoder {
 public:
  void encode(std::string& out, const std::string& in) const override;
  void decode(std::string& out, const std::string& in) const override;
  char* encodeDup(const char* text) const override;
  char* decodeDup(const char* text) const override;
  void toWide(std::u16string& out, const std::string& in) const;
  void fromWide(std::string& out, const std::u16string& in) const;
};
