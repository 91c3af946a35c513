#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "ui/component/closeable.hpp"
#include "ui/component/component_config.hpp"
#include "ui/component/configuration_connection.hpp"
#include "ui/component/content_ownership.hpp"
#include "ui/component/property.hpp"
#include "ui/component/stack_pane.hpp"

namespace vesk::ui::component {

// The scope root of configuration and theme: a stack pane that holds one
// content widget (at the bottom, index 0) and carries, for everything below
// it, an optional configuration and the theme's CSS. It keeps both as CSS on
// itself: the inline style (theme declarations, then the font declarations
// of the effective configuration), the stylesheet list ("components.css",
// the generated size and radius sheet, an optional extra sheet) and the
// pseudo-class "themed" while the theme is not blank.
//
// Everything runs on the UI thread except publishTheme, which any thread may
// call. Ownership of the content: OWNED content is closed (Util::closeTree)
// and ended when it is replaced or dropped; EXTERNAL content is handed back
// parentless to its owner, also when the provider itself ends.
class ConfigProvider : public StackPane, public Closeable {
public:
    // One theme change waiting for the UI thread.
    struct Publication {
        std::int64_t epoch;
        std::string css;
        bool operator==(const Publication&) const = default;
    };

    explicit ConfigProvider(ContentOwnership ownership, QWidget* parent = nullptr);
    ConfigProvider(QWidget* content, ContentOwnership ownership, QWidget* parent = nullptr);
    ~ConfigProvider() override;

    // Replaces the content. After close() only null is accepted ("Component
    // scope is closed"). A failure closing OWNED content propagates after it
    // has left; the new content is then not inserted.
    void setContent(QWidget* node);
    [[nodiscard]] QWidget* getContent() const noexcept { return content_; }
    [[nodiscard]] ContentOwnership ownership() const noexcept { return ownership_; }

    // None inherits. After close(): "Component scope is closed".
    void setConfig(std::optional<ComponentConfig> config);
    [[nodiscard]] const std::optional<ComponentConfig>& getConfig() const noexcept { return config_.get(); }
    [[nodiscard]] const ObservableValue<std::optional<ComponentConfig>>& configProperty() const noexcept {
        return config_;
    }
    [[nodiscard]] ComponentConfig getEffectiveConfig() const;

    void setThemeCss(std::string css);
    [[nodiscard]] const std::string& getThemeCss() const noexcept { return themeCss_.get(); }
    [[nodiscard]] const ObservableValue<std::string>& themeCssProperty() const noexcept { return themeCss_; }

    // Hands over a new theme from any thread. Off the UI thread publications
    // are coalesced: one apply step is posted, and it applies the latest one.
    // A publication made before the provider moved to another tree, before
    // clearTheme() or before close() is dropped.
    void publishTheme(std::string css);
    // Drops pending publications, then clears the theme. After close():
    // "Component scope is closed".
    void clearTheme();

    // Sets or (none) removes the extra stylesheet, a library resource; an
    // unknown name is the null error "Stylesheet resource not found: " and the
    // name.
    void setStylesheet(const std::optional<std::string>& name);

    [[nodiscard]] bool isClosed() const noexcept { return closed_; }
    // Marks the scope closed, drops pending publications, stops following the
    // configuration and drops the content (closing it when OWNED). Both
    // steps run; the first failure is raised, a later one suppressed in it.
    void close() override;

private:
    void refreshStyle();
    void refreshSubscription();
    void applyPending();
    void requireOpen() const;

    Property<std::string> themeCss_{this, "themeCss", std::string()};
    Property<std::optional<ComponentConfig>> config_{this, "config", std::nullopt};
    ConfigurationConnection connection_;
    std::optional<ComponentConfig> appliedConfig_;
    std::optional<std::string> configStylesheet_;
    std::optional<std::string> customStylesheet_;
    QPointer<QWidget> content_;
    const ContentOwnership ownership_;
    // Taken on the UI thread; publishTheme posts its apply step through it.
    const QPointer<QObject> self_;

    // Guard pending_, epoch_ and closed_ against publishing threads; epoch_
    // is also read without the lock.
    mutable std::mutex lock_;
    std::optional<Publication> pending_;
    std::atomic<std::int64_t> epoch_ = 0;
    bool closed_ = false;

    ScopedSubscription themeWatch_;
    // The root of the tree the provider is in: a move to another tree voids
    // pending publications.
    QPointer<QWidget> scene_;
    ScopedSubscription sceneWatch_;
};

}  // namespace vesk::ui::component
