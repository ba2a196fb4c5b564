// The search order of the files a map names, as the game's file system
// searches the mod, then the base game.
#include "render/asset_folders.h"

#include <system_error>

#include "support/ascii_case.h"
#include "support/path_text.h"

namespace lumivex {

namespace {

bool IsNamed(const std::filesystem::path& folder, const char* name) {
    return EqualsFoldingAscii(TextOfPath(folder.filename()), name);
}

// The base game's folder for the maps folder at or above the map's, if any.
std::optional<std::filesystem::path> BaseGameFolder(const std::vector<std::filesystem::path>& above) {
    for (const std::filesystem::path& folder : above) {
        if (!IsNamed(folder, MAPS_FOLDER)) {
            continue;
        }
        const std::filesystem::path mod = folder.parent_path();
        if (mod == folder || IsNamed(mod, BASE_GAME_FOLDER)) {
            return std::nullopt;
        }
        return mod.parent_path() / BASE_GAME_FOLDER;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::filesystem::path> AssetFolders(const std::filesystem::path& map_folder,
                                                const std::vector<std::filesystem::path>& extra_folders) {
    std::vector<std::filesystem::path> folders;
    for (std::filesystem::path folder = map_folder; !folder.empty(); folder = folder.parent_path()) {
        folders.push_back(folder);
        if (folder == folder.parent_path()) {
            break;
        }
    }
    if (const std::optional<std::filesystem::path> base = BaseGameFolder(folders)) {
        folders.push_back(*base);
    }
    folders.insert(folders.end(), extra_folders.begin(), extra_folders.end());
    return folders;
}

std::optional<std::filesystem::path> FindAsset(const std::vector<std::filesystem::path>& folders,
                                               const std::filesystem::path& relative) {
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        const std::filesystem::path candidate = folder / relative;
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace lumivex
