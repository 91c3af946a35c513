/*
 * Compiles and caches plans that convert between text and guest values, and runs them. The four
 * lookup methods meet in `plan`, which searches one map under the lock and, on a miss, fetches the
 * type's shape, builds the plan and stores it. Callers get a shared pointer to a const plan and
 * run it outside the lock. Each run creates its own model object and passes it with the stored
 * format and shape, or the XML plan, to the matching decode or encode function.
 */
#include "truffle/formats/mapper_engine.hpp"

#include "truffle/formats/guest_value_model.hpp"
#include "truffle/formats/serialization_runtime.hpp"
#include "truffle/formats/shape_reader.hpp"
#include "truffle/formats/shape_writer.hpp"
#include "truffle/formats/xml_codes.hpp"
#include "truffle/formats/xml_reader.hpp"
#include "truffle/formats/xml_writer.hpp"

namespace vesk::truffle {

// The model binds this call's factory and state and ends with the call, so one cached plan can
// serve callers with different states.
RuntimeValues::Value ReaderPlan::read(std::u16string_view source, const GuestValueFactory& factory,
                                      execution::ExecutionState& state) const {
    GuestReadModel model(factory, state);
    return decode(format_, source, *shape_, model);
}

RuntimeValues::Value ReaderPlan::readUtf8(std::string_view source, const GuestValueFactory& factory,
                                          execution::ExecutionState& state) const {
    GuestReadModel model(factory, state);
    return decodeUtf8(format_, source, *shape_, model);
}

std::u16string WriterPlan::write(const RuntimeValues::Value& value) const {
    GuestWriteModel model;
    return encode(format_, value, *shape_, model);
}

std::string WriterPlan::writeUtf8(const RuntimeValues::Value& value) const {
    GuestWriteModel model;
    return encodeUtf8(format_, value, *shape_, model);
}

RuntimeValues::Value XmlReaderPlan::read(std::u16string_view source, const GuestValueFactory& factory,
                                         execution::ExecutionState& state) const {
    GuestReadModel model(factory, state);
    return decodeXml(*plan_, source, model);
}

std::u16string XmlWriterPlan::write(const RuntimeValues::Value& value) const {
    GuestWriteModel model;
    return encodeXml(*plan_, value, model);
}

// The lock is held from the lookup through compilation, so two threads asking for the same key get
// the same plan, compiled once. The mutex is not recursive: neither `shape` nor `make` may call
// back into a method of this engine that locks.
template <typename Plan, typename Make, typename Recode>
std::shared_ptr<const Plan> MapperEngine::plan(Plans<Plan>& plans, PlanKey key, Make make, Recode recode) {
    const std::scoped_lock lock(lock_);
    if (const auto found = plans.find(key); found != plans.end()) {
        return found->second;
    }
    std::shared_ptr<const Plan> made;
    try {
        // Both the shape lookup and `make` are inside the try, so a `ShapeFailure` from either is
        // recoded. The throw leaves before `emplace`, and the map stays unchanged.
        made = make(serialization_.shape(key.type));
    } catch (const ShapeFailure& failure) {
        throw recode(failure);
    }
    plans.emplace(key, made);
    return made;
}

namespace {

// The format is captured by reference and the plan keeps a reference too, so the format must
// outlive each plan made for it.
template <typename Plan>
auto jacksonPlan(const JacksonDataRuntime& format) {
    return [&format](ShapePtr shape) { return std::make_shared<const Plan>(format, std::move(shape)); };
}

// Code, message and path pass through unchanged; the format decides which failure they become.
auto jacksonRecode(const JacksonDataRuntime& format) {
    return [&format](const ShapeFailure& failure) {
        return format.shapeFailure(failure.code(), base::messageOf(failure), failure.path());
    };
}

}  // namespace

// Shared by both XML directions. The null format in the key is harmless to the other formats,
// because the XML plans have maps of their own.
template <typename Plan>
std::shared_ptr<const Plan> MapperEngine::xmlPlan(Plans<Plan>& plans, RuntimeValues::RuntimeType type) {
    const auto make = [this](ShapePtr shape) {
        // Lets the XML compiler ask which fields carry the `XmlAttribute` mark without knowing the
        // serialization runtime. It is called during `compile`, thus with the engine's lock held.
        const XmlPlan::AttributeTest isAttribute = [this](const AggregateShape& owner, const FieldShape& field) {
            return serialization_.fieldCarries("std.xml", "XmlAttribute", owner, field);
        };
        return std::make_shared<const Plan>(XmlPlan::compile(std::move(shape), isAttribute));
    };
    const auto recode = [](const ShapeFailure& failure) {
        return XmlCodes::shapeFailure(failure.code(), base::messageOf(failure), failure.path());
    };
    return plan(plans, PlanKey{nullptr, type}, make, recode);
}

// The key holds the format's address, so the same type read through two format instances gets two
// separate plans.
std::shared_ptr<const ReaderPlan> MapperEngine::reader(const JacksonDataRuntime& format,
                                                       RuntimeValues::RuntimeType type) {
    return plan(readers_, PlanKey{&format, type}, jacksonPlan<ReaderPlan>(format), jacksonRecode(format));
}

std::shared_ptr<const WriterPlan> MapperEngine::writer(const JacksonDataRuntime& format,
                                                       RuntimeValues::RuntimeType type) {
    return plan(writers_, PlanKey{&format, type}, jacksonPlan<WriterPlan>(format), jacksonRecode(format));
}

std::shared_ptr<const XmlReaderPlan> MapperEngine::xmlReader(RuntimeValues::RuntimeType type) {
    return xmlPlan(xmlReaders_, type);
}

std::shared_ptr<const XmlWriterPlan> MapperEngine::xmlWriter(RuntimeValues::RuntimeType type) {
    return xmlPlan(xmlWriters_, type);
}

// Counts the entries of `readers_` across its formats; XML readers live in `xmlReaders_` and are
// not included. The lock is needed because another thread may be inserting.
std::size_t MapperEngine::readerCount() const {
    const std::scoped_lock lock(lock_);
    return readers_.size();
}

std::size_t MapperEngine::writerCount() const {
    const std::scoped_lock lock(lock_);
    return writers_.size();
}

}  // namespace vesk::truffle
