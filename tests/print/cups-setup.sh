#!/usr/bin/env bash
# Starts a CUPS scheduler of the tests' own, beside the system's and touching
# nothing of it: its configuration, spool, log and programs live in STATE_DIR
# (second argument) and it listens only on STATE_DIR/cups.sock. Its default
# queue's backend keeps each job's file unchanged in OUT_DIR (first argument).
# Prints the queue name on success; exits non-zero, saying why, when CUPS
# cannot be set up here. Clients reach it with CUPS_SERVER=STATE_DIR/cups.sock
# and CUPS_SERVERROOT=STATE_DIR/conf; `cups-setup.sh --stop STATE_DIR` ends it.
set -uo pipefail

if [ "${1:-}" = "--stop" ]; then
  state="${2:?state folder}"
  if [ -f "$state/cupsd.pid" ]; then
    pid=$(cat "$state/cupsd.pid")
    kill "$pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  fi
  exit 0
fi

out_dir="${1:?output folder}"
state="${2:?state folder}"
queue="shouju-test"

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then sudo="sudo -n"; else echo "needs root or password-less sudo" >&2; exit 2; fi
fi
for tool in cupsd lpadmin lpstat; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

mkdir -p "$out_dir" && chmod 1777 "$out_dir"
mkdir -p "$state"/{conf/ppd,spool/tmp,cache,run,log,bin/backend}
chmod 0755 "$state" "$state"/{conf,bin,bin/backend,run}
chmod 0710 "$state/spool"
chmod 1770 "$state/spool/tmp"

# The system's filters and backends, with ours beside them.
for part in /usr/lib/cups/*; do
  [ "$(basename "$part")" = backend ] || ln -sfn "$part" "$state/bin/$(basename "$part")"
done
for backend in /usr/lib/cups/backend/*; do
  ln -sfn "$backend" "$state/bin/backend/$(basename "$backend")"
done
cat > "$state/bin/backend/shoujusave" <<'SCRIPT'
#!/bin/sh
# CUPS backend for shouju's tests: keeps the job's file as it came.
if [ $# -eq 0 ]; then
  echo 'direct shoujusave "Unknown" "shouju test: keep print jobs"'
  exit 0
fi
dir="${DEVICE_URI#shoujusave:}"
out="$dir/job-$1.pdf"
if [ -n "${6:-}" ]; then cp "$6" "$out.part"; else cat > "$out.part"; fi
chmod 0644 "$out.part"
mv "$out.part" "$out"
exit 0
SCRIPT
chmod 0755 "$state/bin/backend/shoujusave"

cat > "$state/conf/cupsd.conf" <<CONF
Listen $state/cups.sock
LogLevel warn
WebInterface No
Browsing Off
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat > "$state/conf/cups-files.conf" <<CONF
ServerRoot $state/conf
RequestRoot $state/spool
TempDir $state/spool/tmp
CacheDir $state/cache
StateDir $state/run
ServerBin $state/bin
ErrorLog $state/log/error_log
AccessLog $state/log/access_log
PageLog $state/log/page_log
FileDevice No
Sandboxing Relaxed
CONF

export CUPS_SERVER="$state/cups.sock"
export CUPS_SERVERROOT="$state/conf"
$sudo env CUPS_SERVER="$CUPS_SERVER" setsid cupsd -f -c "$state/conf/cupsd.conf" -s "$state/conf/cups-files.conf" \
  </dev/null >"$state/log/cupsd.out" 2>&1 &
echo $! > "$state/cupsd.pid"
for _ in $(seq 1 50); do
  lpstat -r 2>/dev/null | grep -q "is running" && break
  sleep 0.2
done
if ! lpstat -r 2>/dev/null | grep -q "is running"; then
  echo "cupsd did not start: $(tail -n 3 "$state/log/error_log" "$state/log/cupsd.out" 2>/dev/null)" >&2
  exit 2
fi

# A raw queue passes the PDF through unfiltered, so its text stays extractable.
lpadmin -p "$queue" -E -v "shoujusave:$out_dir" -m raw 2>/dev/null ||
  { echo "lpadmin could not add the queue" >&2; exit 2; }
cupsenable "$queue" 2>/dev/null
cupsaccept "$queue" 2>/dev/null
# A second queue whose driver knows A4 only: paper it cannot take is refused plainly.
lpadmin -p "$queue-a4only" -E -v "shoujusave:$out_dir" -P "$(dirname "$0")/a4only.ppd" 2>/dev/null ||
  echo "lpadmin could not add the A4-only queue" >&2
lpadmin -d "$queue" >/dev/null 2>&1
echo "$queue"
