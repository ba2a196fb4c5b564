// IdentityOfFile: every name of one file gives one identity, and nothing
// else shares it. A link the system cannot make here (file links under
// Wine) is left out with a message; the rest runs on Windows too. And
// VersionOfFile: the same until the file is written to or replaced.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "support/file_identity.h"
#include "support/path_text.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::ScratchDir;
using fixtures::WriteFileBytes;

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
    return IdentityOfFile(TextOfPath(path));
}

TEST(IdentityOfFile, EveryNameOfOneFileGivesItsIdentity) {
    ScratchDir dir;
    const std::filesystem::path file = dir.path() / "map.bsp";
    WriteFileBytes(file, Bytes{1, 2, 3});
    std::filesystem::create_directory(dir.path() / "sub");
    const std::optional<FileIdentity> identity = IdentityOf(file);
    ASSERT_TRUE(identity.has_value());

    using Make = std::function<void(std::error_code&)>;
    const struct {
        const char* name;
        std::filesystem::path path;
        Make make;  // creates path, or leaves error set where the system cannot
    } names[] = {
        {"the same path", file, [](std::error_code&) {}},
        {"another spelling", dir.path() / "sub" / ".." / "." / "map.bsp", [](std::error_code&) {}},
        {"a hard link", dir.path() / "hard.bsp",
         [&](std::error_code& error) {
             std::filesystem::create_hard_link(file, dir.path() / "hard.bsp", error);
         }},
        {"a link", dir.path() / "link.bsp",
         [&](std::error_code& error) {
             std::filesystem::create_symlink(file, dir.path() / "link.bsp", error);
         }},
        {"a chain of links", dir.path() / "sub" / "chain.bsp",
         [&](std::error_code& error) {
             std::filesystem::create_symlink(dir.path() / "link.bsp", dir.path() / "sub" / "chain.bsp",
                                             error);
         }},
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name.name);
        std::error_code error;
        name.make(error);
        if (error) {
            std::cout << "Not made here, so not tried: " << name.name << " (" << error.message() << ")\n";
            continue;
        }
        EXPECT_EQ(IdentityOf(name.path), identity);
    }
}

TEST(IdentityOfFile, OtherFilesDifferAndAMissingFileHasNone) {
    ScratchDir dir;
    WriteFileBytes(dir.path() / "a.bsp", Bytes{1, 2, 3});
    WriteFileBytes(dir.path() / "b.bsp", Bytes{1, 2, 3});
    ASSERT_TRUE(IdentityOf(dir.path() / "a.bsp").has_value());
    ASSERT_TRUE(IdentityOf(dir.path() / "b.bsp").has_value());
    EXPECT_NE(IdentityOf(dir.path() / "a.bsp"), IdentityOf(dir.path() / "b.bsp"));
    EXPECT_EQ(IdentityOf(dir.path() / "missing.bsp"), std::nullopt);

    // A link that leads nowhere is no file either, where links can be made.
    std::error_code error;
    std::filesystem::create_symlink(dir.path() / "missing.bsp", dir.path() / "dangling.bsp", error);
    if (!error) {
        EXPECT_EQ(IdentityOf(dir.path() / "dangling.bsp"), std::nullopt);
    }
}

// What a save that copies from a map's file checks: looking twice gives one
// version, by the name and by an open stream; a write in place, a longer
// file or another file renamed over the name gives another.
TEST(VersionOfFile, ChangesWithEveryWriteOrReplacementAndOnlyThen) {
    ScratchDir dir;
    const std::filesystem::path file = dir.path() / "map.bsp";
    const std::string name = TextOfPath(file);
    const struct {
        const char* name;
        std::function<void()> change;  // nothing: looked at again, unchanged
    } cases[] = {
        {"looked at again", nullptr},
        {"written in place at the same size",
         [&] {
             std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
             stream.write("xyz", 3);
         }},
        {"grown", [&] { std::ofstream(file, std::ios::app | std::ios::binary) << "more"; }},
        {"replaced by a rename",
         [&] {
             WriteFileBytes(dir.path() / "new.bsp", Bytes{1, 2, 3});
             std::filesystem::rename(dir.path() / "new.bsp", file);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(file, Bytes{1, 2, 3});
        std::filesystem::last_write_time(file,
                                         std::filesystem::last_write_time(file) - std::chrono::hours(1));
        const std::optional<FileVersion> before = VersionOfFile(name);
        ASSERT_TRUE(before.has_value());
        EXPECT_EQ(before->identity, IdentityOfFile(name));
        EXPECT_EQ(before->size, 3);
        std::FILE* stream = std::fopen(name.c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(VersionOfOpenFile(stream), before);
        std::fclose(stream);
        if (c.change) {
            c.change();
            EXPECT_NE(VersionOfFile(name), before);
        } else {
            EXPECT_EQ(VersionOfFile(name), before);
        }
    }
    EXPECT_EQ(VersionOfFile(TextOfPath(dir.path() / "missing.bsp")), std::nullopt);
}

}  // namespace
}  // namespace lumivex
