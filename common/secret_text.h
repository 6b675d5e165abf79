// A secret text (a password) that leaves no copy of itself behind. Its bytes
// live inside the object, never on the heap, so no reallocation and no
// short-string move can leave them anywhere; they are wiped whenever the
// text leaves the object: on destruction (whatever way its scope is left),
// when it is moved from and when another text is assigned over it.
//
// A secret is null (no text, c_str() NULL), or holds a text of at most
// kCapacity bytes followed by a NUL. A longer text does not fit: the secret
// stays null and Lost() tells so, so that the caller refuses it rather than
// sending a cut one.
#pragma once

#include <cstddef>
#include <string_view>

class SecretText {
 public:
  static constexpr size_t kCapacity = 1023;

  SecretText() noexcept = default;
  // A copy of `text` up to its NUL; NULL gives a null secret.
  explicit SecretText(const char* text) noexcept;
  explicit SecretText(std::string_view text) noexcept;
  // Takes a malloc'ed text (as the string encoders give them): its bytes are
  // copied in, then wiped and freed. NULL gives a null secret.
  static SecretText TakeMalloced(char* text) noexcept;

  // The text moves over; `other` is wiped and left null.
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(SecretText&& other) noexcept;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { Wipe(); }

  // The NUL-terminated text; NULL when null. data() is for the records of
  // the SOAP runtime, whose text fields are not const.
  const char* c_str() const noexcept { return null_ ? nullptr : bytes_; }
  char* data() noexcept { return null_ ? nullptr : bytes_; }
  size_t size() const noexcept { return size_; }
  bool null() const noexcept { return null_; }
  // True when the text given was longer than kCapacity (the secret is null).
  bool Lost() const noexcept { return lost_; }

  // Wipes the text; the secret is null afterwards.
  void Wipe() noexcept;

 private:
  void Assign(const char* text, size_t size) noexcept;

  char bytes_[kCapacity + 1] = {};
  size_t size_ = 0;
  bool null_ = true;
  bool lost_ = false;
};
