// The part of the map the preview's clicks select, the same for every
// toolkit: a click on a face picks its brush entity, Shift+click its
// texture, Ctrl+click its light styles; Escape clears. A window maps its
// mouse and keys onto Pick and Clear, outlines the selection and shows
// StatusText(); the selection is what FaceSelection a save then takes.
#pragma once

#include <cstdint>
#include <string>

#include "bsp/face_selection.h"

namespace lumivex {

// What a click picks of the face under it. Alt+click is taken by window
// managers (it moves the window), so the styles are Ctrl+click.
enum class PickKind : std::uint8_t { kBrushEntity, kTexture, kStyles };

// The windows' hint of the clicks, listed beside the keys.
inline constexpr const char* PREVIEW_PICK_HINT =
    "Click: brush entity, Shift+click: texture, Ctrl+click: light styles, Esc: clear the selection";

// What the windows list under the status line: the view's keys
// (PREVIEW_CONTROLS_HINT) on one line, the clicks on the next.
std::string PreviewKeysText();

// The kind a click picks, from the modifier keys held.
PickKind PickKindOf(bool shift, bool control);

// A press and its release no farther apart than this, each way, in pixels
// of the picture, is a click, which picks; farther, a drag, which only
// turns the view.
inline constexpr std::int32_t PICK_CLICK_SLOP = 3;
bool IsClick(std::int32_t dx, std::int32_t dy);

class PreviewSelection {
  public:
    // The face's brush entity, texture or styles in the map loaded for
    // editing, in place of what was selected; false (and nothing changed)
    // for a click on no face (-1) or on a face the map does not hold.
    bool Pick(std::int32_t map_face, PickKind kind);
    void Clear();

    const FaceSelection& Selection() const { return selection_; }
    bool IsEmpty() const { return selection_.HoldsEveryFace(); }
    // How many faces of the loaded map it holds.
    std::int64_t FaceCount() const { return face_count_; }
    // "texture C1A1_W1, 218 faces", "brush entity 12 (func_door), 6
    // faces", "the world, 1200 faces", "light styles 0 and 32, 40 faces";
    // empty when nothing is selected.
    std::string StatusText() const;

  private:
    FaceSelection selection_;
    std::int64_t face_count_ = 0;
    std::string name_;  // the selection as StatusText names it
};

}  // namespace lumivex
