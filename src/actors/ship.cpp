// The player's ship: its pictures (with those of its shots and the explosions), its set-up at
// the start of a game, and its movement and drawing.
#include "actors.h"
#include "kit.h"
#include "state.h"

int ship_frames[3];
int shot_image;
int small_blast_frames[4];
int big_blast_frames[4];

namespace {

// Bounds of the ship's top-left corner. 608 lets the sprite hang 16 pixels off the right edge;
// 320 puts its bottom on the last map row.
constexpr float SHIP_MAX_X = 608.0f;
constexpr float SHIP_MAX_Y = 320.0f;

float moved(float position, double step) {
    return static_cast<float>(static_cast<double>(position) + step);
}

}  // namespace

void load_ship_media() {
    LoadImageGrid("media\\jiki.bmp", 3, 3, 1, 48, 32, ship_frames, 0);
    shot_image = LoadImageFile("media\\tama.bmp", 0);
    LoadImageGrid("media\\bakuen.bmp", 4, 4, 1, 32, 32, small_blast_frames, 0);
    LoadImageGrid("media\\bakuenj.bmp", 4, 4, 1, 48, 48, big_blast_frames, 0);
}

void init_player() {
    player.frames = ship_frames;
    player.frame_count = 3;
    player.x = 0.0f;
    player.y = 200.0f;
    set_actor_shape(player, 48, 32, 32, 20, HIT_ONCE);

    // Position and velocity are left alone: every shot sets them when it is fired.
    for (Actor& shot : player_shots) {
        shot.frames = &shot_image;
        shot.frame_count = 1;
        shot.life = 0;
        set_actor_shape(shot, 64, 16, 48, 12, HIT_ONCE);
    }

    small_blast.frames = small_blast_frames;
    small_blast.frame_count = 4;
    small_blast.width = 32;
    small_blast.height = 32;
    small_blast.life = 0;

    big_blast.frames = big_blast_frames;
    big_blast.frame_count = 4;
    big_blast.width = 48;
    big_blast.height = 48;
    big_blast.life = 0;
}

void update_player(int move) {
    const int pad = pass_input;
    const double s = move == 1 ? static_cast<double>(speed_table[4]) : 0.0;

    if (pad & PAD_UP) player.y = moved(player.y, -s);
    if (pad & PAD_DOWN) player.y = moved(player.y, s);
    if (pad & PAD_LEFT) player.x = moved(player.x, -s);
    if (pad & PAD_RIGHT) player.x = moved(player.x, s);

    if (player.x < 0.0f) player.x = 0.0f;
    if (player.x > SHIP_MAX_X) player.x = SHIP_MAX_X;
    if (player.y < 0.0f) player.y = 0.0f;
    if (player.y > SHIP_MAX_Y) player.y = SHIP_MAX_Y;

    SetColorKey(0, 0, 0);
    // Each picture of the animation shows for 6 passes of the global counter.
    const uint32_t index = frame_counter / 6u % static_cast<uint32_t>(player.frame_count);
    DrawImage(static_cast<int>(player.x), static_cast<int>(player.y), player.frames[index], 1);
}
