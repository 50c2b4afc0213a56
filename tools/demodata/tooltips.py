"""The help-comment file: entries "NAME COMMENT<<" in Windows-1251, every byte inverted.

The reader splits an entry into words at tabs, blanks and "<", so a comment travels with "_" for its
blanks and may hold none of those three characters itself."""


class TooltipError(ValueError):
    pass


def read_tooltips(path):
    """(name, comment) pairs of the readable file: one "NAME<tab>comment" per line."""
    try:
        with open(path, encoding="utf-8") as stream:
            lines = stream.read().splitlines()
    except OSError as error:
        raise TooltipError(f"{path}: {error.strerror}") from error
    entries, seen = [], {}
    for number, line in enumerate(lines, 1):
        where = f"{path}:{number}"
        if not line.strip() or line.startswith("#"):
            continue
        name, tab, comment = line.partition("\t")
        comment = comment.strip()
        if not tab or not name or not comment:
            raise TooltipError(f"{where}: write the name, a tab and the comment")
        for char in " <\t":
            if char in name:
                raise TooltipError(f"{where}: a name holds no blank, tab or '<'")
        if "<" in comment or "\t" in comment or "_" in comment:
            raise TooltipError(f"{where}: a comment holds no '<', tab or '_' (blanks become '_')")
        if name.lower() in seen:
            raise TooltipError(f"{where}: {name} has a comment already at line {seen[name.lower()]}")
        seen[name.lower()] = number
        entries.append((name, comment))
    return entries


def pack_tooltips(entries):
    text = "".join(f"{name} {comment.replace(' ', '_')}<<" for name, comment in entries)
    try:
        plain = text.encode("cp1251")
    except UnicodeEncodeError as error:
        raise TooltipError(f"a help comment has a character outside Windows-1251: {error}") from error
    return bytes(0xFF ^ value for value in plain)
