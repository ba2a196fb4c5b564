/*
 * Turns the core's fatal errors into Refused exceptions and gives plain views of its global store
 * and entity table for comparison. ResetCoreState releases the module state and installs the
 * throwing sink. Failed checks end in Finding, which does not return, so the code after each check
 * relies on it having passed. The scratch folder's name is kept for the life of the process.
 */
#include "fuzz_harness.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "adjust/map_edit.h"
#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "fixtures.h"
#include "support/fatal_error.h"
#include "support/little_endian.h"

namespace lumivex::fuzz {

namespace {

void ThrowingSink(const std::string& message) { throw Refused{message}; }

std::string scratch_folder;

void RemoveScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_folder, ignored);
}

}  // namespace

void ResetCoreState() {
    lumivex::testing::ReleaseAllModuleState();
    // Set last, so the throwing sink is in place whatever the release did.
    SetFatalErrorSink(&ThrowingSink);
}

void Finding(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fputs("FINDING: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    // abort skips atexit handlers, so the scratch folder outlives a finding.
    std::abort();
}

const std::string& ScratchFolder() {
    if (scratch_folder.empty()) {
        const std::filesystem::path shm = "/dev/shm";
        std::error_code error;
        const std::filesystem::path base =
            std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
        std::string pattern = (base / "lumivex-fuzz-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so pattern then holds the real folder name.
        if (mkdtemp(pattern.data()) == nullptr) {
            Finding("cannot make a scratch folder under %s", base.c_str());
        }
        scratch_folder = pattern;
        std::atexit(&RemoveScratchFolder);
    }
    return scratch_folder;
}

Bytes StoreLumpBytes(int lump) {
    if (lump < 0 || lump >= LUMP_COUNT) {
        Finding("no lump %d", lump);
    }
    const LumpBytes held = LumpBytesOf(bsp_data, lump);
    if (held.data == nullptr) {
        return {};
    }
    // A copy, so it can still be compared after the store changes.
    return Bytes(held.data, held.data + held.size);
}

bool StoreIsEmpty() {
    for (const LumpInfo& info : lump_table) {
        // The entities lump is passed over: a store that still holds entity text can count as
        // empty.
        if (info.number != LUMP_ENTITIES && LumpBytesOf(bsp_data, info.number).data != nullptr) {
            return false;
        }
    }
    return true;
}

BspHeader HeaderOfImage(const std::uint8_t* image, std::size_t size) {
    if (size < static_cast<std::size_t>(BSP_HEADER_SIZE)) {
        Finding("an image of %zu bytes has no header", size);
    }
    const auto word = [image](std::size_t at) { return ReadLittleEndian<std::int32_t>(image + at); };
    BspHeader header{};
    header.version = word(0);
    for (std::size_t lump = 0; lump < LUMP_COUNT; ++lump) {
        // The version fills bytes 0 to 3, then each lump has an offset and a length: lump 2 has
        // them at 20 and 24.
        header.lumps[lump].offset = word(4 + 8 * lump);
        header.lumps[lump].length = word(8 + 8 * lump);
    }
    return header;
}

bool AnyPairHoldsQuote() {
    for (std::int32_t i = 0; i < num_entities; ++i) {
        for (const EntityPair& pair : entity_table[static_cast<std::size_t>(i)].pairs) {
            if (pair.key.find('"') != std::string::npos || pair.value.find('"') != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

std::string SkyNameFrom(const std::uint8_t* data, std::size_t size) {
    std::string sky;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != '"') {
            sky += static_cast<char>(data[i]);
        }
    }
    return sky;
}

bool SkyTextReadsBack(const std::string& sky_name) {
    // c_str() cuts the name at its first NUL, and substr then limits its length; only what is left
    // is compared.
    return std::string(sky_name.c_str()).substr(0, MAX_SKY_TEXT) != "$include";
}

Bytes ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Finding("cannot read %s", path.c_str());
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    // fclose is checked too, since buffered bytes may fail only when flushed. An empty file
    // passes, as 0 bytes written equals size 0.
    if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) {
        Finding("cannot write %s", path.c_str());
    }
}

bool FileExists(const std::string& path) {
    std::error_code error;
    // With the error code, a failed lookup gives false instead of throwing.
    return std::filesystem::exists(path, error);
}

}  // namespace lumivex::fuzz
