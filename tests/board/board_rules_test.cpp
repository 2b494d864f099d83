// The board's input rules: names, queries, numbers, escaping; and the replay text the board
// hashes (the game's own writer must give back a replay the game wrote, byte for byte).
#include <gtest/gtest.h>

#include <memory>

#include "board_fixture.h"
#include "replay_file.h"
#include "rules.h"

TEST(BoardRules, NamesAreOneToSixteenPlainCharactersOnceTrimmed) {
    struct Case {
        std::string raw;
        const char* kept;  // nullptr: refused
    } cases[] = {
        {"Ace", "Ace"},
        {"  Ace Pilot  ", "Ace Pilot"},
        {"a-b_c.d 9", "a-b_c.d 9"},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},  // 16
        {"ABCDEFGHIJKLMNOPQ", nullptr},            // 17
        {"   ABCDEFGHIJKLMNOP   ", "ABCDEFGHIJKLMNOP"},
        {"", nullptr},
        {"    ", nullptr},
        {"<b>Ace</b>", nullptr},
        {"Ace\"", nullptr},
        {"Ace'", nullptr},
        {"A\x01"
         "ce",
         nullptr},
        {"A\tce", nullptr},
        {"Ace\n", nullptr},
        {std::string("A\0ce", 4), nullptr},
        {"Ac\xc3\xa9", nullptr},  // é: letters are ASCII letters
        {"a&b", nullptr},
        {"a/b", nullptr},
    };
    for (const Case& c : cases) {
        auto name = board_name(c.raw);
        if (c.kept)
            EXPECT_EQ(name.value_or("(refused)"), c.kept) << "raw: " << c.raw;
        else
            EXPECT_FALSE(name) << "raw: " << c.raw;
    }
}

TEST(BoardRules, QueriesAreDecodedAndMalformedOnesRefused) {
    std::string why;
    auto q = parse_query("/api/v1/scores?name=Ace%20Pilot&x=1+2&flag", why);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->at("name"), "Ace Pilot");
    EXPECT_EQ(q->at("x"), "1 2");
    EXPECT_EQ(q->at("flag"), "");
    EXPECT_TRUE(parse_query("/api/v1/scores", why)->empty());
    for (const char* bad : {"/s?name=%zz", "/s?name=%4", "/s?name=%", "/s?name=A&name=B", "/s?name=a%00b"})
        EXPECT_FALSE(parse_query(bad, why)) << bad;
}

TEST(BoardRules, WholeNumbersOnlyInRange) {
    EXPECT_EQ(whole_number("0", 0, 10).value_or(-1), 0);
    EXPECT_EQ(whole_number("100", 1, 100).value_or(-1), 100);
    for (const char* bad : {"", "101", "-1", "+5", " 5", "5 ", "05", "1e3", "0x10", "99999999999999999999"})
        EXPECT_FALSE(whole_number(bad, 0, 100)) << bad;
}

TEST(BoardRules, EscapingLeavesNoMarkupOrQuote) {
    EXPECT_EQ(html_escape("<a href=\"x\" onclick='y'>&</a>"),
              "&lt;a href=&quot;x&quot; onclick=&#39;y&#39;&gt;&amp;&lt;/a&gt;");
    EXPECT_EQ(url_encode("/replays/7.replay"), "/replays/7.replay");
    EXPECT_EQ(url_encode("a b&c=d?\"<"), "a%20b%26c%3Dd%3F%22%3C");
}

TEST(BoardReplayText, TheGamesWriterGivesBackEveryGoldenReplay) {
    auto tape = std::make_unique<ReplayTape>();
    std::string out(REPLAY_MAX_TEXT, '\0');
    for (int stage = 1; stage <= 6; ++stage) {
        const std::string text = golden(stage);
        char why[256];
        ASSERT_EQ(read_replay_text(text.data(), static_cast<int>(text.size()), *tape, why, sizeof why), 0)
            << why;
        const int n = write_replay_text(*tape, out.data(), REPLAY_MAX_TEXT);
        EXPECT_EQ(out.substr(0, static_cast<size_t>(n)), text) << "stage " << stage;
    }
}
