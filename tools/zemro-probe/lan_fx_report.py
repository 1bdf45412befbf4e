"""The host's effects against what a client made of them: reads a host probe's output (a `fire`
line, `blood_stats` lines, and the `peer` lines of a wire peer that logs `_s_fx`) and a client
probe's (`blood_stats` lines), and prints the decal kinds and counts on the host 1 s after the
shot beside the client's sample nearest that moment, the "pour" entries sent in each second
after the shot, and the largest `_s_fx` packet in bytes.

    python3 lan_fx_report.py HOST.out CLIENT.out [OFFSET]

OFFSET (s, default 0) is how much later the client's script time started than the host's.
"""
import collections, json, sys

host, client = sys.argv[1], sys.argv[2]
offset = float(sys.argv[3]) if len(sys.argv) > 3 else 0.0


def lines(path):
    for line in open(path):
        try:
            yield json.loads(line)
        except ValueError:
            continue


H = list(lines(host))
shot = next(d["t"] for d in H if "fire" in d)
at = shot + 1.0
host_kinds = min((d for d in H if "blood" in d and "end" not in d), key=lambda d: abs(d["t"] - at))
client_blood = [(d["t"] + offset, d["blood"]["kinds"]) for d in lines(client) if "blood" in d and "end" not in d]
near = min(client_blood, key=lambda c: abs(c[0] - at)) if client_blood else None
pours = collections.Counter()
largest = 0
for d in H:
    p = d.get("peer")
    if not p or p.get("what") != "_s_fx":
        continue
    largest = max(largest, p.get("bytes", 0))
    for e in p["args"][0]:
        if e[0] == "pour":
            pours[int(d["t"] - shot)] += 1
print(json.dumps({"host": {"t": host_kinds["t"] - shot, "kinds": host_kinds["blood"]["kinds"]},
                  "client": None if not near else {"t": near[0] - shot, "kinds": near[1]},
                  "pours_per_second": dict(sorted(pours.items())),
                  "largest_fx_bytes": largest}))
