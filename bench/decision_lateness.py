#!/usr/bin/env python3
"""Decision lateness and dispatch wait from the engine's benchmark trace (TWAP_DECISION_TRACE).

Lines "D strategy due decided" give how late each scheduled order was handed to the dispatch
(decided - due); lines "S strategy handed sent" give how long an order then waited in the dispatch
queue (sent - handed). Times are 100-ns ticks of the clock; the figures are in milliseconds of
clock time (at speed 1, real milliseconds).

  TWAP_DECISION_TRACE=/tmp/trace.txt twap-run run ...
  bench/decision_lateness.py /tmp/trace.txt
"""
import sys

TICKS_PER_MS = 10_000
BURST = 100


def quantile(sorted_values, q):
    if not sorted_values:
        return float("nan")
    i = min(len(sorted_values) - 1, max(0, int(round(q * (len(sorted_values) - 1)))))
    return sorted_values[i]


def summary(name, values):
    v = sorted(values)
    if not v:
        return f"{name}: none"
    return (f"{name}: n={len(v)} p50={quantile(v, 0.5):.2f} ms p90={quantile(v, 0.9):.2f} ms "
            f"p99={quantile(v, 0.99):.2f} ms max={v[-1]:.2f} ms")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    decided, waited = [], []
    due_count = {}
    with open(sys.argv[1]) as f:
        for line in f:
            kind, _sid, a, b = line.split()
            delta = (int(b) - int(a)) / TICKS_PER_MS
            if kind == "D":
                decided.append((int(a), delta))
                due_count[int(a)] = due_count.get(int(a), 0) + 1
            else:
                waited.append(delta)
    print(summary("decision lateness", [d for _, d in decided]))
    # A burst: at least BURST orders due at the same instant (every strategy's first order of a
    # slice that starts at the same second); the engine decides them one after the other.
    burst = [d for due, d in decided if due_count[due] >= BURST]
    if burst:
        print(summary(f"  of which in bursts (>= {BURST} due at one instant)", burst))
        print(summary("  the others", [d for due, d in decided if due_count[due] < BURST]))
    print(summary("dispatch wait", waited))
    return 0


if __name__ == "__main__":
    sys.exit(main())
