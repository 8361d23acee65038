// The digests against CPython 3.11's hashlib (tests/data/digests.txt, written by digests.py)
// and the published vectors: one update, updates split at every point and across block
// boundaries, copies, SHAKE output of every length around the rate, BLAKE2 parameters, HMAC.
#include "orvik_hash/hash_core.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using orvik::hash::Blake2Params;
using orvik::hash::HashCore;

constexpr const char* kNames[14] = {"md5",      "sha1",     "sha224",   "sha256",    "sha384",    "sha512",  "sha3_224",
                                    "sha3_256", "sha3_384", "sha3_512", "shake_128", "shake_256", "blake2b", "blake2s"};

uint8_t algorithm_of(std::string_view name) {
    for (uint8_t i = 0; i < 14; ++i)
        if (name == kNames[i]) return i;
    ADD_FAILURE() << "unknown algorithm " << name;
    return 0;
}

std::string message(size_t n) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    return out;
}

std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

std::string unhex(std::string_view text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    return out;
}

std::vector<std::vector<std::string>> golden_rows() {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/src/orvik_hash/tests/data/digests.txt");
    EXPECT_TRUE(in.good());
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t i = 0; i <= line.size(); ++i) {
            if (i == line.size() || line[i] == '\t') {
                fields.push_back(line.substr(start, i - start));
                start = i + 1;
            }
        }
        rows.push_back(std::move(fields));
    }
    return rows;
}

std::string output_of(const HashCore& core, size_t length) {
    if (orvik::hash::algorithm_is_xof(core.algorithm())) return *core.digest_xof(length, [] { return true; });
    return std::string(core.digest().view());
}

// Every row: one update; then the same message in slices of every small size.
TEST(Digests, MatchCPythonInOneUpdateAndInSlices) {
    size_t plain = 0;
    for (const auto& row : golden_rows()) {
        if (row.size() != 4) continue;
        ++plain;
        const uint8_t algorithm = algorithm_of(row[0]);
        const std::string data = message(std::stoul(row[1]));
        const size_t out = std::stoul(row[2]);
        HashCore core = HashCore::make(algorithm);
        core.update(data);
        EXPECT_EQ(hex(output_of(core, out)), row[3]) << row[0] << " of " << row[1] << " bytes";
        if (data.size() > 300) continue;
        for (size_t width : {1, 3, 63, 64, 65, 127, 128, 129}) {
            HashCore sliced = HashCore::make(algorithm);
            for (size_t at = 0; at < data.size(); at += width) sliced.update(std::string_view(data).substr(at, width));
            EXPECT_EQ(hex(output_of(sliced, out)), row[3]) << row[0] << " of " << row[1] << " bytes in slices of " << width;
        }
    }
    EXPECT_GT(plain, 4000u);
}

TEST(Digests, EverySplitOfTwoHundredBytes) {
    const std::string data = message(200);
    for (uint8_t algorithm = 0; algorithm < 14; ++algorithm) {
        HashCore whole = HashCore::make(algorithm);
        whole.update(data);
        const std::string expected = output_of(whole, 40);
        for (size_t split = 0; split <= data.size(); ++split) {
            HashCore two = HashCore::make(algorithm);
            two.update(std::string_view(data).substr(0, split));
            two.update(std::string_view(data).substr(split));
            ASSERT_EQ(output_of(two, 40), expected) << kNames[algorithm] << " split at " << split;
        }
    }
}

// A digest reads a copy: reading twice gives the same bytes, further updates extend the
// message, and a copy goes its own way.
TEST(Digests, DigestsAndCopiesLeaveTheStateAlone) {
    for (uint8_t algorithm = 0; algorithm < 14; ++algorithm) {
        HashCore core = HashCore::make(algorithm);
        core.update("ab");
        const std::string first = output_of(core, 20);
        EXPECT_EQ(output_of(core, 20), first);
        HashCore copy = core;
        copy.update("c");
        EXPECT_EQ(output_of(core, 20), first) << kNames[algorithm];
        core.update("c");
        HashCore abc = HashCore::make(algorithm);
        abc.update("abc");
        EXPECT_EQ(output_of(core, 20), output_of(abc, 20)) << kNames[algorithm];
        EXPECT_EQ(output_of(copy, 20), output_of(abc, 20)) << kNames[algorithm];
    }
}

// The vectors of RFC 1321, FIPS 180-4, FIPS 202 and RFC 7693.
TEST(Digests, PublishedVectors) {
    struct Case {
        uint8_t algorithm;
        std::string_view input;
        size_t length;
        std::string_view hex;
    };
    const Case cases[] = {
        {0, "", 16, "d41d8cd98f00b204e9800998ecf8427e"},
        {0, "abc", 16, "900150983cd24fb0d6963f7d28e17f72"},
        {0, "12345678901234567890123456789012345678901234567890123456789012345678901234567890", 16,
         "57edf4a22be3c955ac49da2e2107b67a"},
        {1, "abc", 20, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {2, "abc", 28, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
        {3, "abc", 32, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {3, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 32,
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {4, "abc", 48, "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {5, "abc", 64,
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {7, "", 32, "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
        {10, "", 32, "7f9c2ba4e88f827d616045507605853ed73b8093f6efbc88eb1a6eacfa66ef26"},
        {11, "", 32, "46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762f"},
        {12, "abc", 64,
         "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923"},
        {13, "abc", 32, "508c5e8c327c14e2e1a72ba34eeb452f37458b209ed63a294d999b4c86675982"},
    };
    for (const Case& c : cases) {
        HashCore core = HashCore::make(c.algorithm);
        core.update(c.input);
        EXPECT_EQ(hex(output_of(core, c.length)), c.hex) << kNames[c.algorithm] << " of '" << c.input << "'";
    }
}

TEST(Digests, Blake2ParametersMatchCPython) {
    size_t count = 0;
    for (const auto& row : golden_rows()) {
        if (row.size() != 14) continue;
        ++count;
        const uint8_t algorithm = algorithm_of(row[0]);
        const std::string key = unhex(row[3]), salt = unhex(row[4]), person = unhex(row[5]);
        auto span_of = [](const std::string& s) {
            return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
        };
        Blake2Params p;
        p.digest_size = static_cast<uint8_t>(std::stoul(row[2]));
        p.key = span_of(key);
        p.salt = span_of(salt);
        p.person = span_of(person);
        p.fanout = static_cast<uint8_t>(std::stoul(row[6]));
        p.depth = static_cast<uint8_t>(std::stoul(row[7]));
        p.leaf_size = static_cast<uint32_t>(std::stoul(row[8]));
        p.node_offset = std::stoull(row[9]);
        p.node_depth = static_cast<uint8_t>(std::stoul(row[10]));
        p.inner_size = static_cast<uint8_t>(std::stoul(row[11]));
        p.last_node = row[12] == "1";
        HashCore core = HashCore::make_blake2(algorithm, p);
        core.update(message(std::stoul(row[1])));
        EXPECT_EQ(core.digest_size(), p.digest_size);
        EXPECT_EQ(hex(core.digest().view()), row[13]) << row[0] << " of " << row[1] << " bytes, size " << row[2]
                                                      << " key " << row[3];
    }
    EXPECT_GT(count, 100u);
}

// A SHAKE output asks to go on before its 64th squeeze step; stopping there gives nothing.
TEST(Digests, ShakeSqueezeAsksBeforeEvery64thStep) {
    HashCore core = HashCore::make(10);
    int asked = 0;
    EXPECT_TRUE(core.digest_xof(168 * 63, [&] { ++asked; return true; }).has_value());
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(core.digest_xof(168 * 63 + 1, [&] { ++asked; return true; }).has_value());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(core.digest_xof(168 * 200, [&] { return false; }).has_value());
    const std::string long_out = *core.digest_xof(169, [] { return true; });
    EXPECT_EQ(long_out.substr(0, 32), *core.digest_xof(32, [] { return true; }));
}

// HMAC-SHA-256 of RFC 4231 test case 2 (key "Jefe"), with the key block prepared as HMAC does.
TEST(Digests, HmacOverPreparedStates) {
    std::string block(64, '\0');
    block.replace(0, 4, "Jefe");
    std::string inner_pad = block, outer_pad = block;
    for (char& c : inner_pad) c = static_cast<char>(c ^ 0x36);
    for (char& c : outer_pad) c = static_cast<char>(c ^ 0x5c);
    HashCore inner = HashCore::make(3), outer = HashCore::make(3);
    inner.update(inner_pad);
    outer.update(outer_pad);
    EXPECT_EQ(hex(orvik::hash::hmac_digest(inner, outer, "what do ya want for nothing?").view()),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

#if defined(__x86_64__)
TEST(Digests, Sha256ExtensionsAgreeWithThePortableCompression) {
    const std::string data = message(64 * 50);
    std::array<uint32_t, 8> a{1, 2, 3, 4, 5, 6, 7, 8}, b = a;
    orvik::hash::sha256_blocks(a, reinterpret_cast<const uint8_t*>(data.data()), 50);
    orvik::hash::sha256_blocks_portable(b, reinterpret_cast<const uint8_t*>(data.data()), 50);
    EXPECT_EQ(a, b);
}
#endif

}  // namespace
