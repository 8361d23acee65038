// The indexed syntax tree of a module: the parse result together with a packed table that
// turns any `NodeIndex` of the tree back into its node in constant time.
//
// Indexing numbers the nodes in one pre-order, source-order walk (the first top-level
// statement is position 0, stored as index word 1) and records each node's kind (its
// `IndexedNodeRef` family, 1 to 26) and address. Every 64 positions form a chunk. A chunk
// whose addresses are all multiples of 4 and span less than 2^61 bytes is packed: each node
// takes `width` bits, ((address - base) / 4) × 32 + kind, with width = 5 + the bit length of
// (highest - lowest) / 4. Any other chunk is raw: its addresses in full, then the kinds in 5
// bits each. Bit b of a chunk's stream is bit b mod 64 of word `word_offset` + b / 64.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "yarl_db/source/source_text.h"
#include "yarl_python_ast/indexed_node_ref.h"
#include "yarl_python_ast/node_index.h"
#include "yarl_python_parser/parsed.h"

namespace yarl::db {

struct NodeChunk {
    uint64_t base = 0;         // lowest address of a packed chunk; 0 for a raw one
    uint32_t word_offset = 0;  // index in `words` of the chunk's first word
    uint8_t width = 5;         // bits per node of a packed chunk, 5 to 64
    uint8_t count = 0;         // nodes in the chunk, 1 to 64
    bool raw = false;
};

// The state of one numbering walk.
class NodeIndexer {
public:
    // A module walk: collects, numbers from 0 up to 0x3FFFFFFF.
    NodeIndexer();
    // A walk that only numbers, from `first` to `limit` (both positions).
    NodeIndexer(uint32_t first, uint32_t limit);

    // Numbers the node (when the position is within the limit; else sets `overflowed`),
    // records (kind, address) when collecting, and packs every 64 pending pairs.
    void record(uint8_t kind, const ast::Node* node);
    // Packs all pending pairs into chunks of at most 64.
    void flush();

    bool collecting() const { return collecting_; }
    bool overflowed() const { return overflowed_; }
    uint32_t next() const { return next_; }

    std::vector<NodeChunk> take_chunks() { return std::move(chunks_); }
    std::vector<uint64_t> take_words() { return std::move(words_); }

    // Packs (kind, address) pairs given directly, as a flush does (tests of the encoding).
    void record_address(uint8_t kind, uintptr_t address);

private:
    struct Pending {
        uint64_t kind;
        uintptr_t address;
    };
    bool collecting_;
    std::vector<NodeChunk> chunks_;
    std::vector<uint64_t> words_;
    std::vector<Pending> pending_;
    uint32_t next_;
    uint32_t limit_;
    bool overflowed_ = false;
};

class IndexedModule {
public:
    using Parsed = parser::Parsed<ast::RootModule>;

    const Parsed& parsed() const { return parsed_; }
    const ast::RootModule& syntax() const { return parsed_.syntax(); }
    const std::vector<NodeChunk>& chunks() const { return chunks_; }
    const std::vector<uint64_t>& words() const { return words_; }

    // The node that holds `index`. Stops the worker for NONE ("attempted to access
    // uninitialized `NodeIndex`"), for a position past the recorded nodes ("index out of
    // bounds: the len is {} but the index is {}"), and for an entry that is not a recorded
    // node. Never allocates.
    ast::IndexedNodeRef node_by_index(ast::NodeIndex index) const;

    // Heap bytes: the parse result's vectors and tree arena, the chunk table and the words.
    size_t heap_size() const;

    // Decodes an entry of a table made directly (tests of the encoding).
    static std::pair<uint8_t, uintptr_t> decode(const std::vector<NodeChunk>& chunks, const std::vector<uint64_t>& words,
                                                uint32_t position);

private:
    friend std::shared_ptr<const IndexedModule> index_parsed_module(Parsed parsed, SourceTextRef source);
    IndexedModule(Parsed parsed, SourceTextRef source) : source_(std::move(source)), parsed_(std::move(parsed)) {}

    SourceTextRef source_;  // the text the tree's strings may point into
    Parsed parsed_;
    std::vector<NodeChunk> chunks_;
    std::vector<uint64_t> words_;
};

// Numbers every node of the module's tree and builds its table. `source` is the text that was
// parsed; the record keeps it alive with the tree.
std::shared_ptr<const IndexedModule> index_parsed_module(IndexedModule::Parsed parsed, SourceTextRef source);

}  // namespace yarl::db
