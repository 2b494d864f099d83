// Moderation commands over the store: what each did is said in one line a host can read or grep.
#include "moderation.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "log.h"
#include "store.h"

// printable() gives its input back unchanged only when there is nothing to escape or cut, so
// equality is the test: a line end would become \x0a and fail. An empty reason passes.
bool moderation_reason_ok(const std::string& reason) {
    return reason.size() <= 200 && printable(reason, 200) == reason;
}

// Starts from "uid N", which stands when no login name is found, then takes the better answers in
// turn. Root reached through sudo gives "NAME (through sudo as root)".
std::string local_user() {
    const uid_t uid = getuid();
    std::string user = "uid " + std::to_string(uid);
    passwd entry{}, *found = nullptr;
    char buffer[4096];
    // A user without an entry is no error to getpwuid_r: it returns 0 and leaves `found` null, so
    // both are tested. The name lies in `buffer` and is copied out while that lives.
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name[0])
        user = found->pw_name;
    // sudo's word for who called it; only root's, which anyone else could not have been given.
    if (const char* caller = getenv("SUDO_USER"); uid == 0 && caller && *caller && strlen(caller) <= 64)
        user = printable(caller, 64) + " (through sudo as " + user + ")";
    return user;
}

namespace {

// "12: stage 3, 4250, game over, "Ace", sent 2026-12-17T20:30:15Z" ("stage 3 with assists" for a
// game ranked on the assisted list). The name is a player's: escaped for the terminal whatever the
// database holds.
std::string describe(const Entry& e) {
    return std::to_string(e.id) + ": stage " + std::to_string(e.stage) +
           (e.assisted() ? " with assists" : "") + ", " + std::to_string(e.score) + ", " +
           printable(e.outcome, 20) + ", \"" + printable(e.name, 40) + "\", sent " + printable(e.date, 40);
}

std::string removal_words(const Removal& r) {
    // The reason takes printable's default limit of 200 bytes, the same as moderation_reason_ok
    // allows, so an accepted one is never cut here.
    return "on " + printable(r.at, 40) + " by " + printable(r.by, 100) +
           (r.reason.empty() ? std::string(", no reason given") : ": " + printable(r.reason));
}

void list(Store& store) {
    const std::vector<Removal> all = store.removed();
    if (all.empty()) {
        printf("No entry is removed from this board.\n");
        return;
    }
    // Widths are minimums counted in bytes: a longer value pushes the rest of its row to the right
    // and is not cut. The row format below must keep the same widths.
    printf("%-8s %-5s %-9s %-18s %-20s %-24s %s\n", "ID", "STAGE", "SCORE", "NAME", "REMOVED", "BY",
           "REASON");
    for (const Removal& r : all) {
        std::string name = "\"";
        name += printable(r.entry.name, 40);
        name += '"';
        printf("%-8lld %-5d %-9d %-18s %-20s %-24s %s\n", static_cast<long long>(r.entry.id), r.entry.stage,
               r.entry.score, name.c_str(), printable(r.at, 40).c_str(), printable(r.by, 100).c_str(),
               r.reason.empty() ? "(no reason given)" : printable(r.reason).c_str());
    }
}

}  // namespace

int run_moderation(const ModerationCommand& command, const std::string& url) {
    // A search from position 0 backwards tests for a prefix only, and 7 is its length:
    // "sqlite:/a/b.db" gives "/a/b.db". It has to run before open_store; other kinds of URL go
    // straight there.
    if (url.rfind("sqlite:", 0) == 0 && access(url.substr(7).c_str(), F_OK) != 0) {
        fprintf(stderr, "marvolt-board: no board's database at %s\n", printable(url.substr(7)).c_str());
        return MODERATION_STORE_FAILED;
    }
    try {
        std::unique_ptr<Store> store = open_store(url);
        const std::string id = std::to_string(command.id);
        // Leaving the switch by `break` means the store knew no such id and leads to the message
        // below it; the other ways out return their own code.
        switch (command.kind) {
            case ModerationCommand::LIST: list(*store); return MODERATION_DONE;
            case ModerationCommand::REMOVE: {
                const auto done = store->remove(command.id, command.by, command.reason);
                if (!done) break;
                const Removal& r = done->first;
                // `second` tells whether this call made the change. Removing an entry twice still
                // counts as done, so a script may repeat the command.
                if (done->second)
                    printf("Removed %s; %s\n", describe(r.entry).c_str(), removal_words(r).c_str());
                else
                    printf("Already removed: %s; %s\n", describe(r.entry).c_str(), removal_words(r).c_str());
                return MODERATION_DONE;
            }
            case ModerationCommand::RESTORE: {
                const auto done = store->restore(command.id);
                if (!done) break;
                // Restoring follows the same pattern: an entry already on the board is reported
                // with its rank and exits as done.
                printf("%s %s, rank %d\n", done->second ? "Restored" : "On the board already:",
                       describe(done->first.entry).c_str(), done->first.entry.rank);
                return MODERATION_DONE;
            }
            case ModerationCommand::NONE: return MODERATION_DONE;
        }
        fprintf(stderr, "marvolt-board: no entry %s on this board\n", id.c_str());
        return MODERATION_UNKNOWN_ID;
    } catch (const std::exception& e) {
        // Failures thrown while opening, changing or listing all end here, with their text escaped
        // for the terminal.
        fprintf(stderr, "marvolt-board: %s\n", printable(e.what(), 400).c_str());
        return MODERATION_STORE_FAILED;
    }
}
