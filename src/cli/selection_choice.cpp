// The selection options read, checked against the loaded map and written
// back for a child process.
#include "cli/selection_choice.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "bsp/map_store.h"
#include "support/fatal_error.h"

namespace lumivex::cli {

namespace {

using enum OptionId;

// Turns the text of each selection option into a small selection of its own, kept beside the raw
// text, and later merges these into one. A text that cannot be read is stored without a selection,
// so reading never fails and SelectionValueProblem reports the first bad one afterwards. The raw
// text stays the source for messages and for the arguments handed on. Checking against faces needs
// a loaded map, while the parsing does not.
constexpr std::size_t kBoxNumbers = 6;

// The whole text must be one number, so "12x" is refused, as are leading spaces and a plus sign.
// from_chars also reads "inf" and "nan", which the finite check turns away.
std::optional<double> ParseCoordinate(const std::string& text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Plain decimal digits from 0 to largest.
std::optional<std::int32_t> ParseWholeNumber(const std::string& text, std::int32_t largest) {
    // The digit check comes first because from_chars would accept a minus sign. Leading zeros
    // pass, so "007" gives 7, while "2147483648" overflows the type and is refused through the
    // error code.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value > largest) {
        return std::nullopt;
    }
    return value;
}

// The id is used directly as an index, so the table's rows must stand in the order of the OptionId
// values.
const OptionRow& RowOf(OptionId id) { return OptionTable()[static_cast<std::size_t>(id)]; }

std::string NameOf(const SelectionGiven& given) {
    return FirstName(RowOf(given.id)) + " '" + given.text + "'";
}

// Why the option does not take the text.
std::string RefusalOf(const SelectionGiven& given) {
    const std::string what = FirstName(RowOf(given.id)) + " must be ";
    const std::string text = ", not '" + given.text + "'";
    switch (given.id) {
        case kOnlyBox: return what + "six numbers X1,Y1,Z1,X2,Y2,Z2" + text;
        case kOnlyModel: return what + "a whole number, 0 (the world) or more" + text;
        case kOnlyStyle:
            return what + "a whole number from 0 to " + std::to_string(MAX_SELECTED_STYLE) + text;
        default: break;
    }
    return what + "a texture name or a pattern with * and ?" + text;
}

// Gives a selection holding just this one value, or nothing when the text is refused. An id other
// than box, model or style is treated as a texture, whose text is kept unparsed and only has to be
// non-empty.
std::optional<FaceSelection> AloneOf(OptionId id, const std::string& text) {
    FaceSelection alone;
    switch (id) {
        case kOnlyBox:
            if (const std::optional<SelectionBox> box = ParseBoxText(text)) {
                alone.boxes.push_back(*box);
                return alone;
            }
            return std::nullopt;
        case kOnlyModel:
            if (const std::optional<std::int32_t> model = ParseModelText(text)) {
                alone.models.push_back(*model);
                return alone;
            }
            return std::nullopt;
        case kOnlyStyle:
            if (const std::optional<std::int32_t> style = ParseStyleText(text)) {
                alone.styles.push_back(*style);
                return alone;
            }
            return std::nullopt;
        default: break;
    }
    if (text.empty()) {
        return std::nullopt;
    }
    alone.textures.push_back(text);
    return alone;
}

template <typename T>
void Append(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

std::optional<SelectionBox> ParseBoxText(const std::string& text) {
    std::array<double, kBoxNumbers> numbers{};
    std::size_t start = 0;
    for (std::size_t i = 0; i < kBoxNumbers; ++i) {
        const std::size_t comma = text.find(',', start);
        const bool last = i + 1 == kBoxNumbers;
        // A comma must follow each number but the last, which makes exactly five. "1,2,3" fails at
        // the third number, where a comma is missing, and a seventh number fails at the sixth,
        // where one is left over.
        if (last != (comma == std::string::npos)) {
            return std::nullopt;
        }
        const std::optional<double> number =
            ParseCoordinate(text.substr(start, last ? std::string::npos : comma - start));
        if (!number) {
            return std::nullopt;
        }
        numbers[i] = *number;
        start = comma + 1;
    }
    SelectionBox box;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // The two corners may come in any order: "64,0,0,-64,128,32" gives lo -64,0,0 and hi
        // 64,128,32.
        box.lo[axis] = std::min(numbers[axis], numbers[axis + 3]);
        box.hi[axis] = std::max(numbers[axis], numbers[axis + 3]);
    }
    return box;
}

std::optional<std::int32_t> ParseModelText(const std::string& text) {
    return ParseWholeNumber(text, std::numeric_limits<std::int32_t>::max());
}

std::optional<std::int32_t> ParseStyleText(const std::string& text) {
    return ParseWholeNumber(text, MAX_SELECTED_STYLE);
}

// Options whose text was refused add nothing here. The values of each kind keep the order in which
// they were given, and duplicates stay.
FaceSelection SelectionChoice::Combined() const {
    FaceSelection combined;
    for (const SelectionGiven& one : given) {
        if (one.alone) {
            Append(combined.boxes, one.alone->boxes);
            Append(combined.textures, one.alone->textures);
            Append(combined.models, one.alone->models);
            Append(combined.styles, one.alone->styles);
        }
    }
    return combined;
}

bool IsSelectionOption(OptionId id) {
    return id == kOnlyBox || id == kOnlyTexture || id == kOnlyModel || id == kOnlyStyle;
}

SelectionGiven ReadSelectionGiven(OptionId id, const std::string& text) {
    return SelectionGiven{id, text, AloneOf(id, text)};
}

std::vector<std::string> SelectionTexts(const SelectionChoice& choice, OptionId id) {
    std::vector<std::string> texts;
    for (const SelectionGiven& one : choice.given) {
        if (one.id == id) {
            texts.push_back(one.text);
        }
    }
    return texts;
}

std::optional<std::string> SelectionValueProblem(const SelectionChoice& choice) {
    for (const SelectionGiven& one : choice.given) {
        if (!one.alone) {
            return RefusalOf(one);
        }
    }
    return std::nullopt;
}

std::vector<std::string> SelectionArguments(const SelectionChoice& choice) {
    std::vector<std::string> arguments;
    for (const SelectionGiven& one : choice.given) {
        // Name and value travel as one argument, so a value with a leading dash stays attached to
        // its option. The raw text is passed, not the parsed number.
        arguments.push_back(FirstName(RowOf(one.id)) + "=" + one.text);
    }
    return arguments;
}

std::string SelectionName(const SelectionChoice& choice) {
    std::string name;
    for (const SelectionGiven& one : choice.given) {
        name += (name.empty() ? "" : ", ") + NameOf(one);
    }
    return name;
}

void CheckSelectionHoldsFaces(const SelectionChoice& choice) {
    const std::string of_map = " matches no face of the map";
    for (const SelectionGiven& one : choice.given) {
        // Each option is tried alone first, so the message can name the one that matches nothing.
        if (one.alone && SelectedFaceCount(bsp_data, *one.alone) == 0) {
            FatalError("%s", (NameOf(one) + of_map).c_str());
        }
    }
    // Options that each match some face can still match none together. A single option was already
    // covered by the loop.
    if (choice.given.size() > 1 && SelectedFaceCount(bsp_data, choice.Combined()) == 0) {
        FatalError("%s", ("the selection " + SelectionName(choice) + of_map).c_str());
    }
}

AdjustmentSettings WithSelection(AdjustmentSettings settings, const SelectionChoice& choice) {
    settings.only = choice.Combined();
    return settings;
}

}  // namespace lumivex::cli
