/*
 * Reads a whole regular file into a string under a size cap and fails on anything else. The Fd
 * wrapper closes the descriptor on every return path, and Fail clears the output and stores the
 * reason when the caller passed somewhere to keep it, so a failed call never leaves partial bytes
 * behind.
 */
#include "kv/BoundedFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool Fail(std::string* error, std::string message, std::string& bytes) {
    bytes.clear();
    if (error) *error = std::move(message);
    return false;
}

}  // namespace

bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes, std::string* error) {
    bytes.clear();
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return Fail(error, "cannot open " + path + ": " + std::strerror(errno), bytes);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Fail(error, "cannot read " + path + ": " + std::strerror(errno), bytes);
    // Directories, FIFOs and devices are refused here, after the non-blocking open has let them
    // open.
    if (!S_ISREG(st.st_mode)) return Fail(error, path + " is not a regular file", bytes);
    const auto tooLarge = [&] { return Fail(error, path + " is too large (more than " + std::to_string(maxBytes) + " bytes)", bytes); };
    // The size from fstat is checked first, so an oversized file is refused before any of it is
    // read.
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) return tooLarge();
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    while (true) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            // A read interrupted by a signal is retried rather than reported as an error.
            if (errno == EINTR) continue;
            return Fail(error, "cannot read " + path + ": " + std::strerror(errno), bytes);
        }
        if (n == 0) break;
        // The file may grow while it is read: the cap holds for what is read.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) return tooLarge();
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace kv
