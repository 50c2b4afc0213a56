"""From an expanded tree to its records, with the checks that keep the data inside what the device
and the tree reader have room for."""

from . import records
from .trees import Branch, Connector, Reference, TreeError

# Rows and entries per row of the five slot tables, and how a slot-table kind finds the row.
SLOT_TABLES = {1: (240, 16), 2: (240, 10), 3: (240, 2), 4: (960, 4), 5: (960, 1)}

# Element kind codes and how many blocks of each kind the device holds.
BLOCK_COUNTS = {
    200: 10, 201: 8, 202: 8, 203: 8, 204: 8, 205: 8, 206: 2, 207: 2,
    208: 2, 209: 2, 210: 2, 211: 2, 212: 2, 213: 8,
}
SINGLE_ELEMENTS = (100, 300)

MAX_POLLED = 63  # the poll thread waits on at most 63 timers beside its abort event
# A polled parameter is asked for at the device's address plus its index, in three bits of the address.
MAX_POLLED_INDEX = 7


def slot_entry(kind, index, slot):
    """(table, entry) that the tree reader fills for a reference, or None for kinds that place nothing.
    Raises TreeError when the entry lies outside its table."""
    if kind == -2:
        table, row = 2, (index % 2) * 120 + index // 2
    elif kind == 4:
        table, row = 4, index // 2
    elif kind in SLOT_TABLES:
        table, row = kind, index
    else:
        return None
    rows, per_row = SLOT_TABLES[table]
    if kind == 5:
        entry = row + slot
        if index < 0 or slot < 0 or entry >= rows:
            raise TreeError(f"slot table 5: row {row} + slot {slot} lies outside its {rows} rows")
        return table, entry
    if index < 0 or not 0 <= row < rows:
        raise TreeError(f"slot table {table}: index {index} gives row {row}, outside its {rows} rows")
    if not 0 <= slot < per_row:
        raise TreeError(f"slot table {table}: slot {slot} outside its {per_row} entries per row")
    return table, row * per_row + slot


class TreeSet:
    """The three trees of one structure (main, operative, third) over one parameter table. The device
    is shared by the three, so block bindings, slot entries and the per-parameter caption and
    read-only flag are checked across all of them: a later tree would silently win otherwise.

    A reference is a record number of the table. When the program loads the same trees with other
    tables too (`paired`), each of them must hold the same parameter, of the same slot-table kind, in
    that record, or the trees would show other parameters there."""

    def __init__(self, table, paired=()):
        self.table = table
        self.paired = list(paired)
        self.blocks = {}
        self.slots = {}
        self.reference_flags = {}

    def flatten(self, root, operative=False):
        out = []
        polled = set()
        self._branch(root, out, polled)
        if operative and len(polled) > MAX_POLLED:
            raise TreeError(f"{root.where}: the operative tree polls {len(polled)} parameters, at most {MAX_POLLED}")
        if operative:
            for position in sorted(polled):
                row = self.table.rows[position]
                if row.index > MAX_POLLED_INDEX:
                    raise TreeError(
                        f"{root.where}: {row.name}[{row.index}] cannot be polled: the address carries an index "
                        f"of 0 to {MAX_POLLED_INDEX}"
                    )
        return out

    def _branch(self, branch, out, polled):
        self._bind(branch)
        kinds = [type(child) for child in branch.children]
        out.append(
            records.pack_branch(branch, kinds.count(Branch), kinds.count(Connector), kinds.count(Reference))
        )
        for child in branch.children:
            if isinstance(child, Branch):
                self._branch(child, out, polled)
            elif isinstance(child, Connector):
                out.append(records.pack_connector(child))
            else:
                position = self._reference(child)
                polled.add(position)
                out.append(records.pack_reference(child, position))

    def _bind(self, branch):
        kind = branch.element_kind
        if kind in BLOCK_COUNTS or kind in SINGLE_ELEMENTS:
            used = self.blocks.get(kind, 0) + 1
            limit = BLOCK_COUNTS.get(kind, 1)
            if used > limit:
                raise TreeError(f"{branch.where}: more than {limit} branches of element kind {kind}")
            self.blocks[kind] = used
        elif kind != 0:
            raise TreeError(f"{branch.where}: {kind} is no element kind code")
        if (branch.rect[0] or branch.rect[1]) and kind in BLOCK_COUNTS:
            raise TreeError(f"{branch.where}: a block branch with a scheme position would leave a stray base block")

    def _reference(self, reference):
        try:
            position = self.table.position(reference.name, reference.index)
        except KeyError as error:
            raise TreeError(f"{reference.where}: {error.args[0]}") from error
        for other in self.paired:
            self._check_paired(reference, position, other)
        flags = (reference.caption, reference.read_only)
        known = self.reference_flags.setdefault(position, (flags, reference.where))
        if known[0] != flags:
            raise TreeError(
                f"{reference.where}: {reference.name}[{reference.index}] is referenced with another caption or "
                f"read-only flag at {known[1]}; the tree built last would decide"
            )
        row = self.table.rows[position]
        try:
            entry = slot_entry(row.type_code, row.index, reference.slot)
        except TreeError as error:
            raise TreeError(f"{reference.where}: {reference.name}[{reference.index}]: {error}") from error
        if entry is not None:
            holder = self.slots.setdefault(entry, position)
            if holder != position:
                other = self.table.rows[holder]
                raise TreeError(
                    f"{reference.where}: {reference.name}[{reference.index}] takes the slot of "
                    f"{other.name}[{other.index}]"
                )
        return position

    def _check_paired(self, reference, position, other):
        shown = f"{reference.name}[{reference.index}]" if reference.index >= 0 else reference.name
        row = self.table.rows[position]
        if position >= len(other.rows):
            raise TreeError(
                f"{reference.where}: {shown} is record {position} of {self.table.name}, beyond the "
                f"{len(other.rows)} records of {other.name}, which these trees are paired with too"
            )
        held = other.rows[position]
        if (held.name.lower(), held.index, held.type_code) != (row.name.lower(), row.index, row.type_code):
            what = f"{held.name}[{held.index}]" if held.index >= 0 else held.name
            if held.type_code != row.type_code and (held.name.lower(), held.index) == (row.name.lower(), row.index):
                what += f" of slot-table kind {held.type_code}"
            raise TreeError(
                f"{reference.where}: {shown} is record {position} of {self.table.name}, but {other.name} "
                f"(paired with these trees too) holds {what} there"
            )
