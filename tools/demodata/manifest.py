"""The list of what the data directory holds (data/archives.txt): the parameter tables with the row
files they are made of, and the tree sets with the settings their descriptions are expanded with.

    table parameters.zip objects=2 plain=parameters.tsv template=demo-device.tsv
    trees gvz880_max table=parameters.zip,parameters_m.zip level=2 objects=2 inputs=10 channels=8 mod=0
    tooltips tooltip.dat from=tooltips.txt

A tree set names every table the program loads its trees with; the first places the references, and
each further one must hold the same parameter in every record a reference points to.
"""

import dataclasses
import re
import shlex

_OUTPUT_NAME = re.compile(r"^[A-Za-z0-9_.-]+$")
_SETTING = re.compile(r"^-?[0-9]+$")


class ManifestError(ValueError):
    pass


@dataclasses.dataclass
class TableSpec:
    output: str
    plain: list
    template: list
    names: dict
    where: str


@dataclasses.dataclass
class TreeSetSpec:
    base: str
    tables: list  # the tables the program pairs these trees with; the first one places the references
    names: dict
    main: str
    operative: str
    third: str
    where: str

    @property
    def table(self):
        return self.tables[0]

    def outputs(self):
        return (f"{self.base}.tree.zip", f"{self.base}.tree.op.zip", f"{self.base}.tree.h.zip")


@dataclasses.dataclass
class Manifest:
    tables: list
    tree_sets: list
    tooltips: list  # (output, source)

    def outputs(self):
        names = [table.output for table in self.tables]
        names += [table.output.replace(".zip", ".tsv") for table in self.tables]
        for tree_set in self.tree_sets:
            names.extend(tree_set.outputs())
        names += [output for output, _ in self.tooltips]
        return names


def read_manifest(path):
    try:
        with open(path, encoding="utf-8") as stream:
            lines = stream.read().splitlines()
    except OSError as error:
        raise ManifestError(f"{path}: {error.strerror}") from error
    manifest = Manifest([], [], [])
    for number, line in enumerate(lines, 1):
        where = f"{path}:{number}"
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        words = shlex.split(line)
        keyword, output, options = words[0], words[1] if len(words) > 1 else "", _options(words[2:], where)
        if not _OUTPUT_NAME.match(output):
            raise ManifestError(f"{where}: {output!r} is no plain file name")
        if keyword == "table":
            if not output.endswith(".zip"):
                raise ManifestError(f"{where}: a table archive ends in .zip")
            manifest.tables.append(
                TableSpec(
                    output,
                    _files(options.pop("plain", ""), where),
                    _files(options.pop("template", ""), where),
                    _settings(options, where),
                    where,
                )
            )
        elif keyword == "trees":
            manifest.tree_sets.append(
                TreeSetSpec(
                    base=output,
                    tables=_names(options.pop("table", ""), where),
                    main=_file(options.pop("main", "trees/main.tree"), where),
                    operative=_file(options.pop("op", "trees/operative.tree"), where),
                    third=_file(options.pop("h", "trees/init.tree"), where),
                    names=_settings(options, where),
                    where=where,
                )
            )
        elif keyword == "tooltips":
            manifest.tooltips.append((output, _file(options.pop("from", ""), where)))
            if options:
                raise ManifestError(f"{where}: unknown options {sorted(options)}")
        else:
            raise ManifestError(f"{where}: unknown line {keyword!r}")
    known = {table.output for table in manifest.tables}
    for tree_set in manifest.tree_sets:
        for table in tree_set.tables:
            if table not in known:
                raise ManifestError(f"{tree_set.where}: table={table!r} is no table of this list")
    outputs = manifest.outputs()
    if len(set(outputs)) != len(outputs):
        raise ManifestError(f"{path}: an output file is named twice")
    return manifest


def _options(words, where):
    options = {}
    for word in words:
        key, equals, value = word.partition("=")
        if not equals or not key:
            raise ManifestError(f"{where}: {word!r} is not KEY=VALUE")
        options[key] = value
    return options


def _file(name, where):
    if not name or name.startswith("/") or ".." in name.split("/"):
        raise ManifestError(f"{where}: {name!r} must name a file inside the data folder")
    return name


def _files(text, where):
    return [_file(name, where) for name in text.split(",")] if text else []


def _names(text, where):
    names = [name for name in text.split(",") if name]
    if not names:
        raise ManifestError(f"{where}: a tree set needs table=FILE.zip[,FILE.zip...]")
    if len(set(names)) != len(names):
        raise ManifestError(f"{where}: a table is named twice in table=")
    return names


def _settings(options, where):
    names = {}
    for key, value in options.items():
        if not key.isidentifier() or not _SETTING.match(value):
            raise ManifestError(f"{where}: setting {key}={value!r} is not NAME=INTEGER")
        names[key] = int(value)
    return names
