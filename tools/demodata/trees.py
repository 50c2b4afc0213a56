"""Tree descriptions: an indented text of branches, parameter references and connectors, with loops,
conditions and includes, expanded into the flat depth-first sequence of tree records.

    branch "Канал №{n}" kind=201 number={n} image=5
      param S.SAU[{n-1}]
      connector "Коммутатор" link="Коммутатор#" param=OD.tP range=2..3
      for m in 1..8
        branch "Подключение №{m}" number={m}
          param t.in.[{(n-1)*8+m-1}] slot=0 ro caption="Тип входа"
    include other.tree
    let e = 2*n + 1
    if level == 2
      ...
    else
      ...

Two blanks indent one level. "#" starts a comment line. Words are split like a shell does (double
quotes keep blanks); "{...}" is an integer expression over the loop variables, the names bound by
"let" (for the lines after it in the same block) and the archive's settings (level, objects, inputs,
channels, mod).
"""

import dataclasses
import os
import shlex

from .expressions import ExpressionError, evaluate, index_list, integer, substitute


class TreeError(ValueError):
    pass


@dataclasses.dataclass
class Branch:
    name: str
    element_kind: int = 0
    number: int = 0
    image: int = 0
    selected_image: int = 0
    rect: tuple = (0, 0, 0, 0)
    label: str = ""
    children: list = dataclasses.field(default_factory=list)
    where: str = ""


@dataclasses.dataclass
class Connector:
    caption: str
    link: str
    parameter: str
    lowest: int
    highest: int
    where: str = ""


@dataclasses.dataclass
class Reference:
    name: str
    index: int
    slot: int = 0
    read_only: bool = False
    caption: str = ""
    where: str = ""


@dataclasses.dataclass
class _Line:
    indent: int
    words: list
    where: str
    body: list = dataclasses.field(default_factory=list)


def read_tree(path, names):
    """The root branch described by the file, expanded with the given settings."""
    nodes = _expand(_parse_file(path, set()), dict(names))
    if len(nodes) != 1 or not isinstance(nodes[0], Branch):
        raise TreeError(f"{path}: a tree file must describe exactly one root branch")
    return nodes[0]


def _parse_file(path, including):
    real = os.path.realpath(path)
    if real in including:
        raise TreeError(f"{path}: includes itself")
    try:
        with open(path, encoding="utf-8") as stream:
            text = stream.read()
    except OSError as error:
        raise TreeError(f"{path}: {error.strerror}") from error
    lines = []
    for number, raw in enumerate(text.splitlines(), 1):
        where = f"{path}:{number}"
        stripped = raw.lstrip(" ")
        if not stripped or stripped.startswith("#"):
            continue
        if "\t" in raw[: len(raw) - len(stripped) + 1]:
            raise TreeError(f"{where}: indent with blanks, not tabs")
        indent = len(raw) - len(stripped)
        if indent % 2:
            raise TreeError(f"{where}: the indent must be a multiple of two blanks")
        try:
            words = shlex.split(stripped, comments=False, posix=True)
        except ValueError as error:
            raise TreeError(f"{where}: {error}") from error
        lines.append(_Line(indent // 2, words, where))
    roots = _nest(lines, path)
    return _resolve_includes(roots, os.path.dirname(path), including | {real})


def _nest(lines, path):
    roots, stack = [], []
    for line in lines:
        while stack and stack[-1].indent >= line.indent:
            stack.pop()
        if stack:
            if line.indent != stack[-1].indent + 1:
                raise TreeError(f"{line.where}: indented too deep")
            stack[-1].body.append(line)
        else:
            if line.indent != 0:
                raise TreeError(f"{line.where}: indented without a parent line")
            roots.append(line)
        stack.append(line)
    return roots


def _resolve_includes(lines, folder, including):
    out = []
    for line in lines:
        if line.words[0] == "include":
            if len(line.words) != 2 or line.body:
                raise TreeError(f"{line.where}: include takes one file name and no body")
            name = line.words[1]
            if os.path.isabs(name) or ".." in name.split("/"):
                raise TreeError(f"{line.where}: include names a file beside this one")
            included = _parse_file(os.path.join(folder, name), including)
            for item in included:
                _shift(item, line.indent)
            out.extend(included)
        else:
            line.body = _resolve_includes(line.body, folder, including)
            out.append(line)
    return out


def _shift(line, levels):
    line.indent += levels
    for child in line.body:
        _shift(child, levels)


def _expand(lines, names):
    nodes = []
    position = 0
    while position < len(lines):
        line = lines[position]
        keyword = line.words[0]
        try:
            if keyword == "branch":
                nodes.append(_branch(line, names))
            elif keyword == "param":
                nodes.extend(_references(line, names))
            elif keyword == "connector":
                nodes.append(_connector(line, names))
            elif keyword == "for":
                nodes.extend(_loop(line, names))
            elif keyword == "let":
                names = _let(line, names)
            elif keyword == "if":
                chosen, position = _condition(lines, position, names)
                nodes.extend(_expand(chosen, names))
            elif keyword == "else":
                raise TreeError(f"{line.where}: else without if")
            else:
                raise TreeError(f"{line.where}: unknown line {keyword!r}")
        except ExpressionError as error:
            raise TreeError(f"{line.where}: {error}") from error
        position += 1
    return nodes


def _options(line, names, allowed, first=1):
    options, flags = {}, set()
    for word in line.words[first:]:
        if "=" in word:
            key, value = word.split("=", 1)
            if key not in allowed:
                raise TreeError(f"{line.where}: unknown option {key!r}")
            options[key] = value
        elif word in allowed:
            flags.add(word)
        else:
            raise TreeError(f"{line.where}: unknown word {word!r}")
    return options, flags


def _branch(line, names):
    if len(line.words) < 2:
        raise TreeError(f"{line.where}: a branch needs a name")
    options, _ = _options(line, names, {"kind", "number", "image", "selected", "rect", "label"}, 2)
    image = integer(options.get("image", "0"), names, f"{line.where} image")
    branch = Branch(
        name=substitute(line.words[1], names),
        element_kind=integer(options.get("kind", "0"), names, f"{line.where} kind"),
        number=integer(options.get("number", "0"), names, f"{line.where} number"),
        image=image,
        selected_image=integer(options.get("selected", str(image)), names, f"{line.where} selected"),
        label=substitute(options.get("label", ""), names),
        where=line.where,
    )
    if "rect" in options:
        parts = options["rect"].split(",")
        if len(parts) != 4:
            raise TreeError(f"{line.where}: rect takes x,y,width,height")
        branch.rect = tuple(integer(part, names, f"{line.where} rect") for part in parts)
    branch.children = _expand(line.body, names)
    return branch


def _references(line, names):
    if line.body:
        raise TreeError(f"{line.where}: a parameter reference has no body")
    if len(line.words) < 2:
        raise TreeError(f"{line.where}: param needs a parameter name")
    ref = line.words[1]
    if "[" in ref:
        if not ref.endswith("]"):
            raise TreeError(f"{line.where}: {ref!r} lacks its closing bracket")
        name, index_text = ref[:-1].split("[", 1)
    else:
        name, index_text = ref, "-"
    name = substitute(name, names)
    options, flags = _options(line, names, {"slot", "ro", "caption"}, 2)
    references = []
    for index in index_list(index_text, names):
        scope = dict(names, i=index)
        references.append(
            Reference(
                name=name,
                index=index,
                slot=integer(options.get("slot", "0"), scope, f"{line.where} slot"),
                read_only="ro" in flags or _truth(options.get("ro", "0"), scope, line.where),
                caption=substitute(options.get("caption", ""), scope),
                where=line.where,
            )
        )
    return references


def _truth(text, names, where):
    """A flag option: 0, 1 or a condition, written bare or in braces ("ro={level==0}")."""
    text = text.strip()
    if text.startswith("{") and text.endswith("}"):
        text = text[1:-1]
    value = evaluate(text, names)
    if not isinstance(value, (bool, int)):
        raise TreeError(f"{where}: {text!r} is no condition")
    return bool(value)


def _connector(line, names):
    if line.body:
        raise TreeError(f"{line.where}: a connector has no body")
    if len(line.words) < 2:
        raise TreeError(f"{line.where}: a connector needs its caption")
    options, _ = _options(line, names, {"link", "param", "range"}, 2)
    for key in ("link", "param", "range"):
        if key not in options:
            raise TreeError(f"{line.where}: a connector needs {key}=")
    values = index_list(options["range"], names)
    if ".." not in options["range"] or len(values) < 1:
        raise TreeError(f"{line.where}: range takes lowest..highest")
    return Connector(
        caption=substitute(line.words[1], names),
        link=substitute(options["link"], names),
        parameter=substitute(options["param"], names),
        lowest=values[0],
        highest=values[-1],
        where=line.where,
    )


def _loop(line, names):
    words = line.words
    if len(words) != 4 or words[2] != "in" or not words[1].isidentifier():
        raise TreeError(f"{line.where}: write 'for NAME in FIRST..LAST'")
    nodes = []
    for value in index_list(words[3], names):
        nodes.extend(_expand(line.body, dict(names, **{words[1]: value})))
    return nodes


def _let(line, names):
    words = line.words
    if len(words) < 4 or words[2] != "=" or not words[1].isidentifier() or line.body:
        raise TreeError(f"{line.where}: write 'let NAME = EXPRESSION'")
    return dict(names, **{words[1]: evaluate(" ".join(words[3:]), names)})


def _condition(lines, position, names):
    line = lines[position]
    if len(line.words) < 2:
        raise TreeError(f"{line.where}: if needs a condition")
    holds = evaluate(" ".join(line.words[1:]), names)
    following = lines[position + 1] if position + 1 < len(lines) else None
    if following is not None and following.words == ["else"]:
        return (line.body if holds else following.body), position + 1
    return (line.body if holds else []), position
