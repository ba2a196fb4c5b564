// What every fuzz target shares: a fatal-error sink that unwinds to the
// harness (each run starts with ResetAllModuleState(&ThrowRefused)), a
// scratch folder, and the store's lumps as bytes for comparisons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bsp/bsp_format.h"
#include "fixtures.h"

namespace lumivex::fuzz {

using Bytes = std::vector<std::uint8_t>;

// Thrown by the fuzz sink: the input was refused through FatalError.
struct Refused {
    std::string message;
};

// The fatal-error sink of the targets, which pass it to ResetAllModuleState
// before each run: throws Refused.
void ThrowRefused(const std::string& message);

// Runs fn; false when it was refused through FatalError.
template <typename Fn>
bool Accepted(Fn&& fn, std::string* message = nullptr) {
    try {
        fn();
        return true;
    } catch (const Refused& refused) {
        if (message != nullptr) {
            *message = refused.message;
        }
        return false;
    }
}

// A finding: prints what broke and aborts, so libFuzzer keeps the input.
[[noreturn]] void Finding(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A folder of this process for files a target writes; removed at exit.
// On tmpfs when the machine has one, so that the save's fsync costs nothing.
const std::string& ScratchFolder();

// The bytes the store holds for one lump, in host order (the file's order on
// this little-endian machine); empty when the array is absent.
Bytes StoreLumpBytes(int lump);

// True when every array of the store is absent.
bool StoreIsEmpty();

// Header entries of a file image, read as little-endian words.
BspHeader HeaderOfImage(const std::uint8_t* image, std::size_t size);

// True when a parsed key or value holds a double quote, which the quoted
// normal form cannot write (README.md, findings); such inputs are set aside
// until that is settled, so that the targets look for anything else.
bool AnyPairHoldsQuote();

// A sky name made of input bytes. A double quote cannot be written inside a
// quoted value (see README.md, findings), so it is left out here.
std::string SkyNameFrom(const std::uint8_t* data, std::size_t size);

// False for the one sky text that reads back as a directive, "$include"
// (README.md, findings); such inputs are set aside like quotes.
bool SkyTextReadsBack(const std::string& sky_name);

Bytes ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size);
bool FileExists(const std::string& path);

}  // namespace lumivex::fuzz
