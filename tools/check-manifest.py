#!/usr/bin/env python3
"""Checks the application manifest of a Windows program, read from its .rsrc section.

  check-manifest.py EXE LEVEL [TYPE/NAME...]

The program must carry the resource RT_MANIFEST (24) number 1: a manifest that asks for the
execution level LEVEL (asInvoker, highestAvailable) without UI access, names Windows Vista, 7, 8,
8.1 and 10/11 as supported, and depends on no other assembly (no common-controls version 6, which
would change the controls' look). Each TYPE/NAME (a resource type number and a name or number,
e.g. 14/ICONSETUP) must be there too. Prints the program's resources; exits 1 on a fault.
"""
import struct
import sys
import xml.etree.ElementTree as ET

RT_MANIFEST = 24
SUPPORTED = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Windows Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # Windows 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # Windows 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # Windows 10 and 11
}
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"


class Image:
    """The sections of a PE file and its resource directory's address."""

    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        self.rsrc, _ = struct.unpack_from("<II", data, directories + 2 * 8)
        self.sections = []
        for n in range(sections):
            at = optional + optional_size + 40 * n
            size, address, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((address, max(size, raw_size), raw))

    def offset(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError(f"address {rva:#x} lies in no section")

    def name(self, at):
        length = struct.unpack_from("<H", self.data, at)[0]
        return self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")

    def directory(self, at):
        """The entries of the resource directory at offset `at` of .rsrc: (name or id, offset, is_dir)."""
        base = self.offset(self.rsrc)
        named, ids = struct.unpack_from("<HH", self.data, base + at + 12)
        for n in range(named + ids):
            key, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * n)
            key = self.name(base + (key & 0x7FFFFFFF)) if key & 0x80000000 else key
            yield key, target & 0x7FFFFFFF, bool(target & 0x80000000)

    def resources(self):
        """Every resource as {(type, name): bytes of its first language}."""
        if not self.rsrc:
            return {}
        base = self.offset(self.rsrc)
        found = {}
        for kind, names, _ in self.directory(0):
            for name, languages, _ in self.directory(names):
                _, entry, _ = next(self.directory(languages))
                rva, size = struct.unpack_from("<II", self.data, base + entry)
                start = self.offset(rva)
                found[(kind, name)] = self.data[start:start + size]
        return found


def faults(exe, level, wanted):
    resources = Image(open(exe, "rb").read()).resources()
    print(f"{exe}: resources " + ", ".join(f"{k}/{n}" for k, n in sorted(resources, key=str)))
    out = [f"no resource {w}" for w in wanted
           if not any(f"{k}/{n}" == w for k, n in resources)]
    manifest = resources.get((RT_MANIFEST, 1))
    if manifest is None:
        return out + ["no manifest (resource 24/1)"]
    root = ET.fromstring(manifest)
    if root.tag != ASM_V1 + "assembly":
        out.append(f"manifest root is {root.tag}")
    levels = root.findall(f".//{ASM_V3}requestedExecutionLevel")
    got = [(e.get("level"), e.get("uiAccess")) for e in levels]
    if got != [(level, "false")]:
        out.append(f"execution level {got}, not [({level!r}, 'false')]")
    ids = {e.get("Id") for e in root.iter(COMPAT + "supportedOS")}
    if ids != SUPPORTED:
        out.append(f"supported Windows versions {sorted(ids)}")
    if root.find(f".//{ASM_V1}dependency") is not None:
        out.append("the manifest depends on another assembly")
    return out


def main():
    exe, level, wanted = sys.argv[1], sys.argv[2], sys.argv[3:]
    found = faults(exe, level, wanted)
    for fault in found:
        print(f"{exe}: {fault}", file=sys.stderr)
    sys.exit(1 if found else 0)


main()
