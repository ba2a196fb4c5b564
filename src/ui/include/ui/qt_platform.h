// The platform layer of the product: Qt's message boxes and file dialogs.
#pragma once

#include "ui/platform.h"

namespace lumivex {

class QtPlatform : public Platform {
  public:
    void ShowMessage(QWidget* owner, const QString& text, const QString& caption) override;
    std::optional<QString> AskPathToOpen(QWidget* owner, const FileDialogRequest& request) override;
    std::optional<QString> AskPathToSave(QWidget* owner, const FileDialogRequest& request) override;
    bool AskYesNo(QWidget* owner, const QString& text, const QString& caption) override;
};

}  // namespace lumivex
