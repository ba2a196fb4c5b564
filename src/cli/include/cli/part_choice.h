// --part: a part of the map with settings of its own, written as the
// option names it takes joined by ':' ("texture=~LIGHT*:brightness=0.8"):
// the selection's keys are those of --only-* without "only-", the settings'
// are the settings-file keys of the lighting options.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/option_table.h"
#include "cli/selection_choice.h"

namespace lumivex::cli {

// One --part as given, read: its selection, each setting's option and text
// (empty for a flag), or why the text is no part.
struct PartGiven {
    std::string text;
    SelectionChoice only;
    std::vector<std::pair<OptionId, std::string>> settings;
    std::optional<std::string> problem;
};

PartGiven ReadPartGiven(const std::string& text);

// True for the options a part's settings may name.
bool IsPartSetting(const OptionRow& row);

// The first part whose text, selection or settings break a rule, as a usage error.
std::optional<std::string> PartValueProblem(const std::vector<PartGiven>& parts);

// For the map loaded for editing: the first part that holds no face of it
// ends the run through FatalError, naming it.
void CheckPartsHoldFaces(const std::vector<PartGiven>& parts);

// "--part=TEXT" for each part, for a child process.
std::vector<std::string> PartArguments(const std::vector<PartGiven>& parts);

}  // namespace lumivex::cli
