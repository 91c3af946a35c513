"""Host type texts of a host description: parsing and the host's descriptors.

A host type is written as in the host language's source: `int`, `java.lang.String`,
`java.util.Map<K, V>`, `java.util.Map$Entry<K, V>`, `T`, `java.lang.String[]`, `?`,
`? extends T`. Names with a dot are classes; names without one are type variables.
"""

from __future__ import annotations

import re
from dataclasses import dataclass, field

PRIMITIVES = {
    "boolean": "Z",
    "byte": "B",
    "short": "S",
    "int": "I",
    "long": "J",
    "float": "F",
    "double": "D",
    "char": "C",
    "void": "V",
}


class DescriptionError(Exception):
    """A host description that cannot be turned into bindings."""


@dataclass(frozen=True)
class HostType:
    """One host type: a primitive, a class with arguments, a variable, an array or a wildcard."""

    name: str  # primitive keyword, binary class name, variable name, or "?"
    arguments: tuple["HostType", ...] = ()
    array: bool = False  # an array of `element`
    element: "HostType | None" = None
    bound: "HostType | None" = None  # of a wildcard "? extends X"

    @property
    def primitive(self) -> bool:
        return not self.array and self.name in PRIMITIVES

    @property
    def variable(self) -> bool:
        return not self.array and self.name != "?" and "." not in self.name and self.name not in PRIMITIVES

    @property
    def wildcard(self) -> bool:
        return self.name == "?"

    def substitute(self, bindings: dict[str, "HostType"]) -> "HostType":
        if self.array:
            return HostType("[]", array=True, element=self.element.substitute(bindings))
        if self.variable:
            return bindings.get(self.name, self)
        if self.wildcard:
            return self if self.bound is None else HostType("?", bound=self.bound.substitute(bindings))
        return HostType(self.name, tuple(a.substitute(bindings) for a in self.arguments))

    def text(self) -> str:
        if self.array:
            return self.element.text() + "[]"
        if self.wildcard:
            return "?" if self.bound is None else "? extends " + self.bound.text()
        if not self.arguments:
            return self.name
        return self.name + "<" + ", ".join(a.text() for a in self.arguments) + ">"


@dataclass(frozen=True)
class TypeParameter:
    name: str
    bound: HostType | None = None


_TOKEN = re.compile(r"\s*(\?|<|>|,|\[\]|\(|\)|=|[A-Za-z_$][A-Za-z0-9_$.]*|\"(?:[^\"\\]|\\.)*\"|\S)")


class Tokens:
    """A cursor over the tokens of one signature text."""

    def __init__(self, text: str):
        self.text = text
        self.items: list[str] = []
        position = 0
        while position < len(text):
            match = _TOKEN.match(text, position)
            if match is None or not match.group(1):
                if text[position:].strip() == "":
                    break
                raise DescriptionError(f"cannot read '{text}' at {position}")
            self.items.append(match.group(1))
            position = match.end()
        self.index = 0

    def peek(self, offset: int = 0) -> str | None:
        i = self.index + offset
        return self.items[i] if i < len(self.items) else None

    def take(self, expected: str | None = None) -> str:
        token = self.peek()
        if token is None or (expected is not None and token != expected):
            raise DescriptionError(f"expected {expected or 'more'} in '{self.text}'")
        self.index += 1
        return token

    def accept(self, token: str) -> bool:
        if self.peek() == token:
            self.index += 1
            return True
        return False

    def done(self) -> bool:
        return self.index >= len(self.items)


def read_type(tokens: Tokens) -> HostType:
    if tokens.accept("?"):
        if tokens.accept("extends"):
            return HostType("?", bound=read_type(tokens))
        return HostType("?")
    name = tokens.take()
    arguments: list[HostType] = []
    if tokens.accept("<"):
        arguments.append(read_type(tokens))
        while tokens.accept(","):
            arguments.append(read_type(tokens))
        tokens.take(">")
    result = HostType(name, tuple(arguments))
    while tokens.accept("[]"):
        result = HostType("[]", array=True, element=result)
    return result


def read_type_parameters(tokens: Tokens) -> list[TypeParameter]:
    parameters: list[TypeParameter] = []
    if tokens.accept("<"):
        while True:
            name = tokens.take()
            bound = read_type(tokens) if tokens.accept("extends") else None
            parameters.append(TypeParameter(name, bound))
            if not tokens.accept(","):
                break
        tokens.take(">")
    return parameters


def parse_type(text: str) -> HostType:
    tokens = Tokens(text)
    result = read_type(tokens)
    if not tokens.done():
        raise DescriptionError(f"unexpected '{tokens.peek()}' in type '{text}'")
    return result


def erasure(host: HostType, variables: dict[str, HostType | None]) -> HostType:
    """The class a variable or generic type erases to: a variable its bound's erasure, else Object."""
    if host.array:
        return HostType("[]", array=True, element=erasure(host.element, variables))
    if host.variable:
        bound = variables.get(host.name)
        return erasure(bound, variables) if bound is not None else HostType("java.lang.Object")
    if host.wildcard:
        return erasure(host.bound, variables) if host.bound else HostType("java.lang.Object")
    return HostType(host.name)


def descriptor(host: HostType, variables: dict[str, HostType | None]) -> str:
    """The host's field descriptor of the erased type: I, Ljava/lang/String;, [Ljava/lang/Object;."""
    erased = erasure(host, variables)
    if erased.array:
        return "[" + descriptor(erased.element, variables)
    if erased.name in PRIMITIVES:
        return PRIMITIVES[erased.name]
    return "L" + erased.name.replace(".", "/") + ";"


@dataclass
class Signature:
    """One member line: `[static] [borrowed] [<T>] result name(params) [from Owner<args>]`, or `new(params)`."""

    name: str
    kind: str  # instance_method, static_method, constructor
    result: HostType
    parameters: list[HostType]
    type_parameters: list[TypeParameter] = field(default_factory=list)
    borrowed: bool = False
    declared_by: HostType | None = None  # the declaring supertype, with this type's arguments


def parse_signature(text: str) -> Signature:
    tokens = Tokens(text)
    static = borrowed = False
    while tokens.peek() in ("static", "borrowed"):
        if tokens.take() == "static":
            static = True
        else:
            borrowed = True
    if tokens.peek() == "new" and tokens.peek(1) == "(":
        tokens.take()
        kind, name, result, type_parameters = "constructor", "<init>", HostType("void"), []
    else:
        type_parameters = read_type_parameters(tokens)
        result = read_type(tokens)
        name = tokens.take()
        kind = "static_method" if static else "instance_method"
    tokens.take("(")
    parameters: list[HostType] = []
    if not tokens.accept(")"):
        parameters.append(read_type(tokens))
        while tokens.accept(","):
            parameters.append(read_type(tokens))
        tokens.take(")")
    declared_by = read_type(tokens) if tokens.accept("from") else None
    if not tokens.done():
        raise DescriptionError(f"unexpected '{tokens.peek()}' in member '{text}'")
    return Signature(name, kind, result, parameters, type_parameters, borrowed, declared_by)


@dataclass
class Header:
    """A type line: `kind name<params> [extends A, B] [implements C]`."""

    shape: str  # interface, class, enum, annotation
    closable: bool
    name: str
    type_parameters: list[TypeParameter]
    extends: list[HostType]
    implements: list[HostType]


def parse_header(text: str) -> Header:
    tokens = Tokens(text)
    closable = tokens.accept("closable")
    shape = tokens.take()
    if shape not in ("interface", "class", "enum", "annotation"):
        raise DescriptionError(f"unknown type shape '{shape}' in '{text}'")
    name = tokens.take()
    type_parameters = read_type_parameters(tokens)
    extends: list[HostType] = []
    implements: list[HostType] = []
    for word, target in (("extends", extends), ("implements", implements)):
        if tokens.accept(word):
            target.append(read_type(tokens))
            while tokens.accept(","):
                target.append(read_type(tokens))
    if not tokens.done():
        raise DescriptionError(f"unexpected '{tokens.peek()}' in type '{text}'")
    return Header(shape, closable, name, type_parameters, extends, implements)
