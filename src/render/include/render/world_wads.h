// The WAD files a map's world names in its "wad" key, as the preview reads
// them: each file once however many names lead to it, and all of them
// together within a budget of bytes, so that a key naming one WAD a
// thousand times costs what naming it once does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "render/mip_texture.h"
#include "support/stop_flag.h"

namespace lumivex {

// The WAD files of one map read together: at most this many bytes.
inline constexpr std::int64_t MAX_WORLD_WADS_SIZE = std::int64_t{2} << 30;

// The files the list names (names separated by ';'; the tools that write
// the key run on Windows, so only each name's file part counts), each the
// first of that name in the folders that opens, in the list's order. A
// name that leads to a file already tried (the same file, by its identity:
// a link, a hard link, another folder's name for it) reads nothing again:
// the file read is already in the list, or it did not open. A file that
// would take the files read past budget bytes is not read, as if it were
// not there. Nothing once stop reads true.
std::vector<WadFile> OpenWorldWads(const std::string& wad_list,
                                   const std::vector<std::filesystem::path>& folders,
                                   std::int64_t budget = MAX_WORLD_WADS_SIZE, StopFlag stop = nullptr);

}  // namespace lumivex
