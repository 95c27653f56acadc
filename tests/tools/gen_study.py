#!/usr/bin/env python3
"""Writes study files of boxes and plates meshed with tetrahedra, for tests.

The box [x0, x0+lx] x [y0, y0+ly] x [z0, z0+lz] (metres) is cut into a x b x c cells and every
cell into 6 tetrahedra around its main diagonal (a Kuhn subdivision, conforming across cells).
The study holds the part material, the process conditions and the boundary conditions that the
pre-processing reads, in the text form of the study file (format version 4), or gzip-compressed.

Nodes are numbered 1, 2, ... with i fastest: label = 1 + i + (a+1) * (j + (b+1) * k) for the grid
point (i, j, k). Tetrahedra are numbered 1, 2, ... cell by cell (i fastest), 6 per cell, all
positively oriented. --first-node and --first-tet start the numbering at another label (large
labels make sparse label spaces).

Meshes that look unstructured: --jitter moves the grid points at random (a tetrahedron keeps at
least a quarter of its volume); --scramble draws the labels of nodes and tetrahedra at random
from sparse ranges, so that neighbours in space lie far apart in label order, and puts the
corners in random order of the same orientation; --tetgen meshes the box with tetgen instead of
the grid (an irregular Delaunay mesh in tetgen's own node and element order).

Faces are named xmin, xmax, ymin, ymax, zmin, zmax. Examples:

  gen_study.py -o cube.udm
  gen_study.py -o plate.udm --plate 0.1 0.05 0.002 --cells 20 10 1 \\
      --clamp xmin --force xmax 0 0 -10 --pressure zmax 1e5
  gen_study.py -o ins.udm --cells 4 4 4 --clamp zmin --traction zmax 0 0 -1e5 \\
      --insert 0.004 0.006 0.004 0.006 0 0.01
  gen_study.py -o two.udm --cells 4 2 2 --clamp xmin --force xmax 0 -5 0 \\
      --second-shot 0.005 0.01 0 0.01 0 0.01 --second-material pp
  gen_study.py -o mixed.udm --cells 10 10 10 --jitter 0.3 --scramble --seed 7 --clamp zmin
  gen_study.py -o tg.udm --tetgen 1e-9 --clamp zmin --force zmax 0 0 -10

Property sets written (type code, label):
  (40000, 1)  process conditions: 20020 -> part material, 20021 -> second-shot material,
              20032 -> analysis parameters, 20040 -> processing temperatures; named by an NDBC
  (40001, 1)  second-shot marker, named by an NDBC (only with --second-shot)
  (10020, 1)  part material, (10020, 2) second-shot material: 1001 density, 1004 Tait,
              1043 crystallinity, 1550 reference temperature, 1602 elastic, 1702 expansion,
              1750 stress-optical coefficients, 1995 material family
  (10030, 1)  insert material (steel): 1001, 1602, 1702, 8300 E and nu, 8420 alpha
  (10060, 1)  processing temperatures: 11000 ambient, 11108 processing temperature
  (10080, 1)  analysis parameters: 610 analysis kind, 658 solver choice (with --solver), plus
              --param items
  (50400, 1)  part tetrahedra; (50400, 2) second-shot tetrahedra (30722 = 2)
  (40905, 1)  insert tetrahedra: 927, 20019 kind, 20020 and 20023 -> insert material
  (40104, n)  displacement constraints (30304, 30306, 30365, prescribed 30370..30390)
  (40100, n)  nodal forces (30310..30330), (40130, n) surface tractions (30443..30445),
  (40110, n)  pressures (30430)

Each constraint or load option gets its own property set, numbered in option order. A node on two
constrained faces gets one condition per face (the pre-processing keeps the last). A tetrahedron
at an edge of the box can have a second free face on the neighbouring box face; the
pre-processing then puts a traction on both free faces and prints a warning.
"""

import argparse
import gzip
import itertools
import random
import sys

FACES = ("xmin", "xmax", "ymin", "ymax", "zmin", "zmax")

# Set type codes of this generator's property sets.
PROCESS = 40000
SECOND_SHOT_MARK = 40001
MATERIAL = 10020
INSERT_MATERIAL = 10030
TEMPERATURES = 10060
ANALYSIS = 10080
PART_TET = 50400
INSERT_TET = 40905
CONSTRAINT = 40104
NODAL_FORCE = 40100
TRACTION = 40130
PRESSURE = 40110

# Unfilled thermoplastics in SI units. Tait order: b5, b6, b1m, b2m, b3m, b4m, b1s, b2s, b3s, b4s,
# b7, b8, b9 (K, K/Pa, m^3/kg, m^3/(kg K), Pa, 1/K, ..., m^3/kg, 1/K, 1/Pa).
MATERIALS = {
    "abs": {
        "family": "ABS, Amorphous",
        "density": 1050.0,
        "E": 2.4e9,
        "nu": 0.38,
        "alpha": 9.0e-5,
        "tref": 373.15,
        "crystalline": 0.0,
        "optical": (2500.0, 4000.0),
        "tait": (378.15, 2.5e-7, 9.75e-4, 5.8e-7, 1.75e8, 4.4e-3,
                 9.75e-4, 2.6e-7, 2.6e8, 3.2e-3, 0.0, 0.0, 0.0),
    },
    "pp": {
        "family": "PP, Semi-crystalline",
        "density": 900.0,
        "E": 1.3e9,
        "nu": 0.42,
        "alpha": 1.5e-4,
        "tref": 393.15,
        "crystalline": 1.0,
        "optical": (1500.0, 2000.0),
        "tait": (423.15, 2.2e-7, 1.29e-3, 9.2e-7, 7.5e7, 4.6e-3,
                 1.16e-3, 4.0e-7, 1.5e8, 3.5e-3, 1.0e-4, 0.05, 1.0e-8),
    },
}

STEEL = {"density": 7850.0, "E": 2.1e11, "nu": 0.3, "alpha": 1.2e-5}


def real(v):
    """A real in the shortest text that reads back to the same double, always as a real."""
    v = float(v)
    if v != v or v in (float("inf"), float("-inf")):
        raise ValueError("reals must be finite")
    t = repr(v)
    if "." not in t and "e" not in t:
        t += ".0"
    return t


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Mesh:
    def __init__(self, origin, size, cells, first_node=1, first_tet=1):
        self.origin = origin
        self.size = size
        self.cells = cells
        self.first_node = first_node
        a, b, c = cells
        self.h = tuple(size[d] / cells[d] for d in range(3))
        self.nodes = []  # (label, (i, j, k) or None, (x, y, z)), in label order
        self.where = None  # label -> index in nodes, where labels do not follow the grid
        self.renamed = None  # grid label -> label, after scramble()
        for k in range(c + 1):
            for j in range(b + 1):
                for i in range(a + 1):
                    xyz = tuple(origin[d] + size[d] * (i, j, k)[d] / cells[d] for d in range(3))
                    self.nodes.append((self.label(i, j, k), (i, j, k), xyz))
        self.tets = []  # (label, [n0, n1, n2, n3])
        for k in range(c):
            for j in range(b):
                for i in range(a):
                    for perm in itertools.permutations(range(3)):
                        p = [i, j, k]
                        corners = [self.label(*p)]
                        for d in perm:
                            p[d] += 1
                            corners.append(self.label(*p))
                        if self.volume6(corners) < 0:
                            corners[1], corners[2] = corners[2], corners[1]
                        self.tets.append((first_tet + len(self.tets), corners))

    def label(self, i, j, k):
        a, b, _ = self.cells
        n = self.first_node + i + (a + 1) * (j + (b + 1) * k)
        return self.renamed[n] if self.renamed else n

    def node(self, label):
        return self.nodes[self.where[label] if self.where else label - self.first_node]

    def grid(self, label):
        return self.node(label)[1]

    def xyz(self, label):
        return self.node(label)[2]

    def volume6(self, corners):
        p = [self.xyz(n) for n in corners]
        u = [p[1][d] - p[0][d] for d in range(3)]
        v = [p[2][d] - p[0][d] for d in range(3)]
        w = [p[3][d] - p[0][d] for d in range(3)]
        return (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                u[2] * (v[0] * w[1] - v[1] * w[0]))

    def on_face(self, label, face):
        g = self.grid(label)
        d = FACES.index(face) // 2
        if g is None:  # an imported mesh: on the plane of the box face
            end = self.origin[d] + (0.0 if face.endswith("min") else self.size[d])
            return abs(self.xyz(label)[d] - end) <= 1e-9 * max(self.size)
        end = 0 if face.endswith("min") else self.cells[d]
        return g[d] == end

    def face_nodes(self, face):
        return [n for n, _, _ in self.nodes if self.on_face(n, face)]

    def face_tets(self, face):
        """Tetrahedra with a face (three corners) on the box face."""
        return [t for t, corners in self.tets
                if sum(1 for n in corners if self.on_face(n, face)) >= 3]

    def centroid(self, corners):
        return tuple(sum(self.xyz(n)[d] for n in corners) / 4.0 for d in range(3))

    def jitter(self, rng, share):
        """Moves every grid point by up to `share` of a cell along each axis on which it is
        inside the box (points on a box face stay on it); a tetrahedron left with less than a
        quarter of its volume gets its corners back at their grid points."""
        nominal = self.h[0] * self.h[1] * self.h[2]
        grid_xyz = [xyz for _, _, xyz in self.nodes]
        for n, (label, g, xyz) in enumerate(self.nodes):
            moved = tuple(xyz[d] + (rng.uniform(-share, share) * self.h[d]
                                    if 0 < g[d] < self.cells[d] else 0.0) for d in range(3))
            self.nodes[n] = (label, g, moved)
        suspects = self.tets
        while suspects:
            flat = [c for _, c in suspects if self.volume6(c) < 0.25 * nominal]
            reset = set()
            for corners in flat:
                for label in corners:
                    n = label - self.first_node
                    self.nodes[n] = (label, self.nodes[n][1], grid_xyz[n])
                    reset.add(label)
            # Only the tetrahedra at a node put back can have changed.
            suspects = [t for t in self.tets if not reset.isdisjoint(t[1])] if reset else []

    def scramble(self, rng, first_node, first_tet):
        """Gives the nodes and the tetrahedra labels drawn at random from twice as wide ranges,
        with no relation to their places, and every tetrahedron its corners in one of the 12
        orders of the same orientation; the lists stay in label order."""
        def draw(count, first):
            labels = sorted(rng.sample(range(first, first + 2 * count), count))
            rng.shuffle(labels)
            return labels

        new = draw(len(self.nodes), first_node)
        old = [label for label, _, _ in self.nodes]
        self.renamed = dict(zip(old, new))
        self.nodes = sorted((new[n], g, xyz) for n, (_, g, xyz) in enumerate(self.nodes))
        self.where = {label: n for n, (label, _, _) in enumerate(self.nodes)}
        even = [p for p in itertools.permutations(range(4))
                if sum(p[x] > p[y] for x in range(4) for y in range(x + 1, 4)) % 2 == 0]
        labels = draw(len(self.tets), first_tet)
        tets = []
        for t, (_, corners) in enumerate(self.tets):
            order = even[rng.randrange(len(even))]
            tets.append((labels[t], [self.renamed[corners[m]] for m in order]))
        self.tets = sorted(tets)


class ImportedMesh(Mesh):
    """The tetrahedra that tetgen makes of the box with at most `volume` (cubic metres) each:
    its nodes and tetrahedra in its order, labelled from the first labels on."""

    def __init__(self, origin, size, volume, first_node=1, first_tet=1):
        import os
        import subprocess
        import tempfile
        self.origin, self.size, self.cells, self.first_node = origin, size, None, first_node
        self.where = self.renamed = None
        x0, y0, z0 = origin
        x1, y1, z1 = (origin[d] + size[d] for d in range(3))
        corners = [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0),
                   (x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]
        facets = [(1, 2, 3, 4), (5, 6, 7, 8), (1, 2, 6, 5), (4, 3, 7, 8), (1, 4, 8, 5),
                  (2, 3, 7, 6)]
        with tempfile.TemporaryDirectory() as tmp:
            poly = os.path.join(tmp, "box.poly")
            with open(poly, "w") as f:
                f.write("8 3 0 0\n")
                f.writelines("%d %s %s %s\n" % (n, *map(real, p)) for n, p in enumerate(corners, 1))
                f.write("6 0\n")
                f.writelines("1\n4 %d %d %d %d\n" % q for q in facets)
                f.write("0\n0\n")
            subprocess.run(["tetgen", "-pqQa" + real(volume), poly], check=True,
                           stdout=subprocess.DEVNULL)
            with open(os.path.join(tmp, "box.1.node")) as f:
                rows = [line.split() for line in f if line.strip() and line[0] != "#"][1:]
            self.nodes = [(first_node + n, None, tuple(float(v) for v in row[1:4]))
                          for n, row in enumerate(rows)]
            base = int(rows[0][0])  # tetgen counts from 0 or 1
            with open(os.path.join(tmp, "box.1.ele")) as f:
                rows = [line.split() for line in f if line.strip() and line[0] != "#"][1:]
        self.tets = []
        for n, row in enumerate(rows):
            corners = [first_node + int(v) - base for v in row[1:5]]
            if self.volume6(corners) < 0:
                corners[1], corners[2] = corners[2], corners[1]
            self.tets.append((first_tet + n, corners))
        self.h = ((6.0 * size[0] * size[1] * size[2] / len(self.tets)) ** (1.0 / 3.0),) * 3

    def label(self, i, j, k):
        if (i, j, k) != (0, 0, 0):
            raise ValueError("an imported mesh has no grid points")
        return self.nodes[0][0]


def inside(point, box):
    return all(box[2 * d] <= point[d] <= box[2 * d + 1] for d in range(3))


class Writer:
    def __init__(self):
        self.lines = []

    def comment(self, *lines):
        self.lines.append("")
        self.lines.extend("//  " + line for line in lines)

    def record(self, text):
        self.lines.append(text)

    def tset(self, code, label, description, items):
        parts = ["TSET{%d %d %s" % (code, label, quoted(description))]
        for item, text, values in items:
            parts.append("  TCOD{%d %s%s}" % (item, quoted(text),
                                              "".join(" " + real(v) for v in values)))
        self.record("\n".join(parts) + "}")

    def text(self):
        return "\n".join(self.lines) + "\n"


def material_items(m):
    e, nu = m["E"], m["nu"]
    g = e / (2.0 * (1.0 + nu))
    return [
        (1001, "Density", [m["density"]]),
        (1004, "Tait coefficients", list(m["tait"])),
        (1043, "Crystallinity switch", [m["crystalline"]]),
        (1550, "Reference temperature", [m["tref"]]),
        (1602, "Elastic constants E1 E2 nu12 nu23 G12", [e, e, nu, nu, g]),
        (1702, "Thermal expansion alpha1 alpha2", [m["alpha"], m["alpha"]]),
        (1750, "Stress-optical coefficients", list(m["optical"])),
        (1995, m["family"], [1.0]),
    ]


def parse_args(argv):
    p = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        epilog="Repeatable options: --clamp, --support, --displacement, --force, "
               "--point-force, --traction, --pressure, --insert, --second-shot, --param.")
    p.add_argument("-o", "--output", required=True, help="study file to write ('-' for stdout)")
    p.add_argument("--box", nargs=3, type=float, metavar=("LX", "LY", "LZ"),
                   help="box size in metres (default 0.01 0.01 0.01)")
    p.add_argument("--plate", nargs=3, type=float, metavar=("LX", "LY", "T"),
                   help="plate of thickness T in z (same as --box LX LY T; default cells 8 8 1)")
    p.add_argument("--origin", nargs=3, type=float, default=(0.0, 0.0, 0.0),
                   metavar=("X0", "Y0", "Z0"))
    p.add_argument("--cells", nargs=3, type=int, metavar=("A", "B", "C"),
                   help="cells in x, y, z (default 2 2 2), 6 tetrahedra per cell")
    p.add_argument("--material", choices=sorted(MATERIALS), default="abs",
                   help="part material preset (default abs)")
    p.add_argument("--E", type=float, help="override Young's modulus of the part material (Pa)")
    p.add_argument("--nu", type=float, help="override Poisson's ratio of the part material")
    p.add_argument("--density", type=float, help="override density of the part material (kg/m^3)")
    p.add_argument("--alpha", type=float, help="override expansion coefficient (1/K)")
    p.add_argument("--analysis", type=int, default=1, choices=range(1, 6),
                   help="analysis kind, item 610 (1 linear .. 5 creep; default 1)")
    p.add_argument("--solver", type=int, choices=(1, 2, 3),
                   help="solver choice, item 658 (1 conjugate gradients, 2 the solver family's "
                        "default, 3 the multigrid library for large and 10-node models; "
                        "absent: the default)")
    p.add_argument("--param", action="append", default=[], metavar="CODE=V[,V...]",
                   help="extra item of the analysis-parameter set, e.g. 609=1")
    p.add_argument("--clamp", action="append", default=[], choices=FACES,
                   help="all degrees of freedom of the face's nodes fixed")
    p.add_argument("--support", action="append", default=[], nargs=2,
                   metavar=("FACE", "CX,CY,CZ"),
                   help="translation codes per direction: 1 fixed, 2 free")
    p.add_argument("--displacement", action="append", default=[], nargs=4,
                   metavar=("FACE", "UX", "UY", "UZ"),
                   help="prescribed displacement (m) of the face's nodes")
    p.add_argument("--force", action="append", default=[], nargs=4,
                   metavar=("FACE", "FX", "FY", "FZ"),
                   help="total force (N), shared equally by the face's nodes")
    p.add_argument("--point-force", action="append", default=[], nargs=6,
                   metavar=("I", "J", "K", "FX", "FY", "FZ"),
                   help="force (N) on the node at grid point (I, J, K)")
    p.add_argument("--traction", action="append", default=[], nargs=4,
                   metavar=("FACE", "TX", "TY", "TZ"),
                   help="surface traction (Pa) on the tetrahedra with a face on FACE")
    p.add_argument("--pressure", action="append", default=[], nargs=2, metavar=("FACE", "P"),
                   help="pressure (Pa) on the tetrahedra with a face on FACE")
    p.add_argument("--insert", action="append", default=[], nargs=6, type=float,
                   metavar=("X0", "X1", "Y0", "Y1", "Z0", "Z1"),
                   help="tetrahedra whose centroid lies in the box become inserts")
    p.add_argument("--insert-kind", type=int, default=2, choices=(1, 2),
                   help="insert material kind, item 20019 (default 2)")
    p.add_argument("--second-shot", action="append", default=[], nargs=6, type=float,
                   metavar=("X0", "X1", "Y0", "Y1", "Z0", "Z1"),
                   help="tetrahedra whose centroid lies in the box belong to the second shot")
    p.add_argument("--second-material", choices=sorted(MATERIALS), default="pp",
                   help="second-shot material preset (default pp)")
    p.add_argument("--first-node", type=int, default=1, metavar="LABEL",
                   help="label of the first node (default 1)")
    p.add_argument("--first-tet", type=int, default=1, metavar="LABEL",
                   help="label of the first tetrahedron (default 1)")
    p.add_argument("--jitter", type=float, default=0.0, metavar="SHARE",
                   help="move the grid points at random by up to SHARE (below 0.5) of a cell "
                        "along each axis, staying on the box faces")
    p.add_argument("--scramble", action="store_true",
                   help="random sparse labels unrelated to the places of nodes and tetrahedra, "
                        "corners in random order of the same orientation")
    p.add_argument("--tetgen", type=float, metavar="VOLUME",
                   help="mesh the box with tetgen (on PATH) into tetrahedra of at most VOLUME "
                        "cubic metres instead of the grid; no --point-force, --cells, --jitter")
    p.add_argument("--seed", type=int, default=1, help="seed of --jitter and --scramble")
    p.add_argument("--title", default="Generated test study")
    p.add_argument("--gzip", action="store_true", help="write the gzip-compressed text form")
    p.add_argument("--no-comments", action="store_true", help="leave out the comment blocks")
    args = p.parse_args(argv)
    if args.box and args.plate:
        p.error("--box and --plate exclude each other")
    size = tuple(args.box or args.plate or (0.01, 0.01, 0.01))
    cells = tuple(args.cells or ((8, 8, 1) if args.plate else (2, 2, 2)))
    if min(size) <= 0:
        p.error("box dimensions must be positive")
    if min(cells) < 1:
        p.error("cell counts must be at least 1")
    if args.first_node < 1 or args.first_tet < 1:
        p.error("labels start at 1 or above")
    if not 0.0 <= args.jitter < 0.5:
        p.error("--jitter must lie in [0, 0.5)")
    if args.tetgen is not None:
        if args.tetgen <= 0:
            p.error("--tetgen volume must be positive")
        if args.cells or args.point_force or args.jitter:
            p.error("--tetgen excludes --cells, --point-force and --jitter")
    args.size, args.cells = size, cells
    for face, _ in args.support:
        if face not in FACES:
            p.error("unknown face %r" % face)
    for given in (args.displacement, args.force, args.traction, args.pressure):
        for entry in given:
            if entry[0] not in FACES:
                p.error("unknown face %r" % entry[0])
    return args, p


def floats(values, p, what):
    try:
        return [float(v) for v in values]
    except ValueError:
        p.error("bad number in %s: %s" % (what, " ".join(values)))


def build(args, p):
    if args.tetgen is not None:
        mesh = ImportedMesh(tuple(args.origin), args.size, args.tetgen, args.first_node,
                            args.first_tet)
    else:
        mesh = Mesh(tuple(args.origin), args.size, args.cells, args.first_node, args.first_tet)
    rng = random.Random(args.seed)
    if args.jitter:
        mesh.jitter(rng, args.jitter)
    if args.scramble:
        mesh.scramble(rng, args.first_node, args.first_tet)
    w = Writer()
    part = dict(MATERIALS[args.material])
    for key in ("E", "nu", "density", "alpha"):
        if getattr(args, key) is not None:
            part[key] = getattr(args, key)

    # Element kinds by region: part, insert, second shot.
    kind = {}
    for t, corners in mesh.tets:
        c = mesh.centroid(corners)
        kind[t] = "part"
        if any(inside(c, box) for box in args.second_shot):
            kind[t] = "second"
        if any(inside(c, box) for box in args.insert):
            kind[t] = "insert"
    has_second = "second" in kind.values()
    has_insert = "insert" in kind.values()
    if args.second_shot and not has_second:
        p.error("no tetrahedron lies in the second-shot region")
    if args.insert and not has_insert:
        p.error("no tetrahedron lies in the insert region")

    w.record('TITL{\n  UDMV{"UDM V4"}\n  NAME{%s}\n  VRSN{"tetsolve test generator"}\n'
             '  KEYW{"generated"}\n  DATE{"JAN-01-2024"}\n  TIME{"00:00:00"}}' %
             quoted(args.title))

    # One layer holding everything.
    slots = (4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 18, 19)
    if not args.no_comments:
        w.comment("Beginning of layer data set.")
    w.record('LYER{1 "Default" 1 1\n' + "".join("  %d 1 0 0 0\n" % s for s in slots) + "}")

    # Property sets.
    if not args.no_comments:
        w.comment("Beginning of tset data set.",
                  "TSET{TYPE LABEL DESCRIPTION TCOD{TYPE DESCRIPTION VALUES}}")
    process = [(20020, "Part material", [MATERIAL, 1]),
               (20032, "Analysis parameters", [ANALYSIS, 1]),
               (20040, "Processing temperatures", [TEMPERATURES, 1])]
    if has_second:
        process.append((20021, "Second-shot material", [MATERIAL, 2]))
    w.tset(PROCESS, 1, "Process conditions", sorted(process))
    if has_second:
        w.tset(SECOND_SHOT_MARK, 1, "Second shot", [])
    w.tset(MATERIAL, 1, "Part material " + args.material.upper(), material_items(part))
    if has_second:
        w.tset(MATERIAL, 2, "Second-shot material " + args.second_material.upper(),
               material_items(MATERIALS[args.second_material]))
    if has_insert:
        s = STEEL
        g = s["E"] / (2.0 * (1.0 + s["nu"]))
        w.tset(INSERT_MATERIAL, 1, "Insert material steel", [
            (1001, "Density", [s["density"]]),
            (1602, "Elastic constants E1 E2 nu12 nu23 G12", [s["E"], s["E"], s["nu"], s["nu"], g]),
            (1702, "Thermal expansion alpha1 alpha2", [s["alpha"], s["alpha"]]),
            (8300, "Elastic constants E nu", [s["E"], s["nu"]]),
            (8420, "Thermal expansion", [s["alpha"]]),
        ])
    w.tset(TEMPERATURES, 1, "Processing temperatures",
           [(11000, "Ambient temperature", [298.15]), (11108, "Mould temperature", [323.15])])
    params = {610: [float(args.analysis)]}
    if args.solver is not None:
        params[658] = [float(args.solver)]
    for entry in args.param:
        code, _, values = entry.partition("=")
        try:
            params[int(code)] = [float(v) for v in values.split(",") if v != ""]
        except ValueError:
            p.error("bad --param %r (expected CODE=V[,V...])" % entry)
    w.tset(ANALYSIS, 1, "Analysis parameters",
           [(code, "Parameter %d" % code, v) for code, v in sorted(params.items())])
    w.tset(PART_TET, 1, "Part", [])
    if has_second:
        w.tset(PART_TET, 2, "Second-shot part", [(30722, "Second-shot part", [2.0])])
    if has_insert:
        w.tset(INSERT_TET, 1, "Insert", [
            (927, "Insert temperature", [298.15]),
            (20019, "Insert material kind", [float(args.insert_kind)]),
            (20020, "Insert material", [INSERT_MATERIAL, 1]),
            (20023, "Insert material", [INSERT_MATERIAL, 1]),
        ])

    # Constraints: each option its own set.
    ndbc = []  # (set type, set label, node label)
    label = 0
    constraint_sets = []
    for face in args.clamp:
        constraint_sets.append((face, [1, 1, 1], [1, 1, 1], None))
    for face, codes in args.support:
        try:
            c = [int(x) for x in codes.split(",")]
        except ValueError:
            c = []
        if len(c) != 3 or any(x not in (1, 2) for x in c):
            p.error("--support codes must be three of 1 (fixed) and 2 (free), e.g. 1,2,2")
        constraint_sets.append((face, c, [2, 2, 2], None))
    for face, *u in args.displacement:
        constraint_sets.append((face, [3, 3, 3], [2, 2, 2], floats(u, p, "--displacement")))
    for n, (face, tcodes, rcodes, values) in enumerate(constraint_sets, 1):
        items = [(30304, "Translation codes", tcodes), (30306, "Rotation codes", rcodes),
                 (30365, "Stress analysis", [1.0])]
        if values is not None:
            items += [(30370, "Prescribed x", [values[0]]), (30380, "Prescribed y", [values[1]]),
                      (30390, "Prescribed z", [values[2]])]
        w.tset(CONSTRAINT, n, "Constraint on " + face, items)
        ndbc += [(CONSTRAINT, n, node) for node in mesh.face_nodes(face)]

    # Nodal forces: a set per option, the total shared by the face's nodes.
    forces = []
    for face, *f in args.force:
        nodes = mesh.face_nodes(face)
        f = floats(f, p, "--force")
        forces.append(("Force on " + face, [v / len(nodes) for v in f], nodes))
    a, b, c = args.cells
    for entry in args.point_force:
        try:
            i, j, k = (int(v) for v in entry[:3])
        except ValueError:
            p.error("--point-force grid indices must be integers")
        if not (0 <= i <= a and 0 <= j <= b and 0 <= k <= c):
            p.error("--point-force grid point (%d, %d, %d) is outside the grid" % (i, j, k))
        forces.append(("Force at (%d, %d, %d)" % (i, j, k), floats(entry[3:], p, "--point-force"),
                       [mesh.label(i, j, k)]))
    for n, (text, f, nodes) in enumerate(forces, 1):
        w.tset(NODAL_FORCE, n, text,
               [(30310, "Fx", [f[0]]), (30320, "Fy", [f[1]]), (30330, "Fz", [f[2]])])
        ndbc += [(NODAL_FORCE, n, node) for node in nodes]

    # Surface loads on the tetrahedra that touch the face.
    subc = []  # (set type, set label, tet label)
    for n, (face, *t) in enumerate(args.traction, 1):
        t = floats(t, p, "--traction")
        w.tset(TRACTION, n, "Traction on " + face,
               [(30443, "Tx", [t[0]]), (30444, "Ty", [t[1]]), (30445, "Tz", [t[2]])])
        subc += [(TRACTION, n, tet) for tet in mesh.face_tets(face)]
    for n, (face, value) in enumerate(args.pressure, 1):
        pv = floats([value], p, "--pressure")[0]
        w.tset(PRESSURE, n, "Pressure on " + face, [(30430, "Pressure", [pv])])
        subc += [(PRESSURE, n, tet) for tet in mesh.face_tets(face)]

    # Nodes.
    mesh_size = min(mesh.h)
    if not args.no_comments:
        w.comment("Beginning of node data set.",
                  "NODE{LABEL LABEL_ON(0:FALSE,1:TRUE) LAYER COLOR MESH_SIZE X Y Z}")
    w.record("\n".join("NODE{%d 0 1 0 %s %s %s %s}" % (n, real(mesh_size), *map(real, xyz))
                       for n, _, xyz in mesh.nodes))

    # Tetrahedra.
    if not args.no_comments:
        w.comment("Beginning of Tet4 element data set.",
                  "TET4{LABEL LABEL_ON(0:FALSE,1:TRUE) LAYER COLOR",
                  "DISPLAY GROUP_REFERENCE TSET_TYPE TSET_LABEL ",
                  "NODE1_LABEL NODE2_LABEL NODE3_LABEL NODE4_LABEL}")
    tset_of = {"part": (PART_TET, 1), "second": (PART_TET, 2), "insert": (INSERT_TET, 1)}
    w.record("\n".join('TET4{%d 0 1 0 0 "" %d %d %d %d %d %d}' %
                       (t, *tset_of[kind[t]], *corners) for t, corners in mesh.tets))

    # Nodal conditions: the process conditions (and second-shot marker) on the first node, then
    # the constraints and forces.
    first = mesh.label(0, 0, 0)
    head = [(PROCESS, 1, first)]
    if has_second:
        head.append((SECOND_SHOT_MARK, 1, first))
    if not args.no_comments:
        w.comment("Beginning of nodal boundary condition data set.",
                  "NDBC{LABEL LABEL_ON(0:FALSE,1:TRUE) LAYER COLOR",
                  "DISPLAY TSET_TYPE TSET_LABEL NODE_LABEL",
                  "  TRAN{4x4_TRANS_MATRIX}?}")
    w.record("\n".join("NDBC{%d 0 1 0 0 %d %d %d}" % (n, *entry)
                       for n, entry in enumerate(head + ndbc, 1)))
    if subc:
        if not args.no_comments:
            w.comment("Beginning of surface boundary condition data set.",
                      "SUBC{LABEL LABEL_ON(0:FALSE,1:TRUE) LAYER COLOR",
                      "DISPLAY TSET_TYPE TSET_LABEL",
                      "REFERRED_BY(0:TRI3,1:SURF,2:REGN,3:TET4,4:STLR,5:WEDG) "
                      "(SURF,TRI3,REGN,TET4,STLR,WEDG)_LABEL",
                      "  TRAN{4x4_TRANS_MATRIX}?}")
        w.record("\n".join("SUBC{%d 0 1 0 0 %d %d 0 %d}" % (n, *entry)
                           for n, entry in enumerate(subc, 1)))
    w.record("ENDF")
    return w.text()


def main(argv=None):
    args, p = parse_args(sys.argv[1:] if argv is None else argv)
    text = build(args, p).encode("ascii")
    if args.gzip:
        text = gzip.compress(text, mtime=0)
    if args.output == "-":
        sys.stdout.buffer.write(text)
    else:
        with open(args.output, "wb") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
