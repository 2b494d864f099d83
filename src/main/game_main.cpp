// Entry of the game, on the desktop and in a web page: answers its command line (help, version,
// how the window opens, the board), then plays. Help and version need no display: they return
// before anything starts.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "board_client.h"
#include "host.h"
#include "kit.h"
#include "replay.h"
#include "settings.h"

// Reads the arguments once from left to right, then goes one of two ways: the board options are
// settled and end the process without a game, or run_game plays. Replay files for both --replay
// and --submit come in through read_replay; the first is handed to open_replay while arguments are
// still being read, the second to start_board_send once the settings are loaded. What the options
// choose for the game is left in globals such as window_option and record_to_user_folder, so these
// have to be set before run_game is called.
static const char USAGE[] =
    "Usage: marvolt [--fullscreen | --windowed] [--replay FILE] [--help] [--version]\n"
    "       marvolt [--board URL] [--name NAME] [--submit FILE]\n";

static const char HELP[] =
    "Marvolt, a side-scrolling shooting game.\n"
    "\n"
    "Options:\n"
    "  --fullscreen   start in fullscreen\n"
    "  --windowed     start in a window (the default)\n"
    "  --replay FILE  watch a recorded game (P pauses, Esc quits); exit code 3 when it\n"
    "                 went another way than it was recorded\n"
    "  --help         show this help and leave\n"
    "  --version      show the version and leave\n"
    "  --board URL    send games to the scoreboard at URL from now on (\"\" for none, the\n"
    "                 default: nothing is ever sent anywhere unless a board is set)\n"
    "  --name NAME    the name the board shows (1 to 16 letters, digits, spaces, - _ .)\n"
    "  --submit FILE  send a replay to the board and say what it answered: exit 0 accepted\n"
    "                 (or already there), 1 refused, 2 board unreachable, busy, silent\n"
    "                 or not set, or its answer not understood\n"
    "\n"
    "Controls:\n"
    "  arrows, keypad 2 4 6 8   move; choose a stage\n"
    "  Z                        fire; start a game from the title\n"
    "  X                        aimed fire (uses the special stock); instructions from the\n"
    "                           title; back to the title from the stage select and options\n"
    "  C                        diagonal fire; options from the title (volumes, fullscreen,\n"
    "                           scale, the board's name and address: Z types, Enter keeps)\n"
    "  A                        fill the special stock\n"
    "  Space                    confirm a stage; back to the title from instructions, options\n"
    "  P or Pause               pause and go on\n"
    "  R                        the replays, from the title: Up/Down and Page Up/Down\n"
    "                           choose, Z watches (Up/Down 1x to 8x, Left/Right 5 s\n"
    "                           back or on, Home/End, B the boss, P pauses, comma and\n"
    "                           period a pass while paused, T takes the game over, X\n"
    "                           back), S sends to the board, Delete deletes (after\n"
    "                           asking), X back\n"
    "  Esc                      quit (a pad's Back, on the pause panel)\n"
    "  F11 or Alt+Enter         fullscreen on and off\n"
    "  Every game pad plugged in works too: buttons A B X Y as Z X C A, Start as Space and\n"
    "  P, Back as R, the shoulder buttons as Page Up and Page Down. A name is entered with\n"
    "  it letter by letter: Up/Down change one, Left/Right move, B deletes, Start keeps it.\n"
    "  Those are the defaults: Options > Controls binds each action to two keys and a pad\n"
    "  button (press the new one; Esc keeps the old). settings.ini takes the same as lines\n"
    "  key_<action>=<key>[,<key>] and pad_<action>=<button> with SDL's names, e.g.\n"
    "  key_shot=J, key_up=Up,Keypad 8, pad_pause=back; actions: up down left right shot\n"
    "  aimed_shot diagonal_shot change_shot confirm pause. A line that cannot be used\n"
    "  keeps that action's default and says why in Log.txt.\n"
    "  Left alone for 30 seconds, the title plays a demo until any key.\n"
    "\n"
    "Files:\n"
    "  media     looked for in the working folder, then $MARVOLT_DATA_DIR, the program's\n"
    "            folder and <program's folder>/../share/marvolt\n"
    "  Log.txt   in $XDG_STATE_HOME/marvolt (~/.local/state/marvolt); beside media when\n"
    "            started from the folder that holds it\n"
    "  records   in $XDG_DATA_HOME/marvolt (~/.local/share/marvolt)\n"
    "  settings  in $XDG_CONFIG_HOME/marvolt (~/.config/marvolt); scale=fit fills the\n"
    "            screen at 4:3 with crisp pixels (the default), scale=whole keeps whole\n"
    "            multiples of 640x480 only; pad_dead_zone=25 is how far (in percent,\n"
    "            0 to 90) the stick moves before it counts\n"
    "  gamecontrollerdb.txt  beside the settings: pad mappings SDL lacks, in SDL's own\n"
    "            format (SDL_GAMECONTROLLERCONFIG wins over it)\n"
    "  replays   every game, in $XDG_STATE_HOME/marvolt/replays (the 50 newest and each\n"
    "            stage's best are kept)\n"
    "\n"
    "More in man marvolt, and in docs/ beside the README (/usr/share/doc/marvolt from the\n"
    "package, or Marvolt's source): playing.md (replays, the timeline, sending to a board,\n"
    "the browser game) and replay-format.md (the replay file).\n";

// A replay's whole text; false, with the reason on stderr, when it cannot be had.
static bool read_replay(const char* path, std::string& text) {
    // 4L << 20 is 4,194,304 bytes. The cap bounds the memory a wrong path can take, and keeps the
    // size well within the int that callers cast it to.
    constexpr long MAX_REPLAY_BYTES = 4L << 20;
    FILE* file = fopen(path, "rb");
    if (!file) {
        fprintf(stderr, "marvolt: cannot read the replay %s\n", path);
        return false;
    }
    char chunk[65536];
    size_t got = 0;
    // The size is tested before each append, so the text may pass the cap by up to one chunk and
    // the loop then ends. That excess is what marks a file as too large: one of exactly 4,194,304
    // bytes ends with fread giving 0 and is accepted. Chunks are added to whatever `text` already
    // holds, so callers pass an empty string.
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0 && static_cast<long>(text.size()) <= MAX_REPLAY_BYTES)
        text.append(chunk, got);
    // fread returns 0 both at the end of the file and on a failure; ferror tells them apart, and
    // has to be asked before fclose ends the stream.
    const bool read_error = ferror(file) != 0;
    fclose(file);
    if (read_error || static_cast<long>(text.size()) > MAX_REPLAY_BYTES) {
        fprintf(stderr, "marvolt: %s is not a replay (unreadable or too large)\n", path);
        return false;
    }
    return true;
}

// marvolt --submit: the replay to the board, the answer on the terminal. 0, 1 or 2 as in --help.
static int submit_replay(const char* path) {
    std::string text;
    // read_replay has already printed its reason, so only the exit code is left to give.
    if (!read_replay(path, text)) return 2;
    // Tested before anything is sent: 65,536 bytes still pass, 65,537 are refused with 1, the code
    // for a refusal by the board itself.
    if (text.size() > 64 * 1024) {
        fprintf(stderr, "marvolt: %s is over 64 KB; a board takes none that large\n", path);
        return 1;
    }
    char why[256];
    if (start_board_send(text.data(), static_cast<int>(text.size()), why, sizeof why) != 0) {
        fprintf(stderr, "marvolt: %s\n", why);
        return 2;
    }
    // The kit gives up on a board after a minute at most; this waits a little longer, never for ever.
    char answer[1024];
    // 70 * 20 rounds with a sleep of 50 ms in each make 1,400 polls over about 70 seconds, a
    // little beyond the kit's own minute.
    for (int waited = 0; waited < 70 * 20; ++waited) {
        const int result = poll_board_send(answer, sizeof answer);
        // A negative result means no answer yet. From 0 up it is final and becomes the exit code
        // unchanged, so the BOARD_ values and the codes listed in the help have to stay in step.
        if (result >= 0) {
            if (result == BOARD_ACCEPTED)
                printf("marvolt: %s\n", answer);
            else
                fprintf(stderr, "marvolt: %s (board %s)\n", answer, board_address);
            return result;
        }
        usleep(50000);
    }
    fprintf(stderr, "marvolt: the board at %s did not answer\n", board_address);
    return 2;
}

int main(int argc, char** argv) {
    bool watching = false;
    const char* board = nullptr;
    const char* name = nullptr;
    const char* submit = nullptr;
    // Each option acts as soon as it is met, so order counts: --help before an unknown option
    // still prints the help and returns 0, while after one it is never reached.
    for (int n = 1; n < argc; ++n) {
        const char* option = argv[n];
        if (strcmp(option, "--help") == 0 || strcmp(option, "-h") == 0) {
            fputs(USAGE, stdout);
            fputs(HELP, stdout);
            return 0;
        }
        if (strcmp(option, "--version") == 0) {
            printf("marvolt %s\n", MARVOLT_VERSION);
            return 0;
        }
        if (strcmp(option, "--replay") == 0) {
            if (n + 1 >= argc) {
                fprintf(stderr, "marvolt: --replay needs a file\n%s", USAGE);
                return 2;
            }
            std::string text;
            char why[256];
            // ++n steps onto the file's name, so the loop does not take it for an option and
            // argv[n] in the message below names the file.
            if (!read_replay(argv[++n], text)) return 2;
            if (open_replay(text.data(), static_cast<int>(text.size()), why, sizeof why) != 0) {
                fprintf(stderr, "marvolt: cannot play the replay %s: %s\n", argv[n], why);
                return 2;
            }
            watching = true;
        } else if (strcmp(option, "--board") == 0 || strcmp(option, "--name") == 0 || strcmp(option, "--submit") == 0) {
            if (n + 1 >= argc) {
                fprintf(stderr, "marvolt: %s needs a value\n%s", option, USAGE);
                return 2;
            }
            // The strcmp calls above leave three possible options, so the first letter after the
            // dashes is enough: 'b' for --board, 'n' for --name, otherwise --submit. The reference
            // lets the next line store into the chosen pointer. It points into argv, which lasts
            // as long as the program, and a repeated option keeps its last value.
            const char*& value = option[2] == 'b' ? board : option[2] == 'n' ? name : submit;
            value = argv[++n];
        } else if (strcmp(option, "--fullscreen") == 0) {
            window_option = FULLSCREEN;
        } else if (strcmp(option, "--windowed") == 0) {
            window_option = WINDOWED;
        } else {
            fprintf(stderr, "marvolt: unknown option '%s'\n%sTry 'marvolt --help'.\n", option, USAGE);
            return 2;
        }
    }
    // The board's settings and sending: done here, without a window.
    if (board || name || submit) {
        // Loaded before the new values are set, so that giving only --name leaves the stored board
        // in place when the settings are saved, and --submit alone has the stored address to send
        // to.
        load_settings();
        // The pointer is tested, not the text: null means the option was not given, while an empty
        // string is a value of its own and clears the board.
        if (board && set_board_address(board) != 0) {
            fprintf(stderr, "marvolt: a board is an http:// or https:// address, not '%s'\n", board);
            return 2;
        }
        // Both values are checked before save_settings below, so a bad name returns before a board
        // given beside it is saved there.
        if (name && set_player_name(name) != 0) {
            fprintf(stderr, "marvolt: a name is 1 to 16 letters, digits, spaces and - _ . ; not '%s'\n", name);
            return 2;
        }
        if (board || name) {
            save_settings();
            printf("marvolt: board %s, name %s\n", board_address[0] ? board_address : "(none: nothing is sent)",
                   player_name[0] ? player_name : "(none)");
        }
        // Any of the three board options ends the program here, so run_game is not reached even
        // when --replay was given too.
        return submit ? submit_replay(submit) : 0;
    }
    // Every game played is kept as a replay; one watched is not recorded again.
    record_to_user_folder = watching ? 0 : 1;
    const int result = run_game();
    // A failed run keeps its own code, and an ordinary game returns 0. For a watched replay a
    // negative replay_diverged_at means it never went another way; 0 already counts as a
    // divergence and leads to exit code 3.
    if (result != 0 || !watching || replay_diverged_at() < 0) return result;
    // The player saw the note on screen; a script watching the exit code learns it here.
    char why[256];
    replay_verdict(why, sizeof why);
    fprintf(stderr, "marvolt: %s\n", why);
    return 3;
}
