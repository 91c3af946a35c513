#include "truffle/values/string_value.hpp"

#include "base/text.hpp"

namespace vesk::truffle::RuntimeValues {

namespace {

// The thread's freed string objects, all of one size (the class is final).
// Trivially destructible, so strings released late in the thread's exit
// still find it; `Release` gives its blocks back to the allocator when the
// thread ends and sends later ones straight there.
struct FreedStrings {
    static constexpr std::size_t capacity = 32;

    struct Release {
        Release() noexcept = default;
        Release(const Release&) = delete;
        Release& operator=(const Release&) = delete;
        ~Release();
    };

    void* blocks[capacity];
    std::size_t count = 0;
    bool releaseRegistered = false;
    bool closed = false;
};

constinit thread_local FreedStrings freed{};

FreedStrings::Release::~Release() {
    freed.closed = true;
    while (freed.count > 0) {
        ::operator delete(freed.blocks[--freed.count], sizeof(StringValue));
    }
}

}  // namespace

void* StringValue::operator new(std::size_t size) {
    if (freed.count > 0) {
        return freed.blocks[--freed.count];
    }
    return ::operator new(size);
}

void StringValue::operator delete(void* block, std::size_t size) noexcept {
    if (freed.count == FreedStrings::capacity || freed.closed) {
        ::operator delete(block, size);
        return;
    }
    if (!freed.releaseRegistered) [[unlikely]] {
        // Made on the first pass, destroyed when the thread ends.
        static thread_local const FreedStrings::Release release;
        freed.releaseRegistered = true;
    }
    freed.blocks[freed.count++] = block;
}

std::int32_t StringValue::computeHash() const noexcept {
    const std::int32_t hash = base::stringHash(std::u16string_view(text_));
    hash_.store(hashedBit | static_cast<std::uint32_t>(hash), std::memory_order_relaxed);
    return hash;
}

Ref<StringValue> StringValue::fromUtf8(std::string_view text) { return make(base::utf8ToUtf16(text)); }

}  // namespace vesk::truffle::RuntimeValues
