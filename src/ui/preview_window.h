// The preview window on Qt: the shared preview session's picture, its
// Shadows and Lift sliders and status line beside the main window, its
// mouse, keys and sliders mapped onto the session.
#pragma once

#include <functional>
#include <memory>

#include <QLabel>
#include <QPoint>
#include <QSlider>
#include <QWidget>

#include "frontend/preview_session.h"

namespace lumivex {

// The picture, one image pixel to one widget pixel, taken from the session
// when it paints: steps that come before the paint shade one picture.
class PreviewPicture : public QWidget {
  public:
    PreviewPicture(const PreviewSession& session, QWidget* parent);

    // Called after each change of size, so the picture is drawn at its own.
    std::function<void()> on_resize;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    const PreviewSession& session_;
};

class PreviewWindow : public QWidget {
  public:
    // Takes the scene of the map loaded now.
    explicit PreviewWindow(PreviewScene scene);

    void SetSliderPosition(int position);
    void SetSkyName(const std::string& sky_name);
    const PreviewSession& Session() const { return session_; }

    // Beside the main window's frame within the screen's work area, shrunk
    // where the screen leaves too little room. The frame's size is known
    // only once the window shows, so it is placed before and again after.
    void PlaceBeside(const QRect& main, const QRect& work);

  protected:
    // Closing sets the sliders back to neutral, so a save from the main
    // window never applies what is no longer shown.
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    // The sliders and their values, under the picture.
    QWidget* MakeCurveSliders();
    void CurveSliderMoved();
    void ShowSession();

    PreviewSession session_;
    QPoint drag_from_;
    PreviewPicture* picture_ = nullptr;
    QWidget* sliders_ = nullptr;
    QSlider* shadows_ = nullptr;
    QLabel* shadows_value_ = nullptr;
    QSlider* lift_ = nullptr;
    QLabel* lift_value_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace lumivex
