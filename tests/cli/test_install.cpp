// Installs this build tree into a fresh prefix and uses it the way an outside
// program would: through the CMake package, through pkg-config, linked into a
// shared object of its own, and by reading the installed manual page; builds
// the library shared and installs that too, and builds it as a subproject.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "text_file.h"

namespace fs = std::filesystem;

namespace {

struct CommandResult {
    int status;
    std::string output;  // standard output and standard error together
};

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

CommandResult run(const std::string& command) {
    CommandResult result{-1, ""};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return result;
    }
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        result.output.append(chunk, n);
    }
    int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

bool have_program(const std::string& program) {
    return run("command -v " + quoted(program) + " >/dev/null").status == 0;
}

const char* const sample_data = TEST_DATA_DIR "/install_sample.tsv";

// What read_data makes of the sample: a header line naming a symbol, a
// continuous, a binary, a discrete, a date and an all-missing column, and five
// rows of data.
const char* const sample_columns =
    "name\t4\n"
    "temp\t3\n"
    "flag\t1\n"
    "rating\t2\n"
    "day\t5\n"
    "note\t0\n"
    "rows\t5\n";

// The lines of a rendered manual page from the heading up to the next heading.
std::string section_of(const std::string& page, const std::string& heading) {
    std::istringstream lines(page);
    std::string section;
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        bool is_heading = !line.empty() && line[0] != ' ';
        if (is_heading) {
            inside = line == heading;
        } else if (inside) {
            section += "\n" + line;
        }
    }
    return section;
}

int major_version() {
    return std::atoi(COLSIFT_VERSION);
}

class InstallTest : public testing::Test {
  protected:
    fs::path work;
    fs::path prefix;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "colsift-install-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        work = pattern;
        prefix = work / "prefix";
        CommandResult install =
            run("cmake --install " + quoted(COLSIFT_BUILD_DIR) + " --config " +
                quoted(COLSIFT_BUILD_CONFIG) + " --prefix " + quoted(prefix.string()));
        ASSERT_EQ(install.status, 0) << install.output;
    }

    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(work, ignored);
    }

    fs::path includedir() const { return prefix / COLSIFT_INSTALL_INCLUDEDIR / "colsift"; }
    fs::path libdir() const { return prefix / COLSIFT_INSTALL_LIBDIR; }

    // Configures a CMake project with this build's compiler, finding packages
    // only under `from` (and zlib and xxHash where this build found them).
    CommandResult configure(const std::string& source, const fs::path& build,
                            const fs::path& from, const std::string& flags,
                            const std::string& extra) {
        std::string quoted_flags = quoted(flags);
        return run("cmake -S " + quoted(source) + " -B " + quoted(build.string()) +
                   " -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=" + quoted(COLSIFT_CXX_COMPILER) +
                   " -DCMAKE_CXX_FLAGS=" + quoted_flags + " -DCMAKE_EXE_LINKER_FLAGS=" +
                   quoted_flags + " -DCMAKE_SHARED_LINKER_FLAGS=" + quoted_flags +
                   " -DCMAKE_COMPILE_WARNING_AS_ERROR=ON" +
                   " -DCMAKE_PREFIX_PATH=" + quoted(from.string()) +
                   " -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF" +
                   " -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF" +
                   " -DZLIB_INCLUDE_DIR=" + quoted(COLSIFT_ZLIB_INCLUDE_DIR) +
                   " -DZLIB_LIBRARY=" + quoted(COLSIFT_ZLIB_LIBRARY) +
                   " -DXXHASH_INCLUDE_DIR=" + quoted(COLSIFT_XXHASH_INCLUDE_DIR) + " " + extra);
    }

    CommandResult configure_consumer(const fs::path& build, const std::string& wanted_version) {
        return configure(COLSIFT_SOURCE_DIR "/tests/consumer", build, prefix,
                         COLSIFT_CONSUMER_FLAGS, "-DCOLSIFT_WANTED_VERSION=" + wanted_version);
    }

    // Configures and builds the consumer project against the package under
    // `from`, or against the source tree when `extra` makes it a subproject.
    void build_consumer(const fs::path& build, const fs::path& from, const std::string& flags,
                        const std::string& extra) {
        CommandResult configured =
            configure(COLSIFT_SOURCE_DIR "/tests/consumer", build, from, flags, extra);
        ASSERT_EQ(configured.status, 0) << configured.output;
        CommandResult compiled = run("cmake --build " + quoted(build.string()) + " -j4");
        ASSERT_EQ(compiled.status, 0) << compiled.output;
    }

    // Runs a built consumer on the sample and checks what it prints.
    void expect_sample_described(const fs::path& program, const std::string& env = "") {
        CommandResult output = run(env + quoted(program.string()) + " " + quoted(sample_data));
        EXPECT_EQ(output.status, 0) << program;
        EXPECT_EQ(output.output, sample_columns) << program;
    }
};

// The dynamic section entries of one tag of an ELF file, as readelf shows them.
std::string dynamic_entries(const fs::path& file, const std::string& tag) {
    CommandResult shown = run("readelf -d " + quoted(file.string()) + " | grep " + quoted(tag));
    return shown.output;
}

TEST_F(InstallTest, PutsEveryPieceInItsPlace) {
    const std::vector<fs::path> expected = {
        prefix / COLSIFT_INSTALL_BINDIR / "colsift",
        libdir() / "libcolsift.a",
        includedir() / "datadispatch.h",
        includedir() / "data.h",
        includedir() / "datafile.h",
        includedir() / "format.h",
        includedir() / "formatspec.h",
        includedir() / "formattime.h",
        includedir() / "dtforms.h",
        includedir() / "formatdatetime.h",
        includedir() / "readtokens.h",
        libdir() / "cmake/colsift/colsiftConfig.cmake",
        libdir() / "cmake/colsift/colsiftConfigVersion.cmake",
        libdir() / "cmake/colsift/colsiftTargets.cmake",
        libdir() / "pkgconfig/colsift.pc",
        prefix / COLSIFT_INSTALL_MANDIR / "man1/colsift.1",
        prefix / COLSIFT_INSTALL_DOCDIR / "format-file.md",
    };
    for (const fs::path& path : expected) {
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
    }
    EXPECT_FALSE(fs::exists(includedir() / "colsift.h")) << "the program's own header";
    // The library's own helpers stay inside the build.
    for (const char* internal : {"table.h", "growable.h", "registry.h", "kindutil.h",
                                 "formatlist.h", "dtparse.h", "dtcalendar.h", "atomicfile.h"}) {
        EXPECT_FALSE(fs::exists(includedir() / internal)) << internal;
    }
}

// A header that includes one that was not installed breaks every consumer.
TEST_F(InstallTest, InstalledHeadersIncludeOnlyInstalledHeaders) {
    const std::regex local_include(R"re(#\s*include\s*"([^"]+)")re");
    int headers = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(includedir())) {
        headers++;
        std::string text = read_text(entry.path());
        for (std::sregex_iterator m(text.begin(), text.end(), local_include), end; m != end; ++m) {
            EXPECT_TRUE(fs::exists(includedir() / (*m)[1].str()))
                << entry.path().filename() << " includes " << (*m)[1];
        }
    }
    EXPECT_GT(headers, 0);
}

TEST_F(InstallTest, InstalledProgramRuns) {
    fs::path program = prefix / COLSIFT_INSTALL_BINDIR / "colsift";
    CommandResult version = run(quoted(program.string()) + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "colsift " COLSIFT_VERSION "\n");

    fs::path form = work / "sample.form";
    CommandResult infer =
        run(quoted(program.string()) + " " + quoted(sample_data) + " " + quoted(form.string()));
    EXPECT_EQ(infer.status, 0) << infer.output;
    std::string written = read_text(form);
    EXPECT_EQ(written.rfind("\"name\"\tsymbol:", 0), 0u) << written;
}

TEST_F(InstallTest, CMakePackageBuildsAConsumer) {
    fs::path build = work / "consumer-cmake";
    std::string wanted = std::to_string(major_version()) + ".0";
    CommandResult configure = configure_consumer(build, wanted);
    ASSERT_EQ(configure.status, 0) << configure.output;
    CommandResult compile = run("cmake --build " + quoted(build.string()));
    ASSERT_EQ(compile.status, 0) << compile.output;

    // One consumer includes the headers by their bare names, one as <colsift/format.h>.
    for (const char* name : {"consumer", "consumer_prefixed"}) {
        SCOPED_TRACE(name);
        CommandResult consumer = run(quoted((build / name).string()) + " " + quoted(sample_data));
        EXPECT_EQ(consumer.status, 0);
        EXPECT_EQ(consumer.output, sample_columns);
    }
}

// The installed static library is position-independent: a consumer links it
// into a shared object of its own, used by a program that knows only that.
TEST_F(InstallTest, StaticLibraryGoesIntoASharedObject) {
    fs::path build = work / "consumer-shared-object";
    build_consumer(build, prefix, COLSIFT_CONSUMER_FLAGS, "");
    EXPECT_NE(dynamic_entries(build / "describer_user", "NEEDED").find("libdescriber.so"),
              std::string::npos);
    EXPECT_EQ(dynamic_entries(build / "describer_user", "NEEDED").find("colsift"),
              std::string::npos);
    expect_sample_described(build / "describer_user");
}

// Built with BUILD_SHARED_LIBS, the library is shared, with a version and a
// SONAME of the major version, and both ways of finding it give programs that
// load it.
TEST_F(InstallTest, SharedLibraryBuildsConsumers) {
    if (!have_program("readelf")) {
        GTEST_SKIP() << "readelf is not installed";
    }
    fs::path lib_build = work / "shared-build";
    fs::path shared_prefix = work / "shared-prefix";
    CommandResult configured = configure(COLSIFT_SOURCE_DIR, lib_build, shared_prefix, "",
                                         "-DBUILD_SHARED_LIBS=ON -DCOLSIFT_TESTS=OFF");
    ASSERT_EQ(configured.status, 0) << configured.output;
    CommandResult built = run("cmake --build " + quoted(lib_build.string()) + " -j4 && " +
                              "cmake --install " + quoted(lib_build.string()) + " --prefix " +
                              quoted(shared_prefix.string()));
    ASSERT_EQ(built.status, 0) << built.output;

    fs::path libs = shared_prefix / COLSIFT_INSTALL_LIBDIR;
    std::string major = std::to_string(major_version());
    EXPECT_TRUE(fs::is_regular_file(libs / ("libcolsift.so." COLSIFT_VERSION)));
    EXPECT_TRUE(fs::is_symlink(libs / ("libcolsift.so." + major)));
    EXPECT_TRUE(fs::is_symlink(libs / "libcolsift.so"));
    EXPECT_FALSE(fs::exists(libs / "libcolsift.a"));
    EXPECT_NE(dynamic_entries(libs / "libcolsift.so", "SONAME").find("[libcolsift.so." + major + "]"),
              std::string::npos);

    fs::path consumer_build = work / "shared-consumer";
    build_consumer(consumer_build, shared_prefix, "", "");
    EXPECT_NE(dynamic_entries(consumer_build / "consumer", "NEEDED").find("libcolsift.so." + major),
              std::string::npos);
    expect_sample_described(consumer_build / "consumer");

    if (!have_program("pkg-config")) {
        return;
    }
    std::string env = "export PKG_CONFIG_PATH=" + quoted((libs / "pkgconfig").string()) +
                      " LD_LIBRARY_PATH=" + quoted(libs.string()) + "; ";
    fs::path consumer = work / "shared-pkgconfig";
    CommandResult compile = run(env + quoted(COLSIFT_CXX_COMPILER) + " -std=c++17 -Wall -Wextra " +
                                "-Werror " + quoted(COLSIFT_SOURCE_DIR "/tests/consumer/consumer.cpp") +
                                " -o " + quoted(consumer.string()) +
                                " $(pkg-config --cflags --libs colsift)");
    ASSERT_EQ(compile.status, 0) << compile.output;
    expect_sample_described(consumer, env);
}

// Inside another project the library and the program are built, and no test,
// benchmark or fuzz target: GoogleTest is not even looked for.
TEST_F(InstallTest, SubprojectBuildsOnlyTheLibraryAndProgram) {
    fs::path build = work / "subproject";
    build_consumer(build, work / "nothing", COLSIFT_CONSUMER_FLAGS,
                   "-DCOLSIFT_SOURCE=" + quoted(COLSIFT_SOURCE_DIR) +
                       " -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON");
    CommandResult targets = run("cmake --build " + quoted(build.string()) + " --target help");
    ASSERT_EQ(targets.status, 0) << targets.output;
    EXPECT_NE(targets.output.find("... colsift\n"), std::string::npos - 1);
    for (const char* absent : {"test_", "bench_", "fuzz_", "gtest"}) {
        EXPECT_EQ(targets.output.find(absent), std::string::npos) << absent << targets.output;
    }
    EXPECT_TRUE(fs::is_regular_file(build / "colsift" / "colsift"));
    expect_sample_described(build / "consumer");
}

// The library example of the README is the one in examples/library, and it
// builds against the installed package and does what it says.
TEST_F(InstallTest, LibraryExampleBuildsAndRuns) {
    const std::string code = read_text(COLSIFT_SOURCE_DIR "/examples/library/example.cpp");
    ASSERT_NE(code, "");
    EXPECT_NE(read_text(COLSIFT_SOURCE_DIR "/README.md").find("```cpp\n" + code + "```\n"),
              std::string::npos)
        << "the README shows another example";

    fs::path build = work / "example";
    CommandResult configured = configure(COLSIFT_SOURCE_DIR "/examples/library", build, prefix,
                                         COLSIFT_CONSUMER_FLAGS, "");
    ASSERT_EQ(configured.status, 0) << configured.output;
    CommandResult compiled = run("cmake --build " + quoted(build.string()));
    ASSERT_EQ(compiled.status, 0) << compiled.output;

    fs::path form = work / "people.form";
    CommandResult example = run(quoted((build / "example").string()) + " " +
                                quoted(EXAMPLES_DIR "/people.csv") + " " + quoted(form.string()));
    EXPECT_EQ(example.status, 0) << example.output;
    EXPECT_EQ(example.output.rfind("Bob Chan\t27", 0), 0u) << example.output;
    EXPECT_NE(example.output.find("\n16 rows, 8 columns, age of the first: 34"), std::string::npos)
        << example.output;
    fs::path by_program = work / "program.form";
    CommandResult program = run(quoted(COLSIFT_BINARY) + " -s , " +
                                quoted(EXAMPLES_DIR "/people.csv") + " " + quoted(by_program.string()));
    EXPECT_EQ(program.status, 0) << program.output;
    EXPECT_EQ(read_text(form), read_text(by_program));
}

TEST_F(InstallTest, CMakePackageRefusesAnotherMajorVersion) {
    std::string wanted = std::to_string(major_version() + 1) + ".0";
    CommandResult configure = configure_consumer(work / "consumer-newer", wanted);
    EXPECT_NE(configure.status, 0) << configure.output;
    // Found, and refused for its version, not merely missing.
    EXPECT_NE(configure.output.find("colsiftConfig.cmake, version: " COLSIFT_VERSION),
              std::string::npos)
        << configure.output;
}

TEST_F(InstallTest, PkgConfigBuildsAConsumer) {
    if (!have_program("pkg-config")) {
        GTEST_SKIP() << "pkg-config is not installed";
    }
    std::string env = "export PKG_CONFIG_PATH=" + quoted((libdir() / "pkgconfig").string()) + "; ";
    CommandResult flags = run(env + "pkg-config --cflags --libs colsift");
    ASSERT_EQ(flags.status, 0) << flags.output;
    EXPECT_NE(flags.output.find("-lcolsift"), std::string::npos) << flags.output;
    EXPECT_NE(flags.output.find("/colsift"), std::string::npos) << flags.output;

    // Bare names and <colsift/format.h> with the flags pkg-config gives, and
    // <colsift/format.h> with nothing but the include root on the path: the
    // installed headers find one another without the folder itself.
    struct Variant {
        const char* name;
        const char* flags;
    };
    const Variant variants[] = {
        {"bare", "$(pkg-config --cflags --libs colsift)"},
        {"prefixed", "-DCONSUMER_PREFIXED $(pkg-config --cflags --libs colsift)"},
        {"root-only",
         "-DCONSUMER_PREFIXED -I\"$(pkg-config --variable=includedir colsift)\" "
         "$(pkg-config --libs colsift)"},
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        fs::path consumer = work / (std::string("consumer-pkgconfig-") + variant.name);
        CommandResult compile =
            run(env + quoted(COLSIFT_CXX_COMPILER) + " -std=c++17 -Wall -Wextra -Werror " +
                COLSIFT_CONSUMER_FLAGS + " " +
                quoted(COLSIFT_SOURCE_DIR "/tests/consumer/consumer.cpp") + " -o " +
                quoted(consumer.string()) + " " + variant.flags);
        ASSERT_EQ(compile.status, 0) << compile.output;

        CommandResult output = run(quoted(consumer.string()) + " " + quoted(sample_data));
        EXPECT_EQ(output.status, 0);
        EXPECT_EQ(output.output, sample_columns);
    }
}

// The manual page must render without a single warning.
TEST(ManualPage, RendersCleanly) {
    if (!have_program("groff")) {
        GTEST_SKIP() << "groff is not installed";
    }
    CommandResult render = run("groff -man -ww -z " + quoted(COLSIFT_SOURCE_DIR "/man/colsift.1"));
    EXPECT_EQ(render.status, 0);
    EXPECT_EQ(render.output, "");
}

// Every option that the program's own help lists is described in the manual.
TEST(ManualPage, DescribesEveryOptionOfTheHelp) {
    if (!have_program("groff")) {
        GTEST_SKIP() << "groff is not installed";
    }
    CommandResult help = run(quoted(COLSIFT_BINARY) + " --help");
    ASSERT_EQ(help.status, 0) << help.output;
    std::set<std::string> options;
    const std::regex option_line(R"(^\s*(--?[a-z][a-z-]*)\b)");
    std::istringstream lines(help.output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, option_line)) {
            options.insert(m[1]);
        }
    }
    EXPECT_EQ(options, (std::set<std::string>{"-s", "-q", "-u", "--detect", "--fresh", "--quiet",
                                              "--schema", "--from-form", "--explain", "-j",
                                              "--chunk-size", "--exact", "--header", "--no-header",
                                              "--missing", "--trim", "--more-forms", "--max-symbols",
                                              "--check", "--merge", "--into",
                                              "--help", "--version"}));

    CommandResult page =
        run("groff -man -Tascii -P-cbou " + quoted(COLSIFT_SOURCE_DIR "/man/colsift.1"));
    ASSERT_EQ(page.status, 0) << page.output;
    std::string described = section_of(page.output, "OPTIONS");
    ASSERT_NE(described, "") << page.output;
    for (const std::string& option : options) {
        EXPECT_TRUE(std::regex_search(described, std::regex("\\n +" + option + "\\b")))
            << option << " is not described under OPTIONS";
    }
}

// The lines of the first fenced block after `from` in a Markdown text, with the
// arrows that stand for TABs turned back into TABs; `from` moves past the block.
std::string next_fenced_block(const std::string& text, size_t& from) {
    size_t open = text.find("```", from);
    size_t start = text.find('\n', open) + 1;
    size_t close = text.find("\n```", start);
    if (open == std::string::npos || close == std::string::npos) {
        from = std::string::npos;
        return "";
    }
    from = close + 4;
    std::string block = text.substr(start, close + 1 - start);
    return std::regex_replace(block, std::regex("→"), "\t");
}

// The worked example of the format-file documentation, and the one of the
// manual page, show what the program really writes for their data file.
TEST(Docs, ExamplesShowWhatTheProgramWrites) {
    std::string markdown = read_text(COLSIFT_SOURCE_DIR "/docs/format-file.md");
    size_t at = markdown.find("\n## Example\n");
    ASSERT_NE(at, std::string::npos);
    std::string data = next_fenced_block(markdown, at);
    std::string documented = next_fenced_block(markdown, at);
    ASSERT_NE(data, "");
    ASSERT_NE(documented, "");

    std::string pattern = (fs::temp_directory_path() / "colsift-docs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    fs::path dir = pattern;
    std::ofstream(dir / "people.csv", std::ios::binary) << data;
    CommandResult run_result =
        run(quoted(COLSIFT_BINARY) + " -s , " + quoted((dir / "people.csv").string()));
    std::string written = read_text(dir / "people.form");
    fs::remove_all(dir);
    EXPECT_EQ(run_result.status, 0);
    EXPECT_EQ(run_result.output, "");
    EXPECT_EQ(written, documented);

    // In the manual page the example's format file follows "$ cat people.form"
    // up to the end of the example, in roff with \- for a minus sign.
    std::string page = read_text(COLSIFT_SOURCE_DIR "/man/colsift.1");
    size_t begin = page.find("$ cat people.form\n");
    ASSERT_NE(begin, std::string::npos);
    std::istringstream lines(page.substr(begin + 18, page.find("\n.EE", begin) - begin - 17));
    std::string shown;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".", 0) != 0) {
            shown += std::regex_replace(line, std::regex(R"(\\-)"), "-") + "\n";
        }
    }
    EXPECT_EQ(shown, documented);
}

}  // namespace
