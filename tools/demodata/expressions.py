"""Small integer expressions and conditions inside the description files: "{i+1}", "n*8+m-1",
"objects==2 and level>=1". Only names bound by the description, integers, strings and the usual
operators are allowed; anything else is refused, so a description file cannot run code."""

import ast
import operator
import re

_BINARY = {
    ast.Add: operator.add,
    ast.Sub: operator.sub,
    ast.Mult: operator.mul,
    ast.FloorDiv: operator.floordiv,
    ast.Div: operator.floordiv,  # integer division only: "/" in a description means "div"
    ast.Mod: operator.mod,
}
_COMPARE = {
    ast.Eq: operator.eq,
    ast.NotEq: operator.ne,
    ast.Lt: operator.lt,
    ast.LtE: operator.le,
    ast.Gt: operator.gt,
    ast.GtE: operator.ge,
}


class ExpressionError(ValueError):
    pass


def evaluate(text, names):
    try:
        tree = ast.parse(text.strip(), mode="eval")
    except SyntaxError as error:
        raise ExpressionError(f"cannot read the expression {text!r}") from error
    return _eval(tree.body, names, text)


def _eval(node, names, text):
    if isinstance(node, ast.Constant) and isinstance(node.value, (int, str)) and not isinstance(node.value, bool):
        return node.value
    if isinstance(node, ast.Name):
        if node.id not in names:
            raise ExpressionError(f"{text!r}: {node.id!r} is not defined here")
        return names[node.id]
    if isinstance(node, ast.UnaryOp) and isinstance(node.op, (ast.USub, ast.Not)):
        value = _eval(node.operand, names, text)
        return -value if isinstance(node.op, ast.USub) else not value
    if isinstance(node, ast.BinOp) and type(node.op) in _BINARY:
        left = _eval(node.left, names, text)
        right = _eval(node.right, names, text)
        if not isinstance(left, int) or not isinstance(right, int):
            raise ExpressionError(f"{text!r}: arithmetic needs integers")
        if isinstance(node.op, (ast.FloorDiv, ast.Div, ast.Mod)) and right == 0:
            raise ExpressionError(f"{text!r}: division by zero")
        return _BINARY[type(node.op)](left, right)
    if isinstance(node, ast.BoolOp):
        values = [_eval(value, names, text) for value in node.values]
        return all(values) if isinstance(node.op, ast.And) else any(values)
    if isinstance(node, ast.Compare) and all(type(op) in _COMPARE for op in node.ops):
        left = _eval(node.left, names, text)
        for op, right_node in zip(node.ops, node.comparators):
            right = _eval(right_node, names, text)
            if not _COMPARE[type(op)](left, right):
                return False
            left = right
        return True
    if isinstance(node, ast.Compare) and len(node.ops) == 1 and isinstance(node.ops[0], ast.In):
        left = _eval(node.left, names, text)
        right = node.comparators[0]
        if isinstance(right, (ast.Tuple, ast.List)):
            return left in [_eval(item, names, text) for item in right.elts]
    raise ExpressionError(f"{text!r}: this kind of expression is not allowed")


_PLACEHOLDER = re.compile(r"\{([^{}]*)\}")


def substitute(text, names):
    """Replace every "{expression}" of the text by its value."""
    return _PLACEHOLDER.sub(lambda match: str(evaluate(match.group(1), names)), text)


def integer(text, names, what):
    value = evaluate(substitute(text, names), names) if text.strip() else None
    if not isinstance(value, int) or isinstance(value, bool):
        raise ExpressionError(f"{what}: {text!r} is not an integer")
    return value


def index_list(text, names):
    """Indices of an index column or a reference: "-" (none, -1), "5", "0..7", "0..239 step 10",
    or a comma-separated list of those; expressions are allowed at every number."""
    text = substitute(text.strip(), names)
    if text in ("-", ""):
        return [-1]
    indices = []
    for part in text.split(","):
        part = part.strip()
        step = 1
        if " step " in part:
            part, step_text = part.split(" step ", 1)
            step = evaluate(step_text, names)
            if not isinstance(step, int) or step <= 0:
                raise ExpressionError(f"{text!r}: the step must be a positive integer")
        if ".." in part:
            first_text, last_text = part.split("..", 1)
            first, last = evaluate(first_text, names), evaluate(last_text, names)
            if not isinstance(first, int) or not isinstance(last, int) or last < first:
                raise ExpressionError(f"{text!r}: not an ascending range of integers")
            indices.extend(range(first, last + 1, step))
        else:
            value = evaluate(part, names)
            if not isinstance(value, int):
                raise ExpressionError(f"{text!r}: {part!r} is not an integer")
            indices.append(value)
    return indices
