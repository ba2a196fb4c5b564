// The real build/bin/lumivex as a user starts it: on an X display (Xvfb)
// its window shows the caption and closes through the window manager's
// protocol with status 0; without any display it says so and ends with 1,
// though it answers --version, and its manual page documents what --help
// lists; and installed, it comes with its desktop entry, which opens maps
// of the file type it installs, its icon and its manual page.
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "child_process.h"
#include "fixtures.h"
#include "test_support.h"

extern char** environ;

namespace lumivex::fixtures {
namespace {

using namespace std::chrono_literals;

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

ChildOptions WithEnvironment(const std::vector<std::string>& env) {
    ChildOptions options;
    options.environment = env;
    return options;
}

// Runs a short command to its end and gives its exit code (-1 when it did not end).
int RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               std::string* output = nullptr) {
    const ChildResult result = RunChild(argv, WithEnvironment(env));
    if (output != nullptr)
        *output = result.out + result.err;
    return result.exited && !result.timed_out ? result.status : -1;
}

constexpr const char* kCaption = "Lumivex - BSP map brightness adjustment tool";

// A display number is taken while its lock file names a live process, or
// when it has a socket but no lock. A lock left by a server that was killed
// is no hindrance: Xvfb replaces it and the socket.
bool DisplayTaken(int number) {
    std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
    if (!lock) {
        return std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number));
    }
    long pid = 0;
    if (!(lock >> pid) || pid <= 0) {
        return true;
    }
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// A private X server on the first free display number.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        for (int number = 87; number < 120 && display_.empty(); ++number) {
            const std::string name = ":" + std::to_string(number);
            if (DisplayTaken(number)) {
                continue;
            }
            server_ = std::make_unique<ChildProcess>(
                std::vector<std::string>{"Xvfb", name, "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
                WithEnvironment(Environment({})));
            if (!server_->started()) {
                reason_ = "Xvfb is not installed";
                return;
            }
            // Ready once a client can connect.
            for (int tries = 0; tries < 100; ++tries) {
                if (server_->Wait(50ms))
                    break;
                if (RunCommand({"xwininfo", "-root"}, Environment({"DISPLAY=" + name})) == 0) {
                    display_ = name;
                    return;
                }
            }
            reason_ = "Xvfb did not start: " + server_->result().err;
            server_.reset();
        }
    }
    const std::string& display() const { return display_; }
    const std::string& reason() const { return reason_; }

  private:
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
    std::string reason_ = "no free display number";
};

TEST(DialogProgram, WindowShowsItsCaptionAndClosesThroughTheWindowManagerWithStatus0) {
    ScratchDir home;
    VirtualDisplay x;
    if (x.display().empty()) {
        GTEST_SKIP() << "no X display for the program: " << x.reason();
    }
    const std::vector<std::string> env =
        Environment({"DISPLAY=" + x.display(), "HOME=" + home.path().string()});
    ChildProcess program({BuiltProgram("lumivex").string()}, WithEnvironment(env));
    ASSERT_TRUE(program.started());

    std::string info;
    std::smatch id;
    const std::regex window_id("Window id: (0x[0-9a-f]+)");
    for (int tries = 0; tries < 200; ++tries) {
        ASSERT_FALSE(program.Wait(50ms)) << "lumivex ended early: " << program.result().err;
        if (RunCommand({"xwininfo", "-name", kCaption}, env, &info) == 0 &&
            info.find("Map State: IsViewable") != std::string::npos) {
            break;
        }
    }
    ASSERT_TRUE(std::regex_search(info, id, window_id)) << info;
    EXPECT_NE(info.find("IsViewable"), std::string::npos) << info;

    std::string properties;
    ASSERT_EQ(RunCommand({"xprop", "-id", id[1].str(), "_NET_WM_NAME", "WM_PROTOCOLS"}, env, &properties), 0);
    EXPECT_NE(properties.find(std::string("_NET_WM_NAME(UTF8_STRING) = \"") + kCaption + "\""),
              std::string::npos)
        << properties;
    EXPECT_NE(properties.find("WM_DELETE_WINDOW"), std::string::npos) << properties;

    ASSERT_EQ(RunCommand({BuiltProgram("x11_close_window").string(), id[1].str()}, env), 0);
    ASSERT_TRUE(program.Wait(10s)) << "lumivex did not end after WM_DELETE_WINDOW";
    const ChildResult& status = program.result();
    ASSERT_TRUE(status.exited) << "ended by signal " << status.term_signal;
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(home.Entries(), std::vector<std::string>{});
}

// "lumivex canyon.bsp", as a file manager's "Open with" starts it: the map
// given relative to the working folder, after one of Qt's own options, is
// loaded at start; its preview opens beside it.
TEST(DialogProgram, AMapOnTheCommandLineIsLoadedAtStart) {
    ScratchDir home;
    ScratchDir maps;
    SmallMap("{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n").WriteTo(maps / "canyon.bsp");
    VirtualDisplay x;
    if (x.display().empty()) {
        GTEST_SKIP() << "no X display for the program: " << x.reason();
    }
    const std::vector<std::string> env =
        Environment({"DISPLAY=" + x.display(), "HOME=" + home.path().string()});
    ChildOptions options = WithEnvironment(env);
    options.folder = maps.path();
    ChildProcess program({BuiltProgram("lumivex").string(), "-platform", "xcb", "canyon.bsp"}, options);
    ASSERT_TRUE(program.started());

    std::string info;
    for (int tries = 0; tries < 200; ++tries) {
        ASSERT_FALSE(program.Wait(50ms)) << "lumivex ended early: " << program.result().err;
        if (RunCommand({"xwininfo", "-name", "Lumivex preview - canyon.bsp"}, env, &info) == 0 &&
            info.find("Map State: IsViewable") != std::string::npos) {
            break;
        }
    }
    EXPECT_NE(info.find("IsViewable"), std::string::npos) << "no preview of the map: " << info;
    std::smatch id;
    ASSERT_EQ(RunCommand({"xwininfo", "-name", "Lumivex - canyon.bsp"}, env, &info), 0) << info;
    ASSERT_TRUE(std::regex_search(info, id, std::regex("Window id: (0x[0-9a-f]+)"))) << info;
    ASSERT_EQ(RunCommand({BuiltProgram("x11_close_window").string(), id[1].str()}, env), 0);
    ASSERT_TRUE(program.Wait(10s)) << "lumivex did not end after WM_DELETE_WINDOW";
    EXPECT_EQ(program.result().status, 0) << program.result().err;
}

TEST(DialogProgram, WithoutADisplaySaysItCannotCreateTheDialogAndEndsWithStatus1) {
    ScratchDir home;
    ChildProcess program({BuiltProgram("lumivex").string()},
                         WithEnvironment(Environment({"HOME=" + home.path().string()})));
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.Wait(20s));
    const ChildResult& status = program.result();
    ASSERT_TRUE(status.exited) << "ended by signal " << status.term_signal;
    EXPECT_EQ(status.status, 1);
    const std::string err = status.err;
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), "Can't create Dialog\n") << err;
}

// --version and --help need no display; Qt's own options still reach Qt.
TEST(DialogProgram, AnswersVersionAndHelpWithoutADisplay) {
    struct Case {
        std::vector<std::string> args;
        std::string out_start;
    };
    const std::string version = std::string("lumivex ") + LUMIVEX_VERSION + "\n";
    const Case cases[] = {
        {{"--version"}, version},
        {{"-platform", "offscreen", "--version"}, version},
        {{"--help"},
         "Opens the Lumivex dialog, which brightens or darkens a BSP version 30 map.\n"
         "Usage: lumivex [OPTIONS] [MAP]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> argv{BuiltProgram("lumivex").string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ChildResult result = RunChild(argv, WithEnvironment(Environment({})));
        ASSERT_TRUE(result.exited && !result.timed_out);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out.substr(0, c.out_start.size()), c.out_start);
        EXPECT_EQ(result.err, "");
    }
}

// Every option --help lists, and no other, has an entry in the manual page,
// and so has every argument.
TEST(DialogProgram, ManualPageDocumentsWhatHelpLists) {
    const ChildResult help =
        RunChild({BuiltProgram("lumivex").string(), "--help"}, WithEnvironment(Environment({})));
    ASSERT_EQ(help.status, 0) << help.err;
    const CommandLineNames in_help = NamesInHelp(help.out);
    const CommandLineNames in_manual = NamesInManualPage(LUMIVEX_MANUAL_PAGE);
    EXPECT_EQ(in_help.options, (std::set<std::string>{"-h", "--help", "--version"}));
    EXPECT_EQ(in_manual.options, in_help.options);
    EXPECT_EQ(in_manual.arguments, std::set<std::string>{"MAP"});
    EXPECT_EQ(in_manual.arguments, in_help.arguments) << help.out;
}

TEST(DialogProgram, InstallsWithADesktopEntryThatOpensMapsOfItsFileType) {
    ScratchDir prefix;
    std::string output;
    ASSERT_EQ(RunCommand(
                  {LUMIVEX_CMAKE_COMMAND, "--install", LUMIVEX_BUILD_DIR, "--prefix", prefix.path().string()},
                  Environment({}), &output),
              0)
        << output;
    const std::filesystem::path program = prefix / "bin" / "lumivex";
    ASSERT_TRUE(std::filesystem::exists(program)) << output;
    EXPECT_NE(std::filesystem::status(program).permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);
    const std::string entry = ReadText(prefix / "share" / "applications" / "lumivex.desktop");
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
    for (const char* line :
         {"\nType=Application\n", "\nName=Lumivex\n", "\nExec=lumivex %f\n",
          "\nMimeType=application/x-bsp-map;model/vnd.valve.source.compiled-map;\n", "\nIcon=lumivex\n"}) {
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    }
    EXPECT_TRUE(std::filesystem::exists(prefix / "share/icons/hicolor/scalable/apps/lumivex.svg"));
    EXPECT_TRUE(std::filesystem::exists(prefix / "share/man/man1/lumivex.1.gz"));
    // shared-mime-info, reading the installed package, gives *.bsp the type the entry opens.
    const std::filesystem::path mime = prefix / "share" / "mime";
    ASSERT_TRUE(std::filesystem::exists(mime / "packages" / "lumivex.xml"));
    ASSERT_EQ(RunCommand({"update-mime-database", mime.string()}, Environment({}), &output), 0) << output;
    std::vector<std::string> globs;
    std::istringstream globs2(ReadText(mime / "globs2"));
    for (std::string line; std::getline(globs2, line);) {
        if (line.rfind('#', 0) != 0)
            globs.push_back(line);
    }
    EXPECT_EQ(globs, std::vector<std::string>{"50:application/x-bsp-map:*.bsp"});
    // The name Debian's media-types gives .bsp is the same type.
    EXPECT_EQ(ReadText(mime / "aliases"), "model/vnd.valve.source.compiled-map application/x-bsp-map\n");
}

}  // namespace
}  // namespace lumivex::fixtures
