// The host's hand on the board from the command line: an entry taken off (its rank closed up,
// its replay gone, the same game refused when sent again), put back, and the list of those taken
// off. Runs beside boards serving the same database: each change commits on its own.
#pragma once

#include <cstdint>
#include <string>

struct ModerationCommand {
    enum Kind { NONE, REMOVE, RESTORE, LIST } kind = NONE;
    int64_t id = 0;
    std::string reason;  // with REMOVE; checked by moderation_reason_ok
    std::string by;      // who runs it, as the database keeps it
};

// Exit codes of a command.
constexpr int MODERATION_DONE = 0, MODERATION_UNKNOWN_ID = 1, MODERATION_STORE_FAILED = 3;

// A reason is what a player reads in the refusal: one line of printable UTF-8, 200 bytes at most.
bool moderation_reason_ok(const std::string& reason);

// The local user running this, as a removal records it: the login name ("uid N" without one),
// and the one who ran sudo when root was reached through it.
std::string local_user();

// Runs `command` on the database at `url`: its report on standard output, a failure on standard
// error. An SQLite file that is not there is not made: it is no board. The exit code.
int run_moderation(const ModerationCommand& command, const std::string& url);
