"""Reads a written data directory back the way the program does, without the writer's packing code:
every archive inflates to whole records, every tree consumes exactly its records from the root, every
reference points into each table the trees are paired with and finds the same parameter in each, every
connector names a parameter of them, and the help file decodes."""

import gzip
import os
import struct

from .manifest import read_manifest

PARAMETER_SIZE = 2343
TREE_SIZE = 512


def _inflate(path):
    with open(path, "rb") as stream:
        raw = stream.read()
    if raw[:2] != b"\x1f\x8b":
        raise AssertionError(f"{path}: no gzip header")
    data = gzip.decompress(raw)
    if struct.unpack("<I", raw[-4:])[0] != len(data) % 2 ** 32:
        raise AssertionError(f"{path}: the trailer's size differs from the inflated size")
    return data


def _text(record, offset, width, where):
    field = record[offset : offset + width]
    if 0 not in field:
        raise AssertionError(f"{where}: the text at offset {offset} has no terminating zero")
    return field[: field.index(0)].decode("cp1251")


def _table_names(path):
    data = _inflate(path)
    if not data or len(data) % PARAMETER_SIZE:
        raise AssertionError(f"{path}: {len(data)} bytes are no whole number of {PARAMETER_SIZE}-byte records")
    names = []
    for number in range(len(data) // PARAMETER_SIZE):
        record = data[number * PARAMETER_SIZE : (number + 1) * PARAMETER_SIZE]
        where = f"{path} record {number}"
        for offset, width in ((0, 9), (9, 256), (283, 1024), (1319, 256), (1575, 256), (1831, 512)):
            _text(record, offset, width, where)
        names.append((_text(record, 0, 9, where), struct.unpack_from("<i", record, 265)[0]))
    return names


def _walk_tree(path, records):
    """The table positions referenced; raises when the records do not form one whole tree."""
    names = [name for name, _ in records]
    data = _inflate(path)
    if not data or len(data) % TREE_SIZE:
        raise AssertionError(f"{path}: {len(data)} bytes are no whole number of {TREE_SIZE}-byte records")
    count = len(data) // TREE_SIZE
    lower = {name.lower() for name in names}
    references = set()

    def record(position):
        if position >= count:
            raise AssertionError(f"{path}: a branch asks for more records than the archive holds")
        return data[position * TREE_SIZE : (position + 1) * TREE_SIZE]

    def branch(position):
        head = record(position)
        if head[0] != 1:
            raise AssertionError(f"{path} record {position}: a branch is expected here")
        a, b, c = struct.unpack_from("<iii", head, 1)
        if min(a, b, c) < 0:
            raise AssertionError(f"{path} record {position}: a negative child count")
        _text(head, 29, 403, f"{path} record {position}")
        _text(head, 448, 64, f"{path} record {position}")
        position += 1
        for _ in range(a + b + c):
            kind = record(position)[0]
            if kind == 1:
                position = branch(position)
                continue
            child = record(position)
            where = f"{path} record {position}"
            if kind == 2:
                parameter = _text(child, 495, 9, where)
                if parameter.lower() not in lower:
                    raise AssertionError(f"{where}: the connector names {parameter!r}, which the table lacks")
                _text(child, 1, 238, where)
                _text(child, 239, 256, where)
            else:
                index = struct.unpack_from("<i", child, 1)[0]
                if not 0 <= index < len(names):
                    raise AssertionError(f"{where}: table position {index} outside 0..{len(names) - 1}")
                _text(child, 18, 494, where)
                if names[index].lower() != "offs":
                    references.add(index)
            position += 1
        return position

    end = branch(0)
    if end != count:
        raise AssertionError(f"{path}: the root ends after {end} of {count} records")
    return references


def _same_parameters(path, positions, first, first_name, other, other_name):
    for position in sorted(positions):
        if position >= len(other):
            raise AssertionError(f"{path}: table position {position} lies beyond the records of {other_name}")
        (name, index), (held, held_index) = first[position], other[position]
        if (name.lower(), index) != (held.lower(), held_index):
            raise AssertionError(
                f"{path}: table position {position} is {name}[{index}] in {first_name} but {held}[{held_index}] "
                f"in {other_name}"
            )


def _check_tooltips(path):
    with open(path, "rb") as stream:
        text = bytes(0xFF ^ value for value in stream.read()).decode("cp1251")
    entries = text.split("<<")
    if entries[-1] != "" or len(entries) < 2:
        raise AssertionError(f"{path}: the last entry is not ended by '<<'")
    for entry in entries[:-1]:
        if len(entry.replace("\t", " ").split()) != 2:
            raise AssertionError(f"{path}: the entry {entry!r} is not a name and one comment word")
    return len(entries) - 1


def verify_directory(data_dir, out_dir, manifest_name="archives.txt"):
    manifest = read_manifest(os.path.join(data_dir, manifest_name))
    lines, tables = [], {}
    for table in manifest.tables:
        tables[table.output] = _table_names(os.path.join(out_dir, table.output))
        lines.append(f"{table.output}: {len(tables[table.output])} records")
    for tree_set in manifest.tree_sets:
        first = tree_set.tables[0]
        for output in tree_set.outputs():
            path = os.path.join(out_dir, output)
            positions = _walk_tree(path, tables[first])
            for other in tree_set.tables[1:]:
                _walk_tree(path, tables[other])
                _same_parameters(path, positions, tables[first], first, tables[other], other)
            if output.endswith(".op.zip") and len(positions) > 63:
                raise AssertionError(f"{output}: {len(positions)} polled parameters, at most 63")
            where = f"the same in {' and '.join(tree_set.tables)}" if len(tree_set.tables) > 1 else f"in {first}"
            lines.append(f"{output}: one whole tree, {len(positions)} distinct parameters {where}")
    for output, _ in manifest.tooltips:
        lines.append(f"{output}: {_check_tooltips(os.path.join(out_dir, output))} help entries")
    return lines
