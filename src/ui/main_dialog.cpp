// The tool's one window: sky-name field, brightness slider with its factor
// display, the "Load BSP" and "Save BSP" commands and the "Preview" button.
#include "ui/main_dialog.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QUrl>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "frontend/dialog_settings.h"
#include "frontend/windows_1252.h"
#include "ui/file_dialogs.h"
#include "ui/platform.h"
#include "ui/preview_window.h"

namespace lumivex {

namespace {

// CreateControl has a case for each kind and no default, and it uses the widget right after the
// switch, so a new kind needs its own case there.
enum class ControlKind { kLabel, kCentredLabel, kEdit, kReadOnlyEdit, kSlider, kButton };

// The name becomes the widget's object name, by which the constructor finds the controls it works
// with, so a renamed row must be renamed there too. The labels share IDC_STATIC and an empty name,
// as they are not looked up.
struct ControlTemplate {
    ControlKind kind;
    int id;
    const char* name;
    const char* text;
    int x, y, width, height;  // dialog units
};

inline constexpr int kDialogWidth = 240;
inline constexpr int kDialogHeight = 130;

// Template IDD_MAIN, in its order: the order is also the focus order.
constexpr ControlTemplate kControls[] = {
    {ControlKind::kLabel, IDC_STATIC, "", LABEL_SKYNAME, 20, 18, 32, 8},
    {ControlKind::kEdit, IDC_SKYNAME, "IDC_SKYNAME", "", 60, 16, 100, 14},
    {ControlKind::kSlider, IDC_SLIDER, "IDC_SLIDER", "Slider1", 95, 54, 100, 26},
    {ControlKind::kLabel, IDC_STATIC, "", LABEL_ADJUSTMENT, 20, 62, 64, 8},
    {ControlKind::kLabel, IDC_STATIC, "", LABEL_DARKER, 93, 83, 22, 8},
    {ControlKind::kLabel, IDC_STATIC, "", LABEL_LIGHTER, 175, 83, 22, 8},
    {ControlKind::kCentredLabel, IDC_STATIC, "", LABEL_FIRST_TICK, 93, 43, 22, 8},
    {ControlKind::kCentredLabel, IDC_STATIC, "", LABEL_MIDDLE_TICK, 134, 43, 22, 8},
    {ControlKind::kCentredLabel, IDC_STATIC, "", LABEL_LAST_TICK, 175, 43, 22, 8},
    {ControlKind::kReadOnlyEdit, IDC_FACTOR, "IDC_FACTOR", "", 203, 60, 17, 14},
    {ControlKind::kButton, IDC_LOAD_BSP, "IDC_LOAD_BSP", BUTTON_LOAD_BSP, 62, 103, 50, 14},
    {ControlKind::kButton, IDC_SAVE_BSP, "IDC_SAVE_BSP", BUTTON_SAVE_BSP, 128, 103, 50, 14},
    {ControlKind::kButton, IDC_PREVIEW, "IDC_PREVIEW", BUTTON_PREVIEW, 192, 103, 36, 14},
};

QRect UnitsOf(const ControlTemplate& control) {
    return {control.x, control.y, control.width, control.height};
}

// The labels over the slider's ends: "0.0" and "2.0".
constexpr const ControlTemplate& kFirstTickLabel = kControls[6];
// Both references are positions in kControls counted from 0. A row inserted or moved ahead of them
// makes the slider line up with the wrong controls, so the indexes must change with the table.
constexpr const ControlTemplate& kLastTickLabel = kControls[8];

// A native trackbar's first and last ticks stand under the centres of the
// "0.0" and "2.0" labels; Qt's ticks run half a handle inside the control,
// so the slider is widened to put its end ticks there.
void PlaceTicksUnderLabels(QSlider* slider, const QRect& first_label, const QRect& last_label) {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.tickPosition = slider->tickPosition();
    // The handle's length depends on the style in use, so it is asked for rather than fixed. The
    // option carries the orientation and ticks, which a style may take into account.
    const int handle = slider->style()->pixelMetric(QStyle::PM_SliderLength, &option, slider);
    const int first = first_label.x() + first_label.width() / 2;
    const int last = last_label.x() + last_label.width() / 2;
    // Half a handle is added at each end. With labels at x 140 and 263, both 33 wide, the centres
    // are 156 and 279; a handle of 12 gives a slider at x 150, 135 wide. Its y and height are
    // kept, so the template geometry must be set before this.
    slider->setGeometry(first - handle / 2, slider->y(), last - first + handle, slider->height());
}

// Rounded like the platform's MulDiv, which dialog units were made for.
int Scale(int units, int base, int divisor) { return (units * base + divisor / 2) / divisor; }

// Makes the Qt widget for one template row. The parent owns it, so nobody deletes it by hand.
// Geometry is left to the constructor, which knows the font's base units.
QWidget* CreateControl(const ControlTemplate& control, QWidget* parent) {
    const QString text = QString::fromLatin1(control.text);
    QWidget* widget = nullptr;
    switch (control.kind) {
        case ControlKind::kLabel:
        case ControlKind::kCentredLabel: {
            auto* label = new QLabel(text, parent);
            label->setAlignment((control.kind == ControlKind::kLabel ? Qt::AlignLeft : Qt::AlignHCenter) |
                                Qt::AlignTop);
            widget = label;
            break;
        }
        case ControlKind::kEdit:
        case ControlKind::kReadOnlyEdit: {
            auto* edit = new QLineEdit(text, parent);
            if (control.kind == ControlKind::kReadOnlyEdit) {
                edit->setReadOnly(true);
                // The read-only field takes focus from a click only, enough to select and copy its
                // text.
                edit->setFocusPolicy(Qt::ClickFocus);
            }
            widget = edit;
            break;
        }
        case ControlKind::kSlider: {
            auto* slider = new QSlider(Qt::Horizontal, parent);
            // A slider shows no text of its own, so the template's text goes to assistive tools as
            // its name.
            slider->setAccessibleName(text);
            slider->setTickPosition(QSlider::TicksBothSides);
            slider->setTickInterval(1);
            slider->setSingleStep(1);
            // A click in the channel moves a fifth of the range, as a native trackbar does.
            slider->setPageStep((MAX_SLIDER_POSITION - MIN_SLIDER_POSITION) / 5);
            widget = slider;
            break;
        }
        case ControlKind::kButton: {
            auto* button = new QPushButton(text, parent);
            button->setAutoDefault(false);
            button->setDefault(false);
            widget = button;
            break;
        }
    }
    widget->setObjectName(QString::fromLatin1(control.name));
    widget->setProperty(CONTROL_ID_PROPERTY, control.id);
    return widget;
}

}  // namespace

QFont DialogFont() {
    QFont font(QStringLiteral("Liberation Sans"), 9);
    // If the family is missing, the hint steers Qt to another sans-serif font. The layout then
    // follows that font's measurements, because the base units are taken from the font in use.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

DialogBaseUnits BaseUnitsOf(const QFontMetrics& metrics) {
    // The platform's average width: all 52 letters, halved with rounding.
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing by 26 gives twice the average width, and adding 1 before halving rounds it. Letters
    // 338 pixels wide in all give 13, then 14 / 2 = 7, for a true average of 6.5; 320 pixels give
    // 12, then 13 / 2 = 6.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

// Position and size are each rounded on their own. With base units of 6 by 15, the sky-name field
// at 60, 16 sized 100 x 14 becomes 90, 30 sized 150 x 26.
QRect DialogUnitsToPixels(const QRect& units, DialogBaseUnits base) {
    return {Scale(units.x(), base.x, 4), Scale(units.y(), base.y, 8), Scale(units.width(), base.x, 4),
            Scale(units.height(), base.y, 8)};
}

// Qt reads a single "[*]" as the place of its modified mark and a doubled one as literal text, so
// "a[*].bsp" is handed over as "a[*][*].bsp" and shows as it was.
QString LiteralWindowTitle(const QString& title) {
    QString escaped = title;
    escaped.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return escaped;
}

// Creates every control from the template, then looks up the ones it needs, connects them, and
// last centres the window and resets the slider. CustomizeWindowHint limits the title bar to the
// listed parts: there is no maximize button, in keeping with the fixed size.
MainDialog::MainDialog(Platform& platform)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      platform_(platform) {
    setObjectName(QStringLiteral("IDD_MAIN"));
    setProperty(CONTROL_ID_PROPERTY, IDD_MAIN);
    setFont(DialogFont());
    setWindowTitle(QString::fromLatin1(MAIN_DIALOG_CAPTION));

    // Read after setFont, because the whole layout is scaled from this font's measurements.
    const DialogBaseUnits base = BaseUnitsOf(QFontMetrics(font()));
    for (const ControlTemplate& control : kControls) {
        QWidget* widget = CreateControl(control, this);
        widget->setGeometry(DialogUnitsToPixels(UnitsOf(control), base));
    }
    setFixedSize(DialogUnitsToPixels(QRect(0, 0, kDialogWidth, kDialogHeight), base).size());

    // These pointers do not own their widgets; the window does, as their parent. The DialogWindow
    // overrides use them without a null check, so they must be set before any shared command gets
    // this window.
    sky_name_ = findChild<QLineEdit*>(QStringLiteral("IDC_SKYNAME"));
    slider_ = findChild<QSlider*>(QStringLiteral("IDC_SLIDER"));
    PlaceTicksUnderLabels(slider_, DialogUnitsToPixels(UnitsOf(kFirstTickLabel), base),
                          DialogUnitsToPixels(UnitsOf(kLastTickLabel), base));
    factor_ = findChild<QLineEdit*>(QStringLiteral("IDC_FACTOR"));
    // Every movement, by mouse or keys, shows the position the slider now has.
    connect(slider_, &QSlider::valueChanged, this, [this] { UpdateFactorDisplay(*this); });
    // textEdited comes only from the user's typing. SetSkyName uses setText, which does not send
    // it, so a name put in by the program does not count as an edit.
    connect(sky_name_, &QLineEdit::textEdited, this, [this] { RunSkyNameEdit(*this); });
    connect(findChild<QPushButton*>(QStringLiteral("IDC_LOAD_BSP")), &QPushButton::clicked, this,
            [this] { LoadCommand(); });
    connect(findChild<QPushButton*>(QStringLiteral("IDC_SAVE_BSP")), &QPushButton::clicked, this,
            [this] { SaveCommand(); });

    // The preview back after the user closed it, by the button or the key.
    QPushButton* reopen_button = findChild<QPushButton*>(QStringLiteral("IDC_PREVIEW"));
    reopen_button->setToolTip(QString::fromLatin1(PREVIEW_REOPEN_KEY));
    connect(reopen_button, &QPushButton::clicked, this, [this] { RunReopenPreviewCommand(*this); });
    auto* reopen = new QShortcut(QKeySequence(QString::fromLatin1(PREVIEW_REOPEN_KEY)), this);
    connect(reopen, &QShortcut::activated, this, [this] { RunReopenPreviewCommand(*this); });

    setAcceptDrops(true);
    // Comes after setFixedSize, since centring uses the window's size.
    CenterWindow(this);
    // Left to the end because it reaches the slider and factor field through the overrides. There
    // is no preview yet, which SliderMoved allows for.
    ResetSlider(*this);
}

// Defined here, where PreviewWindow is a complete type. The header only declares that class, and
// the unique_ptr needs the full type to delete it.
MainDialog::~MainDialog() = default;

// Replaces any earlier preview with a new one for the map loaded now, so a map must be loaded. The
// old window's geometry has to be read before it is destroyed.
void MainDialog::OpenPreview() {
    // Where the user put the last preview, it opens again while the program runs.
    std::optional<QRect> kept;
    // A preview the user closed is hidden but still held, so its place is kept as well.
    if (preview_) {
        kept = preview_->geometry();
    }
    // The last map's preview stops drawing before the new scene is built.
    preview_.reset();
    preview_ = std::make_unique<PreviewWindow>(PreviewSourceOfLoadedMap(), preview_frame_start_);
    // Without this the preview gets no drag events, and the filter installed next would have no
    // drops to pass on.
    preview_->setAcceptDrops(true);
    preview_->installEventFilter(this);
    // Both callbacks capture this window, which owns the preview, so they cannot outlive it.
    preview_->on_copy_command_line = [this] { CopyCommandLine(); };
    preview_->on_save_settings = [this] { SaveSettings(); };
    // A new preview does not know the main slider, so it is given the current position before it
    // shows. The edited sky name is not passed here; ReopenPreview adds it.
    preview_->SetSliderPosition(slider_->value());
    if (kept) {
        preview_->PlaceAt(*kept);
        preview_->show();
        return;
    }
    const QScreen* shown_on = screen();
    if (shown_on != nullptr) {
        preview_->PlaceBeside(frameGeometry(), shown_on->availableGeometry());
    }
    preview_->show();
    if (shown_on != nullptr) {
        preview_->PlaceBeside(frameGeometry(), shown_on->availableGeometry());
    }
}

void MainDialog::MapLoaded() { OpenPreview(); }

void MainDialog::CopyCommandLine() {
    const std::string line = CopiedCommandLine(*this, Shell::kPosix);
    // An empty line leaves the clipboard and the preview's note as they were.
    if (line.empty() || !preview_) {
        return;
    }
    // Paths are the file system's bytes, the sky name escaped: the line decodes as the paths do.
    QGuiApplication::clipboard()->setText(QFile::decodeName(QByteArray::fromStdString(line)));
    preview_->SetNote(COPIED_LINE_NOTE);
}

void MainDialog::SaveSettings() {
    // The question is handed over as a callback, so the shared command decides if and when the
    // file dialog opens. The preview owns that dialog, as its button started the command.
    const std::optional<std::string> path =
        RunSaveSettingsCommand(*this, [this] { return AskSettingsPath(platform_, preview_.get()); });
    // No path means nothing to report, so the old note stays. The note holds the file's name
    // without its directory.
    if (path && preview_) {
        preview_->SetNote(SETTINGS_SAVED_NOTE + FileNamePart(*path));
    }
}

void MainDialog::MapReleased() {
    if (preview_) {
        // Closed, not destroyed: the preview's close event sets its sliders back and ends its
        // worker, while the object stays to give OpenPreview its last place.
        preview_->close();
    }
}

// A visible preview is only brought to the front and keeps its view and settings. A closed or
// absent one is built anew.
void MainDialog::ReopenPreview(const std::string& edited_sky) {
    if (preview_ && preview_->isVisible()) {
        preview_->raise();
        preview_->activateWindow();
        return;
    }
    OpenPreview();
    // Must follow OpenPreview, which creates the window this name goes to.
    preview_->SetSkyName(edited_sky);
}

void MainDialog::MapSaved(const std::string& path) {
    if (preview_) {
        preview_->SetNote(SavedFileNote(path));
    }
}

void MainDialog::SliderMoved(std::int32_t position) {
    // The slider can move before the first load, when there is no preview. A later preview picks
    // up the position in OpenPreview.
    if (preview_) {
        preview_->SetSliderPosition(position);
    }
}

void MainDialog::SkyNameEdited(const std::string& edited_sky) {
    if (preview_) {
        preview_->SetSkyName(edited_sky);
    }
}

// The shared command works on this window through the DialogWindow overrides below. That base is
// private, so only the class itself can hand *this over as one.
void MainDialog::LoadCommand() { RunLoadCommand(*this); }

void MainDialog::SaveCommand() { RunSaveCommand(*this); }

void MainDialog::OpenCommand(const std::string& path) {
    // Made absolute here, so later changes of the current folder do not matter: "maps/a.bsp"
    // started from /home/u becomes "/home/u/maps/a.bsp". The file need not exist for this step.
    const QString full = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absoluteFilePath();
    RunOpenCommand(*this, QFile::encodeName(QDir::toNativeSeparators(full)).toStdString());
}

namespace {

// The map a drop carries: one local file that the shared rule takes.
std::optional<std::string> MapOfDrop(const QMimeData* data) {
    std::vector<std::string> paths;
    for (const QUrl& url : data->urls()) {
        // One remote address or folder among the items refuses the whole drop, not just that item.
        if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile()) {
            return std::nullopt;
        }
        paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    }
    // Data without any URLs arrives here as an empty list; the shared rule decides on the number
    // and kind of files.
    return DroppedMap(paths);
}

}  // namespace

void MainDialog::dragEnterEvent(QDragEnterEvent* event) {
    // An enter event left unaccepted tells Qt that this window does not take the drag, so no drop
    // follows.
    if (MapOfDrop(event->mimeData())) {
        event->acceptProposedAction();
    }
}

void MainDialog::dropEvent(QDropEvent* event) {
    // Looked up again, because the file may have gone since the drag entered.
    const std::optional<std::string> map = MapOfDrop(event->mimeData());
    if (!map) {
        return;
    }
    event->acceptProposedAction();
    // Can run inside the event, as the load replaces the preview and not this window. A drop on
    // the preview has to wait; see eventFilter.
    OpenCommand(*map);
}

// Handles drags and drops meant for the preview and passes on its other events. Returning true
// keeps the preview from handling them itself. The null check also covers events sent while
// preview_ is being reset, since unique_ptr clears its pointer before deleting the window.
bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
    if (!preview_ || watched != preview_.get()) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::DragEnter) {
        // Uses this window's own handler, so both windows accept the same files.
        dragEnterEvent(static_cast<QDragEnterEvent*>(event));
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        if (const std::optional<std::string> map = MapOfDrop(drop->mimeData())) {
            drop->acceptProposedAction();
            // After the drop's event: the load replaces the preview it came to.
            QTimer::singleShot(0, this, [this, path = *map] { OpenCommand(path); });
        }
        // A refused drop ends here too, without being accepted.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The namespace is needed: inside the class the plain name finds this member, not the free
// function.
std::optional<ChosenMap> MainDialog::AskLoadPath() { return lumivex::AskLoadPath(platform_, this); }

std::optional<ChosenMap> MainDialog::AskSaveName() { return lumivex::AskSaveName(platform_, this); }

void MainDialog::ShowMessage(const char* text, const char* caption) {
    // A load's message may name the file, in the file system's encoding.
    platform_.ShowMessage(this, QFile::decodeName(text), QString::fromLatin1(caption));
}

bool MainDialog::AskYesNo(const char* text, const char* caption) {
    return platform_.AskYesNo(this, QFile::decodeName(text), QString::fromLatin1(caption));
}

void MainDialog::SetTitle(const std::string& title) {
    // The title may contain a file name, so it is decoded as one and then escaped to keep a "[*]"
    // in it.
    setWindowTitle(LiteralWindowTitle(QFile::decodeName(QByteArray::fromStdString(title))));
}

void MainDialog::SetSkyName(const std::string& sky_name) {
    // The sky name is held as Windows-1252 bytes and shown as Unicode; SkyName turns the field's
    // text back.
    sky_name_->setText(QString::fromStdU16String(DecodeWindows1252(sky_name)));
}

void MainDialog::SetSkyNameEditable(bool editable) { sky_name_->setReadOnly(!editable); }

std::string MainDialog::SkyName() { return EncodeWindows1252(sky_name_->text().toStdU16String()); }

bool MainDialog::SkyNameLosesCharacters() {
    // Tests the same text that SkyName encodes. A Cyrillic letter, for instance, has no place in
    // Windows-1252, so such a name cannot be passed on unchanged.
    return LosesCharactersInWindows1252(sky_name_->text().toStdU16String());
}

void MainDialog::SetSliderRange(std::int32_t minimum, std::int32_t maximum) {
    // Qt moves a value outside the new range to its nearest end, and that sends valueChanged like
    // any other movement.
    slider_->setRange(minimum, maximum);
}

// Qt limits the value to the current range, so the range must be set first. Setting the position
// the slider already has sends no valueChanged, and so does not refresh the factor display.
void MainDialog::SetSliderPosition(std::int32_t position) { slider_->setValue(position); }

std::int32_t MainDialog::SliderPosition() { return slider_->value(); }

void MainDialog::SetFactorText(const std::string& text) { factor_->setText(QString::fromStdString(text)); }

bool MainDialog::focusNextPrevChild(bool) {
    // Tab and Shift+Tab move nothing: the window has no keyboard navigation.
    return false;
}

void MainDialog::closeEvent(QCloseEvent* event) {
    // A false result refuses the close: the window, its preview and the message loop all go on.
    if (!RunCloseCommand()) {
        event->ignore();
        return;
    }
    // The preview is a separate top-level window, so it is destroyed here, which ends its worker
    // before the program leaves the message loop.
    preview_.reset();
    event->accept();
    // Ends the loop RunMainDialog is waiting in, with 0 as the program's status.
    QCoreApplication::exit(0);
}

}  // namespace lumivex
