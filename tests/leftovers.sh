#!/usr/bin/env bash
# Before the suite: notes the system's printers and backends. After it: fails
# when a process the suite started is still running (a test's program, a
# CUPS scheduler or a PostgreSQL server of its own) or when the printers,
# the default printer or the backends differ from what was noted.
set -uo pipefail
mode="${1:?before or after}"
note="${2:?state file}"
build="${3:?build folder}"

printers() {
  env -u CUPS_SERVER -u CUPS_SERVERROOT lpstat -d 2>&1 | sed 's/^lpstat: .*/no scheduler/'
  env -u CUPS_SERVER -u CUPS_SERVERROOT lpstat -v 2>&1 | sed 's/^lpstat: .*/no scheduler/'
  ls /usr/lib/cups/backend 2>/dev/null
}

if [ "$mode" = before ]; then
  printers > "$note"
  exit 0
fi

failed=0
# Give stopping servers a moment to go.
for _ in $(seq 1 50); do
  left=""
  for proc in /proc/[0-9]*; do
    pid="${proc#/proc/}"
    [ "$pid" = "$$" ] && continue
    exe=$(readlink "$proc/exe" 2>/dev/null) || continue
    cmd=$(tr '\0' ' ' < "$proc/cmdline" 2>/dev/null)
    case "$exe" in "$build"/*) left+="$pid $cmd"$'\n'; continue;; esac
    case "$cmd" in
      *cupsd*shouju-cups-*|*postgres*" -D /tmp/"*|*postgres*" -D "*"/cluster"*) left+="$pid $cmd"$'\n';;
    esac
  done
  [ -z "$left" ] && break
  sleep 0.2
done
if [ -n "$left" ]; then
  echo "processes of the suite still running:"
  echo "$left"
  failed=1
fi
if ! diff <(cat "$note") <(printers); then
  echo "the system's printers, default printer or backends changed during the suite"
  failed=1
fi
exit $failed
