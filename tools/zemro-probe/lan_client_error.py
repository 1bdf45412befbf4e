"""The client's copy of the host's walking body against the host's own pose at the shown host
time: reads a host probe's output (`entities` with `bodies`, every tick) and a client probe's
(`copies` with `bodies`, every tick) and prints the largest and median error of every part of
the body that moved farthest, the delay 3 s in and the share of starving frames.

    python3 lan_client_error.py HOST.out CLIENT.out
"""
import json, sys, bisect, math, statistics
host, client = sys.argv[1], sys.argv[2]
H = []  # (host_t, {id: parts})
for line in open(host):
    try: d = json.loads(line)
    except: continue
    if "entities" in d and isinstance(d["entities"], dict):
        e = d["entities"]
        H.append((e["host_t"], {x["id"]: x["parts"] for x in e["entities"]}))
H.sort(key=lambda x: x[0])
ht = [h[0] for h in H]
# the walking body: the id that moves farthest over the run
moved = {}
for i in H[-1][1]:
    if i in H[0][1]:
        a, b = H[0][1][i][0], H[-1][1][i][0]
        moved[i] = math.dist(a, b)
walker = max(moved, key=moved.get)
errs = []; frames = 0; starving = 0; delay3 = None
for line in open(client):
    try: d = json.loads(line)
    except: continue
    if "copies" not in d: continue
    c = d["copies"]
    if delay3 is None and d["t"] >= 3.0: delay3 = c["delay"]
    if c["rt"] is None: continue
    frames += 1; starving += c["starving"]
    rt = c["rt"]
    k = bisect.bisect_right(ht, rt)
    if k == 0 or k >= len(ht): continue
    (t0, p0), (t1, p1) = H[k-1], H[k]
    if walker not in p0 or walker not in p1: continue
    f = (rt - t0) / (t1 - t0)
    cp = [x for x in c["copies"] if x["id"] == walker]
    if not cp: continue
    for part, shown in enumerate(cp[0]["parts"]):
        if shown is None or part >= len(p0[walker]): continue
        want = [p0[walker][part][j] + (p1[walker][part][j] - p0[walker][part][j]) * f for j in range(3)]
        errs.append(math.dist(want, shown))
print(json.dumps({"walker": walker, "moved_m": round(moved[walker], 3), "samples": len(errs),
                  "max_err_mm": round(1000 * max(errs), 2), "median_err_mm": round(1000 * statistics.median(errs), 3),
                  "delay_at_3s": delay3, "starving_share": round(starving / max(frames, 1), 4), "frames": frames}))
