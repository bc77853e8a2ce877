"""The Python module's contract functions: check, merge and infer_files, against the program."""

import os
import subprocess
import warnings

import pytest

import colsift

PROGRAM = os.environ.get("COLSIFT_BINARY", "colsift")


def quietly(function, *args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", colsift.ColsiftWarning)
        return function(*args, **kwargs)


@pytest.fixture
def parts(tmp_path):
    (tmp_path / "a.tsv").write_text("height\tgroup\n1.62\tb\n1.81\td\n")
    (tmp_path / "b.tsv").write_text("1.5\ta\n2.5\td\n")
    return tmp_path


def test_check_fits_and_reports_what_does_not(parts):
    form = parts / "a.form"
    form.write_text('"height"\tcont:\t1.5\t1.9\n"group"\tsymbol:\tb\td\n')
    assert colsift.check(str(parts / "a.tsv"), str(form))["fits"]
    result = colsift.check(str(parts / "b.tsv"), str(form))
    assert not result["fits"]
    assert result["records"] == 2 and result["values"] == 4 and result["misfits"] == 2
    assert result["columns"] == [
        {"column": 1, "name": "height", "kind": "cont", "misfits": 1, "first_line": 2,
         "first_value": "2.5"},
        {"column": 2, "name": "group", "kind": "symbol", "misfits": 1, "first_line": 1,
         "first_value": "a"}]
    program = subprocess.run([str(PROGRAM), "--check", str(parts / "b.tsv"), str(form)],
                             capture_output=True, text=True)
    assert program.returncode == 1 and program.stderr == result["report"]
    assert form.read_text() == '"height"\tcont:\t1.5\t1.9\n"group"\tsymbol:\tb\td\n'


def test_check_errors(parts):
    with pytest.raises(FileNotFoundError):
        colsift.check(str(parts / "a.tsv"), str(parts / "absent.form"))
    (parts / "u.form").write_text("unknown:\n")
    with pytest.raises(ValueError):
        quietly(colsift.check, str(parts / "a.tsv"), str(parts / "u.form"))


def test_merge_gives_what_the_program_gives(parts):
    for name in ("a", "b"):
        quietly(colsift.infer, str(parts / f"{name}.tsv"), save=str(parts / f"{name}.form"))
    colsift.merge([str(parts / "a.form"), str(parts / "b.form")], str(parts / "lib.form"))
    subprocess.run([str(PROGRAM), "--merge", str(parts / "cli.form"), str(parts / "a.form"),
                    str(parts / "b.form")], check=True)
    assert (parts / "lib.form").read_text() == (parts / "cli.form").read_text()
    assert (parts / "lib.form").read_text() == (
        '"height"\tcont:\t1.5\t2.5\n"group"\tsymbol:\ta\tb\td\n')


def test_merge_that_does_not_merge_names_the_column(parts):
    (parts / "x.form").write_text('"born"\tdate:\n')
    (parts / "y.form").write_text("cont:\n")
    with pytest.raises(ValueError, match='column 1 "born": the kinds date and cont'):
        colsift.merge([str(parts / "x.form"), str(parts / "y.form")], str(parts / "out.form"))
    assert not (parts / "out.form").exists()


def test_infer_files_is_the_loop_of_runs(parts):
    (parts / "empty.tsv").write_text("")
    files = [str(parts / n) for n in ("a.tsv", "empty.tsv", "b.tsv")]
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        colsift.infer_files(files, str(parts / "lib.form"))
    assert any("Passed over the empty data file" in str(w.message) for w in said)
    for name in ("a.tsv", "b.tsv"):
        subprocess.run([str(PROGRAM), str(parts / name), str(parts / "loop.form")], check=True)
    assert (parts / "lib.form").read_text() == (parts / "loop.form").read_text()
    with pytest.raises(FileNotFoundError):
        colsift.infer_files([str(parts / "absent.tsv")], str(parts / "lib.form"))
    (parts / "one.tsv").write_text("x\n")
    with pytest.raises(ValueError, match='no column made from data file ".*one.tsv"'):
        colsift.infer_files([str(parts / "one.tsv")], str(parts / "new.form"))
    assert not (parts / "new.form").exists()
