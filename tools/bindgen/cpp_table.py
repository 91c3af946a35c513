"""The call table of the binding runtime: one adapter per linked member, over the C++ host code.

A member is linked when its description gives a C++ expression ("cpp"); `$this` names the
receiver and `$0`, `$1`, ... the parameters, read and tested in order as the adapter contract
fixes. Every other member stays declared in the Vesk texts only, and calling it fails with
the runtime's unknown-call failure.
"""

from __future__ import annotations

import re

from host_types import DescriptionError, HostType
from members import Function, Names, functions_of
from model import ArrayHelper, BindingModule, BoundType, Registry
from vesk_texts import array_ids

_READS = {
    "int": "args.intValue({i})",
    "boolean": "args.booleanValue({i})",
    "double": "args.doubleValue({i})",
    "long": "args.longValue({i})",
    "char": "args.charValue({i})",
}
_RESULTS = {
    "int": "return bridge::boxResult(static_cast<std::int32_t>({e}));",
    "boolean": "return bridge::boxResult(static_cast<bool>({e}));",
    "double": "return bridge::boxResult(static_cast<double>({e}));",
    "long": "return jvm::Long::of({e});",
    "char": "return std::make_shared<jvm::Character>({e});",
}
_PRIMITIVE_CONSTANTS = {
    "boolean": "BOOLEAN", "byte": "BYTE", "short": "SHORT", "int": "INT", "long": "LONG", "float": "FLOAT",
    "double": "DOUBLE", "char": "CHAR", "void": "VOID",
}
_BOXES = {
    "java.lang.Boolean": "BOOLEAN", "java.lang.Integer": "INT", "java.lang.Long": "LONG",
    "java.lang.Double": "DOUBLE", "java.lang.Character": "CHAR",
}


def _cpp_string(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class _Types:
    """Binding types as C++ expressions over `bridge::table` (`t::`)."""

    def __init__(self, registry: Registry, module: BindingModule):
        self.registry = registry
        self.module = module

    def of(self, host: HostType, variables: dict[str, HostType | None]) -> str:
        if host.array:
            return f"t::array({self.of(host.element, variables)})"
        if host.primitive:
            return f"t::primitive(bridge::JavaPrimitive::{_PRIMITIVE_CONSTANTS[host.name]})"
        if host.wildcard:
            return self.of(host.bound or HostType("java.lang.Object"), variables)
        if host.variable:
            bound = variables.get(host.name) or HostType("java.lang.Object")
            return f"t::variable({_cpp_string(host.name)}, {self.of(bound, {})})"
        if host.name in _BOXES:
            return f"t::boxed({_cpp_string(host.name)}, bridge::JavaPrimitive::{_BOXES[host.name]})"
        if host.name in self.registry.callbacks:
            callback = self.registry.callbacks[host.name]
            bindings = dict(zip((p.name for p in callback.header.type_parameters), host.arguments))
            inner = {p.name: p.bound for p in callback.header.type_parameters}
            method = callback.method
            parameters = ", ".join(self.of(p.substitute(bindings), inner) for p in method.parameters)
            result = self.of(method.result.substitute(bindings), inner)
            return (f"t::callback({_cpp_string(host.name)}, {_cpp_string(method.name)}, {{{parameters}}}, "
                    f"{result})")
        return f"t::reference({_cpp_string(host.name)}, bridge::JavaReferenceKind::{self.kind(host.name)})"

    def kind(self, binary: str) -> str:
        if binary == "java.lang.String":
            return "STRING"
        if binary == "java.lang.Class":
            return "CLASS"
        if binary == "java.lang.Object":
            return "OBJECT"
        bound = self.registry.find(binary, self.module)
        if bound is not None and bound.shape == "enum":
            return "ENUM"
        if bound is not None and bound.header.closable:
            return "RESOURCE"
        return "OPAQUE"


def result_kind(bound: BoundType, function: Function, registry: Registry, module: BindingModule) -> str:
    """What a caller gets back: a scalar's name, "void", "text", or a reference's binding kind."""
    if function.kind == "constructor":
        return _Types(registry, module).kind(bound.binary)
    result = function.member.signature.result
    if result.primitive:
        return result.name
    if result.name == "java.lang.String":
        return "text"
    if result.variable:
        return "variable"
    return _Types(registry, module).kind(result.name)


def _face(host: HostType, registry: Registry, module: BindingModule) -> tuple[str, str]:
    """The C++ type an adapter reads a reference as, and the host class it tests it against."""
    if host.variable or host.wildcard or host.name == "java.lang.Object":
        return "jvm::Object", "jvm::library().object"
    if host.name == "java.lang.String":
        return "jvm::String", "jvm::library().string"
    if host.name == "java.lang.Class":
        return "jvm::Class", "jvm::library().classClass"
    if host.name in registry.callbacks:
        callback = registry.callbacks[host.name]
        return callback.cpp_face, callback.cpp_class
    bound = registry.find(host.name, module)
    if bound is None or bound.cpp_type is None or bound.cpp_class is None:
        raise DescriptionError(f"{host.name} has no C++ type for a linked member")
    return bound.cpp_type, bound.cpp_class


def _adapter_head(index: int, count: int) -> list[str]:
    """An adapter's class and the head of its body, which reads `count` values through `args`."""
    reads = "const bridge::DirectCallArgs& args" if count else "const bridge::DirectCallArgs& /*args*/"
    return [f"class Call{index} final : public bridge::TableCall<Call{index}, {count}> {{", "public:",
            f"    static jvm::Ref call({reads}) {{"]


def _adapter(index: int, bound: BoundType, function: Function, registry: Registry) -> list[str]:
    signature = function.member.signature
    declaring = signature.declared_by
    bindings = {}
    if declaring is not None:
        parameters = registry.type_parameters(declaring.name)
        bindings = dict(zip((p.name for p in parameters), declaring.arguments))
    hosts = [p.substitute(bindings) for p in signature.parameters]
    receiver = 1 if function.kind == "instance_method" else 0
    count = receiver + len(hosts)
    lines = _adapter_head(index, count)
    expression = function.member.cpp
    if receiver:
        face, cls = _face(HostType(bound.binary), registry, bound.module)
        lines.append(f"        auto* const self = args.borrowed<{face}>(0, *{cls});")
    for i, host in enumerate(hosts):
        position = i + receiver
        if host.primitive:
            if host.name not in _READS:
                raise DescriptionError(f"{bound.binary}.{signature.name}: no C++ read of {host.name}")
            read = _READS[host.name].format(i=position)
        else:
            face, cls = _face(host, registry, bound.module)
            read = f"args.reference<{face}>({position}, *{cls})"
        lines.append(f"        const auto v{i} = {read};")
    expression = expression.replace("$this", "bridge::receiver(self)")
    expression = re.sub(r"\$(\d+)", lambda m: f"v{m.group(1)}", expression)
    result = signature.result.substitute(bindings)
    body: list[str] = []
    if function.kind == "constructor":
        body.append(f"        return {expression};")
    elif result.primitive and result.name == "void":
        body += [f"        {expression};", "        return nullptr;"]
    elif result.primitive:
        if result.name not in _RESULTS:
            raise DescriptionError(f"{bound.binary}.{signature.name}: no C++ result of {result.name}")
        body.append("        " + _RESULTS[result.name].format(e=expression))
    elif result.name == "java.lang.String":
        body.append(f"        return t::text({expression});")
    else:
        body.append(f"        return {expression};")
    through = bound.module.through
    if through is None:
        lines += body
    else:
        # The arguments are read on the calling thread; the member runs where `through` puts it.
        lines.append(f"        return {through}([&]() -> jvm::Ref {{")
        lines += ["    " + line for line in body]
        lines.append("        });")
    lines += ["    }", "};", ""]
    return lines


def _callable(bound: BoundType, function: Function, types: _Types, registry: Registry) -> str:
    signature = function.member.signature
    declaring = signature.declared_by
    declaring_parameters = (registry.type_parameters(declaring.name) if declaring is not None
                            else bound.header.type_parameters)
    variables = {p.name: p.bound for p in [*declaring_parameters, *signature.type_parameters]}
    parameters = ", ".join(types.of(p, variables) for p in signature.parameters)
    result = types.of(HostType(bound.binary) if function.kind == "constructor" else signature.result, variables)
    ownership = "BORROWED" if signature.borrowed else "OWNED"
    return (f"{{.owner = {_cpp_string(function.owner)}, .name = {_cpp_string(function.host_name)}, "
            f".descriptor = {_cpp_string(function.descriptor)}, "
            f".kind = bridge::JavaCallableKind::{function.kind.upper()}, .parameters = {{{parameters}}}, "
            f".returnType = {result}, .ownership = bridge::JavaResourceOwnership::{ownership}}}")


_ARRAY_KINDS = [("array_length", "length"), ("array_get", "get"), ("array_set", "set"),
                ("array_constructor", "<array>")]


def _array_adapters(helper: ArrayHelper, first: int) -> list[tuple[str, str, list[str]]]:
    """The four adapters of a reference array type, over `jvm::Array`."""
    array = f"t::arrayClass({_cpp_string(helper.descriptor.replace('/', '.'))})"
    bodies = {
        "array_length": (1, [f"        auto* const self = args.borrowed<jvm::Array>(0, *{array});",
                             "        return bridge::boxResult(bridge::receiver(self).length());"]),
        "array_get": (2, [f"        auto* const self = args.borrowed<jvm::Array>(0, *{array});",
                          "        const auto index = args.intValue(1);",
                          "        return bridge::receiver(self).get(index);"]),
        "array_set": (3, [f"        auto* const self = args.borrowed<jvm::Array>(0, *{array});",
                          "        const auto index = args.intValue(1);",
                          "        const auto value = args.reference<jvm::Object>(2, *jvm::library().object);",
                          "        bridge::receiver(self).set(index, value);", "        return nullptr;"]),
        "array_constructor": (1, [f"        return std::make_shared<jvm::Array>({array}, args.intValue(0));"]),
    }
    made = []
    for offset, (kind, member) in enumerate(_ARRAY_KINDS):
        count, body = bodies[kind]
        lines = [*_adapter_head(first + offset, count), *body, "    }", "};", ""]
        made.append((kind, member, lines))
    return made


def _inline_refusal(bound: BoundType, function: Function, registry: Registry) -> str | None:
    """Why a member marked inline cannot run with the run's lock kept, or None when it can."""
    if bound.module.through is not None:
        return f"it runs through {bound.module.through}, which waits for another thread"
    for parameter in function.member.signature.parameters:
        if parameter.name in registry.callbacks:
            return f"it takes a guest function ({parameter.name})"
    return None


def _array_function(module: BindingModule, helper: ArrayHelper, kind: str, member: str) -> tuple[str, str]:
    """The call id and declaration of one array member, as the Vesk text names it."""
    element = f"t::reference({_cpp_string(helper.element.name)}, bridge::JavaReferenceKind::{_element_kind(helper)})"
    integer = "t::primitive(bridge::JavaPrimitive::INT)"
    shapes = {
        "array_length": ("()I", "", integer),
        "array_get": ("(I)" + helper.descriptor[1:], integer, element),
        "array_set": (f"(I{helper.descriptor[1:]})V", f"{integer}, {element}", "t::primitive(bridge::JavaPrimitive::VOID)"),
        "array_constructor": ("(I)" + helper.descriptor, integer, f"t::array({element})"),
    }
    desc, parameters, result = shapes[kind]
    call_id = array_ids(module, helper)[kind]
    declaration = (f"{{.owner = {_cpp_string(helper.descriptor)}, .name = {_cpp_string(member)}, "
                   f".descriptor = {_cpp_string(desc)}, .kind = bridge::JavaCallableKind::{kind.upper()}, "
                   f".parameters = {{{parameters}}}, .returnType = {result}}}")
    return call_id, declaration


def _element_kind(helper: ArrayHelper) -> str:
    return {"java.lang.String": "STRING", "java.lang.Class": "CLASS"}.get(helper.element.name, "OPAQUE")


def module_source(module: BindingModule, registry: Registry, description: str) -> str:
    """The C++ source of one module's linked calls and linked classes."""
    types = _Types(registry, module)
    adapters: list[str] = []
    links: list[str] = []
    index = 0
    linked = [(bound, function) for bound in module.types
              for function in functions_of(bound, Names(registry, bound.vesk_package, module))
              if function.member.cpp is not None and not function.redeclared]
    numbered = {function.member.number is not None for _, function in linked}
    if len(numbered) > 1:
        # Counted and given numbers could meet: a module numbers all its linked entries or none.
        raise DescriptionError(f"{module.source}: some linked members have entry numbers and some do not")
    for bound, function in linked:
        number = index if function.member.number is None else function.member.number
        adapters += _adapter(number, bound, function, registry)
        links.append(f"    t::link(calls, {_cpp_string(function.call_id)},")
        links.append(f"            {_callable(bound, function, types, registry)},")
        if function.member.runs_inline:
            refusal = _inline_refusal(bound, function, registry)
            if refusal is not None:
                raise DescriptionError(f"{module.source}: {bound.binary}.{function.host_name} cannot be inline: "
                                       f"{refusal}")
            links.append(f"            std::make_shared<const Call{number}>(), t::runsInline);")
        else:
            links.append(f"            std::make_shared<const Call{number}>());")
        index = max(index, number) + 1
    for helper in module.arrays:
        for kind, member, adapter in _array_adapters(helper, index):
            adapters += adapter
            function = _array_function(module, helper, kind, member)
            links.append(f"    t::link(calls, {_cpp_string(function[0])},")
            links.append(f"            {function[1]},")
            links.append(f"            std::make_shared<const Call{index}>());")
            index += 1
    classes: list[str] = []
    enums: list[str] = []
    coordinate = f"coordinates::ModuleCoordinate({_cpp_string(module.name)}, {module.version})"
    for bound in module.types:
        if bound.cpp_class is None:
            continue
        nominal = (f"bridge::JarBindingClassReference::Nominal::of({coordinate}, {_cpp_string(bound.vesk_package)}, "
                   f"{_cpp_string(bound.vesk_name)})")
        classes.append(f"    out.emplace_back({nominal}, {bound.cpp_class});")
        if bound.shape == "interface":
            # The interface's value class is the concrete type its host objects are wrapped as.
            companion = (f"bridge::JarBindingClassReference::Nominal::of({coordinate}, "
                         f"{_cpp_string(bound.vesk_package)}, {_cpp_string(bound.vesk_name + 'BindingValue')})")
            classes.append(f"    out.emplace_back({companion}, {bound.cpp_class});")
        if bound.shape == "enum":
            variants = ", ".join(f"{{{_cpp_string(c)}, {_cpp_string(c)}}}" for c in sorted(bound.constants))
            enums.append(f"    constants.emplace({nominal}, bridge::LinkedJavaClasses::Variants{{{variants}}});")
    name = module.cpp_name
    lines = [f"// Generated by tools/bindgen/bindgen.py from {description}: edit the description instead.",
             '#include "bridge/generated_table.hpp"', ""]
    lines += [f'#include "{include}"' for include in module.includes]
    lines += ["", "namespace vesk::generated::binding {", "namespace {", "", "namespace t = bridge::table;", ""]
    lines += adapters
    lines += ["}  // namespace", "", f"void link{name}(bridge::JvmJarBindingRuntime::LinkedCalls& calls) {{"]
    lines += links if links else ["    static_cast<void>(calls);"]
    lines += ["}", "", f"void classes{name}(bridge::LinkedJavaClasses::Classes& out, "
              "bridge::LinkedJavaClasses::EnumConstants& constants) {"]
    lines += classes or ["    static_cast<void>(out);"]
    lines += enums or ["    static_cast<void>(constants);"]
    lines += ["}", "", "}  // namespace vesk::generated::binding", ""]
    return "\n".join(lines)


def index_source(modules: list[BindingModule]) -> str:
    """The whole table: every module's linked calls and classes."""
    lines = ["// Generated by tools/bindgen/bindgen.py: the binding table of every described module.",
             '#include "bridge/generated_table.hpp"', "", "namespace vesk::generated::binding {", ""]
    for module in modules:
        lines.append(f"void link{module.cpp_name}(bridge::JvmJarBindingRuntime::LinkedCalls& calls);")
        lines.append(f"void classes{module.cpp_name}(bridge::LinkedJavaClasses::Classes& out, "
                     "bridge::LinkedJavaClasses::EnumConstants& constants);")
    lines += ["", "bridge::JvmJarBindingRuntime::LinkedCalls linkedCalls() {",
              "    bridge::JvmJarBindingRuntime::LinkedCalls calls;"]
    lines += [f"    link{m.cpp_name}(calls);" for m in modules]
    lines += ["    return calls;", "}", "", "bridge::LinkedJavaClasses linkedClasses() {",
              "    bridge::LinkedJavaClasses::Classes classes;", "    bridge::LinkedJavaClasses::EnumConstants constants;"]
    lines += [f"    classes{m.cpp_name}(classes, constants);" for m in modules]
    lines += ["    return bridge::LinkedJavaClasses(std::move(classes), std::move(constants));", "}", "",
              "}  // namespace vesk::generated::binding", ""]
    return "\n".join(lines)
