// A platform layer for tests: file dialogs answer from a script, message
// boxes are recorded, and every call is logged with what it was given.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QString>

#include "ui/platform.h"

namespace lumivex::fixtures {

// The one QApplication of a test process, on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
QApplication& TestApplication();

// A fixture base whose application exists before any widget member is built.
class ApplicationTest : public ::testing::Test {
  protected:
    ApplicationTest() { TestApplication(); }
};

// Calls step every 10 ms until `owner` goes, also inside the event loops of
// modal windows. An action that opens a further modal window must go through
// Later, or the ticking stops until that window closes. A drive still going
// after 20 seconds aborts the test instead of hanging it.
void Drive(QObject* owner, std::function<void()> step);
void Later(std::function<void()> action);

struct PlatformCall {
    enum class Kind { kMessage, kOpen, kSave, kQuestion } kind;
    QWidget* owner = nullptr;
    QString text;     // messages and questions
    QString caption;  // messages, questions and dialogs
    FileDialogRequest request;
};

class ScriptedPlatform : public Platform {
  public:
    // The answers of the next dialogs, in order; nothing means cancelled.
    void AnswerOpen(std::optional<QString> path) { open_answers_.push_back(std::move(path)); }
    void AnswerSave(std::optional<QString> path) { save_answers_.push_back(std::move(path)); }
    // The answers of the next Yes/No boxes, in order: true for Yes.
    void AnswerYesNo(bool yes) { yes_no_answers_.push_back(yes); }

    // Runs inside ShowMessage, while the box would be showing.
    std::function<void(const PlatformCall&)> on_message;

    void ShowMessage(QWidget* owner, const QString& text, const QString& caption) override;
    std::optional<QString> AskPathToOpen(QWidget* owner, const FileDialogRequest& request) override;
    std::optional<QString> AskPathToSave(QWidget* owner, const FileDialogRequest& request) override;
    bool AskYesNo(QWidget* owner, const QString& text, const QString& caption) override;

    const std::vector<PlatformCall>& calls() const { return calls_; }
    std::vector<PlatformCall> CallsOf(PlatformCall::Kind kind) const;
    // "message Error: text" / "open <initial dir>" / "save <initial dir>" /
    // "question Caption: text", one per call.
    std::vector<std::string> Log() const;

  private:
    std::deque<std::optional<QString>> open_answers_;
    std::deque<std::optional<QString>> save_answers_;
    std::deque<bool> yes_no_answers_;
    std::vector<PlatformCall> calls_;
};

}  // namespace lumivex::fixtures
