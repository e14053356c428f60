#!/usr/bin/python3
"""aiosmtpd for the send loop tests: the mail store of aiosmtpd_server.py, with faults.

Prints "PORT <n>" once it listens; every mail taken is written to --out as <n>.eml and
<n>.json, as aiosmtpd_server.py does.

  --mode plain | starttls              (starttls: AUTH only after STARTTLS)
  --cert FILE --key FILE --user NAME --password TEXT
  --refuse ADDRESS                     RCPT TO of this address gets 550 (may repeat)
  --drop-after N                       the connection is closed right after the reply to the
                                       N-th mail taken (only once)
  --stall-after N                      after the N-th mail taken, the next reply is never sent
"""
import argparse
import asyncio
import logging
import os
import ssl
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import aiosmtpd_server  # noqa: E402
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword  # noqa: E402


class FaultyStore(aiosmtpd_server.Store):
    def __init__(self, out, refuse, drop_after, stall_after):
        super().__init__(out)
        self.refuse = set(a.lower() for a in refuse)
        self.drop_after = drop_after
        self.stall_after = stall_after

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refuse:
            return "550 5.1.1 <%s>: user unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if self.stall_after and self.count >= self.stall_after:
            await asyncio.sleep(3600)
        envelope.mail_from = address
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        reply = await super().handle_DATA(server, session, envelope)
        if self.drop_after and self.count == self.drop_after:
            # The transport sends the buffered reply before it closes.
            asyncio.get_event_loop().call_soon(server.transport.close)
        return reply


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", default="plain", choices=["plain", "starttls"])
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--user", default="")
    ap.add_argument("--password", default="")
    ap.add_argument("--refuse", action="append", default=[])
    ap.add_argument("--drop-after", type=int, default=0)
    ap.add_argument("--stall-after", type=int, default=0)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()

    ctx = None
    if args.mode == "starttls":
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(args.cert, args.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    store = FaultyStore(args.out, args.refuse, args.drop_after, args.stall_after)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    def factory():
        return SMTP(store, hostname="test.local", loop=loop, tls_context=ctx,
                    require_starttls=ctx is not None,
                    authenticator=authenticator if args.user else None,
                    auth_require_tls=True)

    server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0))
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(main())
