#!/usr/bin/python3
"""A scripted DNS server for the mail-domain lookup tests (UDP and TCP on 127.0.0.1).

Prints "PORT <n>" once it listens. The zone is fixed:
  mx.test         MX 10 mail.mx.test
  mx.example.jp   MX 10 mail.mx.example.jp (a name whose top-level domain address scanners know)
  alias.test      CNAME mx.test (answered with the MX of mx.test behind it)
  soaonly.test    no MX; the SOA of the zone in the authority section
  nx.test         NXDOMAIN
  silent.test     never answered, nor any name below it (a.silent.test ...)
  fail.test       SERVFAIL
Any other name: NXDOMAIN.

With a file path as its first argument, every query's name is appended to that file, one a
line, as it arrives (answered or not).
"""
import errno
import socket
import sys
import threading

from dnslib import CNAME, MX, QTYPE, RCODE, RR, SOA, DNSRecord


QUERY_LOG = sys.argv[1] if len(sys.argv) > 1 else None
LOG_LOCK = threading.Lock()


def answer(data):
    request = DNSRecord.parse(data)
    name = str(request.q.qname).rstrip(".").lower()
    if QUERY_LOG:
        with LOG_LOCK, open(QUERY_LOG, "a") as log:
            log.write(name + "\n")
    reply = request.reply()
    if name == "silent.test" or name.endswith(".silent.test"):
        return None
    if name == "fail.test":
        reply.header.rcode = RCODE.SERVFAIL
    elif name in ("mx.test", "alias.test"):
        if name == "alias.test":
            reply.add_answer(RR("alias.test.", QTYPE.CNAME, rdata=CNAME("mx.test."), ttl=60))
        reply.add_answer(RR("mx.test.", QTYPE.MX, rdata=MX("mail.mx.test.", 10), ttl=60))
    elif name == "mx.example.jp":
        reply.add_answer(RR("mx.example.jp.", QTYPE.MX, rdata=MX("mail.mx.example.jp.", 10), ttl=60))
    elif name == "soaonly.test":
        reply.add_auth(RR("soaonly.test.", QTYPE.SOA, ttl=60,
                          rdata=SOA("ns.soaonly.test.", "hostmaster.soaonly.test.", (1, 3600, 600, 86400, 60))))
    else:
        reply.header.rcode = RCODE.NXDOMAIN
    return reply.pack()


def serve_udp(sock):
    while True:
        data, peer = sock.recvfrom(4096)
        try:
            out = answer(data)
        except Exception:
            continue
        if out is not None:
            sock.sendto(out, peer)


def serve_tcp(sock):
    while True:
        conn, _ = sock.accept()
        with conn:
            try:
                size = int.from_bytes(conn.recv(2), "big")
                out = answer(conn.recv(size))
                if out is not None:
                    conn.sendall(len(out).to_bytes(2, "big") + out)
            except Exception:
                pass


def bind_port_pair():
    """A UDP and a TCP socket on one free port. The kernel picks the UDP port without looking
    at TCP: on a busy machine that port is often held by a TCP connection (or its TIME_WAIT),
    so another port is taken until one is free for both."""
    for _ in range(200):
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        udp.bind(("127.0.0.1", 0))
        tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            tcp.bind(("127.0.0.1", udp.getsockname()[1]))
            return udp, tcp
        except OSError as e:
            if e.errno != errno.EADDRINUSE:
                raise
            udp.close()
            tcp.close()
    raise OSError(errno.EADDRINUSE, "no port free for both UDP and TCP")


def main():
    udp, tcp = bind_port_pair()
    port = udp.getsockname()[1]
    tcp.listen(8)
    threading.Thread(target=serve_tcp, args=(tcp,), daemon=True).start()
    print("PORT %d" % port, flush=True)
    serve_udp(udp)


if __name__ == "__main__":
    sys.exit(main())
