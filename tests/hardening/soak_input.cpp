// Writes a marvolt-sim input script for a soak run: the first game of stage K is flown through
// the map's open corridor (the map and the scroll's timing are known, so the ship can dodge
// every wall), then come cycles of the title-and-select keys followed by seeded random play.
//   soak_input STAGE MAP_FILE SEED PASSES > script
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ROWS = 11;
constexpr int SHIP_START_Y = 200;
constexpr int SHIP_MAX_Y = 320;
constexpr int CYCLE = 420;      // passes of one title-select-play round of the random part
constexpr int PLAY_START = 21;  // the first play pass of the flown game (see select_keys)
constexpr int BOSS_PASSES = 2400;
// The boss's path at 60 Hz: passes of each step and its vertical speed.
constexpr int BOSS_PATH[9][2] = {{50, 2},  {50, 2}, {80, 0}, {50, -2}, {60, -2},
                                 {50, -2}, {80, 0}, {50, 2}, {10, 2}};

struct Map {
    int width = 0;
    std::vector<std::string> rows;
    bool terrain(double map_x, double map_y) const {
        const int column = static_cast<int>(map_x / 32), row = static_cast<int>(map_y / 32);
        if (column < 0 || column >= width || row < 0 || row >= ROWS) return false;
        const std::string& line = rows[row];
        return column < static_cast<int>(line.size()) && line[column] >= 'A' && line[column] <= 'Z';
    }
};

Map read_map(const char* path) {
    std::ifstream in(path, std::ios::binary);
    Map map;
    std::string line;
    if (!std::getline(in, line)) return map;
    map.width = std::clamp(std::atoi(line.c_str()), 0, 1020);
    while (map.rows.size() < ROWS && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        map.rows.push_back(line);
    }
    map.rows.resize(ROWS);
    return map;
}

// The ship's speed as calibrated at a 16.6667 ms period: 30 presents take 500 ms.
double ship_speed() {
    const float mean = static_cast<float>(500.0f / 30.0);
    return static_cast<float>(4 / static_cast<double>(mean) * 16.67);
}

struct Script {
    std::vector<std::string> keys;  // per pass, "+"-joined
    void hold(int pass, const std::string& key) {
        if (pass < 0 || pass >= static_cast<int>(keys.size())) return;
        std::string& at = keys[pass];
        if (("+" + at + "+").find("+" + key + "+") == std::string::npos) at += at.empty() ? key : "+" + key;
    }
};

// Z on the title, the cursor to stage K (columns toggle, rows step down), Space to confirm.
void select_keys(Script& script, int first, int stage) {
    const int column = (stage - 1) % 2, row = (stage - 1) / 2;
    script.hold(first, "Z");
    script.hold(first + 1, "Z");
    if (column == 1) script.hold(first + 3, "RIGHT");
    if (row >= 1) script.hold(first + 5, "DOWN");
    if (row >= 2) script.hold(first + 18, "DOWN");  // the row key re-arms for 10 passes
    script.hold(first + PLAY_START - 1, "SPACE");
}

// Moves (-1 up, 0 stay, +1 down) that keep the ship's two tested corners off the terrain
// through the whole scrolling part, found backward over the reachable heights. Empty when the
// map leaves no way through.
std::vector<int> plan_corridor(const Map& map, double speed) {
    const int low = -static_cast<int>(SHIP_START_Y / speed),
              high = static_cast<int>((SHIP_MAX_Y - SHIP_START_Y) / speed);
    const int span = high - low + 1;
    const int passes = 16 * map.width + 319;  // the scroll reaches the map's end after these
    auto safe = [&](int pass, int step) {
        const double scroll = -638.0 + 2.0 * pass;  // this pass's scroll after the field moved
        const double y = SHIP_START_Y + step * speed;
        for (double dy : {-0.5, 0.5}) {
            if (map.terrain(scroll + 8, y + 6 + dy) || map.terrain(scroll + 40, y + 26 + dy)) return false;
        }
        return true;
    };
    // alive[p][i]: from height index i at pass p the ship can stay safe to the end.
    std::vector<std::vector<char>> alive(passes + 1, std::vector<char>(span, 1));
    for (int p = passes - 1; p >= 0; --p) {
        for (int i = 0; i < span; ++i) {
            bool next = false;
            for (int d = -1; d <= 1; ++d) next = next || (i + d >= 0 && i + d < span && alive[p + 1][i + d]);
            alive[p][i] = safe(p, low + i) && next;
        }
    }
    // Forward, the ship weaves up and down wherever the walls allow: enemy shots aim at where
    // the ship is when they are fired, so a moving ship is missed more often.
    std::vector<int> moves;
    int at = -low;  // height index of the start
    int heading = 1;
    for (int p = 0; p < passes; ++p) {
        if (p % 60 == 0) heading = -heading;
        int best = -2;
        for (int d : {heading, 0, -heading}) {
            if (best == -2 && at + d >= 0 && at + d < span && alive[p][at + d]) best = d;
        }
        if (best == -2) return {};
        if (best != heading) heading = -heading;
        at += best;
        moves.push_back(best);
    }
    return moves;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: soak_input STAGE MAP_FILE SEED PASSES\n");
        return 2;
    }
    const int stage = std::atoi(argv[1]);
    const Map map = read_map(argv[2]);
    std::mt19937 random(static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
    const int total = std::atoi(argv[4]);
    if (stage < 1 || stage > 6 || total <= 0) return 2;

    Script script;
    script.keys.resize(total);
    select_keys(script, 0, stage);

    // The flown game.
    const std::vector<int> moves = plan_corridor(map, ship_speed());
    int pass = PLAY_START;
    for (size_t t = 0; t < moves.size() && pass < total; ++t, ++pass) {
        if (moves[t] < 0) script.hold(pass, "UP");
        if (moves[t] > 0) script.hold(pass, "DOWN");
        // Aimed fire at the leftmost enemy, the one about to reach the ship, with the stock
        // kept full; what is left at the end turns into lives for the boss.
        script.hold(pass, "X");
        script.hold(pass, "A");
    }
    if (moves.empty()) std::fprintf(stderr, "soak_input: no way through the map, random play only\n");
    // The boss appears in the pass the map ends, and its path is fixed: the ship follows the
    // body's height at the left edge and fires straight at it.
    const int boss_end = std::min(total, moves.empty() ? pass : pass + BOSS_PASSES);
    double ship_y = SHIP_START_Y;
    for (int m : moves) ship_y += m * ship_speed();
    double boss_y = 200;
    int step = 0, timer = BOSS_PATH[0][0];
    for (; pass < boss_end; ++pass) {
        script.hold(pass, "Z");
        const double aim = std::clamp(boss_y - 16, 0.0, static_cast<double>(SHIP_MAX_Y));
        if (ship_y > aim + 3) {
            script.hold(pass, "UP");
            ship_y = std::max(0.0, ship_y - ship_speed());
        } else if (ship_y < aim - 3) {
            script.hold(pass, "DOWN");
            ship_y = std::min(static_cast<double>(SHIP_MAX_Y), ship_y + ship_speed());
        }
        boss_y += BOSS_PATH[step][1];
        if (timer > 0) {
            --timer;
        } else {
            step = (step + 1) % 9;
            timer = BOSS_PATH[step][0];
        }
    }

    // Random rounds: whatever screen the game is on, a round's first keys lead to stage K.
    static const char* const DIRECTIONS[] = {"",      "UP",       "DOWN",      "LEFT",
                                             "RIGHT", "UP+RIGHT", "DOWN+LEFT", "UP+LEFT"};
    for (int round = pass; round < total; round += CYCLE) {
        select_keys(script, round, stage);
        int at = round + PLAY_START;
        while (at < std::min(round + CYCLE, total)) {
            const int length = 5 + static_cast<int>(random() % 40);
            const char* direction = DIRECTIONS[random() % 8];
            const unsigned fire = random() % 20;
            const bool refill = random() % 25 == 0;
            for (int p = at; p < std::min(at + length, round + CYCLE); ++p) {
                if (*direction) {
                    std::string keys = direction;
                    size_t plus;
                    while ((plus = keys.find('+')) != std::string::npos) {
                        script.hold(p, keys.substr(0, plus));
                        keys = keys.substr(plus + 1);
                    }
                    script.hold(p, keys);
                }
                script.hold(p, fire < 14 ? "Z" : fire < 17 ? "C" : "X");
                if (refill) script.hold(p, "A");
            }
            at += length;
        }
    }

    // One line per run of equal keys.
    for (int p = 0; p < total;) {
        int last = p;
        while (last + 1 < total && script.keys[last + 1] == script.keys[p]) ++last;
        if (!script.keys[p].empty()) std::printf("%d-%d %s\n", p, last, script.keys[p].c_str());
        p = last + 1;
    }
    return 0;
}
