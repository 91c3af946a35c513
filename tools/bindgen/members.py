"""Host members as Vesk functions: names, types, overload suffixes and call ids."""

from __future__ import annotations

import re
from dataclasses import dataclass, replace

from host_types import DescriptionError, HostType, TypeParameter, descriptor
from model import SCHEME, BindingModule, BoundType, Member, Registry, capitalised, lower_camel, sha256

_PRIMITIVE_NAMES = {
    "boolean": "Boolean",
    "byte": "Integer",
    "short": "Integer",
    "int": "Integer",
    "long": "Long",
    "float": "Float",
    "double": "Double",
    "char": "CodePoint",
}

_BUILTIN_REFERENCES = {
    "java.lang.Object": "Any",
    "java.lang.String": "String",
    "java.lang.Boolean": "Boolean",
    "java.lang.Integer": "Integer",
    "java.lang.Long": "Long",
    "java.lang.Float": "Float",
    "java.lang.Double": "Double",
    "java.lang.Character": "CodePoint",
}


class Names:
    """The Vesk names one text uses; names of other packages are marked for import."""

    def __init__(self, registry: Registry, package: str, module: BindingModule | None = None):
        self.registry = registry
        self.package = package
        self.module = module
        self.imports: set[tuple[str, str]] = set()

    def declared(self, package: str, name: str) -> str:
        if package == self.package:
            return name
        self.imports.add((package, name))
        return f"\x01{package}.{name}\x02"

    def vesk(self, host: HostType, top: bool = True) -> str:
        """The Vesk type of a host type; references nullable at the top, never inside arguments."""
        nullable = "?" if top else ""
        if host.array:
            element = host.element
            helper = self.registry.arrays.get(element.name)
            if element.primitive or helper is None:
                raise DescriptionError(f"no array helper for {host.text()}")
            return self.declared(helper.vesk_package, helper.vesk_name) + nullable
        if host.primitive:
            if host.name == "void":
                return "Void"
            return _PRIMITIVE_NAMES[host.name]
        if host.wildcard:
            return "?" if host.bound is None else self.vesk(host.bound, top=False)
        if host.variable:
            return host.name + nullable
        if host.name in _BUILTIN_REFERENCES:
            return _BUILTIN_REFERENCES[host.name] + nullable
        if host.name == "java.lang.Class":
            argument = self.vesk(host.arguments[0], top=False) if host.arguments else "?"
            return f"Class<{argument}>" + nullable
        if host.name in self.registry.callbacks:
            return self.function(host) + nullable
        bound = self.registry.find(host.name, self.module)
        if bound is None:
            raise DescriptionError(f"unknown host type {host.name}")
        name = self.declared(bound.vesk_package, bound.vesk_name)
        if host.arguments:
            name += "<" + ", ".join(self.vesk(a, top=False) for a in host.arguments) + ">"
        return name + nullable

    def function(self, host: HostType) -> str:
        callback = self.registry.callbacks[host.name]
        bindings = dict(zip((p.name for p in callback.header.type_parameters), host.arguments))
        method = callback.method
        parameters = ", ".join(self.vesk(p.substitute(bindings)) for p in method.parameters)
        result = method.result.substitute(bindings)
        return f"Function<{self.vesk(result)}({parameters})>"


def bare_name(vesk: str) -> str:
    """A Vesk type's name for an overload suffix: no nullability, arguments or import marks."""
    text = vesk.rstrip("?")
    text = text.split("<", 1)[0]
    if "\x01" in text:
        text = text.split("\x01", 1)[1].rsplit(".", 1)[-1]
    return text.replace("\x02", "")


@dataclass
class Function:
    """One exposed member as a Vesk function."""

    member: Member
    owner: str  # the declaring host class
    kind: str
    host_name: str  # the member name of the call id
    descriptor: str
    name: str  # the Vesk name, suffixed when overloads collide
    type_parameters: list[str]
    parameters: list[tuple[str, str]]  # (name, Vesk type)
    result: str  # the Vesk result type; "Void" for a void member
    receiver: str | None  # "this", "receiver" or none
    module_level: bool
    call_id: str = ""
    override: bool = False  # a bound supertype has a method of the same Vesk signature
    redeclared: bool = False  # an inherited overload declared again, over the declaring type's adapter

    @property
    def void(self) -> bool:
        return self.result == "Void"


def _variables(*groups: list[TypeParameter]) -> dict[str, HostType | None]:
    variables: dict[str, HostType | None] = {}
    for group in groups:
        for parameter in group:
            variables[parameter.name] = parameter.bound
    return variables


def method_descriptor(parameters: list[HostType], result: HostType, variables: dict[str, HostType | None]) -> str:
    return "(" + "".join(descriptor(p, variables) for p in parameters) + ")" + descriptor(result, variables)


def functions_of(bound: BoundType, names: Names, outer: dict[str, HostType] | None = None) -> list[Function]:
    """The Vesk functions of a type's members, overload suffixes applied. `outer` binds the type's parameters
    when the functions are seen from a subtype; only the type's own functions say what they override."""
    registry = names.registry
    own_view = outer is None
    outer = outer or {}
    made: list[Function] = []
    own = [p.name for p in bound.header.type_parameters]
    for member in bound.members:
        signature = member.signature
        declaring = signature.declared_by
        owner = declaring.name if declaring is not None else bound.binary
        declaring_parameters = registry.type_parameters(owner) if declaring is not None else bound.header.type_parameters
        bindings = dict(zip((p.name for p in declaring_parameters), declaring.arguments)) if declaring else {}
        variables = _variables(declaring_parameters, signature.type_parameters)
        parameters = [p.substitute(bindings).substitute(outer) for p in signature.parameters]
        result = signature.result.substitute(bindings).substitute(outer)
        if signature.kind == "constructor":
            host_descriptor = method_descriptor(signature.parameters, HostType("void"), variables)
            generic = "<" + ", ".join(own) + ">" if own else ""
            vesk_result = bound.vesk_name + generic
            name, type_parameters, receiver, module_level = lower_camel(bound.vesk_name) + "New", own, None, True
        else:
            host_descriptor = method_descriptor(signature.parameters, signature.result, variables)
            vesk_result = names.vesk(result)
            type_parameters = [p.name for p in signature.type_parameters]
            if signature.kind == "static_method":
                name, receiver, module_level = lower_camel(bound.vesk_name) + capitalised(signature.name), None, True
            elif bound.shape == "enum":
                name, receiver, module_level = lower_camel(bound.vesk_name) + capitalised(signature.name), "receiver", True
            else:
                name, receiver, module_level = signature.name, "this", False
        vesk_parameters = [(f"arg{i}", names.vesk(p)) for i, p in enumerate(parameters)]
        if receiver == "receiver":
            generic = "<" + ", ".join(own) + ">" if own else ""
            vesk_parameters.insert(0, ("receiver", bound.vesk_name + generic))
            type_parameters = own + type_parameters
        made.append(Function(member, owner, signature.kind, signature.name, host_descriptor, name, type_parameters,
                             vesk_parameters, vesk_result, receiver, module_level))
    _suffix_collisions(made)
    for function in made:
        function.call_id = _call_id(bound, function)
    if own_view:
        replaced = inherited(bound, registry, names.package, {})
        for function in made:
            if function.module_level or _key(function) not in replaced:
                continue
            if replaced[_key(function)].result == function.result:
                function.override = True
            else:
                # A narrower result cannot replace the parent's method: the member keeps a name of its own.
                function.name = _suffixed(function)
                function.call_id = _call_id(bound, function)
        made += [_imported(f, names) for f in _redeclared(made, replaced)]
    return made


_MARKED = re.compile("\x01([^\x02]*)\.([^.\x02]+)\x02")


def _imported(function: Function, names: Names) -> Function:
    """A function whose types were named for another text, named again for the text of `names`."""
    def rename(vesk: str) -> str:
        return _MARKED.sub(lambda m: names.declared(m.group(1), m.group(2)), vesk)
    return replace(function, parameters=[(n, rename(t)) for n, t in function.parameters],
                   result=rename(function.result))


def _redeclared(made: list[Function], replaced: dict[tuple, Function]) -> list[Function]:
    """Vesk hides inherited methods by name: a type that declares a method of an inherited name declares the
    inherited overloads again, each calling the adapter of its declaring type."""
    names = {f.name for f in made if not f.module_level}
    keys = {_key(f) for f in made if not f.module_level}
    return [replace(parent, override=True, redeclared=True) for key, parent in replaced.items()
            if key[0] in names and key not in keys]


def _key(function: Function) -> tuple:
    return function.name, tuple(t for _, t in function.parameters)


def inherited(bound: BoundType, registry: Registry, package: str, bindings: dict[str, HostType]) -> dict[tuple, Function]:
    """The methods of every bound supertype, with this type's arguments, by (name, parameter types); each keeps
    the Vesk name and call id of its declaring type's own text."""
    keys: dict[tuple, Function] = {}
    for supertype in bound.header.extends + bound.header.implements:
        parent = registry.find(supertype.name, bound.module)
        if parent is None:
            continue
        arguments = [a.substitute(bindings) for a in supertype.arguments]
        binding = dict(zip((p.name for p in parent.header.type_parameters), arguments))
        keys.update(inherited(parent, registry, package, binding))
        names = Names(registry, package, bound.module)
        # The same members in the same order: seen with this type's arguments, and in the parent's own text.
        for seen, own in zip(functions_of(parent, names, binding), functions_of(parent, names)):
            if not seen.module_level and not own.redeclared:
                keys[_key(seen)] = replace(seen, name=own.name, call_id=own.call_id)
    return keys


def _suffix_collisions(functions: list[Function]) -> None:
    """Members that would give one Vesk signature each get "Java", their parameter names, "Java", a digest."""
    by_signature: dict[tuple, list[Function]] = {}
    for function in functions:
        types = tuple(t for n, t in function.parameters if n != "receiver")
        by_signature.setdefault((function.module_level, function.name, types), []).append(function)
    for group in by_signature.values():
        if len(group) < 2:
            continue
        for function in group:
            function.name = _suffixed(function)


def _suffixed(function: Function) -> str:
    names = "".join(bare_name(t) for n, t in function.parameters if n != "receiver")
    digest = sha256(function.host_name + function.descriptor)[:8]
    return f"{function.name}Java{names}Java{digest}"


def _call_id(bound: BoundType, function: Function) -> str:
    signature = (f"{bound.vesk_package}.{bound.vesk_name}.{function.name}("
                 + ",".join(bare_name(t) for _, t in function.parameters) + "):" + bare_name(function.result))
    return ":".join([SCHEME, bound.module.digest, sha256(signature), function.kind, function.owner,
                     function.host_name, function.descriptor])

