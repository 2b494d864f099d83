// Enemy shots: firing toward the ship or along the slot's spread line, and moving, drawing and
// removing the shots in flight.
#include <cmath>

#include "actors.h"
#include "kit.h"
#include "state.h"

int enemy_shot_frames[2];
int32_t shot_edges = 0;

namespace {

// Velocities are kept in tenths of a pixel per pass so slow shots can creep.
constexpr double TENTHS = 10.0;

float moved(float position, double step) {
    return static_cast<float>(static_cast<double>(position) + step);
}

// Takes the first free slot and places the shot 10 pixels into the firer; -1 when none is free.
int place_shot(float x, float y) {
    for (int i = 0; i < ENEMY_SHOT_SLOTS; i++) {
        Actor& shot = enemy_shots[i];
        if (shot.life != 0) continue;
        shot.life = 1;
        shot.x = moved(x, 10.0);
        shot.y = moved(y, 10.0);
        shot.frames = &enemy_shot_frames[0];
        return i;
    }
    return -1;
}

// The velocity is fixed at firing: shots fly straight. A shot fired from its own aim point has
// no direction and flies straight left, toward the ship's side of the screen.
void aim_shot(Actor& shot, double aim_x, double aim_y) {
    const double speed = speed_table[4];
    const float dx = static_cast<float>(aim_x - shot.x);
    const float dy = static_cast<float>(aim_y - shot.y);
    const float d =
        static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    if (d == 0.0f) {
        shot.aux_a = -static_cast<int32_t>(speed * TENTHS);
        shot.aux_b = 0;
        return;
    }
    shot.aux_a = static_cast<int32_t>(static_cast<double>(dx) / d * speed * TENTHS);
    shot.aux_b = static_cast<int32_t>(static_cast<double>(dy) / d * speed * TENTHS);
}

}  // namespace

void fire_aimed_shot(float x, float y) {
    const int slot = place_shot(x, y);
    if (slot < 0) return;
    // At the ship's top-left corner, not its centre.
    aim_shot(enemy_shots[slot], player.x, player.y);
}

void fire_spread_shot(float x, float y) {
    const int slot = place_shot(x, y);
    if (slot < 0) return;
    // The direction comes from the slot taken, so it depends on how full the pool is.
    aim_shot(enemy_shots[slot], 50.0 * slot, 30.0 * slot);
}

void update_enemy_shots() {
    for (Actor& shot : enemy_shots) {
        if (shot.life <= 0) continue;
        // The step is rounded to float before it is added, as the position itself is a float.
        shot.x = moved(shot.x, static_cast<float>(shot.aux_a / TENTHS));
        shot.y = moved(shot.y, static_cast<float>(shot.aux_b / TENTHS));
        // Drawn before the bounds test: a shot just past the edge shows one last time.
        if (shot_edges)
            DrawImageEdged(static_cast<int>(shot.x), static_cast<int>(shot.y), shot.frames[0]);
        else
            DrawImage(static_cast<int>(shot.x), static_cast<int>(shot.y), shot.frames[0], 1);
        if (shot.x < 0.0f || shot.x > 640.0f || shot.y < 0.0f || shot.y > 480.0f) shot.life = 0;
    }
}
