// The page's window over the shared dialog commands.
#include "web/web_dialog.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "adjust/map_edit.h"
#include "bsp/map_store.h"
#include "frontend/dialog_settings.h"
#include "frontend/windows_1252.h"
#include "render/preview_scene.h"
#include "support/file_access.h"
#include "support/file_names.h"

namespace lumivex {

namespace {

struct WebFatalError : std::runtime_error {
    explicit WebFatalError(const std::string& message) : std::runtime_error(message) {}
};

// The browser's names of the arrow keys; a letter is the dialogs' own.
struct ArrowKey {
    const char* name;
    PreviewKey key;
};
constexpr ArrowKey kArrowKeys[] = {{"ArrowUp", PreviewKey::kForward},
                                   {"ArrowDown", PreviewKey::kBack},
                                   {"ArrowLeft", PreviewKey::kLeft},
                                   {"ArrowRight", PreviewKey::kRight}};

std::optional<PreviewKey> PreviewKeyOfName(const std::string& key) {
    for (const ArrowKey& arrow : kArrowKeys) {
        if (key == arrow.name) {
            return arrow.key;
        }
    }
    return key.size() == 1 ? PreviewKeyOfLetter(key.front()) : std::nullopt;
}

// Each save starts from an empty folder: the copy it writes is the one file
// there, and no earlier copy is ever in the way.
void EmptySaveFolder(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder, ignored);
}

constexpr std::int64_t kMebibyte = std::int64_t{1024} * 1024;
// What a shortened download name keeps after its last dot, at most: ".bsp"
// and the like, not the tail of a long name that holds a dot.
constexpr std::size_t kLongestKeptExtension = 16;

// "2,146,435,071": a size as a map maker reads it.
std::string GroupedDigits(std::int64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

// "268,435,456 bytes (256 MB)"; a file under a megabyte in bytes alone.
std::string SizeText(std::int64_t bytes) {
    const std::string exact = GroupedDigits(bytes) + " bytes";
    return bytes < kMebibyte ? exact : exact + " (" + std::to_string(bytes / kMebibyte) + " MB)";
}

std::string ShortenedNameMessage(const std::string& name) {
    return "BSP file was saved as " + name + ": the name typed is longer than the " +
           std::to_string(WEB_DOWNLOAD_NAME_LIMIT) + " bytes a download's name can hold.";
}

std::string OutOfMemoryMessage(const std::string& name, std::int64_t bytes) {
    return "The page ran out of memory with " + name + " (" + SizeText(bytes) +
           ") and has let the map go. lumivex-cli adjusts it.";
}

}  // namespace

std::string DownloadName(const std::string& name) {
    if (name.size() <= WEB_DOWNLOAD_NAME_LIMIT) {
        return name;
    }
    const std::size_t dot = name.rfind('.');
    const std::size_t extension = dot == std::string::npos || dot == 0 ? 0 : name.size() - dot;
    const std::size_t kept = extension <= kLongestKeptExtension ? extension : 0;
    std::size_t cut = WEB_DOWNLOAD_NAME_LIMIT - kept;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return name.substr(0, cut) + name.substr(name.size() - kept);
}

std::optional<std::string> MapSizeRefusal(const std::string& name, std::int64_t size) {
    if (size <= WEB_MAX_MAP_BYTES) {
        return std::nullopt;
    }
    std::string text = name + " is too large for the page: it is " + SizeText(size) +
                       ", and the page opens maps of up to " + std::to_string(WEB_MAX_MAP_BYTES / kMebibyte) +
                       " MB. ";
    if (size > MAX_READABLE_FILE_BYTES) {
        return text + "Nor can it be a map: a map file holds at most " +
               GroupedDigits(MAX_READABLE_FILE_BYTES) + " bytes, and lumivex-cli refuses it too.";
    }
    return text + "lumivex-cli adjusts it.";
}

void ThrowingWebFatalErrorSink(const std::string& message) { throw WebFatalError(message); }

WebDialog::WebDialog(std::string save_folder) : save_folder_(std::move(save_folder)) {
    PrepareDialogStartup(std::string(WEB_MAP_FOLDER) + "/");
    ResetSlider(*this);
}

template <typename Command>
void WebDialog::Guarded(Command&& command) {
    try {
        std::forward<Command>(command)();
    } catch (const std::bad_alloc&) {
        // A page may run out of memory where a program would not.
        Recover(OutOfMemoryMessage(map_name_, map_bytes_));
    } catch (const std::exception& error) {
        // The core's own errors, and the standard library's; a lump's block
        // that memory could not give is the page running out of it too.
        if (error.what() == std::string_view(LumpMemoryMessage())) {
            Recover(OutOfMemoryMessage(map_name_, map_bytes_));
        } else {
            Recover(error.what());
        }
    }
}

void WebDialog::Recover(const std::string& message) {
    RunFatalErrorRecovery();
    preview_.reset();
    preview_pending_ = false;
    preview_problem_.clear();
    title_ = MAIN_DIALOG_CAPTION;
    sky_field_.clear();
    sky_editable_ = true;
    proposed_save_name_.clear();
    ResetSlider(*this);
    ShowMessage(message.c_str(), ERROR_CAPTION);
}

void WebDialog::Open(const std::string& path) {
    message_.clear();
    message_caption_.clear();
    opened_folder_ = path.substr(0, path.size() - FileNamePart(path).size());
    // The preview of the map before goes first (the load releases the map
    // itself): a large map and the one before need not both fit in memory.
    preview_.reset();
    preview_pending_ = false;
    std::error_code error;
    map_name_ = FileNamePart(path);
    map_bytes_ = static_cast<std::int64_t>(std::filesystem::file_size(path, error));
    if (error) {
        map_bytes_ = 0;
    }
    Guarded([&] { RunOpenCommand(*this, path); });
    std::filesystem::remove(path, error);
}

bool WebDialog::CheckMapSize(const std::string& name, std::int64_t size) {
    const std::optional<std::string> refusal = MapSizeRefusal(name, size);
    if (refusal) {
        ShowMessage(refusal->c_str(), ERROR_CAPTION);
    }
    return !refusal;
}

void WebDialog::LoadFailed(const std::string& name, const std::string& reason) {
    const std::string text = name + " could not be opened: " + reason;
    ShowMessage(text.c_str(), ERROR_CAPTION);
}

void WebDialog::DropIgnored(const std::vector<std::string>& names) {
    std::string text = WEB_DROP_EMPTY;
    if (names.size() > 1) {
        text = std::to_string(names.size()) + WEB_DROP_SEVERAL_END;
    } else if (names.size() == 1) {
        text = names.front() + WEB_DROP_NOT_A_MAP_END;
    }
    ShowMessage(text.c_str(), ERROR_CAPTION);
}

std::string WebDialog::AsChosen(std::string text) const {
    for (const std::string& folder : {opened_folder_, save_folder_ + "/"}) {
        if (folder.empty() || folder == "/") {
            continue;
        }
        for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at)) {
            text.erase(at, folder.size());
        }
    }
    return text;
}

void WebDialog::HandOverFailed(const std::string& name, std::int64_t size, const std::string& error_name,
                               const std::string& error) {
    // A blob the browser found no room for reads as NotReadableError, whose
    // own text speaks of permissions.
    const std::string reason = error_name == "NotReadableError"
                                   ? "it had no room for a file that large beside what it holds"
                                   : error;
    const std::string text = name + " was not saved: the browser did not take the copy of " + SizeText(size) +
                             " (" + reason + "). Save again, or use lumivex-cli.";
    ShowMessage(text.c_str(), ERROR_CAPTION);
}

std::optional<std::string> WebDialog::Save(const std::string& save_name) {
    message_.clear();
    message_caption_.clear();
    save_name_ = save_name;
    saved_path_.reset();
    name_shortened_ = false;
    EmptySaveFolder(save_folder_);
    Guarded([&] { RunSaveCommand(*this); });
    if (message_ != SAVED_MESSAGE || !saved_path_) {
        return std::nullopt;
    }
    if (name_shortened_) {
        message_ = ShortenedNameMessage(FileNamePart(*saved_path_));
    }
    return saved_path_;
}

void WebDialog::MoveSlider(std::int32_t position) {
    const std::int32_t moved_to = std::clamp(position, slider_minimum_, slider_maximum_);
    // As a slider's value change, only a move: the picture is not shaded again.
    if (moved_to == slider_position_) {
        return;
    }
    slider_position_ = moved_to;
    Guarded([&] { UpdateFactorDisplay(*this); });
}

void WebDialog::EditSkyName(const std::u16string& field) {
    if (!sky_editable_) {
        return;
    }
    sky_field_ = field;
    Guarded([&] { RunSkyNameEdit(*this); });
}

void WebDialog::SetCurve(const LightingCurve& curve) {
    if (PreviewSession* preview = Session()) {
        RunPreviewCurveCommand(*preview, curve);
    }
}

void WebDialog::SetLimit(const PreviewLimit& limit) {
    if (PreviewSession* preview = Session()) {
        RunPreviewLimitCommand(*preview, limit);
    }
}

void WebDialog::SetColour(const LightingColour& colour) {
    if (PreviewSession* preview = Session()) {
        RunPreviewColourCommand(*preview, colour);
    }
}

bool WebDialog::PressKey(const std::string& key) {
    if (key == "Escape") {
        PreviewSession* preview = Session();
        if (preview == nullptr) {
            return false;
        }
        RunPreviewClearSelectionCommand(selection_, *preview);
        return true;
    }
    const std::optional<PreviewKey> preview_key = PreviewKeyOfName(key);
    PreviewSession* preview = preview_key ? Session() : nullptr;
    if (preview == nullptr) {
        return false;
    }
    preview->Press(*preview_key);
    return true;
}

void WebDialog::Drag(std::int32_t dx, std::int32_t dy) {
    if (PreviewSession* preview = Session()) {
        preview->Drag(dx, dy);
    }
}

bool WebDialog::Pick(std::int32_t x, std::int32_t y, bool shift, bool control) {
    PreviewSession* preview = Session();
    const std::int32_t face = preview != nullptr ? preview->MapFaceAt(x, y) : -1;
    if (face < 0) {
        return false;
    }
    RunPreviewPickCommand(selection_, *preview, face, PickKindOf(shift, control));
    return true;
}

void WebDialog::ResizePreview(std::int32_t width, std::int32_t height) {
    preview_width_ = width;
    preview_height_ = height;
    if (preview_) {
        preview_->Resize(width, height);
    }
}

void WebDialog::PreparePreview() { Session(); }

const PreviewSession* WebDialog::Preview() { return Session(); }

PreviewSession* WebDialog::Session() {
    if (preview_pending_) {
        preview_pending_ = false;
        Guarded([&] { BuildPreview(); });
    }
    return preview_ ? &*preview_ : nullptr;
}

void WebDialog::BuildPreview() {
    try {
        preview_.emplace(BuildPreviewScene(LoadedMapFolder()));
    } catch (const std::bad_alloc&) {
        // As in the dialogs: the map stays loaded and can be saved; only its
        // picture is missing, and the preview's line says why.
        preview_.reset();
        preview_problem_ = NotEnoughMemoryToDraw(loaded_title);
        return;
    }
    if (preview_width_ != PREVIEW_WIDTH || preview_height_ != PREVIEW_HEIGHT) {
        preview_->Resize(preview_width_, preview_height_);
    }
    preview_->SetSliderPosition(slider_position_);
    rgba_picture_ = -1;
}

const std::vector<std::uint8_t>& WebDialog::PreviewRgba() {
    PreviewSession* preview = Session();
    if (preview == nullptr) {
        rgba_.clear();
        return rgba_;
    }
    const RgbImage& image = preview->Image();
    if (preview->ShadedPictures() != rgba_picture_) {
        const std::size_t pixels = image.pixels.size() / 3;
        rgba_.resize(pixels * 4);
        for (std::size_t i = 0; i < pixels; ++i) {
            rgba_[i * 4] = image.pixels[i * 3];
            rgba_[i * 4 + 1] = image.pixels[i * 3 + 1];
            rgba_[i * 4 + 2] = image.pixels[i * 3 + 2];
            rgba_[i * 4 + 3] = 255;
        }
        rgba_picture_ = preview->ShadedPictures();
    }
    return rgba_;
}

std::optional<ChosenMap> WebDialog::AskLoadPath() {
    // The page opens maps by Open only: its file input is the open dialog.
    return std::nullopt;
}

// A download is a file name without folders, so a '/' becomes '_' as the
// browser's download would make it; an empty name, or one no file can have,
// is a save dialog cancelled. The ".bsp" rule goes before the shortening,
// which keeps the extension, so the rule finds nothing to add.
std::optional<std::string> WebDialog::RuledSaveName(std::string typed) {
    std::replace(typed.begin(), typed.end(), '/', '_');
    if (typed.empty() || typed == "." || typed == "..") {
        return std::nullopt;
    }
    return WithMapExtension(typed, typed);
}

std::string WebDialog::CommandLine(const std::string& save_name) {
    if (CommandsHeldOff() || !IsMapLoaded()) {
        return {};
    }
    // The line runs where the user keeps the map, on a system the page does
    // not know: names are compared as the system that folds case does.
    std::string output = DownloadName(RuledSaveName(save_name).value_or(loaded_title));
    if (NamesTheMap(output, loaded_title, PathStyle::kWindows)) {
        output = DownloadName(AdjustedMapName(loaded_title));
    }
    return CommandLineText(CommandArgumentsOf(DialogSettingsOf(*this), loaded_title, output), Shell::kPosix);
}

std::optional<std::string> WebDialog::SaveSettings() {
    const std::string title = loaded_title;
    const std::size_t dot = title.rfind('.');
    const std::string name =
        DownloadName(title.substr(0, dot == std::string::npos ? title.size() : dot) + SETTINGS_FILE_SUFFIX);
    message_.clear();
    message_caption_.clear();
    EmptySaveFolder(save_folder_);
    std::optional<std::string> written;
    Guarded([&] {
        written = RunSaveSettingsCommand(
            *this, [&] { return std::optional<std::string>(save_folder_ + "/" + name); });
    });
    return written;
}

std::optional<ChosenMap> WebDialog::AskSaveName() {
    // A name refused is a save cancelled, and the message says why.
    const std::optional<std::string> ruled = RuledSaveName(save_name_);
    if (!ruled) {
        ShowMessage(save_name_.empty() ? WEB_SAVE_NAME_MISSING : WEB_SAVE_NAME_IMPOSSIBLE, ERROR_CAPTION);
        return std::nullopt;
    }
    const std::string name = DownloadName(*ruled);
    name_shortened_ = name != *ruled;
    saved_path_ = save_folder_ + "/" + name;
    return ChosenMap{*saved_path_, name};
}

void WebDialog::ShowMessage(const char* text, const char* caption) {
    message_ = AsChosen(text);
    message_caption_ = caption;
}

bool WebDialog::AskYesNo(const char* text, const char* /*caption*/) {
    // The replace question never comes, as each save's folder starts empty
    // (where the copy goes is the browser's download to decide); the
    // lenient load's and the sky name's do, and are the page's to show.
    return !question_ || question_(AsChosen(text));
}

void WebDialog::SetTitle(const std::string& title) { title_ = title; }

void WebDialog::SetSkyName(const std::string& sky_name) { sky_field_ = DecodeWindows1252(sky_name); }

void WebDialog::SetSkyNameEditable(bool editable) { sky_editable_ = editable; }

std::string WebDialog::SkyName() { return EncodeWindows1252(sky_field_); }

bool WebDialog::SkyNameLosesCharacters() { return LosesCharactersInWindows1252(sky_field_); }

void WebDialog::SetSliderRange(std::int32_t minimum, std::int32_t maximum) {
    slider_minimum_ = minimum;
    slider_maximum_ = maximum;
}

void WebDialog::SetSliderPosition(std::int32_t position) { slider_position_ = position; }

std::int32_t WebDialog::SliderPosition() { return slider_position_; }

void WebDialog::SetFactorText(const std::string& text) { factor_text_ = text; }

void WebDialog::MapReleased() {
    preview_.reset();
    selection_.Clear();
    preview_pending_ = false;
    proposed_save_name_.clear();
}

void WebDialog::MapLoaded() {
    // The commands dropped the last map's selection from the save as well.
    selection_.Clear();
    preview_pending_ = true;
    preview_problem_.clear();
    proposed_save_name_ = loaded_title;
}

void WebDialog::SliderMoved(std::int32_t position) {
    if (PreviewSession* preview = Session()) {
        preview->SetSliderPosition(position);
    }
}

void WebDialog::SkyNameEdited(const std::string& edited_sky) {
    if (PreviewSession* preview = Session()) {
        preview->SetSkyName(edited_sky);
    }
}

}  // namespace lumivex
