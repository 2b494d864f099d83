// The replays screen: the player's replays, newest first, with stage, outcome, score, date and
// length, a mark on each stage's best and on a game played with assists (whose best is apart).
// The folder is read once on arrival, only the first and last lines of each file; a file that
// cannot be played is listed dimmed with the reason. Z watches (the host plays it), S sends it to
// the board (asking the player's name the first time), Delete asks once then removes that one
// file, X goes back.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board_client.h"
#include "game.h"
#include "input.h"
#include "key_hints.h"
#include "kit.h"
#include "menu.h"
#include "play.h"
#include "replay_file.h"
#include "settings.h"
#include "state.h"

ReplayEntry replay_list[REPLAYS_LISTED];
int32_t replays_cursor = 0;
int32_t replays_count = 0;
int32_t watch_requested = 0;
int32_t video_requested = 0;

namespace {

constexpr int NAME_BYTES = sizeof replay_list[0].name;
constexpr int ROWS = 15;  // entries on one page
constexpr int ROW_HEIGHT = 22;
constexpr int FIRST_ROW_Y = 86;
constexpr int32_t REPEAT_DELAY = 15, REPEAT_EVERY = 3;  // passes, for a held up or down
const uint32_t ASSISTED_BLUE = MakeColor(150, 210, 255);  // what was played with assists

ReplayEntry* const entries = replay_list;
int32_t top_row = 0;
int32_t confirming_delete = 0;
int32_t held_passes = 0;
char message[192];

// Sending to the board: the file as it is read, whether an answer is awaited, and whether the
// player is typing the name it goes under.
constexpr int SEND_BYTES = 64 * 1024;  // what a board takes
constexpr int SHOWN_CHARACTERS = 78;  // of the board's answer (then "..."): the box under the list
char sent_text[SEND_BYTES + 1];
int32_t sending = 0;
int32_t naming = 0;

// ---- Reading the folder ----

int32_t replays_seen = 0;

// Names come in name order, oldest first: past the table's size the oldest give way.
void list_one(const char* name, void*) {
    const size_t length = strlen(name);
    if (length >= NAME_BYTES || length < 7 || strcmp(name + length - 7, ".replay") != 0) return;
    ReplayEntry& e = entries[replays_seen++ % REPLAYS_LISTED];
    if (replays_count < REPLAYS_LISTED) ++replays_count;
    memset(&e, 0, sizeof e);
    e.game_speed = REPLAY_FULL_SPEED;
    snprintf(e.name, sizeof e.name, "%s", name);
}

void set_problem(ReplayEntry& e, const char* why) { snprintf(e.problem, sizeof e.problem, "%s", why); }

// The first lines say whose replay it is; the last one how the game ended.
void read_entry(ReplayEntry& e) {
    char path[NAME_BYTES + 16], head[REPLAY_HEAD_BYTES + 1], tail[REPLAY_TAIL_BYTES + 1];
    snprintf(path, sizeof path, "replays/%s", e.name);
    int got = ReadUserFilePart(USER_STATE, path, 0, head, REPLAY_HEAD_BYTES);
    if (got < 0) return set_problem(e, "cannot be read");
    head[got] = 0;
    ReplaySummary summary;
    if (read_replay_head(head, summary, e.problem, sizeof e.problem) != 0) {
        e.stage = summary.stage;
        return;
    }
    e.stage = summary.stage;
    e.practice_from = summary.practice_from;
    e.game_speed = summary.game_speed;
    e.assists = summary.assists;
    got = ReadUserFilePart(USER_STATE, path, 1, tail, REPLAY_TAIL_BYTES);
    if (got < 0) return set_problem(e, "cannot be read");
    tail[got] = 0;
    if (read_replay_tail(tail, summary, e.problem, sizeof e.problem) != 0) return;
    e.outcome = summary.outcome;
    e.score = summary.score;
    e.passes = summary.passes;
}

int newest_first(const void* a, const void* b) {
    return -strcmp(static_cast<const ReplayEntry*>(a)->name, static_cast<const ReplayEntry*>(b)->name);
}

bool assisted_entry(const ReplayEntry& e) { return replay_assisted(e.game_speed, e.assists) != 0; }

// Each stage's best, and apart from it the best of the games played with assists.
void mark_bests() {
    int best_of[6][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
    for (int i = 0; i < replays_count; ++i) {
        ReplayEntry& e = entries[i];
        e.best = 0;
        if (e.problem[0] || e.stage < 1 || e.practice_from >= 0) continue;  // practice is never a best
        int& best = best_of[e.stage - 1][assisted_entry(e)];
        if (best < 0 || e.score > entries[best].score) best = i;  // the newest of equal scores
    }
    for (const auto& bests : best_of)
        for (int b : bests)
            if (b >= 0) entries[b].best = 1;
}

// ---- Moving ----

void place_cursor(int32_t row) {
    if (row >= replays_count) row = replays_count - 1;
    if (row < 0) row = 0;
    replays_cursor = row;
    if (replays_cursor < top_row) top_row = replays_cursor;
    if (replays_cursor >= top_row + ROWS) top_row = replays_cursor - ROWS + 1;
}

// One step of up or down: on the press, then again and again while held.
int32_t step_from(int32_t input) {
    const int32_t direction = (input & PAD_DOWN) ? 1 : (input & PAD_UP) ? -1 : 0;
    return key_repeats(held_passes, direction != 0, REPEAT_DELAY, REPEAT_EVERY) ? direction : 0;
}

// "20261217-203015-..." as "2026-12-17 20:30"; another name as it is.
void when_of(const ReplayEntry& e, char* out, int size) {
    unsigned date = 0, time = 0;
    int used = 0;
    if (sscanf(e.name, "%8u-%6u%n", &date, &time, &used) == 2 && used == 15)
        snprintf(out, size, "%04u-%02u-%02u %02u:%02u", date / 10000, date / 100 % 100, date % 100,
                 time / 10000, time / 100 % 100);
    else
        snprintf(out, size, "%.22s", e.name);
}

void delete_chosen() {
    ReplayEntry& e = entries[replays_cursor];
    char path[NAME_BYTES + 16];
    snprintf(path, sizeof path, "replays/%s", e.name);
    if (RemoveUserFile(USER_STATE, path) != 0) {
        snprintf(message, sizeof message, "It could not be deleted (Log.txt says why).");
        return;
    }
    memmove(&entries[replays_cursor], &entries[replays_cursor + 1],
            sizeof replay_list[0] * static_cast<size_t>(replays_count - replays_cursor - 1));
    --replays_count;
    mark_bests();
    place_cursor(replays_cursor);
    snprintf(message, sizeof message, "Deleted.");
}

// ---- Sending to the board ----

void send_chosen() {
    const ReplayEntry& e = entries[replays_cursor];
    if (e.problem[0]) {
        snprintf(message, sizeof message, "This replay cannot be sent: %s.", e.problem);
        return;
    }
    if (e.outcome == STATE_PLAY) {
        snprintf(message, sizeof message, "Only a finished game goes on the board: this one was quit.");
        return;
    }
    if (e.practice_from >= 0) {
        snprintf(message, sizeof message, "A practice game never goes on the board.");
        return;
    }
    if (!board_address[0]) {
        snprintf(message, sizeof message,
                 "No board chosen: type its address on the options screen (C on the title).");
        return;
    }
    if (!player_name[0]) {
        naming = 1;
        message[0] = 0;
        begin_text_entry("", PLAYER_NAME_BYTES - 1, player_name_character);
        return;
    }
    char path[NAME_BYTES + 16];
    snprintf(path, sizeof path, "replays/%s", e.name);
    const int size = ReadUserFile(USER_STATE, path, sent_text, SEND_BYTES);
    if (size == -2 && ReadUserFilePart(USER_STATE, path, 0, sent_text, 1) == 1) {
        snprintf(message, sizeof message, "This replay is larger than a board takes (64 KB).");
        return;
    }
    if (size < 0) {
        snprintf(message, sizeof message, "It could not be read (Log.txt says why).");
        return;
    }
    char why[160];
    if (start_board_send(sent_text, size, why, sizeof why) != 0) {
        snprintf(message, sizeof message, "Not sent: %s.", why);
        return;
    }
    sending = 1;
    snprintf(message, sizeof message, "Sending to %.120s as %s ...", board_address, player_name);
}

// The name typed before the first sending: kept in the settings, then the replay goes.
void take_name() {
    const int ended = text_entry_pass();
    if (ended == TEXT_TYPING) return;
    naming = 0;
    if (ended == TEXT_CANCELLED) {
        snprintf(message, sizeof message, "Nothing sent.");
        return;
    }
    if (set_player_name(text_entry()) != 0 || !player_name[0]) {
        naming = 1;
        begin_text_entry(text_entry(), PLAYER_NAME_BYTES - 1, player_name_character);
        return;
    }
    save_settings();
    send_chosen();
}

// The board's answer, whenever it comes: the screen never waits for it.
void hear_board() {
    if (!sending) return;
    char answer[256];
    if (poll_board_send(answer, sizeof answer) < 0) return;
    sending = 0;
    // The box under the list holds about 80 characters; Log.txt has the whole line, and the board.
    printable_line(answer, SHOWN_CHARACTERS, message, sizeof message);
    WriteLog("The board's answer: %s (%s)", answer, board_address);
}

// ---- Drawing ----

void draw_text(int x, int y, const char* text, uint32_t colour, int size = 16) {
    DrawTextStyled(x, y, text, colour, 0, size, 6, 0);
}

// Half-width characters are half as wide as they are high: right-aligned numbers by count.
void draw_right(int right, int y, const char* text, uint32_t colour) {
    draw_text(right - 8 * static_cast<int>(strlen(text)), y, text, colour);
}

void draw_entry(int index, int y) {
    const ReplayEntry& e = entries[index];
    const bool chosen = index == replays_cursor;
    const bool playable = e.problem[0] == 0;
    if (chosen) {
        DrawRectangle(24, y - 3, 616, y + ROW_HEIGHT - 3, MakeColor(40, 50, 120), 1);
        DrawRectangle(24, y - 3, 616, y + ROW_HEIGHT - 3, MakeColor(255, 0, 255), 0);
    }
    const uint32_t colour = !playable ? MakeColor(120, 120, 130)
                            : chosen  ? MakeColor(255, 255, 0)
                                      : MakeColor(235, 235, 245);
    char text[64];
    when_of(e, text, sizeof text);
    draw_text(34, y, text, colour);
    if (e.stage) {
        snprintf(text, sizeof text, "STAGE %d", e.stage);
        draw_text(206, y, text, colour);
    }
    if (!playable) {
        DrawTextStyled(290, y + 2, e.problem, colour, 0, 12, 6, 0);
        return;
    }
    const char* outcome = e.outcome == STATE_GAME_CLEAR  ? "CLEAR"
                          : e.outcome == STATE_GAME_OVER ? "GAME OVER"
                                                         : "QUIT";
    draw_text(290, y, outcome, e.outcome == STATE_GAME_CLEAR && !chosen ? MakeColor(0, 255, 255) : colour);
    if (e.practice_from >= 0) {
        // A practice game: the moment of the replay it was taken over from, after its outcome.
        const int from = e.practice_from / 60;
        snprintf(text, sizeof text, "PRACTICE %d:%02d", from / 60, from % 60);
        DrawTextStyled(378, y + 3, text, MakeColor(255, 160, 60), 0, 11, 6, 0);
    } else if (assisted_entry(e)) {
        // Played with assists: its record and its place on a board are the assisted ones.
        DrawTextStyled(378, y + 3, "ASSISTED", ASSISTED_BLUE, 0, 11, 6, 0);
    }
    snprintf(text, sizeof text, "%d", e.score);
    draw_right(490, y, text, colour);
    const int seconds = e.passes / 60;
    snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    draw_right(572, y, text, colour);
    if (e.best)
        DrawTextStyled(584, y - 1, "★", assisted_entry(e) ? ASSISTED_BLUE : MakeColor(255, 220, 0), 0, 18, 6,
                       1);
}

void draw_list() {
    DrawImage(0, 0, replays_image, 0);
    draw_replays_keys();
    const uint32_t white = MakeColor(255, 255, 255), soft = MakeColor(150, 170, 220);
    if (replays_count == 0) {
        draw_text(64, 150, "No replays yet.", white, 25);
        draw_text(64, 200, "Every game you play is kept here as a replay:", white);
        char line[96];
        snprintf(line, sizeof line, "start one with %s on the title, choose a stage,", key_name(ACTION_SHOT));
        draw_text(64, 224, line, white);
        draw_text(64, 248, "and when it ends (or you quit) it is listed here.", white);
        snprintf(line, sizeof line, "%s or pad %s: back to the title", key_name(ACTION_AIMED_SHOT),
                 pad_button_name(ACTION_AIMED_SHOT));
        draw_text(64, 290, line, soft);
        return;
    }
    draw_text(34, 62, "DATE", soft, 12);
    draw_text(206, 62, "STAGE", soft, 12);
    draw_text(290, 62, "RESULT", soft, 12);
    draw_text(450, 62, "SCORE", soft, 12);
    draw_text(540, 62, "TIME", soft, 12);
    char count[48];
    snprintf(count, sizeof count, "%d / %d", replays_cursor + 1, replays_count);
    draw_right(612, 24, count, soft);
    for (int row = 0; row < ROWS && top_row + row < replays_count; ++row)
        draw_entry(top_row + row, FIRST_ROW_Y + row * ROW_HEIGHT);
    // Where this page lies in the whole list.
    if (replays_count > ROWS) {
        const int track = ROWS * ROW_HEIGHT, height = track * ROWS / replays_count + 4;
        const int y = FIRST_ROW_Y - 3 + (track - height) * top_row / (replays_count - ROWS);
        DrawRectangle(620, FIRST_ROW_Y - 3, 624, FIRST_ROW_Y - 3 + track, MakeColor(30, 30, 60), 1);
        DrawRectangle(620, y, 624, y + height, soft, 1);
    }
}

void take_keys() {
    const int32_t input = screen_input();
    const int32_t pressed = input & pass_pressed;
    const int32_t video_key = CanMakeVideo() ? PAD_VIDEO : 0;  // a web page makes none
    if (confirming_delete) {
        confirming_delete = 0;
        message[0] = 0;
        if (pressed & PAD_B1) {
            delete_chosen();
        } else if (!(pressed & ~PAD_B1)) {
            confirming_delete = 1;  // waiting for the answer
            snprintf(message, sizeof message, "Delete this replay?  %s (pad %s): delete   any other key: keep",
                     key_name(ACTION_SHOT), pad_button_name(ACTION_SHOT));
        }
    } else if (pressed & PAD_B2) {
        enter_holding_keys(STATE_TITLE);
    } else if (replays_count > 0) {
        const int32_t step = step_from(input);
        if (step) place_cursor(replays_cursor + step);
        if (pressed & PAD_PAGE_DOWN) {
            top_row += ROWS;
            if (top_row > replays_count - ROWS) top_row = replays_count > ROWS ? replays_count - ROWS : 0;
            place_cursor(replays_cursor + ROWS);
        }
        if (pressed & PAD_PAGE_UP) {
            top_row = top_row > ROWS ? top_row - ROWS : 0;
            place_cursor(replays_cursor - ROWS);
        }
        if (step || (pressed & (PAD_PAGE_UP | PAD_PAGE_DOWN))) message[0] = 0;
        if (pressed & (PAD_DELETE | PAD_B4)) {
            confirming_delete = 1;
            snprintf(message, sizeof message, "Delete this replay?  %s (pad %s): delete   any other key: keep",
                     key_name(ACTION_SHOT), pad_button_name(ACTION_SHOT));
        } else if (pressed & (PAD_SEND | PAD_B3)) {
            if (sending)
                snprintf(message, sizeof message,
                         "A replay is on its way to the board: its answer comes first.");
            else
                send_chosen();
        } else if ((pressed & video_key) && entries[replays_cursor].problem[0] == 0) {
            message[0] = 0;
            video_requested = 1;
        } else if ((pressed & PAD_B1) && entries[replays_cursor].problem[0] == 0) {
            message[0] = 0;
            watch_requested = 1;
        } else if (pressed & (PAD_B1 | video_key)) {
            snprintf(message, sizeof message, "This replay cannot be played: %s.",
                     entries[replays_cursor].problem);
        }
    }
}

}  // namespace

void open_replays_screen() {
    replays_count = replays_seen = 0;
    ListUserFiles(USER_STATE, "replays", list_one, nullptr);
    for (int i = 0; i < replays_count; ++i) read_entry(entries[i]);
    qsort(entries, static_cast<size_t>(replays_count), sizeof replay_list[0], newest_first);
    mark_bests();
    top_row = 0;
    confirming_delete = 0;
    held_passes = 0;
    naming = 0;
    message[0] = 0;
    place_cursor(0);
    enter_holding_keys(STATE_REPLAYS);
}

void say_on_replays_screen(const char* text) { snprintf(message, sizeof message, "%s", text); }

void mark_chosen_unplayable(const char* why) {
    if (replays_count == 0) return;
    set_problem(entries[replays_cursor], why);
    mark_bests();
    snprintf(message, sizeof message, "This replay cannot be played: %s.", why);
}

const char* chosen_replay_name() { return replays_count ? entries[replays_cursor].name : ""; }

void replays_screen() {
    const bool was_naming = naming && typing_text();
    if (was_naming) take_name();
    hear_board();
    // While a name is typed its letters are keys too: the list hears none of them.
    if (!was_naming) take_keys();

    draw_list();
    if (naming && typing_text()) {
        draw_text_entry(24, 390, 592,
                        "Your name on the board (1 to 16 letters, digits, spaces, - _ .): Enter sends it");
        return;
    }
    if (message[0]) {
        DrawRectangle(24, 424, 616, 446, MakeColor(0, 0, 40), 1);
        DrawTextStyled(32, 428, message,
                       confirming_delete ? MakeColor(255, 160, 0) : MakeColor(255, 255, 255), 0, 14, 6, 0);
    }
}
