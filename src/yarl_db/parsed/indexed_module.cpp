#include "yarl_db/parsed/indexed_module.h"

#include <algorithm>
#include <bit>

#include <fmt/format.h>

#include "orvik_platform/panic.h"
#include "yarl_python_ast/source_order.h"

namespace yarl::db {

namespace {

constexpr uint32_t kModuleLimit = 0x3FFFFFFF;
constexpr size_t kChunkNodes = 64;

// ORs `bits` bits of `value` into the stream at bit `at`.
void put_bits(uint64_t* stream, uint64_t at, uint32_t bits, uint64_t value) {
    uint64_t word = at / 64, shift = at % 64;
    stream[word] |= value << shift;
    if (shift + bits > 64) stream[word + 1] |= value >> (64 - shift);
}

uint64_t words_for_bits(uint64_t bits) { return (bits + 63) / 64; }

// `bits` bits of the stream at `at`; every word read lies below `end`.
uint64_t get_bits(const std::vector<uint64_t>& words, uint64_t first, uint64_t at, uint32_t bits) {
    uint64_t word = first + at / 64, shift = at % 64;
    ORVIK_ASSERT_MSG(word < words.size(), "index out of bounds: the len is {} but the index is {}", words.size(), word);
    uint64_t value = words[word] >> shift;
    if (shift + bits > 64) {
        ORVIK_ASSERT_MSG(word + 1 < words.size(), "index out of bounds: the len is {} but the index is {}", words.size(),
                         word + 1);
        value |= words[word + 1] << (64 - shift);
    }
    return bits == 64 ? value : value & ((uint64_t(1) << bits) - 1);
}

// The numbering walk of a module: every node in pre-order, children in source order.
class IndexingVisitor {
public:
    explicit IndexingVisitor(NodeIndexer& indexer) : indexer_(indexer) {}
    ast::TraversalSignal enter(ast::AnyNodeRef node) {
        indexer_.record(ast::IndexedNodeRef::family_of(node.kind()), node.node());
        return ast::TraversalSignal::Traverse;
    }
    void leave(ast::AnyNodeRef) {}

private:
    NodeIndexer& indexer_;
};

}  // namespace

NodeIndexer::NodeIndexer() : collecting_(true), next_(0), limit_(kModuleLimit) { pending_.reserve(kChunkNodes); }

NodeIndexer::NodeIndexer(uint32_t first, uint32_t limit) : collecting_(false), next_(first), limit_(limit) {}

void NodeIndexer::record(uint8_t kind, const ast::Node* node) {
    uint32_t n = next_;
    if (n <= limit_) {
        node->node_index().set(ast::NodeIndex::from_ordinal(n));
    } else {
        overflowed_ = true;
    }
    if (collecting_) record_address(kind, reinterpret_cast<uintptr_t>(node));
    next_ = n + 1;
}

void NodeIndexer::record_address(uint8_t kind, uintptr_t address) {
    pending_.push_back(Pending{kind, address});
    if (pending_.size() == kChunkNodes) flush();
}

void NodeIndexer::flush() {
    size_t done = 0;
    while (done < pending_.size()) {
        size_t c = std::min(kChunkNodes, pending_.size() - done);
        const Pending* group = pending_.data() + done;
        uintptr_t lo = UINTPTR_MAX, hi = 0;
        bool aligned = true;
        for (size_t s = 0; s < c; ++s) {
            lo = std::min(lo, group[s].address);
            hi = std::max(hi, group[s].address);
            aligned = aligned && group[s].address % 4 == 0;
        }
        ORVIK_ASSERT_MSG(words_.size() < (uint64_t(1) << 32), "indexed AST bitstream should fit in u32 words");
        NodeChunk chunk;
        chunk.word_offset = static_cast<uint32_t>(words_.size());
        chunk.count = static_cast<uint8_t>(c);
        if (aligned && uint64_t(hi - lo) < (uint64_t(1) << 61)) {
            uint64_t span = uint64_t(hi - lo) / 4;
            chunk.base = lo;
            chunk.width = static_cast<uint8_t>(5 + std::bit_width(span));
            chunk.raw = false;
            size_t first = words_.size();
            words_.resize(first + words_for_bits(uint64_t(c) * chunk.width), 0);
            for (size_t s = 0; s < c; ++s) {
                uint64_t value = ((uint64_t(group[s].address - lo) / 4) << 5) | group[s].kind;
                put_bits(words_.data() + first, s * chunk.width, chunk.width, value);
            }
        } else {
            chunk.base = 0;
            chunk.width = 5;
            chunk.raw = true;
            for (size_t s = 0; s < c; ++s) words_.push_back(group[s].address);
            size_t first = words_.size();
            words_.resize(first + words_for_bits(uint64_t(c) * 5), 0);
            for (size_t s = 0; s < c; ++s) put_bits(words_.data() + first, s * 5, 5, group[s].kind);
        }
        chunks_.push_back(chunk);
        done += c;
    }
    pending_.clear();
}

std::pair<uint8_t, uintptr_t> IndexedModule::decode(const std::vector<NodeChunk>& chunks,
                                                    const std::vector<uint64_t>& words, uint32_t p) {
    size_t k = p / kChunkNodes;
    uint32_t s = p % kChunkNodes;
    if (k >= chunks.size()) {
        orvik::platform::panic(fmt::format("index out of bounds: the len is {} but the index is {}", chunks.size(), k));
    }
    const NodeChunk& chunk = chunks[k];
    if (s >= chunk.count) {
        orvik::platform::panic(fmt::format("index out of bounds: the len is {} but the index is {}",
                                           k * kChunkNodes + chunk.count, p));
    }
    if (chunk.word_offset >= words.size()) {
        orvik::platform::panic(fmt::format("index out of bounds: the len is {} but the index is {}", words.size(),
                                           chunk.word_offset));
    }
    uint8_t kind;
    uintptr_t address;
    if (chunk.raw) {
        uint64_t at = uint64_t(chunk.word_offset) + s;
        ORVIK_ASSERT_MSG(at < words.size(), "index out of bounds: the len is {} but the index is {}", words.size(), at);
        address = static_cast<uintptr_t>(words[at]);
        kind = static_cast<uint8_t>(get_bits(words, uint64_t(chunk.word_offset) + chunk.count, uint64_t(s) * 5, 5));
    } else {
        uint64_t value = get_bits(words, chunk.word_offset, uint64_t(s) * chunk.width, chunk.width);
        kind = static_cast<uint8_t>(value & 31);
        address = static_cast<uintptr_t>(chunk.base + (value >> 5) * 4);
    }
    if (kind >= ast::IndexedNodeRef::kFamilyCount) orvik::platform::panic("packed node kind should be valid");
    if (address == 0) orvik::platform::panic("recorded AST node address should be non-null");
    return {kind, address};
}

ast::IndexedNodeRef IndexedModule::node_by_index(ast::NodeIndex index) const {
    if (index.is_none()) orvik::platform::panic("attempted to access uninitialized `NodeIndex`");
    auto [kind, address] = decode(chunks_, words_, index.raw() - 1);
    const auto* node = reinterpret_cast<const ast::Node*>(address);
    ast::IndexedNodeRef ref{ast::AnyNodeRef(node)};
    ORVIK_ASSERT_MSG(ref.family() == kind, "packed node kind should be valid");
    return ref;
}

size_t IndexedModule::heap_size() const {
    size_t bytes = parsed_.tokens().capacity() * sizeof(ast::Token);
    bytes += parsed_.errors().capacity() * sizeof(parser::ParseError);
    for (const parser::ParseError& e : parsed_.errors()) bytes += e.error.text().capacity() > 15 ? e.error.text().capacity() : 0;
    bytes += parsed_.unsupported_syntax_errors().capacity() * sizeof(parser::UnsupportedSyntaxError);
    bytes += parsed_.arena().reserved_bytes();
    for (const NodeChunk& chunk : chunks_) bytes += sizeof(NodeChunk) + 8 * ((chunk.count + 1) / 2);
    return bytes;
}

std::shared_ptr<const IndexedModule> index_parsed_module(IndexedModule::Parsed parsed, SourceTextRef source) {
    NodeIndexer indexer;
    std::shared_ptr<IndexedModule> module(new IndexedModule(std::move(parsed), std::move(source)));
    IndexingVisitor visitor(indexer);
    ast::walk_body(visitor, module->syntax().body);
    if (!indexer.collecting()) orvik::platform::panic("top-level AST visitor should collect indexed nodes");
    indexer.flush();
    std::vector<NodeChunk> chunks = indexer.take_chunks();
    std::vector<uint64_t> words = indexer.take_words();
    chunks.shrink_to_fit();
    words.shrink_to_fit();
    if (module.use_count() != 1) orvik::platform::panic("newly created indexed module should have a unique Arc");
    module->chunks_ = std::move(chunks);
    module->words_ = std::move(words);
    return module;
}

}  // namespace yarl::db
