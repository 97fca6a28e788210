#!/usr/bin/python3
"""Tests of web/serve.py, the page's server, over raw sockets on 127.0.0.1: the
answers to requests it cannot read, what it serves of its folder and what not,
its caching headers and validators, its refusal of bad --header lines, its
bound on idle and simultaneous connections; and, with the browser build's
folder, that installing the page over a folder being served never shows a
visitor a partly written file.

    serve_test.py [BUILD_WEB_DIR] [unittest options]
"""
import email.utils
import gzip
import hashlib
import os
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "serve.py")
BUILD_DIR = None
IMMUTABLE = "public, max-age=31536000, immutable"
PART = "page.0123456789abcdef.js"
# How long a reply may take before the test calls the server silent: far above
# what an answer takes, so that only a server that never answers reaches it.
SILENT = 20


class Server:
    """serve.py on a folder, on a port of its own; stop() ends it."""

    def __init__(self, folder, *args):
        self.process = subprocess.Popen([sys.executable, "-u", SERVER, folder, *args],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        found = re.search(r"port (\d+)", line)
        if not found:
            self.process.kill()
            raise AssertionError(f"serve.py did not start: {line}{self.process.stderr.read()}")
        self.port = int(found.group(1))

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=SILENT)

    def raw(self, request):
        """Sends `request` as it stands and reads until the server closes: the
        answer as (status, headers with lower-case names, body); status None
        for a connection closed with no answer."""
        with self.connect() as sock:
            sock.sendall(request)
            return parse(read_to_end(sock))

    def get(self, path, **headers):
        lines = "".join(f"{name.replace('_', '-')}: {value}\r\n" for name, value in headers.items())
        return self.raw(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n{lines}\r\n".encode("latin-1"))


def read_to_end(sock):
    chunks = []
    try:
        while chunk := sock.recv(65536):
            chunks.append(chunk)
    except socket.timeout:
        raise AssertionError(f"no end of the answer in {SILENT} s: {b''.join(chunks)[:200]!r}")
    return b"".join(chunks)


def parse(answer):
    if not answer:
        return None, {}, b""
    head, _, body = answer.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = re.match(r"HTTP/1\.[01] (\d{3}) ", lines[0])
    assert status, f"not an HTTP answer: {answer[:200]!r}"
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers.setdefault(name.strip().lower(), []).append(value.strip())
    return int(status.group(1)), {k: ", ".join(v) for k, v in headers.items()}, body


def read(path):
    with open(path, "rb") as file:
        return file.read()


def tls_hello():
    """The first bytes a TLS client sends: its ClientHello, made by Python's ssl."""
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    client = context.wrap_bio(incoming, outgoing, server_hostname="localhost")
    try:
        client.do_handshake()
    except ssl.SSLWantReadError:
        pass
    return outgoing.read()


def make_site(root):
    """A page folder with a part, a folder with no index.html, links that stay
    inside it and links that lead out of it; and a secret beside it."""
    site = os.path.join(root, "site")
    os.makedirs(os.path.join(site, "bare"))
    os.makedirs(os.path.join(site, "page"))
    os.makedirs(os.path.join(site, ".hidden"))
    os.makedirs(os.path.join(root, "outside"))
    files = {"index.html": b"<p>the page</p>\n", PART: b"// the part\n" * 100,
             "bare/notes.txt": b"not to be listed\n", "page/index.html": b"<p>inner</p>\n",
             ".index.html.0a1b.installing": b"<p>half a pa", ".hidden/index.html": b"hidden\n"}
    for name, content in files.items():
        with open(os.path.join(site, name), "wb") as out:
            out.write(content)
    with open(os.path.join(root, "outside", "secret.txt"), "wb") as out:
        out.write(b"secret\n")
    os.symlink(os.path.join(root, "outside", "secret.txt"), os.path.join(site, "secret.txt"))
    os.symlink(os.path.join(root, "outside"), os.path.join(site, "out"))
    os.symlink("../outside/secret.txt", os.path.join(site, "relative.html"))
    os.symlink("index.html", os.path.join(site, "same.html"))
    os.symlink(os.path.join(root, "outside"), os.path.join(site, "linked-page"))
    with open(os.path.join(root, "outside", "index.html"), "wb") as out:
        out.write(b"<p>outside</p>\n")
    return site, files


class ServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="corvane-serve-")
        cls.site, cls.files = make_site(cls.root)
        cls.servers = {"deployer": Server(cls.site), "plain": Server(cls.site, "--plain")}

    @classmethod
    def tearDownClass(cls):
        for server in cls.servers.values():
            server.stop()
        shutil.rmtree(cls.root)

    # Request lines and requests that cannot be served as asked, and the status
    # each gets, in both modes: an answer, never a closed connection.
    BAD_REQUESTS = [
        ("a URL over 64 KiB", b"GET /" + b"a" * 70000 + b" HTTP/1.1\r\n\r\n", 414),
        ("a URL of a megabyte", b"GET /" + b"a" * (1 << 20) + b" HTTP/1.1\r\n\r\n", 414),
        ("a version that is no HTTP version", b"GET / FOO\r\n\r\n", 400),
        ("four words", b"GET / HTTP/1.1 more\r\n\r\n", 400),
        ("HTTP/2.0", b"GET / HTTP/2.0\r\n\r\n", 505),
        ("a TLS hello", tls_hello(), 400),
        ("binary bytes", bytes(range(1, 256)) + b"\r\n\r\n", 400),
        ("an unknown method", b"BREW / HTTP/1.1\r\n\r\n", 501),
        ("a header line over 64 KiB", b"GET / HTTP/1.1\r\nX: " + b"x" * 70000 + b"\r\n\r\n", 431),
        ("a NUL in the path", b"GET /%00 HTTP/1.1\r\n\r\n", 404),
        ("a path of non-ASCII bytes", "GET /é%FF%20x HTTP/1.1\r\n\r\n".encode("latin-1"), 404),
    ]

    def test_every_request_gets_an_answer(self):
        for mode, server in self.servers.items():
            for what, request, expected in self.BAD_REQUESTS:
                with self.subTest(mode=mode, request=what):
                    status, headers, _ = server.raw(request)
                    self.assertEqual(status, expected)
                    if mode == "deployer":
                        self.assertEqual(headers.get("cache-control"), "no-store")

    def test_a_tls_client_is_told_at_once(self):
        # It fails on an answer that is no TLS, rather than waiting for one or
        # finding the connection closed.
        context = ssl.create_default_context()
        with self.servers["deployer"].connect() as sock:
            with self.assertRaises(ssl.SSLError) as raised:
                context.wrap_socket(sock, server_hostname="localhost")
        self.assertEqual(raised.exception.reason, "WRONG_VERSION_NUMBER", raised.exception)

    # Paths and what each answers with: the file's bytes, a redirect, or 404
    # for what is outside the folder, a link out of it, or a folder to list.
    PATHS = [
        ("/", 200, "index.html"),
        ("/index.html", 200, "index.html"),
        (f"/{PART}", 200, PART),
        ("/same.html", 200, "index.html"),       # a link inside the folder
        ("/page/", 200, "page/index.html"),
        ("/page", 301, "/page/"),
        ("/page?x=1", 301, "/page/?x=1"),
        ("/bare/", 404, None),                   # a folder without index.html
        ("/bare", 404, None),
        ("/bare/notes.txt", 200, "bare/notes.txt"),
        ("/secret.txt", 404, None),              # links that lead out
        ("/relative.html", 404, None),
        ("/out/secret.txt", 404, None),
        ("/out/", 404, None),
        ("/linked-page/", 404, None),
        ("/linked-page", 404, None),
        ("/../outside/secret.txt", 404, None),
        ("/%2e%2e/outside/secret.txt", 404, None),
        ("/missing.html", 404, None),
        ("/.index.html.0a1b.installing", 404, None),  # hidden files and folders
        ("/.hidden/", 404, None),
        ("/.hidden/index.html", 404, None),
        ("/%2ehidden/index.html", 404, None),
    ]

    def test_only_files_inside_the_folder_and_no_listing(self):
        for mode, server in self.servers.items():
            for path, expected, what in self.PATHS:
                with self.subTest(mode=mode, path=path):
                    status, headers, body = server.get(path)
                    self.assertEqual(status, expected)
                    if status == 200:
                        self.assertEqual(body, self.files[what])
                    elif status == 301:
                        self.assertEqual(headers["location"], what)
                    else:
                        self.assertNotIn(b"secret", body)
                        self.assertNotIn(b"notes.txt", body)

    def test_a_folder_without_index_html_is_not_listed(self):
        folder = os.path.join(self.root, "no-index")
        os.makedirs(folder)
        with open(os.path.join(folder, PART), "wb") as out:
            out.write(b"// a part\n")
        for args in ([], ["--plain"]):
            server = Server(folder, *args)
            try:
                with self.subTest(args=args):
                    status, _, body = server.get("/")
                    self.assertEqual(status, 404)
                    self.assertNotIn(PART.encode(), body)
            finally:
                server.stop()

    # The Cache-Control of each answer: a year only for a part that is there.
    CACHING = [
        ("/", 200, "no-cache"),
        (f"/{PART}", 200, IMMUTABLE),
        ("/missing.0123456789abcdef.js", 404, "no-store"),
        ("/bare/other.0123456789abcdef.wasm", 404, "no-store"),
        (f"/{PART}/", 404, "no-store"),
        ("/secret.0123456789abcdef.txt", 404, "no-store"),
    ]

    def test_only_a_part_that_is_there_is_kept_for_a_year(self):
        os.symlink(os.path.join(self.root, "outside", "secret.txt"),
                   os.path.join(self.site, "secret.0123456789abcdef.txt"))
        try:
            for path, status, cache in self.CACHING:
                with self.subTest(path=path):
                    answer = self.servers["deployer"].get(path)
                    self.assertEqual(answer[:2][0], status)
                    self.assertEqual(answer[1].get("cache-control"), cache)
        finally:
            os.remove(os.path.join(self.site, "secret.0123456789abcdef.txt"))

    def test_a_folder_put_back_to_an_older_build_is_seen(self):
        server = self.servers["deployer"]
        page = os.path.join(self.root, "site", "rolled.html")
        newer, older = b"<p>build B</p>\n", b"<p>build A, a longer one</p>\n"
        with open(page, "wb") as out:
            out.write(newer)
        try:
            for encoding in ("identity", "gzip"):
                with self.subTest(encoding=encoding):
                    with open(page, "wb") as out:
                        out.write(newer)
                    status, seen, body = server.get("/rolled.html", Accept_Encoding=encoding)
                    self.assertEqual(status, 200)
                    self.assertEqual(gzip.decompress(body) if encoding == "gzip" else body, newer)
                    validators = {"If-None-Match": seen["etag"],
                                  "If-Modified-Since": seen["last-modified"]}
                    # The browser's own copy is still the file's: 304, and the
                    # part keeps what the first answer said.
                    status, again, _ = server.get("/rolled.html", Accept_Encoding=encoding,
                                                  **validators)
                    self.assertEqual(status, 304)
                    self.assertEqual(again["etag"], seen["etag"])
                    self.assertEqual(again["cache-control"], "no-cache")
                    # Put back: the bytes of build A, with A's older date.
                    with open(page, "wb") as out:
                        out.write(older)
                    an_hour_ago = time.time() - 3600
                    os.utime(page, (an_hour_ago, an_hour_ago))
                    for only in (validators, {"If-Modified-Since": seen["last-modified"]},
                                 {"If-None-Match": seen["etag"]}):
                        status, _, body = server.get("/rolled.html", Accept_Encoding=encoding,
                                                     **{k.replace("-", "_"): v
                                                        for k, v in only.items()})
                        self.assertEqual(status, 200, only)
                        self.assertEqual(gzip.decompress(body) if encoding == "gzip" else body,
                                         older)
        finally:
            os.remove(page)

    def test_validators(self):
        server = self.servers["deployer"]
        _, plain, _ = server.get(f"/{PART}")
        _, packed, _ = server.get(f"/{PART}", Accept_Encoding="gzip")
        self.assertNotEqual(plain["etag"], packed["etag"], "two bytes, one ETag")
        self.assertEqual(plain["vary"], "Accept-Encoding")
        modified = email.utils.parsedate_to_datetime(plain["last-modified"]).timestamp()
        later = email.utils.formatdate(modified + 60, usegmt=True)
        cases = [
            ({"If-None-Match": plain["etag"]}, 304),
            ({"If-None-Match": f'"other", {plain["etag"]}'}, 304),
            ({"If-None-Match": "W/" + plain["etag"]}, 304),
            ({"If-None-Match": "*"}, 304),
            ({"If-None-Match": '"other"'}, 200),
            ({"If-None-Match": packed["etag"]}, 200),  # that of the gzip bytes
            ({"If-Modified-Since": plain["last-modified"]}, 304),
            ({"If-Modified-Since": later}, 200),
            ({"If-Modified-Since": "yesterday"}, 200),
            ({"If-None-Match": '"other"', "If-Modified-Since": plain["last-modified"]}, 200),
        ]
        for headers, expected in cases:
            with self.subTest(headers=headers):
                status, answer, body = server.get(f"/{PART}",
                                                  **{k.replace("-", "_"): v
                                                     for k, v in headers.items()})
                self.assertEqual(status, expected)
                self.assertEqual(answer["cache-control"], IMMUTABLE)
                self.assertEqual(body, self.files[PART] if expected == 200 else b"")
                if expected == 304:
                    self.assertEqual(answer["etag"], plain["etag"])

    def test_extra_headers_on_every_answer(self):
        server = Server(self.site, "--plain", "--header", "X-Test:  one, two ",
                        "--header", "X-Empty:")
        try:
            for request in (b"GET / HTTP/1.1\r\n\r\n", b"GET /missing HTTP/1.1\r\n\r\n",
                            b"GET / FOO\r\n\r\n", b"GET /" + b"a" * 70000 + b" HTTP/1.1\r\n\r\n"):
                with self.subTest(request=request[:20]):
                    status, headers, _ = server.raw(request)
                    self.assertIsNotNone(status)
                    self.assertEqual(headers.get("x-test"), "one, two")
                    self.assertEqual(headers.get("x-empty"), "")
        finally:
            server.stop()

    BAD_ARGUMENTS = [
        ["--header", "NoColon"],
        ["--header", ": a value without a name"],
        ["--header", "Two Words: value"],
        ["--header", "X-Line: one\r\nX-Injected: two"],
        ["--header", "Content-Length: 3"],
        ["--header", "connection: keep-alive"],
        ["--header", "X-Ok: fine", "--header", "broken"],
        ["--idle-timeout", "0"],
        ["--idle-timeout", "nan"],
        ["--idle-timeout", "inf"],
        ["--connections", "0"],
        ["--connections", "many"],
    ]

    def test_bad_arguments_are_refused_at_the_start(self):
        for args in self.BAD_ARGUMENTS:
            with self.subTest(args=args):
                run = subprocess.run([sys.executable, SERVER, self.site, *args],
                                     capture_output=True, text=True, timeout=SILENT)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertEqual(run.stdout, "")
                self.assertIn("usage:", run.stderr)
        run = subprocess.run([sys.executable, SERVER, os.path.join(self.root, "no such")],
                             capture_output=True, text=True, timeout=SILENT)
        self.assertEqual(run.returncode, 2, run.stderr)
        self.assertIn("no such folder", run.stderr)

    def test_idle_connections_are_dropped(self):
        server = Server(self.site, "--idle-timeout", "0.5")
        try:
            for sent in (b"", b"GET / HT", b"GET / HTTP/1.1\r\nHost: x\r\n"):
                with self.subTest(sent=sent):
                    with server.connect() as sock:
                        sock.sendall(sent)
                        # Closed by the server, long before SILENT.
                        self.assertIn(parse(read_to_end(sock))[0], (None, 408))
        finally:
            server.stop()

    def test_connections_beyond_the_limit_get_503_and_the_slots_come_back(self):
        server = Server(self.site, "--connections", "3")
        try:
            idle = [server.connect() for _ in range(3)]
            # Each holds a slot once the server has taken it: a request on a
            # fourth connection is refused, not left waiting.
            self.assertEqual(server.get("/")[0], 503)
            for sock in idle:
                sock.close()
            # The slots come back as the server sees the three closed; until
            # then the answer can only be 503.
            statuses = []
            while len(statuses) < 200 and (not statuses or statuses[-1] != 200):
                statuses.append(server.get("/")[0])
            self.assertEqual(statuses[-1], 200, statuses)
            self.assertEqual(set(statuses[:-1]) - {503}, set(), statuses)
        finally:
            server.stop()


# The installed page's folder, copied over by another install while a visitor
# fetches its files in a loop: each answer is a whole file of one of the two.
class InstallTest(unittest.TestCase):
    ROUNDS = 30

    def setUp(self):
        if not BUILD_DIR:
            self.skipTest("needs the browser build's folder as argument")

    def install(self, prefix, build=None):
        subprocess.run(["cmake", "--install", build or BUILD_DIR, "--prefix", prefix],
                       check=True, stdout=subprocess.DEVNULL)

    def test_an_install_over_a_served_folder_shows_no_partly_written_file(self):
        root = tempfile.mkdtemp(prefix="corvane-install-")
        try:
            prefix = os.path.join(root, "prefix")
            self.install(prefix)
            folder = os.path.join(prefix, "particle-corvane")
            names = sorted(os.listdir(folder))
            whole = {name: read(os.path.join(folder, name)) for name in names}
            # The other state of the folder: every file of the same name with
            # other bytes (a part twice as long, index.html with another
            # line), written in place each round as a plain copy would.
            other = {name: content + (b"<!-- before -->\n" if name == "index.html" else content)
                     for name, content in whole.items()}
            allowed = {name: {hashlib.sha256(whole[name]).digest(),
                              hashlib.sha256(other[name]).digest()} for name in names}
            server = Server(folder, "--plain")
            stop = threading.Event()
            seen, wrong = [], []

            def visit():
                while not stop.is_set():
                    for name in names:
                        status, _, body = server.get("/" + name)
                        seen.append(name)
                        if status != 200 or hashlib.sha256(body).digest() not in allowed[name]:
                            wrong.append((name, status, len(body)))
            visitor = threading.Thread(target=visit)
            visitor.start()
            try:
                for _ in range(self.ROUNDS):
                    for name in names:
                        # The test's own writes are whole files put in place
                        # at once: only the install can tear one.
                        temporary = os.path.join(root, name)
                        with open(temporary, "wb") as out:
                            out.write(other[name])
                        os.replace(temporary, os.path.join(folder, name))
                    self.install(prefix)
            finally:
                stop.set()
                visitor.join()
                server.stop()
            self.assertGreater(len(seen), self.ROUNDS, "the visitor fetched too little")
            self.assertEqual(wrong, [], f"of {len(seen)} answers")
            self.assertEqual(sorted(os.listdir(folder)), names, "files left beside the page")
            for name in names:
                self.assertEqual(read(os.path.join(folder, name)), whole[name], name)
        finally:
            shutil.rmtree(root)

    def test_what_a_stopped_install_left_goes_an_hour_later(self):
        root = tempfile.mkdtemp(prefix="corvane-install-")
        try:
            folder = os.path.join(root, "particle-corvane")
            os.makedirs(folder)
            leftovers = {".index.html.0123456789ab.installing": 2 * 3600,  # seconds ago
                         ".page.0123456789abcdef.js.ba9876543210.installing": 60}
            for name, age in leftovers.items():
                with open(os.path.join(folder, name), "wb") as out:
                    out.write(b"half")
                os.utime(os.path.join(folder, name), (time.time() - age,) * 2)
            self.install(root)
            hidden = sorted(name for name in os.listdir(folder) if name.startswith("."))
            # The younger one may be another install's, under way.
            self.assertEqual(hidden, [".page.0123456789abcdef.js.ba9876543210.installing"])
        finally:
            shutil.rmtree(root)


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    unittest.main()
