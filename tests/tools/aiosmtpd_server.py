#!/usr/bin/python3
"""A real SMTP server for the mail client tests, on 127.0.0.1 and a free port.

Prints "PORT <n>" once it listens. Every mail it takes is written to --out as
<n>.eml (the DATA bytes) and <n>.json (sender, recipients, login name).

  --mode plain | starttls | implicit   (starttls: AUTH only after STARTTLS)
  --cert FILE --key FILE               server certificate for starttls / implicit
  --user NAME --password TEXT          accepted login (AUTH LOGIN and PLAIN)
  --auth-plain-text                    offer AUTH on a plain connection too
  --auth-only MECH                     offer this one mechanism (LOGIN or PLAIN)
"""
import argparse
import asyncio
import json
import logging
import os
import socket
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Store:
    def __init__(self, out):
        self.out = out
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.out, "%d" % self.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        login = session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else None
        with open(base + ".json", "w") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                       "login": login,
                       "tls": server.transport.get_extra_info("ssl_object") is not None}, f)
        return "250 OK stored"


def add_server_arguments(ap, modes):
    """The options every server of the tests takes: mode, certificate, login and --out."""
    ap.add_argument("--mode", default="plain", choices=modes)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--user", default="")
    ap.add_argument("--password", default="")
    ap.add_argument("--out", required=True)


def server_tls_context(args):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(args.cert, args.key)
    return ctx


def login_authenticator(args):
    """Accepts the one login of --user and --password."""
    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        return AuthResult(success=ok, handled=False, auth_data=auth_data)
    return authenticator


def serve(make_smtp, ssl_context=None, rcvbuf=0):
    """Listens on 127.0.0.1 and a free port, prints "PORT <n>" and serves until it is stopped.
    make_smtp(loop) gives the SMTP protocol object of one connection; `rcvbuf`, when set, is
    the receive buffer of every connection."""
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if rcvbuf:
        # Set before listening, so that every connection takes it over.
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    sock.bind(("127.0.0.1", 0))
    server = loop.run_until_complete(loop.create_server(lambda: make_smtp(loop), sock=sock, ssl=ssl_context))
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    try:
        loop.run_forever()
    finally:
        server.close()


def main():
    ap = argparse.ArgumentParser()
    add_server_arguments(ap, ["plain", "starttls", "implicit"])
    ap.add_argument("--auth-plain-text", action="store_true")
    ap.add_argument("--auth-only")
    args = ap.parse_args()

    ctx = server_tls_context(args) if args.mode != "plain" else None
    authenticator = login_authenticator(args)
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    store = Store(args.out)

    def factory(loop):
        return SMTP(store, hostname="test.local", loop=loop,
                    tls_context=ctx if args.mode == "starttls" else None,
                    authenticator=authenticator,
                    auth_exclude_mechanism=[m for m in ("LOGIN", "PLAIN") if args.auth_only and m != args.auth_only],
                    auth_require_tls=not (args.auth_plain_text or args.mode == "implicit"))

    serve(factory, ctx if args.mode == "implicit" else None)


if __name__ == "__main__":
    sys.exit(main())
