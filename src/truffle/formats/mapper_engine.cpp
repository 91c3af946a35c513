#include "truffle/formats/mapper_engine.hpp"

#include "truffle/formats/guest_value_model.hpp"
#include "truffle/formats/serialization_runtime.hpp"
#include "truffle/formats/shape_reader.hpp"
#include "truffle/formats/shape_writer.hpp"

namespace vesk::truffle {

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

template <typename Plan>
std::shared_ptr<const Plan> MapperEngine::plan(Plans<Plan>& plans, const JacksonDataRuntime& format,
                                               RuntimeValues::RuntimeType type) {
    const std::scoped_lock lock(lock_);
    const PlanKey key{&format, type};
    if (const auto found = plans.find(key); found != plans.end()) {
        return found->second;
    }
    ShapePtr shape;
    try {
        shape = serialization_.shape(type);
    } catch (const ShapeFailure& failure) {
        throw format.shapeFailure(failure.code(), base::messageOf(failure), failure.path());
    }
    auto made = std::make_shared<const Plan>(format, std::move(shape));
    plans.emplace(key, made);
    return made;
}

std::shared_ptr<const ReaderPlan> MapperEngine::reader(const JacksonDataRuntime& format,
                                                       RuntimeValues::RuntimeType type) {
    return plan(readers_, format, type);
}

std::shared_ptr<const WriterPlan> MapperEngine::writer(const JacksonDataRuntime& format,
                                                       RuntimeValues::RuntimeType type) {
    return plan(writers_, format, type);
}

std::size_t MapperEngine::readerCount() const {
    const std::scoped_lock lock(lock_);
    return readers_.size();
}

std::size_t MapperEngine::writerCount() const {
    const std::scoped_lock lock(lock_);
    return writers_.size();
}

}  // namespace vesk::truffle
