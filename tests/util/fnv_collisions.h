#ifndef COLSIFT_FNV_COLLISIONS_H
#define COLSIFT_FNV_COLLISIONS_H

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

// Texts that all share one 32-bit FNV-1a hash, the hash an unkeyed table
// would use: the worst input for one. FNV-1a runs a state over the bytes, so
// two blocks that take one state to the same next state can be swapped for
// each other in any text; `levels` such pairs, found one after the other by
// the birthday bound, give 2^levels texts of 6 * levels letters each (five
// letters have too few values for the bound to hold).

inline uint32_t fnv1a_step(uint32_t h, const std::string& bytes) {
    for (unsigned char c : bytes) {
        h = (h ^ c) * 16777619u;
    }
    return h;
}

inline std::string random_letters(std::mt19937& rng, size_t length) {
    std::string text(length, 'a');
    for (char& c : text) {
        c = static_cast<char>('a' + rng() % 26);
    }
    return text;
}

inline std::vector<std::string> fnv_colliding_texts(int levels, unsigned seed = 1) {
    const size_t block = 6;
    std::mt19937 rng(seed);
    std::vector<std::string> texts{""};
    uint32_t state = 2166136261u;
    for (int level = 0; level < levels; level++) {
        std::unordered_map<uint32_t, std::string> seen;
        std::string first;
        std::string second;
        while (second.empty()) {
            std::string candidate = random_letters(rng, block);
            auto [it, fresh] = seen.emplace(fnv1a_step(state, candidate), candidate);
            if (!fresh && it->second != candidate) {
                first = it->second;
                second = candidate;
            }
        }
        state = fnv1a_step(state, first);
        std::vector<std::string> longer;
        longer.reserve(2 * texts.size());
        for (const std::string& text : texts) {
            longer.push_back(text + first);
            longer.push_back(text + second);
        }
        texts.swap(longer);
    }
    return texts;
}

// As many distinct random letter texts of the same length.
inline std::vector<std::string> random_texts(size_t count, size_t length, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::vector<std::string> texts;
    std::unordered_map<std::string, bool> held;
    while (texts.size() < count) {
        std::string text = random_letters(rng, length);
        if (held.emplace(text, true).second) {
            texts.push_back(text);
        }
    }
    return texts;
}

#endif
