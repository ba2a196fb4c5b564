// The entity table: parsed from entity_text with the script tokenizer,
// searched and edited by key, and written back in its normal form.
#include "entities/entity_list.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "bsp/map_store.h"
#include "entities/script_tokenizer.h"
#include "support/ascii_case.h"
#include "support/fatal_error.h"
#include "support/file_access.h"

namespace lumivex {

// Only the first num_entities slots count as entities. ParseEntity appends to a slot's pairs
// without clearing them, so the table must be emptied with FreeAllEntities before another map is
// parsed.
std::array<Entity, MAX_MAP_ENTITIES> entity_table;
std::int32_t num_entities = 0;

namespace {

// Tokens are compared as texts: a NUL copied from a quoted token ends them.
bool TokenIs(const char* text) { return std::strcmp(token_text.data(), text) == 0; }

// The first pair with this key, byte for byte; later duplicates are left alone.
template <typename Pairs>
auto FirstWithKey(Pairs& pairs, const char* key) {
    return std::find_if(pairs.begin(), pairs.end(),
                        [key](const EntityPair& pair) { return pair.key == key; });
}

}  // namespace

void ParseAllEntities() {
    num_entities = 0;
    OpenMemoryScript(EntityTextOf(bsp_data), bsp_data.entity_text_size);
    while (ParseEntity()) {
    }
}

// Returns false only when the text ends between entities; an end inside the braces is fatal.
bool ParseEntity() {
    if (!ReadToken(true)) {
        return false;
    }
    if (!TokenIs("{")) {
        FatalError("ParseEntity: { not found");
    }
    // Tested before the slot is taken: with 1024 entities stored, the next index would be 1024,
    // one past the table.
    if (num_entities == MAX_MAP_ENTITIES) {
        FatalError("num_entities == MAX_MAP_ENTITIES");
    }
    Entity& entity = entity_table[static_cast<std::size_t>(num_entities)];
    ++num_entities;
    for (;;) {
        if (!ReadToken(true)) {
            FatalError("ParseEntity: EOF without closing brace");
        }
        if (TokenIs("}")) {
            return true;
        }
        entity.pairs.push_back(ParseEpar());
    }
}

EntityPair ParseEpar() {
    EntityPair pair;
    // The text up to its first NUL, measured once for the check and the copy.
    const std::size_t key_length = std::strlen(token_text.data());
    if (key_length > MAX_KEY_LENGTH) {
        FatalError("ParseEpar: key token too long");
    }
    pair.key.assign(token_text.data(), key_length);
    ReadToken(false);
    const std::size_t value_length = std::strlen(token_text.data());
    if (value_length > MAX_VALUE_LENGTH) {
        FatalError("ParseEpar: value token too long");
    }
    pair.value.assign(token_text.data(), value_length);
    return pair;
}

const char* UnwritableTextReason(const std::string& text) {
    if (text.find('"') != std::string::npos) {
        return "holds a double quote, which would end it early in the map";
    }
    // Only the whole text counts, since the tokenizer compares the complete token: "$include x"
    // between quotes reads back as itself.
    if (text == "$include") {
        return "is $include, which the map would read as an include directive";
    }
    return nullptr;
}

void CheckEntitiesWritable() {
    for (std::int32_t i = 0; i < num_entities; ++i) {
        for (const EntityPair& pair : entity_table[static_cast<std::size_t>(i)].pairs) {
            for (const bool is_key : {true, false}) {
                if (const char* reason = UnwritableTextReason(is_key ? pair.key : pair.value)) {
                    FatalError("Entity %i, key \"%s\": the %s %s", i, pair.key.c_str(),
                               is_key ? "key" : "value", reason);
                }
            }
        }
    }
}

void WriteEntityText() {
    // Checked before the first byte changes: a map that cannot be read back is never made.
    CheckEntitiesWritable();

    // A text held long (a lenient load of a lump over the limit) is written
    // long, aside until it is whole, with no limit but the lump size's.
    const bool held_long = !bsp_data.long_entity_text.empty();
    const std::size_t capacity =
        held_long ? static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) : MAX_ENTITY_TEXT;
    std::vector<char> long_text;
    char* const text = bsp_data.entity_text.data();
    std::size_t length = 0;
    // Every piece goes straight into entity_text once it is known to fit with
    // the final NUL, so a pair of any length is written whole or not at all.
    const auto append = [&](const char* bytes, std::size_t count) {
        if (count >= capacity - length) {
            FatalError("Entity text too long");
        }
        if (held_long) {
            long_text.insert(long_text.end(), bytes, bytes + count);
        } else {
            std::memcpy(text + length, bytes, count);
        }
        length += count;
    };
    const auto append_quoted = [&](const std::string& s, char after) {
        append("\"", 1);
        append(s.data(), s.size());
        const char closing[] = {'"', after};
        append(closing, sizeof closing);
    };

    for (std::int32_t i = 0; i < num_entities; ++i) {
        const Entity& entity = entity_table[static_cast<std::size_t>(i)];
        if (entity.pairs.empty()) {
            continue;
        }
        append("{\n", 2);
        for (const EntityPair& pair : entity.pairs) {
            append_quoted(pair.key, ' ');
            append_quoted(pair.value, '\n');
        }
        append("}\n", 2);
    }
    if (held_long) {
        long_text.push_back('\0');
        bsp_data.long_entity_text = std::move(long_text);
    } else {
        text[length] = '\0';
    }
    bsp_data.entity_text_size = static_cast<std::int32_t>(length + 1);
}

std::int32_t FindEntityByClass(std::int32_t after, const char* class_name) {
    return FindEntityByClass(entity_table.data(), num_entities, after, class_name);
}

std::int32_t FindEntityByClass(const Entity* entities, std::int32_t count, std::int32_t after,
                               const char* class_name) {
    for (std::int32_t i = after + 1; i < count; ++i) {
        const Entity& entity = entities[i];
        const bool matches =
            std::any_of(entity.pairs.begin(), entity.pairs.end(), [&](const EntityPair& pair) {
                return EqualsFoldingAscii(pair.key, "classname") &&
                       EqualsFoldingAscii(pair.value, class_name);
            });
        if (matches) {
            return i;
        }
    }
    return -1;
}

const std::string& ValueOfKey(const Entity& entity, const char* key) {
    // Static, so that the returned reference stays valid. A missing key and an empty value look
    // alike to the caller.
    static const std::string empty;
    const auto pair = FirstWithKey(entity.pairs, key);
    return pair != entity.pairs.end() ? pair->value : empty;
}

// A replaced value keeps its pair's place in the order. Adding a pair may move the others in
// memory, so references from ValueOfKey must not be kept across this call.
void SetEntityValue(Entity& entity, const char* key, const char* value) {
    const auto pair = FirstWithKey(entity.pairs, key);
    if (pair != entity.pairs.end()) {
        pair->value = DuplicateString(value);
        return;
    }
    entity.pairs.push_back(EntityPair{DuplicateString(key), DuplicateString(value)});
}

// Removes one pair at most; if the key occurs twice, the later pair is the one found from then on.
void RemoveEntityKey(Entity& entity, const char* key) {
    const auto first = FirstWithKey(entity.pairs, key);
    if (first != entity.pairs.end()) {
        entity.pairs.erase(first);
    }
}

void FreeAllEntities() {
    for (Entity& entity : entity_table) {
        // Assigning a new vector gives the memory back, which clear() would not. Every slot is
        // emptied, whatever num_entities says.
        entity.pairs = std::vector<EntityPair>{};
    }
    num_entities = 0;
}

void ResetEntityList() { FreeAllEntities(); }

}  // namespace lumivex
