// The page's window over the shared dialog commands.
#include "web/web_dialog.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "adjust/map_edit.h"
#include "frontend/windows_1252.h"
#include "render/preview_scene.h"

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

std::optional<std::string> FileIn(const std::string& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file()) {
            return it->path().string();
        }
    }
    return std::nullopt;
}

}  // namespace

void ThrowingWebFatalErrorSink(const std::string& message) { throw WebFatalError(message); }

WebDialog::WebDialog(std::string save_folder) : save_folder_(std::move(save_folder)) {
    PrepareDialogStartup(std::string(WEB_MAP_FOLDER) + "/");
    ResetSlider(*this);
}

template <typename Command>
void WebDialog::Guarded(Command&& command) {
    try {
        std::forward<Command>(command)();
    } catch (const std::exception& error) {
        // The core's own errors, and memory the standard library could not
        // get, which a page may run out of where a program would not.
        Recover(error.what());
    }
}

void WebDialog::Recover(const char* message) {
    RunFatalErrorRecovery();
    preview_.reset();
    preview_pending_ = false;
    title_ = MAIN_DIALOG_CAPTION;
    sky_field_.clear();
    proposed_save_name_.clear();
    ResetSlider(*this);
    ShowMessage(message, ERROR_CAPTION);
}

void WebDialog::Open(const std::string& path) {
    message_.clear();
    message_caption_.clear();
    // The preview of the map before goes first (the load releases the map
    // itself): a large map and the one before need not both fit in memory.
    preview_.reset();
    preview_pending_ = false;
    Guarded([&] { RunOpenCommand(*this, path); });
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::optional<std::string> WebDialog::Save(const std::string& save_name) {
    message_.clear();
    message_caption_.clear();
    save_name_ = save_name;
    EmptySaveFolder(save_folder_);
    Guarded([&] { RunSaveCommand(*this); });
    return message_ == SAVED_MESSAGE ? FileIn(save_folder_) : std::nullopt;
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
    sky_field_ = field;
    Guarded([&] { RunSkyNameEdit(*this); });
}

void WebDialog::SetCurve(const LightingCurve& curve) {
    if (PreviewSession* preview = Session()) {
        RunPreviewCurveCommand(*preview, curve);
    }
}

bool WebDialog::PressKey(const std::string& key) {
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
    preview_.emplace(BuildPreviewScene(LoadedMapFolder()));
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

std::optional<ChosenMap> WebDialog::AskSaveName() {
    // A download is a file name without folders, so a '/' becomes '_' as the
    // browser's download would make it; an empty name, or one no file can
    // have, is a save dialog cancelled.
    std::string name = save_name_;
    std::replace(name.begin(), name.end(), '/', '_');
    if (name.empty() || name == "." || name == "..") {
        return std::nullopt;
    }
    return ChosenMap{save_folder_ + "/" + name, name};
}

void WebDialog::ShowMessage(const char* text, const char* caption) {
    message_ = text;
    message_caption_ = caption;
}

bool WebDialog::AskYesNo(const char* text, const char* /*caption*/) {
    // The replace question never comes, as each save's folder starts empty
    // (where the copy goes is the browser's download to decide); the sky
    // name's does, and is the page's to show.
    return !ask_ || ask_(text);
}

void WebDialog::SetTitle(const std::string& title) { title_ = title; }

void WebDialog::SetSkyName(const std::string& sky_name) { sky_field_ = DecodeWindows1252(sky_name); }

std::string WebDialog::SkyName() { return EncodeWindows1252(sky_field_); }

bool WebDialog::SkyNameLosesCharacters() { return LosesCharactersInWindows1252(sky_field_); }

void WebDialog::SetSliderRange(std::int32_t minimum, std::int32_t maximum) {
    slider_minimum_ = minimum;
    slider_maximum_ = maximum;
}

void WebDialog::SetSliderPosition(std::int32_t position) { slider_position_ = position; }

std::int32_t WebDialog::SliderPosition() { return slider_position_; }

void WebDialog::SetFactorText(const std::string& text) { factor_text_ = text; }

void WebDialog::MapLoaded() {
    preview_pending_ = true;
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
