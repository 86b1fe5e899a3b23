#!/usr/bin/env bash
# Sets up a real CUPS scheduler with a default queue whose backend keeps each
# job's file unchanged in OUT_DIR (first argument). Prints the queue name on
# success; exits non-zero, saying why, when CUPS cannot be set up here.
set -uo pipefail

out_dir="${1:?output folder}"
queue="shouju-test"
backend_dir="/usr/lib/cups/backend"

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then sudo="sudo -n"; else echo "needs root or password-less sudo" >&2; exit 2; fi
fi
for tool in cupsd lpadmin lpstat lpoptions; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

mkdir -p "$out_dir" && chmod 1777 "$out_dir"

if ! lpstat -r 2>/dev/null | grep -q "is running"; then
  $sudo mkdir -p /run/cups /var/spool/cups/tmp /var/log/cups /var/cache/cups
  # Package installs start no services here: start the scheduler ourselves.
  $sudo setsid cupsd -f </dev/null >/dev/null 2>&1 &
  for _ in $(seq 1 50); do
    lpstat -r 2>/dev/null | grep -q "is running" && break
    sleep 0.2
  done
  lpstat -r 2>/dev/null | grep -q "is running" || { echo "cupsd did not start" >&2; exit 2; }
fi

backend="$backend_dir/shoujusave"
tmp=$(mktemp)
cat > "$tmp" <<'SCRIPT'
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
$sudo install -m 0755 "$tmp" "$backend"
rm -f "$tmp"

# A raw queue passes the PDF through unfiltered, so its text stays extractable.
$sudo lpadmin -p "$queue" -E -v "shoujusave:$out_dir" -m raw 2>/dev/null ||
  { echo "lpadmin could not add the queue" >&2; exit 2; }
$sudo cupsenable "$queue" 2>/dev/null
$sudo cupsaccept "$queue" 2>/dev/null
# A second queue whose driver knows A4 only: paper it cannot take is refused plainly.
$sudo lpadmin -p "$queue-a4only" -E -v "shoujusave:$out_dir" -P "$(dirname "$0")/a4only.ppd" 2>/dev/null ||
  echo "lpadmin could not add the A4-only queue" >&2
$sudo lpadmin -d "$queue" >/dev/null 2>&1
lpoptions -d "$queue" >/dev/null 2>&1 # the user's own default wins over the system's
echo "$queue"
