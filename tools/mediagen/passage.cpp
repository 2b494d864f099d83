// Marvolt media generator: breadth-first search over (pass, x, y) on the ship's 4-pixel grid.
#include "passage.h"

#include <algorithm>

namespace {

constexpr int STEP = 4;             // ship speed per pass on each axis
constexpr int SCROLL = 2;           // map scroll per pass
constexpr int XS = 608 / STEP + 1;  // grid positions across the movement area
constexpr int YS = 320 / STEP + 1;

class Terrain {
public:
    explicit Terrain(const std::vector<std::string>& rows)
        : height_(int(rows.size())),
          width_(rows.empty() ? 0 : int(rows[0].size())),
          cells_(size_t(height_) * width_) {
        for (int r = 0; r < height_; ++r)
            for (int c = 0; c < width_ && c < int(rows[r].size()); ++c)
                cells_[r * width_ + c] = rows[r][c] >= 'A' && rows[r][c] <= 'Z';
    }
    int width() const { return width_; }
    // Integer division truncates toward zero, as the game's terrain test does.
    bool solid(int map_x, int y) const {
        int col = map_x / 32, row = y / 32;
        return col >= 0 && row >= 0 && row < height_ && col < width_ && cells_[row * width_ + col];
    }

private:
    int height_, width_;
    std::vector<char> cells_;
};

}  // namespace

PassageResult find_passage(const std::vector<std::string>& rows, const PassageRule& rule) {
    Terrain terrain(rows);
    PassageResult result;
    result.passes = (32 * terrain.width() + 640) / SCROLL;
    std::vector<char> now(XS * YS, 0), wide(XS * YS, 0), next(XS * YS, 0);
    now[(200 / STEP) * XS + 0] = 1;
    int m = rule.margin;
    for (int pass = 0; pass < result.passes; ++pass) {
        // Reachable after a move: any of the 3x3 neighbours was reachable (clamping at the
        // edges only ever maps a move onto a neighbour). Spread across, then down.
        for (int gy = 0; gy < YS; ++gy)
            for (int gx = 0; gx < XS; ++gx) {
                const char* row = &now[gy * XS];
                wide[gy * XS + gx] = row[gx] | (gx > 0 ? row[gx - 1] : 0) | (gx + 1 < XS ? row[gx + 1] : 0);
            }
        int scroll_x = -640 + SCROLL * (pass + 1);  // the terrain test sees the advanced scroll
        bool any = false;
        for (int gy = 0; gy < YS; ++gy)
            for (int gx = 0; gx < XS; ++gx) {
                char reach = wide[gy * XS + gx] | (gy > 0 ? wide[(gy - 1) * XS + gx] : 0) |
                             (gy + 1 < YS ? wide[(gy + 1) * XS + gx] : 0);
                char ok = 0;
                if (reach) {
                    int x = scroll_x + gx * STEP, y = gy * STEP;
                    bool hit = terrain.solid(x + 8 - m, y + 6 - m) || terrain.solid(x + 40 + m, y + 26 + m);
                    if (!rule.game_points)
                        hit = hit || terrain.solid(x + 40 + m, y + 6 - m) ||
                              terrain.solid(x + 8 - m, y + 26 + m) || terrain.solid(x + 24, y + 6 - m) ||
                              terrain.solid(x + 24, y + 26 + m);
                    ok = !hit;
                }
                next[gy * XS + gx] = ok;
                any = any || ok;
            }
        if (!any) return result;
        result.last_pass = pass;
        std::swap(now, next);
    }
    result.passable = true;
    return result;
}
