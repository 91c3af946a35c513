#pragma once

#include <memory>
#include <vector>

#include <QtWidgets/QWidget>

#include "ui/component/table.hpp"

namespace vesk::testing {

// One proxy of the proxy table.
struct ProxyRow {
    QString name;
    QString localBaseUrl;
    bool connected;
    bool operator==(const ProxyRow&) const = default;
};

// The proxy list as a table sorted by name, descending: the name and the
// Local Base URL as text, the state as a tag and the action as a button in
// widget cells, made for each report as the kit would.
class TableScene final : public QWidget {
public:
    TableScene();
    TableScene(const TableScene&) = delete;
    TableScene& operator=(const TableScene&) = delete;
    ~TableScene() override;

    [[nodiscard]] ui::component::Table<ProxyRow>& table() const noexcept { return *table_; }

private:
    void answer(const ui::component::Table<ProxyRow>::Slots& slotList, std::uint64_t generation);

    ui::component::Table<ProxyRow>* table_;
    // The widgets of the last answer: the scene's, as the kit's are its own.
    std::vector<std::unique_ptr<QWidget>> nodes_;
};

}  // namespace vesk::testing
