// The preview window on Qt over the shared preview session, which a worker
// thread draws: the window posts each change and shows what comes back.
#include "ui/preview_window.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "frontend/dialog_commands.h"
#include "frontend/dialog_settings.h"
#include "frontend/window_placement.h"

namespace lumivex {

PreviewPicture::PreviewPicture(const PreviewShot& shown, QWidget* parent) : QWidget(parent), shown_(shown) {
    setObjectName(QStringLiteral("PreviewPicture"));
    // Clicked or tabbed to, it takes the view's keys, which it leaves to the
    // window; a slider with the focus keeps its arrows.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // After the widget grows, the last picture is smaller than it until the next one arrives;
    // black fills the rest.
    painter.fillRect(rect(), Qt::black);
    const RgbImage& image = shown_.image;
    // No picture has arrived yet.
    if (image.pixels.empty()) {
        return;
    }
    // The QImage only wraps the pixels, which must outlive it. The row length is given because Qt
    // would otherwise expect rows padded to four bytes: a width of 101 takes 303 bytes here, not
    // 304.
    const QImage view(image.pixels.data(), image.width, image.height, static_cast<qsizetype>(image.width) * 3,
                      QImage::Format_RGB888);
    painter.drawImage(0, 0, view);
}

void PreviewPicture::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Empty until the window's constructor sets it, after the opening layout.
    if (on_resize) {
        on_resize();
    }
}

namespace {

// Tab reaches it and its arrows move it; the picture's arrows move the view.
QSlider* MakeSlider(const char* name, int minimum, int maximum, int value, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(minimum, maximum);
    slider->setValue(value);
    slider->setFocusPolicy(Qt::StrongFocus);
    return slider;
}

// A line under the picture that wraps in a narrow window rather than widen
// it past its place or lose its end.
QLabel* MakeWrappedLine(const char* name, const std::string& text, QWidget* parent) {
    auto* line = new QLabel(QString::fromStdString(text), parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->setWordWrap(true);
    line->setContentsMargins(6, 3, 6, 3);
    return line;
}

// The height a wrapped line takes at a width, never less than its least.
int WrappedHeight(const QLabel* line, int width) {
    return std::max(line->minimumHeight(), line->heightForWidth(width));
}

}  // namespace

int PreviewWindow::BelowPicture(int width) const {
    return sliders_->sizeHint().height() + WrappedHeight(status_, width) + WrappedHeight(keys_, width);
}

QWidget* PreviewWindow::MakeCurveSliders() {
    auto* panel = new QWidget(this);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 3, 6, 0);
    const LightingCurve neutral;
    shadows_ = MakeSlider("PreviewShadows", MIN_GAMMA_STEP, MAX_GAMMA_STEP, neutral.gamma_step, panel);
    lift_ = MakeSlider("PreviewLift", MIN_LIFT, MAX_LIFT, neutral.lift, panel);
    shadows_value_ = new QLabel(panel);
    shadows_value_->setObjectName(QStringLiteral("PreviewShadowsValue"));
    lift_value_ = new QLabel(panel);
    lift_value_->setObjectName(QStringLiteral("PreviewLiftValue"));
    // Wide enough for "3.0" and "64" alike, so the sliders never move.
    const int value_width = shadows_value_->fontMetrics().horizontalAdvance(QStringLiteral("00.0"));
    shadows_value_->setMinimumWidth(value_width);
    lift_value_->setMinimumWidth(value_width);
    grid->addWidget(new QLabel(QString::fromLatin1(PREVIEW_SHADOWS_LABEL), panel), 0, 0);
    grid->addWidget(shadows_, 0, 1);
    grid->addWidget(shadows_value_, 0, 2);
    grid->addWidget(new QLabel(QString::fromLatin1(PREVIEW_LIFT_LABEL), panel), 1, 0);
    grid->addWidget(lift_, 1, 1);
    grid->addWidget(lift_value_, 1, 2);
    connect(shadows_, &QSlider::valueChanged, this, [this] { CurveSliderMoved(); });
    connect(lift_, &QSlider::valueChanged, this, [this] { CurveSliderMoved(); });
    AddLimitControls(grid, panel);
    grid->addLayout(MakeSettingsButtons(panel), 3, 1, 1, 2);
    // After the buttons, so that Tab takes the left half first.
    AddColourSliders(grid, panel);
    return panel;
}

void PreviewWindow::AddColourSliders(QGridLayout* grid, QWidget* panel) {
    // Beside the curve's sliders, one row each, so the picture loses one row only.
    const ColourSliderValues neutral = SlidersOfColour(LightingColour{});
    for (std::size_t i = 0; i < COLOUR_SLIDER_COUNT; ++i) {
        const ColourSliderRow& row = COLOUR_SLIDER_ROWS[i];
        QSlider* slider =
            MakeSlider(row.object_name, MIN_COLOUR_PERCENT, MAX_COLOUR_PERCENT, neutral[i], panel);
        auto* value = new QLabel(panel);
        value->setObjectName(QString::fromLatin1(row.object_name) + QStringLiteral("Value"));
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("000")));
        const int at = static_cast<int>(i);
        grid->addWidget(new QLabel(QString::fromLatin1(row.label), panel), at, 3);
        grid->addWidget(slider, at, 4);
        grid->addWidget(value, at, 5);
        colour_sliders_[i] = slider;
        colour_values_[i] = value;
        connect(slider, &QSlider::valueChanged, this, [this] { ColourSliderMoved(); });
    }
    ShowColourValues();
}

ColourSliderValues PreviewWindow::ColourSliderPositions() const {
    ColourSliderValues values{};
    for (std::size_t i = 0; i < COLOUR_SLIDER_COUNT; ++i) {
        values[i] = colour_sliders_[i]->value();
    }
    return values;
}

void PreviewWindow::ColourSliderMoved() {
    if (worker_) {
        RunPreviewColourCommand(*worker_, ColourOfSliders(ColourSliderPositions()));
    }
    ShowColourValues();
}

void PreviewWindow::ShowColourValues() {
    for (std::size_t i = 0; i < COLOUR_SLIDER_COUNT; ++i) {
        colour_values_[i]->setText(QString::fromStdString(ColourSliderText(colour_sliders_[i]->value())));
    }
}

void PreviewWindow::AddLimitControls(QGridLayout* grid, QWidget* panel) {
    limit_ = new QComboBox(panel);
    limit_->setObjectName(QStringLiteral("PreviewLimit"));
    limit_->addItem(QString::fromLatin1(PREVIEW_STOCK_LIMIT_CHOICE));
    limit_->addItem(QString::fromLatin1(PREVIEW_FULL_RANGE_CHOICE));
    keep_hue_ = new QCheckBox(QString::fromLatin1(PREVIEW_KEEP_HUE_LABEL), panel);
    keep_hue_->setObjectName(QStringLiteral("PreviewKeepHue"));
    // One row under the sliders, so the picture loses as little height as it can.
    auto* row = new QHBoxLayout;
    row->addWidget(limit_);
    row->addWidget(keep_hue_);
    row->addStretch();
    grid->addWidget(new QLabel(QString::fromLatin1(PREVIEW_LIMIT_LABEL), panel), 2, 0);
    grid->addLayout(row, 2, 1, 1, 2);
    // The picture's shape decides the window's width, as the status line
    // lets it: on a small screen the row is cut rather than the picture stretched.
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    connect(limit_, &QComboBox::currentIndexChanged, this, [this] { LimitChanged(); });
    connect(keep_hue_, &QCheckBox::toggled, this, [this] { LimitChanged(); });
}

QHBoxLayout* PreviewWindow::MakeSettingsButtons(QWidget* panel) {
    auto* row = new QHBoxLayout;
    auto* copy = new QPushButton(QString::fromUtf8(COPY_COMMAND_LINE_LABEL), panel);
    copy->setObjectName(QStringLiteral("PreviewCopyCommandLine"));
    auto* save = new QPushButton(QString::fromUtf8(SAVE_SETTINGS_LABEL), panel);
    save->setObjectName(QStringLiteral("PreviewSaveSettings"));
    // Tab reaches them after the limit's controls, as it does in the Windows dialog.
    for (QPushButton* button : {copy, save}) {
        row->addWidget(button);
    }
    row->addStretch();
    connect(copy, &QPushButton::clicked, this, [this] {
        if (on_copy_command_line) {
            on_copy_command_line();
        }
    });
    connect(save, &QPushButton::clicked, this, [this] {
        if (on_save_settings) {
            on_save_settings();
        }
    });
    return row;
}

void PreviewWindow::LimitChanged() {
    if (worker_) {
        RunPreviewLimitCommand(
            *worker_, PreviewLimit{LimitOfChoice(limit_->currentIndex() == 1), keep_hue_->isChecked()});
    }
}

void PreviewWindow::CurveSliderMoved() {
    if (worker_) {
        // Both sliders are read whichever one moved, so the command always gets a complete curve.
        RunPreviewCurveCommand(*worker_, LightingCurve{shadows_->value(), lift_->value()});
    }
    ShowCurveValues();
}

void PreviewWindow::ShowCurveValues() {
    shadows_value_->setText(QString::fromStdString(GammaText(shadows_->value())));
    lift_value_->setText(QString::fromStdString(LiftText(lift_->value())));
}

PreviewWindow::PreviewWindow(PreviewSource source, PreviewWorker::FrameStart frame_start)
    : QWidget(nullptr, Qt::Window),
      worker_(std::make_unique<PreviewWorker>(
          std::move(source),
          // Queued: the picture is taken on the window's thread, and never
          // once the window is gone.
          [this] {
              QMetaObject::invokeMethod(
                  this, [this] { ShowFinished(); }, Qt::QueuedConnection);
          },
          std::move(frame_start))) {
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QFile::decodeName(QByteArray::fromStdString(PreviewTitle())));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    picture_ = new PreviewPicture(shown_, this);
    picture_->setMinimumSize(PREVIEW_WIDTH, PREVIEW_HEIGHT);
    sliders_ = MakeCurveSliders();
    status_ = MakeWrappedLine("PreviewStatus", std::string(), this);
    // Two lines kept for it, so that a note or the clipping's words wrap
    // without the picture jumping.
    status_->setMinimumHeight(2 * status_->fontMetrics().lineSpacing() + status_->contentsMargins().top() +
                              status_->contentsMargins().bottom());
    keys_ = MakeWrappedLine("PreviewKeys", PreviewKeysText(), this);
    layout->addWidget(picture_, 1);
    layout->addWidget(sliders_);
    layout->addWidget(status_);
    layout->addWidget(keys_);
    setFocusProxy(picture_);
    layout->activate();
    // Opens at the session's size, then any size the user gives it.
    resize(PREVIEW_WIDTH, PREVIEW_HEIGHT + BelowPicture(PREVIEW_WIDTH));
    picture_->setMinimumSize(MIN_PICTURE_SIDE, MIN_PICTURE_SIDE);
    picture_->on_resize = [this] {
        Post([width = picture_->width(), height = picture_->height()](PreviewSession& session) {
            session.Resize(width, height);
        });
    };
    ShowCurveValues();
}

// After a close the worker is already gone and this does nothing.
PreviewWindow::~PreviewWindow() { worker_.reset(); }

// If the picture covers 2 changes and 3 were posted, this is false until a later picture catches
// up.
bool PreviewWindow::ShowsLatest() const { return !worker_ || shown_.changes == worker_->PostedChanges(); }

void PreviewWindow::Post(PreviewWorker::Change change) {
    // Callers need not check whether the window was closed; the change is simply dropped.
    if (worker_) {
        worker_->Post(std::move(change));
    }
}

void PreviewWindow::ShowFinished() {
    std::optional<PreviewShot> shot = worker_ ? worker_->Take() : std::nullopt;
    if (!shot) {
        return;
    }
    shown_ = std::move(*shot);
    ShowStatus();
    picture_->update();
}

void PreviewWindow::ShowStatus() {
    status_->setText(QString::fromStdString(StatusWithNote(shown_.status, note_)));
}

void PreviewWindow::SetNote(const std::string& note) {
    note_ = note;
    ShowStatus();
}

void PreviewWindow::PlaceAt(const QRect& geometry) {
    // As in PlaceBeside: the layout's least size must be the small one first.
    layout()->activate();
    setGeometry(geometry);
}

void PreviewWindow::PlaceBeside(const QRect& main, const QRect& work) {
    // The window's least size is the layout's, which still holds the
    // picture's opening size until the layout runs again.
    layout()->activate();
    const QSize borders = frameGeometry().size() - size();
    const auto place = [&](int below_picture) {
        return PlacePreview({main.left(), main.top(), main.width(), main.height()},
                            {work.left(), work.top(), work.width(), work.height()},
                            {PREVIEW_WIDTH, PREVIEW_HEIGHT},
                            {borders.width(), borders.height() + below_picture});
    };
    // The lines under the picture wrap to the width the window gets, which
    // the height they take decides: placed at the full width, then at its own.
    const ScreenRect first = place(BelowPicture(PREVIEW_WIDTH));
    const ScreenRect placed = place(BelowPicture(first.width - borders.width()));
    resize(placed.width - borders.width(), placed.height - borders.height());
    move(placed.left, placed.top);
}

void PreviewWindow::SetSliderPosition(int position) {
    Post([position](PreviewSession& session) { session.SetSliderPosition(position); });
}

void PreviewWindow::SetSkyName(const std::string& sky_name) {
    // The name is copied into the change, since the caller's string may be gone when it runs.
    Post([sky_name](PreviewSession& session) { session.SetSkyName(sky_name); });
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    const LightingCurve neutral;
    shadows_->setValue(neutral.gamma_step);
    lift_->setValue(neutral.lift);
    limit_->setCurrentIndex(0);
    keep_hue_->setChecked(false);
    const ColourSliderValues neutral_colour = SlidersOfColour(LightingColour{});
    for (std::size_t i = 0; i < COLOUR_SLIDER_COUNT; ++i) {
        colour_sliders_[i]->setValue(neutral_colour[i]);
    }
    selection_.Clear();
    RunPreviewClosedCommand();
    // Nothing shows its pictures any more; a new load opens a new window.
    worker_.reset();
    QWidget::closeEvent(event);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (worker_) {
            RunPreviewClearSelectionCommand(selection_, *worker_);
        }
        return;
    }
    std::optional<PreviewKey> key;
    switch (event->key()) {
        case Qt::Key_Up: key = PreviewKey::kForward; break;
        case Qt::Key_Down: key = PreviewKey::kBack; break;
        case Qt::Key_Left: key = PreviewKey::kLeft; break;
        case Qt::Key_Right: key = PreviewKey::kRight; break;
        default:
            if (event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z) {
                key = PreviewKeyOfLetter(static_cast<char>('A' + (event->key() - Qt::Key_A)));
            }
    }
    if (!key) {
        QWidget::keyPressEvent(event);
        return;
    }
    Post([key = *key](PreviewSession& session) { session.Press(key); });
}

void PreviewWindow::mousePressEvent(QMouseEvent* event) {
    drag_from_ = event->position().toPoint();
    pressed_at_ = drag_from_;
    dragged_ = false;
}

void PreviewWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint at = event->position().toPoint();
    const QPoint from_press = at - pressed_at_;
    dragged_ = dragged_ || !IsClick(from_press.x(), from_press.y());
    const QPoint moved = at - drag_from_;
    drag_from_ = at;
    Post([dx = moved.x(), dy = moved.y()](PreviewSession& session) { session.Drag(dx, dy); });
}

void PreviewWindow::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint from_press = event->position().toPoint() - pressed_at_;
    if (event->button() != Qt::LeftButton || dragged_ || !IsClick(from_press.x(), from_press.y()) ||
        !worker_) {
        return;
    }
    // The picture's pixels are the widget's, from its corner.
    const QPoint at = picture_->mapFrom(this, pressed_at_);
    const Qt::KeyboardModifiers keys = event->modifiers();
    RunPreviewPickCommand(selection_, *worker_, MapFaceAt(shown_, at.x(), at.y()),
                          PickKindOf(keys.testFlag(Qt::ShiftModifier), keys.testFlag(Qt::ControlModifier)));
}

}  // namespace lumivex
