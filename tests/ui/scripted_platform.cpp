// A platform layer for tests: file dialogs answer from a script, message
// boxes are recorded, and every call is logged with what it was given.
#include "scripted_platform.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QTimer>

namespace lumivex::fixtures {

QApplication& TestApplication() {
    // QApplication keeps a reference to argc and goes on using argv, so these must outlive the
    // call that builds it.
    static int argc = 1;
    static char name[] = "lumivex_ui_tests";
    static char* argv[] = {name, nullptr};
    // Qt picks its platform plugin while the application is constructed, so the variable has to be
    // set before that.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Built on the first call and never deleted, so no static destructor takes it down at exit.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// The timer is a child of owner, so it is deleted with it and the ticks end there. The clock is
// started here and copied into the lambda, so the 20 seconds run from this call, not from the
// first tick.
void Drive(QObject* owner, std::function<void()> step) {
    auto* timer = new QTimer(owner);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(timer, &QTimer::timeout, [clock, step = std::move(step)] {
        // Checked only on a tick: a block that keeps the event loop from running is not caught
        // here.
        if (clock.hasExpired(20000)) {
            std::fputs("the test's drive of the dialogs got stuck\n", stderr);
            std::abort();
        }
        step();
    });
    timer->start(10);
}

// The action runs once control is back in the event loop, after the step that queued it has
// returned. The drive's timer is then free to tick inside a modal loop the action opens.
void Later(std::function<void()> action) {
    QTimer::singleShot(0, QApplication::instance(), std::move(action));
}

// The call is recorded before the hook runs, so the hook already finds it in calls(). The hook
// gets the local copy, which stays valid if a nested call makes calls_ grow.
void ScriptedPlatform::ShowMessage(QWidget* owner, const QString& text, const QString& caption) {
    PlatformCall call{PlatformCall::Kind::kMessage, owner, text, caption, {}};
    calls_.push_back(call);
    if (on_message) {
        on_message(call);
    }
}

namespace {

// Uses up one scripted answer. A queued nullopt is a cancelled dialog; an empty queue also returns
// nullopt but fails the test, and the code under test carries on as if cancelled.
std::optional<QString> NextAnswer(std::deque<std::optional<QString>>& answers, const char* what) {
    if (answers.empty()) {
        ADD_FAILURE() << "an unexpected " << what << " dialog was shown";
        return std::nullopt;
    }
    if (!answers.front()) {
        answers.pop_front();
        return std::nullopt;
    }
    const QString answer = *answers.front();
    answers.pop_front();
    return answer;
}

}  // namespace

// Logged before the answer is taken, so a dialog the script did not expect still shows in the log.
std::optional<QString> ScriptedPlatform::AskPathToOpen(QWidget* owner, const FileDialogRequest& request) {
    calls_.push_back({PlatformCall::Kind::kOpen, owner, {}, request.caption, request});
    return NextAnswer(open_answers_, "open");
}

std::optional<QString> ScriptedPlatform::AskPathToSave(QWidget* owner, const FileDialogRequest& request) {
    calls_.push_back({PlatformCall::Kind::kSave, owner, {}, request.caption, request});
    return NextAnswer(save_answers_, "save");
}

bool ScriptedPlatform::AskYesNo(QWidget* owner, const QString& text, const QString& caption) {
    calls_.push_back({PlatformCall::Kind::kQuestion, owner, text, caption, {}});
    // Without a scripted answer the test fails and the question counts as No.
    if (yes_no_answers_.empty()) {
        ADD_FAILURE() << "an unexpected question: " << text.toStdString();
        return false;
    }
    const bool yes = yes_no_answers_.front();
    yes_no_answers_.pop_front();
    return yes;
}

std::vector<PlatformCall> ScriptedPlatform::CallsOf(PlatformCall::Kind kind) const {
    std::vector<PlatformCall> found;
    for (const PlatformCall& call : calls_) {
        if (call.kind == kind) {
            found.push_back(call);
        }
    }
    return found;
}

// File dialogs are logged with the folder they were to start in, not with the answer they got.
std::vector<std::string> ScriptedPlatform::Log() const {
    std::vector<std::string> log;
    for (const PlatformCall& call : calls_) {
        switch (call.kind) {
            case PlatformCall::Kind::kMessage:
                log.push_back("message " + call.caption.toStdString() + ": " + call.text.toStdString());
                break;
            case PlatformCall::Kind::kOpen:
                log.push_back("open " + call.request.initial_directory.toStdString());
                break;
            case PlatformCall::Kind::kSave:
                log.push_back("save " + call.request.initial_directory.toStdString());
                break;
            case PlatformCall::Kind::kQuestion:
                log.push_back("question " + call.caption.toStdString() + ": " + call.text.toStdString());
                break;
        }
    }
    return log;
}

}  // namespace lumivex::fixtures
