#include "command_line.h"

#include "bytes.h"
#include "launcher_icon.h"
#include "package_resources.h"

#include <algorithm>

// A number of package_resources.h as text, for the usage.
#define TEXT_OF(number) #number
#define NUMBER_TEXT(name) TEXT_OF(name)

const char kUsage[] =
    "usage: mkpackage [--launcher FILE] [--inflater FILE] -o PACKAGE PAYLOAD\n"
    "       mkpackage [--launcher FILE] --no-inflater [--store] -o PACKAGE PAYLOAD\n"
    "       mkpackage [--launcher FILE] --entry TYPE/ID=FILE [--entry ...] -o PACKAGE\n"
    "\n"
    "Makes PACKAGE: the launcher image with its icon and, under resource type "
    NUMBER_TEXT(PAYLOAD_RESOURCE_TYPE) ",\n"
    "  by default     " NUMBER_TEXT(INFLATER_RESOURCE_ID) ": the inflater library, SZDD-compressed;\n"
    "                 " NUMBER_TEXT(PAYLOAD_RESOURCE_ID) ": PAYLOAD, deflated into one zlib stream;\n"
    "  --no-inflater  " NUMBER_TEXT(PAYLOAD_RESOURCE_ID) " only: PAYLOAD, SZDD-compressed;\n"
    "  --store        with --no-inflater, " NUMBER_TEXT(PAYLOAD_RESOURCE_ID)
    " only: PAYLOAD unchanged.\n"
    "  --entry TYPE/ID=FILE\n"
    "                 instead: only the entries named, each holding FILE's bytes\n"
    "                 unchanged (TYPE and ID are numbers from 1 to 65535).\n"
    "  --launcher FILE  the launcher image (default " SXE_LAUNCHER_IMAGE ")\n"
    "  --inflater FILE  the inflater library (default " SXE_INFLATER_IMAGE ")\n"
    "  -h               show this text\n";

namespace {

// Only builds the error; the caller has to throw it.
Failure Bad(const std::string& text)
{
    return Failure(text + " (mkpackage -h shows the usage)");
}

// A resource number: decimal digits only, 1 to 65535.
std::optional<std::uint16_t> ParseNumber(const std::string& text)
{
    // At most five digits reach stoul, so it cannot overflow; 99999 gets that far and then fails
    // the range test. Leading zeros pass: 00099 is 99.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const unsigned long value = std::stoul(text);
    if (value < 1 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

EntryFile ParseEntry(const std::string& text)
{
    // The first slash and the first equals sign divide the text, so the path may contain both:
    // 99/1=/tmp/a=b gives type 99, id 1 and path /tmp/a=b. In 99=1/2 the slash comes too late and
    // the entry is refused.
    const std::size_t slash = text.find('/');
    const std::size_t equals = text.find('=');
    if (slash != std::string::npos && equals != std::string::npos && slash < equals) {
        const auto type = ParseNumber(text.substr(0, slash));
        const auto id = ParseNumber(text.substr(slash + 1, equals - slash - 1));
        const std::string path = text.substr(equals + 1);
        if (type && id && !path.empty()) {
            return {*type, *id, path};
        }
    }
    throw Bad("bad --entry " + text + ": expected TYPE/ID=FILE, with numbers from 1 to 65535");
}

std::string Name(const EntryFile& entry)
{
    return std::to_string(entry.type) + "/" + std::to_string(entry.id);
}

// Every entry is a resource of its own, and the icon's are taken.
void CheckEntries(const std::vector<EntryFile>& entries)
{
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if ((it->type == kIconType && (it->id == kColourIconId || it->id == kMonochromeIconId)) ||
            (it->type == kIconGroupType && it->id == kIconGroupId)) {
            throw Bad("--entry " + Name(*it) + " would replace part of the launcher's icon");
        }
        // Ending the search at the current entry compares it with earlier ones and not with
        // itself, so the later of two equals is reported.
        if (std::any_of(entries.begin(), it, [&](const EntryFile& earlier) {
                return earlier.type == it->type && earlier.id == it->id;
            })) {
            throw Bad("--entry " + Name(*it) + " is given twice");
        }
    }
}

// options.inflater has a default and cannot show whether --inflater was used, so that is passed in
// separately.
void CheckCombination(const Options& options, bool inflaterGiven)
{
    if (options.output.empty()) {  // -o gives no empty value
        throw Bad("no package named: use -o PACKAGE");
    }
    if (!options.entries.empty()) {
        if (options.payload) {
            throw Bad("a payload file and --entry exclude each other");
        }
        if (!options.withInflater || options.store || inflaterGiven) {
            throw Bad("--entry takes no --inflater, --no-inflater or --store");
        }
        CheckEntries(options.entries);
        // The checks below demand a payload, which entries forbid.
        return;
    }
    if (!options.payload) {
        throw Bad("no payload file named");
    }
    if (options.store && options.withInflater) {
        throw Bad("--store needs --no-inflater: with the inflater the payload is a zlib stream");
    }
    if (inflaterGiven && !options.withInflater) {
        throw Bad("--inflater and --no-inflater exclude each other");
    }
}

}  // namespace

Options ParseCommandLine(const std::vector<std::string>& arguments)
{
    Options options;
    bool outputGiven = false;
    bool launcherGiven = false;
    bool inflaterGiven = false;
    bool noInflaterGiven = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Moves i past the value, so that the loop does not read it as an argument of its own.
        // Whatever is not empty is accepted, even if it looks like an option: -o -h names a
        // package called -h. argument stays bound to the option's name, as the message needs.
        auto value = [&]() -> const std::string& {
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
                throw Bad(argument + " needs a value");
            }
            return arguments[++i];
        };
        auto once = [&](bool& given) {
            if (given) {
                throw Bad(argument + " is given twice");
            }
            given = true;
        };

        // Returning here skips CheckCombination, so -h needs neither -o nor a payload; a bad
        // argument before it still throws first.
        if (argument == "-h") {
            options.help = true;
            return options;
        } else if (argument == "-o") {
            once(outputGiven);
            options.output = value();
        } else if (argument == "--launcher") {
            once(launcherGiven);
            options.launcher = value();
        } else if (argument == "--inflater") {
            once(inflaterGiven);
            options.inflater = value();
        } else if (argument == "--no-inflater") {
            once(noInflaterGiven);
            options.withInflater = false;
        } else if (argument == "--store") {
            // options.store is its own record of being given: once sets it and refuses a second
            // --store.
            once(options.store);
        } else if (argument == "--entry") {
            // May be repeated, so once is not called; CheckEntries looks for duplicate numbers at
            // the end.
            options.entries.push_back(ParseEntry(value()));
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone - is too short to count as an option and is taken as the payload's name.
            throw Bad("unknown option " + argument);
        } else if (options.payload) {
            throw Bad("more than one payload file: " + *options.payload + " and " + argument);
        } else {
            options.payload = argument;
        }
    }
    CheckCombination(options, inflaterGiven);
    return options;
}
