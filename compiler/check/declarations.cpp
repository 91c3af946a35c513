/*
 * Turns the syntax trees of the loaded files into tables of types, callables and extensions, and
 * then checks the rules that hold between declarations. collect fills the tables and the name
 * lookup; dependencies and imports decide what a file may name; headers come next, since members
 * need their scopes; member rules come last and need the index built by indexMembers. Built-in
 * conformances must be added before buildRelations, which turns headers and conformances into
 * records. Entries refer to one another by index into the vectors of program_, with -1 for none,
 * so entries are appended and their order is kept.
 */
#include <algorithm>
#include <set>

#include "compiler/check/checker_internal.hpp"
#include "compiler/diagnostics/suggestion.hpp"
#include "core/content_hash.hpp"
#include "core/definition.hpp"
#include "core/store/definition_record.hpp"

namespace vesk::compiler::check::detail {
namespace {

// Names of this package are visible without an import, but as the last resort of lookupTopLevel,
// so a file's own or imported names hide them. The built-in conformances look up their interfaces
// here too.
constexpr std::string_view corePackage = "std.core";

// A provisional id: the checker's own numbering, marked so it is never taken
// for a content id.
core::DefinitionId provisionalId(std::uint32_t serial) {
    // Zeroed first, so that the hash depends on nothing but the two mark bytes and the serial.
    // Equal serials give equal ids, which is why the callers must keep their serials apart.
    core::ContentHash::Bytes bytes{};
    bytes[0] = 0xC4;
    bytes[1] = 0x4B;
    // The serial goes in lowest byte first: 258, which is 0x0102, puts 2 into bytes[2] and 1 into
    // bytes[3]. Spelling out the order keeps the id the same on every machine.
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(2 + i)] = static_cast<std::uint8_t>(serial >> (8 * i));
    }
    return core::DefinitionId(core::DefinitionGroupId(core::ContentHash::of(bytes)), 0);
}

// An empty result is what sends collect on to its branches for functions, constants and
// extensions, so a new kind of type declaration needs a case here to be collected at all.
std::optional<DeclarationKind> declarationKind(NodeKind kind) {
    switch (kind) {
        case NodeKind::ClassDecl: return DeclarationKind::Class;
        case NodeKind::StructDecl: return DeclarationKind::Struct;
        case NodeKind::AnnotationDecl: return DeclarationKind::Annotation;
        case NodeKind::InterfaceDecl: return DeclarationKind::Interface;
        case NodeKind::EnumDecl: return DeclarationKind::Enum;
        default: return std::nullopt;
    }
}

// The members are the tail of a declaration's children, behind its fixed slots, and slot() gives
// where that tail starts. Structs and annotations share the layout of a class, and the variants
// are the members of an enum. A kind without members, such as a function, gives an empty span, so
// callers need no test of their own.
std::span<const NodeId> membersOf(const SyntaxTree& tree, NodeId declaration) {
    const auto children = tree.children(declaration);
    std::size_t first = 0;
    switch (tree.node(declaration).kind) {
        case NodeKind::ClassDecl:
        case NodeKind::StructDecl:
        case NodeKind::AnnotationDecl: first = slot(NodeKind::ClassDecl, "members"); break;
        case NodeKind::InterfaceDecl: first = slot(NodeKind::InterfaceDecl, "members"); break;
        case NodeKind::ExtensionDecl: first = slot(NodeKind::ExtensionDecl, "members"); break;
        case NodeKind::EnumDecl: first = slot(NodeKind::EnumDecl, "variants"); break;
        default: return {};
    }
    // subspan with an offset past the end is undefined, so a declaration with no child at the
    // member slot takes the empty span instead.
    return first < children.size() ? children.subspan(first) : std::span<const NodeId>();
}

}  // namespace

// Null means that the package or the name is unknown. The symbols come back unfiltered, private
// and internal ones included, so that a caller can tell 'does not exist' from 'exists but not
// visible'; each caller has to test visibleIn itself.
const std::vector<Symbol>* Checker::lookupInPackage(std::string_view packageName, std::string_view name) const {
    const auto package = packages_.find(std::string(packageName));
    if (package == packages_.end()) {
        return nullptr;
    }
    const auto found = package->second.find(std::string(name));
    return found == package->second.end() ? nullptr : &found->second;
}

// The first table with a hit wins and hides the later ones: the file's own local names, its
// package, its imports, then the core package. Null means no table has a visible symbol of the
// name.
const std::vector<Symbol>* Checker::lookupTopLevel(std::size_t file, std::string_view name) const {
    // One visible symbol is enough for the list to count. If a name has only symbols private to
    // other files, the search goes on to the imports; if it has a mix, the whole list is returned,
    // with the hidden ones in it.
    const auto visible = [&](const std::vector<Symbol>* symbols) {
        return symbols != nullptr && std::any_of(symbols->begin(), symbols->end(),
                                                 [&](const Symbol& symbol) { return visibleIn(symbol, file); });
    };
    if (const auto local = fileLocal_[file].find(std::string(name)); local != fileLocal_[file].end()) {
        return &local->second;
    }
    if (const auto* own = lookupInPackage(set_.files[file].packageName, name); visible(own)) {
        return own;
    }
    // No visibility test is needed here, because resolveImports stores just the symbols that this
    // file may see.
    if (const auto imported = imports_[file].find(std::string(name)); imported != imports_[file].end()) {
        return &imported->second;
    }
    if (const auto* core = lookupInPackage(corePackage, name); visible(core)) {
        return core;
    }
    return nullptr;
}

// Goes over the top-level items of each file once, gives each declaration its index and enters its
// name in a table. Types are not resolved yet, so items may come in any order. A faulty item is
// reported and still recorded, which keeps later uses of its name from being reported as unknown.
void Checker::collect() {
    // Types and extensions draw from this one counter, so no two of them share a provisional id.
    std::uint32_t serial = 0;
    // Per name of a table: its types and constants, which a function of that name clashes with (its
    // overloads do not, and scanning them for each new overload would grow with their square).
    std::unordered_map<const std::vector<Symbol>*, std::vector<Symbol>> typesAndConstants;
    for (std::size_t file = 0; file < set_.files.size(); ++file) {
        const LoadedFile& loaded = set_.files[file];
        const SyntaxTree& syntax = *loaded.tree;
        // Names of a manifest go into the table of that file alone and so stay out of every
        // package; other files add to the table of their package, which several files may share.
        auto& table = loaded.manifest ? fileLocal_[file] : packages_[loaded.packageName];
        const auto children = syntax.children(syntax.root());
        for (std::size_t position = 1; position < children.size(); ++position) {
            const NodeId item = children[position];
            const Node& node = syntax.node(item);
            const bool isPrivate = node.has(Private);
            // -1 means no limit. A private item carries the index of its file and an internal one
            // the index of its module, and the two limits are set independently of each other.
            const std::int64_t onlyFile = isPrivate ? static_cast<std::int64_t>(file) : -1;
            const std::int64_t onlyModule = node.has(Internal) ? static_cast<std::int64_t>(loaded.module) : -1;
            const std::string name(syntax.nameText(node.token));
            // A top-level function or constant: its callable, found again by its node.
            const auto addCallable = [&](CallableRole role) {
                CallableInfo callable;
                callable.role = role;
                callable.name = name;
                callable.file = file;
                callable.node = item;
                callable.isPrivate = isPrivate;
                // The index is the size before the push, which is the place the new entry takes.
                // It must be read before push_back.
                const auto index = static_cast<std::int32_t>(program_.callables.size());
                program_.callables.push_back(std::move(callable));
                program_.files[file].callableOf[item] = index;
                return index;
            };
            // A member is private to its type or public; only top-level declarations are internal.
            for (const NodeId member : membersOf(syntax, item)) {
                if (syntax.node(member).has(Internal)) {
                    report(file, member, DiagnosticCode::InvalidDeclaration,
                           "'internal' applies to top-level declarations, not to members");
                }
            }
            if (const auto kind = declarationKind(node.kind)) {
                TypeDeclaration declaration;
                declaration.kind = *kind;
                declaration.name = name;
                declaration.packageName = loaded.packageName;
                declaration.file = file;
                declaration.node = item;
                declaration.isPrivate = isPrivate;
                // The path is part of the key for a private type only. Two files of one package
                // may therefore each hold a private type of the same name and still have different
                // keys.
                declaration.key = core::CoreNominalTypeKey(
                    set_.modules[loaded.module].coordinate, loaded.packageName, name,
                    isPrivate ? core::CoreVisibility::PRIVATE : core::CoreVisibility::PUBLIC,
                    isPrivate ? std::optional<std::string>(loaded.relativePath) : std::nullopt);
                declaration.id = provisionalId(serial++);
                const auto index = static_cast<std::int32_t>(program_.types.size());
                declarationById_.emplace(declaration.id, index);
                program_.types.push_back(std::move(declaration));
                auto& symbols = table[name];
                // All symbols of the name are compared here, functions included, while a function
                // below compares itself with types and constants. A clash between a type and a
                // function is thus found whichever of them comes first.
                for (const Symbol& other : symbols) {
                    // A public or internal declaration clashes with any earlier one of its name,
                    // even one private to another file. A private one clashes only with what its
                    // own file can see, so private helpers of the same name in two files coexist.
                    if (visibleIn(other, file) || onlyFile < 0) {
                        report(file, item, DiagnosticCode::DuplicateDeclaration, "'" + name + "' is declared twice");
                        break;
                    }
                }
                // Entered even after a clash. lookups then find both symbols, and the index in
                // program_.types has its name in the table.
                symbols.push_back({Symbol::Kind::Type, index, onlyFile, onlyModule});
                typesAndConstants[&symbols].push_back(symbols.back());
            } else if (node.kind == NodeKind::FunctionDecl) {
                const auto index = addCallable(CallableRole::Function);
                auto& symbols = table[name];
                // The map is keyed by the address of the symbol list. That works because an
                // unordered_map keeps its values in place when it grows; a table type that moves
                // its values would break this lookup.
                for (const Symbol& other : typesAndConstants[&symbols]) {
                    if (visibleIn(other, file) || onlyFile < 0) {
                        report(file, item, DiagnosticCode::DuplicateDeclaration, "'" + name + "' is declared twice");
                        break;
                    }
                }
                symbols.push_back({Symbol::Kind::Function, index, onlyFile, onlyModule});
            } else if (node.kind == NodeKind::FieldDecl) {
                // The two faults below are reported but do not stop the item from being recorded
                // as a constant. checkConstants later passes over one that has no value.
                if (node.has(Mutable)) {
                    report(file, item, DiagnosticCode::InvalidDeclaration,
                           "a file holds no variables: a top-level declaration is a 'let' constant");
                }
                if (syntax.child(item, slot(NodeKind::FieldDecl, "initializer")) == absentNode) {
                    report(file, item, DiagnosticCode::InvalidDeclaration,
                           "the constant '" + name + "' needs its value");
                }
                const auto index = addCallable(CallableRole::Constant);
                auto& symbols = table[name];
                for (const Symbol& other : symbols) {
                    if (visibleIn(other, file) || onlyFile < 0) {
                        report(file, item, DiagnosticCode::DuplicateDeclaration, "'" + name + "' is declared twice");
                        break;
                    }
                }
                // A constant is entered as a function symbol, since it is a callable without
                // parameters. Code that must tell the two apart looks at the role of the callable,
                // as checkOverloadTable does.
                symbols.push_back({Symbol::Kind::Function, index, onlyFile, onlyModule});
                typesAndConstants[&symbols].push_back(symbols.back());
            } else if (node.kind == NodeKind::ExtensionDecl) {
                // An extension has no name to look up, so it enters no table; it is found through
                // program_.extensions.
                ExtensionDeclaration extension;
                extension.file = file;
                extension.node = item;
                extension.id = provisionalId(serial++);
                program_.extensions.push_back(std::move(extension));
            }
        }
    }
}

// Fills reachable_, the table of which module may use which, from the requirements in the
// manifests. resolveImports relies on it, so this runs first.
void Checker::resolveDependencies() {
    const std::size_t count = set_.modules.size();
    std::unordered_map<std::string, std::size_t> byName;
    // Module 0 is left out here and below: no requirement can name it, and it has none of its own,
    // so it reaches just itself.
    for (std::size_t module = 1; module < count; ++module) {
        // emplace keeps the first entry, so if two modules share a name, a requirement means the
        // one with the lower index.
        byName.emplace(set_.modules[module].coordinate.name(), module);
    }
    // Direct requirements, checked against the modules of the set.
    std::vector<std::vector<std::pair<std::size_t, bool>>> direct(count);
    for (std::size_t module = 1; module < count; ++module) {
        const LoadedModule& info = set_.modules[module];
        for (const ModuleRequirement& requirement : info.dependencies) {
            const auto found = byName.find(requirement.name);
            if (found == byName.end()) {
                report(info.manifestFile, requirement.node, DiagnosticCode::ModuleManifest,
                       "no module '" + requirement.name + "' in the module set");
                continue;
            }
            const std::int32_t version = set_.modules[found->second].coordinate.version();
            // A wrong version is reported, but the edge is still added below. The imports from
            // that module then resolve, instead of each one giving a missing dependency as well.
            if (requirement.version && *requirement.version != version) {
                report(info.manifestFile, requirement.node, DiagnosticCode::ModuleManifest,
                       "module '" + requirement.name + "' has version " + std::to_string(version) + ", not " +
                           std::to_string(*requirement.version));
            }
            direct[module].emplace_back(found->second, requirement.exported);
        }
    }
    // A module uses itself, its requirements, and what those export, transitively.
    reachable_.assign(count, std::vector<bool>(count, false));
    for (std::size_t module = 0; module < count; ++module) {
        // Set before the walk, so a requirement that leads back to the module itself is dropped at
        // the test below.
        reachable_[module][module] = true;
        std::vector<std::size_t> stack;
        // The module's own requirements are followed whether exported or not; further down only
        // exported ones count. If A requires B, and B requires C exported and D not exported, then
        // A reaches B and C but not D.
        for (const auto& [target, exported] : direct[module]) {
            stack.push_back(target);
        }
        while (!stack.empty()) {
            const std::size_t next = stack.back();
            stack.pop_back();
            // A module is expanded once. This keeps the walk finite when modules require each
            // other in a circle.
            if (reachable_[module][next]) {
                continue;
            }
            reachable_[module][next] = true;
            for (const auto& [target, exported] : direct[next]) {
                if (exported) {
                    stack.push_back(target);
                }
            }
        }
    }
}

// Holds in one direction: that one module reaches another says nothing about the way back.
// reachable_ is empty until resolveDependencies has run, and the indices are not checked.
bool Checker::reaches(std::size_t from, std::size_t to) const { return reachable_[from][to]; }

// A symbol does not store its module; it is found through the file of its declaration. Constants
// are function symbols, so they take the callable branch.
std::size_t Checker::moduleOf(const Symbol& symbol) const {
    const std::size_t file = symbol.kind == Symbol::Kind::Type
                                 ? program_.types[static_cast<std::size_t>(symbol.index)].file
                                 : program_.callables[static_cast<std::size_t>(symbol.index)].file;
    return set_.files[file].module;
}

// Gives each file its table of imported names. An import must pass four tests in order: the
// declaration exists, this file may see it, its module is reachable, and its package is exported.
// The first test that fails gives the one report for that import.
void Checker::resolveImports() {
    for (std::size_t file = 0; file < set_.files.size(); ++file) {
        const SyntaxTree& syntax = tree(file);
        for (const NodeId item : syntax.children(syntax.root())) {
            if (syntax.node(item).kind != NodeKind::Import) {
                continue;
            }
            const NodeId nameNode = syntax.child(item, slot(NodeKind::Import, "name"));
            const NodeId alias = syntax.child(item, slot(NodeKind::Import, "alias"));
            const auto segments = syntax.children(nameNode);
            // With one segment there is no package part, and the cut below would have nothing to
            // take off.
            if (segments.size() < 2) {
                report(file, nameNode, DiagnosticCode::UnknownImport, "an import names a package and a declaration");
                continue;
            }
            const std::string full = dotted(file, nameNode);
            const std::string declared(nameOf(file, segments.back()));
            // Cuts the last segment and its dot from the full name. For std.io.File that is 11 - 4
            // - 1 = 6 characters, which leaves std.io.
            const std::string packageName = full.substr(0, full.size() - declared.size() - 1);
            const std::string as(alias == absentNode ? declared : std::string(nameOf(file, alias)));
            // A failed import is reported once: the uses of its name are not reported again.
            failedImports_[file].insert(as);
            const auto* symbols = lookupInPackage(packageName, declared);
            // The visible symbols are copied out, so one import brings in all overloads of a
            // function that this file may see and leaves out the rest.
            std::vector<Symbol> visible;
            if (symbols != nullptr) {
                for (const Symbol& symbol : *symbols) {
                    if (visibleIn(symbol, file)) {
                        visible.push_back(symbol);
                    }
                }
            }
            // The names of the package are gathered for the suggestion only on this failing path.
            // A null list means the name does not exist; a list without a visible symbol means it
            // does, and its first symbol decides whether the text says internal or private.
            if (visible.empty()) {
                std::vector<std::string> known;
                if (const auto package = packages_.find(packageName); package != packages_.end()) {
                    for (const auto& [name, entries] : package->second) {
                        known.push_back(name);
                    }
                }
                report(file, segments.back(),
                       symbols == nullptr ? DiagnosticCode::UnknownImport : DiagnosticCode::NotVisible,
                       symbols == nullptr ? "no declaration '" + full + "'" + didYouMean(declared, known)
                                          : "'" + full + "' is " +
                                                (symbols->front().onlyModule >= 0 ? "internal to its module" : "private to its file"));
                continue;
            }
            const std::size_t target = moduleOf(visible.front());
            // Reach is tested before export, so that a module missing from the manifest is named
            // as the cause and not the package's export list.
            if (!reaches(set_.files[file].module, target)) {
                report(file, segments.back(), DiagnosticCode::MissingDependency,
                       "'" + full + "' belongs to module '" + set_.modules[target].coordinate.name() +
                           "', which this module's manifest does not require");
                continue;
            }
            const auto& exports = set_.modules[target].exports;
            // An exported root covers its subpackages. The root std.io lets through std.io and
            // std.io.file but not std.iox, because the prefix is compared with its dot. Within one
            // module no export is needed.
            const bool exported = target == set_.files[file].module ||
                                  std::any_of(exports.begin(), exports.end(), [&](const std::string& root) {
                                      return packageName == root || packageName.starts_with(root + ".");
                                  });
            if (!exported) {
                report(file, segments.back(), DiagnosticCode::NotVisible,
                       "package '" + packageName + "' is not exported by module '" +
                           set_.modules[target].coordinate.name() + "'");
                continue;
            }
            // Reached once every test has passed. Each continue above leaves the name in
            // failedImports_, which is what silences the reports on its uses.
            failedImports_[file].erase(as);
            // try_emplace keeps the first import of a name and leaves its symbols as they are. The
            // second import is reported and has no other effect.
            const auto [entry, inserted] = imports_[file].try_emplace(as, std::move(visible));
            if (!inserted) {
                report(file, alias == absentNode ? segments.back() : alias, DiagnosticCode::DuplicateImport,
                       "two imports name '" + as + "'; import one of them under another name with 'as'");
            }
        }
    }
}

// Works in two passes over the list: the first enters the names, the second resolves bounds and
// defaults. A bound may therefore name any parameter of the list, itself or a later one included.
// The names are added to the caller's scope, which the caller goes on using.
std::vector<TypeParameterInfo> Checker::resolveTypeParameters(std::size_t file, NodeId list, TypeScope& scope,
                                                              std::int32_t first) {
    std::vector<TypeParameterInfo> parameters;
    const SyntaxTree& syntax = tree(file);
    // Numbers go on from first, so a method's parameters follow those of its owner. With two on
    // the class and one on the method, first is 2 and the method's parameter gets index 2.
    std::int32_t index = first;
    for (const NodeId parameter : syntax.children(list)) {
        scope.names.emplace_back(std::string(nameOf(file, parameter)), index++);
        parameters.push_back({std::string(nameOf(file, parameter)), nullptr, nullptr, parameter});
    }
    // Runs beside the second pass: parameters[position] is the entry that the first pass made for
    // the same node.
    std::size_t position = 0;
    for (const NodeId parameter : syntax.children(list)) {
        const NodeId bound = syntax.child(parameter, slot(NodeKind::TypeParameter, "bound"));
        const NodeId fallback = syntax.child(parameter, slot(NodeKind::TypeParameter, "default"));
        if (bound != absentNode) {
            parameters[position].bound = resolveType(file, bound, scope);
        }
        if (fallback != absentNode) {
            parameters[position].defaultType = resolveType(file, fallback, scope);
            // The bound has to be resolved before the default, since the default is tested against
            // it. A parameter without a bound takes any default.
            if (parameters[position].bound) {
                requireWithinBound(file, fallback, parameters[position].bound, parameters[position].defaultType,
                                   "the default is not within the bound");
            }
        }
        ++position;
    }
    return parameters;
}

// Resolves what stands in front of the members: type parameters, supertypes and extension targets.
// It also removes inheritance cycles, so the walks up the supertypes that come later can rely on
// reaching an end. The scopes it stores are the ones in which resolveMembers reads the members.
void Checker::resolveHeaders() {
    // One scope per type, found by the type's index, so the list of types must be complete by now.
    declarationScopes_.resize(program_.types.size());
    // Type parameters first, so supertypes may name any declaration.
    for (std::size_t index = 0; index < program_.types.size(); ++index) {
        TypeDeclaration& declaration = program_.types[index];
        const SyntaxTree& syntax = tree(declaration.file);
        // Child 1 is read as the list of type parameters for every kind of declaration, here and
        // in the second loop.
        const NodeId list = syntax.child(declaration.node, 1);
        TypeScope scope;
        for (const NodeId parameter : syntax.children(list)) {
            scope.names.emplace_back(std::string(nameOf(declaration.file, parameter)),
                                     static_cast<std::int32_t>(scope.names.size()));
            // Bounds and defaults stay null in this pass: they may name types whose own parameters
            // have not been entered yet. The second loop replaces this list with the full one.
            declaration.typeParameters.push_back(
                {std::string(nameOf(declaration.file, parameter)), nullptr, nullptr, parameter});
        }
        declarationScopes_[index] = scope;
    }
    for (std::size_t index = 0; index < program_.types.size(); ++index) {
        TypeDeclaration& declaration = program_.types[index];
        const std::size_t file = declaration.file;
        const SyntaxTree& syntax = tree(file);
        TypeScope scope;
        // Tells the type resolver whose parameters are in play. It has to be set before the line
        // below, which already resolves bounds and defaults.
        boundContext_ = {.declaration = static_cast<std::int32_t>(index)};
        // Starts from an empty scope and counts from 0 again, so the indices are the same as those
        // in the stored declarationScopes_ entry.
        declaration.typeParameters = resolveTypeParameters(file, syntax.child(declaration.node, 1), scope, 0);
        // Gives the resolved supertype, or null if it may not serve as one. The callers store
        // nothing for null, so parent and interfaces hold nothing but declared, non-null types of
        // the wanted kind.
        const auto supertype = [&](NodeId node, bool interfaceWanted) -> CoreTypePtr {
            CoreTypePtr type = resolveType(file, node, scope);
            const std::int32_t target = declarationOf(type);
            // A dynamic type is dropped without a report here, so one bad name does not also read
            // as a wrong kind of supertype.
            if (isDynamic(type)) {
                return nullptr;
            }
            const bool isInterface = target >= 0 && program_.types[static_cast<std::size_t>(target)].kind ==
                                                         DeclarationKind::Interface;
            const bool isClass =
                target >= 0 && program_.types[static_cast<std::size_t>(target)].kind == DeclarationKind::Class;
            // A built-in type or a type parameter has no declaration, so target is -1, both flags
            // are false and it is refused in either role.
            if (interfaceWanted ? !isInterface : !isClass) {
                report(file, node, DiagnosticCode::InvalidSupertype,
                       show(type) + (interfaceWanted ? " is not an interface" : " is not a class"));
                return nullptr;
            }
            if (type->isNullable()) {
                report(file, node, DiagnosticCode::InvalidSupertype, "a supertype is not nullable");
                return nullptr;
            }
            return type;
        };
        switch (declaration.kind) {
            case DeclarationKind::Class:
            case DeclarationKind::Struct:
            case DeclarationKind::Annotation: {
                const NodeId parent = syntax.child(declaration.node, slot(NodeKind::ClassDecl, "parent"));
                if (parent != absentNode) {
                    // The three kinds share the slots of a class, so the syntax can hold a parent
                    // on a struct or annotation. It is refused here and not even resolved.
                    if (declaration.kind != DeclarationKind::Class) {
                        report(file, parent, DiagnosticCode::InvalidSupertype, "structs and annotations do not extend");
                    } else {
                        declaration.parent = supertype(parent, false);
                    }
                }
                for (const NodeId node :
                     syntax.children(syntax.child(declaration.node, slot(NodeKind::ClassDecl, "interfaces")))) {
                    if (CoreTypePtr type = supertype(node, true)) {
                        declaration.interfaces.push_back(std::move(type));
                    }
                }
                break;
            }
            case DeclarationKind::Interface:
                for (const NodeId node :
                     syntax.children(syntax.child(declaration.node, slot(NodeKind::InterfaceDecl, "parents")))) {
                    if (CoreTypePtr type = supertype(node, true)) {
                        declaration.interfaces.push_back(std::move(type));
                    }
                }
                break;
            // An enum gets neither parent nor interfaces, which is why the later steps can skip
            // enums.
            case DeclarationKind::Enum: break;
        }
    }
    // Cycles: follow parents and interfaces; a declaration reaching itself is reported once. A
    // declaration found on no cycle stays so (edges are only removed), and no walk through it can
    // come back to its start, so later walks skip it: a long chain is walked once, not once per link.
    std::vector<bool> acyclic(program_.types.size(), false);
    for (std::size_t start = 0; start < program_.types.size(); ++start) {
        std::vector<std::int32_t> stack{static_cast<std::int32_t>(start)};
        // Holds what this walk has visited. It is needed when the walk runs into a cycle that its
        // start is not on: with C extending A, and A and B extending each other, the walk from C
        // would circle between A and B without end.
        std::set<std::int32_t> seen;
        bool cycle = false;
        while (!stack.empty() && !cycle) {
            const TypeDeclaration& at = program_.types[static_cast<std::size_t>(stack.back())];
            stack.pop_back();
            // A copy, because the parent is added to it; the declaration itself must not change
            // during the walk.
            std::vector<CoreTypePtr> next = at.interfaces;
            if (at.parent) {
                next.push_back(at.parent);
            }
            for (const CoreTypePtr& type : next) {
                const std::int32_t target = declarationOf(type);
                // Only a return to the start counts as a cycle. A type that merely extends into
                // one, like C above, is not reported.
                if (target == static_cast<std::int32_t>(start)) {
                    cycle = true;
                } else if (target >= 0 && !acyclic[static_cast<std::size_t>(target)] && seen.insert(target).second) {
                    stack.push_back(target);
                }
            }
        }
        acyclic[start] = !cycle;
        // Both kinds of edges go, which opens the cycle for everyone else. If A and B extend each
        // other, A is reported and loses its parent; the walk from B then ends at A, so B keeps
        // its parent and gets no report.
        if (cycle) {
            TypeDeclaration& declaration = program_.types[start];
            report(declaration.file, declaration.node, DiagnosticCode::InheritanceCycle,
                   "'" + declaration.name + "' is its own supertype");
            declaration.parent = nullptr;
            declaration.interfaces.clear();
        }
    }
    // Extensions: their type parameters and target, and conformances of built-in types only.
    extensionScopes_.resize(program_.extensions.size());
    for (std::size_t index = 0; index < program_.extensions.size(); ++index) {
        ExtensionDeclaration& extension = program_.extensions[index];
        const std::size_t file = extension.file;
        const SyntaxTree& syntax = tree(file);
        TypeScope scope;
        // Now the parameters in play are those of an extension, so the context names it instead of
        // a type.
        boundContext_ = {.extension = static_cast<std::int32_t>(index)};
        extension.typeParameters = resolveTypeParameters(
            file, syntax.child(extension.node, slot(NodeKind::ExtensionDecl, "typeParameters")), scope, 0);
        extensionScopes_[index] = scope;
        const NodeId target = syntax.child(extension.node, slot(NodeKind::ExtensionDecl, "target"));
        extension.target = resolveType(file, target, scope);
        const auto interfaces = syntax.children(syntax.child(extension.node, slot(NodeKind::ExtensionDecl, "interfaces")));
        // An extension without interfaces may target any type. With interfaces the target must be
        // built-in, as a declared type states its own; otherwise extension.interfaces stays empty,
        // while the scope and target stay set so that the members can be resolved.
        if (!interfaces.empty() && builtinName(extension.target).empty()) {
            if (!isDynamic(extension.target)) {
                report(file, target, DiagnosticCode::InvalidSupertype,
                       "only built-in types take conformances in an extension; declare them with 'implements'");
            }
            continue;
        }
        for (const NodeId node : interfaces) {
            CoreTypePtr type = resolveType(file, node, scope);
            const std::int32_t declared = declarationOf(type);
            if (declared < 0 || program_.types[static_cast<std::size_t>(declared)].kind != DeclarationKind::Interface) {
                // As with supertypes, a dynamic type is left out quietly. Other types that are not
                // interfaces are reported and left out, so a later pass finds only interfaces in
                // the list.
                if (!isDynamic(type)) {
                    report(file, node, DiagnosticCode::InvalidSupertype, show(type) + " is not an interface");
                }
                continue;
            }
            extension.interfaces.push_back(std::move(type));
        }
    }
}

// Copies the resolved headers and conformances into definition records and builds the subtype
// relations from them. It runs after resolveHeaders and addBuiltinConformances.
void Checker::buildRelations() {
    std::vector<core::CoreDefinitionRecord> records;
    const auto parameters = [](const std::vector<TypeParameterInfo>& infos) {
        std::vector<core::CoreTypeParameter> result;
        for (std::size_t i = 0; i < infos.size(); ++i) {
            // The position in the list is the parameter's index. That matches the numbering from 0
            // in resolveHeaders, so a parameter named inside a bound or supertype points to the
            // right entry.
            result.emplace_back(static_cast<std::int32_t>(i),
                                infos[i].bound ? std::optional<CoreTypePtr>(infos[i].bound) : std::nullopt,
                                infos[i].defaultType ? std::optional<CoreTypePtr>(infos[i].defaultType)
                                                     : std::nullopt);
        }
        return result;
    };
    for (const TypeDeclaration& declaration : program_.types) {
        switch (declaration.kind) {
            case DeclarationKind::Class:
            case DeclarationKind::Struct:
            case DeclarationKind::Annotation: {
                std::vector<core::CoreConformance> conformances;
                for (const CoreTypePtr& type : declaration.interfaces) {
                    conformances.push_back(core::CoreConformance({.interfaceType = type}));
                }
                // Class, struct and annotation share one record form and differ in these tags. The
                // struct is the one that becomes a value; the other two have identity.
                const auto kind = declaration.kind == DeclarationKind::Class    ? core::CoreAggregateKind::CLASS
                                  : declaration.kind == DeclarationKind::Struct ? core::CoreAggregateKind::VALUE
                                                                                : core::CoreAggregateKind::ANNOTATION;
                records.emplace_back(
                    declaration.id,
                    core::CoreDefinition::Aggregate::make(
                        {.nominalType = declaration.key,
                         .kind = kind,
                         .valueCategory = kind == core::CoreAggregateKind::VALUE ? core::CoreValueCategory::VALUE
                                                                                 : core::CoreValueCategory::IDENTITY,
                         .typeParameters = parameters(declaration.typeParameters),
                         .parentType = declaration.parent ? std::optional<CoreTypePtr>(declaration.parent)
                                                          : std::nullopt,
                         .conformances = std::move(conformances)}));
                break;
            }
            case DeclarationKind::Interface:
                records.emplace_back(declaration.id, core::CoreDefinition::Interface::make(
                                                         {.nominalType = declaration.key,
                                                          .typeParameters = parameters(declaration.typeParameters),
                                                          .directParents = declaration.interfaces}));
                break;
            // Enums have no supertypes, so there is nothing to record.
            case DeclarationKind::Enum: break;
        }
    }
    for (const BuiltinConformanceInfo& conformance : program_.builtinConformances) {
        records.emplace_back(conformance.id,
                             core::CoreDefinition::BuiltinConformance::make(
                                 {.typeParameters = parameters(std::vector<TypeParameterInfo>(conformance.typeParameterCount)),
                                  .concreteBuiltinType = conformance.target,
                                  .interfaceType = conformance.interfaceType}));
    }
    for (const ExtensionDeclaration& extension : program_.extensions) {
        // One record per interface, all under the id of the extension. An extension without
        // interfaces adds none.
        for (const CoreTypePtr& interfaceType : extension.interfaces) {
            records.emplace_back(extension.id, core::CoreDefinition::BuiltinConformance::make(
                                                   {.typeParameters = parameters(extension.typeParameters),
                                                    .concreteBuiltinType = extension.target,
                                                    .interfaceType = interfaceType}));
        }
    }
    // The relations are held as const, so a header or conformance changed after this point calls
    // for a new build.
    program_.relations = std::make_shared<const core::CoreTypeRelations>(records);
}

// Declares that the iterable built-in types are Iterable and that the native iterator is an
// Iterator. It needs the names from collect and must run before buildRelations, which reads the
// list it fills.
void Checker::addBuiltinConformances() {
    const auto interfaceNamed = [&](std::string_view name) -> std::int32_t {
        if (const auto* symbols = lookupInPackage(corePackage, name)) {
            for (const Symbol& symbol : *symbols) {
                if (symbol.kind == Symbol::Kind::Type &&
                    program_.types[static_cast<std::size_t>(symbol.index)].kind == DeclarationKind::Interface) {
                    return symbol.index;
                }
            }
        }
        // Not found, or found but not an interface. The conformances that need it are then left
        // out without a report, so the checker also works when the core package lacks them.
        return -1;
    };
    const std::int32_t iterable = interfaceNamed("Iterable");
    const std::int32_t iterator = interfaceNamed("Iterator");
    // Declarations count up from 0 in collect and these from 16777216, so the ids stay apart as
    // long as there are fewer types and extensions than that.
    std::uint32_t serial = 1U << 24;  // above the declarations' serials
    for (const auto& definition : contracts_.types()) {
        const auto& parameters = definition.symbol().typeParameters();
        std::map<std::string, CoreTypePtr> names;
        std::vector<CoreTypePtr> arguments;
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            // Parameter i of the built-in type becomes the checker's parameter i. The map leads
            // from the contract's own identity of the parameter to it, so that element types can
            // be translated.
            arguments.push_back(CoreType::Parameter::make(static_cast<std::int32_t>(i), core::CoreNullability::NON_NULL));
            names[parameters[i].type().identity()] = arguments.back();
        }
        CoreTypePtr interfaceType;
        if (definition.iterable() && iterable >= 0) {
            // The element type is rewritten in terms of those parameters. For a type with one
            // parameter that is also its element type, the result is Iterable over parameter 0.
            interfaceType = declaredType(iterable, {fromAbi(definition.iterable()->elementType(), names)});
        } else if (definition.symbol().name() == "NativeIterator" && iterator >= 0 && arguments.size() == 1) {
            interfaceType = declaredType(iterator, {arguments.front()});
        }
        // No conformance is made if the element type came out dynamic. Both branches above pass
        // exactly one argument, so front() has something to return.
        if (interfaceType && !isDynamic(interfaceType->as<CoreType::Declared>().arguments().front())) {
            // The last, empty field is for the witnesses, which checkExtensionWitnesses fills in
            // once members are known.
            program_.builtinConformances.push_back({provisionalId(serial++), parameters.size(),
                                                    builtinType(definition.symbol().name(), std::move(arguments)),
                                                    std::move(interfaceType), {}});
        }
    }
}

// Gives every callable its types and creates the callables of type and extension members. The
// overload checks wait until the parameters of the types involved are resolved, since they compare
// them.
void Checker::resolveMembers() {
    // Clears the context left by the last extension in resolveHeaders; free functions belong to no
    // declaration.
    boundContext_ = {};
    // At this point the list holds only what collect added. The next loop appends methods, which
    // need the scope of their type, so this loop has to come first: it would otherwise resolve
    // them with an empty scope.
    for (std::size_t index = 0; index < program_.callables.size(); ++index) {
        resolveSignature(static_cast<std::int32_t>(index), TypeScope());  // the free functions
    }
    for (std::size_t index = 0; index < program_.types.size(); ++index) {
        resolveTypeMembers(index);
    }
    for (const auto& [package, table] : packages_) {
        checkOverloadTable(table);
    }
    for (const auto& table : fileLocal_) {
        checkOverloadTable(table);
    }
    // Methods and constructors are checked per type. The same signature in a parent is not a
    // duplicate but an override, which checkDeclarationRules deals with.
    for (const TypeDeclaration& declaration : program_.types) {
        checkOverloads(declaration.methods);
        checkOverloads(declaration.constructors);
    }
    checkMethodFieldClashes();
    for (std::size_t index = 0; index < program_.extensions.size(); ++index) {
        resolveExtensionMembers(index);
    }
}

std::vector<ParameterInfo> Checker::resolveParameters(std::size_t file, NodeId list, const TypeScope& scope,
                                                      bool defaultsAllowed) {
    std::vector<ParameterInfo> parameters;
    const SyntaxTree& syntax = tree(file);
    std::set<std::string> names;
    for (const NodeId parameter : syntax.children(list)) {
        const NodeId type = syntax.child(parameter, slot(NodeKind::Parameter, "type"));
        const NodeId fallback = syntax.child(parameter, slot(NodeKind::Parameter, "default"));
        std::string name(nameOf(file, parameter));
        // The second parameter is reported and kept all the same, so that positions and the count
        // of parameters still match the source.
        if (!names.insert(name).second) {
            report(file, parameter, DiagnosticCode::DuplicateDeclaration, "two parameters are named '" + name + "'");
        }
        if (fallback != absentNode && !defaultsAllowed) {
            report(file, fallback, DiagnosticCode::InvalidDeclaration, "enum variant fields have no defaults");
        }
        // A parameter written without a type gets the built-in type Any. The entry also records
        // whether a default was written, which decides later whether the argument may be left out.
        parameters.push_back({std::move(name),
                              type == absentNode ? builtinType("Any", {}) : resolveType(file, type, scope),
                              fallback != absentNode, parameter});
    }
    return parameters;
}

// Resolves a free function, method or extension function that is already in the list, or a
// constant. ownerScope holds the type parameters of the surrounding type or extension and is empty
// at top level.
void Checker::resolveSignature(std::int32_t index, const TypeScope& ownerScope) {
    // This reference points into program_.callables, so nothing may be appended to that vector
    // before the method returns.
    CallableInfo& callable = program_.callables[static_cast<std::size_t>(index)];
    const SyntaxTree& syntax = tree(callable.file);
    // The node of a constant is a field declaration with other slots than a function, so it is
    // handled apart. It has no parameters and leaves boundContext_ untouched.
    if (callable.role == CallableRole::Constant) {
        callable.result = resolveType(callable.file, syntax.child(callable.node, slot(NodeKind::FieldDecl, "type")), ownerScope);
        callable.hasBody = syntax.child(callable.node, slot(NodeKind::FieldDecl, "initializer")) != absentNode;
        callable.isPrivate = syntax.node(callable.node).has(Private);
        return;
    }
    // Saved and put back at the end. resolveTypeMembers sets the context once for all members, and
    // the fields after this method need the one of their type.
    const BoundContext owner = boundContext_;
    boundContext_ = {.callable = index};
    // A copy, so that the method's own type parameters do not show up in the members that follow.
    TypeScope scope = ownerScope;
    callable.ownerTypeParameterCount = static_cast<std::int32_t>(ownerScope.names.size());
    callable.typeParameters =
        resolveTypeParameters(callable.file, syntax.child(callable.node, slot(NodeKind::FunctionDecl, "typeParameters")),
                              scope, callable.ownerTypeParameterCount);
    callable.parameters = resolveParameters(
        callable.file, syntax.child(callable.node, slot(NodeKind::FunctionDecl, "parameters")), scope, true);
    const NodeId result = syntax.child(callable.node, slot(NodeKind::FunctionDecl, "returnType"));
    // A function without a written result type returns nothing; its result is not inferred from
    // the body.
    callable.result = result == absentNode ? CoreType::Special::make(CoreType::SpecialKind::VOID)
                                           : resolveType(callable.file, result, scope);
    // For an interface method this is the difference between a requirement and a default, on which
    // the override and witness checks rest.
    callable.hasBody = syntax.child(callable.node, slot(NodeKind::FunctionDecl, "body")) != absentNode;
    callable.isOverride = syntax.node(callable.node).has(Override);
    callable.isPrivate = syntax.node(callable.node).has(Private);
    boundContext_ = owner;
}

// The shared way to add a member's callable. The file and node are read before the move, which
// leaves the argument emptied. Adding may move the whole vector, so callers hold on to the index
// and not to a reference.
std::int32_t Checker::addCallable(CallableInfo callable) {
    const auto index = static_cast<std::int32_t>(program_.callables.size());
    program_.files[callable.file].callableOf[callable.node] = index;
    program_.callables.push_back(std::move(callable));
    return index;
}

// A property becomes up to two callables, one per accessor, while the returned entry keeps their
// indices. Either owner or extension is set by the caller and the other is -1.
PropertyInfo Checker::resolveProperty(std::size_t file, NodeId node, const TypeScope& scope, std::int32_t owner,
                                      std::int32_t extension) {
    const SyntaxTree& syntax = tree(file);
    PropertyInfo info;
    info.name = std::string(nameOf(file, node));
    info.type = resolveType(file, syntax.child(node, slot(NodeKind::PropertyDecl, "type")), scope);
    info.node = node;
    info.isPrivate = syntax.node(node).has(Private);
    const NodeId getter = syntax.child(node, slot(NodeKind::PropertyDecl, "getter"));
    const NodeId setter = syntax.child(node, slot(NodeKind::PropertyDecl, "setter"));
    if (getter != absentNode) {
        // The node is that of the getter, not of the property, so callableOf finds the accessor by
        // its own node. The same holds for the setter.
        CallableInfo callable{.role = CallableRole::Getter, .name = info.name, .file = file, .node = getter,
                              .owner = owner, .extension = extension,
                              .ownerTypeParameterCount = static_cast<std::int32_t>(scope.names.size())};
        callable.result = info.type;
        callable.hasBody = true;
        info.getter = addCallable(std::move(callable));
    }
    if (setter != absentNode) {
        CallableInfo callable{.role = CallableRole::Setter, .name = info.name, .file = file, .node = setter,
                              .owner = owner, .extension = extension,
                              .ownerTypeParameterCount = static_cast<std::int32_t>(scope.names.size())};
        const NodeId parameter = syntax.child(setter, slot(NodeKind::Accessor, "parameter"));
        // The setter's parameter is written without a type and takes that of the property, so the
        // two cannot differ. It has no default.
        callable.parameters.push_back({std::string(nameOf(file, parameter)), info.type, false, parameter});
        callable.result = CoreType::Special::make(CoreType::SpecialKind::VOID);
        callable.hasBody = true;
        info.setter = addCallable(std::move(callable));
    }
    return info;
}

// Resolves the members of one type in source order. The scope was stored by resolveHeaders; the
// context is set here for all members together.
void Checker::resolveTypeMembers(std::size_t type) {
    const TypeScope scope = declarationScopes_[type];
    boundContext_ = {.declaration = static_cast<std::int32_t>(type)};
    const SyntaxTree& syntax = tree(program_.types[type].file);
    // Shared by fields, properties and variants, so a field and a property of the same name clash.
    // Methods stay out, since overloads may share a name; their clash with a field is found by
    // checkMethodFieldClashes.
    std::set<std::string> names;
    for (const NodeId item : membersOf(syntax, program_.types[type].node)) {
        switch (syntax.node(item).kind) {
            case NodeKind::FieldDecl: resolveField(type, item, scope, names); break;
            case NodeKind::PropertyDecl: resolveTypeProperty(type, item, scope, names); break;
            case NodeKind::FunctionDecl: resolveMethod(type, item, scope); break;
            case NodeKind::ConstructorDecl: resolveConstructor(type, item, scope); break;
            case NodeKind::EnumVariant: resolveVariant(type, item, scope, names); break;
            default: break;  // nested errors and the other kinds hold no members
        }
    }
}

void Checker::resolveField(std::size_t type, NodeId item, const TypeScope& scope, std::set<std::string>& names) {
    TypeDeclaration& declaration = program_.types[type];
    const std::size_t file = declaration.file;
    const SyntaxTree& syntax = tree(file);
    const Node& member = syntax.node(item);
    const std::string name(syntax.nameText(member.token));
    if (!names.insert(name).second) {
        report(file, item, DiagnosticCode::DuplicateDeclaration, "'" + name + "' is declared twice");
    }
    // A duplicate is added too, so its type and initializer are still checked. indexMembers lets
    // the first of a name win.
    declaration.fields.push_back({name, resolveType(file, syntax.child(item, slot(NodeKind::FieldDecl, "type")), scope),
                                  member.has(Mutable),
                                  syntax.child(item, slot(NodeKind::FieldDecl, "initializer")) != absentNode,
                                  member.has(Private), item});
    if (declaration.fields.back().hasInitializer) {
        // The initial value is a callable of its own, with no parameters and the field's type as
        // its result. It carries the field's node, so callableOf leads from the field to it; a
        // field without a value has no entry there.
        CallableInfo initializer{.role = CallableRole::FieldInitializer, .name = name, .file = file, .node = item,
                                 .owner = static_cast<std::int32_t>(type),
                                 .ownerTypeParameterCount = static_cast<std::int32_t>(scope.names.size())};
        initializer.result = declaration.fields.back().type;
        initializer.hasBody = true;
        addCallable(std::move(initializer));
    }
}

void Checker::resolveTypeProperty(std::size_t type, NodeId item, const TypeScope& scope, std::set<std::string>& names) {
    const std::size_t file = program_.types[type].file;
    const std::string name(nameOf(file, item));
    // Uses the same set as the fields. The property is resolved and stored even when the name is
    // taken.
    if (!names.insert(name).second) {
        report(file, item, DiagnosticCode::DuplicateDeclaration, "'" + name + "' is declared twice");
    }
    PropertyInfo info = resolveProperty(file, item, scope, static_cast<std::int32_t>(type), -1);
    program_.types[type].properties.push_back(std::move(info));
}

void Checker::resolveMethod(std::size_t type, NodeId item, const TypeScope& scope) {
    const std::size_t file = program_.types[type].file;
    CallableInfo callable{.role = CallableRole::Method, .name = std::string(nameOf(file, item)),
                          .file = file, .node = item, .owner = static_cast<std::int32_t>(type)};
    // Added before it is resolved, because resolveSignature works on an index. It also fills in
    // the count of the owner's type parameters.
    const std::int32_t at = addCallable(std::move(callable));
    resolveSignature(at, scope);
    program_.types[type].methods.push_back(at);
}

void Checker::resolveConstructor(std::size_t type, NodeId item, const TypeScope& scope) {
    const std::size_t file = program_.types[type].file;
    const SyntaxTree& syntax = tree(file);
    // The constructor takes the name of its type. checkOverloads builds its key from that name, so
    // the constructors of one type are compared with each other by their parameter types alone.
    CallableInfo callable{.role = CallableRole::Constructor, .name = program_.types[type].name, .file = file,
                          .node = item, .owner = static_cast<std::int32_t>(type),
                          .ownerTypeParameterCount = static_cast<std::int32_t>(scope.names.size())};
    // A constructor has no type parameters of its own, so its parameters are read straight in the
    // scope of the type, and resolveSignature is not used.
    callable.parameters =
        resolveParameters(file, syntax.child(item, slot(NodeKind::ConstructorDecl, "parameters")), scope, true);
    callable.result = CoreType::Special::make(CoreType::SpecialKind::VOID);
    callable.hasBody = true;
    callable.isPrivate = syntax.node(item).has(Private);
    const std::int32_t at = addCallable(std::move(callable));
    program_.types[type].constructors.push_back(at);
}

void Checker::resolveVariant(std::size_t type, NodeId item, const TypeScope& scope, std::set<std::string>& names) {
    const std::size_t file = program_.types[type].file;
    const SyntaxTree& syntax = tree(file);
    std::string name(nameOf(file, item));
    // The text is built from the name here, before the next statement moves it into the variant.
    if (!names.insert(name).second) {
        report(file, item, DiagnosticCode::DuplicateDeclaration, "two variants are named '" + name + "'");
    }
    // The fields of a variant are read like parameters, with defaults refused by the last
    // argument.
    VariantInfo variant{std::move(name),
                        resolveParameters(file, syntax.child(item, slot(NodeKind::EnumVariant, "fields")), scope, false),
                        item};
    program_.types[type].variants.push_back(std::move(variant));
}

// Overloads coexist only when their parameter lists differ (by count, names or types).
bool Checker::sameParameters(std::int32_t a, std::int32_t b) const {
    // Compares the types position by position and leaves names and defaults out. As both ends are
    // passed, std::equal gives false for lists of different length. (Int a) and (Int b) are the
    // same; (Int) and (Int, Int) are not.
    const auto& left = program_.callables[static_cast<std::size_t>(a)].parameters;
    const auto& right = program_.callables[static_cast<std::size_t>(b)].parameters;
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](const ParameterInfo& l, const ParameterInfo& r) { return *l.type == *r.type; });
}

void Checker::checkOverloads(const std::vector<std::int32_t>& group) {
    // The program identifies a callable by its name and parameter types, so names alone do not tell two
    // overloads apart. Only overloads with the same type texts can clash: compare within those, with one
    // callable per distinct parameter list (a duplicate adds none, so many duplicates stay linear).
    std::unordered_map<std::string, std::vector<std::int32_t>> byTypes;
    for (const std::int32_t callable : group) {
        const CallableInfo& info = program_.callables[static_cast<std::size_t>(callable)];
        // The key joins the name and the type texts with commas, such as f,Int,String for a
        // function f of those two types. The result type is not part of it, so overloads cannot
        // differ by result alone.
        std::string key = info.name;
        for (const ParameterInfo& parameter : info.parameters) {
            key += "," + (parameter.type ? parameter.type->toString() : std::string("?"));
        }
        std::vector<std::int32_t>& distinct = byTypes[key];
        // The key only narrows the search, as two different types may print the same text. The
        // types themselves decide.
        const bool twice = std::any_of(distinct.begin(), distinct.end(),
                                       [&](std::int32_t other) { return sameParameters(callable, other); });
        // The later one is reported and the first stays as the one to compare with, so three equal
        // overloads give two reports.
        if (twice) {
            report(info.file, info.node, DiagnosticCode::DuplicateDeclaration,
                   "'" + info.name + "' is declared twice with the same parameter types (names do not tell overloads apart)");
        } else {
            distinct.push_back(callable);
        }
    }
}

void Checker::checkOverloadTable(const std::unordered_map<std::string, std::vector<Symbol>>& table) {
    for (const auto& [name, symbols] : table) {
        // One group per name, so each call of checkOverloads sees the functions of a single name.
        std::vector<std::int32_t> group;
        for (const Symbol& symbol : symbols) {
            // A constant clashing with a function is reported when collected.
            if (symbol.kind == Symbol::Kind::Function &&
                program_.callables[static_cast<std::size_t>(symbol.index)].role != CallableRole::Constant) {
                group.push_back(symbol.index);
            }
        }
        checkOverloads(group);
    }
}

// A method takes precedence over a field or property of the same name; report the clash.
void Checker::checkMethodFieldClashes() {
    for (const TypeDeclaration& declaration : program_.types) {
        for (const std::int32_t method : declaration.methods) {
            const CallableInfo& callable = program_.callables[static_cast<std::size_t>(method)];
            // Looks at the members of the type itself; clashes with those of a supertype are left
            // to checkMemberClashes. The report is made per method, so two overloads named like a
            // field give two.
            const bool clash =
                std::any_of(declaration.fields.begin(), declaration.fields.end(),
                            [&](const FieldInfo& field) { return field.name == callable.name; }) ||
                std::any_of(declaration.properties.begin(), declaration.properties.end(),
                            [&](const PropertyInfo& property) { return property.name == callable.name; });
            if (clash) {
                report(callable.file, callable.node, DiagnosticCode::MethodFieldClash,
                       "method '" + callable.name + "' has the name of a field or property of '" + declaration.name + "'");
            }
        }
    }
}

// Works like resolveTypeMembers but in the scope of the extension. The type parameters are those
// written on the extension, not those of the type it extends.
void Checker::resolveExtensionMembers(std::size_t extension) {
    const std::size_t file = program_.extensions[extension].file;
    const SyntaxTree& syntax = tree(file);
    const TypeScope scope = extensionScopes_[extension];
    boundContext_ = {.extension = static_cast<std::int32_t>(extension)};
    for (const NodeId item : membersOf(syntax, program_.extensions[extension].node)) {
        const Node& member = syntax.node(item);
        if (member.kind == NodeKind::FunctionDecl) {
            CallableInfo callable{.role = CallableRole::Extension, .name = std::string(syntax.nameText(member.token)),
                                  .file = file, .node = item, .extension = static_cast<std::int32_t>(extension)};
            // As for methods, the callable is added first and resolved by its index.
            const std::int32_t at = addCallable(std::move(callable));
            resolveSignature(at, scope);
            program_.extensions[extension].methods.push_back(at);
        } else if (member.kind == NodeKind::PropertyDecl) {
            PropertyInfo info = resolveProperty(file, item, scope, -1, static_cast<std::int32_t>(extension));
            program_.extensions[extension].properties.push_back(std::move(info));
        } else if (member.kind != NodeKind::Error) {
            report(file, item, DiagnosticCode::InvalidDeclaration, "extensions hold functions and properties");
        }
    }
}

// Tells whether a type or one of its parent classes states an interface. checkDeclarationRules
// uses the answer to choose between a full walk of the supertypes and a cheaper one by name.
bool Checker::interfacesAbove(std::int32_t declaration) {
    // Made on the first call. -1 means not known yet, 0 no and 1 yes. The answers are kept, so
    // parents and interfaces must be final before that call.
    if (interfacesAbove_.empty()) {
        interfacesAbove_.assign(program_.types.size(), -1);
    }
    // Up the parent chain to a declaration whose answer is known, then back down.
    std::vector<std::int32_t> chain;
    std::int32_t at = declaration;
    // Stops at the top of the chain, at a known answer, or when the chain holds more entries than
    // there are types, which bounds the loop even if parents formed a circle.
    while (at >= 0 && interfacesAbove_[static_cast<std::size_t>(at)] < 0 && chain.size() <= program_.types.size()) {
        chain.push_back(at);
        at = declarationOf(program_.types[static_cast<std::size_t>(at)].parent);
    }
    bool answer = at >= 0 && interfacesAbove_[static_cast<std::size_t>(at)] == 1;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // Once an ancestor has an interface, all types below it have one. If C extends B, B
        // extends A, and only B states an interface, the way back down stores 0 for A and 1 for B
        // and C.
        answer = answer || !program_.types[static_cast<std::size_t>(*it)].interfaces.empty();
        interfacesAbove_[static_cast<std::size_t>(*it)] = answer ? 1 : 0;
    }
    return interfacesAbove_[static_cast<std::size_t>(declaration)] == 1;
}

// Builds the lookup of members by name for each type and counts how many types declare a name. It
// needs the lists filled by resolveMembers and comes before checkDeclarationRules. The counts add
// up and are not reset here, so it runs once.
void Checker::indexMembers() {
    declaredNames_.assign(program_.types.size(), {});
    for (std::size_t index = 0; index < program_.types.size(); ++index) {
        const TypeDeclaration& declaration = program_.types[index];
        DeclaredNames& names = declaredNames_[index];
        // Keeps the first index it is given, so the earliest of several fields with one name is
        // the one found.
        const auto first = [](std::int32_t& slot, std::size_t at) {
            slot = slot < 0 ? static_cast<std::int32_t>(at) : slot;
        };
        for (std::size_t i = 0; i < declaration.fields.size(); ++i) {
            first(names[declaration.fields[i].name].field, i);
        }
        for (std::size_t i = 0; i < declaration.properties.size(); ++i) {
            first(names[declaration.properties[i].name].property, i);
        }
        for (std::size_t i = 0; i < declaration.variants.size(); ++i) {
            first(names[declaration.variants[i].name].variant, i);
        }
        for (const std::int32_t method : declaration.methods) {
            // Methods keep all indices, in source order, because overloads share a name.
            names[program_.callables[static_cast<std::size_t>(method)].name].methods.push_back(method);
        }
        for (const auto& [name, declared] : names) {
            // Counts types, not members: three overloads in one type add 1. A field or property
            // adds 1 to its own count in the same way, even if the type has both.
            if (!declared.methods.empty()) {
                ++methodDeclarers_[name];
            }
            if (declared.field >= 0 || declared.property >= 0) {
                ++fieldDeclarers_[name];
            }
        }
    }
}

// For each type, gathers the inherited methods, checks 'override' against them, and picks the
// method that meets each interface requirement. The checks on extensions and on member names
// follow once all types are done.
void Checker::checkDeclarationRules() {
    // Parameter types and the result type must be equal. A narrower result type does not count as
    // the same signature.
    const auto sameSignature = [&](const Signature& a, const Signature& b) {
        if (a.parameters.size() != b.parameters.size() || !(*a.result == *b.result)) {
            return false;
        }
        for (std::size_t i = 0; i < a.parameters.size(); ++i) {
            if (!(*a.parameters[i].type == *b.parameters[i].type)) {
                return false;
            }
        }
        return true;
    };
    for (std::size_t index = 0; index < program_.types.size(); ++index) {
        const TypeDeclaration& declaration = program_.types[index];
        if (declaration.kind == DeclarationKind::Enum) {
            continue;
        }
        // The type with its own parameters as arguments. Own and inherited signatures are thus
        // written in the same terms and can be compared directly.
        const CoreTypePtr self = selfType(static_cast<std::int32_t>(index));
        // Parent class methods and interface methods, as seen from this type.
        struct Inherited {
            Signature signature;
            // False means the method comes from an interface. Together with hasBody this separates
            // an implementation from a bare requirement.
            bool fromClass = false;
            bool hasBody = false;
            std::string name;
            std::int32_t callable = -1;
        };
        std::vector<Inherited> inherited;
        const auto& selfArguments = self->as<CoreType::Declared>().arguments();
        // The arguments are those with which this type reaches the owner, so a method of Box<T>
        // inherited through Box<Int> is recorded with Int in place of T.
        const auto inherit = [&](std::int32_t method, const std::vector<CoreTypePtr>& arguments, bool fromClass) {
            const CallableInfo& callable = program_.callables[static_cast<std::size_t>(method)];
            if (!callable.isPrivate) {  // private methods take no part in dispatch
                inherited.push_back({signatureOf(method, arguments), fromClass, callable.hasBody, callable.name, method});
            }
        };
        if (interfacesAbove(static_cast<std::int32_t>(index))) {
            std::vector<CoreTypePtr> start = declaration.interfaces;
            if (declaration.parent) {
                // The parent goes in front of the interfaces. The loops below keep the first
                // method that fits, so the order of this list can decide which one they take.
                start.insert(start.begin(), declaration.parent);
            }
            walkSupertypes(start, [&](std::int32_t target, const std::vector<CoreTypePtr>& arguments) {
                const TypeDeclaration& owner = program_.types[static_cast<std::size_t>(target)];
                for (const std::int32_t method : owner.methods) {
                    inherit(method, arguments, owner.kind == DeclarationKind::Class);
                }
                return true;
            });
        } else {
            // Only parent classes: what matters are their methods named like an own method, found by name
            // up the chain, which ends at the nearest method each own one replaces.
            for (const std::int32_t method : declaration.methods) {
                const CallableInfo& own = program_.callables[static_cast<std::size_t>(method)];
                // This type is itself one of those counted, so a count of 1 means it is alone in
                // using the name and has nothing to replace.
                if (const auto count = methodDeclarers_.find(own.name); count == methodDeclarers_.end() || count->second < 2) {
                    continue;  // no other type declares the name
                }
                const Signature wanted = signatureOf(method, selfArguments);
                CoreTypePtr type = declaration.parent;
                // The step limit bounds the loop; a chain of distinct parents cannot be longer
                // than the number of types.
                for (std::size_t steps = 0; type && steps < program_.types.size(); ++steps) {
                    const std::int32_t target = declarationOf(type);
                    if (target < 0) {
                        break;
                    }
                    const auto& arguments = type->as<CoreType::Declared>().arguments();
                    bool replaced = false;
                    if (const DeclaredName* declared = declaredName(target, own.name)) {
                        for (const std::int32_t other : declared->methods) {
                            // With several own overloads of a name, the same parent method may be
                            // added more than once. That does no harm, since the loops below take
                            // the first match.
                            inherit(other, arguments, true);
                            // The private test has to come first. inherit adds nothing for a
                            // private method, and back() would then be the entry of another
                            // method, or of none.
                            replaced = replaced || (!program_.callables[static_cast<std::size_t>(other)].isPrivate &&
                                                    sameSignature(wanted, inherited.back().signature));
                        }
                    }
                    if (replaced) {
                        break;
                    }
                    // Writes the next parent in terms of this type. With B<T> extending A<T> and a
                    // start at B<Int>, the arguments hold Int and the next step is A<Int>.
                    type = substituteArguments(program_.types[static_cast<std::size_t>(target)].parent, arguments);
                }
            }
        }
        // Each own method: `override` exactly when it replaces a class method or an interface default.
        for (const std::int32_t method : declaration.methods) {
            CallableInfo& callable = program_.callables[static_cast<std::size_t>(method)];
            const Signature own = signatureOf(method, selfArguments);
            std::int32_t match = -1;     // the implementation it replaces
            std::int32_t namesake = -1;  // else one of its name with another signature
            for (const Inherited& other : inherited) {
                // A requirement without a body is implemented, not replaced, so it takes no part
                // here and the method that meets it needs no 'override'.
                if (other.name != callable.name || !(other.fromClass || other.hasBody)) {
                    continue;
                }
                if (!sameSignature(own, other.signature)) {
                    namesake = namesake < 0 ? other.callable : namesake;
                    continue;
                }
                match = match < 0 ? other.callable : match;
                // Set for class methods only. A replaced interface default counts for the checks
                // below but is not recorded as overridden.
                if (callable.overrides < 0 && other.fromClass) {
                    callable.overrides = other.callable;
                }
            }
            const bool replaces = match >= 0;
            // The method that the reports point to. With neither a match nor a namesake it stays
            // -1 and the list of notes is empty.
            const std::int32_t replaced = replaces ? match : namesake;
            const auto inheritedNote = [&](std::string_view what) {
                std::vector<DiagnosticNote> notes;
                if (replaced >= 0) {
                    const CallableInfo& other = program_.callables[static_cast<std::size_t>(replaced)];
                    notes.push_back(noteAt(other.file, other.node,
                                           std::string(what) + " of '" +
                                               program_.types[static_cast<std::size_t>(other.owner)].name +
                                               "': " + signatureText(replaced)));
                }
                return notes;
            };
            // The branches are ordered from the most specific. A method with 'override' and no
            // match is compared with its namesake if there is one. A method without 'override'
            // that has just a namesake is a plain overload and gets no report.
            if (callable.isPrivate && replaces) {
                report(callable.file, callable.node, DiagnosticCode::OverrideMismatch,
                       "'" + callable.name + "' replaces an inherited public method and cannot be private",
                       inheritedNote("the method it replaces"));
            } else if (callable.isOverride && !replaces && replaced >= 0) {
                report(callable.file, callable.node, DiagnosticCode::OverrideMismatch,
                       "'" + callable.name + "' does not match the method it overrides: " + signatureText(method) +
                           " here, " + signatureText(replaced) + " in the parent",
                       inheritedNote("the parent method"));
            } else if (callable.isOverride && !replaces) {
                report(callable.file, callable.node, DiagnosticCode::OverrideMismatch,
                       "'" + callable.name + "' overrides no parent method or interface default");
            } else if (!callable.isOverride && replaces) {
                report(callable.file, callable.node, DiagnosticCode::OverrideMismatch,
                       "'" + callable.name + "' replaces an inherited implementation and needs 'override'",
                       inheritedNote("the method it replaces"));
            }
        }
        if (declaration.kind == DeclarationKind::Interface) {
            continue;  // interfaces state requirements; their implementers provide the witnesses
        }
        // Every interface method has a witness: an own method, a parent class's, or a default; a
        // requirement without a default must be implemented.
        std::vector<Witness> witnesses;
        for (const Inherited& requirement : inherited) {
            // Class methods are not requirements; they serve further down as possible
            // implementations. Interface methods with a body do count and get a witness too.
            if (requirement.fromClass) {
                continue;
            }
            std::int32_t implementation = -1;
            // The search for a witness goes in order of precedence: a public method of the type
            // itself, then one inherited from a class, then an interface default. Each loop does
            // something only while nothing is found, so their order must be kept.
            for (const std::int32_t method : declaration.methods) {
                if (implementation < 0 && !program_.callables[static_cast<std::size_t>(method)].isPrivate &&
                    program_.callables[static_cast<std::size_t>(method)].name == requirement.name &&
                    sameSignature(signatureOf(method, selfArguments), requirement.signature)) {
                    implementation = method;
                }
            }
            for (const Inherited& other : inherited) {
                if (implementation < 0 && other.fromClass && other.name == requirement.name &&
                    sameSignature(other.signature, requirement.signature)) {
                    implementation = other.callable;
                }
            }
            for (const Inherited& other : inherited) {
                // The requirement is itself in this list. If it has a body and nothing replaces
                // it, it ends up as its own witness.
                if (implementation < 0 && !other.fromClass && other.hasBody && other.name == requirement.name &&
                    sameSignature(other.signature, requirement.signature)) {
                    implementation = other.callable;
                }
            }
            if (implementation < 0) {
                // A private method of that name gets its own message, whatever its signature,
                // because its visibility is the first thing to change.
                const bool hidden = std::any_of(declaration.methods.begin(), declaration.methods.end(), [&](std::int32_t m) {
                    const CallableInfo& own = program_.callables[static_cast<std::size_t>(m)];
                    return own.isPrivate && own.name == requirement.name;
                });
                if (hidden) {
                    report(declaration.file, declaration.node, DiagnosticCode::MissingImplementation,
                           "'" + declaration.name + "' implements '" + requirement.name +
                               "' with a private method; a requirement is met by a public one");
                    continue;
                }
                const CallableInfo& required = program_.callables[static_cast<std::size_t>(requirement.callable)];
                const std::string& interfaceName = program_.types[static_cast<std::size_t>(required.owner)].name;
                std::vector<DiagnosticNote> notes{noteAt(required.file, required.node,
                                                    "the requirement of '" + interfaceName + "': " +
                                                        signatureText(requirement.callable))};
                // Any own method of the name serves to explain the failure. It was not accepted
                // above, and private ones have been dealt with, so its signature must be what
                // differs.
                const auto near = std::find_if(declaration.methods.begin(), declaration.methods.end(), [&](std::int32_t m) {
                    return program_.callables[static_cast<std::size_t>(m)].name == requirement.name;
                });
                std::string message = "'" + declaration.name + "' does not implement '" + requirement.name + "' of '" +
                                      interfaceName + "'";
                if (near != declaration.methods.end()) {
                    const CallableInfo& mismatched = program_.callables[static_cast<std::size_t>(*near)];
                    message += ": " + signatureText(*near) + " has other parameter or result types than " +
                               signatureText(requirement.callable);
                    notes.push_back(noteAt(mismatched.file, mismatched.node, "the method of '" + declaration.name + "'"));
                }
                report(declaration.file, declaration.node, DiagnosticCode::MissingImplementation, std::move(message),
                       std::move(notes));
                continue;
            }
            // The last field is for an intrinsic, which only built-in types use. A requirement
            // that was not met leaves no entry in this list.
            witnesses.push_back({requirement.callable, implementation, std::nullopt});
        }
        program_.types[index].witnesses = std::move(witnesses);
        // Interfaces and enums have left the loop by now, so this runs for classes, structs and
        // annotations.
        checkParentConstruction(static_cast<std::int32_t>(index));
    }
    checkExtensionWitnesses();
    checkMemberClashes();
}

// Tells whether an instance can be made with no arguments, and so whether a subclass may leave out
// its call to the parent constructor.
bool Checker::constructibleWithoutArguments(std::int32_t declaration) const {
    const TypeDeclaration& info = program_.types[static_cast<std::size_t>(declaration)];
    if (info.constructors.empty()) {
        // Without a declared constructor there is the implicit one, which cannot set fields, so
        // every field needs an initial value. A type without fields passes.
        return std::all_of(info.fields.begin(), info.fields.end(), [](const FieldInfo& field) { return field.hasInitializer; });
    }
    // One constructor is enough, either without parameters or with a default on each. A declared
    // constructor replaces the implicit one, so the field values no longer matter.
    return std::any_of(info.constructors.begin(), info.constructors.end(), [&](std::int32_t constructor) {
        const auto& parameters = program_.callables[static_cast<std::size_t>(constructor)].parameters;
        return std::all_of(parameters.begin(), parameters.end(), [](const ParameterInfo& p) { return p.hasDefault; });
    });
}

// A constructor of a class whose parent needs arguments starts with `super(...)`; the implicit
// constructor passes none, so such a class declares a constructor.
void Checker::checkParentConstruction(std::int32_t declaration) {
    const TypeDeclaration& info = program_.types[static_cast<std::size_t>(declaration)];
    const std::int32_t parent = declarationOf(info.parent);
    // Nothing to check without a parent class, or when its constructor can be called with no
    // arguments.
    if (parent < 0 || constructibleWithoutArguments(parent)) {
        return;
    }
    const std::string& parentName = program_.types[static_cast<std::size_t>(parent)].name;
    if (info.constructors.empty()) {
        report(info.file, info.node, DiagnosticCode::MissingArgument,
               "the constructor of the parent '" + parentName + "' needs arguments: declare a constructor that "
               "calls 'super(...)'");
        return;
    }
    const SyntaxTree& syntax = tree(info.file);
    for (const std::int32_t constructor : info.constructors) {
        const CallableInfo& callable = program_.callables[static_cast<std::size_t>(constructor)];
        const NodeId block = syntax.child(callable.node, slot(NodeKind::ConstructorDecl, "body"));
        // A missing body is treated as an empty one, so the constructor is reported for not
        // calling the parent.
        const auto statements = block == absentNode ? std::span<const NodeId>() : syntax.children(block);
        bool callsSuper = false;
        // Only the first statement is looked at. A 'super(...)' that comes later or stands inside
        // another statement does not count.
        if (!statements.empty() && syntax.node(statements[0]).kind == NodeKind::ExpressionStatement) {
            const NodeId first = syntax.child(statements[0], 0);
            // The callee is read only after the node is known to be a call, since the slot has no
            // meaning on other kinds.
            callsSuper = syntax.node(first).kind == NodeKind::Call &&
                         syntax.node(syntax.child(first, slot(NodeKind::Call, "callee"))).kind == NodeKind::Super;
        }
        if (!callsSuper) {
            report(info.file, callable.node, DiagnosticCode::MissingArgument,
                   "the constructor of the parent '" + parentName + "' needs arguments: call 'super(...)' first");
        }
    }
}

// Three checks that need the resolved members of all types: names that clash with a supertype,
// extension members hidden by the target's own, and structs that contain themselves.
void Checker::checkMemberClashes() {
    const auto declarers = [](const std::unordered_map<std::string, std::size_t>& counts, const std::string& name) {
        const auto found = counts.find(name);
        return found == counts.end() ? std::size_t{0} : found->second;
    };
    for (std::size_t index = 0; index < program_.types.size(); ++index) {
        const TypeDeclaration& declaration = program_.types[index];
        // Only a name some other declaration declares too can clash: most types need no walk.
        const bool shared =
            std::any_of(declaration.fields.begin(), declaration.fields.end(), [&](const FieldInfo& field) {
                // The count of fields includes this type's own, so a clash needs more than 1. Its
                // methods are counted separately, so there a single one is enough to look further.
                return declarers(fieldDeclarers_, field.name) > 1 || declarers(methodDeclarers_, field.name) > 0;
            }) ||
            std::any_of(declaration.methods.begin(), declaration.methods.end(), [&](std::int32_t method) {
                return declarers(fieldDeclarers_, program_.callables[static_cast<std::size_t>(method)].name) > 0;
            });
        if (!shared) {
            continue;
        }
        std::vector<CoreTypePtr> start = declaration.interfaces;
        if (declaration.parent) {
            start.insert(start.begin(), declaration.parent);
        }
        walkSupertypes(start, [&](std::int32_t target, const std::vector<CoreTypePtr>& arguments) {
            const TypeDeclaration& owner = program_.types[static_cast<std::size_t>(target)];
            // Private methods are left out: a subtype cannot see them, so their names are free to
            // use again.
            const auto methodNamed = [&](const std::string& name) {
                return std::any_of(owner.methods.begin(), owner.methods.end(), [&](std::int32_t method) {
                    const CallableInfo& callable = program_.callables[static_cast<std::size_t>(method)];
                    return !callable.isPrivate && callable.name == name;
                });
            };
            // A field may repeat an inherited one if the types are equal. The inherited type is
            // first written with the arguments in use: a field of type T reached with Int allows a
            // field of type Int and refuses one of type String.
            for (const FieldInfo& field : declaration.fields) {
                for (const FieldInfo& inherited : owner.fields) {
                    if (!inherited.isPrivate && inherited.name == field.name &&
                        !(*substituteArguments(inherited.type, arguments) == *field.type)) {
                        report(declaration.file, field.node, DiagnosticCode::DuplicateDeclaration,
                               "'" + field.name + "' is a field of '" + owner.name + "' of type " +
                                   show(substituteArguments(inherited.type, arguments)));
                    }
                }
                if (methodNamed(field.name)) {
                    report(declaration.file, field.node, DiagnosticCode::MethodFieldClash,
                           "field '" + field.name + "' has the name of a method of '" + owner.name + "'");
                }
            }
            for (const std::int32_t method : declaration.methods) {
                const CallableInfo& callable = program_.callables[static_cast<std::size_t>(method)];
                // The other direction: a method of this type against the visible fields and
                // properties of the supertype.
                const bool clash = std::any_of(owner.fields.begin(), owner.fields.end(), [&](const FieldInfo& field) {
                    return !field.isPrivate && field.name == callable.name;
                }) || std::any_of(owner.properties.begin(), owner.properties.end(), [&](const PropertyInfo& property) {
                    return !property.isPrivate && property.name == callable.name;
                });
                if (clash) {
                    report(callable.file, callable.node, DiagnosticCode::MethodFieldClash,
                           "method '" + callable.name + "' has the name of a field or property of '" + owner.name + "'");
                }
            }
            return true;
        });
    }
    // An extension adds members; one named like a member the type has would never be reached.
    for (const ExtensionDeclaration& extension : program_.extensions) {
        // A target that did not resolve was dealt with earlier, and looking up members on it would
        // tell nothing.
        if (!extension.target || isDynamic(extension.target)) {
            continue;
        }
        const auto hides = [&](const std::string& name, NodeId node) {
            const FoundMember found = findMember(extension.target, name);
            // A member found through an extension has an extension index of 0 or more, and the
            // extension's own members are found that way as well. Only members of the type itself
            // count as a clash.
            if (found.kind != FoundMember::Kind::None && found.extension < 0) {
                report(extension.file, node, DiagnosticCode::DuplicateDeclaration,
                       show(extension.target) + " already has a member '" + name + "'");
            }
        };
        for (const std::int32_t method : extension.methods) {
            const CallableInfo& callable = program_.callables[static_cast<std::size_t>(method)];
            hides(callable.name, callable.node);
        }
        for (const PropertyInfo& property : extension.properties) {
            hides(property.name, property.node);
        }
    }
    // A struct holds its fields by value: one that holds itself (through non-null struct fields) cannot be made.
    for (std::size_t index = 0; index < program_.types.size(); ++index) {
        const TypeDeclaration& declaration = program_.types[index];
        if (declaration.kind != DeclarationKind::Struct) {
            continue;
        }
        for (const FieldInfo& field : declaration.fields) {
            // A nullable field is replaced by null before the lookup, so the search goes no
            // further through it: a struct with a field of its own type is fine if that field is
            // nullable.
            std::vector<std::int32_t> stack{declarationOf(field.type->isNullable() ? nullptr : field.type)};
            std::set<std::int32_t> seen;
            bool cycle = false;
            while (!stack.empty() && !cycle) {
                const std::int32_t at = stack.back();
                stack.pop_back();
                // Only structs are followed. A field of class type refers to an object, so the
                // chain of values ends there. The seen set stops circles that do not include this
                // struct.
                if (at < 0 || program_.types[static_cast<std::size_t>(at)].kind != DeclarationKind::Struct ||
                    !seen.insert(at).second) {
                    continue;
                }
                // The struct is not in seen at the start, so coming back to it is noticed. With A
                // holding a B and B holding an A, the search from A's field visits B, pushes A and
                // stops there. B is reported in its own turn.
                cycle = at == static_cast<std::int32_t>(index);
                for (const FieldInfo& inner : program_.types[static_cast<std::size_t>(at)].fields) {
                    stack.push_back(declarationOf(inner.type->isNullable() ? nullptr : inner.type));
                }
            }
            if (cycle) {
                report(declaration.file, field.node, DiagnosticCode::InvalidDeclaration,
                       "struct '" + declaration.name + "' holds itself by value through '" + field.name +
                           "' and can never be made; make the field nullable or a class");
                // One report per struct is enough, even if further fields lead back as well.
                break;
            }
        }
    }
}

// Finds the methods that meet the interfaces of built-in types, for extensions and for the
// conformances added by the checker itself. It has to follow resolveMembers, which supplies the
// methods.
void Checker::checkExtensionWitnesses() {
    for (ExtensionDeclaration& extension : program_.extensions) {
        extension.witnesses = builtinWitnesses(extension.target, extension.interfaces, extension.methods, extension.file,
                                               extension.node);
    }
    for (BuiltinConformanceInfo& conformance : program_.builtinConformances) {
        // These have no source, so no methods of their own and no file. Without a file,
        // builtinWitnesses leaves an unmet requirement out instead of reporting it.
        conformance.witnesses = builtinWitnesses(conformance.target, {conformance.interfaceType}, {}, std::nullopt, absentNode);
    }
}

// For each method of the interfaces and those above them, tries in turn a method of the extension,
// a member of the built-in type, the iteration intrinsic and the interface's default. The result
// has either an implementation or an intrinsic per entry.
std::vector<Witness> Checker::builtinWitnesses(const CoreTypePtr& target, const std::vector<CoreTypePtr>& interfaces,
                                               const std::vector<std::int32_t>& own, std::optional<std::size_t> file,
                                               NodeId node) {
    std::vector<Witness> witnesses;
    const std::string builtin = builtinName(target);
    // Null if the target is no built-in type. The two intrinsic steps are then skipped, and only
    // own methods and defaults are left.
    const auto* definition = builtin.empty() ? nullptr : contracts_.type(builtin);
    walkSupertypes(interfaces, [&](std::int32_t interface, const std::vector<CoreTypePtr>& arguments) {
        const TypeDeclaration& owner = program_.types[static_cast<std::size_t>(interface)];
        for (const std::int32_t method : owner.methods) {
            const CallableInfo& requirement = program_.callables[static_cast<std::size_t>(method)];
            const Signature wanted = signatureOf(method, arguments);
            Witness witness{method, -1, std::nullopt};
            for (const std::int32_t candidate : own) {
                const Signature have = signatureOf(candidate, target->as<CoreType::Declared>().arguments());
                // An own method is taken by name, number of parameters and result type, and the
                // first one that fits is kept.
                if (witness.implementation < 0 && program_.callables[static_cast<std::size_t>(candidate)].name == requirement.name &&
                    have.parameters.size() == wanted.parameters.size() && *have.result == *wanted.result) {
                    witness.implementation = candidate;
                }
            }
            // A built-in member of the same name and arity serves through its intrinsic.
            if (witness.implementation < 0 && definition != nullptr) {
                for (const auto& member : definition->members()) {
                    // Members of the built-in type are compared by name and number of parameters
                    // only, and the first match stays.
                    if (!witness.intrinsic && member.symbol().name() == requirement.name &&
                        member.symbol().parameters().size() == wanted.parameters.size()) {
                        witness.intrinsic = member.intrinsic();
                    }
                }
            }
            // Iterable's `iterator` of a built-in collection is its iteration intrinsic (LIST_ITERATOR, ...).
            if (witness.implementation < 0 && !witness.intrinsic && definition != nullptr && definition->iterable() &&
                owner.name == "Iterable" && owner.packageName == corePackage && requirement.name == "iterator") {
                witness.intrinsic = definition->iterable()->intrinsic();
            }
            // The default comes last, so that a built-in member of the same name is used in its
            // place.
            if (witness.implementation < 0 && !witness.intrinsic && requirement.hasBody) {
                witness.implementation = method;
            }
            if (witness.implementation < 0 && !witness.intrinsic) {
                if (file) {
                    report(*file, node, DiagnosticCode::MissingImplementation,
                           "the extension does not implement '" + requirement.name + "' of " +
                               show(declaredType(interface, arguments)));
                }
                // Leaves the requirement out of the list, so each entry that is stored has
                // something to call.
                continue;
            }
            witnesses.push_back(witness);
        }
        return true;
    });
    return witnesses;
}

}  // namespace vesk::compiler::check::detail
