"""The battle itself, as a player sets it up: places two teams of fighters through the setup,
starts the battle, and reports per seed how and when it ended, with the director's flankers and
same-side hits (a point battle) or the respawns and corpses (a deathmatch).

    python3 battle_mode_report.py PROBE [--kind point|katana|dm] [--map hall|warehouse]
                                  [--size 5] [--seeds 1..10] [--jobs 4] [--limit 440]
                                  [--keep DIR] [--again DIR]

Each side stands in a row across z of the arena's battle point (`ARENAS`: red on the -z side,
2 m apart in the hall, 3 m on the warehouse's spawn grid: far enough apart to tell a respawn's
spot), placed with the setup's kit panel with a Rifle and a character drawn
from the seed (the setup has no RANDOM); `--kind katana` gives the last `KATANA_N` fighters of each side a katana instead, and
`--kind dm` runs the deathmatch. The battle log and a battle `read` every `READ_S` s are
followed; the run stops once the log tells the end ("... team wins: ..." or "Draw: ...") or
after `--limit` s of fight. Times are s since the start.

A point battle's row: the end (the winner and the reason), its time, the flankers sent (from
the "... goes round the flank" lines, and the read's `flanker` per side), shots, ragdoll hits and
same-side hits (counted as battle_ff_report.py counts them). A deathmatch's row: the end, its
time, the score, ragdoll and same-side hits (a respawned fighter known by his tag), respawns ("... is back"), the most corpses lying at once, and where each
respawn stood up: at its own slot's placed spot or at another spot of its team (the placed
spot nearest the respawned fighter's chest at the next read).
"""
import argparse, concurrent.futures, json, math, os, random, subprocess, sys, tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from battle_ff_report import count_hits, records, rows_for, seed_range  # noqa: E402

ARENAS = {
    # key: the probe's map (None: the hall), the battle point, each side's row (z, red first)
    # and the spacing along x; the warehouse rows stand on its spawn grid, clear of its crates.
    "hall": {"map": None, "point": (1.5, 0.0, 0.5), "rows": (-10.5, 11.5), "apart": 2.0},
    "warehouse": {"map": "builtin:warehouse", "point": (0.0, 0.0, 1.0), "rows": (-9.0, 9.0), "apart": 3.0},
}
PERSONALITIES = ["COWARD", "CURIOUS", "AGGRESSIVE"]  # the setup kit panel's character chips
KATANA_N = 2      # katana fighters per side in the katana mix
READ_S = 0.25     # between battle reads: a respawned fighter walks well under 1 m meanwhile
AFTER_S = 0.5     # the run keeps going this long after the end line, for a last read


def names(size):
    return [f"r{i}" for i in range(size)], [f"b{i}" for i in range(size)]


def rows_at(arena, size):
    """The placed spots of both sides, red first, in slot order."""
    a = ARENAS[arena]
    x0 = a["point"][0] - a["apart"] * (size - 1) / 2.0
    return [[[x0 + a["apart"] * i, a["point"][1], z] for i in range(size)] for z in a["rows"]]


def script(seed, kind, arena, size, limit):
    steps = []
    red, blue = names(size)
    spots = rows_at(arena, size)
    # The setup has no random character: each fighter's is drawn from the seed here instead.
    draw = random.Random(seed)
    for team, group in ((0, red), (1, blue)):
        steps.append({"battle": {"team": team}})
        for i, n in enumerate(group):
            katana = kind == "katana" and i >= size - KATANA_N
            steps.append({"battle": {"kit": [draw.choice(PERSONALITIES), "KATANA" if katana else "RIFLE"]}})
            steps.append({"battle": {"place": {"at": spots[team][i], "as": n}}})
    steps.append({"battle": "start"})
    steps.append({"battle": "read"})
    for _ in range(int(limit / READ_S)):
        steps.append({"wait": READ_S})
        steps.append({"battle": "read"})
    out = {"seed": seed, "battle": True, "steps": steps}
    if kind == "dm":
        out["deathmatch"] = True
    if ARENAS[arena]["map"]:
        out["map"] = ARENAS[arena]["map"]
    return out


def run_probe(probe, text, stop=None):
    """The probe's output lines for script `text`; with `stop(line)`, the run is ended (its own
    process only) a little after the first line that `stop` accepts."""
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        f.write(text)
        path = f.name
    env = dict(os.environ, XDG_DATA_HOME=tempfile.mkdtemp())
    lines, end_t = [], None
    with subprocess.Popen([probe, path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                          env=env) as p:
        for line in p.stdout:
            lines.append(line)
            if stop is None:
                continue
            t = line_time(line)
            if end_t is None and stop(line):
                end_t = t
            elif end_t is not None and t is not None and t > end_t + AFTER_S:
                p.kill()
                break
    os.unlink(path)
    return lines


def line_time(line):
    try:
        return json.loads(line).get("t")
    except ValueError:
        return None


def is_end(line):
    if '"battle_log"' not in line:
        return False
    text = json.loads(line)["battle_log"]
    return " team wins: " in text or text.startswith("Draw: ")


def out_name(seed, kind, arena):
    return f"{kind}_{arena}_{seed}.out"


def run_one(probe, seed, kind, arena, size, limit, keep):
    lines = run_probe(probe, json.dumps(script(seed, kind, arena, size, limit)), is_end)
    if keep:
        open(os.path.join(keep, out_name(seed, kind, arena)), "w").write("".join(lines))
    return analyse(lines, kind, size, arena)


def analyse(lines, kind, size, arena):
    red, blue = names(size)
    team = {n: 0 for n in red} | {n: 1 for n in blue}
    spots = [p for row in rows_at(arena, size) for p in row]
    start = end = how = None
    fired, flank_lines, flankers, reads, backs = [], [], [set(), set()], [], []
    for t, d in records(lines):
        if "fired" in d:
            fired.append((t, d["fired"]))
        elif "battle_log" in d:
            text = d["battle_log"]
            if text.startswith("The battle is on") and start is None:
                start = t
            elif text.endswith(" goes round the flank"):
                flank_lines.append(text[: -len(" goes round the flank")])
            elif text.endswith(" is back"):
                backs.append((t, text[: -len(" is back")]))
            elif end is None and (" team wins: " in text or text.startswith("Draw: ")):
                end, how = t, text
        elif isinstance(d.get("battle"), dict) and "phase" in d["battle"]:
            b = d["battle"]
            reads.append((t, b))
            # A respawned fighter has no script name: his shots and hits go by his tag.
            for r in b.get("records") or []:
                if r.get("tag") and r.get("team") in (0, 1):
                    team.setdefault(r["tag"], r["team"])
            for k in (0, 1):
                f = (b.get("flanker") or [None, None])[k]
                if f:
                    flankers[k].add(f)
    start = start if start is not None else 0.0
    stop = end if end is not None else float("inf")
    shots, hits, same = count_hits(fired, team, stop)
    row = {"end": None if end is None else end - start, "how": how, "shots": shots, "hits": hits,
           "same": same, "flank_lines": flank_lines, "flankers": [sorted(f) for f in flankers]}
    if kind == "dm":
        row |= dm_figures(reads, backs, spots, size, stop)
    return row


def dm_figures(reads, backs, spots, size, stop):
    """Respawns, the most corpses at once, the final score, and each respawn's spot."""
    most = max((len(b.get("corpses") or []) for t, b in reads if t <= stop), default=0)
    score = next((b.get("score") for t, b in reversed(reads) if b.get("score")), None)
    own = other = unknown = 0
    for t_back, tag in backs:
        if t_back > stop:
            continue
        seen = next((b for t, b in reads if t >= t_back), None)
        recs = (seen or {}).get("records") or []
        slot = next((i for i, r in enumerate(recs) if r.get("tag") == tag), None)
        if slot is None or not recs[slot].get("at"):
            unknown += 1
            continue
        at = recs[slot]["at"]
        near = min(range(len(spots)), key=lambda i: math.hypot(spots[i][0] - at[0], spots[i][2] - at[2]))
        if near == slot:
            own += 1
        else:
            other += 1
    return {"respawns": sum(1 for t, _ in backs if t <= stop), "most_corpses": most, "score": score,
            "own_spot": own, "other_spot": other, "spot_unknown": unknown}


def median(xs):
    xs = sorted(xs)
    if not xs:
        return float("nan")
    n = len(xs)
    return xs[n // 2] if n % 2 else (xs[n // 2 - 1] + xs[n // 2]) / 2


def report(args, seeds, rows):
    print(f"{args.size} v {args.size} {args.kind} battle on {args.map}")
    if args.kind == "dm":
        print("seed  end_s  score    respawns  most_corpses  own_spot  other_spot   hits  same  how")
    else:
        print("seed  end_s   shots  hits  same  flankers                 how")
    for s, r in zip(seeds, rows):
        end = f"{r['end']:6.1f}" if r["end"] is not None else f">{args.limit:5.0f}"
        if args.kind == "dm":
            print(f"{s:4d} {end}  {str(r['score']):8} {r['respawns']:8d} {r['most_corpses']:13d} "
                  f"{r['own_spot']:9d} {r['other_spot']:11d} {r['hits']:6d} {r['same']:5d}  {r['how']}"
                  + (f" ({r['spot_unknown']} spots unread)" if r["spot_unknown"] else ""))
        else:
            fl = "; ".join(",".join(f) or "-" for f in r["flankers"])
            print(f"{s:4d} {end} {r['shots']:7d} {r['hits']:5d} {r['same']:5d}  {fl:24} {r['how']}")
    ends = [r["end"] for r in rows if r["end"] is not None]
    tot = {k: sum(r[k] for r in rows) for k in ("shots", "hits", "same")}
    pct = 100.0 * tot["same"] / tot["hits"] if tot["hits"] else 0.0
    print(f"all  ended {len(ends)}/{len(rows)}, median end {median(ends):.1f} s, range "
          f"{min(ends, default=float('nan')):.1f}..{max(ends, default=float('nan')):.1f} s; shots {tot['shots']}, "
          f"hits {tot['hits']}, same-side {tot['same']} ({pct:.1f} %)")
    if args.kind == "dm":
        print(f"respawns {sum(r['respawns'] for r in rows)}: own spot {sum(r['own_spot'] for r in rows)}, "
              f"another team spot {sum(r['other_spot'] for r in rows)}; most corpses at once "
              f"{max(r['most_corpses'] for r in rows)}")
    else:
        print(f"flank lines {sum(len(r['flank_lines']) for r in rows)} over {len(rows)} battles")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("probe")
    ap.add_argument("--kind", choices=["point", "katana", "dm"], default="point")
    ap.add_argument("--map", choices=sorted(ARENAS), default="hall")
    ap.add_argument("--size", type=int, default=5)
    ap.add_argument("--seeds", default="1..10")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--limit", type=float, default=440.0)
    ap.add_argument("--keep", help="folder to keep each run's probe output in")
    ap.add_argument("--again", help="a --keep folder: report on its outputs instead of running")
    args = ap.parse_args()
    seeds = seed_range(args.seeds)
    rows = rows_for(args, seeds, lambda s: out_name(s, args.kind, args.map),
                    lambda lines: analyse(lines, args.kind, args.size, args.map),
                    lambda s: run_one(args.probe, s, args.kind, args.map, args.size, args.limit, args.keep))
    report(args, seeds, rows)


if __name__ == "__main__":
    main()
