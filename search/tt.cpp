// SPDX-License-Identifier: MIT
// The transposition table: buckets of four entries, one cache line each.
#include "search/tt.h"

#include <cstring>
#include <new>

#include "search/search.h"

namespace orza {

// Keeps search results in a fixed array of buckets that threads share without locks. The upper
// half of a key picks the bucket; store and probe then scan its four slots, accepting one only if
// its check word XORed with its data gives back the key. resize must succeed with a non-zero size
// before anything is kept: until then probe misses, store does nothing and hashfull gives 0. The
// old array is freed before the new one is requested, so a failed allocation leaves size 0. The
// generation in each entry's info byte steers replacement and the fill figure.
bool TranspositionTable::resize(int32_t mb) {
    mb = mb < 0 ? 0 : mb > mb_ceiling ? mb_ceiling : mb;
    if (mb != mb_) {
        buckets_.reset();
        bucket_count_ = 0;
        mb_ = 0;
        if (mb > 0) {
            // The shift is done in 64 bits because 4096 MB is 2^32 bytes; 1 MB gives 1048576 / 64
            // = 16384 buckets.
            const uint32_t count = uint32_t((uint64_t(mb) << 20) / sizeof(TableBucket));
            buckets_.reset(new (std::nothrow) TableBucket[count]);
            if (!buckets_) return false;
            bucket_count_ = count;
            mb_ = mb;
        }
    }
    clear();
    return true;
}

void TranspositionTable::clear() {
    if (buckets_) std::memset(static_cast<void*>(buckets_.get()), 0, sizeof(TableBucket) * bucket_count_);
    generation_ = 0;
}

namespace {

uint64_t pack(const TableEntry& e) {
    // Without the uint16_t step a negative score would sign-extend over depth and info.
    return uint64_t(e.move) | uint64_t(uint16_t(e.score)) << 32 | uint64_t(e.depth) << 48 | uint64_t(e.info) << 56;
}

TableEntry unpack(uint64_t w) {
    return {Move(w & 0xffffffffu), int16_t(uint16_t(w >> 32)), uint8_t(w >> 48), uint8_t(w >> 56)};
}

}  // namespace

bool TranspositionTable::probe(uint64_t key, TableEntry& entry) const {
    if (!bucket_count_) return false;
    const TableBucket& b = bucket_of(key);
    for (const TableSlot& slot : b.slots) {
        const uint64_t data = slot.data.load(std::memory_order_relaxed);
        // A zeroed slot passes the XOR test for key 0, so the info byte must also be non-zero.
        if ((slot.check.load(std::memory_order_relaxed) ^ data) == key && data >> 56 != 0) {
            entry = unpack(data);
            return true;
        }
    }
    return false;
}

void TranspositionTable::store(uint64_t key, Move move, int32_t score, int32_t depth, uint8_t bound) {
    if (!bucket_count_) return;
    TableBucket& b = bucket_of(key);
    // The slot of the same position, else the one worth least: of an earlier search first,
    // then the shallowest.
    TableSlot* target = &b.slots[0];
    TableEntry old{};
    bool same = false;
    int32_t worst = INT32_MAX;
    for (TableSlot& slot : b.slots) {
        const uint64_t data = slot.data.load(std::memory_order_relaxed);
        const TableEntry e = unpack(data);
        if ((slot.check.load(std::memory_order_relaxed) ^ data) == key && e.info != 0) {
            target = &slot, old = e, same = true;
            break;
        }
        // The 256 outweighs any depth: an earlier search's entry of depth 40 is worth 40, a
        // current one of depth 3 is worth 259. An empty slot is worth 0, even while the generation
        // is 0.
        const int32_t worth = e.depth + ((e.info & 0xfc) == generation_ && e.info != 0 ? 256 : 0);
        if (worth < worst) worst = worth, target = &slot, old = e;
    }
    // A shallower bound of the same position from the same search keeps the deeper result.
    if (same && bound != BOUND_EXACT && depth < old.depth && (old.info & 0xfc) == generation_) return;
    // A result without a move must not erase the one already known for this position.
    if (move == NO_MOVE && same) move = old.move;
    const TableEntry e{move, int16_t(score),
                       uint8_t(depth < 0     ? 0
                               : depth > 255 ? 255
                                             : depth),
                       uint8_t(generation_ | bound)};
    const uint64_t data = pack(e);
    target->data.store(data, std::memory_order_relaxed);
    target->check.store(key ^ data, std::memory_order_relaxed);
}

int32_t TranspositionTable::hashfull() const {
    if (!bucket_count_) return 0;
    // 250 buckets of four slots make 1000, so the count is then already the permille.
    const uint32_t buckets = bucket_count_ < 250 ? bucket_count_ : 250;
    int32_t used = 0;
    for (uint32_t i = 0; i < buckets; i++)
        for (const TableSlot& slot : buckets_[i].slots) {
            const uint8_t info = uint8_t(slot.data.load(std::memory_order_relaxed) >> 56);
            used += info != 0 && (info & 0xfc) == generation_;
        }
    return int32_t(int64_t(used) * 1000 / (int64_t(buckets) * TABLE_BUCKET_ENTRIES));
}

// A mate 7 plies from the root, seen at ply 3, is stored as 4 plies away.
int32_t score_to_table(int32_t score, int32_t ply) {
    if (score > MATE_BOUND) return score + ply;
    if (score < -MATE_BOUND) return score - ply;
    return score;
}

// Read back at ply 5, that same mate becomes 9 plies from the root.
int32_t score_from_table(int32_t score, int32_t ply) {
    if (score > MATE_BOUND) return score - ply;
    if (score < -MATE_BOUND) return score + ply;
    return score;
}

}  // namespace orza
