// The entity list: parsing entity_text, the key and entity limits, lookups
// and edits with duplicate keys, the class search's case folding, and the
// written normal form up to the capacity of entity_text.
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "fixtures.h"
#include "support/fatal_error.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::FatalMessageOf;
using fixtures::ScratchDir;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies the text over the loaded map's entity text and parses it there, so a test drives the
// parser through the global fields a real map fills. The text may fill entity_text to its last
// byte. A longer one fails the assertion, which returns from this helper alone: the calling test
// runs on without a parse.
void ParseText(const std::string& text) {
    ASSERT_LE(text.size(), static_cast<std::size_t>(MAX_ENTITY_TEXT));
    std::memcpy(bsp_data.entity_text.data(), text.data(), text.size());
    // No NUL is added or counted here. WriteEntityText later replaces this size with one that does
    // count a NUL.
    bsp_data.entity_text_size = static_cast<std::int32_t>(text.size());
    ParseAllEntities();
}

// The regenerated text; its size must count exactly one terminating NUL.
std::string WrittenText() {
    WriteEntityText();
    // An empty entity list gives a size of 1, the NUL alone, and so a length of 0.
    const auto length = static_cast<std::size_t>(bsp_data.entity_text_size - 1);
    EXPECT_EQ(bsp_data.entity_text[length], '\0');
    EXPECT_EQ(std::strlen(bsp_data.entity_text.data()), length);
    return std::string(bsp_data.entity_text.data(), length);
}

// Copies the used part of entity_table into plain strings, keeping order and duplicates. Being a
// copy, it stays valid when a test edits or frees the entities afterwards.
std::vector<Pairs> Table() {
    std::vector<Pairs> table;
    for (std::int32_t i = 0; i < num_entities; ++i) {
        Pairs pairs;
        for (const EntityPair& pair : entity_table[static_cast<std::size_t>(i)].pairs) {
            pairs.emplace_back(pair.key, pair.value);
        }
        table.push_back(pairs);
    }
    return table;
}

// Gives the live table entry, so edits through it change the global list. The index is not
// checked.
Entity& EntityAt(std::int32_t index) { return entity_table[static_cast<std::size_t>(index)]; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Each entity holds its own index under n, so a lookup of n shows which entity was reached.
std::string Entities(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += "{ n " + std::to_string(i) + " }\n";
    }
    return text;
}

TEST(ParseAllEntities, ReadsFreeFormAndWritesTheNormalForm) {
    // Comment marks within quotes stay text. A quoted brace is taken by its position: as the value
    // of message in the first entity and as a key in the last.
    ParseText(
        "// header comment\r\n"
        "{\r\n  classname   worldspawn ; the world\r\n"
        "\t\"sky name\" \"a;b#c//d\"  message \"}\"\n}\n"
        "{\n}\n"
        "# between\n"
        "{ \"classname\" \"light\" \"_light\" \"255 255 255 200\" \"{\" x }");
    ASSERT_EQ(num_entities, 3) << "an entity without pairs still takes an index";
    EXPECT_EQ(Table(), (std::vector<Pairs>{
                           {{"classname", "worldspawn"}, {"sky name", "a;b#c//d"}, {"message", "}"}},
                           {},
                           {{"classname", "light"}, {"_light", "255 255 255 200"}, {"{", "x"}},
                       }));
    // Three entities were parsed but two are written: the one without pairs is dropped, so light
    // would move from index 2 to index 1 if this text were read again.
    EXPECT_EQ(WrittenText(),
              "{\n\"classname\" \"worldspawn\"\n\"sky name\" \"a;b#c//d\"\n\"message\" \"}\"\n}\n"
              "{\n\"classname\" \"light\"\n\"_light\" \"255 255 255 200\"\n\"{\" \"x\"\n}\n");
}

TEST(ParseAllEntities, TextWithoutEntitiesGivesAnEmptyTable) {
    for (const std::string& text :
         {std::string(), std::string("  \n; only comments\n// here\n"), std::string("\0\0\0", 3)}) {
        SCOPED_TRACE(text);
        ParseText(text);
        EXPECT_EQ(num_entities, 0);
        EXPECT_EQ(WrittenText(), "");
        EXPECT_EQ(bsp_data.entity_text_size, 1);
    }
}

TEST(ParseAllEntities, AcceptsTheLongestKeyValueAndTheFullTable) {
    // Both lengths are the limits themselves and must pass; the refused lengths, 31 for a key and
    // 4095 for a value, are in MalformedCases.
    const std::string key(MAX_KEY_LENGTH, 'k');
    const std::string value(MAX_VALUE_LENGTH, 'v');
    ParseText("{ " + Quoted(key) + " " + Quoted(value) + " }");
    EXPECT_EQ(Table(), (std::vector<Pairs>{{{key, value}}}));
    FreeAllEntities();

    ParseText(Entities(MAX_MAP_ENTITIES));
    ASSERT_EQ(num_entities, MAX_MAP_ENTITIES);
    EXPECT_EQ(ValueOfKey(EntityAt(MAX_MAP_ENTITIES - 1), "n"), "1023");
}

TEST(ParseAllEntities, KeyFollowedByBraceTakesItAsValue) {
    // The first closing brace stands where the value of "a" is due, so it becomes that value and
    // the entity stays open. The pair "b" "c" still belongs to it, and the brace on the third line
    // ends it.
    ParseText("{ \"a\" }\n\"b\" \"c\"\n}\n{ d e }");
    EXPECT_EQ(Table(), (std::vector<Pairs>{{{"a", "}"}, {"b", "c"}}, {{"d", "e"}}}));
}

// A NUL copied from a quoted token ends it as text: in brace tests, in the
// stored key or value and in their length limits.
TEST(ParseAllEntities, NulInsideQuotedTokensEndsTheText) {
    // The explicit length of 3 takes in the quote, the k and the NUL. The whole token is 42 bytes,
    // beyond the key limit, yet it is stored as one character.
    const std::string key = std::string("\"k\0", 3) + std::string(40, 'x') + "\"";
    // This token is 1 + 1 + 4092 = 4094 bytes. The tokenizer counts the bytes after a NUL too, and
    // refuses a token at 4096.
    const std::string value = std::string("\"v\0", 3) + std::string(4092, 'y') + "\"";
    // Both brace tokens carry a NUL and a letter behind the brace; as text they are plain braces,
    // so they open and close the entity.
    ParseText(std::string("\"{\0a\" ", 6) + key + " " + value + std::string(" \"}\0b\"", 6));
    ASSERT_EQ(Table(), (std::vector<Pairs>{{{"k", "v"}}}));
    EXPECT_EQ(EntityAt(0).pairs[0].key.size(), 1u);
    EXPECT_EQ(EntityAt(0).pairs[0].value.size(), 1u);
    EXPECT_EQ(WrittenText(), "{\n\"k\" \"v\"\n}\n");
}

// The name becomes part of the GoogleTest name, so it must be unique and hold only letters, digits
// or underscores.
struct MalformedCase {
    const char* name;
    std::string text;
    std::string message;
};

// The cases sit in a function-local static, built on first use, so the suite can be set up without
// relying on the order in which globals are initialized. Two rows differ by one character: a value
// of 4095 passes the tokenizer and is refused as a pair value, while 4096 is refused by the
// tokenizer, which also gives the line.
const std::vector<MalformedCase>& MalformedCases() {
    static const std::vector<MalformedCase> cases = {
        {"BracesTogether", "{}", "ParseEntity: { not found"},
        {"ClosingBraceFirst", "}", "ParseEntity: { not found"},
        {"StrayTokenAfterEntity", "{ a b }\nc", "ParseEntity: { not found"},
        {"OpeningBraceOnly", "{", "ParseEntity: EOF without closing brace"},
        {"EndAfterPair", "{\n\"a\" \"b\"\n", "ParseEntity: EOF without closing brace"},
        {"ValueOnNextLine", "{\n\"a\" \"b\"\n\"key\"\n\"value\"\n}", "Line 3 is incomplete\n"},
        {"CommentAfterKey", "{ key // value\n}", "Line 1 is incomplete\n"},
        {"KeyAtEnd", "{ key", "Line 1 is incomplete\n"},
        {"Key31", "{ " + std::string(31, 'k') + " v }", "ParseEpar: key token too long"},
        {"Value4095", "{ k " + std::string(4095, 'v') + " }", "ParseEpar: value token too long"},
        {"Value4096", "{\n\nk " + std::string(4096, 'v') + " }", "Token too large on line 3\n"},
        {"Entity1025", Entities(MAX_MAP_ENTITIES + 1), "num_entities == MAX_MAP_ENTITIES"},
        {"Include", "{ $include \"maps/extra.ent\" }", "ExpandPath called without qdir set"},
    };
    return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MalformedCase.
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class ParseMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(ParseMalformed, StopsWithTheMessage) {
    EXPECT_EQ(FatalMessageOf([] { ParseText(GetParam().text); }), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseMalformed, ::testing::ValuesIn(MalformedCases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(EntityKeys, FirstOfDuplicateKeysIsReadSetAndRemoved) {
    ParseText("{ k 1 other x k 2 }");
    Entity& entity = EntityAt(0);
    EXPECT_EQ(ValueOfKey(entity, "k"), "1");

    // The set changes the first k in place, from 1 to 3, and leaves the order and the later k
    // alone.
    SetEntityValue(entity, "k", "3");
    EXPECT_EQ(Table(), (std::vector<Pairs>{{{"k", "3"}, {"other", "x"}, {"k", "2"}}}));

    // One removal takes away one pair. The second k then becomes visible to lookups, so a repeated
    // key is not gone after one call.
    RemoveEntityKey(entity, "k");
    EXPECT_EQ(Table(), (std::vector<Pairs>{{{"other", "x"}, {"k", "2"}}}));
    EXPECT_EQ(ValueOfKey(entity, "k"), "2");

    RemoveEntityKey(entity, "absent");
    EXPECT_EQ(entity.pairs.size(), 2u);
}

TEST(EntityKeys, KeysAreCaseSensitiveAndAbsentOnesShareOneEmptyValue) {
    ParseText("{ skyname desert } { }");
    // Held by reference and not copied, so that its address can be compared with the result for
    // another entity.
    const std::string& absent = ValueOfKey(EntityAt(0), "SkyName");
    EXPECT_EQ(absent, "");
    EXPECT_EQ(&ValueOfKey(EntityAt(1), "skyname"), &absent);
    EXPECT_EQ(ValueOfKey(EntityAt(0), "skyname"), "desert");
}

TEST(EntityKeys, SettingAMissingKeyAppendsIt) {
    ParseText("{ a 1 b 2 }\n{ c 3 }");
    SetEntityValue(EntityAt(0), "new", "v");
    RemoveEntityKey(EntityAt(1), "c");
    SetEntityValue(EntityAt(1), "only", "w");
    EXPECT_EQ(WrittenText(), "{\n\"a\" \"1\"\n\"b\" \"2\"\n\"new\" \"v\"\n}\n{\n\"only\" \"w\"\n}\n");

    RemoveEntityKey(EntityAt(1), "only");
    EXPECT_EQ(num_entities, 2) << "an emptied entity keeps its index";
    EXPECT_EQ(WrittenText(), "{\n\"a\" \"1\"\n\"b\" \"2\"\n\"new\" \"v\"\n}\n");
}

// Written between quotes, a double quote would end a key or value early and
// "$include" would read back as the include directive: such a text is refused
// before the entity text changes, naming the entity and the key.
TEST(WriteEntityText, RefusesWhatWouldNotReadBackAndChangesNothing) {
    struct Case {
        const char* name;
        std::string text;
        std::function<void()> edit;  // after the parse; may do nothing
        std::string message;
    };
    // For texts whose fault arrives with the parse: an unquoted token such as say"hi keeps its
    // inner quote, so a loaded map can hold one without an edit.
    const auto nothing = [] {};
    const std::vector<Case> cases = {
        {"a quote in a set value", "{ message hi }",
         [] { SetEntityValue(EntityAt(0), "message", "x\" \"y\" \"z"); },
         "Entity 0, key \"message\": the value holds a double quote, which would end it early in the map"},
        {"a quote in a loaded value", "{ classname worldspawn }\n{ message say\"hi }", nothing,
         "Entity 1, key \"message\": the value holds a double quote, which would end it early in the map"},
        {"a quote in a loaded key", "{ ta\"rget t1 }", nothing,
         "Entity 0, key \"ta\"rget\": the key holds a double quote, which would end it early in the map"},
        {"a value that is the include directive", "{ classname worldspawn }",
         [] { SetEntityValue(EntityAt(0), "skyname", "$include"); },
         "Entity 0, key \"skyname\": the value is $include, which the map would read as an include "
         "directive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreeAllEntities();
        ParseText(c.text);
        // The edit runs outside FatalMessageOf and must pass without a fatal error; the refusal
        // belongs to WriteEntityText.
        c.edit();
        // Taken by size, as the parsed text has no NUL at its end. Where the fault is in entity 1,
        // the comparison also shows that entity 0 was not written before the refusal.
        const std::string before(bsp_data.entity_text.data(),
                                 static_cast<std::size_t>(bsp_data.entity_text_size));
        EXPECT_EQ(FatalMessageOf([] { WriteEntityText(); }), c.message);
        EXPECT_EQ(
            std::string(bsp_data.entity_text.data(), static_cast<std::size_t>(bsp_data.entity_text_size)),
            before);
    }
    // Near misses read back whole and are written.
    FreeAllEntities();
    ParseText("{ message hi }");
    // The value begins with the directive's text and ends with it in capitals, but as a whole it
    // is not $include, so it is not refused.
    SetEntityValue(EntityAt(0), "message", "$include2 'single' $INCLUDE");
    EXPECT_EQ(WrittenText(), "{\n\"message\" \"$include2 'single' $INCLUDE\"\n}\n");
}

TEST(FindEntityByClass, FoldsAsciiCaseInKeyAndValueOnly) {
    ParseText(
        "{ classname light }\n"
        "{ ClassName WorldSpawn }\n"
        "{ origin \"0 0 0\" classname info classname LIGHT }\n"
        "{ classname \"caf\xE9\" }");
    EXPECT_EQ(FindEntityByClass(-1, "worldspawn"), 1);
    EXPECT_EQ(FindEntityByClass(-1, "WORLDSPAWN"), 1);
    EXPECT_EQ(FindEntityByClass(-1, "light"), 0);
    // The search starts after the given index: 0 skips the first light and finds entity 2 by its
    // second classname pair, while -1 starts at entity 0.
    EXPECT_EQ(FindEntityByClass(0, "light"), 2) << "every classname pair takes part";
    EXPECT_EQ(FindEntityByClass(2, "light"), -1);
    EXPECT_EQ(FindEntityByClass(-1, "CAF\xE9"), 3);
    EXPECT_EQ(FindEntityByClass(-1, "caf\xC9"), -1) << "bytes from 0x80 up do not fold";
    EXPECT_EQ(FindEntityByClass(-1, "ligh"), -1);
    // Starting from the last index leaves nothing to look at, and the search does not wrap round
    // to the start.
    EXPECT_EQ(FindEntityByClass(num_entities - 1, "caf\xE9"), -1);

    FreeAllEntities();
    EXPECT_EQ(FindEntityByClass(-1, "light"), -1);
}

TEST(FreeAllEntities, EmptiesEveryList) {
    ParseText(Entities(MAX_MAP_ENTITIES));
    FreeAllEntities();
    EXPECT_EQ(num_entities, 0);
    // Walks the whole array, since num_entities is 0 by now and a loop up to it would check
    // nothing.
    for (const Entity& entity : entity_table) {
        ASSERT_TRUE(entity.pairs.empty());
    }
    ParseText("{ a b }");
    EXPECT_EQ(Table(), (std::vector<Pairs>{{{"a", "b"}}}));
}

// One entity with one pair whose written text has exactly `length`
// characters; gives that text.
std::string SetUpTextOfLength(std::size_t length) {
    FreeAllEntities();
    ParseText("{ k v }");
    // The fixed part is 11 characters, so a length of 20 asks for a value of 9. A length below 11
    // would wrap the unsigned subtraction.
    const std::size_t overhead = std::string("{\n\"k\" \"\"\n}\n").size();
    const std::string value(length - overhead, 'v');
    // Set and not parsed, because the parser refuses values of 4095 characters and the lengths
    // needed here are far greater.
    SetEntityValue(EntityAt(0), "k", value.c_str());
    return "{\n\"k\" \"" + value + "\"\n}\n";
}

TEST(WriteEntityText, WritesLongPairsWholeUpToTheCapacity) {
    ParseText("{ k " + std::string(3000, 'v') + " }");
    EXPECT_EQ(WrittenText(), "{\n\"k\" \"" + std::string(3000, 'v') + "\"\n}\n");

    // One character less than the capacity leaves the last byte for the NUL.
    const std::string longest = SetUpTextOfLength(MAX_ENTITY_TEXT - 1);
    ASSERT_EQ(longest.size(), static_cast<std::size_t>(MAX_ENTITY_TEXT - 1));
    EXPECT_EQ(WrittenText(), longest);
    EXPECT_EQ(bsp_data.entity_text_size, MAX_ENTITY_TEXT);
}

TEST(WriteEntityText, OneCharacterPastTheCapacityIsTooLong) {
    // This text would fill the array by itself and leave no byte for its NUL.
    SetUpTextOfLength(MAX_ENTITY_TEXT);
    EXPECT_EQ(FatalMessageOf([] { WriteEntityText(); }), "Entity text too long");

    // Many small entities reach the limit the same way.
    FreeAllEntities();
    ParseText(Entities(MAX_MAP_ENTITIES));
    // With the fill pair each entity takes at least 152 characters once written, so 1024 of them
    // need 155,648 or more.
    for (std::int32_t i = 0; i < num_entities; ++i) {
        SetEntityValue(EntityAt(i), "fill", std::string(130, 'f').c_str());
    }
    EXPECT_EQ(FatalMessageOf([] { WriteEntityText(); }), "Entity text too long");
}

TEST(RealMaps, ParseAndSurviveAWriteAndReread) {
    const auto maps = fixtures::RealMaps();
    SKIP_WITHOUT_REAL_MAPS(maps);
    for (const auto& path : maps) {
        SCOPED_TRACE(path.string());
        ReadBspFile(path.c_str());
        ParseAllEntities();
        ASSERT_GT(num_entities, 0);
        EXPECT_EQ(FindEntityByClass(-1, "worldspawn"), 0);
        const std::vector<Pairs> parsed = Table();

        // The write puts its text into the same entity_text that the next parse reads, so the
        // second table comes from the regenerated text and not from the file.
        WriteEntityText();
        FreeAllEntities();
        ParseAllEntities();
        // Entities without pairs are not written, so they must be taken out of the first table
        // before the two can be compared.
        std::vector<Pairs> expected;
        for (const Pairs& pairs : parsed) {
            if (!pairs.empty()) {
                expected.push_back(pairs);
            }
        }
        EXPECT_EQ(Table(), expected);
        FreeAllEntities();
        FreeBspData();
    }
}

TEST(WriteEntityText, StoredMapCarriesTheRegeneratedTextWithItsNul) {
    ScratchDir dir;
    // Bare tokens and a comment make this text differ from the normal form, so the lump compared
    // below cannot be the input copied through.
    fixtures::SmallMap("{\n classname worldspawn // no sky yet\n}\n{ classname light }")
        .WriteTo(dir / "in.bsp");
    ReadBspFile((dir / "in.bsp").c_str());
    ParseAllEntities();
    // The edit changes the entity table. It reaches entity_text through WriteEntityText, which
    // therefore has to run before StoreBspFile.
    SetEntityValue(EntityAt(0), "skyname", "desert");
    WriteEntityText();
    StoreBspFile((dir / "out.bsp").c_str());

    const std::string expected =
        "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n{\n\"classname\" \"light\"\n}\n";
    fixtures::Bytes lump(expected.begin(), expected.end());
    lump.push_back(0);
    EXPECT_EQ(fixtures::LumpOf(fixtures::ReadFileBytes(dir / "out.bsp"), LUMP_ENTITIES), lump);
}

TEST(EntityListDeathTest, ParseFailuresExitWithTheirMessage) {
    // The statement runs in a child process, so the exit is real and the parent's entity table
    // stays as it was.
    EXPECT_FATAL_EXIT(ParseText("{ key\nvalue }"), "Line 1 is incomplete\n");
    EXPECT_FATAL_EXIT(ParseText("{ a b"), "ParseEntity: EOF without closing brace");
}

TEST(EntityListDeathTest, TooLongTextExits) {
    EXPECT_FATAL_EXIT(
        {
            SetUpTextOfLength(MAX_ENTITY_TEXT);
            WriteEntityText();
        },
        "Entity text too long");
}

}  // namespace
}  // namespace lumivex
