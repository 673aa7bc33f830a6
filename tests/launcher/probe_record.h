// Reading what the probe payload recorded: one map of its fields per run.
#pragma once

#include "test_support.h"

#include <map>
#include <string>
#include <vector>

using ProbeRun = std::map<std::string, std::string>;

// Probes may be appending while the file is read: a record counts once its
// closing "." line is there.
inline std::vector<ProbeRun> ReadProbeRecords(const std::string& path)
{
    std::vector<ProbeRun> runs;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return runs;
    }
    std::string text(GetFileSize(file, NULL), '\0');
    DWORD read = 0;
    if (!text.empty() && !ReadFile(file, &text[0], (DWORD)text.size(), &read, NULL)) {
        read = 0;
    }
    CloseHandle(file);
    text.resize(read);
    ProbeRun run;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        size_t equals = line.find('=');
        if (line == ".") {
            runs.push_back(run);
            run.clear();
        } else if (equals != std::string::npos) {
            run[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return runs;
}
