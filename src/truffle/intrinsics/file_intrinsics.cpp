#include "truffle/intrinsics/file_intrinsics.hpp"

#include <array>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "execution/host_services.hpp"
#include "execution/io_error.hpp"
#include "execution/resource_scope.hpp"
#include "truffle/intrinsics/host_capabilities.hpp"
#include "truffle/intrinsics/host_streams.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/intrinsic_results.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/values/byte_sequence.hpp"
#include "truffle/values/scoped_resource.hpp"

namespace vesk::truffle {
namespace {

namespace RV = RuntimeValues;
using abi::IntrinsicId;
using IntrinsicOperands::argument;
using RV::Value;

// The host object of a file: the platform reader or writer, which the run's
// resource scope closes.
class FileHost : public RuntimeValues::ScopedHost {
public:
    explicit FileHost(std::string path) : path_(std::move(path)) {}

    [[nodiscard]] const std::string& path() const noexcept { return path_; }

private:
    const std::string path_;
};

class ReaderHost final : public FileHost {
public:
    ReaderHost(std::string path, std::unique_ptr<PlatformByteReader> reader)
        : FileHost(std::move(path)), reader_(std::move(reader)) {}
    [[nodiscard]] PlatformByteReader& reader() const noexcept { return *reader_; }

    void close() override { reader_->close(); }

private:
    const std::unique_ptr<PlatformByteReader> reader_;
};

class WriterHost final : public FileHost {
public:
    WriterHost(std::string path, std::unique_ptr<PlatformFileWriter> writer)
        : FileHost(std::move(path)), writer_(std::move(writer)) {}
    [[nodiscard]] PlatformFileWriter& writer() const noexcept { return *writer_; }

    void close() override { writer_->close(); }

private:
    const std::unique_ptr<PlatformFileWriter> writer_;
};

[[noreturn]] void throwFileException(const IntrinsicCall& call, std::string_view kind, std::string_view operation,
                                     std::string message, std::string path) {
    throw IntrinsicResults::factory(call).fileException({kind, operation, std::move(message), std::move(path)},
                                                        IntrinsicResults::state(call), call.location);
}

// Throws the FileException of a platform file failure; returns for any other.
void throwIfFileFailure(const IntrinsicCall& call, const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformFileException& file) {
        throwFileException(call, name(file.failure()), name(file.operation()), base::messageOf(file), file.path());
    } catch (...) {
    }
}

// Runs a file operation with the run's lock lent out. Platform file failures
// (also the cause of a failed resource close) become FileExceptions; a host
// I/O failure becomes a catchable `Exception`; anything else passes as it came.
template <typename Operation>
decltype(auto) guarded(const IntrinsicCall& call, Operation&& operation) {
    try {
        return IntrinsicResults::state(call).callbacks().hostCall(std::forward<Operation>(operation));
    } catch (const execution::ResourceCloseException& failure) {
        if (failure.cause() != nullptr) {
            throwIfFileFailure(call, failure.cause());
        }
        throw;
    } catch (const execution::IoError&) {
        IntrinsicResults::throwHostException(call, std::current_exception());
    } catch (...) {
        throwIfFileFailure(call, std::current_exception());
        throw;
    }
}

const FileSystem& fileSystemOf(const IntrinsicCall& call) {
    const auto* capabilities =
        dynamic_cast<const FileAndClockCapabilities*>(IntrinsicResults::context(call).platform().get());
    if (capabilities == nullptr || capabilities->fileSystem() == nullptr) {
        execution::failUnavailable(execution::PlatformCapability::FILE_SYSTEM);
    }
    return *capabilities->fileSystem();
}

// The file behind a FileReaderValue or FileWriterValue: the resource value of
// its one field. The value keeps its host object after the close, so a later
// read or write reaches the closed platform object and fails CLOSED.
const RV::ScopedResource& fileOf(const Value& value) {
    if (const auto* object = RV::asObject(value)) {
        const Value field = object->rawField();
        if (field.kind() == RV::ValueKind::OpaqueResource) {
            const auto& resource = field.as<RV::OpaqueResource>().resource();
            if (const auto* file = dynamic_cast<const RV::ScopedResource*>(resource.get())) {
                return *file;
            }
        }
    }
    internalFailure("file resource host value is unavailable");
}

template <typename Host>
Host& hostOf(const Value& value) {
    if (auto* host = dynamic_cast<Host*>(fileOf(value).hostValue().get())) {
        return *host;
    }
    internalFailure("file resource host value is unavailable");
}

// The new file as an object of the call's type over a resource value owned
// by the run's scope; a failed registration closes the file.
Value fileValue(const IntrinsicCall& call, const std::shared_ptr<FileHost>& host, std::string_view kind) {
    if (call.type == nullptr) {
        host->close();
        internalFailure("file runtime type is unavailable");
    }
    execution::ExecutionState& state = IntrinsicResults::state(call);
    const std::string name = std::string(kind) + "(" + host->path() + ")";
    std::shared_ptr<execution::ManagedResource> handle;
    try {
        handle = state.resources().registerResource(name, host);
    } catch (base::Failure& failure) {
        try {
            host->close();
        } catch (...) {
            failure.addSuppressed(std::current_exception());
        }
        throw;
    }
    const Value resource(RV::OpaqueResource::make(IntrinsicOperands::callType(call),
                                                  std::make_shared<RV::ScopedResource>(std::move(handle), host),
                                                  base::utf8ToUtf16(name)));
    return IntrinsicResults::factory(call).construct(*call.type, state, {&resource, 1});
}

// The path text of operand 0. One with an unpaired surrogate has no host form
// (the lossy one would name another file): INVALID_PATH.
std::string pathOperand(const IntrinsicCall& call, FileOperation operation) {
    base::Utf8Conversion path = base::utf16ToUtf8Checked(IntrinsicOperands::text(argument(call, 0)));
    if (!path.exact) {
        throwFileException(call, name(FileFailure::INVALID_PATH), name(operation),
                           path.text + ": path text holds an unpaired surrogate", path.text);
    }
    return std::move(path.text);
}

FileWriteMode writeModeOf(const std::string& name) {
    constexpr std::array modes{FileWriteMode::CREATE_NEW, FileWriteMode::REPLACE, FileWriteMode::APPEND};
    for (const FileWriteMode mode : modes) {
        if (truffle::name(mode) == name) {
            return mode;
        }
    }
    throw base::ArgumentError("unknown file write mode: " + name);
}

Value openRead(const IntrinsicCall& call) {
    const std::string path = pathOperand(call, FileOperation::OPEN_READ);
    const FileSystem& files = fileSystemOf(call);
    auto reader = guarded(call, [&] { return files.openRead(path); });
    return fileValue(call, std::make_shared<ReaderHost>(path, std::move(reader)), "FileReader");
}

Value openWrite(const IntrinsicCall& call) {
    const std::string path = pathOperand(call, FileOperation::OPEN_WRITE);
    const FileWriteMode mode = writeModeOf(base::utf16ToUtf8Lossy(IntrinsicOperands::text(argument(call, 1))));
    const FileSystem& files = fileSystemOf(call);
    auto writer = guarded(call, [&] { return files.openWrite(path, mode); });
    return fileValue(call, std::make_shared<WriterHost>(path, std::move(writer)), "FileWriter");
}

// One platform read: at most 64 KiB whatever is asked; null at the end.
Value read(const IntrinsicCall& call) {
    auto& host = hostOf<ReaderHost>(argument(call, 0));
    const std::int32_t maximumBytes = IntrinsicOperands::integer(argument(call, 1));
    if (maximumBytes < 1) {
        IntrinsicOperands::fail(call, execution::RuntimeErrorCode::INVALID_ARGUMENT, "maximumBytes must be positive");
    }
    PlatformRead chunk = guarded(call, [&] { return host.reader().read(maximumBytes); });
    if (chunk.isEof()) {
        return Value::null();
    }
    const auto length = static_cast<std::size_t>(chunk.length());
    std::vector<std::uint8_t> bytes = std::move(chunk).takeStorage();
    bytes.resize(length);
    return IntrinsicResults::bytes(call, std::move(bytes));
}

Value write(const IntrinsicCall& call) {
    auto& host = hostOf<WriterHost>(argument(call, 0));
    const auto content = RV::byteSequenceOf(argument(call, 1)).bytes();
    return Value::ofInteger(guarded(call, [&] { return host.writer().write(content); }));
}

Value flush(const IntrinsicCall& call) {
    auto& host = hostOf<WriterHost>(argument(call, 0));
    guarded(call, [&] { host.writer().flush(); });
    return {};
}

Value sync(const IntrinsicCall& call) {
    auto& host = hostOf<WriterHost>(argument(call, 0));
    const std::string mode = base::utf16ToUtf8Lossy(IntrinsicOperands::text(argument(call, 1)));
    if (mode != "DATA" && mode != "DATA_AND_METADATA") {
        throw base::ArgumentError("unknown file sync mode: " + mode);
    }
    guarded(call, [&] { host.writer().sync(mode == "DATA_AND_METADATA"); });
    return {};
}

// Through the run's scope, which then no longer closes it at the end; closing
// again does nothing.
Value close(const IntrinsicCall& call) {
    const RV::ScopedResource& file = fileOf(argument(call, 0));
    guarded(call, [&] { file.handle().close(); });
    return {};
}

// The write runs with the run's lock lent out: syncing can take a while.
Value writeAtomic(const IntrinsicCall& call) {
    const std::string path = pathOperand(call, FileOperation::OPEN_WRITE);
    const auto content = RV::byteSequenceOf(argument(call, 1)).bytes();
    const FileSystem& files = fileSystemOf(call);
    guarded(call, [&] { files.replace(path, content); });
    return {};
}

constexpr std::array bindings{
    IntrinsicBinding{IntrinsicId::FILE_OPEN_READ, &openRead},
    IntrinsicBinding{IntrinsicId::FILE_READER_READ, &read},
    IntrinsicBinding{IntrinsicId::FILE_OPEN_WRITE, &openWrite},
    IntrinsicBinding{IntrinsicId::FILE_WRITER_WRITE, &write},
    IntrinsicBinding{IntrinsicId::FILE_WRITER_FLUSH, &flush},
    IntrinsicBinding{IntrinsicId::FILE_WRITER_SYNC, &sync},
    IntrinsicBinding{IntrinsicId::FILE_CLOSE, &close},
    IntrinsicBinding{IntrinsicId::FILE_WRITE_ATOMIC, &writeAtomic},
};

}  // namespace

void registerFileIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
