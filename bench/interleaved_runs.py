#!/usr/bin/python3
"""Times commands in rounds, each round running every command once in turn, and exports what
hyperfine's --export-json gives (the fields compare_report.py reads), with the median CPU time
beside the means.

A shared machine's speed drifts over seconds to minutes; commands timed one after another, each
for all its runs (as hyperfine does), are compared across those drifts. Run in rounds, every
command meets the machine as the others do, and their ratios hold where the times themselves
move.

  interleaved_runs.py --runs N --warmup W --export-json FILE NAME PREPARE COMMAND [NAME ...]

PREPARE runs untimed before each run of its COMMAND (`true` for nothing). A command without
shell syntax (a trailing `> /dev/null` aside, which is what happens to every output here) is
run directly, not through a shell, whose start would count in short runs; others run under
bash -c. Wall time is the time until the command ended, CPU time its user and system time with
those of every process it waited for. A command that fails stops the measurement with its error
output."""
import json
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

SHELL_SYNTAX = set("|;&<>$`(){}*?")


def argv_of(command):
    """The argument vector to run `command` with: its words, or bash -c for shell syntax."""
    plain = command.strip()
    if plain.endswith("> /dev/null"):
        plain = plain[: -len("> /dev/null")].rstrip()
    if any(c in SHELL_SYNTAX for c in plain):
        return ["bash", "-c", command]
    return shlex.split(plain)


def run_once(argv, command):
    """One timed run: (wall seconds, user seconds, system seconds)."""
    with tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=errors)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        code = os.waitstatus_to_exitcode(status)
        child.returncode = code  # reaped here, not by Popen
        if code != 0:
            errors.seek(0)
            sys.stderr.write(errors.read().decode(errors="replace"))
            raise SystemExit(f"interleaved_runs: '{command}' failed ({code})")
    return wall, usage.ru_utime, usage.ru_stime


def main():
    args = sys.argv[1:]
    options = {"--runs": 5, "--warmup": 1, "--export-json": None}
    while args and args[0] in options:
        options[args[0]] = args[1] if args[0] == "--export-json" else int(args[1])
        args = args[2:]
    if options["--export-json"] is None or len(args) % 3 != 0 or not args:
        print(__doc__.split("\n\n")[2], file=sys.stderr)
        return 64
    commands = [args[i:i + 3] for i in range(0, len(args), 3)]
    runs = [[] for _ in commands]
    for round_ in range(options["--warmup"] + options["--runs"]):
        for i, (_, prepare, command) in enumerate(commands):
            subprocess.run(["bash", "-c", prepare], check=True, stdout=subprocess.DEVNULL)
            timed = run_once(argv_of(command), command)
            if round_ >= options["--warmup"]:
                runs[i].append(timed)
    results = []
    for (name, _, command), timed in zip(commands, runs):
        walls = [w for w, _, _ in timed]
        results.append({
            "command": name,
            "median": statistics.median(walls),
            "mean": statistics.mean(walls),
            "stddev": statistics.stdev(walls) if len(walls) > 1 else 0.0,
            "user": statistics.mean(u for _, u, _ in timed),
            "system": statistics.mean(s for _, _, s in timed),
            "cpu_median": statistics.median(u + s for _, u, s in timed),
            "times": walls,
        })
    with open(options["--export-json"], "w") as out:
        json.dump({"results": results}, out, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
