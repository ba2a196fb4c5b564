// Which file a map named on a command line is read from: an editor's
// "$path\$file" names the map without its ".bsp".
#pragma once

#include <string>

namespace lumivex {

// The name as given when that file exists or already ends with ".bsp" (in
// any letter case); otherwise NAME.bsp when that file exists; otherwise the
// name as given, for the error that names it.
std::string MapPathToRead(const std::string& given);

}  // namespace lumivex
