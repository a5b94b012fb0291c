#!/usr/bin/env python3
"""Prints the table of ratios from bench_pixel's JSON output.

Usage: bench_pixel --benchmark_repetitions=5 --benchmark_format=json > out.json; ratio_table.py out.json
Each conversion is compared with OpenCV's nearest operation from the same run (median CPU time, one thread);
a ratio below 1 means ours is faster. Mono8 is also compared with a plain copy of the RGB output.
"""
import json
import sys


def medians(path):
    with open(path) as f:
        data = json.load(f)
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        name = b.get("run_name", b["name"]).replace("_median", "")
        out[name] = b["cpu_time"]
        out["real:" + name] = b["real_time"]
    return out


def main():
    t = medians(sys.argv[1])
    print("| format | ours (us) | reference | reference (us) | ours / reference |")
    print("|---|---|---|---|---|")
    for name, value in sorted(t.items()):
        if not name.startswith("Ours/") or not name.endswith("/1"):
            continue
        fmt = name.split("/")[1]
        for ref in ("CvCvtColor/" + fmt, "CvMono16/" + fmt):
            if ref in t:
                print(f"| {fmt} | {value:.0f} | {ref.split('/')[0]} | {t[ref]:.0f} | {value / t[ref]:.2f} |")
        if fmt == "Mono8" and "Memcpy3" in t:
            print(f"| {fmt} | {value:.0f} | memcpy of the RGB output | {t['Memcpy3']:.0f} | "
                  f"{value / t['Memcpy3']:.2f} |")
        for variant, label in (("OursAvx2", "AVX2"), ("OursScalar", "baseline")):
            other = variant + "/" + fmt + "/1"
            if other in t:
                for ref in ("CvCvtColor/" + fmt, "CvMono16/" + fmt):
                    if ref in t:
                        print(f"| {fmt} ({label} path) | {t[other]:.0f} | {ref.split('/')[0]} | {t[ref]:.0f} | "
                              f"{t[other] / t[ref]:.2f} |")
        two = "real:Ours/" + fmt + "/2"
        if two in t:
            one = t["real:" + name]
            print(f"| {fmt} | {one:.0f} (wall) | ours on 2 threads (wall) | {t[two]:.0f} | {one / t[two]:.2f} |")


if __name__ == "__main__":
    main()
