// The tool's one window: sky-name field, brightness slider with its factor
// display, and the "Load BSP" and "Save BSP" commands.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>

#include "frontend/dialog_commands.h"
#include "frontend/dialog_resource.h"
#include "frontend/preview_worker.h"

class QLineEdit;
class QPushButton;
class QSlider;

namespace lumivex {

class Platform;
class PreviewWindow;

inline constexpr const char* CONTROL_ID_PROPERTY = "controlId";

// The dialog's font: one that every machine we install has, so the layout
// below is the same everywhere.
QFont DialogFont();

// Dialog units: a quarter of the font's average character width across, an
// eighth of its character height down.
struct DialogBaseUnits {
    int x;
    int y;
};
DialogBaseUnits BaseUnitsOf(const QFontMetrics& metrics);
QRect DialogUnitsToPixels(const QRect& units, DialogBaseUnits base);

// The text to hand to setWindowTitle so that the title shows exactly
// `title`: Qt would otherwise drop a "[*]" in a file name.
QString LiteralWindowTitle(const QString& title);

// The window maps its Qt controls onto the commands every dialog shares.
class MainDialog : public QWidget, private DialogWindow {
  public:
    explicit MainDialog(Platform& platform);
    ~MainDialog() override;

    // The preview of the map loaded last, or null before the first load.
    PreviewWindow* Preview() const { return preview_.get(); }
    // Tests watch each picture of the previews opened from now on begin.
    void WatchPreviewPictures(PreviewWorker::FrameStart frame_start) {
        preview_frame_start_ = std::move(frame_start);
    }

    void LoadCommand();
    void SaveCommand();
    // A map named on the command line or dropped on the window, loaded as
    // "Load BSP" would load it; a relative path is taken from the current folder.
    void OpenCommand(const std::string& path);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // A map dropped on the preview opens as one dropped here.
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    std::optional<ChosenMap> AskLoadPath() override;
    std::optional<ChosenMap> AskSaveName() override;
    void ShowMessage(const char* text, const char* caption) override;
    bool AskYesNo(const char* text, const char* caption) override;
    void SetTitle(const std::string& title) override;
    void SetSkyName(const std::string& sky_name) override;
    void SetSkyNameEditable(bool editable) override;
    std::string SkyName() override;
    bool SkyNameLosesCharacters() override;
    void SetSliderRange(std::int32_t minimum, std::int32_t maximum) override;
    void SetSliderPosition(std::int32_t position) override;
    std::int32_t SliderPosition() override;
    void SetFactorText(const std::string& text) override;
    void MapLoaded() override;
    void MapReleased() override;
    void MapSaved(const std::string& path) override;
    void ReopenPreview(const std::string& edited_sky) override;
    void SliderMoved(std::int32_t position) override;
    void SkyNameEdited(const std::string& edited_sky) override;
    void OpenPreview();
    // The preview's "Copy command line" and "Save settings…".
    void CopyCommandLine();
    void SaveSettings();

    Platform& platform_;
    QLineEdit* sky_name_ = nullptr;
    QSlider* slider_ = nullptr;
    QLineEdit* factor_ = nullptr;
    PreviewWorker::FrameStart preview_frame_start_;
    std::unique_ptr<PreviewWindow> preview_;
};

}  // namespace lumivex
