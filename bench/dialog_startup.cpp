// Start-up of the dialog, timed from outside: starts the program and waits
// on the X server for its window to be mapped, that is, shown.
// usage: dialog_startup PROGRAM [RUNS]   (on the X display named by DISPLAY)
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The title of the window measured last, to show what was timed.
std::string shown_title;

// Milliseconds from exec to the first top-level window mapped, or a
// negative number when the program exits or nothing is shown in 10 s.
double TimeOneStart(Display* display, const char* program) {
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execl(program, program, static_cast<char*>(nullptr));
        std::perror(program);
        _exit(127);
    }
    double shown = -1.0;
    const int fd = ConnectionNumber(display);
    while (Clock::now() - start < std::chrono::seconds(10)) {
        if (XPending(display) == 0) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                return -1.0;
            }
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(fd, &ready);
            timeval wait{0, 10000};
            select(fd + 1, &ready, nullptr, nullptr, &wait);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && !event.xmap.override_redirect) {
            shown = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            char* title = nullptr;
            shown_title =
                XFetchName(display, event.xmap.window, &title) != 0 && title != nullptr ? title : "";
            XFree(title);
            break;
        }
    }
    kill(child, SIGTERM);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    XSelectInput(display, root, NoEventMask);
    return shown;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: dialog_startup PROGRAM [RUNS]\n");
        return 2;
    }
    const int runs = argc == 3 ? std::atoi(argv[2]) : 20;
    if (runs < 1) {
        std::fprintf(stderr, "dialog_startup: RUNS must be at least 1\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "dialog_startup: cannot open the X display\n");
        return 1;
    }
    // One start unmeasured, so fonts and libraries come from the cache.
    if (TimeOneStart(display, argv[1]) < 0) {
        std::fprintf(stderr, "dialog_startup: %s showed no window\n", argv[1]);
        return 1;
    }
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = TimeOneStart(display, argv[1]);
        if (ms < 0) {
            std::fprintf(stderr, "dialog_startup: %s showed no window\n", argv[1]);
            return 1;
        }
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("\"%s\" shown after: median %.1f ms, min %.1f ms, max %.1f ms (%d runs)\n",
                shown_title.c_str(), times[times.size() / 2], times.front(), times.back(), runs);
    XCloseDisplay(display);
    return 0;
}
