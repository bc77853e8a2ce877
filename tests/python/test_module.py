"""The Python module colsift: infer and read on the example files and on a file with every kind."""

import shutil
import warnings
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import colsift

SOURCE = Path(__file__).resolve().parents[2]
EXAMPLES = SOURCE / "examples"
DATA = SOURCE / "tests" / "data" / "export"


@pytest.fixture
def every_kind(tmp_path):
    for name in ("every_kind.tsv", "every_kind.form"):
        shutil.copy(DATA / name, tmp_path / name)
    return tmp_path


def infer_quietly(*args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", colsift.ColsiftWarning)
        return colsift.infer(*args, **kwargs)


def read_quietly(*args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", colsift.ColsiftWarning)
        return colsift.read(*args, **kwargs)


def test_infer_people_gives_every_column_with_its_parameters(tmp_path):
    shutil.copy(EXAMPLES / "people.csv", tmp_path / "people.csv")
    columns = colsift.infer(str(tmp_path / "people.csv"), sep=",")
    assert [(c["name"], c["kind"]) for c in columns] == [
        ("name", "symbol"), ("age", "cont"), ("height_m", "cont"), ("weight_kg", "cont"),
        ("children", "discr"), ("smoker", "binary"), ("city", "symbol"), ("joined", "date")]
    assert columns[4] == {"name": "children", "kind": "discr", "min": 0, "max": 5}
    assert columns[6]["symbols"] == ["Hull", "Leeds", "York"]
    assert columns[7] == {"name": "joined", "kind": "date", "form": "%Y-%m-%d",
                          "first": "2014-05-30", "last": "2023-01-09"}
    assert columns[2]["min"] == pytest.approx(1.59) and columns[2]["max"] == pytest.approx(1.85)
    # Nothing is written unless asked.
    assert sorted(p.name for p in tmp_path.iterdir()) == ["people.csv"]


def test_infer_agrees_with_the_format_file_the_program_writes(tmp_path):
    path = tmp_path / "events.csv"
    shutil.copy(EXAMPLES / "events.csv", path)
    columns = colsift.infer(str(path), sep=",", save=str(tmp_path / "events.form"))
    lines = (tmp_path / "events.form").read_text().splitlines()
    assert len(lines) == len(columns)
    for column, line in zip(columns, lines):
        fields = line.split("\t")
        assert fields[0] == f'"{column["name"]}"'
        assert fields[1] == column["kind"] + ":"
        if "first" in column:
            assert fields[2:] == [column["first"], column["last"]]


def test_infer_every_kind_with_missing_values(every_kind):
    columns = infer_quietly(str(every_kind / "every_kind.tsv"),
                            format_file=str(every_kind / "every_kind.form"))
    assert columns == [
        {"name": "flag", "kind": "binary"},
        {"name": "count", "kind": "discr", "min": 1, "max": 15},
        {"name": "price", "kind": "cont", "min": -0.5, "max": pytest.approx(1999.99)},
        {"name": "code", "kind": "symbol", "symbols": ["A7", "B2", "C3"]},
        {"name": "day", "kind": "date", "form": "%Y-%m-%d", "first": "2021-03-01",
         "last": "2021-03-15"},
        {"name": "at", "kind": "time", "form": "%H:%M:%S", "first": "08:00:30", "last": "08:42:30"},
        {"name": "stamp", "kind": "datetime", "form": "%Y-%m-%d %H:%M",
         "first": "2021-03-04 10:00", "last": "2021-03-04 10:28"},
        {"name": "secs", "kind": "seconds", "first": 1600000000, "last": 1600050400},
        {"name": "ms", "kind": "millisec", "first": 1600000000000, "last": 1600000021000},
        {"name": "skip", "kind": "ignored"},
        {"name": "pending", "kind": "unknown", "min": 5.0, "max": 19.0, "distinct": 15},
    ]
    # The format file is the starting point only: it stays as it was.
    assert (every_kind / "every_kind.form").read_bytes() == (DATA / "every_kind.form").read_bytes()


def test_read_every_kind_into_arrays_with_missing_values(every_kind):
    arrays = read_quietly(str(every_kind / "every_kind.tsv"),
                          format_file=str(every_kind / "every_kind.form"))
    assert list(arrays) == ["flag", "count", "price", "code", "day", "at", "stamp", "secs", "ms"]
    assert all(len(a) == 16 for a in arrays.values())
    flag = arrays["flag"]
    assert flag.dtype == np.float32 and np.isnan(flag[3]) and np.isnan(flag[15])
    assert list(flag[:3]) == [0, 1, 0]
    count = arrays["count"]
    assert isinstance(count, np.ma.MaskedArray) and count.dtype == np.int32
    assert list(count[:15]) == list(range(1, 16)) and count.mask[15]
    price = arrays["price"]
    assert price.dtype == np.float32 and price[2] == np.float32(1999.99) and np.isnan(price[15])
    code = arrays["code"]
    assert isinstance(code, pd.Categorical) and list(code.categories) == ["A7", "B2", "C3"]
    assert list(code[:4]) == ["A7", "B2", "C3", "A7"] and pd.isna(code[15])
    assert arrays["day"].dtype == np.dtype("datetime64[D]")
    assert arrays["day"][0] == np.datetime64("2021-03-01") and np.isnat(arrays["day"][15])
    assert arrays["at"].dtype == np.dtype("timedelta64[s]")
    assert arrays["at"][1] == np.timedelta64(8 * 3600 + 3 * 60 + 30, "s")
    assert arrays["stamp"][14] == np.datetime64("2021-03-04T10:28:00")
    assert arrays["secs"][1] == np.datetime64(1600003600, "s")
    assert arrays["ms"][1] == np.datetime64(1600000001, "s")  # 1600000001500 ms, nearest second
    assert np.isnat(arrays["ms"][15])


def test_read_makes_a_data_frame_of_the_examples():
    cases = [
        ("people.csv", {"sep": ","}, 8, {"children": np.int32, "smoker": np.float32,
                                         "joined": np.dtype("datetime64[ns]")}),
        ("readings.tsv", {}, None, {}),
        ("events.csv", {"sep": ","}, 5, {"day": np.dtype("datetime64[ns]"),
                                         "starts": np.dtype("timedelta64[ns]")}),
    ]
    for name, options, width, dtypes in cases:
        frame = pd.DataFrame(read_quietly(str(EXAMPLES / name), **options))
        lines = (EXAMPLES / name).read_text().splitlines()
        assert len(frame) in (len(lines), len(lines) - 1)
        if width:
            assert frame.shape[1] == width
        for column, dtype in dtypes.items():
            assert frame[column].dtype == dtype, (name, column)


def test_read_binary_without_missing_values_is_bool(tmp_path):
    (tmp_path / "b.txt").write_text("on\n1\n0\n1\n")
    arrays = colsift.read(str(tmp_path / "b.txt"))
    assert arrays["on"].dtype == np.bool_ and list(arrays["on"]) == [True, False, True]


def test_reader_settings_and_missing_value_text(tmp_path):
    (tmp_path / "q.txt").write_text('name;score\n"a;b";NA\nc;2.5\nd;-1\n')
    columns = colsift.infer(str(tmp_path / "q.txt"), sep=";", quote='"', na="NA")
    assert columns[0] == {"name": "name", "kind": "symbol", "symbols": ["a;b", "c", "d"]}
    assert columns[1]["kind"] == "cont"
    arrays = colsift.read(str(tmp_path / "q.txt"), sep=";", quote='"', na="NA")
    assert np.isnan(arrays["score"][0]) and arrays["score"][1] == np.float32(2.5)
    # The settings last for the call only.
    assert [c["kind"] for c in infer_quietly(str(tmp_path / "q.txt"))] == ["symbol"]


def test_warnings_go_to_the_warnings_module(tmp_path):
    (tmp_path / "w.txt").write_text("a\tb\n1.5\t-2\n2.5\n")
    with pytest.warns(colsift.ColsiftWarning, match="Too few values in input, on line 3"):
        colsift.infer(str(tmp_path / "w.txt"))
    with warnings.catch_warnings():
        warnings.simplefilter("error", colsift.ColsiftWarning)
        with pytest.raises(colsift.ColsiftWarning):
            colsift.infer(str(tmp_path / "w.txt"))


@pytest.mark.parametrize("call, error, message", [
    (lambda d: colsift.infer(str(d / "absent.txt")), FileNotFoundError,
     'Failed to open data file ".*absent.txt"'),
    (lambda d: colsift.read(str(d)), FileNotFoundError, "Failed to open data file"),
    (lambda d: colsift.infer(str(d / "x.txt"), format_file=str(d / "u.form")), ValueError,
     'malformed format file ".*u.form"'),
    (lambda d: colsift.infer(str(d / "x.txt"), sep=",,"), ValueError, "sep must be one character"),
    (lambda d: colsift.read(str(d / "x.txt"), quote="ab"), ValueError, "quote must be one character"),
    (lambda d: colsift.infer(str(d / "x.txt"), save=str(d / "no" / "x.form")), OSError,
     "Failed to write format file"),
])
def test_errors_become_exceptions(tmp_path, call, error, message):
    (tmp_path / "x.txt").write_text("1\n2\n")
    (tmp_path / "u.form").write_text("unknown:\n")
    with pytest.raises(error, match=message):
        call(tmp_path)
