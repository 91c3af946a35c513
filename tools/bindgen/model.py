"""The host descriptions read into binding modules and types, with the naming rules.

Every description (one module) is read first, so that a type of one module can name a
type of another: the registry holds every described type by its host binary name.
"""

from __future__ import annotations

import hashlib
import json
from dataclasses import dataclass, field
from pathlib import Path

from host_types import (
    DescriptionError,
    Header,
    HostType,
    Signature,
    TypeParameter,
    parse_header,
    parse_signature,
    parse_type,
)

# Host types whose Vesk names differ from their simple names.
RENAMED = {
    "java.util.List": "JavaList",
    "java.util.Map": "JavaMap",
    "java.util.Set": "JavaSet",
    "java.lang.Void": "JavaVoid",
}

SCHEME = "java-v19"


def sha256(text: str) -> str:
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def lower_camel(name: str) -> str:
    return name[:1].lower() + name[1:]


def capitalised(name: str) -> str:
    return name[:1].upper() + name[1:]


def simple_name(binary: str) -> str:
    """The Vesk simple name of a host class: its own name, nested names joined by "_"."""
    if binary in RENAMED:
        return RENAMED[binary]
    return binary.rsplit(".", 1)[-1].replace("$", "_")


@dataclass
class Callback:
    """A host functional interface that Vesk code passes as a function."""

    header: Header
    method: Signature
    cpp_face: str
    cpp_class: str


@dataclass
class Member:
    signature: Signature
    cpp: str | None  # the C++ expression of a linked member; none leaves it declared only
    number: int | None = None  # the entry's number in the whole table: its adapter is `Call<number>`
    # Set by the author only for a member that provably neither calls back nor blocks: its
    # callers keep the run's lock instead of lending it out.
    runs_inline: bool = False


@dataclass
class BoundType:
    module: "BindingModule"
    header: Header
    vesk_package: str
    vesk_name: str
    members: list[Member] = field(default_factory=list)
    constants: list[str] = field(default_factory=list)
    elements: list[str] = field(default_factory=list)
    markers: list[str] = field(default_factory=list)
    cpp_type: str | None = None
    cpp_class: str | None = None

    @property
    def binary(self) -> str:
        return self.header.name

    @property
    def shape(self) -> str:
        return self.header.shape


@dataclass
class ArrayHelper:
    module: "BindingModule"
    element: HostType
    vesk_package: str

    @property
    def element_name(self) -> str:
        return simple_name(self.element.name)

    @property
    def vesk_name(self) -> str:
        return "Java" + self.element_name + "Array"

    @property
    def descriptor(self) -> str:
        return "[L" + self.element.name.replace(".", "/") + ";"


@dataclass
class BindingModule:
    """A binding module, or one binding package (`package`) of a hand-written module (`name`).

    A binding package is its own binding module as far as call ids go (its digest names the
    package), but its texts are one package folder of the hand-written module: no manifest.
    """

    name: str
    version: int
    root: str
    target: str | None  # the manifest's target expression; none for a binding package
    source: Path
    package: str | None = None
    includes: list[str] = field(default_factory=list)
    # A C++ function every linked member runs through, given the member as a
    # callable (the thread a host library wants its members on); none: directly.
    through: str | None = None
    types: list[BoundType] = field(default_factory=list)
    arrays: list[ArrayHelper] = field(default_factory=list)

    @property
    def space(self) -> str:
        """The Vesk package the host root maps to: the binding package, or the module's name."""
        return self.package or self.name

    @property
    def digest(self) -> str:
        return sha256(f"{SCHEME}:{self.space}:{self.version}")

    @property
    def folder(self) -> str:
        return self.space.replace(".", "/")

    @property
    def cpp_name(self) -> str:
        return "".join(capitalised(part) for part in self.space.split("."))

    def vesk_package(self, host_package: str) -> str:
        """The space and the host package's remainder below the root; outside it, the whole host name."""
        if host_package == self.root:
            return self.space
        if host_package.startswith(self.root + "."):
            return self.space + host_package[len(self.root):]
        return self.space + "." + host_package


def _target(spec: dict) -> str:
    if "jdk" in spec:
        return f'jdkModule(name: "{spec["jdk"]}")'
    if "maven" in spec:
        group, artifact, version = spec["maven"].split(":")
        return f'mavenJar(group: "{group}", artifact: "{artifact}", version: "{version}")'
    if "local" in spec:
        return f'localJar(path: "{spec["local"]}")'
    raise DescriptionError("a module target is one of jdk, maven, local")


class Registry:
    """Every described module, type, array helper and callback, by host name."""

    def __init__(self) -> None:
        self.modules: list[BindingModule] = []
        # A host type may be bound by several modules (each gives it its own Vesk package): each
        # module sees its own binding, and otherwise the first module's.
        self.types: dict[str, BoundType] = {}
        self.own: dict[tuple[str, str], BoundType] = {}
        self.arrays: dict[str, ArrayHelper] = {}  # by element binary name
        self.callbacks: dict[str, Callback] = {}
        self.numbers: dict[int, str] = {}  # entry numbers taken, with the member that took each
        for line, method, face, cls in STANDARD_CALLBACKS:
            self.add_callback(line, method, face, cls)

    def add_callback(self, line: str, method: str, face: str, cls: str) -> None:
        header = parse_header(line)
        self.callbacks[header.name] = Callback(header, parse_signature(method), face, cls)

    def read(self, path: Path) -> BindingModule:
        try:
            data = json.loads(path.read_text(encoding="utf-8"))
        except json.JSONDecodeError as failure:
            raise DescriptionError(f"{path}: {failure}") from failure
        package = data.get("package")
        if package is not None and not package.startswith(data["module"] + "."):
            raise DescriptionError(f"{path}: the package {package} is not inside the module {data['module']}")
        if package is None and "target" not in data:
            raise DescriptionError(f"{path}: a binding module names its target")
        module = BindingModule(
            name=data["module"],
            version=int(data["version"]),
            root=data["root"],
            target=_target(data["target"]) if package is None else None,
            source=path,
            package=package,
            includes=list(data.get("includes", [])),
            through=data.get("through"),
        )
        for callback in data.get("callbacks", []):
            self.add_callback(callback["type"], callback["method"], callback["cpp"]["face"], callback["cpp"]["class"])
        for spec in data.get("types", []):
            header = parse_header(spec["type"])
            if (module.space, header.name) in self.own:
                raise DescriptionError(f"{path}: {header.name} is described twice")
            package = header.name.rsplit(".", 1)[0]
            bound = BoundType(
                module=module,
                header=header,
                vesk_package=module.vesk_package(package),
                vesk_name=spec.get("alias", simple_name(header.name)),
                constants=list(spec.get("constants", [])),
                elements=list(spec.get("elements", [])),
                markers=list(spec.get("markers", [])),
                cpp_type=spec.get("cpp", {}).get("type"),
                cpp_class=spec.get("cpp", {}).get("class"),
            )
            for entry in spec.get("members", []):
                line, cpp, number, runs_inline = ((entry, None, None, False) if isinstance(entry, str)
                                                  else (entry["sig"], entry.get("cpp"), entry.get("n"),
                                                        entry.get("inline", False)))
                if not isinstance(runs_inline, bool) or (runs_inline and cpp is None):
                    raise DescriptionError(f"{path}: {header.name}.{line}: \"inline\" is true or false, "
                                           "on a linked member only")
                try:
                    bound.members.append(Member(parse_signature(line), cpp, number, runs_inline))
                except DescriptionError as failure:
                    raise DescriptionError(f"{path}: {header.name}: {failure}") from failure
                if number is not None:
                    if number in self.numbers:
                        raise DescriptionError(f"{path}: {header.name}.{line}: entry number {number} is "
                                               f"{self.numbers[number]}'s")
                    self.numbers[number] = f"{header.name}.{line}"
            module.types.append(bound)
            self.own[(module.space, header.name)] = bound
            self.types.setdefault(header.name, bound)
        for element in data.get("arrays", []):
            helper = ArrayHelper(module, parse_type(element), module.space)
            module.arrays.append(helper)
            self.arrays[helper.element.name] = helper
        self.modules.append(module)
        return module

    def find(self, binary: str, module: "BindingModule | None" = None) -> BoundType | None:
        """The binding of a host type as `module` sees it: its own, else one of another binding package of the
        same hand-written module (which needs no dependency), else the first module's."""
        if module is not None and (module.space, binary) in self.own:
            return self.own[(module.space, binary)]
        if module is not None and module.package:
            for other in self.modules:
                if other.package and other.name == module.name and (other.space, binary) in self.own:
                    return self.own[(other.space, binary)]
        return self.types.get(binary)

    def type_parameters(self, binary: str) -> list[TypeParameter]:
        if binary in self.types:
            return self.types[binary].header.type_parameters
        if binary in self.callbacks:
            return self.callbacks[binary].header.type_parameters
        raise DescriptionError(f"unknown host type {binary}")


# The host's functional interfaces, with the C++ face and class of each.
STANDARD_CALLBACKS = [
    ("interface java.lang.Runnable", "void run()", "vesk::jvm::Runnable", "vesk::jvm::library().runnable"),
    ("interface java.util.function.Supplier<T>", "T get()", "vesk::jvm::Supplier", "vesk::jvm::library().supplier"),
    ("interface java.util.function.Consumer<T>", "void accept(T)", "vesk::jvm::Consumer",
     "vesk::jvm::library().consumer"),
    ("interface java.util.function.Function<T, R>", "R apply(T)", "vesk::jvm::Function",
     "vesk::jvm::library().function"),
    ("interface java.util.function.BiConsumer<T, U>", "void accept(T, U)", "vesk::jvm::BiConsumer",
     "vesk::jvm::library().biConsumer"),
    ("interface java.util.function.BiFunction<T, U, R>", "R apply(T, U)", "vesk::jvm::BiFunction",
     "vesk::jvm::library().biFunction"),
    ("interface java.util.Comparator<T>", "int compare(T, T)", "vesk::jvm::Comparator",
     "vesk::jvm::library().comparator"),
]


def read_all(paths: list[Path]) -> Registry:
    registry = Registry()
    for path in sorted(paths):
        registry.read(path)
    return registry
