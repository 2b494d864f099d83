// Marvolt media generator: can the ship fly through a stage map? A search over every pass of
// the scroll and every reachable ship position, ignoring enemies.
#pragma once

#include <string>
#include <vector>

struct PassageRule {
    // Pixels added around the ship's hit box; 0 with `game_points` is the game's own test.
    int margin = 0;
    // true: only the hit box's top-left and bottom-right corners touch terrain, as in the game;
    // false: the corners and the middle of the top and bottom edges, a stricter test.
    bool game_points = true;
};

struct PassageResult {
    bool passable = false;
    int last_pass = -1;  // the last pass with a reachable safe position
    int passes = 0;      // passes until the map's end has scrolled past
};

// `rows`: 11 strings of equal width, letters A-Z solid. The ship starts at (0, 200) with the map's
// first column entering at the right edge; it moves 4 pixels per pass on each axis within
// x 0..608, y 0..320 while the map scrolls 2 pixels per pass.
PassageResult find_passage(const std::vector<std::string>& rows, const PassageRule& rule);
