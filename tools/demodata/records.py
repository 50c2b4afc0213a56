"""Byte layouts of the parameter-table record (2343 bytes) and of the tree records (512 bytes)."""

import struct

PARAMETER_RECORD_SIZE = 2343
TREE_RECORD_SIZE = 512

KIND_BRANCH = 1
KIND_CONNECTOR = 2
KIND_PARAMETER = 3  # any kind other than 1 and 2 is a parameter reference; 3 is what we write

INT32_MIN = -(2 ** 31)
INT32_MAX = 2 ** 31 - 1


class RecordError(ValueError):
    """A value does not fit its field."""


def encode_text(text, width, what):
    """Windows-1251 bytes of the text, zero-terminated inside a field of the given width."""
    try:
        raw = text.encode("cp1251")
    except UnicodeEncodeError as error:
        raise RecordError(f"{what}: {text!r} has a character outside Windows-1251") from error
    if b"\0" in raw:
        raise RecordError(f"{what}: {text!r} holds a zero character")
    if len(raw) > width - 1:
        raise RecordError(f"{what}: {text!r} takes {len(raw)} bytes, the field holds {width - 1}")
    return raw + b"\0" * (width - len(raw))


def int32(value, what):
    if not INT32_MIN <= value <= INT32_MAX:
        raise RecordError(f"{what}: {value} does not fit 32 bits")
    return struct.pack("<i", value)


def byte(value, what):
    if not 0 <= value <= 255:
        raise RecordError(f"{what}: {value} does not fit a byte")
    return bytes([value])


def float32(value, what):
    packed = struct.pack("<f", value)
    if struct.unpack("<f", packed)[0] in (float("inf"), float("-inf")):
        raise RecordError(f"{what}: {value} does not fit a single-precision float")
    return packed


# (offset, width) of every field of the parameter-table record; the packer checks that the fields
# follow one another without a gap and fill the record exactly.
PARAMETER_FIELDS = (
    ("name", 0, 9),
    ("description", 9, 256),
    ("index", 265, 4),
    ("index_in_address", 269, 1),
    ("read_only", 270, 1),
    ("scheme_link", 271, 1),
    ("type_code", 272, 4),
    ("changed", 276, 1),
    ("period", 277, 4),
    ("access", 281, 1),
    ("owner", 282, 1),
    ("type", 283, 1024),
    ("decimals", 1307, 4),
    ("lower", 1311, 4),
    ("upper", 1315, 4),
    ("value", 1319, 256),
    ("default", 1575, 256),
    ("status", 1831, 512),
)


def pack_parameter(row):
    """The 2343 bytes of one parameter-table record; row is a ParameterRow (see table.py)."""
    what = f"parameter {row.name}[{row.index}]"
    parts = {
        "name": encode_text(row.name, 9, what + " name"),
        "description": encode_text(row.description, 256, what + " description"),
        "index": int32(row.index, what + " index"),
        "index_in_address": byte(row.index_in_address, what + " index-in-address flag"),
        "read_only": byte(row.read_only, what + " read-only flag"),
        "scheme_link": byte(row.scheme_link, what + " scheme-link flag"),
        "type_code": int32(row.type_code, what + " type code"),
        "changed": byte(row.changed, what + " changed flag"),
        "period": int32(row.period, what + " attribute period"),
        "access": byte(row.access, what + " access attribute"),
        "owner": byte(row.owner, what + " owner attribute"),
        "type": encode_text(row.type, 1024, what + " type string"),
        "decimals": int32(row.decimals, what + " decimals"),
        "lower": float32(row.lower, what + " lower bound"),
        "upper": float32(row.upper, what + " upper bound"),
        "value": encode_text(row.value, 256, what + " value"),
        "default": encode_text(row.default, 256, what + " default"),
        "status": encode_text(row.status, 512, what + " status"),
    }
    return _assemble(PARAMETER_FIELDS, parts, PARAMETER_RECORD_SIZE)


BRANCH_FIELDS = (
    ("kind", 0, 1),
    ("count_a", 1, 4),
    ("count_b", 5, 4),
    ("count_c", 9, 4),
    ("number", 13, 4),
    ("image", 17, 4),
    ("selected_image", 21, 4),
    ("element_kind", 25, 4),
    ("name", 29, 403),
    ("x", 432, 4),
    ("y", 436, 4),
    ("width", 440, 4),
    ("height", 444, 4),
    ("label", 448, 64),
)


def pack_branch(branch, count_a, count_b, count_c):
    what = f"branch {branch.name!r}"
    x, y, width, height = branch.rect
    parts = {
        "kind": byte(KIND_BRANCH, what),
        "count_a": int32(count_a, what + " count A"),
        "count_b": int32(count_b, what + " count B"),
        "count_c": int32(count_c, what + " count C"),
        "number": int32(branch.number, what + " number"),
        "image": int32(branch.image, what + " image"),
        "selected_image": int32(branch.selected_image, what + " selected image"),
        "element_kind": int32(branch.element_kind, what + " element kind"),
        "name": encode_text(branch.name, 403, what + " name"),
        "x": int32(x, what + " x"),
        "y": int32(y, what + " y"),
        "width": int32(width, what + " width"),
        "height": int32(height, what + " height"),
        "label": encode_text(branch.label, 64, what + " label"),
    }
    return _assemble(BRANCH_FIELDS, parts, TREE_RECORD_SIZE)


CONNECTOR_FIELDS = (
    ("kind", 0, 1),
    ("caption", 1, 238),
    ("link", 239, 256),
    ("parameter", 495, 9),
    ("lowest", 504, 4),
    ("highest", 508, 4),
)


def pack_connector(connector):
    what = f"connector {connector.caption!r}"
    parts = {
        "kind": byte(KIND_CONNECTOR, what),
        "caption": encode_text(connector.caption, 238, what + " caption"),
        "link": encode_text(connector.link, 256, what + " link text"),
        "parameter": encode_text(connector.parameter, 9, what + " parameter name"),
        "lowest": int32(connector.lowest, what + " lowest value"),
        "highest": int32(connector.highest, what + " highest value"),
    }
    return _assemble(CONNECTOR_FIELDS, parts, TREE_RECORD_SIZE)


REFERENCE_FIELDS = (
    ("kind", 0, 1),
    ("table_index", 1, 4),
    ("unused", 5, 8),
    ("read_only", 13, 1),
    ("slot", 14, 4),
    ("caption", 18, 494),
)


def pack_reference(reference, table_index):
    what = f"reference to {reference.name}[{reference.index}]"
    parts = {
        "kind": byte(KIND_PARAMETER, what),
        "table_index": int32(table_index, what + " table position"),
        "unused": b"\0" * 8,
        "read_only": byte(1 if reference.read_only else 0, what + " read-only flag"),
        "slot": int32(reference.slot, what + " slot"),
        "caption": encode_text(reference.caption, 494, what + " caption"),
    }
    return _assemble(REFERENCE_FIELDS, parts, TREE_RECORD_SIZE)


def _assemble(fields, parts, size):
    out = bytearray()
    for name, offset, width in fields:
        if offset != len(out):
            raise AssertionError(f"field {name} at {offset} does not follow the previous one")
        chunk = parts[name]
        if len(chunk) != width:
            raise AssertionError(f"field {name} packed to {len(chunk)} bytes instead of {width}")
        out += chunk
    if len(out) != size:
        raise AssertionError(f"record packed to {len(out)} bytes instead of {size}")
    return bytes(out)
