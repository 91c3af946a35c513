#pragma once

#include <cstdint>

#include "jvm/object.hpp"

// The C++ faces of the host library's interfaces that host code calls and
// that proxies implement. An object implements one of these exactly when its
// class descriptor implements the matching library interface.
namespace vesk::jvm {

class AutoCloseable {
public:
    virtual ~AutoCloseable() = default;
    virtual void close() = 0;
};

class Runnable {
public:
    virtual ~Runnable() = default;
    virtual void run() = 0;
};

class Supplier {
public:
    virtual ~Supplier() = default;
    virtual Ref get() = 0;
};

class Consumer {
public:
    virtual ~Consumer() = default;
    virtual void accept(const Ref& value) = 0;
};

class Function {
public:
    virtual ~Function() = default;
    virtual Ref apply(const Ref& value) = 0;
};

class BiConsumer {
public:
    virtual ~BiConsumer() = default;
    virtual void accept(const Ref& first, const Ref& second) = 0;
};

class BiFunction {
public:
    virtual ~BiFunction() = default;
    virtual Ref apply(const Ref& first, const Ref& second) = 0;
};

class Comparator {
public:
    virtual ~Comparator() = default;
    virtual std::int32_t compare(const Ref& first, const Ref& second) = 0;
};

}  // namespace vesk::jvm
