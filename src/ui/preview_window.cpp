// The preview window on Qt over the shared preview session.
#include "ui/preview_window.h"

#include <optional>
#include <utility>

#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "frontend/window_placement.h"

namespace lumivex {

PreviewPicture::PreviewPicture(const PreviewSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
    setObjectName(QStringLiteral("PreviewPicture"));
    // The window takes the keys; the picture only paints.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const RgbImage& image = session_.Image();
    if (image.pixels.empty()) {
        return;
    }
    const QImage view(image.pixels.data(), image.width, image.height, static_cast<qsizetype>(image.width) * 3,
                      QImage::Format_RGB888);
    painter.drawImage(0, 0, view);
}

void PreviewPicture::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (on_resize) {
        on_resize();
    }
}

PreviewWindow::PreviewWindow(PreviewScene scene) : QWidget(nullptr, Qt::Window), session_(std::move(scene)) {
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QFile::decodeName(QByteArray::fromStdString(PreviewTitle())));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    picture_ = new PreviewPicture(session_, this);
    picture_->setMinimumSize(PREVIEW_WIDTH, PREVIEW_HEIGHT);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("PreviewStatus"));
    status_->setContentsMargins(6, 3, 6, 3);
    status_->setToolTip(QString::fromUtf8(PREVIEW_CONTROLS_HINT));
    layout->addWidget(picture_, 1);
    layout->addWidget(status_);
    layout->activate();
    // Opens at the session's size, then any size the user gives it.
    resize(PREVIEW_WIDTH, PREVIEW_HEIGHT + status_->sizeHint().height());
    picture_->setMinimumSize(MIN_PICTURE_SIDE, MIN_PICTURE_SIDE);
    picture_->on_resize = [this] {
        session_.Resize(picture_->width(), picture_->height());
        ShowSession();
    };
    ShowSession();
}

void PreviewWindow::PlaceBeside(const QRect& main, const QRect& work) {
    // The window's least size is the layout's, which still holds the
    // picture's opening size until the layout runs again.
    layout()->activate();
    const QSize borders = frameGeometry().size() - size();
    const int status_height = status_->sizeHint().height();
    const ScreenRect placed =
        PlacePreview({main.left(), main.top(), main.width(), main.height()},
                     {work.left(), work.top(), work.width(), work.height()}, {PREVIEW_WIDTH, PREVIEW_HEIGHT},
                     {borders.width(), borders.height() + status_height});
    resize(placed.width - borders.width(), placed.height - borders.height());
    move(placed.left, placed.top);
}

void PreviewWindow::SetSliderPosition(int position) {
    session_.SetSliderPosition(position);
    ShowSession();
}

void PreviewWindow::SetSkyName(const std::string& sky_name) {
    session_.SetSkyName(sky_name);
    ShowSession();
}

void PreviewWindow::ShowSession() {
    picture_->update();
    status_->setText(QString::fromStdString(session_.StatusText()));
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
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
    session_.Press(*key);
    ShowSession();
}

void PreviewWindow::mousePressEvent(QMouseEvent* event) { drag_from_ = event->position().toPoint(); }

void PreviewWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint at = event->position().toPoint();
    const QPoint moved = at - drag_from_;
    drag_from_ = at;
    session_.Drag(moved.x(), moved.y());
    ShowSession();
}

}  // namespace lumivex
