// Actors and combat: the Actor record and its pools, the hit test, the ship, both kinds of
// shot and the effects. Uses the kit and the shared state only.
#pragma once

#include <cstdint>

enum HitRule : int32_t { HIT_NONE = 0, HIT_ONCE = 1, HIT_COUNTED = 2, HIT_SOLID = 3 };
enum ShotKind : int32_t { SHOT_STRAIGHT = 0, SHOT_AIMED = 1, SHOT_DIAGONAL = 2 };

// Every sprite in play. A slot is in use exactly while life > 0.
struct Actor {
    float x, y;           // top-left corner, screen pixels
    int* frames;          // first of a media table's handles (never owned)
    int32_t frame_count;
    int32_t life;
    int32_t width, height;
    int32_t hit_width, hit_height;  // hit box, centred in the sprite
    int32_t hit_rule;
    int32_t aux_a, aux_b, aux_c;    // meaning depends on the pool
};

// Sets the measures a pool fixes for its slots: sprite size, hit box and hit rule.
inline void set_actor_shape(Actor& a, int32_t width, int32_t height, int32_t hit_width, int32_t hit_height,
                            int32_t hit_rule) {
    a.width = width;
    a.height = height;
    a.hit_width = hit_width;
    a.hit_height = hit_height;
    a.hit_rule = hit_rule;
}

constexpr int PLAYER_SHOT_SLOTS = 20;
constexpr int ENEMY_SLOTS = 50;
constexpr int ENEMY_SHOT_SLOTS = 50;

// ---- Pools and hit test (actor.cpp) ----
// The rectangle the hit test takes for an actor: left <= x < right, top <= y < bottom.
struct HitBox {
    int left, right, top, bottom;
};
HitBox hit_box_of(const Actor& a);
// Draws the actor's hit box, exactly that rectangle, over the frame (pixels only).
void draw_hit_box(const Actor& a);
extern Actor player;
extern Actor player_shots[PLAYER_SHOT_SLOTS];
extern Actor enemies[ENEMY_SLOTS];
extern Actor enemy_shots[ENEMY_SHOT_SLOTS];
// 1 when the hit boxes overlap; then applies both hit rules and scores the target.
int hit_test(Actor& hitter, Actor& target);
// Every hit test of a pass, in order; 1 when the ship was hit.
int check_player_hits();

// ---- Ship (ship.cpp) ----
extern int ship_frames[3];
extern int shot_image;
extern int small_blast_frames[4];
extern int big_blast_frames[4];
void load_ship_media();
void init_player();
void update_player(int move);

// ---- Player shots (player_shots.cpp) ----
extern int32_t shot_kind;        // carries over from game to game
extern int32_t fire_cooldown;    // passes until the next volley
extern int32_t aimed_cooldown;   // passes of aimed fire left on the unit spent last
extern int32_t target_x, target_y;  // aim point of aimed shots: the stage keeps it on the leftmost enemy
void update_player_shots();

// ---- Enemy shots (enemy_shots.cpp) ----
extern int enemy_shot_frames[2];  // loaded with the boss's pictures, drawn by every enemy shot
// 1: every enemy shot is drawn with an edge that stands out from what it flies over (the
// player's setting; pixels only, the shots fly the same).
extern int32_t shot_edges;
void fire_aimed_shot(float x, float y);
void fire_spread_shot(float x, float y);
void update_enemy_shots();

// ---- Effects (effects.cpp) ----
extern Actor small_blast;
extern Actor big_blast;
extern Actor hit_flash;
void start_small_blast(float x, float y);
void start_hit_flash(float x, float y, int32_t width, int32_t height);
void draw_effects();
