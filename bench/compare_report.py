#!/usr/bin/python3
"""Turns one --export-json file of bench/compare (interleaved_runs.py, or hyperfine's) into
Markdown: every command's wall and CPU time (user + system) with their ratios to the first
command (zevimport -f csv), then the performance goals as measured ratios beside their targets.
Times are compared by their medians, which a busy machine moves less than the means (hyperfine
exports CPU times as means only: those are taken from its files). The rows are found by the names bench/compare gives its commands; a goal whose rows
did not run is left out."""
import json
import sys


def main() -> int:
    if len(sys.argv) != 3:
        print("usage: compare_report.py HYPERFINE.json INPUT-BYTES", file=sys.stderr)
        return 64
    results = json.load(open(sys.argv[1]))["results"]
    size = int(sys.argv[2])
    wall = {r["command"]: r["median"] for r in results}
    cpu = {r["command"]: r.get("cpu_median", r["user"] + r["system"]) for r in results}
    ours = results[0]["command"]

    print("| command | wall, median [s] | mean ± σ [s] | CPU [s] | MB/s of input | wall / ours (csv) | CPU / ours (csv) |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for r in results:
        name = r["command"]
        print(f"| `{name}` | {wall[name]:.3f} | {r['mean']:.3f} ± {r['stddev'] or 0:.3f} | {cpu[name]:.3f} | "
              f"{size / wall[name] / 1e6:.0f} | {wall[name] / wall[ours]:.2f} | {cpu[name] / cpu[ours]:.2f} |")

    pgdbf = next((n for n in wall if n.startswith("pgdbf -P") and "-s " not in n and "one core" not in n
                  and "at once" not in n), None)
    parallel = next((n for n in wall if n.startswith("zevimport -f csv, ") and n.endswith(" at once")), None)
    pgdbfParallel = next((n for n in wall if n.startswith("pgdbf -P") and n.endswith(" at once")), None)
    pgdbfOneCore = next((n for n in wall if n.startswith("pgdbf -P") and n.endswith("one core")), None)
    oneCore = "zevimport -f csv --threads 1, one core"
    goals = []  # (what, measured, target)

    def goal(what, times, a, b, target):
        if a in times and b in times and times[b] > 0:
            goals.append((what, times[a] / times[b], target))

    goal(f"CPU of `-f csv` / CPU of `{pgdbf}`", cpu, ours, pgdbf, 0.6)
    goal(f"wall of `-f csv` / wall of `{pgdbf}`", wall, ours, pgdbf, 0.33)
    goal("one core: wall of `-f csv --threads 1` / wall of pgdbf", wall, oneCore, pgdbfOneCore, 0.6)
    goal("many at once: CPU of `-f csv` / CPU of pgdbf", cpu, parallel, pgdbfParallel, 0.6)
    goal("many at once: wall of `-f csv` / wall of pgdbf", wall, parallel, pgdbfParallel, 0.6)
    for format in ("jsonl", "sql"):
        goal(f"CPU of `-f {format}` / CPU of `-f csv`", cpu, f"zevimport -f {format}", ours, 1.3)
        goal(f"wall of `-f {format}` / wall of `-f csv`", wall, f"zevimport -f {format}", ours, 1.3)
        goal(f"one core: wall of `-f {format}` / wall of `-f csv`", wall,
             f"zevimport -f {format} --threads 1, one core", oneCore, 1.3)
    if goals:
        print()
        print("| goal | measured | target | met |")
        print("|---|---:|---:|---|")
        for what, measured, target in goals:
            print(f"| {what} | {measured:.2f} | ≤ {target} | {'yes' if measured <= target else 'no'} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
