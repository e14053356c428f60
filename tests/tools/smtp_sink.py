#!/usr/bin/python3
"""Postfix's smtp-sink, a real SMTP server that takes every mail at once, on 127.0.0.1 and a
free port, for tests that count what a server received from a large send.

Prints "PORT <n>" once the sink accepts connections. Every mail transaction is appended to
--dump as the sink writes it: an "X-Rcpt-Args: <address>" line for each recipient, then the
mail. Run as root, the sink drops to nobody, who is let write into the dump file's folder (a
scratch folder of the test). Stopped (SIGTERM), it ends the sink.
"""
import argparse
import os
import signal
import socket
import subprocess
import sys
import time

ap = argparse.ArgumentParser()
ap.add_argument("--dump", required=True)
args = ap.parse_args()

probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()

command = ["/usr/sbin/smtp-sink"]
if os.getuid() == 0:
    command += ["-u", "nobody"]
    os.chmod(os.path.dirname(os.path.abspath(args.dump)), 0o777)
command += ["-D", args.dump, "127.0.0.1:%d" % port, "64"]
sink = subprocess.Popen(command)
# The sink is told to end; the wait below then returns (waiting here too would deadlock).
signal.signal(signal.SIGTERM, lambda *_: sink.terminate())

deadline = time.monotonic() + 60
while True:
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        break
    except OSError:
        if sink.poll() is not None or time.monotonic() > deadline:
            sys.exit(1)
        time.sleep(0.05)
print("PORT %d" % port, flush=True)
sink.wait()
