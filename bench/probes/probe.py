import os, subprocess, random, sys
class GL:
    def __init__(self):
        self.p = subprocess.Popen([os.environ.get('GLPROBE', './glprobe')], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    def draw(self, idx, buf=None, start=0, t=16):
        if buf is None: buf = start + len(idx)
        self.p.stdin.write('DRAW %d %d %d %d %s\n' % (buf, t, start, len(idx), ' '.join(map(str, idx))))
        self.p.stdin.flush()
        return int(self.p.stdout.readline())
def grid(n):
    out = []
    w = n + 1
    for y in range(n):
        for x in range(n):
            a = y*w+x; b=a+1; c=a+w; d=c+1
            out += [a, c, b, b, c, d]
    return out
def shuffled(idx, seed=1):
    tris = [idx[i:i+3] for i in range(0, len(idx), 3)]
    random.Random(seed).shuffle(tris)
    return [x for t in tris for x in t]
def distinct(idx): return len(set(idx))
