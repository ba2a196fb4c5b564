// The --info summary of a map, as text for people and as one line of JSON
// for scripts.
#pragma once

#include <string>

namespace lumivex::cli {

// The summary of the map that is loaded for editing, input as its name.
std::string DescribeLoadedMap(const std::string& input);

// The same summary as one line of JSON, without a line feed.
std::string DescribeLoadedMapAsJson(const std::string& input);

}  // namespace lumivex::cli
