#!/usr/bin/env python3
# Zips the add-on as Blender installs it, the same bytes from the same sources: fixed
# file times and modes, names in order. Usage: make_zip.py OUT.zip FILE...
import sys
import zipfile

out, names = sys.argv[1], sorted(sys.argv[2:])
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
    for name in names:
        entry = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
        entry.external_attr = 0o644 << 16
        entry.compress_type = zipfile.ZIP_DEFLATED
        with open(name, "rb") as f:
            archive.writestr(entry, f.read())
