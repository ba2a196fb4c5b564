// Any bytes as the entities lump: read as the game reads it, written and
// parsed back; then parse, write the normal form, parse that again. The written text must always read back to
// the same pairs and write the same text; then the save's edits run on whatever was parsed.
#include <cstring>
#include <string>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "entities/game_entity_reader.h"
#include "fuzz_harness.h"

using namespace lumivex;
using namespace lumivex::fuzz;

namespace {

// The entities that the normal form keeps: those with pairs, in order.
std::vector<Entity> WrittenEntities() {
    std::vector<Entity> kept;
    for (std::int32_t i = 0; i < num_entities; ++i) {
        const Entity& entity = entity_table[static_cast<std::size_t>(i)];
        if (!entity.pairs.empty()) {
            kept.push_back(entity);
        }
    }
    return kept;
}

bool SamePairs(const std::vector<Entity>& a, const std::vector<Entity>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].pairs.size() != b[i].pairs.size()) {
            return false;
        }
        for (std::size_t j = 0; j < a[i].pairs.size(); ++j) {
            if (a[i].pairs[j].key != b[i].pairs[j].key || a[i].pairs[j].value != b[i].pairs[j].value) {
                return false;
            }
        }
    }
    return true;
}

std::string HeldText() {
    return std::string(bsp_data.entity_text.data(), static_cast<std::size_t>(bsp_data.entity_text_size));
}

// Written text must parse: a refusal here means a save wrote what no load can read.
void MustReparse(const char* when) {
    FreeAllEntities();
    std::string message;
    if (!Accepted([] { ParseAllEntities(); }, &message)) {
        Finding("%s: the written entity text is refused: %s", when, message.c_str());
    }
}

// A list holding text that cannot be written: the write is refused for that
// reason before the held text changes.
void MustRefuseWrite(const char* when, const char* reason) {
    const std::string before = HeldText();
    std::string message;
    if (Accepted([] { WriteEntityText(); }, &message)) {
        Finding("%s: a key or value that %s was written", when, reason);
    }
    if (!EndsWithReason(message, reason)) {
        Finding("%s: the write was refused with \"%s\", not because it %s", when, message.c_str(), reason);
    }
    if (HeldText() != before) {
        Finding("%s: a refused write changed the entity text", when);
    }
}

// The lenient load's reading: it never fails; what it gives can be written,
// and the written text reads back by the rules to the same pairs; what it
// refuses leaves no entity behind.
void CheckGameReading(const std::uint8_t* data, std::size_t size) {
    bool read = false;
    std::string message;
    if (!Accepted(
            [&] {
                read =
                    ReadEntitiesAsGame(reinterpret_cast<const char*>(data), static_cast<std::int64_t>(size));
            },
            &message)) {
        Finding("the game's reading failed: %s", message.c_str());
    }
    if (!read) {
        if (num_entities != 0) {
            Finding("a refused game reading left %i entities", num_entities);
        }
        return;
    }
    if (const char* reason = UnwritableReasonOfAnyPair()) {
        Finding("the game's reading gave a pair that %s", reason);
    }
    const std::vector<Entity> read_entities = WrittenEntities();
    if (!Accepted([] { WriteEntityText(); })) {
        return;  // too long once quoted: refused whole, as any list
    }
    MustReparse("game reading written");
    if (!SamePairs(read_entities, WrittenEntities())) {
        Finding("the game's reading, written, reads back to other pairs");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(MAX_ENTITY_TEXT)) {
        return 0;  // the map store refuses such a lump before any parse
    }
    fixtures::ResetAllModuleState(&ThrowRefused);
    CheckGameReading(data, size);
    fixtures::ResetAllModuleState(&ThrowRefused);
    std::memcpy(bsp_data.entity_text.data(), data, size);
    bsp_data.entity_text_size = static_cast<std::int32_t>(size);
    if (!Accepted([] { ParseAllEntities(); })) {
        return 0;
    }
    if (const char* reason = UnwritableReasonOfAnyPair()) {
        MustRefuseWrite("as parsed", reason);
        return 0;
    }
    const std::vector<Entity> parsed = WrittenEntities();
    if (!Accepted([] { WriteEntityText(); })) {
        return 0;  // too long once quoted: refused whole
    }
    const std::string first_text = HeldText();
    if (first_text.back() != '\0' || first_text.find('\0') != first_text.size() - 1) {
        Finding("the written text holds a NUL before its end");
    }

    MustReparse("first write");
    if (!SamePairs(parsed, WrittenEntities())) {
        Finding("the written text reads back to other pairs");
    }
    std::string message;
    if (!Accepted([] { WriteEntityText(); }, &message)) {
        Finding("the normal form, read back, cannot be written again: %s", message.c_str());
    }
    if (HeldText() != first_text) {
        Finding("writing the normal form again changed it");
    }

    // The save's edits on whatever the text held: position and sky from the input.
    const auto position = static_cast<std::int32_t>(size % (MAX_SLIDER_POSITION + 1));
    SetBrightnessFactor(position);
    const std::string sky(reinterpret_cast<const char*>(data), size < 16 ? size : 16);
    const bool has_world = FindEntityByClass(-1, "worldspawn") != -1;
    ApplySkyName(sky.c_str());
    ScaleAllLights();
    // The text as parsed could be written, so only the sky name can have
    // made it unwritable, and a sky name the save refuses always does.
    const char* reason = UnwritableReasonOfAnyPair();
    if ((reason != nullptr) != (has_world && SkyNameRefusal(sky).has_value())) {
        Finding("the sky name \"%s\" is refused by the save %s by the write", sky.c_str(),
                reason != nullptr ? "only" : "but not");
    }
    if (reason != nullptr) {
        MustRefuseWrite("after the edits", reason);
    } else if (Accepted([] { WriteEntityText(); })) {
        MustReparse("after the edits");
    }
    fixtures::ResetAllModuleState(&ThrowRefused);
    return 0;
}
