// A FIFO for the tests that name one where a regular file is wanted. An
// ordinary open of a FIFO for reading waits for a writer: should the code
// under test open it so, the FIFO frees it after a grace time (it opens the
// writing end and closes it again, so the reader sees the end of the data),
// and the test fails on the time the call took instead of hanging.
//
// Header-only, like temp_folder.h.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>

namespace testsupport {

class Fifo {
 public:
  // Makes the FIFO at `path`; throws std::system_error when it cannot.
  explicit Fifo(std::string path, std::chrono::milliseconds grace = std::chrono::seconds(2))
      : path_(std::move(path)) {
    if (mkfifo(path_.c_str(), 0600) != 0)
      throw std::system_error(errno, std::generic_category(), "mkfifo " + path_);
    rescuer_ = std::thread([this, grace] {
      const auto end = std::chrono::steady_clock::now() + grace;
      while (!stop_.load()) {
        if (std::chrono::steady_clock::now() >= end) {
          // Succeeds only while a reader has the FIFO open (or waits in open).
          const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) {
            freed_.store(true);
            close(fd);
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~Fifo() {
    stop_.store(true);
    rescuer_.join();
    unlink(path_.c_str());
  }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  const std::string& path() const { return path_; }
  // Whether a reader had to be freed: something opened the FIFO and waited.
  bool Freed() const { return freed_.load(); }

 private:
  std::string path_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> freed_{false};
  std::thread rescuer_;
};

}  // namespace testsupport
