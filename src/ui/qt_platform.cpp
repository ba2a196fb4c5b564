// The platform layer of the product: Qt's message boxes and file dialogs.
#include "ui/qt_platform.h"

#include <algorithm>

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTreeView>

#include "ui/file_dialogs.h"

namespace lumivex {

namespace {

// Centres a dialog over its owner once it shows, when its layout is done
// and its size is final.
class CentreWhenShown : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            CenterWindow(static_cast<QWidget*>(watched));
        }
        return false;
    }
};

// Qt sizes a message box for its caption in a small title font beside 50
// pixels; a desktop's title bar, in a larger bold font beside its icon and
// three buttons, then cuts "Wooo-Hooo!" to "Wo... o!". The box is made wide
// enough for that title bar.
constexpr double kTitleFontScale = 1.4;
constexpr int kTitleBarFurniture = 160;

void WidenForCaption(QMessageBox& box) {
    QFont title_font = box.font();
    title_font.setBold(true);
    title_font.setPointSizeF(title_font.pointSizeF() * kTitleFontScale);
    const int width = QFontMetrics(title_font).horizontalAdvance(box.windowTitle()) + kTitleBarFurniture;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid != nullptr) {
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
                      0, 1, grid->columnCount());
    }
}

// Qt's own file dialog opens too narrow for its list's Size, Type and Date
// columns: wider, those columns take what their contents need and the
// name the rest.
constexpr int kFileDialogWidth = 760;
constexpr int kFileDialogHeight = 460;

void ShowListColumnsWhole(QFileDialog& dialog) {
    dialog.resize(std::max(dialog.width(), kFileDialogWidth), std::max(dialog.height(), kFileDialogHeight));
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (list == nullptr) {
        return;
    }
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

void Prepare(QFileDialog& dialog, const FileDialogRequest& request) {
    dialog.setWindowTitle(request.caption);
    dialog.setNameFilters(request.name_filters);
    if (!request.name_filters.isEmpty()) {
        dialog.selectNameFilter(request.name_filters.front());
    }
    if (!request.initial_directory.isEmpty()) {
        dialog.setDirectory(request.initial_directory);
    }
    ShowListColumnsWhole(dialog);
    dialog.installEventFilter(new CentreWhenShown(&dialog));
}

// A save dialog that insists the folder exists, as the open dialog insists
// the file does: a mistyped folder gets a notice and the dialog stays open,
// instead of an error once the map is being written.
class SaveFileDialog : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;
    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            const QFileInfo chosen(files.front());
            if (!chosen.isDir() && !QFileInfo(chosen.absolutePath()).isDir()) {
                QMessageBox::warning(
                    this, windowTitle(),
                    QStringLiteral("%1\nThis folder does not exist.\nChoose a folder that exists.")
                        .arg(QDir::toNativeSeparators(chosen.absolutePath())));
                return;
            }
        }
        QFileDialog::accept();
    }
};

std::optional<QString> RunFileDialog(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front();
}

}  // namespace

void QtPlatform::ShowMessage(QWidget* owner, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
    // Shown exactly as given: a message that names a path must not be read as markup.
    box.setTextFormat(Qt::PlainText);
    WidenForCaption(box);
    box.exec();
}

std::optional<QString> QtPlatform::AskPathToOpen(QWidget* owner, const FileDialogRequest& request) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    Prepare(dialog, request);
    return RunFileDialog(dialog);
}

std::optional<QString> QtPlatform::AskPathToSave(QWidget* owner, const FileDialogRequest& request) {
    SaveFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The command asks about the file the ".bsp" rule makes, the one written.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    Prepare(dialog, request);
    return RunFileDialog(dialog);
}

bool QtPlatform::AskYesNo(QWidget* owner, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    WidenForCaption(box);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace lumivex
