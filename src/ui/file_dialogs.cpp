// Choosing the map to load and the file to save, and the folder the next
// such dialog opens in.
#include "ui/file_dialogs.h"

#include <algorithm>
#include <cstddef>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "frontend/dialog_settings.h"
#include "frontend/window_placement.h"
#include "ui/platform.h"

namespace lumivex {

// Walks the string pair by pair, each a description and a pattern closed by NULs. "BSP Files
// (*.bsp)", NUL, "*.bsp", NUL gives the single entry "BSP Files (*.bsp)", since the description
// already ends with its pattern in parentheses. An empty string gives an empty list.
QStringList NameFiltersOf(const std::string& prepared_filter) {
    QStringList filters;
    std::size_t start = 0;
    while (start < prepared_filter.size()) {
        const std::size_t description_end = prepared_filter.find('\0', start);
        // A description with no NUL after it has no pattern, so it is dropped and the list ends.
        if (description_end == std::string::npos) {
            break;
        }
        const std::size_t pattern_start = description_end + 1;
        std::size_t pattern_end = prepared_filter.find('\0', pattern_start);
        // A last pattern may lack its NUL. It then runs to the end of the string, and start lands
        // past the end, which stops the loop.
        if (pattern_end == std::string::npos) {
            pattern_end = prepared_filter.size();
        }
        const QString description =
            QString::fromLatin1(prepared_filter.substr(start, description_end - start));
        QString patterns =
            QString::fromLatin1(prepared_filter.substr(pattern_start, pattern_end - pattern_start));
        // The filter separates patterns with ';' but Qt with spaces: "*.a;*.b" becomes "*.a *.b".
        patterns.replace(u';', u' ');
        // Qt reads the patterns from the parentheses of the description.
        const QString suffix = QStringLiteral("(") + patterns + QStringLiteral(")");
        filters << (description.endsWith(suffix) ? description : description + QStringLiteral(" ") + suffix);
        start = pattern_end + 1;
    }
    return filters;
}

namespace {

FileDialogRequest RequestFor(const char* caption) {
    FileDialogRequest request;
    request.caption = QString::fromLatin1(caption);
    // The remembered directory is kept as file-system bytes. An empty one stays empty, which
    // leaves the starting folder to the platform.
    request.initial_directory = QFile::decodeName(QByteArray::fromStdString(initial_directory));
    request.name_filters = NameFiltersOf(bsp_filter);
    return request;
}

// The native form of a path the platform gave and its file title,
// remembering its directory.
ChosenMap AcceptChosenPath(const QString& path) {
    ChosenMap chosen;
    chosen.path = QFile::encodeName(QDir::toNativeSeparators(path)).toStdString();
    chosen.title = QFile::encodeName(QFileInfo(path).fileName()).toStdString();
    RememberDirectoryOf(chosen.path);
    return chosen;
}

}  // namespace

std::optional<ChosenMap> AskLoadPath(Platform& platform, QWidget* owner) {
    const std::optional<QString> path = platform.AskPathToOpen(owner, RequestFor(LOAD_DIALOG_TITLE));
    if (!path) {
        return std::nullopt;
    }
    return AcceptChosenPath(*path);
}

std::optional<ChosenMap> AskSaveName(Platform& platform, QWidget* owner) {
    const std::optional<QString> path = platform.AskPathToSave(owner, RequestFor(SAVE_DIALOG_TITLE));
    if (!path) {
        return std::nullopt;
    }
    return AcceptChosenPath(*path);
}

// RequestFor fills in the map filter first, and this replaces it. The path skips AcceptChosenPath,
// which would remember its directory.
std::optional<std::string> AskSettingsPath(Platform& platform, QWidget* owner) {
    FileDialogRequest request = RequestFor(SETTINGS_DIALOG_TITLE);
    std::string filter = SETTINGS_FILTER_TEXT;
    // Works on a local copy: NameFiltersOf splits at NULs, not at '|'.
    std::replace(filter.begin(), filter.end(), '|', '\0');
    request.name_filters = NameFiltersOf(filter);
    const std::optional<QString> path = platform.AskPathToSave(owner, request);
    if (!path) {
        return std::nullopt;
    }
    return QFile::encodeName(QDir::toNativeSeparators(*path)).toStdString();
}

QPoint CenteredPosition(const QRect& window, const QRect& reference) {
    // Width and height are passed, not right and bottom, because QRect's right() is left + width -
    // 1. The ScreenRect arguments select the shared overload, so this does not call itself.
    const ScreenRect from{window.left(), window.top(), window.width(), window.height()};
    const ScreenRect over{reference.left(), reference.top(), reference.width(), reference.height()};
    const ScreenPoint point = CenteredPosition(from, over);
    return {point.x, point.y};
}

bool CenterWindow(QWidget* window) {
    QRect reference;
    if (const QWidget* parent = window->parentWidget()) {
        // window() climbs to the top-level window, so a parent that is only a child widget still
        // centres over the whole window, frame included.
        reference = parent->window()->frameGeometry();
    } else if (const QScreen* screen = window->screen()) {
        // This is the full screen, panels and task bars included, not just the work area.
        reference = screen->geometry();
    } else {
        return false;
    }
    // For a top-level window move() places the frame's corner, so the size centred is the frame's
    // too.
    window->move(CenteredPosition(window->frameGeometry(), reference));
    return true;
}

}  // namespace lumivex
