// A map's name completed with ".bsp" only when the name as given is no file.
#include "support/map_to_read.h"

#include <filesystem>
#include <system_error>

#include "support/ascii_case.h"
#include "support/file_names.h"
#include "support/path_text.h"

namespace lumivex {

namespace {

bool IsFile(const std::string& path) {
    // With the error code, a lookup that fails counts as no file instead of throwing.
    std::error_code error;
    return std::filesystem::exists(PathOfText(path), error);
}

bool EndsWithMapExtension(const std::string& path) {
    const std::string suffix = std::string(".") + BSP_EXTENSION;
    // A shorter path would wrap the unsigned subtraction below.
    if (path.size() < suffix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (FoldAscii(path[path.size() - suffix.size() + i]) != suffix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string MapPathToRead(const std::string& given) {
    // The suffix test comes first, so "a.BSP" returns without a disk lookup.
    if (EndsWithMapExtension(given) || IsFile(given)) {
        return given;
    }
    // Unlike WithMapExtension, a name with another dot is completed too: "a.b" is tried as
    // "a.b.bsp".
    const std::string completed = given + "." + BSP_EXTENSION;
    return IsFile(completed) ? completed : given;
}

}  // namespace lumivex
