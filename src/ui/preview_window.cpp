// The preview window over the core's renderer: a slider step shades the
// last drawing again; a move, a turn, a new view or a new size draws anew.
#include "ui/preview_window.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "adjust/adjustments.h"

namespace lumivex {

namespace {

constexpr int kInitialWidth = 640;
constexpr int kInitialHeight = 480;
// One key press moves this far from the start; from above, this share of
// the picture.
constexpr double kStepUnits = 32.0;
constexpr double kStepShare = 0.1;
// A pixel of mouse drag turns the view this many degrees.
constexpr double kDegreesPerPixel = 0.25;
constexpr double kPi = 3.14159265358979323846;

}  // namespace

PreviewPicture::PreviewPicture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PreviewPicture"));
    setMinimumSize(MIN_PICTURE_SIDE, MIN_PICTURE_SIDE);
    // The window takes the keys; the picture only paints.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewPicture::SetImage(const RgbImage* image) {
    image_ = image;
    update();
}

void PreviewPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (image_ == nullptr || image_->pixels.empty()) {
        return;
    }
    const QImage view(image_->pixels.data(), image_->width, image_->height, image_->width * 3,
                      QImage::Format_RGB888);
    painter.drawImage(0, 0, view);
}

void PreviewPicture::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (on_resize) {
        on_resize();
    }
}

PreviewWindow::PreviewWindow(const QString& title, PreviewScene scene)
    : QWidget(nullptr, Qt::Window), scene_(std::move(scene)), start_(scene_.start) {
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QString::fromLatin1(PREVIEW_TITLE_PREFIX) + title);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    picture_ = new PreviewPicture(this);
    picture_->setMinimumSize(kInitialWidth, kInitialHeight);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("PreviewStatus"));
    status_->setContentsMargins(6, 3, 6, 3);
    status_->setToolTip(
        QStringLiteral("Drag to turn, arrow keys or W/A/S/D to move, T: start or top view, C: clipping"));
    picture_->on_resize = [this] { Redraw(); };
    layout->addWidget(picture_, 1);
    layout->addWidget(status_);
    layout->activate();
    picture_->setMinimumSize(MIN_PICTURE_SIDE, MIN_PICTURE_SIDE);
    resize(kInitialWidth, kInitialHeight + status_->sizeHint().height());
    Redraw();
}

void PreviewWindow::SetPosition(int position) {
    position_ = position;
    Reshade();
}

void PreviewWindow::Redraw() {
    const int width = std::clamp(picture_->width(), MIN_PICTURE_SIDE, MAX_PICTURE_SIDE);
    const int height = std::clamp(picture_->height(), MIN_PICTURE_SIDE, MAX_PICTURE_SIDE);
    const PreviewCamera fitted = TopCamera(scene_, width, height);
    // From above the view is fitted to the picture unless the user moved it.
    if (top_.units_per_pixel != fitted.units_per_pixel || !top_.orthographic) {
        top_ = fitted;
    }
    frame_.Draw(scene_, Camera(), width, height);
    Reshade();
}

void PreviewWindow::Reshade() {
    const float factor = FactorOfPosition(position_);
    image_ = frame_.Shade(scene_, factor, show_clipping_);
    picture_->SetImage(&image_);
    QString text = QStringLiteral("Brightness ") + QString::fromStdString(FactorText(position_)) +
                   QStringLiteral(", ") +
                   QString::fromStdString(ClippedShareText(ClippedLightingShare(scene_, factor))) +
                   QStringLiteral(" of lighting bytes clipped");
    if (show_clipping_) {
        text += QStringLiteral(" (shown in magenta)");
    }
    status_->setText(text);
}

void PreviewWindow::Move(double forward, double right) {
    if (view_ == PreviewView::kTop) {
        const double across = top_.units_per_pixel * static_cast<double>(image_.width) * kStepShare;
        top_.position[0] += right * across;
        top_.position[1] += forward * across;
    } else {
        const double yaw = start_.yaw * kPi / 180.0;
        start_.position[0] += kStepUnits * (forward * std::cos(yaw) + right * std::sin(yaw));
        start_.position[1] += kStepUnits * (forward * std::sin(yaw) - right * std::cos(yaw));
    }
    Redraw();
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_W: Move(1.0, 0.0); break;
        case Qt::Key_Down:
        case Qt::Key_S: Move(-1.0, 0.0); break;
        case Qt::Key_Left:
        case Qt::Key_A: Move(0.0, -1.0); break;
        case Qt::Key_Right:
        case Qt::Key_D: Move(0.0, 1.0); break;
        case Qt::Key_T:
            view_ = view_ == PreviewView::kStart ? PreviewView::kTop : PreviewView::kStart;
            Redraw();
            break;
        case Qt::Key_C:
            show_clipping_ = !show_clipping_;
            Reshade();
            break;
        default: QWidget::keyPressEvent(event);
    }
}

void PreviewWindow::mousePressEvent(QMouseEvent* event) { drag_from_ = event->position().toPoint(); }

void PreviewWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint at = event->position().toPoint();
    const QPoint moved = at - drag_from_;
    drag_from_ = at;
    if (view_ == PreviewView::kTop) {
        // From above a drag slides the plan under the mouse.
        top_.position[0] -= static_cast<double>(moved.x()) * top_.units_per_pixel;
        top_.position[1] += static_cast<double>(moved.y()) * top_.units_per_pixel;
    } else {
        start_.yaw -= static_cast<double>(moved.x()) * kDegreesPerPixel;
        start_.pitch =
            std::clamp(start_.pitch + static_cast<double>(moved.y()) * kDegreesPerPixel, -89.0, 89.0);
    }
    Redraw();
}

}  // namespace lumivex
