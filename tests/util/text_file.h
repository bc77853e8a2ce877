// Whole files as text, for tests that write fixtures and compare results.
#ifndef COLSIFT_TESTS_TEXT_FILE_H
#define COLSIFT_TESTS_TEXT_FILE_H

#include <fstream>
#include <sstream>
#include <string>

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

#endif
