#pragma once

#include <memory>

#include "jvm/host_class.hpp"
#include "jvm/method.hpp"

namespace vesk::jvm {

// The classes of the host class library that the object model itself needs,
// all in the bootstrap class space (`ClassSpace::bootstrap`).
struct Library {
    std::shared_ptr<const Class> object;
    std::shared_ptr<const Class> classClass;
    std::shared_ptr<const Class> charSequence;  // an interface String implements
    std::shared_ptr<const Class> string;
    std::shared_ptr<const Class> number;
    std::shared_ptr<const Class> boolean;
    std::shared_ptr<const Class> byte;
    std::shared_ptr<const Class> shortBox;
    std::shared_ptr<const Class> character;
    std::shared_ptr<const Class> integer;
    std::shared_ptr<const Class> longBox;
    std::shared_ptr<const Class> floatBox;
    std::shared_ptr<const Class> doubleBox;
    std::shared_ptr<const Class> enumBase;
    std::shared_ptr<const Class> autoCloseable;
    std::shared_ptr<const Class> throwable;
    std::shared_ptr<const Class> exception;
    std::shared_ptr<const Class> runtimeException;
    std::shared_ptr<const Class> runnable;
    std::shared_ptr<const Class> supplier;
    std::shared_ptr<const Class> consumer;
    std::shared_ptr<const Class> function;
    std::shared_ptr<const Class> biConsumer;
    std::shared_ptr<const Class> biFunction;
    std::shared_ptr<const Class> comparator;
    // The primitive classes, in descriptor order Z B S I J F D C V.
    std::shared_ptr<const Class> primitives[9];

    // The primitive class of a descriptor letter, or none.
    [[nodiscard]] std::shared_ptr<const Class> primitive(char letter) const noexcept;

    // The methods of the library's proxy-capable interfaces.
    static const Method runnableRun;
    static const Method supplierGet;
    static const Method consumerAccept;
    static const Method functionApply;
    static const Method biConsumerAccept;
    static const Method biFunctionApply;
    static const Method comparatorCompare;
    static const Method autoCloseableClose;
};

namespace detail {
[[nodiscard]] Library buildLibrary();
}  // namespace detail

// Built once, on first use, and never changed. Inline, so that a read on a
// call path is the initialisation guard's test rather than a call.
[[nodiscard]] inline const Library& library() {
    static const Library lib = detail::buildLibrary();
    return lib;
}

}  // namespace vesk::jvm
