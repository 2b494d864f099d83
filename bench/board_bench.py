#!/usr/bin/env python3
# The board's speed beside a static server, on 127.0.0.1: GET /api/v1/boards/3 and the front page
# from a marvolt-board, then the same bytes as files from nginx, each under wrk with 32 connections
# kept alive; then how many games one core checks a second, through the board: forked from its
# server of checks, and with a simulator started for each.
# Usage: board_bench.py BUILD_DIR [SECONDS of one wrk run, 3 by default]   (needs wrk and nginx: make deps installs them)
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

build = os.path.abspath(sys.argv[1])
seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
source = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
games = os.path.join(build, "tests", "board_games")
for tool in ("wrk", "nginx"):
    if not shutil.which(tool) and not os.path.exists("/usr/sbin/" + tool):
        sys.exit(f"board_bench: no {tool} (make deps installs it)")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(port, deadline=10.0):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return
        except OSError:
            time.sleep(0.05)
    sys.exit(f"board_bench: nothing listens on {port}")


def get(port, path):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=10) as r:
        return r.read()


def post(port, query, body):
    request = urllib.request.Request(f"http://127.0.0.1:{port}/api/v1/scores{query}", data=body, method="POST")
    try:
        with urllib.request.urlopen(request, timeout=60) as r:
            return r.status
    except urllib.error.HTTPError as e:
        return e.code


def wrk(port, path):
    out = subprocess.run(["wrk", "-t2", "-c32", f"-d{seconds}s", f"http://127.0.0.1:{port}{path}"],
                         capture_output=True, text=True, timeout=seconds + 30).stdout
    found = re.search(r"Requests/sec:\s+([0-9.]+)", out)
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    if not found or errors:
        sys.exit(f"board_bench: wrk on {path} said:\n{out}")
    return float(found.group(1))


def cpu_of(pid, own):
    # utime stime (when `own`) and cutime cstime of a process, in seconds: what its reaped children took.
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    ticks = int(fields[13]) + int(fields[14])
    if own:
        ticks += int(fields[11]) + int(fields[12])
    return ticks / os.sysconf("SC_CLK_TCK")


def check_server_of(pid):
    # The board's server of checks: its child with --check-server on its command line.
    for task in os.listdir(f"/proc/{pid}/task"):
        for child in open(f"/proc/{pid}/task/{task}/children").read().split():
            if b"--check-server" in open(f"/proc/{child}/cmdline", "rb").read():
                return int(child)
    return None


def checks_cpu(board_pid, server):
    # The checks' processor time: those the board started itself (reaped by it) and those forked
    # from its server (reaped by the server), with the server's own.
    return cpu_of(board_pid, False) + (cpu_of(server, True) if server else 0)


def start_board(port, db, *extra):
    board = subprocess.Popen([os.path.join(build, "marvolt-board"), "--listen", f"127.0.0.1:{port}",
                              "--db", f"sqlite:{db}", "--rate-limit", "0", "--checks", "1",
                              "--max-per-address", "64", *extra],
                             stdout=subprocess.DEVNULL, stderr=open(f"{work}/board.log", "a"))
    wait_for(port)
    return board


def send_games(port, board, forked):
    # Every game on a board of its own, each one checked: the checks' cost comes from these.
    server = None
    if forked:
        end = time.monotonic() + 20
        while not server and time.monotonic() < end:
            server = check_server_of(board.pid)
            time.sleep(0.05)
        if not server or b"check_server_up 1" not in get(port, "/metrics"):
            sys.exit("board_bench: the board's server of checks did not start")
    started, cpu_before = time.monotonic(), checks_cpu(board.pid, server)
    for i, path in enumerate(sent):
        status = post(port, f"?name=Bench{i}", open(path, "rb").read())
        if status != 201:
            sys.exit(f"board_bench: {path} got {status}")
    forked_total = re.search(rb"\nmarvolt_board_checks_forked_total (\d+)", get(port, "/metrics"))
    if forked and int(forked_total.group(1)) < len(sent):
        sys.exit("board_bench: not every check was forked from the server")
    return time.monotonic() - started, checks_cpu(board.pid, server) - cpu_before


work = tempfile.mkdtemp(prefix="marvolt-board-bench-")
os.chmod(work, 0o755)  # nginx's workers run as another user
board_port, nginx_port = free_port(), free_port()
sent = [os.path.join(source, "tests", "replays", f"stage{n}.replay") for n in range(1, 7)]
sent += [os.path.join(games, f"lost{n}.replay") for n in range(1, 25)]
sent.append(os.path.join(games, "lost_stage3.replay"))
board = None
nginx = None
try:
    # The same games on a board that starts a simulator for every check, for comparison.
    cold_port = free_port()
    cold = start_board(cold_port, f"{work}/cold.sqlite", "--cold-checks")
    try:
        cold_wall, cold_cpu = send_games(cold_port, cold, False)
    finally:
        cold.terminate()
        cold.wait(10)
    board = start_board(board_port, f"{work}/board.sqlite")
    check_wall, check_cpu = send_games(board_port, board, True)
    checked = len(sent)

    # The same bytes as files for nginx.
    site = os.path.join(work, "site")
    os.makedirs(os.path.join(site, "api/v1/boards"))
    with open(os.path.join(site, "api/v1/boards/3"), "wb") as f:
        f.write(get(board_port, "/api/v1/boards/3"))
    with open(os.path.join(site, "index.html"), "wb") as f:
        f.write(get(board_port, "/"))
    with open(os.path.join(work, "nginx.conf"), "w") as f:
        f.write(f"""daemon off;
worker_processes auto;
pid {work}/nginx.pid;
error_log {work}/nginx-error.log;
events {{ worker_connections 1024; }}
http {{
    access_log off;
    client_body_temp_path {work}/tmp; proxy_temp_path {work}/tmp; fastcgi_temp_path {work}/tmp;
    uwsgi_temp_path {work}/tmp; scgi_temp_path {work}/tmp;
    types {{ application/json json; text/html html; }}
    server {{
        listen 127.0.0.1:{nginx_port};
        root {site};
        location /api/ {{ default_type application/json; }}
    }}
}}
""")
    nginx = subprocess.Popen(["nginx", "-c", f"{work}/nginx.conf", "-p", work], stderr=subprocess.DEVNULL)
    wait_for(nginx_port)

    # The two servers in turns, five times each, the order swapped every turn: a machine shared
    # with other work slows whichever runs at a bad moment, so each turn's ratio is taken and the
    # median of the five reported.
    rows = []
    for what, board_path, nginx_path in (("GET /api/v1/boards/3", "/api/v1/boards/3", "/api/v1/boards/3"),
                                         ("GET / (front page)", "/", "/index.html")):
        turns = []
        for turn in range(5):
            if turn % 2:
                n = wrk(nginx_port, nginx_path)
                b = wrk(board_port, board_path)
            else:
                b = wrk(board_port, board_path)
                n = wrk(nginx_port, nginx_path)
            turns.append((b / n, b, n))
        turns.sort()
        rows.append((what, turns[2], turns[0][0], turns[-1][0]))
    load = open("/proc/loadavg").read().split()[:3]
    print(f"Reads on 127.0.0.1, wrk -t2 -c32 -d{seconds}s, five turns each, {os.cpu_count()} cores, "
          f"load average {' '.join(load)}:")
    for what, (ratio, b, n), low, high in rows:
        print(f"  {what:22} board/nginx {ratio:.2f}x (the median turn: board {b:.0f}/s, nginx {n:.0f}/s; "
              f"turns from {low:.2f}x to {high:.2f}x)")
    print(f"Checks (the six golden clears and 25 games lost in stages 1 and 3, one at a time, through the board):")
    print(f"  forked from the server of checks: {checked} games in {check_wall:.1f} s, {check_cpu:.2f} s of CPU "
          f"in the checks: {checked / check_cpu:.1f} checks a second per core")
    print(f"  a simulator started for each (--cold-checks): {checked} games in {cold_wall:.1f} s, {cold_cpu:.2f} s "
          f"of CPU: {checked / cold_cpu:.1f} checks a second per core")
    print("  (stage 6 alone, and the costliest files: BM_ReplayCheckForked and BM_WorstReplay*Forked)")
finally:
    if nginx:
        nginx.terminate()
        nginx.wait(10)
    if board:
        board.terminate()
        board.wait(10)
    shutil.rmtree(work, ignore_errors=True)
