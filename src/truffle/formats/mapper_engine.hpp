#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "truffle/formats/data_runtime.hpp"
#include "truffle/formats/data_shape.hpp"
#include "truffle/formats/xml_plan.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class ExecutionState;
}

// The frame every structured data format hangs in: for a format (the JSON or
// YAML engine instance) and a declared type it compiles a reader or a writer
// plan from the type's shape, once, and keeps it for the program's life.
// Plans run without the engine's lock and keep no state between calls.
namespace vesk::truffle {

class GuestValueFactory;
class SerializationRuntime;

// Decodes text of one format into guest values of one shape.
class ReaderPlan {
public:
    ReaderPlan(const JacksonDataRuntime& format, ShapePtr shape) noexcept
        : format_(format), shape_(std::move(shape)) {}
    [[nodiscard]] RuntimeValues::Value read(std::u16string_view source, const GuestValueFactory& factory,
                                            execution::ExecutionState& state) const;
    // The same over UTF-8 text.
    [[nodiscard]] RuntimeValues::Value readUtf8(std::string_view source, const GuestValueFactory& factory,
                                                execution::ExecutionState& state) const;

private:
    const JacksonDataRuntime& format_;
    ShapePtr shape_;
};

// Encodes guest values of one shape as text of one format.
class WriterPlan {
public:
    WriterPlan(const JacksonDataRuntime& format, ShapePtr shape) noexcept
        : format_(format), shape_(std::move(shape)) {}
    [[nodiscard]] std::u16string write(const RuntimeValues::Value& value) const;
    [[nodiscard]] std::string writeUtf8(const RuntimeValues::Value& value) const;

private:
    const JacksonDataRuntime& format_;
    ShapePtr shape_;
};

// Decodes XML text into guest values along one XML plan.
class XmlReaderPlan {
public:
    explicit XmlReaderPlan(std::shared_ptr<const XmlPlan> plan) noexcept : plan_(std::move(plan)) {}
    [[nodiscard]] RuntimeValues::Value read(std::u16string_view source, const GuestValueFactory& factory,
                                            execution::ExecutionState& state) const;

private:
    std::shared_ptr<const XmlPlan> plan_;
};

// Encodes guest values as XML documents along one XML plan.
class XmlWriterPlan {
public:
    explicit XmlWriterPlan(std::shared_ptr<const XmlPlan> plan) noexcept : plan_(std::move(plan)) {}
    [[nodiscard]] std::u16string write(const RuntimeValues::Value& value) const;

private:
    std::shared_ptr<const XmlPlan> plan_;
};

class MapperEngine {
public:
    explicit MapperEngine(SerializationRuntime& serialization) noexcept : serialization_(serialization) {}
    MapperEngine(const MapperEngine&) = delete;
    MapperEngine& operator=(const MapperEngine&) = delete;

    // The cached or newly compiled plan. A type without a shape throws the
    // shape failure re-coded under the format's family (FormatFailure) and
    // caches nothing, so the next call fails the same way.
    [[nodiscard]] std::shared_ptr<const ReaderPlan> reader(const JacksonDataRuntime& format,
                                                           RuntimeValues::RuntimeType type);
    [[nodiscard]] std::shared_ptr<const WriterPlan> writer(const JacksonDataRuntime& format,
                                                           RuntimeValues::RuntimeType type);

    // The XML plans, compiled separately for each direction; a failure of
    // the shape or of the plan is a FormatFailure coded "VESK-XML-".
    [[nodiscard]] std::shared_ptr<const XmlReaderPlan> xmlReader(RuntimeValues::RuntimeType type);
    [[nodiscard]] std::shared_ptr<const XmlWriterPlan> xmlWriter(RuntimeValues::RuntimeType type);

    // How many plans of each kind are cached.
    [[nodiscard]] std::size_t readerCount() const;
    [[nodiscard]] std::size_t writerCount() const;

private:
    // The format a plan is for: an engine, or null for XML.
    struct PlanKey {
        const JacksonDataRuntime* format;
        RuntimeValues::RuntimeType type;
        [[nodiscard]] bool operator==(const PlanKey&) const = default;
    };
    struct PlanKeyHash {
        [[nodiscard]] std::size_t operator()(const PlanKey& key) const noexcept {
            return std::hash<const void*>()(key.format) * 31 + std::hash<RuntimeValues::RuntimeType>()(key.type);
        }
    };
    template <typename Plan>
    using Plans = std::unordered_map<PlanKey, std::shared_ptr<const Plan>, PlanKeyHash>;

    // The cached plan, else `make(shape)` cached; a shape failure of either
    // becomes `recode(failure)` and caches nothing.
    template <typename Plan, typename Make, typename Recode>
    [[nodiscard]] std::shared_ptr<const Plan> plan(Plans<Plan>& plans, PlanKey key, Make make, Recode recode);
    template <typename Plan>
    [[nodiscard]] std::shared_ptr<const Plan> xmlPlan(Plans<Plan>& plans, RuntimeValues::RuntimeType type);

    SerializationRuntime& serialization_;
    mutable std::mutex lock_;
    Plans<ReaderPlan> readers_;
    Plans<WriterPlan> writers_;
    Plans<XmlReaderPlan> xmlReaders_;
    Plans<XmlWriterPlan> xmlWriters_;
};

}  // namespace vesk::truffle
