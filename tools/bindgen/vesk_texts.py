"""The Vesk binding module texts: one text per bound type, the array helpers and the manifest."""

from __future__ import annotations

import re

from host_types import DescriptionError, HostType, parse_type
from members import Function, Names, functions_of
from model import ArrayHelper, BindingModule, BoundType, Registry, SCHEME, sha256

INDENT = "    "
# Vesk's reserved words: a host name that is one is written in backticks.
KEYWORDS = set("""annotation break case catch class constructor continue else enum extends extension false finally for fun
if implements import in interface internal let null override package private property public return struct super
switch this throw true try var while yield""".split())


def identifier(name: str) -> str:
    return f"`{name}`" if name in KEYWORDS else name
_MARK = re.compile("\x01([^\x02]*)\x02")


def _call(function: Function, body_indent: str) -> str:
    arguments = [f'call: "{function.call_id}"']
    values = ([function.receiver] if function.receiver else []) + [n for n, _ in function.parameters
                                                                    if n != "receiver"]
    arguments += [f"arg{i}: {value}" for i, value in enumerate(values)]
    count = len(values)
    if function.void:
        return f"{body_indent}__jarInvokeVoid{count}({', '.join(arguments)})"
    return f"{body_indent}return __jarInvoke{count}<{function.result}>({', '.join(arguments)})"


def _function(function: Function, indent: str) -> list[str]:
    generic = "<" + ", ".join(function.type_parameters) + ">" if function.type_parameters else ""
    parameters = ", ".join(f"{n}: {t}" for n, t in function.parameters)
    result = "" if function.void else f": {function.result}"
    visibility = "public " if function.module_level else "override " if function.override else ""
    return [f"{indent}{visibility}fun {identifier(function.name)}{generic}({parameters}){result} {{",
            _call(function, indent + INDENT), f"{indent}}}"]


def _generic(bound: BoundType) -> str:
    parameters = bound.header.type_parameters
    return "<" + ", ".join(p.name for p in parameters) + ">" if parameters else ""


def _supertypes(names: Names, hosts: list[HostType], registry: Registry) -> list[str]:
    """The bound supertypes: described types only (the root class and callbacks are not bound)."""
    return [names.vesk(h, top=False) for h in hosts if registry.find(h.name, names.module) is not None]


def _interface(bound: BoundType, names: Names, registry: Registry) -> list[str]:
    generic = _generic(bound)
    supers = _supertypes(names, bound.header.extends, registry)
    extends = " extends " + ", ".join(supers) if supers else ""
    lines = [f"public interface {bound.vesk_name}{generic}{extends} {{"]
    functions = functions_of(bound, names)
    lines += _members(functions, module_level=False)
    lines.append("}")
    lines += ["", f"private class {bound.vesk_name}BindingToken {{", "}", "",
              f"private class {bound.vesk_name}BindingValue{generic} implements {bound.vesk_name}{generic} {{",
              f"{INDENT}constructor(token: {bound.vesk_name}BindingToken) {{", f"{INDENT}}}", "}"]
    lines += _module_functions(functions)
    return lines


def _members(functions: list[Function], module_level: bool) -> list[str]:
    lines: list[str] = []
    for function in functions:
        if function.module_level == module_level:
            lines += _function(function, "" if module_level else INDENT)
    return lines


def _module_functions(functions: list[Function]) -> list[str]:
    lines: list[str] = []
    for function in functions:
        if function.module_level:
            lines += [""] + _function(function, "")
    return lines


def _class(bound: BoundType, names: Names, registry: Registry) -> list[str]:
    generic = _generic(bound)
    superclass = _supertypes(names, bound.header.extends, registry)
    interfaces = _supertypes(names, bound.header.implements, registry)
    head = f"public class {bound.vesk_name}{generic}"
    if superclass:
        head += " extends " + superclass[0]
    if interfaces:
        head += " implements " + ", ".join(interfaces)
    lines = [head + " {", f"{INDENT}constructor(token: __JarBindingToken) {{"]
    if superclass:
        lines.append(f"{INDENT}{INDENT}super(token)")
    lines.append(f"{INDENT}}}")
    functions = functions_of(bound, names)
    lines += _members(functions, module_level=False)
    lines.append("}")
    return lines + _module_functions(functions)


def _enum(bound: BoundType, names: Names) -> list[str]:
    lines = [f"public enum {bound.vesk_name} {{"]
    lines += [f"{INDENT}{constant}," for constant in sorted(bound.constants)]
    lines.append("}")
    return lines + _module_functions(functions_of(bound, names))


def _annotation_value(host: HostType, text: str, names: Names) -> str:
    """A host default as a Vesk expression: "{a, b}" a list, a bare constant its enum's variant."""
    text = text.strip()
    if text.startswith("{") and text.endswith("}"):
        inner = text[1:-1].strip()
        parts = [p.strip() for p in _split_list(inner)] if inner else []
        return "[" + ", ".join(_annotation_value(host.element, p, names) for p in parts) + "]"
    if re.fullmatch(r"[A-Z][A-Z0-9_]*", text) and names.registry.find(host.name, names.module) is not None:
        return f"{names.vesk(host, top=False)}.{text}"
    return text


def _split_list(text: str) -> list[str]:
    parts, depth, current, quoted = [], 0, "", False
    for ch in text:
        if ch == '"':
            quoted = not quoted
        if not quoted and ch == "," and depth == 0:
            parts.append(current)
            current = ""
            continue
        current += ch
    return parts + [current]


def _annotation_type(host: HostType, names: Names) -> str:
    if host.array:
        return f"List<{_annotation_type(host.element, names)}>"
    if host.name == "java.lang.Class":
        return "Class<?>"
    return names.vesk(host, top=False)


def _annotation(bound: BoundType, names: Names) -> list[str]:
    markers = [names.declared("std.annotation", marker) for marker in bound.markers]
    implements = " implements " + ", ".join(markers) if markers else ""
    elements = []
    for element in bound.elements:
        declaration, _, default = element.partition("=")
        type_text, name = declaration.strip().rsplit(" ", 1)
        host = parse_type(type_text)
        elements.append((name, host, default.strip() or None))
    elements.sort(key=lambda e: e[0])
    lines = [f"public annotation {bound.vesk_name}{implements} {{"]
    for name, host, default in elements:
        nullable = "" if default is not None else "?"
        lines.append(f"{INDENT}let {identifier(name)}: {_annotation_type(host, names)}{nullable}")
    if elements:
        parameters = ", ".join(f"{identifier(n)}: {_annotation_type(h, names)}? = null" for n, h, _ in elements)
        lines += ["", f"{INDENT}constructor({parameters}) {{"]
        for name, host, default in elements:
            own = identifier(name)
            value = own if default is None else f"{own} ?? {_annotation_value(host, default, names)}"
            lines.append(f"{INDENT}{INDENT}this.{own} = {value}")
        lines.append(f"{INDENT}}}")
    lines.append("}")
    return lines


def array_ids(module: BindingModule, helper: ArrayHelper) -> dict[str, str]:
    """The call ids of an array type's four members, by kind."""
    name = helper.vesk_name
    element = helper.element_name
    signatures = {
        "array_length": ("length", "()I", f"{name}.size():Integer"),
        "array_get": ("get", "(I)" + helper.descriptor[1:], f"{name}.get(Integer):{element}"),
        "array_set": ("set", f"(I{helper.descriptor[1:]})V", f"{name}.set(Integer,{element}):Void"),
        "array_constructor": ("<array>", "(I)" + helper.descriptor, f"{name}New(Integer):{name}"),
    }
    return {kind: ":".join([SCHEME, module.digest, sha256(f"{helper.vesk_package}.{signature}"), kind,
                            helper.descriptor, member, desc])
            for kind, (member, desc, signature) in signatures.items()}


def _arrays(module: BindingModule, names: Names) -> list[str]:
    lines: list[str] = []
    for helper in module.arrays:
        name = helper.vesk_name
        element = names.vesk(helper.element)
        ids = array_ids(module, helper)
        if lines:
            lines.append("")
        lines += [
            f"private class {name}BindingToken {{", "}", "",
            f"public class {name} {{",
            f"{INDENT}constructor(token: {name}BindingToken) {{", f"{INDENT}}}",
            f"{INDENT}fun size(): Integer {{",
            f'{INDENT}{INDENT}return __jarInvoke1<Integer>(call: "{ids["array_length"]}", arg0: this)', f"{INDENT}}}",
            f"{INDENT}fun get(index: Integer): {element} {{",
            f'{INDENT}{INDENT}return __jarInvoke2<{element}>(call: "{ids["array_get"]}", arg0: this, arg1: index)',
            f"{INDENT}}}",
            f"{INDENT}fun set(index: Integer, value: {element}) {{",
            f'{INDENT}{INDENT}__jarInvokeVoid3(call: "{ids["array_set"]}", arg0: this, arg1: index, arg2: value)',
            f"{INDENT}}}",
            "}", "",
            f"public fun {name[0].lower() + name[1:]}New(size: Integer): {name} {{",
            f'{INDENT}return __jarInvoke1<{name}>(call: "{ids["array_constructor"]}", arg0: size)', "}",
        ]
    return lines


def _resolve(lines: list[str], names: Names, own: set[str]) -> str:
    """Imports sorted by name; a simple name already taken gets "Imported" and a counter."""
    taken = set(own)
    chosen: dict[str, str] = {}
    imports: list[str] = []
    counter = 0
    for package, name in sorted(names.imports):
        qualified = f"{package}.{name}"
        if name in taken:
            counter += 1
            local = f"{name}Imported{counter}"
            imports.append(f"import {qualified} as {local}")
        else:
            local = name
            imports.append(f"import {qualified}")
        taken.add(local)
        chosen[qualified] = local
    body = "\n".join(lines)
    body = _MARK.sub(lambda m: chosen[m.group(1)], body)
    head = f"package {names.package}\n\n"
    if imports:
        head += "\n".join(imports) + "\n\n"
    return head + body + "\n"


def _render(bound: BoundType, registry: Registry) -> tuple[list[str], Names]:
    names = Names(registry, bound.vesk_package, bound.module)
    try:
        if bound.shape == "interface":
            lines = _interface(bound, names, registry)
        elif bound.shape == "class":
            lines = _class(bound, names, registry)
        elif bound.shape == "enum":
            lines = _enum(bound, names)
        else:
            lines = _annotation(bound, names)
    except DescriptionError as failure:
        raise DescriptionError(f"{bound.module.source}: {bound.binary}: {failure}") from failure
    return lines, names


def type_text(bound: BoundType, registry: Registry) -> str:
    lines, names = _render(bound, registry)
    # The types of the text's own package hide imports of their names.
    own = {other.vesk_name for other in bound.module.types if other.vesk_package == bound.vesk_package}
    return _resolve(lines, names, own)


def arrays_text(module: BindingModule, registry: Registry) -> str:
    names = Names(registry, module.space, module)
    lines = _arrays(module, names)
    return _resolve(lines, names, {h.vesk_name for h in module.arrays})


def type_path(bound: BoundType) -> str:
    return bound.vesk_package.replace(".", "/") + "/" + bound.vesk_name + ".vesk"


def module_dependencies(module: BindingModule, registry: Registry) -> list[BindingModule]:
    """The binding modules whose types this module's texts import."""
    used: set[str] = set()
    for bound in module.types:
        used |= {package for package, _ in _render(bound, registry)[1].imports}
    owners = {owner.space for owner in (module_of(package, registry) for package in used) if owner is not None}
    return [other for other in registry.modules if other is not module and other.space in owners]


def module_of(package: str, registry: Registry) -> BindingModule | None:
    """The module whose name is the longest prefix of a Vesk package."""
    candidates = [m for m in registry.modules if package == m.space or package.startswith(m.space + ".")]
    return max(candidates, key=lambda m: len(m.space), default=None)


def api_entries(module: BindingModule) -> list[str]:
    """The manifest's `jarType` entry of each bound type."""
    api = []
    for bound in module.types:
        members = ", ".join(f'"{m}"' for m in dict.fromkeys(member.signature.name for member in bound.members))
        entry = f'jarType(name: "{bound.binary}", members: [{members}]'
        borrowed = [m.signature.name for m in bound.members if m.signature.borrowed]
        if borrowed:
            entry += ", borrowed: [" + ", ".join(f'"{b}"' for b in dict.fromkeys(borrowed)) + "]"
        if bound.vesk_name != bound.binary.rsplit(".", 1)[-1].replace("$", "_"):
            entry += f', alias: "{bound.vesk_name}"'
        api.append(entry + ")")
    return api


def missing_api_entries(module: BindingModule, manifest: str) -> list[str]:
    """The entries of a binding package that its hand-written module's manifest lacks (spacing aside)."""
    flat = re.sub(r"\s+", " ", manifest).replace("[ ", "[").replace(" ]", "]")
    return [entry for entry in api_entries(module) if entry not in flat]


def manifest_text(module: BindingModule, registry: Registry) -> str:
    requirements = ['dependency(repository: "vesk", name: "std", version: 1)']
    requirements += [f'dependency(repository: "vesk", name: "{m.name}", version: {m.version})'
                     for m in module_dependencies(module, registry)]
    api = api_entries(module)
    lines = ["public fun manifest(): Module {", f"{INDENT}return module(", f'{INDENT * 2}name: "{module.name}",',
             f"{INDENT * 2}version: {module.version},", f'{INDENT * 2}exports: ["{module.name}"],',
             f"{INDENT * 2}dependencies: [", *[f"{INDENT * 3}{r}," for r in requirements], f"{INDENT * 2}],",
             f"{INDENT * 2}binding: jarBinding(", f"{INDENT * 3}target: {module.target},", f"{INDENT * 3}api: ["]
    lines += [f"{INDENT * 4}{entry}," for entry in api]
    lines += [f"{INDENT * 3}],", f"{INDENT * 2}),", f"{INDENT})", "}"]
    return "\n".join(lines) + "\n"


def module_texts(module: BindingModule, registry: Registry) -> dict[str, str]:
    """Every text of a module by its path below the modules folder; a binding package has no manifest of its own."""
    texts = {} if module.package else {f"{module.folder}/module.vesk": manifest_text(module, registry)}
    for bound in module.types:
        texts[type_path(bound)] = type_text(bound, registry)
    if module.arrays:
        texts[module.folder + "/JavaArrays.vesk"] = arrays_text(module, registry)
    return texts
