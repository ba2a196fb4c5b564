// A fixture base for tests of the main window: the window shown and exposed
// over a scripted platform, gone again after each test.
#pragma once

#include <memory>

#include <QTest>

#include "scripted_platform.h"
#include "ui/app.h"
#include "ui/main_dialog.h"

namespace lumivex::fixtures {

class ShownDialogTest : public ApplicationTest {
  protected:
    void SetUp() override {
        PrepareStartup();
        dialog_ = std::make_unique<MainDialog>(platform_);
        dialog_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    }
    void TearDown() override { dialog_.reset(); }

    ScriptedPlatform platform_;
    std::unique_ptr<MainDialog> dialog_;
};

}  // namespace lumivex::fixtures
