#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void Fail(const std::string& action, const std::string& path, int error)
{
    throw Failure("cannot " + action + " " + path + ": " + std::strerror(error));
}

// Closes the descriptor when it goes out of scope, unless already closed.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    // Closing can report a failed write; the error number, or 0.
    int close()
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Writes all of `data`; the error number, or 0.
int WriteAll(int fd, const Bytes& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t written = ::write(fd, data.data() + done, data.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

// The mode of an ordinarily created file: 0666 less the umask.
mode_t OrdinaryFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

Bytes ReadWholeFile(const std::string& path)
{
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        Fail("read", path, errno);
    }
    Bytes data;
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("read", path, errno);
        }
        if (got == 0) {
            return data;
        }
        data.insert(data.end(), buffer, buffer + got);
    }
}

void WriteWholeFile(const std::string& path, const Bytes& data)
{
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0) {
        Fail("write", path, errno);
    }
    int error = WriteAll(file.get(), data);
    if (error == 0) {
        error = file.close();
    }
    if (error != 0) {
        Fail("write", path, error);
    }
}

void WriteFileAtomically(const std::string& path, const Bytes& data)
{
    std::string temporary = path + ".XXXXXX";
    Descriptor file(::mkstemp(temporary.data()));
    if (file.get() < 0) {
        Fail("write", path, errno);
    }
    int error = ::fchmod(file.get(), OrdinaryFileMode()) == 0 ? 0 : errno;
    if (error == 0) {
        error = WriteAll(file.get(), data);
    }
    if (error == 0) {
        error = file.close();
    }
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        Fail("write", path, error);
    }
}
