/*
 * Turns a guest value into flat name and scalar pairs by walking it along its data shape.
 * properties() fetches the shape and runs a Walk, whose visit() either writes a scalar or enum
 * through put() or pushes a cursor for a container. write() then draws one child at a time from
 * the top cursor until the stack is empty, so the output is depth first and in child order.
 * Aggregates follow a plan that makePlan() derives from field annotations and plan() caches by
 * declared type under a lock. The first failure ends the walk by exception.
 */
#include "truffle/formats/configuration_runtime.hpp"

#include <variant>

#include <unicode/uchar.h>

#include "base/text.hpp"
#include "truffle/annotations/program_annotation_runtime.hpp"
#include "truffle/formats/guest_value_model.hpp"
#include "truffle/formats/serialization_runtime.hpp"
#include "truffle/formats/value_access_error.hpp"

namespace vesk::truffle {
namespace {

using RuntimeValues::Value;

// Used in messages only: the walk itself starts from an empty path, so a first segment gets no
// "$." in front.
constexpr std::u16string_view root = u"$";

void appendCodePoint(std::u16string& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    // Above U+FFFF the code point becomes a surrogate pair: U+1F600 leaves offset 0xF600, whose
    // top ten bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
    const char32_t offset = codePoint - 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

// These test Unicode properties, not ASCII ranges, so kebab() also finds word starts in names with
// accented or non-Latin letters.
bool isUpper(char32_t c) { return u_isUUppercase(static_cast<UChar32>(c)) != 0; }
bool isLower(char32_t c) { return u_isULowercase(static_cast<UChar32>(c)) != 0; }
bool isDigit(char32_t c) { return u_isdigit(static_cast<UChar32>(c)) != 0; }
void appendLower(std::u16string& out, char32_t c) {
    appendCodePoint(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
}

[[nodiscard]] ConfigurationFailure failure(std::u16string_view path, std::string_view reason) {
    return {path, reason};
}

// A structured view of a value; a mismatch fails at `path`.
template <typename Access>
decltype(auto) view(std::u16string_view path, Access access) {
    return viewed(access,
                  [path](const ValueAccessError& mismatch) { return failure(path, base::messageOf(mismatch)); });
}

// The path of a named child.
std::u16string child(const std::u16string& path, std::u16string_view segment) {
    // The failure carries the parent's path, as a blank segment has no usable path of its own.
    if (base::isBlank(segment)) {
        throw failure(path, "configuration property name is blank");
    }
    // At the root the segment stands alone: "port" stays "port", while under "server" it becomes
    // "server.port".
    if (path.empty()) {
        return std::u16string(segment);
    }
    std::u16string made;
    made.reserve(path.size() + 1 + segment.size());
    made.append(path).append(u".").append(segment);
    return made;
}

// A key that names a child: text, and not blank.
std::u16string_view requireKey(const std::optional<std::u16string_view>& key, const std::u16string& path,
                               std::string_view reason) {
    if (!key || base::isBlank(*key)) {
        throw failure(path, reason);
    }
    // The result is a view, not a copy, so the owner of the text must outlive its use; callers
    // build the child path from it at once.
    return *key;
}

// The field of an aggregate value of `shape`, which refuses another value.
Value fieldOf(const GuestWriteModel& model, const AggregateShape& shape, const Value& value, const FieldShape& field) {
    // The ordinal counts fields in the aggregate's layout. It is not the position in
    // shape.fields() that plans store, and the two must not be swapped.
    return model.field(model.aggregate(shape, value), field.ordinal);
}

// A child of an open container, to be written next.
struct Child {
    // Borrowed from the parent shape, whereas value and path are owned, so a Child stays usable
    // while the cursor stack grows.
    const DataShape* shape;
    Value value;
    std::u16string path;
};

// The open containers, each with the index of its next child. `container`
// keeps the value being read alive.
struct FieldsCursor {
    Value container;
    std::u16string path;
    const AggregateShape* shape;
    // Shared with the runtime's cache, so the plan stays alive for the cursor without holding the
    // cache lock.
    std::shared_ptr<const ConfigurationRuntime::AggregatePlan> plan;
    std::size_t next = 0;

    // Counts planned fields, not shape fields, which is how ignored fields and the key field are
    // left out.
    [[nodiscard]] bool done() const { return next >= plan->fields.size(); }
    [[nodiscard]] Child child(const GuestWriteModel& model) {
        // The cursor moves on before the child is visited, so once a nested container is finished
        // the walk resumes at the next sibling.
        const ConfigurationRuntime::PlannedField& planned = plan->fields[next++];
        const FieldShape& field = shape->fields()[planned.field];
        // The qualifier is needed: inside the cursor, plain child would name this member function.
        return {field.shape.get(), fieldOf(model, *shape, container, field), truffle::child(path, planned.name)};
    }
};

// A sequence is read at its current size before each element.
struct ElementsCursor {
    Value container;
    std::u16string path;
    const SequenceShape* shape;
    const AggregateShape* keyed;  // the element aggregate, when `key` is set
    const FieldShape* key;        // its ConfigurationKey field, or null
    std::size_t next = 0;

    [[nodiscard]] GuestWriteModel::Elements elements() const {
        // Rebuilt on each call, which is what makes done() see the current size; write() calls
        // done() just before child(), so the index is checked against it.
        return GuestWriteModel::Elements(container.as<RuntimeValues::ListBackedValue>());
    }
    [[nodiscard]] bool done() const { return next >= elements().size(); }
    [[nodiscard]] Child child(const GuestWriteModel& model) {
        const std::size_t index = next++;
        Value element = elements()[index];
        if (key == nullptr) {
            // The third element of "routes" is "routes[2]", and a sequence at the root starts with
            // "[0]", without a dot.
            std::u16string elementPath = path + u"[" + base::utf8ToUtf16(std::to_string(index)) + u"]";
            return {shape->element().get(), std::move(element), std::move(elementPath)};
        }
        // The key must be read before the element has a path, so a mismatch here is reported at
        // the sequence's path. In "servers", an element whose key holds "main" gets the path
        // "servers.main".
        const Value name = view(path, [&] { return fieldOf(model, *keyed, element, *key); });
        std::u16string elementPath = truffle::child(
            path, requireKey(model.string(name), path, "configuration key must be a non-blank String"));
        return {shape->element().get(), std::move(element), std::move(elementPath)};
    }
};

// The entries are fetched once, when the map is opened, unlike a sequence, which is read again at
// each step.
struct EntriesCursor {
    Value container;
    std::u16string path;
    const MapShape* shape;
    std::vector<std::pair<Value, Value>> entries;
    std::size_t next = 0;

    [[nodiscard]] bool done() const { return next >= entries.size(); }
    [[nodiscard]] Child child(const GuestWriteModel& model) {
        const auto& [key, value] = entries[next++];
        // Key text is used as it stands, without kebab case. A key "a.b" therefore yields the same
        // path as "b" nested in "a", and put() refuses the second of the two.
        const std::u16string_view name =
            requireKey(model.string(key), path, "configuration map key must be a non-blank String");
        return {shape->value().get(), value, truffle::child(path, name)};
    }
};

using Cursor = std::variant<FieldsCursor, ElementsCursor, EntriesCursor>;

// One walk: the map it fills and the plans it asks for. Containers are
// walked with an explicit stack of cursors, one per open container, each
// yielding its children in order, so deep values cannot exhaust the C++ stack.
class Walk {
public:
    Walk(ConfigurationRuntime& runtime, ConfigurationProperties& properties) noexcept
        : runtime_(runtime), properties_(properties) {}

    void write(const DataShape& shape, const Value& value, std::u16string path) {
        // A null, scalar or enum value pushes no cursor, so the loop below is then skipped.
        visit(shape, value, std::move(path));
        while (!cursors_.empty()) {
            // A finished cursor is popped before child() is asked for, so child() can index
            // without a range check of its own.
            if (std::visit([](const auto& cursor) { return cursor.done(); }, cursors_.back())) {
                cursors_.pop_back();
                continue;
            }
            // The child is taken before visit may push (and move) cursors.
            Child next = std::visit([&](auto& cursor) { return cursor.child(model_); }, cursors_.back());
            visit(*next.shape, std::move(next.value), std::move(next.path));
        }
    }

private:
    template <typename T>
    static T require(const std::optional<T>& value, std::string_view expected) {
        if (!value) {
            throw failure(root, expected);
        }
        return *value;
    }

    // Writes a scalar or enum at once; opens a container. An aggregate that
    // stands for its value field is that field, at the same path.
    void visit(const DataShape& declared, Value value, std::u16string path) {
        const DataShape* shape = &resolve(declared);
        // Peels nullable wrappers and value-field aggregates, in whatever order they nest, until
        // the shape is one to write or open. Nullable is tested first: a null there is left out,
        // while a null under another shape is an error.
        for (;;) {
            if (shape->kind() == DataShape::Kind::Nullable) {
                if (model_.isNull(value)) {
                    return;  // null writes nothing at all
                }
                shape = &resolve(*shape->as<NullableShape>().value());
                continue;
            }
            if (model_.isNull(value)) {
                throw failure(path, "null is not allowed");
            }
            if (shape->kind() != DataShape::Kind::Aggregate) {
                break;
            }
            const auto& aggregate = shape->as<AggregateShape>();
            // Called for its check alone: a value that does not fit the shape fails here, at its
            // own path, before any field is read.
            static_cast<void>(view(path, [&] { return model_.aggregate(aggregate, value); }));
            std::shared_ptr<const ConfigurationRuntime::AggregatePlan> plan = runtime_.plan(aggregate);
            if (!plan->value) {
                // The cursor takes over value and path, but keeps a plain pointer to the aggregate
                // shape, which belongs to the shape tree and not to the value.
                cursors_.emplace_back(FieldsCursor{std::move(value), std::move(path), &aggregate, std::move(plan)});
                return;
            }
            const FieldShape& field = aggregate.fields()[*plan->value];
            // The path is unchanged on purpose. If the aggregate at "server.port" has a value
            // field holding 8080, the property is server.port = 8080. The loop then runs again, so
            // a null value field under a nullable shape writes nothing.
            value = fieldOf(model_, aggregate, value, field);
            shape = &resolve(*field.shape);
        }
        switch (shape->kind()) {
            case DataShape::Kind::Scalar: put(path, scalar(shape->as<ScalarShape>(), value)); return;
            case DataShape::Kind::Enum:
                // Enum names are turned to kebab case like field names; String values are stored
                // unchanged.
                put(path, kebab(enumVariant(shape->as<EnumShape>(), value)));
                return;
            case DataShape::Kind::Sequence:
                openSequence(shape->as<SequenceShape>(), std::move(value), std::move(path));
                return;
            case DataShape::Kind::Map: openMap(shape->as<MapShape>(), std::move(value), std::move(path)); return;
            case DataShape::Kind::Aggregate: break;  // opened above
            case DataShape::Kind::Nullable: break;   // unwrapped above
            case DataShape::Kind::Deferred: break;   // resolved above
        }
        // Reached only by the kinds that break out of the switch, which the loop above has already
        // dealt with.
        throw base::StateError("nullable configuration shape was not unwrapped");
    }

    [[nodiscard]] ConfigurationScalar scalar(const ScalarShape& shape, const Value& value) const {
        switch (shape.scalarKind()) {
            // Copies the text, so the property does not depend on the guest value after the walk.
            case ScalarKind::STRING: return std::u16string(require(model_.string(value), "expected String"));
            case ScalarKind::BOOLEAN: return require(model_.boolean(value), "expected Boolean");
            case ScalarKind::INTEGER: return require(model_.integer(value), "expected Integer");
            case ScalarKind::LONG: return require(model_.longValue(value), "expected Long");
            case ScalarKind::FLOAT: return require(model_.floatValue(value), "expected Float");
            case ScalarKind::DOUBLE: return require(model_.doubleValue(value), "expected Double");
            case ScalarKind::CODE_POINT: {
                std::u16string text;
                // Gives one UTF-16 unit, or two above U+FFFF, and is stored as text like a String.
                appendCodePoint(text, require(model_.codePoint(value), "expected CodePoint"));
                return text;
            }
        }
        throw base::StateError("scalar kind is unknown");
    }

    [[nodiscard]] std::string enumVariant(const EnumShape& shape, const Value& value) const {
        return view(root, [&] { return model_.enumVariant(shape, value); });
    }

    void put(const std::u16string& path, ConfigurationScalar value) {
        // Holds when the root, directly or through value fields, is a scalar or enum: there is no
        // name to store it under.
        if (path.empty()) {
            throw failure(root, "configuration root must be a value");
        }
        // Different routes can meet at one name, such as two elements with the same key text that
        // share a field. The first value is kept and the walk fails, rather than one silently
        // replacing the other.
        if (!properties_.append(path, std::move(value))) {
            throw failure(path, "duplicate configuration property");
        }
    }

    // The aggregate shape a sequence's elements are, through a deferred or
    // nullable wrapper; null when they are no aggregates.
    [[nodiscard]] static const AggregateShape* elementAggregate(const DataShape& element) {
        const DataShape* shape = &resolve(element);
        if (shape->kind() == DataShape::Kind::Nullable) {
            shape = &resolve(*shape->as<NullableShape>().value());
        }
        return shape->kind() == DataShape::Kind::Aggregate ? &shape->as<AggregateShape>() : nullptr;
    }

    void openSequence(const SequenceShape& shape, Value value, std::u16string path) {
        static_cast<void>(view(path, [&] { return model_.sequence(shape, value); }));
        const AggregateShape* elements = elementAggregate(*shape.element());
        const FieldShape* key = nullptr;
        if (elements != nullptr) {
            // The element plan is asked for on opening, so a badly annotated element type fails
            // even when the sequence is empty. The index is copied out and key points into the
            // element shape, so the plan itself need not be kept.
            if (const std::optional<std::size_t> keyField = runtime_.plan(*elements)->key) {
                key = &elements->fields()[*keyField];
            }
        }
        cursors_.emplace_back(ElementsCursor{std::move(value), std::move(path), &shape, elements, key});
    }

    void openMap(const MapShape& shape, Value value, std::u16string path) {
        const DataShape& keyShape = resolve(*shape.key());
        // Checked before the entries are read, so an empty map with other keys fails too. A
        // nullable String key is also refused, as its kind is not Scalar.
        if (keyShape.kind() != DataShape::Kind::Scalar ||
            keyShape.as<ScalarShape>().scalarKind() != ScalarKind::STRING) {
            throw failure(path, "configuration map key must be String");
        }
        // Must come before the cursor is built, because value is moved into it there.
        auto entries = view(path, [&] { return model_.mapEntries(shape, value); });
        cursors_.emplace_back(EntriesCursor{std::move(value), std::move(path), &shape, std::move(entries)});
    }

    ConfigurationRuntime& runtime_;
    ConfigurationProperties& properties_;
    const GuestWriteModel model_{};
    std::vector<Cursor> cursors_;
};

}  // namespace

// Only an empty path is shown as "$"; others appear without it, as in "server.port: null is not
// allowed".
ConfigurationFailure::ConfigurationFailure(std::u16string_view path, std::string_view reason)
    : base::ArgumentError(base::utf16ToUtf8Lossy(path.empty() ? root : path) + ": " + std::string(reason)) {}

std::shared_ptr<ConfigurationProperties> ConfigurationRuntime::properties(RuntimeValues::RuntimeType type,
                                                                          const Value& value) {
    // The shape first: the serialization runtime's lock is never taken inside this one's by the caller.
    const ShapePtr shape = annotations_.serialization().shape(type);
    auto properties = std::make_shared<ConfigurationProperties>();
    // The cursors hold plain pointers into the shape, so the local shape pointer must live until
    // write() returns.
    Walk(*this, *properties).write(*shape, value, std::u16string());
    return properties;
}

std::shared_ptr<const ConfigurationRuntime::AggregatePlan> ConfigurationRuntime::plan(const AggregateShape& shape) {
    // The declared type is the cache key, so a shape without one cannot be planned.
    if (!shape.declared().type) {
        throw base::StateError("data shape has no declared type");
    }
    // Held while the plan is made, so two threads do not build the same one. The mutex is not
    // recursive: makePlan() must not call plan().
    const std::scoped_lock lock(lock_);
    if (const auto found = plans_.find(*shape.declared().type); found != plans_.end()) {
        return found->second;
    }
    auto made = std::make_shared<const AggregatePlan>(makePlan(shape));
    plans_.emplace(*shape.declared().type, made);
    return made;
}

ConfigurationRuntime::AggregatePlan ConfigurationRuntime::makePlan(const AggregateShape& shape) const {
    const RuntimeValues::AggregateInfoPtr info = shape.declared().layout();
    const core::DefinitionId keyType = annotations_.annotationType("std", 1, "std.configuration", "ConfigurationKey");
    const core::DefinitionId valueType =
        annotations_.annotationType("std", 1, "std.configuration", "ConfigurationValue");
    AggregatePlan plan;
    // Counts the fields that are not ignored, the key included, for the value-type check at the
    // end.
    std::size_t stored = 0;
    const std::vector<FieldShape>& fields = shape.fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldShape& field = fields[i];
        if (field.ignored) {
            continue;
        }
        ++stored;
        const RuntimeValues::FieldPlan& layout = info->fields().at(static_cast<std::size_t>(field.ordinal));
        // Only the presence of the annotation counts; its values are not read.
        const bool key = annotations_.fieldAnnotationValues(keyType, layout.owner(), layout.index()) != nullptr;
        const bool value = annotations_.fieldAnnotationValues(valueType, layout.owner(), layout.index()) != nullptr;
        if (key && value) {
            throw failure(root, "configuration field cannot be both key and value");
        }
        if (key) {
            if (plan.key) {
                throw failure(root, "configuration type has multiple key fields");
            }
            plan.key = i;
            continue;  // a key names its element and is never written itself
        }
        if (value) {
            if (plan.value) {
                throw failure(root, "configuration type has multiple value fields");
            }
            // The value field is also listed in plan.fields below, but visit() looks at plan.value
            // first and then opens no field cursor.
            plan.value = i;
        }
        // Equal names mean no serialized name was set apart, so "maxConnections" becomes
        // "max-connections". A differing name such as "maxConn" is kept letter for letter.
        plan.fields.push_back({.field = i,
                               .name = field.name == field.coreName ? kebab(field.name) : base::utf8ToUtf16(field.name)});
    }
    // Because the key is counted too, a type with one key and one value field has two stored
    // fields and is refused.
    if (plan.value && stored != 1) {
        throw failure(root, "configuration value type must contain one stored field");
    }
    return plan;
}

std::u16string kebab(std::string_view name) {
    std::vector<char32_t> characters;
    for (std::size_t offset = 0; offset < name.size();) {
        // Decoding moves offset forward, which is what ends the loop. Whole code points are
        // collected first because the word test looks one character ahead.
        characters.push_back(base::decodeUtf8(name, offset));
    }
    std::u16string out;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const char32_t c = characters[i];
        const bool separator = c == U'_' || c == U' ';
        // The first character never gets a hyphen before it, and a leading separator is dropped.
        if (i == 0) {
            if (!separator) {
                appendLower(out, c);
            }
            continue;
        }
        // Also true while nothing is written, so "__id" gives "id" and "a__b" gives "a-b".
        const bool afterHyphen = out.empty() || out.back() == u'-';
        if (separator) {
            if (!afterHyphen) {
                out.push_back(u'-');
            }
            continue;
        }
        if (isUpper(c)) {
            const char32_t before = characters[i - 1];
            // A capital starts a word after a lowercase letter or digit, or when a lowercase
            // letter follows. In "parseURLFast", U follows "e" and F precedes "a", so both get a
            // hyphen, while R and L do not: "parse-url-fast".
            const bool wordStart = isLower(before) || isDigit(before) ||
                                   (i + 1 < characters.size() && isLower(characters[i + 1]));
            // In "My_Name" the separator has already written the hyphen, so N adds no second one.
            if (!afterHyphen && wordStart) {
                out.push_back(u'-');
            }
        }
        appendLower(out, c);
    }
    return out;
}

}  // namespace vesk::truffle
