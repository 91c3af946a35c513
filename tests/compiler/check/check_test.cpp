/*
 * Runs the checker over small programs and compares what it reports with expected codes and
 * positions. Most tests go through diagnosticsOf or checkProbe, which add a module named probe to
 * the repository's own module texts, check the whole set and keep only what concerns the probe's
 * text. ValidProgram and InvalidProgram are parameterized tests, fed by several tables further
 * down. codesFor serves the tests that need several files or a manifest of their own. The std
 * declarations that the cases use come from the repository's modules, so a change there can break
 * a case here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/check/checked_program.hpp"
#include "compiler/check/module_set.hpp"

namespace vesk::compiler::check {
namespace {

// Used both to add the probe's text and to pick its diagnostics out of the whole report, so the
// two always agree.
constexpr std::string_view casePath = "probe/probe.vesk";

// A diagnostic copied into plain values. It owns its strings and can outlive the module set, which
// a Diagnostic, with its pointer to a file, cannot.
struct Found {
    std::string code;
    SourcePosition position;
    std::string rendered;
    // Offsets into the whole probe text, the added package line included. The end is one past the
    // last unit.
    std::uint32_t spanStart = 0;
    std::uint32_t spanEnd = 0;
};

// Joins the rendered diagnostics into the message of a failed check, so that the output shows what
// was reported instead.
std::string describe(const std::vector<Found>& diagnostics) {
    std::string text;
    for (const Found& diagnostic : diagnostics) {
        text += diagnostic.rendered;
    }
    return text;
}

// Renders here and now, so the module set that holds the files must still be alive.
std::string describe(const std::vector<Diagnostic>& diagnostics) {
    std::string text;
    for (const Diagnostic& diagnostic : diagnostics) {
        text += render(diagnostic);
    }
    return text;
}

// The module texts of the repository plus one module "probe" holding `text`
// (package probe) and a second text of its package with private declarations.
CheckedProgram checkProbeProgram(const std::string& text, ModuleSet& set) {
    // The set is handed back through the parameter because the program's diagnostics point to
    // files in it. The order is the same as in the other tests here: load, add the texts, place
    // them, and only then check.
    set = loadModuleSet(VESK_MODULES_DIR);
    // The manifest requires std, which lets the cases import from it. Without that entry an import
    // of std.http.Uri is reported as a missing dependency, as the ModuleLoading tests show.
    addModuleText(set, "probe/module.vesk",
                  "public fun manifest(): Module {\n"
                  "    return module(name: \"probe\", version: 1, dependencies: [dependency(repository: \"vesk\", "
                  "name: \"std\", version: 1)])\n}\n");
    // Both declarations are private to this second file of the package. The NOT-VISIBLE cases name
    // them, which they could not do with a declaration in the probe's own text, because there it
    // would be visible.
    addModuleText(set, "probe/hidden.vesk",
                  "package probe\nprivate fun helperOfHidden(): Integer {\n    return 1\n}\nprivate struct HiddenThing {\n}\n");
    addModuleText(set, std::string(casePath), "package probe\n" + text);
    placeModuleTexts(set);
    return checkModuleSet(set);
}

// The diagnostics of the probe's text only, with the set their files belong to.
struct Probe {
    // The diagnostics point to files of this set, so the two are kept and returned together.
    ModuleSet set;
    std::vector<Diagnostic> diagnostics;
};

Probe diagnosticsOf(const std::string& text) {
    Probe probe;
    CheckedProgram program = checkProbeProgram(text, probe.set);
    for (Diagnostic& diagnostic : program.diagnostics) {
        // Diagnostics without a file and those of other files are dropped, so a case only tells
        // about its own text. That the repository's modules check without errors is the business
        // of EveryModuleTextChecks.
        if (diagnostic.file != nullptr && diagnostic.file->path() == casePath) {
            probe.diagnostics.push_back(std::move(diagnostic));
        }
    }
    return probe;
}

std::vector<Found> checkProbe(const std::string& text) {
    std::vector<Found> found;
    // The probe, and with it the module set, ends with this function. Whatever a test needs is
    // copied out before that, including the rendered text.
    const Probe probe = diagnosticsOf(text);
    for (const Diagnostic& diagnostic : probe.diagnostics) {
        found.push_back({std::string(codeText(diagnostic.code)), diagnostic.position, render(diagnostic),
                         diagnostic.spanStart, diagnostic.spanEnd});
    }
    return found;
}

// Checks the repository's modules alone, without a probe. When this fails, failures in the cases
// below may have the same cause, because they are checked together with these texts.
TEST(CheckModules, EveryModuleTextChecks) {
    const ModuleSet set = loadModuleSet(VESK_MODULES_DIR);
    const CheckedProgram program = checkModuleSet(set);
    EXPECT_TRUE(program.diagnostics.empty()) << describe(program.diagnostics);
    // A module folder in which nothing was found would give no diagnostics either; this makes sure
    // that something was checked.
    ASSERT_FALSE(program.types.empty());
}

// Programs that must check without a diagnostic.
class ValidProgram : public testing::TestWithParam<const char*> {};

// A failing program is named only by its position in the table, so the rendered diagnostics are
// what shows the fault and its place.
TEST_P(ValidProgram, Checks) {
    const auto diagnostics = checkProbe(GetParam());
    EXPECT_TRUE(diagnostics.empty()) << describe(diagnostics);
}

// Neighbouring string literals join into one program, and the comma ends it; a lost comma would
// merge two programs into one. The tests are named program_0, program_1 and so on by position, so
// a program inserted in the middle renames those after it. In the overload program the callback's
// body decides: { printLine("x") } gives no value and fits the Void overload, while { 1 } gives an
// Integer and fits the one with a result type.
INSTANTIATE_TEST_SUITE_P(
    Corpus, ValidProgram,
    testing::Values(
        // generics: inference from arguments, explicit arguments, bounds
        "fun first<T>(values: List<T>): T? {\n    for v in values {\n        return v\n    }\n    return null\n}\n"
        "fun use(): Integer {\n    let x = first(values: [1, 2])\n    return x ?? 0\n}\n",
        "class Box<T: Any = Integer> {\n    var item: T\n    constructor(item: T) {\n        this.item = item\n    }\n}\n"
        "fun make(): Box<String> {\n    return Box<String>(item: \"a\")\n}\n"
        "fun inferred(): Box<Integer> {\n    return Box(item: 3)\n}\n",
        // a return inside try runs the finally, which assigns the field
        "class Guarded {\n    let x: Integer\n    constructor(early: Boolean) {\n        try {\n"
        "            if early {\n                return\n            }\n        } finally {\n            this.x = 1\n"
        "        }\n    }\n}\n",
        // conditional expressions, chained, with a null branch
        "fun f(n: Integer): String? {\n    return if n < 0 { null } else if n == 0 { \"zero\" } else { \"some\" }\n}\n",
        // overloads told apart by their callback: its arity, a Void or value result, explicit type arguments,
        // a typed function value; a list literal where a List and an Array overload exist
        "import std.context.withContext\nstruct Config {\n    let name: String\n}\n"
        "fun use(c: Config): Integer {\n    withContext(value: c, action: { printLine(\"x\") })\n"
        "    let action: Function<Void()> = { printLine(\"y\") }\n    withContext(value: c, action: action)\n"
        "    withContext<Config>(value: c, action: { printLine(\"z\") })\n"
        "    let supplier: Function<Integer()> = { 3 }\n"
        "    return withContext(value: c, action: { 1 }) + withContext<Config, Integer>(value: c, action: { 2 })"
        " + withContext(value: c, action: supplier)\n}\n"
        "fun each(visit: Function<Void(Integer)>) {\n}\nfun each(visit: Function<Void(Integer, Integer)>) {\n}\n"
        "fun order(values: List<Integer>): Integer {\n    return 1\n}\nfun order(values: Array<Integer>): Integer {\n"
        "    return 2\n}\n"
        "fun visits(): Integer {\n    each(visit: { v -> printLine(v) })\n    each(visit: { v, i -> printLine(v + i) })\n"
        "    return order(values: [2, 1])\n}\n",
        // generic overloads where the argument binds the type parameter of one only: an array fits no
        // interface of its element
        "interface Hosted<E> {\n}\n"
        "fun copied<T>(values: Array<T>): Integer {\n    return 1\n}\n"
        "fun copied<T>(values: Hosted<T>): Integer {\n    return 2\n}\n"
        "fun use(grid: Array<Integer>): Integer {\n    return copied(values: grid)\n}\n",
        // flow typing: locals and parameters after a null test, until assigned; `!!`, `?.` and `??` stay allowed
        "fun len(s: String): Integer {\n    return s.codePointSize()\n}\n"
        "fun f(a: String?, b: String?, c: String?): Integer {\n    if a == null {\n        return 0\n    }\n"
        "    var total = len(s: a) + a!!.codePointSize() + (a?.codePointSize() ?? 0) + (a ?? \"\").codePointSize()\n"
        "    if b != null && len(s: b) > 0 {\n        total = total + b.codePointSize()\n    }\n"
        "    if b == null || b.codePointSize() > 2 {\n    } else {\n        total = total + len(s: b)\n    }\n"
        "    var d = c\n    while d != null {\n        total = total + d.codePointSize()\n        d = null\n    }\n"
        "    return total + (if c != null { c.codePointSize() } else { 0 })\n}\n"
        "fun g(values: List<String?>): Integer {\n    var n = 0\n    for v in values {\n        if v == null {\n"
        "            break\n        }\n        n = n + v.codePointSize()\n    }\n    return n\n}\n",
        // integer literals typed Long or Double from the expected type
        "fun wait(seconds: Long, factor: Double = 1) {\n}\n"
        "fun f(now: Long, gap: Double?): Double {\n    wait(seconds: 30)\n    wait(seconds: 1, factor: 2)\n"
        "    let limits: List<Long> = [1, -2]\n    if now - limits[0] > 20 && 20 < now && gap != null {\n"
        "        return gap * 2 + 1\n    }\n    let late: Long = if now > 5 { 5 } else { 0 }\n    return 12\n}\n",
        // wildcard type arguments: any instance fits, a member read through `?` is Any?, any function fits Function<?>
        "struct Box<T> {\n    let item: T\n}\nfun twice(n: Integer): Integer {\n    return n * 2\n}\n"
        "fun f(kind: Class<?>, box: Box<?>): Any? {\n    let kinds: List<Class<?>> = [kind, String::class, Box<Integer>::class]\n"
        "    let boxes: List<Box<?>> = [box, Box(item: 1), Box(item: \"a\")]\n    let any: Function<?> = ::twice\n"
        "    let fields = kind.fields()\n    return boxes[0].item\n}\n",
        // nullability: ?. ?? !!
        "struct P {\n    let name: String?\n}\nfun size(p: P?): Integer {\n    let n = p?.name\n"
        "    return (n ?? \"\").codePointSize() + p!!.name!!.codePointSize()\n}\n",
        // dispatch: interfaces, defaults, override, super
        "interface Shape {\n    fun area(): Integer\n    fun describe(): String {\n        return \"shape\"\n    }\n}\n"
        "class Square implements Shape {\n    let side: Integer\n    constructor(side: Integer) {\n        this.side = side\n    }\n"
        "    fun area(): Integer {\n        return side * side\n    }\n    override fun describe(): String {\n"
        "        return \"square\"\n    }\n}\n"
        "class Cube extends Square {\n    constructor(side: Integer) {\n        super(side)\n    }\n"
        "    override fun area(): Integer {\n        return 6 * super.area()\n    }\n}\n"
        "fun total(shapes: List<Shape>): Integer {\n    var sum = 0\n    for s in shapes {\n        sum = sum + s.area()\n    }\n"
        "    return sum\n}\n",
        // patterns: variants, bindings, literals, exhaustive switch, yield
        "enum Result<T> {\n    Ok(value: T),\n    Failed(message: String),\n    Empty,\n}\n"
        "fun text(r: Result<Integer>): String {\n    return switch r {\n        case Ok(let v) {\n            yield \"ok \" ++ v\n"
        "        }\n        case Failed(let m) {\n            yield m\n        }\n        case Empty {\n            yield \"\"\n        }\n    }\n}\n"
        "fun kind(value: Any?): Integer {\n    return switch value {\n        case let s: String {\n            yield 1\n        }\n"
        "        case _ {\n            yield 0\n        }\n    }\n}\n"
        "fun pick(b: Boolean, n: Integer): Integer {\n    return switch n {\n        case 0 {\n            if b {\n                yield 1\n"
        "            } else {\n                yield 2\n            }\n        }\n        case _ {\n            yield n\n        }\n    }\n}\n"
        "fun loop(): Integer {\n    while true {\n        for i in [1] {\n            break\n        }\n    }\n}\n"
        "fun flag(b: Boolean): String {\n    return switch b {\n        case true {\n            yield \"y\"\n        }\n"
        "        case false {\n            yield \"n\"\n        }\n    }\n}\n",
        // arguments: named, out of order, defaults, overloads
        "fun greet(name: String, greeting: String = \"hi\", times: Integer = 1): String {\n    return greeting ++ name ++ times\n}\n"
        "fun greet(name: Integer): String {\n    return \"#\" ++ name\n}\n"
        "fun use(): String {\n    return greet(times: 2, name: \"a\") ++ greet(name: 3) ++ greet(\"b\")\n}\n",
        // closures, bound references, function values, try/catch/finally, maps, indexing
        "class Counter {\n    var count: Integer = 0\n    fun bump() {\n        count = count + 1\n    }\n}\n"
        "fun run(action: Function<Void()>) {\n    action()\n}\n"
        "fun use(): Integer {\n    let c = Counter()\n    run(action: c::bump)\n    var n = 1\n    run(action: { n = n + 1 })\n"
        "    let twice: Function<Integer(Integer)> = { x -> x * 2 }\n    let m = Map<String, Integer>()\n    m[\"a\"] = twice(n)\n"
        "    try {\n        throw Exception(message: \"x\")\n    } catch e: Exception {\n        printLine(e.message)\n    } finally {\n"
        "        n = 0\n    }\n    return m[\"a\"] + c.count\n}\n",
        // bounds: members and assignability through a type parameter's bound
        "interface Named {\n    fun name(): String\n}\n"
        "fun label<T: Named>(value: T): String {\n    let n: Named = value\n    return value.name() ++ n.name()\n}\n",
        // user iterables, extensions with conformances, properties, null-safe chains
        "class Numbers implements Iterable<Integer> {\n    fun iterator(): Iterator<Integer> {\n        return Counting(next: 0)\n    }\n}\n"
        "class Counting implements Iterator<Integer> {\n    var current: Integer\n    constructor(next: Integer) {\n        current = next\n    }\n"
        "    fun hasNext(): Boolean {\n        return current < 3\n    }\n    fun next(): Integer {\n        current = current + 1\n        return current\n    }\n}\n"
        "extension<T> List<T> implements Sized {\n}\n"
        "class Cell {\n    var stored: Integer = 0\n    property value: Integer {\n        get {\n            return stored\n        }\n"
        "        set(next) {\n            stored = next\n        }\n    }\n    var link: Cell? = null\n}\n"
        "fun sum(cell: Cell): Integer {\n    var total = 0\n    for n in Numbers() {\n        total = total + n\n    }\n"
        "    let list: List<Integer> = [1, 2]\n    let sized: Sized = list\n    cell.value = total + sized.size()\n    let linked = cell.link?.link?.value ?? 0\n"
        "    return cell.value + linked + Numbers().map<Integer>(transform: { n -> n * 2 }).size()\n}\n"),
    [](const testing::TestParamInfo<const char*>& info) { return "program_" + std::to_string(info.index); });

// A faulty program and the first diagnostic it must give. Columns count from 1: in a line that
// holds "return missing", indented by four, the name stands after 11 characters and so at column
// 12.
struct InvalidCase {
    const char* text;
    const char* code;
    std::uint32_t line;
    std::uint32_t column;
};

// GoogleTest finds this function by its name and argument type and uses it to show the parameter.
// Without it, the struct would be printed as raw bytes.
void PrintTo(const InvalidCase& c, std::ostream* out) {
    *out << c.code << " at " << c.line << ":" << c.column;
}

// "NOT_EXHAUSTIVE_24": the code without its family prefix, then the case's position in the table.
std::string caseName(const testing::TestParamInfo<InvalidCase>& info) {
    // GoogleTest takes only letters, digits and underscores in a test name, hence the replaced
    // hyphens. The index keeps names apart where several cases expect the same code. A code
    // shorter than the prefix would make substr throw.
    std::string name = std::string(info.param.code).substr(std::string_view("VESK-COMPILE-").size());
    std::replace(name.begin(), name.end(), '-', '_');
    return name + "_" + std::to_string(info.index);
}

// The unnamed namespace is opened again further down, but within one translation unit it stays the
// same namespace. That is why the later tables can still use this class and caseName.
class InvalidProgram : public testing::TestWithParam<InvalidCase> {};

// Lines count from the package clause, which is line 1.
TEST_P(InvalidProgram, ReportsTheCodeAtItsPosition) {
    const InvalidCase& c = GetParam();
    const auto diagnostics = checkProbe(c.text);
    // Stops here when nothing was reported, because front() must not be called on an empty vector.
    ASSERT_FALSE(diagnostics.empty()) << c.text;
    // Only the first diagnostic is compared. Where the number matters, as in NoCascades, the test
    // asserts the size itself.
    EXPECT_EQ(diagnostics.front().code, c.code) << describe(diagnostics);
    EXPECT_EQ(diagnostics.front().position.line, c.line) << describe(diagnostics);
    EXPECT_EQ(diagnostics.front().position.column, c.column) << describe(diagnostics);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InvalidProgram,
    testing::Values(
        // resolution
        InvalidCase{"fun f(): Integer {\n    return missing\n}\n", "VESK-COMPILE-UNKNOWN-NAME", 3, 12},
        InvalidCase{"import std.http.Nothing\n", "VESK-COMPILE-UNKNOWN-IMPORT", 2, 17},
        InvalidCase{"fun f(x: Strin) {\n}\n", "VESK-COMPILE-UNKNOWN-TYPE", 2, 10},
        InvalidCase{"class A {\n}\nstruct A {\n}\n", "VESK-COMPILE-DUPLICATE-DECLARATION", 4, 8},
        InvalidCase{"import std.http.Uri\nimport std.io.Resource as Uri\n", "VESK-COMPILE-DUPLICATE-IMPORT", 3, 27},
        InvalidCase{"fun f() {\n    __consoleWrite(value: \"x\")\n}\n", "VESK-COMPILE-INTRINSIC-NOT-ALLOWED", 3, 5},
        InvalidCase{"fun f() {\n    let a = 1\n    let a = 2\n}\n", "VESK-COMPILE-SHADOWED-LOCAL", 4, 9},
        // generics
        InvalidCase{"fun f(x: List<Integer, Integer>) {\n}\n", "VESK-COMPILE-TYPE-ARGUMENT-COUNT", 2, 10},
        InvalidCase{"class B<T: String> {\n}\nfun f(b: B<Integer>) {\n}\n", "VESK-COMPILE-TYPE-ARGUMENT-BOUND", 4, 12},
        InvalidCase{"fun make<T>(): List<T> {\n    return []\n}\nfun f() {\n    let x = make()\n}\n",
                    "VESK-COMPILE-CANNOT-INFER", 6, 13},
        // types and nullability
        InvalidCase{"fun f(): Integer {\n    return \"x\"\n}\n", "VESK-COMPILE-TYPE-MISMATCH", 3, 12},
        InvalidCase{"fun f(x: String?): String {\n    return x\n}\n", "VESK-COMPILE-NOT-NULLABLE", 3, 12},
        InvalidCase{"fun f(x: String?): Boolean {\n    return x.isEmpty()\n}\n", "VESK-COMPILE-NULLABLE-RECEIVER", 3, 14},
        InvalidCase{"fun f(x: String): String {\n    return x!!\n}\n", "VESK-COMPILE-NOT-NULLABLE", 3, 13},
        InvalidCase{"fun f(): Integer {\n    return 1 + 2L\n}\n", "VESK-COMPILE-INVALID-OPERAND", 3, 14},
        InvalidCase{"fun f() {\n    if 1 {\n    }\n}\n", "VESK-COMPILE-TYPE-MISMATCH", 3, 8},
        // conditional expressions: branches that fit no common type, a condition that is no Boolean
        InvalidCase{"fun f(c: Boolean) {\n    let x = if c { 1 } else { \"a\" }\n}\n", "VESK-COMPILE-TYPE-MISMATCH", 3, 13},
        InvalidCase{"fun f(): Integer {\n    return if 1 { 2 } else { 3 }\n}\n", "VESK-COMPILE-TYPE-MISMATCH", 3, 15},
        InvalidCase{"fun f(c: Boolean): Integer {\n    return if c { 2 }\n}\n", "VESK-COMPILE-EXPECTED-TOKEN", 3, 22},
        // a literal is no Long where an Integer is expected of it, and a Long is never widened to Double
        InvalidCase{"fun f(n: Long): Integer {\n    let i: Integer = n + 1\n    return i\n}\n",
                    "VESK-COMPILE-TYPE-MISMATCH", 3, 24},
        InvalidCase{"fun f(n: Long): Double {\n    return n * 2\n}\n", "VESK-COMPILE-TYPE-MISMATCH", 3, 14},
        InvalidCase{"fun f(): Number {\n    let x: Long = 3\n    return x + 1.5\n}\n", "VESK-COMPILE-INVALID-OPERAND", 4, 14},
        // a member read through a wildcard is Any?, no narrower
        InvalidCase{"struct Box<T> {\n    let item: T\n}\nfun f(box: Box<?>): String {\n    return box.item\n}\n",
                    "VESK-COMPILE-TYPE-MISMATCH", 6, 16},
        InvalidCase{"fun f() {\n    let kinds: List<Class<?>> = [1]\n}\n", "VESK-COMPILE-TYPE-MISMATCH", 3, 34},
        // flow typing does not reach fields, reads after an assignment or in a later loop round, lambdas, the
        // other branch, or what follows an `if` whose block runs past its end
        InvalidCase{"class C {\n    var name: String? = null\n    fun f(): Integer {\n        if name != null {\n"
                    "            return name.codePointSize()\n        }\n        return 0\n    }\n}\n",
                    "VESK-COMPILE-NULLABLE-RECEIVER", 6, 25},
        InvalidCase{"fun f(x: String?) {\n    var y = x\n    if y != null {\n        y = x\n"
                    "        printLine(y.codePointSize())\n    }\n}\n",
                    "VESK-COMPILE-NULLABLE-RECEIVER", 6, 21},
        InvalidCase{"fun f(x: String?) {\n    var y = x\n    if y != null {\n        while true {\n"
                    "            printLine(y.codePointSize())\n            y = null\n        }\n    }\n}\n",
                    "VESK-COMPILE-NULLABLE-RECEIVER", 6, 25},
        InvalidCase{"fun f(x: String?) {\n    if x != null {\n        let g: Function<Integer()> = { x.codePointSize() }\n"
                    "    }\n}\n",
                    "VESK-COMPILE-NULLABLE-RECEIVER", 4, 42},
        InvalidCase{"fun f(x: String?): Integer {\n    if x != null {\n        return 1\n    } else {\n"
                    "        return x.codePointSize()\n    }\n}\n",
                    "VESK-COMPILE-NULLABLE-RECEIVER", 6, 18},
        InvalidCase{"fun f(x: String?): Integer {\n    if x == null {\n        printLine(\"none\")\n    }\n"
                    "    return x.codePointSize()\n}\n",
                    "VESK-COMPILE-NULLABLE-RECEIVER", 6, 14},
        // a switch case does not see a narrowing that any case of the switch undoes
        InvalidCase{"fun f(x: String?, n: Integer) {\n    var y = x\n    if y == null {\n        return\n    }\n"
                    "    switch n {\n        case 1 {\n            printLine(y.codePointSize())\n        }\n"
                    "        case _ {\n            y = null\n        }\n    }\n}\n",
                    "VESK-COMPILE-NULLABLE-RECEIVER", 9, 25},
        InvalidCase{"fun f(x: String?): Integer {\n    if x != null || x.codePointSize() > 0 {\n        return 1\n    }\n"
                    "    return 0\n}\n",
                    "VESK-COMPILE-NULLABLE-RECEIVER", 3, 23},
        // callback overloads: a lambda of an arity no overload takes; a lambda that cannot decide between
        // parameter types; explicit type arguments no overload takes
        InvalidCase{"fun g(f: Function<Void()>) {\n}\nfun g(f: Function<Void(Integer, Integer)>) {\n}\n"
                    "fun use() {\n    g(f: { a -> printLine(a) })\n}\n",
                    "VESK-COMPILE-NO-MATCHING-CALL", 7, 5},
        InvalidCase{"fun g(f: Function<Void(Integer)>) {\n}\nfun g(f: Function<Void(String)>) {\n}\n"
                    "fun use() {\n    g(f: { a -> printLine(a) })\n}\n",
                    "VESK-COMPILE-AMBIGUOUS-CALL", 7, 5},
        InvalidCase{"fun g<T>(value: T, f: Function<Void()>) {\n}\nfun g<T, R>(value: T, f: Function<R()>): R {\n"
                    "    return f()\n}\nfun use() {\n    g<Integer, Integer, Integer>(value: 1, f: { printLine(1) })\n}\n",
                    "VESK-COMPILE-TYPE-ARGUMENT-COUNT", 8, 5},
        InvalidCase{"fun f(): Integer {\n    while true {\n        break\n    }\n}\n", "VESK-COMPILE-MISSING-RETURN", 2, 5},
        // dispatch
        InvalidCase{"interface I {\n    fun m(): Integer\n}\nclass C implements I {\n}\n",
                    "VESK-COMPILE-MISSING-IMPLEMENTATION", 5, 7},
        InvalidCase{"class C {\n    override fun m() {\n    }\n}\n", "VESK-COMPILE-OVERRIDE-MISMATCH", 3, 18},
        InvalidCase{"interface I {\n    fun m(): Integer {\n        return 1\n    }\n}\ninterface J extends I {\n"
                    "    fun m(): Integer {\n        return 2\n    }\n}\n",
                    "VESK-COMPILE-OVERRIDE-MISMATCH", 8, 9},
        InvalidCase{"class A {\n    fun m() {\n    }\n}\nclass B extends A {\n    fun m() {\n    }\n}\n",
                    "VESK-COMPILE-OVERRIDE-MISMATCH", 7, 9},
        InvalidCase{"class A extends B {\n}\nclass B extends A {\n}\n", "VESK-COMPILE-INHERITANCE-CYCLE", 2, 7},
        InvalidCase{"struct S {\n}\nclass C extends S {\n}\n", "VESK-COMPILE-INVALID-SUPERTYPE", 4, 17},
        InvalidCase{"struct S {\n    let x: Integer\n}\nfun f(s: S) {\n    s.x = 1\n}\n", "VESK-COMPILE-NOT-ASSIGNABLE", 6, 7},
        // patterns
        InvalidCase{"enum E {\n    A,\n    B,\n}\nfun f(e: E): Integer {\n    return switch e {\n        case A {\n"
                    "            yield 1\n        }\n    }\n}\n",
                    "VESK-COMPILE-NOT-EXHAUSTIVE", 7, 12},
        InvalidCase{"enum E {\n    A(x: Integer),\n}\nfun f(e: E) {\n    switch e {\n        case A(let x, let y) {\n"
                    "        }\n    }\n}\n",
                    "VESK-COMPILE-INVALID-PATTERN", 7, 14},
        InvalidCase{"fun f(x: Integer) {\n    switch x {\n        case \"a\" {\n        }\n    }\n}\n",
                    "VESK-COMPILE-INVALID-PATTERN", 4, 14},
        InvalidCase{"fun f() {\n    yield 1\n}\n", "VESK-COMPILE-YIELD-OUTSIDE-SWITCH", 3, 5},
        InvalidCase{"fun f() {\n    break\n}\n", "VESK-COMPILE-BREAK-OUTSIDE-LOOP", 3, 5},
        // arguments
        InvalidCase{"fun g(a: Integer) {\n}\nfun f() {\n    g(b: 1)\n}\n", "VESK-COMPILE-UNKNOWN-ARGUMENT", 5, 7},
        InvalidCase{"fun g(a: Integer) {\n}\nfun f() {\n    g(1, a: 2)\n}\n", "VESK-COMPILE-REPEATED-ARGUMENT", 5, 10},
        InvalidCase{"fun g(a: Integer, b: Integer) {\n}\nfun f() {\n    g(a: 1)\n}\n", "VESK-COMPILE-MISSING-ARGUMENT", 5, 6},
        InvalidCase{"fun g(a: Integer) {\n}\nfun f() {\n    g(1, 2)\n}\n", "VESK-COMPILE-TOO-MANY-ARGUMENTS", 5, 10},
        InvalidCase{"fun g(a: Integer) {\n}\nfun g(a: Integer, b: Integer = 1) {\n}\nfun f() {\n    g(true)\n}\n",
                    "VESK-COMPILE-NO-MATCHING-CALL", 7, 5},
        InvalidCase{"fun g(a: Integer, b: Integer = 1) {\n}\nfun g(a: Integer, c: String = \"\") {\n}\nfun f() {\n    g(1)\n}\n",
                    "VESK-COMPILE-AMBIGUOUS-CALL", 7, 5},
        InvalidCase{"fun f(s: String) {\n    s.nothing()\n}\n", "VESK-COMPILE-UNKNOWN-MEMBER", 3, 7},
        // declarations: fields, constructors, annotations
        InvalidCase{"class C {\n    let a: Integer\n    constructor(x: Integer) {\n    }\n}\n",
                    "VESK-COMPILE-UNASSIGNED-FIELD", 4, 5},
        InvalidCase{"class C {\n    let a: Integer\n    constructor(x: Integer) {\n        a = 1\n        a = 2\n    }\n}\n",
                    "VESK-COMPILE-NOT-ASSIGNABLE", 6, 9},
        InvalidCase{"class C {\n    let a: Integer\n    constructor(x: Boolean) {\n        if x {\n            a = 1\n"
                    "        }\n    }\n}\n",
                    "VESK-COMPILE-UNASSIGNED-FIELD", 4, 5},
        InvalidCase{"class C {\n    let size: Integer = 0\n    fun size(): Integer {\n        return 1\n    }\n}\n",
                    "VESK-COMPILE-METHOD-FIELD-CLASH", 4, 9},
        InvalidCase{"import std.serialization.Serializable\nstruct S {\n    @Serializable\n    let a: Integer\n}\n",
                    "VESK-COMPILE-INVALID-ANNOTATION", 4, 6},
        InvalidCase{"import std.serialization.SerialName\n@SerialName(name: \"a\" ++ \"b\")\nstruct S {\n}\n",
                    "VESK-COMPILE-INVALID-ANNOTATION", 3, 23},
        InvalidCase{"class C {\n    let a: Integer\n    let b: Integer\n    constructor() {\n        a = 1\n        show()\n"
                    "        b = 2\n    }\n    fun show() {\n    }\n}\n",
                    "VESK-COMPILE-THIS-BEFORE-INITIALIZED", 7, 9},
        InvalidCase{"fun g(a: Integer) {\n}\nfun g(a: Integer) {\n}\n", "VESK-COMPILE-DUPLICATE-DECLARATION", 4, 5},
        // the program tells overloads apart by their parameter types, never by the names alone
        InvalidCase{"fun g(a: Integer) {\n}\nfun g(b: Integer) {\n}\n", "VESK-COMPILE-DUPLICATE-DECLARATION", 4, 5},
        InvalidCase{"class C {\n    constructor(items: List<String>) {\n    }\n    constructor(content: List<String>) {\n    }\n}\n",
                    "VESK-COMPILE-DUPLICATE-DECLARATION", 5, 5},
        InvalidCase{"class A {\n    private var hidden: Integer = 0\n}\nclass B extends A {\n    fun f(): Integer {\n"
                    "        return hidden\n    }\n}\n",
                    "VESK-COMPILE-NOT-VISIBLE", 7, 16},
        InvalidCase{"interface Q {\n    fun nothing(): Integer\n}\nextension<T> List<T> implements Q {\n}\n",
                    "VESK-COMPILE-MISSING-IMPLEMENTATION", 5, 14},
        InvalidCase{"extension Nowhere implements Sized {\n}\n", "VESK-COMPILE-UNKNOWN-TYPE", 2, 11},
        InvalidCase{"class K {\n}\nextension K implements Sized {\n}\n", "VESK-COMPILE-INVALID-SUPERTYPE", 4, 11},
        InvalidCase{"fun f<T>(): T {\n    return T()\n}\n", "VESK-COMPILE-NOT-CALLABLE", 3, 12},
        InvalidCase{"class C {\n    let a: Integer\n    constructor(x: Boolean) {\n        if x {\n            a = 1\n"
                    "        } else {\n            show()\n            a = 2\n        }\n    }\n    fun show() {\n    }\n}\n",
                    "VESK-COMPILE-THIS-BEFORE-INITIALIZED", 8, 13},
        InvalidCase{"@Missing\nstruct S {\n}\n", "VESK-COMPILE-UNKNOWN-TYPE", 2, 2},
        // a parameter interceptor takes the type it intercepts, on a function's or method's parameter
        InvalidCase{"import std.validation.NotBlank\nfun f(@NotBlank amount: Integer) {\n}\n",
                    "VESK-COMPILE-INVALID-ANNOTATION", 3, 8},
        InvalidCase{"import std.validation.Min\nclass C {\n    constructor(@Min(value: 1) x: Integer) {\n    }\n}\n",
                    "VESK-COMPILE-INVALID-ANNOTATION", 4, 18},
        InvalidCase{"import std.annotation.TypeTarget\nannotation A implements TypeTarget {\n}\n",
                    "VESK-COMPILE-INVALID-ANNOTATION", 3, 12}),
    caseName);

// The call's Integer result does not fit the declared String. The position alone would be a single
// point; the span must cover the callee, the parentheses and the arguments.
TEST(CheckDiagnostics, SpanTheWholeNode) {
    // The diagnostic spans the whole call `first(values: [1, 2])`, 21 units after "    return ".
    const auto diagnostics = checkProbe("fun f(): String {\n    return first(values: [1, 2])\n}\n"
                                        "fun first(values: List<Integer>): Integer {\n    return 1\n}\n");
    ASSERT_EQ(diagnostics.size(), 1U) << describe(diagnostics);
    EXPECT_EQ(diagnostics[0].code, "VESK-COMPILE-TYPE-MISMATCH");
    // The sum is 32, the offset at which the line with the return statement begins.
    const std::uint32_t lineStart = 14 + 18;  // after "package probe\n" and "fun f(): String {\n"
    EXPECT_EQ(diagnostics[0].spanStart, lineStart + 11);
    // With lineStart at 32 the span runs from 43 to 64, and 64 is one past the closing
    // parenthesis.
    EXPECT_EQ(diagnostics[0].spanEnd, lineStart + 11 + 21);
}

// Looks at what the checker records rather than at what it reports: each call node must have a
// resolution, and the resolution must lead to the right overload.
TEST(CheckedProgramModel, RecordsTypesAndTargets) {
    ModuleSet set = loadModuleSet(VESK_MODULES_DIR);
    const CheckedProgram program = checkModuleSet(set);
    // Every call in the module texts knows its target.
    std::size_t calls = 0;
    // The files of the program run parallel to those of the set: the same index gives a text with
    // its tree and what the checker recorded for it.
    for (std::size_t file = 0; file < set.files.size(); ++file) {
        const SyntaxTree& tree = *set.files[file].tree;
        // Node ids are plain indexes below nodeCount(), so a simple loop also reaches calls nested
        // in others, without following the tree.
        for (NodeId node = 1; node < tree.nodeCount(); ++node) {
            if (tree.node(node).kind == NodeKind::Call) {
                ++calls;
                // Resolutions are keyed by node id, which is unique only within one file. The
                // message gives path and line, as the id alone would not lead to the place.
                EXPECT_TRUE(program.files[file].resolutions.contains(node))
                    << set.files[file].relativePath << ":" << tree.token(tree.node(node).token).line;
            }
        }
    }
    // Keeps the loop from passing because it found no calls to look at. The figure is a floor, not
    // the exact number.
    EXPECT_GT(calls, 50U);
    // The manifests' `module(name:, version:, ...)` picks the overload whose `name` is a String.
    for (std::size_t file = 0; file < set.files.size(); ++file) {
        // One manifest is enough for the overload check, so the other files are passed over.
        if (set.files[file].relativePath != "ui/module.vesk") {
            continue;
        }
        const SyntaxTree& tree = *set.files[file].tree;
        for (NodeId node = 1; node < tree.nodeCount(); ++node) {
            // Child 0 of a call is its callee. The comparison by text picks the calls of module
            // and leaves out those of dependency in the same manifest.
            if (tree.node(node).kind == NodeKind::Call && tree.nameText(tree.node(tree.child(node, 0)).token) == "module") {
                const Resolution& resolution = program.files[file].resolutions.at(node);
                // A resolution holds the index of its callable in the program's table, not the
                // callable itself.
                const CallableInfo& callee = program.callables[static_cast<std::size_t>(resolution.callable)];
                EXPECT_EQ(callee.parameters.front().name, "name");
            }
        }
    }
}

}  // namespace
}  // namespace vesk::compiler::check

namespace vesk::compiler::check {
namespace {

// Diagnostics of texts added at the given paths (relative to the modules root) next to the repository's.
std::vector<std::string> codesFor(const std::vector<std::pair<std::string, std::string>>& texts, std::string_view path) {
    ModuleSet set = loadModuleSet(VESK_MODULES_DIR);
    for (const auto& [relative, text] : texts) {
        addModuleText(set, relative, text);
    }
    placeModuleTexts(set);
    const CheckedProgram program = checkModuleSet(set);
    std::vector<std::string> codes;
    for (const Diagnostic& diagnostic : program.diagnostics) {
        // Only the file named by path counts. A test that expects faults in two files calls this
        // once for each of them.
        if (diagnostic.file != nullptr && diagnostic.file->path() == path) {
            codes.push_back(std::string(codeText(diagnostic.code)) + "@" + std::to_string(diagnostic.position.line) +
                            ":" + std::to_string(diagnostic.position.column));
        }
    }
    return codes;
}

// Requires no other module, so with this manifest nothing from std can be imported. Tests that
// need a dependency write their own manifest.
const std::pair<std::string, std::string> probeManifest{
    "probe/module.vesk",
    "public fun manifest(): Module {\n    return module(name: \"probe\", version: 1, dependencies: [])\n}\n"};

// A file in probe/inner belongs to the package probe.inner. The first text names another package,
// the second none at all.
TEST(ModuleLoading, PackageMustMatchFolder) {
    EXPECT_EQ(codesFor({probeManifest, {"probe/inner/a.vesk", "package probe.other\n"}}, "probe/inner/a.vesk"),
              std::vector<std::string>{"VESK-COMPILE-PACKAGE-MISMATCH@1:1"});
    // A text without a package clause gets the same code as one with the wrong package, and the
    // same place, the start of the file.
    EXPECT_EQ(codesFor({probeManifest, {"probe/inner/a.vesk", "fun f() {\n}\n"}}, "probe/inner/a.vesk"),
              std::vector<std::string>{"VESK-COMPILE-PACKAGE-MISMATCH@1:1"});
}

// The first manifest calls the module other although its folder is probe. The second has the right
// name but no version. In both, the error stands at the start of the manifest and not at the
// argument concerned.
TEST(ModuleLoading, ManifestNamesItsFolderWithAVersion) {
    EXPECT_EQ(codesFor({{"probe/module.vesk",
                         "public fun manifest(): Module {\n    return module(name: \"other\", version: 1)\n}\n"}},
                       "probe/module.vesk"),
              std::vector<std::string>{"VESK-COMPILE-MODULE-MANIFEST@1:1"});
    // The name is given after the dependencies here, so the manifest's arguments are read by name
    // and not by place; only the version is absent.
    EXPECT_EQ(codesFor({{"probe/module.vesk",
                         "public fun manifest(): Module {\n    return module(dependencies: [], name: \"probe\")\n}\n"}},
                       "probe/module.vesk"),
              std::vector<std::string>{"VESK-COMPILE-MODULE-MANIFEST@1:1"});
}

TEST(ModuleLoading, ImportsNeedARequiredModuleOfTheRightVersion) {
    // The last name of the import is marked: "import std.http." has 16 characters, so Uri stands
    // at column 17. The file std.http.Uri exists in the set, but the probe's manifest does not
    // require its module.
    EXPECT_EQ(codesFor({probeManifest, {"probe/a.vesk", "package probe\nimport std.http.Uri\n"}}, "probe/a.vesk"),
              std::vector<std::string>{"VESK-COMPILE-MISSING-DEPENDENCY@2:17"});
    // The first entry names a module that is not in the set, the second asks for version 2 of std,
    // which the other manifests here require as version 1. Each entry is reported on its own, at
    // its opening parenthesis: eight spaces and the word dependency fill 18 columns, so the
    // parenthesis is at 19.
    EXPECT_EQ(codesFor({{"probe/module.vesk",
                         "public fun manifest(): Module {\n    return module(name: \"probe\", version: 1, dependencies: [\n"
                         "        dependency(repository: \"vesk\", name: \"nothing\"),\n"
                         "        dependency(repository: \"vesk\", name: \"std\", version: 2),\n    ])\n}\n"}},
                       "probe/module.vesk"),
              (std::vector<std::string>{"VESK-COMPILE-MODULE-MANIFEST@3:19", "VESK-COMPILE-MODULE-MANIFEST@4:19"}));
    // A path written out in a type needs the dependency just as an import does. Here the start of
    // the path is marked, column 10 after "fun f(u: ", while an import is marked at its last name.
    EXPECT_EQ(codesFor({probeManifest, {"probe/a.vesk", "package probe\nfun f(u: std.http.Uri) {\n}\n"}}, "probe/a.vesk"),
              std::vector<std::string>{"VESK-COMPILE-MISSING-DEPENDENCY@2:10"});
    // What a required module exports with exportedDependency is visible too.
    const std::vector<std::pair<std::string, std::string>> chain{
        {"probe/module.vesk", "public fun manifest(): Module {\n    return module(name: \"probe\", version: 1, dependencies: [\n"
                              "        dependency(repository: \"vesk\", name: \"middle\"),\n    ])\n}\n"},
        {"middle/module.vesk", "public fun manifest(): Module {\n    return module(name: \"middle\", version: 1, dependencies: [\n"
                               "        exportedDependency(repository: \"vesk\", name: \"std\"),\n    ])\n}\n"},
        {"probe/a.vesk", "package probe\nimport std.http.Uri\n"}};
    // The same import failed at the top of this test, where the manifest required nothing. Now std
    // arrives through middle, although the probe's manifest does not mention it.
    EXPECT_TRUE(codesFor(chain, "probe/a.vesk").empty());
    // Only exported packages of another module may be imported.
    auto unexported = chain;
    // Thing is public, but that alone does not open it to other modules: the package middle.inner
    // is not among those that middle exports.
    unexported.push_back({"middle/inner/b.vesk", "package middle.inner\npublic struct Thing {\n}\n"});
    unexported.push_back({"probe/c.vesk", "package probe\nimport middle.inner.Thing\n"});
    // The mark is again at the imported name: "import middle.inner." has 20 characters, so Thing
    // is at column 21.
    EXPECT_EQ(codesFor(unexported, "probe/c.vesk"), std::vector<std::string>{"VESK-COMPILE-NOT-VISIBLE@2:21"});
}

// Holds two kinds of private apart: a private function belongs to its file, a private field to its
// type. Living in the same package gives access to neither.
TEST(Visibility, PrivateDeclarationsStayInTheirFileAndType) {
    const std::vector<std::pair<std::string, std::string>> texts{
        probeManifest,
        {"probe/a.vesk", "package probe\nprivate fun hidden(): Integer {\n    return 1\n}\n"
                         "class Box {\n    private let secret: Integer = 1\n}\n"},
        {"probe/b.vesk", "package probe\nfun f(b: Box): Integer {\n    return hidden() + b.secret\n}\n"},
        {"probe/c.vesk", "package probe\nimport std.http.HttpResponseValue\n"}};
    // Both faults are on one line and both are reported. After "    return " the name hidden
    // stands at column 12. The text "hidden() + b." takes 13 more, so secret stands at column 25.
    EXPECT_EQ(codesFor(texts, "probe/b.vesk"),
              (std::vector<std::string>{"VESK-COMPILE-NOT-VISIBLE@3:12", "VESK-COMPILE-NOT-VISIBLE@3:25"}));
    // The visibility of the name is what gets reported, although the probe's manifest does not
    // require std either.
    EXPECT_EQ(codesFor(texts, "probe/c.vesk"), std::vector<std::string>{"VESK-COMPILE-NOT-VISIBLE@2:17"});
}

// Internal declarations are seen by every text of their module, through imports across its packages, and by
// no other module.
TEST(Visibility, InternalDeclarationsStayInTheirModule) {
    // Three places use the internal declarations of middle.shared: another package of the same
    // module, an import from another module, and a path written out in another module. Only the
    // first may.
    const std::vector<std::pair<std::string, std::string>> texts{
        {"probe/module.vesk", "public fun manifest(): Module {\n    return module(name: \"probe\", version: 1, dependencies: [\n"
                              "        dependency(repository: \"vesk\", name: \"middle\"),\n    ])\n}\n"},
        {"middle/module.vesk", "public fun manifest(): Module {\n    return module(name: \"middle\", version: 1, exports: "
                               "[\"middle\"], dependencies: [\n        exportedDependency(repository: \"vesk\", name: \"std\"),\n"
                               "    ])\n}\n"},
        {"middle/shared/helpers.vesk", "package middle.shared\ninternal fun helper(): Integer {\n    return 1\n}\n"
                                       "internal let limit: Integer = 2\ninternal struct Part {\n}\n"},
        {"middle/user.vesk", "package middle\nimport middle.shared.helper\nimport middle.shared.limit\n"
                             "fun f(): Integer {\n    return helper() + limit\n}\n"},
        {"probe/a.vesk", "package probe\nimport middle.shared.helper\nimport middle.shared.Part\n"},
        {"probe/b.vesk", "package probe\nfun f(part: middle.shared.Part) {\n}\n"}};
    // The two imports cross a package boundary but stay inside the module middle, so both the
    // function and the constant can be used.
    EXPECT_TRUE(codesFor(texts, "middle/user.vesk").empty());
    // Each import is reported separately, at its last name: "import middle.shared." has 21
    // characters, so the name is at column 22. A function and a struct are treated alike.
    EXPECT_EQ(codesFor(texts, "probe/a.vesk"),
              (std::vector<std::string>{"VESK-COMPILE-NOT-VISIBLE@2:22", "VESK-COMPILE-NOT-VISIBLE@3:22"}));
    // Writing the path out instead of importing it does not get round the rule. The start of the
    // path is marked, after the 12 characters of "fun f(part: ".
    EXPECT_EQ(codesFor(texts, "probe/b.vesk"), std::vector<std::string>{"VESK-COMPILE-NOT-VISIBLE@2:13"});
}

TEST(Intrinsics, CheckedAgainstTheIntrinsicTable) {
    // The text is placed inside std, with the matching package std.probe, because a module such as
    // probe may not call intrinsics at all; there the answer would be INTRINSIC-NOT-ALLOWED,
    // whatever the arguments.
    const std::string path = "std/probe/probe.vesk";
    const auto codes = codesFor(
        {{path, "package std.probe\n"
                "fun f(): Integer {\n"
                "    __consoleWrite(value: \"x\")\n"
                "    __noSuchThing(value: 1)\n"
                "    let n = __jarInvoke1<Integer>(call: \"java-v19:x\", arg0: 1)\n"
                "    __jarInvokeVoid1(call: \"java-v19:y\", value: 2)\n"
                "    __jarInvoke0(call: \"java-v19:z\")\n"
                "    __closeResource(1)\n"
                "    return n\n"
                "}\n"}},
        path);
    EXPECT_EQ(codes, (std::vector<std::string>{"VESK-COMPILE-UNKNOWN-INTRINSIC@4:5", "VESK-COMPILE-UNKNOWN-ARGUMENT@6:42",
                                               "VESK-COMPILE-TYPE-ARGUMENT-COUNT@7:5"}));
}

}  // namespace
}  // namespace vesk::compiler::check

namespace vesk::compiler::check {
namespace {

// A witness pairs a method that an interface requires with what implements it. The probe covers
// three sources of an implementation: the class's own method, the interface's default, and a
// built-in operation behind an extension. Derived adds an override on top.
TEST(CheckedProgramModel, RecordsWitnessesAndOverrides) {
    ModuleSet set = loadModuleSet(VESK_MODULES_DIR);
    addModuleText(set, "probe/module.vesk",
                  "public fun manifest(): Module {\n    return module(name: \"probe\", version: 1)\n}\n");
    addModuleText(set, "probe/probe.vesk",
                  "package probe\n"
                  "interface Shape {\n    fun area(): Integer\n    fun name(): String {\n        return \"shape\"\n    }\n}\n"
                  "class Base implements Shape {\n    fun area(): Integer {\n        return 1\n    }\n}\n"
                  "class Derived extends Base {\n    override fun area(): Integer {\n        return 2\n    }\n}\n"
                  "extension<T> List<T> implements Sized {\n}\n");
    placeModuleTexts(set);
    const CheckedProgram program = checkModuleSet(set);
    ASSERT_TRUE(program.diagnostics.empty()) << describe(program.diagnostics);
    // Looks only in the package probe, as other modules may have types of the same name. The
    // result refers into the program. A name that is not found throws, which fails the test at
    // once.
    const auto typeNamed = [&](std::string_view name) -> const TypeDeclaration& {
        for (const TypeDeclaration& type : program.types) {
            if (type.name == name && type.packageName == "probe") {
                return type;
            }
        }
        throw std::runtime_error("no type " + std::string(name));
    };
    const TypeDeclaration& base = typeNamed("Base");
    const TypeDeclaration& shape = typeNamed("Shape");
    // One witness for each method of Shape, in the order of declaration, whether or not Base
    // writes the method itself.
    ASSERT_EQ(base.witnesses.size(), 2U);
    EXPECT_EQ(base.witnesses[0].requirement, shape.methods[0]);
    // Base declares area, so its own method is the implementation. Methods are held as indexes
    // into the program's callables, which is why comparing two numbers is enough.
    EXPECT_EQ(base.witnesses[0].implementation, base.methods[0]);
    EXPECT_EQ(base.witnesses[1].implementation, shape.methods[1]);  // the default
    const TypeDeclaration& derived = typeNamed("Derived");
    // The method entry is an index, so it leads to the callable first, and the callable names the
    // one it overrides, again by index.
    EXPECT_EQ(program.callables[static_cast<std::size_t>(derived.methods[0])].overrides, base.methods[0]);
    // Relies on the probe's extension being the last one in the program, which fits its text being
    // added after the repository's.
    const ExtensionDeclaration& sized = program.extensions.back();
    ASSERT_EQ(sized.witnesses.size(), 1U);
    // The extension has an empty body. What Sized asks for is met by the built-in size of a List,
    // so the witness carries an intrinsic instead of a callable.
    EXPECT_EQ(sized.witnesses[0].intrinsic, abi::IntrinsicId::SIZE);
}

}  // namespace
}  // namespace vesk::compiler::check

namespace vesk::compiler::check {
namespace {

// Constructors: fields assigned on every path through loops, try/catch/finally and switches; `let` fields at
// most once; `this` only for field assignments until then.
INSTANTIATE_TEST_SUITE_P(
    Constructors, ValidProgram,
    testing::Values(
        // every case of a switch that covers its enum assigns; so does each branch of a Boolean switch
        R"(enum E {
    A,
    B,
}
class C {
    let a: Integer
    let b: Integer
    constructor(e: E, flag: Boolean) {
        switch e {
            case A {
                a = 1
            }
            case B {
                a = 2
            }
        }
        switch flag {
            case true {
                b = 1
            }
            case false {
                b = 2
            }
        }
        show()
    }
    fun show() {
    }
}
)",
        // an endless loop left by `break` after the assignment assigns once
        R"(class C {
    let a: Integer
    constructor(n: Integer) {
        while true {
            a = n
            break
        }
        show()
    }
    fun show() {
    }
}
)",
        // a handler that rethrows leaves only the body's path; a finally block assigns on every path
        R"(class C {
    let a: Integer
    var b: Integer
    var c: Integer
    constructor(text: String) {
        try {
            a = text.codePointSize()
        } catch e: Exception {
            throw e
        }
        try {
            b = 1
        } catch e: Exception {
            b = 2
        }
        try {
            printLine(text)
        } finally {
            c = 3
        }
        show()
    }
    fun show() {
    }
}
)",
        // after every field is assigned, loops, handlers and cases use `this` freely; `var` fields repeat
        R"(class C {
    var a: Integer
    constructor(values: List<Integer>) {
        a = 0
        for v in values {
            a = a + v
            show()
        }
        while a > 10 {
            a = a - 1
        }
    }
    fun show() {
    }
}
)",
        // a path that throws needs nothing; one that returns has assigned everything first
        R"(class C {
    let a: Integer
    constructor() {
        throw Exception(message: "no")
    }
    constructor(flag: Boolean) {
        if flag {
            a = 1
            return
        }
        a = 2
    }
}
)",
        // a switch used for its value assigns in each case before it yields
        R"(enum E {
    A,
    B,
}
class C {
    let a: Integer
    let k: Integer
    constructor(e: E) {
        k = switch e {
            case A {
                a = 1
                yield 10
            }
            case B {
                a = 2
                yield 20
            }
        }
    }
}
)",
        // a statement switch that returns in every case of its enum ends the function
        R"(enum E {
    A,
    B,
}
fun code(e: E): Integer {
    switch e {
        case A {
            return 1
        }
        case B {
            return 2
        }
    }
}
)"),
    [](const testing::TestParamInfo<const char*>& info) { return "constructor_" + std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    Constructors, InvalidProgram,
    testing::Values(
        // a loop body may run zero times
        InvalidCase{R"(class C {
    var a: Integer
    constructor(n: Integer) {
        var i = 0
        while i < n {
            a = i
            i = i + 1
        }
    }
}
)",
                    "VESK-COMPILE-UNASSIGNED-FIELD", 4, 5},
        InvalidCase{R"(class C {
    var a: Integer
    constructor(values: List<Integer>) {
        for v in values {
            a = v
        }
    }
}
)",
                    "VESK-COMPILE-UNASSIGNED-FIELD", 4, 5},
        // ... or many times
        InvalidCase{R"(class C {
    let a: Integer
    constructor(values: List<Integer>) {
        a = 0
        for v in values {
            printLine(v)
        }
        for v in values {
            a = v
        }
    }
}
)",
                    "VESK-COMPILE-NOT-ASSIGNABLE", 10, 13},
        // a `break` that leaves before the assignment
        InvalidCase{R"(class C {
    var a: Integer
    constructor(flag: Boolean) {
        while true {
            if flag {
                break
            }
            a = 1
            break
        }
    }
}
)",
                    "VESK-COMPILE-UNASSIGNED-FIELD", 4, 5},
        InvalidCase{R"(class C {
    let a: Integer
    constructor(values: List<Integer>) {
        for v in values {
            show()
        }
        a = 1
    }
    fun show() {
    }
}
)",
                    "VESK-COMPILE-THIS-BEFORE-INITIALIZED", 6, 13},
        // what the body of a `try` assigns is not definite in a handler
        InvalidCase{R"(class C {
    var a: Integer
    constructor() {
        try {
            a = 1
        } catch e: Exception {
            printLine(e.message)
        }
    }
}
)",
                    "VESK-COMPILE-UNASSIGNED-FIELD", 4, 5},
        InvalidCase{R"(class C {
    var a: Integer
    constructor() {
        try {
            a = 1
        } catch e: Exception {
            show()
        }
        a = 2
    }
    fun show() {
    }
}
)",
                    "VESK-COMPILE-THIS-BEFORE-INITIALIZED", 8, 13},
        InvalidCase{R"(class C {
    let a: Integer
    constructor() {
        try {
            a = 1
        } catch e: Exception {
            a = 2
        }
    }
}
)",
                    "VESK-COMPILE-NOT-ASSIGNABLE", 8, 13},
        // a finally block runs after the body, also when the body assigned
        InvalidCase{R"(class C {
    let a: Integer
    constructor() {
        try {
            a = 1
        } finally {
            a = 2
        }
    }
}
)",
                    "VESK-COMPILE-NOT-ASSIGNABLE", 8, 13},
        InvalidCase{R"(class C {
    var a: Integer
    constructor() {
        try {
            a = 1
        } finally {
            show()
        }
    }
    fun show() {
    }
}
)",
                    "VESK-COMPILE-THIS-BEFORE-INITIALIZED", 8, 13},
        // a switch assigns on every path only when it covers every value and each case assigns
        InvalidCase{R"(enum E {
    A,
    B,
}
class C {
    var a: Integer
    constructor(e: E) {
        switch e {
            case A {
                a = 1
            }
        }
    }
}
)",
                    "VESK-COMPILE-UNASSIGNED-FIELD", 8, 5},
        InvalidCase{R"(enum E {
    A,
    B,
}
class C {
    var a: Integer
    constructor(e: E) {
        switch e {
            case A {
                a = 1
            }
            case B {
                printLine("b")
            }
        }
    }
}
)",
                    "VESK-COMPILE-UNASSIGNED-FIELD", 8, 5},
        InvalidCase{R"(enum E {
    A,
    B,
}
class C {
    var a: Integer
    constructor(e: E) {
        let k = switch e {
            case A {
                yield this
            }
            case _ {
                a = 2
                yield this
            }
        }
        a = 1
    }
}
)",
                    "VESK-COMPILE-THIS-BEFORE-INITIALIZED", 11, 23},
        // a `return` ends the constructor: every field is assigned before it
        InvalidCase{R"(class C {
    let a: Integer
    constructor(flag: Boolean) {
        if flag {
            return
        }
        a = 1
    }
}
)",
                    "VESK-COMPILE-UNASSIGNED-FIELD", 4, 5},
        // an initializer counts as the one assignment of a `let` field
        InvalidCase{R"(class C {
    let a: Integer = 0
    constructor(flag: Boolean) {
        if flag {
            this.a = 1
        }
    }
}
)",
                    "VESK-COMPILE-NOT-ASSIGNABLE", 6, 18}),
    caseName);

}  // namespace
}  // namespace vesk::compiler::check

namespace vesk::compiler::check {
namespace {

// Programs that once crashed the checker.
INSTANTIATE_TEST_SUITE_P(
    Crashes, ValidProgram,
    testing::Values(
        // bounds in headers are checked once the type relations exist
        "class Box<T: Stringable> {\n}\nclass Name implements Stringable {\n    fun toString(): String {\n"
        "        return \"n\"\n    }\n}\nclass NamedBox extends Box<Name> {\n}\n",
        "interface Ordered<T: Comparable<T>> {\n}\nclass Version implements Comparable<Version>, Ordered<Version> {\n"
        "    fun compareTo(other: Version): Integer {\n        return 0\n    }\n}\n",
        "class Box<T: Any = Integer> {\n}\nclass Holder extends Box<String> {\n}\n",
        "class Sorted<T: Comparable<T>> {\n}\nfun wrap<T: Comparable<T>>(values: Sorted<T>): Sorted<T> {\n    return values\n}\n",
        // a lambda where a nullable function type is expected
        "fun open(onClose: Function<Void()>? = null) {\n}\nfun f() {\n"
        "    let cb: Function<Void(String)>? = { m -> printLine(m) }\n    open(onClose: { printLine(\"x\") })\n}\n",
        // lambdas and switches nested in what returns or yields
        "fun f(): Integer {\n    let g = { return { return 1 } }\n    let h = g()\n    return h()\n}\n",
        "fun f(a: Integer, b: Integer): Integer {\n    return switch a {\n        case 0 {\n"
        "            yield switch b {\n                case 0 {\n                    yield 1\n                }\n"
        "                case _ {\n                    yield 2\n                }\n            }\n        }\n"
        "        case _ {\n            yield 3\n        }\n    }\n}\n"),
    [](const testing::TestParamInfo<const char*>& info) { return "crash_" + std::to_string(info.index); });

// Faulty programs that must end in an ordinary error. In the first, an annotation argument is a
// block with a declaration, marked at its opening brace, column 24. In the second, Void is a type
// name standing where a value is needed, and it is reported as an unknown name.
INSTANTIATE_TEST_SUITE_P(
    Crashes, InvalidProgram,
    testing::Values(
        InvalidCase{"import std.annotation.Document\n@Document(description: { let x = 1 })\nfun f() {\n}\n",
                    "VESK-COMPILE-INVALID-ANNOTATION", 3, 24},
        InvalidCase{"fun f() {\n    let x = Void\n}\n", "VESK-COMPILE-UNKNOWN-NAME", 3, 13}),
    caseName);

// A chain too long for the parser is reported once; the checker does not walk it. A chain of one
// operator is no nesting: it checks at any length, in a loop.
TEST(CheckDiagnostics, ChainsPastTheLimitAreOneError) {
    // Makes chains of a chosen length, so that each program below shows its beginning, one link
    // and its end.
    const auto repeat = [](std::string_view piece, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i) {
            text += piece;
        }
        return text;
    };
    // Each of these repeats one operator 50,000 times, and the checker must still carry its
    // knowledge from one end to the other. In the first program the test s != null on the far left
    // has to hold for s.codePointSize() on the far right. In the third, the expected Long must
    // reach each literal of the sum. The last is a constant, whose value is checked as well as its
    // type.
    for (const std::string& text :
         {"fun f(b: Boolean, s: String?): Boolean {\n    return s != null" + repeat(" && b", 50000) +
              " && s.codePointSize() > 0\n}\n",
          "fun f(b: Boolean): Boolean {\n    var x = b\n    while x" + repeat(" || b", 50000) +
              " {\n        x = false\n    }\n    return x\n}\n",
          "fun f(n: Integer): Long {\n    let l: Long = 1" + repeat(" + 2", 50000) + "\n    return l\n}\n",
          "fun f(n: Double): Double {\n    return n" + repeat(" * n", 50000) + "\n}\n",
          "fun f(n: Integer): String {\n    return n" + repeat(" ++ n", 50000) + "\n}\n",
          "let big: Integer = 1" + repeat(" - 1", 50000) + "\n"}) {
        const auto diagnostics = checkProbe(text);
        // The rendered text can be very long for such programs, so only the first 400 characters
        // go into the message. A shorter text is taken whole.
        EXPECT_TRUE(diagnostics.empty()) << describe(diagnostics).substr(0, 400);
    }
    // What the chain's links report is reported once, at the link.
    const auto mismatch = checkProbe("fun f(n: Integer): Integer {\n    return n" + repeat(" + n", 50000) + " + \"a\"\n}\n");
    // The 50,000 additions of Integers are fine; only the last one, with a String, is not. One
    // error is expected, not one for each link that lies below it.
    ASSERT_EQ(mismatch.size(), 1U) << describe(mismatch).substr(0, 400);
    EXPECT_EQ(mismatch[0].code, "VESK-COMPILE-INVALID-OPERAND");
    // These chains mix two operators or stack calls, indexing or else-if branches, and so count as
    // real nesting. The repeat " * n / n" adds two operators each time, 24,000 in all. Each
    // program goes past what the parser allows and must give this one error and nothing after it,
    // which also means that the checker leaves the tree that was cut short alone.
    for (const std::string& text :
         {"fun f(s: String): String {\n    return s" + repeat(".trim()", 7000) + "\n}\n",
          "fun f(n: Integer): Integer {\n    return n" + repeat(" * n / n", 12000) + "\n}\n",
          "fun f(n: Integer): Integer {\n    return n" + repeat(" + n - n", 12000) + "\n}\n",
          "fun f(n: List<Integer>): Integer {\n    return n" + repeat("[0]", 13000) + "\n}\n",
          "fun f(n: Integer): Integer {\n    if n == 0 {\n        return 0\n    }" +
              repeat(" else if n == 1 {\n        return 1\n    }", 19000) + "\n    return 2\n}\n"}) {
        const auto diagnostics = checkProbe(text);
        ASSERT_EQ(diagnostics.size(), 1U) << describe(diagnostics).substr(0, 400);
        EXPECT_EQ(diagnostics[0].code, "VESK-COMPILE-NESTING-TOO-DEEP");
    }
}

}  // namespace
}  // namespace vesk::compiler::check

namespace vesk::compiler::check {
namespace {

// The prefix must be new for each table of the same test class, because it becomes part of the
// test names; ValidProgram and InvalidProgram may share one, as here. In the first program T has
// to be found through the question mark of T?. In the fourth, m is written without override: had
// the parent's m not been private, that would be an OVERRIDE-MISMATCH, as in the first table of
// invalid programs.
INSTANTIATE_TEST_SUITE_P(
    Soundness, ValidProgram,
    testing::Values(
        // inference with nullable elements
        "fun nonNulls<T>(values: List<T?>): List<T> {\n    return List<T>()\n}\n"
        "fun use() {\n    let r = nonNulls(values: [\"x\", null])\n}\n",
        // the expected type gives a variant its type arguments
        "enum Maybe<T> {\n    Some(value: T),\n    None,\n}\nfun f(): Maybe<Integer> {\n    return Maybe.None\n}\n",
        // the built-in collections are Iterable of their element
        "fun count<T>(values: Iterable<T>): Integer {\n    var n = 0\n    for v in values {\n        n = n + 1\n    }\n"
        "    return n\n}\nfun use(): Integer {\n    let it: Iterable<Integer> = [1, 2]\n"
        "    return count(values: [1, 2]) + count(values: it)\n}\n",
        // a private method is no override: a child may declare its own
        "class A {\n    private fun m(): Integer {\n        return 1\n    }\n}\nclass B extends A {\n"
        "    fun m(): Integer {\n        return 2\n    }\n}\n",
        // a parent constructible without arguments needs no super(...); a `var` struct changes
        "class A {\n    var a: Integer = 0\n}\nclass B extends A {\n    constructor() {\n    }\n}\n"
        "struct S {\n    var x: Integer\n}\nfun f() {\n    var s = S(x: 1)\n    s.x = 2\n}\n"),
    [](const testing::TestParamInfo<const char*>& info) { return "sound_" + std::to_string(info.index); });

// A few reasons behind the rows. An unbounded T may stand for a nullable type, so it does not fit
// Any. A child class that passes nothing to a parent needing an argument is marked at its
// constructor, 9:5, or at its name, 8:7, when it has none. Field initializers run in order, so a
// cannot read b, which is set a line later. A struct is a value, so one that contains itself would
// never end. A switch over E? must cover null besides A and B.
INSTANTIATE_TEST_SUITE_P(
    Soundness, InvalidProgram,
    testing::Values(
        InvalidCase{"fun asAny<T>(x: T): Any {\n    return x\n}\n", "VESK-COMPILE-TYPE-MISMATCH", 3, 12},
        // fields read before they are set
        InvalidCase{"class A {\n    let a: Integer\n    constructor(a: Integer) {\n        this.a = a\n    }\n}\n"
                    "class B extends A {\n    constructor() {\n    }\n}\n",
                    "VESK-COMPILE-MISSING-ARGUMENT", 9, 5},
        InvalidCase{"class A {\n    let a: Integer\n    constructor(a: Integer) {\n        this.a = a\n    }\n}\n"
                    "class B extends A {\n}\n",
                    "VESK-COMPILE-MISSING-ARGUMENT", 8, 7},
        InvalidCase{"class C {\n    let a: Integer = b + 1\n    let b: Integer = 2\n}\n",
                    "VESK-COMPILE-THIS-BEFORE-INITIALIZED", 3, 22},
        InvalidCase{"class C {\n    let a: Integer = compute()\n    fun compute(): Integer {\n        return 1\n    }\n}\n",
                    "VESK-COMPILE-THIS-BEFORE-INITIALIZED", 3, 22},
        // visibility
        InvalidCase{"class C {\n    private constructor() {\n    }\n}\nfun f(): C {\n    return C()\n}\n",
                    "VESK-COMPILE-NOT-VISIBLE", 7, 12},
        InvalidCase{"interface I {\n    fun m(): Integer\n}\nclass C implements I {\n    private fun m(): Integer {\n"
                    "        return 1\n    }\n}\n",
                    "VESK-COMPILE-MISSING-IMPLEMENTATION", 5, 7},
        InvalidCase{"class A {\n    fun m(): Integer {\n        return 1\n    }\n}\nclass B extends A {\n"
                    "    private override fun m(): Integer {\n        return 2\n    }\n}\n",
                    "VESK-COMPILE-OVERRIDE-MISMATCH", 8, 26},
        InvalidCase{"class A {\n    private fun m(): Integer {\n        return 1\n    }\n}\nclass B extends A {\n"
                    "    override fun m(): Integer {\n        return 2\n    }\n}\n",
                    "VESK-COMPILE-OVERRIDE-MISMATCH", 8, 18},
        // clashes across inheritance and with built-in members
        InvalidCase{"class A {\n    var x: Integer = 0\n}\nclass B extends A {\n    var x: String = \"\"\n}\n",
                    "VESK-COMPILE-DUPLICATE-DECLARATION", 6, 9},
        InvalidCase{"class A {\n    var x: Integer = 0\n}\nclass B extends A {\n    fun x(): Integer {\n        return 1\n    }\n}\n",
                    "VESK-COMPILE-METHOD-FIELD-CLASH", 6, 9},
        InvalidCase{"extension String {\n    fun trim(): String {\n        return \"\"\n    }\n}\n",
                    "VESK-COMPILE-DUPLICATE-DECLARATION", 3, 9},
        // structs are values
        InvalidCase{"struct S {\n    var x: Integer\n}\nfun f() {\n    let s = S(x: 1)\n    s.x = 2\n}\n",
                    "VESK-COMPILE-NOT-ASSIGNABLE", 7, 7},
        InvalidCase{"struct S {\n    let next: S\n}\n", "VESK-COMPILE-INVALID-DECLARATION", 3, 9},
        // nullability
        InvalidCase{"enum E {\n    A,\n    B,\n}\nfun f(e: E?): Integer {\n    return switch e {\n        case A {\n"
                    "            yield 1\n        }\n        case B {\n            yield 2\n        }\n    }\n}\n",
                    "VESK-COMPILE-NOT-EXHAUSTIVE", 7, 12},
        InvalidCase{"class P {\n    var x: Integer = 0\n}\nfun f(p: P?) {\n    p.x = 1\n}\n",
                    "VESK-COMPILE-NULLABLE-RECEIVER", 6, 7},
        InvalidCase{"fun f(g: Function<Integer()>?): Function<Integer()> {\n    return g\n}\n",
                    "VESK-COMPILE-NOT-NULLABLE", 3, 12}),
    caseName);

}  // namespace
}  // namespace vesk::compiler::check

namespace vesk::compiler::check {
namespace {

// The function and the struct are found, since they are in the same package, and are then refused
// for being private; an unknown name would give another code. The third row shows that an
// extension cannot add a field, which is marked at the field's name.
INSTANTIATE_TEST_SUITE_P(
    Diagnostics, InvalidProgram,
    testing::Values(
        // a private declaration of another file is not visible (probe.vesk's package holds it in hidden.vesk)
        InvalidCase{"fun f(): Integer {\n    return helperOfHidden()\n}\n", "VESK-COMPILE-NOT-VISIBLE", 3, 12},
        InvalidCase{"fun f(x: HiddenThing) {\n}\n", "VESK-COMPILE-NOT-VISIBLE", 2, 10},
        InvalidCase{"extension String {\n    let extra: Integer = 1\n}\n", "VESK-COMPILE-INVALID-DECLARATION", 3, 9}),
    caseName);

// Misspelt names get the closest name in scope as a suggestion.
TEST(CheckDiagnostics, SuggestTheClosestName) {
    // The suggestion is written with its quotes, because the message is searched for the words
    // "did you mean" followed by exactly this text.
    struct Case {
        const char* text;
        const char* code;
        const char* suggestion;
    };
    // Each program has one misspelling, and each looks for its candidates in another place: the
    // locals in scope, the members of String, the types, the parameter names of the called
    // function, the fields reached by bare name and through a value, the variants of an enum, and
    // the names a package offers for import.
    for (const Case& c : {
             Case{"fun f(count: Integer): Integer {\n    return cuont + 1\n}\n", "VESK-COMPILE-UNKNOWN-NAME", "'count'"},
             Case{"fun f(s: String): Integer {\n    return s.codePointSiz()\n}\n", "VESK-COMPILE-UNKNOWN-MEMBER",
                  "'codePointSize'"},
             Case{"fun f(x: Strng) {\n}\n", "VESK-COMPILE-UNKNOWN-TYPE", "'String'"},
             Case{"fun g(limit: Integer) {\n}\nfun f() {\n    g(limt: 1)\n}\n", "VESK-COMPILE-UNKNOWN-ARGUMENT", "'limit'"},
             Case{"class P {\n    var total: Integer = 0\n    fun f() {\n        totl = 1\n    }\n}\n",
                  "VESK-COMPILE-UNKNOWN-NAME", "'total'"},
             Case{"struct P {\n    let total: Integer\n}\nfun f(p: P): Integer {\n    return p.totals\n}\n",
                  "VESK-COMPILE-UNKNOWN-MEMBER", "'total'"},
             Case{"enum E {\n    Red,\n    Green,\n}\nfun f(e: E) {\n    switch e {\n        case Gren {\n        }\n"
                  "        case _ {\n        }\n    }\n}\n",
                  "VESK-COMPILE-INVALID-PATTERN", "'Green'"},
             Case{"import std.core.Iterabl\n", "VESK-COMPILE-UNKNOWN-IMPORT", "'Iterable'"},
         }) {
        const Probe diagnosticsProbe = diagnosticsOf(c.text);
        const auto& diagnostics = diagnosticsProbe.diagnostics;
        // The misspelt name must be the only error; what is built on it, such as the addition to
        // cuont, must not add another.
        ASSERT_EQ(diagnostics.size(), 1U) << describe(diagnostics);
        EXPECT_EQ(codeText(diagnostics[0].code), c.code) << describe(diagnostics);
        // Searches for a part of the message, so the rest of its wording can change without
        // touching this table.
        EXPECT_NE(diagnostics[0].message.find(std::string("did you mean ") + c.suggestion), std::string::npos)
            << diagnostics[0].message;
    }
    // Nothing close: no suggestion.
    const Probe farProbe = diagnosticsOf("fun f(): Integer {\n    return somethingElseEntirely\n}\n");
    // The opposite case: the name must still be reported, only without a guess, as a far-fetched
    // one would mislead.
    const auto& far = farProbe.diagnostics;
    ASSERT_EQ(far.size(), 1U);
    EXPECT_EQ(far[0].message.find("did you mean"), std::string::npos) << far[0].message;
}

// Messages name types as the program writes them.
TEST(CheckDiagnostics, MessagesShowNoInternalNames) {
    // Seven functions with one fault each, chosen so that the messages have to name type
    // parameters, nullable types, a null value and a function type. All of them are checked
    // together and searched as one text.
    const Probe diagnosticsProbe = diagnosticsOf(
        "fun id<Element>(x: Element): Integer {\n    return x\n}\n"
        "fun pick<Key, Value>(k: Key, v: Value): Value {\n    let n: Integer = k\n    return v\n}\n"
        "fun f(): Integer {\n    let s: String? = null\n    return s.codePointSize()\n}\n"
        "fun g(): Integer {\n    return \"x\"\n}\n"
        "fun h(n: Integer?): Integer {\n    return n\n}\n"
        "fun k() {\n    let g: Function<Integer(Integer)> = { a, b -> a }\n}\n"
        "fun m(): Integer {\n}\n");
    const auto& diagnostics = diagnosticsProbe.diagnostics;
    const std::string text = describe(diagnostics);
    for (const char* internal : {"T0", "T1", "dynamic", "a Integer", "a nullable null", "Integer??", "nullable Integer?",
                                 "nullable String?"}) {
        EXPECT_EQ(text.find(internal), std::string::npos) << internal << " in\n" << text;
    }
    // The counterpart: the type parameters must appear under the names the program gave them,
    // Element and Key, and the wording around a type must read as proper English.
    for (const char* named : {"found Element", "found Key", "of a nullable String", "an Integer"}) {
        EXPECT_NE(text.find(named), std::string::npos) << named << " not in\n" << text;
    }
}

// One fault, one error.
TEST(CheckDiagnostics, NoCascades) {
    // a failed import is reported at the import, not at every use of its name
    const Probe importedProbe = diagnosticsOf("import std.http.NoSuchThing\nfun f(x: NoSuchThing): NoSuchThing {\n"
                                        "    let y: NoSuchThing = x\n    let z = NoSuchThing()\n    return NoSuchThing.make(y)\n}\n");
    const auto& imported = importedProbe.diagnostics;
    // The failed name is used five more times: as a parameter type, a return type, the type of a
    // local, a call and a receiver. None of these may add an error.
    ASSERT_EQ(imported.size(), 1U) << describe(imported);
    EXPECT_EQ(codeText(imported[0].code), "VESK-COMPILE-UNKNOWN-IMPORT");
    // a lambda of the wrong arity, given to a call or a typed local
    for (const char* text :
         {"fun run(action: Function<Integer(Integer)>) {\n}\nfun f() {\n    run(action: { a, b -> a + b })\n}\n",
          "fun f() {\n    let g: Function<Integer(Integer)> = { a, b -> a }\n}\n",
          "fun f() {\n    let g: Integer = { a -> a }\n}\n"}) {
        // Once the lambda does not fit, the types of its parameters are not known from outside, so
        // its body could easily give more errors. Only the mismatch itself is wanted. In the third
        // text the expected type is no function at all.
        const Probe lambdaProbe = diagnosticsOf(text);
        const auto& lambda = lambdaProbe.diagnostics;
        ASSERT_EQ(lambda.size(), 1U) << describe(lambda);
        EXPECT_EQ(codeText(lambda[0].code), "VESK-COMPILE-TYPE-MISMATCH");
    }
}

// Like the parser, the checker stops a file's report after 200 errors.
TEST(CheckDiagnostics, CapsTheErrorsOfAFile) {
    std::string text = "fun f() {\n";
    // Each line gives one mismatch of its own, an Integer for a String, and uses a new name so
    // that no duplicate is reported. 300 lines are well beyond the limit of 200.
    for (int i = 0; i < 300; ++i) {
        text += "    let v" + std::to_string(i) + ": String = " + std::to_string(i) + "\n";
    }
    text += "}\n";
    const Probe diagnosticsProbe = diagnosticsOf(text);
    const auto& diagnostics = diagnosticsProbe.diagnostics;
    // The list holds 200 errors and one closing entry. Index 199 is thus still an ordinary
    // mismatch, and index 200 says that the report was cut off.
    ASSERT_EQ(diagnostics.size(), DiagnosticList::limit + 1);
    EXPECT_EQ(codeText(diagnostics[DiagnosticList::limit - 1].code), "VESK-COMPILE-TYPE-MISMATCH");
    EXPECT_EQ(codeText(diagnostics.back().code), "VESK-COMPILE-TOO-MANY-ERRORS");
}

// Where two places matter, the second one is a note.
TEST(CheckDiagnostics, NotesPointAtTheOtherPlace) {
    // The parent's method takes an Integer and the child's a Long, so the name is found but the
    // parameters differ. That is what gives the message two signatures to show.
    const Probe overrideProbe = diagnosticsOf("class A {\n    fun size(limit: Integer): Integer {\n        return limit\n    }\n}\n"
                                        "class B extends A {\n    override fun size(limit: Long): Integer {\n        return 1\n"
                                        "    }\n}\n");
    const auto& override = overrideProbe.diagnostics;
    ASSERT_EQ(override.size(), 1U) << describe(override);
    EXPECT_EQ(codeText(override[0].code), "VESK-COMPILE-OVERRIDE-MISMATCH");
    // Both signatures must be in the message itself, so that the difference can be read without
    // looking up the parent.
    EXPECT_NE(override[0].message.find("fun size(limit: Long): Integer"), std::string::npos) << override[0].message;
    EXPECT_NE(override[0].message.find("fun size(limit: Integer): Integer"), std::string::npos) << override[0].message;
    ASSERT_EQ(override[0].notes.size(), 1U);
    EXPECT_EQ(override[0].notes[0].position.line, 3U);
    EXPECT_NE(render(override[0]).find("note: the parent method of 'A': fun size(limit: Integer): Integer"),
              std::string::npos)
        << render(override[0]);

    // With T as Integer, Square would need area(unit: Integer), but it offers one that takes a
    // String. The method has the right name and still does not implement the requirement.
    const Probe missingProbe = diagnosticsOf("interface Shape<T> {\n    fun area(unit: T): Integer\n}\n"
                                       "class Square implements Shape<Integer> {\n    fun area(unit: String): Integer {\n"
                                       "        return 1\n    }\n}\n");
    const auto& missing = missingProbe.diagnostics;
    ASSERT_EQ(missing.size(), 1U) << describe(missing);
    EXPECT_EQ(codeText(missing[0].code), "VESK-COMPILE-MISSING-IMPLEMENTATION");
    // Two notes, in a fixed order: first what is required, then the candidate that came close. The
    // assertion also keeps the indexes below in range.
    ASSERT_EQ(missing[0].notes.size(), 2U);
    EXPECT_EQ(missing[0].notes[0].position.line, 3U);  // the requirement
    // The requirement is quoted as the interface declares it, with T and not with the Integer that
    // Square puts in its place.
    EXPECT_NE(missing[0].notes[0].message.find("fun area(unit: T): Integer"), std::string::npos);
    EXPECT_EQ(missing[0].notes[1].position.line, 6U);  // the method that does not fit
}

// The rendered diagnostic underlines the whole node.
TEST(CheckDiagnostics, RenderUnderlinesTheNode) {
    // The same program as in SpanTheWholeNode, so the numbers 11 and 21 mean the same here: the
    // width of what precedes the call, and the length of the call.
    const Probe diagnosticsProbe = diagnosticsOf("fun f(): String {\n    return first(values: [1, 2])\n}\n"
                                           "fun first(values: List<Integer>): Integer {\n    return 1\n}\n");
    const auto& diagnostics = diagnosticsProbe.diagnostics;
    ASSERT_EQ(diagnostics.size(), 1U);
    // The underline is shifted by 4 for the margin of the rendered source line and by 11 for "
    // return ", then come 21 carets. The newlines on both sides make the match exact: one caret
    // more or less, or another shift, would not be found.
    EXPECT_NE(render(diagnostics[0]).find("\n" + std::string(4 + 11, ' ') + std::string(21, '^') + "\n"), std::string::npos)
        << render(diagnostics[0]);
}

}  // namespace
}  // namespace vesk::compiler::check

namespace vesk::compiler::check {
namespace {

// In the first program, continue ends the pass for a null v, so v counts as a String in the rest
// of the body. In the third, limit reads chunkLong, which is declared only on the next line, so
// the order of constants does not matter; its value is 2 * 1024 + 8 = 2056. In the fourth,
// Size(max: 10) may leave out min because that is nullable, and Min takes value, the name of its
// constructor's parameter, not the field name minimum.
INSTANTIATE_TEST_SUITE_P(
    LoopsConstantsReferences, ValidProgram,
    testing::Values(
        // `continue` in both loops; after `if v == null { continue }` the value is not null
        "fun f(values: List<String?>, limit: Integer): Integer {\n    var total = 0\n    var i = 0\n"
        "    while i < limit {\n        i = i + 1\n        if i % 2 == 0 {\n            continue\n        }\n"
        "        total = total + i\n    }\n    for v in values {\n        if v == null {\n            continue\n        }\n"
        "        total = total + v.codePointSize()\n    }\n    return total\n}\n",
        // a `let` field assigned in a loop body that always leaves the loop, with a `continue` before it
        "class C {\n    let a: Integer\n    constructor(values: List<Integer>) {\n        var found = 0\n"
        "        for v in values {\n            if v < 0 {\n                continue\n            }\n            found = v\n"
        "        }\n        a = found\n    }\n}\n",
        // constants of every constant form, reading each other across the package; internal declarations
        "enum Level {\n    Low,\n    High,\n}\nlet chunk: Integer = 4\nlet limit: Long = 2 * 1024 + chunkLong\n"
        "private let chunkLong: Long = 8\nlet label: String = \"chunks of \" ++ chunk\nlet sizes: List<Integer> = [chunk, -1]\n"
        "let level: Level = Level.High\nlet nothing: String? = null\nlet kind: Class<?> = String::class\n"
        "internal fun helper(): Long {\n    let first = sizes[0]\n    return limit + chunkLong\n}\ninternal struct Shared {\n    let level: Level\n}\n"
        "fun use(): Shared {\n    return Shared(level: level)\n}\n",
        // field literals, and references as annotation arguments; nullable parameters left out, values by the
        // constructor's parameter names
        "import std.annotation.FieldTarget\nimport std.annotation.TypeTarget\nimport std.annotation.RuntimeRetention\n"
        "annotation Size implements FieldTarget, RuntimeRetention {\n    let min: Integer?\n    let max: Integer?\n}\n"
        "annotation Min implements FieldTarget, RuntimeRetention {\n    let minimum: Integer\n"
        "    constructor(value: Integer) {\n        minimum = value\n    }\n}\n"
        "struct Settings {\n    let port: Integer\n}\nstruct Box<T> {\n    let item: T\n}\n"
        "annotation Converted implements TypeTarget, RuntimeRetention {\n    let convert: Function<Void(Settings)>\n"
        "    let fields: List<Field<?, ?>>?\n}\nfun show(settings: Settings) {\n}\n"
        "@Converted(convert: ::show, fields: [Settings::port, Box<String>::item])\nclass Request {\n"
        "    @Size(max: 10)\n    @Min(value: 1)\n    let count: Integer = 1\n}\n"
        "fun fields(): Field<?, Integer> {\n    let item: Field<Box<Integer>, Integer> = Box<Integer>::item\n"
        "    return Settings::port\n}\n"),
    [](const testing::TestParamInfo<const char*>& info) { return "loops_constants_" + std::to_string(info.index); });

// A lambda is a function of its own, so the loop around it does not count for the continue inside,
// which is marked at 4:19. Two constants that read each other are reported once, at the second. A
// constant that calls a function is marked at the call's parenthesis, column 23. In a field
// literal the name after the colons is marked, column 15 for S::y, but Box::item is marked at Box,
// column 12, because the type arguments are what is lacking there.
INSTANTIATE_TEST_SUITE_P(
    LoopsConstantsReferences, InvalidProgram,
    testing::Values(
        // `continue` outside a loop, and across a lambda
        InvalidCase{"fun f() {\n    continue\n}\n", "VESK-COMPILE-BREAK-OUTSIDE-LOOP", 3, 5},
        InvalidCase{"fun f() {\n    while true {\n        let g = { continue }\n    }\n}\n",
                    "VESK-COMPILE-BREAK-OUTSIDE-LOOP", 4, 19},
        // a `let` field assigned on each pass a `continue` repeats
        InvalidCase{"class C {\n    let a: Integer\n    constructor(flag: Boolean) {\n        while true {\n"
                    "            a = 1\n            if flag {\n                continue\n            }\n            break\n"
                    "        }\n    }\n}\n",
                    "VESK-COMPILE-NOT-ASSIGNABLE", 6, 13},
        // constants: no variables, a value, a constant value, no cycle, the written type, no call, no annotation
        InvalidCase{"var count: Integer = 0\n", "VESK-COMPILE-INVALID-DECLARATION", 2, 5},
        InvalidCase{"let limit: Integer\n", "VESK-COMPILE-INVALID-DECLARATION", 2, 5},
        InvalidCase{"fun g(): Integer {\n    return 1\n}\nlet limit: Integer = g() + 1\n", "VESK-COMPILE-INVALID-DECLARATION", 5, 23},
        InvalidCase{"let a: Integer = b\nlet b: Integer = a + 1\n", "VESK-COMPILE-INVALID-DECLARATION", 3, 5},
        InvalidCase{"let limit: Integer = \"x\"\n", "VESK-COMPILE-TYPE-MISMATCH", 2, 22},
        InvalidCase{"let limit: Integer = 1\nfun f(): Integer {\n    return limit()\n}\n", "VESK-COMPILE-NOT-CALLABLE", 4, 12},
        InvalidCase{"let limit: Integer = 1\nfun limit(): Integer {\n    return 1\n}\n", "VESK-COMPILE-DUPLICATE-DECLARATION", 3, 5},
        InvalidCase{"import std.annotation.Document\n@Document(description: \"x\")\nlet limit: Integer = 1\n",
                    "VESK-COMPILE-INVALID-ANNOTATION", 3, 1},
        // a private interface method is the interface's own helper, never a requirement
        InvalidCase{"interface I {\n    private fun m(): Integer\n}\n", "VESK-COMPILE-INVALID-DECLARATION", 3, 17},
        // `internal` is for top-level declarations
        InvalidCase{"class C {\n    internal fun m() {\n    }\n}\n", "VESK-COMPILE-INVALID-DECLARATION", 3, 18},
        InvalidCase{"internal private fun m() {\n}\n", "VESK-COMPILE-INVALID-MODIFIER", 2, 10},
        // field literals: a field the type declares, type arguments written, visibility
        InvalidCase{"struct S {\n    let x: Integer\n}\nfun f(): Any {\n    return S::y\n}\n", "VESK-COMPILE-UNKNOWN-MEMBER", 6, 15},
        InvalidCase{"struct Box<T> {\n    let item: T\n}\nfun f(): Any {\n    return Box::item\n}\n", "VESK-COMPILE-CANNOT-INFER", 6, 12},
        InvalidCase{"struct S {\n    private let x: Integer = 0\n}\nfun f(): Any {\n    return S::x\n}\n", "VESK-COMPILE-NOT-VISIBLE", 6, 15},
        InvalidCase{"struct S {\n    let x: Integer\n}\nfun f(): Field<S, String> {\n    return S::x\n}\n", "VESK-COMPILE-TYPE-MISMATCH", 6, 15}),
    caseName);

// Annotation applications: only nullable parameters may be left out; values bind the constructor's parameters.
INSTANTIATE_TEST_SUITE_P(
    AnnotationArguments, InvalidProgram,
    testing::Values(
        InvalidCase{"import std.annotation.FieldTarget\nimport std.annotation.TypeTarget\nimport std.annotation.RuntimeRetention\n"
                    "annotation Size implements FieldTarget, RuntimeRetention {\n    let min: Integer\n    let max: Integer?\n}\n"
                    "struct S {\n    @Size(max: 1)\n    let x: Integer\n}\n",
                    "VESK-COMPILE-MISSING-ARGUMENT", 10, 5},
        InvalidCase{"import std.annotation.FieldTarget\nimport std.annotation.TypeTarget\nimport std.annotation.RuntimeRetention\n"
                    "annotation Min implements FieldTarget, RuntimeRetention {\n    let minimum: Integer\n"
                    "    constructor(value: Integer) {\n        minimum = value\n    }\n}\n"
                    "struct S {\n    @Min(minimum: 1)\n    let x: Integer\n}\n",
                    "VESK-COMPILE-UNKNOWN-ARGUMENT", 12, 10},
        InvalidCase{"import std.annotation.FieldTarget\nimport std.annotation.TypeTarget\nimport std.annotation.RuntimeRetention\n"
                    "annotation Run implements TypeTarget, RuntimeRetention {\n    let action: Function<Void()>\n}\n"
                    "fun go() {\n}\nfun go(n: Integer) {\n}\n@Run(action: ::go)\nstruct S {\n}\n",
                    "VESK-COMPILE-AMBIGUOUS-NAME", 12, 16},
        InvalidCase{"import std.annotation.FieldTarget\nimport std.annotation.TypeTarget\nimport std.annotation.RuntimeRetention\n"
                    "annotation Run implements TypeTarget, RuntimeRetention {\n    let action: Function<Void()>\n}\n"
                    "fun go(n: Integer) {\n}\n@Run(action: ::go)\nstruct S {\n}\n",
                    "VESK-COMPILE-TYPE-MISMATCH", 10, 16}),
    caseName);

// Result-builder blocks and constants as annotation arguments.
// A builder class, a function taking a builder block, and an annotation.
#define BUILDER_PREFIX \
    "import std.annotation.RuntimeRetention\n" \
    "import std.annotation.TypeTarget\n" \
    "import std.build.BuildWith\n" \
    "import std.build.ResultBuilder\n" \
    "class Lines implements ResultBuilder<String, List<String>> {\n" \
    "    var lines: List<String> = []\n" \
    "    fun add(value: String) {\n" \
    "        lines.add(value: value)\n" \
    "    }\n" \
    "    fun finish(): List<String> {\n" \
    "        return lines\n" \
    "    }\n" \
    "}\n" \
    "fun page(@BuildWith(value: Lines::class) lines: List<String>): Integer {\n" \
    "    return lines.size()\n" \
    "}\n" \
    "annotation Tag implements TypeTarget, RuntimeRetention {\n" \
    "    let name: String\n" \
    "    let size: Integer\n" \
    "}\n"

// In the block, the bare expressions "a" and b are the values given to the builder, while the
// declaration, the assignment and the loop only run. The second call of page passes an ordinary
// list, so a block is a choice and not a duty. The annotation shows which constants may serve as
// arguments: alias leads to a literal through another constant, and size is a negative literal.
INSTANTIATE_TEST_SUITE_P(
    Builders, ValidProgram,
    testing::Values(
        BUILDER_PREFIX
        "let label: String = \"edge\"\n"
        "let alias: String = label\n"
        "let size: Integer = -2\n"
        "@Tag(name: alias, size: size)\n"
        "class Tagged {\n"
        "}\n"
        "fun use(): Integer {\n"
        "    var n = 0\n"
        "    return page(lines: {\n"
        "        \"a\"\n"
        "        let b = \"b\" ++ n\n"
        "        n = 1\n"
        "        for x in [1, 2] {\n"
        "            n = n + x\n"
        "        }\n"
        "        b\n"
        "    }) + page(lines: [\"plain\"]) + n\n"
        "}\n",
        // the std declarations as annotations on their targets: constraints on parameters and fields, a test
        "import std.testing.Test\nimport std.validation.CodePointSize\nimport std.validation.Min\n"
        "import std.validation.NotBlank\n"
        "fun register(@NotBlank name: String, @Min(value: 18) age: Integer) {\n}\n"
        "struct Form {\n    @CodePointSize(minimum: 1, maximum: 8)\n    let handle: String\n}\n"
        "@Test(functions: [::register], types: [Form::class])\nfun registers() {\n    register(name: \"a\", age: 20)\n}\n"),
    [](const testing::TestParamInfo<const char*>& info) { return "builders_" + std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    Builders, InvalidProgram,
    testing::Values(
        InvalidCase{BUILDER_PREFIX
        "let twice: Integer = 2 * 2\n"
        "@Tag(name: \"x\", size: twice)\n"
        "class Tagged {\n"
        "}\n",
                    "VESK-COMPILE-INVALID-ANNOTATION", 23, 23},
        InvalidCase{BUILDER_PREFIX
        "fun use(): Integer {\n"
        "    return page(lines: {\n"
        "        1\n"
        "    })\n"
        "}\n",
                    "VESK-COMPILE-TYPE-MISMATCH", 24, 9},
        InvalidCase{BUILDER_PREFIX
        "fun use() {\n"
        "    while true {\n"
        "        let n = page(lines: {\n"
        "            break\n"
        "        })\n"
        "    }\n"
        "}\n",
                    "VESK-COMPILE-BREAK-OUTSIDE-LOOP", 25, 13},
        InvalidCase{BUILDER_PREFIX
        "fun use(): Integer {\n"
        "    return page(lines: { x -> \"a\" })\n"
        "}\n",
                    "VESK-COMPILE-TYPE-MISMATCH", 23, 24},
        InvalidCase{BUILDER_PREFIX
        "class Plain {\n"
        "}\n"
        "fun wrong(@BuildWith(value: Plain::class) items: List<String>) {\n"
        "}\n"
        "fun use() {\n"
        "    wrong(items: {\n"
        "        \"a\"\n"
        "    })\n"
        "}\n",
                    "VESK-COMPILE-INVALID-ANNOTATION", 24, 29},
        InvalidCase{BUILDER_PREFIX
        "class Needy implements ResultBuilder<String, String> {\n"
        "    let first: String\n"
        "    constructor(first: String) {\n"
        "        this.first = first\n"
        "    }\n"
        "    fun add(value: String) {\n"
        "    }\n"
        "    fun finish(): String {\n"
        "        return first\n"
        "    }\n"
        "}\n"
        "fun wrong(@BuildWith(value: Needy::class) items: String) {\n"
        "}\n"
        "fun use() {\n"
        "    wrong(items: {\n"
        "        \"a\"\n"
        "    })\n"
        "}\n",
                    "VESK-COMPILE-INVALID-ANNOTATION", 33, 29},
        // the block runs in place: what it assigns undoes what is known after it
        InvalidCase{BUILDER_PREFIX
        "fun use(text: String?): Integer {\n"
        "    var value = text\n"
        "    while value != null {\n"
        "        let n = page(lines: {\n"
        "            \"a\"\n"
        "        })\n"
        "        if n > 0 {\n"
        "            let m = page(lines: {\n"
        "                value = null\n"
        "                \"b\"\n"
        "            })\n"
        "        }\n"
        "        return value.codePointSize()\n"
        "    }\n"
        "    return 0\n"
        "}\n",
                    "VESK-COMPILE-NULLABLE-RECEIVER", 34, 22}),
    caseName);

// Builder blocks run in place: the constructor's walk and flow typing follow them where they are written.
INSTANTIATE_TEST_SUITE_P(
    BlocksInPlace, ValidProgram,
    testing::Values(
        // a `let` field assigned only in a block
        BUILDER_PREFIX
        "class Page {\n"
        "    let count: Integer\n"
        "    constructor() {\n"
        "        let n = page(lines: {\n"
        "            count = 1\n"
        "            \"a\"\n"
        "        })\n"
        "    }\n"
        "}\n"),
    [](const testing::TestParamInfo<const char*>& info) { return "blocks_" + std::to_string(info.index); });

// Each row shows that the checker follows a block at the place where it is written. In the first,
// the block reads title before the constructor sets it. In the second, the block has already made
// the one assignment a let field allows. In the third, the loop may run the block again. In the
// fourth, the left side shows that s is not null, but the block on the right sets it to null
// before the body of the if runs.
INSTANTIATE_TEST_SUITE_P(
    BlocksInPlace, InvalidProgram,
    testing::Values(
        // `this` used in a block before every field is assigned
        InvalidCase{BUILDER_PREFIX
        "class Page {\n"
        "    let count: Integer\n"
        "    let title: String\n"
        "    constructor() {\n"
        "        count = page(lines: {\n"
        "            this.title\n"
        "        })\n"
        "        title = \"t\"\n"
        "    }\n"
        "}\n",
                    "VESK-COMPILE-THIS-BEFORE-INITIALIZED", 27, 13},
        // a `let` field assigned in a block and after it
        InvalidCase{BUILDER_PREFIX
        "class Page {\n"
        "    let count: Integer\n"
        "    constructor() {\n"
        "        let n = page(lines: {\n"
        "            count = 1\n"
        "            \"a\"\n"
        "        })\n"
        "        count = n\n"
        "    }\n"
        "}\n",
                    "VESK-COMPILE-NOT-ASSIGNABLE", 29, 9},
        // a `let` field assigned in a block inside a loop
        InvalidCase{BUILDER_PREFIX
        "class Page {\n"
        "    let count: Integer\n"
        "    constructor(flag: Boolean) {\n"
        "        while true {\n"
        "            let n = page(lines: {\n"
        "                count = 1\n"
        "                \"a\"\n"
        "            })\n"
        "            if flag {\n"
        "                break\n"
        "            }\n"
        "        }\n"
        "    }\n"
        "}\n",
                    "VESK-COMPILE-NOT-ASSIGNABLE", 27, 17},
        // a block on the right of `&&` that assigns the tested local undoes the left side's test
        InvalidCase{BUILDER_PREFIX
        "fun use(text: String?): Integer {\n"
        "    var s = text\n"
        "    if s != null && page(lines: {\n"
        "        s = null\n"
        "        \"a\"\n"
        "    }) > 0 {\n"
        "        return s.codePointSize()\n"
        "    }\n"
        "    return 0\n"
        "}\n",
                    "VESK-COMPILE-NULLABLE-RECEIVER", 28, 18}),
    caseName);
#undef BUILDER_PREFIX

// Loops, wildcards, function values, bounds, patterns and inference: programs each rule decides.
INSTANTIATE_TEST_SUITE_P(
    Rules, InvalidProgram,
    testing::Values(
        // a null test inside a `for` body does not hold after the loop, which may run no pass
        InvalidCase{"fun f(s: String?, xs: List<Integer>): Integer {\n    for v in xs {\n        if s == null {\n"
                    "            return 0\n        }\n    }\n    return s.codePointSize()\n}\n",
                    "VESK-COMPILE-NULLABLE-RECEIVER", 8, 14},
        InvalidCase{"fun f(s: String?, xs: List<Integer>): Integer {\n    for v in xs {\n        if s == null {\n"
                    "            break\n        }\n    }\n    return s.codePointSize()\n}\n",
                    "VESK-COMPILE-NULLABLE-RECEIVER", 8, 14},
        InvalidCase{"fun f(s: String?, xs: List<Integer>): Integer {\n    for v in xs {\n        if s == null {\n"
                    "            continue\n        }\n    }\n    return s.codePointSize()\n}\n",
                    "VESK-COMPILE-NULLABLE-RECEIVER", 8, 14},
        InvalidCase{"fun f(s: String?, xs: List<Integer>): Integer {\n    for v in xs {\n        if s != null {\n"
                    "        } else {\n            return 0\n        }\n    }\n    return s.codePointSize()\n}\n",
                    "VESK-COMPILE-NULLABLE-RECEIVER", 9, 14},
        InvalidCase{"fun f(s: String?, xs: List<Integer>): Integer {\n    for v, i in xs {\n        if s == null {\n"
                    "            return i\n        }\n    }\n    return s.codePointSize()\n}\n",
                    "VESK-COMPILE-NULLABLE-RECEIVER", 8, 14},
        // nothing is written where a wildcard stands for a type not known here
        InvalidCase{"class Cell<T> {\n    var item: T\n    constructor(item: T) {\n        this.item = item\n    }\n"
                    "    fun set(value: T) {\n        item = value\n    }\n}\nfun f(c: Cell<?>) {\n    c.item = 1\n}\n",
                    "VESK-COMPILE-TYPE-MISMATCH", 12, 14},
        InvalidCase{"class Cell<T> {\n    var item: T\n    constructor(item: T) {\n        this.item = item\n    }\n"
                    "    fun set(value: T) {\n        item = value\n    }\n}\nfun f(c: Cell<?>) {\n    c.set(value: null)\n}\n",
                    "VESK-COMPILE-TYPE-MISMATCH", 12, 18},
        InvalidCase{"fun f(xs: List<?>) {\n    xs.add(value: 1)\n}\n", "VESK-COMPILE-TYPE-MISMATCH", 3, 19},
        InvalidCase{"fun f(xs: List<?>) {\n    xs[0] = 1\n}\n", "VESK-COMPILE-TYPE-MISMATCH", 3, 13},
        InvalidCase{"fun f(m: Map<String, ?>) {\n    m.put(key: \"a\", value: 1)\n}\n", "VESK-COMPILE-TYPE-MISMATCH", 3, 28},
        // a function of unknown signature is not called
        InvalidCase{"fun twice(n: Integer): Integer {\n    return n * 2\n}\nfun f() {\n    let g: Function<?> = ::twice\n"
                    "    g()\n}\n",
                    "VESK-COMPILE-NOT-CALLABLE", 7, 6},
        InvalidCase{"fun twice(n: Integer): Integer {\n    return n * 2\n}\nfun f() {\n    let g: Function<?> = ::twice\n"
                    "    g(2)\n}\n",
                    "VESK-COMPILE-NOT-CALLABLE", 7, 6},
        // written type arguments stay within their bounds when made, and in class and field literals
        InvalidCase{"struct NumBox<T: Number> {\n    let item: T\n}\nfun f(): Any {\n    return NumBox<String>(item: \"a\")\n}\n",
                    "VESK-COMPILE-TYPE-ARGUMENT-BOUND", 6, 19},
        InvalidCase{"struct NumBox<T: Number> {\n    let item: T\n}\nfun f(): Any {\n    return NumBox<String>::class\n}\n",
                    "VESK-COMPILE-TYPE-ARGUMENT-BOUND", 6, 19},
        InvalidCase{"struct NumBox<T: Number> {\n    let item: T\n}\nfun f(): Any {\n    return NumBox<String>::item\n}\n",
                    "VESK-COMPILE-TYPE-ARGUMENT-BOUND", 6, 19},
        // a constant is not assigned; another file's private function is not visible to a reference
        InvalidCase{"let limit: Integer = 1\nfun f() {\n    limit = 2\n}\n", "VESK-COMPILE-NOT-ASSIGNABLE", 4, 5},
        InvalidCase{"import std.annotation.TypeTarget\nimport std.annotation.RuntimeRetention\n"
                    "annotation Run implements TypeTarget, RuntimeRetention {\n    let action: Function<Integer()>\n}\n"
                    "@Run(action: ::helperOfHidden)\nstruct S {\n}\n",
                    "VESK-COMPILE-NOT-VISIBLE", 7, 16},
        // a callback's result under an expected type: a literal return does not retype the others, and a
        // block without a lone expression statement yields nothing
        InvalidCase{"fun act(action: Function<Void()>) {\n}\nfun act<R>(action: Function<R()>): R {\n    return action()\n}\n"
                    "fun f(n: Integer): Long {\n    let w: Long = act(action: { printLine(\"w\"); if n > 0 { return n }; return 5 })\n"
                    "    return w\n}\n",
                    "VESK-COMPILE-TYPE-MISMATCH", 8, 22},
        InvalidCase{"fun act(action: Function<Void()>) {\n}\nfun act<R>(action: Function<R()>): R {\n    return action()\n}\n"
                    "fun g(): Long {\n    let v: Long = act(action: { let a = 1; a + 1 })\n    return v\n}\n",
                    "VESK-COMPILE-TYPE-MISMATCH", 8, 22},
        // function values and field literals have no text form
        InvalidCase{"fun twice(n: Integer): Integer {\n    return n * 2\n}\nfun f(): String {\n    return \"f: \" ++ ::twice\n}\n",
                    "VESK-COMPILE-INVALID-OPERAND", 6, 23},
        InvalidCase{"struct S {\n    let x: Integer\n}\nfun f() {\n    printLine(S::x)\n}\n", "VESK-COMPILE-INVALID-OPERAND", 6, 18}),
    caseName);

// In the first program the only break comes after the null test, so s is a String behind the loop;
// the for loops of the table above differ because they may end without a single pass. In the
// third, { 1 } returns a value and so picks the overload with R. For "let l: Long = id(x: 5)" the
// expected type makes T a Long, and the literal 5 is typed to match. In the fourth, both returned
// literals, 1 and 2, become Double in the same way.
INSTANTIATE_TEST_SUITE_P(
    Rules, ValidProgram,
    testing::Values(
        // a `while true` loop is left only at its breaks: what holds at every break holds after it
        "fun f(text: String?): Integer {\n    var s = text\n    while true {\n        if s == null {\n"
        "            return 0\n        }\n        break\n    }\n    return s.codePointSize()\n}\n",
        // variant patterns nested: W(A) and W(B) cover every W
        "enum Inner {\n    A,\n    B,\n}\nenum Outer {\n    W(inner: Inner),\n    Z,\n}\n"
        "fun f(o: Outer): Integer {\n    return switch o {\n        case W(A) {\n            yield 1\n        }\n"
        "        case W(B) {\n            yield 2\n        }\n        case Z {\n            yield 3\n        }\n    }\n}\n",
        // a callback overload under an expected type, a literal argument typed from the expected result
        "import std.context.withContext\nfun act(action: Function<Void()>) {\n}\n"
        "fun act<R>(action: Function<R()>): R {\n    return action()\n}\nfun id<T>(x: T): T {\n    return x\n}\n"
        "fun use(): Any {\n    let a: Any? = act(action: { 1 })\n    let b: Any = act(action: { 1 })\n"
        "    let c: Number = act(action: { 1 })\n    printLine(act(action: { 1 }))\n"
        "    printLine(withContext(value: \"cfg\", action: { 1 }))\n    act(action: { printLine(\"x\") })\n"
        "    let l: Long = id(x: 5)\n    let m: Long = act(action: { 5 })\n    return l + m\n}\n",
        // ... and a lambda whose returns are literals, each typed with what the expected type makes of R
        "fun act(action: Function<Void()>) {\n}\nfun act<R>(action: Function<R()>): R {\n    return action()\n}\n"
        "fun use(flag: Boolean): Double {\n    let w: Long = act(action: { printLine(\"w\"); return 5 })\n"
        "    let d: Double = act(action: {\n        if flag {\n            return 1\n        }\n        return 2\n    })\n"
        "    let n: Number = act(action: { printLine(\"n\"); return 3 })\n    printLine(w)\n    printLine(n)\n    return d\n}\n",
        // reads through a wildcard give Any?
        "class Cell<T> {\n    var item: T\n    constructor(item: T) {\n        this.item = item\n    }\n}\n"
        "fun f(c: Cell<?>, xs: List<?>): Any? {\n    let first: Any? = xs[0]\n    return c.item ?? first\n}\n"),
    [](const testing::TestParamInfo<const char*>& info) { return "rules_" + std::to_string(info.index); });

}  // namespace
}  // namespace vesk::compiler::check
