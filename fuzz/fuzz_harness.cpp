#include "fuzz_harness.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "support/fatal_error.h"

namespace lumivex::fuzz {

namespace {

std::string scratch_folder;

void RemoveScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_folder, ignored);
}

}  // namespace

void ThrowRefused(const std::string& message) { throw Refused{message}; }

void Finding(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fputs("FINDING: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

const std::string& ScratchFolder() {
    if (scratch_folder.empty()) {
        const std::filesystem::path shm = "/dev/shm";
        std::error_code error;
        const std::filesystem::path base =
            std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
        std::string pattern = (base / "lumivex-fuzz-XXXXXX").string();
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
    return Bytes(held.data, held.data + held.size);
}

bool StoreIsEmpty() {
    for (const LumpInfo& info : lump_table) {
        if (info.number != LUMP_ENTITIES && LumpBytesOf(bsp_data, info.number).data != nullptr) {
            return false;
        }
    }
    return true;
}

const char* UnwritableReasonOfAnyPair() {
    for (std::int32_t i = 0; i < num_entities; ++i) {
        for (const EntityPair& pair : entity_table[static_cast<std::size_t>(i)].pairs) {
            for (const std::string* text : {&pair.key, &pair.value}) {
                if (const char* reason = UnwritableTextReason(*text)) {
                    return reason;
                }
            }
        }
    }
    return nullptr;
}

bool EndsWithReason(const std::string& message, const char* reason) {
    const std::size_t length = std::strlen(reason);
    return message.size() >= length && message.compare(message.size() - length, length, reason) == 0;
}

}  // namespace lumivex::fuzz
