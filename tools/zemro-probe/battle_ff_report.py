"""Same-side hits in a two-team Rifle fight: builds the probe script of one battle, runs it over
a range of seeds and prints, per seed and in total, the end time, shots, ragdoll hits and
same-side hits (hits on a fighter of the shooter's own team).

    python3 battle_ff_report.py PROBE [--size 3|4] [--capture] [--seeds 1..20] [--jobs 4]
                                [--limit 240] [--detail] [--keep DIR] [--again DIR]

Both teams stand in a row 1.4 m apart, 11 m either side of the hall's battle point (team 0 on
the -z side, facing +z), each with a Rifle and the battle's reserve of magazines, no gear, mind
on, personality as the session draws it. Without `--capture` nobody has an objective or order,
and the fight ends once one side has no fighter that is alive, conscious and armed. With
`--capture` every fighter has the point as objective and CAPTURE once a second (as the battle
gives it), and the fight ends once one side has no such fighter left while the other holds the
point (a fit fighter's pelvis within 4 m of it). Without an end the run stops at `--limit` s.
Shots and hits are counted up to the end.

With `--capture` the report also gives the least spacing of same-side spots on the point (two
living fighters of one side on the point, both with an `obj_spot`: the distance between the spots)
and the first sample time at which one side's fit fighters alone are on the point.

`--detail` lists every same-side hit: the shooter's mode, the target's distance (`target_m`),
the shot's place in its burst, and from the friend's last sample (every 0.25 s) his part nearest
the line from the muzzle to the target (`part`), how far along that line it lay (`along`) and
how far off it (`off`), and how far off the pellet's own path (`path_off`).
"""
import argparse, concurrent.futures, json, math, os, subprocess, sys, tempfile

POINT = (1.5, 0.0, 0.5)  # the hall's battle point
SPREAD_M = 11.0          # from the point to each team's row
APART_M = 1.4            # between fighters of a row
OBJ_RADIUS = 4.0
SAMPLE_S = 0.25
PARTS = ["pelvis", "abdomen", "chest", "head", "r_upperarm", "l_upperarm", "r_forearm", "l_forearm",
         "r_hand", "l_hand", "r_thigh", "l_thigh", "r_shin", "l_shin", "r_foot", "l_foot"]
RIFLE_MAG = 30
BATTLE_AMMO = 10


def names(size):
    return [f"a{i}" for i in range(size)], [f"b{i}" for i in range(size)]


def script(seed, size, capture, limit):
    a, b = names(size)
    steps = []
    x0 = POINT[0] - APART_M * (size - 1) / 2.0
    for team, group, z, yaw in ((0, a, POINT[2] - SPREAD_M, math.pi), (1, b, POINT[2] + SPREAD_M, 0.0)):
        for i, n in enumerate(group):
            steps.append({"spawn": {"as": n, "pos": [x0 + APART_M * i, 0, z], "yaw": yaw, "team": team,
                                    "target": None}})
            steps.append({"gun": {"as": "gun_" + n, "gun": "Rifle", "held_by": n}})
            steps.append({"set": {"who": n, "field": "gun_reserve", "value": RIFLE_MAG * (BATTLE_AMMO - 1)}})
    everyone = a + b
    if capture:
        steps.append({"objective": {"who": everyone, "pos": list(POINT)}})
    steps.append({"sample": {"who": everyone, "every": SAMPLE_S, "parts": PARTS}})
    for _ in range(int(limit)):
        if capture:
            steps.append({"order": {"who": everyone, "order": "CAPTURE"}})
        steps.append({"wait": 1})
    return {"seed": seed, "arena": "hall", "specimens": 0, "steps": steps}


def fit(s):
    return s.get("state") != "DEAD" and s.get("conscious") and (s.get("kit") or {}).get("gun")


def on_point(s):
    p = s.get("pelvis") or [1e9, 0, 1e9]
    return math.hypot(p[0] - POINT[0], p[2] - POINT[2]) < OBJ_RADIUS and -0.5 <= p[1] - POINT[1] <= 1.6


def line_offset(p, a, b):
    """How far p lies from the ray from a through b, and how far along it (negative: behind a)."""
    ab = [b[i] - a[i] for i in range(3)]
    ap = [p[i] - a[i] for i in range(3)]
    L2 = sum(x * x for x in ab)
    k = sum(ap[i] * ab[i] for i in range(3)) / L2 if L2 > 0 else 0.0
    near = [a[i] + ab[i] * max(0.0, k) for i in range(3)]
    return math.dist(p, near), k * math.sqrt(L2)


def count_hits(fired, team, stop, on_same=None):
    """Shots, ragdoll hits and same-side hits among `fired` [(t, fired record)] up to `stop` s.

    `team` maps a fighter's name (script name, else tag) to its side; a pellet whose last body
    struck is in `team` is a hit, and a same-side hit when the shooter is of that side too (a
    shooter missing from `team` never counts one). `on_same(t, fired, pellet, victim)` is called
    for each same-side hit."""
    shots = hits = same = 0
    for t, f in fired:
        if t > stop:
            break
        shots += 1
        who = f["who"]
        for p in f["pellets"]:
            hit = p.get("ragdoll")
            if hit not in team:
                continue
            hits += 1
            if team[hit] == team.get(who, -1):
                same += 1
                if on_same:
                    on_same(t, f, p, hit)
    return shots, hits, same


def out_name(seed, size, capture):
    return f"{'capture' if capture else 'free'}{size}_{seed}.out"


def run_one(probe, seed, size, capture, limit, keep):
    text = json.dumps(script(seed, size, capture, limit))
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        f.write(text)
        path = f.name
    env = dict(os.environ, XDG_DATA_HOME=tempfile.mkdtemp())
    out = subprocess.run([probe, path], capture_output=True, text=True, env=env).stdout
    os.unlink(path)
    if keep:
        open(os.path.join(keep, out_name(seed, size, capture)), "w").write(out)
    return analyse(out.splitlines(), size, capture, limit)


def records(lines):
    """Each probe line's record with its time; a line that is not JSON is skipped."""
    for line in lines:
        try:
            d = json.loads(line)
        except ValueError:
            continue
        yield d.get("t", 0.0), d


def analyse(lines, size, capture, limit):
    a, b = names(size)
    team = {n: 0 for n in a} | {n: 1 for n in b}
    samples, fired, last, track = {}, [], {}, {}
    end = None
    for t, d in records(lines):
        if "fired" in d:
            fired.append((t, d["fired"]))
        elif "who" in d and "state" in d:
            last[d["who"]] = d
            track.setdefault(d["who"], []).append((t, d.get("parts") or {}))
            if len(last) == 2 * size and end is None and t not in samples:
                samples[t] = True
                fit_n = [sum(1 for n, s in last.items() if team[n] == k and fit(s)) for k in (0, 1)]
                held = [sum(1 for n, s in last.items() if team[n] == k and fit(s) and on_point(s)) for k in (0, 1)]
                for k in (0, 1):
                    if fit_n[k] == 0 and (not capture or held[1 - k] > 0):
                        end = t
    stop = end if end is not None else float(limit)
    spacing, alone = point_figures(lines, team, stop) if capture else (None, None)
    detail = []

    def describe(t, f, p, hit):
        seen = [ps for ts, ps in track.get(hit, []) if ts <= t and ps]
        parts = seen[-1] if seen else {}
        # The friend's part nearest the line to the target, and nearest the pellet's path.
        line = min((line_offset(q, f["muzzle"], f["target"]) + (n,) for n, q in parts.items()), default=None)
        tip = [f["muzzle"][i] + p["dir"][i] for i in range(3)]
        path = min((line_offset(q, f["muzzle"], tip) + (n,) for n, q in parts.items()), default=None)
        row = {"t": t, "who": f["who"], "hit": hit, "mode": f.get("mode"),
               "target_m": round(math.dist(f["muzzle"], f["target"]), 2), "burst": f.get("burst")}
        if line:
            row |= {"part": line[2], "along": round(line[1], 2), "off": round(line[0], 2),
                    "path_off": round(path[0], 2)}
        detail.append(row)

    shots, hits, same = count_hits(fired, team, stop, describe)
    return {"end": end, "shots": shots, "hits": hits, "same": same, "detail": detail,
            "spacing": spacing, "alone": alone}


def spot_spacing(group, team):
    """The least distance between the objective spots of two living same-side fighters on the
    point in one sample time's records, or None when no two such fighters have a spot."""
    least = None
    for k in (0, 1):
        spots = [s["mind"]["obj_spot"] for n, s in group.items()
                 if team.get(n) == k and s.get("state") != "DEAD" and on_point(s)
                 and (s.get("mind") or {}).get("obj_spot")]
        for i in range(len(spots)):
            for j in range(i + 1, len(spots)):
                d = math.dist(spots[i], spots[j])
                least = d if least is None else min(least, d)
    return least


def point_figures(lines, team, stop):
    """Over the samples up to `stop` s: the least same-side spot spacing on the point (None if
    never two), and the first sample time at which one side's fit fighters alone are on it."""
    groups = {}
    for t, d in records(lines):
        if "who" in d and "state" in d and t <= stop:
            groups.setdefault(t, {})[d["who"]] = d
    least = alone = None
    for t in sorted(groups):
        g = groups[t]
        d = spot_spacing(g, team)
        if d is not None:
            least = d if least is None else min(least, d)
        held = [sum(1 for n, s in g.items() if team.get(n) == k and fit(s) and on_point(s)) for k in (0, 1)]
        if alone is None and (held[0] > 0) != (held[1] > 0):
            alone = t
    return least, alone


def seed_range(text):
    """Seeds "A..B" as a list."""
    lo, hi = (int(x) for x in text.split(".."))
    return list(range(lo, hi + 1))


def rows_for(args, seeds, name_of, analyse_one, run_one_seed):
    """Each seed's row: read back from an `--again` folder, else run `args.jobs` probes at a time."""
    if args.again:
        return [analyse_one(open(os.path.join(args.again, name_of(s))).read().splitlines()) for s in seeds]
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as ex:
        return list(ex.map(run_one_seed, seeds))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("probe")
    ap.add_argument("--size", type=int, default=3)
    ap.add_argument("--capture", action="store_true")
    ap.add_argument("--seeds", default="1..20")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--limit", type=float, default=240.0)
    ap.add_argument("--detail", action="store_true")
    ap.add_argument("--keep", help="folder to keep each run's probe output in")
    ap.add_argument("--again", help="a --keep folder: report on its outputs instead of running")
    args = ap.parse_args()
    seeds = seed_range(args.seeds)
    rows = rows_for(args, seeds, lambda s: out_name(s, args.size, args.capture),
                    lambda lines: analyse(lines, args.size, args.capture, args.limit),
                    lambda s: run_one(args.probe, s, args.size, args.capture, args.limit, args.keep))
    tot = {"shots": 0, "hits": 0, "same": 0}
    modes = {}
    print(f"{args.size} v {args.size}, {'CAPTURE every second' if args.capture else 'no orders'}")
    print("seed  end_s   shots  hits  same   same%")
    for s, r in zip(seeds, rows):
        for k in tot:
            tot[k] += r[k]
        pct = 100.0 * r["same"] / r["hits"] if r["hits"] else 0.0
        end = f"{r['end']:6.1f}" if r["end"] is not None else f">{args.limit:5.0f}"
        print(f"{s:4d} {end} {r['shots']:7d} {r['hits']:5d} {r['same']:5d} {pct:6.1f}")
        for d in r["detail"]:
            modes[d["mode"]] = modes.get(d["mode"], 0) + 1
            if args.detail:
                print("      ", json.dumps(d))
    ends = sorted(r["end"] for r in rows if r["end"] is not None)
    pct = 100.0 * tot["same"] / tot["hits"] if tot["hits"] else 0.0
    print(f"all  ended {len(ends)}/{len(rows)}, median end {ends[len(ends) // 2] if ends else float('nan'):.1f} s; "
          f"shots {tot['shots']}, hits {tot['hits']}, same-side {tot['same']} ({pct:.1f} %)")
    print("same-side hits by shooter mode:", json.dumps(modes))
    if args.capture:
        print_point_figures(seeds, rows)


def print_point_figures(seeds, rows):
    print("seed  least_spot_spacing_m  first_alone_s")
    for s, r in zip(seeds, rows):
        sp = f"{r['spacing']:.2f}" if r["spacing"] is not None else "none"
        al = f"{r['alone']:.2f}" if r["alone"] is not None else "never"
        print(f"{s:4d} {sp:>21} {al:>14}")
    spaced = [(r["spacing"], s) for s, r in zip(seeds, rows) if r["spacing"] is not None]
    alone = sorted(r["alone"] for r in rows if r["alone"] is not None)
    if spaced:
        print(f"least same-side spot spacing on the point: {min(spaced)[0]:.2f} m (seed {min(spaced)[1]})")
    else:
        print("least same-side spot spacing on the point: never two with spots on it")
    if alone:
        mid = alone[len(alone) // 2] if len(alone) % 2 else (alone[len(alone) // 2 - 1] + alone[len(alone) // 2]) / 2
        print(f"first moment one side holds the point alone: median {mid:.2f} s, range {alone[0]:.2f}..{alone[-1]:.2f} s "
              f"({len(alone)}/{len(rows)} seeds)")
    else:
        print("first moment one side holds the point alone: never")


if __name__ == "__main__":
    main()
