#!/usr/bin/env python3
"""The table of a `make bench` run for docs/performance.md, from its results.json:
each figure, its measurement, its target and standing, and the line saying how it was
measured.

    tools/bench_table.py [build/bench/results.json]
"""
import json
import sys


def number(v):
    if v is None:
        return "-"
    if v >= 1000:
        return f"{v:,.0f}"
    return f"{v:.4g}"


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "build/bench/results.json"
    with open(path) as f:
        run = json.load(f)
    print("| figure | measured | target | | how it is measured |")
    print("|---|---|---|---|---|")
    for fig in run["figures"]:
        unit = (" " + fig["unit"]) if fig["unit"] else ""
        measured = "not measured" if fig["measured"] is None else number(fig["measured"]) + unit
        target = "-" if fig["target"] is None else number(fig["target"]) + unit
        standing = "" if fig["standing"] == "information" else fig["standing"]
        how = fig["method"]
        if fig["note"]:
            how += " (" + fig["note"] + ")"
        print(f"| {fig['name']} | {measured} | {target} | {standing} | {how.replace('|', '/')} |")
    print()
    print("every target met" if run["all_targets_met"] else "SOME TARGETS NOT MET")


if __name__ == "__main__":
    main()
