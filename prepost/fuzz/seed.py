# Writes seed files for the results database fuzz target, from the byte layout.
import struct, sys, os

def i32(v): return struct.pack('>i', v)
def i64(v): return struct.pack('>q', v)
def f32(v): return struct.pack('>f', v)
def text(s): return i32(len(s)) + b''.join(i32(ord(c)) for c in s)
def entry(used, kind, rid, block, seq, off): return i32(used)+i32(kind)+i32(rid)+i32(block)+i64(seq)+i32(0)+i64(off)

def db(version='1.00000003'):
    h = text('MY BRELVON OUTPUT FILE') + text(version) + text('10/01/2009')
    if int(version[-2:]) > 1: h += text(' ' * 256)
    first = len(h)
    data = first + 16 + 50 * 36
    idb = i32(3) + i32(1) + i32(2) + i32(3)
    nd = i32(1) + f32(0.5) + i32(1) + i32(0) + i32(3) + f32(1) + f32(2) + f32(3)
    nm = i32(0) + i32(2) + f32(7) + f32(8)
    ents = entry(1, 0, 0, 1, 1, data) + entry(1, 2, 6250, 2, 2, data + len(idb)) \
        + entry(1, 4, 3005, 3, 3, data + len(idb) + len(nd))
    ents += entry(0, 0, 0, 0, 1, 0) * 47
    return h + i64(0) + i32(50) + i32(47) + ents + idb + nd + nm

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
open(os.path.join(out, 'seed_full'), 'wb').write(db())
open(os.path.join(out, 'seed_nocomment'), 'wb').write(db('1.00000001'))
