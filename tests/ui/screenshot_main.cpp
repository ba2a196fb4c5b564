// Renders the window after loading a map, as docs/screenshot.png shows it,
// and then the preview window with the slider at 1.0, shadows 1.6, lift 16
// and clipping shown (none clips), as docs/preview-window.png shows it.
// Usage: lumivex_screenshot MAP OUTPUT.png [PREVIEW.png] (run on an X display, e.g. Xvfb)
#include <cstdio>

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QSlider>
#include <QTest>

#include "ui/app.h"
#include "ui/main_dialog.h"
#include "ui/platform.h"
#include "ui/preview_window.h"

namespace {

// Answers the open dialog with the map to show; nothing else is asked.
class OneMapPlatform : public lumivex::Platform {
  public:
    explicit OneMapPlatform(QString map) : map_(std::move(map)) {}
    void ShowMessage(QWidget*, const QString& text, const QString& caption) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
    std::optional<QString> AskPathToOpen(QWidget*, const lumivex::FileDialogRequest&) override {
        return map_;
    }
    std::optional<QString> AskPathToSave(QWidget*, const lumivex::FileDialogRequest&) override {
        return std::nullopt;
    }
    bool AskYesNo(QWidget*, const QString&, const QString&) override { return false; }

  private:
    QString map_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fputs("usage: lumivex_screenshot MAP OUTPUT.png [PREVIEW.png]\n", stderr);
        return 2;
    }
    lumivex::PrepareStartup();
    OneMapPlatform platform(QString::fromLocal8Bit(argv[1]));
    lumivex::MainDialog dialog(platform);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) {
        std::fputs("lumivex_screenshot: the window never showed\n", stderr);
        return 1;
    }
    dialog.LoadCommand();
    QTest::qWait(300);
    // What the X server shows of the window, not a fresh rendering of it.
    const QPixmap shot = dialog.screen()->grabWindow(dialog.winId());
    if (!shot.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "lumivex_screenshot: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %s\n", argv[2], qPrintable(dialog.windowTitle()));
    if (argc == 4) {
        lumivex::PreviewWindow* preview = dialog.Preview();
        if (preview == nullptr || !QTest::qWaitForWindowExposed(preview)) {
            std::fputs("lumivex_screenshot: the preview never showed\n", stderr);
            return 1;
        }
        preview->findChild<QSlider*>(QStringLiteral("PreviewShadows"))->setValue(16);
        preview->findChild<QSlider*>(QStringLiteral("PreviewLift"))->setValue(16);
        QTest::keyClick(preview, Qt::Key_C);
        // The picture is drawn on the preview's own thread.
        if (!QTest::qWaitFor([preview] { return preview->ShowsLatest(); }, 60000)) {
            std::fputs("lumivex_screenshot: the preview's picture never came\n", stderr);
            return 1;
        }
        QTest::qWait(300);
        const QPixmap preview_shot = preview->screen()->grabWindow(preview->winId());
        if (!preview_shot.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
            std::fprintf(stderr, "lumivex_screenshot: cannot write %s\n", argv[3]);
            return 1;
        }
        std::printf("%s: %s\n", argv[3], qPrintable(preview->windowTitle()));
    }
    return 0;
}
