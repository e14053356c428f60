#!/usr/bin/env bash
# Each kind of broadcast mail (text, quoted-printable, attachment, HTML, HTML with attachment,
# the UTF-8 and Shift_JIS carriers, fast sending, Cc with priority and read receipt, a stored
# mail as the body) as this build sends it and as the build of an earlier commit sent it, both
# taken by aiosmtpd on 127.0.0.1 (SendKindsDump.EveryKindOnce of test_send, built for the
# earlier commit in a scratch folder). The Date lines are set aside; a mail of this build may
# differ from the other only by one Message-ID line, right after its Date line (set aside on
# both sides where the earlier build wrote one too).
# Usage: bash bench/message_bytes_compare.sh <builddir> <earlier commit>.
set -euo pipefail
build=$(realpath "${1:-build}")
commit=${2:?the earlier commit}
src=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/src"
git -C "$src" archive "$commit" | tar -x -C "$dir/src"
cp "$src/tests/send/send_kinds_dump_test.cpp" "$dir/src/tests/send/"
cmake -S "$dir/src" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
CCACHE_BASEDIR="$dir/src" CCACHE_NOHASHDIR=1 cmake --build "$dir/build" -j"${JOBS:-3}" --target test_send >/dev/null
export QT_QPA_PLATFORM=offscreen
BRL_KINDS_OUT="$dir/before" "$dir/build/tests/test_send" --gtest_filter=SendKindsDump.EveryKindOnce >/dev/null
BRL_KINDS_OUT="$dir/after" "$build/tests/test_send" --gtest_filter=SendKindsDump.EveryKindOnce >/dev/null
/usr/bin/python3 - "$dir/before" "$dir/after" <<'PY'
import os, re, sys
before, after = sys.argv[1], sys.argv[2]
date = re.compile(rb"\r\nDate: [^\r\n]*\r\n")
failed = False
for kind in sorted(os.listdir(before)):
    names = sorted(n for n in os.listdir(os.path.join(before, kind)) if n.endswith(".eml"))
    same = 0
    for name in names:
        old = open(os.path.join(before, kind, name), "rb").read()
        new = open(os.path.join(after, kind, name), "rb").read()
        old = date.sub(b"\r\nDate: *\r\n", old, count=1)
        new = date.sub(b"\r\nDate: *\r\n", new, count=1)
        ids = re.findall(rb"\r\nDate: \*\r\nMessage-ID: <[^\r\n>]+>\r\n", new.split(b"\r\n\r\n", 1)[0] + b"\r\n")
        # A mail of a build that writes a Message-ID already has its one line set aside as well.
        old_ids = re.findall(rb"\r\nDate: \*\r\nMessage-ID: <[^\r\n>]+>\r\n", old.split(b"\r\n\r\n", 1)[0] + b"\r\n")
        if len(ids) != 1 or len(old_ids) > 1 or (not old_ids and b"Message-ID" in old.split(b"\r\n\r\n", 1)[0]):
            failed = True
            print("%s/%s: %d Message-ID lines after its Date line" % (kind, name, len(ids)))
            continue
        new = new.replace(ids[0], b"\r\nDate: *\r\n", 1)
        if old_ids:
            old = old.replace(old_ids[0], b"\r\nDate: *\r\n", 1)
        if new == old:
            same += 1
        else:
            failed = True
            at = next((i for i in range(min(len(old), len(new))) if old[i] != new[i]), min(len(old), len(new)))
            print("%s/%s differs at byte %d: before %r after %r" % (kind, name, at, old[at:at + 60], new[at:at + 60]))
    print("%-16s %d of %d mails the same apart from the Message-ID line" % (kind, same, len(names)))
sys.exit(1 if failed else 0)
PY
