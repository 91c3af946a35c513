#include "truffle/state/shared_room.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

namespace vesk::truffle {
namespace {

// Pieces placed in a room keep their own owners; one that finds the room
// full lives on its own yet holds the room, which is freed with the last
// piece (the sanitizer builds see a use after free or a leak otherwise).
TEST(SharedRoom, PiecesLiveByTheirOwnersAndTheRoomDiesWithTheLast) {
    using Wide = std::array<std::int64_t, 16>;
    SharedRoom& room = *SharedRoom::open(64);
    auto small = std::allocate_shared<std::int64_t>(RoomAllocator<std::int64_t>(room), 7);
    auto wide = std::allocate_shared<Wide>(RoomAllocator<Wide>(room));
    room.release();  // the maker lets go
    EXPECT_TRUE(room.holds(small.get()));
    EXPECT_FALSE(room.holds(wide.get())) << "no room left for it";
    std::weak_ptr<std::int64_t> watched = small;
    small.reset();
    EXPECT_TRUE(watched.expired());
    (*wide)[15] = 1;
    EXPECT_FALSE(room.holds(wide.get())) << "the room lives while a piece does";
    wide.reset();
}

}  // namespace
}  // namespace vesk::truffle
