// The whole game as one list: every variable a pass of the game may change, layer by layer, with
// whether a replay's check value holds it and what the simulator's state line shows of it. The
// snapshots of a watched replay (host/seek.cpp) keep every entry, the check value
// (replay/check.cpp) hashes the checked ones in list order, and the state line
// (main/sim_json.cpp) shows the shown ones; so a variable added here reaches all three. The carry
// of one game into the next (replay/carry.cpp) says which entries it takes, and why.
//
// Outside the list, and why: what the stage's files give (the map's cells, the patterns) never
// changes in a game; the pause, the records, the settings and the clock a result screen started at
// are the player's, not the game's (a replay plays the same whatever they are); and the replay's
// own place in its tape belongs to the replay machinery, which keeps it beside the list.
#pragma once

#include <cstdint>
#include <cstring>

#include "actors.h"
#include "game.h"
#include "kit.h"
#include "stage.h"
#include "state.h"

// Whether a replay's check value holds the entry: not at all, whole, or only while in use (a
// pool's slots in use, an effect while it shows: a free record holds whatever it held last). The
// set and its order were fixed when replays were first kept: every replay in a player's hands
// holds check values made so, and a new entry joins the check only with a new replay format. The
// screens before play, the map's width, the speeds and the boss's path are the same all through a
// replay's passes (it brings its own stage and speeds), and the keys are the replay's own: the
// check left them out.
constexpr int UNCHECKED = 0, CHECKED = 1, CHECKED_IN_USE = 2;

// What the state line shows of an entry: nothing, the whole value, or these fields of an actor
// (the slot of a pool's entry too, for its slots in use).
constexpr int LINE_NONE = 0;
constexpr int LINE_XY = 1, LINE_LIFE = 2, LINE_SIZE = 4, LINE_RULE = 8, LINE_AUX_AB = 16, LINE_AUX_C = 32;
constexpr int LINE_ALL = LINE_XY | LINE_LIFE | LINE_SIZE | LINE_RULE | LINE_AUX_AB | LINE_AUX_C;

// The random generator as an entry: its whole state is kept (KeepRandom), its count of draws
// checked; it has no variable of the game's own.
struct RandomGenerator {};
inline RandomGenerator random_generator;

// X(variable, check, line), in the check's order.
#define WHOLE_GAME(X)                                                                          \
    X(frame_counter, CHECKED, LINE_ALL)                                                        \
    X(pass_input, UNCHECKED, LINE_NONE) /* the keys, fed to the game rather than made by it */ \
    X(speed_table, UNCHECKED, LINE_ALL)                                                        \
    X(game_state, CHECKED, LINE_ALL)                                                           \
    X(lives, CHECKED, LINE_ALL)                                                                \
    X(special_stock, CHECKED, LINE_ALL)                                                        \
    X(score, CHECKED, LINE_ALL)                                                                \
    X(extend_points, CHECKED, LINE_ALL)                                                        \
    X(stage_no, CHECKED, LINE_ALL)                                                             \
    X(stage_confirmed, UNCHECKED, LINE_ALL)                                                    \
    X(select_column, UNCHECKED, LINE_ALL)                                                      \
    X(select_row, UNCHECKED, LINE_ALL)                                                         \
    X(key_timer_down, UNCHECKED, LINE_NONE) /* the select's own repeat */                      \
    X(key_timer_up, UNCHECKED, LINE_NONE)                                                      \
    X(key_timer_left, UNCHECKED, LINE_NONE)                                                    \
    X(key_timer_right, UNCHECKED, LINE_NONE)                                                   \
    X(howto_page, UNCHECKED, LINE_ALL)                                                         \
    X(arrival_keys, UNCHECKED, LINE_NONE) /* what the screens mask, never play */              \
    X(arrival_state, UNCHECKED, LINE_NONE)                                                     \
    X(map_width, UNCHECKED, LINE_ALL)                                                          \
    X(scroll_x, CHECKED, LINE_ALL)                                                             \
    X(scroll_step, CHECKED, LINE_ALL)                                                          \
    X(boss_phase, CHECKED, LINE_NONE) /* scroll_x shows it as 10000 */                         \
    X(shot_kind, CHECKED, LINE_ALL)                                                            \
    X(fire_cooldown, CHECKED, LINE_ALL)                                                        \
    X(aimed_cooldown, CHECKED, LINE_ALL)                                                       \
    X(target_x, CHECKED, LINE_ALL)                                                             \
    X(target_y, CHECKED, LINE_ALL)                                                             \
    X(random_generator, CHECKED, LINE_NONE)                                                    \
    X(player, CHECKED, LINE_XY)                                                                \
    X(player_shots, CHECKED_IN_USE, LINE_XY | LINE_AUX_AB | LINE_AUX_C)                        \
    X(enemies, CHECKED_IN_USE, LINE_ALL)                                                       \
    X(enemy_shots, CHECKED_IN_USE, LINE_XY | LINE_AUX_AB)                                      \
    X(small_blast, CHECKED_IN_USE, LINE_XY | LINE_LIFE)                                        \
    X(big_blast, CHECKED_IN_USE, LINE_XY | LINE_LIFE)                                          \
    X(hit_flash, CHECKED_IN_USE, LINE_XY | LINE_LIFE | LINE_SIZE)                              \
    X(boss_x, CHECKED, LINE_ALL)                                                               \
    X(boss_y, CHECKED, LINE_ALL)                                                               \
    X(boss_path, UNCHECKED, LINE_NONE) /* set when the boss appears, from the speeds */        \
    X(boss_path_index, CHECKED, LINE_ALL)                                                      \
    X(boss_step_timer, CHECKED, LINE_ALL)

// ---- A copy of the whole game: every entry, the random generator's whole state for it ----
template <typename T>
struct KeptAs {
    using type = T;
};
template <>
struct KeptAs<RandomGenerator> {
    using type = RandomPlace;
};
struct WholeGame {
#define WHOLE_GAME_MEMBER(name, check, line) KeptAs<decltype(::name)>::type name;
    WHOLE_GAME(WHOLE_GAME_MEMBER)
#undef WHOLE_GAME_MEMBER
};
// Copies the game into `copy`, its padding zeroed so that equal games give equal bytes.
void keep_whole_game(WholeGame* copy);
// Puts the game back exactly as `copy` kept it.
void put_whole_game(const WholeGame& copy);

// FNV-1a, 64 bits: the check value of a replay and the digest of a snapshot.
struct Fnv1a {
    uint64_t value = 0xcbf29ce484222325ULL;
    void add_byte(unsigned char byte) {
        value ^= byte;
        value *= 0x100000001b3ULL;
    }
    // A word as its eight bytes, low first.
    void add(uint64_t word) {
        for (int n = 0; n < 8; ++n) add_byte(static_cast<unsigned char>(word >> (8 * n)));
    }
    void add_bytes(const void* bytes, size_t count) {
        for (size_t n = 0; n < count; ++n) add_byte(static_cast<const unsigned char*>(bytes)[n]);
    }
};
