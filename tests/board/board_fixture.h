// Helpers for the board's tests: a marvolt-board process of the test's own on 127.0.0.1, requests
// to it, and the replays the tests send (the golden ones, games recorded on the spot, edits).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

using json = nlohmann::json;

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string golden(int stage) {
    return read_file(std::string(MARVOLT_SOURCE_DIR) + "/tests/replays/stage" + std::to_string(stage) +
                     ".replay");
}

inline std::string temp_folder() {
    char name[] = "/tmp/marvolt-board-test-XXXXXX";
    return mkdtemp(name) ? name : "";
}

// Whether the tests run over PostgreSQL: MARVOLT_BOARD_TEST_DB=postgresql, inside pg_virtualenv.
inline bool on_postgres() {
    const char* db = getenv("MARVOLT_BOARD_TEST_DB");
    return db && std::string(db) == "postgresql";
}

// The empty database a test's board starts from: over PostgreSQL the cluster's own, with every
// table of the board's dropped; else a new SQLite file in `folder`. "" (and the test fails) when
// PostgreSQL cannot be reached.
inline std::string empty_board_db(const std::string& folder) {
    if (!on_postgres()) return "sqlite:" + folder + "/board.sqlite";
    PGconn* c = PQconnectdb("");
    const bool up = PQstatus(c) == CONNECTION_OK;
    if (up) {
        PQclear(PQexec(c, "DROP TABLE IF EXISTS entries, board_schema, rate_counts"));
    } else {
        ADD_FAILURE() << PQerrorMessage(c);
    }
    PQfinish(c);
    return up ? "postgresql://" : "";
}

// A game of stage 3 lost before its boss, recorded by the build.
inline std::string lost_stage3() {
    return read_file(std::string(MARVOLT_BOARD_GAMES) + "/lost_stage3.replay");
}

// The stage-1 games lost in different ways that the build recorded (record_games.sh), 1 to 24.
inline std::string lost_game(int n) {
    return read_file(std::string(MARVOLT_BOARD_GAMES) + "/lost" + std::to_string(n) + ".replay");
}

// The value on the replay's "end" line at `field` (0 outcome, 1 score, 2 lives, 3 passes).
inline int replay_end(const std::string& replay, int field) {
    std::istringstream end(replay.substr(replay.rfind("\nend ") + 5));
    int values[4] = {};
    end >> values[0] >> values[1] >> values[2] >> values[3];
    return values[field];
}

// The same game written another way: its first key run of more than one pass split in two
// ("10*258" as "10*1 10*257"), as an edited copy could be.
inline std::string first_run_split(const std::string& replay) {
    const size_t keys = replay.find("\nkeys ") + 1;
    const size_t runs = replay.find('\n', keys) + 1;
    size_t run = runs, star = 0, space = 0;
    int passes = 0;
    while (passes < 2) {
        star = replay.find('*', run);
        space = replay.find_first_of(" \n", star);
        passes = std::stoi(replay.substr(star + 1, space - star - 1));
        if (passes < 2) run = space + 1;
    }
    const std::string bits = replay.substr(run, star - run);
    const int run_count = std::stoi(replay.substr(keys + 5));
    return replay.substr(0, keys) + "keys " + std::to_string(run_count + 1) +
           replay.substr(runs - 1, run - runs + 1) + bits + "*1 " + bits + "*" + std::to_string(passes - 1) +
           replay.substr(space);
}

// A forged copy; a forgery that finds nothing to change would test the real game instead:
// `text` with the first `from` as `to`.
inline std::string replace_once(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos)
        ADD_FAILURE() << "nothing to forge: no '" << from << "' in the replay";
    else
        text.replace(at, from.size(), to);
    return text;
}

// The replay with the key run at `index` given other keys (a bit flipped in the keys' mask).
inline std::string one_key_changed(const std::string& replay, int index) {
    size_t at = replay.find("\nkeys ");
    at = replay.find('\n', at + 1) + 1;
    for (int i = 0; i < index; ++i) at = replay.find_first_of(" \n", at) + 1;
    const size_t star = replay.find('*', at);
    const int bits =
        std::stoi(replay.substr(at, star - at), nullptr, 16) ^ 0x1;  // one direction key more or less
    char hex[16];
    snprintf(hex, sizeof hex, "%x", bits);
    return replay.substr(0, at) + hex + replay.substr(star);
}

// A marvolt-board of the test's own, on a free port of 127.0.0.1.
class BoardProcess {
public:
    BoardProcess() = default;
    BoardProcess(const BoardProcess&) = delete;
    ~BoardProcess() { stop(SIGTERM); }

    // Starts it and waits (5 s at most) for the line naming its port. False when it did not come.
    // `runner` goes before the program (setpriv ..., to run it as another user).
    bool start(const std::vector<std::string>& options, const std::vector<std::string>& runner = {}) {
        std::vector<std::string> args = runner;
        args.insert(args.end(), {program, "--listen", "127.0.0.1:0"});
        args.insert(args.end(), options.begin(), options.end());
        int out[2];
        if (pipe(out) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char c;
            if (read(out[0], &c, 1) != 1) break;
            line += c;
        }
        close(out[0]);
        const size_t colon = line.rfind(':');
        if (line.find("listening on") == std::string::npos || colon == std::string::npos) return false;
        port_ = std::stoi(line.substr(colon + 1));
        return true;
    }

    // Ends it with `signal` and waits for it (SIGKILL after 5 s of waiting). Its exit code, or
    // -1 when it did not exit by itself.
    int stop(int signal) {
        if (pid_ <= 0) return -1;
        kill(pid_, signal);
        int status = 0;
        for (int i = 0; i < 50; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(100000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
        return -1;
    }

    std::string program = MARVOLT_BOARD;  // the board's program (a copy of it elsewhere)

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port_);
        c.set_connection_timeout(5);
        c.set_read_timeout(30);
        c.set_write_timeout(5);
        return c;
    }

private:
    pid_t pid_ = 0;
    int port_ = 0;
};

struct Answer {
    int status = 0;  // 0: no answer at all
    json body;
    std::string retry_after;
};

inline Answer submit(const BoardProcess& board, const std::string& query, const std::string& replay) {
    httplib::Client c = board.client();
    auto r = c.Post(("/api/v1/scores" + query).c_str(), replay, "text/plain");
    Answer a;
    if (!r) return a;
    a.status = r->status;
    a.body = json::parse(r->body, nullptr, false);
    a.retry_after = r->get_header_value("Retry-After");
    return a;
}

inline Answer get_json(const BoardProcess& board, const std::string& path) {
    httplib::Client c = board.client();
    auto r = c.Get(path.c_str());
    Answer a;
    if (!r) return a;
    a.status = r->status;
    a.body = json::parse(r->body, nullptr, false);
    return a;
}
