#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

// The fuzz target's input function, driven by a deterministic mutation loop
// where libFuzzer is not available: `artifact_reader_mutations SEED COUNT`
// mutates the seed artifact COUNT times (one to four edits each: bit flips,
// bytes set to edge values, 32-bit fields set to edge counts, truncations,
// deleted and repeated chunks) and feeds each result to the reader.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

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
    if (bytes.empty()) {
        bytes.push_back(static_cast<std::uint8_t>(random.next()));
        return;
    }
    const std::size_t at = random.below(bytes.size());
    switch (random.below(6)) {
        case 0: bytes[at] ^= static_cast<std::uint8_t>(1u << random.below(8)); break;
        case 1: bytes[at] = static_cast<std::uint8_t>(edges[random.below(std::size(edges))]); break;
        case 2: {
            const std::uint32_t value = edges[random.below(std::size(edges))];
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
    if (argc != 3) {
        std::cerr << "usage: artifact_reader_mutations SEED COUNT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || seed.empty()) {
        std::cerr << "artifact_reader_mutations: cannot read " << argv[1] << "\n";
        return 2;
    }
    const unsigned long count = std::stoul(argv[2]);
    Random random;
    try {
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        for (unsigned long i = 0; i < count; ++i) {
            std::vector<std::uint8_t> input = seed;
            for (std::size_t edits = 1 + random.below(4); edits > 0; --edits) {
                mutate(input, random);
            }
            LLVMFuzzerTestOneInput(input.data(), input.size());
        }
    } catch (const std::exception& failure) {
        std::cerr << "artifact_reader_mutations: the reader failed with " << failure.what() << "\n";
        return 1;
    }
    std::cout << "artifact_reader_mutations: " << count << " inputs read or refused\n";
    return 0;
}
