// The boss: a body and four turning arms of satellites in the enemies pool, following a looping
// path; and its wreck, taken apart piece by piece on the clear screen.
#include "actors.h"
#include "kit.h"
#include "stage.h"
#include "state.h"

namespace {

constexpr BossStep INITIAL_BOSS_PATH[BOSS_PATH_STEPS] = {
    {50, 0, 2},  {50, -2, 2}, {80, -2, 0}, {50, -2, -2}, {60, 0, -2},
    {50, 2, -2}, {80, 2, 0},  {50, 2, 2},  {10, 0, 2},
};

constexpr int SATELLITES_PER_ARM = 6;
constexpr int SATELLITE_SLOTS = 4 * SATELLITES_PER_ARM;  // slots 1-24, after the body in slot 0

}  // namespace

float boss_x = 0.0f;
float boss_y = 0.0f;
BossStep boss_path[BOSS_PATH_STEPS] = {
    INITIAL_BOSS_PATH[0], INITIAL_BOSS_PATH[1], INITIAL_BOSS_PATH[2],
    INITIAL_BOSS_PATH[3], INITIAL_BOSS_PATH[4], INITIAL_BOSS_PATH[5],
    INITIAL_BOSS_PATH[6], INITIAL_BOSS_PATH[7], INITIAL_BOSS_PATH[8],
};
int32_t boss_path_index = 0;
int32_t boss_step_timer = 0;
int boss_body_image = 0;
int satellite_image = 0;

void load_boss_media() {
    const int picture = LoadImageFile("media\\teki03.bmp", 0);
    boss_body_image = CutSubImage(0, 0, 96, 96, picture);
    satellite_image = CutSubImage(96, 0, 24, 24, picture);
    LoadImageGrid("media\\tekitama.bmp", 2, 2, 1, 12, 12, enemy_shot_frames, 0);
}

void start_boss() {
    boss_x = 500.0f;
    boss_y = 200.0f;

    Actor& body = enemies[0];
    body.frames = &boss_body_image;
    body.frame_count = 1;
    set_actor_shape(body, 96, 96, 48, 48, HIT_COUNTED);
    body.life = 10 * stage_no;

    for (int slot = 1; slot <= SATELLITE_SLOTS; ++slot) {
        Actor& satellite = enemies[slot];
        satellite.frames = &satellite_image;
        satellite.frame_count = 1;
        set_actor_shape(satellite, 24, 24, 18, 18, HIT_SOLID);
        satellite.life = 1;
        satellite.aux_a = 0;
        satellite.aux_b = 0;
        satellite.aux_c = 0;
    }
    // The arms point up, right, down and left at angle 0, from the body outward.
    for (int k = 0; k < SATELLITES_PER_ARM; ++k) {
        const int32_t reach = 48 + 24 * k;
        enemies[1 + k].aux_c = -reach;
        enemies[7 + k].aux_b = reach;
        enemies[13 + k].aux_c = reach;
        enemies[19 + k].aux_b = -reach;
    }
    // Only the outermost satellite of each arm fires.
    for (int tip = SATELLITES_PER_ARM; tip <= SATELLITE_SLOTS; tip += SATELLITES_PER_ARM)
        enemies[tip].aux_a = 1;

    for (int slot = SATELLITE_SLOTS + 1; slot < ENEMY_SLOTS; ++slot) enemies[slot].life = 0;

    // Every shot in flight vanishes as the boss appears.
    for (Actor& shot : enemy_shots) {
        shot.frames = enemy_shot_frames;
        shot.frame_count = 1;
        set_actor_shape(shot, 12, 12, 8, 8, HIT_ONCE);
        shot.life = 0;
    }

    // Always derived from the initial path, so a second boss is never halved twice.
    const bool half = half_mode();
    if (half) PrintOverlay("Half Mode");
    for (int n = 0; n < BOSS_PATH_STEPS; ++n) {
        const BossStep& step = INITIAL_BOSS_PATH[n];
        boss_path[n] = half ? BossStep{2 * step.frames, step.dx / 2, step.dy / 2} : step;
    }
    boss_path_index = 0;
    boss_step_timer = boss_path[0].frames;
}

void update_boss(int move) {
    // The body is placed even when destroyed, so the wreck can still explode there.
    Actor& body = enemies[0];
    body.x = static_cast<float>(static_cast<double>(boss_x) - 48.0);
    body.y = static_cast<float>(static_cast<double>(boss_y) - 48.0);
    if (body.life > 0) DrawImage(static_cast<int>(body.x), static_cast<int>(body.y), boss_body_image, 1);

    // The cross turns with the global frame counter, not with the time since the boss came. Its
    // cos and sin come from our table, not the C library, so every build turns it alike.
    const uint32_t degrees = frame_counter % 360;
    const float c = turn_cos[degrees];
    const float s = turn_sin[degrees];
    for (int slot = 1; slot <= SATELLITE_SLOTS; ++slot) {
        Actor& satellite = enemies[slot];
        if (satellite.life <= 0) continue;
        const float ox = static_cast<float>(satellite.aux_b);
        const float oy = static_cast<float>(satellite.aux_c);
        // With y pointing down this turns clockwise on screen.
        satellite.x = static_cast<float>(static_cast<double>(boss_x) - 12.0 + static_cast<double>(c) * ox -
                                         static_cast<double>(s) * oy);
        satellite.y = static_cast<float>(static_cast<double>(boss_y) - 12.0 + static_cast<double>(s) * ox +
                                         static_cast<double>(c) * oy);
        DrawImage(static_cast<int>(satellite.x), static_cast<int>(satellite.y), satellite_image, 1);
        if (satellite.aux_a == 1) {
            // The spread chance is drawn only when the aimed one did not fire.
            if (RandomUpTo(480 / stage_no) == 1)
                fire_aimed_shot(satellite.x, satellite.y);
            else if (RandomUpTo(120 / stage_no) == 3)
                fire_spread_shot(satellite.x, satellite.y);
        }
    }

    // Positions of this pass are all taken before the centre moves, so hits see what was drawn.
    const BossStep& step = boss_path[boss_path_index];
    if (move == 1) {
        boss_x = static_cast<float>(static_cast<double>(boss_x) + step.dx);
        boss_y = static_cast<float>(static_cast<double>(boss_y) + step.dy);
    }
    if (boss_step_timer > 0) {
        --boss_step_timer;
    } else {
        boss_path_index = boss_path_index + 1 < BOSS_PATH_STEPS ? boss_path_index + 1 : 0;
        boss_step_timer = boss_path[boss_path_index].frames;
    }
}

int boss_destroyed() { return enemies[0].life == 0 ? 1 : 0; }

void update_boss_wreck() {
    if (frame_counter % 8 == 0) {
        for (Actor& part : enemies) {
            if (part.life <= 0) continue;
            part.life = 0;
            start_small_blast(part.x, part.y);
            break;
        }
    }
    update_boss(0);
    draw_effects();
}

float deg_to_rad(float degrees) {
    const float half_turns = static_cast<float>(degrees / 180.0);
    return static_cast<float>(half_turns * 3.141592653589793);
}
