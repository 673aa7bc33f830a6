#include "resource_section.h"

#include <map>

namespace {

// Every data entry records this code page; nothing reads it.
const std::uint32_t kCodePage = 1252;
// LANG_NEUTRAL with SUBLANG_NEUTRAL: the entry is found whatever the
// user's language.
const std::uint16_t kNeutralLanguage = 0;
// An entry whose offset has this bit set points at another directory table.
const std::uint32_t kSubdirectory = 0x80000000;
// Each entry's data starts at this alignment; the filler belongs to no entry.
const std::uint32_t kDataAlignment = 8;

const std::size_t kTableHeaderSize = 16;
const std::size_t kDirectoryEntrySize = 8;
const std::size_t kDataEntrySize = 16;

using ById = std::map<std::uint16_t, const Bytes*>;
using ByType = std::map<std::uint16_t, ById>;

std::size_t TableSize(std::size_t entries)
{
    return kTableHeaderSize + entries * kDirectoryEntrySize;
}

// A directory table's header: no characteristics, no time stamp, no
// version, no named entries.
void AppendTableHeader(Bytes& out, std::size_t idEntries)
{
    Append32(out, 0);
    Append32(out, 0);
    Append16(out, 0);
    Append16(out, 0);
    Append16(out, 0);
    Append16(out, static_cast<std::uint16_t>(idEntries));
}

void AppendDirectoryEntry(Bytes& out, std::uint16_t id, std::size_t offset, std::uint32_t flags)
{
    Append32(out, id);
    Append32(out, static_cast<std::uint32_t>(offset) | flags);
}

ByType Sorted(const std::vector<Resource>& resources)
{
    ByType byType;
    for (const Resource& resource : resources) {
        if (!byType[resource.type].emplace(resource.id, &resource.data).second) {
            throw std::logic_error("two resources with the same type and identifier");
        }
    }
    return byType;
}

}  // namespace

// The section holds, in this order: the root table (one entry per type),
// one table per type (one entry per identifier), one table per resource
// (its one language), the data entries, and the data. The loader searches
// each table in order of the numbers, so the entries are sorted.
Bytes BuildResourceSection(const std::vector<Resource>& resources, std::uint32_t sectionRva)
{
    const ByType byType = Sorted(resources);
    const std::size_t count = resources.size();

    std::size_t typeTables = TableSize(byType.size());
    std::size_t languageTables = typeTables;
    for (const auto& [type, byId] : byType) {
        languageTables += TableSize(byId.size());
    }
    const std::size_t dataEntries = languageTables + count * TableSize(1);
    std::size_t dataOffset = dataEntries + count * kDataEntrySize;

    Bytes out;
    AppendTableHeader(out, byType.size());
    std::size_t next = typeTables;
    for (const auto& [type, byId] : byType) {
        AppendDirectoryEntry(out, type, next, kSubdirectory);
        next += TableSize(byId.size());
    }

    std::size_t index = 0;
    for (const auto& [type, byId] : byType) {
        AppendTableHeader(out, byId.size());
        for (const auto& entry : byId) {
            AppendDirectoryEntry(out, entry.first, languageTables + index++ * TableSize(1),
                                 kSubdirectory);
        }
    }

    for (index = 0; index < count; ++index) {
        AppendTableHeader(out, 1);
        AppendDirectoryEntry(out, kNeutralLanguage, dataEntries + index * kDataEntrySize, 0);
    }

    for (const auto& [type, byId] : byType) {
        for (const auto& [id, data] : byId) {
            dataOffset = AlignUp(dataOffset, kDataAlignment);
            Append32(out, static_cast<std::uint32_t>(sectionRva + dataOffset));
            Append32(out, static_cast<std::uint32_t>(data->size()));
            Append32(out, kCodePage);
            Append32(out, 0);
            dataOffset += data->size();
        }
    }

    for (const auto& [type, byId] : byType) {
        for (const auto& [id, data] : byId) {
            out.resize(AlignUp(out.size(), kDataAlignment));
            out.insert(out.end(), data->begin(), data->end());
        }
    }
    return out;
}
