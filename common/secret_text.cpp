/*
 * Keeps a secret in one fixed in-object buffer: constructors and moves fill it through Assign, and
 * moves end by wiping the source.
 */
#include "common/secret_text.h"

#include <string.h>  // explicit_bzero: a wipe that the compiler cannot drop

#include <cstdlib>
#include <cstring>

SecretText::SecretText(const char* text) noexcept {
  if (text) Assign(text, std::strlen(text));
}

SecretText::SecretText(std::string_view text) noexcept { Assign(text.data(), text.size()); }

SecretText SecretText::TakeMalloced(char* text) noexcept {
  SecretText secret(static_cast<const char*>(text));
  // A text too long to fit is wiped and freed as well; the result then reports Lost().
  if (text) {
    explicit_bzero(text, std::strlen(text));
    std::free(text);
  }
  return secret;
}

SecretText::SecretText(SecretText&& other) noexcept {
  if (!other.null_) Assign(other.bytes_, other.size_);
  // A lost secret is null, so Assign was skipped and the flag must be carried over separately.
  lost_ = other.lost_;
  other.Wipe();
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  // Without this, a self-move would wipe the text before copying it.
  if (this == &other) return *this;
  Wipe();
  if (!other.null_) Assign(other.bytes_, other.size_);
  lost_ = other.lost_;
  other.Wipe();
  return *this;
}

void SecretText::Wipe() noexcept {
  // The whole buffer: a shorter text assigned later leaves no tail behind.
  explicit_bzero(bytes_, sizeof bytes_);
  size_ = 0;
  null_ = true;
  lost_ = false;
}

void SecretText::Assign(const char* text, size_t size) noexcept {
  // Callers start from a null secret, so returning here leaves it null. 1023 bytes fit, with the
  // NUL at bytes_[1023]; 1024 do not.
  if (size > kCapacity) {
    lost_ = true;
    return;
  }
  if (size > 0) std::memcpy(bytes_, text, size);
  bytes_[size] = '\0';
  size_ = size;
  null_ = false;
}
