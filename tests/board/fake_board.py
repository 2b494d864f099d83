#!/usr/bin/env python3
"""A board that misbehaves, on 127.0.0.1, for the game's own sending: each way of answering is a
case named by the first part of the request's path ("http://127.0.0.1:PORT/html" as the board's
address makes "/html/api/v1/scores?name=..." answer an HTML page). Under "/next/" the cases given
on the command line answer in turn, one request each, for a game that keeps one board address.

Run alone it prints "listening on http://127.0.0.1:PORT" and serves until killed (or for ten
minutes at most); the redirect's target, a second listener, prints "redirect followed" if it is
ever asked anything. hostile_board_check.py imports it.
"""
import random
import socket
import sys
import threading
import time

BIG = 50 * 1024 * 1024
SILENCE_SECONDS = 30  # far past the client's timeout in the checks; a thread holds it at most that long


def json_answer(status, body, content_type=b"application/json"):
    return lambda conn, board: conn.sendall(
        b"HTTP/1.1 %d X\r\nContent-Type: %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
        % (status, content_type, len(body)) + body)


def big_body(with_length):
    def answer(conn, board):
        head = b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
        if with_length:
            head += b"Content-Length: %d\r\n" % BIG
        conn.sendall(head + b"\r\n" + b'{"pad":"')
        chunk = b"x" * 65536
        sent = 0
        try:
            while sent < BIG:
                conn.sendall(chunk)
                sent += len(chunk)
        except OSError:
            pass  # the client hung up: what it should do
        board.big_bytes_sent.append(sent)
    return answer


def redirect(conn, board):
    conn.sendall(b"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:%d/api/v1/scores\r\nContent-Length: 0\r\n"
                 b"Connection: close\r\n\r\n" % board.elsewhere_port)


def garbage(conn, board):
    conn.sendall(random.Random(26).randbytes(4096))


def silence(conn, board):
    conn.settimeout(SILENCE_SECONDS)
    try:
        conn.recv(1)  # ends when the client gives up and closes, or after SILENCE_SECONDS
    except OSError:
        pass


def stall(conn, board):
    conn.sendall(b"HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"id\":")
    silence(conn, board)


def close_at_once(conn, board):
    pass


def huge_header(conn, board):
    conn.sendall(b"HTTP/1.1 201 Created\r\nX-Pad: " + b"y" * (1 << 20) + b"\r\nContent-Length: 2\r\n\r\n{}")


HTML = (b"<!DOCTYPE html>\n<html><head><title>Welcome</title></head>\n<body><h1>It works!</h1>\n"
        b"<p>This is not a scoreboard.</p></body></html>\n")
LONG_ERROR = (b'{"error":"' + b"\\u001b[31mRED\\nline two\\r\\t\x07\x01" + b"very long words " * 400 + b'"}')

CASES = {
    "ok": json_answer(201, b'{"id":7,"stage":2,"outcome":"clear","score":4250,"rank":3}'),
    "refused": json_answer(422, b'{"error":"the game went another way at pass 2460"}'),
    "huge": big_body(True),
    "endless": big_body(False),
    "html": json_answer(200, HTML, b"text/html; charset=utf-8"),
    "html404": json_answer(404, HTML, b"text/html"),
    "badutf8": json_answer(422, b'{"error":"bad \xff\xfe name \xc0\xaf \xed\xa0\x80 end"}'),
    "badutf8ok": json_answer(201, b'{"id":7,"stage":2,"outcome":"cl\xff\xfeear","score":4250,"rank":3}'),
    "longerror": json_answer(400, LONG_ERROR),
    "bidi": json_answer(400, '{"error":"name \u202etxet desrever\u2028next"}'.encode()),
    "fields": json_answer(201, b'{"id":7,"stage":"<b>2</b>","score":4250}'),
    "redirect": redirect,
    "garbage": garbage,
    "silence": silence,
    "stall": stall,
    "close": close_at_once,
    "header": huge_header,
}


class Board:
    """The misbehaving board and the listener its redirect points to; threads of its own."""

    def __init__(self, sequence=()):
        self.sequence = list(sequence)
        self.big_bytes_sent = []
        self.elsewhere_hits = 0
        self.listener = self._listen()
        self.elsewhere = self._listen()
        self.port = self.listener.getsockname()[1]
        self.elsewhere_port = self.elsewhere.getsockname()[1]
        threading.Thread(target=self._serve, args=(self.listener, self._answer), daemon=True).start()
        threading.Thread(target=self._serve, args=(self.elsewhere, self._hit_elsewhere), daemon=True).start()

    @staticmethod
    def _listen():
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind(("127.0.0.1", 0))
        sock.listen(16)
        return sock

    def url(self, case):
        return "http://127.0.0.1:%d/%s" % (self.port, case)

    def _serve(self, listener, handle):
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=self._one, args=(conn, handle), daemon=True).start()

    def _one(self, conn, handle):
        with conn:
            try:
                conn.settimeout(10)
                request = self._read_request(conn)
                conn.settimeout(None)
                handle(conn, request)
            except OSError:
                pass

    @staticmethod
    def _read_request(conn):
        data = b""
        while b"\r\n\r\n" not in data and len(data) < 65536:
            part = conn.recv(65536)
            if not part:
                break
            data += part
        head, _, body = data.partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip() or 0)
        while len(body) < min(length, 1 << 20):
            part = conn.recv(65536)
            if not part:
                break
            body += part
        return head.split(b"\r\n")[0].decode("latin-1")

    def _answer(self, conn, request_line):
        parts = request_line.split(" ")
        path = parts[1] if len(parts) > 1 else "/"
        case = path.split("/")[1] if path.count("/") > 1 else ""
        if case == "next":
            case = self.sequence.pop(0) if self.sequence else "close"
        print("fake board: %s answers %s" % (case, path[:60]), flush=True)
        CASES.get(case, close_at_once)(conn, self)

    def _hit_elsewhere(self, conn, request_line):
        self.elsewhere_hits += 1
        print("redirect followed: %s" % request_line[:60], flush=True)
        conn.sendall(b"HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n{}")

    def close(self):
        for sock in (self.listener, self.elsewhere):
            sock.close()


def closed_port():
    """A port on 127.0.0.1 that nothing listens on (bound, then let go)."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind(("127.0.0.1", 0))
    port = sock.getsockname()[1]
    sock.close()
    return port


if __name__ == "__main__":
    board = Board(sys.argv[1:])
    print("listening on http://127.0.0.1:%d" % board.port, flush=True)
    time.sleep(600)
