#include "test_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <process.h>
#endif

#include "bsp/map_store.h"
#include "support/fatal_error.h"
#include "support/qdir.h"

namespace lumivex::fixtures {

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

std::string ConsoleErrorLine(const std::string& message) {
    return "Error: " + message + (message.ends_with('\n') ? "" : "\n");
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

#ifdef _WIN32
namespace {
bool InDeathTestChild() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

// The test process that owns the scratch folders; a death-test child takes
// its parent's from the environment.
const std::string& ScratchOwner() {
    static const std::string owner = [] {
        const char* inherited = std::getenv("LUMIVEX_SCRATCH_OWNER");
        if (InDeathTestChild() && inherited != nullptr) {
            return std::string(inherited);
        }
        const std::string own = std::to_string(_getpid());
        _putenv_s("LUMIVEX_SCRATCH_OWNER", own.c_str());
        return own;
    }();
    return owner;
}

// A death test runs its test again in a new process here, where the folder
// must have the same name: it comes from the owning process, the test's
// name and how many folders the test has made so far.
std::filesystem::path ScratchPathOfThisTest() {
    static std::string test;
    static int made = 0;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name =
        info == nullptr ? std::string() : std::string(info->test_suite_name()) + "." + info->name();
    if (name != test) {
        test = name;
        made = 0;
    }
    std::uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    char folder[64];
    std::snprintf(folder, sizeof folder, "lumivex-test-%s-%08x-%d", ScratchOwner().c_str(), hash, made++);
    return std::filesystem::temp_directory_path() / folder;
}
}  // namespace
#endif

ScratchDir::ScratchDir() {
#ifdef _WIN32
    path_ = ScratchPathOfThisTest();
    if (InDeathTestChild()) {
        return;  // the parent made the folder and removes it
    }
    std::error_code ignored;
    if (!std::filesystem::create_directory(path_, ignored)) {
        throw std::runtime_error("cannot create " + path_.string());
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "lumivex-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
#endif
}

ScratchDir::~ScratchDir() {
#ifdef _WIN32
    if (InDeathTestChild()) {
        return;
    }
#endif
    std::error_code ignored;
    // Tests may take write or search permission away; give it back first.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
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

}  // namespace lumivex::fixtures
