"""The readable parameter table: tab-separated rows with a header line naming the columns.

The format is the simulator's (see data/README.md): "-" in a cell means the column's default, "\\t",
"\\n", "\\r", "\\\\" and "\\-" are escapes, an index cell is "-" (no index) or "A" or "A..B", and "{i}"
in a text stands for the row's index. A template file (data/demo-device.tsv) may use more than that:
"{expression}" over i and the table's settings (objects), and index cells such as
"0..{120*objects-1} step 10" or "0,4". The writer expands templates into plain rows, so the
table it writes beside the archives is in the simulator's format again.
"""

import dataclasses

from .expressions import ExpressionError, index_list, substitute
from .namehash import name_hash

COLUMNS = (
    "name", "index", "addr_index", "read_only", "scheme_link", "type_code", "changed",
    "attr_period", "access", "owner", "type", "decimals", "lower", "upper",
    "value", "default", "status", "dev_value", "dev_rom", "description",
)
_TEXTS = ("value", "default", "status", "dev_value", "description")
NO_DATA = "Нет данных"


class TableError(ValueError):
    pass


@dataclasses.dataclass
class ParameterRow:
    name: str
    index: int = -1
    index_in_address: int = 0
    read_only: int = 0
    scheme_link: int = 0
    type_code: int = 0
    changed: int = 0
    period: int = 0
    access: int = 1
    owner: int = 0
    type: str = "неизвестен"
    decimals: int = 0
    lower: float = 0.0
    upper: float = 0.0
    value: str = NO_DATA
    default: str = ""
    status: str = ""
    dev_value: str = ""
    dev_rom: int = 0
    description: str = ""
    where: str = ""


class Table:
    """Rows in record order and the lookup of a (name, index) to its record position."""

    def __init__(self, name):
        self.name = name
        self.rows = []
        self._positions = {}
        self._hashes = {}

    def add(self, row):
        key = (row.name.lower(), row.index)
        if key in self._positions:
            first = self.rows[self._positions[key]]
            raise TableError(f"{row.where}: {row.name}[{row.index}] is already given at {first.where}")
        shape = (row.name.lower(), row.index >= 0, row.index_in_address, row.period)
        known = self._hashes.setdefault(name_hash(row.name), (shape, row.where))
        if known[0][0] != shape[0]:
            raise TableError(f"{row.where}: {row.name} has the name hash of the row at {known[1]}")
        if known[0] != shape:
            raise TableError(f"{row.where}: {row.name} differs in index, addr_index or attr_period from {known[1]}")
        self._positions[key] = len(self.rows)
        self.rows.append(row)

    def position(self, name, index):
        key = (name.lower(), index)
        if key not in self._positions:
            shown = f"{name}[{index}]" if index >= 0 else name
            raise KeyError(f"{shown} is not in the table {self.name}")
        return self._positions[key]


def unescape(cell, where):
    out, position = [], 0
    while position < len(cell):
        char = cell[position]
        if char != "\\":
            out.append(char)
            position += 1
            continue
        if position + 1 == len(cell):
            raise TableError(f"{where}: a cell ends in a lone backslash")
        escaped = cell[position + 1]
        replacement = {"t": "\t", "n": "\n", "r": "\r", "\\": "\\", "-": "-"}.get(escaped)
        if replacement is None:
            raise TableError(f"{where}: unknown escape \\{escaped}")
        out.append(replacement)
        position += 2
    return "".join(out)


def escape(text):
    if text == "":
        return ""
    out = text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")
    return "\\-" if out == "-" else out


def read_rows(path, names, template):
    """Rows of one table file; with template set, expressions are evaluated with the given names."""
    try:
        with open(path, encoding="utf-8") as stream:
            lines = stream.read().splitlines()
    except OSError as error:
        raise TableError(f"{path}: {error.strerror}") from error
    order, rows = None, []
    for number, line in enumerate(lines, 1):
        where = f"{path}:{number}"
        if not line or line.startswith("#"):
            continue
        cells = line.split("\t")
        if order is None:
            order = _header(cells, where)
            continue
        if len(cells) != len(order):
            raise TableError(f"{where}: {len(cells)} cells where the header has {len(order)}")
        try:
            rows.extend(_expand(dict(zip(order, cells)), where, names, template))
        except ExpressionError as error:
            raise TableError(f"{where}: {error}") from error
    if order is None:
        raise TableError(f"{path}: no header line")
    return rows


def _header(cells, where):
    for cell in cells:
        if cell not in COLUMNS:
            raise TableError(f"{where}: unknown column {cell!r}")
        if cells.count(cell) > 1:
            raise TableError(f"{where}: column {cell!r} given twice")
    missing = [column for column in COLUMNS if column not in cells]
    if missing:
        raise TableError(f"{where}: columns missing: {', '.join(missing)}")
    return cells


def _flag(cell, column, default, where):
    if cell == "-":
        return default
    if cell in ("0", "1"):
        return int(cell)
    raise TableError(f"{where}: column {column}: a flag is 0, 1 or -")


def _int(cell, column, default, where):
    if cell == "-":
        return default
    try:
        return int(cell, 10)
    except ValueError:
        raise TableError(f"{where}: column {column}: {cell!r} is not an integer") from None


def _float(cell, column, where):
    if cell == "-":
        return 0.0
    try:
        value = float(cell)
    except ValueError:
        raise TableError(f"{where}: column {column}: {cell!r} is not a number") from None
    if value != value or value in (float("inf"), float("-inf")):
        raise TableError(f"{where}: column {column}: not a finite number")
    return value


def _indices(cell, names, template, where):
    if template:
        return index_list(cell, names)
    if cell == "-":
        return [-1]
    first, _, last = cell.partition("..")
    try:
        first_value = int(first, 10)
        last_value = int(last, 10) if last else first_value
    except ValueError:
        raise TableError(f"{where}: column index: {cell!r} is no index or range A..B") from None
    if first_value < 0 or last_value < first_value:
        raise TableError(f"{where}: column index: {cell!r} is no ascending range")
    return list(range(first_value, last_value + 1))


def _expand(cells, where, names, template):
    base = ParameterRow(
        name=unescape(cells["name"], where),
        index_in_address=_flag(cells["addr_index"], "addr_index", 0, where),
        read_only=_flag(cells["read_only"], "read_only", 0, where),
        scheme_link=_flag(cells["scheme_link"], "scheme_link", 0, where),
        type_code=_int(cells["type_code"], "type_code", 0, where),
        changed=_flag(cells["changed"], "changed", 0, where),
        period=_int(cells["attr_period"], "attr_period", 0, where),
        access=_flag(cells["access"], "access", 1, where),
        owner=_flag(cells["owner"], "owner", 0, where),
        type="неизвестен" if cells["type"] == "-" else unescape(cells["type"], where),
        decimals=_int(cells["decimals"], "decimals", 0, where),
        lower=_float(cells["lower"], "lower", where),
        upper=_float(cells["upper"], "upper", where),
        dev_rom=_flag(cells["dev_rom"], "dev_rom", 0, where),
        where=where,
    )
    if not base.name or cells["name"] == "-":
        raise TableError(f"{where}: column name: empty")
    if base.period < 0:
        raise TableError(f"{where}: column attr_period: negative")
    rows = []
    for index in _indices(cells["index"], names, template, where):
        row = dataclasses.replace(base, index=index)
        for column in _TEXTS:
            cell = cells[column]
            if cell == "-":
                text = NO_DATA if column == "value" else ""
            else:
                text = unescape(cell, where)
                if "{" in text:
                    if index < 0 and "{i" in text.replace(" ", ""):
                        raise TableError(f"{where}: column {column}: index placeholder in a row without an index")
                    text = substitute(text, dict(names, i=index)) if template else text.replace("{i}", str(index))
            setattr(row, column if column != "default" else "default", text)
        rows.append(row)
    return rows


def write_rows(path, rows, note):
    """The rows in the simulator's table format, one line per record."""
    with open(path, "w", encoding="utf-8", newline="\n") as stream:
        stream.write(f"# {note}\n")
        stream.write("\t".join(COLUMNS) + "\n")
        for row in rows:
            stream.write("\t".join(_cells(row)) + "\n")


def _cells(row):
    def text(value, default):
        return "-" if value == default else escape(value)

    def number(value):
        return repr(float(value)) if value else "-"

    return [
        escape(row.name),
        str(row.index) if row.index >= 0 else "-",
        str(row.index_in_address), str(row.read_only), str(row.scheme_link), str(row.type_code),
        str(row.changed), str(row.period), str(row.access), str(row.owner),
        text(row.type, "неизвестен"), str(row.decimals), number(row.lower), number(row.upper),
        text(row.value, NO_DATA), text(row.default, ""), text(row.status, ""),
        text(row.dev_value, ""), str(row.dev_rom), text(row.description, ""),
    ]
