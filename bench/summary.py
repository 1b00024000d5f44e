#!/usr/bin/env python3
"""The table that ends ./dev bench: every benchmark's ratio (ours over the peer, see
bench/report.h), its goal and whether it was met, read from the benchmarks' JSON output.

Usage: summary.py RESULTS_DIR BENCH_NAME...   (RESULTS_DIR/NAME.json and NAME.log per benchmark)
"""

import json
import os
import sys


def runs(doc):
    """One entry per benchmark run: its median when repetitions were asked for."""
    picked = {}
    order = []
    for b in doc.get("benchmarks", []):
        name = b.get("run_name", b.get("name", "?"))
        if name not in picked:
            order.append(name)
        aggregate = b.get("aggregate_name")
        if aggregate is None:
            # Repetitions without aggregates: the last one stands.
            if picked.get(name, {}).get("aggregate_name") != "median":
                picked[name] = b
        elif aggregate == "median":
            picked[name] = b
    return [(name, picked[name]) for name in order if name in picked]


def rows(results, name):
    path = os.path.join(results, name + ".json")
    log = os.path.join(results, name + ".log")
    try:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
    except (OSError, ValueError):
        return [(name, "", "", "", "failed, see " + log)]
    out = []
    for run, b in runs(doc):
        if b.get("error_occurred"):
            out.append((name, run, "", "", "skipped: " + b.get("error_message", "")))
            continue
        # The main ratio first, then any further ones ("crossings_ratio" and its
        # "crossings_goal", say), each on its own row.
        extra = sorted(k[: -len("_ratio")] for k in b if k.endswith("_ratio"))
        for what in [""] + extra:
            ratio = b.get(what + "_ratio" if what else "ratio")
            if not isinstance(ratio, (int, float)):
                continue
            goal = b.get(what + "_goal" if what else "goal")
            label = run + " " + what if what else run
            if goal is None:
                out.append((name, label, "%.4g" % ratio, "", ""))
            else:
                out.append((name, label, "%.4g" % ratio, "<= %g" % goal, "yes" if ratio <= goal else "NO"))
    if not out:
        out.append((name, "", "", "", "no peer in the same run"))
    return out


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    results, names = argv[1], argv[2:]
    table = []
    for name in names:
        table.extend(rows(results, name))
    head = ("benchmark", "run", "ratio", "goal", "met")
    widths = [max(len(r[i]) for r in table + [head]) for i in range(4)]
    line = lambda r: "  ".join(r[i].ljust(widths[i]) if i < 2 else r[i].rjust(widths[i]) for i in range(4)) + "  " + r[4]
    print()
    print("dev: benchmark summary (ratio = ours / peer: below 1 is faster or smaller)")
    print(line(head).rstrip())
    for r in table:
        print(line(r).rstrip())
    missed = sum(1 for r in table if r[4] == "NO")
    goals = sum(1 for r in table if r[3])
    print("dev: %d of %d goals met" % (goals - missed, goals))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
