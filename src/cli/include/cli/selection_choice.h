// --only-box, --only-texture, --only-model and --only-style: each one as
// given, read once, the selection they make together, and the checks and
// lines that name them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "adjust/adjustments.h"
#include "bsp/face_selection.h"
#include "cli/option_table.h"

namespace lumivex::cli {

// "X1,Y1,Z1,X2,Y2,Z2": six decimal numbers, the box between the two corners.
std::optional<SelectionBox> ParseBoxText(const std::string& text);

// A brush model: plain decimal digits, 0 up.
std::optional<std::int32_t> ParseModelText(const std::string& text);

// A light style: plain decimal digits, 0 to MAX_SELECTED_STYLE.
std::optional<std::int32_t> ParseStyleText(const std::string& text);

// One occurrence of a selection option: its text, and the selection it
// makes alone (nothing when the text is not one the option takes).
struct SelectionGiven {
    OptionId id;
    std::string text;
    std::optional<FaceSelection> alone;
};

// Every occurrence, in the order stored.
struct SelectionChoice {
    std::vector<SelectionGiven> given;

    bool HoldsEveryFace() const { return given.empty(); }
    // Each kind any of its occurrences, every kind given.
    FaceSelection Combined() const;
};

// True for the four options of a selection.
bool IsSelectionOption(OptionId id);

// The occurrence of the text for the option, read.
SelectionGiven ReadSelectionGiven(OptionId id, const std::string& text);

// The texts given for one option, in order.
std::vector<std::string> SelectionTexts(const SelectionChoice& choice, OptionId id);

// The first occurrence whose text its option does not take, as a usage error.
std::optional<std::string> SelectionValueProblem(const SelectionChoice& choice);

// "--only-texture=TEXT" for each occurrence, for a child process.
std::vector<std::string> SelectionArguments(const SelectionChoice& choice);

// "--only-texture '~LIGHT*', --only-model '2'": the occurrences as a user reads them.
std::string SelectionName(const SelectionChoice& choice);

// For the map loaded for editing: the first occurrence that holds no face
// of it, or the whole selection when only their combination holds none,
// ends the run through FatalError, naming it; the caller names the map.
void CheckSelectionHoldsFaces(const SelectionChoice& choice);

// The settings with the selection's faces as their only ones.
AdjustmentSettings WithSelection(AdjustmentSettings settings, const SelectionChoice& choice);

}  // namespace lumivex::cli
