// The board's input rules: names, queries, numbers, escaping; and the replay text the board
// hashes (the game's own writer must give back a replay the game wrote, byte for byte).
#include <gtest/gtest.h>

#include <memory>

#include "board_fixture.h"
#include "replay_file.h"
#include "rules.h"
#include "submission.h"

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

TEST(BoardRules, TheClientIsWhoTheTrustedProxiesSayAndNoOneElse) {
    const std::vector<std::string> proxies = {"127.0.0.2", "10.0.0.1", "::1"};
    struct Case {
        const char* peer;
        std::vector<std::string> forwarded;
        const char* client;
    } cases[] = {
        {"198.51.100.4", {"192.0.2.1"}, "198.51.100.4"},  // not a proxy: its word is nothing
        {"127.0.0.2", {}, "127.0.0.2"},                   // the proxy's own request
        {"127.0.0.2", {"192.0.2.1"}, "192.0.2.1"},
        {"127.0.0.2", {"192.0.2.99, 192.0.2.1"}, "192.0.2.1"},    // what the client wrote is left of it
        {"127.0.0.2", {"192.0.2.99", "192.0.2.1"}, "192.0.2.1"},  // two headers are one list
        {"127.0.0.2", {"192.0.2.5, 10.0.0.1"}, "192.0.2.5"},      // a chain of trusted proxies
        {"127.0.0.2", {"not-an-address, 10.0.0.1"}, "10.0.0.1"},  // garbage: the last proxy known
        {"127.0.0.2", {" 2001:DB8::1 "}, "2001:db8::1"},          // written canonically
        {"127.0.0.2", {"::ffff:192.0.2.8"}, "192.0.2.8"},
        {"::1", {"192.0.2.3"}, "192.0.2.3"},
        {"::ffff:127.0.0.2", {"192.0.2.3"}, "192.0.2.3"},  // a v4 proxy on a v6 socket
        // Hops as some proxies write them: with a port, in brackets.
        {"127.0.0.2", {"192.0.2.9:4711"}, "192.0.2.9"},
        {"127.0.0.2", {"[2001:db8::9]:443"}, "2001:db8::9"},
        {"127.0.0.2", {"[2001:db8::9]"}, "2001:db8::9"},
        {"127.0.0.2", {"192.0.2.5, 10.0.0.1:80"}, "192.0.2.5"},
        {"127.0.0.2", {"192.0.2.9:port"}, "127.0.0.2"},  // not a port: garbage
        {"127.0.0.2", {"[192.0.2.9]:80"}, "127.0.0.2"},  // brackets are IPv6's
        {"127.0.0.2", {"[2001:db8::9]x"}, "127.0.0.2"},
    };
    for (const Case& c : cases) EXPECT_EQ(client_address(c.peer, c.forwarded, proxies), c.client) << c.peer;
}

TEST(BoardRules, IPv6AddressesAreCountedByTheirSlash64) {
    EXPECT_EQ(address_key("192.0.2.1"), "192.0.2.1");
    EXPECT_EQ(address_key("2001:db8:1:2:3:4:5:6"), "2001:db8:1:2::/64");
    EXPECT_EQ(address_key("2001:db8:1:2::ffff"), address_key("2001:db8:1:2:aaaa::1"));
    EXPECT_NE(address_key("2001:db8:1:2::1"), address_key("2001:db8:1:3::1"));
    EXPECT_EQ(address_key("::ffff:192.0.2.1"), "192.0.2.1");
    EXPECT_FALSE(ip_address("192.0.2.1 "));
    EXPECT_FALSE(ip_address("192.0.2"));
    EXPECT_FALSE(ip_address(""));
}

TEST(BoardReplayText, AGamesIdentityIsTheHashOfTheTextTheGameWrites) {
    // So every entry a board already keeps is found under the identity it has now.
    auto tape = std::make_unique<ReplayTape>();
    for (int stage = 1; stage <= 6; ++stage) {
        const std::string text = golden(stage);
        char why[256];
        ASSERT_EQ(read_replay_text(text.data(), static_cast<int>(text.size()), *tape, why, sizeof why), 0)
            << why;
        std::string refused;
        EXPECT_EQ(replay_identity(*tape, refused), sha256_hex(text)) << "stage " << stage;
        EXPECT_TRUE(refused.empty());
    }
}
