#!/usr/bin/env python3
"""Reads a compound file with olefile, independently of the program's own reader.

Usage: ole_dump.py ARCHIVE OUTPUT_FOLDER
Prints one line per stream of the root storage: its name, a tab and its size in bytes, and writes
the stream's bytes to OUTPUT_FOLDER/<index>.bin (index = line number from 0). Exit code 2 when
olefile is missing, 3 when the file is not a compound file.
"""
import os
import sys

try:
    import olefile
except ImportError:
    sys.stderr.write("python3 module olefile is missing (Debian package python3-olefile)\n")
    sys.exit(2)


def main():
    archive, out_folder = sys.argv[1], sys.argv[2]
    if not olefile.isOleFile(archive):
        sys.stderr.write("not a compound file: %s\n" % archive)
        sys.exit(3)
    ole = olefile.OleFileIO(archive)
    entries = sorted(e for e in ole.listdir(streams=True, storages=False) if len(e) == 1)
    for index, entry in enumerate(entries):
        data = ole.openstream(entry).read()
        with open(os.path.join(out_folder, "%d.bin" % index), "wb") as f:
            f.write(data)
        sys.stdout.buffer.write(("%s\t%d\n" % (entry[0], len(data))).encode("utf-8"))
    ole.close()


if __name__ == "__main__":
    main()
