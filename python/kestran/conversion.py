"""convert: runs the kestran program on a star file and reads its output as it comes."""
import errno
import os
import re
import shutil
import subprocess
import tempfile
import warnings

from .reader import read_csv
from .records import KestranWarning, StarFileWarning, check_file
from .rv_check import RVFileWarning
from .schema import check_backend

RV_FILE_NAME = "TESKAR_RV.data"

# kestran's exit statuses (src/failure/exit_statuses.inc; tests/schema checks them).
NOT_FOUND = 1
WARNED = 3
FAILURE_REPORT = 217

# What kestran --warnings=tagged writes after the rows: each warning with its kind, whose first
# word names the file it is about (src/warning_kinds.inc), then the run's counts, by the names
# that read_stars gives them in DataFrame.attrs.
TAGGED_WARNING = re.compile(r"kestran: warning\[([a-z-]+)\]: (.*)")
COUNTS_LEAD = "kestran: counts: "
WARNING_CLASSES = {"star-file-": StarFileWarning, "rv-file-": RVFileWarning}
# The program's warnings name its command line where convert's caller has arguments.
MISSING_RV_COUNT = re.compile(r"(\d+) stars? flagged with RV data")
COMMAND_LINE_WORDS = (("kestran --check-rv says more", "kestran.check_rv(rv_path) says more"),)


def warning_class(kind):
    """The class of a warning of kestran's kind ``kind``: that of the file it is about."""
    return next((category for word, category in WARNING_CLASSES.items()
                 if kind.startswith(word)), KestranWarning)


class ConversionError(OSError):
    """kestran ended with a failure report (a file or output operation failed).

    ``str(error)`` is the report's second line, such as ``EInOutError: Read past end of
    file``; ``error.report`` holds the whole report, ``error.status`` the exit status and
    ``error.filename`` the star file's path.
    """

    def __init__(self, report, status, filename=None):
        lines = report.splitlines()
        super().__init__(lines[1] if len(lines) > 1
                         else report.strip() or f"kestran ended with status {status}")
        self.report = report
        self.status = status
        self.filename = filename

    def __str__(self):
        # OSError would put "[Errno None]" and the file name in front of the report's line.
        return self.args[0]


class ProgramNotFoundError(RuntimeError):
    """The kestran program is not on PATH, nor where ``executable`` says."""


INSTALL_HINT = ("build and install it from kestran's sources (cmake --preset release && "
                "cmake --build --preset release --target programs && cmake --install "
                "build/release, or its Debian package), or pass executable= the path of "
                "the program")


def convert(star_path, rv_path=None, backend="pandas", executable=None, strict=False):
    """Convert a star file with the kestran program and read the result, exactly.

    ``rv_path`` names the RV file to join, if any: it is placed as ``TESKAR_RV.data`` in a
    private temporary directory where kestran runs, so a ``TESKAR_RV.data`` in your own
    working directory is never used. The program is ``executable``, or ``kestran`` found
    on PATH. Its standard output goes straight into :func:`kestran.read_csv` with the given
    ``backend`` (``"pandas"`` or ``"astropy"``), without a temporary CSV file.

    >>> stars = kestran.convert("catalogue.stbk", rv_path="TESKAR_RV.data")
    >>> stars.dtypes["source_id"]
    dtype('uint64')
    >>> table = kestran.convert("catalogue.stbk", backend="astropy")

    The table has 13 columns with an RV file, the first 9 without; :func:`kestran.read_stars`
    gives the same table without running the program, and with an RV file the same counts in
    pandas's ``DataFrame.attrs`` and astropy's ``Table.meta``: ``stars_written``,
    ``stars_flagged_rv`` and ``stars_found_rv``.

    The program's warnings (a star file that looks like something else, cut short, an RV
    file out of order, empty or of another catalogue) are given as
    :class:`kestran.StarFileWarning` and :class:`kestran.RVFileWarning`, each chosen by the
    kind that the program gives the warning, never by its words, which name convert's
    arguments where the program's name its options. With ``strict=True`` the program runs
    with ``--strict``: the first warning is raised instead, and stars flagged with RV data
    without ``rv_path`` are one (:class:`kestran.RVFileWarning`).

    Raises ``FileNotFoundError`` when ``star_path`` or ``rv_path`` names nothing,
    ``IsADirectoryError`` when either names a directory, :class:`ConversionError` when
    kestran reports a failure, and
    :class:`ProgramNotFoundError` when there is no program to run.
    """
    # Before kestran starts: a reader that cannot start would end the run with a failed
    # write, and hide its own cause behind that report.
    check_backend(backend, "convert")
    program = _program(executable)
    star_path = os.fspath(star_path)
    if os.path.isdir(star_path):
        check_file(star_path)  # kestran would say only that it found no file
    with tempfile.TemporaryDirectory(prefix="kestran-") as working_directory:
        if rv_path is not None:
            _place_rv_file(os.fspath(rv_path), working_directory)
        # The report is a few lines written at the end, but a file keeps even a longer one
        # from filling a pipe that nobody reads while the rows are read.
        with tempfile.TemporaryFile(dir=working_directory) as errors:
            process = subprocess.Popen([program, "--warnings=tagged",
                                        *(["--strict"] if strict else []),
                                        "--", os.path.abspath(star_path)],
                                       cwd=working_directory, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=errors)
            with process:
                try:
                    table = read_csv(process.stdout, backend=backend,
                                     with_rv=rv_path is not None)
                    unread_error = None
                except Exception as error:  # the output of a failed run may not parse
                    table, unread_error = None, error
                process.stdout.close()
                status = process.wait()
            errors.seek(0)
            report = errors.read().decode("ascii", errors="replace")
    if status == NOT_FOUND:
        raise FileNotFoundError(errno.ENOENT, report.strip() or os.strerror(errno.ENOENT),
                                star_path)
    heard, counts = _closing_lines(report)
    if status == WARNED and strict and heard and unread_error is None:
        raise heard[0]
    if status != 0:
        raise ConversionError(report, status, star_path) from unread_error
    if unread_error is not None:
        raise unread_error
    for warning in heard:
        warnings.warn(warning, stacklevel=2)
    if rv_path is not None and counts:
        (table.attrs if backend == "pandas" else table.meta).update(counts)
    return table


def in_pythons_words(kind, text):
    """A warning of the program in the words of convert: its arguments (``rv_path=``) where
    the program names its options, and no folder of the program's own."""
    missing = MISSING_RV_COUNT.match(text) if kind == "rv-file-missing" else None
    if missing is not None:
        flagged = int(missing.group(1))
        return (f"{flagged} star{'' if flagged == 1 else 's'} flagged with RV data, but no RV "
                f"file: rv_path= names one")
    for words, own in COMMAND_LINE_WORDS:
        text = text.replace(words, own)
    return text


def _closing_lines(report):
    """The program's warnings after its rows, as the Python warnings read_stars gives, and
    its counts."""
    heard, counts = [], {}
    for line in report.splitlines():
        tagged = TAGGED_WARNING.fullmatch(line)
        if tagged:
            kind, text = tagged.groups()
            heard.append(warning_class(kind)(in_pythons_words(kind, text)))
        elif line.startswith(COUNTS_LEAD):
            counts = {name: int(count) for name, count in
                      (pair.split("=") for pair in line[len(COUNTS_LEAD):].split())}
    return heard, counts


def _program(executable):
    if executable is not None:
        program = os.fspath(executable)
        if not (os.path.isfile(program) and os.access(program, os.X_OK)):
            raise ProgramNotFoundError(f"no kestran program at {program}: {INSTALL_HINT}")
        return os.path.abspath(program)
    program = shutil.which("kestran")
    if program is None:
        raise ProgramNotFoundError(f"the kestran program is not on PATH: {INSTALL_HINT}")
    # kestran runs in another directory, where a relative PATH entry would not lead to it.
    return os.path.abspath(program)


def _place_rv_file(rv_path, working_directory):
    """A symbolic link, not a copy: the RV file is read by bisection and may be large."""
    check_file(rv_path)
    os.symlink(os.path.abspath(rv_path), os.path.join(working_directory, RV_FILE_NAME))
