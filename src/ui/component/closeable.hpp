#pragma once

namespace vesk::ui::component {

// The closing contract of the library's components, links, connections and
// providers: close() releases what the object holds; closing again does
// nothing. A widget that holds resources implements it, so tree clean-up finds
// it by a type test.
class Closeable {
public:
    Closeable() = default;
    Closeable(const Closeable&) = delete;
    Closeable& operator=(const Closeable&) = delete;
    virtual ~Closeable() = default;

    virtual void close() = 0;
};

}  // namespace vesk::ui::component
