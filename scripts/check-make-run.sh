#!/usr/bin/env bash
# Checks the README's first command the way a new user runs it: a fresh clone, `make run` under
# the user's own account (one is made when this runs as root and can make users; else root's),
# the program started with a time-out, left to reach its main window, and closed by its own end
# (SIGTERM, as the desktop ends it). It fails when make run fails, the program never comes up,
# or it does not end cleanly.
set -euo pipefail

src=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
work=$(mktemp -d /tmp/brl-make-run-XXXXXX)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
git clone -q "$src" "$work/clone"

user=$(id -un)
run=()
if [ "$(id -u)" -eq 0 ]; then
  user=brelvane-check
  id "$user" >/dev/null 2>&1 || useradd --no-create-home --shell /usr/sbin/nologin "$user" 2>/dev/null || true
  if id "$user" >/dev/null 2>&1; then
    # The build itself is checked by the tests; here it comes from the compiler cache, so the
    # user's make run finds it built and goes on to start the program.
    make -C "$work/clone" program >/dev/null
    chown -R "$user:" "$work"
    run=(runuser -u "$user" --)
  else
    user=root
  fi
fi

home="$work/home"
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
[ "$user" = "$(id -un)" ] || chown -R "$user:" "$home"
data="$home/data/Mardolin/Brelvane"

echo "make run as $user in a fresh clone"
"${run[@]}" env -u QTWEBENGINE_DISABLE_SANDBOX -u QTWEBENGINE_CHROMIUM_FLAGS \
  HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" \
  QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
  timeout 1200 make -C "$work/clone" run >"$work/run.log" 2>&1 &
make_pid=$!

# Each run keeps a marker of its own (Mail/EndConfirm-<run>-<n>) while it runs.
run_marker() { compgen -G "$data/Mail/EndConfirm-*" >/dev/null; }
up=0
for _ in $(seq 1 600); do
  if run_marker && [ -S "$home/runtime/brelvane-mailer.sock" ]; then up=1; break; fi
  kill -0 "$make_pid" 2>/dev/null || break
  sleep 1
done
if [ "$up" -ne 1 ]; then
  echo "make run: the program did not reach its main window"; tail -n 40 "$work/run.log"
  kill "$make_pid" 2>/dev/null || true
  exit 1
fi

for pid in $(pgrep -x brelvane); do
  [ "$(readlink "/proc/$pid/cwd")" = "$work/clone" ] && kill -TERM "$pid"
done
status=0
wait "$make_pid" || status=$?
if [ "$status" -ne 0 ] || run_marker; then
  echo "make run: the program did not end cleanly (status $status)"; tail -n 40 "$work/run.log"
  exit 1
fi
echo "make run: the program started as $user, made its data folder and ended cleanly"
