// Choosing the map to load and the file to save, and the folder the next
// such dialog opens in.
#pragma once

#include <optional>
#include <string>

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include "ui/directory_rule.h"

class QWidget;

namespace lumivex {

class Platform;

inline constexpr const char* LOAD_DIALOG_TITLE = "Lumivex - Select BSP file to load";
inline constexpr const char* SAVE_DIALOG_TITLE = "Lumivex - Save BSP file";
inline constexpr const char* BSP_EXTENSION = "bsp";

// Where the next open or save dialog starts, in the file system's encoding.
extern std::string initial_directory;

// "BSP Files (*.bsp)|*.bsp|" until PrepareFileFilter turns every '|' into a
// NUL: description, NUL, pattern, NUL (and the string's own terminator).
extern std::string bsp_filter;

void PrepareFileFilter();

// The prepared filter as Qt lists it: "Description (patterns)" per pair.
QStringList NameFiltersOf(const std::string& prepared_filter);

// A save name whose file title (never the directory part) holds no '.' gets
// ".bsp"; any name with a dot is used as typed.
QString ApplyBspExtensionRule(const QString& path);

struct ChosenMap {
    std::string path;   // full path, file-system encoding
    std::string title;  // name and extension without the directory
};

// The open dialog; remembers the chosen file's directory on OK only.
std::optional<ChosenMap> AskLoadPath(Platform& platform, QWidget* owner);

// The save dialog, with the ".bsp" rule applied; remembers the directory on OK only.
std::optional<std::string> AskSavePath(Platform& platform, QWidget* owner);

// Top-left corner that centres window over reference, each size halved on
// its own with truncation (300 x 201 over 1024 x 768 at 0,0 gives 362, 284).
QPoint CenteredPosition(const QRect& window, const QRect& reference);

// Centres a window over its parent (for a dialog, its owner), or over its
// screen when it has none. False only when there is nothing to centre over.
bool CenterWindow(QWidget* window);

}  // namespace lumivex
