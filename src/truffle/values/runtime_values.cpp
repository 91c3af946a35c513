#include "truffle/values/runtime_values.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "base/failure.hpp"
#include "base/hash.hpp"
#include "base/text.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/values/closure_value.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/enum_value.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/range_value.hpp"
#include "truffle/values/reflection_values.hpp"
#include "truffle/values/string_value.hpp"
#include "truffle/values/value_array.hpp"

namespace vesk::truffle::RuntimeValues {

namespace {

using RuntimeCollections::ValueMap;
using RuntimeCollections::ValueSet;

// Equality walks nested containers with its own stack; only a map or set
// lookup made while comparing (a key probe) starts a nested walk. Keys that
// hold maps or sets used as keys, nested deeper than this, fail cleanly.
constexpr int maxKeyNesting = 256;

[[noreturn]] void noBuiltinType() { throw base::StateError(std::string("interface receiver has no builtin type")); }

// Seeds of the container hashes: ASCII letters, first in the high byte.
constexpr std::int32_t arraySeed = 0x41525259;  // ARRY
constexpr std::int32_t listSeed = 0x4C495354;   // LIST
constexpr std::int32_t mapSeed = 0x4D415000;    // MAP\0
constexpr std::int32_t setSeed = 0x53455400;    // SET\0
constexpr std::int32_t stackSeed = 0x53544143;  // STAC
constexpr std::int32_t queueSeed = 0x51554555;  // QUEU
constexpr std::int32_t dequeSeed = 0x44455155;  // DEQU

[[nodiscard]] std::int32_t wrapAdd(std::int32_t left, std::int32_t right) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(left) + static_cast<std::uint32_t>(right));
}

[[nodiscard]] std::int32_t rotate16(std::int32_t value) noexcept {
    return static_cast<std::int32_t>(std::rotl(static_cast<std::uint32_t>(value), 16));
}

template <typename T>
[[nodiscard]] const T& heapAs(const Value& value) noexcept {
    return value.as<T>();
}

// How the copy and hash frames see a kind: the element structure they visit,
// if any.
enum class Shape { Leaf, Sequence, DequeBacked, Pair, Enum, Map, Set, Object };

struct ShapeOf : ValueVisitor<ShapeOf, Shape, ValueKind> {
    static constexpr Shape visitValue(ValueKind) noexcept { return Shape::Leaf; }
    static constexpr Shape visitSequence(ValueKind) noexcept { return Shape::Sequence; }
    static constexpr Shape visitDequeBacked(ValueKind) noexcept { return Shape::DequeBacked; }
    static constexpr Shape visitPair(ValueKind) noexcept { return Shape::Pair; }
    static constexpr Shape visitEnum(ValueKind) noexcept { return Shape::Enum; }
    static constexpr Shape visitMap(ValueKind) noexcept { return Shape::Map; }
    static constexpr Shape visitSet(ValueKind) noexcept { return Shape::Set; }
    static constexpr Shape visitObject(ValueKind) noexcept { return Shape::Object; }
};

[[nodiscard]] constexpr Shape shapeOf(ValueKind kind) noexcept { return ShapeOf().visit(kind); }

// ---------------------------------------------------------------- equality

// The hash first (cached), then the units as one block.
[[nodiscard]] bool equalStrings(const StringValue& left, const StringValue& right) {
    const std::u16string& a = left.text();
    const std::u16string& b = right.text();
    return left.hash() == right.hash() && a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

// Compares pairs of values; containers push their element ranges as frames.
class EqualityWalk;

// Key equality for a lookup made while comparing: a nested walk, one level deeper.
struct NestedEqual {
    int nesting;
    bool operator()(const Value& left, const Value& right) const;
};

class EqualityWalk : ValueVisitor<EqualityWalk, bool> {
public:
    explicit EqualityWalk(int nesting) : nesting_(nesting) {
        if (nesting_ > maxKeyNesting) {
            throw base::StateError(std::string("value nesting is too deep to compare"));
        }
    }

    bool run(const Value& left, const Value& right) { return compare(left, right) && drain(); }

    bool runMaps(const MapValue& left, const MapValue& right) { return maps(left, right) && drain(); }

    bool sets(const SetValue& left, const SetValue& right) const {
        const ValueSet& a = left.set().table();
        const ValueSet& b = right.set().table();
        if (&a == &b) {
            return true;
        }
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t position = b.nextLive(0); position < b.end(); position = b.nextLive(position + 1)) {
            const auto& entry = b.at(position);
            if (a.find(entry.key, entry.hash, NestedEqual{nesting_}) == ValueSet::absent) {
                return false;
            }
        }
        return true;
    }

private:
    struct Frame {
        const Value* left;
        const Value* right;
        std::size_t remaining;
    };

    bool drain() {
        while (!frames_.empty()) {
            Frame& frame = frames_.back();
            if (frame.remaining == 0) {
                frames_.pop_back();
                continue;
            }
            // Runs of identical slots (the usual case for equal lists of
            // plain values) are skipped by comparing bytes.
            constexpr std::size_t run = 32;
            while (frame.remaining >= run && std::memcmp(frame.left, frame.right, run * sizeof(Value)) == 0) {
                frame.left += run;
                frame.right += run;
                frame.remaining -= run;
            }
            if (frame.remaining == 0) {
                continue;
            }
            const Value& l = *frame.left++;
            const Value& r = *frame.right++;
            --frame.remaining;
            // `frame` may dangle from here: compare can push frames.
            if (!compare(l, r)) {
                return false;
            }
        }
        return true;
    }

    void push(const Value* left, const Value* right, std::size_t count) {
        if (count != 0) {
            frames_.push_back(Frame{left, right, count});
        }
    }

    // Keeps a deque's elements (or a map's matched values) as a list for the
    // rest of the walk.
    const Value* hold(std::vector<Value> values) {
        held_.push_back(std::move(values));
        return held_.back().data();
    }

    bool deques(const Value& left, const Value& right) {
        const auto& a = heapAs<DequeBackedContainer>(left).deque().elements();
        const auto& b = heapAs<DequeBackedContainer>(right).deque().elements();
        if (a.size() != b.size()) {
            return false;
        }
        const Value* l = hold(std::vector<Value>(a.begin(), a.end()));
        const Value* r = hold(std::vector<Value>(b.begin(), b.end()));
        push(l, r, a.size());
        return true;
    }

    bool sequences(const Value& left, const Value& right) {
        const ValueArray& a = heapAs<ListBackedValue>(left).list().elements();
        const ValueArray& b = heapAs<ListBackedValue>(right).list().elements();
        if (a.size() != b.size()) {
            return false;
        }
        push(a.data(), b.data(), a.size());
        return true;
    }

    bool maps(const MapValue& left, const MapValue& right) {
        const ValueMap& a = left.map().table();
        const ValueMap& b = right.map().table();
        if (a.size() != b.size()) {
            return false;
        }
        std::vector<Value> leftValues;
        std::vector<Value> rightValues;
        leftValues.reserve(a.size());
        rightValues.reserve(a.size());
        for (std::size_t position = a.nextLive(0); position < a.end(); position = a.nextLive(position + 1)) {
            const auto& entry = a.at(position);
            const std::ptrdiff_t match = b.find(entry.key, entry.hash, NestedEqual{nesting_});
            if (match == ValueMap::absent) {
                return false;
            }
            leftValues.push_back(entry.value);
            rightValues.push_back(b.at(static_cast<std::size_t>(match)).value);
        }
        const std::size_t count = leftValues.size();
        const Value* l = hold(std::move(leftValues));
        const Value* r = hold(std::move(rightValues));
        push(l, r, count);
        return true;
    }

    // The steps of `equal` for one pair; pushes the pair's elements instead
    // of comparing them.
    bool compare(const Value& left, const Value& right) {
        if (left.sameReference(right)) {
            return true;
        }
        if (left.kind() != right.kind() || left.isEmpty() || right.isEmpty()) {
            return false;
        }
        return visit(left, right);
    }

    // The kinds of `compare`, for two values of one kind that are not the
    // same reference.
    friend ValueVisitor<EqualityWalk, bool>;
    static bool visitEmpty(const Value&, const Value&) noexcept { return true; }  // not reached: settled above
    static bool visitNull(const Value&, const Value&) noexcept { return true; }   // one identity, settled above
    static bool visitBoolean(const Value& left, const Value& right) noexcept {
        return left.asBoolean() == right.asBoolean();
    }
    static bool visitInteger(const Value& left, const Value& right) noexcept {
        return left.asInteger() == right.asInteger();
    }
    static bool visitCodePoint(const Value& left, const Value& right) noexcept {
        return left.asInteger() == right.asInteger();
    }
    static bool visitLong(const Value& left, const Value& right) noexcept { return left.asLong() == right.asLong(); }
    static bool visitFloat(const Value& left, const Value& right) noexcept {
        return left.asFloat() == right.asFloat();
    }
    static bool visitDouble(const Value& left, const Value& right) noexcept {
        return left.asDouble() == right.asDouble();
    }
    static bool visitString(const Value& left, const Value& right) {
        return equalStrings(heapAs<StringValue>(left), heapAs<StringValue>(right));
    }
    bool visitSequence(const Value& left, const Value& right) { return sequences(left, right); }
    bool visitMap(const Value& left, const Value& right) { return maps(heapAs<MapValue>(left), heapAs<MapValue>(right)); }
    bool visitSet(const Value& left, const Value& right) const {
        return sets(heapAs<SetValue>(left), heapAs<SetValue>(right));
    }
    bool visitDequeBacked(const Value& left, const Value& right) { return deques(left, right); }
    bool visitPair(const Value& left, const Value& right) {
        // Elements in order: first, then second.
        const auto& a = heapAs<PairValue>(left).slots();
        const auto& b = heapAs<PairValue>(right).slots();
        push(a.data(), b.data(), 2);
        return true;
    }
    bool visitEnum(const Value& left, const Value& right) {
        const auto& a = heapAs<EnumValue>(left);
        const auto& b = heapAs<EnumValue>(right);
        if (!a.sameHeader(b) || a.payload().size() != b.payload().size()) {
            return false;
        }
        push(a.payload().data(), b.payload().data(), a.payload().size());
        return true;
    }
    static bool visitBuilder(const Value& left, const Value& right) {
        return heapAs<BuilderValue>(left).value() == heapAs<BuilderValue>(right).value();
    }
    static bool visitRange(const Value& left, const Value& right) noexcept {
        const auto& a = heapAs<RangeValue>(left);
        const auto& b = heapAs<RangeValue>(right);
        return a.start() == b.start() && a.end() == b.end() && a.step() == b.step();
    }
    // Identity only, settled above.
    static bool visitNativeIterator(const Value&, const Value&) noexcept { return false; }
    static bool visitClosure(const Value&, const Value&) noexcept { return false; }
    static bool visitOpaque(const Value& left, const Value& right) {
        return heapAs<OpaqueValue>(left).sameValue(heapAs<OpaqueValue>(right));
    }
    static bool visitOpaqueResource(const Value& left, const Value& right) {
        return heapAs<OpaqueResource>(left).hostValue() == heapAs<OpaqueResource>(right).hostValue();
    }
    bool visitObject(const Value& left, const Value& right) {
        return objects(heapAs<ObjectValue>(left), heapAs<ObjectValue>(right));
    }
    static bool visitClass(const Value& left, const Value& right) {
        // The reflected type alone; interned types are equal exactly when the same.
        return heapAs<ClassValue>(left).reflectedType() == heapAs<ClassValue>(right).reflectedType();
    }
    static bool visitField(const Value& left, const Value& right) {
        return heapAs<FieldValue>(left) == heapAs<FieldValue>(right);
    }
    static bool visitFieldContext(const Value& left, const Value& right) {
        return heapAs<FieldContextValue>(left) == heapAs<FieldContextValue>(right);
    }

    // Value objects of one type with the same field keys compare their raw
    // field values (pushed, in the left object's order); identity objects
    // are equal only to themselves, settled by the reference test.
    bool objects(const ObjectValue& left, const ObjectValue& right) {
        if (!left.isValueObject() || !right.isValueObject() || left.type() != right.type()) {
            return false;
        }
        const std::vector<std::pair<FieldKey, Value>> a = left.rawFields();
        std::vector<std::pair<FieldKey, Value>> b = right.rawFields();
        if (a.size() != b.size()) {
            return false;
        }
        std::vector<Value> leftValues;
        std::vector<Value> rightValues;
        leftValues.reserve(a.size());
        rightValues.reserve(a.size());
        for (const auto& [key, value] : a) {
            const auto match = std::find_if(b.begin(), b.end(), [&wanted = key](const auto& entry) { return entry.first == wanted; });
            if (match == b.end()) {
                return false;
            }
            leftValues.push_back(value);
            rightValues.push_back(std::move(match->second));
        }
        const Value* l = hold(std::move(leftValues));
        const Value* r = hold(std::move(rightValues));
        push(l, r, a.size());
        return true;
    }

    int nesting_;
    std::vector<Frame> frames_;
    std::vector<std::vector<Value>> held_;
};

bool NestedEqual::operator()(const Value& left, const Value& right) const {
    return EqualityWalk(nesting + 1).run(left, right);
}

// ---------------------------------------------------------------- hashing

[[nodiscard]] std::int32_t nullHash() noexcept {
    static const int singleton = 0;
    return identityHash(&singleton);
}

// The hash of a value that has no elements to visit.
struct LeafHash : ValueVisitor<LeafHash, std::int32_t> {
    static std::int32_t visitEmpty(const Value&) noexcept { return 0; }
    static std::int32_t visitNull(const Value&) noexcept { return nullHash(); }
    static std::int32_t visitBoolean(const Value& value) { return base::hashOf(value.asBoolean()); }
    static std::int32_t visitInteger(const Value& value) noexcept { return value.asInteger(); }
    static std::int32_t visitCodePoint(const Value& value) noexcept { return value.asInteger(); }
    static std::int32_t visitLong(const Value& value) { return base::hashOf(value.asLong()); }
    static std::int32_t visitFloat(const Value& value) {
        return value.asFloat() == 0.0f ? 0 : base::hashOf(value.asFloat());
    }
    static std::int32_t visitDouble(const Value& value) {
        return value.asDouble() == 0.0 ? 0 : base::hashOf(value.asDouble());
    }
    static std::int32_t visitString(const Value& value) { return heapAs<StringValue>(value).hash(); }
    static std::int32_t visitSet(const Value& value) {
        // Element hashes are cached in the table: no descent needed.
        std::int32_t h = setSeed;
        const ValueSet& table = heapAs<SetValue>(value).set().table();
        for (std::size_t position = table.nextLive(0); position < table.end();
             position = table.nextLive(position + 1)) {
            h = wrapAdd(h, table.at(position).hash);
        }
        return h;
    }
    static std::int32_t visitBuilder(const Value& value) {
        return base::stringHash(std::u16string_view(heapAs<BuilderValue>(value).value()));
    }
    static std::int32_t visitRange(const Value& value) {
        const auto& range = heapAs<RangeValue>(value);
        return base::hashCombine(base::hashCombine(base::hashCombine(1, range.start()), range.end()), range.step());
    }
    static std::int32_t visitNativeIterator(const Value& value) { return identityHash(value.heap()); }
    static std::int32_t visitClosure(const Value& value) { return identityHash(value.heap()); }
    // An identity object; value objects are hashed by HashWalk.
    static std::int32_t visitObject(const Value& value) { return identityHash(value.heap()); }
    static std::int32_t visitOpaque(const Value& value) { return heapAs<OpaqueValue>(value).valueHash(); }
    static std::int32_t visitClass(const Value& value) {
        return heapAs<ClassValue>(value).reflectedType()->hashCode();
    }
    static std::int32_t visitField(const Value& value) { return heapAs<FieldValue>(value).hashCode(); }
    static std::int32_t visitFieldContext(const Value& value) { return heapAs<FieldContextValue>(value).hashCode(); }
    static std::int32_t visitOpaqueResource(const Value& value) {
        const HostObjectPtr& host = heapAs<OpaqueResource>(value).hostValue();
        return host ? identityHash(host.get()) : 0;
    }
    static std::int32_t visitContainer(const Value&) noexcept { return 0; }  // not reached: hashed by HashWalk
    static std::int32_t visitEnum(const Value&) noexcept { return 0; }       // not reached: hashed by HashWalk
};

[[nodiscard]] std::int32_t leafHash(const Value& value) { return LeafHash().visit(value); }

// Sets hash from their cached element hashes: no descent; identity objects
// hash by identity.
struct HashDescends : ValueVisitor<HashDescends, bool> {
    static bool visitValue(const Value&) noexcept { return false; }
    static bool visitContainer(const Value&) noexcept { return true; }
    static bool visitSet(const Value&) noexcept { return false; }
    static bool visitBuilder(const Value&) noexcept { return false; }
    static bool visitEnum(const Value&) noexcept { return true; }
    static bool visitObject(const Value& value) noexcept { return heapAs<ObjectValue>(value).isValueObject(); }
};

[[nodiscard]] bool hashDescends(const Value& value) { return HashDescends().visit(value); }

// The raw field values of a value object ordered by key: the owner's
// definition text, then the field name, both in UTF-16 code-unit order.
[[nodiscard]] std::vector<Value> valuesByKey(const ObjectValue& object) {
    std::vector<std::pair<FieldKey, Value>> fields = object.rawFields();
    // Fields of one owner (every struct's: structs do not extend) are
    // ordered by name alone, without the owner's text.
    const bool oneOwner = std::ranges::all_of(
        fields, [&fields](const auto& field) { return field.first.owner() == fields.front().first.owner(); });
    if (oneOwner) {
        std::vector<const std::pair<FieldKey, Value>*> byName;
        byName.reserve(fields.size());
        for (const auto& field : fields) {
            byName.push_back(&field);
        }
        std::sort(byName.begin(), byName.end(), [](const auto* a, const auto* b) {
            return base::compareUtf16(a->first.name(), b->first.name()) < 0;
        });
        std::vector<Value> values;
        values.reserve(byName.size());
        for (const auto* field : byName) {
            values.push_back(field->second);
        }
        return values;
    }
    std::vector<std::pair<std::string, const std::pair<FieldKey, Value>*>> order;
    order.reserve(fields.size());
    for (const auto& field : fields) {
        order.emplace_back(field.first.owner().toString(), &field);
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        if (const int owners = base::compareUtf16(a.first, b.first); owners != 0) {
            return owners < 0;
        }
        return base::compareUtf16(a.second->first.name(), b.second->first.name()) < 0;
    });
    std::vector<Value> values;
    values.reserve(order.size());
    for (const auto& entry : order) {
        values.push_back(entry.second->second);
    }
    return values;
}

// Added to a value object's type hash to seed its field hash.
constexpr std::int32_t objectSeed = 0x71E83E4B;

// Post-order hashing with an explicit stack: each frame accumulates the hash
// of one container while its children are visited.
class HashWalk {
public:
    std::int32_t run(const Value& root) {
        if (!hashDescends(root)) {
            return leafHash(root);
        }
        open(root);
        std::int32_t finished = 0;
        while (true) {
            Frame& frame = frames_.back();
            const Value* child = nextChild(frame);
            if (child == nullptr) {
                finished = wrapAdd(frame.hash, frame.bias);
                frames_.pop_back();
                if (frames_.empty()) {
                    return finished;
                }
                combine(frames_.back(), finished);
                continue;
            }
            if (hashDescends(*child)) {
                open(*child);  // `frame` may dangle from here
                continue;
            }
            combine(frame, leafHash(*child));
        }
    }

private:
    struct Frame {
        const Value* elements = nullptr;           // ordered over an array
        const std::deque<Value>* deque = nullptr;  // ordered over a deque
        const ValueMap* map = nullptr;             // map: sum over entries
        std::size_t index = 0;
        std::size_t count = 0;
        std::int32_t hash = 0;
        std::int32_t keyHash = 0;  // map: the key hash of the value being visited
        std::int32_t bias = 0;     // added when the frame closes
    };

    void open(const Value& container) {
        Frame frame;
        switch (shapeOf(container.kind())) {
            case Shape::Sequence:
                ordered(frame, container.kind() == ValueKind::Array ? arraySeed : listSeed,
                        heapAs<ListBackedValue>(container).list().elements());
                break;
            case Shape::DequeBacked:
                ordered(frame, dequeSeedOf(container.kind()),
                        heapAs<DequeBackedContainer>(container).deque().elements());
                break;
            case Shape::Pair: {
                // 31 hash(first) + hash(second): ordered from seed 0.
                const auto& slots = heapAs<PairValue>(container).slots();
                frame.elements = slots.data();
                frame.count = 2;
                break;
            }
            case Shape::Enum: {
                // 31 headerHash + the payload's ordered hash from seed 0.
                const auto& value = heapAs<EnumValue>(container);
                frame.elements = value.payload().data();
                frame.count = value.payload().size();
                frame.bias = base::hashCombine(value.headerHash(), 0);
                break;
            }
            case Shape::Map: {
                const ValueMap& table = heapAs<MapValue>(container).map().table();
                frame.map = &table;
                frame.count = table.end();
                frame.hash = mapSeed;
                break;
            }
            case Shape::Object: {
                // orderedHash(type hash + seed, the raw field values by key).
                const auto& object = heapAs<ObjectValue>(container);
                held_.push_back(valuesByKey(object));
                frame.elements = held_.back().data();
                frame.count = held_.back().size();
                frame.hash = wrapAdd(object.type()->hashCode(), objectSeed);
                break;
            }
            case Shape::Leaf:
            case Shape::Set:
                break;  // not reached: hashed without a frame
        }
        frames_.push_back(frame);
    }

    static std::int32_t dequeSeedOf(ValueKind kind) noexcept {
        return kind == ValueKind::Stack ? stackSeed : kind == ValueKind::Queue ? queueSeed : dequeSeed;
    }

    static void ordered(Frame& frame, std::int32_t seed, const ValueArray& elements) {
        frame.elements = elements.data();
        frame.count = elements.size();
        frame.hash = seed;
    }
    static void ordered(Frame& frame, std::int32_t seed, const std::deque<Value>& elements) {
        frame.deque = &elements;
        frame.count = elements.size();
        frame.hash = seed;
    }

    static const Value* nextChild(Frame& frame) {
        if (frame.map != nullptr) {
            frame.index = frame.map->nextLive(frame.index);
            if (frame.index >= frame.count) {
                return nullptr;
            }
            const auto& entry = frame.map->at(frame.index++);
            frame.keyHash = entry.hash;
            return &entry.value;
        }
        if (frame.index >= frame.count) {
            return nullptr;
        }
        const std::size_t index = frame.index++;
        return frame.deque != nullptr ? &(*frame.deque)[index] : &frame.elements[index];
    }

    static void combine(Frame& frame, std::int32_t childHash) {
        if (frame.map != nullptr) {
            frame.hash = wrapAdd(frame.hash, rotate16(childHash) ^ frame.keyHash);
        } else {
            frame.hash = base::hashCombine(frame.hash, childHash);
        }
    }

    std::vector<Frame> frames_;
    std::deque<std::vector<Value>> held_;  // value objects' fields; a deque keeps them in place
};

// ---------------------------------------------------------------- copying

// Enum values are immutable and own unshared copies of their payload, so a
// copy shares them like any other immutable kind (rebuilding one on every
// store would make a recursive enum quadratic to build).
// Identity objects are shared; value objects are copied field by field.
struct CopyDescends : ValueVisitor<CopyDescends, bool> {
    static bool visitValue(const Value&) noexcept { return false; }
    static bool visitContainer(const Value&) noexcept { return true; }
    static bool visitBuilder(const Value&) noexcept { return false; }
    static bool visitObject(const Value& value) noexcept { return heapAs<ObjectValue>(value).isValueObject(); }
};

[[nodiscard]] bool copyDescends(const Value& value) { return CopyDescends().visit(value); }

// The copy of a value without elements to visit: a new builder or opaque
// wrapper; everything else is shared.
[[nodiscard]] Value leafCopy(const Value& value) {
    if (value.kind() == ValueKind::Builder) {
        const auto& builder = heapAs<BuilderValue>(value);
        return BuilderValue::make(builder.type(), builder.value());
    }
    if (value.kind() == ValueKind::Opaque) {
        const auto& opaque = heapAs<OpaqueValue>(value);
        return OpaqueValue::make(opaque.type(), opaque.value(), opaque.displayName(), opaque.hostInfo(),
                                 opaque.owner());
    }
    return value;
}

// Whether copying the value makes anything new: what copyDescends walks, and
// the builders and opaque wrappers leafCopy makes again.
struct CopyChanges : ValueVisitor<CopyChanges, bool> {
    static bool visitValue(const Value&) noexcept { return false; }
    static bool visitContainer(const Value&) noexcept { return true; }
    static bool visitOpaque(const Value&) noexcept { return true; }
    static bool visitObject(const Value& value) noexcept { return CopyDescends::visitObject(value); }
};

// Asked before every store of a value: flattened, so the visit is the inline
// switch it would be written as.
[[nodiscard, gnu::flatten]] bool copyChanges(const Value& value) { return CopyChanges().visit(value); }

// Each container is first copied shallowly (its backing collection as is,
// which for plain elements is the whole work), then the slots that hold
// containers, builders or opaque wrappers are replaced by their copies, depth
// first with an explicit stack. Map keys and set elements keep their cached
// hashes and table positions: a copy is equal to its source.
class CopyWalk {
public:
    Value run(const Value& root) {
        if (!copyDescends(root)) {
            return leafCopy(root);
        }
        open(root);
        while (true) {
            Frame& frame = frames_.back();
            const Value* slot = nextSlot(frame);
            if (slot == nullptr) {
                Value finished = close(frame);
                frames_.pop_back();
                if (frames_.empty()) {
                    return finished;
                }
                replace(frames_.back(), std::move(finished));
                continue;
            }
            if (copyDescends(*slot)) {
                open(*slot);  // `frame` may dangle from here; `slot` stays put
                continue;
            }
            replace(frame, leafCopy(*slot));
        }
    }

private:
    struct Frame {
        ValueKind kind;
        Shape shape;
        RuntimeType type;
        std::size_t index = 0;
        bool onValue = false;      // map: the entry's key is done, its value is next
        Value* pending = nullptr;  // map or set: the table slot being copied
        ValueArray elements;       // lists, arrays, pairs, objects; deques head first
        ValueMap map;
        ValueSet set;
        std::unique_ptr<ObjectValue::CopyPlan> object;  // objects: the plan, its values moved to `elements`
    };

    // A container's type; an object's is carried by its plan.
    static RuntimeType typeOf(const Value& source) {
        return source.kind() == ValueKind::Object ? heapAs<ObjectValue>(source).creationType()
                                                  : heapAs<ContainerValue>(source).type();
    }

    void open(const Value& source) {
        Frame& frame = frames_.emplace_back(Frame{source.kind(),
                                                  shapeOf(source.kind()),
                                                  typeOf(source),
                                                  0,
                                                  false,
                                                  nullptr,
                                                  {},
                                                  {},
                                                  {},
                                                  nullptr});
        switch (frame.shape) {
            case Shape::Sequence:
                frame.elements = heapAs<ListBackedValue>(source).list().elements();
                break;
            case Shape::DequeBacked: {
                const std::deque<Value>& elements = heapAs<DequeBackedContainer>(source).deque().elements();
                frame.elements.reserve(elements.size());
                for (const Value& element : elements) {
                    frame.elements.push_back(element);
                }
                break;
            }
            case Shape::Pair: {
                const auto& slots = heapAs<PairValue>(source).slots();
                frame.elements = ValueArray{slots[0], slots[1]};
                break;
            }
            case Shape::Map:
                frame.map = heapAs<MapValue>(source).map().table();
                break;
            case Shape::Set:
                frame.set = heapAs<SetValue>(source).set().table();
                break;
            case Shape::Object:
                frame.object = std::make_unique<ObjectValue::CopyPlan>(heapAs<ObjectValue>(source).copyPlan());
                frame.elements = std::move(frame.object->values);
                break;
            case Shape::Enum:
            case Shape::Leaf:
                break;  // not reached: leaves are copied without a frame
        }
    }

    // The next slot of the new collection whose value must be copied, or null.
    static const Value* nextSlot(Frame& frame) {
        switch (frame.shape) {
            case Shape::Map:
                while (true) {
                    frame.index = frame.map.nextLive(frame.index);
                    if (frame.index >= frame.map.end()) {
                        return nullptr;
                    }
                    auto& entry = frame.map.at(frame.index);
                    Value* slot = frame.onValue ? &entry.value : &entry.key;
                    if (frame.onValue) {
                        ++frame.index;
                    }
                    frame.onValue = !frame.onValue;
                    if (copyChanges(*slot)) {
                        frame.pending = slot;
                        return slot;
                    }
                }
            case Shape::Set:
                while (true) {
                    frame.index = frame.set.nextLive(frame.index);
                    if (frame.index >= frame.set.end()) {
                        return nullptr;
                    }
                    Value* slot = &frame.set.at(frame.index++).key;
                    if (copyChanges(*slot)) {
                        frame.pending = slot;
                        return slot;
                    }
                }
            case Shape::Sequence:
            case Shape::DequeBacked:
            case Shape::Pair:
            case Shape::Object:
                if (!frame.elements.mayHoldHeap()) {
                    return nullptr;  // plain values only: the block copy was the whole copy
                }
                while (frame.index < frame.elements.size()) {
                    const Value* slot = &frame.elements[frame.index++];
                    if (copyChanges(*slot)) {
                        return slot;
                    }
                }
                return nullptr;
            case Shape::Enum:
            case Shape::Leaf:
                break;
        }
        return nullptr;
    }

    // Stores the copy of the slot that nextSlot returned last.
    static void replace(Frame& frame, Value copied) {
        if (frame.shape == Shape::Map || frame.shape == Shape::Set) {
            *frame.pending = std::move(copied);
        } else {
            static_cast<void>(frame.elements.set(frame.index - 1, std::move(copied)));
        }
    }

    static Value close(Frame& frame) {
        switch (frame.shape) {
            case Shape::Sequence:
                if (frame.kind == ValueKind::Array) {
                    return ArrayValue::make(frame.type, std::move(frame.elements));
                }
                return ListValue::make(frame.type, std::move(frame.elements));
            case Shape::DequeBacked: {
                std::deque<Value> elements(frame.elements.begin(), frame.elements.end());
                if (frame.kind == ValueKind::Stack) {
                    return StackValue::make(frame.type, std::move(elements));
                }
                if (frame.kind == ValueKind::Queue) {
                    return QueueValue::make(frame.type, std::move(elements));
                }
                return DequeValue::make(frame.type, std::move(elements));
            }
            case Shape::Pair:
                return PairValue::make(frame.type, frame.elements[0], frame.elements[1]);
            case Shape::Map:
                return MapValue::make(frame.type, std::move(frame.map));
            case Shape::Set:
                return SetValue::make(frame.type, std::move(frame.set));
            case Shape::Object:
                frame.object->values = std::move(frame.elements);
                return ObjectValue::fromCopy(std::move(*frame.object));
            case Shape::Enum:
            case Shape::Leaf:
                break;
        }
        return {};
    }

    std::vector<Frame> frames_;
};

}  // namespace

bool equal(const Value& left, const Value& right) {
    // Two strings (map keys, the common case) are compared without a walk.
    if (left.kind() == ValueKind::String && right.kind() == ValueKind::String) {
        return left.sameReference(right) || equalStrings(heapAs<StringValue>(left), heapAs<StringValue>(right));
    }
    return EqualityWalk(0).run(left, right);
}

// A leaf (a string key, a number) is hashed before any walk is made: the
// walk's deque allocates even while empty.
std::int32_t hash(const Value& value) { return hashDescends(value) ? HashWalk().run(value) : leafHash(value); }

std::int32_t orderedHash(std::int32_t seed, std::span<const Value> values) {
    std::int32_t h = seed;
    for (const Value& value : values) {
        h = base::hashCombine(h, hash(value));
    }
    return h;
}

bool equalLists(std::span<const Value> left, std::span<const Value> right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t index = 0; index < left.size(); ++index) {
        if (!equal(left[index], right[index])) {
            return false;
        }
    }
    return true;
}

bool equalMaps(const MapValue& left, const MapValue& right) { return EqualityWalk(0).runMaps(left, right); }

bool equalSets(const SetValue& left, const SetValue& right) { return EqualityWalk(0).sets(left, right); }

Value copyHeap(const Value& value) {
    // A string, an enum or a class object is its own copy: no walk to set up.
    return copyChanges(value) ? CopyWalk().run(value) : value;
}

namespace {

// Whether a copy of the value would differ from the value itself only in
// being new: a container without observers, an object without observers or
// host object. The other kinds are shared by copy or re-wrapped cheaply.
struct CopyIsOnlyNew : ValueVisitor<CopyIsOnlyNew, bool> {
    static bool visitValue(const Value&) noexcept { return false; }
    static bool visitContainer(const Value& value) noexcept {
        return heapAs<ContainerValue>(value).observations() == nullptr;
    }
    static bool visitBuilder(const Value&) noexcept { return false; }
    static bool visitObject(const Value& value) noexcept {
        const auto& object = heapAs<ObjectValue>(value);
        return object.observations() == nullptr && !object.hasHost();
    }
};

[[nodiscard]] bool copyIsOnlyNew(const Value& value) { return CopyIsOnlyNew().visit(value); }

}  // namespace

Value copyHeapHandedOver(Value&& value) {
    if (!copyChanges(value) || (value.heap()->soleReference() && copyIsOnlyNew(value))) {
        return std::move(value);
    }
    return copyHeap(value);
}

std::vector<Value> copyList(std::span<const Value> values) {
    std::vector<Value> copies;
    copies.reserve(values.size());
    for (const Value& value : values) {
        copies.push_back(copy(value));
    }
    return copies;
}

namespace {

struct TypeOf : ValueVisitor<TypeOf, RuntimeType> {
    [[noreturn]] static RuntimeType visitEmpty(const Value&) { throw base::MissingValueError(); }
    [[noreturn]] static RuntimeType visitNull(const Value&) { noBuiltinType(); }
    static RuntimeType visitBoolean(const Value&) { return RuntimeTypes::booleanType(); }
    static RuntimeType visitInteger(const Value&) { return RuntimeTypes::integerType(); }
    static RuntimeType visitLong(const Value&) { return RuntimeTypes::longType(); }
    static RuntimeType visitFloat(const Value&) { return RuntimeTypes::floatType(); }
    static RuntimeType visitDouble(const Value&) { return RuntimeTypes::doubleType(); }
    static RuntimeType visitCodePoint(const Value&) { return RuntimeTypes::codePointType(); }
    static RuntimeType visitString(const Value&) { return RuntimeTypes::stringType(); }
    static RuntimeType visitContainer(const Value& value) { return heapAs<ContainerValue>(value).type(); }
    static RuntimeType visitRange(const Value& value) { return heapAs<RangeValue>(value).type(); }
    static RuntimeType visitNativeIterator(const Value& value) { return heapAs<NativeIteratorValue>(value).type(); }
    static RuntimeType visitOpaque(const Value& value) { return heapAs<OpaqueValue>(value).type(); }
    static RuntimeType visitOpaqueResource(const Value& value) { return heapAs<OpaqueResource>(value).type(); }
    static RuntimeType visitClosure(const Value& value) { return heapAs<ClosureValue>(value).functionType(); }
    static RuntimeType visitEnum(const Value& value) { return heapAs<EnumValue>(value).type(); }
    static RuntimeType visitObject(const Value& value) { return heapAs<ObjectValue>(value).type(); }
    static RuntimeType visitClass(const Value& value) { return heapAs<ClassValue>(value).type(); }
    static RuntimeType visitField(const Value& value) { return heapAs<FieldValue>(value).type(); }
    static RuntimeType visitFieldContext(const Value& value) { return heapAs<FieldContextValue>(value).type(); }
};

struct SizeOf : ValueVisitor<SizeOf, std::int32_t> {
    [[noreturn]] static std::int32_t visitValue(const Value&) {
        throw base::StateError(std::string("value has no size"));
    }
    [[noreturn]] static std::int32_t visitEmpty(const Value&) { throw base::MissingValueError(); }
    static std::int32_t visitString(const Value& value) { return count(heapAs<StringValue>(value).text().size()); }
    static std::int32_t visitSequence(const Value& value) {
        return count(heapAs<ListBackedValue>(value).list().size());
    }
    static std::int32_t visitMap(const Value& value) { return count(heapAs<MapValue>(value).map().size()); }
    static std::int32_t visitSet(const Value& value) { return count(heapAs<SetValue>(value).set().size()); }
    static std::int32_t visitDequeBacked(const Value& value) {
        return count(heapAs<DequeBackedContainer>(value).deque().size());
    }
    static std::int32_t visitRange(const Value& value) { return heapAs<RangeValue>(value).size(); }
    static std::int32_t visitBuilder(const Value& value) { return count(heapAs<BuilderValue>(value).value().size()); }

private:
    static std::int32_t count(std::size_t n) noexcept { return static_cast<std::int32_t>(n); }
};

}  // namespace

RuntimeType runtimeType(const Value& value) { return TypeOf().visit(value); }

const core::BuiltinTypeId& builtinType(const Value& value) {
    const core::BuiltinTypeId* id = runtimeType(value).builtinId();
    if (id == nullptr) {
        noBuiltinType();
    }
    return *id;
}

std::int32_t size(const Value& value) { return SizeOf().visit(value); }

bool mapContains(const MapValue& map, const Value& key) { return map.map().containsKey(key); }

Value mapGet(const MapValue& map, const Value& key) {
    const Value* stored = map.map().get(key);
    if (stored == nullptr) {
        throw base::StateError(std::string("map key lookup invariant violated"));
    }
    return *stored;
}

Value mapGetOrNull(const MapValue& map, const Value& key) {
    const Value* stored = map.map().get(key);
    return stored == nullptr ? Value::null() : *stored;
}

Value mapPut(MapValue& map, const Value& key, const Value& value) {
    // An equal key already there stays: only a new key needs a copy of its own.
    return map.map().put(key, copy(value), &copy);
}

bool setAdd(SetValue& set, const Value& element) { return set.set().add(copy(element)); }

}  // namespace vesk::truffle::RuntimeValues
