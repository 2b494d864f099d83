// The line of play: replays the keys found so far, then every few passes tries each move in
// forked copies of the program and keeps the best; when every move is hit it goes back.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "actors.h"
#include "clearbot.h"
#include "headless.h"
#include "game.h"
#include "host.h"
#include "stage.h"
#include "state.h"

namespace {

// ---- Search settings ----
constexpr int SEGMENT = 6;                   // passes one decision holds its keys
constexpr int HORIZON = 30;                  // passes played after the segment to see what it leads to
constexpr int SAVE_EVERY = 10;               // decisions between save points
constexpr int ATTEMPTS = 5;                  // tries per save point; the last one may take a hit
constexpr int CHAIN = 6;                     // saved copies kept alive; further back a fresh line replays
constexpr int DOOMED_WITHIN = SEGMENT + 12;  // a hit this close is certain, not just likely
constexpr int DESPERATE_AFTER = 40;          // failed tries short of the furthest save point, after
                                             // which hits are taken freely until it is passed
constexpr int TERRAIN_LOOKAHEAD = 150;       // passes of terrain judged ahead of a try's end

// Exit codes between the copies of a line.
constexpr int EXIT_CLEARED = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_BROKEN = 3;
constexpr int EXIT_HANDED_OVER = 4;  // the program was told how to go on

// The moves of a decision. Every move fires: straight shots, and against the boss also
// diagonal ones, which reach the body when it sinks below the ship's lowest line.
constexpr int MOVES[] = {0,
                         PAD_UP,
                         PAD_DOWN,
                         PAD_LEFT,
                         PAD_RIGHT,
                         PAD_UP | PAD_LEFT,
                         PAD_UP | PAD_RIGHT,
                         PAD_DOWN | PAD_LEFT,
                         PAD_DOWN | PAD_RIGHT};
constexpr int MOVE_COUNT = sizeof MOVES / sizeof MOVES[0];
constexpr int FIRES[] = {PAD_B1, PAD_B3};
constexpr int MAX_CHOICES = MOVE_COUNT * 2;
// When staying put after a segment is hit, these tell a segment that can still be survived
// from one that only delays the hit.
constexpr int FOLLOW_UPS[] = {PAD_UP, PAD_DOWN, PAD_LEFT, PAD_RIGHT, PAD_UP | PAD_LEFT, PAD_DOWN | PAD_LEFT};

// ---- The line ----
Plan line;  // keys and save points of this line so far
int report_fd = -1;
int first_play_pass = -1;
bool replaying = true;  // until the resume point
int chain = 0;          // saved copies of this line that wait above this process
int attempt = 0;        // try number at the last save point
int hits_allowed = 0;   // hits this try may still take

// ---- A try ----
// A plain try holds its move for the segment, then stays put; a segment try stops after the
// segment and plays the follow-ups in copies of its own.
enum Role { ROLE_LINE, ROLE_PLAIN, ROLE_SEGMENT, ROLE_FOLLOW_UP };
struct Outcome {
    double value;
    int hit_after;  // passes from the decision to the first hit, -1 without one
    int hits;       // passes with a hit; a try plays a hit in the segment out to its end
    int game_over;
};
struct Try {
    Role role = ROLE_LINE;
    int decision_pass = 0;
    int end_pass = 0;
    int fd = -1;
    int32_t base_score = 0, base_boss_life = 0;
    int32_t last_lives = 0, last_stock = 0, last_boss_phase = 0;
    int hit_after = -1;
    int hits = 0;
    int fire = PAD_B1;  // the fire key of the decision, held through its follow-ups too
};
Try this_try;  // what this copy tries, when it is a try

int32_t boss_life() { return boss_phase ? enemies[0].life : 10 * stage; }

// A lost life shows as lives going down, except in the pass the boss starts, which adds three
// lives per unit of stock before the hit test.
bool hit_this_pass() {
    int32_t expected = this_try.last_lives;
    if (boss_phase && !this_try.last_boss_phase) expected += 3 * this_try.last_stock;
    return lives < expected || game_state == STATE_GAME_OVER;
}

void remember_counters() {
    this_try.last_lives = lives;
    this_try.last_stock = special_stock;
    this_try.last_boss_phase = boss_phase;
}

// ---- Judging where a try ends ----

// Room between the ship and the nearest enemy, satellite or enemy shot, in pixels.
double nearest_threat() {
    double cx = player.x + player.width / 2.0, cy = player.y + player.height / 2.0;
    double nearest = 1e9;
    auto consider = [&](const Actor& a) {
        double dx = a.x + a.width / 2.0 - cx, dy = a.y + a.height / 2.0 - cy;
        double gap = std::sqrt(dx * dx + dy * dy) - (a.hit_width + a.hit_height) / 4.0 - 14.0;
        nearest = std::min(nearest, gap);
    };
    for (const Actor& a : enemies)
        if (a.life > 0 && a.hit_rule != HIT_NONE) consider(a);
    for (const Actor& a : enemy_shots)
        if (a.life > 0) consider(a);
    return nearest;
}

// Passes (up to TERRAIN_LOOKAHEAD) the ship can still go without touching terrain, moving only
// up and down from where it is. Terrain comes at two pixels a pass, so a wall may need a
// climb that starts long before a try would feel it.
int terrain_clear_passes() {
    constexpr int LEVELS = 81;  // y = 0, 4, ... 320
    const Actor ship = player;
    const int32_t scroll = scroll_x;
    bool reach[LEVELS] = {}, next[LEVELS];
    reach[std::clamp(static_cast<int>(std::lround(player.y / 4.0)), 0, LEVELS - 1)] = true;
    int clear = TERRAIN_LOOKAHEAD;
    for (int t = 1; t <= TERRAIN_LOOKAHEAD && clear == TERRAIN_LOOKAHEAD; t++) {
        scroll_x = scroll + t * scroll_step;
        if (scroll_x >= map_width * 32) break;
        bool any = false;
        for (int k = 0; k < LEVELS; k++) {
            next[k] = (reach[k] || (k > 0 && reach[k - 1]) || (k + 1 < LEVELS && reach[k + 1]));
            if (!next[k]) continue;
            player.y = static_cast<float>(4 * k);
            next[k] = ship_hits_terrain() == 0;
            any = any || next[k];
        }
        std::copy(next, next + LEVELS, reach);
        if (!any) clear = t;
    }
    player = ship;
    scroll_x = scroll;
    return clear;
}

// Worth of the ship's place; only differences between tries matter.
double position_value() {
    double value = 3.0 * std::min(nearest_threat(), 80.0);
    double cx = player.x + player.width / 2.0, cy = player.y + player.height / 2.0;
    if (!boss_phase) {
        // The left side leaves the most time to see what comes.
        value -= 0.3 * std::abs(player.x - 96.0);
        return value - 20.0 * (TERRAIN_LOOKAHEAD - terrain_clear_passes());
    }
    // Out of reach of the turning arms, to the left of the body and on the line of the shots
    // in flight: level with the body for straight shots, on its diagonal for diagonal ones.
    constexpr double REACH = 200.0;
    double dx = boss_x - cx, dy = boss_y - cy;
    double distance = std::sqrt(dx * dx + dy * dy);
    if (distance < REACH) value -= 4.0 * (REACH - distance);
    if (dx < 60.0) value -= 2.0 * (60.0 - dx);
    double off_line = shot_kind == SHOT_DIAGONAL ? std::abs(dy - (dx - 40.0)) / std::sqrt(2.0) : std::abs(dy);
    return value - 1.5 * off_line;
}

Outcome judge(int pass) {
    Outcome o{};
    o.hit_after = this_try.hit_after;
    o.hits = this_try.hits;
    o.game_over = game_state == STATE_GAME_OVER;
    if (o.game_over)
        o.value = -3e6 + 1000.0 * o.hit_after;
    else if (o.hit_after >= 0)
        o.value = -2e6 - 1e5 * o.hits + 1000.0 * o.hit_after;
    else if (game_state == STATE_GAME_CLEAR)
        o.value = 1e6 - 10.0 * (pass - this_try.decision_pass);
    else
        o.value = 300.0 * (this_try.base_boss_life - boss_life()) + (score - this_try.base_score) +
                  position_value();
    return o;
}

// ---- Forked tries ----

struct Running {
    int pid;
    int fd;
};

// Starts a copy that tries `move` with `fire` after `pass`. True in the copy, which must go
// straight back to the game.
bool start_try(Role role, int pass, int move, int fire, Running& running) {
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("clearbot: pipe");
        _exit(EXIT_BROKEN);
    }
    int pid = fork_copy();
    if (pid == 0) {
        close(fds[0]);
        if (role != ROLE_FOLLOW_UP) {
            this_try.decision_pass = pass;
            this_try.base_score = score;
            this_try.base_boss_life = boss_life();
            this_try.hit_after = -1;
            this_try.hits = 0;
            remember_counters();
        }
        this_try.role = role;
        this_try.fd = fds[1];
        this_try.fire = fire;
        int move_passes = role == ROLE_FOLLOW_UP ? HORIZON : SEGMENT;
        headless_hold(pass + 1, pass + move_passes, move | fire, false);
        this_try.end_pass = pass + move_passes;
        if (role == ROLE_PLAIN) {
            headless_hold(pass + move_passes + 1, pass + move_passes + HORIZON, fire, false);
            this_try.end_pass += HORIZON;
        }
        return true;
    }
    close(fds[1]);
    shared->tries++;
    running = {pid, fds[0]};
    return false;
}

Outcome finish_try(const Running& running) {
    Outcome o{-1e9, 0, 1, 1};
    ssize_t got = read(running.fd, &o, sizeof o);
    close(running.fd);
    waitpid(running.pid, nullptr, 0);
    if (got != static_cast<ssize_t>(sizeof o))
        std::fprintf(stderr, "clearbot: a try ended without a report\n");
    return o;
}

[[noreturn]] void report(const Outcome& o) {
    ssize_t put = write(this_try.fd, &o, sizeof o);
    _exit(put == static_cast<ssize_t>(sizeof o) ? 0 : EXIT_BROKEN);
}

// A segment is worth its first follow-up that takes no hit; when all are hit, the latest hit
// counts. Returns in a follow-up copy only.
void judge_follow_ups(int pass) {
    Outcome best{-1e18, 0, 1, 1};
    for (int move : FOLLOW_UPS) {
        Running running;
        if (start_try(ROLE_FOLLOW_UP, pass, move, this_try.fire, running)) return;
        Outcome o = finish_try(running);
        if (o.hit_after < 0) report(o);
        if (o.value > best.value) best = o;
    }
    report(best);
}

// The end of every pass of a trying copy.
void try_pass(int pass) {
    if (hit_this_pass()) {
        this_try.hits++;
        if (this_try.hit_after < 0) this_try.hit_after = pass - this_try.decision_pass;
    }
    remember_counters();
    // A hit in the segment plays on to the segment's end: a ship on terrain is hit every pass.
    bool over =
        (this_try.hit_after >= 0 && pass >= this_try.decision_pass + SEGMENT) || game_state != STATE_PLAY;
    if (!over && pass < this_try.end_pass) return;
    if (this_try.role == ROLE_SEGMENT && !over) return judge_follow_ups(pass);
    report(judge(pass));
}

// Small fixed noise that makes a retry from a save point choose differently.
double noise(int pass, int move) {
    uint32_t h = static_cast<uint32_t>(pass) * 2654435761u ^ static_cast<uint32_t>(move + 1) * 40503u ^
                 static_cast<uint32_t>(attempt) * 2246822519u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return (h & 0xffff) / 65535.0 * 2.0 - 1.0;
}

// ---- Decisions and save points ----

// Tries every move and holds the best for the next segment. Returns early in a trying copy.
void decide(int pass) {
    int moves[MAX_CHOICES], fires[MAX_CHOICES];
    int count = 0;
    for (int fire : FIRES) {
        if (fire != PAD_B1 && !boss_phase) break;
        for (int move : MOVES) moves[count] = move, fires[count] = fire, count++;
    }
    Outcome results[MAX_CHOICES];
    Running running[MAX_CHOICES];
    int started = 0, finished = 0;
    for (int c = 0; c < count; c++) {
        if (start_try(ROLE_PLAIN, pass, moves[c], fires[c], running[c])) return;
        started++;
        for (; started - finished >= jobs; finished++) results[finished] = finish_try(running[finished]);
    }
    for (; finished < started; finished++) results[finished] = finish_try(running[finished]);
    // A move hit only after the segment may still escape with another follow-up.
    for (int c = 0; c < count; c++) {
        if (results[c].hit_after <= SEGMENT) continue;
        Running segment;
        if (start_try(ROLE_SEGMENT, pass, moves[c], fires[c], segment)) return;
        Outcome o = finish_try(segment);
        if (o.value > results[c].value) results[c] = o;
    }

    int best = 0;
    double best_value = -1e18;
    for (int c = 0; c < count; c++) {
        double value = results[c].value + (attempt > 0 ? 150.0 * noise(pass, c) : 0.0);
        if (value > best_value) best_value = value, best = c;
    }
    const Outcome& o = results[best];
    bool doomed = o.game_over || (o.hit_after >= 0 && o.hit_after <= DOOMED_WITHIN);
    if (doomed) {
        if (hits_allowed <= 0 || (o.game_over && o.hit_after <= SEGMENT)) _exit(EXIT_FAILED);
        if (o.hit_after <= SEGMENT) {
            if (o.hits > hits_allowed) _exit(EXIT_FAILED);
            hits_allowed -= o.hits;
            line.hits_taken += o.hits;
        }
    }
    int bits = moves[best] | fires[best];
    headless_hold(pass + 1, pass + SEGMENT, bits, false);
    line.script.push_back({pass + 1, pass + SEGMENT, bits});
}

// Hands the search to a fresh line that replays up to `resume_pass` and tries from `first_try`.
[[noreturn]] void hand_over(int resume_pass, int first_try, int hits_taken, size_t script_size) {
    Plan plan;
    plan.resume_pass = resume_pass;
    plan.attempt = first_try;
    plan.hits_taken = hits_taken;
    plan.script.assign(line.script.begin(), line.script.begin() + script_size);
    plan.save_points = line.save_points;
    send_plan(report_fd, plan);
    _exit(EXIT_HANDED_OVER);
}

// Keeps this process here as a saved copy: a child goes on, and when it finds no way forward
// this copy tries again with the next try. Returns in the child only.
void save_point(int pass, int first_try) {
    // Deep chains of forks make every fork slower: far enough down, a fresh line takes over.
    if (chain == CHAIN) hand_over(pass, first_try, line.hits_taken, line.script.size());
    for (int a = first_try; a < ATTEMPTS; a++) {
        int pid = fork_copy();
        if (pid == 0) {
            chain++;
            attempt = a;
            if (pass > shared->furthest) shared->furthest = pass, shared->failures = 0;
            bool desperate = shared->failures >= DESPERATE_AFTER;
            hits_allowed = desperate ? 1000000 : (a == ATTEMPTS - 1 ? 1 : 0);
            line.save_points.push_back({pass, a, static_cast<int>(line.script.size()), line.hits_taken});
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : EXIT_BROKEN;
        if (code != EXIT_FAILED) _exit(code);
        shared->failures++;
        say("  back to pass %d (try %d failed)\n", pass, a);
    }
    if (chain > 0) _exit(EXIT_FAILED);
    // The copies further back are gone: a fresh line replays to the latest one with tries left.
    while (!line.save_points.empty()) {
        SavePoint back = line.save_points.back();
        line.save_points.pop_back();
        if (back.attempt + 1 < ATTEMPTS)
            hand_over(back.pass, back.attempt + 1, back.hits_taken, back.script_size);
    }
    send_give_up(report_fd);
    _exit(EXIT_HANDED_OVER);
}

void line_pass(int pass) {
    if (game_state == STATE_GAME_CLEAR) {
        send_cleared(report_fd, pass, score, lives, line.hits_taken, line.script);
        _exit(EXIT_CLEARED);
    }
    if (game_state == STATE_GAME_OVER) _exit(EXIT_FAILED);
    if (game_state != STATE_PLAY) return;
    if (first_play_pass < 0) first_play_pass = pass;
    if ((pass - first_play_pass) % SEGMENT != 0) return;
    int first_try = 0;
    if (replaying) {
        if (pass < line.resume_pass) return;
        replaying = false;
        first_try = line.attempt;
    }
    if ((pass - first_play_pass) / SEGMENT % SAVE_EVERY == 0) {
        save_point(pass, first_try);
        if (boss_phase)
            say("stage %d pass %d: boss life %d, lives %d, score %d\n", stage, pass, enemies[0].life, lives,
                score);
        else
            say("stage %d pass %d: scroll %d of %d, lives %d, score %d\n", stage, pass, scroll_x,
                map_width * 32, lives, score);
    }
    decide(pass);
}

void at_pass_end() {
    int pass = headless_pass();
    if (this_try.role == ROLE_LINE)
        line_pass(pass);
    else
        try_pass(pass);
}

}  // namespace

void run_line(const Plan& plan, int fd) {
    line = plan;
    report_fd = fd;
    line.script.reserve(line.script.size() + 4096);
    for (const Hold& h : line.script) headless_hold(h.first, h.last, h.bits, false);
    // Nobody looks at the searched games: the logic alone plays them, to the same results.
    headless_set_drawing(false);
    pass_end_hook = at_pass_end;
    run_game();
    std::fprintf(stderr, "clearbot: the game ended before the stage did\n");
    _exit(EXIT_BROKEN);
}
