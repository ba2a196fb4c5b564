/*
 * Lays out map images byte by byte in little-endian order and reads them back the same way,
 * whatever the host's byte order. The setters of MapBuilder only store choices and return the
 * builder for chaining. Build turns these into a header, the lumps in placement order with filler
 * before them, and trailing filler, and applies header overrides last. It changes nothing in the
 * builder, so one builder can give several images. HeaderOf and LumpOf take an image apart again
 * for comparison.
 */
#include "map_builder.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <stdexcept>

namespace lumivex::testing {

Bytes PatternBytes(std::size_t count, std::uint32_t seed) {
    Bytes bytes(count);
    std::uint32_t state = seed * 2654435761u + 1u;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after few steps.
        // Unsigned arithmetic wraps, so any seed is valid; seed 0 starts from state 1 and gives 60
        // as its first byte.
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

namespace {
void AppendWord(Bytes& bytes, std::int32_t value) {
    // Shifting the unsigned value avoids sign trouble: -2 is appended as FE FF FF FF.
    const auto u = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>(u >> shift));
    }
}
// Overwrites in place, so the four bytes from at must already exist.
void PutWord(Bytes& bytes, std::size_t at, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u >> (8 * i));
    }
}
std::int32_t GetWord(const Bytes& bytes, std::size_t at) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) {
        u |= static_cast<std::uint32_t>(bytes[at + static_cast<std::size_t>(i)]) << (8 * i);
    }
    return static_cast<std::int32_t>(u);
}
}  // namespace

Bytes TextureLump(const std::vector<std::int32_t>& offsets, const Bytes& texture_bytes) {
    Bytes bytes;
    // The offsets are written as given, without a check against texture_bytes, so a test may point
    // them anywhere. An empty list gives just four zero bytes.
    AppendWord(bytes, static_cast<std::int32_t>(offsets.size()));
    for (std::int32_t offset : offsets) {
        AppendWord(bytes, offset);
    }
    bytes.insert(bytes.end(), texture_bytes.begin(), texture_bytes.end());
    return bytes;
}

Bytes EntityLump(const std::string& text, bool terminate) {
    Bytes bytes(text.begin(), text.end());
    if (terminate) {
        bytes.push_back(0);
    }
    return bytes;
}

// Until Placement is called, lumps lie in the order of their numbers.
MapBuilder::MapBuilder() { std::iota(placement_.begin(), placement_.end(), 0); }

MapBuilder& MapBuilder::Version(std::int32_t version) {
    version_ = version;
    return *this;
}
MapBuilder& MapBuilder::Lump(int lump, Bytes bytes) {
    lumps_[static_cast<std::size_t>(lump)] = std::move(bytes);
    return *this;
}
MapBuilder& MapBuilder::Records(int lump, std::int32_t count) {
    // The seed is the lump number plus one, so two lumps with equal record sizes still differ,
    // while repeated calls give the same bytes.
    const auto size = static_cast<std::size_t>(lump_table[static_cast<std::size_t>(lump)].record_size);
    return Lump(lump,
                PatternBytes(size * static_cast<std::size_t>(count), static_cast<std::uint32_t>(lump + 1)));
}
MapBuilder& MapBuilder::Entities(const std::string& text, bool terminate) {
    return Lump(LUMP_ENTITIES, EntityLump(text, terminate));
}
MapBuilder& MapBuilder::Placement(const std::array<int, LUMP_COUNT>& order) {
    placement_ = order;
    return *this;
}
MapBuilder& MapBuilder::Alignment(int alignment) {
    alignment_ = alignment;
    return *this;
}
MapBuilder& MapBuilder::Gap(int bytes) {
    gap_ = bytes;
    return *this;
}
MapBuilder& MapBuilder::Trailing(int bytes) {
    trailing_ = bytes;
    return *this;
}
MapBuilder& MapBuilder::Entry(int lump, std::int32_t offset, std::int32_t length) {
    entries_[static_cast<std::size_t>(lump)] = std::make_pair(offset, length);
    return *this;
}

Bytes MapBuilder::Build() const {
    // The header's room is taken first and its entries are filled in as each lump's position
    // becomes known.
    Bytes image(BSP_HEADER_SIZE, 0);
    PutWord(image, 0, version_);
    std::uint8_t filler = 0xA5;
    for (int lump : placement_) {
        for (int i = 0; i < gap_; ++i) {
            image.push_back(filler++);
        }
        // Aligning follows the gap, so the gap can grow: at size 130 with gap 3 and alignment 4,
        // the filler runs through 133 to 136, where the lump starts. An alignment of 0 or 1 skips
        // the loop and so the division.
        while (alignment_ > 1 && image.size() % static_cast<std::size_t>(alignment_) != 0) {
            image.push_back(filler++);
        }
        const Bytes& bytes = lumps_[static_cast<std::size_t>(lump)];
        // Entries of 8 bytes follow the 4-byte version, so lump 2 has its offset at 20 and its
        // length at 24. An empty lump still gets its current position, with length 0.
        const std::size_t entry = 4 + 8 * static_cast<std::size_t>(lump);
        PutWord(image, entry, static_cast<std::int32_t>(image.size()));
        PutWord(image, entry + 4, static_cast<std::int32_t>(bytes.size()));
        image.insert(image.end(), bytes.begin(), bytes.end());
    }
    for (int i = 0; i < trailing_; ++i) {
        image.push_back(filler++);
    }
    // Must come after the layout, which writes every placed lump's entry. Only the header changes;
    // the lump's bytes stay where they were put.
    for (int lump = 0; lump < LUMP_COUNT; ++lump) {
        if (const auto& entry = entries_[static_cast<std::size_t>(lump)]) {
            PutWord(image, 4 + 8 * static_cast<std::size_t>(lump), entry->first);
            PutWord(image, 8 + 8 * static_cast<std::size_t>(lump), entry->second);
        }
    }
    return image;
}

void MapBuilder::WriteTo(const std::filesystem::path& path) const { WriteFileBytes(path, Build()); }

MapBuilder SmallMap(const std::string& entity_text) {
    MapBuilder builder;
    builder.Records(LUMP_PLANES, 3)
        .Records(LUMP_LEAVES, 2)
        .Records(LUMP_VERTICES, 5)
        .Records(LUMP_NODES, 1)
        .Records(LUMP_TEXTURE_INFO, 1)
        .Records(LUMP_FACES, 1)
        .Records(LUMP_CLIP_NODES, 3)
        .Records(LUMP_MARK_SURFACES, 3)
        .Records(LUMP_SURFACE_EDGES, 4)
        .Records(LUMP_EDGES, 5)
        .Records(LUMP_MODELS, 1)
        .Lump(LUMP_LIGHTING, PatternBytes(9, 99))
        .Lump(LUMP_TEXTURES, TextureLump({}))
        .Entities(entity_text);
    // Callers can chain more setters onto the copy; a later Lump or Records call replaces that
    // lump's bytes.
    return builder;
}

BspHeader HeaderOf(const Bytes& image) {
    // Covers all the GetWord calls below, which do not check their range.
    if (image.size() < BSP_HEADER_SIZE) {
        throw std::runtime_error("image shorter than a header");
    }
    BspHeader header{};
    header.version = GetWord(image, 0);
    for (std::size_t lump = 0; lump < LUMP_COUNT; ++lump) {
        header.lumps[lump].offset = GetWord(image, 4 + 8 * lump);
        header.lumps[lump].length = GetWord(image, 8 + 8 * lump);
    }
    return header;
}

Bytes LumpOf(const Bytes& image, int lump) {
    // Offset and length are used as they stand, so the entry must lie within the image; an entry
    // overridden to point outside does not qualify.
    const LumpEntry entry = HeaderOf(image).lumps[static_cast<std::size_t>(lump)];
    const auto begin = image.begin() + entry.offset;
    return Bytes(begin, begin + entry.length);
}

Bytes ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    // Stream-buffer iterators take every byte, whitespace included; an empty file gives an empty
    // vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace lumivex::testing
