# nlohmann/json for cross builds: the build machine's headers (see host_headers.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../host_headers.cmake)
lumivex_host_headers(nlohmann_json::nlohmann_json nlohmann json.hpp nlohmann_json_FOUND)
