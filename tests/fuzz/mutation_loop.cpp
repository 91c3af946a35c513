/*
 * Feeds a fuzz target with its seeds and then with random edits of them, from an ordinary main.
 * For each seed file main starts a new Random, runs the seed unchanged, then builds and runs count
 * mutated copies through repeated calls to mutate. The generator starts from a constant and is
 * reset per seed, so the same seed bytes and count give the same inputs again. A std::exception
 * that escapes the target ends the run with status 1.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

// A fuzz target's input function, driven by a deterministic mutation loop
// where libFuzzer is not available: `<target>_mutations SEED COUNT` mutates
// the seed COUNT times (one to four edits each: bit flips, bytes set to edge
// values, 32-bit fields set to edge counts, truncations, deleted and repeated
// chunks) and feeds each result to the target. SEED is a file or a folder of
// seed files, each mutated COUNT times.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Xorshift generator: its steps never turn a nonzero state into zero, so the start value must not
// be zero.
class Random {
public:
    std::uint64_t next() noexcept {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::size_t below(std::size_t bound) noexcept { return bound == 0 ? 0 : next() % bound; }

private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

void mutate(std::vector<std::uint8_t>& bytes, Random& random) {
    constexpr std::uint32_t edges[] = {0, 1, 2, 0x7F, 0xFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    // An earlier edit may have cut the input to nothing, and the edits below need a valid
    // position.
    if (bytes.empty()) {
        bytes.push_back(static_cast<std::uint8_t>(random.next()));
        return;
    }
    const std::size_t at = random.below(bytes.size());
    switch (random.below(6)) {
        case 0: bytes[at] ^= static_cast<std::uint8_t>(1u << random.below(8)); break;
        // The cast keeps the low byte: 0x7FFFFFFF stores 0xFF and 0x80000000 stores 0.
        case 1: bytes[at] = static_cast<std::uint8_t>(edges[random.below(std::size(edges))]); break;
        case 2: {
            const std::uint32_t value = edges[random.below(std::size(edges))];
            // Writes big-endian and stops at the end of the input: two bytes before the end,
            // 0x7FFFFFFF stores 7F FF.
            for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i) {
                bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
            }
            break;
        }
        case 3: bytes.resize(at); break;
        case 4: bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + 1 + random.below(16))));
            break;
        default: {
            const std::size_t length = std::min(bytes.size() - at, 1 + random.below(64));
            // Copied first, because a vector must not insert a range of itself.
            const std::vector<std::uint8_t> chunk(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                  bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(random.below(bytes.size())), chunk.begin(),
                         chunk.end());
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    if (argc != 3) {
        std::cerr << "usage: " << program << " SEED COUNT\n";
        return 2;
    }
    std::vector<std::filesystem::path> seeds;
    if (std::filesystem::is_directory(argv[1])) {
        for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
            seeds.push_back(entry.path());
        }
        // Directory order is unspecified; sorting makes the order of the seeds repeatable.
        std::sort(seeds.begin(), seeds.end());
    } else {
        seeds.emplace_back(argv[1]);
    }
    const unsigned long count = std::stoul(argv[2]);
    for (const auto& path : seeds) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.is_open() || seed.empty()) {
            std::cerr << program << ": cannot read " << path.string() << "\n";
            return 2;
        }
        Random random;
        try {
            LLVMFuzzerTestOneInput(seed.data(), seed.size());
            for (unsigned long i = 0; i < count; ++i) {
                // Starts from the seed again, so edits do not pile up from one input to the next.
                std::vector<std::uint8_t> input = seed;
                for (std::size_t edits = 1 + random.below(4); edits > 0; --edits) {
                    mutate(input, random);
                }
                LLVMFuzzerTestOneInput(input.data(), input.size());
            }
        } catch (const std::exception& failure) {
            std::cerr << program << ": the target failed on " << path.string() << " with " << failure.what() << "\n";
            return 1;
        }
    }
    std::cout << program << ": " << count << " inputs per seed read or refused, " << seeds.size() << " seeds\n";
    return 0;
}
