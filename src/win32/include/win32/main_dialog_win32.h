// The tool's window on Windows: dialog template IDD_MAIN run modeless by its
// own message loop, its controls mapped onto the shared dialog commands.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "frontend/dialog_commands.h"

namespace lumivex {

// The one main dialog. A preview or any other addition hooks in through
// MapLoaded and SliderMoved.
class Win32MainDialog : public DialogWindow {
  public:
    void Attach(HWND dialog) { dialog_ = dialog; }
    HWND handle() const { return dialog_; }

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

  private:
    // The field as typed, before the code page.
    std::u16string SkyField() const;

    HWND dialog_ = nullptr;
};

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// What the program's one argument asks for: "--version", or a map to open at
// start (what Windows runs for a map dropped on the program's icon or opened
// with it). Any other command line is ignored.
struct DialogArguments {
    bool version = false;
    std::optional<std::string> map;  // UTF-8, as given
};
DialogArguments ArgumentsOf(int count, const wchar_t* const* arguments);
DialogArguments ReadCommandLine();

// The version on standard output when there is one (a redirected run), in
// a message box otherwise: a window program has no console of its own.
void ShowVersion();

// The whole program: start-up, the dialog with the map given at start loaded,
// the message loop; the exit status.
int RunWin32Dialog(HINSTANCE instance, const std::optional<std::string>& map);

}  // namespace lumivex
