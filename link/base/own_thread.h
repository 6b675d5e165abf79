// Which communication object a thread belongs to. Every thread that the
// library starts and that calls the host (the send queue's workers, the
// file transfers' threads, the listening thread and its request threads)
// marks itself with its object's engine while it runs, so that an entry
// that a host callback calls can tell that it runs on one of that object's
// own threads: such a thread must never wait for the object's threads.
#pragma once

class OwnThreadMark {
 public:
  // Marks the calling thread as `owner`'s until this mark goes; the mark it
  // had before comes back then.
  explicit OwnThreadMark(const void* owner) noexcept;
  ~OwnThreadMark();
  OwnThreadMark(const OwnThreadMark&) = delete;
  OwnThreadMark& operator=(const OwnThreadMark&) = delete;

  // Whether the calling thread is marked as `owner`'s (never for NULL).
  static bool IsOwnThread(const void* owner) noexcept;

 private:
  const void* const previous_;
};
