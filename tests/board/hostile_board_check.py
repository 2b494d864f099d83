#!/usr/bin/env python3
"""marvolt --submit against a board that misbehaves (fake_board.py, on 127.0.0.1): whatever it
answers, or if it answers nothing, the game says one short printable line, in bounded time, with
exit code 0 (accepted), 1 (refused) or 2 (no verdict: unreachable, silent, or an answer that is
not the board's). The client's timeout is shortened with MARVOLT_BOARD_TIMEOUT.

Usage: hostile_board_check.py MARVOLT REPLAY
"""
import os
import subprocess
import sys
import tempfile
import time
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fake_board  # noqa: E402

TIMEOUT = 3  # seconds, the client's own limit in this check
BOUND = 15   # no case may take longer (the sanitizer build starts slowly)
LONGEST_LINE = 200
NOT_UNDERSTOOD = "The board's answer was not understood"

# case, exit code, the words the line must hold
CASES = [
    ("ok", 0, "Accepted: stage 2, clear, score 4250, rank 3"),
    ("refused", 1, "Refused: the game went another way at pass 2460"),
    ("huge", 2, NOT_UNDERSTOOD + " (HTTP 200, application/json, over 16 KB)"),
    ("endless", 2, NOT_UNDERSTOOD + " (HTTP 200, application/json, over 16 KB)"),
    ("html", 2, NOT_UNDERSTOOD + " (HTTP 200, text/html)"),
    ("html404", 2, NOT_UNDERSTOOD + " (HTTP 404, text/html)"),
    ("badutf8", 1, "Refused: bad ?? name ?? ??? end"),
    ("badutf8ok", 2, NOT_UNDERSTOOD + " (HTTP 201, application/json)"),
    ("longerror", 1, "Refused: ?[31mRED line two  ??very long words very long words"),
    ("bidi", 1, "Refused: name ?txet desrever?next"),
    ("fields", 2, NOT_UNDERSTOOD + " (HTTP 201, application/json)"),
    ("redirect", 2, "The board's answer was a redirect (HTTP 302), not followed"),
    ("garbage", 2, "cannot be reached: what came back is not HTTP"),
    ("silence", 2, "cannot be reached: no answer within %d seconds" % TIMEOUT),
    ("stall", 2, "cannot be reached: no answer within %d seconds" % TIMEOUT),
    ("close", 2, "cannot be reached: it closed the connection without answering"),
    ("header", 2, "cannot be reached:"),
    ("no board listening", 2, "cannot be reached: nothing answers at that address"),
]


def line_faults(out):
    """What is wrong with the game's words as a line for a person: empty when nothing."""
    try:
        text = out.decode("utf-8")
    except UnicodeDecodeError:
        return "not UTF-8"
    lines = text.split("\n")
    if len(lines) != 2 or lines[1] != "":
        return "%d lines, not one" % (len(lines) - 1)
    if len(lines[0]) > LONGEST_LINE:
        return "%d characters long" % len(lines[0])
    for ch in lines[0]:
        if unicodedata.category(ch) in ("Cc", "Cf", "Zl", "Zp", "Cs"):
            return "holds U+%04X" % ord(ch)
    if "<" in lines[0]:
        return "holds markup"
    return ""


def main():
    marvolt, replay = sys.argv[1], sys.argv[2]
    board = fake_board.Board()
    passes = failures = 0
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, XDG_CONFIG_HOME=work + "/config", XDG_STATE_HOME=work + "/state",
                   XDG_DATA_HOME=work + "/data", MARVOLT_BOARD_TIMEOUT=str(TIMEOUT))
        os.makedirs(work + "/config/marvolt")
        for case, code, words in CASES:
            address = ("http://127.0.0.1:%d" % fake_board.closed_port() if case == "no board listening"
                       else board.url(case))
            with open(work + "/config/marvolt/settings.ini", "w") as settings:
                settings.write("board=%s\nname=Ace Pilot\n" % address)
            start = time.monotonic()
            try:
                run = subprocess.run([marvolt, "--submit", replay], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, timeout=BOUND + 5)
                got, out = run.returncode, run.stdout
            except subprocess.TimeoutExpired as expired:
                got, out = "none (killed)", expired.stdout or b""
            took = time.monotonic() - start
            faults = []
            if got != code:
                faults.append("exit %s, wanted %d" % (got, code))
            fault = line_faults(out)
            if fault:
                faults.append("its words: " + fault)
            if words.encode() not in out:
                faults.append("not saying '%s'" % words)
            if took > BOUND:
                faults.append("took %.1f s" % took)
            if case in ("huge", "endless"):
                for _ in range(100):  # the sending thread ends when the game hangs up
                    if board.big_bytes_sent:
                        break
                    time.sleep(0.1)
                sent = board.big_bytes_sent.pop() if board.big_bytes_sent else fake_board.BIG
                if sent >= fake_board.BIG:
                    faults.append("the whole 50 MB was read")
            if case == "redirect" and board.elsewhere_hits:
                faults.append("the redirect was followed")
            shown = out.decode("utf-8", "backslashreplace").strip()[:160]
            if faults:
                failures += 1
                print("FAIL: %s: %s; %.1f s, exit %s: %s" % (case, "; ".join(faults), took, got, shown))
            else:
                passes += 1
                print("ok: %s: %.1f s, exit %s: %s" % (case, took, got, shown))
    board.close()
    print("%d passed, %d failed" % (passes, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
