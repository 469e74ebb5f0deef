#!/usr/bin/env python3
"""Schedule lateness of the paced orders of a `twap-run run`, from its log against the pacing rule.

Reads the working directory's strategy.csv (GBK) and its log files (log/*, GBK), rebuilds the due
time of every scheduled order (anchor at the slice start, interval = (end - anchor - break) /
order count in 100-ns ticks, shifted by the noon break) and matches the order lines
",[策略N]买入委托,...,报单发送成功" of each strategy to them in order within their slice
(re-placed remainders, which carry a chase number, are not scheduled orders and are left out).

Log stamps have whole seconds only. A line stamped S was written at some time in [S, S+1). For
every whole second n after an order's due time d, the stamp tells exactly whether the order was
at least n - d late (stamp >= n) or not. These answers, collected in bins of --window-ms up to
--max-ms, give the share of orders at least that late, and the quantiles are read from that
curve. The generator (bench/gen_scenario.py) spreads the due times over the fractions of a
second so that the bins have their samples. Figures are in real milliseconds (clock time divided
by --speed). Orders of a slice that began before its strategy was started (the start line
",[策略N]CODE;策略初始化参数成功！") are paced from the start time and are left out.

  bench/lateness.py --workdir DIR [--speed 1] [--until HH:MM:SS]
"""
import argparse
import glob
import os
import re
import sys

TICKS = 10_000_000
NOON_A, NOON_B = (11 * 3600 + 30 * 60) * TICKS, 13 * 3600 * TICKS
START = re.compile(r"^\d{8},(\d\d):(\d\d):(\d\d),\[策略(\d+)\].*;策略初始化参数成功")
LINE = re.compile(r"^(\d{8}),(\d\d):(\d\d):(\d\d),\[策略(\d+)\](?:买入|卖出)委托,.*,报单发送成功 ?\r?$")


def sec(text):
    h, m, s = (int(x) for x in text.split(":"))
    return h * 3600 + m * 60 + s


def break_allowance(anchor, end):
    if NOON_A <= anchor <= NOON_B:
        return NOON_B - anchor
    if NOON_A <= end <= NOON_B:
        return end - NOON_A
    if anchor < NOON_A and end > NOON_B:
        return NOON_B - NOON_A
    return 0


def due_ticks(anchor, end, count, i):
    b = break_allowance(anchor, end)
    interval = (end - anchor - b) // count
    target = anchor + (i - 1) * interval
    if b > 0 and target >= NOON_A:  # the shift applies once the clock has passed 11:30
        target += b
    return target


def load_slices(path):
    with open(path, "rb") as f:
        text = f.read().decode("gbk")
    slices = {}
    for line in text.splitlines()[1:]:
        p = line.split(",")
        if len(p) < 6 or not p[0].strip().isdigit():
            continue
        total, per = int(p[4]), int(p[5])
        count = total // per + (1 if total % per else 0)
        slices.setdefault(int(p[0]), []).append((sec(p[2]) * TICKS, sec(p[3]) * TICKS, count))
    for v in slices.values():
        v.sort()
    return slices


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--workdir", required=True)
    ap.add_argument("--speed", type=float, default=1.0, help="clock speed of the run (scenario [clock] speed)")
    ap.add_argument("--until", help="end of the run (HH:MM:SS): orders due later are not expected")
    ap.add_argument("--window-ms", type=float, default=10, help="width of a threshold bin in real milliseconds")
    ap.add_argument("--max-ms", type=float, default=2000, help="largest threshold in real milliseconds")
    a = ap.parse_args()

    slices = load_slices(os.path.join(a.workdir, "strategy.csv"))
    lines = {}
    started = {}  # strategy number -> clock second of its first start line
    for path in sorted(glob.glob(os.path.join(a.workdir, "log", "*"))):
        with open(path, "rb") as f:
            for raw in f.read().decode("gbk", errors="replace").split("\n"):
                m = START.match(raw)
                if m:
                    started.setdefault(int(m.group(4)), int(m.group(1)) * 3600 + int(m.group(2)) * 60 + int(m.group(3)))
                    continue
                m = LINE.match(raw)
                if m:
                    stamp = int(m.group(2)) * 3600 + int(m.group(3)) * 60 + int(m.group(4))
                    lines.setdefault(int(m.group(5)), []).append(stamp)

    samples = []  # (due seconds as float, stamp second)
    extra = 0
    skipped = 0
    for sid, stamps in lines.items():
        sl = slices.get(sid)
        if not sl:
            continue
        seen = [0] * len(sl)
        for st in stamps:
            t = st * TICKS
            j = max((k for k, s in enumerate(sl) if s[0] <= t), default=None)
            if j is None:
                continue
            seen[j] += 1
            start, end, count = sl[j]
            if seen[j] > count:
                extra += 1
                continue
            # A slice the strategy started in (or after its start) is paced from the start time,
            # known to the second only: its orders are left out.
            if sid in started and start <= started[sid] * TICKS:
                skipped += 1
                continue
            samples.append((due_ticks(start, end, count, seen[j]) / TICKS, st))

    until = sec(a.until) * TICKS if a.until else None
    expected = 0
    for sid, sl in slices.items():
        for start, end, count in sl:
            for i in range(1, count + 1):
                if until is None or due_ticks(start, end, count, i) < until:
                    expected += 1

    if not samples:
        print("no order lines found", file=sys.stderr)
        return 1
    early = sum(1 for d, s in samples if s + 1 <= d)
    surely_late_1s = sum(1 for d, s in samples if s - d >= 1.0)
    worst_lower = max(s - d for d, s in samples)

    # Each order tells, for every whole second n after its due time d, whether it was written at
    # or after n (stamp >= n): an exact observation of "late by at least n - d". Observations are
    # collected in bins of --window-ms (real time) up to --max-ms.
    window = a.window_ms / 1000.0 * a.speed
    top = a.max_ms / 1000.0 * a.speed
    bins = int(top / window) + 1
    seen = [0] * (bins + 1)
    late = [0] * (bins + 1)
    for d, s in samples:
        n = int(d) + 1
        while n - d <= top:
            b = int((n - d) / window + 0.5)
            if 1 <= b <= bins:
                seen[b] += 1
                late[b] += s >= n
            n += 1
    table = [(b * window, late[b] / seen[b] if seen[b] else float("nan"), seen[b]) for b in range(1, bins + 1)]

    def quantile(q):
        sampled = [(l, share) for l, share, n in table if n]
        if not sampled:
            return float("nan")
        for l, share in sampled:
            if share <= 1 - q:
                return l
        return None

    ms = lambda clock_s: None if clock_s is None else clock_s * 1000.0 / a.speed
    print("orders expected %d, matched %d, unmatched extra lines %d, early %d, left out (slice started late) %d"
          % (expected, len(samples), extra, early, skipped))
    print("late by 1 s of clock time or more (certain): %d; worst certain lateness %.0f ms"
          % (surely_late_1s, max(0.0, ms(worst_lower))))
    for q in (0.5, 0.9, 0.99):
        v = ms(quantile(q))
        if v is not None and v != v:
            print("p%g lateness: no sample (due times on whole seconds only)" % (q * 100))
        else:
            print("p%g lateness <= %s ms" % (q * 100, "%.0f" % v if v is not None else "> %.0f" % a.max_ms))
    print("threshold_ms  share_at_least_that_late  sample")
    for l, share, n in table:
        if n and (ms(l) <= 200 + 1e-6 or abs(ms(l) / 100 - round(ms(l) / 100)) < 1e-6):
            print("%10.0f  %8.4f  %6d" % (ms(l), share, n))
    return 0


if __name__ == "__main__":
    sys.exit(main())
