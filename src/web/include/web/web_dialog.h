// The page's window over the shared dialog commands: the page's fields as
// the commands see them, its message line in place of message boxes, and the
// map files in the browser's memory (the in-memory file system) in place of
// file dialogs. The page's script sets the fields, calls a command and shows
// what this holds afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frontend/dialog_commands.h"
#include "frontend/preview_session.h"

namespace lumivex {

// Where the page's script writes an opened map and reads a saved copy.
inline constexpr const char* WEB_MAP_FOLDER = "/maps";
inline constexpr const char* WEB_SAVE_FOLDER = "/saved";

// The longest name, in bytes, the page gives a download: what Chromium keeps
// as it is on a file system of 255-byte names, beside the ".crdownload" it
// adds while the file arrives. The page's file system holds no longer name.
inline constexpr std::size_t WEB_DOWNLOAD_NAME_LIMIT = 244;
// The largest map the page opens: a load and a save need about three times
// the map's size of the module's 2 GB of memory (1.6 GB for a 512 MB map).
// After the map's name without its extension: the settings file's download.
inline constexpr const char* SETTINGS_FILE_SUFFIX = "-settings.json";
inline constexpr std::int64_t WEB_MAX_MAP_BYTES = std::int64_t{512} * 1024 * 1024;

// What the page says where a save or a drop does nothing: no name typed,
// a name no file can have, a drop that holds no single map.
inline constexpr const char* WEB_SAVE_NAME_MISSING = "Not saved: type a file name for the copy first.";
inline constexpr const char* WEB_SAVE_NAME_IMPOSSIBLE =
    "Not saved: \".\" and \"..\" name folders, not files. Type another name.";
inline constexpr const char* WEB_DROP_EMPTY =
    "Nothing was opened: the drop held no file. Drop one .bsp file.";
inline constexpr const char* WEB_DROP_SEVERAL_END =
    " files were dropped, and nothing was opened. Drop one .bsp file.";
inline constexpr const char* WEB_DROP_NOT_A_MAP_END = " was not opened: the page opens .bsp files only.";

// A name for a download: name itself when it fits WEB_DOWNLOAD_NAME_LIMIT,
// else cut there, its extension (".bsp") kept and no UTF-8 character split.
std::string DownloadName(const std::string& name);

// Why the page will not read a map of size bytes named name (a file over
// WEB_MAX_MAP_BYTES), or nothing when it opens it.
std::optional<std::string> MapSizeRefusal(const std::string& name, std::int64_t size);

class WebDialog : public DialogWindow {
  public:
    // The page's save folder is WEB_SAVE_FOLDER; a test gives one of its own.
    explicit WebDialog(std::string save_folder = WEB_SAVE_FOLDER);

    // The commands, each with the page's fields as they are now. A fatal
    // error ends only the command: its message shows, and no map is loaded.
    // The map file at path is removed once read.
    void Open(const std::string& path);
    // Before the page reads a chosen file: false, with the refusal shown, for
    // a map too large for the page.
    bool CheckMapSize(const std::string& name, std::int64_t size);
    // What went wrong in the page's own part of a load or a save: the file
    // could not be read or opened, or the browser did not take the saved
    // copy (error_name and error as JavaScript gives them).
    void LoadFailed(const std::string& name, const std::string& reason);
    void HandOverFailed(const std::string& name, std::int64_t size, const std::string& error_name,
                        const std::string& error);
    // A drop of these file names that opens nothing (see DroppedMap): says why.
    void DropIgnored(const std::vector<std::string>& names);
    // The copy's path in the save folder, or nothing when none was written.
    // A name too long for a download is shortened, and the message says so.
    std::optional<std::string> Save(const std::string& save_name);
    // "Copy command line": the lumivex-cli line for the map opened, by its
    // file name, at the page's settings, writing the name a save with
    // save_name typed would give the download (the map's own for none), but
    // never the map's own name in any letter case (AdjustedMapName then),
    // quoted for sh; empty while no map is loaded.
    std::string CommandLine(const std::string& save_name);
    // "Save settings…": the settings file's path in the save folder, named
    // after the map, for the page to hand over; nothing when none was written.
    std::optional<std::string> SaveSettings();
    // The slider at position (kept to its range); nothing when it stands there.
    void MoveSlider(std::int32_t position);
    void EditSkyName(const std::u16string& field);
    void SetCurve(const LightingCurve& curve);
    // The preview's limit and "Keep hue": its picture and the next save.
    void SetLimit(const PreviewLimit& limit);
    // The preview's colour sliders: its picture and the next save.
    void SetColour(const LightingColour& colour);
    // A key by the name the browser gives it ("ArrowUp", "w", "Escape",
    // which clears the selection); false for a key the preview does not use.
    bool PressKey(const std::string& key);
    void Drag(std::int32_t dx, std::int32_t dy);
    // A click at a pixel of the picture, with Shift or Ctrl held or not:
    // picks that face's brush entity, texture or styles (PreviewSelection);
    // false for a click on no face, which changes nothing.
    bool Pick(std::int32_t x, std::int32_t y, bool shift, bool control);
    void ResizePreview(std::int32_t width, std::int32_t height);
    // The loaded map's preview, built here rather than in Open, so that the
    // page can paint between the two halves of a large map's opening.
    // Whatever needs the preview first builds it too.
    void PreparePreview();

    // Where the page asks a question with Yes and No (a map refused for its
    // entity text, a sky name saved with '?'); without one every question
    // is answered yes.
    using Question = std::function<bool(const std::string& text)>;
    void SetQuestion(Question question) { question_ = std::move(question); }

    // What the page shows.
    const std::string& Title() const { return title_; }
    const std::u16string& SkyField() const { return sky_field_; }
    // False while the loaded map's entity text is kept as it is.
    bool SkyFieldEditable() const { return sky_editable_; }
    std::int32_t SliderMinimum() const { return slider_minimum_; }
    std::int32_t SliderMaximum() const { return slider_maximum_; }
    const std::string& FactorText() const { return factor_text_; }
    const std::string& Message() const { return message_; }
    const std::string& MessageCaption() const { return message_caption_; }
    // The name a save proposes: the loaded map's.
    const std::string& ProposedSaveName() const { return proposed_save_name_; }
    const PreviewSession* Preview();
    // Why a loaded map has no preview ("Not enough memory to draw MAP"), or
    // nothing.
    const std::string& PreviewProblem() const { return preview_problem_; }
    // The preview's picture as RGBA, as a canvas takes it; empty without a map.
    const std::vector<std::uint8_t>& PreviewRgba();

    // DialogWindow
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
    void SliderMoved(std::int32_t position) override;
    void SkyNameEdited(const std::string& edited_sky) override;

  private:
    template <typename Command>
    void Guarded(Command&& command);
    // The download's name for what was typed, before it is shortened; nothing
    // for a name no file can have.
    static std::optional<std::string> RuledSaveName(std::string typed);
    // After an error: no map, the fields as at start, and the message shown.
    void Recover(const std::string& message);
    // The text with the page's own folders taken out: a file named as the
    // user chose or typed it.
    std::string AsChosen(std::string text) const;
    // The preview, built first where it is pending; null without a map.
    PreviewSession* Session();
    void BuildPreview();

    std::string save_folder_;
    // Where the map being opened was written, which the user never chose.
    std::string opened_folder_ = std::string(WEB_MAP_FOLDER) + "/";
    std::string title_ = MAIN_DIALOG_CAPTION;
    std::u16string sky_field_;
    bool sky_editable_ = true;
    Question question_;
    std::int32_t slider_minimum_ = 0;
    std::int32_t slider_maximum_ = 0;
    std::int32_t slider_position_ = 0;
    std::string factor_text_;
    std::string message_;
    std::string message_caption_;
    std::string proposed_save_name_;
    std::string save_name_;
    std::optional<std::string> saved_path_;  // where the save in progress writes
    bool name_shortened_ = false;            // its name was cut to fit a download
    std::string map_name_;                   // the map opened last, for a message
    std::int64_t map_bytes_ = 0;
    std::int32_t preview_width_ = PREVIEW_WIDTH;
    std::int32_t preview_height_ = PREVIEW_HEIGHT;
    std::optional<PreviewSession> preview_;
    PreviewSelection selection_;    // what the clicks picked of the loaded map
    bool preview_pending_ = false;  // a map is loaded and its preview not yet built
    std::string preview_problem_;
    std::vector<std::uint8_t> rgba_;
    std::int64_t rgba_picture_ = -1;  // which shaded picture rgba_ holds
};

// The page's sink: the message is thrown, for the command to catch.
void ThrowingWebFatalErrorSink(const std::string& message);

}  // namespace lumivex
