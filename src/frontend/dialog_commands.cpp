// The main dialog's commands and texts, the same for every toolkit.
#include "frontend/dialog_commands.h"

#include <new>

#include "adjust/adjustments.h"
#include "adjust/lighting_selection.h"
#include "adjust/map_edit.h"
#include "frontend/command_failure.h"
#include "render/scene_source.h"
#include "support/ascii_case.h"
#include "support/file_access.h"
#include "support/file_names.h"

namespace lumivex {

namespace {

// Carries out the main dialog's load, save, preview and close commands through DialogWindow, so no
// toolkit call appears here. The four save_ statics are the shared state: preview commands write
// them, SaveSettingsAt gathers them with the slider's position for a save, and a load, a closed
// preview or a recovery sets them back. Both ways of opening a map end in ShowLoadedMap, which
// leaves the window showing either the new map or none. HoldOffCommands sets the flag that makes
// load, save, close and reopen return at once, and only ResetDialogCommands clears it.
bool commands_held_off = false;
LightingCurve save_curve;
PreviewLimit save_limit;
LightingColour save_colour;
FaceSelection save_only;

// What the preview's settings were as a map loads or the preview closes.
void ResetPreviewSettings() {
    save_curve = LightingCurve{};
    save_limit = PreviewLimit{};
    save_colour = LightingColour{};
    save_only = FaceSelection{};
}

// As at start: no map, the title and the field empty and open to edits,
// the slider reset.
void ShowNoMap(DialogWindow& window) {
    // Recovery runs first, so by the time MapReleased is called the map is gone, the save settings
    // are reset and commands are no longer held off.
    RunFatalErrorRecovery();
    window.MapReleased();
    window.SetTitle(MAIN_DIALOG_CAPTION);
    window.SetSkyName(std::string());
    window.SetSkyNameEditable(true);
    ResetSlider(window);
}

void ShowLoadedMap(DialogWindow& window, const ChosenMap& chosen) {
    // Holds references to window and chosen, so it must not be used after this call returns.
    const auto ask = [&window, &chosen](const std::string& reason) {
        return window.AskYesNo(LenientLoadQuestionText(chosen.title, reason).c_str(), MAIN_DIALOG_CAPTION);
    };
    // A load ends in one of three ways: a fatal error gives FailureOf a message, a No leaves this
    // false, and success sets it true.
    bool loaded = false;
    if (const std::optional<std::string> failure = FailureOf(
            [&] { loaded = LoadMapForEditingAsking(chosen.path.c_str(), chosen.title.c_str(), ask); })) {
        // The window is emptied before the box shows, so an event handled while the box is up
        // finds no map.
        ShowNoMap(window);
        window.ShowMessage(LoadFailureText(*failure, chosen).c_str(), ERROR_CAPTION);
        return;
    }
    // A No to the lenient question leaves nothing loaded.
    if (!loaded) {
        ShowNoMap(window);
        return;
    }
    window.SetTitle(LoadedWindowTitle());
    window.SetSkyName(sky_text);
    window.SetSkyNameEditable(!SkyNameLockedReason().has_value());
    ResetSlider(window);
    // MapLoaded comes last: a preview opened there must find the slider and the save settings
    // already reset, not the previous map's.
    ResetPreviewSettings();
    window.MapLoaded();
}

}  // namespace

std::string LoadedWindowTitle() { return TITLE_PREFIX + loaded_title; }

// The cut counts bytes, not characters: a 70-byte field gives its first 63, a shorter or empty one
// comes back whole. The edit, save and reopen commands all go through here, so they agree on the
// name.
std::string SkyTextOfField(std::string_view field) { return std::string(field.substr(0, MAX_SKY_TEXT)); }

void ResetSlider(DialogWindow& window) {
    // The range goes first, since a control that clamps to its current range could otherwise alter
    // the position.
    window.SetSliderRange(MIN_SLIDER_POSITION, MAX_SLIDER_POSITION);
    window.SetSliderPosition(DEFAULT_SLIDER_POSITION);
    window.SetFactorText(FactorText(DEFAULT_SLIDER_POSITION));
}

void RunSkyNameEdit(DialogWindow& window) {
    // The held-off test comes first, because a map may be half loaded then. With no map, an edit
    // event caused by ShowNoMap emptying the field goes no further.
    if (!commands_held_off && IsMapLoaded()) {
        window.SkyNameEdited(SkyTextOfField(window.SkyName()));
    }
}

void UpdateFactorDisplay(DialogWindow& window) {
    // Read once, so the display and SliderMoved get the same position. The factor's text depends
    // on the position alone, so it follows the slider even while commands are held off.
    const std::int32_t position = window.SliderPosition();
    window.SetFactorText(FactorText(position));
    // After a fatal error the map may be half loaded: nothing may read it.
    if (!commands_held_off) {
        window.SliderMoved(position);
    }
}

std::string LenientLoadQuestionText(const std::string& title, const std::string& reason) {
    return title + "'s entity text breaks the rules (" + reason +
           "). Load it anyway, read as the game reads it (kept as it is where even that fails)?";
}

std::string SavedFileNote(const std::string& path) { return SAVED_FILE_NOTE + FileNamePart(path); }

std::string StatusWithNote(const std::string& status, const std::string& note) {
    // The separator appears only between two texts that are not empty; if one is empty, the other
    // is returned alone.
    if (note.empty()) {
        return status;
    }
    return status.empty() ? note : status + STATUS_NOTE_SEPARATOR + note;
}

std::string ReplaceQuestion(const std::string& path) { return FileNamePart(path) + REPLACE_QUESTION_END; }

std::optional<std::string> ChooseSavePath(DialogWindow& window) {
    for (;;) {
        const std::optional<ChosenMap> chosen = window.AskSaveName();
        if (!chosen) {
            return std::nullopt;
        }
        // The save dialog asks nothing: the one question is about the file
        // the ".bsp" rule makes, the one that will be written.
        std::string path = WithMapExtension(chosen->path, chosen->title);
        // The question is asked only when the target exists. A No falls through to the next turn
        // of the loop, which opens the save dialog again.
        if (!IsExistingSaveTarget(path.c_str()) ||
            window.AskYesNo(ReplaceQuestion(path).c_str(), SAVE_DIALOG_TITLE)) {
            return path;
        }
    }
}

void RunLoadCommand(DialogWindow& window) {
    if (commands_held_off) {
        return;
    }
    const std::optional<ChosenMap> chosen = window.AskLoadPath();
    // Cancelling keeps the map loaded so far, as nothing has been released yet.
    if (!chosen) {
        return;
    }
    ShowLoadedMap(window, *chosen);
}

void RunOpenCommand(DialogWindow& window, const std::string& path) {
    if (commands_held_off) {
        return;
    }
    // Remembered before the load, so the next file dialog starts in this folder even if the load
    // fails.
    RememberDirectoryOf(path);
    ShowLoadedMap(window, ChosenMap{path, FileNamePart(path)});
}

std::optional<std::string> DroppedMap(const std::vector<std::string>& paths) {
    static const std::string extension = std::string(".") + BSP_EXTENSION;
    if (paths.size() != 1) {
        return std::nullopt;
    }
    const std::string name = FileNamePart(paths.front());
    // The size test keeps the subtraction from wrapping and refuses a bare ".bsp", 4 characters
    // against 4. "a.BSP" has 5, and its last 4 match in any letter case.
    if (name.size() <= extension.size() ||
        !EqualsFoldingAscii(name.substr(name.size() - extension.size()), extension.c_str())) {
        return std::nullopt;
    }
    return paths.front();
}

void RunSaveCommand(DialogWindow& window) {
    if (commands_held_off) {
        return;
    }
    if (!IsMapLoaded()) {
        window.ShowMessage(LOAD_FIRST_MESSAGE, ERROR_CAPTION);
        return;
    }
    // Position and sky name are read before any question is asked, so the save uses them as they
    // stood when the command began.
    const std::int32_t position = window.SliderPosition();
    const std::string sky_name = SkyTextOfField(window.SkyName());
    // A typed name is the user's to fix: the window stays, nothing is saved.
    if (const std::optional<std::string> refusal = SkyNameRefusal(sky_name)) {
        const std::string text = "Not saved: " + *refusal + ".";
        window.ShowMessage(text.c_str(), ERROR_CAPTION);
        return;
    }
    // Asked only after the name passed SkyNameRefusal, so nobody confirms a name that would then
    // be refused.
    if (window.SkyNameLosesCharacters() && !window.AskYesNo(SKY_NAME_LOSS_QUESTION, SAVE_DIALOG_TITLE)) {
        return;
    }
    const AdjustmentSettings settings = SaveSettingsAt(position);
    std::optional<std::string> written;
    // SaveAdjustedMap is handed this to get the target's path; written keeps a copy of the answer
    // for use after the save. It stays empty when the user cancels, and then neither MapSaved nor
    // the success box follows.
    const auto choose = [&window, &written] {
        written = ChooseSavePath(window);
        return written;
    };
    // A failed save leaves the map loaded as it was, and the window's settings.
    if (const std::optional<std::string> failure =
            FailureOf([&] { SaveAdjustedMap(settings, sky_name, choose); })) {
        window.ShowMessage(failure->c_str(), ERROR_CAPTION);
        return;
    }
    if (written) {
        window.MapSaved(*written);
        window.ShowMessage(SAVED_MESSAGE, SAVED_CAPTION);
    }
}

// The reference is to the live static, so later preview commands and resets show through it; copy
// the value to keep it.
const LightingCurve& SaveCurve() { return save_curve; }

AdjustmentSettings SaveSettingsAt(std::int32_t position) {
    AdjustmentSettings settings;
    settings.slider_position = position;
    settings.curve = save_curve;
    settings.visible_limit = save_limit.visible_limit;
    settings.keep_hue = save_limit.keep_hue;
    settings.colour = save_colour;
    settings.only = save_only;
    return settings;
}

PreviewSource PreviewSourceOfLoadedMap() {
    // The title is set before the copy is tried, so when memory runs out the caller still gets a
    // source with its title and no scene. Other exceptions pass through.
    PreviewSource source{loaded_title, std::nullopt};
    try {
        source.scene = CopySceneSource(LoadedMapFolder());
    } catch (const std::bad_alloc&) {
        // The worker shows that memory ran out; the map stays loaded.
        source.scene.reset();
    }
    return source;
}

void RunPreviewCurveCommand(PreviewSession& session, const LightingCurve& curve) {
    session.SetCurve(curve);
    save_curve = curve;
}

void RunPreviewCurveCommand(PreviewWorker& worker, const LightingCurve& curve) {
    // The change runs later on the worker's thread, so it captures the curve by value. save_curve
    // is set at once, so a save right after uses the new curve even if the picture lags behind.
    worker.Post([curve](PreviewSession& session) { session.SetCurve(curve); });
    save_curve = curve;
}

void RunPreviewLimitCommand(PreviewSession& session, const PreviewLimit& limit) {
    session.SetLimit(limit);
    save_limit = limit;
}

void RunPreviewLimitCommand(PreviewWorker& worker, const PreviewLimit& limit) {
    // Captured by value for the same reason as the curve: the caller's limit may be gone when the
    // worker runs this.
    worker.Post([limit](PreviewSession& session) { session.SetLimit(limit); });
    save_limit = limit;
}

const PreviewLimit& SaveLimit() { return save_limit; }

void RunPreviewColourCommand(PreviewSession& session, const LightingColour& colour) {
    session.SetColour(colour);
    save_colour = colour;
}

void RunPreviewColourCommand(PreviewWorker& worker, const LightingColour& colour) {
    worker.Post([colour](PreviewSession& session) { session.SetColour(colour); });
    save_colour = colour;
}

const LightingColour& SaveColour() { return save_colour; }

namespace {

// The pick made and handed to the picture through post, which applies a
// change to the session or posts it to the worker.
template <typename Post>
void PickAndPost(PreviewSelection& selection, std::int32_t map_face, PickKind kind, const Post& post) {
    // With no map Pick is not even called, so the selection stays as it was. When Pick returns
    // false, neither the save selection nor the picture changes.
    if (!IsMapLoaded() || !selection.Pick(map_face, kind)) {
        return;
    }
    save_only = selection.Selection();
    // The faces and the status text are worked out here, on the calling thread, and captured as
    // values. The worker therefore reads neither the loaded map nor the window's selection.
    post([selected = SelectedFacesOfLoadedMap(save_only),
          text = selection.StatusText()](PreviewSession& session) { session.SetSelection(selected, text); });
}

void ClearSelection(PreviewSelection& selection) {
    // The window's selection and the save's copy must be cleared together, or a save would still
    // reach only the old pick.
    selection.Clear();
    save_only = FaceSelection{};
}

}  // namespace

void RunPreviewPickCommand(PreviewSelection& selection, PreviewSession& session, std::int32_t map_face,
                           PickKind kind) {
    PickAndPost(selection, map_face, kind,
                [&session](const PreviewWorker::Change& change) { change(session); });
}

void RunPreviewPickCommand(PreviewSelection& selection, PreviewWorker& worker, std::int32_t map_face,
                           PickKind kind) {
    PickAndPost(selection, map_face, kind,
                [&worker](PreviewWorker::Change change) { worker.Post(std::move(change)); });
}

void RunPreviewClearSelectionCommand(PreviewSelection& selection, PreviewSession& session) {
    ClearSelection(selection);
    session.ClearSelection();
}

void RunPreviewClearSelectionCommand(PreviewSelection& selection, PreviewWorker& worker) {
    ClearSelection(selection);
    worker.Post([](PreviewSession& session) { session.ClearSelection(); });
}

const FaceSelection& SaveSelection() { return save_only; }

void RunPreviewClosedCommand() { ResetPreviewSettings(); }

void RunReopenPreviewCommand(DialogWindow& window) {
    if (commands_held_off || !IsMapLoaded()) {
        return;
    }
    window.ReopenPreview(SkyTextOfField(window.SkyName()));
}

void RunFatalErrorRecovery() {
    // The flag is cleared last, through ResetDialogCommands, so commands open again only once the
    // map and its edit state are gone.
    ReleaseMap();
    ResetMapEdit();
    ResetDialogCommands();
}

bool RunCloseCommand() {
    // Held off, the map is left alone and the caller must keep its window; true means the map has
    // been released.
    if (commands_held_off) {
        return false;
    }
    ReleaseMap();
    return true;
}

void PrepareDialogStartup(const std::string& program_path) {
    ExtractDirectory(program_path, initial_directory, MAX_DIALOG_PATH);
    // Turns each '|' of the filter into a NUL. The filter ends in '|', so with the string's own
    // terminator it ends in two NULs, as a Windows file dialog expects.
    PrepareFileFilter();
    loaded_title.clear();
    loaded_path.clear();
    sky_text.clear();
}

std::string DialogVersionText() { return std::string("lumivex ") + LUMIVEX_VERSION; }

void HoldOffCommands() { commands_held_off = true; }

bool CommandsHeldOff() { return commands_held_off; }

void ResetDialogCommands() {
    commands_held_off = false;
    ResetPreviewSettings();
}

}  // namespace lumivex
