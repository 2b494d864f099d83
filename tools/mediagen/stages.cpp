// Marvolt media generator: builds the six stage maps from floor and ceiling profiles, decorates
// them, places enemy waves, and writes the maps and the pattern file.
#include "stages.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "canvas.h"
#include "media.h"
#include "passage.h"

namespace {

// A point of a stage's profile: from `col` on, the floor is `floor` rows high and the ceiling
// hangs `ceil` rows deep; heights between points are interpolated, so a gentle change becomes
// a slope and a jump at neighbouring columns becomes a cliff.
struct Key {
    int col, floor, ceil;
};

enum Kind { SCOUT, DART, JELLY, BAT, TURRET, MINE, CRAB, HAWK };

// How often (in percent) the plain tiles give way to their decorated kinds: each stage has
// its own look (moss and fossils, machinery, crystals...).
struct Theme {
    int crystal, vent;       // ground surface: R, S instead of A
    int ore, panel, fossil;  // fill: U, V, Y instead of B
    int lamp, pipe;          // ceiling surface: T, X instead of C
};

class StageBuilder {
public:
    StageBuilder(int width, uint32_t seed, Theme theme)
        : w_(width), rows_(STAGE_ROWS, std::string(width, '.')), rng_(seed), theme_(theme) {
        floor_.assign(width, 0);
        ceil_.assign(width, 0);
    }

    void profile(const std::vector<Key>& keys) {
        for (size_t k = 0; k + 1 < keys.size(); ++k) {
            const Key &a = keys[k], &b = keys[k + 1];
            for (int c = a.col; c < b.col && c < w_; ++c) {
                double t = double(c - a.col) / (b.col - a.col);
                floor_[c] = int(a.floor + (b.floor - a.floor) * t + 0.5);
                ceil_[c] = int(a.ceil + (b.ceil - a.ceil) * t + 0.5);
            }
        }
        for (int c = keys.back().col; c < w_; ++c) floor_[c] = keys.back().floor, ceil_[c] = keys.back().ceil;
        smooth(floor_);
        smooth(ceil_);
        render();
    }

    // Metal columns standing on the floor (top at `top_row`) or hanging to `bottom_row`.
    void pillar_up(int col, int top_row) {
        int ground = STAGE_ROWS - floor_[col];
        for (int r = top_row; r < ground; ++r) put(col, r, r == top_row ? 'N' : 'O');
    }
    void pillar_down(int col, int bottom_row) {
        for (int r = ceil_[col]; r <= bottom_row; ++r) put(col, r, r == bottom_row ? 'P' : 'O');
    }
    void block(int col, int row) { put(col, row, 'Q'); }
    void boulder(int col, int row) { put(col, row, 'Z'); }
    void girder(int col0, int col1, int row) {
        for (int c = col0; c <= col1; ++c) put(c, row, 'W');
    }

    // Enemy waves every `spacing` columns (on average) between `first` and `last`, of the kinds
    // listed, in rows of the open channel that suit each kind's flight.
    void waves(int first, int last, int spacing, const std::vector<Kind>& kinds, int max_count) {
        for (int col = first; col <= last;) {
            Kind kind = kinds[rng_.below(int(kinds.size()))];
            // Homing mines come in small groups: a long line of them would leave no way out.
            int count = 1 + rng_.below(kind == MINE ? std::min(max_count, 3) : max_count);
            int top = ceil_[col], bottom = STAGE_ROWS - 1 - floor_[col];
            int row;
            switch (kind) {
                case BAT:
                case HAWK: row = top + rng_.below(2); break;     // they dive from high up
                case CRAB: row = bottom - rng_.below(2); break;  // it climbs from low down
                default: row = top + 1 + rng_.below(std::max(1, bottom - top - 1)); break;
            }
            bool vertical = (kind == SCOUT || kind == TURRET) && count > 1 && rng_.below(2) == 0;
            for (int n = 0; n < count; ++n) {
                int c = vertical ? col : col + n * (kind == DART ? 2 : 1);
                int r = vertical ? row + (n % 2 ? (n + 1) / 2 : -(n / 2)) : row;
                if (c <= last) enemy(c, r, kind);
            }
            col += std::max(2, spacing / 2 + rng_.below(spacing) + (vertical ? 0 : count));
        }
    }

    void enemy(int col, int row, Kind kind) {
        if (col < 0 || col >= w_ || row < 0 || row >= STAGE_ROWS || rows_[row][col] != '.') return;
        rows_[row][col] = char('1' + kind);
    }

    std::vector<std::string> finish() { return rows_; }

private:
    int w_;
    std::vector<std::string> rows_;
    std::vector<int> floor_, ceil_;
    Rng rng_;
    Theme theme_;

    void put(int col, int row, char tile) {
        if (col >= 0 && col < w_ && row >= 0 && row < STAGE_ROWS && rows_[row][col] == '.')
            rows_[row][col] = tile;
    }

    // One-column towers would need a tile lit on both sides; cut them down to their neighbours.
    void smooth(std::vector<int>& h) {
        for (bool changed = true; changed;) {
            changed = false;
            for (int c = 0; c < w_; ++c) {
                int l = c > 0 ? h[c - 1] : h[c], r = c + 1 < w_ ? h[c + 1] : h[c];
                if (h[c] > l && h[c] > r) h[c] = std::max(l, r), changed = true;
            }
        }
    }

    char fill() {
        int n = rng_.below(100);
        return n < theme_.ore                                  ? 'U'
               : n < theme_.ore + theme_.panel                 ? 'V'
               : n < theme_.ore + theme_.panel + theme_.fossil ? 'Y'
                                                               : 'B';
    }

    void render() {
        for (int c = 0; c < w_; ++c) {
            int h = floor_[c], l = c > 0 ? floor_[c - 1] : h, r = c + 1 < w_ ? floor_[c + 1] : h;
            if (h > 0) {
                int top = STAGE_ROWS - h;
                for (int row = top; row < STAGE_ROWS; ++row) rows_[row][c] = fill();
                int n = rng_.below(100);
                char surface = n < theme_.crystal ? 'R' : n < theme_.crystal + theme_.vent ? 'S' : 'A';
                if (l == h - 1)
                    surface = 'D';
                else if (r == h - 1)
                    surface = 'E';
                else if (l < h)
                    surface = 'H';
                else if (r < h)
                    surface = 'I';
                rows_[top][c] = surface;
                // Cliff faces below a corner, down to the neighbour's floor.
                for (int row = top + 1; row < STAGE_ROWS - l && l < h - 1; ++row) rows_[row][c] = 'L';
                for (int row = top + 1; row < STAGE_ROWS - r && r < h - 1; ++row) rows_[row][c] = 'M';
            }
            int d = ceil_[c];
            l = c > 0 ? ceil_[c - 1] : d;
            r = c + 1 < w_ ? ceil_[c + 1] : d;
            if (d > 0) {
                for (int row = 0; row < d; ++row) rows_[row][c] = fill();
                int n = rng_.below(100);
                char surface = n < theme_.lamp ? 'T' : n < theme_.lamp + theme_.pipe ? 'X' : 'C';
                if (l == d - 1)
                    surface = 'F';
                else if (r == d - 1)
                    surface = 'G';
                else if (l < d)
                    surface = 'J';
                else if (r < d)
                    surface = 'K';
                rows_[d - 1][c] = surface;
                for (int row = std::max(0, l); row < d - 1 && l < d - 1; ++row) rows_[row][c] = 'L';
                for (int row = std::max(0, r); row < d - 1 && r < d - 1; ++row) rows_[row][c] = 'M';
            }
        }
    }
};

std::vector<std::string> build(int stage) {
    switch (stage) {
        case 1: {  // A short, open flight over rolling hills: learn to move and shoot.
            StageBuilder b(80, 101, Theme{7, 3, 4, 2, 3, 5, 5});
            b.profile({{0, 1, 0},
                       {18, 1, 0},
                       {22, 3, 0},
                       {30, 3, 0},
                       {34, 1, 0},
                       {40, 1, 1},
                       {44, 2, 2},
                       {54, 2, 2},
                       {58, 1, 1},
                       {64, 1, 0},
                       {70, 2, 0},
                       {80, 2, 0}});
            b.block(48, 5);
            b.waves(10, 74, 9, {SCOUT, SCOUT, JELLY}, 3);
            return b.finish();
        }
        case 2: {  // Moss caverns: a winding cave, then the first boss.
            StageBuilder b(130, 202, Theme{4, 1, 3, 0, 4, 3, 0});
            b.profile({{0, 1, 0},
                       {12, 1, 1},
                       {20, 2, 2},
                       {30, 3, 1},
                       {40, 1, 3},
                       {50, 2, 2},
                       {58, 4, 1},
                       {66, 4, 1},
                       {72, 1, 3},
                       {84, 1, 2},
                       {92, 3, 2},
                       {100, 2, 1},
                       {106, 0, 0}});
            b.pillar_up(45, 6);
            b.pillar_down(78, 4);
            b.boulder(62, 3);
            b.waves(12, 104, 7, {SCOUT, DART, JELLY, BAT}, 4);
            return b.finish();
        }
        case 3: {  // Iron pillars: a slalom between columns rising and hanging.
            StageBuilder b(170, 303, Theme{2, 8, 2, 6, 0, 10, 14});
            b.profile({{0, 1, 1},
                       {20, 1, 1},
                       {30, 2, 2},
                       {80, 2, 2},
                       {90, 1, 3},
                       {110, 3, 1},
                       {130, 2, 2},
                       {146, 1, 1},
                       {150, 0, 0}});
            for (int c = 24; c < 140; c += 9) {
                bool up = (c / 9) % 2 == 0;
                if (up)
                    b.pillar_up(c, 5);
                else
                    b.pillar_down(c, 4);
            }
            b.girder(56, 60, 5);
            b.girder(100, 103, 4);
            b.waves(12, 148, 6, {SCOUT, DART, JELLY, BAT, TURRET, MINE}, 4);
            return b.finish();
        }
        case 4: {  // Crystal depths: steep cliffs up and down in a narrow cave.
            StageBuilder b(210, 404, Theme{28, 0, 20, 0, 2, 0, 0});
            b.profile({{0, 1, 0},   {10, 1, 1},  {24, 1, 1},  {25, 4, 1},  {40, 4, 1},
                       {41, 1, 4},  {56, 1, 4},  {57, 2, 2},  {70, 5, 1},  {84, 5, 1},
                       {96, 1, 4},  {110, 2, 2}, {124, 2, 2}, {125, 4, 2}, {140, 4, 2},
                       {141, 1, 2}, {156, 1, 5}, {170, 3, 2}, {186, 1, 1}, {190, 0, 0}});
            for (int c = 112; c < 124; c += 4) b.boulder(c, 5);
            b.block(60, 6);
            b.waves(10, 188, 5, {SCOUT, DART, JELLY, BAT, TURRET, MINE, CRAB, HAWK}, 4);
            return b.finish();
        }
        case 5: {  // Fortress gate: armour walls with narrow gates, girders and turrets.
            StageBuilder b(250, 505, Theme{0, 14, 0, 20, 0, 14, 28});
            b.profile({{0, 1, 1},
                       {20, 2, 2},
                       {60, 2, 2},
                       {70, 3, 1},
                       {110, 3, 1},
                       {120, 1, 3},
                       {160, 1, 3},
                       {170, 2, 2},
                       {226, 2, 2},
                       {230, 0, 0}});
            // Walls of blocks with a three-row gate each, the gates stepping up and down.
            const int walls[][2] = {{40, 4},  {52, 6},  {64, 3},  {90, 5},  {100, 3},
                                    {135, 6}, {148, 4}, {190, 5}, {205, 3}, {216, 6}};
            for (auto& wall : walls)
                for (int r = 0; r < STAGE_ROWS; ++r)
                    if (r < wall[1] - 1 || r > wall[1] + 1) b.block(wall[0], r);
            b.girder(76, 84, 6);
            b.girder(174, 182, 3);
            b.waves(10, 226, 4, {SCOUT, DART, JELLY, BAT, TURRET, MINE, CRAB, HAWK}, 5);
            return b.finish();
        }
        default: {  // The core: everything at once, the longest and densest flight.
            StageBuilder b(300, 606, Theme{8, 6, 8, 8, 2, 8, 10});
            b.profile({{0, 1, 1},   {14, 2, 2},  {30, 3, 3},  {44, 1, 4},  {58, 4, 1},
                       {72, 2, 3},  {73, 2, 2},  {90, 2, 2},  {100, 4, 3}, {112, 4, 3},
                       {113, 1, 3}, {130, 3, 1}, {150, 3, 3}, {170, 1, 2}, {190, 4, 2},
                       {200, 2, 4}, {215, 3, 3}, {240, 2, 2}, {270, 1, 1}, {276, 0, 0}});
            for (int c = 76; c < 90; c += 5) b.pillar_up(c, 6), b.pillar_down(c + 2, 4);
            const int walls[][2] = {{160, 5}, {176, 4}, {222, 5}, {232, 4}, {250, 5}};
            for (auto& wall : walls)
                for (int r = 0; r < STAGE_ROWS; ++r)
                    if (r < wall[1] - 1 || r > wall[1] + 1) b.block(wall[0], r);
            b.girder(120, 126, 6);
            b.boulder(140, 4);
            b.boulder(144, 7);
            b.waves(8, 270, 4, {SCOUT, DART, JELLY, BAT, TURRET, MINE, CRAB, HAWK}, 5);
            return b.finish();
        }
    }
}

}  // namespace

std::vector<std::string> stage_map(int stage) { return build(stage); }

const char* stage_name(int stage) {
    static const char* names[6] = {"TRAINING FLIGHT", "MOSS CAVERNS",  "IRON PILLARS",
                                   "CRYSTAL DEPTHS",  "FORTRESS GATE", "CORE OF MARVOLT"};
    return names[(stage - 1) % 6];
}

std::string pattern_text() {
    // Steps are rep,dx,dy: a step lasts rep+1 passes; dx, dy are speeds in pixels per pass,
    // and a dx of 100 or more homes on the ship at dx/100 pixels per pass.
    using Pattern = std::vector<std::array<int, 3>>;
    // Scout: straight on.
    const Pattern scout = {{0, -3, 0}};
    // Dart: glides in, brakes, then dashes across.
    const Pattern dart = {{24, -2, 0}, {20, 0, 0}, {300, -9, 0}};
    // Jelly: bobs up and down in waves.
    const Pattern jelly = {{7, -2, 1}, {11, -2, 2}, {7, -2, 1}, {7, -2, -1}, {11, -2, -2}, {7, -2, -1}};
    // Bat: swoops down and back up.
    const Pattern bat = {{30, -3, 0}, {12, -3, 2},  {16, -2, 4},  {12, -3, 2},
                         {10, -4, 0}, {12, -3, -2}, {16, -2, -4}, {12, -3, -2}};
    // Turret: stops to fire, edges back, then moves on.
    const Pattern turret = {{40, -3, 0}, {90, 0, 0}, {20, 1, 0}, {300, -3, 0}};
    // Mine: homes on the ship for a while, then gives up.
    const Pattern mine = {{30, -2, 0}, {150, 200, 0}, {400, -4, 0}};
    // Crab: climbs in two bursts from low down.
    const Pattern crab = {{20, -3, 0}, {24, -2, -3}, {20, -3, 0}, {24, -2, -3}, {300, -3, 0}};
    // Hawk: dives from high up.
    const Pattern hawk = {{24, -2, 0}, {30, -5, 5}, {300, -6, 1}};
    const std::vector<Pattern> patterns = {scout, dart, jelly, bat, turret, mine, crab, hawk};
    std::string s = std::to_string(patterns.size()) + "\r\n";
    for (auto& p : patterns) {
        s += std::to_string(p.size()) + "\r\n";
        for (auto& step : p)
            s += std::to_string(step[0]) + "," + std::to_string(step[1]) + "," + std::to_string(step[2]) +
                 "\r\n";
    }
    return s;
}

void make_stages(const std::string& dir) {
    for (int stage = 1; stage <= 6; ++stage) {
        auto rows = stage_map(stage);
        // Every stage must leave the ship a way through, even with a safety margin around it.
        PassageResult strict = find_passage(rows, PassageRule{4, false});
        if (!strict.passable) {
            std::fprintf(stderr, "mediagen: stage %d closes at pass %d (column %d)\n", stage,
                         strict.last_pass + 1, (-640 + 2 * (strict.last_pass + 1)) / 32 + 1);
            std::exit(1);
        }
        std::string text = std::to_string(rows[0].size()) + "\r\n";
        for (auto& row : rows) text += row + "\r\n";
        char name[32];
        std::snprintf(name, sizeof name, "/map%02d.dat", stage);
        write_bytes(dir + name, text);
    }
    write_bytes(dir + "/zako01.pat", pattern_text());
}
