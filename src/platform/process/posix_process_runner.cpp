/*
 * Starts one child process, exchanges bytes with it over three pipes and turns its end into a
 * result or an exception. run() refuses bad requests, spawns the child and hands its pid and
 * streams to Run, which loops over liveness, interrupt, cancellation and deadline while
 * ChildStreams moves the bytes. Input flows from the request through Feed; each output flows
 * through a Drain into a bounded Capture. A run that doesn't end by itself goes through
 * forcedCleanUp() before its result is built. The parent must close its copies of the child's pipe
 * ends before polling, or the outputs would never report their end.
 */
#include "platform/process/posix_process_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "execution/io_error.hpp"
#include "execution/suppression.hpp"
#include "execution/thread_interrupt.hpp"
#include "platform/process/process_tree.hpp"

namespace vesk::platform::process {

namespace {

using Clock = std::chrono::steady_clock;
using execution::IoError;
using execution::systemIoError;

constexpr std::chrono::milliseconds pollInterval{10};
constexpr std::chrono::seconds forcedCleanUpBudget{4};
constexpr std::chrono::milliseconds exitCheckInterval{1};
// With the 16 reads per pass below, one stream yields at most 16 * 8192 = 131072 bytes before
// control returns to the polling loop.
constexpr std::size_t chunkBytes = 8192;
// Reads of one stream per pass: a child that writes without pause cannot keep
// the pass from looking at its deadline.
constexpr int readsPerPass = 16;
// Cap of one write; feed() loops over the rest. If each write is taken whole, 150000 bytes go out
// as 65536, 65536 and 18928.
constexpr std::size_t writeBytesPerCall = 65536;

// An owned file descriptor.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int value) noexcept : value_(value) {}
    // The source is left at -1, so one object closes a given number. A second close could hit a
    // descriptor that another thread has opened meanwhile.
    Descriptor(Descriptor&& other) noexcept : value_(std::exchange(other.value_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        // Without this test a self-move would close the descriptor and keep nothing.
        if (this != &other) {
            reset();
            value_ = std::exchange(other.value_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    [[nodiscard]] int get() const noexcept { return value_; }
    [[nodiscard]] bool open() const noexcept { return value_ >= 0; }
    // May be called repeatedly. The -1 it leaves is also what Feed and Drain report as done.
    void reset() noexcept {
        if (value_ >= 0) {
            ::close(value_);
            value_ = -1;
        }
    }

private:
    int value_ = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

// Both ends are close-on-exec from the moment they exist, so a process spawned by another thread
// at the same time cannot inherit them and hold a stream open.
Pipe makePipe() {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        throw systemIoError("cannot create process pipe", errno);
    }
    return {Descriptor(ends[0]), Descriptor(ends[1])};
}

// Changes the parent's end alone: the two ends of a pipe carry separate status flags, so the child
// still sees ordinary blocking streams.
void setNonBlocking(const Descriptor& descriptor) {
    const int flags = ::fcntl(descriptor.get(), F_GETFL);
    if (flags < 0 || ::fcntl(descriptor.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        throw systemIoError("cannot configure process pipe", errno);
    }
}

// The bytes kept of one output stream: at most `limit`, the rest read and dropped.
class Capture {
public:
    // The limit must not be negative, since the cast would turn it into a huge size.
    explicit Capture(std::int32_t limit) : limit_(static_cast<std::size_t>(limit)) {}

    // With a limit of 10 and 8 bytes held, a chunk of 5 has 2 taken and marks the capture
    // truncated. A chunk of exactly 2 fills it without the mark. Once full, later chunks add
    // nothing, and the mark is never cleared.
    void keep(const std::uint8_t* bytes, std::size_t count) {
        const std::size_t remaining = limit_ - output_.size();
        const std::size_t taken = std::min(remaining, count);
        // With a limit of 100 and reserve() granting just what is asked, the capacity goes 32, 64,
        // then 100 instead of 128.
        if (output_.size() + taken > output_.capacity()) {
            // Grow from 32 bytes, never past the budget.
            output_.reserve(std::min(limit_, std::max({output_.size() + taken, 2 * output_.capacity(),
                                                       std::size_t{32}})));
        }
        output_.insert(output_.end(), bytes, bytes + taken);
        truncated_ = truncated_ || remaining < count;
    }

    [[nodiscard]] std::vector<std::uint8_t> take() { return std::move(output_); }
    [[nodiscard]] bool truncated() const noexcept { return truncated_; }

private:
    std::size_t limit_;
    std::vector<std::uint8_t> output_;
    bool truncated_ = false;
};

// One output stream of the child, drained into its capture until its end.
class Drain {
public:
    // Non-blocking mode is required: drain() reads until the pipe is empty, and a blocking read
    // would hold the thread past its deadline.
    Drain(Descriptor descriptor, std::int32_t limit) : descriptor_(std::move(descriptor)), capture_(limit) {
        setNonBlocking(descriptor_);
    }

    [[nodiscard]] const Descriptor& descriptor() const noexcept { return descriptor_; }
    [[nodiscard]] bool done() const noexcept { return !descriptor_.open(); }
    [[nodiscard]] Capture& capture() noexcept { return capture_; }
    void abandon() noexcept { descriptor_.reset(); }

    // Reads what the pipe holds, closing it at its end.
    void drain() {
        std::array<std::uint8_t, chunkBytes> buffer{};
        // An interrupted read uses up one of the passes. Bytes left after the last one are not
        // lost, as the next poll reports the stream readable again at once.
        for (int reads = 0; reads < readsPerPass && !done(); ++reads) {
            const ssize_t count = ::read(descriptor_.get(), buffer.data(), buffer.size());
            if (count > 0) {
                capture_.keep(buffer.data(), static_cast<std::size_t>(count));
            } else if (count == 0) {
                // A count of zero means that no process holds the write end any more,
                // grandchildren that inherited it included.
                descriptor_.reset();
            } else if (errno == EAGAIN) {
                return;
            } else if (errno != EINTR) {
                // Saved first, because closing the descriptor may overwrite errno.
                const int error = errno;
                descriptor_.reset();
                throw systemIoError("cannot read process output", error);
            }
        }
    }

private:
    Descriptor descriptor_;
    Capture capture_;
};

// The child's standard input: the request's bytes, then its end.
class Feed {
public:
    // Keeps a reference to the bytes, not a copy, so the request must outlive this object.
    Feed(Descriptor descriptor, const std::vector<std::uint8_t>& bytes)
        : descriptor_(std::move(descriptor)), bytes_(bytes) {
        // With nothing to send, the pipe is closed at once: the child reads end of input
        // immediately, and done() holds from the start.
        if (bytes_.empty()) {
            descriptor_.reset();
        } else {
            setNonBlocking(descriptor_);
        }
    }

    [[nodiscard]] const Descriptor& descriptor() const noexcept { return descriptor_; }
    [[nodiscard]] bool done() const noexcept { return !descriptor_.open(); }
    void abandon() noexcept { descriptor_.reset(); }

    void feed() {
        while (!done()) {
            const std::size_t count = std::min(bytes_.size() - written_, writeBytesPerCall);
            const ssize_t wrote = ::write(descriptor_.get(), bytes_.data() + written_, count);
            if (wrote >= 0) {
                // A write may take fewer bytes than offered; the next one starts where it stopped.
                written_ += static_cast<std::size_t>(wrote);
                if (written_ == bytes_.size()) {
                    // Closing after the last byte is what tells the child that its input has
                    // ended. A child that reads to the end would otherwise wait forever.
                    descriptor_.reset();
                }
            } else if (errno == EAGAIN) {
                return;
            } else if (errno != EINTR) {
                const int error = errno;
                descriptor_.reset();
                // A child that has closed its input brings the loop here with EPIPE, and the error
                // travels through pump() to Run::finish().
                throw systemIoError("cannot write process input", error);
            }
        }
    }

private:
    Descriptor descriptor_;
    const std::vector<std::uint8_t>& bytes_;
    std::size_t written_ = 0;
};

// The parent's ends of the child's three standard streams.
class ChildStreams {
public:
    // The limit applies to each output separately: with 1000, up to 1000 bytes of each are kept.
    ChildStreams(Descriptor input, Descriptor output, Descriptor error, const ProcessRequest& request)
        : input_(std::move(input), request.input()),
          output_(std::move(output), request.maximumOutputBytes()),
          error_(std::move(error), request.maximumOutputBytes()) {}

    [[nodiscard]] bool done() const noexcept { return input_.done() && output_.done() && error_.done(); }
    [[nodiscard]] Capture& output() noexcept { return output_.capture(); }
    [[nodiscard]] Capture& error() noexcept { return error_.capture(); }

    void closeInput() noexcept { input_.abandon(); }
    void abandon() noexcept {
        input_.abandon();
        output_.abandon();
        error_.abandon();
    }

    // Waits up to `wait` for a stream to be ready, then serves the ready ones.
    void pump(std::chrono::milliseconds wait) {
        // Closed streams are left out. When all three are closed but the child still runs, poll()
        // gets no descriptors and simply sleeps for the wait, which keeps the caller's loop from
        // spinning.
        std::array<pollfd, 3> watched{};
        std::size_t count = 0;
        const auto watch = [&](const Descriptor& descriptor, short events) {
            if (descriptor.open()) {
                watched[count++] = {descriptor.get(), events, 0};
            }
        };
        watch(output_.descriptor(), POLLIN);
        watch(error_.descriptor(), POLLIN);
        watch(input_.descriptor(), POLLOUT);
        const int ready = ::poll(watched.data(), count, static_cast<int>(wait.count()));
        if (ready < 0) {
            if (errno == EINTR) {
                // A signal cut the wait short. Callers loop, so they check their conditions again
                // and come back.
                return;
            }
            throw systemIoError("cannot wait for process streams", errno);
        }
        for (std::size_t index = 0; index < count; ++index) {
            // Hang-up and error flags are reported without being asked for. They count as ready
            // too, and the read or write that follows finds out what happened.
            if (watched[index].revents == 0) {
                continue;
            }
            // A stream closed earlier in this loop now has descriptor -1, which matches no watched
            // number.
            const int fd = watched[index].fd;
            if (fd == output_.descriptor().get()) {
                output_.drain();
            } else if (fd == error_.descriptor().get()) {
                error_.drain();
            } else if (fd == input_.descriptor().get()) {
                input_.feed();
            }
        }
    }

private:
    Feed input_;
    Drain output_;
    Drain error_;
};

// The spawned child. Its id stays reserved until it is reaped, so signals to
// it and to its group cannot reach a stranger.
class Child {
public:
    explicit Child(pid_t pid) noexcept : pid_(pid) {}
    // Two handles on one pid could signal or wait for it after the other had reaped it.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // A child not reaped by then is killed and reaped in the background, so it
    // never stays a zombie.
    ~Child() {
        if (!status_) {
            kill();
            // The pid is captured by value because the thread outlives this object. It is detached
            // so that the destructor does not wait for the child's end.
            std::thread([pid = pid_] {
                while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        }
    }

    [[nodiscard]] pid_t pid() const noexcept { return pid_; }

    // Looks without reaping.
    [[nodiscard]] bool alive() const noexcept {
        // After reaping, the pid may belong to another process, so the stored status answers
        // instead of the system.
        if (status_) {
            return false;
        }
        // Must start zeroed: with WNOHANG a still running child makes waitid() succeed with si_pid
        // 0, and that is the sign read below. WNOWAIT leaves an ended child unreaped, which keeps
        // its pid reserved.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            // A failed look counts as ended, so loops waiting for the child's end cannot run on
            // because of it.
            return false;
        }
        return info.si_pid == 0;
    }

    // The child and every member of its group.
    void kill() const noexcept {
        // The group's id equals the child's pid, as the child is spawned as leader of a new group;
        // a negative pid addresses that group. Once the child is reaped both numbers may be
        // reused, so nothing is sent.
        if (!status_) {
            ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);
        }
    }

    // Absent while the child lives; a child ended by a signal reports 128 + its number.
    [[nodiscard]] std::optional<std::int32_t> exitCode() {
        // The first call after the child's end reaps it and stores the status; later calls reuse
        // that. Reaping also turns kill() into a no-op, so call this when no more signals are
        // needed.
        if (alive()) {
            return std::nullopt;
        }
        if (!status_) {
            int status = 0;
            pid_t reaped = -1;
            // Does not block for long, since alive() has just reported the end.
            while ((reaped = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
            }
            // The status could not be collected, for instance because it was already reaped
            // elsewhere. The result then carries no exit code.
            if (reaped != pid_) {
                return std::nullopt;
            }
            status_ = status;
        }
        if (WIFEXITED(*status_)) {
            return WEXITSTATUS(*status_);
        }
        if (WIFSIGNALED(*status_)) {
            // A child killed by forcedCleanUp() with SIGKILL, number 9, gives 137.
            return 128 + WTERMSIG(*status_);
        }
        return *status_;
    }

private:
    pid_t pid_;
    std::optional<int> status_;
};

// The host's refusal of a request it cannot hand to the launcher, if any.
std::optional<std::string> hostRefusal(const ProcessRequest& request) {
    // The launcher takes C strings, which stop at the first null character: an argument of "a",
    // null, "b" would reach the child as "a".
    const auto hasNul = [](std::string_view text) { return text.find('\0') != std::string_view::npos; };
    if (hasNul(request.executable()) || hasNul(request.directory().native())) {
        return "invalid null character in command";
    }
    if (std::ranges::any_of(request.arguments(), hasNul)) {
        return "invalid null character in command";
    }
    for (const auto& [key, value] : request.environment()) {
        // A name holding "=" would be split elsewhere by the child: name "A=B" with value "C"
        // becomes "A=B=C", read as A with value "B=C".
        if (key.empty() || key.find('=') != std::string::npos || hasNul(key)) {
            return "invalid environment variable name: \"" + key + "\"";
        }
        if (hasNul(value)) {
            return "invalid environment variable value: \"" + value + "\"";
        }
    }
    return std::nullopt;
}

// This process's environment with the request's entries set over it, as "name=value" texts.
std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& overrides) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // Splits at the first "=", so "A=b=c" gives A with value "b=c". Entries without one are
        // dropped, and of two entries with one name the first is kept.
        if (const auto separator = text.find('='); separator != std::string_view::npos) {
            merged.emplace(text.substr(0, separator), text.substr(separator + 1));
        }
    }
    for (const auto& [key, value] : overrides) {
        merged.insert_or_assign(key, value);
    }
    std::vector<std::string> texts;
    texts.reserve(merged.size());
    for (const auto& [key, value] : merged) {
        texts.push_back(key + "=" + value);
    }
    return texts;
}

// The pointers lead into the given texts, which must stay alive and unchanged while the array is
// in use. The closing null marks the end, as argv and envp require.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// The launcher's file actions and attributes, released in every case.
class SpawnSettings {
public:
    SpawnSettings() {
        check(::posix_spawn_file_actions_init(&actions_));
        // The destructor does not run when a constructor throws, so the actions already
        // initialised are released by hand here.
        if (const int error = ::posix_spawnattr_init(&attributes_); error != 0) {
            ::posix_spawn_file_actions_destroy(&actions_);
            throw systemIoError("cannot prepare process", error);
        }
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
    ~SpawnSettings() {
        ::posix_spawnattr_destroy(&attributes_);
        ::posix_spawn_file_actions_destroy(&actions_);
    }

    // The child's standard streams from the pipes, its directory, nothing
    // else inherited; its own process group, default signal handling and an
    // empty signal mask.
    void configure(const Pipe& input, const Pipe& output, const Pipe& error, const std::filesystem::path& directory) {
        // File actions run in the child in the order they are added. Duplicating onto 0, 1 and 2
        // also drops the close-on-exec flag there, so these three survive the exec.
        check(::posix_spawn_file_actions_adddup2(&actions_, input.read.get(), STDIN_FILENO));
        check(::posix_spawn_file_actions_adddup2(&actions_, output.write.get(), STDOUT_FILENO));
        check(::posix_spawn_file_actions_adddup2(&actions_, error.write.get(), STDERR_FILENO));
        // Takes effect before the exec, so a relative executable path containing a slash is
        // resolved from this directory.
        check(::posix_spawn_file_actions_addchdir_np(&actions_, directory.c_str()));
        // Must follow the duplications, because it closes the pipe descriptors they copy from.
        check(::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1));
        sigset_t signals;
        sigfillset(&signals);
        // Ignored signals stay ignored across an exec. Without this the child would inherit the
        // ignored SIGPIPE that this process relies on.
        check(::posix_spawnattr_setsigdefault(&attributes_, &signals));
        sigemptyset(&signals);
        // The mask is inherited too; signals blocked in the calling thread would otherwise stay
        // blocked in the child.
        check(::posix_spawnattr_setsigmask(&attributes_, &signals));
        // Zero asks for a new group whose id is the child's own pid, which Child::kill() depends
        // on.
        check(::posix_spawnattr_setpgroup(&attributes_, 0));
        // The attributes set above are ignored unless their flags are raised here.
        check(::posix_spawnattr_setflags(&attributes_,
                                         POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
    }

    [[nodiscard]] const posix_spawn_file_actions_t* actions() const noexcept { return &actions_; }
    [[nodiscard]] const posix_spawnattr_t* attributes() const noexcept { return &attributes_; }

private:
    // The posix_spawn functions return their error number instead of setting errno.
    static void check(int error) {
        if (error != 0) {
            throw systemIoError("cannot prepare process", error);
        }
    }

    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
};

pid_t spawn(const ProcessRequest& request, const Pipe& input, const Pipe& output, const Pipe& error) {
    SpawnSettings settings;
    settings.configure(input, output, error, request.directory());
    // By convention the first argument is the program itself; the request's arguments follow it.
    // The texts here and in the environment must live until the launcher returns.
    std::vector<std::string> command;
    command.reserve(request.arguments().size() + 1);
    command.push_back(request.executable());
    command.insert(command.end(), request.arguments().begin(), request.arguments().end());
    auto environment = childEnvironment(request.environment());
    const auto argv = pointersTo(command);
    const auto envp = pointersTo(environment);
    pid_t pid = -1;
    // A name without a slash is searched for in PATH. With glibc the returned error also covers a
    // failed directory change or exec in the child.
    if (const int failure = ::posix_spawnp(&pid, request.executable().c_str(), settings.actions(),
                                           settings.attributes(), argv.data(), envp.data());
        failure != 0) {
        throw systemIoError("cannot start process \"" + request.executable() + "\"", failure);
    }
    return pid;
}

// One started run: polling to an outcome, then clean-up.
class Run {
public:
    // Takes over the pid: from here on the Child member kills and reaps the process if an
    // exception leaves the run. The interrupt handle is that of the constructing thread, so
    // finish() belongs on the same thread.
    Run(const ProcessRequest& request, const truffle::OperationControl& control, pid_t pid, ChildStreams& streams)
        : request_(request), control_(control), child_(pid), streams_(streams),
          interrupt_(execution::ThreadInterrupt::current()) {}

    ProcessResult finish() {
        std::optional<ProcessOutcome> outcome;
        std::exception_ptr failure;
        try {
            outcome = poll();
        } catch (const IoError&) {
            // Stream errors are wrapped with the executable's name and the original as cause;
            // other exceptions pass unchanged.
            failure = std::make_exception_ptr(
                PlatformProcessException(ProcessFailure::IO, request_.executable(), std::current_exception()));
        } catch (...) {
            failure = std::current_exception();
        }
        // After a failure the outcome is empty, which also differs from EXITED, so failed runs are
        // cleaned up like cancelled and expired ones.
        if (outcome != ProcessOutcome::EXITED) {
            forcedCleanUp();
        }
        if (!cleanUpFailures_.empty()) {
            auto cleanUp = std::make_exception_ptr(cleanUpFailure());
            // An earlier failure stays the main one and carries the clean-up failure as
            // suppressed. Without one, or if it cannot carry another, the clean-up failure is
            // thrown, so even a timed-out run throws when its clean-up fails.
            if (!failure || !execution::addSuppressed(failure, cleanUp)) {
                failure = cleanUp;
            }
        }
        // Restored after the clean-up, whose waits a pending interrupt would cut short, and before
        // the rethrow, so the caller finds it on both paths.
        if (restoreInterrupt_) {
            interrupt_->interrupt();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        // Braces evaluate left to right. exitCode() reaps the child here, and take() empties the
        // captures without touching their truncation marks.
        return {*outcome,
                child_.exitCode(),
                streams_.output().take(),
                streams_.error().take(),
                streams_.output().truncated(),
                streams_.error().truncated()};
    }

private:
    ProcessOutcome poll() {
        while (true) {
            // Both halves are needed: a child may exit while a descendant still writes to its
            // output, or close its streams and run on. Checked first, so a child that finished
            // just as the deadline passed still counts as exited.
            if (!child_.alive() && streams_.done()) {
                return ProcessOutcome::EXITED;
            }
            if (interrupt_->clear()) {
                // clear() has consumed the interrupt; the flag lets finish() raise it again.
                restoreInterrupt_ = true;
                return ProcessOutcome::CANCELLED;
            }
            if (control_.cancelled()) {
                return ProcessOutcome::CANCELLED;
            }
            if (control_.expired()) {
                return ProcessOutcome::TIMED_OUT;
            }
            streams_.pump(pollInterval);
        }
    }

    // Kills the child's tree, deepest level first, then lets the streams run
    // to their end; every wait ends at one deadline.
    void forcedCleanUp() {
        std::vector<Descendant> descendants;
        // The listing must precede the child's death, after which its children get another parent
        // and can no longer be found from its pid. If it fails, the error is kept and the clean-up
        // goes on without descendants.
        record([&] { descendants = descendantsOf(child_.pid()); });
        const auto deadline = Clock::now() + forcedCleanUpBudget;
        int depth = 0;
        for (const auto& descendant : descendants) {
            depth = std::max(depth, descendant.depth);
        }
        for (; depth > 0; --depth) {
            std::vector<ProcessIdentity> level;
            for (const auto& descendant : descendants) {
                if (descendant.depth == depth) {
                    level.push_back(descendant.identity);
                    record([&] { killIfRunning(descendant.identity); });
                }
            }
            // Even past the deadline the condition is checked once, so the remaining levels still
            // get their signal and just the waiting is dropped.
            const bool ended = waitUntil(deadline, [&] { return std::ranges::none_of(level, isRunning); });
            if (!ended) {
                cleanUpFailures_.push_back(std::make_exception_ptr(IoError("process descendants did not terminate")));
            }
        }
        // Also reaches group members that the listing missed, such as those started after it.
        child_.kill();
        // Unsent input serves nobody now, and done() below would otherwise wait for it as well.
        streams_.closeInput();
        try {
            while (!streams_.done() && Clock::now() < deadline) {
                if (interrupt_->clear()) {
                    throw execution::InterruptedError("process stream wait interrupted");
                }
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                // The clock may pass the deadline after the loop's test, and poll() takes a
                // negative timeout as a wait without end. So 2500 ms left waits 10, 3 waits 3 and
                // -1 waits 0.
                streams_.pump(std::clamp(left, std::chrono::milliseconds{0}, pollInterval));
            }
            if (!streams_.done()) {
                cleanUpFailures_.push_back(std::make_exception_ptr(IoError("process streams did not terminate")));
            }
        } catch (const execution::InterruptedError&) {
            restoreInterrupt_ = true;
            cleanUpFailures_.push_back(std::current_exception());
        } catch (...) {
            cleanUpFailures_.push_back(std::current_exception());
        }
        // A process that escaped the kill may still hold an output open; giving up the parent's
        // ends lets the run return regardless.
        streams_.abandon();
        if (!waitUntil(deadline, [&] { return !child_.alive(); })) {
            cleanUpFailures_.push_back(std::make_exception_ptr(IoError("process did not terminate")));
        }
    }

    // Whether `ended` became true by the deadline. An interrupt ends the wait
    // early and is recorded.
    template <typename Condition>
    bool waitUntil(Clock::time_point deadline, Condition ended) {
        // The condition is tested before the deadline, so one that already holds succeeds however
        // late the call comes.
        while (!ended()) {
            if (Clock::now() >= deadline) {
                return false;
            }
            try {
                interrupt_->sleepFor(exitCheckInterval);
            } catch (const execution::InterruptedError&) {
                restoreInterrupt_ = true;
                cleanUpFailures_.push_back(std::current_exception());
                // One last look, without further waiting, decides the answer.
                return ended();
            }
        }
        return true;
    }

    // Runs one step and keeps what it throws, so that a failed step does not stop those after it.
    template <typename Step>
    void record(Step&& step) {
        try {
            step();
        } catch (...) {
            cleanUpFailures_.push_back(std::current_exception());
        }
    }

    // The first recorded failure becomes the cause and the rest are attached as suppressed. The
    // list must not be empty.
    [[nodiscard]] PlatformProcessException cleanUpFailure() const {
        PlatformProcessException failure(ProcessFailure::IO, request_.executable(), cleanUpFailures_.front());
        for (std::size_t index = 1; index < cleanUpFailures_.size(); ++index) {
            failure.addSuppressed(cleanUpFailures_[index]);
        }
        return failure;
    }

    // Request, control and streams are borrowed and must outlive the run.
    const ProcessRequest& request_;
    const truffle::OperationControl& control_;
    Child child_;
    ChildStreams& streams_;
    std::shared_ptr<execution::ThreadInterrupt> interrupt_;
    bool restoreInterrupt_ = false;
    std::vector<std::exception_ptr> cleanUpFailures_;
};

}  // namespace

ProcessResult PosixProcessRunner::run(const ProcessRequest& request, const truffle::OperationControl& control) const {
    // Nothing is started when the time is already up, so the result has no exit code and no
    // output.
    if (control.expired()) {
        return {ProcessOutcome::TIMED_OUT, std::nullopt, {}, {}, false, false};
    }
    if (const auto refusal = hostRefusal(request)) {
        throw PlatformProcessException(ProcessFailure::INVALID_REQUEST, request.executable(),
                                       std::make_exception_ptr(base::ArgumentError(*refusal)));
    }
    // Declared outside the try block because the streams must live on into Run, and the handler
    // needs the pid to tell whether a child was started.
    std::optional<ChildStreams> streams;
    pid_t pid = -1;
    try {
        auto input = makePipe();
        auto output = makePipe();
        auto error = makePipe();
        pid = spawn(request, input, output, error);
        // Only the child keeps its ends: a stream ends when the child's tree closes it.
        input.read.reset();
        output.write.reset();
        error.write.reset();
        streams.emplace(std::move(input.write), std::move(output.read), std::move(error.read), request);
    } catch (const IoError&) {
        if (pid > 0) {
            // Started, but its streams could not be set up: its handle kills and reaps it.
            const Child started(pid);
        }
        throw PlatformProcessException(ProcessFailure::START_FAILED, request.executable(), std::current_exception());
    }
    return Run(request, control, pid, *streams).finish();
}

}  // namespace vesk::platform::process
