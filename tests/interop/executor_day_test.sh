#!/bin/bash
# QuickFIX's own executor example as the trading front of `twap-run run`: a FIX 4.4 acceptor that
# fills every limit order at its price and serves nothing else. Quotes come from the simulated
# broker of a scenario (sim://). Every strategy must trade its plan, and neither side may refuse a
# message of the other at session level: the executor validates what we send against the
# standard part of our FIX 4.4 dictionary (user-defined fields and messages taken out, so one of
# ours would be refused), and our session validates its answers.
#
# usage: executor_day_test.sh SOURCE_DIR BINARY_DIR. Exit 77 (skipped) without QuickFIX's examples.
set -u
src="${1:?source dir}"
bin="${2:?binary dir}"
examples="$bin/quickfix-examples"
"$src/tests/interop/build_quickfix_examples.sh" "$examples" || exit $?

work="$(mktemp -d "${TMPDIR:-/tmp}/twap-executor-day.XXXXXX")"
executor_pid=""
cleanup() {
  if [ -n "$executor_pid" ]; then kill "$executor_pid" 2>/dev/null; wait "$executor_pid" 2>/dev/null; fi
  if [ "${keep:-0}" = 0 ]; then rm -rf "$work"; else echo "kept: $work"; fi
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; keep=1; exit 1; }

# The standard part of our dictionary.
dictionary="$work/fix44_standard.xml"
awk '
  NR == FNR {
    if (match($0, /<field number="[0-9]+" name="[A-Za-z0-9]+"/)) {
      split(substr($0, RSTART, RLENGTH), part, "\"")
      if (part[2] + 0 >= 5000) user[part[4]] = 1
    }
    next
  }
  /<message name="[A-Za-z0-9]+" msgtype="U/ { skip = "message"; next }
  /<component name="BrokerRouting">/ { skip = "component"; next }
  skip != "" { if ($0 ~ ("</" skip ">")) skip = ""; next }
  /<component name="BrokerRouting"/ { next }
  match($0, /<field number="[0-9]+"/) { split($0, part, "\""); if (part[2] + 0 >= 5000) next }
  match($0, /<field name="[A-Za-z0-9]+"/) { split($0, part, "\""); if (part[2] in user) next }
  { print }
' "$src/resources/fix/twap_fix44.xml" "$src/resources/fix/twap_fix44.xml" > "$dictionary"
grep -q 'name="SimTradingDay"' "$dictionary" && fail "the standard dictionary still holds user-defined fields"

# A port nobody listens on.
port=""
for _ in $(seq 1 50); do
  candidate=$((20000 + RANDOM % 40000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
done
[ -n "$port" ] || fail "no free port"

mkdir -p "$work/executor" "$work/day" "$work/runtime"
cat > "$work/executor/executor.cfg" <<CFG
[DEFAULT]
ConnectionType=acceptor
SocketAcceptPort=$port
SocketReuseAddress=Y
FileStorePath=$work/executor/store
StartTime=00:00:00
EndTime=00:00:00
UseDataDictionary=Y
DataDictionary=$dictionary
ValidateUserDefinedFields=Y
[SESSION]
BeginString=FIX.4.4
SenderCompID=EXECUTOR
TargetCompID=TWAPCLIENT
CFG
(cd "$work/executor" && exec "$examples/executor" executor.cfg > executor.out 2>&1) &
executor_pid=$!

# The demo's day with three strategies of limit orders in the morning (the executor fills limit
# orders only), quotes from its scenario, orders to the executor.
day="$work/day"
cp -r "$src/demo/." "$day/"
sed -i "/^\[clock\]/,/^\[/ s/^speed[[:space:]]*=.*/speed = 360/" "$day/scenario.ini"
sed -i "/^\[faults\]/,/^\[/ s/^f[0-9]* *=.*//" "$day/scenario.ini"
{ head -n 1 "$src/demo/strategy.csv"; grep -a '^1,SH600000,09:20:00' "$src/demo/strategy.csv";
  grep -a '^4,BJ430090,09:45:00' "$src/demo/strategy.csv"; grep -a '^5,SZH00700,10:00:00' "$src/demo/strategy.csv"; } > "$day/strategy.csv"
front="fix://127.0.0.1:$port"
sed -i "s#^TD=sim://scenario.ini#TD=$front#; s#^MTD=sim://scenario.ini#MTD=$front#" "$day/config.ini"
sed -i "s#^TD_Address1=sim://scenario.ini#TD_Address1=$front#" "$day/address.ini"
printf '\n[FIX]\nTargetCompID=EXECUTOR\nFileLogPath=fixlog\nQueryTimeout=5\n' >> "$day/config.ini"

for _ in $(seq 1 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

(cd "$work" && XDG_RUNTIME_DIR="$work/runtime" TWAP_PASSWORD=123456 timeout 300 \
   "$bin/src/cli/twap-run" run --workdir day --account 100001 > day/run.out 2> day/run.err)
rc=$?
[ $rc = 0 ] || fail "twap-run exited $rc: $(tail -5 "$day/run.err")"

# Standard error on a file gets one progress line per change of a strategy's state or slice: the
# last one of each strategy says it finished with its whole plan traded.
for strategy in "1 SH600000" "4 BJ430090" "5 SZH00700"; do
  line="$(grep -a " strategy $strategy " "$day/run.err" | tail -n 1)"
  grep -q "finished, traded .* (100.0%)" <<< "$line" || fail "strategy $strategy did not trade its plan: $line"
done

messages="$work/executor/executor.out"
grep -aq $'\x0135=D\x01' "$messages" || fail "no NewOrderSingle reached the executor"
grep -aq $'\x0135=8\x01' "$messages" || fail "the executor sent no ExecutionReport"
if grep -aq $'\x0135=3\x01' "$messages"; then
  fail "a session-level Reject crossed: $(grep -a $'\x0135=3\x01' "$messages" | head -3 | tr '\001' '|')"
fi
log="$(ls "$day"/log/log*.log | head -n 1)"
if iconv -f GBK -t UTF-8 "$log" | grep -a "message refused\|at session level"; then
  fail "the program log names a refused message"
fi
orders=$(grep -ac $'\x0135=D\x01' "$messages")
reports=$(grep -ac $'\x0135=8\x01' "$messages")
echo "PASS: three strategies traded their plans through QuickFIX's executor ($orders orders, $reports execution reports, no session-level Reject)"
