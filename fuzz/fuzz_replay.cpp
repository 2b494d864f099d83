// Fuzz target: a replay file through the reader the game and marvolt-sim use, and through the
// glance the replays screen takes at its first and last bytes. Whatever the bytes, each returns a
// verdict without crashing, hanging or allocating; a file the reader takes reads the same the
// second time, and the list shows it as the game will play it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "replay.h"
#include "replay_file.h"

namespace {

// The head and tail as the replays screen reads them: the first and last bytes, 0-terminated.
void glance(const char* text, size_t size, ReplaySummary& summary, int& head_verdict, int& tail_verdict) {
    char head[REPLAY_HEAD_BYTES + 1], tail[REPLAY_TAIL_BYTES + 1], why[128];
    const size_t head_size = std::min<size_t>(size, REPLAY_HEAD_BYTES);
    const size_t tail_size = std::min<size_t>(size, REPLAY_TAIL_BYTES);
    memcpy(head, text, head_size);
    head[head_size] = 0;
    memcpy(tail, text + size - tail_size, tail_size);
    tail[tail_size] = 0;
    head_verdict = read_replay_head(head, summary, why, sizeof why);
    if ((head_verdict != 0 && head_verdict != -1) || (head_verdict == -1 && why[0] == 0)) std::abort();
    tail_verdict = read_replay_tail(tail, summary, why, sizeof why);
    if ((tail_verdict != 0 && tail_verdict != -1) || (tail_verdict == -1 && why[0] == 0)) std::abort();
}

ReplayTape read_tape;  // 800 KB: kept out of the stack

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return 0;  // the programs refuse larger files before reading them
    char why[256];
    const char* text = reinterpret_cast<const char*>(data);
    const int first = open_replay(text, static_cast<int>(size), why, sizeof why);
    if (first != 0 && first != -1) std::abort();
    if (first == -1 && why[0] == 0) std::abort();  // a refusal always says why
    if (open_replay(text, static_cast<int>(size), why, sizeof why) != first) std::abort();

    ReplaySummary summary;
    int head_verdict = 0, tail_verdict = 0;
    glance(text, size, summary, head_verdict, tail_verdict);
    // A file of this version the game plays is listed as playable, with what the game reads in it
    // (bytes the screen cannot see past, a 0 in its head, leave that open).
    if (read_replay_text(text, static_cast<int>(size), read_tape, why, sizeof why) != 0 ||
        strcmp(read_tape.version, replay_game_version()) != 0 ||
        memchr(text, 0, std::min<size_t>(size, REPLAY_HEAD_BYTES)))
        return 0;
    if (head_verdict != 0 || summary.stage != read_tape.start.stage ||
        summary.practice_from != read_tape.practice_from || summary.game_speed != read_tape.game_speed ||
        summary.assists != read_tape.assists)
        std::abort();
    if (tail_verdict != 0 || summary.outcome != read_tape.end.state || summary.score != read_tape.end.score ||
        summary.passes != read_tape.end.passes)
        std::abort();
    return 0;
}
