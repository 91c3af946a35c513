#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "truffle/formats/data_value.hpp"
#include "truffle/formats/xml_plan.hpp"
#include "truffle/formats/xml_reader.hpp"
#include "truffle/formats/xml_writer.hpp"
#include "truffle/formats/format_fixtures.hpp"

// XML plans over the tests' shapes, and reading and writing DataValues.
namespace vesk::truffle::testing {

// A plan whose attribute fields are those named in `attributes` (by
// serialized name, in any aggregate).
inline std::shared_ptr<const XmlPlan> xmlPlan(ShapePtr shape, std::set<std::string> attributes = {}) {
    return XmlPlan::compile(std::move(shape), [attributes = std::move(attributes)](const AggregateShape&,
                                                                                 const FieldShape& field) {
        return attributes.contains(field.name);
    });
}

inline DataValue decodeXmlText(const XmlPlan& plan, std::u16string_view source) {
    DataValueModel model;
    return decodeXml(plan, source, model);
}

inline std::u16string encodeXmlText(const XmlPlan& plan, const DataValue& value) {
    DataValueModel model;
    return encodeXml(plan, value, model);
}

}  // namespace vesk::truffle::testing
