// mkpackage: makes a package, a copy of the launcher image whose resources
// carry the launcher's icon and the programs that the launcher unpacks
// (resource type 99: the inflater library as 1, the payload program as 2).
// Usage: see kUsage, or run mkpackage -h.
#include "command_line.h"
#include "compression.h"
#include "files.h"
#include "launcher_icon.h"
#include "pe_image.h"

#include <iostream>

namespace {

const std::uint16_t kPayloadResourceType = 99;
const std::uint16_t kInflaterResourceId = 1;
const std::uint16_t kPayloadResourceId = 2;

// The type-99 part. With the inflater, the launcher always expands it with
// the LZ service and lets it inflate the payload; without, the LZ service
// expands the payload, which it also copies when it is not compressed.
std::vector<Resource> PayloadResources(const Options& options)
{
    std::vector<Resource> resources;
    for (const EntryFile& entry : options.entries) {
        resources.push_back({entry.type, entry.id, ReadWholeFile(entry.path)});
    }
    if (!options.payload) {
        return resources;
    }
    const std::string& payloadName = *options.payload;
    const Bytes payload = ReadWholeFile(payloadName);
    if (options.withInflater) {
        resources.push_back({kPayloadResourceType, kInflaterResourceId,
                             SzddCompress(ReadWholeFile(options.inflater), options.inflater)});
        resources.push_back({kPayloadResourceType, kPayloadResourceId,
                             ZlibCompress(payload, payloadName)});
    } else if (options.store) {
        resources.push_back({kPayloadResourceType, kPayloadResourceId, payload});
    } else {
        resources.push_back({kPayloadResourceType, kPayloadResourceId,
                             SzddCompress(payload, payloadName)});
    }
    return resources;
}

void MakePackage(const Options& options)
{
    const Bytes launcher = ReadWholeFile(options.launcher);
    std::vector<Resource> resources = LauncherIconResources();
    for (Resource& resource : PayloadResources(options)) {
        resources.push_back(std::move(resource));
    }
    WriteFileAtomically(options.output,
                        AddResourceSection(launcher, options.launcher, resources));
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const Options options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::cout << kUsage;
            return 0;
        }
        MakePackage(options);
        return 0;
    } catch (const Failure& failure) {
        std::cerr << "mkpackage: " << failure.what() << "\n";
        return 1;
    }
}
