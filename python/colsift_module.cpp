// The Python module `colsift`: inference of a data file's columns and the
// whole file read into numpy arrays, through the library's format and
// in-memory data set; checking data against a format file, merging format
// files and inferring over many data files, as the program's --check,
// --merge and --into do.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data.h"
#include "format.h"
#include "formatcont.h"
#include "formatdiscr.h"
#include "formattime.h"
#include "formatcheck.h"
#include "formatinto.h"
#include "formatmerge.h"
#include "formatunknown.h"
#include "readtokens.h"
#include "schemaexport.h"

namespace py = pybind11;

namespace {

// The warnings of one call, handed to Python's warnings module at its end.
std::vector<std::string> collected_warnings;

// Serves as the library's warning sink and is also called directly by read_arrays. It only stores
// the text, because raising a Python warning can throw, and that has to wait until the library
// calls are over. Trailing newlines meant for a terminal are dropped.
void collect_warning(const char* text) {
    std::string line = text;
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    collected_warnings.push_back(line);
}

// Created when the module is initialised; ReaderSettings::warn needs it before any call can report
// a warning.
py::object warning_class;

// Never returns: the Python error is set first, then error_already_set picks it up and carries it
// through C++ frames, so destructors such as ~ReaderSettings run on the way out. Callers rely on
// this and have no return after it.
void raise(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

// An absent text gives 0, which the callers pass on as "no such character". The size counts bytes,
// and pybind11 hands strings over as UTF-8, so an empty text and a single non-ASCII letter (two or
// more bytes) are both refused.
char single_character(const std::optional<std::string>& text, const char* what) {
    if (!text) {
        return 0;
    }
    if (text->size() != 1) {
        raise(PyExc_ValueError, std::string(what) + " must be one character");
    }
    return (*text)[0];
}

// Sets the token reader for one call and catches its warnings; the reader's
// settings and the warning hook are as before afterwards, also on errors.
class ReaderSettings {
  public:
    // The initialisers save the reader's current settings before the body changes any of them; the
    // destructor writes these saved values back.
    ReaderSettings(const std::string& sep, const std::optional<std::string>& quote,
                   const std::optional<std::string>& na)
        : separator(get_readtoken_separator_char()),
          quote_delim(get_readtoken_quote_delim()),
          tag(get_readtoken_unknown_tag()),
          na_text(na.value_or("")) {
        std::optional<std::string> sep_text = sep;
        // Both characters are checked before the first setter runs. A constructor that throws gets
        // no destructor call, so a bad quote found after the separator was set would leave the
        // reader changed.
        char sep_char = single_character(sep_text, "sep");
        char quote_char = single_character(quote, "quote");
        set_readtoken_separator_char(sep_char);
        set_readtoken_quote_delim(quote_char);
        // na_text is a member, not a local, so the pointer handed over stays valid until the
        // destructor has put the former tag back. Without `na` the tag is null rather than an
        // empty text.
        set_readtoken_unknown_tag(na ? na_text.c_str() : nullptr);
        // A call that ended in an exception never reached warn(), so its warnings may still be in
        // the shared list; they must not show up in this call.
        collected_warnings.clear();
        global_format_warning_sink = collect_warning;
    }
    // Leaves collected_warnings alone, since warn() is called after this object is gone.
    ~ReaderSettings() {
        global_format_warning_sink = nullptr;
        set_readtoken_separator_char(separator);
        set_readtoken_quote_delim(quote_delim);
        set_readtoken_unknown_tag(tag);
    }
    // The destructor of a copy would put the old settings back while the first object still needs
    // the new ones.
    ReaderSettings(const ReaderSettings&) = delete;
    ReaderSettings& operator=(const ReaderSettings&) = delete;

    // Hands the warnings gathered so far to Python's warnings module.
    static void warn() {
        std::vector<std::string> texts;
        // The shared list is emptied before Python code runs, so a warning handler that calls this
        // module again, or an exception below, finds no texts left over to report twice.
        texts.swap(collected_warnings);
        for (const std::string& text : texts) {
            // A negative result means that a warning filter turned the warning into an exception;
            // it is passed on and the remaining texts are dropped.
            if (PyErr_WarnEx(warning_class.ptr(), text.c_str(), 2) < 0) {
                throw py::error_already_set();
            }
        }
    }

  private:
    char separator;
    char quote_delim;
    const char* tag;
    std::string na_text;
};

// stat follows symbolic links, so a link to a regular file counts, while a directory, a pipe or a
// missing path does not.
bool is_regular_file(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Infers the format of the data file as the program does: starting from the
// format file when it exists.
void infer_format(Format& form, const std::string& path, const std::optional<std::string>& format_file) {
    // A format file that does not exist is no error here: inference then starts from nothing.
    // read_contract is stricter.
    if (format_file && is_regular_file(*format_file)) {
        int got = form.read(format_file->c_str());
        if (got < 0) {
            raise(PyExc_OSError, "Failed to read format file \"" + *format_file + "\"");
        }
        // One column of a settled kind is enough. An ignored column counts as settled, since its
        // type is not FORMATSPEC_UNKNOWN; a list without columns skips the loop and is refused.
        bool decided = false;
        for (FormatSpec* spec = form.nth(0); spec; spec = spec->next) {
            decided = decided || spec->type() != FORMATSPEC_UNKNOWN;
        }
        if (!decided) {
            raise(PyExc_ValueError, "malformed format file \"" + *format_file + "\"");
        }
    }
    if (!is_regular_file(path)) {
        raise(PyExc_FileNotFoundError, "Failed to open data file \"" + path + "\"");
    }
    int inferred = form.construct(path.c_str());
    // The file can still fail to open after the test above, for instance when it was removed
    // meanwhile or may not be read.
    if (inferred == 0) {
        raise(PyExc_FileNotFoundError, "Failed to open data file \"" + path + "\"");
    }
    if (inferred < 0) {
        raise(PyExc_OSError, "Failed to read data file \"" + path + "\"");
    }
}

// `spec` and `column` must describe the same column, because the casts below rest on spec->type()
// while name and keyword come from `column`. Parameters that have no value yet are left out of the
// dict rather than set to None.
py::dict column_parameters(FormatSpec* spec, const SchemaColumn& column) {
    py::dict d;
    d["name"] = column.name;
    d["kind"] = column.keyword;
    switch (spec->type()) {
    case FORMATSPEC_DISCR:
        if (!spec->unset) {
            auto* discr = static_cast<FormatSpecDiscr*>(spec);
            d["min"] = discr->offset;
            // Cells are v - offset, so 3 values from offset 5 end at 7. The field `num` alone
            // would not do for the end, as it stands at INT_MAX for a range too wide for an int.
            d["max"] = schema_discr_last(discr);
        }
        break;
    case FORMATSPEC_CONT:
        if (!spec->unset) {
            // A Python float is a double, so a bound shows the exact value of its float: 0.1 in
            // the data appears as 0.10000000149011612.
            d["min"] = static_cast<double>(static_cast<FormatSpecCont*>(spec)->min);
            d["max"] = static_cast<double>(static_cast<FormatSpecCont*>(spec)->max);
        }
        break;
    case FORMATSPEC_SYMBOL: {
        py::list symbols;
        // The loop ends at the null that get_symbol gives for an index without a symbol; the
        // position in the list is the symbol's cell value.
        for (int i = 0; const char* s = spec->get_symbol(i); i++) {
            // Bytes that are not valid UTF-8 become lone surrogates instead of raising an error:
            // 0xE9 turns into U+DCE9, and encoding with the same handler gives the byte back.
            symbols.append(py::bytes(s).attr("decode")("utf-8", "surrogateescape"));
        }
        d["symbols"] = symbols;
        break;
    }
    case FORMATSPEC_DATETIME: {
        auto* dt = static_cast<FormatSpecDatetime*>(spec);
        if (!column.form.empty()) {
            d["form"] = column.form;
        }
        // The cell -1 is the missing value, so a span with either end missing is left out as a
        // whole.
        if (dt->first.i != -1 && dt->last.i != -1) {
            // Each text is copied into a string at once, because represent writes into a buffer
            // that belongs to the column and the second call may overwrite the first result.
            std::string first = dt->represent(dt->first);
            std::string last = dt->represent(dt->last);
            // Spans that the schema describes as integers become Python ints; the others stay text
            // in the column's own form. The std::string makes this a comparison of characters, not
            // of pointers.
            if (std::string(column.json_type) == "integer") {
                d["first"] = std::stoll(first);
                d["last"] = std::stoll(last);
            } else {
                d["first"] = first;
                d["last"] = last;
            }
        }
        break;
    }
    case FORMATSPEC_UNKNOWN:
        // For an undecided column the dict shows the gathered statistics: the range of its numbers
        // and the count of distinct texts.
        if (!spec->unset) {
            auto* unknown = static_cast<FormatSpecUnknown*>(spec);
            d["min"] = static_cast<double>(unknown->min);
            d["max"] = static_cast<double>(unknown->max);
            d["distinct"] = unknown->num;
        }
        break;
    default:
        break;
    }
    return d;
}

py::list infer(const std::string& path, const std::string& sep, const std::optional<std::string>& quote,
               const std::optional<std::string>& na, const std::optional<std::string>& format_file,
               const std::optional<std::string>& save) {
    // Declared outside the block so that it outlives the settings and the format, which must be
    // gone before warn() runs.
    py::list columns;
    {
        ReaderSettings settings(sep, quote, na);
        Format form;
        infer_format(form, path, format_file);
        // Saving comes after inference has succeeded, so a data file that cannot be read leaves
        // the file at `save` untouched.
        if (save && !form.save(save->c_str())) {
            raise(PyExc_OSError, "Failed to write format file \"" + *save + "\"");
        }
        std::vector<SchemaColumn> described = schema_columns(form);
        // The descriptions and the linked list are walked in step, one entry for each column in
        // list order.
        FormatSpec* spec = form.nth(0);
        for (const SchemaColumn& column : described) {
            columns.append(column_parameters(spec, column));
            spec = spec->next;
        }
    }
    // The reader's settings are already restored here. If a filter turns a warning into an
    // exception, the caller gets no list, but a format file written above stays.
    ReaderSettings::warn();
    return columns;
}

// Copies one column out of the row-wise cells into a new contiguous array, turning each cell into
// its numpy value through `convert`. The array owns its memory and so outlives the data set.
template <class T>
py::array_t<T> filled_array(DataObject& data, int column, T (*convert)(FormatSpec*, intfloat), FormatSpec* spec) {
    int rows = data.size();
    py::array_t<T> out(rows);
    T* values = out.mutable_data();
    for (int r = 0; r < rows; r++) {
        values[r] = convert(spec, data[r][column]);
    }
    return out;
}

// Missing is tested on the integer view, because all bits set reads as a NaN, which compares
// unequal to everything. A real -1.0 has other bits and passes through unchanged.
float cont_value(FormatSpec*, intfloat cell) {
    return cell.i == -1 ? std::nanf("") : cell.f;
}

// The smallest 64-bit integer is numpy's NaT, for datetime64 and timedelta64 alike. Other cells
// are widened to 64 bits, the item size that the later view needs.
long long time_value(FormatSpec*, intfloat cell) {
    return cell.i == -1 ? std::numeric_limits<long long>::min() : cell.i;
}

// A missing cell stays -1, which is also the code pandas.Categorical takes for a missing value.
int code_value(FormatSpec*, intfloat cell) {
    return cell.i;
}

// The -1 must be caught before get_discr, which would treat it as an ordinary cell. The 0 is only
// a filler that the mask hides; with offset 10, cell 3 gives 13.
int discr_value(FormatSpec* spec, intfloat cell) {
    return cell.i == -1 ? 0 : spec->get_discr(cell.i);
}

// One column as an array: bool, int32, float32, categorical or datetime64.
py::object column_array(DataObject& data, int column, FormatSpec* spec, const SchemaColumn& described) {
    int rows = data.size();
    py::module_ np = py::module_::import("numpy");
    std::vector<bool> missing(rows);
    bool any_missing = false;
    for (int r = 0; r < rows; r++) {
        missing[r] = data[r][column].i == -1;
        any_missing = any_missing || missing[r];
    }
    // Copied element by element, since vector<bool> packs its bits and has no bool array to hand
    // over. True marks a missing value, as numpy masks expect.
    auto mask = [&]() {
        py::array_t<bool> m(rows);
        for (int r = 0; r < rows; r++) {
            m.mutable_data()[r] = missing[r];
        }
        return m;
    };
    switch (spec->type()) {
    case FORMATSPEC_BINARY: {
        py::array_t<float> values = filled_array<float>(data, column, cont_value, spec);
        // A conversion to bool would turn NaN into True, so a column with a missing value, or with
        // a value other than 0 and 1, stays float32: 1, 0, missing gives 1.0, 0.0, nan.
        bool two_valued = !any_missing;
        for (int r = 0; r < rows && two_valued; r++) {
            two_valued = values.data()[r] == 0.0f || values.data()[r] == 1.0f;
        }
        return two_valued ? py::object(values.attr("astype")("bool")) : py::object(values);
    }
    case FORMATSPEC_DISCR: {
        py::array_t<int> values = filled_array<int>(data, column, discr_value, spec);
        if (any_missing) {
            return np.attr("ma").attr("masked_array")(values, mask());
        }
        return values;
    }
    case FORMATSPEC_CONT:
        return filled_array<float>(data, column, cont_value, spec);
    case FORMATSPEC_SYMBOL: {
        py::array_t<int> codes = filled_array<int>(data, column, code_value, spec);
        py::list symbols;
        for (int i = 0; const char* s = spec->get_symbol(i); i++) {
            symbols.append(py::bytes(s).attr("decode")("utf-8", "surrogateescape"));
        }
        py::object pandas;
        // pandas is optional. When its import fails, the error is swallowed and the plain int32
        // codes are returned without the symbols.
        try {
            pandas = py::module_::import("pandas");
        } catch (py::error_already_set&) {
            return codes;
        }
        // from_codes reads code i as the i-th entry of the list, so the symbols must stay in index
        // order.
        return pandas.attr("Categorical").attr("from_codes")(codes, symbols);
    }
    case FORMATSPEC_DATETIME: {
        py::array_t<long long> values = filled_array<long long>(data, column, time_value, spec);
        const std::string& k = described.keyword;
        // The view below relabels the 64-bit integers without converting them, so the unit must
        // match what the cells count. Cell 1 of a date column is 1970-01-02, and cell 90 of a time
        // column is 90 seconds.
        const char* unit = k == "date" ? "datetime64[D]" : k == "time" ? "timedelta64[s]" : "datetime64[s]";
        return values.attr("view")(unit);
    }
    default:
        // None stands for "no array" and makes read_arrays leave the column out.
        return py::none();
    }
}

py::dict read_arrays(const std::string& path, const std::string& sep, const std::optional<std::string>& quote,
              const std::optional<std::string>& na, const std::optional<std::string>& format_file) {
    py::dict arrays;
    {
        ReaderSettings settings(sep, quote, na);
        Format form;
        // The format has to be settled before the data set is read, since the cells are converted
        // by it; the data file is therefore read once to infer and once more for the values.
        infer_format(form, path, format_file);
        // The cast picks the constructor that a bare null could leave ambiguous. The file is read
        // by the separate call below, whose result can be tested.
        DataObject data(&form, static_cast<const char*>(nullptr));
        if (data.read(path.c_str(), 0) < 0) {
            raise(PyExc_OSError, "Failed to read data file \"" + path + "\"");
        }
        std::vector<SchemaColumn> described = schema_columns(form);
        FormatSpec* spec = form.nth(0);
        // `i` is both the index of the description and the index of the cell in a row. A column
        // that is left out still advances `i` and `spec`, or later columns would take the wrong
        // cells.
        for (int i = 0; i < static_cast<int>(described.size()); i++, spec = spec->next) {
            py::object array = column_array(data, i, spec, described[i]);
            if (array.is_none()) {
                // An ignored column is left out silently, as the format file asks for that; only
                // an undecided one is reported.
                if (spec->type() == FORMATSPEC_UNKNOWN) {
                    collect_warning(("column \"" + described[i].name + "\" is undecided and left out").c_str());
                }
                continue;
            }
            arrays[py::str(described[i].name)] = array;
        }
    }
    ReaderSettings::warn();
    return arrays;
}

// ---- the format file as a contract ----

// Reads the format file a check holds the data to; it must exist and hold a
// decided column.
void read_contract(Format& form, const std::string& format_file) {
    // A missing or irregular file is treated like one that read could not open, so both give
    // FileNotFoundError.
    int got = is_regular_file(format_file) ? form.read(format_file.c_str()) : 0;
    if (got == 0) {
        raise(PyExc_FileNotFoundError, "Failed to open format file \"" + format_file + "\"");
    }
    if (got < 0) {
        raise(PyExc_OSError, "Failed to read format file \"" + format_file + "\"");
    }
    if (!format_has_decided_column(form)) {
        raise(PyExc_ValueError, "malformed format file \"" + format_file + "\"");
    }
}

py::dict check_result(const FormatCheckResult& result) {
    py::dict out;
    out["fits"] = result.fits();
    out["records"] = result.records;
    out["values"] = result.values;
    out["misfits"] = result.misfits();
    py::list columns;
    for (const FormatCheckColumn& c : result.misfit_columns) {
        py::dict column;
        column["column"] = c.column;
        // An unnamed column gives None, which cannot be confused with a name; its number in
        // "column" still identifies it.
        column["name"] = c.named ? py::object(py::str(c.name)) : py::object(py::none());
        column["kind"] = c.kind;
        column["misfits"] = c.misfits;
        column["first_line"] = c.first_line;
        column["first_value"] = py::bytes(c.first_value).attr("decode")("utf-8", "surrogateescape");
        columns.append(column);
    }
    out["columns"] = columns;
    out["short_records"] = result.short_records;
    out["long_records"] = result.long_records;
    out["report"] = format_check_report(result);
    return out;
}

// Data that does not fit is a normal result with fits False, not an exception; exceptions are for
// files that cannot be read or a format that decides nothing. The format file is read first, so
// its errors are reported before those of the data file.
py::dict check(const std::string& path, const std::string& format_file, const std::string& sep,
               const std::optional<std::string>& quote, const std::optional<std::string>& na) {
    py::dict out;
    {
        ReaderSettings settings(sep, quote, na);
        Format form;
        read_contract(form, format_file);
        FormatCheckResult result;
        int checked = format_check(form, path.c_str(), result);
        if (checked == 0) {
            raise(PyExc_FileNotFoundError, "Failed to open data file \"" + path + "\"");
        }
        if (checked < 0) {
            raise(PyExc_OSError, "Failed to read data file \"" + path + "\"");
        }
        out = check_result(result);
    }
    ReaderSettings::warn();
    return out;
}

void merge(const std::vector<std::string>& inputs, const std::string& out) {
    {
        // No data file is read here, so the caller has no separator to choose; the object fixes
        // the reader's settings for the merge and catches its warnings.
        ReaderSettings settings("\t", std::nullopt, std::nullopt);
        MergedFormat merged;
        for (const std::string& input : inputs) {
            std::string error;
            int got = merged.merge(input.c_str(), error);
            if (got == 0) {
                raise(PyExc_FileNotFoundError, "Failed to open format file \"" + input + "\"");
            }
            if (got == -1) {
                raise(PyExc_OSError, "Failed to read format file \"" + input + "\"");
            }
            // What is left is a refused merge, for which `error` already names the file and the
            // column.
            if (got != 1) {
                raise(PyExc_ValueError, error);
            }
        }
        // Written only after every input has merged, so a failure leaves `out` as it was, and
        // `out` may itself be one of the inputs.
        if (!merged.save(out.c_str())) {
            raise(PyExc_OSError, "Failed to write format file \"" + out + "\"");
        }
    }
    ReaderSettings::warn();
}

void infer_files(const std::vector<std::string>& paths, const std::string& format_file,
                 const std::string& sep, const std::optional<std::string>& quote,
                 const std::optional<std::string>& na) {
    {
        ReaderSettings settings(sep, quote, na);
        std::string failed;
        int status = format_into(format_file.c_str(), paths, failed);
        // Maps each failure status to an exception and the words around the quoted file name, as
        // in: no column of data file "a.txt" could be decided. FORMAT_INTO_DONE has no row, so
        // success falls through the loop; a new failure status needs a row here or it would pass
        // as success.
        const struct {
            int status;
            PyObject* type;
            const char* before;
            const char* after;
        } failures[] = {
            {FORMAT_INTO_OPEN_DATA, PyExc_FileNotFoundError, "Failed to open data file", ""},
            {FORMAT_INTO_READ_DATA, PyExc_OSError, "Failed to read data file", ""},
            {FORMAT_INTO_READ_FORMAT, PyExc_OSError, "Failed to read format file", ""},
            {FORMAT_INTO_MALFORMED, PyExc_ValueError, "malformed format file", ""},
            {FORMAT_INTO_WRITE, PyExc_OSError, "Failed to write format file", ""},
            {FORMAT_INTO_NO_COLUMNS, PyExc_ValueError, "no column made from data file", ""},
            {FORMAT_INTO_UNDECIDED, PyExc_ValueError, "no column of data file", " could be decided"},
        };
        for (const auto& f : failures) {
            if (status == f.status) {
                raise(f.type, std::string(f.before) + " \"" + failed + "\"" + f.after);
            }
        }
    }
    ReaderSettings::warn();
}

}  // namespace

PYBIND11_MODULE(colsift, m) {
    m.doc() = "Infers the column kinds of delimited text data files and reads them into numpy arrays.";
    // PyErr_NewException returns a new reference, which reinterpret_steal takes over without
    // counting it again. With UserWarning as its base, Python filters set for UserWarning apply to
    // these warnings too.
    warning_class = py::reinterpret_steal<py::object>(
        PyErr_NewException("colsift.ColsiftWarning", PyExc_UserWarning, nullptr));
    m.attr("ColsiftWarning") = warning_class;
    m.def("infer", &infer, py::arg("path"), py::arg("sep") = "\t", py::arg("quote") = py::none(),
          py::arg("na") = py::none(), py::arg("format_file") = py::none(), py::arg("save") = py::none(),
          "The columns of a data file as a list of dicts: name, kind (the format-file keyword\n"
          "without its colon) and the kind's parameters. Starts from format_file when it exists;\n"
          "writes the format file only to the path given as save.");
    m.def("read", &read_arrays, py::arg("path"), py::arg("sep") = "\t", py::arg("quote") = py::none(),
          py::arg("na") = py::none(), py::arg("format_file") = py::none(),
          "The whole data file as a dict of arrays by column name: bool or float32 for binary,\n"
          "int32 (masked where missing) for discr, float32 for cont, pandas.Categorical (int32\n"
          "codes without pandas) for symbol, datetime64 or timedelta64 for dates and times.\n"
          "Ignored and undecided columns are left out.");
    // Unlike in infer and read, format_file has no default here, because a check needs a format to
    // hold the data to.
    m.def("check", &check, py::arg("path"), py::arg("format_file"), py::arg("sep") = "\t",
          py::arg("quote") = py::none(), py::arg("na") = py::none(),
          "Checks the data file against the format file and changes nothing: a dict with fits,\n"
          "records, values, misfits, short_records, long_records, columns (one dict per column\n"
          "with values that do not fit: column, name, kind, misfits, first_line, first_value)\n"
          "and report, the text the program writes for a check that fails.");
    m.def("merge", &merge, py::arg("inputs"), py::arg("out"),
          "Merges the format files `inputs` into the format file `out`, without the data, by\n"
          "the rules of colsift --merge; ValueError names the column of files that do not merge.");
    m.def("infer_files", &infer_files, py::arg("paths"), py::arg("format_file"),
          py::arg("sep") = "\t", py::arg("quote") = py::none(), py::arg("na") = py::none(),
          "Refines the format file by each data file in turn, as colsift --into does; the format\n"
          "file is replaced only when every file was read.");
}
