#!/usr/bin/env python3
"""Writes a synthetic CAD4 data file and the instrument parameter file for it.

The crystal is orthorhombic (a 5.4, b 7.2, c 9.8 Angstrom, Mo radiation). The data file holds two
data-collection runs, each with its own orientation matrix; standard reflections are measured at
regular intervals and decay linearly with exposure time, as do the ordinary reflections; run A
ends with a psi scan of one reflection. Everything is reproducible from the seed.

  make_cad4_example.py OUTDIR                  the bundled example (a few hundred reflections)
  make_cad4_example.py OUTDIR --capacity       20000 reflections, 10 standards of 500 measurements
  make_cad4_example.py OUTDIR --no-standards   the example without standard reflections
  make_cad4_example.py OUTDIR --all-psi        a file holding only one psi scan
  make_cad4_example.py OUTDIR --small          twelve reflections, no standards, no psi scan
  make_cad4_example.py OUTDIR --speeds         the example with scan-speed divisors 1 to 6, not
                                               only the powers of two 1, 2 and 4
"""
import argparse
import math
import os
import random

CELL = (5.4, 7.2, 9.8)
WAVE = 0.71073
DECAY = 0.10  # fraction of intensity lost over the whole exposure


def rotation(phi, chi, omega):
    """Rotation matrix of three setting angles in degrees (z, then x, then z)."""
    def rz(a):
        c, s = math.cos(math.radians(a)), math.sin(math.radians(a))
        return [[c, -s, 0.0], [s, c, 0.0], [0.0, 0.0, 1.0]]

    def rx(a):
        c, s = math.cos(math.radians(a)), math.sin(math.radians(a))
        return [[1.0, 0.0, 0.0], [0.0, c, -s], [0.0, s, c]]

    def mul(p, q):
        return [[sum(p[i][k] * q[k][j] for k in range(3)) for j in range(3)] for i in range(3)]

    return mul(rz(omega), mul(rx(chi), rz(phi)))


def ub_matrix(phi, chi, omega):
    r = rotation(phi, chi, omega)
    return [[r[i][j] / CELL[j] for j in range(3)] for i in range(3)]


def orientation_lines(ub):
    rows = ["31  " + "".join("%9.6f" % v for v in ub[0]) + "  " + "".join("%9.6f" % v for v in ub[1]),
            "32  " + "".join("%9.6f" % v for v in ub[2]) + "  " + "%9.6f%9.6f%9.6f" % (WAVE, 0.0, 0.0)]
    return rows


class Writer:
    def __init__(self, rng, speeds=(1, 2, 4)):
        self.rng = rng
        self.speeds = speeds  # the scan-speed divisors drawn from
        self.lines = []
        self.seq = 0
        self.time = 0.0  # exposure time within the current run
        self.elapsed = 0.0  # exposure time of the runs before
        self.total = 1.0

    def run(self, number, title):
        self.lines.append("21%6d%s" % (number, title))
        self.elapsed += self.time
        self.time = 0.0
        self.seq = 0

    def measure(self, h, k, l, flags, strength, psi=0.0):
        """One measurement line and its time line; the intensity decays with exposure."""
        self.seq += 1
        self.time += self.rng.uniform(40.0, 80.0)
        decay = 1.0 - DECAY * (self.elapsed + self.time) / self.total
        s = self.rng.choice(self.speeds)
        b1 = self.rng.randint(8, 30)
        b2 = self.rng.randint(8, 30)
        net = max(strength * decay * s * (1.0 + self.rng.gauss(0.0, 0.02)), -20.0)
        p = int(round(net + 2 * (b1 + b2)))
        self.lines.append(" 1%6d%5d%5d%5d %-6s%7.1f%4d%6d%7d%6d" % (self.seq, h, k, l, flags, psi, s, b1, p, b2))
        self.lines.append(" 2%6d%8.2f%9.3f%9.3f%9.3f%7.3f%7.0f" %
                          (self.seq, 10.0, -5.0, 20.0, 45.0, 1.2, self.time))


def reflections(rng, count):
    """count (h, k, l, strength) with sin(theta)/lambda up to 0.6, in collection order."""
    out = []
    limit = 0.6
    hmax = [int(2 * limit * a) for a in CELL]
    for h in range(0, hmax[0] + 1):
        for k in range(0, hmax[1] + 1):
            for l in range(-hmax[2], hmax[2] + 1):
                if (h, k, l) == (0, 0, 0):
                    continue
                s = 0.5 * math.sqrt((h / CELL[0]) ** 2 + (k / CELL[1]) ** 2 + (l / CELL[2]) ** 2)
                if s > limit:
                    continue
                strength = 4000.0 * math.exp(-8.0 * s * s) * rng.uniform(0.05, 1.0)
                out.append((h, k, l, strength))
    while len(out) < count:  # capacity files repeat the sphere
        out.extend(out[:count - len(out)])
    return out[:count]


def data_file(kind, seed=1234):
    rng = random.Random(seed)
    if kind == "capacity":
        nref, nstd, every, psi_points = 20000, 10, 40, 0
    elif kind == "all-psi":
        nref, nstd, every, psi_points = 0, 0, 0, 36
    elif kind == "small":
        nref, nstd, every, psi_points = 12, 0, 0, 0
    else:
        nref, nstd, every, psi_points = 400, 0 if kind == "no-standards" else 3, 20, 36
    standards = [(2, 0, 0, 2500.0), (0, 2, 2, 1800.0), (1, 1, 3, 3200.0),
                 (0, 4, 0, 1500.0), (3, 1, 1, 900.0), (2, 2, 0, 2000.0), (0, 0, 4, 2600.0),
                 (1, 2, 1, 1200.0), (2, 1, 2, 700.0), (1, 0, 3, 1100.0)][:nstd]
    refl = reflections(rng, nref)
    w = Writer(rng, (1, 2, 3, 4, 5, 6) if kind == "speeds" else (1, 2, 4))
    measurements = nref + psi_points + (nref // every + 1) * nstd if every else nref + psi_points
    w.total = measurements * 60.0
    half = nref // 2

    def ordinary(part):
        for n, (h, k, l, strength) in enumerate(part):
            if every and n % every == 0:
                for sh, sk, sl, ss in standards:
                    w.measure(sh, sk, sl, "I", ss)
            w.measure(h, k, l, " *", strength)

    w.run(1, "SYNTHETIC ORTHORHOMBIC CRYSTAL, RUN A")
    w.lines.extend(orientation_lines(ub_matrix(20.0, 35.0, 10.0)))
    ordinary(refl[:half])
    for n in range(psi_points):
        w.measure(1, 1, 1, " *", 1500.0 * (1.0 + 0.15 * math.cos(math.radians(10.0 * n))), psi=10.0 * n)
    if nref:
        w.run(1, "SYNTHETIC ORTHORHOMBIC CRYSTAL, RUN B")
        w.lines.extend(orientation_lines(ub_matrix(20.5, 35.2, 9.8)))
        ordinary(refl[half:])
        if kind != "capacity":  # a capacity file holds exactly 500 measurements of each standard
            for sh, sk, sl, ss in standards:
                w.measure(sh, sk, sl, "I", ss)
    return "\n".join(w.lines) + "\n"


def instrument_file():
    """The instrument parameter file: 80-character records and CR LF, as the suite writes them."""
    records = [("      DESCR ", "  CAD4 diffractometer, Mo tube, example"),
               ("INS  1ATTN01", "%8.5f" % WAVE + "".join("%8.5f" % c for c in (1.0, 15.2, 1.0, 1.0, 1.0, 1.0))),
               ("INS  1CHIR  ", "      -1.0"),
               ("INS  1OMGR  ", "       1.0"),
               ("INS  1PHIR  ", "       1.0"),
               ("ZZZZZZZZZZZZ", "  Last record in the file")]
    return "".join((key + text).ljust(80) + "\r\n" for key, text in records)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("outdir")
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--capacity", action="store_const", dest="kind", const="capacity")
    group.add_argument("--no-standards", action="store_const", dest="kind", const="no-standards")
    group.add_argument("--all-psi", action="store_const", dest="kind", const="all-psi")
    group.add_argument("--small", action="store_const", dest="kind", const="small")
    group.add_argument("--speeds", action="store_const", dest="kind", const="speeds")
    args = parser.parse_args()
    kind = args.kind or "example"
    os.makedirs(args.outdir, exist_ok=True)
    names = {"example": "EXAMPLE.CAD", "capacity": "CAPACITY.CAD", "no-standards": "NOSTD.CAD",
             "all-psi": "ALLPSI.CAD", "small": "SMALL.CAD", "speeds": "SPEEDS.CAD"}
    with open(os.path.join(args.outdir, names[kind]), "w", newline="\n") as f:
        f.write(data_file(kind))
    with open(os.path.join(args.outdir, "CAD4MO.PRM"), "w", newline="") as f:
        f.write(instrument_file())


if __name__ == "__main__":
    main()
