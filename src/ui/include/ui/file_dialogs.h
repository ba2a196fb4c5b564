// Choosing the map to load and the file to save, and the folder the next
// such dialog opens in.
#pragma once

#include <optional>
#include <string>

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include "frontend/file_choice.h"

class QWidget;

namespace lumivex {

class Platform;

// The prepared filter as Qt lists it: "Description (patterns)" per pair.
QStringList NameFiltersOf(const std::string& prepared_filter);

// The open dialog; remembers the chosen file's directory on OK only.
std::optional<ChosenMap> AskLoadPath(Platform& platform, QWidget* owner);

// The save dialog: the name as typed, before the ".bsp" rule; remembers the
// directory on OK only.
std::optional<ChosenMap> AskSaveName(Platform& platform, QWidget* owner);

// The save dialog for a settings file, from where the map's would start; it
// remembers nothing, so the map's dialogs start where they did.
std::optional<std::string> AskSettingsPath(Platform& platform, QWidget* owner);

// The centring rule on Qt's rectangles.
QPoint CenteredPosition(const QRect& window, const QRect& reference);

// Centres a window over its parent (for a dialog, its owner), or over its
// screen when it has none. False only when there is nothing to centre over.
bool CenterWindow(QWidget* window);

}  // namespace lumivex
