// mkpackage: makes a package, a copy of the launcher image whose resources
// carry the launcher's icon and the programs that the launcher unpacks
// (numbered in package_resources.h, which the launcher reads them by).
// Usage: see kUsage, or run mkpackage -h.
#include "command_line.h"
#include "compression.h"
#include "files.h"
#include "launcher_icon.h"
#include "package_resources.h"
#include "pe_image.h"

#include <iostream>

namespace {

// The package's own entries. With the inflater, the launcher always expands it with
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
        // Refused here rather than failing on every user's machine.
        const Bytes inflater = ReadWholeFile(options.inflater);
        CheckLibraryImage(inflater, options.inflater);
        resources.push_back({PAYLOAD_RESOURCE_TYPE, INFLATER_RESOURCE_ID,
                             SzddCompress(inflater, options.inflater)});
        resources.push_back({PAYLOAD_RESOURCE_TYPE, PAYLOAD_RESOURCE_ID,
                             ZlibCompress(payload, payloadName)});
    } else if (options.store) {
        resources.push_back({PAYLOAD_RESOURCE_TYPE, PAYLOAD_RESOURCE_ID, payload});
    } else {
        resources.push_back({PAYLOAD_RESOURCE_TYPE, PAYLOAD_RESOURCE_ID,
                             SzddCompress(payload, payloadName)});
    }
    return resources;
}

void MakePackage(const Options& options)
{
    const Bytes launcher = ReadWholeFile(options.launcher);
    // Before the compression, which a refused image would make for nothing.
    CheckLauncherImage(launcher, options.launcher);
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
    } catch (const std::exception& error) {
        // No input should get here; if one does, it still gets one line.
        std::cerr << "mkpackage: " << error.what() << "\n";
        return 1;
    }
}
