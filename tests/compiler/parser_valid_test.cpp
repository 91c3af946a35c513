/*
 * Pins down the language the parser accepts and the tree it builds. A table of snippets must parse
 * without diagnostics, and a further test reads the same table to make sure that together the
 * snippets cover the node kinds. The shape tests compare a compact text of a statement with the
 * expected grouping, and so fix precedence, look-ahead and the line break rules. The last tests
 * check spans, resolved literals and the dump format. Where a test goes on to a given node, it
 * first asserts that there are no diagnostics, since an offset means little after an error.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "syntax_test_support.hpp"

namespace vesk::compiler {
namespace {

using testing::parseText;
using testing::shape;
using testing::statementShape;

std::string errorsOf(const testing::Parsed& parsed) {
    std::string out;
    for (const Diagnostic& d : parsed.diagnostics.all()) {
        out += render(d);
    }
    return out;
}

// Every construct of the language, each in a snippet that must parse without
// a diagnostic.
struct ValidCase {
    // Printed on failure and turned into the test name by caseName, so two entries must not differ
    // in punctuation alone.
    const char* construct;
    const char* text;
};

void PrintTo(const ValidCase& c, std::ostream* out) { *out << c.construct; }

// "closures and references" becomes "closures_and_references".
std::string caseName(const ::testing::TestParamInfo<ValidCase>& info) {
    std::string out;
    // Each run of other characters becomes one underscore: in `if, else if` the comma adds `_` and
    // the space after it adds nothing, which gives `if_else_if`. No underscore is put in front of
    // the first letter. GoogleTest accepts only letters, digits and underscores in such names.
    for (const char* c = info.param.construct; *c != '\0'; ++c) {
        const bool word = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (word) {
            out += *c;
        } else if (!out.empty() && out.back() != '_') {
            out += '_';
        }
    }
    return out;
}

class ValidSnippetTest : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidSnippetTest, ParsesWithoutDiagnostics) {
    const testing::Parsed parsed = parseText(GetParam().text);
    EXPECT_TRUE(parsed.diagnostics.empty()) << GetParam().construct << "\n" << errorsOf(parsed);
}

// Read twice: as the parameters of ValidSnippetTest and by CoversEveryNodeKind, so deleting a
// snippet can break the second test even when the rest still parse. Some literals sit exactly on a
// limit: -2147483648 and -9223372036854775808L are accepted only because the sign belongs to the
// number, as the same digits without it are one past the largest value.
const ValidCase validCases[] = {
    ValidCase{"package and imports",
              "package ui.desktop.kit\nimport std.annotation.TypeTarget\nimport ui.desktop.native.Button as "
              "ButtonImported1\n"},
    ValidCase{"manifest without package", "public fun manifest(): Module { return module(name: \"ui\", version: 11) }"},
    ValidCase{"top-level function with defaults",
              "package p\npublic fun frame(type: String, id: String = \"\", version: Integer? = null): Frame {\n"
              "    return Frame(type: type, id: id, version: version)\n}\n"},
    ValidCase{"generic function with bounds and defaults",
              "package p\nfun pick<T: Comparable<T>, R = String>(values: List<T>): R? { return null }\n"},
    ValidCase{"class with fields, constructor, methods, override",
              "package p\npublic class Reaction extends Base implements Resource, Named {\n"
              "    let runtime: ReactiveRuntime\n    var closed: Boolean = false\n"
              "    private var dependencies: List<Dependency> = []\n"
              "    constructor(runtime: ReactiveRuntime) {\n        super(runtime)\n        this.runtime = runtime\n    }\n"
              "    override fun close() { super.close() }\n    private fun helper(): Integer { return 1 }\n}\n"},
    ValidCase{"struct with implicit constructor", "package p\n@Serializable\nstruct Header { let name: String; let value: String }\n"},
    ValidCase{"annotation type",
              "package p\npublic annotation Size implements FieldTarget, RuntimeRetention {\n"
              "    let max: Integer\n    constructor(max: Integer? = null) { this.max = max ?? 2147483647 }\n}\n"},
    ValidCase{"property with get and set",
              "package p\nclass State<T> {\n    var current: T\n    property value: T {\n        get { return current }\n"
              "        set(newValue) { current = newValue }\n    }\n    property size: Integer {\n        get { return 1 }\n    }\n}\n"},
    ValidCase{"interface with requirements and default methods",
              "package p\npublic interface Iterable<T> extends Base<T>, Other {\n    fun iterator(): Iterator<T>\n"
              "    fun isEmpty(): Boolean { return !iterator().hasNext() }\n}\n"},
    ValidCase{"enum with payload variants",
              "package p\npublic enum ProxyStatus<T> {\n    Disconnected,\n    Failed(message: String),\n"
              "    @Document(\"x\") Connected(session: String, since: Long),\n}\n"},
    ValidCase{"extension with a built-in conformance",
              "package std.core\nextension<T> List<T> implements Iterable<T> {\n"
              "    fun iterator(): Iterator<T> { return __listIterator<T>(list: this) }\n}\n"
              "extension String {\n    fun isHex(): Boolean { return true }\n}\n"},
    ValidCase{"function types", "package p\nfun run(a: Function<Void()>, b: Function<Void(MigrationState)>?, "
                                    "c: Function<Map<String, List<T>>(Integer, String?)>) { a() }\n"},
    ValidCase{"annotations with values",
              "package p\n@Controller(null, [\"h2\", \"http/1.1\"], value: \"/v1\", builder: Builder::class, "
              "kind: ClientDefinitionType.CLIENT)\n@Serializable class C {\n    @SerialName(\"driver-class-name\") let driver: String\n}\n"
              "fun f(@BuildWith(builder: Foo::class) value: Integer) { @Document(\"local\") let x = 1 }\n"},
    ValidCase{"locals, assignments and indexing",
              "package p\nfun f() {\n    let a = 1\n    var b: Integer? = null\n    b = a\n    map[\"k\"] = 2\n"
              "    this.field = list[0]\n    object.value = b!!\n}\n"},
    ValidCase{"if, else if, else, while, break",
              "package p\nfun f() {\n    if a { g() } else if b { h() }\n    else { k() }\n    while running {\n        if done { break }\n    }\n}\n"},
    ValidCase{"for with and without index",
              "package p\nfun f() {\n    for value in values { printLine(value) }\n    for value, index in 0.until(10) { }\n}\n"},
    ValidCase{"return, throw, try, catch, finally",
              "package p\nfun f(): Integer {\n    try {\n        throw Exception(message: \"x\")\n    } catch e: IOException {\n"
              "        return 1\n    }\n    catch e: Exception { return 2 }\n    finally { cleanUp() }\n    try { a() } finally { b() }\n"
              "    return\n}\n"},
    ValidCase{"switch as expression and statement with every pattern",
              "package p\nfun f(state: State): String {\n    switch state {\n        case Idle { }\n    }\n"
              "    let text = switch state {\n        case Failed(let message) { yield message }\n"
              "        case Connected(_, let since: Long) { yield \"since \" ++ since }\n        case let s: Named { yield s.name }\n"
              "        case \"GET\" { yield \"get\" }\n        case -1 { yield \"minus\" }\n        case true { yield \"t\" }\n"
              "        case 'x' { yield \"x\" }\n        case _ { yield \"other\" }\n    }\n    return text\n}\n"},
    ValidCase{"closures and references",
              "package p\nfun f() {\n    let action = { printLine(\"x\") }\n    let add = { a, b -> a + b }\n"
              "    let typed = { value: Integer -> value * 2 }\n    let bound = object::method\n    let function = ::topLevel\n"
              "    let type = List<String>::class\n    let runtimeClass = value::class\n    let handle = this::count\n"
              "    run(action: { value -> state.value = value })\n}\n"},
    ValidCase{"conditional expressions",
              "package p\nfun f() {\n    let a = if b { 1 } else if c { 2 } else { 3 }\n    g(x: if d {\n        4\n    } else { 5 })\n}\n"},
    ValidCase{"wildcard type arguments",
              "package p\nfun f(kind: Class<?>, field: Field<?, String>, any: Function<?>?): List<Class<?>> {\n"
              "    let kinds = List<Class<?>>()\n    return kinds\n}\n"},
    ValidCase{"null safety and coalescing",
              "package p\nfun f() { let a = b?.c?.d() ?? e!!.f ?? \"none\" }\n"},
    ValidCase{"all fifteen binary operators and the unary ones",
              "package p\nfun f() {\n    let x = a + b ++ c - d * e / f % g < h && i <= j || k > l && m >= n\n"
              "    let y = a == b\n    let z = a != b ?? c\n    let w = -a + !b\n}\n"},
    ValidCase{"named, out-of-order and trailing-comma arguments",
              "package p\nfun f() {\n    frame(\n        \"pong\",\n        session: session,\n        status: 200,\n    )\n    g(b: 1, a: 2)\n}\n"},
    ValidCase{"collection literals with conditional and repeated elements",
              "package p\nfun f() {\n    let a = []\n    let b = [1, 2, 3,]\n"
              "    let c = [first, if flag { second } else { third }, for v in values { v * 2 }]\n"
              "    let d = [for v, i in values { if i > 0 { v } }, if a { 1 } else if b { 2 }]\n}\n"},
    ValidCase{"literals of every kind",
              "package p\nfun f() {\n    let a = [true, false, null, 42, -2147483648, 0x7FFF_FFFF, 10L, -9223372036854775808L,\n"
              "        1.5, 2e10, 1.0e-3, \"text \\\"quoted\\\" \\u{1F600}\\n\", 'a', '\\n', '\\u{7F}', '中']\n}\n"},
    ValidCase{"intrinsic calls as the standard library writes them",
              "package std.io\nfun f() {\n    let bytes = __consoleRead<Bytes>(maximumBytes: maximumBytes)\n"
              "    __fileClose(resource: this)\n    __closeResource(hosted)\n"
              "    __jarInvokeVoid2(call: \"java-v19:instance_method:x\", arg0: this, arg1: arg0)\n"
              "    return __jarInvoke1<Integer>(call: \"java-v19:y\", arg0: this)\n}\n"},
    ValidCase{"built-in functions and explicit type arguments",
              "package p\nfun f() {\n    require(condition: size > 0, message: \"size must be positive\")\n"
              "    printLine(providers<T>().size())\n    let owner = currentContext<ResourceOwner>()\n"
              "    let filled = Array<Integer>.filled(size: 3, value: 0)\n    awaitCancellation()\n}\n"},
    ValidCase{"method chains across lines",
              "package p\nfun f() {\n    let text = builder\n        .append(value: \"a\")\n        ?.append(value: \"b\")\n        .toString()\n}\n"},
    ValidCase{"keywords as member names and backtick names",
              "package std.annotation\nfun f() {\n    let a = cls.annotation<A>()\n    let `in` = 1\n    `in`.class\n}\n"},
    ValidCase{"constants, internal declarations and continue",
              "package p\ninternal let limit: Integer = 4\nprivate let name: String = \"n\"\ninternal fun f() {\n"
              "    while true {\n        continue\n    }\n}\n"},
    ValidCase{"semicolons and empty bodies", "package p; fun f() { a(); b() }; class C { }\ninterface I { }\nenum E { }\n"},
    ValidCase{"comments everywhere",
              "package p // the package\n/* a /* nested */ comment */\nfun f(/* no parameters */) {\n    // nothing\n}\n"},
};

// The last argument replaces the default numbering, so a failure reads like
// `Corpus/ValidSnippetTest.ParsesWithoutDiagnostics/function_types`.
INSTANTIATE_TEST_SUITE_P(Corpus, ValidSnippetTest, ::testing::ValuesIn(validCases), caseName);

// The corpus stays complete: together its snippets hold every kind of node.
TEST(ValidCorpusTest, CoversEveryNodeKind) {
    std::set<NodeKind> seen;
    for (const ValidCase& c : validCases) {
        const testing::Parsed parsed = parseText(c.text);
        // Goes through the nodes by id, not along the tree, since only the set of kinds matters.
        // Ids start at 1 here, as in the other loops over nodes.
        for (NodeId id = 1; id < parsed.tree->nodeCount(); ++id) {
            seen.insert(parsed.tree->node(id).kind);
        }
    }
    std::string missing;
// VESK_NODE_KINDS applies this macro to each node kind, so a kind added there is checked here
// without further work and fails until some snippet contains it. Absent and Error are exempt. The
// names are collected, not asserted one by one, so a single failure lists the complete gap.
#define VESK_NODE_CHECK(kind, slots)                                                     \
    if (NodeKind::kind != NodeKind::Absent && NodeKind::kind != NodeKind::Error &&      \
        !seen.contains(NodeKind::kind)) {                                              \
        missing += " " #kind;                                                          \
    }
    VESK_NODE_KINDS(VESK_NODE_CHECK)
#undef VESK_NODE_CHECK
    EXPECT_EQ(missing, "");
}

TEST(ParserShapeTest, PrecedenceFollowsTheTable) {
    // A shape prints the kind, the text of the node's token, then the children in order; a Binary
    // shows its operator, a Call its `(` and an Index its `[`. The nesting here says that `==`
    // binds tighter than `&&`, and that tighter than `||`: a || (b && (c == d)).
    EXPECT_EQ(statementShape("a || b && c == d"),
              "(ExpressionStatement a (Binary || (Identifier a) (Binary && (Identifier b) (Binary == (Identifier c) "
              "(Identifier d)))))");
    EXPECT_EQ(statementShape("\"port \" ++ port ?? 80 + 1 * 2"),
              "(ExpressionStatement \"port \" (Binary ++ (StringLiteral \"port \") (Binary ?? (Identifier port) "
              "(Binary + (IntegerLiteral 80) (Binary * (IntegerLiteral 1) (IntegerLiteral 2))))))");
    EXPECT_EQ(statementShape("a ?? b ?? c"),
              "(ExpressionStatement a (Binary ?? (Identifier a) (Binary ?? (Identifier b) (Identifier c))))");
    EXPECT_EQ(statementShape("a + b % c"),
              "(ExpressionStatement a (Binary + (Identifier a) (Binary % (Identifier b) (Identifier c))))");
    EXPECT_EQ(statementShape("a - b - c"),
              "(ExpressionStatement a (Binary - (Binary - (Identifier a) (Identifier b)) (Identifier c)))");
    // Postfix parts bind before the unary sign, so the minus applies to the result of `(a.b)!!`.
    EXPECT_EQ(statementShape("-a.b!!"), "(ExpressionStatement - (Unary - (NonNull !! (Member b (Identifier a)))))");
    EXPECT_EQ(statementShape("a >= b"), "(ExpressionStatement a (Binary >= (Identifier a) (Identifier b)))");
}

TEST(ParserShapeTest, LessThanOrTypeArgumentsByLookAhead) {
    // The `<` opens type arguments here, with a `>` to close the list and a `(` right behind it.
    // They hang below the name node, Identifier or Member, and not below the Call.
    EXPECT_EQ(statementShape("f<T>(x)"),
              "(ExpressionStatement f (Call ( (Identifier f (TypeName T (QualifiedName T (Name T)))) "
              "(Argument x (Identifier x))))");
    EXPECT_EQ(statementShape("a < b"), "(ExpressionStatement a (Binary < (Identifier a) (Identifier b)))");
    // `a < b, c >` could be the start of a generic call, but a name follows the `>` and no
    // parenthesis, so these are two arguments with a comparison each.
    EXPECT_EQ(statementShape("f(a < b, c > d)"),
              "(ExpressionStatement f (Call ( (Identifier f) (Argument a (Binary < (Identifier a) (Identifier b))) "
              "(Argument c (Binary > (Identifier c) (Identifier d)))))");
    // The two `>` at the end close two lists, one each; read as a single token they would leave
    // the inner list open.
    EXPECT_EQ(statementShape("x.m<List<T>>()"),
              "(ExpressionStatement x (Call ( (Member m (Identifier x) (TypeName List (QualifiedName List (Name List)) "
              "(TypeName T (QualifiedName T (Name T)))))))");
}

TEST(ParserShapeTest, LineBreaksEndStatementsExceptAfterOperatorsAndBeforeDots) {
    // Seven lines make five statements. `(b)` on its own line is not a call of `a`, and `-h` is
    // not a subtraction from the line above; a trailing `+` and a leading `.` are the two joins
    // shown.
    const testing::Parsed parsed = parseText("fun f() {\n    a\n    (b)\n    c +\n        d\n    e\n        .g\n    -h\n}\n");
    ASSERT_TRUE(parsed.diagnostics.empty()) << errorsOf(parsed);
    const SyntaxTree& tree = *parsed.tree;
    const NodeId block = testing::firstFunctionBody(tree);
    ASSERT_EQ(tree.children(block).size(), 5u);
    EXPECT_EQ(shape(tree, tree.child(block, 0)), "(ExpressionStatement a (Identifier a))");
    // Parentheses leave no node behind, and the statement takes its text from the name inside.
    EXPECT_EQ(shape(tree, tree.child(block, 1)), "(ExpressionStatement b (Identifier b))");
    EXPECT_EQ(shape(tree, tree.child(block, 2)), "(ExpressionStatement c (Binary + (Identifier c) (Identifier d)))");
    EXPECT_EQ(shape(tree, tree.child(block, 3)), "(ExpressionStatement e (Member g (Identifier e)))");
    EXPECT_EQ(shape(tree, tree.child(block, 4)), "(ExpressionStatement - (Unary - (Identifier h)))");
}

TEST(ParserShapeTest, GreaterAndEqualWrittenTogetherAreOneOperator) {
    const testing::Parsed parsed = parseText("fun f() { let b = x >= y\n let c: List<T>= [] }");
    ASSERT_TRUE(parsed.diagnostics.empty()) << errorsOf(parsed);
    const std::vector<Token>& tokens = parsed.tree->tokens();
    std::size_t fused = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind == TokenKind::GreaterEqual) {
            // The operator sits in the first token, whose text covers both characters, while the
            // token behind it stays in the list and carries the Fused flag. A walk over the tokens
            // has to expect that second half.
            EXPECT_TRUE(tokens[i + 1].flags & Token::Fused);
            EXPECT_EQ(parsed.tree->tokenText(static_cast<std::uint32_t>(i)), ">=");
            ++fused;
        }
    }
    EXPECT_EQ(fused, 1u);  // the second `>=` closes a type and then assigns
}

TEST(ParserShapeTest, ReturnTakesAValueOnlyOnItsOwnLine) {
    // Without this rule a bare `return` would take the statement on the next line as its value.
    EXPECT_EQ(statementShape("return\nx"), "(ReturnStatement return)");
    EXPECT_EQ(statementShape("return x"), "(ReturnStatement return (Identifier x))");
}

TEST(ParserShapeTest, LambdaParametersNeedAnArrow) {
    // With no arrow, `x` is a statement of the body and the Lambda has no List child; a slot left
    // empty does not show up in a shape.
    EXPECT_EQ(statementShape("{ x }"), "(ExpressionStatement { (Lambda { (Block (ExpressionStatement x (Identifier x)))))");
    EXPECT_EQ(statementShape("{ x -> x }"),
              "(ExpressionStatement { (Lambda { (List (Parameter x)) (Block (ExpressionStatement x (Identifier x)))))");
}

TEST(ParserShapeTest, NegativeLiteralsAreFolded) {
    // The first number fits only with its sign, since 2147483648 is one past the largest Integer;
    // the second shows that a space after the minus makes no difference.
    const testing::Parsed parsed = parseText("fun f() { g(-2147483648, - 1L) }");
    ASSERT_TRUE(parsed.diagnostics.empty()) << errorsOf(parsed);
    std::size_t negated = 0;
    for (NodeId id = 1; id < parsed.tree->nodeCount(); ++id) {
        // Folding leaves its mark as a flag on the node, so the count comes to one for each of the
        // two arguments.
        if (parsed.tree->node(id).has(Negated)) {
            ++negated;
        }
    }
    EXPECT_EQ(negated, 2u);
}

TEST(ParserShapeTest, AssignmentTargets) {
    EXPECT_EQ(statementShape("a.b[c] = d"),
              "(Assignment = (Index [ (Member b (Identifier a)) (Identifier c)) (Identifier d))");
}

TEST(SyntaxTreeTest, SpansCountUtf16CodeUnits) {
    const testing::Parsed parsed = parseText("fun f() { let s = \"中文\" ++ x }");
    ASSERT_TRUE(parsed.diagnostics.empty()) << errorsOf(parsed);
    const SyntaxTree& tree = *parsed.tree;
    const NodeId local = tree.child(testing::firstFunctionBody(tree), 0);
    const NodeId binary = tree.child(local, slot(NodeKind::LocalDecl, "initializer"));
    // Offsets count from 0 and the end is exclusive. The opening quote is at 18 in both units, as
    // the text before it is ASCII. The two Chinese characters take one UTF-16 unit but three UTF-8
    // bytes each, so the byte end lies four further on: 27 + 4 = 31.
    const TextSpan span = tree.span(binary);
    EXPECT_EQ(span.utf16Start, 18u);
    EXPECT_EQ(span.utf16End, 27u);
    EXPECT_EQ(span.byteStart, 18u);
    EXPECT_EQ(span.byteEnd, 31u);
    // The text comes without the quotes, although the span above includes them.
    EXPECT_EQ(tree.literalText(tree.node(tree.child(binary, slot(NodeKind::Binary, "left"))).token), "中文");
    const TextSpan whole = tree.span(tree.root());
    // The closing brace is UTF-16 unit 28, so the end is 29, while the same text takes 33 bytes.
    EXPECT_EQ(whole.utf16End, 29u);
}

TEST(SyntaxTreeTest, LiteralTextResolvesEscapes) {
    const testing::Parsed parsed = parseText("fun f() { g(\"a\\tb\\\\\\\"\\u{1F600}\", '\\u{41}') }");
    ASSERT_TRUE(parsed.diagnostics.empty()) << errorsOf(parsed);
    std::vector<std::string> texts;
    for (NodeId id = 1; id < parsed.tree->nodeCount(); ++id) {
        const Node& n = parsed.tree->node(id);
        if (n.kind == NodeKind::StringLiteral || n.kind == NodeKind::CodePointLiteral) {
            texts.push_back(parsed.tree->literalText(n.token));
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"a\tb\\\"\U0001F600", "A"}));
}

TEST(SyntaxTreeTest, DumpShowsSlotsKindsPositionsAndSpans) {
    const testing::Parsed parsed = parseText("package p\nfun f(x: Integer?) { }\n");
    ASSERT_TRUE(parsed.diagnostics.empty());
    // Positions are line and column from 1, spans are offsets from 0 with an exclusive end. The
    // function is placed at its name, 2:5, while its span starts at `fun`, offset 10, because the
    // first line takes ten characters with its line break. The nullable TypeName ends at 27 with
    // the `?`, its name at 26. Slots left empty, such as a return type, print nothing, and the
    // final line break lies outside the root.
    EXPECT_EQ(parsed.tree->dump(),
              "root: File 'package' @1:1 [0,32)\n"
              "  package: PackageClause 'package' @1:1 [0,9)\n"
              "    name: QualifiedName 'p' @1:9 [8,9)\n"
              "      segments: Name 'p' @1:9 [8,9)\n"
              "  items: FunctionDecl 'f' @2:5 [10,32)\n"
              "    parameters: List '(' @2:6 [15,28)\n"
              "      elements: Parameter 'x' @2:7 [16,27)\n"
              "        type: TypeName nullable 'Integer' @2:10 [19,27)\n"
              "          name: QualifiedName 'Integer' @2:10 [19,26)\n"
              "            segments: Name 'Integer' @2:10 [19,26)\n"
              "    body: Block '{' @2:20 [29,32)\n");
}

}  // namespace
}  // namespace vesk::compiler
