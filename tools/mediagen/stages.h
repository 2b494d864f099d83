// Marvolt media generator: the six stage maps and the enemy movement patterns.
#pragma once

#include <string>
#include <vector>

constexpr int STAGE_ROWS = 11;

// The map of stage 1..6: 11 rows of equal width, top row first.
std::vector<std::string> stage_map(int stage);
// Short name shown on the stage-select screen.
const char* stage_name(int stage);
// The pattern file's text (CR LF line ends).
std::string pattern_text();
