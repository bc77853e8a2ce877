"""The program's --schema exports, read back by a real JSON parser and run in SQLite."""

import csv
import json
import os
import shutil
import sqlite3
import subprocess
from pathlib import Path

import pytest

BINARY = os.environ.get("COLSIFT_BINARY", "colsift")
SOURCE = Path(__file__).resolve().parents[2]
DATA = SOURCE / "tests" / "data" / "export"
EXAMPLES = SOURCE / "examples"
MISSING = {"", "?", "*", "-"}


def run(*args, cwd=None):
    return subprocess.run([BINARY, *map(str, args)], capture_output=True, text=True, cwd=cwd)


@pytest.fixture
def every_kind(tmp_path):
    """The data file with a column of every kind and its format file, in a scratch folder."""
    for name in ("every_kind.tsv", "every_kind.form"):
        shutil.copy(DATA / name, tmp_path / name)
    return tmp_path


# name, type, extra properties, constraints of each field of every_kind.tsv
EVERY_KIND_FIELDS = [
    ("flag", "boolean", {"trueValues": ["1"], "falseValues": ["0"]}, None),
    ("count", "integer", {}, {"minimum": 1, "maximum": 15}),
    ("price", "number", {}, {"minimum": -0.50000003, "maximum": 1999.9901}),
    ("code", "string", {}, {"enum": ["A7", "B2", "C3"]}),
    ("day", "date", {"format": "%Y-%m-%d"}, {"minimum": "2021-03-01", "maximum": "2021-03-15"}),
    ("at", "time", {"format": "%H:%M:%S"}, {"minimum": "08:00:30", "maximum": "08:42:30"}),
    ("stamp", "datetime", {"format": "%Y-%m-%d %H:%M"},
     {"minimum": "2021-03-04 10:00", "maximum": "2021-03-04 10:28"}),
    ("secs", "integer", {}, {"minimum": 1600000000, "maximum": 1600050400}),
    ("ms", "integer", {}, {"minimum": 1599999999501, "maximum": 1600000021500}),
    ("skip", "any", {}, None),
    ("pending", "any", {}, None),
]


def test_json_every_kind_field_by_field(every_kind):
    result = run("--schema", "json", "every_kind.tsv", "every_kind.form", cwd=every_kind)
    assert result.returncode == 0, result.stdout
    resource = json.loads(result.stdout)
    assert resource["profile"] == "tabular-data-resource"
    assert resource["name"] == "every_kind"
    assert resource["path"] == "every_kind.tsv"
    assert resource["dialect"] == {"delimiter": "\t", "quoteChar": "", "doubleQuote": False,
                                   "header": True}
    assert resource["schema"]["missingValues"] == ["", "?", "*", "-"]
    fields = resource["schema"]["fields"]
    assert len(fields) == len(EVERY_KIND_FIELDS)
    for field, (name, kind, extra, constraints) in zip(fields, EVERY_KIND_FIELDS):
        expected = {"name": name, "type": kind, **extra}
        if constraints:
            expected["constraints"] = constraints
        assert field == expected


def test_json_bounds_hold_the_data(every_kind):
    """Every value of the data lies within the exported constraints."""
    resource = json.loads(run("--schema", "json", "every_kind.tsv", "every_kind.form",
                              cwd=every_kind).stdout)
    rows = list(csv.reader(open(every_kind / "every_kind.tsv"), delimiter="\t"))[1:]
    for index, field in enumerate(resource["schema"]["fields"]):
        limits = field.get("constraints", {})
        for row in rows:
            text = row[index]
            if text in MISSING:
                continue
            value = float(text) if field["type"] in ("integer", "number") else text
            if "minimum" in limits:
                assert value >= limits["minimum"], (field["name"], text)
                assert value <= limits["maximum"], (field["name"], text)
            if "enum" in limits:
                assert text in limits["enum"]


def test_json_of_the_examples_names_and_dialect(tmp_path):
    cases = [
        (["-s", ","], "people.csv", ",", True,
         ["name", "age", "height_m", "weight_kg", "children", "smoker", "city", "joined"],
         ["string", "number", "number", "number", "integer", "boolean", "string", "date"]),
        ([], "readings.tsv", "\t", False, None, None),
        (["-s", ",", "-q", '"', "-u", "NA"], "events.csv", ",", True,
         ["event", "day", "starts", "ends", "logged"],
         ["string", "date", "time", "time", "datetime"]),
    ]
    for options, name, separator, header, names, types in cases:
        shutil.copy(EXAMPLES / name, tmp_path / name)
        result = run(*options, "--schema", "json", name, cwd=tmp_path)
        assert result.returncode == 0, result.stdout
        resource = json.loads(result.stdout)
        assert resource["dialect"]["delimiter"] == separator
        assert resource["dialect"]["header"] is header
        fields = resource["schema"]["fields"]
        if names:
            assert [f["name"] for f in fields] == names
            assert [f["type"] for f in fields] == types
        else:
            assert [f["name"] for f in fields] == [f"column{i + 1}" for i in range(len(fields))]
        if "-q" in options:
            assert resource["dialect"]["quoteChar"] == '"'
            assert resource["dialect"]["doubleQuote"] is True
            assert resource["schema"]["missingValues"][-1] == "NA"


def test_json_escapes_names_and_symbols(tmp_path):
    (tmp_path / "odd.txt").write_bytes(
        'a"b\tback\\slash\tcaf\xc3\xa9\tlatin\xe9\tdup\tdup\n'
        'x\x01y\t2.5\t"q"\tz\t1\t-3\n'.encode("latin-1"))
    result = run("--schema", "json", "odd.txt", cwd=tmp_path)
    resource = json.loads(result.stdout)
    fields = resource["schema"]["fields"]
    assert [f["name"] for f in fields] == ['a"b', "back\\slash", "caf\u00e9", "latin\u00e9",
                                           "dup", "dup_2"]
    assert fields[0]["constraints"]["enum"] == ["x\x01y"]
    assert fields[2]["constraints"]["enum"] == ['"q"']


def test_json_enum_stops_at_the_limit(tmp_path):
    for count, listed in ((100, True), (101, False)):
        # Over symbols alone the first line is data too.
        lines = [f"w{i:03d}" for i in range(count)]
        (tmp_path / "words.txt").write_text("\n".join(lines) + "\n")
        result = run("--schema", "json", "words.txt", tmp_path / f"words{count}.form", cwd=tmp_path)
        field = json.loads(result.stdout)["schema"]["fields"][0]
        assert ("constraints" in field) is listed, count
        if listed:
            assert len(field["constraints"]["enum"]) == count


def load(connection, table, path, columns):
    """Inserts every record of a TAB-separated data file after its header, missing values as NULL."""
    rows = list(csv.reader(open(path), delimiter="\t"))[1:]
    marks = ", ".join("?" * columns)
    for row in rows:
        connection.execute(f'INSERT INTO "{table}" VALUES ({marks})',
                           [None if text in MISSING else text for text in row])
    return rows


def sql_of(directory, *args):
    result = run("--schema", "sql", *args, cwd=directory)
    assert result.returncode == 0, result.stdout
    return result.stdout


# A column of every_kind.tsv, a text beyond each end of its range, in SQLite.
BREAKING = [
    ("count", "0", "16"),
    ("price", "-0.51", "2000"),
    ("code", "A8", "Z9"),
    ("day", "2021-02-28", "2021-03-16"),
    ("at", "08:00:29", "08:42:31"),
    ("stamp", "2021-03-04 09:59", "2021-03-04 10:29"),
    ("secs", "1599999999", "1600050401"),
    ("ms", "1599999999500", "1600000021501"),
]


def test_sql_loads_the_data_and_refuses_rows_out_of_range(every_kind):
    statement = sql_of(every_kind, "every_kind.tsv", "every_kind.form")
    assert statement.startswith('CREATE TABLE "every_kind" (\n')
    connection = sqlite3.connect(":memory:")
    connection.executescript(statement)
    rows = load(connection, "every_kind", every_kind / "every_kind.tsv", 11)
    assert connection.execute('SELECT COUNT(*) FROM "every_kind"').fetchone()[0] == len(rows)
    names = [d[1] for d in connection.execute('PRAGMA table_info("every_kind")')]
    declared = [d[2] for d in connection.execute('PRAGMA table_info("every_kind")')]
    assert declared == ["BOOLEAN", "INTEGER", "DOUBLE PRECISION", "VARCHAR", "DATE", "TIME",
                        "TIMESTAMP", "BIGINT", "BIGINT", "VARCHAR", "VARCHAR"]
    good = rows[0]
    for column, below, above in BREAKING:
        for text in (below, above):
            row = list(good)
            row[names.index(column)] = text
            with pytest.raises(sqlite3.IntegrityError):
                connection.execute('INSERT INTO "every_kind" VALUES (' + ", ".join("?" * 11) + ")",
                                   row)


def test_sql_of_the_examples_loads_them(tmp_path):
    for options, name in (([ "-s", ","], "people.csv"), ([], "readings.tsv"),
                          (["-s", ","], "events.csv")):
        shutil.copy(EXAMPLES / name, tmp_path / name)
        statement = sql_of(tmp_path, *options, name)
        table = name.split(".")[0]
        connection = sqlite3.connect(":memory:")
        connection.executescript(statement)
        separator = "," if options else "\t"
        rows = list(csv.reader(open(tmp_path / name), delimiter=separator))
        header = json.loads(run(*options, "--schema", "json", name, cwd=tmp_path).stdout)[
            "dialect"]["header"]
        for row in rows[1:] if header else rows:
            connection.execute(f'INSERT INTO "{table}" VALUES ({", ".join("?" * len(row))})',
                               [None if text in MISSING else text for text in row])


def test_sql_quotes_names_and_texts(tmp_path):
    (tmp_path / 'it"s.txt').write_text("o'clock\ta\"b\nit's\t-1.5\nx\t2\n")
    statement = sql_of(tmp_path, 'it"s.txt')
    assert statement.startswith('CREATE TABLE "it""s" (\n  "o\'clock" VARCHAR')
    connection = sqlite3.connect(":memory:")
    connection.executescript(statement)
    connection.execute('INSERT INTO "it""s" VALUES (?, ?)', ("it's", -1.5))
    with pytest.raises(sqlite3.IntegrityError):
        connection.execute('INSERT INTO "it""s" VALUES (?, ?)', ("y", 0))


def test_data_from_standard_input_names_the_exports_after_the_format_file(tmp_path):
    data = (EXAMPLES / "people.csv").read_bytes()
    for kind in ("json", "sql"):
        result = subprocess.run([BINARY, "-s", ",", "--schema", kind, "-", "staff.form"],
                                input=data, capture_output=True, cwd=tmp_path)
        assert result.returncode == 0
        text = result.stdout.decode()
        if kind == "json":
            resource = json.loads(text)
            assert resource["name"] == "staff" and "path" not in resource
        else:
            assert text.startswith('CREATE TABLE "staff" (')


def test_exports_from_a_format_file_alone(every_kind):
    before = (every_kind / "every_kind.form").read_bytes()
    ran = run("--schema", "json", "every_kind.tsv", "every_kind.form", cwd=every_kind)
    refined = (every_kind / "every_kind.form").read_bytes()
    (every_kind / "every_kind.tsv").unlink()
    alone = run("--schema", "json", "--from-form", "every_kind.form", cwd=every_kind)
    assert alone.returncode == 0
    assert (every_kind / "every_kind.form").read_bytes() == refined != before
    ran_fields = json.loads(ran.stdout)["schema"]["fields"]
    alone_resource = json.loads(alone.stdout)
    assert "path" not in alone_resource
    assert alone_resource["dialect"]["header"] is True
    # The pending column is undecided in the file as in the run; the rest is the same.
    assert alone_resource["schema"]["fields"] == ran_fields
    sql = run("--schema", "sql", "--from-form", "every_kind.form", cwd=every_kind)
    assert sql.stdout.startswith('CREATE TABLE "every_kind" (')
    sqlite3.connect(":memory:").executescript(sql.stdout)


@pytest.mark.parametrize("args, status, stdout", [
    (["--schema", "xml", "d.txt"], 2, "Usage:"),
    (["--schema"], 2, "Usage:"),
    (["--from-form", "f.form"], 2, "Usage:"),
    (["--schema", "json", "--from-form", "f.form", "d.txt"], 2, "Usage:"),
    (["--schema", "json", "--from-form", "f.form", "--explain"], 2, "Usage:"),
    (["--schema", "json", "--from-form", "absent.form"], 1,
     'Error: Failed to open format file "absent.form"\n'),
    (["--schema", "sql", "--from-form", "undecided.form"], 1,
     'Error: malformed format file "undecided.form"\n'),
    (["--schema", "json", "absent.txt"], 1, 'Error: Failed to open data file "absent.txt"\n'),
])
def test_export_errors(tmp_path, args, status, stdout):
    (tmp_path / "f.form").write_text("binary:\n")
    (tmp_path / "undecided.form").write_text("unknown:\n")
    (tmp_path / "d.txt").write_text("1\n0\n")
    result = run(*args, cwd=tmp_path)
    assert result.returncode == status
    assert result.stdout.startswith(stdout)
    assert not (tmp_path / "d.form").exists()
    if status == 1:
        assert result.stdout == stdout


def test_without_the_options_nothing_changes(every_kind):
    plain = run("every_kind.tsv", "every_kind.form", cwd=every_kind)
    plain_form = (every_kind / "every_kind.form").read_bytes()
    shutil.copy(DATA / "every_kind.form", every_kind / "every_kind.form")
    exported = run("--schema", "sql", "every_kind.tsv", "every_kind.form", cwd=every_kind)
    assert (every_kind / "every_kind.form").read_bytes() == plain_form
    assert exported.stderr == plain.stderr
    assert plain.stdout == ""
    assert exported.returncode == plain.returncode == 0


@pytest.mark.parametrize("options", [["--explain"], ["--schema", "json"], ["--schema", "sql"],
                                     ["--explain", "--schema", "json"]])
def test_the_new_options_only_add_their_output(tmp_path, options):
    """The format file, the warnings and the status are as without the options."""
    for name, separator in (("people.csv", ","), ("orders.txt", "\t"), ("readings.tsv", "\t")):
        plain_dir, option_dir = tmp_path / "plain", tmp_path / "option"
        for folder in (plain_dir, option_dir):
            shutil.rmtree(folder, ignore_errors=True)
            folder.mkdir()
            shutil.copy(EXAMPLES / name, folder / name)
            if name == "orders.txt":
                shutil.copy(EXAMPLES / "orders.form", folder / "orders.form")
        plain = run("-s", separator, name, cwd=plain_dir)
        with_options = run(*options, "-s", separator, name, cwd=option_dir)
        assert with_options.returncode == plain.returncode == 0
        for entry in plain_dir.iterdir():
            assert (option_dir / entry.name).read_bytes() == entry.read_bytes(), entry.name
        assert with_options.stderr.startswith(plain.stderr)
        explained = with_options.stderr[len(plain.stderr):].splitlines()
        if "--explain" in options:
            assert explained[0].startswith("line 1: ")
            form = (option_dir / name.replace(".csv", ".form").replace(".tsv", ".tsv.form")
                    .replace(".txt", ".form")).read_text().splitlines()
            assert len(explained) == 1 + len([line for line in form if line])
            assert all(line.startswith(f"column {i + 1}") for i, line in enumerate(explained[1:]))
        else:
            assert explained == []
        assert (with_options.stdout != "") == ("--schema" in options)
