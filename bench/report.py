#!/usr/bin/env python3
"""Turns the raw figures of bench/run.sh into the markdown report.

Reads results.tsv (workload, tool, run, wall ms, user s, sys s, peak RSS KiB,
mode: warm or cold) and each tool's groups from the scratch folder (TOOL.out
from the warm pass, TOOL.cold.out from the cold one; TOOL.failed, TOOL.cold.failed:
the exit status and first messages of a tool that failed), and the generator's
facts (WORKLOAD.info, WORKLOAD.groups) from the data folder. A real tree (a copy
of a system folder) has no WORKLOAD.groups and only files, folders and bytes in
its info: every finder's groups are held against pairwick's there. With --window, also
window.tsv: the same columns for the console front end and the main window
run alternately, then the process's own wall ms and the window's figures
(key=value, as pairwick-bench-window prints them).
"""

import argparse
import os
import platform
import statistics
import time
from collections import defaultdict

FINDERS = ["pairwick", "fdupes", "jdupes", "rdfind", "rmlint"]
FLOORS = {
    "walk": "walk floor: find -printf %s",
    "must-read": "must-read floor (4 KiB rule)",
    "must-read-tight": "must-read floor (tight)",
}
MEMORY_RATIO_TARGET = 0.5
# pairwick's wall time over the fastest peer's, at most, in each mode.
PEER_RATIO_TARGETS = {"warm": 0.5, "cold": 0.67}
MODE_TEXT = {
    "warm": "page cache warm (a warm-up before every run)",
    "cold": "page cache cold (`sync; echo 3 > /proc/sys/vm/drop_caches` before every run, no warm-up)",
}
MIB = 1024 * 1024
WINDOW_RATIO_TARGET = 1.15
FRAME_GAP_TARGET_MS = 200


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--runs", type=int, default=0)
    parser.add_argument("--big-runs", type=int, default=0)
    parser.add_argument("--elapsed", type=int, default=0)
    parser.add_argument("--stray", default="")
    parser.add_argument("--cores", default="?")
    parser.add_argument("--versions", default="")
    parser.add_argument("--commit", default="")
    parser.add_argument("--load", default="")
    parser.add_argument("--modes", default="warm", help="the passes run, space-separated: warm, cold")
    parser.add_argument("--cold-note", default="", help="why cold runs were asked for but are missing")
    parser.add_argument("--no-peers", action="store_true", help="only the window section was run")
    parser.add_argument("--window", default="", help="trees of the window section, space-separated")
    parser.add_argument("--collation", default="", help="the locale the window sorted its lines by")
    parser.add_argument("workloads", nargs="+")
    return parser.parse_args()


def load_results(path):
    """(workload, mode, tool) -> list of (wall s, cpu s, rss KiB), timed runs
    only when there are any, else the untimed run."""
    timed, untimed = defaultdict(list), defaultdict(list)
    with open(path) as results:
        for line in results:
            fields = line.rstrip("\n").split("\t")
            w, tool, run, wall_ms, user, sys_, rss = fields[:7]
            mode = fields[7] if len(fields) > 7 else "warm"
            row = (int(wall_ms) / 1000.0, float(user) + float(sys_), int(rss))
            (timed if int(run) > 0 else untimed)[(w, mode, tool)].append(row)
    return {key: timed.get(key) or untimed[key] for key in set(timed) | set(untimed)}


def summarise(rows):
    return {
        "wall": statistics.median(r[0] for r in rows),
        "cpu": statistics.median(r[1] for r in rows),
        "rss": max(r[2] for r in rows) * 1024,
        "runs": len(rows),
    }


def load_info(path):
    info = {}
    with open(path) as text:
        for line in text:
            key, _, value = line.strip().partition("=")
            info[key] = int(value)
    return info


def read_text(path):
    with open(path, "rb") as raw:
        return raw.read().decode("utf-8", "surrogateescape")


def groups_from_listing(text, prefix):
    """Blocks of paths separated by empty lines, as fdupes prints them."""
    groups, current = set(), []
    for line in text.split("\n") + [""]:
        if line.strip() == "":
            if current:
                groups.add(frozenset(current))
            current = []
        else:
            current.append(line[len(prefix):] if line.startswith(prefix) else line)
    return groups


def groups_from_rdfind(text, prefix):
    """rdfind's results file: duptype id depth size device inode priority
    name; members of a set share the id's absolute value."""
    sets = defaultdict(list)
    for line in text.split("\n"):
        if not line or line.startswith("#"):
            continue
        fields = line.split(" ", 7)
        name = fields[7]
        sets[abs(int(fields[1]))].append(name[len(prefix):] if name.startswith(prefix) else name)
    return {frozenset(members) for members in sets.values() if len(members) >= 2}


def load_groups(scratch, data, workload, tool, mode):
    prefix = os.path.join(data, workload) + "/"
    text = read_text(os.path.join(scratch, workload, tool + (".cold" if mode == "cold" else "") + ".out"))
    if tool == "rdfind":
        return groups_from_rdfind(text, prefix)
    return groups_from_listing(text, prefix)


def what_is(tree, path):
    """Why a finder may list or leave out a path: the kind of name it is."""
    full = os.path.join(tree, path)
    if os.path.islink(full):
        return "symbolic link"
    if os.path.realpath(os.path.dirname(full)) != os.path.abspath(os.path.dirname(full)):
        return "inside a linked folder"
    try:
        st = os.stat(full)
    except OSError:
        return "missing"
    if st.st_size == 0:
        return "empty file"
    if st.st_nlink > 1:
        return "hard link"
    return "plain file"


def file_ids(tree, groups):
    """The groups as sets of files (device, inode) rather than of names."""
    ids = set()
    for group in groups:
        members = set()
        for path in group:
            try:
                st = os.stat(os.path.join(tree, path))
                members.add((st.st_dev, st.st_ino))
            except OSError:
                members.add(path)
        ids.add(frozenset(members))
    return ids


def kinds(tree, paths):
    counts = defaultdict(int)
    for path in paths:
        counts[what_is(tree, path)] += 1
    return ", ".join(f"{kind} ×{n}" for kind, n in sorted(counts.items()))


def failure(scratch, w, tool, mode):
    """(exit status, first message) of a tool that failed on a tree in a pass, or None."""
    path = os.path.join(scratch, w, tool + (".cold" if mode == "cold" else "") + ".failed")
    if not os.path.exists(path):
        return None
    lines = read_text(path).split("\n")
    return lines[0], (lines[1] if len(lines) > 1 else "")


def compare(tree, found, truth):
    """A verdict and, when the groups differ, what the differing names are."""
    if found == truth:
        return "same", ""
    found_files = set().union(*found) if found else set()
    truth_files = set().union(*truth) if truth else set()
    parts = []
    if found_files - truth_files:
        parts.append(f"lists {len(found_files - truth_files)} more ({kinds(tree, found_files - truth_files)})")
    if truth_files - found_files:
        parts.append(f"leaves out {len(truth_files - found_files)} ({kinds(tree, truth_files - found_files)})")
    if len(found) != len(truth):
        parts.append(f"{len(found)} groups against {len(truth)}")
    if file_ids(tree, found) == file_ids(tree, truth):
        return "same files", "same files, other names: " + "; ".join(parts)
    return "**differ**", "; ".join(parts)


def show_groups(groups):
    return " ".join("{" + ", ".join(sorted(g)) + "}" for g in sorted(groups, key=sorted)) or "(none)"


def seconds(value):
    return f"{value:.3f}" if value < 10 else f"{value:.2f}"


def mib(value):
    return f"{value / MIB:.1f}"


def load_window_results(path):
    """(workload, tool) -> list of per-run dicts, timed runs only."""
    runs = defaultdict(list)
    with open(path) as results:
        for line in results:
            w, tool, run, wall_ms, user, sys_, rss, _process_ms, figures = line.rstrip("\n").split("\t")
            if int(run) == 0:
                continue
            row = {"wall": float(wall_ms) / 1000.0, "cpu": float(user) + float(sys_), "rss": int(rss) * 1024}
            for pair in figures.split():
                key, _, value = pair.partition("=")
                row[key] = float(value)
            runs[(w, tool)].append(row)
    return runs


def missed_unless(ok):
    return "" if ok else " **missed**"


def emit_window_section(emit, scratch, trees, collation):
    runs = load_window_results(os.path.join(scratch, "window.tsv"))
    emit("### The main window at scale")
    emit("")
    emit("`pairwick-cli -r` and the main window (`pairwick-bench-window`: the real window on the offscreen "
         "platform, folder typed into its field, \"include subfolders\" ticked, Detect clicked) run alternately "
         "on the same tree, each after the same warm-up. The window's wall time runs from the click to the final "
         "status on screen; the console's is its whole process. Walls and CPU times (user+sys, whole process) are "
         "medians, RSS is the peak over the timed runs; the window's RSS before the click (Qt, fonts, widgets) "
         "is the median over its runs. The frame gap is the longest the window went without an "
         "event-loop turn during a run (a 16 ms timer's longest interval): the worst over the runs, and the "
         "median of each run's worst. The ratio is of the medians; the runs are paired (each window run "
         "follows a console run), and the median of the pairs' ratios is given too, being less swayed by "
         f"other work starting or stopping. The window sorts its lines by the {collation or 'process'} "
         "locale's collation.")
    emit("")
    emit(f"| Workload | Runs | cli wall (s) | window wall (s) | window ÷ cli (target ≤ {WINDOW_RATIO_TARGET}) | per-pair ratio, median | "
         "cli CPU (s) | window CPU (s) | cli peak RSS (MiB) | window peak RSS (MiB) | "
         "window RSS before the click (MiB) | window peak − before (MiB) | window peak ÷ cli peak | "
         "window walk phase (s) | longest frame gap, worst / median (ms; target < 200) | "
         "longest gap between repaints (ms) | result lines = groups |")
    emit("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    for w in trees:
        cli, window = runs.get((w, "cli")), runs.get((w, "window"))
        if not cli or not window:
            continue
        cli_wall = statistics.median(r["wall"] for r in cli)
        window_wall = statistics.median(r["wall"] for r in window)
        ratio = window_wall / cli_wall
        pair_ratio = statistics.median(win["wall"] / con["wall"] for win, con in zip(window, cli))
        gaps = [r["max_tick_gap_ms"] for r in window]
        lines_ok = all(r["lines"] == r["groups"] for r in window)
        cli_peak = max(r["rss"] for r in cli)
        window_peak = max(r["rss"] for r in window)
        rss_before = statistics.median(r["rss_before_kib"] for r in window) * 1024
        emit(f"| {w} | {len(window)} | {seconds(cli_wall)} | {seconds(window_wall)} | "
             f"{ratio:.2f}{missed_unless(ratio <= WINDOW_RATIO_TARGET)} | {pair_ratio:.2f} | "
             f"{seconds(statistics.median(r['cpu'] for r in cli))} | "
             f"{seconds(statistics.median(r['cpu'] for r in window))} | "
             f"{mib(cli_peak)} | {mib(window_peak)} | {mib(rss_before)} | {mib(window_peak - rss_before)} | "
             f"{window_peak / cli_peak:.2f} | "
             f"{seconds(statistics.median(r['walk_ms'] for r in window) / 1000.0)} | "
             f"{max(gaps):.0f} / {statistics.median(gaps):.0f}{missed_unless(max(gaps) < FRAME_GAP_TARGET_MS)} | "
             f"{max(r['max_paint_gap_ms'] for r in window):.0f} | "
             f"{'yes' if lines_ok else '**no**'} ({int(window[0]['lines']):,}) |")
    emit("")


def fastest_peer(stats, w, mode):
    """The peer with the lowest median wall time on a tree in a mode."""
    walls = [(stats[(w, mode, t)]["wall"], t) for t in FINDERS if t != "pairwick" and (w, mode, t) in stats]
    return min(walls)[1] if walls else None


def output_modes(scratch, w, tool, modes):
    """The passes whose checked output of a tool on a tree exists."""
    return [m for m in modes
            if os.path.exists(os.path.join(scratch, w, tool + (".cold" if m == "cold" else "") + ".out"))]


def overall_verdict(verdicts):
    """One cell for the verdicts of each pass: one word when they agree."""
    if len(set(verdicts.values())) <= 1:
        return next(iter(verdicts.values()), "")
    return "; ".join(f"{mode}: {verdict}" for mode, verdict in verdicts.items())


def plural(count, noun):
    return f"{count} {noun}" + ("" if count == 1 else "s")


def emit_header(emit, args, modes):
    if args.no_peers:
        runs_text = f"{plural(args.runs, 'timed run')} each after one warm-up run, page cache warm"
    else:
        passes = MODE_TEXT[modes[0]] if len(modes) == 1 else "no finder was run"
        if len(modes) > 1:
            passes = "two passes on each tree, one after the other: " + " and ".join(MODE_TEXT[m] for m in modes)
        runs_text = (f"{plural(args.runs, 'timed run')} per tool ({args.big_runs} on big-dups and large-files, "
                     f"{min(args.big_runs, 3)} on usr) "
                     f"after one untimed run; {passes}")
    emit(f"Run of {time.strftime('%Y-%m-%d %H:%M')} on {platform.node() or 'this machine'}: "
         f"{args.cores} cores, Linux {platform.release()}; {runs_text}; "
         f"whole benchmark {args.elapsed // 60} min {args.elapsed % 60} s.")
    if args.cold_note:
        emit(f"**No cold figures:** {args.cold_note}.")
    if args.versions:
        emit(f"Peers: {args.versions}.")
    if args.commit:
        emit(f"Pairwick at commit {args.commit}.")
    if args.load:
        emit(f"Load average (1, 5, 15 min) at the start / end: {args.load}. The cores are shared with other "
             "work, so wall times carry that noise; CPU times are steadier.")
    emit("")


def emit_peer_targets(emit, stats, trees, modes):
    emit("### Pairwick against the fastest peer")
    emit("")
    emit("pairwick-cli -r's median wall time over the fastest peer's (the peer with the lowest median wall "
         "time on that tree in that pass), in each pass of this run. Targets: "
         + ", ".join(f"at most {PEER_RATIO_TARGETS[m]} {m}" for m in modes) + ".")
    emit("")
    header, rule = ["Workload"], ["---"]
    for m in modes:
        header += [f"pairwick {m} (s)", f"fastest peer {m} (s)", f"pairwick ÷ fastest, {m} (≤ {PEER_RATIO_TARGETS[m]})"]
        rule += ["---:", "---:", "---:"]
    emit("| " + " | ".join(header) + " |")
    emit("|" + "|".join(rule) + "|")
    for w in trees:
        cells = [w]
        for m in modes:
            ours, peer = stats.get((w, m, "pairwick")), fastest_peer(stats, w, m)
            if not ours or not peer:
                cells += ["–", "–", "–"]
                continue
            theirs = stats[(w, m, peer)]["wall"]
            ratio = ours["wall"] / theirs if theirs > 0 else float("inf")
            cells += [seconds(ours["wall"]), f"{seconds(theirs)} ({peer})",
                      f"{ratio:.2f}{missed_unless(ratio <= PEER_RATIO_TARGETS[m])}"]
        emit("| " + " | ".join(cells) + " |")
    emit("")


def main():
    args = parse_args()
    stats = {key: summarise(rows) for key, rows in load_results(os.path.join(args.scratch, "results.tsv")).items()}
    modes = [m for m in args.modes.split() if m in MODE_TEXT]
    multi = len(modes) > 1
    # Columns name their pass when there are two, or when the one is cold.
    tagged = multi or modes == ["cold"]
    window_trees = args.window.split()
    infos = {w: load_info(os.path.join(args.data, w + ".info")) for w in args.workloads + window_trees}
    quirk_trees = [w for w in args.workloads if w == "links"]
    timed_trees = [w for w in args.workloads if w not in quirk_trees]
    out = []
    emit = out.append

    emit_header(emit, args, modes)

    emit("### Workloads")
    emit("")
    emit("| Workload | Files | Folders | Data (MiB) | Duplicate groups | Files in groups | Must-read MiB (rule / tight) |")
    emit("|---|---:|---:|---:|---:|---:|---:|")
    for w in timed_trees + [t for t in window_trees if t not in timed_trees]:
        i = infos[w]
        # A real tree: nobody planned its groups; what it holds is counted.
        known = (lambda key, show: show(i[key]) if key in i else "–")
        emit(f"| {w} | {i['files']:,} | {i['folders']:,} | {mib(i['bytes'])} | {known('groups', '{:,}'.format)} | "
             f"{known('grouped_files', '{:,}'.format)} | "
             f"{known('must_read_rule_bytes', mib)} / {known('must_read_tight_bytes', mib)} |")
    emit("")

    if window_trees:
        emit_window_section(emit, args.scratch, window_trees, args.collation)
    if args.no_peers or not modes:
        print("\n".join(out))
        return

    emit_peer_targets(emit, stats, timed_trees, modes)

    emit("### Time and memory")
    emit("")
    emit("Wall and CPU (user+sys) are medians; RSS is the peak over the timed runs"
         + (" of both passes" if multi else "") + ". "
         "\"× pairwick\" is the tool's median over ours, for wall and for CPU time: above 1 means we are faster. "
         + ("\"Cold ÷ warm\" is the tool's cold wall time over its warm one. " if multi else "")
         + "\"Groups\" compares the tool's groups, as sets of sets of paths, with the generator's truth; "
         "on a real tree (usr, a copy of /usr), with pairwick's groups in the same pass.")
    emit("")
    header, rule = ["Workload", "Tool"], ["---", "---"]
    for m in modes:
        tag = f" {m}" if tagged else ""
        header += [f"Wall{tag} (s)", f"× pairwick{tag}", f"CPU{tag} (s)", f"× pairwick (CPU{tag})"]
        rule += ["---:"] * 4
    if multi:
        header.append("Cold ÷ warm")
        rule.append("---:")
    header += ["Peak RSS (MiB)", "RSS per file (B)", "Groups"]
    rule += ["---:", "---:", "---"]
    emit("| " + " | ".join(header) + " |")
    emit("|" + "|".join(rule) + "|")
    checks = {}
    found_groups = {}
    peak_rss = {}
    for w in args.workloads:
        tree = os.path.join(args.data, w)
        truth_path = os.path.join(args.data, w + ".groups")
        real = not os.path.exists(truth_path)
        truth = {} if real else {m: groups_from_listing(read_text(truth_path), "") for m in modes}
        if real:
            truth = {m: load_groups(args.scratch, args.data, w, "pairwick", m)
                     for m in output_modes(args.scratch, w, "pairwick", modes)}
        for tool in FINDERS + list(FLOORS):
            verdicts = {}
            if tool in FINDERS:
                for m in output_modes(args.scratch, w, tool, modes):
                    found = load_groups(args.scratch, args.data, w, tool, m)
                    found_groups[(w, tool, m)] = found
                    if real and tool == "pairwick":
                        verdicts[m], checks[(w, tool, m)] = "reference", ""
                    elif m in truth:
                        verdicts[m], checks[(w, tool, m)] = compare(tree, found, truth[m])
                    failed = failure(args.scratch, w, tool, m)
                    if failed:
                        status, message = failed
                        verdicts[m] = f"**failed (exit {status})**, {verdicts.get(m, '')}"
                        checks[(w, tool, m)] = (f"exited with {status} ({message.strip() or 'no message'})"
                                                + (f"; {checks[(w, tool, m)]}" if checks.get((w, tool, m)) else ""))
            runs = {m: stats[(w, m, tool)] for m in modes if (w, m, tool) in stats}
            if not runs or w in quirk_trees:
                continue
            cells = [w, tool if tool in FINDERS else FLOORS[tool]]
            for m in modes:
                s, ours = runs.get(m), stats.get((w, m, "pairwick"))
                if not s:
                    cells += ["–"] * 4
                    continue
                ratio = f"{s['wall'] / ours['wall']:.2f}" if ours and ours["wall"] > 0 else "–"
                cpu_ratio = f"{s['cpu'] / ours['cpu']:.2f}" if ours and ours["cpu"] > 0 else "–"
                cells += [seconds(s["wall"]), ratio, seconds(s["cpu"]), cpu_ratio]
            if multi:
                warm, cold = runs.get("warm"), runs.get("cold")
                cells.append(f"{cold['wall'] / warm['wall']:.2f}" if warm and cold and warm["wall"] > 0 else "–")
            peak_rss[(w, tool)] = max(r["rss"] for r in runs.values())
            cells += [mib(peak_rss[(w, tool)]), f"{peak_rss[(w, tool)] / infos[w]['files']:.0f}",
                      overall_verdict(verdicts) if tool in FINDERS else ""]
            emit("| " + " | ".join(cells) + " |")
    emit("")

    emit("### Pairwick against the floors")
    emit("")
    emit("Wall times, and in the last column the same quotient of CPU times.")
    emit("")
    mode_column = ("| Pass ", "|---") if tagged else ("", "")
    emit(f"| Workload {mode_column[0]}| Walk (s) | Must-read tight (s) | Walk + must-read (s) | pairwick (s) | "
         "pairwick ÷ floors | ÷ floors (CPU) |")
    emit(f"|---{mode_column[1]}|---:|---:|---:|---:|---:|---:|")
    for w in timed_trees:
        for m in modes:
            walk, read, ours = (stats.get((w, m, t)) for t in ("walk", "must-read-tight", "pairwick"))
            if not (walk and read and ours):
                continue
            floor = walk["wall"] + read["wall"]
            cpu_floor = walk["cpu"] + read["cpu"]
            cpu_ratio = f"{ours['cpu'] / cpu_floor:.2f}" if cpu_floor > 0 else "–"
            pass_cell = f" | {m}" if tagged else ""
            emit(f"| {w}{pass_cell} | {seconds(walk['wall'])} | {seconds(read['wall'])} | {seconds(floor)} | "
                 f"{seconds(ours['wall'])} | {ours['wall'] / floor:.2f} | {cpu_ratio} |")
    emit("")

    emit("### Pairwick's memory against jdupes")
    emit("")
    emit(f"Peak RSS of pairwick-cli -r over jdupes -r's, measured in the same run; the target is at most "
         f"{MEMORY_RATIO_TARGET} on many-small. Bytes a file are peak RSS over the files the tree holds.")
    emit("")
    emit("| Workload | Files | pairwick (MiB) | B a file | jdupes (MiB) | B a file | pairwick ÷ jdupes |")
    emit("|---|---:|---:|---:|---:|---:|---:|")
    for w in timed_trees:
        ours, theirs = peak_rss.get((w, "pairwick")), peak_rss.get((w, "jdupes"))
        if not ours or not theirs:
            continue
        files = infos[w]["files"]
        emit(f"| {w} | {files:,} | {mib(ours)} | {ours / files:.0f} | {mib(theirs)} | "
             f"{theirs / files:.0f} | {ours / theirs:.2f} |")
    emit("")

    emit("### Group check")
    emit("")
    differing = {key: text for key, text in checks.items() if text and key[0] in timed_trees}
    if not differing:
        emit("- Every tool found exactly the generator's groups on every timed workload (pairwick's on a real "
             "tree), and none failed" + (", in both passes." if multi else "."))
    for (w, tool, m), text in sorted(differing.items()):
        emit(f"- {w}, {tool}{', ' + m if tagged else ''}: {text}")
    if args.stray.strip():
        emit(f"- Files a tool left in its working folder: {args.stray.strip()}")
    else:
        emit("- No tool left files in its working folder, and no tree changed (listings compared before and after).")
    for w in quirk_trees:
        shown = [m for m in modes if any((w, tool, m) in found_groups for tool in FINDERS)][:1]
        if not shown:
            continue
        emit("")
        emit(f"### Where finders differ: the {w} tree")
        emit("")
        emit("Plain files in two groups of copies, plus a hard link to one file of each group, a link to "
             "a file, a link to a folder and two empty files. The generator's groups hold the plain files only.")
        emit("")
        emit("| Tool | Groups found | Against the plain-file groups |")
        emit("|---|---|---|")
        emit(f"| generator | {show_groups(groups_from_listing(read_text(os.path.join(args.data, w + '.groups')), ''))} | |")
        for tool in FINDERS:
            key = (w, tool, shown[0])
            if key in found_groups:
                emit(f"| {tool} | {show_groups(found_groups[key])} | {checks[key] or 'same'} |")
    print("\n".join(out))

if __name__ == "__main__":
    main()
