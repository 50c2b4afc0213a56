"""Turns the readable description into the data directory."""

import os

from . import records
from .flatten import TreeSet
from .gzipfile import gzip_bytes, write_atomically
from .manifest import read_manifest
from .table import Table, read_rows, write_rows
from .tooltips import pack_tooltips, read_tooltips
from .trees import read_tree


def build_table(entry, data_dir):
    table = Table(entry.output)
    for name in entry.plain:
        for row in read_rows(os.path.join(data_dir, name), entry.names, template=False):
            table.add(row)
    for name in entry.template:
        for row in read_rows(os.path.join(data_dir, name), entry.names, template=True):
            table.add(row)
    return table


def pack_table(table):
    return b"".join(records.pack_parameter(row) for row in table.rows)


def build_tree_set(entry, tables, data_dir):
    """Records of the main, operative and third tree of one set, placed in its first table and checked
    against every further table it is paired with."""
    names = dict(entry.names)
    tree_set = TreeSet(tables[entry.tables[0]], [tables[name] for name in entry.tables[1:]])
    main = tree_set.flatten(read_tree(os.path.join(data_dir, entry.main), names))
    operative = tree_set.flatten(read_tree(os.path.join(data_dir, entry.operative), names), operative=True)
    third = tree_set.flatten(read_tree(os.path.join(data_dir, entry.third), names))
    return main, operative, third


def member_name(output):
    return output[: -len(".zip")] if output.endswith(".zip") else output


def write_data_directory(data_dir, out_dir, manifest_name="archives.txt"):
    """Writes every file of the manifest; returns lines of a summary (file, records, bytes)."""
    manifest = read_manifest(os.path.join(data_dir, manifest_name))
    os.makedirs(out_dir, exist_ok=True)
    summary = []
    tables = {}
    for entry in manifest.tables:
        table = build_table(entry, data_dir)
        tables[entry.output] = table
        packed = pack_table(table)
        write_atomically(os.path.join(out_dir, entry.output), gzip_bytes(packed, member_name(entry.output)))
        summary.append((entry.output, len(table.rows), len(packed)))
        listing = entry.output.replace(".zip", ".tsv")
        write_rows(
            os.path.join(out_dir, listing),
            table.rows,
            f"Generated from the demo description ({', '.join(entry.plain + entry.template)}); do not edit.",
        )
    for entry in manifest.tree_sets:
        trees = build_tree_set(entry, tables, data_dir)
        for output, tree in zip(entry.outputs(), trees):
            packed = b"".join(tree)
            write_atomically(os.path.join(out_dir, output), gzip_bytes(packed, member_name(output)))
            summary.append((output, len(tree), len(packed)))
    for output, source in manifest.tooltips:
        entries = read_tooltips(os.path.join(data_dir, source))
        write_atomically(os.path.join(out_dir, output), pack_tooltips(entries))
        summary.append((output, len(entries), None))
    return summary


def list_outputs(data_dir, manifest_name="archives.txt"):
    return read_manifest(os.path.join(data_dir, manifest_name)).outputs()
