#include "truffle/intrinsics/file_intrinsics.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/text.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "execution/host_services.hpp"
#include "execution/io_error.hpp"
#include "execution/resource_scope.hpp"
#include "platform/storage/file_replacement.hpp"
#include "truffle/intrinsics/host_capabilities.hpp"
#include "truffle/intrinsics/host_streams.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/intrinsic_results.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/values/byte_sequence.hpp"

namespace vesk::truffle {
namespace {

namespace RV = RuntimeValues;
using abi::IntrinsicId;
using IntrinsicOperands::argument;
using RV::Value;
namespace storage = platform::storage;

// A relative path is the run's working directory's, not this process's.
std::filesystem::path resolved(const std::string& text, const execution::ExecutionContext& context) {
    const std::filesystem::path path(text);
    return path.is_absolute() || text.empty() ? path : context.workingDirectory() / path;
}

// A writer of the file intrinsics: the platform's, plus making its content durable.
class DurableWriter : public PlatformByteWriter {
public:
    // Data only, or data and metadata; SYNC CLOSED once closed.
    virtual void sync(bool metadata) = 0;
};

// A CREATE_NEW or APPEND writer of the run's file system. The platform writer
// offers no sync of its own; syncing any descriptor of a file makes all of its
// written data durable, so sync opens the file again by its resolved path.
class HostWriter final : public DurableWriter {
public:
    HostWriter(std::unique_ptr<PlatformByteWriter> writer, std::string path, std::filesystem::path resolvedPath)
        : writer_(std::move(writer)), path_(std::move(path)), resolved_(std::move(resolvedPath)) {}

    std::int32_t write(std::span<const std::uint8_t> bytes) override { return writer_->write(bytes); }
    void flush() override { writer_->flush(); }
    void close() override {
        closed_ = true;
        writer_->close();
    }

    void sync(bool metadata) override {
        if (closed_) {
            throw PlatformFileException(FileOperation::SYNC, FileFailure::CLOSED, path_, {});
        }
        const int descriptor = ::open(resolved_.c_str(), O_RDONLY | O_CLOEXEC);
        const int result = descriptor < 0 ? -1 : metadata ? ::fsync(descriptor) : ::fdatasync(descriptor);
        const int error = errno;
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        if (result != 0) {
            throw PlatformFileException(FileOperation::SYNC, error == ENOENT ? FileFailure::NOT_FOUND : FileFailure::IO,
                                        path_, std::strerror(error));
        }
    }

private:
    const std::unique_ptr<PlatformByteWriter> writer_;
    const std::string path_;
    const std::filesystem::path resolved_;
    std::atomic<bool> closed_ = false;
};

// A REPLACE writer: the bytes go to a new file beside the target, which
// closing syncs and moves over the target in one step, so the target holds
// its old content or all of the new, never a truncated one. Calls may come
// from several tasks while the run's lock is lent out: one at a time.
class ReplacingWriter final : public DurableWriter {
public:
    // Like the other modes, a missing parent folder is NOT_FOUND and not created.
    ReplacingWriter(const std::string& path, const std::filesystem::path& target) : path_(path) {
        std::error_code error;
        const std::filesystem::path parent = target.parent_path();
        if (!std::filesystem::is_directory(parent, error)) {
            throw PlatformFileException(FileOperation::OPEN_WRITE, FileFailure::NOT_FOUND, path,
                                        std::strerror(ENOENT));
        }
        if (std::filesystem::is_directory(target, error)) {
            throw PlatformFileException(FileOperation::OPEN_WRITE, FileFailure::IO, path, std::strerror(EISDIR));
        }
        replacement_ = std::make_unique<storage::FileReplacement>(target);
    }

    std::int32_t write(std::span<const std::uint8_t> bytes) override {
        if (bytes.empty()) {
            return 0;
        }
        const std::lock_guard guard(mutex_);
        open(FileOperation::WRITE).write(bytes);
        return static_cast<std::int32_t>(bytes.size());
    }
    void flush() override {
        const std::lock_guard guard(mutex_);
        static_cast<void>(open(FileOperation::FLUSH));
    }
    void sync(bool metadata) override {
        const std::lock_guard guard(mutex_);
        open(FileOperation::SYNC).sync(metadata);
    }
    // Once: a failed commit leaves the target as it was.
    void close() override {
        const std::lock_guard guard(mutex_);
        if (const std::unique_ptr<storage::FileReplacement> closing = std::move(replacement_)) {
            closing->commit();
        }
    }

private:
    storage::FileReplacement& open(FileOperation operation) {
        if (!replacement_) {
            throw PlatformFileException(operation, FileFailure::CLOSED, path_, {});
        }
        return *replacement_;
    }

    const std::string path_;
    std::mutex mutex_;
    std::unique_ptr<storage::FileReplacement> replacement_;
};

// The host object of a file: the platform reader or writer, which the run's
// resource scope closes.
class FileHost : public ClosableHostObject {
public:
    explicit FileHost(std::string path) : path_(std::move(path)) {}

    [[nodiscard]] const std::string& path() const noexcept { return path_; }

private:
    const std::string path_;
};

// The resource behind a FileReaderValue or FileWriterValue. It keeps its host
// object after the close, so a later read or write reaches the closed
// platform object and fails CLOSED.
class FileHandle final : public RV::HostResource {
public:
    FileHandle(std::shared_ptr<execution::ManagedResource> handle, std::shared_ptr<FileHost> host)
        : handle_(std::move(handle)), host_(std::move(host)) {}

    [[nodiscard]] RV::HostObjectPtr hostValue() const override { return host_; }
    [[nodiscard]] execution::ManagedResource& handle() const noexcept { return *handle_; }

private:
    const std::shared_ptr<execution::ManagedResource> handle_;
    const std::shared_ptr<FileHost> host_;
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
    WriterHost(std::string path, std::unique_ptr<DurableWriter> writer)
        : FileHost(std::move(path)), writer_(std::move(writer)) {}
    [[nodiscard]] DurableWriter& writer() const noexcept { return *writer_; }

    void close() override { writer_->close(); }

private:
    const std::unique_ptr<DurableWriter> writer_;
};

[[noreturn]] void throwFileException(const IntrinsicCall& call, std::string_view kind, std::string_view operation,
                                     std::string message, std::string path) {
    throw IntrinsicResults::factory(call).fileException({kind, operation, std::move(message), std::move(path)},
                                                        IntrinsicResults::state(call), call.location);
}

// Throws the FileException of a platform file failure; returns for any other.
void throwIfFileFailure(const IntrinsicCall& call, const std::exception_ptr& failure, const std::string& path) {
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformFileException& file) {
        throwFileException(call, name(file.failure()), name(file.operation()), base::messageOf(file), file.path());
    } catch (const storage::FileReplacementFailure& file) {
        // Its path is the resolved one; Vesk code sees the text it gave.
        throwFileException(call, storage::name(file.kind()), storage::name(file.step()), base::messageOf(file), path);
    } catch (...) {
    }
}

// Runs a file operation with the run's lock lent out. Platform file failures
// (also the cause of a failed resource close) become FileExceptions; a host
// I/O failure becomes a catchable `Exception`; anything else passes as it came.
template <typename Operation>
decltype(auto) guarded(const IntrinsicCall& call, const std::string& path, Operation&& operation) {
    try {
        return IntrinsicResults::state(call).callbacks().hostCall(std::forward<Operation>(operation));
    } catch (const execution::ResourceCloseException& failure) {
        if (failure.cause() != nullptr) {
            throwIfFileFailure(call, failure.cause(), path);
        }
        throw;
    } catch (const execution::IoError&) {
        IntrinsicResults::throwHostException(call, std::current_exception());
    } catch (...) {
        throwIfFileFailure(call, std::current_exception(), path);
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
// its one field.
const FileHandle& fileOf(const Value& value) {
    if (const auto* object = RV::asObject(value)) {
        const Value field = object->rawField();
        if (field.kind() == RV::ValueKind::OpaqueResource) {
            if (const auto* file = dynamic_cast<const FileHandle*>(field.as<RV::OpaqueResource>().resource().get())) {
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
                                                  std::make_shared<FileHandle>(std::move(handle), host),
                                                  base::utf8ToUtf16(name)));
    return IntrinsicResults::factory(call).construct(*call.type, state, {&resource, 1});
}

std::string pathOperand(const IntrinsicCall& call) {
    return base::utf16ToUtf8Lossy(IntrinsicOperands::text(argument(call, 0)));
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
    const std::string path = pathOperand(call);
    const FileSystem& files = fileSystemOf(call);
    auto reader = guarded(call, path, [&] { return files.openRead(path); });
    return fileValue(call, std::make_shared<ReaderHost>(path, std::move(reader)), "FileReader");
}

Value openWrite(const IntrinsicCall& call) {
    const std::string path = pathOperand(call);
    const FileWriteMode mode = writeModeOf(base::utf16ToUtf8Lossy(IntrinsicOperands::text(argument(call, 1))));
    const FileSystem& files = fileSystemOf(call);
    // The empty text names the working directory, as the file system reads it.
    const execution::ExecutionContext& context = IntrinsicResults::context(call);
    const std::filesystem::path target = path.empty() ? context.workingDirectory() : resolved(path, context);
    std::unique_ptr<DurableWriter> writer = guarded(call, path, [&]() -> std::unique_ptr<DurableWriter> {
        switch (mode) {
            case FileWriteMode::REPLACE: return std::make_unique<ReplacingWriter>(path, target);
            case FileWriteMode::CREATE_NEW:
            case FileWriteMode::APPEND: return std::make_unique<HostWriter>(files.openWrite(path, mode), path, target);
        }
        throw base::ArgumentError(std::string("unknown file write mode"));
    });
    return fileValue(call, std::make_shared<WriterHost>(path, std::move(writer)), "FileWriter");
}

// One platform read: at most 64 KiB whatever is asked; null at the end.
Value read(const IntrinsicCall& call) {
    auto& host = hostOf<ReaderHost>(argument(call, 0));
    const std::int32_t maximumBytes = IntrinsicOperands::integer(argument(call, 1));
    if (maximumBytes < 1) {
        IntrinsicOperands::fail(call, execution::RuntimeErrorCode::INVALID_ARGUMENT, "maximumBytes must be positive");
    }
    PlatformRead chunk = guarded(call, host.path(), [&] { return host.reader().read(maximumBytes); });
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
    return Value::ofInteger(guarded(call, host.path(), [&] { return host.writer().write(content); }));
}

Value flush(const IntrinsicCall& call) {
    auto& host = hostOf<WriterHost>(argument(call, 0));
    guarded(call, host.path(), [&] { host.writer().flush(); });
    return {};
}

Value sync(const IntrinsicCall& call) {
    auto& host = hostOf<WriterHost>(argument(call, 0));
    const std::string mode = base::utf16ToUtf8Lossy(IntrinsicOperands::text(argument(call, 1)));
    if (mode != "DATA" && mode != "DATA_AND_METADATA") {
        throw base::ArgumentError("unknown file sync mode: " + mode);
    }
    guarded(call, host.path(), [&] { host.writer().sync(mode == "DATA_AND_METADATA"); });
    return {};
}

// Through the run's scope, which then no longer closes it at the end; closing
// again does nothing.
Value close(const IntrinsicCall& call) {
    const FileHandle& file = fileOf(argument(call, 0));
    guarded(call, hostOf<FileHost>(argument(call, 0)).path(), [&] { file.handle().close(); });
    return {};
}

// The write runs with the run's lock lent out: syncing can take a while.
Value writeAtomic(const IntrinsicCall& call) {
    const std::string path = pathOperand(call);
    const auto content = RV::byteSequenceOf(argument(call, 1)).bytes();
    const std::filesystem::path target = resolved(path, IntrinsicResults::context(call));
    guarded(call, path, [&] { storage::replaceFile(target, content); });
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
