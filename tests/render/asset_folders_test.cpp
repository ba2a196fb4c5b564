// The folders the preview searches for WAD files and sky images, over the
// layouts a game's folders take, and which of several copies wins.
#include "render/asset_folders.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::ScratchDir;
using Path = std::filesystem::path;

// Every folder from the one given up to the filesystem's root.
std::vector<Path> UpFrom(const Path& folder) {
    std::vector<Path> folders;
    // The loop has no end condition because a root is its own parent. Pushing before that check
    // puts the root in the list once: "/home/me" gives "/home/me", "/home", "/". An empty path is
    // its own parent too, so it gives one empty entry.
    for (Path f = folder;; f = f.parent_path()) {
        folders.push_back(f);
        if (f == f.parent_path()) {
            return folders;
        }
    }
}

TEST(AssetFolders, TheMapsFoldersAboveThenTheBaseGameThenTheNamedOnes) {
    const Path games = Path("/") / "games" / "hl";
    struct LayoutCase {
        const char* name;
        Path map_folder;
        std::vector<Path> extra;
        std::vector<Path> after_the_map;  // what follows the map's folder and those above it
    };
    // None of these folders are created here, so the expected lists rest on the names alone. The
    // base game's folder is expected beside the one holding "maps", even when the map lies deeper:
    // "/games/hl/cstrike/maps/test" still gives "/games/hl/valve". For a map of the base game
    // nothing is added, as that folder is already among those above it.
    const LayoutCase kCases[] = {
        {"a mod's maps", games / "cstrike" / "maps", {}, {games / "valve"}},
        {"a folder under a mod's maps", games / "cstrike" / "maps" / "test", {}, {games / "valve"}},
        {"MAPS in capitals", games / "dod" / "MAPS", {}, {games / "valve"}},
        {"the base game's own maps", games / "valve" / "maps", {}, {}},
        {"VALVE in capitals", games / "VALVE" / "maps", {}, {}},
        {"no maps folder", Path("/") / "home" / "me" / "work", {}, {}},
        {"named folders last, in order",
         games / "cstrike" / "maps",
         {"/wads/b", "/wads/a"},
         {games / "valve", "/wads/b", "/wads/a"}},
        {"named folders without a maps folder", Path("/") / "work", {"/wads"}, {"/wads"}},
    };
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The whole vector is compared, so a wrong order or a repeated folder fails as much as a
        // missing one.
        std::vector<Path> expected = UpFrom(c.map_folder);
        expected.insert(expected.end(), c.after_the_map.begin(), c.after_the_map.end());
        EXPECT_EQ(AssetFolders(c.map_folder, c.extra), expected);
    }
    // Stated apart from the table because UpFrom would expect one empty path here, while no map
    // folder must add nothing.
    EXPECT_EQ(AssetFolders({}, {}), std::vector<Path>{});
    EXPECT_EQ(AssetFolders({}, {"/wads"}), std::vector<Path>{"/wads"});
}

TEST(AssetFolders, TheFirstFolderHoldingTheFileWins) {
    ScratchDir dir;
    const Path mod = dir.path() / "cstrike";
    const Path base = dir.path() / "valve";
    const Path named = dir.path() / "wads";
    // Built once, before the folders exist, and reused by every case. The order is the maps
    // folder, the mod's, the scratch folder and those above it, then base, then named.
    const std::vector<Path> folders = AssetFolders(mod / "maps", {named});
    struct FindCase {
        const char* name;
        std::vector<Path> holders;  // folders given a copy of the file
        std::optional<Path> found;
    };
    const FindCase kCases[] = {
        {"beside the map and in the base game", {mod / "maps", base}, mod / "maps"},
        {"the mod's folder before the base game's", {mod, base, named}, mod},
        {"the base game before a named folder", {base, named}, base},
        {"only a named folder", {named}, named},
        {"nowhere", {}, std::nullopt},
    };
    for (const FindCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A copy left by an earlier case would win over later ones: the first case's, beside the
        // map, precedes every other holder.
        std::filesystem::remove_all(dir.path() / "cstrike");
        std::filesystem::remove_all(base);
        std::filesystem::remove_all(named);
        std::filesystem::create_directories(mod / "maps");
        for (const Path& holder : c.holders) {
            std::filesystem::create_directories(holder / "gfx" / "env");
            fixtures::WriteFileBytes(holder / "gfx" / "env" / "deserttrt.tga", {1});
        }
        // A folder of the name is not a file.
        std::filesystem::create_directories(dir.path() / "gfx" / "env" / "deserttrt.tga");
        // The scratch folder is searched before base and named, so a lookup that checked only that
        // the name exists would stop at the directory made there.
        const std::optional<Path> found = FindAsset(folders, Path("gfx") / "env" / "deserttrt.tga");
        if (c.found) {
            // Ends the test before an empty optional is dereferenced.
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(*found, *c.found / "gfx" / "env" / "deserttrt.tga");
        } else {
            EXPECT_EQ(found, std::nullopt);
        }
    }
}

}  // namespace
}  // namespace lumivex
