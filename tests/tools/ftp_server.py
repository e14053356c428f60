# A local FTP server for the tests (pyftpdlib): one user with a password and a home folder,
# on 127.0.0.1 at a free port; prints "PORT <n>" once it listens.
# Arguments: home folder, user, password.
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

home, user, password = sys.argv[1], sys.argv[2], sys.argv[3]
logging.disable(logging.CRITICAL)
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, home, perm="elradfmwMT")
handler = FTPHandler
handler.authorizer = authorizer
# The client works in active mode; the data connection goes back to the test's own address.
handler.permit_foreign_addresses = False
server = FTPServer(("127.0.0.1", 0), handler)
print("PORT %d" % server.socket.getsockname()[1], flush=True)
server.serve_forever()
