// Partial column states folded in order give what adding the values one by
// one gives: random value lists split at random points, for every kind and
// for starting states read from format-file lines, the saved line and the
// warnings compared with the plain run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "blockreader.h"
#include "datetime_texts.h"
#include "formatdispatch.h"
#include "formatkind_helpers.h"
#include "formatwarnings.h"
#include "partial.h"
#include "settings_scope.h"
#include "symbolfold.h"

namespace {

std::unique_ptr<FormatSpec> column_from(const std::string& line) {
    kindtest::Line tokens(line);
    std::unique_ptr<FormatSpec> spec(format_create(tokens.get()));
    spec->init(tokens.get());
    return spec;
}

// Adds the values as inference does when it cannot use partials.
void add_all(FormatSpec& column, const std::vector<std::string>& values, size_t from, size_t to,
             std::vector<std::string>& warnings) {
    format_warning_capture = &warnings;
    for (size_t k = from; k < to; k++) {
        column.add(values[k].c_str());
    }
    format_warning_capture = nullptr;
}

// Folds the pieces [cuts[i], cuts[i+1]) in as the parallel reading does: the
// makers of a run are made once, at its start; a piece that cannot be folded
// in is added value by value, and the next piece starts a new run. The
// partials are given each text alone or, `with_length`, with its length as
// the block reader gives it, alone in a heap block of its size.
void fold_pieces(FormatSpec& column, const std::vector<std::string>& values,
                 const std::vector<size_t>& cuts, bool with_length,
                 std::vector<std::string>& warnings) {
    std::unique_ptr<PartialMaker> maker;
    for (size_t i = 0; i + 1 < cuts.size(); i++) {
        if (!maker) {
            maker = partial_maker(&column);
        }
        if (!maker) {
            add_all(column, values, cuts[i], cuts[i + 1], warnings);
            continue;
        }
        std::unique_ptr<ColumnPartial> part = maker->make();
        std::vector<std::string> gathered;
        format_warning_capture = &gathered;
        for (size_t k = cuts[i]; k < cuts[i + 1]; k++) {
            if (with_length) {
                dttest::ExactText exact(values[k]);
                part->add(exact.get(), values[k].size());
            } else {
                part->add(values[k].c_str());
            }
        }
        format_warning_capture = nullptr;
        if (part->can_merge(&column)) {
            part->merge(&column);
            warnings.insert(warnings.end(), gathered.begin(), gathered.end());
        } else {
            maker.reset();
            add_all(column, values, cuts[i], cuts[i + 1], warnings);
        }
    }
}

struct Case {
    const char* line;
    std::vector<const char*> texts;
};

TEST(ParallelPartial, FoldedPiecesGiveTheOneByOneResult) {
    const Case cases[] = {
        {"cont:", {"1.5", "-2", "0", "-0", "-0.0", ".", "1e5", "oops", "", "?", "3.25", "-7.75"}},
        {"cont:\t5\t1", {"3", "0", "7", "-1", "."}},
        {"cont:\t.\t3", {"3", "0", "7", "-1"}},
        {"cont:\t-0\t0", {"0", "-0", "0.0", "-0.0", "2"}},
        {"cont:",
         {"0.0283", "-9.230", "100001", "1385119782", "007", "12abc", "1.5x", " 1", "0x10", "inf",
          "nan", "1e40", "99999999999999999999", "-", "*", "1.2.3"}},
        {"discr:", {"0", "5", "-3", "12", "x", "", "2147483600", "-2147483600", "2147483647"}},
        {"discr:\t2147483000\t2147483600", {"2147483646", "2147483000", "0", "7"}},
        {"discr:\t10", {"3", "-1", "20", "?"}},
        {"discr:",
         {"7", "-0", "007", "2147483648", "-2147483648", "-2147483649", "12345678901", "1.0", "+5",
          " 5", "-", "*", "5x"}},
        {"symbol:", {"a", "b", "c", "", "?", "d", "e", "b"}},
        {"symbol:\tb\td\tb", {"a", "c", "e", "d", "", "f"}},
        {"date:", {"2021-01-05", "1969-12-30", "1960-03-01", "2021-13-01", "", "?", "1999-12-31"}},
        {"date:\t1960-01-01\t1960-02-01", {"1960-01-05", "1950-01-01", "", "1959-12-31"}},
        {"time:", {"12:00:00", "00:00:01", "25:00:00", "", "07:30:00"}},
        {"datetime:", {"2020-05-01 10:00", "", "2020-05-01 09:00", "bad"}},
        {"binary:", {"0", "1", "0.5", "7", "", "x"}},
        {"binary:", {"1", "0", "-0", "1.0", "1e0", "1.5", "-1", "-", "*", "nan", "0x1", "1 "}},
        {"ignored:", {"anything", ""}},
        {"unknown:", {"", "?", "", "*", "5"}},
    };
    std::mt19937 gen(11);
    for (const Case& c : cases) {
        for (int trial = 0; trial < 600; trial++) {
            std::vector<std::string> values;
            size_t n = gen() % 40;
            for (size_t k = 0; k < n; k++) {
                // Mostly the first few texts, so that the rare ones come late.
                size_t pick = gen() % 3 ? gen() % std::min<size_t>(3, c.texts.size())
                                        : gen() % c.texts.size();
                values.push_back(c.texts[pick]);
            }
            std::vector<size_t> cuts{0};
            while (cuts.back() < n) {
                cuts.push_back(std::min(n, cuts.back() + gen() % 6));
            }
            cuts.push_back(n);
            std::unique_ptr<FormatSpec> one = column_from(c.line);
            std::unique_ptr<FormatSpec> folded = column_from(c.line);
            std::vector<std::string> one_warnings;
            std::vector<std::string> folded_warnings;
            add_all(*one, values, 0, n, one_warnings);
            fold_pieces(*folded, values, cuts, trial % 2 == 1, folded_warnings);
            std::string shown;
            for (size_t k = 0; k < n; k++) {
                shown += values[k] +
                         (std::find(cuts.begin(), cuts.end(), k + 1) != cuts.end() ? " | " : " ");
            }
            ASSERT_EQ(kindtest::saved(*folded), kindtest::saved(*one))
                << c.line << " trial " << trial << ": " << shown;
            ASSERT_EQ(folded_warnings, one_warnings) << c.line << " trial " << trial;
            ASSERT_EQ(folded->unset, one->unset) << c.line << " trial " << trial;
        }
    }
}

// Date/time pieces told each text's length fold in as the values added one by
// one, for every settled form (most of the common ones read their texts on
// the bytes): random texts along the form, near and past its edges, missing
// values among them, with trimming, more missing texts and the more forms on
// and off; the column settled by a form alone or by its first values too.
TEST(ParallelPartial, DatetimePiecesWithLengthsFoldAsOneByOne) {
    std::mt19937 gen(13);
    InferSettings variants[4];
    variants[1].trim = 1;
    variants[2].missing = {"NA", "2024-01-01"};
    variants[3].more_forms = 1;
    for (const InferSettings& given : variants) {
        SettingsScope settings(given);
        for (const dttest::Form& form : dttest::settled_forms()) {
            int bits = form.bits & DATETIME_CLOCK_FORMS;
            std::string line = bits == DATETIME_DATE   ? "date:\t"
                               : bits == DATETIME_TIME ? "time:\t"
                                                       : "datetime:\t";
            std::vector<std::string> form_warnings;
            format_warning_capture = &form_warnings;
            bool accepted = form.bits == bits && !column_from(line + form.spec)->unset;
            format_warning_capture = nullptr;
            if (!accepted) {
                continue;
            }
            for (int trial = 0; trial < 30; trial++) {
                std::vector<std::string> values;
                size_t n = gen() % 300;
                for (size_t k = 0; k < n; k++) {
                    int pick = static_cast<int>(gen() % 16);
                    values.push_back(pick == 0   ? ""
                                     : pick == 1 ? "?"
                                     : pick == 2 ? "NA"
                                                 : dttest::text_along(form.spec, gen));
                }
                // Now and then the first values are added one by one, as
                // they are before the pieces, and settle the column, also
                // one whose form they find.
                size_t settled = trial % 3 ? std::min<size_t>(n, 3) : 0;
                std::vector<size_t> cuts{settled};
                while (cuts.back() < n) {
                    cuts.push_back(std::min(n, cuts.back() + gen() % 60));
                }
                cuts.push_back(n);
                std::string start =
                    trial % 3 == 2 ? line.substr(0, line.size() - 1) : line + form.spec;
                std::unique_ptr<FormatSpec> one = column_from(start);
                std::unique_ptr<FormatSpec> folded = column_from(start);
                std::vector<std::string> one_warnings;
                std::vector<std::string> folded_warnings;
                add_all(*one, values, 0, n, one_warnings);
                add_all(*folded, values, 0, settled, folded_warnings);
                fold_pieces(*folded, values, cuts, true, folded_warnings);
                SCOPED_TRACE(start + " trial " + std::to_string(trial) + " trim " +
                             std::to_string(given.trim) + " more forms " +
                             std::to_string(given.more_forms));
                ASSERT_EQ(kindtest::saved(*folded), kindtest::saved(*one));
                ASSERT_EQ(folded_warnings, one_warnings);
            }
        }
    }
}

// Symbol pieces large enough that mostly distinct texts are kept with their
// repeats, folded in directly, by one thread (as each piece is taken, or
// batch by batch as it is read) and by the folding threads: texts with TABs
// and line ends (kept as spaces), missing values, repeats across and within
// pieces, a listed chain out of order, and one too long to give the sets.
// Read batch by batch, a last piece that is not taken leaves nothing behind.
TEST(ParallelPartial, LargeSymbolPiecesFoldAsOneByOne) {
    std::mt19937 gen(5);
    std::string crowded = "symbol:";
    for (int k = 70000; k > 0; k--) {
        crowded += "\tv" + std::to_string(k * 7);
    }
    for (const std::string& line : {std::string("symbol:"),
                                     std::string("symbol:\tzz\tb\txxxxxxxxxxxx 7"), crowded}) {
        for (int trial = 0; trial < 6; trial++) {
            std::vector<std::string> values;
            size_t n = 20000 + gen() % 20000;
            for (size_t k = 0; k < n; k++) {
                int pick = static_cast<int>(gen() % 10);
                if (pick == 0) {
                    values.push_back(gen() % 2 ? "" : "?");
                } else if (pick == 1) {
                    // A TAB, LF or CR anywhere in a text of up to 30 bytes, or
                    // a space there: the same saved form.
                    std::string text(gen() % 30, 'x');
                    text.insert(gen() % (text.size() + 1), 1, "\t\n\r "[gen() % 4]);
                    values.push_back(text + std::to_string(gen() % 9));
                } else if (pick < 4 && k > 0) {
                    values.push_back(values[gen() % k]);
                } else {
                    values.push_back("v" + std::to_string(gen() % (trial % 2 ? 50 : 1000000)));
                }
            }
            std::vector<size_t> cuts{0};
            while (cuts.back() < n) {
                cuts.push_back(std::min(n, cuts.back() + 1 + gen() % 9000));
            }
            std::unique_ptr<FormatSpec> one = column_from(line);
            std::vector<std::string> warnings;
            add_all(*one, values, 0, n, warnings);
            // Three threads: two folders of eight sets each; sixteen: a set
            // for each folder; -1: one thread, the texts handed over as they
            // are read.
            for (int threads : {0, 1, -1, 3, 16}) {
                std::unique_ptr<FormatSpec> folded = column_from(line);
                std::unique_ptr<PartialMaker> maker = partial_maker(folded.get());
                ASSERT_TRUE(maker);
                std::unique_ptr<SymbolFold> fold;
                if (threads != 0) {
                    fold = std::make_unique<SymbolFold>(static_cast<FormatSpecSymbol*>(folded.get()),
                                                        std::max(threads, 1));
                }
                for (size_t i = 0; i + 1 < cuts.size(); i++) {
                    std::unique_ptr<ColumnPartial> part = maker->make();
                    if (threads == -1 || threads > 1) {
                        fold->fold_as_read(*part);  // nothing with threads
                    }
                    for (size_t k = cuts[i]; k < cuts[i + 1]; k++) {
                        // The reader gives the length too.
                        if (k % 2) {
                            part->add(values[k].c_str(), values[k].size());
                        } else {
                            part->add(values[k].c_str());
                        }
                    }
                    if (fold) {
                        fold->take(std::move(part));
                    } else {
                        part->merge(folded.get());
                    }
                }
                if (threads == -1) {
                    // Many new texts, then the piece is not taken.
                    std::unique_ptr<ColumnPartial> untaken = maker->make();
                    fold->fold_as_read(*untaken);
                    for (int k = 0; k < 5000 + trial * 2000; k++) {
                        std::string text = "untaken " + std::to_string(k);
                        if (k % 1000 == 7) {
                            text.append(3 << 19, 'u');
                        }
                        untaken->add(text.c_str(), text.size());
                    }
                }
                if (fold) {
                    fold->finish();
                }
                ASSERT_EQ(kindtest::saved(*folded), kindtest::saved(*one))
                    << line.substr(0, 40) << " trial " << trial << " threads " << threads;
                ASSERT_EQ(folded->getnum(), one->getnum());
            }
        }
    }
}

// A number text of one of a few shapes per column, mostly, and now and then
// one near it.
std::string shaped_text(std::mt19937& gen, unsigned column) {
    static const char* near[] = {"",   "?",  "-",  "*",    ".",   "-0",    "0",   "-0.00", "0.00",
                                 "+5", "1.", ".5", "1e5",  " 12", "12 ",   "-999", "NA",    "00012",
                                 "1,5", "1/5", "1+5", "--1", "1..2", "-.5", "0x1f", "4294967296",
                                 "12345678901234567890", "123456789012.34567", "1.0000000000000001",
                                 "\x01", "7\x05", "\x08\x06", "3\x02"};
    if (gen() % 8 == 0) {
        return near[gen() % (sizeof near / sizeof near[0])];
    }
    // Lengths around a column's own: its whole digits vary, its places stay.
    unsigned whole = 1 + (column + gen() % 3) % 12;
    unsigned places = (column * 3) % 5;
    std::string text = gen() % 3 == 0 ? "-" : "";
    for (unsigned i = 0; i < whole; i++) {
        text += static_cast<char>('0' + gen() % 10);
    }
    if (places) {
        text += '.';
        for (unsigned i = 0; i < places; i++) {
            text += static_cast<char>('0' + gen() % 10);
        }
    }
    if (gen() % 16 == 0) {
        // A byte of the shape changed to one that differs in a bit or two.
        static const char odd[] = {'-', '.', ',', '/', '+', '*', ' ', 'e', 'x', '0', '9', ':'};
        text[gen() % text.size()] = odd[gen() % sizeof odd];
    }
    if (gen() % 32 == 0) {
        text += text.substr(0, gen() % 12);  // longer, up to 24 bytes and more
    }
    return text;
}

struct PieceRun {
    std::vector<std::unique_ptr<FormatSpec>> one;
    std::vector<std::unique_ptr<FormatSpec>> folded;
    std::vector<std::string> one_warnings;
    std::vector<std::string> folded_warnings;
};

// Folds the records' fields in pieces as the parallel reading does, each
// piece's partials made by the makers of the run, or its values added one by
// one when a piece cannot be folded in.
void fold_records(PieceRun& run, const std::vector<std::vector<std::string>>& records,
                  BlockReader* reader, std::mt19937& gen) {
    const size_t width = run.folded.size();
    std::vector<std::unique_ptr<PartialMaker>> makers;
    size_t r = 0;
    while (r < records.size()) {
        const size_t end = std::min(records.size(), r + gen() % 400);
        if (makers.empty()) {
            for (auto& column : run.folded) {
                makers.push_back(partial_maker(column.get()));
            }
        }
        bool usable = std::all_of(makers.begin(), makers.end(), [](auto& m) { return !!m; });
        std::vector<std::unique_ptr<ColumnPartial>> parts;
        for (auto& maker : makers) {
            parts.push_back(maker ? maker->make() : nullptr);
        }
        std::vector<std::string> gathered;
        format_warning_capture = &gathered;
        for (size_t k = r; k < end; k++) {
            if (reader) {
                EXPECT_TRUE(reader->next());
                EXPECT_EQ(static_cast<size_t>(reader->size()), width);
                if (usable) {
                    add_fields(parts.data(), static_cast<int>(width), *reader);
                }
            } else if (usable) {
                for (size_t j = 0; j < width; j++) {
                    dttest::ExactText exact(records[k][j]);
                    parts[j]->add(exact.get(), records[k][j].size());
                }
            }
        }
        format_warning_capture = nullptr;
        for (size_t j = 0; usable && j < width; j++) {
            usable = parts[j]->can_merge(run.folded[j].get());
        }
        if (usable) {
            for (size_t j = 0; j < width; j++) {
                parts[j]->merge(run.folded[j].get());
            }
            run.folded_warnings.insert(run.folded_warnings.end(), gathered.begin(),
                                       gathered.end());
        } else {
            makers.clear();
            format_warning_capture = &run.folded_warnings;
            for (size_t k = r; k < end; k++) {
                for (size_t j = 0; j < width; j++) {
                    run.folded[j]->add(records[k][j].c_str());
                }
            }
            format_warning_capture = nullptr;
        }
        r = end;
    }
}

// Number partials fed long pieces, so that they pass over values of the
// shapes they have taken, fold in as the values added one by one: fields read
// by the block reader and given by add_fields (the texts in the reader's
// buffer) and texts given alone with their length, many of one shape and
// near ones: a byte at the minus or point changed, leading zeros, minus
// zero, control bytes, lengths 0 to 24, texts past the number readers'
// quick paths, and missing-value texts that look like numbers.
TEST(ParallelPartial, NumberPiecesPassingOverTakenShapesFoldAsOneByOne) {
    const char* lines[] = {"cont:", "discr:", "cont:\t-0\t0", "discr:\t-5\t20",
                           "cont:\t5\t1", "binary:", "discr:\t2147483000\t2147483600"};
    InferSettings variants[4];
    // Missing texts that numbers of a taken shape may equal.
    variants[1].missing = {"00", "-0.0", "12.5", "-999.0"};
    variants[2].trim = 1;
    // Texts that a discrete piece's least or greatest prints as: the piece
    // gives the column its values, not their texts.
    variants[3].missing = {"0", "7", "-5", "20"};
    std::mt19937 gen(17);
    for (const InferSettings& given : variants) {
        SettingsScope settings(given);
        for (int trial = 0; trial < 60; trial++) {
            const size_t width = 1 + gen() % 4;
            PieceRun run;
            std::string shown;
            for (size_t j = 0; j < width; j++) {
                const char* line = lines[gen() % (sizeof lines / sizeof lines[0])];
                run.one.push_back(column_from(line));
                run.folded.push_back(column_from(line));
                shown += std::string(line) + " | ";
            }
            std::vector<std::vector<std::string>> records(gen() % 3000);
            FILE* file = tmpfile();
            ASSERT_NE(file, nullptr);
            for (auto& record : records) {
                for (size_t j = 0; j < width; j++) {
                    record.push_back(shaped_text(gen, static_cast<unsigned>(j + trial)));
                    fputs(record.back().c_str(), file);
                    fputc(j + 1 < width ? '\t' : '\n', file);
                }
            }
            rewind(file);
            format_warning_capture = &run.one_warnings;
            for (auto& record : records) {
                for (size_t j = 0; j < width; j++) {
                    run.one[j]->add(record[j].c_str());
                }
            }
            format_warning_capture = nullptr;
            const bool read = trial % 2 == 0;
            BlockReader reader(ReaderSettings::current(), 1 + gen() % 5000);
            reader.open_stream(file);
            fold_records(run, records, read ? &reader : nullptr, gen);
            fclose(file);
            SCOPED_TRACE(shown + "trial " + std::to_string(trial) + " read " +
                         std::to_string(read) + " trim " + std::to_string(given.trim));
            for (size_t j = 0; j < width; j++) {
                ASSERT_EQ(kindtest::saved(*run.folded[j]), kindtest::saved(*run.one[j]));
            }
            ASSERT_EQ(run.folded_warnings, run.one_warnings);
        }
    }
}

}  // namespace
