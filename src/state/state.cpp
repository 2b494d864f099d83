// Definitions of the shared state, with the values a fresh program starts from.
#include "state.h"

uint32_t frame_counter = 0;
int32_t pass_input = 0;
float speed_table[20];

bool half_mode() {
    // False for an unordered comparison (a NaN table), as the display is then no slow one.
    return 10.0 / static_cast<double>(speed_table[10]) >= 1.5;
}

int32_t lives = 3;
int32_t special_stock = 3;
int32_t score = 0;
int32_t extend_points = 0;
int32_t stage_no = 0;

int title_music = -1;
int stage_music = -1;
int game_over_sound = -1;
int blast_sound = -1;
int confirm_sound = -1;
int hit_sound = -1;
