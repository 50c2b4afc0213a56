#!/usr/bin/env python3
"""Writes the demo GVZ880 data directory from its readable description (data/).

    write_demo_data.py --data DATA_DIR --out OUT_DIR     write every archive, print what was written
    write_demo_data.py --data DATA_DIR --list-outputs    the names of the files it writes
    write_demo_data.py --self-check GOLDEN_DIR           compare the writer's records with the golden ones
    write_demo_data.py --data DATA_DIR --verify OUT_DIR  read a written directory back and check it
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from demodata.expressions import ExpressionError  # noqa: E402
from demodata.golden import self_check  # noqa: E402
from demodata.manifest import ManifestError  # noqa: E402
from demodata.records import RecordError  # noqa: E402
from demodata.table import TableError  # noqa: E402
from demodata.tooltips import TooltipError  # noqa: E402
from demodata.trees import TreeError  # noqa: E402
from demodata.verify import verify_directory  # noqa: E402
from demodata.writer import list_outputs, write_data_directory  # noqa: E402

ERRORS = (ExpressionError, ManifestError, RecordError, TableError, TooltipError, TreeError, OSError)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", help="folder of the readable description (archives.txt and what it names)")
    parser.add_argument("--out", help="folder to write the data directory into")
    parser.add_argument("--list-outputs", action="store_true", help="print the names of the files written")
    parser.add_argument("--self-check", metavar="GOLDEN_DIR", help="check the records against the golden files")
    parser.add_argument("--verify", metavar="OUT_DIR", help="read a written data directory back and check it")
    parser.add_argument("--quiet", action="store_true", help="print nothing on success")
    args = parser.parse_args(argv)
    try:
        if args.self_check:
            for line in self_check(args.self_check):
                print(line)
            return 0
        if not args.data:
            parser.error("--data is required")
        if args.verify:
            for line in verify_directory(args.data, args.verify):
                print(line)
            return 0
        if args.list_outputs:
            print("\n".join(list_outputs(args.data)))
            return 0
        if not args.out:
            parser.error("--out is required")
        summary = write_data_directory(args.data, args.out)
        if not args.quiet:
            for name, count, size in summary:
                unit = f"{count} records, {size} bytes inflated" if size is not None else f"{count} entries"
                print(f"{name}: {unit}")
        return 0
    except ERRORS as error:
        print(f"write_demo_data: {error}", file=sys.stderr)
        return 1
    except AssertionError as error:
        print(f"write_demo_data: self-check failed: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
