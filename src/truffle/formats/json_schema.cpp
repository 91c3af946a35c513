/*
 * Turns serialization shapes into a JSON Schema document in two passes. The first walks everything
 * the root shapes reach and gives each aggregate a unique entry name; the second writes the root's
 * members and then one "$defs" entry per aggregate, using those names for its references. Both
 * passes must skip the same ignored fields, or a reference could name an aggregate that was never
 * collected. The root is handed in as a callback, so a single shape and a list of named members
 * share the same frame and failure handling.
 */
#include "truffle/formats/json_schema.hpp"

#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "truffle/formats/data_runtime.hpp"
#include "truffle/formats/format_failure.hpp"
#include "truffle/formats/generator.hpp"

namespace vesk::truffle::JsonSchema {
namespace {

// The aggregates a shape reaches, each with its entry name, in the order
// they are first met.
class Definitions {
public:
    explicit Definitions(const std::vector<const DataShape*>& roots) {
        for (const DataShape* root : roots) {
            collect(*root);
        }
    }

    [[nodiscard]] const std::vector<const AggregateShape*>& aggregates() const noexcept { return aggregates_; }
    // Throws std::out_of_range for an aggregate that collect did not meet, so the roots must cover
    // everything that is written later.
    [[nodiscard]] const std::string& name(const AggregateShape& shape) const { return names_.at(&shape); }

private:
    // Walks depth first. Containers and nullables only lead on to their inner shape; aggregates
    // alone are recorded, by address, so two distinct shapes with equal names stay two entries.
    void collect(const DataShape& declared) {
        const DataShape& shape = resolve(declared);
        switch (shape.kind()) {
            case DataShape::Kind::Scalar:
            case DataShape::Kind::Enum:
            case DataShape::Kind::Deferred: return;
            case DataShape::Kind::Sequence: collect(*shape.as<SequenceShape>().element()); return;
            case DataShape::Kind::Map: collect(*shape.as<MapShape>().value()); return;
            case DataShape::Kind::Nullable: collect(*shape.as<NullableShape>().value()); return;
            case DataShape::Kind::Aggregate: {
                const auto& aggregate = shape.as<AggregateShape>();
                // Ends the walk for recursive types: a Node with a Node field comes back here and
                // finds itself already named.
                if (names_.contains(&aggregate)) {
                    return;
                }
                std::string name = aggregate.name();
                // Numbers start at 2 and go up until the name is free: a third aggregate named
                // Node finds Node and Node2 taken and becomes Node3. A type really named Node2 is
                // stepped over in the same way.
                for (std::size_t number = 2; taken_.contains(name); ++number) {
                    name = aggregate.name() + std::to_string(number);
                }
                taken_.insert(name);
                // Has to happen before the fields are walked, since a field may lead back to this
                // aggregate. The name is moved from here, so the set takes its copy first.
                names_.emplace(&aggregate, std::move(name));
                aggregates_.push_back(&aggregate);
                for (const FieldShape& field : aggregate.fields()) {
                    if (!field.ignored) {
                        collect(*field.shape);
                    }
                }
                return;
            }
        }
    }

    std::vector<const AggregateShape*> aggregates_;
    std::unordered_map<const AggregateShape*, std::string> names_;
    std::unordered_set<std::string> taken_;
};

// Writes schemas through the generator. It keeps references only, so the generator and the
// definitions must outlive it. schema() wraps members() in an object of its own, while members()
// alone writes into an object that the caller has opened, as the document's root needs.
class SchemaWriter {
public:
    SchemaWriter(Generator& out, const Definitions& definitions) : out_(out), definitions_(definitions) {}

    void schema(const DataShape& shape) {
        out_.startObject(false);
        members(shape);
        out_.endObject();
    }

    // The members of the schema object of `declared`.
    void members(const DataShape& declared) {
        // Deferred shapes are replaced by what they stand for before the kind is read, as in
        // collect, so both passes see the same kinds.
        const DataShape& shape = resolve(declared);
        switch (shape.kind()) {
            case DataShape::Kind::Scalar: scalar(shape.as<ScalarShape>().scalarKind()); return;
            case DataShape::Kind::Enum: {
                type("string");
                out_.name("enum");
                const std::vector<std::string>& variants = shape.as<EnumShape>().variants();
                out_.startArray(variants.empty());
                for (const std::string& variant : variants) {
                    out_.string(variant);
                }
                out_.endArray();
                return;
            }
            case DataShape::Kind::Sequence:
                type("array");
                out_.name("items");
                schema(*shape.as<SequenceShape>().element());
                return;
            case DataShape::Kind::Map:
                type("object");
                out_.name("additionalProperties");
                schema(*shape.as<MapShape>().value());
                return;
            // A nullable has no type of its own here: a nullable string becomes
            // {"anyOf":[{"type":"string"},{"type":"null"}]}.
            case DataShape::Kind::Nullable:
                out_.name("anyOf");
                out_.startArray(false);
                schema(*shape.as<NullableShape>().value());
                out_.startObject(false);
                type("null");
                out_.endObject();
                out_.endArray();
                return;
            case DataShape::Kind::Aggregate:
                // Writes the reference without descending into the fields, which is why a
                // recursive type gives finite output.
                out_.name("$ref");
                out_.string("#/$defs/" + definitions_.name(shape.as<AggregateShape>()));
                return;
            case DataShape::Kind::Deferred: break;  // resolve never answers one
        }
    }

    // The entry of "$defs" for an aggregate: its fields that are not ignored.
    void definition(const AggregateShape& aggregate) {
        std::vector<Member> fields;
        for (const FieldShape& field : aggregate.fields()) {
            if (!field.ignored) {
                // The member only views the field's name and borrows its shape, so the aggregate
                // must stay alive until object() returns.
                fields.push_back({field.name, field.shape.get()});
            }
        }
        out_.startObject(false);
        object(fields);
        out_.endObject();
    }

    // The members of an object's schema: those given, the ones that may not
    // be null required, no others allowed (the reader refuses unknown fields).
    void object(const std::vector<Member>& members) {
        type("object");
        std::vector<std::string_view> required;
        out_.name("properties");
        out_.startObject(members.empty());
        for (const Member& member : members) {
            out_.name(member.name);
            schema(*member.shape);
            // The shape is resolved first so that a deferred nullable counts as nullable too. With
            // a string "a" and a nullable "b", both are listed under "properties" but only "a" is
            // required.
            if (resolve(*member.shape).kind() != DataShape::Kind::Nullable) {
                required.push_back(member.name);
            }
        }
        out_.endObject();
        // Leaves the member out altogether when nothing is required, rather than writing an empty
        // array.
        if (!required.empty()) {
            out_.name("required");
            out_.startArray(false);
            for (const std::string_view name : required) {
                out_.string(name);
            }
            out_.endArray();
        }
        out_.name("additionalProperties");
        out_.boolean(false);
    }

private:
    void type(std::string_view name) {
        out_.name("type");
        out_.string(name);
    }

    // States the range of the Bound type, so a 32-bit integer gets the minimum -2147483648 and the
    // maximum 2147483647.
    template <typename Bound>
    void integer() {
        type("integer");
        out_.name("minimum");
        out_.integer(std::numeric_limits<Bound>::min());
        out_.name("maximum");
        out_.integer(std::numeric_limits<Bound>::max());
    }

    void scalar(ScalarKind kind) {
        switch (kind) {
            case ScalarKind::STRING: type("string"); return;
            case ScalarKind::BOOLEAN: type("boolean"); return;
            case ScalarKind::INTEGER: integer<std::int32_t>(); return;
            case ScalarKind::LONG: integer<std::int64_t>(); return;
            case ScalarKind::FLOAT:
            case ScalarKind::DOUBLE: type("number"); return;
            case ScalarKind::CODE_POINT:
                // One code point, which is what JSON Schema counts.
                type("string");
                out_.name("minLength");
                out_.integer(1);
                out_.name("maxLength");
                out_.integer(1);
                return;
        }
    }

    Generator& out_;
    const Definitions& definitions_;
};

// The schema document: "$schema", the root's members (`root`), then "$defs".
template <typename Root>
std::string written(const std::vector<const DataShape*>& roots, Root root) {
    // Names are settled before anything is written, because the root may refer to an entry whose
    // definition comes only at the end.
    const Definitions definitions(roots);
    const auto generator = JacksonDataRuntime::json().generator();
    SchemaWriter writer(*generator, definitions);
    generator->startObject(false);
    generator->name("$schema");
    generator->string("https://json-schema.org/draft/2020-12/schema");
    // The callback adds its members to the object opened above and must leave it open, as "$defs"
    // and the closing brace follow.
    root(writer);
    if (!definitions.aggregates().empty()) {
        generator->name("$defs");
        generator->startObject(false);
        // Writing a definition adds no new aggregates, since the first pass has already followed
        // the fields, so the list does not change during the loop.
        for (const AggregateShape* aggregate : definitions.aggregates()) {
            generator->name(definitions.name(*aggregate));
            writer.definition(*aggregate);
        }
        generator->endObject();
    }
    generator->endObject();
    return generator->finish();
}

// Generator failures (nesting beyond the depth limit) as an encode's.
template <typename Root>
std::string document(const std::vector<const DataShape*>& roots, Root root) {
    try {
        // The text is returned only when complete; a failure halfway discards the generator along
        // with what it has written.
        return written(roots, root);
    } catch (const StreamFailure& failure) {
        throw JacksonDataRuntime::json().writeFailure(failure);
    }
}

}  // namespace

std::string of(const DataShape& shape) {
    // If the shape is itself an aggregate, the root holds just a "$ref" and its fields stand under
    // "$defs".
    return document({&shape}, [&shape](SchemaWriter& writer) { writer.members(shape); });
}

std::string object(const std::vector<Member>& members) {
    // The roots keep the members' order, which decides who gets the plain name when two parameter
    // types share one: the first keeps Node, the second becomes Node2.
    std::vector<const DataShape*> roots;
    for (const Member& member : members) {
        roots.push_back(member.shape);
    }
    return document(roots, [&members](SchemaWriter& writer) { writer.object(members); });
}

}  // namespace vesk::truffle::JsonSchema
