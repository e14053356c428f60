#!/usr/bin/python3
"""A local stand-in for the business directory in the web-search tests (127.0.0.1, a free port).

Prints "PORT <n>" once it listens. Serves the files of the folder given as the first
argument by their path (the query string is part of the file name: "/result/?kw=a&pg=2"
is the file "result/?kw=a&pg=2"; a missing file is tried without its query, then by its
path as sent, escapes and all; a path ending in "/" is its folder's "index.html"). Every request
is logged to requests.log in that folder as "<path>\t<User-Agent>\t<X-Test header>".
In a served file, "{pg}" and "{pg+1}" become the request's "pg" number (1 when it has none)
and that number plus one: a site whose every page links to a further one. A file
"<name>.content-type" beside a file holds the Content-Type its answers carry.

Special paths:
  /stall          answers nothing for 30 s
  /status/<n>     status n with a short body
  /to-file        a redirect to a file: URL
  /redirect       a redirect to /home/a.html
  /big            a body of 11 MB

A request for an absolute URL (as a client sends it to a proxy) is served by the URL's path.
"""
import http.server
import os
import sys
import time
import urllib.parse

ROOT = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_request_line(self):
        with open(os.path.join(ROOT, "requests.log"), "a", encoding="latin-1") as log:
            log.write("%s\t%s\t%s\n" % (self.path, self.headers.get("User-Agent", ""),
                                        self.headers.get("X-Test", "")))

    def send_file(self, full):
        with open(full, "rb") as f:
            body = f.read()
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        try:
            pg = int(query.get("pg", ["1"])[0])
        except ValueError:
            pg = 1
        body = body.replace(b"{pg}", str(pg).encode()).replace(b"{pg+1}", str(pg + 1).encode())
        ctype = "text/html"
        if os.path.isfile(full + ".content-type"):
            with open(full + ".content-type") as f:
                ctype = f.read().strip()
        self.send_body(200, body, ctype)

    def send_body(self, status, body, ctype="text/html"):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("X-Served-By", "fixture")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        self.log_request_line()
        path = self.path
        if path.startswith("http://"):
            path = "/" + path.split("/", 3)[3] if path.count("/") >= 3 else "/"
        if path == "/stall":
            time.sleep(30)
            return
        if path.startswith("/status/"):
            self.send_body(int(path[8:]), b"status page")
            return
        if path == "/to-file":
            self.send_response(302)
            self.send_header("Location", "file:///etc/hostname")
            self.end_headers()
            return
        if path == "/redirect":
            self.send_response(302)
            self.send_header("Location", "/home/a.html")
            self.end_headers()
            return
        if path == "/big":
            self.send_body(200, b"x" * (11 * 1024 * 1024))
            return
        # Paths are CP932 (escaped or not); the files are named in the file system's encoding.
        name = urllib.parse.unquote_to_bytes(path.lstrip("/")).decode("cp932", errors="replace")
        # A path of non-CP932 escapes (EUC-JP names) is found by its escaped form as well.
        for candidate in (name, name.split("?")[0], path.lstrip("/")):
            if candidate.endswith("/"):
                candidate += "index.html"
            full = os.path.join(ROOT, candidate)
            if candidate and os.path.isfile(full):
                self.send_file(full)
                return
        self.send_body(404, b"not found")

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
