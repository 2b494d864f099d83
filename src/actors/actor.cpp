// The actor pools, the hit box of a sprite (and its drawing, for a player who asks to see it) and
// the one collision rule of the game, with the damage, effects and points a hit brings.
#include "actors.h"
#include "kit.h"
#include "state.h"

Actor player;
Actor player_shots[PLAYER_SHOT_SLOTS];
Actor enemies[ENEMY_SLOTS];
Actor enemy_shots[ENEMY_SHOT_SLOTS];

// The box is centred with an integer halving and then truncated toward zero, so a sprite at
// x -5.5 gets left -1, not -2: boxes near the left edge shift by a pixel, as they always have.
HitBox hit_box_of(const Actor& a) {
    HitBox box;
    box.left = static_cast<int>((a.width - a.hit_width) / 2 + static_cast<double>(a.x));
    box.right = static_cast<int>((a.width + a.hit_width) / 2 + static_cast<double>(a.x));
    box.top = static_cast<int>((a.height - a.hit_height) / 2 + static_cast<double>(a.y));
    box.bottom = static_cast<int>((a.height + a.hit_height) / 2 + static_cast<double>(a.y));
    return box;
}

// Two rings inside the box, a bright one on its very edge and a dark one within: one of them
// stands out from whatever lies behind, and nothing is drawn outside what the hit test takes.
void draw_hit_box(const Actor& a) {
    const HitBox box = hit_box_of(a);
    DrawRectangle(box.left, box.top, box.right, box.bottom, MakeColor(255, 255, 0), 0);
    DrawRectangle(box.left + 1, box.top + 1, box.right - 1, box.bottom - 1, MakeColor(0, 0, 0), 0);
}

namespace {

// A hit never takes life below 0, so the free-slot test stays life == 0.
void lose_one_life(Actor& a) {
    if (a.life > 0) a.life -= 1;
}

}  // namespace

int hit_test(Actor& hitter, Actor& target) {
    const HitBox h = hit_box_of(hitter);
    const HitBox t = hit_box_of(target);
    // Strict on every side: boxes that only touch do not collide.
    if (!(h.left < t.right && t.left < h.right && h.top < t.bottom && t.top < h.bottom)) return 0;

    if (hitter.hit_rule == HIT_ONCE) {
        hitter.life = 0;
    } else if (hitter.hit_rule == HIT_COUNTED) {
        lose_one_life(hitter);
    }

    if (target.hit_rule == HIT_ONCE) {
        target.life = 0;
    } else if (target.hit_rule == HIT_COUNTED) {
        lose_one_life(target);
        if (target.life > 0) start_hit_flash(target.x, target.y, target.width, target.height);
    }

    if (target.life == 0) {
        start_small_blast(target.x, target.y);
        extend_points += 50;
        score += 50;
        if (extend_points >= 1000) {
            extend_points -= 1000;
            special_stock += 1;
        }
    }
    return 1;
}

int check_player_hits() {
    for (Actor& enemy : enemies) {
        if (enemy.life <= 0 || enemy.hit_rule == HIT_NONE) continue;
        // The ship goes first: an enemy touching it counts as hitting the ship, and that ends
        // the pass's tests.
        if (hit_test(player, enemy) == 1) return 1;
        for (Actor& shot : player_shots) {
            if (enemy.life <= 0) break;  // shots left over fly on
            if (shot.life <= 0 || shot.hit_rule == HIT_NONE) continue;
            hit_test(shot, enemy);
        }
    }
    // Enemy shots are tested whatever their hit rule.
    for (Actor& shot : enemy_shots) {
        if (shot.life <= 0) continue;
        if (hit_test(player, shot) == 1) return 1;
    }
    return 0;
}
