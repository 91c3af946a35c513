/*
 * Explains a name that did not resolve and gathers the names that could have been meant. Callers
 * build a candidate list with typeNamesInScope, namesInScope or memberNames, and reportUnknown
 * takes such a list, files at most one diagnostic and stops at the first explanation that fits.
 * The lists are plain concatenations of the checker's tables, neither sorted nor freed of
 * duplicates, so a shadowed or overridden name can occur twice. Nothing here changes how names
 * resolve.
 */
#include <algorithm>

#include "compiler/check/checker_internal.hpp"
#include "compiler/diagnostics/suggestion.hpp"

// Names that resolve to nothing: a failed import explains them already, a
// private declaration of another file makes them not visible, and otherwise
// the closest known name is offered.
namespace vesk::compiler::check::detail {
namespace {

constexpr std::string_view corePackage = "std.core";

// Adds a name once per table, however many overloads it has, if at least one symbol passes both
// tests. With typesOnly, a type private to file 3 beside a function open to all files adds nothing
// for file 5: neither symbol passes both.
void addKeys(const std::unordered_map<std::string, std::vector<Symbol>>& table, std::size_t file, bool typesOnly,
             std::vector<std::string>& names) {
    for (const auto& [name, symbols] : table) {
        if (std::any_of(symbols.begin(), symbols.end(), [&](const Symbol& symbol) {
                // A negative onlyFile means no file restriction, so the sign is tested before the
                // cast to an unsigned index.
                return (symbol.onlyFile < 0 || static_cast<std::size_t>(symbol.onlyFile) == file) &&
                       (!typesOnly || symbol.kind == Symbol::Kind::Type);
            })) {
            names.push_back(name);
        }
    }
}

}  // namespace

// An empty packageName stands for the file's own package. The result points into the list
// lookupInPackage returned and is null when the package lacks the name or all its symbols are
// visible.
const Symbol* Checker::privateElsewhere(std::size_t file, std::string_view name, std::string_view packageName) const {
    const auto* symbols = lookupInPackage(packageName.empty() ? std::string_view(set_.files[file].packageName) : packageName,
                                          name);
    if (symbols == nullptr) {
        return nullptr;
    }
    const auto found = std::find_if(symbols->begin(), symbols->end(), [&](const Symbol& symbol) { return !visibleIn(symbol, file); });
    return found == symbols->end() ? nullptr : &*found;
}

void Checker::reportUnknown(std::size_t file, NodeId node, DiagnosticCode code,
                            std::string_view what, std::string_view name,
                            const std::vector<std::string>& known) {
    // For "a.b.Foo" the last dot splits off the simple name "Foo" and leaves "a.b" as the package
    // to search.
    const std::size_t dot = name.rfind('.');
    const std::string_view simple = dot == std::string_view::npos ? name : name.substr(dot + 1);
    if (dot == std::string_view::npos && failedImport(file, name)) {
        return;  // the import reported it
    }
    // An undotted name passes an empty package, so the search stays in the file's own one.
    if (const Symbol* hidden =
            privateElsewhere(file, simple, dot == std::string_view::npos ? std::string_view() : name.substr(0, dot))) {
        // Without a file restriction, onlyModule is used as an index, which relies on visibleIn
        // rejecting only symbols tied to a file or a module.
        report(file, node, DiagnosticCode::NotVisible,
               hidden->onlyFile >= 0
                   ? "'" + std::string(name) + "' is private to " +
                         set_.files[static_cast<std::size_t>(hidden->onlyFile)].relativePath
                   : "'" + std::string(name) + "' is internal to module '" +
                         set_.modules[static_cast<std::size_t>(hidden->onlyModule)].coordinate.name() + "'");
        return;
    }
    // The message shows the name as written, while the suggestion compares only its last part,
    // since the candidates are simple names.
    report(file, node, code, std::string(what) + " '" + std::string(name) + "'" + didYouMean(simple, known));
}

std::vector<std::string> Checker::typeNamesInScope(std::size_t file, const TypeScope& scope) const {
    std::vector<std::string> names;
    for (const auto& [name, index] : scope.names) {
        names.push_back(name);
    }
    addKeys(fileLocal_[file], file, true, names);
    // The package may have no entry, and find leaves the table as it is where operator[] would
    // insert one.
    if (const auto package = packages_.find(set_.files[file].packageName); package != packages_.end()) {
        addKeys(package->second, file, true, names);
    }
    addKeys(imports_[file], file, true, names);
    if (const auto core = packages_.find(std::string(corePackage)); core != packages_.end()) {
        addKeys(core->second, file, true, names);
    }
    for (const auto& definition : contracts_.types()) {
        if (!definition.hidden()) {
            names.push_back(definition.symbol().name());
        }
    }
    names.emplace_back("Void");
    return names;
}

std::vector<std::string> Checker::namesInScope(const Body& body) {
    std::vector<std::string> names;
    for (const LocalEntry& local : body.locals.entries()) {
        names.push_back(local.name);
    }
    // Inside a type, members count as candidates for a bare name too.
    if (body.thisType) {
        const std::vector<std::string> members = memberNames(body.thisType);
        names.insert(names.end(), members.begin(), members.end());
    }
    addKeys(fileLocal_[body.file], body.file, false, names);
    if (const auto package = packages_.find(set_.files[body.file].packageName); package != packages_.end()) {
        addKeys(package->second, body.file, false, names);
    }
    addKeys(imports_[body.file], body.file, false, names);
    if (const auto core = packages_.find(std::string(corePackage)); core != packages_.end()) {
        addKeys(core->second, body.file, false, names);
    }
    for (const auto& definition : contracts_.types()) {
        if (!definition.hidden()) {
            names.push_back(definition.symbol().name());
        }
    }
    // These two are appended by hand so they can be suggested whatever the tables hold.
    names.emplace_back("printLine");
    names.emplace_back("require");
    return names;
}

// Nullability is stripped first, so a nullable receiver offers the members of the type beneath it.
// A null or dynamic type yields an empty list.
std::vector<std::string> Checker::memberNames(const CoreTypePtr& type) {
    std::vector<std::string> names;
    const CoreTypePtr receiver = nonNull(type);
    if (!receiver || isDynamic(receiver)) {
        return names;
    }
    // A type parameter offers what its bound offers, or the members of Any without one. The call
    // recurses, so with T bound by U and U bound by Shape, T ends at the members of Shape.
    if (receiver->is<CoreType::Parameter>()) {
        const auto bound = bounds_.find(receiver->as<CoreType::Parameter>().index());
        return memberNames(bound == bounds_.end() ? builtinType("Any", {}) : bound->second);
    }
    walkSupertypes({receiver}, [&](std::int32_t index, const std::vector<CoreTypePtr>&) {
        const TypeDeclaration& declaration = program_.types[static_cast<std::size_t>(index)];
        for (const FieldInfo& field : declaration.fields) {
            names.push_back(field.name);
        }
        for (const PropertyInfo& property : declaration.properties) {
            names.push_back(property.name);
        }
        for (const std::int32_t method : declaration.methods) {
            names.push_back(program_.callables[static_cast<std::size_t>(method)].name);
        }
        for (const VariantInfo& variant : declaration.variants) {
            names.push_back(variant.name);
        }
        return true;
    });
    // The lookup is dereferenced unchecked, so builtinName must return either an empty string or a
    // name that contracts_ knows.
    if (const std::string builtin = builtinName(receiver); !builtin.empty()) {
        for (const auto& member : contracts_.type(builtin)->members()) {
            names.push_back(member.symbol().name());
        }
    }
    for (const ExtensionDeclaration& extension : program_.extensions) {
        // Fresh bindings for each extension keep one match from constraining the next. They are
        // then dropped, as only the success of the match matters here.
        core::CoreTypeRelations::Bindings bindings;
        if (extension.target && !isDynamic(extension.target) &&
            core::CoreTypeRelations::matchTemplate(extension.target, receiver, bindings)) {
            for (const std::int32_t method : extension.methods) {
                names.push_back(program_.callables[static_cast<std::size_t>(method)].name);
            }
            for (const PropertyInfo& property : extension.properties) {
                names.push_back(property.name);
            }
        }
    }
    return names;
}

}  // namespace vesk::compiler::check::detail
