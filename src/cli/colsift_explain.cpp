// The lines of --explain: why the first line was or was not a header, and why
// each column got its kind, from what inference noted during the run.
#include <cstdio>
#include <string>

#include "colsift.h"
#include "formatcont.h"
#include "formatdiscr.h"
#include "formatsymbol.h"
#include "formattime.h"
#include "formatunknown.h"
#include "inferencenotes.h"
#include "schemaexport.h"
#include "table.h"

namespace {

// A count with thousands separated by commas.
std::string count_text(long n) {
    // The sign is taken off first, so that only digits are counted when the commas are placed; it
    // goes back on at the end.
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); i++) {
        // A comma goes before a digit when the digits still to come, itself included, are a
        // multiple of three. For 1234567 that holds at i = 1 (6 left) and i = 4 (3 left), giving
        // 1,234,567. The test on i keeps 123456 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::string plural(long n, const char* one, const char* many) {
    return count_text(n) + " " + (n == 1 ? one : many);
}

// %g keeps six significant digits and drops trailing zeros: 3.0 gives "3", 1234567 gives
// "1.23457e+06". The text is for reading, not for getting the exact value back.
std::string number_text(float f) {
    char text[32];
    snprintf(text, sizeof text, "%g", static_cast<double>(f));
    return text;
}

std::string span_text(float min, float max) {
    return number_text(min) + ".." + number_text(max);
}

// The float range of a set continuous or undecided column.
std::string float_span_text(FormatSpec* spec) {
    // Every type but FORMATSPEC_CONT is cast to FormatSpecUnknown, so callers must pass one of
    // these two kinds, and one that is not unset.
    if (spec->type() == FORMATSPEC_CONT) {
        auto* c = static_cast<FormatSpecCont*>(spec);
        return span_text(c->min, c->max);
    }
    auto* u = static_cast<FormatSpecUnknown*>(spec);
    return span_text(u->min, u->max);
}

// The kind with its parameters, as the format file states them.
std::string kind_text(FormatSpec* spec) {
    std::string kind = schema_keyword(spec);
    switch (spec->type()) {
    case FORMATSPEC_DISCR: {
        auto* d = static_cast<FormatSpecDiscr*>(spec);
        if (!d->unset) {
            kind += " " + std::to_string(d->offset) + ".." + std::to_string(schema_discr_last(d));
        }
        break;
    }
    case FORMATSPEC_CONT:
    case FORMATSPEC_UNKNOWN:
        if (!spec->unset) {
            kind += " " + float_span_text(spec);
        }
        break;
    case FORMATSPEC_DATETIME: {
        auto* t = static_cast<FormatSpecDatetime*>(spec);
        if (!t->unset && t->dtformspec) {
            kind += std::string(" ") + t->dtformspec;
        }
        // The range is shown only when both ends differ from -1. The first text is copied into a
        // string before represent is called again, so the line does not depend on one return value
        // outliving the next call.
        if (t->first.i != -1 && t->last.i != -1) {
            std::string first = t->represent(t->first);
            kind += " " + first + ".." + t->represent(t->last);
        }
        break;
    }
    default:
        break;
    }
    return kind;
}

// The number of distinct texts of a symbol or undecided column, to go before
// the counts of values.
std::string distinct_text(FormatSpec* spec) {
    // The text ends in a comma and a blank because the count of values follows it directly. Other
    // kinds give an empty text, which leaves the line well formed.
    if (spec->type() == FORMATSPEC_SYMBOL) {
        return count_text(static_cast<FormatSpecSymbol*>(spec)->table->length()) + " distinct, ";
    }
    if (spec->type() == FORMATSPEC_UNKNOWN && !spec->unset) {
        return count_text(static_cast<FormatSpecUnknown*>(spec)->num) + " distinct, ";
    }
    return "";
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string at_line(const ColumnNote& note) {
    return quoted(note.text) + " at line " + std::to_string(note.line);
}

// Why the statistics of an undecided column gave its kind.
std::string statistics_reason(int type, const ColumnNote& note) {
    std::string span = span_text(note.min, note.max);
    std::string distinct = plural(note.distinct, "distinct text", "distinct texts");
    // A decision at the end of the data has no line to name, so line and seen are used only for
    // one made while reading.
    std::string when = note.how == NOTE_END
                           ? "at the end of the data"
                           : "at line " + std::to_string(note.line) + " after " +
                                 plural(note.seen, "value", "values");
    switch (type) {
    case FORMATSPEC_BINARY:
        return "its values run from 0 to 1, judged " + when;
    case FORMATSPEC_DISCR:
        return "whole numbers " + span + " with " + distinct + ", a span no wider than their count, judged " + when;
    case FORMATSPEC_CONT:
        // Two different findings lead to this kind, and the span tells them apart: 0.2 to 0.9
        // spans less than 1, while 5 to 45 spans 40 and falls through to the second wording.
        if (note.max - note.min < 1.0f) {
            return "its values " + span + " span less than 1, judged " + when;
        }
        return distinct + " over " + span + ", a span of 20 or more, judged " + when;
    default:
        return "only " + distinct + " over " + span + ", not a range of whole numbers, judged " + when;
    }
}

// How the kind was reached is tested before the kind itself, since one kind can come from
// statistics or from a single telling text. The last switch relies on the note's text and line, so
// a new NOTE_ value needs its own branch above it.
std::string reason(FormatSpec* spec, const ColumnNote& note, bool refining) {
    int type = spec->type();
    if (type == FORMATSPEC_UNKNOWN) {
        if (spec->unset) {
            return "undecided: only missing values";
        }
        return "undecided: 15 or more distinct texts over a span from 1 to below 20 make "
               "neither a symbol set nor a range";
    }
    if (note.how == NOTE_STATISTICS || note.how == NOTE_END) {
        return statistics_reason(type, note);
    }
    if (note.how == NOTE_SYMBOL_LIMIT) {
        // Here seen carries the limit that was exceeded, not the number of values read as in
        // statistics_reason.
        return plural(note.distinct, "distinct text", "distinct texts") + ", more than the " +
               std::to_string(note.seen) + " that --max-symbols allows";
    }
    if (note.how == NOTE_UNSETTLED) {
        // An empty reason makes explanation_lines leave out the semicolon as well.
        return refining ? "as the format file gives it" : "";
    }
    switch (type) {
    case FORMATSPEC_CONT:
        return "not discr because of " + at_line(note);
    case FORMATSPEC_DATETIME:
        return "the first date or time: " + at_line(note);
    default:
        return "the first text that is not a number: " + at_line(note);
    }
}

std::string header_line(const HeaderNote& vote, bool refining) {
    if (!vote.judged) {
        return "line 1: none, the data file is empty";
    }
    // A header decision given by an option is reported without votes, as they did not decide it.
    if (vote.told) {
        if (!vote.header) {
            return "line 1: data, as --no-header says";
        }
        return std::string("line 1: header") + (refining ? ", skipped" : ", names the columns") +
               ", as --header says";
    }
    std::string counts = "votes " + plural(vote.misfits, "misfit", "misfits") + ", " +
                         plural(vote.fits, "fit", "fits") + ", " + count_text(vote.silent) + " not voting";
    if (vote.header) {
        return std::string("line 1: header") + (refining ? ", skipped" : ", names the columns") +
               ": " + counts;
    }
    return "line 1: data, not a header: " + counts + " (a header needs more misfits than fits)";
}

}  // namespace

std::vector<std::string> explanation_lines(Format& form, const InferenceNotes& notes, bool refining) {
    std::vector<std::string> lines;
    lines.push_back(header_line(notes.first_line, refining));
    int position = 0;
    for (FormatSpec* spec = form.nth(0); spec; spec = spec->next, position++) {
        ColumnNote note;
        // Columns and notes are matched by position. A column beyond the end of the notes keeps a
        // default ColumnNote instead of reading past the vector.
        if (position < static_cast<int>(notes.columns.size())) {
            note = notes.columns[position];
        }
        std::string line = "column " + std::to_string(position + 1);
        if (spec->name) {
            line += " " + quoted(spec->name);
        }
        line += ": " + kind_text(spec) + " (" + distinct_text(spec) +
                plural(note.values, "value", "values") + ", " + count_text(note.missing) + " missing)";
        std::string why = reason(spec, note, refining);
        lines.push_back(why.empty() ? line : line + "; " + why);
    }
    return lines;
}
