#!/usr/bin/env bash
# Installs the Debian packages Kelvora builds, runs and is tested with.
# Idempotent: packages already present are skipped without touching apt.
set -euo pipefail

# xauth is only a recommendation of xvfb, which --no-install-recommends would
# skip, yet xvfb-run cannot start a display without it.
PACKAGES=(
  g++ cmake make pkg-config clang-format
  qt6-base-dev libgl-dev libqt6opengl6-dev qt6-charts-dev
  libpcap-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  tshark tcpreplay nodejs npm iproute2 libcap2-bin
  xvfb xauth openbox xdotool imagemagick poppler-utils
  cups printer-driver-cups-pdf
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# nodejs from another repository may bundle npm; do not fight over it.
if command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do [ "$p" = npm ] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if command -v node >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do [ "$p" = nodejs ] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  if [ -n "$SUDO" ] && ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: run as root or install sudo; missing: ${missing[*]}" >&2
    exit 1
  fi
  # sudo resets the environment, so the front end is handed over through env
  # rather than exported: otherwise a package's questions would wait for an
  # answer in a non-interactive CI run.
  APT=(env DEBIAN_FRONTEND=noninteractive apt-get -y -q)
  if [ -n "$SUDO" ]; then APT=("$SUDO" "${APT[@]}"); fi
  # tshark asks whether non-root users may capture; answer no without a prompt.
  echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
  "${APT[@]}" update
  "${APT[@]}" install --no-install-recommends "${missing[@]}"
fi

# SheetJS, the independent reader of the worksheet files in the tests.
here="$(cd "$(dirname "$0")/.." && pwd)"
# The lock file pins the version the tests were written against.
if [ ! -d "$here/tests/fixtures/node_modules/xlsx" ] && [ -f "$here/tests/fixtures/package.json" ]; then
  npm_verb=install
  [ -f "$here/tests/fixtures/package-lock.json" ] && npm_verb=ci
  (cd "$here/tests/fixtures" && npm "$npm_verb" --no-audit --no-fund --loglevel=error) ||
    echo "install-deps: SheetJS could not be installed; worksheet read-back tests will skip" >&2
fi
