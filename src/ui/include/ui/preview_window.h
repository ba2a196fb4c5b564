// The preview window on Qt: the picture of the shared preview session, drawn
// on its worker's thread, its Shadows and Lift sliders, status line and
// keys beside the main window, its mouse, keys and sliders posted to the worker.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPoint>
#include <QSlider>
#include <QWidget>

#include "frontend/colour_sliders.h"
#include "frontend/preview_selection.h"
#include "frontend/preview_worker.h"

namespace lumivex {

// The last finished picture, one image pixel to one widget pixel, kept in
// place while the next is drawn.
class PreviewPicture : public QWidget {
  public:
    PreviewPicture(const PreviewShot& shown, QWidget* parent);

    // Called after each change of size, so the picture is drawn at its own.
    std::function<void()> on_resize;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    const PreviewShot& shown_;
};

class PreviewWindow : public QWidget {
  public:
    // Builds the map loaded now from its source on the worker's thread;
    // frame_start as the worker's.
    explicit PreviewWindow(PreviewSource source, PreviewWorker::FrameStart frame_start = {});
    // Ends the worker while the window can still take its events.
    ~PreviewWindow() override;

    // "Copy command line" and "Save settings…", which the main window answers.
    std::function<void()> on_copy_command_line;
    std::function<void()> on_save_settings;

    void SetSliderPosition(int position);
    void SetSkyName(const std::string& sky_name);
    // A note after the status line, such as the file a save wrote.
    void SetNote(const std::string& note);
    QString StatusLine() const { return status_->text(); }
    // The picture shown, with the settings it shows and its status line.
    const PreviewShot& Shown() const { return shown_; }
    // True when the picture shown includes every change the window posted,
    // and once the window is closed.
    bool ShowsLatest() const;

    // Beside the main window's frame within the screen's work area, shrunk
    // where the screen leaves too little room. The frame's size is known
    // only once the window shows, so it is placed before and again after.
    void PlaceBeside(const QRect& main, const QRect& work);
    // Where an earlier preview was, as the user left it.
    void PlaceAt(const QRect& geometry);

  protected:
    // Closing sets the sliders back to neutral and drops the selection, so
    // a save from the main window never applies what is no longer shown,
    // and ends the worker.
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // A release where the press was (IsClick) picks the face under it.
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // The sliders and their values, under the picture.
    QWidget* MakeCurveSliders();
    void CurveSliderMoved();
    void ShowCurveValues();
    // The limit's choice and "Keep hue" beside the sliders.
    void AddLimitControls(QGridLayout* grid, QWidget* panel);
    void LimitChanged();
    // Saturation, Red, Green and Blue beside the curve's sliders.
    void AddColourSliders(QGridLayout* grid, QWidget* panel);
    ColourSliderValues ColourSliderPositions() const;
    void ColourSliderMoved();
    void ShowColourValues();
    QHBoxLayout* MakeSettingsButtons(QWidget* panel);
    void Post(PreviewWorker::Change change);
    // On the window's thread, after the worker said a picture is ready.
    void ShowFinished();
    void ShowStatus();
    // The sliders' height and the wrapped lines' at a width of the window.
    int BelowPicture(int width) const;

    PreviewShot shown_;
    std::unique_ptr<PreviewWorker> worker_;
    PreviewSelection selection_;
    QPoint drag_from_;
    QPoint pressed_at_;
    bool dragged_ = false;  // since the press, beyond a click's slop
    PreviewPicture* picture_ = nullptr;
    QWidget* sliders_ = nullptr;
    QSlider* shadows_ = nullptr;
    QLabel* shadows_value_ = nullptr;
    QSlider* lift_ = nullptr;
    QLabel* lift_value_ = nullptr;
    QComboBox* limit_ = nullptr;
    QCheckBox* keep_hue_ = nullptr;
    std::array<QSlider*, COLOUR_SLIDER_COUNT> colour_sliders_{};
    std::array<QLabel*, COLOUR_SLIDER_COUNT> colour_values_{};
    QLabel* status_ = nullptr;
    QLabel* keys_ = nullptr;  // the view's keys, listed
    std::string note_;
};

}  // namespace lumivex
