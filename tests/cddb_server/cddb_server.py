#!/usr/bin/env python3
"""A CDDB server for the tests, on 127.0.0.1 only: the CDDB protocol on one
port and CDDB over HTTP on another, answering query and read from entry
files, or misbehaving on request. It prints "CDDBP_PORT HTTP_PORT" once it
listens and ends by itself after --lifetime seconds.

Fixtures (--entries DIR): DIR/CATEGORY/DISCID holds an entry, sent as it is
(bytes, any encoding). A query for DISCID finds every such file, in the
order of the category names: one is an exact match (200), several a list of
exact matches (210). DIR/inexact holds lines "QUERYID CATEGORY DISCID": the
entry CATEGORY/DISCID answers a query for QUERYID as an inexact match (211).

--mode normal | refuse (the ports refuse connections) | stall (a connection
is accepted and never answered) | garbage (the query gets an answer that is
not CDDB) | cut (a read sends half the entry and hangs up) | endless (a
read sends entry lines as fast as it can, never the closing dot) | trickle
(likewise, a line every 50 ms) | unregistered (the greeting, or over HTTP
the query, is answered "500 Unknown developer email") | keepalive (over
HTTP, each answer says its Content-Length and the connection is held open).
"""
import argparse
import os
import socket
import sys
import threading
import time
import urllib.parse

BANNER = b"201 test CDDBP server v1.0 ready at " + time.strftime("%a %b %d %H:%M:%S %Y").encode() + b"\r\n"


def entries_for(root, discid):
    found = []
    if not os.path.isdir(root):
        return found
    for category in sorted(os.listdir(root)):
        path = os.path.join(root, category, discid)
        if os.path.isfile(path):
            found.append((category, discid, path))
    return found


def dtitle(path):
    with open(path, "rb") as f:
        for line in f:
            if line.startswith(b"DTITLE="):
                return line[len(b"DTITLE="):].rstrip(b"\r\n")
    return b"(no title)"


def inexact_for(root, queryid):
    found = []
    listing = os.path.join(root, "inexact")
    if os.path.isfile(listing):
        with open(listing) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3 and parts[0] == queryid:
                    path = os.path.join(root, parts[1], parts[2])
                    if os.path.isfile(path):
                        found.append((parts[1], parts[2], path))
    return found


class Server:
    def __init__(self, args):
        self.args = args
        self.log_lock = threading.Lock()

    def log(self, text):
        if self.args.log:
            with self.log_lock, open(self.args.log, "a") as f:
                f.write(text + "\n")

    def query(self, words):
        # cddb query DISCID NTRACKS OFFSETS... SECONDS
        if len(words) < 5:
            return b"500 Command syntax error\r\n"
        discid = words[2].lower()
        self.log("query " + discid)
        if self.args.mode == "garbage":
            return b"200 \x01\xff\xfe this is not \x00 CDDB\r\n"
        exact = entries_for(self.args.entries, discid)
        if len(exact) == 1:
            category, ident, path = exact[0]
            return b"200 %s %s %s\r\n" % (category.encode(), ident.encode(), dtitle(path))
        if exact:
            lines = [b"210 Found exact matches, list follows (until terminating `.')\r\n"]
        else:
            exact = inexact_for(self.args.entries, discid)
            if not exact:
                return b"202 No match for disc ID %s.\r\n" % discid.encode()
            lines = [b"211 Found inexact matches, list follows (until terminating `.')\r\n"]
        for category, ident, path in exact:
            lines.append(b"%s %s %s\r\n" % (category.encode(), ident.encode(), dtitle(path)))
        lines.append(b".\r\n")
        return b"".join(lines)

    def read(self, words):
        # cddb read CATEGORY DISCID
        if len(words) != 4 or "/" in words[2] or "/" in words[3] or words[2].startswith("."):
            return b"500 Command syntax error\r\n", False
        self.log("read %s %s" % (words[2], words[3]))
        path = os.path.join(self.args.entries, words[2], words[3].lower())
        if not os.path.isfile(path):
            return b"401 %s %s No such CD entry in database.\r\n" % (words[2].encode(), words[3].encode()), False
        with open(path, "rb") as f:
            body = f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        head = b"210 %s %s CD database entry follows (until terminating `.')\r\n" % (words[2].encode(), words[3].encode())
        if self.args.mode in ("endless", "trickle"):
            return head + body.split(b"EXTD=")[0], "endless"
        if self.args.mode == "cut":
            return head + body[: len(body) // 2], True
        return head + body + b".\r\n", False

    def command(self, line):
        """The answer to one command line, and whether to hang up after it."""
        words = line.decode("latin-1").split()
        if not words:
            return b"500 Unrecognized command\r\n", False
        verb = words[0].lower()
        if verb == "quit":
            return b"230 Closing connection.  Goodbye.\r\n", True
        if verb == "proto":
            return b"201 OK, CDDB protocol level now: 6\r\n", False
        if verb == "cddb" and len(words) > 1:
            sub = words[1].lower()
            if self.args.mode == "unregistered" and sub in ("hello", "query"):
                return b"500 Unknown developer email\r\n", True
            if sub == "hello":
                self.log("hello " + " ".join(words[2:4]))
                return b"200 Hello and welcome\r\n", False
            if sub == "query":
                return self.query(words), False
            if sub == "read":
                return self.read(words)
        return b"500 Unrecognized command\r\n", False

    def endless(self, conn):
        """Entry lines without end, until the client hangs up."""
        line = b"EXTT0=%s\r\n" % (b"x" * 60)
        while True:
            conn.sendall(line if self.args.mode == "trickle" else line * 64)
            if self.args.mode == "trickle":
                time.sleep(0.05)

    def stall(self, conn):
        time.sleep(self.args.stall)
        conn.close()

    def cddbp(self, conn):
        with conn:
            if self.args.mode == "stall":
                return self.stall(conn)
            conn.sendall(BANNER)
            data = b""
            while True:
                chunk = conn.recv(4096)
                if not chunk:
                    return
                data += chunk
                while b"\n" in data:
                    line, data = data.split(b"\n", 1)
                    answer, close = self.command(line.strip())
                    conn.sendall(answer)
                    if close == "endless":
                        return self.endless(conn)
                    if close:
                        return

    def http(self, conn):
        with conn:
            if self.args.mode == "stall":
                return self.stall(conn)
            data = b""
            while b"\r\n\r\n" not in data and len(data) < 65536:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                data += chunk
            request = data.split(b"\r\n", 1)[0].decode("latin-1").split()
            if len(request) < 2 or request[0] != "GET":
                conn.sendall(b"HTTP/1.0 400 Bad Request\r\n\r\n")
                return
            url = urllib.parse.urlsplit(request[1])
            self.log("http " + url.path)
            if url.path != self.args.path:
                conn.sendall(b"HTTP/1.0 404 Not Found\r\n\r\n")
                return
            cmd = urllib.parse.parse_qs(url.query).get("cmd", [""])[0]
            answer, close = self.command(cmd.encode("latin-1"))
            if self.args.mode == "keepalive":  # says how long the body is, then holds the connection
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n\r\n" % len(answer) + answer)
                return self.stall(conn)
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + answer)
            if close == "endless":
                self.endless(conn)

    def serve(self, listener, handler):
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            conn.settimeout(self.args.lifetime)
            threading.Thread(target=self.guard, args=(handler, conn), daemon=True).start()

    def guard(self, handler, conn):
        try:
            handler(conn)
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--entries", required=True)
    parser.add_argument("--mode", default="normal", choices=["normal", "refuse", "stall", "garbage", "cut", "endless", "trickle", "unregistered",
                                                     "keepalive"])
    parser.add_argument("--stall", type=float, default=30.0, help="seconds a stalled connection is held")
    parser.add_argument("--lifetime", type=float, default=60.0, help="seconds until the server ends")
    parser.add_argument("--path", default="/~cddb/cddb.cgi", help="the HTTP path that answers")
    parser.add_argument("--log", help="a file that gets a line per command")
    args = parser.parse_args()

    server = Server(args)
    listeners = []
    for _ in range(2):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.bind(("127.0.0.1", 0))
        if args.mode != "refuse":  # a bound socket that does not listen refuses connections
            s.listen(16)
        listeners.append(s)
    print("%d %d" % (listeners[0].getsockname()[1], listeners[1].getsockname()[1]), flush=True)
    if args.mode != "refuse":
        threading.Thread(target=server.serve, args=(listeners[0], server.cddbp), daemon=True).start()
        threading.Thread(target=server.serve, args=(listeners[1], server.http), daemon=True).start()
    time.sleep(args.lifetime)
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main())
