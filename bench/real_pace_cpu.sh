#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What capturing two streams at the real pace (2 x 4000 frames/s) costs, as
# a share of one core, side by side in one run: the floor (libpcap opened as
# the program opens it, only counting), dumpcap, tshark, and the program in
# every view and recording format.
#
# The simulator sends both streams on one end of a veth pair in a private
# network namespace for the whole run; each subject captures on the other
# end in turn, and its CPU time (utime + stime of the process and its
# children, from /proc/<pid>/stat) is taken over --seconds after a short
# settling (a worksheet recording, which ends when its worksheet is full
# after 8.2 s, from its first to its seventh second). Subjects run
# interleaved, round after round, and the table gives
# the median of the rounds with the load average seen during the run.
#
# The program is bench_real_pace: the whole main window with the libpcap
# device, on the offscreen platform (or, with --x, under Xvfb with openbox
# on a display of its own), its tab chosen and RUN clicked as a user would.
# Several builds can be compared in the same run: --program LABEL=PATH, once
# for each (default: now=<build>/bench_real_pace).
#
# usage: bench/real_pace_cpu.sh [--build DIR] [--rounds N] [--seconds S]
#            [--program LABEL=PATH]... [--subjects "floor dumpcap ..."] [--x]
# Needs root (a network namespace, raw sockets), iproute2, dumpcap, tshark.

set -u

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-release
rounds=3
seconds=20
settle=3
use_x=0
programs=()
subjects="floor dumpcap tshark values realtime phasor waveforms text worksheet comtrade"
# Values in real-time mode is looked at with the long block the issue names.
realtime_samplings=100000
worksheet_seconds=6
# Names of this run's own, so that runs side by side do not tear down each
# other's namespace or display.
ns=kvpace$$
send_if=ps0
capture_if=pc0
display=88
while [ -e /tmp/.X$display-lock ] || [ -e /tmp/.X11-unix/X$display ]; do display=$((display + 1)); done

while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --program) programs+=("$2"); shift 2 ;;
    --subjects) subjects=$2; shift 2 ;;
    --x) use_x=1; shift ;;
    *) sed -n '2,/^$/p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
[ ${#programs[@]} -eq 0 ] && programs=("now=$build/bench_real_pace")
svsim=$build/svsim
[ -x "$svsim" ] || svsim=$build/tools/svsim/svsim

fail() { echo "real_pace_cpu: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "needs root (a network namespace and raw sockets)"
for tool in ip dumpcap tshark; do command -v $tool >/dev/null || fail "$tool is not installed"; done
[ -x "$svsim" ] || fail "no simulator in $build"
for p in "${programs[@]}"; do [ -x "${p#*=}" ] || fail "no program ${p#*=}"; done

work=$(mktemp -d /tmp/real_pace.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  ip netns del $ns 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ip netns del $ns 2>/dev/null
ip netns add $ns || fail "cannot add the namespace $ns"
ip -n $ns link add $send_if type veth peer name $capture_if || fail "cannot add the veth pair"
ip -n $ns link set lo up
ip -n $ns link set $send_if up
ip -n $ns link set $capture_if up
# No IPv6 chatter on the pair: only the streams pass.
ip netns exec $ns sysctl -qw net.ipv6.conf.all.disable_ipv6=1 2>/dev/null

if [ $use_x = 1 ]; then
  for tool in Xvfb openbox; do command -v $tool >/dev/null || fail "$tool is not installed"; done
  Xvfb :$display -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  sleep 2
  DISPLAY=:$display openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  sleep 1
  platform=(env DISPLAY=:$display QT_QPA_PLATFORM=xcb)
else
  platform=(env QT_QPA_PLATFORM=offscreen)
fi

ip netns exec $ns "$svsim" --interface $send_if --svid KMU001 --svid KMU002 --rate 4000 \
  >"$work/svsim.log" 2>&1 &
pids+=($!)
sleep 1
kill -0 "${pids[-1]}" 2>/dev/null || fail "the simulator does not run: $(cat "$work/svsim.log")"

ticks=$(getconf CLK_TCK)
# utime + stime, in clock ticks, of a process and all its descendants
# (those still running: a child that ended is in its parent's figures only
# once reaped).
tree_ticks() {
  local total=0 todo=("$1") pid stat rest fields
  while [ ${#todo[@]} -gt 0 ]; do
    pid=${todo[0]}
    todo=("${todo[@]:1}")
    stat=$(cat /proc/$pid/stat 2>/dev/null) || continue
    rest=${stat##*) }
    read -r -a fields <<<"$rest"
    total=$((total + fields[11] + fields[12]))
    todo+=($(cat /proc/$pid/task/*/children 2>/dev/null))
  done
  echo $total
}

now() { date +%s.%N; }

# Starts subject $1 (with program $2 where it is the program), measures it
# and prints "subject label percent load".
measure() {
  local subject=$1 label=$2 program=$3
  local out=$work/$subject.$label.out err=$work/$subject.$label.err data=$work/data
  rm -rf "$data"; mkdir -p "$data"
  local ready="running" stopsig=INT
  local settling=$settle span=$seconds
  # A worksheet is full after 32,766 rows, 8.2 s of a stream at the real
  # pace, and the recording ends there: it is measured before that.
  if [ "$subject" = worksheet ] && [ "$seconds" -gt $worksheet_seconds ]; then
    settling=1
    span=$worksheet_seconds
  fi
  local total=$((settling + span + 2))
  case $subject in
    dumpcap)
      ip netns exec $ns dumpcap -i $capture_if -f "ether proto 0x88ba" -B 32 -q -w "$data/d.pcapng" \
        >"$out" 2>"$err" &
      ready="Capturing on" ;;
    tshark)
      # Dissects every frame (as a look at the frames does) and prints nothing.
      ip netns exec $ns tshark -i $capture_if -f "ether proto 0x88ba" -B 32 -q >"$out" 2>"$err" &
      ready="Capturing on" ;;
    floor)
      ip netns exec $ns "$program" --adapter $capture_if --subject floor --seconds $total >"$out" 2>"$err" &
      stopsig=TERM ;;
    *)
      local extra=()
      [ "$subject" = realtime ] && extra=(--samplings $realtime_samplings)
      ip netns exec $ns "${platform[@]}" HOME="$data" XDG_RUNTIME_DIR="$data" "$program" \
        --adapter $capture_if --subject "$subject" --seconds $total --data "$data" "${extra[@]}" \
        >"$out" 2>"$err" &
      stopsig=NONE ;;
  esac
  local pid=$!
  local waited=0
  until grep -q "$ready" "$out" "$err" 2>/dev/null; do
    sleep 0.1
    waited=$((waited + 1))
    if [ $waited -gt 200 ] || ! kill -0 $pid 2>/dev/null; then
      echo "$subject $label failed: $(tail -3 "$err")" >&2
      kill $pid 2>/dev/null; wait $pid 2>/dev/null
      return 1
    fi
  done
  sleep $settling
  local t0 c0 t1 c1
  t0=$(now); c0=$(tree_ticks $pid)
  sleep "$span"
  t1=$(now); c1=$(tree_ticks $pid)
  local load
  load=$(cut -d' ' -f1 /proc/loadavg)
  if [ $stopsig = NONE ]; then
    wait $pid
  else
    kill -$stopsig $pid 2>/dev/null
    wait $pid
  fi
  local pct
  pct=$(awk -v c=$((c1 - c0)) -v hz="$ticks" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.2f", 100 * c / hz / (t1 - t0) }')
  # What the program said: a lost sample or any other message is shown.
  local said=""
  grep -q "^message" "$err" 2>/dev/null && said=" $(grep "^message" "$err" | tr '\r\n' '  ' | cut -c1-300)"
  echo "$subject $label $pct $load$said"
}

results=$work/results
echo "real pace: 2 streams x 4000 frames/s on a veth pair; $rounds rounds of $seconds s; $(nproc) cores"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
[ $use_x = 1 ] && echo "program under Xvfb + openbox (xcb)" || echo "program on the offscreen platform"
for ((r = 1; r <= rounds; r++)); do
  for subject in $subjects; do
    case $subject in
      floor) measure floor - "${programs[0]#*=}" | tee -a "$results" ;;
      dumpcap | tshark) measure $subject - "" | tee -a "$results" ;;
      *) for p in "${programs[@]}"; do measure $subject "${p%%=*}" "${p#*=}" | tee -a "$results"; done ;;
    esac
  done
done

echo
echo "% of one core, median of $rounds (min-max), load average during the run"
awk '
  { key = $1 " " $2; n[key]++; v[key, n[key]] = $3; order[key] = order[key] ? order[key] : ++keys; name[keys] = key
    load = $4; if (lmin == "" || load < lmin) lmin = load; if (load > lmax) lmax = load }
  END {
    for (k = 1; k <= keys; k++) {
      key = name[k]; m = n[key]
      for (i = 1; i <= m; i++) s[i] = v[key, i]
      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (s[j] < s[i]) { t = s[i]; s[i] = s[j]; s[j] = t }
      med = m % 2 ? s[(m + 1) / 2] : (s[m / 2] + s[m / 2 + 1]) / 2
      split(key, parts, " ")
      printf "%-10s %-8s %6.2f  (%.2f-%.2f)\n", parts[1], parts[2], med, s[1], s[m]
    }
    printf "load average (1 min) during the run: %s-%s\n", lmin, lmax
  }' "$results"
