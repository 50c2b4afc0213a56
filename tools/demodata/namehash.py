"""The 16-bit name hash by which the device addresses a parameter.

The writer needs it only to refuse a table in which two different names would reach the device under
the same hash: the simulator and the device could not tell them apart.
"""

FILLER = 78


def name_units(name):
    units = []
    for char in name[:8].upper():
        if "0" <= char <= "9":
            unit = 2 * (ord(char) - ord("0"))
        elif "A" <= char <= "Z":
            unit = 2 * (ord(char) - ord("A") + 10)
        elif char == "-":
            unit = 72
        elif char == "_":
            unit = 74
        elif char == " ":
            unit = 78
        elif char == ".":
            if units:
                units[-1] += 1 if len(units) <= 4 else 0
            continue
        else:
            continue
        units.append(unit)
    units = units[:4]
    return units + [FILLER] * (4 - len(units))


def name_hash(name):
    if not name:
        return 0
    crc = 0
    for unit in name_units(name):
        for bit in range(6, -1, -1):
            top = (crc >> 15) & 1
            crc = (crc << 1) & 0xFFFF
            if top != (unit >> bit) & 1:
                crc ^= 0x8F57
    return crc
