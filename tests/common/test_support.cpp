#include "test_support.h"

#include <algorithm>
#include <cstdlib>

#include "bsp/map_store.h"
#include "support/fatal_error.h"
#include "support/qdir.h"

#ifndef LUMIVEX_SHARED_DIR
#define LUMIVEX_SHARED_DIR ""
#endif

namespace lumivex::testing {

void ThrowingFatalErrorSink(const std::string& message) { throw FatalErrorRaised(message); }

std::string FatalMessageOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const FatalErrorRaised& raised) {
        return raised.what();
    }
    ADD_FAILURE() << "expected a fatal error, but the call returned";
    return "<no fatal error>";
}

std::string ExactStderr(const std::string& text) {
    std::string pattern = "^";
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "$";
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumivex-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // Tests may take write or search permission away; give it back first.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::filesystem::path> RealMaps() {
    std::vector<std::filesystem::path> maps;
    const std::filesystem::path dir = std::filesystem::path(LUMIVEX_SHARED_DIR) / "corpus" / "real";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (entry.path().extension() == ".bsp") {
            maps.push_back(entry.path());
        }
    }
    std::sort(maps.begin(), maps.end());
    return maps;
}

}  // namespace lumivex::testing
