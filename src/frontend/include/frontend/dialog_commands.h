// The main dialog's commands and texts, the same for every toolkit: a window
// implements DialogWindow by mapping each call to its own controls, and
// calls the Run... functions from its event handlers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "frontend/file_choice.h"
#include "frontend/preview_selection.h"
#include "frontend/preview_session.h"
#include "frontend/preview_worker.h"

namespace lumivex {

inline constexpr const char* MAIN_DIALOG_CAPTION = "Lumivex - BSP map brightness adjustment tool";
inline constexpr const char* TITLE_PREFIX = "Lumivex - ";
inline constexpr const char* CANT_CREATE_DIALOG = "Can't create Dialog";
inline constexpr const char* ERROR_CAPTION = "Error";
inline constexpr const char* LOAD_FIRST_MESSAGE = "You have to Load a BSP file first!";
inline constexpr const char* SAVED_MESSAGE = "BSP file was saved.";
inline constexpr const char* SAVED_CAPTION = "Wooo-Hooo!";
// The main window's key that brings the preview back, as its windows name it.
inline constexpr const char* PREVIEW_REOPEN_KEY = "Ctrl+P";
// Asked before a save whose sky name the map's code page cannot hold.
inline constexpr const char* SKY_NAME_LOSS_QUESTION =
    "The sky name has characters the map cannot hold; they will be saved as '?'. Save anyway?";
// Before the name of the file a save wrote, on the preview's status line.
inline constexpr const char* SAVED_FILE_NOTE = "Saved as ";
inline constexpr const char* STATUS_NOTE_SEPARATOR = "  \xE2\x80\x94  ";
// After the file name, as the system's save dialog asks it.
inline constexpr const char* REPLACE_QUESTION_END = " already exists. Do you want to replace it?";

// The sky-name field holds one byte more than the sky text: 63 and a NUL.
inline constexpr std::size_t SKY_FIELD_BUFFER = MAX_SKY_TEXT + 1;

// The controls and prompts of one window, as the commands see them. Text
// goes both ways as bytes: file names in the file system's encoding, the sky
// name as the map holds it; converting for display is the window's job.
class DialogWindow {
  public:
    virtual ~DialogWindow() = default;

    // The platform's open and save dialogs, owned by this window; nothing
    // when cancelled. They remember the folder. The save dialog gives the
    // path and title as typed, before the ".bsp" rule, and asks nothing
    // about replacing a file: ChooseSavePath asks about the name the rule made.
    virtual std::optional<ChosenMap> AskLoadPath() = 0;
    virtual std::optional<ChosenMap> AskSaveName() = 0;

    // A box owned by this window, with an OK button.
    virtual void ShowMessage(const char* text, const char* caption) = 0;
    // A box owned by this window with Yes and No, No the default; true for Yes.
    virtual bool AskYesNo(const char* text, const char* caption) = 0;

    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetSkyName(const std::string& sky_name) = 0;
    // False while the loaded map's entity text is kept as it is: the field
    // shows the name read and takes no edit.
    virtual void SetSkyNameEditable(bool editable) = 0;
    virtual std::string SkyName() = 0;
    // True when the field has characters SkyName() gives as '?'.
    virtual bool SkyNameLosesCharacters() { return false; }
    virtual void SetSliderRange(std::int32_t minimum, std::int32_t maximum) = 0;
    virtual void SetSliderPosition(std::int32_t position) = 0;
    virtual std::int32_t SliderPosition() = 0;
    virtual void SetFactorText(const std::string& text) = 0;

    // Where a window adds to the commands (a preview, say): after a map was
    // loaded and shown, after the slider moved and its factor was shown, and
    // after the user edited the sky-name field (the sky text a save would use).
    virtual void MapLoaded() {}
    // After a load that left no map loaded (it failed, or a No to the
    // lenient question): the last map's preview goes.
    virtual void MapReleased() {}
    // The preview of the map loaded now opened again (after the user closed
    // it) at the window's slider, under the sky the field holds; one still
    // open is brought to the front.
    virtual void ReopenPreview(const std::string& /*edited_sky*/) {}
    // After a save wrote the file at path (the name the ".bsp" rule made).
    virtual void MapSaved(const std::string& /*path*/) {}
    virtual void SliderMoved(std::int32_t /*position*/) {}
    virtual void SkyNameEdited(const std::string& /*edited_sky*/) {}
};

// "Lumivex - " and the loaded map's file title.
std::string LoadedWindowTitle();

// The sky text a save uses: the field's first 63 bytes.
std::string SkyTextOfField(std::string_view field);

// Slider to 0..20 at 10, the display to "1.0": after start-up and every load.
void ResetSlider(DialogWindow& window);

// The display follows the slider, whatever moved it.
void UpdateFactorDisplay(DialogWindow& window);

// After each edit of the sky-name field, while a map is loaded.
void RunSkyNameEdit(DialogWindow& window);

// "Saved as NAME" for the file name of path: which file a save wrote.
std::string SavedFileNote(const std::string& path);

// A preview's status line and a note after it, such as SavedFileNote.
std::string StatusWithNote(const std::string& status, const std::string& note);

// "NAME already exists. Do you want to replace it?" for the file name of path.
std::string ReplaceQuestion(const std::string& path);

// The save dialog until the user settles on a name: the ".bsp" rule applied, and a name that is an existing
// file taken only after a Yes, the one question about it; No shows the save dialog again. Nothing when the
// dialog is cancelled.
std::optional<std::string> ChooseSavePath(DialogWindow& window);

// "NAME's entity text breaks the rules (REASON). Load it anyway, read as the
// game reads it (kept as it is where even that fails)?"
std::string LenientLoadQuestionText(const std::string& title, const std::string& reason);

// "Load BSP": ask, load, then title, sky name and slider from the map. A map
// whose entity text the rules refuse is loaded after a Yes to
// LenientLoadQuestionText, asked before anything could end the window; after
// a No nothing is loaded and the window shows so. A load that fails shows
// its message and leaves the window as at start.
void RunLoadCommand(DialogWindow& window);

// A map named on the command line or dropped on the window, by its full
// path: loaded exactly as "Load BSP" loads the map the open dialog gives,
// its folder where the next file dialogs start.
void RunOpenCommand(DialogWindow& window, const std::string& path);

// Of the files dropped on a window, the one to open: a single file whose
// name ends in ".bsp", in any letter case. Nothing for several files or any
// other name, which a window ignores.
std::optional<std::string> DroppedMap(const std::vector<std::string>& paths);

// "Save BSP": refused while nothing is loaded, else one adjusted copy, its
// lighting through SaveCurve(). A sky name the code page cannot hold is
// saved only after a Yes. A save that fails shows its message; the map
// stays loaded.
void RunSaveCommand(DialogWindow& window);

// The curve "Save BSP" applies: the preview's Shadows and Lift while the
// preview is open, neutral otherwise, so a save never applies what the user
// cannot see. Every load starts neutral, as its new preview does.
const LightingCurve& SaveCurve();

// Everything "Save BSP" applies with the slider at position: the factor,
// SaveCurve(), SaveLimit() and SaveSelection().
AdjustmentSettings SaveSettingsAt(std::int32_t position);

// What a window's new preview is built from, right after a load: the map
// loaded now, copied on the window's thread, so that the preview's worker
// builds the scene on its own while the window goes on answering.
PreviewSource PreviewSourceOfLoadedMap();

// A preview slider moved: the picture and the next save follow the curve.
// The worker's picture follows on its thread; the save curve is the window's.
void RunPreviewCurveCommand(PreviewSession& session, const LightingCurve& curve);
void RunPreviewCurveCommand(PreviewWorker& worker, const LightingCurve& curve);

// The preview's limit or its "Keep hue" changed: the picture follows, and
// the next save keeps the hue at the limit while the box is ticked.
void RunPreviewLimitCommand(PreviewSession& session, const PreviewLimit& limit);
void RunPreviewLimitCommand(PreviewWorker& worker, const PreviewLimit& limit);

// The preview's colour sliders moved: the picture and the next save follow.
void RunPreviewColourCommand(PreviewSession& session, const LightingColour& colour);
void RunPreviewColourCommand(PreviewWorker& worker, const LightingColour& colour);

// The colour "Save BSP" applies: the preview's sliders while the preview
// is open, neutral otherwise, as the curve.
const LightingColour& SaveColour();

// What "Save BSP" applies besides the curve: the preview's limit and hue
// rule while the preview is open, the limit alone (which changes no byte)
// otherwise.
const PreviewLimit& SaveLimit();

// A click on the preview's picture: the face's brush entity, texture or
// styles (kind) picked, then the picture and the next save reach only them,
// the picture outlining them and naming them on its status line. A click on
// no face (-1) changes nothing.
void RunPreviewPickCommand(PreviewSelection& selection, PreviewSession& session, std::int32_t map_face,
                           PickKind kind);
void RunPreviewPickCommand(PreviewSelection& selection, PreviewWorker& worker, std::int32_t map_face,
                           PickKind kind);

// Escape in the preview: the picture and the next save reach the whole map again.
void RunPreviewClearSelectionCommand(PreviewSelection& selection, PreviewSession& session);
void RunPreviewClearSelectionCommand(PreviewSelection& selection, PreviewWorker& worker);

// The faces "Save BSP" adjusts (AdjustmentSettings::only): the preview's
// selection while the preview is open, every face otherwise.
const FaceSelection& SaveSelection();

// The preview key (PREVIEW_REOPEN_KEY): the preview back while a map is
// loaded, with the main window's settings as they are; nothing otherwise.
void RunReopenPreviewCommand(DialogWindow& window);

// The preview window closed: the curve and the colour back to neutral, the
// selection to the whole map.
void RunPreviewClosedCommand();

// A window that goes on after a fatal error (the page, where a sink throws)
// drops the map the error may have left half loaded or half adjusted: no
// map loaded, and commands reach the workflow again.
void RunFatalErrorRecovery();

// The window's close: releases the map. False while commands are held off,
// when the window must stay.
bool RunCloseCommand();

// Before the first window: the program's own folder for the first file
// dialog, the filter prepared, no map loaded.
void PrepareDialogStartup(const std::string& program_path);

// "lumivex" and the release version: what the dialog program shows for the
// one argument it answers, --version.
std::string DialogVersionText();

// After a fatal error, while its box shows, no command reaches the workflow.
void HoldOffCommands();
bool CommandsHeldOff();

// Commands reach the workflow again, the save curve, limit and colour are
// neutral and the save selection the whole map, as at program start.
void ResetDialogCommands();

}  // namespace lumivex
