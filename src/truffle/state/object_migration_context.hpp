#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "truffle/state/migration_context.hpp"
#include "truffle/state/runtime_object_state.hpp"

namespace vesk::truffle {

// Carries one guest object from the schema its state has in the transaction
// (previous view) to the schema of a target layout (candidate view). Made by
// RuntimeObjectState::prepare; staged in a state transaction, its candidate
// view is the object's view in that transaction's chain, and the outermost
// commit publishes it. The converter stages through the MigrationContext
// operations; nothing touches the previous view or the published state.
// Used by the one thread that runs the transaction: no locking.
class RuntimeObjectState::MigrationContext final : public ::vesk::truffle::MigrationContext {
public:
    using Entry = std::pair<RuntimeValues::FieldKey, RuntimeValues::Value>;

    // Takes the snapshot: the previous view's present fields, then the
    // object's configured values whose field type the previous layout shares.
    MigrationContext(RuntimeValues::Value object, std::shared_ptr<RuntimeObjectState> state,
                     AggregateInfoPtr targetInfo, ViewPtr previousView, ViewPtr candidateView);

    [[nodiscard]] const RuntimeValues::Value& object() const noexcept { return object_; }
    [[nodiscard]] const std::shared_ptr<RuntimeObjectState>& state() const noexcept { return state_; }
    [[nodiscard]] const AggregateInfoPtr& targetInfo() const noexcept { return targetInfo_; }
    [[nodiscard]] const ViewPtr& previousView() const noexcept { return previousView_; }
    // Replaced by replace and by a transform of a shared cell; never published
    // before the commit, so replacing it is safe.
    [[nodiscard]] const ViewPtr& candidateView() const noexcept { return candidateView_; }
    [[nodiscard]] const std::vector<Entry>& snapshot() const noexcept { return snapshot_; }
    [[nodiscard]] bool active() const noexcept { return active_; }

    // ---- the converter's operations
    [[nodiscard]] core::CoreTypePtr objectType() const override;
    [[nodiscard]] core::CoreTypePtr targetType() const override;
    [[nodiscard]] std::shared_ptr<const execution::AnnotationRuntime> sourceAnnotations() const override;
    [[nodiscard]] std::shared_ptr<const execution::AnnotationRuntime> targetAnnotations() const override;
    [[nodiscard]] std::optional<std::u16string> variant() const override { return std::nullopt; }
    [[nodiscard]] RuntimeValues::Value readPayload(std::int32_t index, const core::CoreTypePtr& expected) const override;
    [[nodiscard]] std::optional<StateField> sourceField(std::string_view name) const override;
    [[nodiscard]] std::optional<StateField> targetField(std::string_view name) const override;
    [[nodiscard]] RuntimeValues::Value read(const RuntimeValues::FieldKey& key,
                                            const core::CoreTypePtr& expected) const override;
    void write(const RuntimeValues::FieldKey& key, const core::CoreTypePtr& type,
               const RuntimeValues::Value& value) override;
    void remove(const RuntimeValues::FieldKey& key) override;
    void replace(const RuntimeValues::Value& value) override;
    void close() noexcept override { active_ = false; }

    // ---- the transaction's questions
    // "migration state is no longer active" once closed.
    void requireActive() const;
    // A replacement, a written or a consumed field.
    [[nodiscard]] bool hasExplicitChanges() const noexcept;
    // A type plan, a dropped field or a field type that cannot migrate.
    [[nodiscard]] bool destructive() const;
    // destructive, or a target field without value, initializer or configuration.
    [[nodiscard]] bool requiresConverter() const;
    [[nodiscard]] bool shapeChanged() const;
    // Stages a commit-time converted value; a cell the previous view shares
    // is first given a copy of its own in the candidate.
    void stageTransform(const RuntimeValues::FieldKey& key, const RuntimeValues::Value& value);
    // The commit-time check that the converter covered every change.
    void validateCoverage() const;

private:
    [[nodiscard]] const Schema& previousSchema() const noexcept { return *previousView_->schema(); }
    [[nodiscard]] const Schema& candidateSchema() const noexcept { return *candidateView_->schema(); }
    // Whether `requested` accepts a declared type `declared` under `annotations`.
    [[nodiscard]] static bool accepts(const execution::AnnotationRuntime* annotations,
                                      const core::CoreTypePtr& requested, const core::CoreTypePtr& declared);
    [[nodiscard]] static bool contains(const std::vector<RuntimeValues::FieldKey>& keys,
                                       const RuntimeValues::FieldKey& key);
    static void add(std::vector<RuntimeValues::FieldKey>& keys, const RuntimeValues::FieldKey& key);
    // A candidate view over `schema` and `cells`, owned by the state.
    [[nodiscard]] ViewPtr candidate(SchemaPtr schema, std::vector<CellPtr> cells) const;

    RuntimeValues::Value object_;
    std::shared_ptr<RuntimeObjectState> state_;
    AggregateInfoPtr targetInfo_;
    ViewPtr previousView_;
    ViewPtr candidateView_;
    // The previous schema's layout, held so the source annotations stay valid.
    AggregateInfoPtr previousInfo_;
    std::vector<Entry> snapshot_;
    // Insertion-ordered key sets; a migration touches a handful of fields.
    std::vector<RuntimeValues::FieldKey> consumed_;
    std::vector<RuntimeValues::FieldKey> written_;
    bool replaced_ = false;
    bool active_ = true;
};

}  // namespace vesk::truffle
