// The parsed entities lump: a fixed table of entities, each an ordered list
// of key/value pairs, parsed from and written back to entity_text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumivex {

inline constexpr int MAX_MAP_ENTITIES = 1024;
inline constexpr std::size_t MAX_KEY_LENGTH = 30;
inline constexpr std::size_t MAX_VALUE_LENGTH = 4094;

// Keys and values are NUL-terminated texts: they never hold a NUL byte.
struct EntityPair {
    std::string key;
    std::string value;
};

// Pairs in text order; pairs added later stand at the end.
struct Entity {
    std::vector<EntityPair> pairs;
};

extern std::array<Entity, MAX_MAP_ENTITIES> entity_table;
extern std::int32_t num_entities;

void ParseAllEntities();
bool ParseEntity();
EntityPair ParseEpar();

// Regenerates entity_text in its normal form; entity_text_size counts the
// terminating NUL. "Entity text too long" past 131071 characters, except for
// a text held long (long_entity_text), which is written long again. A key or
// value that would not read back as written is refused before anything
// changes: "Entity N, key "K": the value holds a double quote, ...".
void WriteEntityText();

// The check WriteEntityText makes first: ends through FatalError with its
// message when a key or value of the list would not read back as written.
void CheckEntitiesWritable();

// Why a key or value written between quotes would not read back as itself,
// or nullptr when it would: a double quote ends the quoted text early, and
// the text "$include" reads back as the include directive.
const char* UnwritableTextReason(const std::string& text);

// Index of the first entity after `after` with a "classname" pair whose
// value equals class_name, both compared with ASCII case folding; -1 if none.
std::int32_t FindEntityByClass(std::int32_t after, const char* class_name);
// The same among entities[0] to entities[count - 1], a copy of the table.
std::int32_t FindEntityByClass(const Entity* entities, std::int32_t count, std::int32_t after,
                               const char* class_name);

// The first pair's value for key (case-sensitive), or a shared empty string.
const std::string& ValueOfKey(const Entity& entity, const char* key);
void SetEntityValue(Entity& entity, const char* key, const char* value);
void RemoveEntityKey(Entity& entity, const char* key);
void FreeAllEntities();

// No entities, as at program start.
void ResetEntityList();

}  // namespace lumivex
