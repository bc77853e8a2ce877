// The program as people and scripts use it: data on standard input, through
// pipes and compressed; the notes at a terminal and nowhere else; --detect,
// --quiet, --fresh, and arguments that look like options. Runs go through the
// shell, and through script(1) for a terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text_file.h"

namespace fs = std::filesystem;

namespace {

// What one command line did. The status is -1 if the shell that ran it did not exit normally.
struct Result {
    int status = -1;
    std::string out;
    std::string err;  // on a terminal: everything the terminal showed
};

const std::string usage =
    "Usage: colsift [-s separator][-q quotechar][-u unknowntag] <datafile> [<formatfile>]\n";

// Gives each test a fresh directory. The test's own files live in its "work" folder, while
// captured output goes beside that folder, so it can neither clash with a data file nor be picked
// up as one.
class Habits : public testing::Test {
  protected:
    fs::path dir;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "colsift-habits-XXXXXX").string();
        // A fatal failure here makes googletest skip the test body, so no test runs with an empty
        // `dir`.
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir = pattern;
        fs::create_directory(dir / "work");
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code does not throw, so trouble in clearing up does not fail
        // a test.
        fs::remove_all(dir, ignored);
    }

    void write(const std::string& name, const std::string& text) {
        // Binary mode keeps byte order marks and CR LF line ends as the test spelled them.
        std::ofstream(dir / "work" / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) { return read_text(dir / "work" / name); }
    bool exists(const std::string& name) { return fs::exists(dir / "work" / name); }
    // The program reads a format file that is already there, so one left by an earlier run would
    // affect the next. data.csv, for example, is read as one column and later as two, both times
    // with data.form.
    void remove_format_files() {
        for (const auto& entry : fs::directory_iterator(dir / "work")) {
            if (entry.path().extension() == ".form") {
                fs::remove(entry.path());
            }
        }
    }

    // Runs a bash command line in the work folder, with $COLSIFT the program;
    // standard output and standard error go to files. Scratch paths hold no
    // quote characters.
    Result shell(const std::string& command) {
        std::string out = (dir / "stdout").string();
        std::string err = (dir / "stderr").string();
        // The command stands in single quotes, so $COLSIFT and any substitution are expanded by
        // the inner bash, and a single quote in the command would end it early. bash is named
        // because some commands use <( ), which plain sh may lack. Input comes from /dev/null
        // unless the command redirects it, so a run cannot wait on the tester's keyboard.
        std::string line = "cd '" + (dir / "work").string() + "' && export COLSIFT='" COLSIFT_BINARY
                           "' && bash -c '" + command + "' >'" + out + "' 2>'" + err + "' </dev/null";
        int raw = system(line.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(out), read_text(err)};
    }

    // The same with standard error on a terminal of its own, through script(1).
    Result terminal(const std::string& command) {
        std::string out = (dir / "stdout").string();
        std::string shown = (dir / "terminal").string();
        // Only standard error reaches the terminal, because standard output is redirected inside
        // the command; in a pipeline that redirection belongs to the last program. script's -q
        // drops its own messages, -e passes on the command's exit status, and what the terminal
        // shows arrives on script's standard output. The command sits inside double quotes here,
        // so it must hold no double quote, and the outer shell already expands $COLSIFT.
        std::string line = "cd '" + (dir / "work").string() + "' && export COLSIFT='" COLSIFT_BINARY
                           "' && script -qec \"bash -c '" + command + " >" + out +
                           "'\" /dev/null >'" + shown + "' </dev/null";
        int raw = system(line.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(out), read_text(shown)};
    }
};

// A terminal shows each LF as CR LF.
std::string as_shown(const std::string& text) {
    std::string shown;
    for (char c : text) {
        shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return shown;
}

std::string comma_data() {
    std::string text = "name,size,day,flag\n";
    for (int k = 0; k < 4000; k++) {
        // The columns repeat at different lengths (17, 13, 19 and 2), and the days stay between 10
        // and 28. For k = 20 the record is n3,7.5,2024-01-11,0. At 20 bytes or more each, 4000
        // records come to over 80,000 bytes.
        text += "n" + std::to_string(k % 17) + "," + std::to_string(k % 13) + ".5,2024-01-" +
                std::to_string(10 + k % 19) + "," + std::to_string(k % 2) + "\n";
    }
    return text;  // larger than the head that is looked at
}

TEST_F(Habits, StandardInputPipesAndGzipGiveTheSameFormatFile) {
    // The cases cover no data at all, a large file whose last record has two fields instead of
    // four, a byte order mark with CR LF line ends, and a quoted field that contains the
    // separator.
    const struct {
        const char* name;
        std::string data;
        const char* options;
    } cases[] = {
        {"empty.tsv", "", ""},
        {"big.csv", comma_data() + "1,2\n", "-s ,"},
        {"bom.txt", "\xEF\xBB\xBFid\tname\r\n1\ta\r\n2\tb\r\n", ""},
        {"quoted.csv", "\"a\";\"b c\"\n\"x;y\";2\n\"z\";3\n", "-s \";\" -q \"\\\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.data);
        std::string opts = c.options;
        // The cases share this name, and a format file left by the one before would be read as
        // input.
        fs::remove(dir / "work" / "plain.form");
        Result plain = shell("$COLSIFT " + opts + " " + c.name + " plain.form");
        // Empty data gives no column: every way fails alike and writes nothing;
        // the message names the data as it was given.
        const bool empty = c.data.empty();
        ASSERT_EQ(plain.status, empty ? 1 : 0) << plain.out;
        // For empty data neither plain.form nor got.form exists, so the comparison at the end of
        // the loop reads a missing file on both sides.
        const std::string expected = read("plain.form");
        // -c leaves the original file in place, and -n keeps its name and time out of the gzip
        // header. "packed" has no .gz ending, so its name does not give away that it is
        // compressed.
        ASSERT_NE(system(("gzip -nc '" + (dir / "work" / c.name).string() + "' > '" +
                          (dir / "work" / "packed").string() + "'")
                             .c_str()),
                  -1);
        const std::vector<std::string> ways = {
            "$COLSIFT " + opts + " - got.form < " + c.name,
            "cat " + std::string(c.name) + " | $COLSIFT " + opts + " - got.form",
            "$COLSIFT " + opts + " <(cat " + c.name + ") got.form",
            "$COLSIFT " + opts + " packed got.form",
            "$COLSIFT " + opts + " - got.form < packed",
            "cat packed | $COLSIFT " + opts + " - got.form",
        };
        for (const std::string& way : ways) {
            SCOPED_TRACE(way);
            fs::remove(dir / "work" / "got.form");
            Result got = shell(way);
            EXPECT_EQ(got.status, plain.status);
            if (empty) {
                // Compared only from the closing quote of the data's name onwards, since the name
                // in front of it differs from one way to the next.
                EXPECT_EQ(got.out.substr(got.out.find("\" is empty")),
                          plain.out.substr(plain.out.find("\" is empty")));
                EXPECT_FALSE(exists("got.form"));
            } else {
                EXPECT_EQ(got.out, plain.out);
            }
            EXPECT_EQ(got.err, plain.err);
            EXPECT_EQ(read("got.form"), expected);
        }
    }
    // The format file's name still comes from the data file's name as it is.
    Result named = shell("$COLSIFT -s , packed");
    // "packed" still holds the last case, semicolon data now read with commas, so only the exit
    // status and the format file's name are of interest here.
    EXPECT_EQ(named.status, 0);
    EXPECT_TRUE(exists("packed.form"));
}

TEST_F(Habits, StandardInputNeedsANamedFormatFile) {
    write("data.csv", "a\n1\n");
    Result got = shell("cat data.csv | $COLSIFT -s , -");
    // Wrong usage ends with status 2, apart from status 1 for data that cannot be processed.
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.out, usage + "Standard input (-) as the data file needs a format-file name\n");
    EXPECT_EQ(got.err, "");
    // This is the name that would come from treating "-" as an ordinary data file.
    EXPECT_FALSE(exists("-.form"));
}

// The hint, and the warning about a format file of another width, show at a
// terminal only; with standard error in a file it stays as it always was.
TEST_F(Habits, NotesOnlyAtATerminal) {
    // data.csv and semi.txt each look like one field per record under the default separator, and
    // so bring a hint; words.txt really has one field per record and must bring none.
    write("data.csv", "\"name\",\"size\"\n\"ab\",\"1\"\n\"cd\",\"2\"\n");
    write("semi.txt", "a;b;c\n1;2;3\n4;5;6\n");
    write("words.txt", "alpha\nbeta\ngamma\n");
    const std::string hint =
        "colsift: every record is one field; the data looks comma-separated: try -s , -q '\"'\n";
    struct Case {
        std::string command;
        std::string on_terminal;  // what a terminal shows beyond the file's text
    };
    // Besides the hints, the list holds the reasons for silence: a separator given, --quiet, and
    // data with no likely separator.
    const std::vector<Case> cases = {
        {"$COLSIFT data.csv", hint},
        {"cat data.csv | $COLSIFT - d.form", hint},
        {"$COLSIFT semi.txt",
         "colsift: every record is one field; the data looks semicolon-separated: try -s ';'\n"},
        {"$COLSIFT -s , data.csv", ""},
        {"$COLSIFT --quiet data.csv", ""},
        {"$COLSIFT words.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        remove_format_files();
        Result scripted = shell(c.command);
        EXPECT_EQ(scripted.status, 0);
        EXPECT_EQ(scripted.err, "");
        // The scripted run has just written a format file; without this the terminal run would
        // start from that file and not from the data alone.
        remove_format_files();
        Result shown = terminal(c.command);
        EXPECT_EQ(shown.status, 0);
        EXPECT_EQ(shown.err, as_shown(c.on_terminal));
    }

    // A format file of three columns over data of two fields.
    write("two.txt", "1\t2\n3\t4\n");
    const std::string form = "discr:\t4\ndiscr:\t4\ndiscr:\t4\n";
    write("two.form", form);
    Result scripted = shell("$COLSIFT two.txt");
    // A run saves its result over two.form, so the three-column text is put back to give the
    // second run the same start.
    write("two.form", form);
    Result shown = terminal("$COLSIFT two.txt");
    EXPECT_EQ(scripted.err, "Too few values in input, on line 1\nToo few values in input, on line 2\n");
    // The terminal shows the note on the widths first and then the same two warnings that the
    // scripted run wrote.
    EXPECT_EQ(shown.err, as_shown("colsift: the format file has 3 columns, the data's first record "
                                  "2 fields\n" +
                                  scripted.err));
}

std::string quoted_or_not(char separator, bool quoted) {
    std::string q = quoted ? "\"" : "";
    std::string s(1, separator);
    std::string text = q + "city" + q + s + q + "count" + q + s + q + "note" + q + "\n";
    for (int k = 0; k < 30; k++) {
        // When quoted, each note contains the separator, so a record splits into three fields only
        // if the quote is recognised too. With a comma, k = 1 gives "c1",3,"a,b 1"; the count is
        // left unquoted.
        std::string note = quoted ? "a" + s + "b " + std::to_string(k) : "n" + std::to_string(k);
        text += q + "c" + std::to_string(k % 5) + q + s + std::to_string(k * 3) + s + q + note + q +
                "\n";
    }
    return text;
}

TEST_F(Habits, DetectEqualsTheExplicitOptions) {
    // `typed` is the separator as bash must receive it: semicolon and pipe need quotes to lose
    // their shell meaning, and the TAB is made by printf within double quotes so that word
    // splitting does not drop it.
    const struct {
        char separator;
        const char* typed;
        const char* name;
    } separators[] = {{',', ",", "comma"}, {';', "\";\"", "semicolon"},
                      {'|', "\"|\"", "pipe"}, {'\t', "\"$(printf \"\\t\")\"", "TAB"}};
    for (const auto& s : separators) {
        for (bool quoted : {false, true}) {
            SCOPED_TRACE(std::string(s.name) + (quoted ? " quoted" : ""));
            write("data.txt", quoted_or_not(s.separator, quoted));
            std::string explicit_options = std::string("-s ") + s.typed + (quoted ? " -q \\\"" : "");
            Result plain = shell("$COLSIFT " + explicit_options + " data.txt explicit.form");
            // The data comes through a pipe, so detection has to work on input that cannot be
            // rewound. Each run has a format file of its own that stays from round to round, so
            // both sides carry the same earlier contents forward.
            Result detected = shell("cat data.txt | $COLSIFT --detect - detected.form");
            EXPECT_EQ(detected.status, plain.status);
            EXPECT_EQ(read("detected.form"), read("explicit.form"));
            // This note is written even though standard error is a file, unlike the hints; the
            // warnings of the explicit run must follow it unchanged.
            EXPECT_EQ(detected.err, std::string("colsift: detected separator ") + s.name + ", " +
                                        (quoted ? "quote \"" : "no quote") + "\n" + plain.err);
        }
    }
    // A given separator wins; the quote is still found.
    write("data.txt", quoted_or_not(',', true));
    Result given = shell("$COLSIFT --detect -s \";\" data.txt given.form");
    // A semicolon never occurs in this comma data, so no quote is found with it, and the note
    // names the separator the run goes on with.
    EXPECT_EQ(given.err, "colsift: detected no steady separator; reading with separator semicolon, "
                         "no quote\n");
    Result quote_found = shell("$COLSIFT -s , --detect data.txt q.form");
    EXPECT_EQ(quote_found.err, "colsift: detected separator comma, quote \"\n");
    Result both = shell("$COLSIFT --detect -s , -q \\\" data.txt both.form");
    // With both options given there is nothing left to detect, and no note appears. The result
    // must equal that of q.form, where the quote was detected.
    EXPECT_EQ(both.err, "");
    EXPECT_EQ(read("both.form"), read("q.form"));
}

TEST_F(Habits, QuietFreshAndArgumentsLikeOptions) {
    write("data.txt", "a\tb\n1\t2\n3\t4\t5\n");
    Result loud = shell("$COLSIFT data.txt loud.form");
    EXPECT_EQ(loud.err, "Too many values in input, on line 3\n");
    Result quiet = shell("$COLSIFT --quiet data.txt quiet.form");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(read("quiet.form"), read("loud.form"));

    // --fresh: a hand-made format file, even a malformed one, is not read.
    for (const std::string& old : {std::string("ignored:\nignored:\n"), std::string("")}) {
        // The first text is a well-formed file for two columns, the second an empty one. Both must
        // give what loud.form holds, which was made with no earlier format file.
        write("data.form", old);
        Result fresh = shell("$COLSIFT --fresh data.txt");
        EXPECT_EQ(fresh.status, 0);
        EXPECT_EQ(read("data.form"), read("loud.form"));
    }

    // A plainly unknown name, a misspelling of --quiet, and a known option with a value it does
    // not take: each must be refused and not taken for a data file, which would leave a format
    // file named after it.
    for (const char* unknown : {"--unknown-thing", "--quite", "--fresh=yes"}) {
        SCOPED_TRACE(unknown);
        Result got = shell(std::string("$COLSIFT ") + unknown + " data.txt");
        EXPECT_EQ(got.status, 2);
        EXPECT_EQ(got.out, usage + "Unknown option: " + unknown + "\n");
        EXPECT_EQ(got.err, "");
        EXPECT_FALSE(exists(std::string(unknown) + ".form"));
    }
    write("--file", "a\tb\n1\t2\n");
    // The -- ends the options, so the file called --file can be named as data.
    Result marked = shell("$COLSIFT -- --file");
    EXPECT_EQ(marked.status, 0) << marked.out;
    // rfind from position 0 can match only at the very start, so this asks whether the format file
    // begins with the quoted name "a" and a TAB.
    EXPECT_EQ(read("--file.form").rfind("\"a\"\t", 0), 0u) << read("--file.form");
}

}  // namespace
