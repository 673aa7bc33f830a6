#include "launcher.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>

namespace {

// inflate.dll, loaded as the launcher loads it: by path, then its export by name.
class Inflater : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        module_ = LoadLibraryA("inflate.dll");
        ASSERT_NE(module_, nullptr) << GetLastError();
        // The step through void* avoids the warning some compilers give for a direct cast between
        // unlike function types.
        inflate_ = reinterpret_cast<ExpandFunction>(
            reinterpret_cast<void*>(GetProcAddress(module_, "DllInflate")));
        ASSERT_NE(inflate_, nullptr);
    }
    static void TearDownTestSuite() { FreeLibrary(module_); }

    // Runs DllInflate into an output file made empty beforehand, as the
    // launcher's temporary names are.
    int Inflate(const Bytes& input, const std::string& output)
    {
        return inflate_(input.data(), (DWORD)input.size(), "Z:\\never\\read\\", output.c_str());
    }

    static HMODULE module_;
    // Points into module_, so it must not be called once TearDownTestSuite has freed the library.
    static ExpandFunction inflate_;
    ScratchFolder folder_;
};
HMODULE Inflater::module_;
ExpandFunction Inflater::inflate_;

Bytes Sample(size_t size, unsigned seed = 1)
{
    // Half text-like (compressible), half noise, so that both kinds of
    // deflate blocks occur.
    std::mt19937 random(seed);
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) {
        // Blocks of 4096 bytes alternate, text first: byte 4095 is text, byte 4096 noise. A sample
        // of up to 4096 bytes is therefore all text.
        data[i] = (i / 4096) % 2 ? (BYTE)random() : (BYTE)("abcdefgh  "[random() % 10]);
    }
    return data;
}

// windowBits as deflateInit2 takes them: 15 zlib, -15 raw deflate, 31 gzip.
Bytes Deflate(const Bytes& data, int windowBits = 15, const Bytes* dictionary = nullptr)
{
    // Zeroed allocator fields make zlib use its own default allocator.
    z_stream stream = {};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The dictionary has to be set after deflateInit2 and before the first deflate call. It also
    // sets the flag in the zlib header that tells a reader a dictionary is needed.
    if (dictionary) {
        deflateSetDictionary(&stream, dictionary->data(), (uInt)dictionary->size());
    }
    // The single Z_FINISH call below must swallow all the input, so the room comes from
    // deflateBound, which needs the initialised stream.
    Bytes out(deflateBound(&stream, (uLong)data.size()) + 64);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = (uInt)data.size();
    stream.next_out = out.data();
    stream.avail_out = (uInt)out.size();
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The reference: zlib itself expanding one zlib stream, bytes after its end
// ignored. False when the stream is not complete and sound.
bool ReferenceInflate(const Bytes& input, Bytes* output)
{
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = (uInt)input.size();
    output->clear();
    int status;
    // Z_OK means progress was made, so go round again. Input that runs out early ends the loop
    // with Z_BUF_ERROR, and a stream that needs a dictionary with Z_NEED_DICT; both count as not
    // sound.
    do {
        BYTE chunk[32768];
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        output->insert(output->end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    } while (status == Z_OK);
    inflateEnd(&stream);
    return status == Z_STREAM_END;
}

TEST_F(Inflater, ExportTableNamesTheLibraryAndHoldsOneExport)
{
    auto base = reinterpret_cast<const BYTE*>(module_);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // The module handle is the image's base address, to which each offset in the headers is added.
    // The 32-bit header layout fits only a 32-bit library.
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(entry.VirtualAddress, 0u);
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    EXPECT_STREQ(reinterpret_cast<const char*>(base + exports->Name), "inflate.dll");
    EXPECT_EQ(exports->Base, 1u);
    EXPECT_EQ(exports->NumberOfFunctions, 1u);
    // Fatal, because names[0] is read below.
    ASSERT_EQ(exports->NumberOfNames, 1u);
    auto names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    EXPECT_STREQ(reinterpret_cast<const char*>(base + names[0]), "DllInflate");
    // Ordinal 1 is the base of 1 plus index 0, the only function, so both lookups must give one
    // address.
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(1)), GetProcAddress(module_, "DllInflate"));
}

TEST_F(Inflater, StreamsThatExpand)
{
    // The middle sizes lie on and either side of 32768, the farthest back a deflate match can
    // reach.
    struct {
        const char* name;
        size_t size;
    } cases[] = {{"0 bytes", 0}, {"1 byte", 1}, {"32767 bytes", 32767}, {"32768 bytes", 32768},
                 {"32769 bytes", 32769}, {"6 MiB", 6 << 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = Sample(c.size);
        std::string output = folder_.file("out.tmp");
        WriteFileBytes(output, {});
        ASSERT_EQ(Inflate(Deflate(data), output), 1);
        EXPECT_TRUE(ReadFileBytes(output) == data);
    }
}

TEST_F(Inflater, BytesAfterTheEndAreIgnoredAndAFullOutputIsEmptiedFirst)
{
    Bytes data = Sample(1000);
    Bytes input = Deflate(data);
    // The extra bytes begin like another zlib stream: 0x78DA is a multiple of 31, as a header must
    // be. They must not be expanded either.
    input.insert(input.end(), {0x78, 0xDA, 0xFF, 0x00, 0x13});
    std::string output = folder_.file("out.tmp");
    // The old content is far longer than the 1000 new bytes, so any of it left behind would show
    // in the comparison.
    WriteFileBytes(output, Sample(100000, 7));
    ASSERT_EQ(Inflate(input, output), 1);
    EXPECT_EQ(ReadFileBytes(output), data);
}

TEST_F(Inflater, StreamsThatFailLeaveNoOutputFile)
{
    Bytes data = Sample(100000);
    Bytes good = Deflate(data);
    // Works on a copy, so each case differs from the good stream in one byte only.
    auto changed = [&](size_t at, BYTE value) {
        Bytes bytes = good;
        bytes[at] = value;
        return bytes;
    };
    Bytes dictionary = BytesOf("abcdefgh");
    struct {
        const char* name;
        Bytes input;
    } cases[] = {
        {"no input", {}},
        {"cut in the middle", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"cut before the trailer", Bytes(good.begin(), good.end() - 4)},
        {"damaged data", changed(good.size() / 3, good[good.size() / 3] ^ 0x55)},
        {"wrong header check", changed(1, 0xDB)},
        {"wrong method", changed(0, 0x77)},
        {"gzip file", Deflate(data, 31)},
        {"raw deflate", Deflate(data, -15)},
        {"preset dictionary", Deflate(data, 15, &dictionary)},
        {"bad Adler-32 trailer", changed(good.size() - 1, good.back() ^ 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output = folder_.file("out.tmp");
        // A file with content stands there first, so its absence afterwards shows that the failed
        // call removed it.
        WriteFileBytes(output, BytesOf("previous"));
        EXPECT_EQ(Inflate(c.input, output), 0);
        EXPECT_FALSE(FileExists(output));
    }
    EXPECT_TRUE(ListFolder(folder_.path()).empty());
}

TEST_F(Inflater, OutputThatCannotBeCreatedGivesZeroAndWritesNothing)
{
    // The folder "missing" is never made, so the file cannot be created.
    std::string missing = folder_.file("missing\\out.tmp");
    EXPECT_EQ(Inflate(Deflate(Sample(10)), missing), 0);
    std::string folder = folder_.file("a folder");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), NULL));
    EXPECT_EQ(Inflate(Deflate(Sample(10)), folder), 0);
    EXPECT_TRUE(FolderExists(folder));
    EXPECT_EQ(ListFolder(folder_.path()), std::vector<std::string>{"a folder"});
}

// Fault injection: the library's own import-address-table entries for
// LocalAlloc, LocalFree and WriteFile point at these wrappers while a
// Faults object lives. A wrapper fails on the call numbered in `calls` and
// otherwise calls the real function, and every block is tracked until it is
// freed.
struct Allocation {
    SIZE_T size;
    HLOCAL block;  // NULL when the call failed
};
struct Calls {
    int failAllocation = 0;  // call number, 1 for the first; 0 for none
    int failWrite = 0;
    bool shortWrite = false;  // the failing write takes all but one byte
    std::vector<Allocation> allocations;
    std::vector<LPCVOID> writeBuffers;
    std::set<HLOCAL> live;
    int strayFrees = 0;
} calls;

decltype(&LocalAlloc) realLocalAlloc;
decltype(&LocalFree) realLocalFree;
decltype(&WriteFile) realWriteFile;

HLOCAL WINAPI FaultyLocalAlloc(UINT flags, SIZE_T size)
{
    if ((int)calls.allocations.size() + 1 == calls.failAllocation) {
        calls.allocations.push_back({size, NULL});
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    HLOCAL block = realLocalAlloc(flags, size);
    calls.allocations.push_back({size, block});
    if (block != NULL) calls.live.insert(block);
    return block;
}

HLOCAL WINAPI CountedLocalFree(HLOCAL block)
{
    if (calls.live.erase(block) == 0) ++calls.strayFrees;
    return realLocalFree(block);
}

BOOL WINAPI FaultyWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                            LPOVERLAPPED overlapped)
{
    calls.writeBuffers.push_back(data);
    if ((int)calls.writeBuffers.size() == calls.failWrite) {
        if (!calls.shortWrite) {
            *written = 0;
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        if (size > 0) --size;  // a full disk takes what fits and says so
    }
    return realWriteFile(file, data, size, written, overlapped);
}

// Swaps the slot of `name` in `module`'s imports from KERNEL32 for
// `replacement`; returns what the slot held, or NULL when there is none.
void* SwapImport(HMODULE module, const char* name, void* replacement)
{
    auto base = reinterpret_cast<BYTE*>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + entry.VirtualAddress);
    for (; entry.VirtualAddress != 0 && library->Name != 0; ++library) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + library->Name), "KERNEL32.dll") != 0) {
            continue;
        }
        auto names = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + library->OriginalFirstThunk);
        auto slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) continue;
            auto import = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char*>(import->Name), name) != 0) continue;
            DWORD protection;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                                &protection)) {
                ADD_FAILURE() << "VirtualProtect: " << GetLastError();
                return NULL;
            }
            void* previous = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<DWORD>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return previous;
        }
    }
    return NULL;
}

// A fault in the library ends the program at once, with a line that says
// where, instead of in Wine's debugger.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info)
{
    printf("crashed: exception %08lx at %p\n", info->ExceptionRecord->ExceptionCode,
           info->ExceptionRecord->ExceptionAddress);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

class Faults {
public:
    explicit Faults(HMODULE module) : module_(module)
    {
        calls = Calls();
        previousFilter_ = SetUnhandledExceptionFilter(ReportCrash);
        realLocalAlloc = reinterpret_cast<decltype(&LocalAlloc)>(
            SwapImport(module_, "LocalAlloc", reinterpret_cast<void*>(FaultyLocalAlloc)));
        realLocalFree = reinterpret_cast<decltype(&LocalFree)>(
            SwapImport(module_, "LocalFree", reinterpret_cast<void*>(CountedLocalFree)));
        realWriteFile = reinterpret_cast<decltype(&WriteFile)>(
            SwapImport(module_, "WriteFile", reinterpret_cast<void*>(FaultyWriteFile)));
        EXPECT_TRUE(realLocalAlloc && realLocalFree && realWriteFile);
    }
    ~Faults()
    {
        if (realLocalAlloc) SwapImport(module_, "LocalAlloc", reinterpret_cast<void*>(realLocalAlloc));
        if (realLocalFree) SwapImport(module_, "LocalFree", reinterpret_cast<void*>(realLocalFree));
        if (realWriteFile) SwapImport(module_, "WriteFile", reinterpret_cast<void*>(realWriteFile));
        SetUnhandledExceptionFilter(previousFilter_);
    }
    bool ready() const { return realLocalAlloc && realLocalFree && realWriteFile; }

private:
    HMODULE module_;
    LPTOP_LEVEL_EXCEPTION_FILTER previousFilter_;
};

// Leaves 0x41 in the stack below the caller, where the next call's locals
// lie, so that a field read before it is written shows.
__attribute__((noinline)) void SoilStack()
{
    volatile BYTE area[16384];
    for (size_t i = 0; i < sizeof area; ++i) area[i] = 0x41;
}

TEST_F(Inflater, FailedAllocationsAndWritesGiveZeroAndLeaveNothing)
{
    Faults faults(module_);
    ASSERT_TRUE(faults.ready());
    Bytes data = Sample(100000);
    Bytes input = Deflate(data);
    std::string output = folder_.file("out.tmp");
    auto run = [&] {
        WriteFileBytes(output, {});
        // No call between the soiling and the library's.
        const BYTE* bytes = input.data();
        DWORD count = (DWORD)input.size();
        const char* path = output.c_str();
        SoilStack();
        return inflate_(bytes, count, "Z:\\never\\read\\", path);
    };

    // A counting pass tells the allocations apart: the output buffer is
    // the block that is written from, zlib's window the other 32 KiB one,
    // its state the rest.
    ASSERT_EQ(run(), 1);
    ASSERT_TRUE(ReadFileBytes(output) == data);
    EXPECT_TRUE(calls.live.empty());
    EXPECT_EQ(calls.strayFrees, 0);
    const Calls counted = calls;
    ASSERT_EQ(counted.allocations.size(), 3u);
    ASSERT_GT(counted.writeBuffers.size(), 1u);
    int state = 0, buffer = 0, window = 0;
    for (int n = 1; n <= 3; ++n) {
        const Allocation& a = counted.allocations[n - 1];
        int& role = a.block == counted.writeBuffers[0] ? buffer : a.size == 32768 ? window : state;
        EXPECT_EQ(role, 0) << "call " << n << ", " << a.size << " bytes";
        role = n;
    }
    ASSERT_TRUE(state && buffer && window);
    EXPECT_EQ(counted.allocations[buffer - 1].size, 32768u);
    EXPECT_LT(counted.allocations[state - 1].size, 32768u);
    const int lastWrite = (int)counted.writeBuffers.size();
    printf("LocalAlloc calls: %d zlib's state (%lu bytes), %d output buffer, %d zlib's window\n",
           state, (unsigned long)counted.allocations[state - 1].size, buffer, window);

    struct {
        const char* name;
        int failAllocation;
        int failWrite;
        bool shortWrite;
    } cases[] = {
        {"no memory for zlib's state", state, 0, false},
        {"no memory for the output buffer", buffer, 0, false},
        {"no memory for zlib's window", window, 0, false},
        {"first write fails", 0, 1, false},
        {"last write is short", 0, lastWrite, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls = Calls();
        calls.failAllocation = c.failAllocation;
        calls.failWrite = c.failWrite;
        calls.shortWrite = c.shortWrite;
        EXPECT_EQ(run(), 0);
        EXPECT_TRUE(ListFolder(folder_.path()).empty());
        EXPECT_TRUE(calls.live.empty()) << calls.live.size() << " blocks not freed";
        EXPECT_EQ(calls.strayFrees, 0);
        if (c.failAllocation) {
            // The call that failed asked for what the counting pass saw.
            ASSERT_GE((int)calls.allocations.size(), c.failAllocation);
            EXPECT_EQ(calls.allocations[c.failAllocation - 1].size,
                      counted.allocations[c.failAllocation - 1].size);
            EXPECT_EQ(calls.allocations.size(), (size_t)c.failAllocation);
            EXPECT_TRUE(calls.writeBuffers.empty());
        } else {
            EXPECT_EQ((int)calls.writeBuffers.size(), c.failWrite);
        }
    }
}

// Mutated streams: the result is 0 or 1 and agrees with zlib's own verdict;
// on 1 the file holds what zlib expands, on 0 no file is left.
TEST_F(Inflater, MutatedStreamsAgreeWithZlib)
{
    // The fixed seed lets a failing round be met again in the next run.
    std::mt19937 random(20261227);
    const Bytes bases[] = {Deflate(Sample(3000, 2)), Deflate(Sample(40000, 3)),
                           Deflate(BytesOf("a short text, a short text, a short text"))};
    std::string output = folder_.file("out.tmp");
    int expanded = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes input = bases[round % 3];
        switch (random() % 4) {
        case 0:  // flip a few bits
            for (int flips = 1 + random() % 3; flips > 0; --flips) {
                input[random() % input.size()] ^= (BYTE)(1u << (random() % 8));
            }
            break;
        case 1:  // cut short
            // The new length is 0 to size - 1, so the stream is always shorter and may be empty.
            input.resize(random() % input.size());
            break;
        case 2:  // a random byte
            input[random() % input.size()] = (BYTE)random();
            // The byte may happen to equal the old one, leaving a sound stream; hence the verdict
            // comes from zlib.
            break;
        default:  // bytes inserted or appended
            // The position may equal the size, which appends. One to eight copies of a single byte
            // value go in.
            input.insert(input.begin() + random() % (input.size() + 1), 1 + random() % 8,
                         (BYTE)random());
            break;
        }
        // Made anew each round, since a failed round deletes the file.
        WriteFileBytes(output, {});
        int result = Inflate(input, output);
        Bytes reference;
        bool sound = ReferenceInflate(input, &reference);
        ASSERT_EQ(result, sound ? 1 : 0) << "round " << round;
        if (result == 1) {
            ++expanded;
            ASSERT_TRUE(ReadFileBytes(output) == reference) << "round " << round;
        } else {
            ASSERT_FALSE(FileExists(output)) << "round " << round;
        }
    }
    // Some mutations (appended bytes, say) must still expand.
    EXPECT_GT(expanded, 0);
}

}  // namespace
