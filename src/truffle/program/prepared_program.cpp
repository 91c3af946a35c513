/*
 * Turns a core program artifact into what the interpreter runs from: absolute definitions, call
 * handles, class layouts, dispatch tables, runtime metadata and a value factory. The constructor
 * builds these in dependency order, with definitions, names and handles first, then layouts, and
 * the value factory last. Callable bodies are held back: until a handle's target is first asked
 * for, definitions_ offers a signature with an empty body, and then prepareRoot() resolves the
 * body, builds its tree and binds the handle. The lookups near the end read the finished tables,
 * while function() and bridgeTarget() can also trigger that late preparation. Instances come from
 * prepare(), which connects the annotation runtime once a shared_ptr owns the program.
 */
#include "truffle/program/prepared_program.hpp"

#include <algorithm>
#include <set>

#include "base/failure.hpp"
#include "core/annotation/policy_derivation.hpp"
#include "core/expression.hpp"
#include "core/rewrite/core_rewriter.hpp"
#include "core/statement.hpp"
#include "truffle/annotations/program_annotation_runtime.hpp"
#include "truffle/objects/dispatch_target.hpp"
#include "truffle/program/intercepted_call.hpp"
#include "truffle/program/type_display_text.hpp"
#include "truffle/values/type_display_names.hpp"

namespace vesk::truffle {
namespace {

using core::CoreDefinition;
using core::CoreDefinitionLink;
using core::DefinitionId;
using core::DefinitionReference;

// The result refers into the link, so a caller that keeps the id beyond the link's life has to
// copy it. A link that is not yet absolute throws StateError before the cast.
const DefinitionId& linked(const CoreDefinitionLink& link) {
    if (link.kind() != CoreDefinitionLink::Kind::External) {
        throw base::StateError("prepared definition link is not absolute: " + link.toString());
    }
    return static_cast<const DefinitionReference::External&>(link).definition();
}

// The definition a declared user type names, or nothing.
std::optional<DefinitionId> declaredDefinition(const core::CoreType& type) {
    // Type parameters, function types and built-in types give nothing rather than an error, so
    // callers can use the result as a test. A user type whose link is still relative does throw,
    // through linked().
    if (type.kind() != core::CoreType::Kind::Declared) {
        return std::nullopt;
    }
    const auto& constructor = *type.as<core::CoreType::Declared>().constructor();
    if (constructor.kind() != core::CoreTypeConstructor::Kind::User) {
        return std::nullopt;
    }
    return linked(*static_cast<const core::CoreTypeConstructor::User&>(constructor).definition());
}

// A null type or one that is not declared yields the shared empty vector, so callers need no
// separate check. Otherwise the reference points into the type, which has to outlive its use.
const std::vector<core::CoreTypePtr>& argumentsOf(const core::CoreTypePtr& type) {
    static const std::vector<core::CoreTypePtr> none;
    return type && type->kind() == core::CoreType::Kind::Declared ? type->as<core::CoreType::Declared>().arguments()
                                                                  : none;
}

// The parent's field plans in the child's terms: a field typed by the parent's
// type parameter takes the argument the child's parent type gives it, so the
// child's state schema sees `T` of `Parent<Integer>` as Integer.
std::vector<RuntimeValues::FieldPlan> inheritedFields(const RuntimeValues::AggregateInfo& parent,
                                                      const core::CoreTypePtr& parentType) {
    const std::vector<core::CoreTypePtr>& arguments = argumentsOf(parentType);
    std::vector<RuntimeValues::FieldPlan> fields;
    fields.reserve(parent.fields().size());
    for (const RuntimeValues::FieldPlan& plan : parent.fields()) {
        // For a parent field typed by parameter 0 and a parent type `Parent<Integer>`, index 0 is
        // below the argument count of 1 and becomes Integer. The other parts of the plan are
        // carried over by withType().
        fields.push_back(plan.withType(plan.type()->substitute([&arguments](std::int32_t index) -> core::CoreTypePtr {
            // The sign is tested before the cast, because a negative index would turn into a huge
            // unsigned one.
            if (index >= 0 && static_cast<std::size_t>(index) < arguments.size()) {
                return arguments[static_cast<std::size_t>(index)];
            }
            // An index without a matching argument stays a type parameter of the same index, so a
            // parent type that carries no arguments leaves the fields generic.
            return core::CoreType::Parameter::make(index, core::CoreNullability::NON_NULL);
        })));
    }
    return fields;
}

// Fails where the program reaches an intrinsic whose operation is not built.
class AbsentOperation final : public IntrinsicOperation {
public:
    explicit AbsentOperation(abi::IntrinsicId id) : id_(id) {}
    [[nodiscard]] RuntimeValues::Value execute(const IntrinsicCall&) const override {
        throw base::UnsupportedOperationError("runtime intrinsic operation is not supported yet: " +
                                              std::string(abi::name(id_)));
    }

private:
    abi::IntrinsicId id_;
};

// "std/core/core.vesk" is package "std.core".
std::string packageOf(std::string_view relativePath) {
    // For "std/core/core.vesk" the last slash is at 8, which leaves "std/core" and then
    // "std.core". A path without a slash gives the empty package name.
    const std::size_t slash = relativePath.rfind('/');
    std::string package(slash == std::string_view::npos ? std::string_view() : relativePath.substr(0, slash));
    std::replace(package.begin(), package.end(), '/', '.');
    return package;
}

// The parameters a constructor's body tests for having been given: those with a default.
std::set<std::int32_t> defaultedParameters(const CoreDefinition::Callable& constructor) {
    // This has to see the constructor with its real body. The signature form kept in definitions_
    // has no statements and would report no defaulted parameter at all.
    std::set<std::int32_t> defaulted;
    if (!constructor.body()) {
        return defaulted;
    }
    for (const core::CoreStatementPtr& statement : constructor.body()->statements()) {
        // The scan covers the top-level statements of the body; a test nested inside another
        // statement is not found.
        if (statement->kind() != core::CoreStatement::Kind::IfStatement) {
            continue;
        }
        const core::CoreExpression* condition = statement->as<core::CoreStatement::IfStatement>().condition().get();
        // One unary operator is looked through without asking which it is, so a test of parameter
        // 2 counts the same plain or negated and puts 2 into the set.
        if (condition->kind() == core::CoreExpression::Kind::Unary) {
            condition = condition->as<core::CoreExpression::Unary>().operand().get();
        }
        if (condition->kind() == core::CoreExpression::Kind::ParameterProvided) {
            defaulted.insert(condition->as<core::CoreExpression::ParameterProvided>().parameterIndex());
        }
    }
    return defaulted;
}

// What a constructor's body needs of its call: the parameter count and the defaulted ones.
core::CoreConstructorParameters constructorParameters(const CoreDefinition::Callable& constructor) {
    return core::CoreConstructorParameters(core::CoreConstructorParameters::Fields{
        .count = static_cast<std::int32_t>(constructor.parameters().size()),
        .defaulted = defaultedParameters(constructor)});
}

// UTF-16 line starts of one text, for many lookups of line and column.
class LineIndex {
public:
    explicit LineIndex(const source::SourceFile& file) {
        // Offsets are counted in UTF-16 units while the text is UTF-8, so bytes and offsets drift
        // apart after the first non-ASCII character. For "é\nx" the two bytes of "é" count 1 and
        // the newline brings the offset to 2, so the starts are 0 and 2.
        std::int32_t offset = 0;
        starts_.push_back(0);
        const std::string& text = file.text();
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            // Continuation bytes have the form 10xxxxxx and add nothing, so a character is counted
            // once, at its lead byte.
            if ((byte & 0xC0) != 0x80) {
                offset += byte >= 0xF0 ? 2 : 1;  // a four-byte form is two UTF-16 units
            }
            if (byte == '\n') {
                starts_.push_back(offset);
            }
        }
    }
    [[nodiscard]] std::pair<std::int32_t, std::int32_t> position(std::int32_t offset) const {
        const auto line = std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin();
        return {static_cast<std::int32_t>(line), offset - starts_[static_cast<std::size_t>(line - 1)] + 1};
    }

private:
    std::vector<std::int32_t> starts_;
};

// Every occurrence's locations, with one line index and one URI per text.
RuntimeSourceMap::Occurrences sourceLocations(const std::vector<std::shared_ptr<const source::SourceFile>>& sources,
                                              const RuntimeProgram& tables) {
    struct Text {
        LineIndex lines;
        std::shared_ptr<const std::string> uri;
    };
    std::unordered_map<const source::SourceFile*, Text> texts;
    for (const auto& file : sources) {
        texts.emplace(file.get(), Text{LineIndex(*file), std::make_shared<const std::string>(file->documentId().uri())});
    }
    const auto location = [&](const source::SourceSpan& span) {
        // Texts are matched by object identity, not by URI, so a span has to point to the same
        // SourceFile object that stands in `sources`.
        const auto text = texts.find(span.source().get());
        if (text == texts.end()) {
            // Without a line index the location still names its text, with line and column 0;
            // found positions count from 1, so the two can be told apart.
            return RuntimeSourceMap::Location(span.source()->documentId().uri(), 0, 0);
        }
        const auto [line, column] = text->second.lines.position(span.startOffset());
        return RuntimeSourceMap::Location(text->second.uri, line, column);
    };
    RuntimeSourceMap::Occurrences occurrences;
    for (const auto& [occurrenceId, occurrence] : tables.identity().artifact().authoringMap().occurrences()) {
        std::unordered_map<std::int32_t, RuntimeSourceMap::Location> nodes;
        for (const auto& [node, span] : occurrence->origin().nodeSpans()) {
            nodes.emplace(node, location(span));
        }
        occurrences.emplace(occurrenceId,
                            RuntimeSourceMap::Occurrence(location(occurrence->origin().rootSpan()), std::move(nodes)));
    }
    return occurrences;
}

// A callable with an empty body: what the tables, the layouts and the calls
// read of it before it is first reached.
core::CoreDefinitionPtr signatureOf(const core::CoreDefinitionPtr& callable) {
    // The components are copied, so the original callable keeps its body. The new empty block
    // takes over the old block's node index, and the receiver, parameters, types and interceptors
    // stay as they were.
    auto fields = callable->as<CoreDefinition::Callable>().components();
    fields.body = core::CoreBlock::make({.nodeIndex = fields.body->nodeIndex(), .statements = {}});
    return CoreDefinition::Callable::make(std::move(fields));
}

// The nominal key of a type definition; null for other kinds.
const core::CoreNominalTypeKey* nominalTypeOf(const CoreDefinition& definition) {
    // The pointer refers into the definition and is valid for as long as that lives.
    switch (definition.kind()) {
        case CoreDefinition::Kind::Aggregate: return &definition.as<CoreDefinition::Aggregate>().nominalType();
        case CoreDefinition::Kind::Enum: return &definition.as<CoreDefinition::Enum>().nominalType();
        case CoreDefinition::Kind::Interface: return &definition.as<CoreDefinition::Interface>().nominalType();
        case CoreDefinition::Kind::MethodSignature:
        case CoreDefinition::Kind::Callable:
        case CoreDefinition::Kind::BuiltinConformance: return nullptr;
    }
    return nullptr;
}

}  // namespace

// The constructor creates the annotation runtime but cannot give it a shared pointer to an object
// still being built. Hence attach() follows here, before the program is handed out.
std::shared_ptr<const PreparedProgram> PreparedProgram::prepare(const core::CoreProgramArtifact& artifact,
                                                                IntrinsicRegistry intrinsics) {
    auto program = std::make_shared<const PreparedProgram>(Token(), artifact, std::move(intrinsics));
    program->annotationRuntime_->attach(program);
    return program;
}

PreparedProgram::PreparedProgram(Token, const core::CoreProgramArtifact& artifact, IntrinsicRegistry intrinsics)
    : intrinsics_(std::move(intrinsics)) {
    for (const abi::IntrinsicId id : abi::allIntrinsicIds) {
        if (!intrinsics_.contains(id)) {
            // Giving each listed id an operation moves the failure from preparation to execution:
            // a program that names an unsupported intrinsic still loads, and dispatch tables can
            // be filled without a special case.
            intrinsics_.add(id, std::make_shared<const AbsentOperation>(id));
        }
    }
    // Links made absolute once: every id a tree names is a program id. A
    // callable's body, most of the program, only when the callable is first
    // reached: until then its definition here is its signature.
    const std::vector<core::CoreDefinitionRecord> relative = artifact.store().program().records();
    // A first pass enters the ids with their relative definitions. Resolving a link asks
    // definitions_ whether an id exists, and a link may point to a record further down, so the ids
    // must be there before the first rewrite.
    for (const core::CoreDefinitionRecord& record : relative) {
        definitions_.emplace(record.id(), record.definition());
        order_.push_back(record.id());
    }
    std::vector<core::CoreDefinitionRecord> records;
    for (const core::CoreDefinitionRecord& record : relative) {
        const core::CoreDefinitionPtr& definition = record.definition();
        const bool callable = definition->kind() == CoreDefinition::Kind::Callable;
        // Dropping the body before the rewrite is what saves the work, as its links are then not
        // visited. The full relative definition goes to roots_, where prepareRoot() picks it up.
        auto absolute = absoluteDefinition(record.id(), callable ? signatureOf(definition) : definition);
        if (callable) {
            roots_[record.id()].relative = definition;
        }
        // The key exists from the first pass, so the value has to be assigned; an emplace would
        // leave the relative definition in place. The pointer is copied here because the next line
        // moves it.
        definitions_.at(record.id()) = absolute;
        records.emplace_back(record.id(), std::move(absolute));
    }
    // Each definition's first occurrence names it.
    std::unordered_map<const source::SourceFile*, std::size_t> files;
    // The position in `sources` is also used to index `coordinates`, so the two lists have to run
    // in parallel.
    for (std::size_t i = 0; i < artifact.sources.size(); ++i) {
        files.emplace(artifact.sources[i].get(), i);
    }
    for (const auto& [occurrenceId, occurrence] : artifact.store().authoringMap().occurrences()) {
        const auto file = files.find(occurrence->origin().rootSpan().source().get());
        const std::string package =
            file == files.end() ? std::string() : packageOf(artifact.coordinates[file->second].relativePath());
        // try_emplace leaves an existing entry alone, so further occurrences with the same
        // representative do not change its name, package or role. A text that is not among the
        // artifact's sources gives an empty package name.
        names_.try_emplace(occurrenceId.representative(),
                           Named{occurrence->origin().definitionName(), package, occurrenceId, occurrence->role()});
    }
    // The relations must exist before the layouts are made, since callableTarget() asks them how a
    // receiver type looks as its method's owner. The records passed here hold callables as
    // signatures.
    relations_ = std::make_shared<const core::CoreTypeRelations>(records);
    annotationRuntime_ = std::make_shared<ProgramAnnotationRuntime>(relations_, artifact.annotations);
    annotations_ = annotationRuntime_;
    for (const DefinitionId& id : order_) {
        if (definitions_.at(id)->kind() == CoreDefinition::Kind::Callable) {
            const auto named = names_.find(id);
            // Creating the handle builds nothing; its callback does that later. The callback holds
            // a bare `this`, so the program must still be alive when a handle is first resolved.
            handles_.emplace(id, std::make_shared<CallTargetHandle>(
                                     named != names_.end() ? named->second.name : id.toString(),
                                     [this, id] { prepareRoot(id); }));
        }
        if (definitions_.at(id)->kind() == CoreDefinition::Kind::Aggregate) {
            // Recorded up front because a constructor's own definition is an ordinary callable;
            // prepareRoot() uses the set to decide whether the tree needs constructor parameters.
            for (const auto& constructor : definitions_.at(id)->as<CoreDefinition::Aggregate>().constructors()) {
                constructors_.insert(linked(*constructor));
            }
        }
    }
    // The layouts come before the value factory, which looks up the layout of each aggregate. The
    // steps rely on the absolute definitions and handles made above, so none of them can move
    // further up.
    prepareLayouts(artifact.identity);
    prepareBuiltinDispatch();
    prepareTables(artifact);
    prepareValues(artifact);
}

core::CoreDefinitionPtr PreparedProgram::absoluteDefinition(const DefinitionId& owner,
                                                            const core::CoreDefinitionPtr& definition) const {
    // The owner is the id of the record that holds the link, from which a relative reference is
    // resolved, and isMember lets that resolution test ids against the program. A link that is no
    // reference at all has no id to resolve to and throws.
    const auto isMember = [this](const DefinitionId& member) { return definitions_.contains(member); };
    return core::CoreRewriter::map(definition, [&](const core::CoreDefinitionLinkPtr& link) {
        if (!link->isReference()) {
            throw base::StateError("prepared definition link is pending: " + link->toString());
        }
        return core::CoreDefinitionLinkPtr(DefinitionReference::External::make(
            static_cast<const DefinitionReference&>(*link).resolve(owner, isMember)));
    });
}

// For a callable this gives the signature with an empty body, even after prepareRoot(), which
// stores the full definition in roots_ instead. An unknown id throws StateError.
const core::CoreDefinitionPtr& PreparedProgram::definitionOf(const DefinitionId& id) const {
    const auto found = definitions_.find(id);
    if (found == definitions_.end()) {
        throw base::StateError("runtime definition is absent: " + id.toString());
    }
    return found->second;
}

// A definition without an occurrence has no name, so the text of its id is used.
std::string PreparedProgram::nameOf(const DefinitionId& id) const {
    const auto found = names_.find(id);
    return found != names_.end() ? found->second.name : id.toString();
}

// ---- layouts

void PreparedProgram::prepareLayouts(const core::CoreRuntimeIdentity& identity) {
    // The slot each class method fills, from every method table.
    for (const DefinitionId& id : order_) {
        if (definitions_.at(id)->kind() == CoreDefinition::Kind::Aggregate) {
            for (const core::CoreMethodDispatch& entry : definitions_.at(id)->as<CoreDefinition::Aggregate>().dispatch()) {
                // A method may appear in the tables of several classes; emplace keeps the first
                // slot found for it.
                slots_.emplace(linked(*entry.target()), linked(*entry.slot()));
            }
        }
    }
    for (const DefinitionId& id : order_) {
        if (definitions_.at(id)->kind() == CoreDefinition::Kind::Aggregate) {
            // The result is ignored because layout() stores it in layouts_. This second loop must
            // follow the complete first one, as layout() looks up slots of methods from other
            // classes too.
            static_cast<void>(layout(id, identity));
        }
    }
    // The finished layouts, by runtime identity (the name a type keeps
    // across builds), are the program version's table.
    RuntimeValues::LayoutTable::Layouts table;
    for (const auto& [id, layout] : layouts_) {
        table.emplace(identity.id(id), layout);
    }
    layoutTable_ = std::make_shared<const RuntimeValues::LayoutTable>(annotations_.get(), std::move(table));
}

RuntimeValues::DispatchTargetPtr PreparedProgram::callableTarget(const DefinitionId& callable,
                                                                 const core::CoreTypePtr& receiverType) const {
    // The handle goes into the dispatch target unresolved, so filling a layout does not build the
    // bodies of its methods.
    const auto handle = handles_.find(callable);
    if (handle == handles_.end()) {
        throw base::StateError("runtime call target is absent: " + callable.toString());
    }
    // The owner's type arguments, as the receiver's type shows them.
    std::vector<core::CoreTypePtr> templates;
    const auto& target = definitionOf(callable)->as<CoreDefinition::Callable>();
    if (target.receiverType().has_value() && receiverType) {
        if (const auto owner = declaredDefinition(**target.receiverType())) {
            // For a method declared in `Parent<T>` and a receiver whose parent type is
            // `Parent<Integer>`, the view gives `Parent<Integer>` and the templates become Integer
            // alone. Without a receiver type, or when there is no view, the list stays empty.
            if (const core::CoreTypePtr seen = relations_->view(receiverType, *owner)) {
                templates = argumentsOf(seen);
            }
        }
    }
    return RuntimeValues::DispatchTarget::Callable::make(handle->second, std::move(templates), true);
}

RuntimeValues::AggregateInfoPtr PreparedProgram::layout(const DefinitionId& id, const core::CoreRuntimeIdentity& identity) {
    // Layouts are built once and shared. A child asks for its parent's layout first, so the
    // program order does not matter, and the outer loop later finds that parent here. The entry is
    // stored only at the end, so the chain of parents must not contain a cycle.
    if (const auto found = layouts_.find(id); found != layouts_.end()) {
        return found->second;
    }
    const auto& aggregate = definitionOf(id)->as<CoreDefinition::Aggregate>();
    RuntimeValues::AggregateInfoPtr parent;
    std::optional<DefinitionId> parentId;
    if (aggregate.parentType().has_value()) {
        parentId = declaredDefinition(**aggregate.parentType());
        // A parent type that is not a user type gives no id; the layout then starts without
        // inherited fields and ancestors.
        if (parentId) {
            parent = layout(*parentId, identity);
        }
    }
    RuntimeValues::AggregateInfo::Parts parts{.definition = id,
                                              .name = aggregate.nominalType().name(),
                                              .fieldCount = aggregate.fieldCount(),
                                              .fields = parent ? inheritedFields(*parent, *aggregate.parentType())
                                                               : std::vector<RuntimeValues::FieldPlan>{},
                                              .dispatch = {},
                                              .ancestors = parent ? parent->ancestors() : std::set<DefinitionId>{},
                                              .annotations = annotations_};
    // The ancestors copied from the parent already hold the parent's own id and interfaces, so
    // adding this id completes the class chain.
    parts.ancestors.insert(id);
    const core::DefinitionOccurrenceId& owner = names_.at(id).occurrence;
    for (const core::CoreField& field : aggregate.fields()) {
        CallTargetHandlePtr initializer;
        if (field.initializer().has_value()) {
            // A handle is stored, not a built target, so the initializer's body is prepared when
            // it is first needed. A field without an initializer keeps a null handle.
            initializer = handles_.at(linked(*(*field.initializer())->target()));
        }
        parts.fields.emplace_back(RuntimeValues::FieldPlan::Parts{.owner = owner,
                                                                  .name = field.name(),
                                                                  .index = field.ordinal(),
                                                                  .publicField = field.visibility() == core::CoreVisibility::PUBLIC,
                                                                  .interceptors = field.interceptors(),
                                                                  .type = field.type(),
                                                                  .initializer = std::move(initializer),
                                                                  .identity = identity.id(id)});
    }
    // Virtual methods by slot (the table lists the parent's slots first).
    for (const core::CoreMethodDispatch& entry : aggregate.dispatch()) {
        // Assignment lets a later entry for the same slot replace an earlier one.
        parts.dispatch.insert_or_assign(linked(*entry.slot()), callableTarget(linked(*entry.target()), entry.receiverType()));
    }
    // Interface requirements, this type's and its parents': a class method that
    // meets one is reached through its slot, so an override meets it too.
    const core::CoreTypePtr self = [&] {
        // For a type `Box<T>` this gives Box with type parameter 0 as its argument. Used as the
        // receiver type below, it expresses the owner's type arguments in terms of this type's own
        // parameters.
        std::vector<core::CoreTypePtr> own;
        for (const core::CoreTypeParameter& parameter : aggregate.typeParameters()) {
            own.push_back(core::CoreType::Parameter::make(parameter.index(), core::CoreNullability::NON_NULL));
        }
        return core::CoreType::Declared::make(core::CoreTypeConstructor::User::make(DefinitionReference::External::make(id)),
                                              std::move(own), aggregate.valueCategory(), core::CoreNullability::NON_NULL);
    }();
    std::vector<DefinitionId> interfaces;
    // The walk starts at the type itself and moves up, so the nearest conformance is seen first.
    // Together with the check for an existing entry this gives the nearest type precedence.
    for (std::optional<DefinitionId> at = id; at;) {
        const auto& current = definitionOf(*at)->as<CoreDefinition::Aggregate>();
        for (const core::CoreConformance& conformance : current.conformances()) {
            if (const auto interface = declaredDefinition(*conformance.interfaceType())) {
                interfaces.push_back(*interface);
            }
            for (const core::CoreWitness& witness : conformance.witnesses()) {
                const DefinitionId requirement = linked(*witness.requirement());
                if (parts.dispatch.contains(requirement)) {
                    continue;  // a nearer type met it
                }
                const core::CoreWitnessTarget& target = *witness.implementation();
                if (target.kind() == core::CoreWitnessTarget::Kind::Intrinsic) {
                    const abi::IntrinsicId intrinsic = target.as<core::CoreWitnessTarget::Intrinsic>().intrinsic();
                    // The operation is looked up now and kept in the target together with its id,
                    // so such a requirement needs no call handle.
                    parts.dispatch.emplace(requirement,
                                           RuntimeValues::DispatchTarget::Intrinsic::make(intrinsic, intrinsics_.find(intrinsic)));
                    continue;
                }
                const DefinitionId implementation = linked(*target.as<core::CoreWitnessTarget::Callable>().definition());
                const auto slot = slots_.find(implementation);
                // Say Parent.m meets requirement R and fills slot S, and Child fills S with its
                // own method. In Child's table R then gets the target stored under S, which is
                // Child's method. An implementation without a slot in this table is called
                // directly, seen from the type itself.
                if (slot != slots_.end() && parts.dispatch.contains(slot->second)) {
                    parts.dispatch.emplace(requirement, parts.dispatch.at(slot->second));
                } else {
                    parts.dispatch.emplace(requirement, callableTarget(implementation, self));
                }
            }
        }
        std::optional<DefinitionId> next;
        if (current.parentType().has_value()) {
            next = declaredDefinition(**current.parentType());
        }
        at = next;
    }
    // Every interface reached, for catch clauses and type tests.
    while (!interfaces.empty()) {
        const DefinitionId interface = interfaces.back();
        interfaces.pop_back();
        // An id already in the set has been expanded before, here or in the parent's layout, so it
        // is skipped. This handles interfaces reached by two paths and makes the loop end.
        if (!parts.ancestors.insert(interface).second) {
            continue;
        }
        for (const core::CoreTypePtr& parentInterface : definitionOf(interface)->as<CoreDefinition::Interface>().directParents()) {
            if (const auto parentId = declaredDefinition(*parentInterface)) {
                interfaces.push_back(*parentId);
            }
        }
    }
    auto made = RuntimeValues::AggregateInfo::make(std::move(parts));
    // Storing the layout before returning lets children and the later steps share this same
    // object.
    layouts_.emplace(id, made);
    return made;
}

core::DefinitionId PreparedProgram::signatureNamed(std::string_view interfaceName, std::string_view method,
                                                   std::string_view packageName) const {
    // The search goes through the definitions in program order and looks at the methods an
    // interface declares itself, not at inherited ones. A missing method throws StateError, so
    // callers get a usable id or no result.
    for (const DefinitionId& id : order_) {
        const core::CoreDefinitionPtr& definition = definitions_.at(id);
        if (definition->kind() != CoreDefinition::Kind::Interface) {
            continue;
        }
        const auto& interface = definition->as<CoreDefinition::Interface>();
        if (interface.nominalType().packageName() != packageName || interface.nominalType().name() != interfaceName) {
            continue;
        }
        for (const auto& declared : interface.declaredMethods()) {
            const DefinitionId signature = linked(*declared);
            if (definitionOf(signature)->as<CoreDefinition::MethodSignature>().name() == method) {
                return signature;
            }
        }
    }
    throw base::StateError("the program has no " + std::string(packageName) + "." + std::string(interfaceName) + "." +
                           std::string(method));
}

void PreparedProgram::prepareBuiltinDispatch() {
    // The table starts with the iteration methods, so a program without these three signatures
    // cannot be prepared. The conformances declared in the program are added on top.
    RuntimeValues::BuiltinDispatch table = RuntimeValues::builtinIterationDispatch(
        intrinsics_, signatureNamed("Iterable", "iterator"), signatureNamed("Iterator", "hasNext"),
        signatureNamed("Iterator", "next"));
    for (const DefinitionId& id : order_) {
        const core::CoreDefinitionPtr& definition = definitions_.at(id);
        if (definition->kind() != CoreDefinition::Kind::BuiltinConformance) {
            continue;
        }
        const auto& conformance = definition->as<CoreDefinition::BuiltinConformance>();
        const auto& declared = conformance.concreteBuiltinType()->as<core::CoreType::Declared>();
        const auto& constructor = *declared.constructor();
        if (constructor.kind() != core::CoreTypeConstructor::Kind::Builtin) {
            continue;
        }
        // Indexing creates an empty table at first use, so several conformances of one built-in
        // type gather in the same table.
        RuntimeValues::DispatchTable& methods =
            table[static_cast<const core::CoreTypeConstructor::Builtin&>(constructor).id().value()];
        for (const core::CoreWitness& witness : conformance.witnesses()) {
            const DefinitionId requirement = linked(*witness.requirement());
            const core::CoreWitnessTarget& target = *witness.implementation();
            if (target.kind() == core::CoreWitnessTarget::Kind::Intrinsic) {
                const abi::IntrinsicId intrinsic = target.as<core::CoreWitnessTarget::Intrinsic>().intrinsic();
                // A witness in the program replaces an entry already present for the same
                // requirement, including one of the iteration methods set at the start.
                methods.insert_or_assign(requirement,
                                         RuntimeValues::DispatchTarget::Intrinsic::make(intrinsic, intrinsics_.find(intrinsic)));
            } else {
                const auto handle = handles_.at(linked(*target.as<core::CoreWitnessTarget::Callable>().definition()));
                // The templates are the type arguments written in the conformance's own built-in
                // type; unlike in callableTarget(), no view through a user type is needed.
                methods.insert_or_assign(requirement, RuntimeValues::DispatchTarget::Callable::make(
                                                          handle, declared.arguments(), true));
            }
        }
    }
    builtins_ = std::make_shared<const RuntimeValues::BuiltinDispatch>(std::move(table));
}

// ---- roots

namespace {

// Whether the interpreter runs interceptors around calls of `callable`.
bool intercepted(const CoreDefinition::Callable& callable) {
    // One interceptor on a single parameter is enough, even if the function itself has none.
    return !callable.interceptors().empty() ||
           std::any_of(callable.parameters().begin(), callable.parameters().end(),
                       [](const core::CoreCallableParameter& parameter) { return !parameter.interceptors().empty(); });
}

}  // namespace

void PreparedProgram::prepareRoot(const DefinitionId& id) const {
    const Named& named = names_.at(id);
    Root& prepared = roots_.at(id);
    try {
        // The resolved definition is stored in roots_ before it is used, because `callable` refers
        // into it for the rest of the method. definitions_ keeps the signature.
        prepared.absolute = absoluteDefinition(id, prepared.relative);
        const auto& callable = prepared.absolute->as<CoreDefinition::Callable>();
        std::optional<core::CoreConstructorParameters> constructor;
        if (constructors_.contains(id)) {
            // The parameters are read from the full definition, whose body holds the tests for
            // defaulted parameters. For other callables the optional stays empty.
            constructor = constructorParameters(callable);
        }
        auto root = TreeBuilder(*this, named.occurrence, callable)
                        .root(named.name, named.packageName, std::nullopt, std::move(constructor));
        // The handle is bound to the wrapper, so calls through it run the interceptors, while the
        // plain root is stored beside it for function(). The parameters start at index 1 when
        // there is a receiver and at 0 otherwise. The protocol signatures are looked up only in
        // this branch, so a program without interceptors need not contain them.
        if (intercepted(callable)) {
            auto call = std::make_shared<const InterceptedCall>(InterceptedCall::Parts{
                .root = root,
                .callable = &callable,
                .declaration = id,
                .occurrence = named.occurrence,
                .firstParameter = callable.receiverType().has_value() ? 1U : 0U,
                .protocol =
                    InterceptedCall::Protocol{
                        .functionBefore = signatureNamed("FunctionInterceptor", "before", "std.annotation"),
                        .functionAround = signatureNamed("FunctionInterceptor", "around", "std.annotation"),
                        .functionAfter = signatureNamed("FunctionInterceptor", "after", "std.annotation"),
                        .parameterBefore = signatureNamed("ParameterInterceptor", "before", "std.annotation"),
                        .parameterAfter = signatureNamed("ParameterInterceptor", "after", "std.annotation")},
                .annotations = annotationRuntime_});
            prepared.intercepted = call;
            prepared.root = std::move(root);
            handles_.at(id)->bind(call);
        } else {
            prepared.root = std::move(root);
            handles_.at(id)->bind(prepared.root);
        }
    } catch (const base::Failure& failure) {
        // The new error adds the callable's name and package to the original message, since the
        // cause may lie deep in the body. It is a StateError whatever kind of failure was caught.
        throw base::StateError("cannot prepare " + named.name + " (" + named.packageName + "): " +
                               base::messageOf(failure));
    }
}

const PreparedProgram::Root* PreparedProgram::reached(const DefinitionId& callable) const {
    const auto found = roots_.find(callable);
    if (found == roots_.end()) {
        return nullptr;
    }
    // The target is asked for its effect: a handle not yet resolved runs prepareRoot(), which
    // fills the entry returned below. An id that is not a callable has no entry and gave null
    // above.
    static_cast<void>(handles_.at(callable)->target());
    return &found->second;
}

std::shared_ptr<const FunctionRootNode> PreparedProgram::function(std::string_view packageName,
                                                                  std::string_view name) const {
    const std::optional<DefinitionId> id = functionDefinition(packageName, name);
    // This returns the plain root even for an intercepted function; bridgeTarget() is the one that
    // returns the wrapper. An unknown name gives null.
    return id ? reached(*id)->root : nullptr;
}

// Unlike nameOf(), this reports a missing name as null instead of falling back to the id. The
// pointer refers into names_ and is valid while the program lives.
const std::string* PreparedProgram::definitionName(const DefinitionId& id) const {
    const auto named = names_.find(id);
    return named == names_.end() ? nullptr : &named->second.name;
}

const core::DefinitionOccurrenceId* PreparedProgram::occurrence(const DefinitionId& id) const {
    const auto named = names_.find(id);
    return named == names_.end() ? nullptr : &named->second.occurrence;
}

// A method that stands in no class's dispatch table has no slot and gives nothing.
std::optional<DefinitionId> PreparedProgram::slot(const DefinitionId& method) const {
    const auto found = slots_.find(method);
    return found != slots_.end() ? std::optional(found->second) : std::nullopt;
}

std::vector<DefinitionId> PreparedProgram::methods(const DefinitionId& type) const {
    // Each type's own methods, in program order (the order they were declared).
    const auto declaredBy = [&](const DefinitionId& owner) {
        std::vector<DefinitionId> own;
        for (const DefinitionId& id : order_) {
            const auto named = names_.find(id);
            // Constructors and plain functions are callables too, so the role is what separates
            // methods from them.
            if (named == names_.end() || named->second.role != core::CoreDefinitionRole::METHOD) {
                continue;
            }
            const std::optional<core::CoreTypePtr>& receiver =
                definitions_.at(id)->as<CoreDefinition::Callable>().receiverType();
            // Both sides are compared by definition alone, so the type arguments of the receiver
            // play no part.
            if (receiver.has_value() && declaredDefinition(**receiver) == owner) {
                own.push_back(id);
            }
        }
        return own;
    };
    std::vector<DefinitionId> listed;
    std::set<DefinitionId> overridden;  // the slots a nearer type's method fills
    // The walk goes from the type towards its parents and stops at an id that is unknown or no
    // aggregate. Asking for such a type therefore gives an empty list.
    for (std::optional<DefinitionId> at = type;
         at && definitions_.contains(*at) && definitions_.at(*at)->kind() == CoreDefinition::Kind::Aggregate;) {
        for (const DefinitionId& method : declaredBy(*at)) {
            const auto slot = slots_.find(method);
            // A method without a slot is listed as it is. For one with a slot the nearest type
            // wins: if Child.m and Parent.m both fill slot S, Child.m enters S first, the second
            // insert fails and Parent.m is left out.
            if (slot == slots_.end()) {
                listed.push_back(method);
            } else if (overridden.insert(slot->second).second) {
                listed.push_back(method);
            }
        }
        const auto& aggregate = definitionOf(*at)->as<CoreDefinition::Aggregate>();
        at = aggregate.parentType().has_value() ? declaredDefinition(**aggregate.parentType()) : std::nullopt;
    }
    return listed;
}

std::optional<DefinitionId> PreparedProgram::functionDefinition(std::string_view packageName,
                                                                std::string_view name) const {
    // The first match in program order is returned, so with several functions of the same name in
    // a package the later ones are not reachable through this lookup.
    for (const DefinitionId& id : order_) {
        const auto named = names_.find(id);
        if (named == names_.end() || named->second.role != core::CoreDefinitionRole::FUNCTION ||
            named->second.name != name || named->second.packageName != packageName) {
            continue;
        }
        return id;
    }
    return std::nullopt;
}

CallTargetPtr PreparedProgram::bridgeTarget(const DefinitionId& callable) const {
    const Root* prepared = reached(callable);
    if (prepared == nullptr) {
        return nullptr;
    }
    // The wrapper is preferred so that a call from outside runs the interceptors as well. The
    // explicit conversion gives both arms of the conditional the same pointer type.
    return prepared->intercepted != nullptr ? prepared->intercepted : CallTargetPtr(prepared->root);
}

// ---- tables

void PreparedProgram::prepareTables(const core::CoreProgramArtifact& artifact) {
    const core::CoreRuntimeIdentity& identity = artifact.identity;
    std::unordered_map<DefinitionId, core::CoreDefinitionPtr> structures;
    std::unordered_map<DefinitionId, RuntimeProgram::Callable> callables;
    std::unordered_map<DefinitionId, core::CoreAnnotationPolicy> policies;
    std::vector<core::CoreDefinitionRecord> records;
    for (const DefinitionId& id : order_) {
        const core::CoreDefinitionPtr& definition = definitions_.at(id);
        records.emplace_back(id, definition);
        // Structures and annotation policies are keyed by runtime identity, callables by the
        // program's own id, so a lookup has to use the matching kind of key.
        if (definition->kind() != CoreDefinition::Kind::Callable) {
            structures.emplace(identity.id(id), definition);
            if (definition->kind() == CoreDefinition::Kind::Aggregate &&
                definition->as<CoreDefinition::Aggregate>().kind() == core::CoreAggregateKind::ANNOTATION) {
                // The policy is derived from the artifact's own program, which still has its
                // relative links, not from the absolute copies.
                policies.emplace(identity.id(id), core::deriveAnnotationPolicy(artifact.store().program(), id));
            }
            continue;
        }
        const auto& callable = definition->as<CoreDefinition::Callable>();
        std::vector<RuntimeProgram::Parameter> parameters;
        for (const core::CoreCallableParameter& parameter : callable.parameters()) {
            parameters.emplace_back(parameter.name(), parameter.type());
        }
        const std::int32_t receiverCount =
            callable.receiverType().has_value() ? CoreDefinition::receiverParameterCount(*callable.receiverType()) : 0;
        // These facts come from the signature, so the table is complete before a single body is
        // resolved. The receiver is counted separately from the parameters, and a callable without
        // one has a receiver count of 0.
        callables.emplace(id, RuntimeProgram::Callable(callable.receiverType(), std::move(parameters),
                                                       callable.returnType(),
                                                       static_cast<std::int32_t>(callable.captureLocals().size()),
                                                       static_cast<std::int32_t>(callable.typeParameters().size()),
                                                       receiverCount));
    }
    // This must be set before the source map, whose callback takes a share of it. The callback
    // also copies the list of sources, so it can run after the artifact is gone.
    tables_ = std::make_shared<const RuntimeProgram>(std::move(structures), std::move(records), std::move(callables),
                                                     std::move(policies), identity);
    // Node locations when a failure first asks: the occurrences and texts stay
    // with the program's identity anyway.
    sourceMap_ = std::make_shared<const RuntimeSourceMap>(
        [tables = tables_, sources = artifact.sources] { return sourceLocations(sources, *tables); });
}

// ---- the value factory

void PreparedProgram::prepareValues(const core::CoreProgramArtifact& artifact) {
    // The type carries no arguments even for a generic aggregate; the number of its type
    // parameters goes into the plan separately.
    const auto bare = [](const DefinitionId& id, core::CoreValueCategory category) {
        return core::CoreType::Declared::make(core::CoreTypeConstructor::User::make(DefinitionReference::External::make(id)),
                                              {}, category, core::CoreNullability::NON_NULL);
    };
    // Where each definition is declared: its first occurrence's text and offset.
    std::unordered_map<const source::SourceFile*, std::size_t> files;
    for (std::size_t i = 0; i < artifact.sources.size(); ++i) {
        files.emplace(artifact.sources[i].get(), i);
    }
    std::unordered_map<DefinitionId, std::pair<std::size_t, std::int32_t>> declarations;
    for (const auto& [occurrenceId, occurrence] : artifact.store().authoringMap().occurrences()) {
        const source::SourceSpan& span = occurrence->origin().rootSpan();
        const auto file = files.find(span.source().get());
        // An unknown text gets the index files.size(), which is one past the last known text and
        // so sorts after the known ones.
        const std::pair<std::size_t, std::int32_t> position{file == files.end() ? files.size() : file->second,
                                                            span.startOffset()};
        const auto [entry, added] = declarations.try_emplace(occurrenceId.representative(), position);
        if (!added) {
            // Pairs compare by text first and then by offset: between (1, 40) and (0, 90) the
            // second is kept, because text 0 comes before text 1.
            entry->second = std::min(entry->second, position);
        }
    }
    std::vector<GuestValueFactory::AggregatePlan> aggregates;
    std::vector<GuestValueFactory::EnumPlan> enums;
    for (const DefinitionId& id : order_) {
        const core::CoreDefinitionPtr& definition = definitions_.at(id);
        if (definition->kind() == CoreDefinition::Kind::Aggregate) {
            const auto& aggregate = definition->as<CoreDefinition::Aggregate>();
            std::vector<GuestValueFactory::Initializer> initializers;
            for (const auto& constructor : aggregate.constructors()) {
                const DefinitionId target = linked(*constructor);
                // The shape is read from the body as written: it names no definition.
                const core::CoreDefinition& written = *roots_.at(target).relative;
                // definitions_ would offer the constructor with an empty body, in which no default
                // could be found, so the relative definition from roots_ is used. The handle stays
                // unresolved, and the check for stored parameters needs the finished layout.
                initializers.push_back({handles_.at(target),
                                        constructorParameters(written.as<CoreDefinition::Callable>()),
                                        GuestValueFactory::storesEachParameter(written, *layouts_.at(id))});
            }
            // An aggregate without an occurrence gets the same position past the last text, at
            // offset 0.
            aggregates.push_back({.nominal = aggregate.nominalType(),
                                  .info = layouts_.at(id),
                                  .type = bare(id, aggregate.valueCategory()),
                                  .reifiedTypeCount = static_cast<std::int32_t>(aggregate.typeParameters().size()),
                                  .initializers = std::move(initializers),
                                  .declaration = declarations.contains(id) ? declarations.at(id)
                                                                           : std::pair{files.size(), 0}});
        } else if (definition->kind() == CoreDefinition::Kind::Enum) {
            const auto& enumeration = definition->as<CoreDefinition::Enum>();
            std::vector<std::string> variants;
            // The keys keep the order in which the enum lists its variants.
            for (const core::CoreEnumVariant& variant : enumeration.variants()) {
                variants.push_back(variant.key());
            }
            enums.push_back({.nominal = enumeration.nominalType(),
                             .definition = id,
                             .type = bare(id, core::CoreValueCategory::VALUE),
                             .variants = std::move(variants)});
        }
    }
    values_ = std::make_unique<const GuestValueFactory>(std::move(aggregates), std::move(enums), annotations_);
}

// ---- services

CallTargetHandlePtr PreparedProgram::callTarget(const CoreDefinitionLink& link) const {
    // The handle is returned as it is, without building the target. A link to something that is
    // not a callable has no handle and throws.
    const auto found = handles_.find(linked(link));
    if (found == handles_.end()) {
        throw base::StateError("runtime call target is absent: " + link.toString());
    }
    return found->second;
}

core::DefinitionOccurrenceId PreparedProgram::declaration(const CoreDefinitionLink& link) const {
    // The occurrence is the first one recorded for the definition, the same that names it.
    const auto found = names_.find(linked(link));
    if (found == names_.end()) {
        throw base::StateError("runtime declaration is absent: " + link.toString());
    }
    return found->second.occurrence;
}

DefinitionId PreparedProgram::definition(const CoreDefinitionLink& link) const { return linked(link); }

DefinitionId PreparedProgram::caughtType(const core::CoreType& type) const {
    // A built-in type or a type parameter has no definition id to match against a layout's
    // ancestors, so it is refused with StateError.
    const auto id = declaredDefinition(type);
    if (!id) {
        throw base::StateError("a caught type is no declared type: " + type.toString());
    }
    return *id;
}

RuntimeValues::AggregateInfoPtr PreparedProgram::aggregate(const CoreDefinitionLink& link) const {
    // A definition that is no aggregate gives null here, where callTarget() and declaration()
    // throw, so callers must be ready for it.
    const auto found = layouts_.find(linked(link));
    return found != layouts_.end() ? found->second : nullptr;
}

std::int32_t PreparedProgram::parameterCount(const CoreDefinitionLink& link) const {
    // The receiver is not included. The count comes from the signature and so does not cause the
    // body to be prepared.
    return static_cast<std::int32_t>(definitionOf(linked(link))->as<CoreDefinition::Callable>().parameters().size());
}

bool PreparedProgram::isConstructor(const CoreDefinitionLink& link) const { return constructors_.contains(linked(link)); }

std::string PreparedProgram::typeName(const CoreDefinitionLink& link) const {
    // Types answer with their nominal name, other definitions with the name of their first
    // occurrence. An id outside the program throws in definitionOf(), so the fallback to the id's
    // text serves definitions that exist but have no occurrence.
    if (const core::CoreNominalTypeKey* nominal = nominalTypeOf(*definitionOf(linked(link)))) {
        return nominal->name();
    }
    return nameOf(linked(link));
}

}  // namespace vesk::truffle
