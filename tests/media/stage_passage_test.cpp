// The six stage maps: their format, their shape (a short first stage, longer ones after it,
// open ground for each boss fight), and a way through the terrain for the ship on every one.
#include <gtest/gtest.h>

#include "media_files.h"
#include "passage.h"

namespace {

std::vector<std::string> map_rows(int stage) {
    MapText t = split_crlf(read_file(media_path(map_name(stage))));
    if (t.lines.size() < 12) return {};
    return std::vector<std::string>(t.lines.begin() + 1, t.lines.begin() + 12);
}

TEST(StageMaps, AreElevenRowsOfTheAnnouncedWidthInTheMapAlphabet) {
    for (int stage = 1; stage <= 6; ++stage) {
        MapText t = split_crlf(read_file(media_path(map_name(stage))));
        EXPECT_TRUE(t.clean) << "stage " << stage << ": every line ends with CR LF";
        ASSERT_EQ(t.lines.size(), 12u) << "stage " << stage;
        int width = std::atoi(t.lines[0].c_str());
        EXPECT_EQ(t.lines[0], std::to_string(width));
        EXPECT_GE(width, 21);
        EXPECT_LE(width, 312) << "wider maps would meet the boss-phase mark";
        for (int r = 1; r <= 11; ++r) {
            ASSERT_EQ(int(t.lines[r].size()), width) << "stage " << stage << " row " << r - 1;
            for (char c : t.lines[r])
                EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '1' && c <= '8') || c == '.')
                    << "stage " << stage << " row " << r - 1 << " holds '" << c << "'";
        }
    }
}

TEST(StageMaps, GrowLongerAndBusierAndEndOpenForTheBoss) {
    size_t last_width = 0;
    int last_enemies = 0;
    for (int stage = 1; stage <= 6; ++stage) {
        auto rows = map_rows(stage);
        ASSERT_EQ(rows.size(), 11u);
        size_t width = rows[0].size();
        int enemies = 0;
        for (auto& row : rows)
            for (char c : row) enemies += c >= '1' && c <= '8';
        EXPECT_GT(width, last_width) << "stage " << stage;
        EXPECT_GT(enemies, last_enemies) << "stage " << stage;
        last_width = width, last_enemies = enemies;
        if (stage == 1) continue;
        // The boss fight begins when the map's end has scrolled past: a screen of open field.
        for (auto& row : rows)
            for (size_t c = width - 20; c < width; ++c)
                EXPECT_EQ(row[c], '.') << "stage " << stage << " column " << c;
    }
}

TEST(StageMaps, LeaveTheShipAWayThroughToTheEnd) {
    for (int stage = 1; stage <= 6; ++stage) {
        auto rows = map_rows(stage);
        ASSERT_EQ(rows.size(), 11u);
        PassageResult r = find_passage(rows, PassageRule{});
        EXPECT_TRUE(r.passable) << "stage " << stage << " closes after pass " << r.last_pass;
        EXPECT_EQ(r.passes, (32 * int(rows[0].size()) + 640) / 2);
    }
}

// The search itself, on small maps whose answer is plain.
struct PassageCase {
    const char* name;
    std::vector<std::string> rows;
    PassageRule rule;
    bool passable;
};

std::vector<std::string> with_wall(int width, int column, const std::string& open_rows) {
    std::vector<std::string> rows(11, std::string(width, '.'));
    for (int r = 0; r < 11; ++r)
        if (open_rows.find(char('0' + r)) == std::string::npos) rows[r][column] = 'B';
    return rows;
}

TEST(PassageSearch, FindsGapsAndOnlyGaps) {
    std::vector<std::string> open(11, std::string(30, '.'));
    std::vector<std::string> floor_and_ceiling = open;
    floor_and_ceiling[0] = floor_and_ceiling[10] = std::string(30, 'A');
    const PassageCase cases[] = {
        {"open field", open, {}, true},
        {"floor and ceiling", floor_and_ceiling, {}, true},
        {"closed wall", with_wall(30, 20, ""), {}, false},
        {"wall with a gap at the top", with_wall(30, 20, "01"), {}, true},
        {"one-row gap, game's two points", with_wall(30, 20, "5"), {}, true},
        {"one-row gap, eight pixels of margin", with_wall(30, 20, "5"), {8, false}, false},
        {"wall at the map's first column", with_wall(30, 0, ""), {}, false},
        // Two walls whose gaps lie at opposite edges, too close together to cross between them.
        {"zigzag too tight",
         [] {
             auto rows = with_wall(30, 20, "0");
             for (int r = 0; r < 10; ++r) rows[r][21] = 'B';
             return rows;
         }(),
         {},
         false},
    };
    for (const PassageCase& c : cases) EXPECT_EQ(find_passage(c.rows, c.rule).passable, c.passable) << c.name;
}

TEST(PassageSearch, ReportsThePassWhereTheWayCloses) {
    // A closed wall at column 20: hugging the left edge, the ship's right test point (x + 40)
    // meets the wall when scroll_x + 40 reaches 640, and nothing can save it after that pass.
    PassageResult r = find_passage(with_wall(30, 20, ""), PassageRule{});
    EXPECT_FALSE(r.passable);
    int scroll_at_death = -640 + 2 * (r.last_pass + 2);
    EXPECT_EQ(scroll_at_death + 40, 20 * 32);
}

}  // namespace
