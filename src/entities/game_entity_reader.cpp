// The engine's reading of entity text: its tokens, and its entity loop,
// which stops a load only at a missing brace or a key without a value.
#include "entities/game_entity_reader.h"

#include <cstring>
#include <optional>
#include <string>

#include "entities/entity_list.h"

namespace lumivex {

namespace {

// Bytes compare as signed, as the engine's char does: every byte from 0x80
// up separates tokens, as everything up to the space does.
bool SeparatesTokens(char c) { return static_cast<signed char>(c) <= ' '; }

// Each of these is a token of its own outside quotes.
bool StandsAlone(char c) { return c != '\0' && std::strchr("{}()':", c) != nullptr; }

class GameTokens {
  public:
    GameTokens(const char* text, std::int64_t size) : cursor_(text), end_(text + size) {
        // The engine reads a NUL-terminated text: the first NUL ends it.
        if (const void* nul = std::memchr(text, '\0', static_cast<std::size_t>(size))) {
            end_ = static_cast<const char*>(nul);
        }
    }

    // The next token, or nothing at the end of the text.
    std::optional<std::string> Next() {
        SkipSeparatorsAndComments();
        if (cursor_ == end_) {
            return std::nullopt;
        }
        if (*cursor_ == '"') {
            const char* start = ++cursor_;
            while (cursor_ < end_ && *cursor_ != '"') {
                ++cursor_;
            }
            std::string token(start, cursor_);
            if (cursor_ < end_) {
                ++cursor_;
            }
            return token;
        }
        if (StandsAlone(*cursor_)) {
            return std::string(1, *cursor_++);
        }
        const char* start = cursor_;
        while (cursor_ < end_ && !SeparatesTokens(*cursor_) && !StandsAlone(*cursor_)) {
            ++cursor_;
        }
        return std::string(start, cursor_);
    }

  private:
    void SkipSeparatorsAndComments() {
        for (;;) {
            while (cursor_ < end_ && SeparatesTokens(*cursor_)) {
                ++cursor_;
            }
            if (end_ - cursor_ < 2 || cursor_[0] != '/' || cursor_[1] != '/') {
                return;
            }
            while (cursor_ < end_ && *cursor_ != '\n') {
                ++cursor_;
            }
        }
    }

    const char* cursor_;
    const char* end_;
};

// A pair the rules could write and read again as it is.
bool Writable(const EntityPair& pair) {
    return pair.key.size() <= MAX_KEY_LENGTH && pair.value.size() <= MAX_VALUE_LENGTH &&
           UnwritableTextReason(pair.key) == nullptr && UnwritableTextReason(pair.value) == nullptr;
}

// One entity after its opening brace; false where the engine stops the load
// (the text ends inside it, or a key is followed by a closing brace) or the
// pair could not be written back.
bool ReadGameEntity(GameTokens& tokens, Entity& entity) {
    for (;;) {
        std::optional<std::string> key = tokens.Next();
        if (!key) {
            return false;
        }
        // The engine looks at the first byte only, quoted or not.
        if (!key->empty() && key->front() == '}') {
            return true;
        }
        std::optional<std::string> value = tokens.Next();
        if (!value || (!value->empty() && value->front() == '}')) {
            return false;
        }
        EntityPair pair{std::move(*key), std::move(*value)};
        if (!Writable(pair)) {
            return false;
        }
        entity.pairs.push_back(std::move(pair));
    }
}

bool ReadGameEntities(GameTokens& tokens) {
    while (const std::optional<std::string> opening = tokens.Next()) {
        if (opening->empty() || opening->front() != '{' || num_entities == MAX_MAP_ENTITIES) {
            return false;
        }
        Entity& entity = entity_table[static_cast<std::size_t>(num_entities)];
        ++num_entities;
        if (!ReadGameEntity(tokens, entity)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ReadEntitiesAsGame(const char* text, std::int64_t size) {
    FreeAllEntities();
    GameTokens tokens(text, size);
    if (!ReadGameEntities(tokens)) {
        FreeAllEntities();
        return false;
    }
    return true;
}

}  // namespace lumivex
