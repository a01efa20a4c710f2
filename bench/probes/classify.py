# Prototype classifier for one layout: count(idx) -> shaded. Returns a model dict (family.py form).
FAR = [65533, 65534, 65535]   # a first triangle that keeps the range path out; shaded once
def rep(n): return [0,1,2]*(n//3)
def first_rise(lo, hi, rises):
    step = 1; low = lo; high = None
    while low < hi:
        x = min(hi, low + step)
        if rises(x): high = x; break
        low = x; step *= 2
    if high is None: return None
    while high - low > 1:
        mid = (low + high)//2
        if rises(mid): high = mid
        else: low = mid
    return high
def pad(seq):
    seq = list(seq)
    while len(seq) % 3: seq.append(seq[-1])
    return seq
def policy(run, M, room):
    """run(stream) -> shaded of the stream alone, inside one batch. room = indices available"""
    if M == 1: return 'lru'
    if run([0, M, 0, M, 0, M]) == 6: return 'direct'
    if M + 3 > room: return None
    return 'fifo' if run(pad(list(range(M)) + [0, M, 0])) == M + 2 else 'lru'
def classify(count, longest=3*65536, largest_fan=1600):
    if count([0,0,0]) == 3: return {'kind':'none'}
    st = {}
    def S(t):
        if t not in st: st[t] = count(rep(3*t))
        return st[t]
    steps = []; level = 1
    for _ in range(3):
        base = S(level)
        r = first_rise(level, longest//3, lambda t: S(t) > base)
        if r is None: break
        steps.append(3*r); level = r
    if not steps:
        def held(K): return count(pad([i % K for i in range(3*K)])) == K
        K = first_rise(2, largest_fan, lambda K: not held(K))
        if K is None: return {'kind':'unknown'}
        M = K - 1
        return {'kind': policy(count, M, 1 << 30), 'size': M}
    B = steps[-1] - steps[-2] if len(steps) >= 2 else steps[0] - 3
    W = steps[0] - 3 if steps[0] - 3 > B else 0
    m = {'kind':'batch', 'B':B}
    rng = False
    if W:
        rng = count(pad([0,1,W-1] + rep(W-3))) == W
        m['W'] = W
        if rng: m['range'] = True
    if B == 3 and not W: return {'kind':'none'}   # one triangle a batch
    # distinct limit first. In a fresh batch (after a filler of whole batches when draws up to
    # W are reused whole), j disjoint triangles, then the last of them repeated up to index B + 3
    # of the probe: the repeat re-shades once when the batch began with the probe (3j <= D),
    # never when the distinct limit cut it later (3j > D). j* = D // 3 + 1; then the remainder.
    filler = (W // B + 1) * B if W else 0
    fb = 3*(filler//B)
    def probe(s): return count(rep(filler) + [x + 3 for x in s]) - fb
    def disjoint(j): return list(range(3*j))
    def tail_cut(j):
        s = disjoint(j)
        last = s[-3:]
        while len(s) < B + 3: s += last
        return probe(s) == 3*j    # no re-shade: the batch began later
    D = None
    if B >= 9:
        j = first_rise(1, B//3, tail_cut)
        if j is not None and j >= 2:
            base = 3*(j - 1)      # D in base .. base + 2
            s = disjoint(j - 1)
            p, q = s[-2], s[-1]
            one = probe(s + [p, q, base]) > base + 1      # +1 distinct cut: D == base
            two = probe(s + [q, base, base + 1]) > base + 2  # +2 distinct cut: D <= base + 1
            D = base if one else base + 1 if two else base + 2
            m['D'] = D
    # one batch region: a fresh draw of at most L indices (W when draws up to W are one batch,
    # and a draw's distinct limit does not apply)
    L = W if (W and not rng) else B
    prefix = [65533, 65534, 65535] if rng else []
    room = L - len(prefix)
    if D and not (W and not rng): room = min(room, D - len(prefix))
    def run(stream):
        s = prefix + stream
        return count(s) - len(prefix)
    # 0 .. K-1 then 0 again: shaded once more when a cache of fewer than K entries let 0 go
    if room >= 4:
        K = first_rise(1, room - 1, lambda K: run(pad(list(range(K)) + [0])) != K)
        if K is not None:
            M = K - 1
            m['cache'] = (policy(run, M, room), M)
    return m
