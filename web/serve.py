#!/usr/bin/env python3
"""Serves the page's folder on 127.0.0.1 as a deployer should serve it.

  serve.py FOLDER [--port N] [--plain] [--header 'Name: value']...
                  [--idle-timeout SECONDS] [--connections N]

- Cache-Control: the parts, whose names carry their build
  (name.0123456789abcdef.js), may be kept for a year unasked
  ("public, max-age=31536000, immutable") when they are answered (200, or 304
  to a browser that has them); everything else, index.html first, is
  "no-cache": the browser asks each time whether it has changed, so that a new
  version is seen on the next visit and never mixed with an old one. An error
  answer is "no-store": a part that is missing now may be there in a moment.
- Each answer carries an ETag made of the file's bytes, and 304 comes only for
  the very bytes the browser has (If-None-Match, or an If-Modified-Since equal
  to the file's date): a folder put back to an older build is seen on the
  next reload, although its files are older than the browser's.
- The page's files go gzip-compressed to a browser that accepts it.
- Content-Security-Policy: the strict one the page runs under.
With --plain none of that: a static server that adds nothing but the --header
lines, its caching as Python's own http.server has it.

Either way it answers only with files inside FOLDER (a link that leads out of
it is not followed, a hidden file is not shown), lists no folder, answers every request (a request line it
cannot read gets 400, 414 or 505, a TLS hello 400), drops a connection that
sends nothing for --idle-timeout seconds (20) and keeps at most --connections
(64) at once, answering 503 beyond them. A --header that is not one HTTP
header line is refused at the start. Prints "Serving HTTP on 127.0.0.1 port N
..." once it listens."""
import argparse
import email.utils
import functools
import gzip
import hashlib
import http.server
import io
import os
import re
import socket
import sys
import threading
import urllib.parse

BUILD_NAMED = re.compile(r"\.[0-9a-f]{16}\.[a-z]+$")
IMMUTABLE = "public, max-age=31536000, immutable"
POLICY = "script-src 'self' 'wasm-unsafe-eval'; object-src 'none'; base-uri 'none'"
COMPRESSED = {".html", ".js", ".wasm", ".data"}
# The first byte of a TLS record that carries a handshake: a browser that was
# told https:// for this plain-HTTP server.
TLS_HANDSHAKE = 0x16
# A header name (RFC 9110's token) and a value without line breaks or NUL.
HEADER_NAME = re.compile(r"^[!#$%&'*+.^_`|~0-9A-Za-z-]+$")
HEADER_VALUE = re.compile(r"^[^\r\n\0]*$")
# The server frames its answers itself: one of these given on the command line
# would make the browser read them wrong.
FRAMING = {"content-length", "transfer-encoding", "connection"}
# How long, after an answer, the input a client still sends is read and thrown
# away, so that closing the socket does not reset the connection before the
# client has read the answer (as after a 414 to a URL of megabytes).
LINGER_SECONDS = 2
LINGER_BYTES = 1 << 20


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".js": "text/javascript", ".wasm": "application/wasm",
                      ".data": "application/octet-stream"}
    # path -> (what the file's stat says, etag, bytes, gzip bytes or None);
    # only the page's few files, so it stays small.
    cache = {}
    cache_lock = threading.Lock()
    # Every answer has its status line and headers, even to a request line
    # that is no HTTP at all: with the base class's HTTP/0.9 a client that
    # sent "GET / FOO" would read a page of HTML with no status.
    default_request_version = "HTTP/1.0"

    def __init__(self, *args, plain, headers, idle_timeout, **kwargs):
        self.plain = plain
        self.extra_headers = headers
        self.timeout = idle_timeout  # StreamRequestHandler puts it on the socket
        self.file = None       # the file this request is answered with
        self.status = None     # the status of the answer under way
        super().__init__(*args, **kwargs)

    def log_message(self, format, *args):
        pass  # a request a line would bury what the caller prints

    def handle(self):
        # A TLS hello has no line end to wait for: it is answered at once.
        try:
            first = self.connection.recv(1, socket.MSG_PEEK)
        except OSError:  # a timeout included: nothing was asked
            return
        if first and first[0] == TLS_HANDSHAKE:
            self.requestline, self.request_version, self.command = "", "HTTP/1.0", ""
            self.close_connection = True
            self.send_error(400, "Bad request",
                            "This server speaks plain HTTP: open its address with http://.")
            return
        super().handle()

    def handle_one_request(self):
        self.file = self.status = None
        super().handle_one_request()

    def send_response_only(self, code, message=None):
        self.status = code
        super().send_response_only(code, message)

    def end_headers(self):
        if self.status < 200:  # 100 Continue: the answer itself follows
            super().end_headers()
            return
        if not self.plain:
            if self.status >= 400:
                cache = "no-store"
            elif self.file and self.status in (200, 206, 304) and BUILD_NAMED.search(self.file):
                cache = IMMUTABLE
            else:
                cache = "no-cache"
            self.send_header("Cache-Control", cache)
            self.send_header("Content-Security-Policy", POLICY)
            if self.file and os.path.splitext(self.file)[1] in COMPRESSED:
                self.send_header("Vary", "Accept-Encoding")
        for name, value in self.extra_headers:
            self.send_header(name, value)
        super().end_headers()

    def list_directory(self, path):
        self.send_error(404)
        return None

    # An error of ours while answering is still an answer, if one has not begun.
    def do_GET(self):
        self.answer(super().do_GET)

    def do_HEAD(self):
        self.answer(super().do_HEAD)

    def answer(self, method):
        try:
            method()
        except (ConnectionError, TimeoutError):
            self.close_connection = True
        except Exception:
            self.close_connection = True
            if self.status is None:
                self.send_error(500)
            raise

    # The file inside the folder that this request's path names, "/" for a
    # folder that has an index.html but was asked for without its final slash,
    # or None. Links are followed only as far as they stay inside the folder.
    def resolve(self):
        url_path = urllib.parse.urlsplit(self.path).path
        # Nor hidden files: among them those an install is still writing.
        if any(word.startswith(".") for word in urllib.parse.unquote(url_path).split("/")):
            return None
        root = os.path.realpath(self.directory)
        try:
            path = os.path.realpath(self.translate_path(self.path))
            if os.path.isdir(path):
                index = os.path.realpath(os.path.join(path, "index.html"))
                if not os.path.isfile(index) or not index.startswith(root + os.sep):
                    return None
                return index if url_path.endswith("/") else "/"
        except ValueError:  # a NUL in the path
            return None
        if url_path.endswith("/") or not path.startswith(root + os.sep):
            return None
        return path if os.path.isfile(path) else None

    # What the base class opens is the file resolve() found.
    def translate_path(self, path):
        return self.file if self.file else super().translate_path(path)

    def send_head(self):
        found = self.resolve()
        if found is None:
            self.send_error(404)
            return None
        if found == "/":
            parts = urllib.parse.urlsplit(self.path)
            self.send_response(301)
            self.send_header("Location", urllib.parse.urlunsplit(
                ("", "", parts.path + "/", parts.query, parts.fragment)))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        self.file = found
        if self.plain:
            return super().send_head()
        try:
            stat, etag, body, packed = self.read(found)
        except OSError:
            self.file = None
            self.send_error(404)
            return None
        accepted = re.split(r"\s*,\s*", self.headers.get("Accept-Encoding", ""))
        compressed = packed is not None and any(a.split(";")[0].strip() == "gzip"
                                                for a in accepted)
        if compressed:
            body, etag = packed, etag[:-1] + '-gzip"'
        modified = self.date_time_string(stat.st_mtime)
        if self.unchanged(etag, modified):
            self.send_response(304)
            self.send_header("ETag", etag)
            self.send_header("Last-Modified", modified)
            self.end_headers()
            return None
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(found))
        if compressed:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", modified)
        self.end_headers()
        return io.BytesIO(body)

    # Whether the browser's copy is this one: If-None-Match names its ETag (or
    # is "*"), or, without If-None-Match, If-Modified-Since is the file's date
    # to the second. A date after the file's is no match: the browser's copy
    # is of a file that has since been put back to an older one.
    def unchanged(self, etag, modified):
        wanted = self.headers.get("If-None-Match")
        if wanted is not None:
            tags = [tag.strip() for tag in wanted.split(",")]
            return "*" in tags or etag in (t[2:] if t.startswith("W/") else t for t in tags)
        since = self.headers.get("If-Modified-Since")
        if since is None:
            return False
        try:
            return (email.utils.parsedate_to_datetime(since).timestamp() ==
                    email.utils.parsedate_to_datetime(modified).timestamp())
        except (TypeError, ValueError, IndexError, OverflowError):
            return False

    # The file's stat, ETag, bytes and gzip bytes (None for a file that is not
    # compressed), all of one reading of it.
    def read(self, path):
        with open(path, "rb") as file:
            stat = os.fstat(file.fileno())
            key = (stat.st_dev, stat.st_ino, stat.st_size, stat.st_mtime_ns, stat.st_ctime_ns)
            with self.cache_lock:
                cached = self.cache.get(path)
            if cached and cached[0] == key:
                return (stat,) + cached[1:]
            body = file.read()
        etag = '"' + hashlib.sha256(body).hexdigest()[:32] + '"'
        packed = (gzip.compress(body, mtime=0)
                  if os.path.splitext(path)[1] in COMPRESSED else None)
        with self.cache_lock:
            if len(self.cache) > 64:
                self.cache.clear()
            self.cache[path] = (key, etag, body, packed)
        return stat, etag, body, packed


class Server(http.server.ThreadingHTTPServer):
    request_queue_size = 64

    def __init__(self, address, handler, connections):
        self.slots = threading.BoundedSemaphore(connections)
        super().__init__(address, handler)

    def process_request(self, request, client_address):
        if not self.slots.acquire(blocking=False):
            try:
                request.settimeout(1)
                request.sendall(b"HTTP/1.0 503 Service Unavailable\r\nRetry-After: 1\r\n"
                                b"Content-Length: 0\r\nConnection: close\r\n\r\n")
            except OSError:
                pass
            self.shutdown_request(request)
            return
        try:
            super().process_request(request, client_address)
        except BaseException:
            self.slots.release()
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()

    def shutdown_request(self, request):
        try:
            request.shutdown(socket.SHUT_WR)
            request.settimeout(LINGER_SECONDS)
            for _ in range(LINGER_BYTES // 65536):
                if not request.recv(65536):
                    break
        except OSError:
            pass
        self.close_request(request)

    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            super().handle_error(request, client_address)


def header_line(line):
    name, colon, value = line.partition(":")
    name, value = name.strip(), value.strip()
    if not colon or not HEADER_NAME.match(name) or not HEADER_VALUE.match(value):
        raise argparse.ArgumentTypeError(f"not a header line 'Name: value': {line!r}")
    if name.lower() in FRAMING:
        raise argparse.ArgumentTypeError(f"{name} is the server's own to send: {line!r}")
    return name, value


def positive(kind):
    def parse(text):
        try:
            value = kind(text)
        except ValueError:
            value = 0
        if not 0 < value < 1e6:
            raise argparse.ArgumentTypeError(f"not a positive number: {text!r}")
        return value
    return parse


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--plain", action="store_true")
    parser.add_argument("--header", action="append", default=[], type=header_line)
    parser.add_argument("--idle-timeout", type=positive(float), default=20)
    parser.add_argument("--connections", type=positive(int), default=64)
    args = parser.parse_args()
    if not os.path.isdir(args.folder):
        parser.error(f"no such folder: {args.folder}")
    handler = functools.partial(Handler, plain=args.plain, headers=args.header,
                                idle_timeout=args.idle_timeout,
                                directory=os.path.abspath(args.folder))
    server = Server(("127.0.0.1", args.port), handler, args.connections)
    port = server.server_address[1]
    print(f"Serving HTTP on 127.0.0.1 port {port} (http://127.0.0.1:{port}/) ...", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
