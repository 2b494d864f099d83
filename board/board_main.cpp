// marvolt-board: an online scoreboard where every score is a replay the board played again.
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "log.h"
#include "moderation.h"
#include "replay_file.h"
#include "rules.h"
#include "server.h"

namespace {

const char* const USAGE =
    "Usage: marvolt-board [--listen ADDR:PORT] [--db URL] [--db-pool N] [--site DIR] [--rate-limit N]\n"
    "                     [--sim PATH] [--checks N] [--queue N] [--check-seconds N] [--check-memory MB]\n"
    "                     [--cold-checks]\n"
    "                     [--client-timeout N] [--trusted-proxy ADDR[,ADDR...]]\n"
    "                     [--max-connections N] [--max-per-address N]\n"
    "       marvolt-board [--db URL] --remove ID [--reason TEXT] | --restore ID | --list-removed\n"
    "An online scoreboard for Marvolt: a score is accepted only when the board has played its\n"
    "replay to the end with marvolt-sim and got that score.\n"
    "  --listen ADDR:PORT  where to serve (default 127.0.0.1:8080; [::1]:8080 for IPv6; port 0\n"
    "                      takes a free one, printed at start)\n"
    "  --db URL            sqlite:PATH (default sqlite:$XDG_DATA_HOME/marvolt-board/board.sqlite)\n"
    "                      or postgresql://USER@HOST/DATABASE (several boards may share one);\n"
    "                      also $MARVOLT_BOARD_DB. A password goes in $PGPASSWORD or ~/.pgpass,\n"
    "                      never in --db, where every user of the machine could read it\n"
    "  --db-pool N         PostgreSQL connections one board holds at most (default 4; keep every\n"
    "                      board's sum under the server's max_connections)\n"
    "  --site DIR          the browser build, served under /play/ (\"watch\" links need it)\n"
    "  --rate-limit N      submissions a minute from one address (default 5; 0 for no limit);\n"
    "                      over PostgreSQL, counted by every board on the database together\n"
    "  --sim PATH          the simulator that checks replays (default: marvolt-sim beside this\n"
    "                      program)\n"
    "  --checks N          replays checked at once (default: one per core); --queue N more wait\n"
    "                      (default: eight per check), further ones get 503\n"
    "  --check-seconds N   CPU seconds for one check (default 10; twice that of wall-clock time)\n"
    "  --check-memory MB   address space of one check (default 1024; 0 for no limit)\n"
    "  --cold-checks       start the simulator for every check, instead of forking each from\n"
    "                      one that holds its media (slower; the same verdicts)\n"
    "  --client-timeout N  seconds a client may take to send a whole request, and may take\n"
    "                      nothing of an answer (default 10)\n"
    "  --trusted-proxy ADDR[,ADDR...]\n"
    "                      reverse proxies whose X-Forwarded-For counts: for a request from\n"
    "                      one, the client (for --rate-limit) is the right-most address there\n"
    "                      that is not a trusted proxy (--behind-proxy: 127.0.0.1,::1)\n"
    "  --max-connections N connections open at once (default 512); --max-per-address N from\n"
    "                      one address or IPv6 /64 (default 16; trusted proxies unbounded)\n"
    "  --help, --version\n"
    "Moderation, beside running boards on the same database (exit 0 done, 1 no such entry,\n"
    "3 the database failed):\n"
    "  --remove ID         takes entry ID off the board: ranks close up, its replay answers 410,\n"
    "                      the same game sent again is refused (403) with --reason TEXT (one\n"
    "                      line, at most 200 bytes); who, when and why are kept\n"
    "  --restore ID        puts a removed entry back\n"
    "  --list-removed      the removed entries, with who removed them, when and why\n"
    "API: POST /api/v1/scores?name=NAME with the replay as the body; GET /api/v1/boards/STAGE;\n"
    "GET /replays/ID.replay. Pages: / and /stage/N. See man marvolt-board, and docs/hosting.md\n"
    "(install, the systemd unit, a proxy, PostgreSQL, limits, load) in /usr/share/doc/marvolt\n"
    "from the package, or Marvolt's source.\n";

[[noreturn]] void usage_error(const std::string& message) {
    fprintf(stderr, "marvolt-board: %s\n%s", message.c_str(), USAGE);
    exit(2);
}

int number_option(const std::string& option, const std::string& value, long low, long high) {
    auto n = whole_number(value, low, high);
    if (!n)
        usage_error(option + " takes a whole number from " + std::to_string(low) + " to " +
                    std::to_string(high));
    return static_cast<int>(*n);
}

void parse_listen(const std::string& value, BoardConfig& config) {
    const size_t colon = value.rfind(':');
    if (colon == std::string::npos || colon == 0) usage_error("--listen takes ADDR:PORT, as 127.0.0.1:8080");
    std::string host = value.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    config.host = host;
    config.port = number_option("--listen's port", value.substr(colon + 1), 0, 65535);
}

void add_trusted_proxies(const std::string& list, BoardConfig& config) {
    size_t at = 0;
    while (at <= list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        const std::string item = list.substr(at, comma - at);
        const std::optional<std::string> address = ip_address(item);
        if (!address) usage_error("--trusted-proxy takes addresses, as 127.0.0.1 or ::1; not '" + item + "'");
        config.trusted_proxies.push_back(*address);
        at = comma + 1;
    }
}

// "postgresql://user:secret@host/db": the part before '@' in the authority has a colon.
bool has_password(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos || url.rfind("sqlite:", 0) == 0) return false;
    const std::string authority = url.substr(scheme + 3, url.find('/', scheme + 3) - scheme - 3);
    const size_t at = authority.rfind('@');
    return (at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos) ||
           url.find("password=") != std::string::npos;
}

// Beside this program, as an installed or built board finds its simulator.
std::string sim_beside_us() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "marvolt-sim";
    std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "marvolt-sim";
}

std::string default_db() {
    std::string base;
    if (const char* data = getenv("XDG_DATA_HOME"); data && *data == '/') {
        base = data;
    } else if (const char* home = getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    } else {
        usage_error("no $XDG_DATA_HOME or $HOME for the default database; give --db");
    }
    // Made when missing, one level at a time; the board's own folder private to its user.
    const std::string folder = base + "/marvolt-board";
    for (size_t slash = 1; slash != std::string::npos; slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0755);
    mkdir(folder.c_str(), 0700);
    return "sqlite:" + base + "/marvolt-board/board.sqlite";
}

void set_command(ModerationCommand& command, ModerationCommand::Kind kind, const std::string& option) {
    if (command.kind != ModerationCommand::NONE)
        usage_error("one of --remove, --restore and --list-removed at a time (" + option + ")");
    command.kind = kind;
}

int64_t entry_id(const std::string& option, const std::string& value) {
    const auto id = whole_number(value, 1, 1L << 53);
    if (!id)
        usage_error(option + " takes an entry's id, the number in /replays/ID.replay; not '" +
                    printable(value, 40) + "'");
    return *id;
}

}  // namespace

int main(int argc, char** argv) {
    BoardConfig config;
    ModerationCommand command;
    bool reason_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            fputs(USAGE, stdout);
            return 0;
        }
        if (option == "--version") {
            printf("marvolt-board %s\n", replay_game_version());
            return 0;
        }
        if (option == "--list-removed") {
            set_command(command, ModerationCommand::LIST, option);
            continue;
        }
        if (option == "--cold-checks") {
            config.forked_checks = false;
            continue;
        }
        if (option == "--behind-proxy") {  // the older form: a proxy on this machine
            add_trusted_proxies("127.0.0.1,::1", config);
            continue;
        }
        if (i + 1 >= argc) usage_error("unknown option or missing value: " + option);
        const std::string value = argv[++i];
        if (option == "--remove" || option == "--restore") {
            set_command(command,
                        option == "--remove" ? ModerationCommand::REMOVE : ModerationCommand::RESTORE,
                        option);
            command.id = entry_id(option, value);
        } else if (option == "--reason") {
            if (!moderation_reason_ok(value))
                usage_error("--reason takes one line of text, at most 200 bytes, no control characters");
            command.reason = value;
            reason_given = true;
        } else if (option == "--listen") {
            parse_listen(value, config);
        } else if (option == "--db") {
            config.db = value;
        } else if (option == "--db-pool") {
            config.db_pool = number_option(option, value, 1, 64);
        } else if (option == "--site") {
            config.site = value;
        } else if (option == "--rate-limit") {
            config.rate_limit = number_option(option, value, 0, 1000000);
        } else if (option == "--sim") {
            config.sim = value;
        } else if (option == "--checks") {
            config.checks = number_option(option, value, 1, 256);
        } else if (option == "--queue") {
            config.queue = number_option(option, value, 1, 4096);
        } else if (option == "--check-seconds") {
            config.limits.cpu_seconds = number_option(option, value, 1, 3600);
            config.limits.wall_seconds = 2 * config.limits.cpu_seconds;
        } else if (option == "--check-memory") {
            config.limits.memory_mb = number_option(option, value, 0, 1 << 20);
        } else if (option == "--client-timeout") {
            config.client_timeout = number_option(option, value, 1, 3600);
        } else if (option == "--trusted-proxy") {
            add_trusted_proxies(value, config);
        } else if (option == "--max-connections") {
            config.max_connections = static_cast<size_t>(number_option(option, value, 1, 100000));
        } else if (option == "--max-per-address") {
            config.max_per_address = static_cast<size_t>(number_option(option, value, 1, 100000));
        } else {
            usage_error("unknown option " + option);
        }
    }
    if (has_password(config.db))
        usage_error(
            "the database's address holds a password, which the process list shows to every user;\n"
            "give it in $PGPASSWORD or ~/.pgpass, or the whole address in $MARVOLT_BOARD_DB");
    if (config.db.empty())
        if (const char* db = getenv("MARVOLT_BOARD_DB"); db && *db) config.db = db;
    if (config.db.empty()) config.db = default_db();
    if (reason_given && command.kind != ModerationCommand::REMOVE) usage_error("--reason goes with --remove");
    if (command.kind != ModerationCommand::NONE) {
        command.by = local_user();
        return run_moderation(command, config.db);
    }
    if (config.sim.empty()) config.sim = sim_beside_us();
    // Checks run in a folder of their own: a relative --sim is taken from where the board started.
    if (config.sim[0] != '/')
        if (char here[PATH_MAX]; getcwd(here, sizeof here)) config.sim = std::string(here) + "/" + config.sim;
    // A client that hangs up mid-answer must not end the board.
    signal(SIGPIPE, SIG_IGN);
    // SIGTERM and SIGINT stop the board gracefully: blocked here, before any thread starts, so
    // every thread inherits the mask and only the board's waiting thread takes them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    return run_board(config);
}
