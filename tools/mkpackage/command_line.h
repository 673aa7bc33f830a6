// mkpackage's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One --entry TYPE/ID=FILE.
struct EntryFile {
    std::uint16_t type;
    std::uint16_t id;
    std::string path;
};

struct Options {
    bool help = false;
    std::string output;
    std::string launcher = SXE_LAUNCHER_IMAGE;
    std::string inflater = SXE_INFLATER_IMAGE;
    bool withInflater = true;  // false with --no-inflater
    bool store = false;
    std::optional<std::string> payload;
    std::vector<EntryFile> entries;  // when given, the only type-99 part
};

extern const char kUsage[];

// Reads the arguments that follow the program's name. Throws `Failure`
// for a bad command line; with -h, returns at once with `help` set.
Options ParseCommandLine(const std::vector<std::string>& arguments);
