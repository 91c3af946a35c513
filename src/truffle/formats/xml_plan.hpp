#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "truffle/formats/data_shape.hpp"

// What the XML form of a type settles once, before any document: the root
// element's name and, for every aggregate reachable from the root, which
// fields are attributes and which are child elements, every name held to the
// XML name rule. Compiling refuses with a ShapeFailure ("VESK-SERIALIZATION-"
// NAME or ATTRIBUTE), which the format re-codes as "VESK-XML-".
namespace vesk::truffle {

class XmlPlan {
public:
    // The fields of one aggregate, each in field order; ignored fields are in
    // neither list. Lookups are by the serialized name as a document gives it.
    struct AggregatePlan {
        struct Attribute {
            const FieldShape* field;
            std::string segment;  // "@" + name: the path segment while reading it
        };
        std::vector<Attribute> attributes;
        std::vector<const FieldShape*> elements;
        std::unordered_map<std::u16string, const Attribute*> attributeNames;
        std::unordered_map<std::u16string, const FieldShape*> elementNames;
    };

    // Whether a field of an aggregate is marked as an XML attribute.
    using AttributeTest = std::function<bool(const AggregateShape&, const FieldShape&)>;

    [[nodiscard]] static std::shared_ptr<const XmlPlan> compile(ShapePtr shape, const AttributeTest& isAttribute);

    XmlPlan(const XmlPlan&) = delete;
    XmlPlan& operator=(const XmlPlan&) = delete;

    // The root shape, deferred shapes resolved.
    [[nodiscard]] const DataShape& shape() const noexcept { return *shape_; }
    [[nodiscard]] const std::string& rootName() const noexcept { return rootName_; }
    // A state error "XML aggregate plan is absent" for a shape the plan's
    // root does not reach.
    [[nodiscard]] const AggregatePlan& aggregate(const AggregateShape& shape) const;

private:
    XmlPlan() = default;

    ShapePtr root_;  // keeps the shape tree alive
    const DataShape* shape_ = nullptr;
    std::string rootName_;
    // Keyed by shape object: one shape per declared type within a tree.
    std::unordered_map<const AggregateShape*, std::unique_ptr<const AggregatePlan>> aggregates_;
};

// The XML name rule of serialized names: "_" or a letter (Lu, Ll, Lt, Lm, Lo)
// first, then "_", letters, decimal digits (Nd), "-" or "."; no prefixes.
// Refuses with "VESK-SERIALIZATION-NAME" at `path`.
void requireXmlName(std::string_view name, std::string path, std::string_view kind);

}  // namespace vesk::truffle
