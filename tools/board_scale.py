#!/usr/bin/env python3
"""Several boards on one PostgreSQL, measured: submissions from many clients to one board, then to
two boards on the same database (clients alternate between them), then to two boards of which one
is killed with SIGKILL halfway while the other goes on. Prints throughput and latency of each, and
checks that every game answered 201 is on the board afterwards, byte for byte.

Run beside a throwaway cluster, on 127.0.0.1 only:
    pg_virtualenv -t python3 tools/board_scale.py BUILD_DIR [--clients 30] [--submissions 300]
Not part of make test: it takes minutes and its figures are the machine's.
"""
import argparse
import hashlib
import http.client
import json
import os
import select
import signal
import subprocess
import sys
import threading
import time

MODES = (("one board", 1, False), ("two boards", 2, False), ("two boards, one killed halfway", 2, True))


def record_games(build, count):
    """`count` different lost games of stage 1, recorded once into BUILD/board-scale-games."""
    folder = os.path.join(build, "board-scale-games")
    os.makedirs(folder, exist_ok=True)
    env = dict(os.environ, XDG_DATA_HOME="/dev/null/x", XDG_STATE_HOME="/dev/null/x", XDG_CONFIG_HOME="/dev/null/x")
    games, seen = [], set()
    for n in range(4 * count):  # bounded: keys that make no new game are skipped
        if len(games) == count:
            break
        path = os.path.join(folder, "game%d.replay" % n)
        if not os.path.exists(path):
            up, down = 5 + n % 250, 200 + (7 * n) % 300
            keys = os.path.join(folder, "keys")
            with open(keys, "w") as k:
                k.write("0 Z\n3 SPACE\n4-5999 Z\n%d-%d UP\n%d-%d DOWN\n" % (up, up + 10 + n // 250 * 9, down, down + 40))
            subprocess.run([os.path.join(build, "marvolt-sim"), "--dir", build, "--input", keys, "--passes", "1000",
                            "--record", path], env=env, check=True, stdout=subprocess.DEVNULL, timeout=60)
        data = open(path, "rb").read()
        digest = hashlib.sha256(data).hexdigest()
        if digest not in seen:
            seen.add(digest)
            games.append(data)
    if len(games) < count:
        sys.exit("board_scale: only %d different games recorded" % len(games))
    return games


def reset_database():
    subprocess.run(["psql", "-q", "-c", "DROP TABLE IF EXISTS entries, board_schema, rate_counts"], check=True,
                   stderr=subprocess.DEVNULL)


class Board:
    def __init__(self, build, log):
        self.process = subprocess.Popen(
            [os.path.join(build, "marvolt-board"), "--listen", "127.0.0.1:0", "--db", "postgresql://",
             "--rate-limit", "0", "--queue", "64", "--max-per-address", "128"],
            stdout=subprocess.PIPE, stderr=log)
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        line = self.process.stdout.readline().decode() if ready else ""
        if "listening on" not in line:
            self.process.kill()
            sys.exit("board_scale: the board did not start")
        self.port = int(line.rsplit(":", 1)[1].strip().rstrip("/"))

    def request(self, method, path, body=None):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        try:
            c.request(method, path, body=body, headers={"Content-Type": "text/plain"})
            r = c.getresponse()
            return r.status, r.getheader("Retry-After"), r.read()
        finally:
            c.close()

    def stop(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def run(build, games, clients, boards_count, kill_halfway, log):
    reset_database()
    boards = [Board(build, log) for _ in range(boards_count)]
    total = len(games)
    results = [None] * total  # (status, id, ms, board that answered)
    done = [0]
    lock = threading.Lock()
    killed = [False]

    def client(c):
        for k in range(total // clients):
            i = c + k * clients
            started = time.monotonic()
            status, entry, answered_by = 0, None, -1
            # Alternating between boards; a board that does not answer is left for the other, and a
            # busy one (503) asked again after the wait it names, a few times at most.
            for attempt in range(8):
                b = (c + k + attempt) % len(boards)
                try:
                    status, retry, body = boards[b].request("POST", "/api/v1/scores?name=C%d" % c, games[i])
                except OSError:
                    status = 0
                    continue
                if status == 503:
                    time.sleep(min(max(int(retry or "1"), 1), 5))
                    continue
                if status in (200, 201):
                    entry = json.loads(body)["id"]
                answered_by = b
                break
            with lock:
                results[i] = (status, entry, 1000 * (time.monotonic() - started), answered_by)
                done[0] += 1
                if kill_halfway and not killed[0] and done[0] >= total // 2:
                    killed[0] = True
                    boards[1].process.send_signal(signal.SIGKILL)

    load = os.getloadavg()[0]
    started = time.monotonic()
    threads = [threading.Thread(target=client, args=(c,)) for c in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    seconds = time.monotonic() - started

    statuses = {}
    for r in results:
        statuses[r[0]] = statuses.get(r[0], 0) + 1
    by_board = [sum(1 for r in results if r[3] == b and r[0] in (200, 201)) for b in range(len(boards))]
    # Every 201 on the board that is left, byte for byte.
    survivor = boards[0]
    missing = 0
    for i, r in enumerate(results):
        if r[0] == 201:
            status, _, body = survivor.request("GET", "/replays/%d.replay" % r[1])
            missing += status != 200 or body != games[i]
    ms = sorted(r[2] for r in results)
    for b in boards:
        b.stop()
    return {"seconds": seconds, "rate": total / seconds, "p50": ms[len(ms) // 2], "p99": ms[len(ms) * 99 // 100],
            "statuses": statuses, "by_board": by_board, "missing": missing, "load": load}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--clients", type=int, default=30)
    parser.add_argument("--submissions", type=int, default=300)
    args = parser.parse_args()
    if "PGPORT" not in os.environ:
        sys.exit("board_scale: run it beside a throwaway cluster: pg_virtualenv -t python3 %s ..." % sys.argv[0])
    games = record_games(args.build, args.submissions)
    failed = False
    with open(os.path.join(args.build, "board-scale.log"), "w") as log:
        for name, count, kill in MODES:
            f = run(args.build, games, args.clients, count, kill, log)
            print("%-31s %d submissions from %d clients in %5.1f s: %5.1f a second; p50 %5.0f ms, p99 %5.0f ms; "
                  "answers %s; answered by board %s; 201s missing after: %d (load average %.2f at start)"
                  % (name, args.submissions, args.clients, f["seconds"], f["rate"], f["p50"], f["p99"],
                     dict(sorted(f["statuses"].items())), f["by_board"], f["missing"], f["load"]), flush=True)
            # A game whose 201 was cut by the kill is found by the other board: 200, the same entry.
            answered = f["statuses"].get(201, 0) + f["statuses"].get(200, 0)
            failed |= f["missing"] > 0 or answered != args.submissions or min(f["by_board"]) == 0
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
