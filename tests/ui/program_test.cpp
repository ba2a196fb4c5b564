// The real build/bin/lumivex as a user starts it: on an X display (Xvfb)
// its window shows the caption and closes through the window manager's
// protocol with status 0; without any display it says so and ends with 1;
// and installed, it comes with its desktop entry.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "test_support.h"

extern char** environ;

namespace lumivex::testing {
namespace {

using namespace std::chrono_literals;

std::filesystem::path BinDir() {
    if (const char* dir = std::getenv("LUMIVEX_BIN_DIR")) {
        return dir;
    }
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// The current environment less the display variables, plus `extra`.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" && name != "HOME" &&
            name != "XAUTHORITY") {
            env.push_back(text);
        }
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child process whose output goes to files in a scratch folder.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const ScratchDir& dir,
          const std::string& name)
        : out_(dir / (name + ".out")), err_(dir / (name + ".err")) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<char*> vars;
        for (const std::string& var : env)
            vars.push_back(const_cast<char*>(var.c_str()));
        vars.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), vars.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            Wait(5s);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    // The wait status, or nothing when the child still runs after `limit`.
    std::optional<int> Wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!status_ && pid_ > 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
            } else if (std::chrono::steady_clock::now() > end) {
                break;
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
        return status_;
    }
    std::string Stdout() const { return ReadText(out_); }
    std::string Stderr() const { return ReadText(err_); }

  private:
    std::filesystem::path out_, err_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a short command to its end and gives its exit code (-1 when it did not end).
int RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const ScratchDir& dir, std::string* output = nullptr) {
    Child child(argv, env, dir, "command");
    const std::optional<int> status = child.Wait(20s);
    if (output != nullptr)
        *output = child.Stdout() + child.Stderr();
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

constexpr const char* kCaption = "Lumivex - BSP map brightness adjustment tool";

// A private X server on the first free display number.
class VirtualDisplay {
  public:
    explicit VirtualDisplay(const ScratchDir& dir) {
        for (int number = 87; number < 120 && display_.empty(); ++number) {
            const std::string name = ":" + std::to_string(number);
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
                std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
                continue;
            }
            server_ = std::make_unique<Child>(
                std::vector<std::string>{"Xvfb", name, "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
                Environment({}), dir, "xvfb");
            if (!server_->started()) {
                reason_ = "Xvfb is not installed";
                return;
            }
            // Ready once a client can connect.
            for (int tries = 0; tries < 100; ++tries) {
                if (server_->Wait(50ms))
                    break;
                if (RunCommand({"xwininfo", "-root"}, Environment({"DISPLAY=" + name}), dir) == 0) {
                    display_ = name;
                    return;
                }
            }
            reason_ = "Xvfb did not start: " + server_->Stderr();
            server_.reset();
        }
    }
    const std::string& display() const { return display_; }
    const std::string& reason() const { return reason_; }

  private:
    std::unique_ptr<Child> server_;
    std::string display_;
    std::string reason_ = "no free display number";
};

TEST(DialogProgram, WindowShowsItsCaptionAndClosesThroughTheWindowManagerWithStatus0) {
    ScratchDir scratch;
    ScratchDir home;
    VirtualDisplay x(scratch);
    if (x.display().empty()) {
        GTEST_SKIP() << "no X display for the program: " << x.reason();
    }
    const std::vector<std::string> env =
        Environment({"DISPLAY=" + x.display(), "HOME=" + home.path().string()});
    Child program({(BinDir() / "lumivex").string()}, env, scratch, "lumivex");
    ASSERT_TRUE(program.started());

    std::string info;
    std::smatch id;
    const std::regex window_id("Window id: (0x[0-9a-f]+)");
    for (int tries = 0; tries < 200; ++tries) {
        ASSERT_FALSE(program.Wait(50ms)) << "lumivex ended early: " << program.Stderr();
        if (RunCommand({"xwininfo", "-name", kCaption}, env, scratch, &info) == 0 &&
            info.find("Map State: IsViewable") != std::string::npos) {
            break;
        }
    }
    ASSERT_TRUE(std::regex_search(info, id, window_id)) << info;
    EXPECT_NE(info.find("IsViewable"), std::string::npos) << info;

    std::string properties;
    ASSERT_EQ(
        RunCommand({"xprop", "-id", id[1].str(), "_NET_WM_NAME", "WM_PROTOCOLS"}, env, scratch, &properties),
        0);
    EXPECT_NE(properties.find(std::string("_NET_WM_NAME(UTF8_STRING) = \"") + kCaption + "\""),
              std::string::npos)
        << properties;
    EXPECT_NE(properties.find("WM_DELETE_WINDOW"), std::string::npos) << properties;

    ASSERT_EQ(RunCommand({(BinDir() / "x11_close_window").string(), id[1].str()}, env, scratch), 0);
    const std::optional<int> status = program.Wait(10s);
    ASSERT_TRUE(status) << "lumivex did not end after WM_DELETE_WINDOW";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0) << program.Stderr();
    EXPECT_EQ(home.Entries(), std::vector<std::string>{});
}

TEST(DialogProgram, WithoutADisplaySaysItCannotCreateTheDialogAndEndsWithStatus1) {
    ScratchDir scratch;
    ScratchDir home;
    Child program({(BinDir() / "lumivex").string()}, Environment({"HOME=" + home.path().string()}), scratch,
                  "lumivex");
    ASSERT_TRUE(program.started());
    const std::optional<int> status = program.Wait(20s);
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    const std::string err = program.Stderr();
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), "Can't create Dialog\n") << err;
}

TEST(DialogProgram, InstallsWithADesktopEntryThatTakesNoFiles) {
    ScratchDir scratch;
    ScratchDir prefix;
    std::string output;
    ASSERT_EQ(RunCommand(
                  {LUMIVEX_CMAKE_COMMAND, "--install", LUMIVEX_BUILD_DIR, "--prefix", prefix.path().string()},
                  Environment({}), scratch, &output),
              0)
        << output;
    const std::filesystem::path program = prefix / "bin" / "lumivex";
    ASSERT_TRUE(std::filesystem::exists(program)) << output;
    EXPECT_NE(std::filesystem::status(program).permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);
    const std::string entry = ReadText(prefix / "share" / "applications" / "lumivex.desktop");
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
    for (const char* line : {"\nType=Application\n", "\nName=Lumivex\n", "\nExec=lumivex\n"}) {
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    }
    // The dialog takes no command line, so it offers to open no file type.
    EXPECT_EQ(entry.find("MimeType"), std::string::npos);
    EXPECT_EQ(entry.find('%'), std::string::npos);
}

}  // namespace
}  // namespace lumivex::testing
