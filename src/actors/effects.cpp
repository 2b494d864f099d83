// The three short-lived effects: the small explosion, the hit flash over a target that survives
// a hit, and the ship explosion record that the game-over screen drives.
#include "actors.h"
#include "kit.h"
#include "state.h"

Actor small_blast;
Actor big_blast;
Actor hit_flash;

namespace {

constexpr int32_t SMALL_BLAST_PASSES = 16;
constexpr int32_t HIT_FLASH_PASSES = 4;

}  // namespace

// A single record: a second blast while one shows moves and restarts it.
void start_small_blast(float x, float y) {
    small_blast.x = x;
    small_blast.y = y;
    small_blast.life = SMALL_BLAST_PASSES;
    StartSound(blast_sound, SOUND_ONCE, FROM_START);
}

void start_hit_flash(float x, float y, int32_t width, int32_t height) {
    hit_flash.x = x;
    hit_flash.y = y;
    hit_flash.width = width;
    hit_flash.height = height;
    hit_flash.life = HIT_FLASH_PASSES;
    StartSound(hit_sound, SOUND_ONCE, FROM_START);
}

void draw_effects() {
    if (small_blast.life > 0) {
        // The picture follows the global counter, not the blast's age, so a blast may begin
        // mid-sequence.
        const uint32_t index = frame_counter / 4u % static_cast<uint32_t>(small_blast.frame_count);
        DrawImage(static_cast<int>(small_blast.x), static_cast<int>(small_blast.y),
                  small_blast.frames[index], 1);
        small_blast.life -= 1;
    }
    if (hit_flash.life > 0) {
        // Multiplying by magenta takes the green out of the target for a few passes.
        SetBlendMode(BLEND_MULTIPLY, 0);
        const double x = hit_flash.x;
        const double y = hit_flash.y;
        DrawRectangle(static_cast<int>(x), static_cast<int>(y),
                      static_cast<int>(x + hit_flash.width), static_cast<int>(y + hit_flash.height),
                      MakeColor(255, 0, 255), 1);
        SetBlendMode(BLEND_NORMAL, 0);
        hit_flash.life -= 1;
    }
}
