#include "compression.h"

#include "files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace {

// The header of an SZDD file: the signature, the compression mode "A", the
// last character of the expanded file's name, then the expanded length.
const char kSzddSignature[] = "SZDD\x88\xf0\x27\x33";
const std::size_t kSzddLengthOffset = 10;
// mscompress 0.4 writes data that does not expand back to files shorter
// than this (an empty one expands to one byte).
const std::size_t kMscompressShortest = 16;

// A folder of our own under the temporary folder, removed with its files.
class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mkpackage.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw Failure("cannot make a temporary folder: " + std::string(std::strerror(errno)));
        }
        path_ = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs mscompress on `file`, quietly; true when it reports success.
bool RunMscompress(const std::string& file)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = SXE_MSCOMPRESS;
    std::string argument = file;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child;
    const int error = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return false;
    }
    int status;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool IsSzddOf(const Bytes& compressed, const Bytes& data)
{
    return compressed.size() >= kSzddLengthOffset + 4 &&
           std::memcmp(compressed.data(), kSzddSignature, 8) == 0 &&
           Read32(compressed, kSzddLengthOffset) == data.size();
}

}  // namespace

// mscompress writes FILE_ beside FILE, so both live in a folder of our own.
Bytes SzddCompress(const Bytes& data, const std::string& what)
{
    if (data.size() < kMscompressShortest) {
        throw Failure("cannot SZDD-compress " + what + ": mscompress spoils files shorter than " +
                      std::to_string(kMscompressShortest) + " bytes");
    }
    ScratchFolder folder;
    const std::string input = folder.file("data");
    WriteWholeFile(input, data);
    Bytes compressed;
    if (RunMscompress(input)) {
        compressed = ReadWholeFile(input + "_");
    }
    if (!IsSzddOf(compressed, data)) {
        throw Failure("mscompress (" SXE_MSCOMPRESS ") failed to compress " + what);
    }
    return compressed;
}

Bytes ZlibCompress(const Bytes& data, const std::string& what)
{
    uLongf size = compressBound(data.size());
    Bytes compressed(size);
    if (compress2(compressed.data(), &size, data.data(), data.size(), Z_BEST_COMPRESSION) != Z_OK) {
        throw Failure("zlib failed to compress " + what);
    }
    compressed.resize(size);
    return compressed;
}
