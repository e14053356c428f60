#!/usr/bin/python3
"""A scripted peer for the mail client tests: says what the script says, records what it hears.

Listens on 127.0.0.1 and a free port, prints "PORT <n>", then serves one connection
per "---" section of the script, in order. Script lines:

  S text     send text and CR LF            B text   send text as it is (no CR LF)
  P ms       pause                          R        read one line
  D          read a DATA text up to the line "."
  T          TLS handshake as the server (STARTTLS)
  C          close the connection           H s      hold the connection s seconds
  X          reset the connection           A        end TLS with its close alert, then close
  # ...      comment

Texts take the escapes \\r \\n \\t \\xHH. Every line read goes to --transcript as it came
(line end included); each new connection writes "--- connection\\n" first, a TLS
handshake "<SNI name>\\n" when the client named the server.
--tls makes every connection TLS from the first byte (--cert/--key).
"""
import argparse
import codecs
import socket
import ssl
import struct
import sys
import time


def unescape(text):
    return codecs.escape_decode(text.encode("latin-1"))[0]


class Peer:
    def __init__(self, sock, transcript):
        self.sock = sock
        self.buf = b""
        self.transcript = transcript

    def send(self, data):
        self.sock.sendall(data)

    def readline(self):
        while b"\n" not in self.buf:
            chunk = self.sock.recv(65536)
            if not chunk:
                line, self.buf = self.buf, b""
                self.record(line + b"<EOF>\n")
                return None
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        line += b"\n"
        self.record(line)
        return line

    def record(self, data):
        self.transcript.write(data)
        self.transcript.flush()


def serve(conn, lines, transcript, ctx):
    peer = Peer(conn, transcript)
    for raw in lines:
        cmd, _, arg = raw.partition(" ")
        if cmd == "S":
            peer.send(unescape(arg) + b"\r\n")
        elif cmd == "B":
            peer.send(unescape(arg))
        elif cmd == "P":
            time.sleep(int(arg) / 1000.0)
        elif cmd == "R":
            if peer.readline() is None:
                return
        elif cmd == "D":
            while True:
                line = peer.readline()
                if line is None or line == b".\r\n":
                    break
        elif cmd == "T":
            peer.sock = ctx.wrap_socket(peer.sock, server_side=True)
            peer.buf = b""
        elif cmd == "C":
            return
        elif cmd == "X":
            peer.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            return
        elif cmd == "A":
            # The alert goes out at once; the client's own close alert is not waited for.
            peer.sock.settimeout(5)
            peer.sock = peer.sock.unwrap()
            return
        elif cmd == "H":
            time.sleep(float(arg))
        else:
            raise SystemExit("bad script line: " + raw)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--script", required=True)
    ap.add_argument("--transcript", required=True)
    ap.add_argument("--tls", action="store_true")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    args = ap.parse_args()

    sections = [[]]
    with open(args.script, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line == "---":
                sections.append([])
            elif line and not line.startswith("#"):
                sections[-1].append(line)

    ctx = None
    if args.cert:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(args.cert, args.key)

    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(4)
    print("PORT %d" % srv.getsockname()[1], flush=True)
    with open(args.transcript, "wb") as transcript:
        if ctx:
            def note_sni(sock, name, context):
                transcript.write(("<SNI %s>\n" % name).encode())
                transcript.flush()
            ctx.sni_callback = note_sni
        for lines in sections:
            conn, _ = srv.accept()
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            transcript.write(b"--- connection\n")
            transcript.flush()
            try:
                if args.tls:
                    conn = ctx.wrap_socket(conn, server_side=True)
                serve(conn, lines, transcript, ctx)
            except (OSError, ssl.SSLError) as e:
                transcript.write(("<ERROR %s>\n" % e).encode())
                transcript.flush()
            finally:
                conn.close()


if __name__ == "__main__":
    sys.exit(main())
