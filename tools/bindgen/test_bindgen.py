"""The rules the generated binding texts follow, over two small host descriptions."""

from __future__ import annotations

import json
import re
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from cpp_table import module_source  # noqa: E402
from host_types import DescriptionError  # noqa: E402
from model import read_all, sha256  # noqa: E402
from vesk_texts import module_texts  # noqa: E402

CORE = {
    "module": "host.core",
    "version": 2,
    "root": "org",
    "target": {"jdk": "org.core"},
    "types": [
        {"type": "interface org.util.Comparable<T>", "members": ["int compareTo(T)"]},
        {"type": "interface java.util.List<E>", "members": ["E get(int)", "void clear()", "int size()"]},
        {"type": "interface java.util.Map<K, V>", "members": ["java.util.Set<K> keySet()"]},
        {"type": "interface java.util.Set<E>", "members": ["boolean isEmpty()"]},
        {"type": "interface java.util.Map$Entry<K, V>", "members": ["K getKey()"]},
        {"type": "interface org.util.Closer", "members": ["void close()"]},
        {"type": "interface org.util.Holder extends org.util.Closer",
         "members": ["void close() from org.util.Closer"]},
        {"type": "interface org.util.Sink", "members": ["boolean add(java.lang.Object)"]},
        {"type": "interface org.util.Queue extends org.util.Sink", "members": ["void add(int, java.lang.Object)"]},
        {"type": "class org.math.Decimal implements org.util.Comparable<org.math.Decimal>",
         "members": ["new(java.lang.String)", "org.math.Decimal abs()", "org.math.Decimal abs(org.math.Mode)",
                     "int compareTo(T) from org.util.Comparable<org.math.Decimal>", "int compareTo(org.math.Decimal)",
                     "static <T> org.math.Decimal of(T)", "char first()", "java.lang.String text()",
                     "void each(java.util.function.Consumer<org.math.Decimal>)",
                     "java.lang.Class<T> kind()", "java.lang.String[] parts()"]},
        {"type": "enum org.math.Mode", "constants": ["UP", "DOWN", "CEILING"], "members": ["int rank()"]},
        {"type": "annotation other.meta.Size", "markers": ["FieldTarget", "RuntimeRetention"],
         "elements": ["java.lang.String message = \"{size}\"", "int min = 0", "java.lang.String[] tags = {\"a\", \"b\"}",
                      "org.math.Mode mode = UP", "java.lang.String id"]},
    ],
    "arrays": ["java.lang.String"],
}

EXTRA = {
    "module": "host.extra",
    "version": 1,
    "root": "net",
    "target": {"maven": "net.example:extra:1.0"},
    "types": [
        {"type": "interface net.one.Closer", "members": ["org.util.Closer other()"]},
        {"type": "interface net.one.Uses", "members": ["net.one.Closer mine()", "org.util.Closer theirs()"]},
        {"type": "interface net.two.Both", "members": ["org.util.Closer first()", "net.one.Closer second()"]},
    ],
}


class GeneratedTexts(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            for name, description in (("core", CORE), ("extra", EXTRA)):
                path = Path(folder) / f"{name}.json"
                path.write_text(json.dumps(description), encoding="utf-8")
                paths.append(path)
            registry = read_all(paths)
            cls.texts = {}
            for module in registry.modules:
                cls.texts.update(module_texts(module, registry))

    def text(self, path: str) -> str:
        if path not in self.texts:
            self.fail(f"no text {path}; texts: {sorted(self.texts)}")
        return self.texts[path]

    def test_rules(self) -> None:
        decimal = self.text("host/core/math/Decimal.vesk")
        rows = [
            ("a package below the root loses the root", "host/core/util/Closer.vesk", "package host.core.util\n"),
            ("a package outside the root keeps its whole name", "host/core/other/meta/Size.vesk",
             "package host.core.other.meta\n"),
            ("java.util.Set is named JavaSet", "host/core/java/util/JavaSet.vesk", "public interface JavaSet<E> {"),
            ("a nested type joins its names with _", "host/core/java/util/Map_Entry.vesk",
             "public interface Map_Entry<K, V> {"),
            ("generic results keep their arguments", "host/core/java/util/JavaMap.vesk", "fun keySet(): JavaSet<K>? {"),
            ("other packages are imported", "host/core/math/Decimal.vesk", "import host.core.util.Comparable\n"),
            ("int is Integer, never nullable", "host/core/java/util/JavaList.vesk", "fun size(): Integer {"),
            ("a type variable result is nullable", "host/core/java/util/JavaList.vesk", "fun get(arg0: Integer): E? {"),
            ("a text is String?", "host/core/math/Decimal.vesk", "fun text(): String? {"),
            ("char is CodePoint", "host/core/math/Decimal.vesk", "fun first(): CodePoint {"),
            ("a functional interface is a function type", "host/core/math/Decimal.vesk",
             "fun each(arg0: Function<Void(Decimal?)>?) {"),
            ("a class object is Class<T>?", "host/core/math/Decimal.vesk", "fun kind(): Class<T>? {"),
            ("a reference array is its helper class", "host/core/math/Decimal.vesk", "fun parts(): JavaStringArray? {"),
            ("a void call has no return and no type argument", "host/core/java/util/JavaList.vesk",
             "        __jarInvokeVoid1(call: \"java-v19:"),
            ("a value call returns its type", "host/core/java/util/JavaList.vesk", "        return __jarInvoke2<E?>(call:"),
            ("the receiver is arg0, parameters follow", "host/core/java/util/JavaList.vesk", ", arg0: this, arg1: arg0)"),
            ("a constructor is a non-null module function", "host/core/math/Decimal.vesk",
             "public fun decimalNew(arg0: String?): Decimal {"),
            ("a static is lowerCamel(type) + Member", "host/core/math/Decimal.vesk",
             "public fun decimalOf<T>(arg0: T?): Decimal? {"),
            ("a static passes only its parameters", "host/core/math/Decimal.vesk",
             ":static_method:org.math.Decimal:of:(Ljava/lang/Object;)Lorg/math/Decimal;\", arg0: arg0)"),
            ("overloads with different Vesk parameters keep the name", "host/core/math/Decimal.vesk",
             "fun abs(arg0: Mode?): Decimal? {"),
            ("colliding overloads get Java, parameter names, Java and a digest", "host/core/math/Decimal.vesk",
             "fun compareToJavaDecimalJava" + sha256("compareTo(Ljava/lang/Object;)I")[:8] + "(arg0: Decimal?)"),
            ("each colliding overload has its own digest", "host/core/math/Decimal.vesk",
             "fun compareToJavaDecimalJava" + sha256("compareTo(Lorg/math/Decimal;)I")[:8] + "(arg0: Decimal?)"),
            ("an inherited member calls its declaring owner", "host/core/math/Decimal.vesk",
             ":instance_method:org.util.Comparable:compareTo:(Ljava/lang/Object;)I\""),
            ("a class takes the binding token", "host/core/math/Decimal.vesk",
             "    constructor(token: __JarBindingToken) {"),
            ("an interface has its token and value classes", "host/core/java/util/JavaList.vesk",
             "private class JavaListBindingValue<E> implements JavaList<E> {\n"
             "    constructor(token: JavaListBindingToken) {"),
            ("a redeclared member overrides", "host/core/util/Holder.vesk", "    override fun close() {"),
            ("an overload of an inherited name declares the inherited ones again over their owner's call",
             "host/core/util/Queue.vesk",
             "    override fun add(arg0: Any?): Boolean {\n        return __jarInvoke2<Boolean>(call: \"java-v19:"),
            ("the inherited overload keeps its owner's call id", "host/core/util/Queue.vesk",
             ":instance_method:org.util.Sink:add:(Ljava/lang/Object;)Z\", arg0: this, arg1: arg0)"),
            ("enum variants are sorted by name", "host/core/math/Mode.vesk",
             "public enum Mode {\n    CEILING,\n    DOWN,\n    UP,\n}"),
            ("an enum member takes its receiver first", "host/core/math/Mode.vesk",
             "public fun modeRank(receiver: Mode): Integer {"),
            ("annotation fields in element-name order", "host/core/other/meta/Size.vesk",
             "    let id: String?\n    let message: String\n    let min: Integer\n    let mode: Mode\n"
             "    let tags: List<String>\n"),
            ("annotation defaults by ??", "host/core/other/meta/Size.vesk",
             "        this.tags = tags ?? [\"a\", \"b\"]\n"),
            ("an enum default names its type", "host/core/other/meta/Size.vesk", "this.mode = mode ?? Mode.UP"),
            ("an element without default is taken as given", "host/core/other/meta/Size.vesk", "this.id = id\n"),
            ("annotation markers come from std.annotation", "host/core/other/meta/Size.vesk",
             "import std.annotation.FieldTarget\n"),
            ("array helpers: length", "host/core/JavaArrays.vesk",
             ":array_length:[Ljava/lang/String;:length:()I\", arg0: this)"),
            ("array helpers: element write", "host/core/JavaArrays.vesk",
             "fun set(index: Integer, value: String?) {\n        __jarInvokeVoid3("),
            ("array helpers: constructor", "host/core/JavaArrays.vesk",
             "public fun javaStringArrayNew(size: Integer): JavaStringArray {"),
            ("imports are sorted and the first keeps its name", "host/extra/two/Both.vesk",
             "import host.core.util.Closer\nimport host.extra.one.Closer as CloserImported1\n"),
            ("the alias is used", "host/extra/two/Both.vesk", "fun second(): CloserImported1? {"),
            ("an import that clashes with the text's own type is aliased", "host/extra/one/Closer.vesk",
             "fun other(): CloserImported1? {"),
            ("an import that clashes with a type of the text's own package is aliased", "host/extra/one/Uses.vesk",
             "fun theirs(): CloserImported1? {"),
            ("the manifest requires the modules it imports", "host/extra/module.vesk",
             'dependency(repository: "vesk", name: "host.core", version: 2),'),
            ("the manifest names aliases", "host/core/module.vesk",
             'jarType(name: "java.util.List", members: ["get", "clear", "size"], alias: "JavaList"),'),
        ]
        for what, path, expected in rows:
            with self.subTest(what):
                text = self.text(path)
                self.assertTrue(expected in text, f"{expected!r} not in {path}:\n{text}")
        self.assertIn("fun abs(): Decimal? {", decimal)

    def test_every_call_id_has_seven_fields(self) -> None:
        ids = [i for text in self.texts.values() for i in re.findall(r'call: "([^"]*)"', text)]
        self.assertTrue(ids)
        for call in ids:
            with self.subTest(call):
                fields = call.split(":")
                self.assertEqual(len(fields), 7)
                self.assertEqual(fields[0], "java-v19")
                self.assertRegex(fields[1], "^[0-9a-f]{64}$")
                self.assertRegex(fields[2], "^[0-9a-f]{64}$")
                self.assertIn(fields[3], {"instance_method", "static_method", "constructor", "array_constructor",
                                          "array_get", "array_set", "array_length"})
        # An overload declared again under an inherited name shares its owner's call; one text has each once.
        for path, text in self.texts.items():
            with self.subTest(path):
                own = re.findall(r'call: "([^"]*)"', text)
                self.assertEqual(len(own), len(set(own)))

    def test_every_text_starts_with_its_package(self) -> None:
        for path, text in self.texts.items():
            with self.subTest(path):
                if path.endswith("module.vesk"):
                    self.assertTrue(text.startswith("public fun manifest(): Module {"))
                else:
                    package = path.rsplit("/", 1)[0].replace("/", ".")
                    self.assertTrue(text.startswith(f"package {package}\n"))


# A binding package: one package of the hand-written module host.app, naming a type of host.core.
PACKAGE = {
    "module": "host.app",
    "package": "host.app.colors",
    "version": 3,
    "root": "org.colors",
    "types": [{"type": "class org.colors.Paint", "members": ["static int mix(int, int)", "org.math.Decimal level()"]}],
}


class BindingPackages(unittest.TestCase):
    def read(self, *descriptions: dict) -> dict[str, str]:
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            for index, description in enumerate(descriptions):
                path = Path(folder) / f"{index}.json"
                path.write_text(json.dumps(description), encoding="utf-8")
                paths.append(path)
            registry = read_all(paths)
            texts: dict[str, str] = {}
            for module in registry.modules:
                texts.update(module_texts(module, registry))
            return texts

    def test_a_package_writes_its_own_texts_into_the_module(self) -> None:
        texts = {path: text for path, text in self.read(CORE, PACKAGE).items() if path.startswith("host/app")}
        # No manifest: the module's own is hand-written.
        self.assertEqual(sorted(texts), ["host/app/colors/Paint.vesk"])
        paint = texts["host/app/colors/Paint.vesk"]
        self.assertTrue(paint.startswith("package host.app.colors\n\nimport host.core.math.Decimal\n"))
        self.assertIn("public fun paintMix(arg0: Integer, arg1: Integer): Integer {", paint)
        # The package is its own binding module for the call ids.
        digests = {call.split(":")[1] for call in re.findall(r'call: "([^"]*)"', paint)}
        self.assertEqual(digests, {sha256("java-v19:host.app.colors:3")})

    def test_a_package_sees_the_bindings_of_its_modules_other_packages_first(self) -> None:
        # The core module binds org.math.Decimal too; the module's own binding needs no dependency.
        shapes = {**PACKAGE, "package": "host.app.shapes", "root": "org.shapes",
                  "types": [{"type": "class org.math.Decimal"}]}
        paint = self.read(CORE, PACKAGE, shapes)["host/app/colors/Paint.vesk"]
        self.assertIn("import host.app.shapes.org.math.Decimal\n", paint)

    def test_members_run_through_the_packages_function(self) -> None:
        linked = {**PACKAGE, "through": "run::onUi",
                  "types": [{"type": "class org.colors.Paint", "cpp": {"type": "Paint", "class": "paintClass()"},
                             "members": [{"n": 0, "sig": "static int mix(int, int)", "cpp": "mix($0, $1)"}]}]}
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            for index, description in enumerate((CORE, linked)):
                path = Path(folder) / f"{index}.json"
                path.write_text(json.dumps(description), encoding="utf-8")
                paths.append(path)
            registry = read_all(paths)
            module = next(m for m in registry.modules if m.package == "host.app.colors")
            source = module_source(module, registry, "paint.json")
        # The arguments are read before the member is handed over.
        self.assertIn("        const auto v1 = args.intValue(1);\n"
                      "        return run::onUi([&]() -> jvm::Ref {\n"
                      "            return bridge::boxResult(static_cast<std::int32_t>(mix(v0, v1)));\n"
                      "        });\n", source)

    def test_a_package_outside_its_module_is_refused(self) -> None:
        with self.assertRaisesRegex(DescriptionError, "not inside the module"):
            self.read({**PACKAGE, "package": "other.colors"})


class Refusals(unittest.TestCase):
    def read(self, description: dict) -> None:
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "one.json"
            path.write_text(json.dumps(description), encoding="utf-8")
            registry = read_all([path])
            for module in registry.modules:
                module_texts(module, registry)

    def test_unknown_types_and_bad_lines_are_refused(self) -> None:
        base = {"module": "m", "version": 1, "root": "org", "target": {"jdk": "m"}}
        rows = [
            ("an undescribed type", [{"type": "interface org.A", "members": ["org.B get()"]}], "unknown host type org.B"),
            ("a bad member line", [{"type": "interface org.A", "members": ["int get(("]}], "org.A"),
            ("a bad shape", [{"type": "struct org.A"}], "unknown type shape"),
            ("a primitive array", [{"type": "interface org.A", "members": ["int[] all()"]}], "no array helper"),
            ("an entry number taken twice",
             [{"type": "class org.A", "members": [{"n": 1, "sig": "void a()"}, {"n": 1, "sig": "void b()"}]}],
             "entry number 1 is org.A.void a()'s"),
        ]
        for what, types, message in rows:
            with self.subTest(what):
                with self.assertRaisesRegex(DescriptionError, re.escape(message)):
                    self.read({**base, "types": types})


class InlineMembers(unittest.TestCase):
    """Members that keep the run's lock: marked in their linked entry, refused where they could wait."""

    BASE = {"module": "m", "version": 1, "root": "org", "target": {"jdk": "m"}}
    PAINT = {"type": "class org.Paint", "cpp": {"type": "Paint", "class": "paintClass()"}}

    def source(self, members: list, **module: str) -> str:
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "one.json"
            path.write_text(json.dumps({**self.BASE, **module, "types": [{**self.PAINT, "members": members}]}),
                            encoding="utf-8")
            registry = read_all([path])
            return module_source(registry.modules[0], registry, "one.json")

    def test_only_an_inline_member_is_linked_to_run_inline(self) -> None:
        source = self.source([{"sig": "int size()", "cpp": "$this.size()", "inline": True},
                              {"sig": "void fire()", "cpp": "$this.fire()"}])
        self.assertIn("std::make_shared<const Call0>(), t::runsInline);", source)
        self.assertIn("std::make_shared<const Call1>());", source)

    def test_members_that_may_wait_or_call_back_are_refused(self) -> None:
        size = {"sig": "int size()", "cpp": "$this.size()", "inline": True}
        rows = [
            ("a member run through a function", [size], {"through": "run::onUi"},
             "org.Paint.size cannot be inline: it runs through run::onUi, which waits for another thread"),
            ("a member taking a guest function",
             [{"sig": "void each(java.util.function.Consumer<java.lang.Object>)", "cpp": "$this.each($0)",
               "inline": True}], {},
             "org.Paint.each cannot be inline: it takes a guest function (java.util.function.Consumer)"),
            ("a member without C++", [{"sig": "int size()", "inline": True}], {},
             '"inline" is true or false, on a linked member only'),
            ("a mark that is no boolean", [{**size, "inline": "yes"}], {},
             '"inline" is true or false, on a linked member only'),
        ]
        for what, members, module, message in rows:
            with self.subTest(what):
                with self.assertRaisesRegex(DescriptionError, re.escape(message)):
                    self.source(members, **module)


if __name__ == "__main__":
    unittest.main()
