// The preview window: the loaded map drawn by the core's renderer at the
// slider's factor, beside the main window. Mouse drag turns the view, the
// arrow keys and W/A/S/D move, T switches between the start and top views,
// C shows or hides the clipped lighting.
#pragma once

#include <functional>

#include <QLabel>
#include <QString>
#include <QWidget>

#include "render/preview_render.h"
#include "render/preview_scene.h"

namespace lumivex {

inline constexpr const char* PREVIEW_TITLE_PREFIX = "Lumivex preview - ";

// The picture, scaled to nothing: one image pixel to one widget pixel.
class PreviewPicture : public QWidget {
  public:
    explicit PreviewPicture(QWidget* parent);
    void SetImage(const RgbImage* image);

    // Called after each change of size, so the picture is drawn at its own.
    std::function<void()> on_resize;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    const RgbImage* image_ = nullptr;
};

class PreviewWindow : public QWidget {
  public:
    // Takes the scene of the map loaded now; title is its file title.
    PreviewWindow(const QString& title, PreviewScene scene);

    // Shades again at the slider position; the drawing stays.
    void SetPosition(int position);

    const RgbImage& Image() const { return image_; }
    const PreviewCamera& Camera() const { return view_ == PreviewView::kTop ? top_ : start_; }
    PreviewView View() const { return view_; }
    bool ShowsClipping() const { return show_clipping_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void Move(double forward, double right);
    void Redraw();
    void Reshade();

    PreviewScene scene_;
    PreviewFrame frame_;
    RgbImage image_;
    PreviewCamera start_;
    PreviewCamera top_;
    PreviewView view_ = PreviewView::kStart;
    bool show_clipping_ = false;
    int position_ = 10;
    QPoint drag_from_;
    PreviewPicture* picture_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace lumivex
