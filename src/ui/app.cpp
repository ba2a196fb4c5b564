// Start-up and the message loop of the dialog program.
#include "ui/app.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>

#include "frontend/command_failure.h"
#include "support/fatal_error.h"
#include "ui/file_dialogs.h"
#include "ui/main_dialog.h"
#include "ui/platform.h"
#include "ui/qt_platform.h"

namespace lumivex {

namespace {

Platform* fatal_error_platform = nullptr;

void DialogFatalErrorSink(const std::string& message) {
    // A failed load or save goes back to its command, and the window stays.
    ThrowInGuardedCommand(message);
    HoldOffCommands();
    fatal_error_platform->ShowMessage(nullptr, QString::fromLocal8Bit(message),
                                      QString::fromLatin1(ERROR_CAPTION));
}

// Qt ends the process with an abort when no platform plugin starts; this
// turns that into our message and status. Qt's reasons follow on later lines.
std::string startup_reasons;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        startup_reasons += message.toLocal8Bit().toStdString() + "\n";
        return;
    }
    const std::string text = std::string(CANT_CREATE_DIALOG) + "\n" + startup_reasons;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

void PrepareStartup() {
    // Qt's file dialog keeps a folder history in the user's settings; the
    // tool keeps no settings, so the user scope points nowhere.
    const QString nowhere = QProcess::nullDevice();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);

    PrepareDialogStartup(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
}

void InstallDialogFatalErrorSink(Platform& platform) {
    fatal_error_platform = &platform;
    SetFatalErrorSink(&DialogFatalErrorSink);
}

int RunMainDialog(Platform& platform, const std::optional<std::string>& map) {
    PrepareStartup();
    InstallDialogFatalErrorSink(platform);
    MainDialog dialog(platform);
    dialog.show();
    if (map) {
        dialog.OpenCommand(*map);
    }
    return QApplication::exec();
}

namespace {

// The options the program knows; whatever else is on the line (Qt's own
// options such as -platform) is Qt's.
std::unique_ptr<CLI::App> DialogOptions(std::string& map) {
    auto app = std::make_unique<CLI::App>(
        "Opens the Lumivex dialog, which brightens or darkens a BSP version 30 map.", "lumivex");
    app->allow_extras();
    app->allow_windows_style_options(false);
    app->set_version_flag("--version", DialogVersionText());
    app->add_option("MAP", map, "A map to open at start, as Load BSP would");
    return app;
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const* argv) {
    std::string map;
    const std::unique_ptr<CLI::App> app = DialogOptions(map);
    try {
        app->parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // With extras allowed, only --version and --help end up here.
        return app->exit(e);
    }
    return std::nullopt;
}

std::optional<std::string> MapOnCommandLine(int argc, const char* const* argv) {
    std::string map;
    const std::unique_ptr<CLI::App> app = DialogOptions(map);
    try {
        app->parse(argc, argv);
    } catch (const CLI::ParseError&) {
        return std::nullopt;
    }
    return map.empty() ? std::nullopt : std::optional<std::string>(map);
}

int LumivexMain(int argc, char** argv) {
    if (const std::optional<int> status = AnswerCommandLine(argc, argv)) {
        return *status;
    }
    const QtMessageHandler previous = qInstallMessageHandler(&StartupMessageHandler);
    QApplication application(argc, argv);
    qInstallMessageHandler(previous);
    startup_reasons.clear();
    QtPlatform platform;
    return RunMainDialog(platform, MapOnCommandLine(argc, argv));
}

}  // namespace lumivex
