# Reference simulation of the model family (prototype for the classifier design).
from collections import OrderedDict
class Cache:
    def __init__(self, kind, M): self.kind, self.M = kind, M; self.clear()
    def clear(self):
        self.d = OrderedDict() if self.kind in ('fifo','lru') else {}
    def access(self, v):  # True = hit
        if self.kind == 'perfect':
            if v in self.d: return True
            self.d[v] = 1; return False
        if self.kind == 'direct':
            s = v % self.M
            if self.d.get(s) == v: return True
            self.d[s] = v; return False
        if v in self.d:
            if self.kind == 'lru': self.d.move_to_end(v)
            return True
        self.d[v] = 1
        if len(self.d) > self.M: self.d.popitem(last=False)
        return False
def shade(model, idx):
    """model: dict kind='none'|'fifo'|'lru' (size) | 'batch' (B, D, W, cache=(kind,M)|None, range)"""
    k = model['kind']
    if k == 'none': return len(idx)
    if k in ('fifo','lru'):
        c = Cache(k, model['size']); return sum(0 if c.access(v) else 1 for v in idx)
    B, D, W, rng = model['B'], model.get('D', 0), model.get('W', 0), model.get('range', False)
    ck = model.get('cache') or ('perfect', 0)
    n = len(idx) // 3 * 3
    idx = idx[:n]
    if W and n <= W and rng and n:
        lo, hi = min(idx), max(idx)
        if hi - lo + 1 <= n: return hi - lo + 1
    c = Cache(*ck)
    shaded = 0
    if W and n <= W and not rng:
        for v in idx: shaded += 0 if c.access(v) else 1
        return shaded
    bi = bd = 0; seen = set(); open_ = False
    for t in range(0, n, 3):
        tri = idx[t:t+3]
        new = len(set(tri) - seen)
        if not open_ or bi + 3 > B or (D and bd + new > D):
            c.clear(); seen = set(); bi = bd = 0; open_ = True
            new = len(set(tri))
        bi += 3; bd += new; seen |= set(tri)
        for v in tri: shaded += 0 if c.access(v) else 1
    return shaded
