// The transposition table: buckets of four entries, one cache line each.
#include "search/tt.h"

#include <cstring>
#include <new>

#include "search/search.h"

namespace orza {

bool TranspositionTable::resize(int32_t mb) {
    mb = mb < 0 ? 0 : mb > TABLE_MB_MAX ? TABLE_MB_MAX : mb;
    if (mb != mb_) {
        buckets_.reset();
        bucket_count_ = 0;
        mb_ = 0;
        if (mb > 0) {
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

const TableEntry* TranspositionTable::probe(uint64_t key) const {
    if (!bucket_count_) return nullptr;
    const TableBucket& b = bucket_of(key);
    for (const TableEntry& e : b.entries)
        if (e.lock == key && e.info != 0) return &e;
    return nullptr;
}

void TranspositionTable::store(uint64_t key, Move move, int32_t score, int32_t depth, uint8_t bound) {
    if (!bucket_count_) return;
    TableBucket& b = bucket_of(key);
    // The entry of the same position, else the one worth least: of an earlier search first,
    // then the shallowest.
    TableEntry* target = &b.entries[0];
    int32_t worst = INT32_MAX;
    for (TableEntry& e : b.entries) {
        if (e.lock == key && e.info != 0) {
            target = &e;
            break;
        }
        const int32_t worth = e.depth + ((e.info & 0xfc) == generation_ && e.info != 0 ? 256 : 0);
        if (worth < worst) worst = worth, target = &e;
    }
    // A shallower result of the same position from the same search keeps the deeper one's
    // exact score.
    if (target->lock == key && target->info != 0 && bound != BOUND_EXACT && depth < target->depth &&
        (target->info & 0xfc) == generation_)
        return;
    if (move == NO_MOVE && target->lock == key) move = target->move;
    target->lock = key;
    target->move = move;
    target->score = int16_t(score);
    target->depth = uint8_t(depth < 0 ? 0 : depth > 255 ? 255 : depth);
    target->info = uint8_t(generation_ | bound);
}

int32_t TranspositionTable::hashfull() const {
    if (!bucket_count_) return 0;
    const uint32_t buckets = bucket_count_ < 250 ? bucket_count_ : 250;
    int32_t used = 0;
    for (uint32_t i = 0; i < buckets; i++)
        for (const TableEntry& e : buckets_[i].entries) used += e.info != 0 && (e.info & 0xfc) == generation_;
    return int32_t(int64_t(used) * 1000 / (int64_t(buckets) * TABLE_BUCKET_ENTRIES));
}

int32_t score_to_table(int32_t score, int32_t ply) {
    if (score > MATE_BOUND) return score + ply;
    if (score < -MATE_BOUND) return score - ply;
    return score;
}

int32_t score_from_table(int32_t score, int32_t ply) {
    if (score > MATE_BOUND) return score - ply;
    if (score < -MATE_BOUND) return score + ply;
    return score;
}

}  // namespace orza
