#!/usr/bin/env python3
"""Serves the page's folder on 127.0.0.1 as a deployer should serve it.

  serve.py FOLDER [--port N] [--plain] [--header 'Name: value']...

- Cache-Control: the parts, whose names carry their build
  (name.0123456789abcdef.js), may be kept for a year unasked
  ("public, max-age=31536000, immutable"); everything else, index.html first,
  is "no-cache": the browser asks each time whether it has changed, so that a
  new version is seen on the next visit and never mixed with an old one.
- The page's files go gzip-compressed to a browser that accepts it.
- Content-Security-Policy: the strict one the page runs under.
With --plain none of that: a static server that adds nothing but the --header
lines. Prints "Serving HTTP on 127.0.0.1 port N ..." once it listens."""
import argparse
import email.utils
import functools
import gzip
import http.server
import io
import os
import re
import sys
import urllib.parse

BUILD_NAMED = re.compile(r"\.[0-9a-f]{16}\.[a-z]+$")
IMMUTABLE = "public, max-age=31536000, immutable"
POLICY = "script-src 'self' 'wasm-unsafe-eval'; object-src 'none'; base-uri 'none'"
COMPRESSED = {".html", ".js", ".wasm", ".data"}


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".js": "text/javascript", ".wasm": "application/wasm",
                      ".data": "application/octet-stream"}
    compressed = {}  # path -> (mtime, size, gzip bytes)

    def __init__(self, *args, plain, headers, **kwargs):
        self.plain = plain
        self.extra_headers = headers
        super().__init__(*args, **kwargs)

    def log_message(self, format, *args):
        pass  # a request a line would bury what the caller prints

    def end_headers(self):
        if not self.plain:
            path = urllib.parse.urlsplit(self.path).path
            self.send_header("Cache-Control", IMMUTABLE if BUILD_NAMED.search(path) else "no-cache")
            self.send_header("Content-Security-Policy", POLICY)
            if os.path.splitext(self.file_path() or "")[1] in COMPRESSED:
                self.send_header("Vary", "Accept-Encoding")
        for name, value in self.extra_headers:
            self.send_header(name, value)
        super().end_headers()

    # The file a GET of this path answers with, or None.
    def file_path(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and urllib.parse.urlsplit(self.path).path.endswith("/"):
            path = os.path.join(path, "index.html")
        return path if os.path.isfile(path) else None

    def send_head(self):
        path = self.file_path()
        accepted = re.split(r"\s*,\s*", self.headers.get("Accept-Encoding", ""))
        if (self.plain or path is None or os.path.splitext(path)[1] not in COMPRESSED or
                not any(a.split(";")[0] == "gzip" for a in accepted)):
            return super().send_head()
        stat = os.stat(path)
        since = self.headers.get("If-Modified-Since")
        if since:
            try:
                if int(stat.st_mtime) <= email.utils.parsedate_to_datetime(since).timestamp():
                    self.send_response(304)
                    self.end_headers()
                    return None
            except (TypeError, ValueError):
                pass
        cached = self.compressed.get(path)
        if not cached or cached[:2] != (stat.st_mtime, stat.st_size):
            with open(path, "rb") as file:
                cached = (stat.st_mtime, stat.st_size, gzip.compress(file.read(), mtime=0))
            self.compressed[path] = cached
        body = cached[2]
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Last-Modified", self.date_time_string(stat.st_mtime))
        self.end_headers()
        return io.BytesIO(body)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--plain", action="store_true")
    parser.add_argument("--header", action="append", default=[])
    args = parser.parse_args()
    headers = [tuple(part.strip() for part in line.split(":", 1)) for line in args.header]
    handler = functools.partial(Handler, plain=args.plain, headers=headers,
                                directory=os.path.abspath(args.folder))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    port = server.server_address[1]
    print(f"Serving HTTP on 127.0.0.1 port {port} (http://127.0.0.1:{port}/) ...", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
