// What the page's script calls: one dialog, its commands, and the texts and
// state it shows, as JavaScript values.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <filesystem>
#include <system_error>

#include "adjust/adjustments.h"
#include "frontend/colour_sliders.h"
#include "frontend/dialog_resource.h"
#include "frontend/dialog_settings.h"
#include "support/fatal_error.h"
#include "support/file_names.h"
#include "web/web_dialog.h"

namespace lumivex {

namespace {

using emscripten::val;

// Each call from the page's script lands on one WebDialog, made on first use and shared by the
// functions below. Commands such as open, moveSlider or setCurve return little or nothing; the
// script learns their outcome by calling state, and picture for the pixels. Save and saveSettings
// return the path of a file in the in-memory file system, which the script then hands to the
// browser. Values are converted at this border: sizes travel as doubles, missing paths as null,
// and slider values become the core's curve, limit and colour types.
WebDialog& Dialog() {
    static WebDialog* dialog = [] {
        // The sink goes in before the dialog is built: from here on a fatal error is thrown as an
        // exception, which WebDialog::Guarded catches and turns into the message shown.
        SetFatalErrorSink(&ThrowingWebFatalErrorSink);
        // Nothing deletes this object, so the reference returned stays valid for as long as the
        // module runs.
        auto* dialog = new WebDialog();
        // The browser's own box with OK and Cancel: OK is Yes.
        dialog->SetQuestion(
            [](const std::string& text) { return val::global("window").call<bool>("confirm", text); });
        return dialog;
    }();
    return *dialog;
}

// The window's fixed texts, for the page to write into its controls.
val Texts() {
    // Reads constants and fixed texts only, so the script may ask for them before any call has
    // created the dialog.
    val texts = val::object();
    texts.set("caption", MAIN_DIALOG_CAPTION);
    texts.set("version", DialogVersionText());
    texts.set("skyname", LABEL_SKYNAME);
    texts.set("adjustment", LABEL_ADJUSTMENT);
    texts.set("darker", LABEL_DARKER);
    texts.set("lighter", LABEL_LIGHTER);
    texts.set("tickFirst", LABEL_FIRST_TICK);
    texts.set("tickMiddle", LABEL_MIDDLE_TICK);
    texts.set("tickLast", LABEL_LAST_TICK);
    texts.set("load", BUTTON_LOAD_BSP);
    texts.set("save", BUTTON_SAVE_BSP);
    texts.set("preview", BUTTON_PREVIEW);
    texts.set("shadows", PREVIEW_SHADOWS_LABEL);
    texts.set("lift", PREVIEW_LIFT_LABEL);
    texts.set("keys", PreviewKeysText());
    texts.set("clickSlop", PICK_CLICK_SLOP);
    texts.set("limit", PREVIEW_LIMIT_LABEL);
    texts.set("stockLimit", PREVIEW_STOCK_LIMIT_CHOICE);
    texts.set("fullRange", PREVIEW_FULL_RANGE_CHOICE);
    texts.set("keepHue", PREVIEW_KEEP_HUE_LABEL);
    texts.set("copyLine", COPY_COMMAND_LINE_LABEL);
    // As std::string, which embind passes as UTF-8; a const char* would arrive byte by byte.
    texts.set("saveSettings", std::string(SAVE_SETTINGS_LABEL));
    texts.set("mapFolder", WEB_MAP_FOLDER);
    texts.set("shadowsMinimum", MIN_GAMMA_STEP);
    texts.set("shadowsMaximum", MAX_GAMMA_STEP);
    texts.set("liftMinimum", MIN_LIFT);
    texts.set("liftMaximum", MAX_LIFT);
    val colour_labels = val::array();
    // The labels carry no keys of their own: their place in the array, the order of
    // COLOUR_SLIDER_ROWS, is what tells one slider from another.
    for (const ColourSliderRow& row : COLOUR_SLIDER_ROWS) {
        colour_labels.call<void>("push", std::string(row.label));
    }
    texts.set("colourLabels", colour_labels);
    texts.set("colourMinimum", MIN_COLOUR_PERCENT);
    texts.set("colourMaximum", MAX_COLOUR_PERCENT);
    return texts;
}

// Everything the page shows after a command.
val State() {
    WebDialog& dialog = Dialog();
    val state = val::object();
    state.set("title", dialog.Title());
    state.set("skyName", dialog.SkyField());
    state.set("skyEditable", dialog.SkyFieldEditable());
    state.set("sliderMinimum", dialog.SliderMinimum());
    state.set("sliderMaximum", dialog.SliderMaximum());
    state.set("sliderPosition", dialog.SliderPosition());
    state.set("factor", dialog.FactorText());
    state.set("message", dialog.Message());
    state.set("messageCaption", dialog.MessageCaption());
    state.set("saveName", dialog.ProposedSaveName());
    // Builds the preview if one is pending, so this can be the slow part of the first state after
    // an open unless preparePreview ran before it.
    const PreviewSession* preview = dialog.Preview();
    // Tells whether there is a preview. It is also false for a map whose preview found no memory,
    // although that map stays loaded and can be saved.
    state.set("loaded", preview != nullptr);
    // Without a preview the default curve, and below it the default limit and colour, stand in, so
    // the script finds the same keys in each state.
    const LightingCurve curve = preview != nullptr ? preview->Curve() : LightingCurve{};
    state.set("shadows", curve.gamma_step);
    state.set("lift", curve.lift);
    state.set("shadowsText", GammaText(curve.gamma_step));
    state.set("liftText", LiftText(curve.lift));
    const PreviewLimit limit = preview != nullptr ? preview->Limit() : PreviewLimit{};
    state.set("fullRange", limit.visible_limit == FULL_RANGE_LIMIT);
    state.set("keepHue", limit.keep_hue);
    // The session keeps a LightingColour, not slider positions; this is the way back from
    // ColourOfSliders in SetColour.
    const ColourSliderValues colour =
        SlidersOfColour(preview != nullptr ? preview->Colour() : LightingColour{});
    val colour_values = val::array();
    val colour_texts = val::array();
    for (const std::int32_t value : colour) {
        colour_values.call<void>("push", value);
        colour_texts.call<void>("push", ColourSliderText(value));
    }
    state.set("colour", colour_values);
    state.set("colourTexts", colour_texts);
    state.set("status", preview != nullptr ? preview->StatusText() : dialog.PreviewProblem());
    return state;
}

// The picture as RGBA over the module's memory: valid until the next call.
val Picture() {
    WebDialog& dialog = Dialog();
    // Taken before the width and height: this call builds a pending preview and refills the bytes
    // if another picture has been shaded since, so the size read below belongs to these bytes.
    const std::vector<std::uint8_t>& rgba = dialog.PreviewRgba();
    val picture = val::object();
    const PreviewSession* preview = dialog.Preview();
    picture.set("width", preview != nullptr ? preview->Image().width : 0);
    picture.set("height", preview != nullptr ? preview->Image().height : 0);
    // The view copies nothing and points into the dialog's own buffer, four bytes a pixel: a
    // picture of 320 by 240 gives 307,200 bytes. A later refill may move that buffer, and growth
    // of the module's memory detaches the view, so the script has to copy what it wants to keep.
    picture.set("rgba", val(emscripten::typed_memory_view(rgba.size(), rgba.data())));
    return picture;
}

void Open(const std::string& path) { Dialog().Open(path); }
// Sizes come as JavaScript numbers, whole and far below 2^53.
bool CheckMapSize(const std::string& name, double size) {
    // A double holds such whole numbers exactly, so the limit stays sharp: 536,870,912 bytes (512
    // MB) is accepted and 536,870,913 is refused.
    return Dialog().CheckMapSize(name, static_cast<std::int64_t>(size));
}
void LoadFailed(const std::string& name, const std::string& reason) { Dialog().LoadFailed(name, reason); }
void HandOverFailed(const std::string& name, double size, const std::string& error_name,
                    const std::string& error) {
    Dialog().HandOverFailed(name, static_cast<std::int64_t>(size), error_name, error);
}
void PreparePreview() { Dialog().PreparePreview(); }
// The saved copy's path, file name and size, or null when nothing was written.
val Save(const std::string& name) {
    const std::optional<std::string> path = Dialog().Save(name);
    // Covers a refused name, a question answered no and an error alike; the message in state tells
    // them apart.
    if (!path) {
        return val::null();
    }
    val saved = val::object();
    // The file lasts only until the next save or saveSettings, which empties the folder first, so
    // the script must read it before then.
    saved.set("path", *path);
    saved.set("name", FileNamePart(*path));
    std::error_code error;
    // The overload with an error code does not throw for a missing file. It returns the largest
    // uintmax_t instead, which the check below turns into 0.
    const std::uintmax_t size = std::filesystem::file_size(*path, error);
    saved.set("size", error ? 0.0 : static_cast<double>(size));
    return saved;
}
std::string CommandLine(const std::string& save_name) { return Dialog().CommandLine(save_name); }
// The settings file's path and name, or null when none was written.
val SaveSettings() {
    const std::optional<std::string> path = Dialog().SaveSettings();
    if (!path) {
        return val::null();
    }
    val saved = val::object();
    saved.set("path", *path);
    saved.set("name", FileNamePart(*path));
    return saved;
}
void MoveSlider(std::int32_t position) { Dialog().MoveSlider(position); }
void EditSkyName(const std::u16string& field) { Dialog().EditSkyName(field); }
// Both values are plain integers, so swapping them would still compile; state reads them back as
// gamma_step and lift.
void SetCurve(std::int32_t shadows, std::int32_t lift) { Dialog().SetCurve(LightingCurve{shadows, lift}); }
void SetLimit(bool full_range, bool keep_hue) {
    Dialog().SetLimit(PreviewLimit{LimitOfChoice(full_range), keep_hue});
}
// Saturation, red, green and blue, as the sliders give them.
void SetColour(std::int32_t saturation, std::int32_t red, std::int32_t green, std::int32_t blue) {
    Dialog().SetColour(ColourOfSliders({saturation, red, green, blue}));
}
bool PressKey(const std::string& key) { return Dialog().PressKey(key); }
void Drag(std::int32_t dx, std::int32_t dy) { Dialog().Drag(dx, dy); }
bool Pick(std::int32_t x, std::int32_t y, bool shift, bool control) {
    return Dialog().Pick(x, y, shift, control);
}
// Works before a map is open too: the dialog keeps the size and applies it when it builds the next
// preview.
void ResizePreview(std::int32_t width, std::int32_t height) { Dialog().ResizePreview(width, height); }
// Of the names of the files dropped on the page, the index of the one to
// open, or -1 (the dialogs' rule: a single ".bsp" file).
int DroppedMapIndex(const val& names) {
    const std::vector<std::string> paths = emscripten::vecFromJSArray<std::string>(names);
    // An accepted drop holds a single file, so its index can only be 0: one name "a.bsp" gives 0,
    // two names give -1, and dropIgnored then words the reason.
    return DroppedMap(paths) ? 0 : -1;
}
void DropIgnored(const val& names) { Dialog().DropIgnored(emscripten::vecFromJSArray<std::string>(names)); }

}  // namespace

// The quoted names are what the script calls. Renaming one here still compiles and fails only when
// the page runs, so the script must change with it.
EMSCRIPTEN_BINDINGS(lumivex) {
    emscripten::function("texts", &Texts);
    emscripten::function("state", &State);
    emscripten::function("picture", &Picture);
    emscripten::function("open", &Open);
    emscripten::function("checkMapSize", &CheckMapSize);
    emscripten::function("loadFailed", &LoadFailed);
    emscripten::function("handOverFailed", &HandOverFailed);
    emscripten::function("preparePreview", &PreparePreview);
    emscripten::function("save", &Save);
    emscripten::function("commandLine", &CommandLine);
    emscripten::function("saveSettings", &SaveSettings);
    emscripten::function("moveSlider", &MoveSlider);
    emscripten::function("editSkyName", &EditSkyName);
    emscripten::function("setCurve", &SetCurve);
    emscripten::function("setLimit", &SetLimit);
    emscripten::function("setColour", &SetColour);
    emscripten::function("pressKey", &PressKey);
    emscripten::function("drag", &Drag);
    emscripten::function("pick", &Pick);
    emscripten::function("resizePreview", &ResizePreview);
    emscripten::function("droppedMapIndex", &DroppedMapIndex);
    emscripten::function("dropIgnored", &DropIgnored);
}

}  // namespace lumivex
