/*
 * Compiles a shape tree into tables that say how each aggregate is laid out in XML, refusing names
 * and attributes that do not fit. The compile step checks the root name, then walks the tree depth
 * first and enters one plan per aggregate in a map keyed by the shape's address. The plans hold
 * raw pointers to the fields of those shapes, so the finished plan keeps the root pointer for as
 * long as it lives. Later lookups go by the same address and compute nothing.
 */
#include "truffle/formats/xml_plan.hpp"

#include <QChar>
#include <QList>
#include <QString>

#include <unordered_set>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "truffle/formats/serialization_runtime.hpp"

namespace vesk::truffle {
namespace {

// Letter numbers and combining marks are not in the list: U+2160 (category Nl) is refused, and so
// is an "e" followed by the separate accent U+0301.
bool isLetter(uint codePoint) {
    const QChar::Category category = QChar::category(codePoint);
    return category == QChar::Letter_Uppercase || category == QChar::Letter_Lowercase ||
           category == QChar::Letter_Titlecase || category == QChar::Letter_Modifier ||
           category == QChar::Letter_Other;
}

bool isNameStart(uint codePoint) { return codePoint == U'_' || isLetter(codePoint); }

bool isNamePart(uint codePoint) {
    return isNameStart(codePoint) || codePoint == U'-' || codePoint == U'.' ||
           QChar::category(codePoint) == QChar::Number_DecimalDigit;
}

bool validName(std::string_view name) {
    // The conversion below would replace malformed bytes without a word, so they are refused
    // first.
    if (!base::isValidUtf8(name)) {
        return false;
    }
    // Whole code points are needed: a letter beyond U+FFFF would otherwise be tested as two
    // surrogates, neither of which is a letter.
    const QList<uint> codePoints =
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toUcs4();
    if (codePoints.empty() || !isNameStart(codePoints.front())) {
        return false;
    }
    for (qsizetype i = 1; i < codePoints.size(); ++i) {
        if (!isNamePart(codePoints[i])) {
            return false;
        }
    }
    return true;
}

// Unwraps nullables however deeply they nest, resolving at each level. The result refers into the
// given tree and lives no longer than it.
const DataShape& rootShapeOf(const DataShape& shape) {
    const DataShape& resolved = resolve(shape);
    return resolved.kind() == DataShape::Kind::Nullable ? rootShapeOf(*resolved.as<NullableShape>().value())
                                                        : resolved;
}

// Aggregates and enums bring their own serialized name; the other kinds have none and get a fixed
// one, so a nullable list has the root "sequence".
std::string rootNameOf(const DataShape& shape) {
    const DataShape& root = rootShapeOf(shape);
    switch (root.kind()) {
        case DataShape::Kind::Aggregate: return root.as<AggregateShape>().name();
        case DataShape::Kind::Enum: return root.as<EnumShape>().name();
        case DataShape::Kind::Sequence: return "sequence";
        case DataShape::Kind::Map: return "map";
        case DataShape::Kind::Scalar: return "value";
        case DataShape::Kind::Nullable:
        case DataShape::Kind::Deferred: break;  // unwrapped above
    }
    throw base::StateError("serialization shape is unresolved");
}

// Nullability does not matter, only what lies beneath it: a nullable enum passes, a nullable
// sequence does not.
bool attributeCompatible(const DataShape& shape) {
    const DataShape& resolved = resolve(shape);
    switch (resolved.kind()) {
        case DataShape::Kind::Nullable: return attributeCompatible(*resolved.as<NullableShape>().value());
        case DataShape::Kind::Scalar:
        case DataShape::Kind::Enum: return true;
        case DataShape::Kind::Sequence:
        case DataShape::Kind::Map:
        case DataShape::Kind::Aggregate:
        case DataShape::Kind::Deferred: return false;
    }
    return false;
}

}  // namespace

void requireXmlName(std::string_view name, std::string path, std::string_view kind) {
    if (!validName(name)) {
        throw ShapeFailure("VESK-SERIALIZATION-NAME",
                           "invalid XML " + std::string(kind) + " name '" + std::string(name) + "'", std::move(path));
    }
}

namespace {

// XML reserves names that begin with "xml" in any case: "xmlns" declares a
// namespace and would read back as one, not as the field.
void requireAttributeName(const std::string& name) {
    // Folds ASCII letters only, so the result does not depend on the locale.
    const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    if (name.size() >= 3 && lower(name[0]) == 'x' && lower(name[1]) == 'm' && lower(name[2]) == 'l') {
        throw ShapeFailure("VESK-SERIALIZATION-NAME", "invalid XML attribute name '" + name + "'", "$." + name);
    }
}

using Aggregates = std::unordered_map<const AggregateShape*, std::unique_ptr<const XmlPlan::AggregatePlan>>;

// The state of one compile run. The test and the map belong to the caller; only the set of
// deferred shapes is the walk's own.
struct Visit {
    const XmlPlan::AttributeTest& isAttribute;
    Aggregates& aggregates;
    // Deferred shapes met so far: a recursion that passes through no
    // aggregate ends at the second meeting too.
    std::unordered_set<const DataShape*> deferred;
};

// Depth first; an aggregate's plan is entered before its element fields are
// visited, which ends the walk through self-referring types.
void visit(const DataShape& declared, Visit& walk) {
    // Tested on the declared shape, before resolving, because resolving would hide that it was
    // deferred.
    if (declared.kind() == DataShape::Kind::Deferred && !walk.deferred.insert(&declared).second) {
        return;
    }
    const DataShape& shape = resolve(declared);
    switch (shape.kind()) {
        case DataShape::Kind::Nullable: visit(*shape.as<NullableShape>().value(), walk); return;
        case DataShape::Kind::Sequence: visit(*shape.as<SequenceShape>().element(), walk); return;
        case DataShape::Kind::Map:
            // Keys are walked as well as values, since a map key may itself be an aggregate that
            // needs a plan.
            visit(*shape.as<MapShape>().key(), walk);
            visit(*shape.as<MapShape>().value(), walk);
            return;
        case DataShape::Kind::Scalar:
        case DataShape::Kind::Enum:
        case DataShape::Kind::Deferred: return;
        case DataShape::Kind::Aggregate: break;
    }
    const auto& aggregate = shape.as<AggregateShape>();
    if (walk.aggregates.contains(&aggregate)) {
        return;
    }
    auto plan = std::make_unique<XmlPlan::AggregatePlan>();
    for (const FieldShape& field : aggregate.fields()) {
        // An ignored field is neither name-checked nor walked, so an aggregate reachable only
        // through it gets no plan.
        if (field.ignored) {
            continue;
        }
        requireXmlName(field.name, "$." + field.name, "field");
        if (walk.isAttribute(aggregate, field)) {
            if (!attributeCompatible(*field.shape)) {
                throw ShapeFailure("VESK-SERIALIZATION-ATTRIBUTE", "XML attribute requires a scalar or enum field",
                                   "$." + field.name);
            }
            // Only attributes are held to this: a field "xmlData" is accepted as an element and
            // refused as an attribute.
            requireAttributeName(field.name);
            plan->attributes.push_back({&field, "@" + field.name});
        } else {
            plan->elements.push_back(&field);
        }
    }
    // The lists are complete: the maps may point into them.
    for (const XmlPlan::AggregatePlan::Attribute& attribute : plan->attributes) {
        // Keys are UTF-16 because the reader hands out local names in that form.
        plan->attributeNames.emplace(base::utf8ToUtf16(attribute.field->name), &attribute);
    }
    for (const FieldShape* field : plan->elements) {
        plan->elementNames.emplace(base::utf8ToUtf16(field->name), field);
    }
    // Copied because the next line moves the plan away, leaving the local pointer null while the
    // loop still needs the list.
    const std::vector<const FieldShape*> elements = plan->elements;
    walk.aggregates.emplace(&aggregate, std::move(plan));
    for (const FieldShape* field : elements) {
        visit(*field->shape, walk);
    }
}

}  // namespace

std::shared_ptr<const XmlPlan> XmlPlan::compile(ShapePtr shape, const AttributeTest& isAttribute) {
    std::shared_ptr<XmlPlan> plan(new XmlPlan());
    // Points at the resolved shape, not at the handle, so moving the handle into the plan below
    // does not disturb it.
    plan->shape_ = &resolve(*shape);
    plan->rootName_ = rootNameOf(*plan->shape_);
    // Checked before the walk, so a bad root name is reported ahead of any bad field name.
    requireXmlName(plan->rootName_, "$", "root");
    Visit walk{isAttribute, plan->aggregates_, {}};
    visit(*shape, walk);
    plan->root_ = std::move(shape);
    return plan;
}

// Found by identity, not by content: an equal aggregate from another tree is absent here.
const XmlPlan::AggregatePlan& XmlPlan::aggregate(const AggregateShape& shape) const {
    const auto found = aggregates_.find(&shape);
    if (found == aggregates_.end()) {
        throw base::StateError("XML aggregate plan is absent");
    }
    return *found->second;
}

}  // namespace vesk::truffle
