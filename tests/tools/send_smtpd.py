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
  --stalled-file PATH                  created when a stall begins: for --stall-after when the
                                       client has taken the N-th mail's "250" and started the
                                       next one, for --stall-data-at when the N-th mail is stored
  --stall-data-at N                    the N-th mail is stored, but its "250" is never sent
  --data-reply-ms N                    every mail's "250" after its data comes N ms late
  --fault KIND --fault-at N            the N-th mail (counted by MAIL FROM; --fault-at may
                                       repeat) meets KIND:
      close-at-data       the connection closes when the client says DATA
      reset-in-data       the connection is reset once the first bytes of the text came
      close-after-dot     the mail is stored, then the connection closes without a reply
      reset-after-dot     the mail is stored, then the connection is reset without a reply
      silent-after-dot    the mail is stored and its reply never comes
      partial-after-dot   the mail is stored, then the first bytes of its reply and the close
      451-after-dot, 554-after-dot   the mail is refused after its text (not stored)
  --rcvbuf BYTES                       the receive buffer of every connection (a small one
                                       keeps a long text from fitting into the buffers)
"""
import argparse
import asyncio
import logging
import os
import socket
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import aiosmtpd_server  # noqa: E402
from aiosmtpd.smtp import SMTP  # noqa: E402


class FaultyStore(aiosmtpd_server.Store):
    def __init__(self, out, refuse, drop_after, stall_after, stall_data_at=0, stalled_file=None,
                 data_reply_ms=0, fault=None, fault_at=None):
        super().__init__(out)
        self.fault = fault
        self.fault_at = set(fault_at or [])
        self.mails = 0   # MAIL FROM commands taken
        self.data_reply_ms = data_reply_ms
        self.stalled_file = stalled_file
        self.stall_data_at = stall_data_at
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
            if self.stalled_file:
                with open(self.stalled_file, "w"):
                    pass
            await asyncio.sleep(3600)
        self.mails += 1
        envelope.mail_from = address
        return "250 OK"

    def fault_now(self, kind):
        """True when the mail under way is the one that meets a fault of `kind`."""
        return self.fault == kind and self.mails in self.fault_at

    async def handle_DATA(self, server, session, envelope):
        if self.fault_now("451-after-dot"):
            return "451 4.3.0 try again later"
        if self.fault_now("554-after-dot"):
            return "554 5.7.1 message refused"
        reply = await super().handle_DATA(server, session, envelope)
        if self.fault and self.fault.endswith("-after-dot") and self.fault_now(self.fault):
            server.fault_on_reply = self.fault
        if self.data_reply_ms:
            await asyncio.sleep(self.data_reply_ms / 1000)
        if self.stall_data_at and self.count == self.stall_data_at:
            if self.stalled_file:
                with open(self.stalled_file, "w"):
                    pass
            await asyncio.sleep(3600)
        if self.drop_after and self.count == self.drop_after:
            # The transport sends the buffered reply before it closes.
            asyncio.get_event_loop().call_soon(server.transport.close)
        return reply


def reset(transport):
    """Ends the connection with a reset rather than an orderly close."""
    sock = transport.get_extra_info("socket")
    if sock is not None:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    transport.abort()


class FaultySMTP(SMTP):
    fault_on_reply = None   # what becomes of the next reply

    async def smtp_DATA(self, arg):
        store = self.event_handler
        if store.fault_now("close-at-data"):
            self.transport.close()
            return
        if store.fault_now("reset-in-data"):
            await self.push("354 End data with <CR><LF>.<CR><LF>")
            await self._reader.read(4096)
            reset(self.transport)
            return
        await super().smtp_DATA(arg)

    async def push(self, status):
        fault, self.fault_on_reply = self.fault_on_reply, None
        if fault == "close-after-dot":
            self.transport.close()
        elif fault == "reset-after-dot":
            reset(self.transport)
        elif fault == "silent-after-dot":
            await asyncio.sleep(3600)
        elif fault == "partial-after-dot":
            self.transport.write(status.encode()[:2])
            self.transport.close()
        else:
            await super().push(status)


def main():
    ap = argparse.ArgumentParser()
    aiosmtpd_server.add_server_arguments(ap, ["plain", "starttls"])
    ap.add_argument("--refuse", action="append", default=[])
    ap.add_argument("--drop-after", type=int, default=0)
    ap.add_argument("--stall-after", type=int, default=0)
    ap.add_argument("--stall-data-at", type=int, default=0)
    ap.add_argument("--stalled-file")
    ap.add_argument("--data-reply-ms", type=int, default=0)
    ap.add_argument("--fault", choices=["close-at-data", "reset-in-data", "close-after-dot", "reset-after-dot",
                                        "silent-after-dot", "partial-after-dot", "451-after-dot", "554-after-dot"])
    ap.add_argument("--fault-at", type=int, action="append")
    ap.add_argument("--rcvbuf", type=int, default=0)
    args = ap.parse_args()

    ctx = aiosmtpd_server.server_tls_context(args) if args.mode == "starttls" else None
    authenticator = aiosmtpd_server.login_authenticator(args) if args.user else None
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    store = FaultyStore(args.out, args.refuse, args.drop_after, args.stall_after, args.stall_data_at,
                        args.stalled_file, args.data_reply_ms, args.fault, args.fault_at)

    def factory(loop):
        return FaultySMTP(store, hostname="test.local", loop=loop, tls_context=ctx,
                          require_starttls=ctx is not None,
                          authenticator=authenticator,
                          auth_require_tls=True)

    aiosmtpd_server.serve(factory, rcvbuf=args.rcvbuf)


if __name__ == "__main__":
    sys.exit(main())
