#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>

namespace quorv::test {

// A FIFO at `path` that nobody writes to, with a watch that frees any reader: opening a FIFO
// for reading waits for a writer, so code that opens it without care would hang the test. The
// watch opens the write end whenever a reader holds the FIFO open and closes it again at once,
// so the reader sees an empty file and goes on; ReaderSeen() then tells the test it happened.
class FifoTrap {
 public:
  explicit FifoTrap(std::filesystem::path path) : path_(std::move(path)) {
    std::filesystem::create_directories(path_.parent_path());
    if (::mkfifo(path_.c_str(), 0600) != 0)
      throw std::runtime_error("cannot make a FIFO at " + path_.string());
    watch_ = std::thread([this] {
      while (!stop_.load()) {
        // Opening the write end without waiting succeeds only while a reader has it open.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          reader_seen_.store(true);
          ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~FifoTrap() {
    stop_.store(true);
    watch_.join();
  }
  FifoTrap(const FifoTrap&) = delete;
  FifoTrap& operator=(const FifoTrap&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // True once something opened the FIFO for reading.
  bool ReaderSeen() const { return reader_seen_.load(); }

 private:
  std::filesystem::path path_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> reader_seen_{false};
  std::thread watch_;
};

}  // namespace quorv::test
