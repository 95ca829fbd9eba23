#!/usr/bin/env python3
"""The markdown report of bench/slow-mount.sh: for each tree and latency,
every tool's time, the requests it sent through the latency mount and how
many it kept in flight, the floor those requests allow, and whether its
groups are the right ones."""

import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from report import groups_from_listing, groups_from_rdfind, read_text  # noqa: E402

BOUNDS = (16, 32)
TIMED_OUT = ("124", "137")


def parse_args():
    parser = argparse.ArgumentParser()
    for name in ("--data", "--scratch", "--commit", "--versions", "--load"):
        parser.add_argument(name, required=True)
    for name in ("--runs", "--timeout", "--elapsed", "--cores", "--direct-io"):
        parser.add_argument(name, type=int, required=True)
    parser.add_argument("workloads", nargs="+")
    return parser.parse_args()


def load_results(path):
    rows = {}
    for line in open(path):
        w, latency, tool, _run, seconds, requests, mean, most, read_kib, status = line.rstrip("\n").split("\t")
        rows.setdefault((w, latency), {}).setdefault(tool, []).append(
            {"seconds": float(seconds or 0), "requests": int(requests or 0), "mean": float(mean or 0),
             "most": int(most or 0), "read_kib": float(read_kib or 0), "status": status})
    return rows


def tree_of(args, w):
    return os.path.join(args.data, {"two-folders": "slow-two-folders", "slow-small-inside": "slow-small"}.get(w, w))


def file_count(args, w):
    """Every name in the tree that is not a folder (files and links)."""
    count = 0
    for _d, _, names in os.walk(tree_of(args, w)):
        count += len(names)
    return count


def tool_groups(args, w, latency, tool):
    path = os.path.join(args.scratch, w, latency, tool + ".out")
    if not os.path.exists(path):
        return None
    # Given inside a local folder, the mount's files are its subfolder's:
    # the local files of their own contents are in no group.
    prefix = os.path.join(args.scratch, "outer/mnt" if w == "slow-small-inside" else "mnt") + "/"
    text = read_text(path)
    return groups_from_rdfind(text, prefix) if tool == "rdfind" else groups_from_listing(text, prefix)


def across(groups):
    """Groups over both folders cut to their members in each, kept when both have one."""
    kept = set()
    for group in groups:
        first = frozenset(p for p in group if p.startswith("library/"))
        second = frozenset(p for p in group if p.startswith("import/"))
        if first and second:
            kept.add((first, second))
    return kept


def check(args, w, latency, tool, truth):
    found = tool_groups(args, w, latency, tool)
    if found is None:
        return "no output"
    if w == "two-folders":
        found = across(found)
    if found == truth:
        return f"{len(found)}, same"
    return f"{len(found)}, **differ** ({len(found - truth)} more, {len(truth - found)} missing)"


def fmt_seconds(rows, limit):
    if any(r["status"] in TIMED_OUT for r in rows):
        return f"> {limit}"
    return f"{statistics.median(r['seconds'] for r in rows):.2f}"


def emit_table(args, w, latency, tools, files):
    truth_tool = "pairwick" if w == "two-folders" else None
    if truth_tool:
        truth = across(tool_groups(args, w, latency, "pairwick") or set())
        truth_name = "pairwick's"
    else:
        truth = groups_from_listing(read_text(tree_of(args, w) + ".groups"), "")
        truth_name = "the generator's"
    ms = float(latency)
    print(f"\n#### {w} at {latency} ms a request ({files:,} files)\n")
    print(f"| tool | time (s) | requests | per file | mean in flight | most in flight | mean read (KiB) | "
          f"floor at {BOUNDS[0]} (s) | floor at {BOUNDS[1]} (s) | groups, against {truth_name} |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for tool, rows in tools.items():
        requests = statistics.median(r["requests"] for r in rows)
        partial = " (cut short)" if any(r["status"] in TIMED_OUT for r in rows) else ""
        floors = " | ".join(f"{requests * ms / 1000 / bound:.2f}" for bound in BOUNDS)
        print(f"| {tool} | {fmt_seconds(rows, args.timeout)} | {requests:,.0f}{partial} | {requests / files:.1f} | "
              f"{statistics.median(r['mean'] for r in rows):.2f} | {max(r['most'] for r in rows)} | "
              f"{statistics.median(r['read_kib'] for r in rows):.0f} | {floors} | "
              f"{check(args, w, latency, tool, truth)} |")
    ours = tools.get("pairwick")
    peers = {t: rows for t, rows in tools.items() if t != "pairwick" and not any(r["status"] in TIMED_OUT for r in rows)}
    if ours and peers:
        best = min(peers, key=lambda t: statistics.median(r["seconds"] for r in peers[t]))
        ratio = statistics.median(r["seconds"] for r in ours) / statistics.median(r["seconds"] for r in peers[best])
        print(f"\npairwick's time over the fastest peer's ({best}): {ratio:.2f}x")


def main():
    args = parse_args()
    rows = load_results(os.path.join(args.scratch, "results.tsv"))
    print("## On a slow mount\n")
    print(f"Latency mount (bench/latency-mount.sh): every request answered the latency late, no names or "
          f"attributes kept by the kernel, files opened {'with direct I/O' if args.direct_io else 'through the page cache'}. "
          f"{args.runs} timed run(s) a tool (median), tools taking turns, a limit of {args.timeout} s a run. "
          f"{args.cores} cores, load {args.load}; commit {args.commit}; {args.versions}. "
          f"{args.elapsed} s in all.")
    print("\nRequests are the kernel's requests to the mount (lookups, attributes, opens, reads, releases, folder "
          "reads...); mean in flight is averaged over the time at least one was; the floor is requests x latency / "
          "bound, the time a finder sending the same requests would take keeping that many in flight.")
    for w in args.workloads:
        files = file_count(args, w)
        for (rw, latency), tools in rows.items():
            if rw == w:
                emit_table(args, w, latency, tools, files)


if __name__ == "__main__":
    main()
