"""Self-check against the golden records: records written by hand from the offset tables, which the
program's readers are pinned to as well, so that writer and readers meet at the bytes.

Golden hex format (data/golden/README.md): "#" starts a comment; "HH" is one byte in hex; "HH*N" is
that byte N times (N decimal); "@N" asserts that the bytes so far number N (decimal)."""

import os

from . import records
from .flatten import TreeSet
from .table import Table, read_rows
from .trees import read_tree


class GoldenError(ValueError):
    pass


def parse_hex(path):
    with open(path, encoding="utf-8") as stream:
        lines = stream.read().splitlines()
    out = bytearray()
    for number, line in enumerate(lines, 1):
        where = f"{path}:{number}"
        for token in line.split("#", 1)[0].split():
            if token.startswith("@"):
                if not token[1:].isdigit() or int(token[1:]) != len(out):
                    raise GoldenError(f"{where}: {token} but {len(out)} bytes precede it")
                continue
            value, star, count = token.partition("*")
            if len(value) != 2 or not all(c in "0123456789abcdefABCDEF" for c in value):
                raise GoldenError(f"{where}: {token!r} is no hex byte")
            if star and not count.isdigit():
                raise GoldenError(f"{where}: {token!r}: the repeat count is a decimal number")
            out += bytes([int(value, 16)]) * (int(count) if star else 1)
    return bytes(out)


def _field_at(fields, offset):
    for name, start, width in fields:
        if start <= offset < start + width:
            return f"{name} (offset {start}, byte {offset - start} of {width})"
    return "beyond the record"


def _compare(what, expected, actual, fields_of):
    if expected == actual:
        return
    if len(expected) != len(actual):
        raise AssertionError(f"{what}: {len(actual)} bytes written, the golden file has {len(expected)}")
    first = next(i for i in range(len(expected)) if expected[i] != actual[i])
    fields, offset = fields_of(first)
    raise AssertionError(
        f"{what}: byte {first} differs (written {actual[first]:02X}, golden {expected[first]:02X}) "
        f"in field {_field_at(fields, offset)}"
    )


def self_check(golden_dir):
    table = Table("golden")
    for row in read_rows(os.path.join(golden_dir, "parameter.tsv"), {}, template=False):
        table.add(row)
    if len(table.rows) != 1:
        raise AssertionError("the golden table must hold exactly one row")
    written = records.pack_parameter(table.rows[0])
    _compare(
        "parameter record",
        parse_hex(os.path.join(golden_dir, "parameter_record.hex")),
        written,
        lambda at: (records.PARAMETER_FIELDS, at),
    )
    tree = TreeSet(table).flatten(read_tree(os.path.join(golden_dir, "tree.tree"), {}))
    kinds = [record[0] for record in tree]
    layouts = {
        records.KIND_BRANCH: records.BRANCH_FIELDS,
        records.KIND_CONNECTOR: records.CONNECTOR_FIELDS,
    }

    def fields_of(at):
        kind = kinds[at // records.TREE_RECORD_SIZE]
        return layouts.get(kind, records.REFERENCE_FIELDS), at % records.TREE_RECORD_SIZE

    _compare("tree records", parse_hex(os.path.join(golden_dir, "tree_records.hex")), b"".join(tree), fields_of)
    return [
        f"parameter record: {len(written)} bytes equal the golden record",
        f"tree records: {len(tree)} records ({len(b''.join(tree))} bytes) equal the golden records",
    ]
