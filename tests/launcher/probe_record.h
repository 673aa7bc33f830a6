// Reading what the probe payload recorded: one map of its fields per run.
#pragma once

#include "test_support.h"

#include <map>
#include <string>
#include <vector>

using ProbeRun = std::map<std::string, std::string>;

// A missing file gives no runs, so callers can poll before the first record. A run counts only
// once its "." line is read; fields after the last one are dropped.
inline std::vector<ProbeRun> ReadProbeRecords(const std::string& path)
{
    std::vector<ProbeRun> runs;
    if (!FileExists(path)) {
        return runs;
    }
    Bytes bytes = ReadFileBytes(path);
    std::string text(bytes.begin(), bytes.end());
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
            // Splits at the first '=' only, so a value such as "/x=1" stays whole.
            run[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return runs;
}
