#!/usr/bin/python3
"""Writes data/atmdata.dat, the suite's atom-data file, from three Debian packages.

Run by a developer, never by the build or CI (the generated file is committed):

    sudo apt-get install libccp4-data python3-periodictable python3-xraylib
    /usr/bin/python3 tools/make_atmdata.py

Sources:
  X-ray form factors     /usr/share/ccp4/atomsf.lib (libccp4-data): four Gaussians + c for atoms
                         and ions (International Tables Vol. C 6.1.1.4), Si valence form "Siv".
  atomic weights,        periodictable: element and isotope masses, bound coherent scattering
  neutron b, absorption  length b_c (fm) and absorption cross-section at 2200 m/s (barns).
  magnetic form factors  periodictable.magnetic_ff: <j0> and <j2> as A a B b C c D.
  anomalous dispersion,  xraylib: Fi, Fii and CS_Total at the Cr, Fe, Cu, Mo and Ag K-alpha1
  X-ray absorption       energies, in that order (longest wavelength first).

Layout (every line 80 columns; columns 1-2 an I2 atomic number): provenance lines carry 0; each
element's group starts with a heading line "ZZ name" and holds at most 24 data lines of a 12-column
key and a 68-column value; a last line "99" closes the final group. Keys and values:
  "ZZ SY+n     "  X-ray: 9 fields of 7 columns A1 B1 A2 B2 A3 B3 A4 B4 C, each with a decimal point
                  (the reader takes 4 implied decimals from a field without one)
  "ZZ SY+n M   "  <j0>: 9 fields of 7, A a B b C c 0 0 D (the tables have three Gaussians)
  "ZZ SY+n N   "  <j2>: 9 fields of 7 as for M, then the Lande g factor in 5 columns (2.00)
  "ZZ SY_      "  neutron, natural element; "ZZ SY_mmm" an isotope: atomic weight (7), b (6),
                  n0 (6), n1 (6), absorption n0 + n1 * lambda: n0 = 0, n1 = sigma_abs / 1.798 A
  "ZZ SY_XAN   "  a blank, then f' and |f''| at the five wavelengths, fields of 6
  "ZZ SY_XAB   "  total cross-section in barns per atom at the five wavelengths, 7 then 4 x 6
  "ZZ SY_SIZ   "  size data: blank (no source)
Numbers take the most decimals that still leave a leading blank in their field (up to the
precision of the source); only where even that fails does the number fill the field.
"""
import pathlib
import subprocess
import sys

import periodictable
import xraylib

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "data" / "atmdata.dat"
ATOMSF = pathlib.Path("/usr/share/ccp4/atomsf.lib")

# X-ray tubes whose K-alpha1 lines give the five wavelengths of the XAN and XAB lines.
TUBES = [("Cr", 24), ("Fe", 26), ("Cu", 29), ("Mo", 42), ("Ag", 47)]
HC = 12.398419843320026  # keV * Angstrom
AVOGADRO = 0.602214076   # 1e24 / mol: cm2/g * g/mol / AVOGADRO = barns per atom
LAMBDA_2200 = 1.798      # Angstrom, the wavelength of 2200 m/s neutrons
LANDE_G = 2.0            # no public source per ion: the spin-only value
LAST_Z = 98              # californium, the last element the suite knows
MAX_LINES = 24           # data lines of a group the reader holds


def fail(message):
    sys.exit(f"make_atmdata: {message}")


def decimals_of(value):
    """Decimals of the shortest text that gives value back (the precision of its source)."""
    text = repr(float(value))
    if "e" in text:
        return 6
    return len(text.split(".")[1].rstrip("0")) if "." in text else 0


def field(value, width, point=False, most=None):
    """value right-aligned in width columns with the most decimals, up to `most` (by default the
    precision of the value's source, at least one), that leave a leading blank, else the most that
    fit at all. point keeps a decimal point even without decimals."""
    value = float(value)
    if most is None:
        most = max(1, decimals_of(value))
    for room in (width - 1, width):
        for d in range(most, -1, -1):
            v = 0.0 if round(value, d) == 0 else value
            s = f"{v:#.{d}f}" if point else f"{v:.{d}f}"
            if len(s) <= room:
                return s.rjust(width)
    fail(f"{value} does not fit {width} columns")


def line(text):
    if len(text) > 80:
        fail(f"line longer than 80 columns: {text!r}")
    return text.ljust(80)


def key(z, symbol, rest=""):
    return f"{z:2d} {symbol.upper():>2}{rest}".ljust(12)


def package_version(name):
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", name], check=True,
                              capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "?"


def read_atomsf():
    """{Z: [(suffix, [a1, b1, ..., a4, b4, c])]} in the file's order; suffix "", "+n", "-n" or
    "V". D (hydrogen's line serves it), the carbon valence form (the suite gives only silicon a
    valence form) and the electron-scattering entries at the end are left out."""
    body = [t for t in ATOMSF.read_text().splitlines() if not t.startswith("AD")]
    if len(body) % 5:
        fail(f"{ATOMSF}: entries of 5 lines expected")
    table, skipped = {}, []
    for i in range(0, len(body), 5):
        ident = body[i].strip()
        z = int(body[i + 1].split()[0])
        a = body[i + 2].split()
        b = body[i + 3].split()
        c = body[i + 1].split()[2]
        symbol = periodictable.elements[z].symbol if z <= LAST_Z else None
        suffix = ident[len(symbol):] if symbol and ident.startswith(symbol) else None
        if suffix is None or not (suffix == "" or (suffix == "v" and z == 14) or
                                  (len(suffix) == 2 and suffix[0] in "+-" and suffix[1].isdigit())):
            skipped.append(ident.split()[0])
            continue
        coef = [v for pair in zip(a, b) for v in pair] + [c]
        table.setdefault(z, []).append((suffix.upper(), [float(v) for v in coef]))
    return table, skipped


def xray_line(z, symbol, suffix, coef):
    return key(z, symbol, suffix) + "".join(field(v, 7, point=True) for v in coef)


def magnetic_lines(z, symbol, suffixes):
    """M and N lines of every ion with both a magnetic form factor and an X-ray line (the reader
    reaches magnetic lines only through a type's X-ray line)."""
    out, unreached = [], []
    el = periodictable.elements[z]
    for charge, ff in sorted(getattr(el, "magnetic_ff", {}).items()):
        suffix = "" if charge == 0 else f"{charge:+d}"
        j0, j2 = getattr(ff, "j0", None), getattr(ff, "j2", None)
        if j0 is None:
            continue
        if suffix not in suffixes:
            unreached.append(f"{el.symbol}{suffix}")
            continue
        xkey = key(z, symbol, suffix)[:8]
        for letter, j in (("M", j0), ("N", j2)):
            if j is None:
                continue
            a, aa, b, bb, c, cc, d = j
            text = "".join(field(v, 7) for v in (a, aa, b, bb, c, cc, 0.0, 0.0, d))
            if letter == "N":
                text += field(LANDE_G, 5, most=2)
            out.append((suffix, xkey + letter + "   " + text))
    return [t for _, t in sorted(out, key=lambda p: suffixes.index(p[0]))], unreached


def neutron_text(mass, nsf):
    b = nsf.b_c if nsf is not None and nsf.b_c is not None else 0.0
    sigma = nsf.absorption if nsf is not None and nsf.absorption is not None else 0.0
    return field(mass, 7) + field(b, 6) + field(0.0, 6) + field(sigma / LAMBDA_2200, 6, most=4)


def main():
    xray, skipped = read_atomsf()
    energies = [xraylib.LineEnergy(z, xraylib.KL3_LINE) for _, z in TUBES]
    waves = " ".join(f"{name} {HC / e:.4f}" for (name, _), e in zip(TUBES, energies))
    versions = {p: package_version(p) for p in ("libccp4-data", "python3-periodictable", "python3-xraylib")}
    header = [
        "TARQ atom data, written by tools/make_atmdata.py from Debian's libccp4-data",
        f"{versions['libccp4-data']}, python3-periodictable {versions['python3-periodictable']}"
        f" and python3-xraylib {versions['python3-xraylib']}.",
        "X-ray A1 B1 .. A4 B4 C: Int. Tables Vol. C 6.1.1.4 (CCP4 atomsf.lib).",
        "M/N: <j0>, <j2> as A a B b C c 0 0 D (periodictable); g = 2.00 on N lines.",
        "Neutron: weight, b_c (fm), n0 = 0, n1 = sigma_abs(2200 m/s) / 1.798 A",
        "(periodictable): the absorption n0 + n1*lambda follows the 1/v law;",
        "b = 0 and n1 = 0 where periodictable has no neutron data.",
        "XAN: f', f'' (xraylib) and XAB: total cross-section, barns per atom",
        "(xraylib CS_Total), at the K-alpha1 wavelengths (Angstrom) of",
        waves + ".",
        "SIZ lines are blank.",
    ]
    out = [line(f" 0 {h}") for h in header]
    report = {"elements": 0, "xray": 0, "magnetic": 0, "isotopes": 0, "unreached": [],
              "no_neutron": [], "dropped": [], "skipped": skipped}
    for z in range(1, LAST_Z + 1):
        el = periodictable.elements[z]
        if z not in xray:
            fail(f"no X-ray line for {el.symbol}")
        symbol = el.symbol
        group = []
        suffixes = [s for s, _ in xray[z]]
        group += [xray_line(z, symbol, s, coef) for s, coef in xray[z]]
        magnetic, unreached = magnetic_lines(z, symbol, suffixes)
        group += magnetic
        report["unreached"] += unreached
        if el.neutron.b_c is None:
            report["no_neutron"].append(symbol)
        group.append(key(z, symbol, "_") + neutron_text(el.mass, el.neutron))
        fp = [xraylib.Fi(z, e) for e in energies]
        fpp = [abs(xraylib.Fii(z, e)) for e in energies]
        group.append(key(z, symbol, "_XAN") + " " +
                     "".join(field(v, 6, most=3) for pair in zip(fp, fpp) for v in pair))
        barns = [xraylib.CS_Total(z, e) * el.mass / AVOGADRO for e in energies]
        group.append(key(z, symbol, "_XAB") + field(barns[0], 7, most=3) +
                     "".join(field(v, 6, most=3) for v in barns[1:]))
        group.append(key(z, symbol, "_SIZ"))
        # Isotopes with neutron data, the most abundant first while the group has room, then in
        # order of mass number.
        isotopes = [iso for iso in el if iso.neutron is not None
                    and iso.neutron.b_c is not None]
        isotopes.sort(key=lambda iso: -(iso.abundance or 0))
        room = MAX_LINES - len(group)
        report["dropped"] += [f"{symbol}-{iso.isotope}" for iso in isotopes[room:]]
        isotopes = sorted(isotopes[:room], key=lambda iso: iso.isotope)
        natural = len(suffixes) + len(magnetic) + 1
        group[natural:natural] = [key(z, symbol, f"_{iso.isotope}") + neutron_text(iso.mass, iso.neutron)
                                  for iso in isotopes]
        if len(group) > MAX_LINES:
            fail(f"{symbol}: {len(group)} data lines")
        keys = [g[:12] for g in group]
        if len(set(keys)) != len(keys):
            fail(f"{symbol}: a key appears twice")
        out.append(line(f"{z:2d} {el.name}"))
        out += [line(g) for g in group]
        report["elements"] += 1
        report["xray"] += len(suffixes)
        report["magnetic"] += len(magnetic)
        report["isotopes"] += len(isotopes)
    out.append(line("99 end of atom data"))
    OUT.write_text("\n".join(out) + "\n")
    print(f"{OUT}: {len(out)} lines, {report['elements']} elements, {report['xray']} X-ray lines, "
          f"{report['magnetic']} magnetic lines, {report['isotopes']} isotope lines")
    for what in ("skipped", "unreached", "no_neutron", "dropped"):
        print(f"{what}: {' '.join(report[what]) or '-'}")


if __name__ == "__main__":
    main()
