// The heaviest play pass through the game's own code: boss phase with the body and its 24
// satellites, full enemy-shot pool, 20 player shots, an explosion and the hit flash, the
// background and the status line, then the present.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "actors.h"
#include "kit.h"
#include "game.h"
#include "play.h"
#include "stage.h"
#include "state.h"

namespace {

void prepare_boss_fight() {
    for (int j = 0; j < 20; j++) speed_table[j] = static_cast<float>(j);
    stage_no = 6;  // the JPEG background
    lives = 3;
    init_player();
    init_enemy_pools();
    player.x = 20.0f;
    player.y = 20.0f;
    start_boss();
    boss_phase = 1;
    scroll_x = 10000;
    game_state = STATE_PLAY;
}

// Bullets and shots that stay put along the bottom, clear of the ship and the boss, so the
// pools stay full from pass to pass.
void fill_pools() {
    for (int i = 0; i < ENEMY_SHOT_SLOTS; i++) {
        Actor& s = enemy_shots[i];
        s.life = 1;
        s.frames = enemy_shot_frames;
        s.x = static_cast<float>(12 * i);
        s.y = 470.0f;
        s.aux_a = s.aux_b = 0;
    }
    for (int i = 0; i < PLAYER_SHOT_SLOTS; i++) {
        Actor& s = player_shots[i];
        s.life = 1;
        s.x = static_cast<float>(30 * i);
        s.y = 440.0f;
        s.aux_c = -1;  // a kind that does not move
    }
    small_blast.life = 16;
    small_blast.x = small_blast.y = 300.0f;
    hit_flash.life = 4;
    hit_flash.x = hit_flash.y = 200.0f;
    hit_flash.width = hit_flash.height = 96;
}

void BM_HeaviestPlayPass(benchmark::State& state) {
    if (chdir(MARVOLT_BUILD_DIR) != 0 || KitInit() != 0) {
        state.SkipWithError("cannot start the kit in the build folder");
        return;
    }
    load_ship_media();
    load_boss_media();
    load_enemy_patterns("media\\zako01.pat", "media\\zako01.bmp");
    back_image_1 = LoadImageFile("media\\back01.bmp", 0);
    back_image_2 = LoadImageFile("media\\back02.jpg", 0);
    SelectDrawTarget(-2);
    prepare_boss_fight();
    for (auto _ : state) {
        fill_pools();
        enemies[0].life = 60;  // the body never falls
        ClearDrawTarget();
        play_frame();
        PresentFrame();
        frame_counter++;
    }
    state.counters["passes_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                            benchmark::Counter::kIsRate);
    KitEnd();
}
BENCHMARK(BM_HeaviestPlayPass)->Unit(benchmark::kMillisecond);

}  // namespace
