// The board under load and through faults: 300 submissions from 30 clients at once (throughput
// and latency printed, a benchmark figure); the board killed in the middle of such a load and
// started again (nothing it answered 201 is lost, nothing is half-written); its database file
// made read-only (submissions 503, reads served).
#include <libpq-fe.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "board_fixture.h"
#include "replay_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// The golden clears and the recorded games: 30 different games (26 in the sanitizer build).
std::vector<std::string> load_games() {
    std::vector<std::string> games;
    for (int stage = 1; stage <= 6; ++stage) games.push_back(golden(stage));
    for (int n = 1; n <= 24; ++n) games.push_back(lost_game(n));
    return games;
}

struct Sent {
    int game = 0;
    Answer answer;
    double ms = 0;  // until the last answer, retries included
    int retries = 0;
};

// `clients` threads, each sending `each` games in turn (client c starts at game c); returns what
// every submission got. `stop` ends the sending early (what is in flight is still waited for).
std::vector<Sent> send_load(const BoardProcess& board, const std::vector<std::string>& games, int clients,
                            int each, const std::atomic<bool>& stop) {
    std::vector<Sent> sent(static_cast<size_t>(clients * each));
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client = board.client();
            for (int i = 0; i < each && !stop; ++i) {
                Sent& s = sent[static_cast<size_t>(c * each + i)];
                s.game = (c + i * 7) % static_cast<int>(games.size());
                const auto started = Clock::now();
                // As a player's client would: a busy board (503) is asked again after the wait it
                // names, a few times at most.
                for (int attempt = 0; attempt < 6 && !stop; ++attempt) {
                    auto r = client.Post(("/api/v1/scores?name=C" + std::to_string(c)).c_str(), games[s.game],
                                         "text/plain");
                    s.answer = Answer{};
                    if (r) {
                        s.answer.status = r->status;
                        s.answer.body = json::parse(r->body, nullptr, false);
                    } else {
                        s.answer.body = httplib::to_string(r.error());
                    }
                    if (s.answer.status != 503) break;
                    ++s.retries;
                    std::this_thread::sleep_for(std::chrono::seconds(
                        std::clamp(std::atoi(r->get_header_value("Retry-After").c_str()), 1, 5)));
                }
                s.ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    return sent;
}

class BoardLoad : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = temp_folder();
        chmod(folder_.c_str(), 0755);  // the read-only case runs the board as another user
        db_ = empty_board_db(folder_);
        ASSERT_FALSE(db_.empty());
    }
    void TearDown() override {
        board_.stop(SIGTERM);
        if (system(("rm -rf " + folder_).c_str()) != 0) ADD_FAILURE() << "cannot remove " << folder_;
    }
    std::vector<std::string> options() {
        // Room in the queue for every client: the figures are of checks, not of refusals. The
        // thirty players all come from 127.0.0.1 here, so one address may hold them all.
        return {"--db",
                db_,
                "--rate-limit",
                "0",
                "--queue",
                "32",
                "--check-memory",
                std::to_string(MARVOLT_CHECK_MEMORY),
                "--max-per-address",
                "64"};
    }
    // Every entry of every stage, by id.
    std::map<int, json> everything(const BoardProcess& board) {
        std::map<int, json> all;
        for (int stage = 1; stage <= 6; ++stage) {
            for (int offset = 0;; offset += 100) {
                Answer a = get_json(board, "/api/v1/boards/" + std::to_string(stage) +
                                               "?limit=100&offset=" + std::to_string(offset));
                EXPECT_EQ(a.status, 200);
                if (a.status != 200 || a.body["entries"].empty()) break;
                for (const json& e : a.body["entries"]) all[e["id"].get<int>()] = e;
            }
        }
        return all;
    }
    std::string folder_, db_;
    BoardProcess board_;
};

}  // namespace

TEST_F(BoardLoad, ThreeHundredSubmissionsFromThirtyClients) {
    ASSERT_TRUE(board_.start(options()));
    const std::vector<std::string> games = load_games();
    std::atomic<bool> stop{false};
    const auto started = Clock::now();
    std::vector<Sent> sent = send_load(board_, games, 30, 10, stop);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

    // Every one answered; every game accepted once (201) and answered with that entry after.
    std::map<int, int> id_of_game;
    int created = 0;
    for (const Sent& s : sent) {
        ASSERT_TRUE(s.answer.status == 201 || s.answer.status == 200)
            << s.answer.status << " " << s.answer.body.dump() << " after " << s.ms << " ms";
        created += s.answer.status == 201;
        const int id = s.answer.body["id"];
        auto [it, first] = id_of_game.emplace(s.game, id);
        EXPECT_EQ(it->second, id) << "game " << s.game << " has two entries";
    }
    EXPECT_EQ(created, static_cast<int>(games.size()));
    // On the board, in board order, each rank as its place.
    std::map<int, json> all = everything(board_);
    EXPECT_EQ(all.size(), games.size());
    // A rank can only fall as games come in after it.
    for (const Sent& s : sent) {
        if (s.answer.status != 201) continue;
        EXPECT_LE(s.answer.body["rank"].get<int>(), all[s.answer.body["id"].get<int>()]["rank"].get<int>());
    }
    for (int stage = 1; stage <= 6; ++stage) {
        json entries =
            get_json(board_, "/api/v1/boards/" + std::to_string(stage) + "?limit=100").body["entries"];
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i]["rank"], static_cast<int>(i) + 1);
            if (i > 0) {
                const bool ordered = entries[i - 1]["score"] > entries[i]["score"] ||
                                     (entries[i - 1]["score"] == entries[i]["score"] &&
                                      entries[i - 1]["id"] < entries[i]["id"]);
                EXPECT_TRUE(ordered) << entries[i - 1].dump() << " before " << entries[i].dump();
            }
        }
    }
    std::vector<double> ms;
    int retries = 0;
    for (const Sent& s : sent) {
        ms.push_back(s.ms);
        retries += s.retries;
    }
    std::sort(ms.begin(), ms.end());
    printf(
        "board load (%s): %zu submissions (%zu games) from 30 clients in %.2f s: %.1f a second; "
        "latency p50 %.0f ms, p99 %.0f ms, max %.0f ms; %d asked again after a 503\n",
        db_.substr(0, db_.find(':')).c_str(), sent.size(), games.size(), seconds, sent.size() / seconds,
        ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(), retries);
}

TEST_F(BoardLoad, KilledMidLoadItLosesNothingItAnswered) {
    ASSERT_TRUE(board_.start(options()));
    const std::vector<std::string> games = load_games();
    std::atomic<bool> stop{false};
    std::vector<Sent> sent;
    std::thread load([&] { sent = send_load(board_, games, 10, 30, stop); });
    // Killed once a dozen games are in (bounded: 60 s at most).
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        Answer a = get_json(board_, "/api/v1/boards/1?limit=100");
        size_t in = 0;
        for (int stage = 1; stage <= 6 && a.status == 200; ++stage)
            in += get_json(board_, "/api/v1/boards/" + std::to_string(stage)).body["entries"].size();
        if (in >= 12) break;
        usleep(50000);
    }
    stop = true;  // no new submissions: those in flight are cut by the kill
    board_.stop(SIGKILL);
    load.join();

    ASSERT_TRUE(board_.start(options()));
    std::map<int, json> all = everything(board_);
    int answered = 0, unanswered = 0;
    for (const Sent& s : sent) {
        if (s.answer.status == 0 && s.ms > 0) ++unanswered;
        if (s.answer.status != 201 && s.answer.status != 200) continue;
        ++answered;
        const int id = s.answer.body["id"];
        EXPECT_TRUE(all.count(id)) << "entry " << id << " was answered " << s.answer.status << " and is gone";
    }
    EXPECT_GT(answered, 0);
    // Whole entries only: every replay on the board is one of the games sent, byte for byte.
    for (const auto& [id, entry] : all) {
        httplib::Client client = board_.client();
        auto file = client.Get(("/replays/" + std::to_string(id) + ".replay").c_str());
        ASSERT_TRUE(file);
        EXPECT_NE(std::find(games.begin(), games.end(), file->body), games.end()) << "entry " << id;
    }
    // And it takes games again.
    Answer again = submit(board_, "?name=After", lost_game(24));
    EXPECT_TRUE(again.status == 201 || again.status == 200) << again.body.dump();
    printf(
        "board crash (%s): killed with %d answered and %d in flight; after the restart %zu entries, all "
        "whole\n",
        db_.substr(0, db_.find(':')).c_str(), answered, unanswered, all.size());
}

TEST_F(BoardLoad, AReadOnlyDatabaseStillServesReads) {
    if (db_.rfind("sqlite:", 0) != 0) GTEST_SKIP() << "a read-only file is SQLite's case";
    ASSERT_TRUE(board_.start(options()));
    ASSERT_EQ(submit(board_, "?name=Ace", golden(1)).status, 201);
    EXPECT_EQ(get_json(board_, "/healthz").status, 200);
    board_.stop(SIGTERM);
    const std::string file = folder_ + "/board.sqlite";
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    chmod(folder_.c_str(), 0555);
    // Root writes whatever the file's mode: the board runs as nobody here.
    std::vector<std::string> runner;
    if (geteuid() == 0)
        runner = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    ASSERT_TRUE(board_.start(options(), runner)) << "a read-only database must still start a board";
    // A load balancer is told before any player is.
    Answer health = get_json(board_, "/healthz");
    EXPECT_EQ(health.status, 503) << health.body.dump();
    EXPECT_TRUE(health.body["error"].is_string()) << health.body.dump();
    Answer refused = submit(board_, "?name=Late", lost_game(2));
    EXPECT_EQ(refused.status, 503) << refused.body.dump();
    EXPECT_FALSE(refused.retry_after.empty());
    json entries = get_json(board_, "/api/v1/boards/1").body["entries"];
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["name"], "Ace");
    httplib::Client client = board_.client();
    auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    chmod(folder_.c_str(), 0755);
}
