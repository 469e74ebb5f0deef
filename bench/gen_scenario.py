#!/usr/bin/env python3
"""Writes a working directory for whole-program runs of `twap-run run` on the simulated broker.

The directory gets config.ini and address.ini (fronts sim://scenario.ini, account 100001),
scenario.ini (clock, one stock account with ample funds, M securities on a seeded random walk)
and strategy.csv in GBK with the demo file's header: N buy strategies of K slices each. The
slices split the trading time between --from and --to evenly (the noon break does not count);
each strategy gets its own prime number of one-lot orders per slice and its last slice ends a
few seconds early (--end-spread), so the pacing intervals are not whole seconds and the due
times fall on the fractions of a second (bench/lateness.py relies on
that to measure lateness below the one-second resolution of the log stamps).

Example (the full-day benchmark; docs/performance.md has the others):
  bench/gen_scenario.py --dir /tmp/day --strategies 100 --slices 3 --clock 09:29:00 --speed 360
  TWAP_PASSWORD=123456 build/src/cli/twap-run run --workdir /tmp/day --start all --quiet
"""
import argparse
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "demo")
MORNING = (9 * 3600 + 30 * 60, 11 * 3600 + 30 * 60)
AFTERNOON = (13 * 3600, 15 * 3600)


def seconds(text):
    h, m, s = (int(x) for x in text.split(":"))
    return h * 3600 + m * 60 + s


def clock_text(sec):
    return "%02d:%02d:%02d" % (sec // 3600, sec // 60 % 60, sec % 60)


def trading_offset(sec):
    """Trading seconds from 09:30:00 to `sec` (the noon break does not count)."""
    if sec <= MORNING[1]:
        return max(0, sec - MORNING[0])
    if sec <= AFTERNOON[0]:
        return MORNING[1] - MORNING[0]
    return MORNING[1] - MORNING[0] + sec - AFTERNOON[0]


def from_trading_offset(off):
    morning = MORNING[1] - MORNING[0]
    return MORNING[0] + off if off < morning else AFTERNOON[0] + off - morning


def slice_bounds(first, last, k):
    a, b = trading_offset(first), trading_offset(last)
    cuts = [a + (b - a) * i // k for i in range(k + 1)]
    return [(from_trading_offset(cuts[i]), from_trading_offset(cuts[i + 1]) if i + 1 < k else last)
            for i in range(k)]


def drop_risk_section(path):
    """Removes the [RISK] section (and the comment just above it) from an INI file."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    out, skipping = [], False
    for line in lines:
        head = line.strip()
        if head.startswith(b"["):
            skipping = head.upper() == b"[RISK]"
            if skipping:
                while out and out[-1].strip().startswith(b";"):
                    out.pop()
                continue
        if not skipping:
            out.append(line)
    with open(path, "wb") as f:
        f.write(b"\n".join(out))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--dir", required=True, help="working directory to (re)create")
    p.add_argument("--strategies", type=int, default=100, help="N strategies")
    p.add_argument("--slices", type=int, default=3, help="K slices per strategy")
    p.add_argument("--securities", type=int, default=20, help="M securities the strategies share")
    p.add_argument("--from", dest="first", default="09:30:00", help="start of the first slice")
    p.add_argument("--to", dest="last", default="15:00:00", help="end of the last slice")
    p.add_argument("--min-orders", type=int, default=20, help="fewest orders of one slice")
    p.add_argument("--max-orders", type=int, default=40, help="most orders of one slice")
    p.add_argument("--price-type", type=int, default=1, help="price type index (0 last, 1 ask 1, 2 bid 1)")
    p.add_argument("--clock", default="09:29:00", help="scenario clock start")
    p.add_argument("--speed", type=int, default=60, help="scenario clock speed")
    p.add_argument("--end-spread", type=int, default=29,
                   help="the last slice of strategy N ends N mod this many seconds early (0: none)")
    p.add_argument("--seed", type=int, default=7)
    p.add_argument("--risk", action="store_true",
                   help="keep the demo's [RISK] limits (without it the engine runs unlimited: a thousand "
                        "first orders at one instant would trip MaxOrdersPerSecond and pause everything)")
    p.add_argument("--every", type=int, default=3, help="seconds between snapshots of a security")
    a = p.parse_args()
    if a.strategies < 1 or a.slices < 1 or a.securities < 1 or a.min_orders < 1 or a.max_orders < a.min_orders:
        p.error("counts must be positive and --max-orders >= --min-orders")

    if os.path.isdir(a.dir):
        shutil.rmtree(a.dir)
    os.makedirs(a.dir)
    for name in ("config.ini", "address.ini", "license.txt"):
        src = os.path.join(DEMO, name)
        if os.path.exists(src):
            shutil.copy(src, os.path.join(a.dir, name))
    if not a.risk:
        drop_risk_section(os.path.join(a.dir, "config.ini"))

    codes = ["SH%06d" % (600000 + i) for i in range(a.securities)]
    sc = ["; Generated by bench/gen_scenario.py for whole-program benchmarks.",
          "[clock]", "start = " + a.clock, "speed = %d" % a.speed, "seed = %d" % a.seed, "",
          "[account.100001]", "password = 123456", "kind = stock", "funds = 100000000000",
          "shareholders = 1:A123456789, 2:0123456789, 4:0234567890", ""]
    for i, code in enumerate(codes):
        sc += ["[security.%s]" % code, "name = 测试%d" % i, "board = main", "preclose = %.2f" % (10 + i % 50),
               "model = walk", "volatility = 0.0005", "depth = 10000000", "every = %d" % a.every, ""]
    sc += ["[fees]", "commission = 0.00025", "min_commission = 5", "stamp_tax = 0.0005",
           "transfer_fee = 0.00001", ""]
    with open(os.path.join(a.dir, "scenario.ini"), "w", encoding="utf-8") as f:
        f.write("\n".join(sc))

    with open(os.path.join(DEMO, "strategy.csv"), "rb") as f:
        header = f.readline().rstrip(b"\r\n")
    bounds = slice_bounds(seconds(a.first), seconds(a.last), a.slices)
    # Prime order counts give intervals whose multiples spread over every fraction of a second.
    counts = [n for n in range(a.min_orders, a.max_orders + 1) if n > 1 and all(n % q for q in range(2, n))]
    counts = counts or list(range(a.min_orders, a.max_orders + 1))
    rows = []
    for sid in range(1, a.strategies + 1):
        code = codes[(sid - 1) % len(codes)]
        for k, (s, e) in enumerate(bounds):
            if k == len(bounds) - 1 and a.end_spread > 0:
                e -= sid % a.end_spread
            orders = counts[(sid + 3 * k) % len(counts)]
            rows.append("%d,%s,%s,%s,%d,100,%d,0,30,-1.000,0,0.000,-1.000,0,,0"
                        % (sid, code, clock_text(s), clock_text(e), orders * 100, a.price_type))
    with open(os.path.join(a.dir, "strategy.csv"), "wb") as f:
        f.write(header + b"\r\n" + "\r\n".join(rows).encode("gbk") + b"\r\n")
    print("%s: %d strategies x %d slices (%d lines), %d securities, clock %s x%d"
          % (a.dir, a.strategies, a.slices, len(rows), a.securities, a.clock, a.speed), file=sys.stderr)


if __name__ == "__main__":
    main()
