// The Python peers, certificates and scratch folders of the mail client tests, built into
// the send tests as well.
#include "tests/mail/peer_process.cpp"
