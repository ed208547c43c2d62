#!/usr/bin/env python3
"""A MusicBrainz-format web service for the tests, on 127.0.0.1 only: it
answers GET /ws/2/discid/ID from answer files, or misbehaves on request.
It prints its port once it listens and ends by itself after --lifetime
seconds.

Answers (--answers DIR): DIR/discid/ID.json is the answer to a lookup of ID
without toc=; DIR/toc/ID.json the answer when toc= is given. A lookup with
no such file gets 404 and the service's error object.

--mode normal | busy (the first request gets 503 with Retry-After: 1) |
always-busy (every request gets 503, Retry-After: 30) | stall (a request is
held --stall seconds, unanswered) | garbage (an answer that is not JSON) |
huge (a 200 whose body never ends). --retry-after TEXT gives the 503s that
header instead.

--redirect HOST answers a request whose path does not start with /moved/
with a 302 to http://HOST:PORT/moved followed by the path and query (PORT
its own); a request under /moved/ is answered as it would be without it.

--log FILE gets a line per request: seconds since start, the path and
query, and the User-Agent, tab-separated.
"""
import argparse
import http.server
import json
import os
import sys
import threading
import time
import urllib.parse

START = time.monotonic()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "test-ws/1.0"
    requests = 0
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def send(self, status, body, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        args = self.server.args
        url = urllib.parse.urlsplit(self.path)
        with Handler.lock:
            Handler.requests += 1
            count = Handler.requests
            if args.log:
                with open(args.log, "a") as f:
                    f.write("%.3f\t%s\t%s\n" % (time.monotonic() - START, self.path, self.headers.get("User-Agent", "")))
        if args.mode == "stall":
            time.sleep(args.stall)
            return
        if args.redirect is not None:
            if not url.path.startswith("/moved/"):
                location = "http://%s:%d/moved%s" % (args.redirect, self.server.server_address[1], self.path)
                self.send_response(302)
                self.send_header("Location", location)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            url = url._replace(path=url.path[len("/moved"):])
        if args.mode == "always-busy" or (args.mode == "busy" and count == 1):
            retry = "30" if args.mode == "always-busy" else "1"
            if args.retry_after is not None:
                retry = args.retry_after
            body = b'{"error": "Your requests are exceeding the allowable rate limit."}'
            return self.send(503, body, [("Retry-After", retry)])
        if args.mode == "garbage":
            return self.send(200, b"<html>\x00\xff not json")
        if args.mode == "huge":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.end_headers()
            chunk = b'{"releases": [' + b'{"title": "x"},' * 4096
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:  # the client hung up, as it should
                return
        prefix = "/ws/2/discid/"
        if not url.path.startswith(prefix):
            return self.send(404, b'{"error": "Not Found"}')
        discid = url.path[len(prefix):]
        query = urllib.parse.parse_qs(url.query)
        folder = "toc" if "toc" in query else "discid"
        path = os.path.join(args.answers, folder, discid + ".json")
        if "/" in discid or not os.path.isfile(path):
            return self.send(404, json.dumps({"error": "Not Found", "help": "For usage, please see the docs"}).encode())
        with open(path, "rb") as f:
            self.send(200, f.read())


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--answers", required=True)
    parser.add_argument("--mode", default="normal",
                        choices=["normal", "busy", "always-busy", "stall", "garbage", "huge"])
    parser.add_argument("--stall", type=float, default=12.0)
    parser.add_argument("--lifetime", type=float, default=60.0)
    parser.add_argument("--retry-after")
    parser.add_argument("--redirect")
    parser.add_argument("--log")
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.args = args
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    time.sleep(args.lifetime)
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main())
