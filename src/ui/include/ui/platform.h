// The few window-system services the dialog asks for, behind one seam: the
// product passes Qt's message boxes and file dialogs, tests a scripted fake.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

class QWidget;

namespace lumivex {

// What a file dialog is told: its caption, where it starts and what it lists.
struct FileDialogRequest {
    QString caption;
    QString initial_directory;  // empty: wherever the platform likes
    QStringList name_filters;   // "Description (patterns)" each; the first is selected
};

class Platform {
  public:
    virtual ~Platform() = default;

    // A modal box with an OK button. owner nullptr: no owner window, modal
    // to the whole application.
    virtual void ShowMessage(QWidget* owner, const QString& text, const QString& caption) = 0;

    // The full path of an existing file, or nothing when cancelled.
    virtual std::optional<QString> AskPathToOpen(QWidget* owner, const FileDialogRequest& request) = 0;

    // A path to write as typed, or nothing when cancelled. An existing file
    // is only given after the user agreed to replace it.
    virtual std::optional<QString> AskPathToSave(QWidget* owner, const FileDialogRequest& request) = 0;

    // A modal box with Yes and No, No the default; true for Yes.
    virtual bool AskYesNo(QWidget* owner, const QString& text, const QString& caption) = 0;
};

}  // namespace lumivex
