// SPDX-License-Identifier: MIT
// The transposition table of the modern search: scores, bounds and best moves by position.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "position/board.h"

namespace orza {

// What an entry's score is: exact, at least (the search failed high) or at most (failed low).
enum : uint8_t { BOUND_NONE = 0, BOUND_LOWER = 1, BOUND_UPPER = 2, BOUND_EXACT = 3 };

// One entry as a probe reads it.
struct TableEntry {
    Move move;      // the best move found there, or NO_MOVE
    int16_t score;  // mate scores counted from this position, not from the root
    uint8_t depth;  // the draft searched
    uint8_t info;   // bound in bits 0-1, the search's generation in bits 2-7 (0: empty)
    uint8_t bound() const { return info & 3; }
};

// A slot holds the entry packed in one word and the key XORed with it, each written and read
// whole (relaxed atomics, plain moves on the machines we build for): searches on several threads
// share the table, and a slot that two of them wrote at once fails the key test instead of
// giving one's score with the other's move.
struct TableSlot {
    std::atomic<uint64_t> check;
    std::atomic<uint64_t> data;
};

constexpr int32_t TABLE_BUCKET_ENTRIES = 4;
struct alignas(64) TableBucket {
    TableSlot slots[TABLE_BUCKET_ENTRIES];
};
static_assert(sizeof(TableBucket) == 64, "a bucket fills one cache line");

constexpr int32_t TABLE_MB_MAX = 4096;

// A table of whole buckets within a given number of megabytes, allocated once when its size is
// set. Size 0: no table (the classic search).
class TranspositionTable {
  public:
    // Sets the size in megabytes (clamped to 0..mb_ceiling) and empties the table; the memory is
    // taken only when the size changes. False when it cannot be had (the table is then size 0).
    bool resize(int32_t mb);
    int32_t size_mb() const { return mb_; }
    // The largest size whatever is asked; lowered only by test harnesses (fuzzing).
    int32_t mb_ceiling = TABLE_MB_MAX;
    void clear();
    // A new search: entries of earlier searches become the first to be replaced.
    void new_search() { generation_ = uint8_t((generation_ + 4) & 0xfc); }

    // Whether key has an entry, which it then copies into entry.
    bool probe(uint64_t key, TableEntry& entry) const;
    void store(uint64_t key, Move move, int32_t score, int32_t depth, uint8_t bound);
    // The permille of the first thousand buckets' entries used by the current search.
    int32_t hashfull() const;

  private:
    TableBucket& bucket_of(uint64_t key) const { return buckets_[size_t((key >> 32) * uint64_t(bucket_count_) >> 32)]; }
    std::unique_ptr<TableBucket[]> buckets_;
    uint32_t bucket_count_ = 0;
    int32_t mb_ = 0;
    uint8_t generation_ = 0;
};

// Mate scores in the table count from the position they belong to; the search counts from the
// root. These convert, at search ply `ply`.
int32_t score_to_table(int32_t score, int32_t ply);
int32_t score_from_table(int32_t score, int32_t ply);

}  // namespace orza
