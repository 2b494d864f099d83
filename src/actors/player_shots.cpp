// The player's shots: choosing the kind (the aimed kind spends special_stock), firing volleys of
// two, and moving, drawing and removing the shots in flight.
#include <cmath>

#include "actors.h"
#include "kit.h"
#include "state.h"

int32_t shot_kind = SHOT_STRAIGHT;
int32_t fire_cooldown = 0;
int32_t aimed_cooldown = 0;
int32_t target_x = 0;
int32_t target_y = 0;

namespace {

constexpr int32_t VOLLEY_INTERVAL = 10;
constexpr int32_t AIMED_PASSES_PER_UNIT = 80;
// Aimed shots fly five times as fast as straight ones.
constexpr double AIMED_SPEED_FACTOR = 5.0;

float moved(float position, double step) {
    return static_cast<float>(static_cast<double>(position) + step);
}

void choose_kind(int pad) {
    // Later buttons override earlier ones.
    if (pad & PAD_B1) shot_kind = SHOT_STRAIGHT;
    if (pad & PAD_B2) {
        if (special_stock > 0 && aimed_cooldown == 0) {
            shot_kind = SHOT_AIMED;
            aimed_cooldown = AIMED_PASSES_PER_UNIT;
            special_stock -= 1;
        } else if (special_stock > 0 && aimed_cooldown > 0) {
            aimed_cooldown -= 1;
            shot_kind = SHOT_AIMED;
        } else {
            // Aimed fire needs stock in every pass, even with cooldown left on the last unit.
            shot_kind = SHOT_STRAIGHT;
        }
    }
    if (pad & PAD_B3) shot_kind = SHOT_DIAGONAL;
    if (pad & PAD_B4) special_stock = 20;
}

// Whole pixels per pass toward the aim point, fixed at firing. A shot starting on the aim point
// has no direction and flies straight right.
void aim_shot(Actor& shot) {
    const double speed = speed_table[10];
    const float dx = static_cast<float>(static_cast<double>(target_x) - shot.x);
    const float dy = static_cast<float>(static_cast<double>(target_y) - shot.y);
    const float d =
        static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    if (d == 0.0f) {
        shot.aux_a = static_cast<int32_t>(speed * AIMED_SPEED_FACTOR);
        shot.aux_b = 0;
        return;
    }
    shot.aux_a = static_cast<int32_t>(static_cast<double>(dx) / d * speed * AIMED_SPEED_FACTOR);
    shot.aux_b = static_cast<int32_t>(static_cast<double>(dy) / d * speed * AIMED_SPEED_FACTOR);
}

void fire_volley() {
    // The first free slot takes the upper shot, the second the lower one.
    int taken = 0;
    for (Actor& shot : player_shots) {
        if (taken == 2) break;
        if (shot.life != 0) continue;
        shot.life = 1;
        shot.x = moved(player.x, 24.0);
        shot.y = moved(player.y, taken == 0 ? -16.0 : 16.0);
        shot.aux_c = shot_kind;
        if (shot_kind == SHOT_AIMED) aim_shot(shot);
        taken += 1;
    }
    // Set even when the pool is full, so a full pool still paces the volleys.
    fire_cooldown = VOLLEY_INTERVAL;
}

void move_shot(Actor& shot) {
    const double speed = speed_table[10];
    switch (shot.aux_c) {
        case SHOT_STRAIGHT:
            shot.x = moved(shot.x, speed);
            break;
        case SHOT_AIMED:
            shot.x = moved(shot.x, shot.aux_a);
            shot.y = moved(shot.y, shot.aux_b);
            break;
        case SHOT_DIAGONAL:
            shot.x = moved(shot.x, speed);
            shot.y = moved(shot.y, speed);
            break;
        default:
            break;
    }
}

}  // namespace

void update_player_shots() {
    const int pad = pass_input;
    choose_kind(pad);

    if ((pad & (PAD_B1 | PAD_B2 | PAD_B3)) && fire_cooldown == 0) fire_volley();
    if (fire_cooldown > 0) fire_cooldown -= 1;

    for (Actor& shot : player_shots) {
        if (shot.life <= 0) continue;
        move_shot(shot);
        // Drawn before the bounds test: a shot just past the edge shows one last time.
        DrawImage(static_cast<int>(shot.x), static_cast<int>(shot.y), shot.frames[0], 1);
        if (shot.x < 0.0f || shot.x > 640.0f || shot.y < 0.0f || shot.y > 480.0f) shot.life = 0;
    }
}
