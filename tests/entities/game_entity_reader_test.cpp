// The game's reading of entity text, which a lenient load falls back on: its
// tokens, where the engine stops a load, and the pairs it gives only when
// the rules could write them back.
#include "entities/game_entity_reader.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "entities/entity_list.h"
#include "fixtures.h"
#include "test_support.h"

namespace lumivex {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::vector<Pairs> TablePairs() {
    std::vector<Pairs> entities;
    for (std::int32_t i = 0; i < num_entities; ++i) {
        Pairs pairs;
        for (const EntityPair& pair : entity_table[static_cast<std::size_t>(i)].pairs) {
            pairs.emplace_back(pair.key, pair.value);
        }
        entities.push_back(std::move(pairs));
    }
    return entities;
}

struct ReadCase {
    const char* name;
    std::string text;
    std::vector<Pairs> entities;  // what the reading gives
};

class GameEntityReader : public ::testing::Test {
  protected:
    void SetUp() override { fixtures::ResetAllModuleState(nullptr); }
    void TearDown() override { fixtures::ResetAllModuleState(nullptr); }
};

TEST_F(GameEntityReader, ReadsWhatTheEngineReads) {
    const ReadCase cases[] = {
        {"braces on one line",
         "{\n\"classname\" \"worldspawn\"\n}{\n\"classname\" \"light\"\n}\n",
         {{{"classname", "worldspawn"}}, {{"classname", "light"}}}},
        {"a value on the next line", "{\n\"message\"\n\"Hello\"\n}", {{{"message", "Hello"}}}},
        {"a quoted token across lines", "{ \"message\" \"two\nlines\" }", {{{"message", "two\nlines"}}}},
        {"words split at ( ) ' and :",
         "{ a b:c (d) 'e f }",
         {{{"a", "b"}, {":", "c"}, {"(", "d"}, {")", "'"}, {"e", "f"}}}},
        {"a comment to the end of its line", "// note { x\n{ a b } // after", {{{"a", "b"}}}},
        {"semicolons and hashes are no comment here", "{ ;a #b }", {{{";a", "#b"}}}},
        {"bytes from 0x80 up separate tokens",
         "{ a\x80"
         "b }",
         {{{"a", "b"}}}},
        {"the first NUL ends the text", std::string("{ a b }\0{ c", 11), {{{"a", "b"}}}},
        {"a key that starts with } closes the entity", "{ a b \"}x\" { c d }", {{{"a", "b"}}, {{"c", "d"}}}},
        {"a token that starts with { opens one", "\"{x\" a b }", {{{"a", "b"}}}},
        {"an unclosed quote runs to the end", "{ a \"b }", {}},
        {"an empty entity", "{ }", {{}}},
        {"nothing at all", " \n\t", {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool read = ReadEntitiesAsGame(c.text.data(), static_cast<std::int64_t>(c.text.size()));
        // The unclosed quote swallows the closing brace: the engine stops there.
        EXPECT_EQ(read, std::string(c.name) != "an unclosed quote runs to the end");
        EXPECT_EQ(TablePairs(), c.entities);
    }
}

// Where the engine stops the load, or a pair could not be written back and
// read again by the rules, nothing is read and the table is empty.
TEST_F(GameEntityReader, GivesNothingWhereTheEngineStopsOrAPairCouldNotBeWritten) {
    std::string many;
    for (int i = 0; i <= MAX_MAP_ENTITIES; ++i) {
        many += "{ a b }\n";
    }
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"the text ends inside an entity", "{ a b"},
        {"a key without its value", "{ a"},
        {"a value that starts with }", "{ a } }"},
        {"a token other than { where an entity opens", "{ a b } c"},
        {"a key that ends in a quote", "{\n\"wad\" \"a.wad\n\"skyname\" \"desert\"\n}\n"},
        {"a value reading $include", "{ a $include }"},
        {"a key of 31 bytes", "{ " + std::string(MAX_KEY_LENGTH + 1, 'k') + " v }"},
        {"a value of 4095 bytes", "{ k " + std::string(MAX_VALUE_LENGTH + 1, 'v') + " }"},
        {"one entity more than the table holds", many},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A table left from before must not survive a refused reading.
        const std::string before = "{ x y }";
        ASSERT_TRUE(ReadEntitiesAsGame(before.data(), static_cast<std::int64_t>(before.size())));
        EXPECT_FALSE(ReadEntitiesAsGame(c.text.data(), static_cast<std::int64_t>(c.text.size())));
        EXPECT_EQ(num_entities, 0);
        EXPECT_TRUE(entity_table[0].pairs.empty());
    }
    // The limits themselves are read.
    const std::string longest =
        "{ " + std::string(MAX_KEY_LENGTH, 'k') + " " + std::string(MAX_VALUE_LENGTH, 'v') + " }";
    EXPECT_TRUE(ReadEntitiesAsGame(longest.data(), static_cast<std::int64_t>(longest.size())));
}

// What it reads, written in the normal form, reads back by the rules to the
// same pairs: a lenient save writes a map the strict load takes.
TEST_F(GameEntityReader, WhatItReadsWritesAndReadsBackByTheRules) {
    const std::string text = fixtures::BracesOnOneLineText();
    ASSERT_TRUE(ReadEntitiesAsGame(text.data(), static_cast<std::int64_t>(text.size())));
    const std::vector<Pairs> read = TablePairs();
    WriteEntityText();
    FreeAllEntities();
    ParseAllEntities();
    EXPECT_EQ(TablePairs(), read);
    EXPECT_EQ(read, (std::vector<Pairs>{{{"classname", "worldspawn"}, {"skyname", "desert"}},
                                        {{"classname", "light"}, {"_light", "200"}}}));
}

}  // namespace
}  // namespace lumivex
