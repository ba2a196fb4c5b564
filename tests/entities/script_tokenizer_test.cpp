// The tokenizer: byte classes, comments, quoting, the token limit, line
// numbers in messages, and "$include" frames (with a base directory that
// only tests set).
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "entities/script_tokenizer.h"
#include "support/fatal_error.h"
#include "support/qdir.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::FatalMessageOf;
using fixtures::ScratchDir;

// A text with explicit length, so that NUL bytes count.
std::string Bytes(const char* text, std::size_t size) { return std::string(text, size); }

// The tokenizer reads in place, so the text is kept here for the whole test.
std::string script_text;

// Starts a fresh tokenizer run on a copy of the text. The copy comes first because callers such as
// TokensOf may pass a temporary that is gone before the last token is read. The size is passed
// along, so NUL bytes within the text count. Opening another text replaces the one before.
void Open(const std::string& text) {
    script_text = text;
    OpenMemoryScript(script_text.data(), static_cast<std::int32_t>(script_text.size()));
}

// Every token of the text, read as statements start (cross_line true).
std::vector<std::string> TokensOf(const std::string& text) {
    Open(text);
    std::vector<std::string> tokens;
    // An empty quoted token still returns true, so an empty string can stand in the list; false
    // means that the text has ended.
    while (ReadToken(true)) {
        // Taken as a C string, so a quoted token with a NUL inside is seen up to that NUL.
        tokens.emplace_back(token_text.data());
    }
    return tokens;
}

struct TokenCase {
    const char* name;
    std::string text;
    std::vector<std::string> tokens;
};

// High bytes split tokens outside quotes and are kept inside them. A semicolon ends a token and
// opens a comment, while # and // open one only where a token would start, so a#b stays whole.
// Some literals are written in pieces because a hex escape takes in the hex digits that follow it:
// a b directly behind \xA0 would be read as part of the escape.
const std::vector<TokenCase>& TokenCases() {
    static const std::vector<TokenCase> cases = {
        {"Empty", "", {}},
        {"OnlyWhitespaceAndComments", " \t\r\n; one\n# two\n// three", {}},
        {"TwoWords", "a b", {"a", "b"}},
        {"A0BetweenTokens",
         "a\xA0\xA0"
         "b",
         {"a", "b"}},
        {"A0EndsUnquotedToken",
         "ab\xA0"
         "cd",
         {"ab", "cd"}},
        {"HighBytesAreWhitespace",
         "\x80"
         "a\xFF"
         "b\xC9",
         {"a", "b"}},
        {"A0InsideQuotes",
         "\"a\xA0"
         "b\"",
         {"a\xA0"
          "b"}},
        {"SemicolonEndsTokenAndStartsComment", "abc;x", {"abc"}},
        {"CommentRunsToLineEnd", "abc;x y\nz", {"abc", "z"}},
        {"NumberSignInsideToken", "a#b", {"a#b"}},
        {"DoubleSlashInsideToken", "a//b", {"a//b"}},
        {"SingleSlashStartsToken", "/b", {"/b"}},
        {"SlashAtEnd", "/", {"/"}},
        {"DoubleSlashComment", "//b\nc", {"c"}},
        {"NumberSignComment", "#b\nc", {"c"}},
        {"BracesTogether", "{}", {"{}"}},
        {"QuoteFollowedByLetter", "\"x\"y", {"x", "y"}},
        {"QuotesInsideUnquoted", "a\"b\"c", {"a\"b\"c"}},
        {"QuotedKeepsEverything", "\"a b;c#d//e\\f\"", {"a b;c#d//e\\f"}},
        {"QuotedLineFeed", "\"a\nb\"", {"a\nb"}},
        {"EmptyQuoted", "\"\" x", {"", "x"}},
        {"MissingClosingQuote", "a \"bc d", {"a", "bc d"}},
        {"CarriageReturnLineFeed", "a\r\nb\r\n", {"a", "b"}},
        {"NulIsWhitespace", Bytes("a\0b\0", 4), {"a", "b"}},
        {"NulEndsQuotedTokenAsText", Bytes("\"a\0b\" c", 7), {"a", "c"}},
        {"Longest", std::string(4095, 'x'), {std::string(4095, 'x')}},
        {"LongestQuoted", "\"" + std::string(4095, 'q') + "\"", {std::string(4095, 'q')}},
    };
    return cases;
}

// Gives GoogleTest the case name to print in place of the text, which runs to 4095 characters in
// the longest cases.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class TokenizeText : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizeText, GivesTheTokens) { EXPECT_EQ(TokensOf(GetParam().text), GetParam().tokens); }

INSTANTIATE_TEST_SUITE_P(Cases, TokenizeText, ::testing::ValuesIn(TokenCases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Reads `statements` tokens with cross_line true, then one with `last_cross_line`,
// which must end the run with `message`.
struct FailureCase {
    const char* name;
    std::string text;
    // How many reads must succeed before the failing one; 0 means that the first read fails.
    int statements;
    // False asks for a token on the same line, as for a value behind its key, and makes a line
    // end, a comment or the end of the text fatal.
    bool last_cross_line;
    std::string message;
};

const std::vector<FailureCase>& FailureCases() {
    static const std::vector<FailureCase> cases = {
        {"TooLong", "\n" + std::string(4096, 'x'), 0, true, "Token too large on line 2\n"},
        {"TooLongQuotedGivesStartLine", "\n\n\"" + std::string(3000, 'x') + "\n" + std::string(1096, 'y'), 0,
         true, "Token too large on line 3\n"},
        {"BytesAfterNulCountTowardsLimit", Bytes("\"a\0", 3) + std::string(4094, 'b') + "\"", 0, true,
         "Token too large on line 1\n"},
        {"LineFeedCutsStatement", "a\nb\nc\nd", 3, false, "Line 3 is incomplete\n"},
        {"CommentCutsStatement", "a\nb\nc ;x\nd", 3, false, "Line 3 is incomplete\n"},
        {"SlashCommentCutsStatement", "a\nb\nc //x", 3, false, "Line 3 is incomplete\n"},
        {"EndCutsStatement", "a\nb\nc", 3, false, "Line 3 is incomplete\n"},
        {"CarriageReturnLineFeedCounts", "a\r\nb\r\nc\r\n", 3, false, "Line 3 is incomplete\n"},
        {"QuotedLineFeedNotCounted", "\"a\nb\"\nc\nd", 2, false, "Line 2 is incomplete\n"},
        {"IncludeAtLineEnd", "$include\nx", 0, true, "Line 1 is incomplete\n"},
        {"IncludeAtTextEnd", "a\n$include", 1, true, "Line 2 is incomplete\n"},
        {"IncludeBeforeComment", "$include ;x", 0, true, "Line 1 is incomplete\n"},
        {"QuotedIncludeAtLineEnd", "\"$include\"\nx", 0, true, "Line 1 is incomplete\n"},
        {"IncludeWithPath", "$include maps/x.txt", 0, true, "ExpandPath called without qdir set"},
        {"QuotedIncludeWithPath", "\"$include\" \"x\"", 0, true, "ExpandPath called without qdir set"},
        {"IncludeEndedByNul", Bytes("\"$include\0z\" x", 14), 0, true, "ExpandPath called without qdir set"},
        {"IncludeInValuePosition", "key $include x", 1, false, "ExpandPath called without qdir set"},
    };
    return cases;
}

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class TokenizeFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(TokenizeFailure, StopsWithTheMessage) {
    const FailureCase& c = GetParam();
    EXPECT_EQ(FatalMessageOf([&] {
                  Open(c.text);
                  for (int i = 0; i < c.statements; ++i) {
                      // When an early read gives false, the assertion leaves the lambda;
                      // FatalMessageOf then sees a normal return and fails the test too.
                      ASSERT_TRUE(ReadToken(true)) << "token " << i;
                  }
                  ReadToken(c.last_cross_line);
              }),
              c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, TokenizeFailure, ::testing::ValuesIn(FailureCases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ReadToken, SameLineTokenReadWithoutCrossingLines) {
    Open("key \t value\nnext");
    ASSERT_TRUE(ReadToken(true));
    // A read that must stay on the line may still skip blanks and tabs. The next one may cross,
    // and moves on to the second line.
    ASSERT_TRUE(ReadToken(false));
    EXPECT_STREQ(token_text.data(), "value");
    ASSERT_TRUE(ReadToken(true));
    EXPECT_STREQ(token_text.data(), "next");
}

TEST(ReadToken, StaysExhaustedAfterTheEnd) {
    Open("a\n\n");
    ASSERT_TRUE(ReadToken(true));
    EXPECT_FALSE(ReadToken(true));
    EXPECT_FALSE(ReadToken(true));
    EXPECT_EQ(active_frame, &script_frames[0]);
    EXPECT_EQ(FatalMessageOf([] { ReadToken(false); }), "Line 3 is incomplete\n");
}

TEST(OpenMemoryScript, CountsOnlyTheGivenBytes) {
    const std::string text = "abc def";
    // The size cuts the string inside def: the tokens are abc and d, though more letters follow in
    // memory.
    OpenMemoryScript(text.data(), 5);
    EXPECT_EQ(script_frames[0].name, "memory buffer");
    EXPECT_EQ(script_frames[0].line, 1);
    ASSERT_TRUE(ReadToken(true));
    ASSERT_TRUE(ReadToken(true));
    EXPECT_STREQ(token_text.data(), "d");
    EXPECT_FALSE(ReadToken(true));
}

// Included files need a base directory, which only tests set.
class IncludeFrames : public ::testing::Test {
  protected:
    // The slash is needed because an expanded name is qdir followed directly by the path in the
    // directive, as the frame name checked below shows.
    void SetUp() override { detail::qdir = dir_.path().string() + "/"; }

    void WriteFile(const std::string& name, const std::string& content) {
        // Binary mode keeps line feeds as they are. The stream is a temporary that closes at the
        // end of the statement, so the file is complete before the tokenizer opens it.
        std::ofstream(dir_ / name, std::ios::binary) << content;
    }

    ScratchDir dir_;
};

TEST_F(IncludeFrames, ResumesAfterThePathWithTheIncludersLines) {
    WriteFile("inc.txt", "x\ny");
    // The reads give a from the outer text, x and y from the file, then b from the rest of the
    // outer first line and c from its second.
    Open("a $include inc.txt b\nc\nd");
    std::vector<std::string> tokens;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(ReadToken(true));
        tokens.emplace_back(token_text.data());
        // The file's frame is still active after its last token; it is left by the read that goes
        // past its end.
        if (tokens.back() == "y") {
            EXPECT_EQ(active_frame, &script_frames[1]);
            EXPECT_EQ(active_frame->name, detail::qdir + "inc.txt");
        }
    }
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "x", "y", "b", "c"}));
    EXPECT_EQ(active_frame, &script_frames[0]);
    EXPECT_EQ(script_frames[1].owned, nullptr) << "the included text is released at its end";
    EXPECT_EQ(FatalMessageOf([] { ReadToken(false); }), "Line 2 is incomplete\n");
}

TEST_F(IncludeFrames, MessagesInsideAnIncludeCountItsLines) {
    WriteFile("inc.txt", "x\ny\nz");
    Open("\n\n$include inc.txt");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ReadToken(true));
    }
    EXPECT_EQ(FatalMessageOf([] { ReadToken(false); }), "Line 3 is incomplete\n");
}

TEST_F(IncludeFrames, AValueMayComeFromAnIncludeButMustNotEndIt) {
    WriteFile("value.txt", "v");
    Open("k $include value.txt\n");
    ASSERT_TRUE(ReadToken(true));
    // A read that may not cross lines can still go through an include, since the directive and its
    // path stand on the key's line.
    ASSERT_TRUE(ReadToken(false));
    EXPECT_STREQ(token_text.data(), "v");
    EXPECT_EQ(FatalMessageOf([] { ReadToken(false); }), "Line 1 is incomplete\n");
}

// f1 includes f2 and so on up to f6: the memory frame and six files open.
TEST_F(IncludeFrames, SixFilesDeepIsTheLimit) {
    // Writes f1 to f5, each with an include of the next, so f1 holds "$include f2". With f6 and
    // the memory text that makes seven frames.
    for (int i = 1; i < 6; ++i) {
        std::string name = "f";
        std::string content = "$include f";
        name += std::to_string(i);
        content += std::to_string(i + 1);
        WriteFile(name, content);
    }
    WriteFile("f6", "deep");
    EXPECT_EQ(TokensOf("$include f1 after"), (std::vector<std::string>{"deep", "after"}));
    // Goes over the whole array, since active_frame alone would not show a text left behind in a
    // frame already closed.
    for (const ScriptFrame& frame : script_frames) {
        EXPECT_EQ(frame.owned, nullptr);
    }

    // The path would fail to expand (too long) and to open (missing), but the
    // depth test comes first.
    WriteFile("f6", "$include missing" + std::string(2000, 'm'));
    EXPECT_EQ(FatalMessageOf([] { TokensOf("$include f1"); }), "script file exceeded MAX_INCLUDES");
    // No frame was added for the refused include: the active one is still that of f6, in the last
    // slot.
    EXPECT_EQ(active_frame, &script_frames[MAX_INCLUDES - 1]);
}

TEST_F(IncludeFrames, ExpandedNameHoldsAtMost1023Bytes) {
    // Real folders of at most 200 characters each, then a file name that
    // brings the expanded path to exactly the given length.
    const auto path_of_length = [&](std::size_t length) {
        std::string relative;
        // Each round adds 201 bytes and stops while the file name still has a usable length, from
        // 11 to 211 characters once a folder was added. With a base of 20 bytes and a target of
        // 1023, four folders bring the path to 824 and the name takes the other 199.
        while (detail::qdir.size() + relative.size() + 201 + 10 < length) {
            relative += std::string(200, 'd') + "/";
        }
        // The folders must exist first, as opening a file for writing does not create them.
        std::filesystem::create_directories(dir_.path() / relative);
        relative += std::string(length - detail::qdir.size() - relative.size(), 'f');
        return relative;
    };
    const std::string fits = path_of_length(1023);
    WriteFile(fits, "inside");
    EXPECT_EQ(TokensOf("$include " + fits), std::vector<std::string>{"inside"});

    const std::string too_long = path_of_length(1024);
    // The file is really written, so the refusal comes from the length of its name and not from a
    // missing file.
    WriteFile(too_long, "inside");
    EXPECT_EQ(FatalMessageOf([&] { TokensOf("$include " + too_long); }),
              "script file name exceeded MAX_SCRIPT_NAME (1023 characters)");
}

TEST_F(IncludeFrames, MissingFileGivesTheOpenMessage) {
    // The message names the expanded path, not the name as it stands in the directive.
    EXPECT_EQ(FatalMessageOf([] { TokensOf("$include nothing.txt"); }),
              "Error opening " + detail::qdir + "nothing.txt: No such file or directory");
}

TEST_F(IncludeFrames, ANewParseReleasesFramesLeftByAFailedOne) {
    // The comment behind x cuts the statement inside the file, so the error is raised while
    // inc.txt is still open.
    WriteFile("inc.txt", "x ;\ny");
    Open("$include inc.txt");
    ASSERT_TRUE(ReadToken(true));
    ASSERT_NE(script_frames[1].owned, nullptr);
    EXPECT_EQ(FatalMessageOf([] { ReadToken(false); }), "Line 1 is incomplete\n");

    // The error left the run in the middle of inc.txt, so the next open has to release that
    // frame's text and name and go back to frame 0.
    EXPECT_EQ(TokensOf("fresh"), std::vector<std::string>{"fresh"});
    EXPECT_EQ(active_frame, &script_frames[0]);
    EXPECT_EQ(script_frames[1].owned, nullptr);
    EXPECT_TRUE(script_frames[1].name.empty());
}

TEST(ReadTokenDeathTest, LineMessageKeepsItsLineFeed) {
    // The message already ends in a line feed, so the console line must show one and not two.
    EXPECT_FATAL_EXIT(
        {
            Open("a\nb");
            ReadToken(true);
            ReadToken(false);
        },
        "Line 1 is incomplete\n");
}

TEST(ReadTokenDeathTest, IncludeEndsTheRun) {
    // This test does not use the IncludeFrames fixture, so no base directory is set and reading
    // the path is enough to end the process.
    EXPECT_FATAL_EXIT(TokensOf("$include x"), "ExpandPath called without qdir set");
}

}  // namespace
}  // namespace lumivex
